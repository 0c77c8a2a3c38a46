// The laws of the small-sensor layer as pure functions: from a family's
// record and the camera's current values to the values the registers get.
// The skeleton takes its lock, gathers the inputs, calls the law and writes
// the result; a law touches no register and no lock, so its tables are
// checked without a camera (tests/laws).
//
// Geometry used throughout: R sensor rows and C sensor columns (the output
// size, times the bin unless the sensor bins itself), B bytes per pixel.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLSENSORLAWS_H
#define EKR_SMALLSENSORLAWS_H

#include "common/RegionStart.h"
#include "smallsensor/SmallSensorFamily.h"

// ---- Read-out mode and clock ----------------------------------------------------

// The read-out mode of a sensor path: hardware bin 2, high speed (asked and
// 8-bit output), or normal.
constexpr int ReadoutModeOf(bool hardBin2, bool highSpeed, bool out16)
{
    if (hardBin2)
        return SS_MODE_HARDWARE_BIN;
    return highSpeed && !out16 ? SS_MODE_HIGH_SPEED : SS_MODE_NORMAL;
}

// The clock, speed code and shortest line of the current mode. With the DDR
// buffer the sensor clock is one and only high speed with 8-bit output
// shortens the line (also in hardware bin).
constexpr SmallSensorClock ClockOf(const SmallSensorFamily& f, bool ddr, bool hardBin2, bool highSpeed, bool out16)
{
    const SmallSensorMode& mode = f.aModes[ReadoutModeOf(hardBin2, highSpeed, out16)];
    if (ddr && f.bDdrClockPerMode)
        return mode.ddrClock;
    if (ddr)
        return highSpeed && !out16 ? f.ddrHighSpeed : f.ddrNormal;
    return mode.clock;
}

// The speed register: the speed code with the gain range bit when the gain is
// in the high range.
constexpr unsigned char SpeedRegisterValue(const SmallSensorFamily& f, int speedCode, int gain)
{
    return static_cast<unsigned char>((speedCode & f.ucSpeedCodeMask) | (gain > f.gain.iSwitch ? f.gain.ucRangeBit : 0));
}

// ---- Gain -------------------------------------------------------------------------

struct SmallGainSetting {
    int iGain;       // the gain stored
    int iCode;       // gain code register
    bool bHighRange; // range bit of the speed register
};

// The gain stored and its code: clamped to 0..gainMax; above the switch the
// high range with the code counted from the switch.
constexpr SmallGainSetting SmallSensorGain(const SmallSensorGainLaw& law, int gain, int gainMax)
{
    if (gain > gainMax)
        gain = gainMax;
    if (gain < 0)
        gain = 0;
    const bool high = gain > law.iSwitch;
    const int divisor = law.iCodeDivisor > 0 ? law.iCodeDivisor : 1;
    return {gain, high ? (gain - law.iSwitch) / divisor : gain / divisor, high};
}

// ---- Frame and transfer time ----------------------------------------------------

struct FrameTimeInput {
    int iPkg;        // line length
    int iClockKHz;
    long long llRows, llColumns;
    int iBytesPerPixel;
    int iPercent;    // bandwidth percent
    bool bDdr;
    bool bUsb3Host;
};

struct FrameTimes {
    int iFrameTimeUs;
    int iXferTimeUs; // 0 without the DDR buffer
};

inline FrameTimes SmallSensorFrameTimes(const SmallSensorTiming& t, const FrameTimeInput& in)
{
    FrameTimes r{0, 0};
    if (in.iClockKHz <= 0)
        return r;
    const long double lineUs = static_cast<long double>(in.iPkg) * 1000 / in.iClockKHz;
    r.iFrameTimeUs = static_cast<int>(lineUs * static_cast<long double>(in.llRows + t.iFrameRowsAdd));
    if (in.bDdr) {
        const int rate = in.bUsb3Host ? t.iUsb3Rate : t.iUsb2Rate;
        const long double bytesPerUs = static_cast<long double>(in.iPercent) * rate * 10 / 1000000;
        const long double bytes = static_cast<long double>(in.llRows) * in.llColumns * in.iBytesPerPixel;
        r.iXferTimeUs = bytesPerUs > 0 ? static_cast<int>(bytes / bytesPerUs) : 0;
    }
    return r;
}

