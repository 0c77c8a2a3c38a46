/*
 * Builds a simulated camera's profile from its edition record, then sets the parts that depend on
 * the board: frame interval, stream gate and frame size. These three callbacks ask NewBoard on
 * each call, so the profile's firmware byte decides which registers they read.
 * Family819ProfileOnBoard relies on that and changes the finished profile instead of building
 * another kind.
 */
#include "Sim819.h"

#include "SimFrameBuffer.h"
#include "olderfpga/families/Family819Data.h"

namespace sim {

namespace {

constexpr uint8_t kOutput16 = 0x10; // old board's FPGA register 0x01 / new board's format: 16-bit output

bool NewBoard(const Camera& cam)
{
    return family819::IsNewBoard(cam.Profile().ucFirmwareVersion);
}

// Joins two adjacent registers, low byte first: 0x65 and then 0x04 give 0x0465, or 1125.
unsigned Sensor16(const Camera& cam, uint16_t reg)
{
    return cam.SensorReg(reg) | (cam.SensorReg(static_cast<uint16_t>(reg + 1)) << 8);
}

} // namespace

uint8_t Default819Firmware(const CameraRecord& edition)
{
    return edition.bFrameBuffer || !edition.bUSB3Camera ? k819NewBoardFirmware : k819OldBoardFirmware;
}

std::optional<CameraProfile> Family819Profile(const char* pszClass, const ProfileOptions& options)
{
    const CameraRecord* edition = Find819Edition(pszClass);
    if (!edition)
        return std::nullopt;
    // A USB 2 camera runs a USB 2 link whatever the port.
    ProfileOptions link = options;
    link.bUsb3Host = options.bUsb3Host && edition->bUSB3Camera;
    CameraProfile p = RecordProfile(*edition, link);
    p.ucBoardType = kPlainBoardType;
    p.ucFirmwareVersion = Default819Firmware(*edition);
    const int newClockKHz = family819::RulesOf(*edition).iNewClockKHz;
    p.uSensorClockKHz = static_cast<unsigned>(newClockKHz);
    // Clocks per frame times 1000, divided by kHz, gives microseconds: 1125 lines of 2200 clocks
    // at 74250 kHz take about 33333. The clock is captured by value because the callback outlives
    // this function.
    p.fnFrameIntervalUs = [newClockKHz](const Camera& cam) -> double {
        if (NewBoard(cam))
            return cam.FpgaValue(kFpgaVmax, 3) * static_cast<double>(cam.FpgaValue(kFpgaHmax, 2)) * 1000.0 / newClockKHz;
        const double clockKHz = cam.SensorReg(family819::kClockB) == family819::kClockLong ? family819::kOldLongClockKHz
                                                                                           : family819::kOldClockKHz;
        return Sensor16(cam, family819::kVmax) * static_cast<double>(Sensor16(cam, family819::kHmax)) * 1000.0 / clockKHz;
    };
    p.fnStreamGate = [](const Camera& cam) {
        if (!cam.StreamStarted() || cam.SensorReg(family819::kStream) != 0)
            return false;
        return NewBoard(cam) ? !(cam.Fpga(kFpgaCtrl) & kCtrlStop) : cam.SensorReg(family819::kOldStream) == 0;
    };
    p.fnFrameBytes = [](const Camera& cam) -> size_t {
        const size_t w = cam.FpgaValue(kFpgaWidth, 2);
        const size_t h = cam.FpgaValue(kFpgaHeight, 2);
        const uint8_t format = NewBoard(cam) ? cam.Fpga(kFpgaFormat) : cam.Fpga(family819::kOldFpgaOutput);
        // The same bit marks 16-bit output in either register: 1936 x 1096 gives 2121856 bytes, or
        // 4243712 with it set.
        return w * h * ((format & kOutput16) ? 2 : 1);
    };
    return p;
}

std::optional<CameraProfile> Family819ProfileOnBoard(const char* pszClass, uint8_t firmware,
                                                     const ProfileOptions& options)
{
    std::optional<CameraProfile> p = Family819Profile(pszClass, options);
    if (!p)
        return p;
    p->ucFirmwareVersion = firmware;
    // This can clear the flag but not set it: a new-board byte keeps what the edition's record
    // gave.
    if (!family819::IsNewBoard(firmware))
        p->bDdr = false;
    return p;
}

} // namespace sim
