#include "SimPython.h"

#include <algorithm>

#include "SimFrameBuffer.h"
#include "python/families/PythonFamilies.h"

namespace sim {

namespace {

constexpr uint16_t kSequencerEnable = 0x01; // sensor register 0xC0, bit 0

} // namespace

std::optional<CameraProfile> PythonProfile(const char* pszClass, const ProfileOptions& options)
{
    const PythonFamily* family = nullptr;
    const CameraRecord* edition = FindPythonEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = kPlainBoardType;
    // A frame takes its frame period, or its exposure where that is longer:
    // the sensor starts no frame before the last one's exposure has ended.
    const uint16_t period = family->regs.usFramePeriod;
    const uint16_t exposure = family->regs.usExposure;
    const double extraUs = family->iFrameExtraUs;
    p.fnFrameIntervalUs = [period, exposure, extraUs](const Camera& cam) {
        return std::max<double>(cam.CameraReg(period) + extraUs, cam.CameraReg(exposure));
    };
    p.fnStreamGate = [](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) &&
               (cam.CameraReg(python::kSequencerReg) & kSequencerEnable) != 0;
    };
    return p;
}

} // namespace sim
