// The family record of the standby skeleton (CStandbyCamera): what one family
// of large-format standby cameras sets, as data.
//
// These sensors are programmed without a register hold: every read-out mode
// rewrites the start-up table and then a whole mode table; the sensor stays in
// standby (a bit of its power register) while no capture runs and is woken
// when streaming starts; the FPGA buffers each frame in its DDR memory and,
// in long exposures, times the exposure in step with the free-running sensor.
//
// Defaults are neutral (no register, no action); values without a neutral
// choice start unset (kUnset) and CheckStandbyFamily fails the build for a
// record that leaves one of them unset, naming the field:
//
//     static_assert(CheckStandbyFamily(family824::kFamily));
//
// Header only and free of library dependencies: the simulator builds its
// simulated cameras from the same records.
#ifndef EKR_STANDBYFAMILY_H
#define EKR_STANDBYFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"

// The sensor's read-out modes.
enum StandbyModeIndex {
    SB_MODE_FULL = 0,    // full resolution with the wide ADC
    SB_MODE_FULL_HS = 1, // full resolution, high speed (narrow ADC)
    SB_MODE_BIN2 = 2,    // the sensor bins 2x2 (hardware bin 2 and 4)
    SB_MODE_BIN3 = 3,    // the sensor bins 3x3 (hardware bin 3)
    SB_MODE_COUNT = 4,
};

struct StandbyMode {
    RegList table;             // written after the start-up table
    int iPkg = kUnset;         // line length at load, sensor clocks
    int iPkgFast = kUnset;     // line length on the fast board
    int iSkipLines = kUnset;   // lines the FPGA drops at the top of each frame
    int iBlankLines = kUnset;  // lines a frame has beyond its image rows
    int iSkipColumns = kUnset; // columns the FPGA drops at the left of each line
    bool bAdcFull = false;     // the FPGA takes the wide ADC (else the narrow one)
    RegList afterTable = {};   // written after the table (on a fast-board-only mode: that board's rows)
    // Bit fields of the family's mode register (StandbyFamily::usModeReg)
    // written after the tables: the read-out mode (bits 3..0) and the AD bits
    // (bits 7..5); -1: not written.
    int iModeField = -1;
    int iAdField = -1;
};

// The power register of the sensor: standby and wake-up bits, and the
// streaming register with its running and stopped values.
struct StandbyPower {
    unsigned short usReg = 0;          // read-modify-written
    unsigned char ucStandbyBit = 0;    // set: standby
    unsigned char ucWakeupBit = 0;     // set before standby is cleared
    unsigned int uWakePauseMs = 0;     // between the wake-up bit and clearing standby
    unsigned int uStartPauseMs = 0;    // between clearing standby and the FPGA's start
    unsigned short usStreamReg = 0;    // streaming register (0: none)
    unsigned char ucStreamOn = 0;      // while streaming
    unsigned char ucStreamOff = 0;     // while stopped, and in the low-power part of a long exposure
    // Standby and operating are whole writes of the register (ucStandbyBit /
    // 0), no read; a wake-up bit of 0 writes nothing.
    bool bWholeWrites = false;
    bool bStreamOffOnStop = true;      // stopping writes ucStreamOff (else only the long exposure does)
    bool bStopBeforeStart = true;      // starting stops the FPGA first (else it only starts it)
    // A read-modify-write whose read fails writes nothing and fails (else it
    // builds on 0).
    bool bNoWriteOnFailedRead = false;
    // Sensors that start and stop streaming by sequences of their own
    // (pauses included) in place of the steps above: the FPGA stops before
    // `wake` and starts after it, and stops after `sleep`. Empty: the steps above.
    RegList wake = {};
    RegList sleep = {};
    // The power register's value while the sensor streams (-1: any value
    // with the standby bit clear). The simulated camera sends frames only then.
    int iAwakeValue = -1;
};

// A short run of the sensor at each mode change, after the start-up table:
// streaming starts, the register gets the value, a pause, streaming stops
// (the sensor is left in standby). Register 0: none.
struct StandbyModeRun {
    unsigned short usReg = 0;
    unsigned char ucValue = 0;
    unsigned int uPauseMs = 0;
};

