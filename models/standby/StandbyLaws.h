// The laws of the standby skeleton as pure functions: from a family's record
// and the camera's current values to the values the registers get. The
// skeleton takes its lock, gathers the inputs, calls the law and writes the
// result; a law touches no register and no lock (tests/laws checks them with
// the worked numbers of family 824).
//
// Header only and free of library dependencies.
#ifndef EKR_STANDBYLAWS_H
#define EKR_STANDBYLAWS_H

#include <algorithm>
#include <cmath>

#include "common/GainSplit.h"
#include "common/RegionStart.h"
#include "common/SensorPort.h" // PowerBits
#include "standby/StandbyFamily.h"

// ---- Modes and bins --------------------------------------------------------------------

// The read-out mode for the hardware-bin flag, the bin and the high-speed flag;
// -1 for a hardware bin the sensor cannot do (3 where it has no 3x3 mode,
// unless the family reads that bin at full resolution: bin3Full).
constexpr int StandbyModeOf(bool hardwareBin, int bin, bool highSpeed, bool sensorBin3 = true,
                            bool bin3Full = false)
{
    if (hardwareBin && bin != 1 && !(bin == 3 && !sensorBin3 && bin3Full)) {
        if (bin == 3 && sensorBin3)
            return SB_MODE_BIN3;
        if (bin == 2 || bin == 4)
            return SB_MODE_BIN2;
        return -1;
    }
    return highSpeed ? SB_MODE_FULL_HS : SB_MODE_FULL;
}

// The bin at which frames arrive: the sensor bins 2 and 3 by itself (3 only
// where it has the 3x3 mode), and 2 of 4 (the rest is binned in software).
constexpr int StandbyEffectiveBin(bool hardwareBin, int bin, bool sensorBin3 = true)
{
    if (hardwareBin && (bin == 2 || (bin == 3 && sensorBin3)))
        return 1;
    if (hardwareBin && bin == 4)
        return 2;
    return bin;
}

// Whether the FPGA crops the columns and the window takes its binned rows:
// in the 3x3 mode, or in every mode in which the sensor bins where the family
// says so.
constexpr bool StandbyFpgaCrops(const StandbyWindow& w, bool hardwareBin, int bin, bool sensorBin3 = true)
{
    if (!hardwareBin || (bin == 3 && !sensorBin3))
        return false;
    return w.bFpgaCropsBinned ? bin >= 2 && bin <= 4 : bin == 3;
}

// The line length of a mode on this board.
constexpr int StandbyModePkg(const StandbyMode& m, bool fastBoard)
{
    return fastBoard ? m.iPkgFast : m.iPkg;
}

// ---- Region start --------------------------------------------------------------------------

struct StartPos {
    int iX, iY;
};

// Aligns and clamps a region start (sensor pixels) for a region of
// width x height at bin (RegionStart.h).
constexpr StartPos StandbyStartLaw(const StandbyWindow& w, int x, int y, bool hardwareBin, int bin, int width,
                                   int height, int maxWidth, int maxHeight)
{
    int yAlign = w.iStartYAlign;
    if (hardwareBin && (bin == 2 || bin == 4))
        yAlign = w.iStartYAlignBin24;
    else if (hardwareBin && bin == 3)
        yAlign = w.iStartYAlignBin3;
    return {PlacedStart(x, w.iStartXAlign, static_cast<long long>(bin) * width, maxWidth),
            PlacedStart(y, yAlign, static_cast<long long>(bin) * height, maxHeight)};
}

// ---- Timing and bandwidth ------------------------------------------------------------------

// Frame time of the sensor, us.
inline int StandbyFrameTimeUs(int pkg, int clkKHz, long long rows, int blankLines)
{
    const long double lineUs = static_cast<long double>(pkg) * 1000 / clkKHz;
    return static_cast<int>(lineUs * static_cast<long double>(rows + blankLines));
}

// Time the link needs for one frame at percent of rate (bytes per ms at 100 %), us.
inline int StandbyXferTimeUs(long long frameBytes, int percent, int rate)
{
    const long double bytesPerUs = static_cast<long double>(percent) * rate * 10 / 1000000;
    return bytesPerUs > 0 ? static_cast<int>(frameBytes / bytesPerUs) : 0;
}

