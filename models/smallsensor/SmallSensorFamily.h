// The data that tells one family of small-sensor cameras from another.
//
// The small-sensor cameras program their sensor through 8-bit registers and
// let the FPGA time the frames: the FPGA gets the line length (HMAX) and the
// frame length (VMAX), the sensor its window, gain and exposure start line
// (SSH1). The clock of each read-out mode is chosen by a speed code in a
// sensor register, whose bit 4 also switches the gain range. A camera with
// the DDR frame buffer runs its sensor at one clock and only paces the
// FPGA's output; a camera without it stretches the line so that the sensor
// never outruns the USB link.
//
// Everything that differs between families is in one SmallSensorFamily
// record, written with designated initialisers: the start-up table, the
// read-out modes with their clocks and shortest lines, the timing constants
// (frame and VMAX line offsets, USB rates, clock floors, exposure offsets
// and SSH1 rule), the gain law, the window registers and the
// capture profile and long-exposure timeline of the capture engine. Defaults
// are neutral; values without a neutral choice start unset, and
// CheckSmallSensorFamily fails the build naming the first one a family leaves
// unset. The skeleton is SmallSensorCamera.h.
//
// Header only and free of library dependencies: the simulator reads the same
// records to build its simulated cameras.
#ifndef EKR_SMALLSENSORFAMILY_H
#define EKR_SMALLSENSORFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"
#include "common/StartUpEnd.h"

// The read-out modes of the layer.
enum SS_MODE {
    SS_MODE_HARDWARE_BIN = 0, // the sensor bins 2x2 itself (hardware bin on, bin 2)
    SS_MODE_HIGH_SPEED = 1,   // high-speed path (8-bit output only)
    SS_MODE_NORMAL = 2,       // full-depth path
    SS_MODE_COUNT = 3
};

// A sensor register a family must name (no family of the layer uses register 0).
inline constexpr unsigned short kUnsetSensorReg = 0;
// A register the family's sensor does not have (nothing is written).
inline constexpr unsigned short kNoSensorReg = 0xFFFE;

// A sensor clock and how it is selected.
struct SmallSensorClock {
    int iKHz = kUnset;       // sensor clock
    int iSpeedCode = kUnset; // speed code written to the speed register
    int iPkgMin = kUnset;    // shortest line length at this clock, clock periods
};

// One read-out mode: its clock without the DDR buffer and the sensor path
// that SetOutput16Bits programs (`before`, the FPGA's ADC and output width,
// `after`; no register hold).
struct SmallSensorMode {
    SmallSensorClock clock;
    bool bAdcFull = false;       // FPGA ADC: full depth (true) or high speed
    RegList before{};
    RegList after{};
    unsigned char ucWindowMode = 0;  // value of the window mode register (the sensor's own binning)...
    unsigned char ucWindowMode2 = 0; // ...and of the second one, where the sensor has it
    int iFpgaVblk = 0;               // FPGA vertical blanking in this mode (0: the window's)
    SmallSensorClock ddrClock{};     // with the DDR buffer, where the family sets a clock per mode
};

// Gain: gains above iSwitch use the high range (the range bit of the speed
// register) with the code (gain - iSwitch) / iCodeDivisor, lower gains the
// low range with gain / iCodeDivisor; the code takes iCodeBytes registers
// from usCodeReg on, low byte first.
struct SmallSensorGainLaw {
    int iSwitch = kUnset;
    int iCodeDivisor = kUnset;
    int iCodeBytes = 1;
    unsigned short usCodeReg = kUnsetSensorReg;
    unsigned char ucRangeBit = 0; // in the speed register
    // A register of its own for the range instead of the speed register's
    // bit: ucRangeRegHigh in the high range, 0 in the low one. A sensor with
    // neither (usSpeedReg kNoSensorReg too) has one range: nothing is written.
    unsigned short usRangeReg = kNoSensorReg;
    unsigned char ucRangeRegHigh = 0;
    // Each change first sets FPGA register 0x50 to 1 inside the FPGA's update
    // hold; the result of that write is the setter's.
    bool bFpgaPoke = false;
};

