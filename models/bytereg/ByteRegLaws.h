// The laws of the byte-register skeleton as pure functions: from a family's
// record and the camera's values to what the registers get. The skeleton
// takes its lock, gathers the inputs, calls the law and writes the result
// (tests/laws checks them with the families' worked numbers).
//
// Header only and free of library dependencies.
#ifndef EKR_BYTEREGLAWS_H
#define EKR_BYTEREGLAWS_H

#include <cmath>

#include "bytereg/ByteRegFamily.h"
#include "common/RegEntry.h"

// ---- Line and frame ------------------------------------------------------------------------

struct ByteRegLine {
    int iRegister; // the line-length register's value
    int iPkg;      // usPkg
    int iFpgaHmax; // the FPGA's line length (families that program it)
};

// Whether an exposure takes the long line (above the family's switch).
constexpr bool ByteRegLongLine(const ByteRegFamily& f, unsigned long long exposureUs)
{
    return exposureUs > f.ullLongLineAboveUs;
}

// The mode's short line for exposures up to the family's switch (its 16-bit
// one where the mode has one and the output is 16-bit), the long one above.
constexpr ByteRegLine ByteRegLineFor(const ByteRegFamily& f, int mode, unsigned long long exposureUs, bool out16 = false)
{
    const ByteRegMode& m = f.aModes[mode];
    const bool longLine = ByteRegLongLine(f, exposureUs);
    const int shortLine = out16 && m.iShortLine16 > 0 ? m.iShortLine16 : m.iShortLine;
    const int reg = longLine ? f.iLongLine : shortLine;
    return {reg, reg * f.iPkgPerLine, longLine ? m.iFpgaHmaxLong : m.iFpgaHmaxShort};
}

// Line time, us, in single precision (usPkg x 1/clock of the mode).
inline float ByteRegLineUs(const ByteRegFamily& f, int mode, int pkg)
{
    return static_cast<float>(pkg) * (1.0f / static_cast<float>(f.aModes[mode].dPkgPerUs));
}

// Frame time, us: the line time over the frame's rows and blank lines, truncated.
inline int ByteRegFrameTimeUs(const ByteRegFamily& f, float lineUs, long long rows)
{
    return static_cast<int>(lineUs * static_cast<float>(rows + f.iBlankLines));
}

struct ByteRegShutter {
    long long llVmax; // frame length, lines
    long long llLines; // the exposure register's lines
};

// VMAX: the exposure in lines within the frame-length limits (the mode's
// floor). The exposure register holds the exposure's lines, never more than
// VMAX, less iExpLinesLess (0 at that many lines or fewer), up to
// iExpLinesMax (more are written as iExpLinesOver, where the family has
// one): the frame length is never shorter than its floor, so a small
// window's exposure of at least its frame time would otherwise run the whole
// floor.
inline ByteRegShutter ByteRegShutterLaw(const ByteRegFamily& f, int mode, unsigned long long exposureUs, float lineUs)
{
    const long long lines =
        lineUs > 0 ? static_cast<long long>(static_cast<float>(exposureUs) / lineUs) : 0;
    long long vmax = lines > f.iVmaxMax ? f.iVmaxMax : lines;
    if (vmax < f.aModes[mode].iVmaxMin)
        vmax = f.aModes[mode].iVmaxMin;
    const long long held = lines < vmax ? lines : vmax;
    const long long exp = held > f.iExpLinesLess ? held - f.iExpLinesLess : 0;
    if (exp <= f.iExpLinesMax)
        return {vmax, exp};
    return {vmax, f.iExpLinesOver >= 0 ? f.iExpLinesOver : f.iExpLinesMax};
}

// The exposure register's three bytes in the 1/16-line layout, in write
// order (0x3E02, 0x3E01, 0x3E00).
struct ByteRegExposureBytes {
    REG_ENTRY aWrites[3];
};

constexpr ByteRegExposureBytes ByteRegExposureWrites(unsigned short reg, long long lines)
{
    return {{{static_cast<unsigned short>(reg + 2), static_cast<unsigned short>((lines << 4) & 0xFF)},
             {static_cast<unsigned short>(reg + 1), static_cast<unsigned short>((lines >> 4) & 0xFF)},
             {reg, static_cast<unsigned short>((lines >> 12) & 0xFF)}}};
}

// The sensor window width: the output width rounded up to the family's unit.
constexpr int ByteRegWindowWidth(const ByteRegFamily& f, int columns)
{
    return (columns + f.iWidthRound - 1) / f.iWidthRound * f.iWidthRound;
}

