// Family 835: a 1944 x 1224 colour camera (GBRG) with a 12-bit Sony-register
// sensor behind the older FPGA board, in one edition that three product IDs
// open. Unlike the scheme, the sensor times the frames: frame length (VMAX),
// line length (HMAX) and start line (SHS1) are sensor registers written
// inside the sensor's hold, and streaming is the sensor's standby and master
// start. The FPGA only takes the output format (register 0x01 on this board,
// never written as a hold), the window's size and blanking and the colour
// gains; its control register is written 0 once, at start-up. The sensor
// clock follows the read-out (148.5 MHz for high-speed 8-bit output, 74.25
// MHz else) and drops to 37.125 MHz for exposures from 500 ms; exposures
// are limited to 4 s, so the family has no long-exposure mode.
//
// Header only (see OlderFpgaFamily.h): the library's class (Family835.cpp)
// and the simulator's camera read the same constants.
#ifndef EKR_FAMILY835DATA_H
#define EKR_FAMILY835DATA_H

#include <algorithm>

#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family835 {

// Start-up: the sensor's reset, full-precision output; after the FPGA's set-up
// its fixed setting.
inline constexpr REG_ENTRY kStartup[] = {{0x3003, 0x01}, {REG_PAUSE, 20}, {0x3044, 0x61}, {0x3005, 0x01}};
inline constexpr REG_ENTRY kAfterFpga[] = {{0x3007, 0x40}};

// Streaming: standby off, master start, then the sensor's output setting;
// stopped: standby, master stop.
inline constexpr REG_ENTRY kStreamStart[] = {
    {0x3000, 0x00}, {REG_PAUSE, 10}, {0x3002, 0x00}, {REG_PAUSE, 50}, {0x3049, 0x0A},
};
inline constexpr REG_ENTRY kStreamStop[] = {{0x3000, 0x01}, {0x3002, 0x01}};

// The FPGA's output register and format byte as start-up leaves them.
inline constexpr unsigned char kFpgaOutputAtInit = 0x01;
inline constexpr unsigned char kFpgaFormatAtInit = 0x01;

// The colour gains of white balance: red, blue (FPGA registers; the greens
// stay at unity).
inline constexpr unsigned short kFpgaGainRed = 0x0E;
inline constexpr unsigned short kFpgaGainBlue = 0x0D;

// The sensor's constant term of exposure and frame time, us (single
// precision): with the high-speed flag set, else.
inline constexpr float kConstantHighSpeedUs = 2.64f;
inline constexpr float kConstantUs = 3.85f;

inline constexpr OlderFpgaSensorTiming kSensorTiming = {
    .usVmax = 0x3018,
    .usHmax = 0x301B,
    .usMasterStart = 0x3002,
    .iLineClockKHz = 148500,
    .iSlowClockKHz = 37125,
    .iSlowSpeedBits = 2,
    .iSlowPkgMin = 4400,
    .ullSlowFromUs = 500000,
    .usFpgaOutput = 0x01,
    .ucOutput16 = 5,
    .ucOutput8 = 1,
    .ucOutputHighSpeed = 0,
    .ucFormat16 = 1,
};

// Lines of a frame beside the window's rows: frame length of an exposure
// within the frame (and the line length's frame), and of the frame time.
inline constexpr int kVmaxExtraLines = 21;
inline constexpr int kFrameExtraLines = 20;

// The sensor's line length for the stored bandwidth percent: the line (in
// sensor clocks, doubled, truncated) at which a frame of rows + 21 lines
// uses that share of the USB budget, counted in line-clock units, at least
// the clock's shortest line, at most 0xFFFF.
inline int LineLength(int maxDataSize, int percent, bool out16, long long rows, long long columns, int clockKHz,
                      int pkgMin)
{
    if (rows <= 0 || columns <= 0 || percent <= 0 || clockKHz <= 0 || maxDataSize <= 0)
        return 0xFFFF;
    const long double fps = static_cast<long double>(static_cast<long long>(maxDataSize) * percent * 10) /
                            (out16 ? 2 : 1) / rows / columns;
    const long long twice = static_cast<long long>(clockKHz * (1000000.0L / fps) / (rows + kVmaxExtraLines) * 2 / 1000);
    const long long perClock = kSensorTiming.iLineClockKHz / clockKHz;
    return static_cast<int>(std::min(std::max(twice * perClock / 2, static_cast<long long>(pkgMin)), 0xFFFFLL));
}