// Exposure start line and frame length for n exposure lines, R sensor rows:
// within the frame time VMAX = R + iVmaxRowsAdd (of the timing) and SSH1 =
// R + iSsh1Base - n held within [iSsh1Min, R + iSsh1MaxAdd]; beyond it the
// frame is stretched: VMAX = n + iLongVmaxAdd, SSH1 = iLongSsh1.
struct SmallSensorShutter {
    int iSsh1Base = kUnset;
    int iSsh1Min = kUnset;
    int iSsh1MaxAdd = kUnset;
    int iLongVmaxAdd = kUnset;
    int iLongSsh1 = kUnset;
    int iExpLinesSub = kUnset;    // exposure lines = VMAX - SSH1 - this
    long long llMaxVmax = kUnset; // VMAX is lowered to this
    float fExposureOffsetUs = 0.0f;   // n = (exposure - this) / line time, 8-bit output...
    float fExposureOffset16Us = 0.0f; // ...and 16-bit output
    // The rows the shutter counts: the sensor rows (false) or the unbinned
    // window rows, plus iHardBinRowsAdd while the hardware-bin flag is set
    // (at any bin).
    bool bUnbinnedRows = false;
    int iHardBinRowsAdd = 0;
    // A single exposure's frame is this many rows longer (VMAX and the start
    // line's base alike).
    int iSnapRowsAdd = 0;
    // Within the frame time VMAX = R + this (-1: the timing's iVmaxRowsAdd,
    // which the bandwidth rule counts too).
    int iShortVmaxRowsAdd = -1;
    // Within the frame time VMAX and the start line's base count the rows
    // this many times (a sensor whose short frame is two frames' rows long).
    int iShortRowsTimes = 1;
};

// Sensor registers of an exposure much longer than the frame: beyond the frame
// time plus ullBeyondFrameUs the row count (sensor rows + iRowsAdd, at most
// iRowsMax) goes to each register of ausRowsRegs (16 bits, low byte first),
// then the list `on`; every other exposure writes the list `off`. Inside the
// register hold, after VMAX and before SSH1. ullBeyondFrameUs 0: none.
struct SmallSensorLongRegisters {
    unsigned long long ullBeyondFrameUs = 0;
    unsigned short ausRowsRegs[2] = {kNoSensorReg, kNoSensorReg};
    int iRowsAdd = 0;
    int iRowsMax = 0;
    RegList on{};
    RegList off{};
};

// The timing rules' constants.
struct SmallSensorTiming {
    int iUsb3Rate = kUnset;          // bytes per millisecond at 100 % on a USB 3 host
    int iUsb2Rate = kUnset;          // ... on a USB 2 host
    int iFpgaBandwidthBase = kUnset; // FPGA bandwidth percent = percent x rate / this
    int iFrameRowsAdd = kUnset;      // frame time = (R + this) lines
    int iVmaxRowsAdd = kUnset;       // VMAX and the bandwidth rule's line count: R + this
    int iClockFloorKHz = kUnset;     // SetFPSPerc refuses a clock below this (also the start clock)...
    int iClockFloorDdrKHz = kUnset;  // ...and this with the DDR buffer
    int iMaxLine = 0xFFFF;           // longest line length
    unsigned long long ullFpsEstimateBelowUs = 100000; // the frame-rate estimate only below this exposure
    int iTrigExpLines = kUnset;      // DDR: trigger exposure time = exposure + this many lines
};

