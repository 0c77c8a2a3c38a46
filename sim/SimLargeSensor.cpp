#include "SimLargeSensor.h"

#include "SimFrameBuffer.h"
#include "setLarge/SetLargeFamilies.h"

namespace sim {

namespace {

// FPGA control register: bit 4 stops the FPGA.
constexpr uint8_t kFpgaCtrlStop = 0x10;

} // namespace

std::optional<CameraProfile> LargeSensorProfile(const char* pszClass, const ProfileOptions& options)
{
    const LargeSensorFamily* family = nullptr;
    const CameraRecord* edition = FindLargeSensorEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = family->capture.bTriggerReadout ? kTriggerBoardType : kPlainBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    const uint16_t streamReg = family->usStreamReg;
    const uint8_t stopped = static_cast<uint8_t>(family->iStreamStopValue);
    p.fnStreamGate = [streamReg, stopped](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kFpgaCtrlStop) && cam.SensorReg(streamReg) != stopped;
    };
    return p;
}

} // namespace sim
