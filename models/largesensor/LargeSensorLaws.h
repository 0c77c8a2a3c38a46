// The laws of the large-sensor skeleton as pure functions: from a family's
// record and the camera's current values to the values the registers get.
// The skeleton takes its lock, gathers the inputs, calls the law and writes
// the result; a law touches no register and no lock (tests/laws checks them
// with the family's worked numbers, also in the 32-bit build).
//
// Where a law names single precision, the step is computed in float, so that
// the 32-bit build (SSE arithmetic) and the 64-bit build agree.
//
// Header only and free of library dependencies.
#ifndef EKR_LARGESENSORLAWS_H
#define EKR_LARGESENSORLAWS_H

#include <algorithm>
#include <cmath>

#include "largesensor/LargeSensorFamily.h"

// ---- Read-out mode ------------------------------------------------------------------

// The mode table InitSensorMode writes; -1 for a hardware bin the sensor has
// no mode for (nothing is written).
constexpr int LargeSensorModeOf(bool hardwareBin, int bin, bool highSpeed, bool out16)
{
    if (hardwareBin && bin != 1) {
        if (bin == 2 || bin == 4)
            return LS_MODE_BIN2;
        if (bin == 3)
            return LS_MODE_BIN3;
        return -1;
    }
    return highSpeed && !out16 ? LS_MODE_HIGH_SPEED : LS_MODE_NORMAL;
}

// The mode whose geometry the window follows (high speed shares the normal
// mode's); -1 for a hardware bin outside 1 to 4.
constexpr int LargeSensorGeometryMode(bool hardwareBin, int bin)
{
    const int mode = LargeSensorModeOf(hardwareBin, bin, false, false);
    return mode == LS_MODE_HIGH_SPEED ? LS_MODE_NORMAL : mode;
}

// The bin the image read-out does: what the sensor did not (2 at hardware
// bin 4, 1 at hardware bins 2 and 3, the bin without hardware binning).
constexpr int LargeSensorSoftBin(const LargeSensorFamily& f, bool hardwareBin, int bin)
{
    const int mode = LargeSensorGeometryMode(hardwareBin, bin);
    const int sensorBin = mode < 0 ? 1 : f.aModes[mode].iSensorBin;
    return sensorBin > 0 && bin >= sensorBin ? bin / sensorBin : 1;
}

// ---- Window geometry --------------------------------------------------------------------

struct LargeSensorGeometry {
    bool bValid;      // false: a hardware bin without a mode (nothing changes)
    int iFPGAWidth;   // columns of the frame the FPGA sends
    int iFPGAHeight;  // rows of the frame the FPGA sends
    int iVMAXBase;    // shortest frame length, lines
    int iHBLK;        // read-out pixels the FPGA drops at the start of each line
    int iVBLK;        // lines the FPGA drops at the top of each frame
    int iRowsOutside; // half the sensor rows outside the window
};

constexpr LargeSensorGeometry LargeSensorGeometryOf(const LargeSensorFamily& f, bool hardwareBin, int bin, int width,
                                                    int height, int startX, int maxHeight)
{
    const int mode = LargeSensorGeometryMode(hardwareBin, bin);
    if (mode < 0)
        return {false, 0, 0, 0, 0, 0, 0};
    const LargeSensorMode& m = f.aModes[mode];
    const int scale = LargeSensorSoftBin(f, hardwareBin, bin);
    LargeSensorGeometry g{};
    g.bValid = true;
    g.iFPGAWidth = width * scale;
    g.iFPGAHeight = height * scale;
    g.iVMAXBase = height * (m.iVmaxRowFactor > 0 ? m.iVmaxRowFactor : bin) + m.iVmaxExtra;
    g.iHBLK = startX / m.iSensorBin + m.iHblkAdd;
    g.iVBLK = m.iVblk;
    const int outside = (maxHeight - m.iSensorBin * g.iFPGAHeight) / 2;
    g.iRowsOutside = outside < maxHeight / 2 ? outside : maxHeight / 2;
    return g;
}

// ---- Timing ---------------------------------------------------------------------------------

// Line time in microseconds, single precision: the product first, then the quotient.
inline float LargeSensorLineUs(int pkg, int clkKHz)
{
    return clkKHz > 0 ? static_cast<float>(pkg * 1000) / static_cast<float>(clkKHz) : 0.0f;
}

// Frame time of the shortest frame, microseconds: (VMAX base - 1) lines.
constexpr int LargeSensorFrameTimeUs(int vmaxBase, int pkg, int clkKHz)
{
    return clkKHz > 0 ? static_cast<int>(static_cast<long long>(vmaxBase - 1) * pkg * 1000 / clkKHz) : 0;
}

