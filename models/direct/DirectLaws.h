// The laws of the direct-register cameras as pure functions over the sensor
// and family records: exposure lines, frame time, the clock of an over-clock
// percent, the USB data budget and the bandwidth line, the gain codes, the
// thermometer and the host's wait around a long exposure.
//
// Header only and free of library dependencies; checked in
// tests/laws/DirectLawsTest.cpp.
#ifndef EKR_DIRECTLAWS_H
#define EKR_DIRECTLAWS_H

#include "direct/DirectFamily.h"

// Exposure lines of an exposure at a clock (MHz) and line length, unsigned
// 64-bit and truncated (not limited).
constexpr unsigned long long DirectExposureLines(const DirectSensor& s, unsigned long long us, int clkMHz, int pkg)
{
    if (pkg <= 0)
        return 0;
    const unsigned long long clocks = us * static_cast<unsigned long long>(clkMHz);
    const unsigned long long less = static_cast<unsigned long long>(s.iExposureClocksLess);
    return (clocks > less ? clocks - less : 0) / static_cast<unsigned long long>(pkg);
}

// Frame time in us of a frame of `rows` sensor rows (signed 32-bit division).
constexpr int DirectFrameTimeUs(const DirectSensor& s, int rows, int pkg, int clkMHz)
{
    if (clkMHz <= 0)
        return 0;
    return ((rows + s.iBlankLines) * pkg - s.iFrameClocksLess) / clkMHz;
}

// The pixel clock of an over-clock percent (limited to 0..max) with or
// without high speed, MHz: the base clock (half without high speed) times
// 1 + percent / 100 in single precision, truncated.
constexpr int DirectOverClockMHz(const DirectSensor& s, int percent, bool highSpeed)
{
    const int p = percent < 0 ? 0 : (percent > s.iOverClockMaxPerc ? s.iOverClockMaxPerc : percent);
    const int base = s.iHighSpeedClkMHz / (highSpeed ? 1 : 2);
    return static_cast<int>(static_cast<float>(base) * (static_cast<float>(p) / 100.0f + 1.0f));
}

// The sensor's highest frame rate at the shortest line (integer), and the
// USB data budget it gives on a USB 3 host, MB/s.
constexpr int DirectMaxFps(const DirectSensor& s, int rows, int clkMHz)
{
    const int clocks = (rows + s.iBlankLines) * s.iLineMin - s.iFrameClocksLess;
    return clocks > 0 ? static_cast<int>(static_cast<long long>(clkMHz) * 1000000 / clocks) : 0;
}

constexpr int DirectDataBudgetUsb3(int fps, int maxWidth, int maxHeight, bool out16)
{
    return static_cast<int>(static_cast<double>(fps) * maxWidth * maxHeight * (out16 ? 2 : 1) / 1000 / 1000);
}

// The line length for a bandwidth percent: the frame's bytes per second at
// the clock, spread over the budget's share of the link, limited to the
// sensor's line range.
inline int DirectBandwidthLine(const DirectSensor& s, int width, int height, int bin, int clkMHz, bool out16,
                               int budget, int percent)
{
    const unsigned int p = static_cast<unsigned int>(static_cast<unsigned long long>(height) * width * bin * bin *
                                                     static_cast<unsigned long long>(clkMHz) * (out16 ? 2 : 1));
    if (budget <= 0 || percent <= 0)
        return s.iLineMax;
    const double line = (static_cast<double>(p) * 100 / budget / percent + s.iFrameClocksLess) /
                        (static_cast<double>(bin) * height + s.iBlankLines);
    const long long l = static_cast<long long>(line);
    if (l < s.iLineMin)
        return s.iLineMin;
    if (l > s.iLineMax)
        return s.iLineMax;
    return static_cast<int>(l);
}

// The gain's band and codes: the gain-control value (the clock mode's high
// bits with the band's step) and the digital code.
struct DirectGainCodes {
    int iGain;                 // the gain, limited
    unsigned short usCtrl;
    int iCode;
};

constexpr DirectGainCodes DirectGain(const DirectSensor& s, int gain, bool colour, bool slowClock)
{
    const int g = gain < 0 ? 0 : (gain > s.iGainMax ? s.iGainMax : gain);
    const DirectGainBand* band = &s.aGain[0];
    for (const DirectGainBand& b : s.aGain)
        if (g >= b.iFrom)
            band = &b;
    const int code = colour ? band->iMulColour * g - band->iSubColour : band->iMulMono * g - band->iSubMono;
    return {g, static_cast<unsigned short>((slowClock ? s.usGainCtrlSlow : s.usGainCtrlNormal) | band->usStep), code};
}

// The colour code of a stored gain for the channel gains (a gain above the
// sensor's highest gives 0).
constexpr int DirectColourCode(const DirectSensor& s, int gain)
{
    if (gain > s.iGainMax)
        return 0;
    return DirectGain(s, gain, true, false).iCode;
}

// A channel gain from the colour code and a white-balance value.
constexpr unsigned short DirectChannelGain(const DirectSensor& s, int code, int wb)
{
    return static_cast<unsigned short>((code * wb / s.iWbUnity) & 0xFFFF);
}

// A raw temperature reading in degrees (single precision), and whether it is
// accepted (a raw 0 and values outside the range are not).
struct DirectTemperature {
    bool bAccepted;
    float fCelsius;
};

constexpr DirectTemperature DirectTemperatureOf(const DirectSensor& s, unsigned short raw)
{
    if (raw == 0)
        return {false, 0.0f};
    const float t = static_cast<float>(raw) * static_cast<float>(s.dTempScale) + static_cast<float>(s.dTempOffset);
    return {t >= static_cast<float>(s.dTempMin) && t <= static_cast<float>(s.dTempMax), t};
}

// The host's wait for the frame of a long exposure, ms: the read-out time
// of the family's long frame at the line and clock, plus the family's
// allowance (signed integer divisions).
constexpr int DirectLongWaitMs(const DirectFamily& f, int pkg, int clkMHz)
{
    if (clkMHz <= 0)
        return f.iLongWaitAddMs;
    return static_cast<int>((static_cast<long long>(pkg) * f.iLongFrameLines + f.pSensor->iExposureClocksLess) /
                            clkMHz / 1000) +
           f.iLongWaitAddMs;
}

// Whether an exposure takes the long-exposure path: above the family's
// threshold, or more lines than the exposure register holds.
constexpr bool DirectLongExposure(const DirectFamily& f, unsigned long long us, unsigned long long lines)
{
    return lines > f.pSensor->uExposureMax || us > f.ullLongAboveUs;
}

#endif // EKR_DIRECTLAWS_H
