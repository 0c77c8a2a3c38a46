#include "SimPython.h"

#include "SimFrameBuffer.h"
#include "python/families/PythonFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kCtrlStop = 0x10;        // FPGA control register: bit 4 stops the FPGA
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
    const uint16_t period = family->regs.usFramePeriod;
    const double extraUs = family->iFrameExtraUs;
    p.fnFrameIntervalUs = [period, extraUs](const Camera& cam) { return cam.CameraReg(period) + extraUs; };
    p.fnStreamGate = [](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) &&
               (cam.CameraReg(python::kSequencerReg) & kSequencerEnable) != 0;
    };
    return p;
}

} // namespace sim
