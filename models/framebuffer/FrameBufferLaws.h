// The laws of the frame-buffer skeleton as pure functions: from a family's
// record and the camera's current values to the values the registers get.
// The skeleton takes its lock, gathers the inputs, calls the law and writes
// the result; a law touches no register and no lock, so its tables are
// checked without a camera (tests/laws).
//
// Header only and free of library dependencies.
#ifndef EKR_FRAMEBUFFERLAWS_H
#define EKR_FRAMEBUFFERLAWS_H

#include "framebuffer/FrameBufferFamily.h"

// ---- Mode table ------------------------------------------------------------------

// The read-out mode (FB_MODE_...) for the hardware-bin read-out flag, a
// high-speed request, the stored high-speed flag and the output width.
constexpr int ReadoutMode(const FrameBufferFamily& f, bool hardBinReadout, bool highSpeedArg, bool highSpeedMember,
                          bool out16)
{
    if (hardBinReadout)
        return FB_MODE_HARDWARE_BIN;
    const bool wanted = f.bHighSpeedFromMember ? highSpeedMember : highSpeedArg;
    if (wanted && (!out16 || f.bHighSpeedWith16))
        return FB_MODE_HIGH_SPEED;
    return FB_MODE_NORMAL;
}

// ---- Gain ---------------------------------------------------------------------------

struct GainSetting {
    bool bHighConversion; // conversion-gain register 1 (else 0)
    int iCode;            // gain code register
};

constexpr GainSetting GainLaw(const FrameBufferGainLaw& law, int gain)
{
    const bool high = !law.bNoConversionGain && gain >= law.iSwitch;
    return {high, high ? (gain - law.iSubtrahend) / 3 : gain / 3};
}

// ---- Shutter --------------------------------------------------------------------------

// Largest frame length and shutter line the sensor takes.
inline constexpr long long kMaxVmax = 0xFFFFFF;
inline constexpr long long kMaxSSH1 = 0x1FFFF;
inline constexpr long long kClampedSSH1 = 0x1FFFE;
struct ShutterInput {
    unsigned long long timingUs; // the time the sensor frame must cover
    float fLineUs;               // line time, us
    int iFrameTimeUs;            // frame time of the current read-out, us
    bool bHardBin;               // hardware-bin read-out (or the sensor's hardware-bin mode)
    long long rows;              // rows the FPGA delivers
    int iBlankLines;             // blank lines of the read-out
    float fOffsetUs = 0.0f;      // time before the sensor counts exposure lines, us
};

struct ShutterSetting {
    long long llVmax;  // frame length, lines
    long long llSSH1;  // shutter start line
    int iExpLines;     // exposed lines
};

inline ShutterSetting ShutterLaw(const FrameBufferShutter& sh, const ShutterInput& in)
{
    const long long n =
        in.fLineUs > 0 ? static_cast<long long>((static_cast<float>(in.timingUs) - in.fOffsetUs) / in.fLineUs) : 0;
    long long vmax, ssh1;
    if (in.timingUs > static_cast<unsigned long long>(in.iFrameTimeUs > 0 ? in.iFrameTimeUs : 0)) {
        vmax = in.bHardBin ? n * sh.iLongMulHardBin + sh.iLongAddHardBin : n + sh.iLongAdd;
        ssh1 = in.bHardBin ? sh.iLongSSH1HardBin : sh.iLongSSH1;
    } else {
        const long long base = in.bHardBin ? in.rows * sh.iBaseRowsHardBin +
                                                 static_cast<long long>(in.iBlankLines) * sh.iBaseBlankHardBin +
                                                 sh.iBaseAddHardBin
                                           : in.rows + in.iBlankLines;
        vmax = base;
        const long long margin = in.bHardBin && sh.iMarginHardBin != kUnset ? sh.iMarginHardBin : sh.iMargin;
        const long long lo = margin;
        const long long hi = base - margin;
        ssh1 = base - n - margin;
        if (ssh1 < lo)
            ssh1 = lo;
        if (ssh1 > hi)
            ssh1 = hi;
    }
    if (vmax > kMaxVmax)
        vmax = kMaxVmax;
    if (ssh1 > kMaxSSH1)
        ssh1 = kClampedSSH1;
    return {vmax, ssh1, static_cast<int>(vmax - ssh1 - sh.iExpLinesOffset)};
}

