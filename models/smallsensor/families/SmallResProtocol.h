// The small-resolution protocol: what the small-resolution families (823 and
// those that follow it) share on the small-sensor layer, as data.
//
// The sensors of this protocol have 8-bit registers at 16-bit addresses and
// run behind the FPGA, which times the frames (VMAX, HMAX) at a fixed sensor
// clock: no register selects a clock, and the read-out mode only changes the
// FPGA's ADC width and the shortest line. What the protocol adds to the
// layer:
//   - a register hold at 0x3034 around the window, start, gain and exposure
//     groups, the window size itself inside it;
//   - start-up: the table, the FPGA reset and set-up (with the DDR test),
//     then the sensor clock; the output width applied again before the
//     clock; the sensor left in standby (0x3000 = 1), the FPGA stopped by
//     its set-up and not again;
//   - the window: start and size in 16-bit pairs (0x3120 / 0x3122, 0x3124 /
//     0x3126), the sensor reading whole groups of eight rows while the FPGA
//     frames the rows asked; a region sets the output width before it places
//     the start;
//   - the gain: a conversion-gain switch (0x3510) and a 16-bit code
//     (0x3514 / 0x3515);
//   - the black level ten times the offset (0x35C0 / 0x35C1, low byte first),
//     written again whenever the output width changes;
//   - the exposure start line SSH1 at 0x3240 (24 bits); in the long-exposure
//     mode the frame is the frame time plus 10 ms and the capture thread
//     times the exposure, switching the FPGA's wait and trigger modes on for
//     each pass (entering the mode writes nothing);
//   - the capture thread's rules and the long-exposure sequence below.
//
// A family starts from kProtocol and sets its start-up table, timing,
// shutter and gain numbers; kEditionBase is what its editions share.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLRESPROTOCOL_H
#define EKR_SMALLRESPROTOCOL_H

#include "common/EditionBases.h"
#include "common/EditionOf.h"
#include "smallsensor/SmallSensorFamily.h"

namespace smallres {

// ---- Registers -----------------------------------------------------------------

inline constexpr unsigned short kStandbyReg = 0x3000;      // 1 standby, 0 streaming
inline constexpr unsigned short kHoldReg = 0x3034;         // 1 before a group of writes, 0 after
inline constexpr unsigned short kStartXReg = 0x3120;       // 16 bits, low byte first
inline constexpr unsigned short kStartYReg = 0x3122;
inline constexpr unsigned short kWidthReg = 0x3124;
inline constexpr unsigned short kHeightReg = 0x3126;       // whole groups of eight rows
inline constexpr unsigned short kSSH1Reg = 0x3240;         // 24 bits
inline constexpr unsigned short kConversionGainReg = 0x3510; // 1 high, 0 low
inline constexpr unsigned short kGainCodeReg = 0x3514;     // 16 bits
inline constexpr unsigned short kBlackLevelReg = 0x35C0;   // 16 bits
// Held at kLongExposureOn from the start of a long exposure until its close,
// kLongExposureOff after it; nothing else writes it.
inline constexpr unsigned short kLongExposureReg = 0x3598;
inline constexpr unsigned char kLongExposureOn = 0x3F;
inline constexpr unsigned char kLongExposureOff = 0x20;

// The sensor clock, kHz (fixed: no register selects it).
inline constexpr int kClockKHz = 20000;

// ---- Capture -------------------------------------------------------------------

// The layer's capture rules with 50 ms after the device reset (in the trigger
// thread too, which enables both sync outputs), a single exposure that
// programs its exposure again before streaming, the FPGA's wait and trigger
// modes switched on for each long exposure, 100 ms after the empty-read
// device reset, the lengths of failed reads logged and the long exposure's
// messages in ms.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kSmallSensorCaptureProfile;
    p.uResetPauseMs = 50;
    p.uEmptyResetPauseMs = 100;
    p.iTriggerSyncOut = 3;
    p.bSnapSetsExposure = true;
    p.bLongPassFpgaModes = true;
    p.bXferLengthMessages = true;
    p.bLongExpMsUnit = true;
    return p;
}();

// The long-exposure sequence. With the trigger signal up: 100 ms, the sensor
// into its long-exposure state, 50 ms, the FPGA's low power; then the wait,
// polled every 10 ms above 1000999 us (the line-sync stop set after the 80th
// poll, with the DDR buffer or on a USB 3 host) or one pause; then low power
// off, 150 ms, the sensor back, 100 ms, the line-sync stop cleared (DDR
// buffer or USB 3 host). The fixed pauses add up to the wait's 400 ms lead,
// so the trigger signal stays up for the exposure.
inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::SensorWrite, kLongExposureOn, kLongExposureReg},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::LowPower, 1},
};
inline constexpr LongExposureAction kLongTicks[] = {
    {80, LongExposureAction::Hook, SS_STEP_XHS_STOP_ON},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 150},
    {-1, LongExposureAction::SensorWrite, kLongExposureOff, kLongExposureReg},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::Hook, SS_STEP_XHS_STOP_OFF},
};
inline constexpr LongExposureTimeline kLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 10,
    .iLeadMs = 400,
    .iPresencePasses = 100, // the FPGA status once a second
    .pTicks = kLongTicks,
    .iTickCount = 1,
    .pClosing = kLongClosing,
    .iClosingCount = 5,
    .pOpening = kLongOpening,
    .iOpeningCount = 4,
};

