// The 801 sensor of the cooled editions (families 801 and 826): its registers,
// the description of a read-out as data, and its laws as pure functions.
//
// The sensor takes its writes under its own hold (0x302B) and has a line
// length of its own (sensor HMAX = FPGA line length x 3.6, written twice).
// In the read-out of two rows per line (family 801, and 826's 2 x 2 read-out)
// the timing unit is half a line; 826's full read-out counts whole lines. Its
// window is a start and end column, a start position in rows and a cut of
// rows; its long exposures write the VBLK group. Gain is a 2048-step analog
// code with a conversion-gain band and digital 6 dB steps, split by the
// standby families' gain split (common/GainSplit.h).
//
// Header only and free of library dependencies.
#ifndef EKR_SENSOR801_H
#define EKR_SENSOR801_H

#include <algorithm>

#include "common/CaptureEngine.h"
#include "common/GainSplit.h"
#include "common/RegEntry.h"

namespace sensor801 {

// ---- Registers (16-bit values low byte first into two registers) --------------------------
inline constexpr unsigned short kRegStandby = 0x3000;
inline constexpr unsigned short kRegHold = 0x302B;
inline constexpr unsigned short kRegSSH1 = 0x302C;
inline constexpr unsigned short kRegHmax[] = {0x3084, 0x3086};
inline constexpr unsigned short kRegVblk[] = {0x332C, 0x334A, 0x35B6, 0x35B8, 0x36BC};
inline constexpr int kVblkLowered = 3;      // the register of the group that takes the value less 5
inline constexpr unsigned short kRegConversionGain = 0x3092;
inline constexpr unsigned short kRegGainCode = 0x300A;
inline constexpr unsigned short kRegDigitalGain = 0x3012;
inline constexpr unsigned short kRegOffset = 0x3042; // one byte
inline constexpr unsigned short kRegWindowOn[] = {0x3035, 0x30DD}; // written 1 before a window
inline constexpr unsigned short kRegWindowMode = 0x30E2;
inline constexpr unsigned short kRegHStart = 0x3036;
inline constexpr unsigned short kRegHEnd = 0x3038;
inline constexpr unsigned short kRegVPos = 0x30E0;
inline constexpr unsigned short kRegVCut = 0x30DE;
inline constexpr unsigned short kRegWriteVSize = 0x3130;
inline constexpr unsigned short kRegOutVSize = 0x3132;
inline constexpr unsigned short kRegLongExposure = 0x3111; // 1 around each long exposure

// ---- Constants of the sensor ----------------------------------------------------------------
inline constexpr float kExpOffsetUs = 13.73f;  // before the sensor counts exposure lines
inline constexpr float kHmaxFactor = 3.6f;     // sensor clocks per FPGA line-length unit
inline constexpr float kSensorCyclesPerSecond = 72000000.0f;
inline constexpr int kMaxHmax = 0xFFFE;
inline constexpr long long kMaxVmax = 0xFFFFF;
inline constexpr long long kMaxSSH1 = 0xFFFF;
inline constexpr int kMaxVblk = 0xFFFE;
inline constexpr int kVblkIdle[] = {255, 255, 255, 250, 255}; // outside long-exposure mode
inline constexpr int kWriteVSizeAdd = 62, kOutVSizeAdd = 46; // the size registers: rows + these
inline constexpr int kGainStep = 60;           // one digital step, 0.1 dB
inline constexpr int kGainFullScale = 2048;    // analog code curve
inline constexpr int kHBlank = 48;             // FPGA horizontal blank
inline constexpr int kMinWindowColumns = 36;   // a window end less than this past the start is moved

// One read-out of the sensor. Tables indexed [0] for the plain edition (no
// frame buffer) and [1] for the cooled one.
struct Readout {
    RegList aTable[2];             // written before the mode table by InitSensorMode (empty: none)
    RegList modeNormal, modeHighSpeed;
    bool bHighSpeedAnyType = false; // the high-speed table also with 16-bit output
    int aiPkgMinNormal[2] = {0, 0}; // shortest line of the normal mode
    int iPkgMinHighSpeed = 0;
    bool bBandwidthAtNormalMin = false; // the bandwidth uses the normal mode's shortest line always
    bool bHalfLines = false;       // timing unit: half the line time (two rows per line)
    int iBlankRows = 0;            // frame time = (rows + this) x unit + kExpOffsetUs
    // Shortest frame in timing units: (rows + add) / div for the exposure
    // (and, where iFpsFrameAdd is 0, for the frame-rate estimate).
    int iFrameAdd = 0, iFrameDiv = 1;
    int iFpsFrameAdd = 0;          // frame-rate estimate: rows + this (0: the shortest frame)
    bool bMaxFpsFromFrameTime = false; // without the buffer the highest rate is 1 s / frame time
    float fNoDdrLineFactor = 1.0f; // the line without the buffer, per row of the link's frame time
    int iHmaxAdd = 0;              // added to the sensor HMAX
    int iLongAdd = 0, iLongSSH1 = 0; // beyond the frame: VMAX = L + add, SSH1
    int iVblkBase = 0;             // long exposures: VBLK = VMAX - this
    int iLongFrameExtraUs = 0;     // cooled edition in long-exposure mode: the sensor frame is the frame time + this
    int iGainBandFrom = 0;         // high conversion gain from here (0: always), analog part less this
    int iDigitalFrom = 0;          // digital steps above this
    bool bLowAdcUnlessNormal8 = false; // FPGA ADC high only for normal 8-bit output (else: low only for high speed 8-bit)
    // Window.
    int iStartBase = 0;            // start column = (x / (12 x iStartDiv)) x 12 + base
    int iStartDiv = 1;
    int iEndBase = 0;              // end = base - 4 x ((base - columns - start) / 4)
    int iPosDiv = 4;               // start position = y / this
    bool bCutAtStart = false;      // SetStartPos writes the cut (else Cam_SetResolution, from iCutFullRows)
    int iCutRows = 0, iCutMinRows = 0, iCutSmall = 0; // cut = (iCutRows - rows) / 4 above iCutMinRows, else iCutSmall
    int iCutFullRows = 0;
    int iWindowMode = -1;          // 0x30E2 (-1: not written)
    int iVBlank = 0;               // FPGA vertical blank
    bool bBlankAtStart = false;    // the FPGA blanks are written by SetStartPos (else Cam_SetResolution)
};

// Bandwidth caps of the line length without the frame buffer (the stored
// percent keeps its value).
struct NoDdrCaps {
    bool bOn = false;
    int iUsb2Binned = 0;           // USB 2 host, bins 2 and 4
    long long llUsb3Pixels = 0;    // USB 3 host, sensor pixels above this...
    int iUsb3Full = 0, iUsb3Binned = 0; // ...at bins 1 and 3, at bins 2 and 4
};

// Offsets of the dark-frame and hot-pixel maps in a hardware bin, as the
// core's table holds them for the bin: column and row offset at even
// positions, then at odd ones.
struct HardBinOffset {
    int iBin = 0; // 0: no entry
    signed char acOffsets[4] = {0, 0, 0, 0};
};

// The family's values beyond the frame-buffer record.
struct Family {
    Readout aReadouts[2];          // [0] two rows per line; [1] the full read-out (826 only)
    int iReadouts = 1;
    bool bModeFollowsBin = false;  // a bin change alone reprograms the read-out (801: only a type change)
    bool bStandbyAfterMode = false; // InitSensorMode ends with the sensor in standby
    RegList aStreamStart[2];       // StartSensorStreaming before the FPGA starts (pauses included)
    bool bTriggerModeFirst = false; // long exposures: the FPGA's trigger mode before its wait mode
    long long llLongFromUsb2NoDdr = 1000000; // plain edition on a USB 2 host: long exposures from here
    NoDdrCaps caps;
    // The read-out follows the bin: a region change of bin or type sets the
    // hardware-bin flag for even bins and clears it for odd ones, the control
    // only sets it, InitCamera starts with it set; the hot-pixel map rounds
    // its hardware-bin positions.
    bool bReadoutByBin = false;
    HardBinOffset aHardBinOffsets[3] = {};
};

// ---- Laws ------------------------------------------------------------------------------------

inline int SensorHmax(const Readout& r, int pkg)
{
    const float product = static_cast<float>(pkg) * kHmaxFactor;
    return std::min(static_cast<int>(product) + r.iHmaxAdd, kMaxHmax);
}

// The timing unit (us) for a line length at a clock (kHz), single precision.
inline float TimingUnitUs(const Readout& r, int pkg, int clkKHz)
{
    const float line = static_cast<float>(pkg) * 1000.0f / static_cast<float>(std::max(clkKHz, 1));
    return r.bHalfLines ? line * 0.5f : line;
}

inline int FrameTimeUs(const Readout& r, long long rows, int pkg, int clkKHz)
{
    const long double line = static_cast<long double>(pkg) * 1000 / std::max(clkKHz, 1);
    const long double unit = r.bHalfLines ? line * 0.5L : line;
    return static_cast<int>((rows + r.iBlankRows) * unit + static_cast<long double>(kExpOffsetUs));
}

constexpr long long ShortestFrame(const Readout& r, long long rows)
{
    return (rows + r.iFrameAdd) / r.iFrameDiv;
}

struct Shutter {
    long long llVmax, llSSH1;
    int iExpLines;
};

// timingUs: the time the sensor frame covers; unitUs: the timing unit;
// frameUs: the frame time.
inline Shutter ShutterLaw(const Readout& r, unsigned long long timingUs, float unitUs, int frameUs, long long rows)
{
    const float units = (static_cast<float>(timingUs) - kExpOffsetUs) / unitUs;
    const long long lines = unitUs > 0 ? static_cast<long long>(r.bHalfLines ? units * 0.5f : units) : 0;
    long long vmax, ssh1;
    if (timingUs > static_cast<unsigned long long>(std::max(frameUs, 0))) {
        vmax = lines + r.iLongAdd;
        ssh1 = r.iLongSSH1;
    } else {
        vmax = ShortestFrame(r, rows);
        ssh1 = lines >= 1 && lines <= vmax ? vmax - lines : vmax - 1;
        ssh1 = std::min(ssh1, kMaxSSH1);
    }
    vmax = std::min(vmax, kMaxVmax);
    return {vmax, ssh1, static_cast<int>(vmax - ssh1 - 1)};
}

// The VBLK value of a long exposure: VMAX less the read-out's base, at most
// kMaxVblk (a negative difference too).
constexpr int VblkOf(const Readout& r, long long vmax)
{
    const long long d = vmax - r.iVblkBase;
    return d < 0 || d > kMaxVblk ? kMaxVblk : static_cast<int>(d);
}

struct Gain {
    bool bHighConversion;
    int iCode;
    int iDigital;
};

inline Gain GainLaw(const Readout& r, int gain)
{
    const GainSplit s = SplitGain(gain, r.iGainBandFrom, r.iGainBandFrom, r.iDigitalFrom, kGainStep);
    return {gain >= r.iGainBandFrom, AnalogCodeOf(kGainFullScale, s.iAnalog), s.iDigital};
}

struct Window {
    int iStart, iEnd, iPos, iCut;
};

// x, y: the stored start in full-resolution pixels; columns, rows: the frame.
constexpr Window WindowLaw(const Readout& r, int x, int y, int columns, int rows)
{
    const int start = x / (12 * r.iStartDiv) * 12 + r.iStartBase;
    int end = r.iEndBase - 4 * ((r.iEndBase - columns - start) / 4);
    if (end - start < kMinWindowColumns)
        end = start + kMinWindowColumns;
    const int cut = !r.bCutAtStart ? 0 : rows > r.iCutMinRows ? (r.iCutRows - rows) / 4 : r.iCutSmall;
    return {start, end, y / r.iPosDiv, cut};
}

// ---- Long exposure ---------------------------------------------------------------------------

// The long exposure of the 801 sensor: the trigger signal at once, then three
// pauses of 50 ms around 0x3111 = 1 and low power on; polled ticks with the
// line-sync stop after a family's tick (a hook step: only with the buffer or on
// a USB 3 host); at the end low power off, a family's pause, 0x3111 = 0, 50 ms
// and the line-sync stop off.
inline constexpr int kStepXhsOff = 0, kStepXhsOn = 1;

inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::SensorWrite, 1, kRegLongExposure},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::LowPower, 1},
};