// Exposure start correction, sensor clocks, for the read-out the members select.
constexpr int LargeSensorStartCorrection(const LargeSensorFamily& f, bool hardwareBin, int bin, bool highSpeed,
                                         bool out16)
{
    const bool hardBin = hardwareBin && bin >= 2 && bin <= 4;
    int mode = LargeSensorModeOf(hardBin, bin, highSpeed, out16);
    if (mode < 0)
        mode = LS_MODE_NORMAL;
    const LargeSensorMode& m = f.aModes[mode];
    return bin == 3 ? m.iStartCorrectionBin3 : m.iStartCorrection;
}

// ---- Exposure ---------------------------------------------------------------------------------

inline constexpr long long kLargeSensorMaxVmax = 0xFFFFFF;
inline constexpr long long kLargeSensorMaxShr = 0xFFFF;
// Lines of a frame that the exposure does not cover besides the shutter row.
inline constexpr int kLargeSensorExpLinesOffset = 2;

struct LargeSensorShutterInput {
    unsigned long long exposureUs; // E
    unsigned long long timingUs;   // T: the time one frame covers
    bool bLongFrame;               // the frame is stretched to the exposure
    int iVMAXBase;
    int iPkg;                      // line length, sensor clocks
    int iClkKHz;
    int iStartCorrection;          // sensor clocks
};

struct LargeSensorShutter {
    long long llVmax;
    long long llShr;
    int iExpLines;
};

inline LargeSensorShutter LargeSensorShutterLaw(const LargeSensorFamily& f, const LargeSensorShutterInput& in)
{
    long long vmax, shr;
    if (in.bLongFrame) {
        const float lineUs = LargeSensorLineUs(in.iPkg, in.iClkKHz);
        vmax = lineUs > 0 ? static_cast<long long>(static_cast<float>(in.exposureUs) / lineUs) + f.iLongFrameAdd
                          : in.iVMAXBase;
        shr = f.iShrMin;
    } else {
        const float cycles = static_cast<float>(in.timingUs) * static_cast<float>(in.iClkKHz) / 1000.0f -
                             static_cast<float>(in.iStartCorrection);
        const long long n = in.iPkg > 0 ? static_cast<long long>(cycles / static_cast<float>(in.iPkg)) : 0;
        vmax = in.iVMAXBase;
        shr = vmax - n;
        if (shr >= 0 && shr < f.iShrMin)
            shr = f.iShrMin;
        if (shr > vmax - f.iShrTopMargin || shr < 0)
            shr = vmax - f.iShrTopMargin;
        if (shr > kLargeSensorMaxShr)
            shr = kLargeSensorMaxShr;
    }
    if (vmax > kLargeSensorMaxVmax)
        vmax = kLargeSensorMaxVmax;
    return {vmax, shr, static_cast<int>(vmax - shr - kLargeSensorExpLinesOffset)};
}

// The FPGA's trigger exposure time: the exposure (single precision) plus
// iTrigExpLines lines, truncated.
inline unsigned int LargeSensorTriggerTimeUs(const LargeSensorFamily& f, unsigned long long exposureUs, float lineUs)
{
    const float t = static_cast<float>(exposureUs) + static_cast<float>(f.iTrigExpLines) * lineUs;
    return t >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(t);
}

// ---- Gain ---------------------------------------------------------------------------------------

struct LargeSensorGain {
    int iDigitalSteps; // 6 dB steps
    int iAnalog;       // analog part, 0.1 dB
    int iCode;         // analog gain code
};

// Analog gain up to iAnalogMax; above it each iDigitalStep is one digital
// step (at most iDigitalStepsMax) and the analog part makes up the rest.
inline LargeSensorGain LargeSensorGainLaw(const LargeSensorGainLaw& law, int gain)
{
    int steps = 0;
    if (gain > law.iAnalogMax && law.iDigitalStepsMax > 0)
        steps = (gain - law.iAnalogMax + law.iDigitalStep - 1) / law.iDigitalStep;
    if (steps > law.iDigitalStepsMax)
        steps = law.iDigitalStepsMax;
    const int analog = gain - law.iDigitalStep * steps;
    const double dB = analog / 10.0;
    const int code = static_cast<int>(law.iCodeFull - law.iCodeFull * std::pow(10.0, -dB / 20.0));
    return {steps, analog, code};
}

