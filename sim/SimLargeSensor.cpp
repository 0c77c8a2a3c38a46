/*
 * Looks a class name up in the large-sensor records and turns the edition and family found into a
 * camera profile. The gate and hook set here run later against the live camera, and both read its
 * streaming register, so what stops the frames is also what the read-back address answers.
 */
#include "SimLargeSensor.h"

#include "SimFrameBuffer.h"
#include "largesensor/families/LargeSensorFamilies.h"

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
    // Captures copies of the two values, not the family pointer; a stream register at any value
    // but the stop value lets frames pass.
    p.fnStreamGate = [streamReg, stopped](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kFpgaCtrlStop) && cam.SensorReg(streamReg) != stopped;
    };
    // A sensor whose streaming register is read back at an address of its own.
    if (const uint16_t readBack = family->usModeReadReg; readBack != 0) {
        p.fnVendorHook = [readBack, streamReg](const Camera& cam, const uint8_t* setup, uint8_t* data,
                                               ControlResult* result) {
            // Setup fields are little-endian: bytes 0x34, 0x12 give 0x1234.
            const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
            const uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
            // False leaves the request to the camera's usual handling; a zero-length read has no
            // room for the byte.
            if (setup[0] != 0xC0 || setup[1] != kReqReadReg8 || wValue != readBack || wLength < 1)
                return false;
            data[0] = cam.SensorReg(streamReg);
            *result = {ControlResult::Ok, 1};
            return true;
        };
    }
    return p;
}

} // namespace sim