// ---- Bandwidth ------------------------------------------------------------------------

struct SmallBandwidthInput {
    int iPercent;      // the stored bandwidth percent (40..100)
    bool bDdr;
    bool bUsb3Host;
    int iMaxDataSize;  // bytes per ms the link takes without the DDR buffer
    long long llRows, llColumns;
    int iBytesPerPixel;
    int iClockKHz;
    int iPkgMin;       // shortest line of the current clock
};

struct SmallBandwidthSetting {
    int iHmax;          // FPGA line length
    int iUsbLine;       // the line length the link needs (0 with the DDR buffer)
    float fFpgaPercent; // FPGA output bandwidth (the DDR buffer only)
};

// With the DDR buffer the sensor keeps its shortest line and the FPGA paces
// its output at percent x rate / base; without it the line is the longer of
// the one the link can carry (P) and the shortest, stretched by 100 / percent.
inline SmallBandwidthSetting SmallSensorBandwidth(const SmallSensorTiming& t, const SmallBandwidthInput& in)
{
    if (in.bDdr) {
        const int rate = in.bUsb3Host ? t.iUsb3Rate : t.iUsb2Rate;
        return {in.iPkgMin, 0, static_cast<float>(in.iPercent) * static_cast<float>(rate) /
                                   static_cast<float>(t.iFpgaBandwidthBase)};
    }
    int p = 0;
    if (in.iMaxDataSize > 0 && in.llRows > 0 && in.llColumns > 0 && in.iBytesPerPixel > 0) {
        const long double perFrameMs = static_cast<long double>(in.iMaxDataSize) * 100 * 10 / in.iBytesPerPixel /
                                       static_cast<long double>(in.llRows) / static_cast<long double>(in.llColumns);
        const long double line = static_cast<long double>(in.iClockKHz) * (1000000.0L / perFrameMs) /
                                 static_cast<long double>(in.llRows + t.iVmaxRowsAdd) / 1000;
        p = static_cast<int>(static_cast<float>(line));
    }
    const int percent = in.iPercent > 0 ? in.iPercent : 1;
    long long hmax = static_cast<long long>(p > in.iPkgMin ? p : in.iPkgMin) * 100 / percent;
    if (hmax > t.iMaxLine)
        hmax = t.iMaxLine;
    return {static_cast<int>(hmax), p, 100.0f};
}

// ---- Exposure ------------------------------------------------------------------------

// Which exposure the FPGA takes in a camera mode and what the sensor is
// programmed for.
struct ExposureSource {
    int iSelectExtTrigExp; // SelectExtTrigExp(this != 0), -1: left alone
    bool bTriggerModeOn;   // EnableFPGATriggerMode(true) first
    bool bKnownMode;       // false: "Do not have this mode!"
    unsigned long long ullSensorUs; // T, the exposure the sensor is programmed for
};

// Camera mode 0 lets the sensor time the exposure, except in long-exposure
// mode, where the FPGA does (with the DDR buffer the sensor then runs one
// frame). The edge trigger modes (1 to 3) let the FPGA time exposures longer
// than a frame, the sensor one frame. Other modes are not handled.
constexpr ExposureSource ExposureSourceOf(int camMode, unsigned long long exposureUs, int frameTimeUs, bool longMode,
                                          bool ddr)
{
    const unsigned long long frame = frameTimeUs > 0 ? static_cast<unsigned long long>(frameTimeUs) : 0;
    if (camMode == 0) {
        if (longMode)
            return {0, false, true, ddr ? frame : exposureUs};
        return {1, false, true, exposureUs};
    }
    if (camMode >= 1 && camMode <= 3) {
        if (exposureUs > frame)
            return {0, true, true, frame};
        return {1, true, true, exposureUs};
    }
    return {-1, false, false, exposureUs};
}