struct StandbyBandwidthInput {
    int iPercent;        // the stored bandwidth percent
    bool bDdr;           // the DDR buffer decouples sensor and link
    int iRate;           // the link's bytes per ms at 100 %
    int iMaxDataSize;    // the same, as the camera last chose it
    bool bOut16;
    long long llRows, llColumns;
    int iBlankLines;
    int iClkKHz;
    int iPkgMin;         // shortest line length of the mode
};

struct StandbyBandwidth {
    int iPkg;            // line length
    float fFpgaPercent;  // FPGA output, percent of its full rate
};

// The line length and FPGA output: with the DDR buffer the sensor runs at its
// shortest line and the FPGA paces the link; without it the sensor must not
// outrun the link.
inline StandbyBandwidth StandbyBandwidthLaw(const StandbyFamily& f, const StandbyBandwidthInput& in)
{
    if (in.bDdr)
        return {in.iPkgMin, static_cast<float>(in.iPercent) * static_cast<float>(in.iRate) /
                                static_cast<float>(f.iFpgaFullRate)};
    const double fps = static_cast<double>(in.iMaxDataSize) * 100 * 10 / (in.bOut16 ? 2 : 1) /
                       static_cast<double>(in.llRows) / static_cast<double>(in.llColumns);
    const double lineUs = 1000000.0 / fps / static_cast<double>(in.llRows + in.iBlankLines);
    const int linkPkg = static_cast<int>(static_cast<float>(in.iClkKHz * lineUs / 1000));
    const long long pkg = static_cast<long long>(std::max(linkPkg, in.iPkgMin)) * 100 / in.iPercent;
    return {static_cast<int>(std::min(pkg, 0xFFFFLL)), 100.0f};
}

// ---- Exposure --------------------------------------------------------------------------------

inline constexpr long long kStandbyMaxVmax = 16777215;
inline constexpr long long kStandbyMaxStart = 131072;   // shutter starts from here...
inline constexpr long long kStandbyClampedStart = 131070; // ...are written as this

struct StandbyShutterInput {
    unsigned long long ullExposureUs; // the requested exposure
    bool bLongMode;                   // the FPGA times the exposure
    float fLineUs;
    int iFrameTimeUs;
    long long llRows;
    int iBlankLines;
    bool bFullStart;                  // the sensor takes the shutter start in single lines (hardware bin 2 and 4)
};

struct StandbyShutterSetting {
    long long llVmax;    // frame length, lines
    long long llStart;   // shutter start, lines
    int iExpLines;       // exposed lines
    int iWritten;        // the value the sensor's shutter-start registers get
};

inline StandbyShutterSetting StandbyShutterLaw(const StandbyShutter& s, const StandbyShutterInput& in)
{
    const long long capMargin = s.iCapMargin >= 0 ? s.iCapMargin : s.iMargin;
    const unsigned long long frame = in.iFrameTimeUs > 0 ? static_cast<unsigned long long>(in.iFrameTimeUs) : 0;
    const unsigned long long timing = in.bLongMode ? frame + static_cast<unsigned long long>(s.iLongExtraUs)
                                                   : in.ullExposureUs;
    long long vmax, start;
    if (timing > frame) {
        vmax = static_cast<long long>(static_cast<float>(timing) / in.fLineUs) + s.iLongAddend;
        vmax = std::min(vmax, kStandbyMaxVmax);
        start = s.iLongStart;
    } else {
        const long long v0 = in.llRows + in.iBlankLines + s.iShortExtraLines;
        start = v0 - s.iMargin - static_cast<long long>(static_cast<float>(timing) / in.fLineUs);
        start = std::max(std::min(start, v0 - capMargin), static_cast<long long>(s.iFloor));
        if (start >= kStandbyMaxStart)
            start = kStandbyClampedStart;
        vmax = std::min(v0, kStandbyMaxVmax);
    }
    int written;
    if ((in.bFullStart && !s.bHalvedWhenBinned) || s.bWholeLines)
        written = static_cast<int>(start);
    else
        written = start > s.iHalveAbove ? static_cast<int>(start >> 1) : s.iHalvedFloor;
    return {vmax, start, static_cast<int>(vmax - capMargin - start), written};
}

