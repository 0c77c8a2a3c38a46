// The 820 sensor of the cooled editions: its registers and its laws as pure
// functions.
//
// The sensor's registers are single bytes at 0x00 to 0xA96, each written on
// its own: there is no register hold and no sensor line length. The FPGA,
// master of the timing, makes lines and frames; a frame is the frame rows
// plus 74 blank lines in every mode, and the sensor receives only the
// shutter start, counted in pairs of lines. The sensor places the rows of
// the window (start row and height), the FPGA the columns (its horizontal
// blank and width): the sensor delivers full lines. Its 2 x 2 mode is the
// hardware bin at bin 2, in which the FPGA counts two lines a frame row.
// Register 0x00 holds the power bits (standby, sleep, wake-up) beside mode
// bits the mode tables write. Gain is a 4095-step analog code up to 30 dB,
// digital 6 dB steps above, split by the gain split of the standby families
// (common/GainSplit.h).
//
// Header only and free of library dependencies.
#ifndef EKR_SENSOR820_H
#define EKR_SENSOR820_H

#include <algorithm>

#include "common/GainSplit.h"

namespace sensor820 {

// ---- Registers (16-bit values low byte first into two registers) --------------------------
inline constexpr unsigned short kRegPower = 0x00;    // power bits below, beside the mode bits
inline constexpr unsigned char kPowerStandby = 0x01;
inline constexpr unsigned char kPowerSleep = 0x02;
inline constexpr unsigned char kPowerWakeup = 0x04;
inline constexpr unsigned short kRegShutter = 0x07;  // shutter start in line pairs
inline constexpr unsigned short kRegStartRow = 0x0A;
inline constexpr unsigned short kRegHeight = 0x0C;
inline constexpr unsigned short kRegGainCode[] = {0x1D, 0x1F}; // the analog code, two copies
inline constexpr unsigned short kRegGainZero = 0x3F;           // written 0 with the gain
inline constexpr unsigned short kRegDigital = 0x56;            // digital steps x 16
inline constexpr unsigned short kRegBlackLevel = 0x5C;
inline constexpr unsigned short kRegReadout = 0xB3;            // 0x90 running, 0x80 during a long exposure's sleep
inline constexpr unsigned char kReadoutRunning = 0x90, kReadoutAsleep = 0x80;

// The FPGA register 0xD4 takes 0xCA before the sensor's start-up sequence.
inline constexpr unsigned short kFpgaStartupReg = 0xD4;
inline constexpr unsigned char kFpgaStartupValue = 0xCA;

// The FPGA's extension I/O byte during a long exposure's sleep and before
// the sensor wakes.
inline constexpr unsigned char kExtIoAsleep = 0xF0, kExtIoAwake = 0xFF;

// ---- Constants ------------------------------------------------------------------------------
inline constexpr int kBlankLines = 74;          // lines of a frame beyond its rows, every mode
inline constexpr int kPkgMin = 255;             // shortest line, full mode, 8-bit output
inline constexpr int kPkgMinBin2 = 130;         // ... 2 x 2 mode, 8-bit output
inline constexpr int kPkgMin16 = 350;           // ... 16-bit output, either mode
inline constexpr int kStartAlign = 4;           // start column and row in fours
inline constexpr int kShutterMargin = 2;        // lines
inline constexpr long long kMaxVmax = 0xFFFFFF; // the FPGA's frame length
inline constexpr int kLongFrameExtraUs = 10000; // cooled edition in long-exposure mode: frame time + this
inline constexpr int kGainDigitalFrom = 300;    // digital steps above (0.1 dB)
inline constexpr int kGainStep = 60;            // one digital step
inline constexpr int kGainFullScale = 4095;     // the analog code's curve
inline constexpr int kBlackLevelPerOffset = 10;

// ---- Laws ------------------------------------------------------------------------------------

// The shortest line after a mode table is loaded (hardBin: the 2 x 2 mode)
// and after the output width is set.
constexpr int PkgMinOfMode(bool hardBin, bool out16)
{
    return hardBin ? kPkgMinBin2 : out16 ? kPkgMin16 : kPkgMin;
}
constexpr int PkgMinOfOutput(bool hardBin, bool out16)
{
    return out16 ? kPkgMin16 : hardBin ? kPkgMinBin2 : kPkgMin;
}

struct Window {
    int iStartRow;   // sensor start row, full-resolution rows
    int iHBlank;     // FPGA horizontal blank
    int iVBlank;     // FPGA vertical blank
};

// x, y: the stored start in sensor pixels; hardBin: the hardware-bin geometry.
constexpr Window WindowLaw(int x, int y, bool hardBin)
{
    return hardBin ? Window{24 + y, x / 2 + 26, 54} : Window{26 + y, x + 52, 63};
}

struct Shutter {
    long long llVmax;     // the sensor frame in lines
    long long llFpgaVmax; // what the FPGA takes: doubled in the hardware-bin geometry
    int iShutter;         // shutter start, line pairs
    int iExpLines;
};

// timingUs: the time the sensor frame covers; lineUs: the line time (single
// precision); frameUs: the frame time; rows: the frame rows.
inline Shutter ShutterLaw(unsigned long long timingUs, float lineUs, int frameUs, long long rows, bool hardBin)
{
    const long long lines =
        lineUs > 0 ? static_cast<long long>(static_cast<float>(timingUs) / lineUs) : 0;
    long long vmax;
    long long start = kShutterMargin;
    if (timingUs > static_cast<unsigned long long>(std::max(frameUs, 0))) {
        vmax = std::min(lines + kShutterMargin, kMaxVmax);
    } else {
        vmax = std::min(rows + kBlankLines, kMaxVmax);
        const long long d = vmax - 1 - lines;
        start = d >= 0 ? d / 2 : -((1 - d) / 2); // floor of half, below zero too
        start = std::max<long long>(start, kShutterMargin);
        start = std::min<long long>(start, vmax / 2 - kShutterMargin);
    }
    const long long fpga = std::min(hardBin ? 2 * vmax : vmax, kMaxVmax);
    return {vmax, fpga, static_cast<int>(start), static_cast<int>(vmax - kShutterMargin - start)};
}

struct Gain {
    int iCode;    // analog code
    int iDigital; // digital 6 dB steps
};

inline Gain GainLaw(int gain)
{
    const GainSplit s = SplitGain(gain, 0, 0, kGainDigitalFrom, kGainStep);
    return {AnalogCodeOf(kGainFullScale, s.iAnalog), s.iDigital};
}

} // namespace sensor820

#endif // EKR_SENSOR820_H