// ---- Bandwidth -------------------------------------------------------------------------

// Largest sensor line length.
inline constexpr int kMaxLineLength = 0xFFFF;

struct BandwidthInput {
    int iPercent;          // bandwidth percent after clamping and the family's cap
    int iLinePercent;      // the percent the no-DDR line length is computed with
    bool bDdr;             // the DDR buffer is in use
    int iRate;             // bytes per ms at 100 % on this host
    int iMaxDataSize;      // bytes per ms the link takes without the DDR buffer
    long long llFrameBytes;
    long long llRows;      // rows the FPGA delivers
    int iBlankLines;
    bool bHardBin;         // hardware-bin read-out (the sensor reads two lines per row)
    int iSensorClkKHz;
    int iPkgMin;           // shortest line length of the read-out
};

struct BandwidthSetting {
    int iLine;            // line length, sensor clocks
    float fFpgaPercent;   // FPGA output bandwidth, percent of the link
};

// The law for a no-DDR line factor (the frame-buffer families' fNoDdrLineFactor;
// 1 where the sensor line is the link's line time itself); hardBinTwoLines:
// without the DDR buffer the hardware-bin read-out counts two sensor lines per
// row of the frame.
inline BandwidthSetting BandwidthLawFor(double noDdrLineFactor, const BandwidthInput& in, bool hardBinTwoLines = true)
{
    if (in.bDdr)
        return {in.iPkgMin, static_cast<float>(in.iPercent) * in.iRate / 400000.0f};
    // The FPGA streams at full rate; the sensor line is stretched so that the
    // sensor never outruns the link.
    const double frameBytes = static_cast<double>(in.llFrameBytes);
    const double usbFps = frameBytes > 0 ? in.iMaxDataSize * 1000.0 / frameBytes : 0;
    const long long lines = (in.llRows + in.iBlankLines) * (in.bHardBin && hardBinTwoLines ? 2 : 1);
    double lineUs = usbFps > 0 ? 1000000.0 / usbFps / static_cast<double>(lines) : 0;
    lineUs *= noDdrLineFactor;
    const int needed = static_cast<int>(static_cast<float>(lineUs) * static_cast<float>(in.iSensorClkKHz) / 1000.0f);
    const int linePercent = in.iLinePercent > 1 ? in.iLinePercent : 1;
    int line = (needed > in.iPkgMin ? needed : in.iPkgMin) * 100 / linePercent;
    if (line > kMaxLineLength)
        line = kMaxLineLength;
    return {line, 100.0f};
}

// ---- Window ----------------------------------------------------------------------------

// The sensor window height of the normal read-out for the rows the FPGA
// delivers and its skip lines (or the window's own lines added).
constexpr int NormalWindowHeight(const FrameBufferWindow& w, int rows, int skipLines)
{
    const int lines = rows * w.iHeightRowsMul;
    const int a = w.iHeightAlign > 1 ? w.iHeightAlign : 1;
    const int raised = w.bHeightAlignAbove ? (lines / a + 1) * a : (lines + a - 1) / a * a;
    return raised + (w.iHeightAdd >= 0 ? w.iHeightAdd : skipLines);
}

inline BandwidthSetting BandwidthLaw(const FrameBufferFamily& f, const BandwidthInput& in)
{
    return BandwidthLawFor(f.fNoDdrLineFactor, in, f.bHardBinTwoLines);
}

// The time the link needs for one frame at a bandwidth percent of a rate in
// bytes per ms at 100 %, microseconds (0 when nothing flows).
inline int TransferTimeUs(long long frameBytes, int percent, int rate)
{
    const long long product = static_cast<long long>(percent) * rate;
    const double bytesPerUs = product * 10 / 1000000.0;
    return bytesPerUs > 0 ? static_cast<int>(static_cast<double>(frameBytes) / bytesPerUs) : 0;
}

// The sensor's line length register for an FPGA line length.
constexpr int SensorLineLength(const FrameBufferFamily& f, int line)
{
    return static_cast<int>(static_cast<float>(line) * f.fHmaxFactor);
}

#endif // EKR_FRAMEBUFFERLAWS_H