// The window: sensor registers and the alignment rules of a region.
struct SmallSensorWindow {
    unsigned short usModeReg = kUnsetSensorReg;   // window mode (ucWindowMode of the read-out)
    unsigned short usWidthReg = kUnsetSensorReg;  // 16-bit values: low byte here, bits 8..15 in the next
    unsigned short usHeightReg = kUnsetSensorReg;
    unsigned short usStartXReg = kUnsetSensorReg;
    unsigned short usStartYReg = kUnsetSensorReg;
    int iWidthAlign = kUnset;   // width x bin a multiple of this
    int iHeightAlign = kUnset;  // height x bin a multiple of this
    int iStartXAlign = kUnset;  // start column rounded down to a multiple of this
    int iStartYAlign = kUnset;  // start row rounded down to a multiple of this
    int iFpgaVblk = kUnset;     // FPGA vertical blanking, lines
    int iFpgaHblk = 0;          // FPGA horizontal blanking
    unsigned short usModeReg2 = kNoSensorReg; // a second window mode register (ucWindowMode2)
    // The sensor reads whole groups of this many rows: its window height is
    // raised to a multiple of it while the FPGA frames the rows asked.
    int iHeightRoundUp = 1;
    int iHeightAdd = 0;          // rows the sensor's window height counts beyond the frame's
    bool bSizeUnderHold = false; // the window size is written inside the register hold
    // A region whose height (output rows) is not a multiple of this is
    // refused with a log line (1: no such rule).
    int iOutputHeightAlign = 1;
    // While the sensor bins (hardware bin), the output size must be aligned
    // too: even rows, columns in eights (else only the sensor window).
    bool bHardBinOutputAligned = false;
    // SetResolution sets the output width before it places the start (else
    // after it, before the window's size)...
    bool bOutputBeforeStart = false;
    // ...and, where set first, again after the start.
    bool bOutputAgainAfterStart = false;
};

// Where the read-out mode is programmed.
enum SS_MODE_SWITCH {
    // SetOutput16Bits writes the mode's sensor path around the FPGA's ADC
    // width; SetCMOSClk writes the speed register (speed code and gain
    // range) and takes the mode's shortest line (or SetOutput16Bits does,
    // where the family says: bPkgMinByOutput).
    SS_SWITCH_BY_PATH = 0,
    // InitSensorMode (at start-up, on a change of the output type, where the
    // family says also of the bin alone, and on a high-speed switch in 8-bit
    // output) reads the speed register, writes the mode's `before` list, the
    // speed code into the speed register's iSpeedCodeMask bits (the rest as
    // read; none where the speed register is kNoSensorReg) and the `after`
    // list, and takes the mode's shortest line; the sensor clock is fixed
    // (SetCMOSClk writes nothing) and SetOutput16Bits programs the FPGA only. A high-speed switch in 8-bit
    // output restarts capture around the new mode; in 16-bit output it is only
    // stored until the output goes 8-bit.
    SS_SWITCH_BY_SENSOR_MODE = 1,
};

// The exposure setter's rules beside the shutter law.
struct SmallSensorExposureRule {
    // The camera-mode rule: exposure changes refused while a trigger-mode
    // capture runs, the exposure source chosen by the camera mode, and with
    // the DDR buffer the FPGA's trigger exposure time (false: a family
    // without trigger read-out; the sensor always times the exposure asked).
    bool bCameraModeRule = false;
    bool bLowPowerInLongMode = false; // the FPGA's low power while the long-exposure mode holds (off before leaving it)
    bool bClockOnLongModeExit = false; // the clock of the mode programmed again on leaving it
    // The frame-rate estimate is made by the exposure setter itself (its log
    // line then leaves the frame rate out).
    bool bFpsEstimateInSetExp = false;
    // The exposure setter stores the frame time of the shutter's rows (with
    // the exposure offset), which it compares the exposure with.
    bool bFrameTimeFromShutter = false;
    // Without the DDR buffer the long-exposure mode leaves the FPGA's wait
    // mode off on a USB 3 host.
    bool bNoWaitModeOnUsb3 = false;
    // Leaving the long-exposure mode switches the FPGA's wait mode off before
    // its trigger mode (else after it).
    bool bWaitModeFirstOnExit = false;
    // Leaving the long-exposure mode logs its line after the FPGA's writes
    // (else before them).
    bool bExitLoggedLast = false;
    // Entering the long-exposure mode writes nothing: the capture thread
    // switches the FPGA's wait and trigger modes on for each long exposure
    // (CaptureProfile::bLongPassFpgaModes).
    bool bLongModeByThread = false;
    // In the long-exposure mode the sensor's frame is the frame time plus this
    // (-1: the exposure, or as the camera-mode rule says).
    int iLongModeFrameAddUs = -1;
    const char* pszLongModeMark = "-----"; // starts the mode's log lines
};

