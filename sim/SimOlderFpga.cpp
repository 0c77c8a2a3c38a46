#include "SimOlderFpga.h"

#include <algorithm>
#include <cmath>

#include "SimFrameBuffer.h"
#include "olderfpga/families/OlderFpgaFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kSpeedBitsMask = 0x03;

// The sensor clock of the read-out the sensor's registers select (a sensor
// without a speed register runs at one clock).
unsigned ClockOf(const OlderFpgaFamily& f, const Camera& cam)
{
    const OlderFpgaMode& bin = f.aModes[OF_MODE_HARDWARE_BIN];
    if (OlderFpgaHasHardwareBin(f) && f.regs.usReadoutMode != kOfNoRegister &&
        cam.SensorReg(f.regs.usReadoutMode) == bin.iReadoutMode)
        return static_cast<unsigned>(bin.iClockKHz);
    if (f.regs.usSpeed == kOfNoRegister)
        return static_cast<unsigned>(f.aModes[OF_MODE_NORMAL].iClockKHz);
    const int bits = cam.SensorReg(f.regs.usSpeed) & kSpeedBitsMask;
    for (int m : {OF_MODE_NORMAL, OF_MODE_HIGH_SPEED})
        if (f.aModes[m].iSpeedBits == bits)
            return static_cast<unsigned>(f.aModes[m].iClockKHz);
    return static_cast<unsigned>(OlderFpgaLowestClock(f));
}

// The sensor's own thermometer: while latched, its two registers answer the
// raw value of the camera's temperature (the thermal model) by the
// thermometer's law, 1 to 1023; the other reads go to the register file.
std::function<bool(const Camera&, const uint8_t*, uint8_t*, ControlResult*)>
OnChipThermometer(const OlderFpgaThermometer& t)
{
    return [t](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        const uint16_t reg = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
        const uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
        if ((setup[0] & 0xE0) != 0xC0 || setup[1] != kReqReadReg8 || wLength < 1 || (reg != t.usLow && reg != t.usHigh) ||
            cam.SensorReg(t.usLatch) != 1)
            return false;
        const long raw = std::clamp(std::lround((t.dOffsetC - cam.Temperature()) / t.dPerCount), 1L, 1023L);
        data[0] = static_cast<uint8_t>(reg == t.usLow ? raw & 0xFF : raw >> 8);
        *result = {ControlResult::Ok, 1};
        return true;
    };
}

// A value of `bytes` consecutive sensor registers, low byte first.
unsigned SensorValue(const Camera& cam, uint16_t reg, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | cam.SensorReg(static_cast<uint16_t>(reg + i));
    return v;
}

// A board whose sensor times the frames: paced by the sensor's frame length
// times its line length at the line clock, frames while the sensor is out of
// standby and master-started (and the FPGA not stopped), the window's pixels
// in two bytes when the FPGA's output register says 16-bit.
void SensorTimedBoard(CameraProfile& p, const OlderFpgaFamily& f)
{
    const OlderFpgaSensorTiming t = *f.pSensorTiming;
    p.fnFrameIntervalUs = [t](const Camera& cam) {
        return static_cast<double>(SensorValue(cam, t.usVmax, 3)) * SensorValue(cam, t.usHmax, 2) * 1000.0 /
               t.iLineClockKHz;
    };
    const uint16_t standby = f.regs.usStandby;
    p.fnStreamGate = [t, standby](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && cam.SensorReg(standby) == 0 &&
               cam.SensorReg(t.usMasterStart) == 0;
    };
    p.fnFrameBytes = [t](const Camera& cam) {
        const size_t pixels = static_cast<size_t>(cam.FpgaValue(kFpgaWidth, 2)) * cam.FpgaValue(kFpgaHeight, 2);
        return pixels * (cam.Fpga(static_cast<uint8_t>(t.usFpgaOutput)) == t.ucOutput16 ? 2 : 1);
    };
}

} // namespace

std::optional<CameraProfile> OlderFpgaProfile(const char* pszClass, const ProfileOptions& options)
{
    const OlderFpgaFamily* family = nullptr;
    const CameraRecord* edition = FindOlderFpgaEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = kPlainBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->aModes[OF_MODE_NORMAL].iClockKHz);
    const OlderFpgaFamily* f = family;
    p.fnFrameIntervalUs = [f](const Camera& cam) {
        const double vmax = cam.FpgaValue(kFpgaVmax, 3);
        const double hmax = cam.FpgaValue(kFpgaHmax, 2);
        return vmax * hmax * 1000.0 / ClockOf(*f, cam);
    };
    const uint16_t standby = family->regs.usStandby;
    p.fnStreamGate = [standby](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && cam.SensorReg(standby) == 0;
    };
    if (family->pThermometer)
        p.fnVendorHook = OnChipThermometer(*family->pThermometer);
    if (family->pSensorTiming)
        SensorTimedBoard(p, *family);
    return p;
}

} // namespace sim