// Window size and start registers.
struct StandbyWindow {
    unsigned short usEnableReg = 0;    // written 1 before a window or start change
    unsigned short usEnableReg2 = 0;   // written 1 after it before a start change (0: none)
    unsigned short usRowsReg = 0;      // 16-bit row count: rows / iRowsDivisor + iRowsAdd
    int iRowsDivisor = 1, iRowsAdd = 0;
    int iRowsExtraBin3 = 0;            // added to the row count in the 3x3 mode (see bFpgaCropsBinned)
    unsigned short usRowModeReg = 0;   // its value in the 3x3 mode (see bFpgaCropsBinned) and else
    unsigned char ucRowModeBin3 = 0, ucRowModeElse = 0;
    unsigned short usColumnsReg = 0;   // 16-bit column count (0: none, the FPGA cuts the columns)
    int iColumnsExtra = 0;             // added to the column count
    unsigned short usStartColReg = 0;  // start column in 16-column units, two bytes (0: none)
    unsigned short usStartRowReg = 0;  // 16-bit start row
    int iRowOffset = 0;                // added to the start row
    int iRowOffsetBin3 = 0;            // the same in the 3x3 mode
    unsigned short usColCropReg = 0;   // 1 when the FPGA does not crop the columns, 0 in the 3x3 mode
    int iStartXAlign = 1;              // start column alignment
    int iStartYAlign = 1;              // start row alignment; in hardware bin 2 and 4; in hardware bin 3
    int iStartYAlignBin24 = 1, iStartYAlignBin3 = 1;
    // The FPGA crops the columns (from the start column / bin), the column-crop
    // register is 0 and the row count and row mode take their 3x3 values in
    // every mode in which the sensor bins (else in the 3x3 mode only).
    bool bFpgaCropsBinned = false;
    // After a single exposure the window registers are written with the
    // sensor in standby, which is left cleared afterwards.
    bool bStandbyForSnapWindow = false;
    // The FPGA cuts the columns from the start column in every mode (else
    // it drops only the skip columns where the sensor does not bin).
    bool bFpgaCropsAlways = false;
    // The 3x3 row count extra only in the 3x3 mode, even where the FPGA
    // crops in every binned mode.
    bool bRowsExtraBin3Only = false;
    // The start row takes iRowOffsetBin3 in every mode in which the sensor
    // bins (else in the 3x3 mode only).
    bool bRowOffsetAllBinned = false;
    // The FPGA's cut from the start column is by the sensor's own bin (bin 4:
    // 2), else by the bin.
    bool bHblkBySensorBin = false;
    // The fewest rows the sensor reads out, unbinned and while it bins (a
    // smaller region is refused: the FPGA would send more rows than the
    // capture thread waits for). 0: no floor.
    int iMinRows = 0, iMinRowsBinned = 0;
    // The window writes the row mode and the column count first, then the
    // data length and the row count, and no enable register (the start
    // writes it); else the enable register, the data length, the row mode,
    // the rows and the columns.
    bool bColumnsFirst = false;
};

// Gain: the analog part on a 4095-step curve, digital steps on top.
struct StandbyGain {
    int iBandFrom = kUnset;            // from this gain the band registers supply iBandUnits
    int iBandUnits = 0;
    int iDigitalFrom = kUnset;         // above this gain, digital steps of iDigitalStep
    int iDigitalStep = kUnset;
    unsigned short usCodeRegA = 0, usCodeRegB = 0; // the analog code, 16 bits each, low byte first
    unsigned short usDigitalReg = 0;   // (steps << 4) & 0xFF
    // Band registers and their values by gain: band i holds from aiBandFrom[i].
    unsigned short ausBandRegs[8] = {};
    int iBandRegs = 0;
    int aiBandFrom[8] = {};
    unsigned char aaucBandValues[8][8] = {};
    int iBands = 0;
    bool bBandsAfterCode = false;      // band registers written after the analog code (else before)
    // The sensor's low-gain setting: below 0 dB the register gets 0 and then
    // ucLowGainOn, and the analog part is the gain + iLowGainUnits; from 0 dB
    // it gets 0 only. 0: none.
    unsigned short usLowGainReg = 0;
    unsigned char ucLowGainOn = 0;
    int iLowGainUnits = 0;
    int iDigitalShift = 4;             // the digital register holds the steps << this (register 0: none)
    int iCodeSteps = 4095;             // full scale of the analog code: steps x (1 - 10^(-x / 200))
    bool bLogged = false;              // the digital steps, the gain and the analog code are logged
};