// ---- Bandwidth (families that program the FPGA's timing) ----------------------------------

struct ByteRegBandwidth {
    float fPercent; // the FPGA's output percent (SetFPGABandWidth)
    int iPkg;       // usPkg
};

// With the DDR buffer the FPGA sends at percent x the link rate (bytes per ms
// at 100 %) over 400,000 and the line stays the mode's short one; without it
// the line is the one at which a frame of rows + blank lines fills the link's
// budget (at least the short one), stretched by 100 / percent, at most 0xFFFF,
// and the FPGA sends at 1 %.
inline ByteRegBandwidth ByteRegBandwidthLaw(const ByteRegFamily& f, int mode, bool ddr, int percent, int linkRate,
                                            int clockKHz, long long rows, long long columns, int bytesPerPixel)
{
    const int shortLine = f.aModes[mode].iShortLine;
    if (ddr)
        return {static_cast<float>(percent) * static_cast<float>(linkRate) / 400000.0f, shortLine};
    const float fps = static_cast<float>(linkRate) * 1000.0f / static_cast<float>(bytesPerPixel) /
                      static_cast<float>(rows) / static_cast<float>(columns);
    const int k = static_cast<int>(static_cast<float>(clockKHz) *
                                   (1000000.0f / fps / static_cast<float>(rows + f.iBlankLines)) / 1000.0f);
    const long long pkg = static_cast<long long>(k > shortLine ? k : shortLine) * 100 / (percent > 0 ? percent : 1);
    return {1.0f, static_cast<int>(pkg > 0xFFFF ? 0xFFFF : pkg)};
}

// ---- Gain -----------------------------------------------------------------------------------

struct ByteRegGainCodes {
    int iGain;                     // the stored gain
    unsigned char ucAnalogCoarse, ucAnalogFine, ucDigitalCoarse, ucDigitalFine;
};

// The row holding a factor (the last row for a factor past the table).
inline const ByteRegGainRow& ByteRegGainRowOf(const ByteRegGainRow* rows, int count, double factor)
{
    for (int i = 0; i < count; i++)
        if (factor < rows[i].below)
            return rows[i];
    return rows[count - 1];
}

inline ByteRegGainCodes ByteRegGain(const ByteRegGainLaw& law, int gain)
{
    ByteRegGainCodes c{};
    double analog = 1.0, digital = 1.0;
    bool useDigital = false;
    if (gain >= law.iMax) {
        c.iGain = law.iMax;
        useDigital = true;
        digital = std::pow(10.0, (law.iMax / 10.0 - law.dSwitchDb) / 20.0);
    } else if (gain < 0) {
        c.iGain = 0;
    } else {
        c.iGain = gain;
        const double db = gain / 10.0;
        useDigital = db >= law.dSwitchDb;
        if (useDigital)
            digital = std::pow(10.0, (db - law.dSwitchDb) / 20.0);
        else
            analog = std::pow(10.0, db / 20.0);
    }
    if (!useDigital && analog >= law.pAnalog[law.iAnalogRows - 1].below) {
        // Below the switch but past the analog table (a table that ends short
        // of the switch): the analog stage at its maximum, the digital at x1.
        c.ucAnalogCoarse = law.ucAnalogMaxCoarse;
        c.ucAnalogFine = law.ucAnalogMaxFine;
        c.ucDigitalCoarse = 0x00;
        c.ucDigitalFine = 0x80;
        return c;
    }
    if (!useDigital) {
        const ByteRegGainRow& r = ByteRegGainRowOf(law.pAnalog, law.iAnalogRows, analog);
        c.ucAnalogCoarse = r.ucCoarse;
        c.ucAnalogFine = static_cast<unsigned char>(static_cast<int>((analog - r.base) / r.step) + law.ucAnalogFineBase);
        c.ucDigitalCoarse = 0x00;
        c.ucDigitalFine = 0x80;
        return c;
    }
    const ByteRegGainRow& r = ByteRegGainRowOf(law.pDigital, law.iDigitalRows, digital);
    c.ucAnalogCoarse = law.ucAnalogMaxCoarse;
    c.ucAnalogFine = law.ucAnalogMaxFine;
    c.ucDigitalCoarse = r.ucCoarse;
    c.ucDigitalFine = static_cast<unsigned char>((static_cast<int>((digital - r.base) / r.step) * 4 + 0x80) & 0xFF);
    return c;
}

#endif // EKR_BYTEREGLAWS_H
