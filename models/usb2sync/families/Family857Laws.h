// The 857 camera's arithmetic as pure functions: gain factor and gain code,
// the colour gains, the line length for a bandwidth, frame time, frame rate
// and exposure rows. The class gathers the inputs under its register lock,
// calls the law and writes the result; the simulator and the tests use the
// same functions' worked numbers (tests/laws/Family857LawsTest.cpp).
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY857LAWS_H
#define EKR_FAMILY857LAWS_H

#include "usb2sync/families/Family857Data.h"

namespace family857 {

// The amplification of a gain value (0..100), in single precision.
constexpr float GainFactor(int g)
{
    if (g <= 16)
        return static_cast<float>(g * 0.0625 + 1);
    if (g <= 32)
        return static_cast<float>(g * 0.125);
    if (g <= 48)
        return static_cast<float>((g - 32) * 0.25 + 4);
    if (g <= 64)
        return static_cast<float>((g - 48) * 0.5 + 8);
    if (g <= 80)
        return static_cast<float>(g - 48);
    return static_cast<float>((g - 80) * 1.6 + 32);
}

// The sensor's gain code of an amplification: a range code and, in the low six
// bits, the amplification scaled into 31..63 (truncated). Below 1 the code of
// 1; above 128 that of 128.
constexpr int GainValue2Reg(float x)
{
    if (x > 128)
        x = 128;
    if (x < 1)
        return 0x101F;
    if (x <= 2)
        return 0x1000 | static_cast<int>(x * 31.5);
    if (x <= 4)
        return 0x2000 | static_cast<int>(x * 15.75);
    if (x <= 8)
        return 0x2040 | static_cast<int>(x * 7.875);
    if (x <= 16)
        return 0x2080 | static_cast<int>(x * 3.9375);
    if (x <= 32)
        return 0x20C0 | static_cast<int>(x * 1.96875);
    if (x <= 64)
        return 0x40C0 | static_cast<int>(x - 1);
    return 0x80C0 | static_cast<int>(x * 0.5 - 1);
}

// The colour gains of a gain and white balance: green takes the gain's
// amplification, red and blue that times the balance / 50.
struct ColourGains {
    float fGreen, fRed, fBlue;
    int iGreen, iRed, iBlue; // gain codes
};

constexpr ColourGains ColourGainsOf(int gain, int wbR, int wbB)
{
    const float a = GainFactor(gain);
    const float red = static_cast<float>(wbR * 0.02 * a);
    const float blue = static_cast<float>(wbB * 0.02 * a);
    return {a, red, blue, GainValue2Reg(a), GainValue2Reg(red), GainValue2Reg(blue)};
}

// Samples of one frame of a region (the window before the read-out bins it).
constexpr unsigned long long FrameSamples(int width, int height, int bin)
{
    return static_cast<unsigned long long>(width) * height * bin * bin;
}

// The line length (sensor clocks) at which a frame's bytes per second come
// to about percent / 100 of the USB budget, never shorter than the pixels of
// a line and the line's extra clocks.
constexpr int LineLengthFor(const Family857& f, int width, int height, int bin, int clkMHz, bool out16,
                            int percent)
{
    const unsigned int n =
        static_cast<unsigned int>(FrameSamples(width, height, bin) * static_cast<unsigned>(clkMHz) * (out16 ? 2 : 1));
    const double c = (n * 100.0 / f.dBudgetBytesPerUs / percent + f.iLineExtra) / (bin * height + f.iFrameExtraRows);
    const int line = static_cast<int>(c);
    const int floor = width * bin + f.iLineExtra;
    return line < floor ? floor : line;
}

// Sensor clocks of one frame: its rows and the frame's extra rows at the
// line length, less one line's extra clocks.
constexpr long long FrameClocks(const Family857& f, int line, int height, int bin)
{
    return static_cast<long long>(line) * (bin * height + f.iFrameExtraRows) - f.iLineExtra;
}

// Frame time, whole microseconds.
constexpr int FrameTimeUs(const Family857& f, int line, int height, int bin, int clkMHz)
{
    return clkMHz > 0 ? static_cast<int>(FrameClocks(f, line, height, bin) / clkMHz) : 0;
}

// Frames per second.
constexpr double FramesPerSecond(const Family857& f, int line, int height, int bin, int clkMHz)
{
    const long long clocks = FrameClocks(f, line, height, bin);
    return clocks > 0 ? clkMHz * 1e6 / static_cast<double>(clocks) : 0;
}

// Rows of an exposure at a clock and line length (0 counts as 1).
constexpr unsigned long long ExposureRows(const Family857& f, unsigned long long us, int clkMHz, int line)
{
    if (line <= 0)
        return 1;
    const unsigned long long clocks = static_cast<unsigned long long>(clkMHz) * us;
    const unsigned long long lead = static_cast<unsigned long long>(f.iExposureClockLead);
    const unsigned long long rows = clocks > lead ? (clocks - lead) / static_cast<unsigned>(line) : 0;
    return rows == 0 ? 1 : rows;
}

// Whether an exposure of these rows runs host-timed.
constexpr bool IsLongExposure(const Family857& f, unsigned long long rows, unsigned long long us)
{
    return rows > f.uLongAboveRows || us > f.ullLongAboveUs;
}

// The line-length register's value for a line length: the register counts
// pairs of clocks.
constexpr unsigned short LineLengthRegister(unsigned int line)
{
    return static_cast<unsigned short>(line / 2);
}

} // namespace family857

#endif // EKR_FAMILY857LAWS_H