// Exposure: frame length and shutter start.
struct StandbyShutter {
    int iLongExtraUs = kUnset;         // long-exposure mode: the sensor frame is frame time + this
    int iLongAddend = kUnset;          // long formula: frame length = exposure lines + this...
    int iLongStart = kUnset;           // ...and shutter start this
    int iMargin = kUnset;              // short formula: lines between the end of the frame and the exposure
    int iFloor = kUnset;               // lowest shutter start
    unsigned short usStartReg = 0;     // shutter start, low byte then high byte
    int iHalveAbove = kUnset;          // two-line units (except hardware bin 2 and 4): values above this halved...
    int iHalvedFloor = kUnset;         // ...else this is written
    // Families reading several rows per line (StandbyFamily::iRowsPerLine):
    // taken off the exposure before it is counted in rows.
    int iExposureOffsetUs = 0;
    // Lines the short formula's frame length has beyond the frame's rows and
    // blank lines (the shutter start counts back from there).
    int iShortExtraLines = 0;
    // The shutter start is written in whole lines in every mode (never halved).
    bool bWholeLines = false;
    // Lines between the end of the frame and the latest shutter start, also
    // taken off for the exposed lines (-1: iMargin).
    int iCapMargin = -1;
    // The shutter start is written in two-line units also while the sensor
    // bins 2x2 (else in single lines there).
    bool bHalvedWhenBinned = false;
    bool bLogWritten = false;          // the value written is logged on its own line
};

// The most passes of the polls that sensor bit steps use.
inline constexpr int kStandbyMaxBitPasses = 4;

// One step of a long exposure that flips bit 0 of a sensor register (read,
// changed, written back), logged with its step number; a pass of -1 runs once
// the polls of a polled wait end.
struct StandbyBitStep {
    int iPass;
    unsigned short usReg;
    bool bSet;
    int iLogStep;
    unsigned int uPauseAfterMs;
};

// One entry of the hardware-bin offset table of the dark and hot-pixel maps.
struct StandbyBinOffset {
    int iBin;
    int iSlot;
    signed char cColumn, cRow;
};

// A family whose line lengths do not depend on the board.
inline constexpr int kNoFastBoard = -1;

// How the board and the GPS unit are found.
struct StandbyBoard {
    int iFastBoard = kUnset;           // FPGA board type of the fast board
    bool bGps = false;                 // GPS lines at initialisation, rolling interval, shutter time
    bool bAlwaysFast = false;          // the fast board's line lengths whatever the board reports
    bool bFanControlsAlways = false;   // fan, LED and hub controls whenever the FPGA has them, any board
    bool bTriggerReadout = true;       // the trigger thread receives triggered frames (false: it returns at once)
    bool bTriggerSyncOut = true;       // the trigger thread enables the sync outputs
    // The trigger thread logs a short frame's lengths and whether it asks
    // for a re-send.
    bool bTriggerRetryMessages = false;
};

struct StandbyFamily {
    const char* pszName = nullptr;     // "824"

    // ---- Tables --------------------------------------------------------------------
    RegList startup;                   // InitCamera and every mode change, pauses included
    RegList afterStartup;              // InitCamera only, after the start-up table
    RegList startupFast = {};          // the start-up table on the fast board (empty: startup)
    unsigned int uBeforeStartupMs = 10; // InitCamera pauses this long before the start-up table
    bool bStartupOnModeChange = true;  // every mode change writes the start-up table first
    RegList modeCommon = {};           // every mode change writes these before the mode's table
    RegList modeCommonFast = {};       // ...and these after them on the fast board
    StandbyMode aModes[SB_MODE_COUNT];
    // The sensor has its 3x3 mode (false: hardware bin 3 has no sensor mode,
    // the frame arrives at bin 3 and is binned in software; aModes[SB_MODE_BIN3]
    // is not used).
    bool bSensorBin3 = true;
    // Without the 3x3 mode, hardware bin 3 reads the full resolution with the
    // full or high-speed table as at bin 1 (else it has no table).
    bool bBin3AsFullReadout = false;
    // Columns the FPGA drops once hardware bin is on with a bin above 1,
    // before the mode is chosen (-1: only the mode's).
    int iHardBinSkipColumns = -1;
    StandbyModeRun modeRun = {};       // the sensor's short run at each mode change
    // The high-speed read-out exists on the fast board only (elsewhere the
    // flag selects the normal mode and its switch only stores it; it also
    // only stores it with 16-bit output); the cooled editions offer the
    // control once the board reports that type.
    bool bHighSpeedFastOnly = false;
    // The high-speed read-out serves 8-bit output only: with 16-bit output
    // the full mode runs and the switch only stores the flag (unless the
    // sensor bins).
    bool bHighSpeed8BitOnly = false;
    int iLoadBlankLines = kUnset, iLoadSkipLines = kUnset, iLoadSkipColumns = kUnset;