// The frame period of the capture thread, us: rows + 21 lines of the line
// length in line-clock units.
constexpr int CaptureFrameUs(long long rows, int pkg, int clockKHz)
{
    return clockKHz > 0 ? static_cast<int>((rows + kVmaxExtraLines) * pkg * 1000 /
                                           (kSensorTiming.iLineClockKHz / clockKHz) / clockKHz)
                        : 0;
}

inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "835",
    .startup = kStartup,
    .afterStartup = kAfterFpga,
    .afterClock = {},
    // Start-up ends with the clock, gain and exposure: no line length (the
    // region's comes next), the sensor's standby and master start are left to
    // the streaming calls and the FPGA's control is not written again.
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_NONE, .bStreamLeftAsProgrammed = true},
    .aModes = {
        // OF_MODE_NORMAL: full precision at 74250 kHz
        {.iClockKHz = 74250, .iSpeedBits = 0x01, .iPkgMin = 2200, .iHblk = 4, .iVblk = 13, .iReadoutMode = 0x00,
         .iPrecision = 1, .iOutputFormat = 0x61, .iFpgaFormat8 = 0x00},
        // OF_MODE_HIGH_SPEED: 8-bit output at 148500 kHz
        {.iClockKHz = 148500, .iSpeedBits = 0x00, .iPkgMin = 1100, .iHblk = 4, .iVblk = 13, .iReadoutMode = 0x00,
         .iPrecision = 0, .iOutputFormat = 0x60, .iFpgaFormat8 = 0x00},
        // OF_MODE_HARDWARE_BIN: not offered
        {},
    },
    .regs = {},
    // The gain itself, 9 bits, under the hold.
    .gain = {.iDivisor = 1, .bTwoBytes = true, .bUnderHold = true},
    .iUsb3Rate = 256981,
    .iUsb2Rate = 42830,
    .iLineExtraLines = kVmaxExtraLines,
    .iFrameExtraLines = kFrameExtraLines,
    .iVmaxExtraLines = kVmaxExtraLines,
    .iSsh1Min = kNoSsh1Floor,
    // SHS1 = VMAX - lines (VMAX - 1 for none); a longer exposure: its lines
    // + 1 from line 0.
    .iSsh1BelowVmax = 1,
    .iLongVmaxExtraLines = 1,
    .iLongSsh1 = 0,
    .fConstantUs = kConstantUs,
    .uVmaxMax = 0xFFFFF,
    .ullMaxFpsExposureUs = 499999,
    .ullLongExpUs = kOfNoLongExposure,
    .capture = [] {
        CaptureProfile p = kOlderFpgaCaptureProfile;
        p.bShortLengthTwice = true;
        p.uXferWaitCapMs = 100;
        return p;
    }(),
    .longExposure = kOlderFpgaLongExposure,
    .iSsh1ExtraLines = kVmaxExtraLines,
    .pSensorTiming = &kSensorTiming,
};
static_assert(CheckOlderFpgaFamily(kFamily));
static_assert(!OlderFpgaHasHardwareBin(kFamily));
// The lowest clock (37125 kHz, the sensor timing's slow clock) is checked by
// the family's laws test: a sanitizer build cannot compare the timing's
// address in a constant expression.

inline constexpr CameraRecord kMC = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.pszClass = "CCameraS835MC";
    r.pszName = "KPL EKR835MC";
    r.pszShortName = "EKR835MC";
    r.bColor = true;
    r.iBayerPattern = 3; // GBRG
    r.bST4Port = true;
    r.iMaxWidth = 1944;
    r.iMaxHeight = 1224;
    r.dPixelSize = 2.8;
    SetRecordBins(r, {1, 2});
    r.fElecPerADU = 4.0f;
    r.iGainMax = 480;
    r.iGainDefault = 200;
    r.iAutoGainMax = 240;
    r.iExpMax = 4000000;
    r.iOffsetMax = 240;
    r.iOffsetDefault = 1;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iOffsetLowGain = 9;
    r.iUnityGain = 120;
    r.iOffsetUnityGain = 25;
    r.iHighGain = 240;
    r.iOffsetHighGain = 75;
    r.usPkg = 4400;
    r.iFPSPercUSB3Default = 80;
    // No sensor binning offered: no hardware-bin control, and a saved flag is dropped.
    r.bCtrlHardwareBin = false;
    r.bCanHardwareBin = false;
    return r;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC};

} // namespace family835

#endif // EKR_FAMILY835DATA_H