// The capture thread of families 806 and 846: the protocol's, without the
// single exposure's exposure set again and without trigger read-out; short
// and empty reads in video end the pass uncounted (no device reset).
inline constexpr CaptureProfile kCapture806 = [] {
    CaptureProfile p = kCapture;
    p.bSnapSetsExposure = false;
    p.bTriggerReadout = false;
    p.bShortReadsEndPass = true;
    return p;
}();

// Their long-exposure sequence: the protocol's with the FPGA's low power set
// again at the 60th poll.
inline constexpr LongExposureAction kLongTicks806[] = {
    {60, LongExposureAction::LowPower, 1},
    {80, LongExposureAction::Hook, SS_STEP_XHS_STOP_ON},
};
inline constexpr LongExposureTimeline kLongExposure806 = [] {
    LongExposureTimeline t = kLongExposure;
    t.pTicks = kLongTicks806;
    t.iTickCount = 2;
    return t;
}();

// The capture thread of families 828 and 852: family 806's handling of short
// and empty reads, without the FPGA modes switched at each long pass (the
// exposure setter holds them for the whole long-exposure mode), without the
// read-length messages and the long exposure's unit, and no trigger
// read-out (family 828's board has none).
inline constexpr CaptureProfile kCapture828 = [] {
    CaptureProfile p = kCapture806;
    p.bLongPassFpgaModes = false;
    p.bXferLengthMessages = false;
    p.bLongExpMsUnit = false;
    return p;
}();

// Family 852's: with trigger read-out, whose thread resets the endpoint
// before it starts the stream and lowers the FPGA's trigger signal before the
// start request, and writes no sync outputs.
inline constexpr CaptureProfile kCapture852 = [] {
    CaptureProfile p = kCapture828;
    p.bTriggerReadout = true;
    p.iTriggerSyncOut = -1;
    p.bTriggerResetEndpointFirst = true;
    p.bTriggerSignalOffFirst = true;
    return p;
}();

// Their long-exposure sequence: the protocol's opening and closing around a
// wait of (exposure in ms - 400) / 200 polls of 200 ms (counted, the 400 ms
// the fixed pauses take left out), with the line-sync stop after the fourth
// poll when more follow (DDR buffer or USB 3 host); one pause of the exposure
// less 400 ms up to 1000999 us.
inline constexpr LongExposureAction kLongTicks828[] = {
    {4, LongExposureAction::Hook, SS_STEP_XHS_STOP_ON},
};
inline constexpr LongExposureTimeline kLongExposure828 = [] {
    LongExposureTimeline t = kLongExposure;
    t.uTickMs = 200;
    t.iPresencePasses = 5; // the FPGA status once a second
    t.pTicks = kLongTicks828;
    t.iTickCount = 1;
    t.bCountedPasses = true;
    t.iPassesLess = 2; // 400 ms
    return t;
}();

// ---- Family and editions -----------------------------------------------------------

// What every family of the protocol shares; a family sets the rest (name,
// start-up table, modes' lines, timing, shutter, gain switch) and what it
// does differently.
inline constexpr SmallSensorFamily kProtocol = {
    .startup = {},
    .afterStartup = {},
    .uFpgaResetPauseMs = 20,
    .afterClockStart = {},
    .bClockStartAfterFpga = true,
    .usHoldReg = kHoldReg,
    .usStandbyReg = kStandbyReg,
    .aModes = {},
    .ddrHighSpeed = {},
    .ddrNormal = {},
    .usSpeedReg = kNoSensorReg,
    .eModeSwitch = SS_SWITCH_BY_SENSOR_MODE, // with no register: the mode is the line and the ADC width
    .timing = {.iUsb3Rate = 390000, .iUsb2Rate = 43272, .iFpgaBandwidthBase = 400000,
               .iClockFloorKHz = kClockKHz, .iClockFloorDdrKHz = kClockKHz, .iTrigExpLines = 0},
    .shutter = {.iSsh1Min = 0, .iExpLinesSub = 1, .llMaxVmax = 0xFFFFF, .fExposureOffsetUs = 4.997f,
                .fExposureOffset16Us = 4.997f},
    .exposure = {.bFpsEstimateInSetExp = true, .bExitLoggedLast = true, .bLongModeByThread = true,
                 .iLongModeFrameAddUs = 10000, .pszLongModeMark = ""},
    .usSSH1Reg = kSSH1Reg,
    .gain = {.iCodeDivisor = 1, .iCodeBytes = 2, .usCodeReg = kGainCodeReg, .usRangeReg = kConversionGainReg,
             .ucRangeRegHigh = 1},
    .usOffsetReg = kBlackLevelReg,
    .iOffsetScale = 10,
    .bOffsetLowFirst = true,
    .bOffsetFollowsOutput = true,
    .window = {.usModeReg = kNoSensorReg, .usWidthReg = kWidthReg, .usHeightReg = kHeightReg,
               .usStartXReg = kStartXReg, .usStartYReg = kStartYReg, .iWidthAlign = 8, .iHeightAlign = 2,
               .iStartXAlign = 8, .iStartYAlign = 8, .iFpgaHblk = 0, .iHeightRoundUp = 8, .bSizeUnderHold = true,
               .bOutputBeforeStart = true},
    // Start-up applies the output width again before the clock (the host's
    // link budget, the ADC for a saved high-speed flag, the black level).
    .startUpEnd = {.bOutputWidthFirst = true},
    .capture = kCapture,
    .longExposure = kLongExposure,
};