// The analog gain code of a gain in 0.1 dB, single precision:
// trunc(full - full x 10^(-dB/20)).
inline int LargeSensorGainCodeSingle(int codeFull, int gain)
{
    const float dB = static_cast<float>(gain) / 10.0f;
    const float full = static_cast<float>(codeFull);
    return static_cast<int>(full - full * powf(10.0f, -dB / 20.0f));
}

// ---- SSH1 shutter -----------------------------------------------------------------------

struct LargeSensorSsh1 {
    long long llVmax;
    long long llSsh1;
    int iExpLines;
};

// The frame length and shutter line of an exposure (LargeSensorSsh1Law):
// rows are the sensor rows of the window, vmaxBase the shortest frame.
inline LargeSensorSsh1 LargeSensorSsh1ShutterLaw(const LargeSensorSsh1Law& law, unsigned long long exposureUs,
                                                 float lineUs, int frameTimeUs, int rows, int vmaxBase)
{
    const float lines = lineUs > 0 ? (static_cast<float>(exposureUs) - law.fOffsetUs) / lineUs : 0.0f;
    const long long n = lines > 0 ? static_cast<long long>(lines) : 0;
    long long vmax, ssh1;
    if (exposureUs > static_cast<unsigned long long>(frameTimeUs > 0 ? frameTimeUs : 0)) {
        vmax = n + law.iLongAdd; // the frame stretched to the exposure
        ssh1 = law.iLongSsh1;
    } else {
        const long long top = static_cast<long long>(rows) + law.iShutterExtra;
        ssh1 = n == 0 && law.iNoLineLess > 0 ? top - law.iNoLineLess : top - n;
        if (ssh1 < law.iSsh1Min)
            ssh1 = law.iSsh1Min;
        if (ssh1 > top)
            ssh1 = top;
        vmax = vmaxBase;
    }
    if (vmax > kLargeSensorMaxVmax)
        vmax = kLargeSensorMaxVmax;
    return {vmax, ssh1, static_cast<int>(vmax - ssh1 - law.iExpLinesLess)};
}

// ---- Per-channel analog gains (LargeSensorChannelGain) ------------------------

// A white-balance value as decibels, single precision: 20 log10(w / 100 + 0.5)
// up to 50, 20 log10(w / 50) above (50: 0 dB).
inline float LargeSensorWbDb(int w)
{
    const float f = w <= 50 ? static_cast<float>(w) / 100.0f + 0.5f : static_cast<float>(w) / 50.0f;
    return 20.0f * log10f(f);
}

// The analog code of a gain in 0.1 dB (single precision; negative below 0 dB).
inline int LargeSensorChannelCode(int codeFull, float gain)
{
    const float full = static_cast<float>(codeFull);
    return static_cast<int>(full - full * powf(10.0f, -(gain / 10.0f) / 20.0f));
}

struct LargeSensorChannelGains {
    int iGreen, iRed, iBlue; // analog codes, 0 for a negative code
    int iDigital;            // the FPGA's first channel gain
    float fRedDb, fBlueDb;   // the white-balance factors
};

// The analog codes of the three channels and the FPGA's digital gain for a
// gain in 0.1 dB: up to the threshold all analog (the white balance added to
// red and blue), above it the analog gains stay at the threshold and the
// rest is the digital gain, unity x 10^(dB/20), at most iDigitalMax.
inline LargeSensorChannelGains LargeSensorChannelGainLaw(const LargeSensorChannelGain& law, int gain, int threshold,
                                                        int wbR, int wbB)
{
    LargeSensorChannelGains g{};
    g.fRedDb = LargeSensorWbDb(wbR);
    g.fBlueDb = LargeSensorWbDb(wbB);
    const int analog = gain <= threshold ? gain : threshold;
    g.iGreen = LargeSensorChannelCode(law.iCodeFull, static_cast<float>(analog));
    g.iRed = std::max(LargeSensorChannelCode(law.iCodeFull, static_cast<float>(analog) + 10.0f * g.fRedDb), 0);
    g.iBlue = std::max(LargeSensorChannelCode(law.iCodeFull, static_cast<float>(analog) + 10.0f * g.fBlueDb), 0);
    g.iDigital = law.iDigitalUnity;
    if (gain > threshold) {
        const float d = static_cast<float>(law.iDigitalUnity) *
                        powf(10.0f, (static_cast<float>(gain - threshold) / 10.0f) / 20.0f);
        g.iDigital = d > static_cast<float>(law.iDigitalMax) ? law.iDigitalMax : static_cast<int>(d);
    }
    return g;
}

#endif // EKR_LARGESENSORLAWS_H