    // ---- Timing and bandwidth ---------------------------------------------------------
    int iSensorClkKHz = kUnset;
    // Rows the sensor reads per line-length period: frame time, frame length
    // and shutter start count in 1 / iRowsPerLine of a line.
    int iRowsPerLine = 1;
    int iUsb3Rate = kUnset;            // bytes per ms at 100 %
    int iUsb2Rate = kUnset;
    int iFpgaFullRate = kUnset;        // FPGA output percent = percent x USB rate / this

    // ---- Registers and rules ------------------------------------------------------------
    StandbyPower power;
    StandbyWindow window;
    StandbyShutter shutter;
    StandbyGain gain;
    unsigned short usOffsetRegA = 0, usOffsetRegB = 0; // offset, 16 bits each (B 0: none):
    int iOffsetScale = 10, iOffsetFloor = 0;           // at least the floor, x the scale
    bool bOffsetBinnedScale = true;    // x 10 / 16 more while the sensor bins
    int iCoolerLowestCode = kUnset;    // InitCooling (-1: the cooler's own)
    // On the fast board the cooler is driven through the FPGA register from
    // this lowest code (-1: the record's drive on every board).
    int iCoolerLowestCodeFast = -1;
    StandbyBoard board;
    // SetResolution logs the image type once the region is within the sensor.
    bool bLogResolutionType = false;
    // The window's writes (Cam_SetResolution) log nothing.
    bool bQuietWindow = false;
    // The start's log line separates the column and the row with a comma.
    bool bStartLogComma = false;
    bool bStoredModeSwitches = false;  // hardware bin does nothing, high speed only stores its flag
    bool bNoHardwareBinSwitch = false; // hardware bin does nothing (high speed reprograms)
    bool bReadRealExposure = false;    // the FPGA's measured exposure is read after a single exposure
    StandbyBinOffset aBinOffsets[8] = {};
    int iBinOffsets = 0;

    // ---- Long exposure ------------------------------------------------------------------
    int iLongExpLeadMs = kUnset;
    int iPauseLeadMs = -1;             // exposures up to the polled ones sleep this much less (-1: the lead)
    bool bQuietLongExposure = false;   // no message for each frame of a long exposure
    // Logged once the trigger signal rose and once it fell (null: nothing).
    const char* pszSignalUpLog = nullptr;
    const char* pszSignalDownLog = nullptr;
    int iStreamOffPass = -1;           // poll pass that sends the streaming register's stopped value
    int iLowPowerPass = -1;            // poll pass of the FPGA's low power
    int iXhsStopPass = -1;             // poll pass of the line-sync stop
    StandbyBitStep aBitSteps[16] = {}; // sensor bits flipped during the polls and set back after them
    int iBitSteps = 0;

    // ---- Capture ------------------------------------------------------------------------
    int iEmptyReadsReset = -1;         // empty reads that reset device and stream (-1: the engine's)
    unsigned int uBeforeStreamMs = 0;  // pause before the stream starts
    // The FPGA status is read after every frame and the synchronisation
    // before a long exposure starts from it; a failed one only logs it.
    bool bStatusEveryFrame = false;
    // A short frame reads the FPGA status and, once it is lost, the firmware
    // and FPGA versions; it logs its lengths; the used-up re-sends of a long
    // exposure read the controller's GPIF status.
    bool bShortFrameDiagnostics = true;
    bool bShortFrameLengths = true;
    bool bReloadsGpif = true;
    // The synchronisation before a long exposure reads the FPGA status first
    // every time and logs each read (else it starts from the status last
    // read in the run, 0 at its start).
    bool bSyncReadsFirst = false;
    // The capture thread's lines name the camera's product ID (InitCamera
    // stores it first); else they carry camera number -1.
    bool bLogProductId = false;

