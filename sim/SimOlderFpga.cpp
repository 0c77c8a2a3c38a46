#include "SimOlderFpga.h"

#include <algorithm>
#include <cmath>

#include "SimFrameBuffer.h"
#include "setOlder/OlderFpgaFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kCtrlStop = 0x10;    // FPGA control register: bit 4 stops the FPGA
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
    return p;
}

} // namespace sim