// The closing steps with the pause after low power off.
template <int PauseMs>
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, PauseMs},
    {-1, LongExposureAction::SensorWrite, 0, kRegLongExposure},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::Hook, kStepXhsOff},
};

// The line-sync stop after this many ticks.
template <int Tick>
inline constexpr LongExposureAction kLongTicks[] = {
    {Tick, LongExposureAction::Hook, kStepXhsOn},
};

template <unsigned TickMs, int LeadMs, int XhsTick, int ClosingPauseMs>
constexpr LongExposureTimeline LongTimeline()
{
    return {.uRaisePauseMs = 0,
            .ullPolledAboveUs = 999999,
            .uTickMs = TickMs,
            .iLeadMs = LeadMs,
            .iPresencePasses = static_cast<int>(1000 / TickMs),
            .pTicks = kLongTicks<XhsTick>,
            .iTickCount = 1,
            .pClosing = kLongClosing<ClosingPauseMs>,
            .iClosingCount = static_cast<int>(sizeof kLongClosing<ClosingPauseMs> / sizeof(LongExposureAction)),
            .pOpening = kLongOpening,
            .iOpeningCount = static_cast<int>(sizeof kLongOpening / sizeof kLongOpening[0]),
            .iPauseLeadMs = 0};
}

} // namespace sensor801

#endif // EKR_SENSOR801_H