struct SmallShutterSetting {
    long long llVmax;
    long long llSSH1;
    int iExpLines;
    long long llLines; // n, exposure lines of T
};

// n = (T - exposure offset) / line time (single precision, truncated); within the frame time the
// frame keeps R + iVmaxRowsAdd lines (or the shutter's own iShortVmaxRowsAdd) and SSH1 = R + iSsh1Base - n within
// [iSsh1Min, R + iSsh1MaxAdd], R counted iShortRowsTimes times; beyond it VMAX = n + iLongVmaxAdd and SSH1 =
// iLongSsh1. VMAX is capped at llMaxVmax. A single exposure (snap) counts
// iSnapRowsAdd more rows within the frame time.
inline SmallShutterSetting SmallSensorShutterLines(const SmallSensorFamily& f, unsigned long long sensorUs,
                                                   float lineUs, int frameTimeUs, long long rows, bool out16 = false,
                                                   bool snap = false)
{
    const SmallSensorShutter& sh = f.shutter;
    if (snap)
        rows += sh.iSnapRowsAdd;
    const float offset = out16 ? sh.fExposureOffset16Us : sh.fExposureOffsetUs;
    const float exposed = static_cast<float>(sensorUs) - offset;
    const long long n = lineUs > 0 && exposed > 0 ? static_cast<long long>(exposed / lineUs) : 0;
    long long vmax, ssh1;
    if (sensorUs <= static_cast<unsigned long long>(frameTimeUs > 0 ? frameTimeUs : 0)) {
        const long long shortRows = rows * sh.iShortRowsTimes;
        vmax = shortRows + (sh.iShortVmaxRowsAdd >= 0 ? sh.iShortVmaxRowsAdd : f.timing.iVmaxRowsAdd);
        ssh1 = shortRows + sh.iSsh1Base - n;
        if (ssh1 > shortRows + sh.iSsh1MaxAdd)
            ssh1 = shortRows + sh.iSsh1MaxAdd;
        if (ssh1 < sh.iSsh1Min)
            ssh1 = sh.iSsh1Min;
    } else {
        vmax = n + sh.iLongVmaxAdd;
        ssh1 = sh.iLongSsh1;
    }
    if (vmax > sh.llMaxVmax)
        vmax = sh.llMaxVmax;
    return {vmax, ssh1, static_cast<int>(vmax - ssh1 - sh.iExpLinesSub), n};
}

// The FPGA's trigger exposure time (DDR buffer): the exposure plus a few lines.
inline unsigned int TriggerExposureTime(const SmallSensorTiming& t, unsigned long long exposureUs, float lineUs)
{
    return static_cast<unsigned int>(static_cast<float>(exposureUs) + static_cast<float>(t.iTrigExpLines) * lineUs);
}

// The row count of the long-exposure registers: the sensor rows plus the
// family's addition, at most its maximum.
constexpr long long LongRegisterRows(const SmallSensorLongRegisters& lr, long long rows)
{
    const long long m = rows + lr.iRowsAdd;
    return m > lr.iRowsMax ? lr.iRowsMax : m;
}

// ---- Region ----------------------------------------------------------------------------

// The start of a region: negative values become 0, then aligned down, then
// moved back so that the region stays on the sensor (RegionStart.h).
struct RegionStart {
    int iX, iY;
};

constexpr RegionStart AlignedStart(const SmallSensorWindow& w, int x, int y, long long spanX, long long spanY,
                                   int maxWidth, int maxHeight)
{
    return {PlacedStart(x, w.iStartXAlign, spanX, maxWidth), PlacedStart(y, w.iStartYAlign, spanY, maxHeight)};
}

#endif // EKR_SMALLSENSORLAWS_H