// A start-up table of N entries of which the first and the last rows are
// known (head, tail): the rows between are RegPlaceholder rows of the
// sensor's setting block (0x3600 on, by position), which keep the table's
// length and order until the sensor's own rows replace them.
template <size_t N, size_t H, size_t T>
constexpr RegTable<N> PartlyKnownStartup(const REG_ENTRY (&head)[H], const REG_ENTRY (&tail)[T])
{
    static_assert(H + T <= N, "more known rows than the table holds");
    RegTable<N> t{};
    size_t i = 0;
    for (const REG_ENTRY& e : head)
        t.aEntries[i++] = e;
    for (; i < N - T; i++)
        t.aEntries[i] = RegPlaceholder(static_cast<unsigned short>(0x3600 + i));
    for (const REG_ENTRY& e : tail)
        t.aEntries[i++] = e;
    return t;
}

// The read-out modes of the fixed clock: the shortest line of the normal
// mode and of high speed with 8-bit output (the FPGA's narrow ADC), each with
// the value of the family's mode register where it has one; the frame
// buffer's clocks are the same. No hardware bin: that mode is never chosen.
constexpr void SetModes(SmallSensorFamily& f, int pkgNormal, int pkgHighSpeed, int codeNormal = 0,
                        int codeHighSpeed = 0)
{
    const SmallSensorClock normal = {.iKHz = kClockKHz, .iSpeedCode = codeNormal, .iPkgMin = pkgNormal};
    const SmallSensorClock highSpeed = {.iKHz = kClockKHz, .iSpeedCode = codeHighSpeed, .iPkgMin = pkgHighSpeed};
    f.aModes[SS_MODE_HARDWARE_BIN] = {.clock = normal, .bAdcFull = true};
    f.aModes[SS_MODE_HIGH_SPEED] = {.clock = highSpeed, .bAdcFull = false};
    f.aModes[SS_MODE_NORMAL] = {.clock = normal, .bAdcFull = true};
    f.ddrHighSpeed = highSpeed;
    f.ddrNormal = normal;
    f.iLoadPkgMin = pkgNormal;
}

// The protocol's frame: R + frameRows lines for the frame time and the
// bandwidth rule; within the frame time VMAX = R + shortRows and SSH1 = VMAX
// - lines (VMAX - 1 for no lines); beyond it VMAX = lines + longStart with
// the start line at longStart.
constexpr void SetFrame(SmallSensorFamily& f, int frameRows, int shortRows, int longStart)
{
    f.timing.iFrameRowsAdd = frameRows;
    f.timing.iVmaxRowsAdd = frameRows;
    f.shutter.iShortVmaxRowsAdd = shortRows;
    f.shutter.iSsh1Base = shortRows;
    f.shutter.iSsh1MaxAdd = shortRows - 1;
    f.shutter.iLongVmaxAdd = longStart;
    f.shutter.iLongSsh1 = longStart;
}

// The editions' shared values: the 12-bit sensor layer with bins 1 and 2,
// automatic bandwidth from 80 % on any host, and high speed reached through a
// saved setting only (no control).
inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = kSensorEditionBase;
    SetRecordBins(e, {1, 2});
    e.iFPSPercUSB3Default = 80;
    e.bCanHighSpeed = true;
    return e;
}();

// What sets an edition apart beyond its traits: the sensor's size, the line
// at construction and, in colour editions, the white-balance defaults.
struct EditionSize {
    int iWidth, iHeight;
    int iLine;
    int iWBR = 0, iWBB = 0;
};

constexpr CameraRecord SizedEdition(const CameraRecord& common, const EditionTraits& t, const EditionSize& size)
{
    CameraRecord r = EditionOf(common, t);
    r.iMaxWidth = size.iWidth;
    r.iMaxHeight = size.iHeight;
    r.usPkg = size.iLine;
    if (t.bColor) {
        r.iWBRDefault = size.iWBR;
        r.iWBBDefault = size.iWBB;
    }
    return r;
}

} // namespace smallres

#endif // EKR_SMALLRESPROTOCOL_H
