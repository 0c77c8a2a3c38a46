// The laws of the byte-register sensor on the direct controller (family 808)
// as pure functions over its family record: the clock the timing counts
// with, the highest frame rate and USB data budget, the bandwidth's line
// length, the frame length at a region, the offset a gain forces and the
// dither of the lowest bit of 16-bit samples. The shutter and gain are the
// byte-register laws (bytereg/ByteRegLaws.h).
//
// Header only and free of library dependencies.
#ifndef EKR_DIRECT808LAWS_H
#define EKR_DIRECT808LAWS_H

#include <cstdint>

#include "bytereg/families/Family808Data.h"

// The clock of an over-clock percent (limited to 0..max), MHz: the base clock
// (twice it in high-speed mode) x (100 + percent) / 100, integer.
constexpr int Direct808ClockMHz(const Direct808Family& f, int percent, bool highSpeed)
{
    const int p = percent < 0 ? 0 : (percent > f.iOverClockMaxPerc ? f.iOverClockMaxPerc : percent);
    return f.iBaseClkMHz * (highSpeed ? 2 : 1) * (100 + p) / 100;
}

// Whether a clock is one the over-clock can give (a saved clock outside is
// not taken).
constexpr bool Direct808ClockValid(const Direct808Family& f, int mhz)
{
    for (bool highSpeed : {false, true})
        if (mhz >= Direct808ClockMHz(f, 0, highSpeed) && mhz <= Direct808ClockMHz(f, f.iOverClockMaxPerc, highSpeed))
            return true;
    return false;
}

// The highest frame rate of a frame of `rows` sensor rows at the family's
// line (integer), and the USB data budget it gives on a USB 3 host, MB/s.
constexpr int Direct808MaxFps(const Direct808Family& f, int rows, int clkMHz)
{
    const long long clocks = static_cast<long long>(rows) * f.iFpsLine;
    return clocks > 0 ? static_cast<int>(static_cast<long long>(clkMHz) * 1000000 / clocks) : 0;
}

constexpr int Direct808DataBudgetUsb3(int fps, int maxWidth, int maxHeight, bool out16)
{
    return static_cast<int>(static_cast<long long>(fps) * maxHeight * maxWidth * (out16 ? 2 : 1) / 1000000);
}

// The stored bandwidth percent: limited to min..max, the host's start value
// when automatic bandwidth is newly switched on, and 100 from the family's
// full-bandwidth percent on.
constexpr int Direct808Percent(const Direct808Family& f, int percent, int min, int max, bool autoOn, bool wasAuto,
                               bool usb3Host)
{
    const int p = percent < min ? min : (percent > max ? max : percent);
    const int stored = autoOn && !wasAuto ? (usb3Host ? f.iAutoFpsUsb3 : f.iAutoFpsUsb2) : p;
    return stored >= f.iBandwidthFullFrom ? 100 : stored;
}

// The line-length register for a bandwidth percent: the frame's bytes per
// second at the clock spread over the budget's share, half of it, within the
// family's range; with 16-bit output and an exposure on the short line at
// least the 16-bit floor.
inline int Direct808BandwidthLine(const Direct808Family& f, int columns, int rows, int clkMHz, bool out16,
                                  int budget, int percent, unsigned long long exposureUs)
{
    int line = f.iLineMax;
    if (budget > 0 && percent > 0 && rows > 0) {
        const uint32_t product = static_cast<uint32_t>(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows) *
                                                       static_cast<uint64_t>(clkMHz) * (out16 ? 2u : 1u));
        const long double l = static_cast<long double>(product) * 100 / budget / percent / rows * 0.5L;
        line = l < f.iLineMin ? f.iLineMin : (l > f.iLineMax ? f.iLineMax : static_cast<int>(l));
    }
    if (out16 && exposureUs <= f.pSensor->ullLongLineAboveUs && line < f.iLineMin16)
        line = f.iLineMin16;
    return line;
}

// The frame length a region programs: the exposure's lines at the line in
// force (single precision, truncated), at least the region's rows and the
// family's addition, at most the sensor's ceiling.
inline long long Direct808RegionVmax(const Direct808Family& f, unsigned long long exposureUs, int pkg, int rows)
{
    const float lineUs = static_cast<float>(pkg) / static_cast<float>(f.pSensor->aModes[BR_MODE_NORMAL].dPkgPerUs);
    const long long expVmax = lineUs > 0 ? static_cast<long long>(static_cast<float>(exposureUs) / lineUs) : 0;
    const long long floor = static_cast<long long>(rows) + f.iVmaxRowsAdd;
    const long long vmax = expVmax > floor ? expVmax : floor;
    return vmax > f.pSensor->iVmaxMax ? f.pSensor->iVmaxMax : vmax;
}

// The offset a gain forces (the band that holds it; the last band above).
constexpr int Direct808GainOffset(const Direct808Family& f, int gain)
{
    for (const Direct808OffsetBand& b : f.aOffsetBands)
        if (gain <= b.iGainUpTo)
            return b.iOffset;
    return f.aOffsetBands[kDirect808OffsetBands - 1].iOffset;
}

// Dithers the lowest bit of decoded 16-bit samples (12-bit samples shifted
// left by 4): for samples of 32 or more, bit 0 of the 12-bit sample is
// inverted where the next bit of the generator's stream is set; smaller
// samples stay. `next` gives 32 random bits a call.
template <class Next>
void Direct808DitherSamples(unsigned char* data, long long samples, Next next)
{
    uint32_t bits = 0;
    int left = 0;
    for (long long i = 0; i < samples; i++) {
        const unsigned v = static_cast<unsigned>(data[2 * i] | (data[2 * i + 1] << 8));
        if ((v >> 4) < 32)
            continue;
        if (left == 0) {
            bits = next();
            left = 32;
        }
        if (bits & 1u)
            data[2 * i] = static_cast<unsigned char>(data[2 * i] ^ 0x10);
        bits >>= 1;
        left--;
    }
}

#endif // EKR_DIRECT808LAWS_H