// The family record of the layer.
struct SmallSensorFamily {
    const char* pszName = nullptr; // the family number, for messages

    // Start-up: the table and the fixed writes after it (no register hold),
    // the FPGA reset and its pause, the sensor clock started, then the writes
    // after the clock.
    RegList startup;
    RegList afterStartup;
    unsigned int uFpgaResetPauseMs = 0;
    RegList afterClockStart;
    // The FPGA is set up (DDR test, master, stopped) before the sensor clock
    // starts (else after the writes that follow the clock).
    bool bClockStartAfterFpga = false;
    unsigned short usHoldReg = kUnsetSensorReg;    // register hold: 1 before a group, 0 after
    unsigned short usStandbyReg = kUnsetSensorReg; // 1 standby, 0 streaming
    unsigned int uStreamStartPauseMs = 0;          // between the sensor's start and the FPGA's
    // The sensor's start (pauses included) instead of the standby register's
    // 0 and the pause, before the FPGA's.
    RegList streamStart{};
    bool bStopLeavesSensor = false; // stopping the stream stops the FPGA only (no standby)
    int iFpgaReg1A = -1;                           // value of FPGA register 0x1A at start-up (-1: none)
    // The edition whose FPGA wait mode stays on below the long-exposure
    // threshold too (null: none).
    const CameraRecord* pWaitModeKept = nullptr;

    // Read-out modes and clocks.
    SmallSensorMode aModes[SS_MODE_COUNT];
    SmallSensorClock ddrHighSpeed; // with the DDR buffer: high speed with 8-bit output...
    SmallSensorClock ddrNormal;    // ...and every other case
    bool bDdrClockPerMode = false; // with the DDR buffer each mode's ddrClock instead
    bool bHardBin4 = false;        // the sensor bins 2x2 at bin 4 too (the read-out bins the rest)
    unsigned short usSpeedReg = kUnsetSensorReg; // speed code in bits 0..3, gain range bit
    SS_MODE_SWITCH eModeSwitch = SS_SWITCH_BY_PATH;
    unsigned char ucSpeedCodeMask = 0x0F; // bits of the speed code (SS_SWITCH_BY_SENSOR_MODE)
    // SS_SWITCH_BY_SENSOR_MODE: a region's change of bin alone writes the
    // sensor mode again too (else only a change of the output type does).
    bool bModeOnBinChange = false;
    // SS_SWITCH_BY_PATH: the mode's shortest line is taken by the output
    // width's setter (SetOutput16Bits); the clock's leaves it (else the
    // clock's setter takes it).
    bool bPkgMinByOutput = false;
    int iLoadPkgMin = kUnset;      // shortest line before the first clock is programmed...
    int iLoadPkgMinDdr = -1;       // ...and with the DDR buffer (-1: the same)

    SmallSensorTiming timing;
    SmallSensorShutter shutter;
    SmallSensorExposureRule exposure;
    unsigned short usSSH1Reg = kUnsetSensorReg; // 24-bit, low byte first
    RegList afterShutter{}; // written after SSH1, inside the register hold
    SmallSensorLongRegisters longRegisters{};
    SmallSensorGainLaw gain;
    unsigned short usOffsetReg = kUnsetSensorReg; // 16-bit black level: bits 8..15 in the next register, written first
    const char* pszOffsetLog = nullptr; // logged after the offset with the value and the offset stored (%d, %d)
    int iOffsetScale = 1;               // black level = offset x this
    bool bOffsetLowFirst = false;       // the low byte written first (the result is the second write's)
    bool bOffsetFollowsOutput = false;  // the output-width switch writes the black level again
    SmallSensorWindow window;