    // ---- Families with their own long exposure (FPGA-timed, low-power register set) --
    // The mode register whose bit fields the modes set (0: none, StandbyMode::iModeField).
    unsigned short usModeReg = 0;
    // InitCamera tells the FPGA the host's USB type after its reset; the core
    // tells it the capture mode at every start.
    bool bTellUsbHost = false;
    bool bTellCaptureMode = false;
    // The long-exposure mode's log lines without their leading dashes.
    bool bPlainLongModeLog = false;
    // Leaving the long-exposure mode logs after the FPGA's trigger and wait
    // modes are off (else before).
    bool bExitLoggedLast = false;
    // The lowest bandwidth percent by host (USB 3: 1), output (16-bit: 1) and
    // high-speed flag (on: 1); 0: none.
    unsigned char aaaucBandwidthFloor[2][2][2] = {};
    // The long exposure's own timeline (null: the skeleton's 100 ms polls
    // with the actions at the passes above); its hooks kStandbyLowPowerSetOn
    // and kStandbyLowPowerSetOff write the low-power register sets.
    const LongExposureTimeline* pLongExposure = nullptr;
    RegList lowPowerOn = {};
    RegList lowPowerOff = {};
};

// Hook steps of a family's own long exposure: the low-power register sets.
inline constexpr int kStandbyLowPowerSetOn = -100;
inline constexpr int kStandbyLowPowerSetOff = -101;

#define EKR_REQUIRE_STANDBY(rec, field) EKR_REQUIRE_FIELD(rec, field, kUnset)

// True for a complete record; in a constant expression an incomplete record
// fails the build at the check of its first unset field.
constexpr bool CheckStandbyFamily(const StandbyFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    for (int i = 0; i < SB_MODE_COUNT; i++) {
        const StandbyMode& m = f.aModes[i];
        if (i == SB_MODE_BIN3 && !f.bSensorBin3)
            continue;
        if (m.table.iCount == 0)
            RequiredRecordFieldIsUnset("aModes[].table");
        EKR_REQUIRE_STANDBY(m, iPkg)
        EKR_REQUIRE_STANDBY(m, iPkgFast)
        EKR_REQUIRE_STANDBY(m, iSkipLines)
        EKR_REQUIRE_STANDBY(m, iBlankLines)
        EKR_REQUIRE_STANDBY(m, iSkipColumns)
    }
    EKR_REQUIRE_STANDBY(f, iLoadBlankLines)
    EKR_REQUIRE_STANDBY(f, iLoadSkipLines)
    EKR_REQUIRE_STANDBY(f, iLoadSkipColumns)
    EKR_REQUIRE_STANDBY(f, iSensorClkKHz)
    EKR_REQUIRE_STANDBY(f, iUsb3Rate)
    EKR_REQUIRE_STANDBY(f, iUsb2Rate)
    EKR_REQUIRE_STANDBY(f, iFpgaFullRate)
    if (f.power.usReg == 0 && f.power.ucStandbyBit == 0)
        RequiredRecordFieldIsUnset("power");
    EKR_REQUIRE_STANDBY(f, shutter.iLongExtraUs)
    EKR_REQUIRE_STANDBY(f, shutter.iLongAddend)
    EKR_REQUIRE_STANDBY(f, shutter.iLongStart)
    EKR_REQUIRE_STANDBY(f, shutter.iMargin)
    EKR_REQUIRE_STANDBY(f, shutter.iFloor)
    EKR_REQUIRE_STANDBY(f, shutter.iHalveAbove)
    EKR_REQUIRE_STANDBY(f, shutter.iHalvedFloor)
    EKR_REQUIRE_STANDBY(f, gain.iBandFrom)
    EKR_REQUIRE_STANDBY(f, gain.iDigitalFrom)
    EKR_REQUIRE_STANDBY(f, gain.iDigitalStep)
    EKR_REQUIRE_STANDBY(f, iCoolerLowestCode)
    EKR_REQUIRE_STANDBY(f, board.iFastBoard)
    EKR_REQUIRE_STANDBY(f, iLongExpLeadMs)
    if (f.gain.iDigitalStep <= 0)
        RequiredRecordFieldIsUnset("gain.iDigitalStep");
    return true;
}

#undef EKR_REQUIRE_STANDBY

#endif // EKR_STANDBYFAMILY_H
