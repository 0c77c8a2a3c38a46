// The laws of the older-FPGA layer as pure functions: read-out mode, line
// length, frame length and start line, gain code, white-balance byte.
//
// The floating-point steps follow the boards' own arithmetic: the line length
// is computed in extended precision, converted to single precision and
// truncated; the exposure is taken in single precision and divided by the
// line time in extended precision. Worked numbers: tests/laws/OlderFpgaLawsTest.cpp
// (also run as a 32-bit program).
//
// Header only and free of library dependencies.
#ifndef EKR_OLDERFPGALAWS_H
#define EKR_OLDERFPGALAWS_H

#include <algorithm>

#include "olderfpga/OlderFpgaFamily.h"

// The read-out mode: the sensor bins in hardware bin 2; the high-speed
// read-out serves 8-bit output only.
constexpr int OlderFpgaModeOf(bool hardwareBin, int bin, bool highSpeed, bool out16)
{
    if (hardwareBin && bin == 2)
        return OF_MODE_HARDWARE_BIN;
    return highSpeed && !out16 ? OF_MODE_HIGH_SPEED : OF_MODE_NORMAL;
}

// The frame the FPGA sends: the output size in hardware bin 2, else the
// sensor window.
struct OlderFpgaFrame {
    long long llWidth, llHeight;
};

constexpr OlderFpgaFrame OlderFpgaFrameOf(bool hardwareBin, int bin, int width, int height)
{
    const long long b = hardwareBin ? 1 : bin;
    return {b * width, b * height};
}

// The line length for the stored bandwidth percent: the length at which one
// frame of h + extra lines uses the whole budget (bytes per ms at 100 %), at
// least the mode's shortest line, stretched by 100 / percent; at most 0xFFFF.
inline int OlderFpgaLineLength(int maxDataSize, bool out16, long long width, long long height, int extraLines,
                               int clockKHz, int pkgMin, int percent)
{
    if (width <= 0 || height <= 0 || percent <= 0 || clockKHz <= 0)
        return 0xFFFF;
    const long double fps = static_cast<long double>(static_cast<long long>(maxDataSize) * 100) * 10 /
                            (out16 ? 2 : 1) / height / width;
    const long double line = clockKHz * (1000000.0L / fps) / (height + extraLines) / 1000;
    const long long pkg = static_cast<long long>(static_cast<float>(line));
    const long long stretched = std::max(pkg, static_cast<long long>(pkgMin)) * 100 / percent;
    return static_cast<int>(std::min(stretched, 0xFFFFLL));
}

// Line time, microseconds, in extended precision.
inline long double OlderFpgaLineUs(int pkg, int clockKHz)
{
    return static_cast<long double>(pkg) * 1000 / std::max(clockKHz, 1);
}

struct OlderFpgaShutter {
    long long llVmax;   // frame length, lines
    long long llSsh1;   // the line at which integration starts
    int iFrameTimeUs;   // the frame of the window
    int iExpLines;
};

// Frame length and start line of an exposure (us) for a frame of `rows`
// lines at a line length of pkg clocks. The sensor's constant term is added
// to the frame time and taken from the exposure (in single precision) before
// it is counted in lines.
// (constantUs: the sensor's constant term where the family's depends on the
// read-out.)
inline OlderFpgaShutter OlderFpgaShutterLaw(const OlderFpgaFamily& f, unsigned long long exposureUs, long long rows,
                                            int pkg, int clockKHz, float constantUs)
{
    const long double lineUs = OlderFpgaLineUs(pkg, clockKHz);
    OlderFpgaShutter s{};
    s.iFrameTimeUs = static_cast<int>((rows + f.iFrameExtraLines) * lineUs + constantUs);
    const float e = static_cast<float>(exposureUs) - constantUs;
    const long long lines = static_cast<long long>(e / lineUs);
    if (exposureUs > static_cast<unsigned long long>(std::max(s.iFrameTimeUs, 0))) {
        s.llVmax = lines + f.iLongVmaxExtraLines;
        s.llSsh1 = f.iLongSsh1;
    } else {
        s.llVmax = rows + f.iVmaxExtraLines;
        s.llSsh1 = rows + (f.iSsh1ExtraLines != kUnset ? f.iSsh1ExtraLines : f.iFrameExtraLines) - lines;
        if (f.iSsh1Min != kNoSsh1Floor)
            s.llSsh1 = std::max(s.llSsh1, static_cast<long long>(f.iSsh1Min));
        s.llSsh1 = std::min(s.llSsh1, s.llVmax - f.iSsh1BelowVmax);
    }
    s.llVmax = std::min(s.llVmax, static_cast<long long>(f.uVmaxMax));
    s.iExpLines = static_cast<int>(s.llVmax - s.llSsh1 - f.iSsh1BelowVmax);
    return s;
}

inline OlderFpgaShutter OlderFpgaShutterLaw(const OlderFpgaFamily& f, unsigned long long exposureUs, long long rows,
                                            int pkg, int clockKHz)
{
    return OlderFpgaShutterLaw(f, exposureUs, rows, pkg, clockKHz, f.fConstantUs);
}

// The gain code and whether the conversion-gain switch is on.
struct OlderFpgaGain {
    int iCode;
    bool bHighConversion;
};

constexpr OlderFpgaGain OlderFpgaGainCode(const OlderFpgaGainLaw& g, int gain)
{
    if (g.iSwitchAbove != kUnset && gain > g.iSwitchAbove)
        return {(gain - g.iSwitchAbove) / g.iDivisor, true};
    return {gain / g.iDivisor, false};
}

// The speed register at a mode's clock with the conversion-gain bit as the
// gain wants it.
constexpr unsigned char OlderFpgaSpeedByte(const OlderFpgaFamily& f, int mode, int gain)
{
    const bool high = f.gain.iSwitchAbove != kUnset && gain > f.gain.iSwitchAbove;
    return static_cast<unsigned char>(f.aModes[mode].iSpeedBits | (high ? f.gain.ucSwitchBit : 0));
}

// The temperature of an on-chip thermometer's raw reading (0: no reading).
constexpr double OlderFpgaSensorTemperature(const OlderFpgaThermometer& t, int raw)
{
    return raw == 0 ? 0.0 : t.dOffsetC - t.dPerCount * raw;
}

// The FPGA channel gain of a white-balance value (50: 0x80, unity).
constexpr int OlderFpgaWhiteBalanceByte(int wb)
{
    return wb * 256 / 100;
}

#endif // EKR_OLDERFPGALAWS_H