    // SetHighSpeedMode refuses and changes nothing (a family with one
    // read-out; a saved "HighSpeed" still selects the FPGA's narrow ADC).
    bool bHighSpeedRefused = false;
    // SS_SWITCH_BY_PATH: a high-speed switch in 16-bit output only stores the
    // flag, which the next region in 8-bit output takes (else the mode is
    // programmed again at once, as it is outside hardware bin).
    bool bHighSpeedWaitsFor8Bit = false;

    // How InitCamera ends: the order of its closing steps and what it leaves
    // running.
    StartUpEnd startUpEnd{};

    // Image read-out: the first row of each frame replaced by the next row of
    // its colour (the third on colour sensors, the second on mono ones) before
    // the marks are repaired; frames of fewer rows keep it.
    bool bFirstRowFromBelow = false;

    // Capture engine.
    CaptureProfile capture{};
    LongExposureTimeline longExposure{};
};

// Code steps of a long exposure (LongExposureAction::Hook): the FPGA's
// line-sync stop on or off, only with the DDR buffer in use or on a USB 3 host.
enum SS_LONG_STEP { SS_STEP_XHS_STOP_ON = 1, SS_STEP_XHS_STOP_OFF = 2 };

// The capture rules a family of the layer starts from: the FPGA cameras'
// with the device reset at the sixth empty read and no sync outputs written
// by the trigger thread.
inline constexpr CaptureProfile kSmallSensorCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.iEmptyReadsReset = 6;
    p.iTriggerSyncOut = -1;
    return p;
}();

// The long-exposure wait a family starts from: the trigger signal held for
// the exposure in 100 ms slices above 1000999 us (one pause up to it), the
// FPGA status read every tenth slice.
inline constexpr LongExposureTimeline kSmallSensorLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 100,
    .iLeadMs = 0,
    .iPresencePasses = 10,
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = nullptr,
    .iClosingCount = 0,
};

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckSmallSensorClock(const SmallSensorClock& c)
{
    EKR_REQUIRE_FIELD(c, iKHz, kUnset)
    EKR_REQUIRE_FIELD(c, iSpeedCode, kUnset)
    EKR_REQUIRE_FIELD(c, iPkgMin, kUnset)
    return true;
}

constexpr bool CheckSmallSensorFamily(const SmallSensorFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    EKR_REQUIRE_FIELD(f, usHoldReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, usStandbyReg, kUnsetSensorReg)
    for (const SmallSensorMode& m : f.aModes) {
        CheckSmallSensorClock(m.clock);
        if (f.bDdrClockPerMode)
            CheckSmallSensorClock(m.ddrClock);
    }
    CheckSmallSensorClock(f.ddrHighSpeed);
    CheckSmallSensorClock(f.ddrNormal);
    EKR_REQUIRE_FIELD(f, usSpeedReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, iLoadPkgMin, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iUsb3Rate, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iUsb2Rate, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iFpgaBandwidthBase, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iFrameRowsAdd, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iVmaxRowsAdd, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iClockFloorKHz, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iClockFloorDdrKHz, kUnset)
    EKR_REQUIRE_FIELD(f, timing.iTrigExpLines, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iSsh1Base, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iSsh1Min, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iSsh1MaxAdd, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongVmaxAdd, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongSsh1, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iExpLinesSub, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.llMaxVmax, kUnset)
    EKR_REQUIRE_FIELD(f, usSSH1Reg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, gain.iSwitch, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iCodeDivisor, kUnset)
    EKR_REQUIRE_FIELD(f, gain.usCodeReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, usOffsetReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.usModeReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.usWidthReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.usHeightReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.usStartXReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.usStartYReg, kUnsetSensorReg)
    EKR_REQUIRE_FIELD(f, window.iWidthAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iHeightAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iStartXAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iStartYAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iFpgaVblk, kUnset)
    if (f.capture.iXferBlock <= 0 || f.capture.ucEndpoint == 0)
        RequiredRecordFieldIsUnset("capture");
    if (f.longExposure.uTickMs == 0)
        RequiredRecordFieldIsUnset("longExposure");
    return true;
}

#endif // EKR_SMALLSENSORFAMILY_H
