#include "SimOlderFpga.h"

#include "SimFrameBuffer.h"
#include "setOlder/OlderFpgaFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kCtrlStop = 0x10;    // FPGA control register: bit 4 stops the FPGA
constexpr uint8_t kSpeedBitsMask = 0x03;

// The sensor clock of the read-out the sensor's registers select.
unsigned ClockOf(const OlderFpgaFamily& f, const Camera& cam)
{
    const OlderFpgaMode& bin = f.aModes[OF_MODE_HARDWARE_BIN];
    if (cam.SensorReg(f.regs.usReadoutMode) == bin.iReadoutMode)
        return static_cast<unsigned>(bin.iClockKHz);
    const int bits = cam.SensorReg(f.regs.usSpeed) & kSpeedBitsMask;
    for (int m : {OF_MODE_NORMAL, OF_MODE_HIGH_SPEED})
        if (f.aModes[m].iSpeedBits == bits)
            return static_cast<unsigned>(f.aModes[m].iClockKHz);
    return static_cast<unsigned>(OlderFpgaLowestClock(f));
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
    return p;
}

} // namespace sim