// The shutter of a sensor that reads rows rows per line-length period: the
// exposure (less the offset) counted in 1 / rows lines of fLineUs each (the
// caller passes that fraction of a line), frame length and shutter start
// written in whole periods. The long formula adds its addend to the counted
// rows; the short one starts at (frame rows - counted rows) / rows, at least
// the floor and at most the periods less the margin.
inline StandbyShutterSetting StandbyRowsShutterLaw(const StandbyShutter& s, int rows,
                                                   const StandbyShutterInput& in)
{
    const unsigned long long frame = in.iFrameTimeUs > 0 ? static_cast<unsigned long long>(in.iFrameTimeUs) : 0;
    const unsigned long long timing = in.bLongMode ? frame + static_cast<unsigned long long>(s.iLongExtraUs)
                                                   : in.ullExposureUs;
    const long long counted = static_cast<long long>(
        (static_cast<float>(timing) - static_cast<float>(s.iExposureOffsetUs)) / in.fLineUs);
    long long vmax, start;
    if (timing > frame) {
        vmax = std::min((counted + s.iLongAddend) / rows, kStandbyMaxVmax);
        start = s.iLongStart;
    } else {
        const long long n = in.llRows + in.iBlankLines;
        vmax = std::min(n / rows, kStandbyMaxVmax);
        start = (n - counted) / rows;
        if (start < s.iFloor)
            start = s.iFloor;
        if (start > n / rows - s.iMargin)
            start = n / rows - s.iMargin;
        if (start > 0x1FFFF)
            start = 0x1FFFE;
    }
    return {vmax, start, static_cast<int>(vmax - s.iMargin - start), static_cast<int>(start)};
}

// ---- Gain ------------------------------------------------------------------------------------

// The 4095-step analog code of x (0.1 dB): 4095 x (1 - 10^(-x / 200)), truncated.
inline int AnalogCode4095(int x)
{
    return AnalogCodeOf(4095, x);
}

struct StandbyGainSetting {
    int iCode;           // analog code
    int iDigital;        // digital steps
    int iBand;           // index of the band
    unsigned char ucDigitalReg;
    bool bLowGain;       // the sensor's low-gain setting is on
};

inline StandbyGainSetting StandbyGainLaw(const StandbyGain& g, int gain)
{
    const bool low = g.usLowGainReg != 0 && gain < 0;
    const GainSplit s = low ? GainSplit{gain + g.iLowGainUnits, 0}
                            : SplitGain(gain, g.iBandFrom, g.iBandUnits, g.iDigitalFrom, g.iDigitalStep);
    int band = 0;
    for (int i = 0; i < g.iBands; i++)
        if (gain >= g.aiBandFrom[i])
            band = i;
    return {AnalogCodeOf(g.iCodeSteps, s.iAnalog), s.iDigital, band,
            static_cast<unsigned char>((s.iDigital << g.iDigitalShift) & 0xFF), low};
}

// The offset value: at least floor, x scale, or x scale x 10 / 16 while the
// sensor bins (824: x 10, or x 100 / 16).
constexpr int StandbyOffsetValue(int offset, bool sensorBins, int scale = 10, int floor = 0)
{
    const int v = std::max(offset, floor);
    return sensorBins ? v * scale * 10 / 16 : v * scale;
}

// The lowest bandwidth percent a family allows for host, output and high speed (0: none).
constexpr int StandbyBandwidthFloor(const StandbyFamily& f, bool usb3, bool out16, bool highSpeed)
{
    return f.aaaucBandwidthFloor[usb3 ? 1 : 0][out16 ? 1 : 0][highSpeed ? 1 : 0];
}

// A mode register's bit fields: the read-out mode in bits 3..0 (bits 6..4
// kept), the AD bits in bits 7..5 (bits 4..0 kept).
constexpr unsigned char ModeFieldBits(unsigned char reg, int mode)
{
    return static_cast<unsigned char>((reg & 0x70) | (mode & 0x0F));
}
constexpr unsigned char AdFieldBits(unsigned char reg, int bits)
{
    return static_cast<unsigned char>(((bits << 5) & 0xE0) | (reg & 0x1F));
}

// ---- GPS -------------------------------------------------------------------------------------

// Line interval in whole microseconds.
constexpr int StandbyRollingInterval(int pkg, int clkKHz)
{
    return clkKHz > 0 ? pkg * 1000 / clkKHz : 0;
}

// The time of the shutter start (linesPerUnit lines per unit written: two
// where the start is written halved), microseconds, in single precision.
inline float StandbyShutterTimeUs(int written, int pkg, int clkKHz, int linesPerUnit = 2)
{
    return static_cast<float>(written) * static_cast<float>(linesPerUnit) * static_cast<float>(pkg) /
           (static_cast<float>(clkKHz) * 1000) * 1000000.0f;
}

#endif // EKR_STANDBYLAWS_H
