#include "SimLargeSensor.h"

#include "SimFrameBuffer.h"
#include "setLarge/SetLargeFamilies.h"

namespace sim {

namespace {

// FPGA control register: bit 4 stops the FPGA.
constexpr uint8_t kFpgaCtrlStop = 0x10;
// Sensor streaming register value that stops the sensor.
constexpr uint8_t kSensorStopped = 1;

} // namespace

std::optional<CameraProfile> LargeSensorProfile(const char* pszClass, const ProfileOptions& options)
{
    const LargeSensorFamily* family = nullptr;
    const CameraRecord* edition = FindLargeSensorEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = kTriggerBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    const uint16_t streamReg = family->usStreamReg;
    p.fnStreamGate = [streamReg](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kFpgaCtrlStop) && cam.SensorReg(streamReg) != kSensorStopped;
    };
    return p;
}

} // namespace sim
