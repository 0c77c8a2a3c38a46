// The family record of the large-sensor skeleton: what one family of large-
// sensor cameras (one sensor, its register map, read-out modes and rules)
// brings to CLargeSensorCamera.
//
// The sensor's 8-bit registers sit at 16-bit addresses; a 16-bit value goes
// low byte first into two consecutive registers. The FPGA cuts the sensor's
// LVDS data to the window: the horizontal start lives only in the FPGA
// (HBLK, the read-out pixels it drops at the start of each line), the
// vertical start only in the sensor (first row register), and the rows
// outside the window are given to the sensor as half their number.
//
// Read-out modes: the normal 12-bit read-out, the high-speed read-out with
// 8-bit output, and the sensor's own binning (LS_MODE_BIN2 serves hardware
// bins 2 and 4, bin 4 leaving 2 x 2 to the image read-out; LS_MODE_BIN3
// hardware bin 3). The geometry of a mode (LargeSensorLaws.h): the FPGA frame
// is the output size times bin / iSensorBin (what the sensor did not bin,
// the read-out bins), the shortest frame is the sensor rows of the window
// (output rows x bin) plus iVmaxExtra lines, HBLK = start x / iSensorBin +
// iHblkAdd, VBLK = iVblk; the normal and high-speed read-outs share the
// normal mode's geometry.
//
// Records are written with designated initialisers; defaults are neutral and
// values without a neutral choice start unset, which CheckLargeSensorFamily
// turns into a build error naming the field.
//
// Header only and free of library dependencies: the simulator builds its
// simulated cameras from the same records.
#ifndef EKR_LARGESENSORFAMILY_H
#define EKR_LARGESENSORFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"
#include "common/StartUpEnd.h"

enum LargeSensorModeIndex { LS_MODE_NORMAL = 0, LS_MODE_HIGH_SPEED = 1, LS_MODE_BIN2 = 2, LS_MODE_BIN3 = 3, LS_MODE_COUNT = 4 };

struct LargeSensorMode {
    RegList regs;                  // the mode's sensor registers
    int iPkgMin = kUnset;          // shortest line length, sensor clocks
    int iLvdsChannel = kUnset;     // FPGA LVDS lane setting (the core's LVDS_CHANNEL)
    int iSensorBin = kUnset;       // columns the sensor bins into one (HBLK's divisor)
    int iVmaxExtra = kUnset;       // shortest frame: sensor rows of the window + this
    int iHblkAdd = kUnset;         // HBLK = start x / iSensorBin + this
    int iVblk = kUnset;            // lines the FPGA drops at the top of each frame
    int iStartCorrection = kUnset; // exposure start correction, sensor clocks
    int iStartCorrectionBin3 = kUnset; // the same at bin 3 (software bin in this mode)
    int iExtraLines = kUnset;      // lines added to the rows for the no-DDR line length
    // Families whose sensor streams in the mode's own state (the channel-gain
    // families below): the value of the streaming register that runs this
    // mode (kUnset: the family's iStreamRunValue), and the sensor rows per
    // output row of the shortest frame (0: the bin).
    int iRunValue = kUnset;
    int iVmaxRowFactor = 0;
};

struct LargeSensorGainLaw {
    int iAnalogMax = kUnset;       // highest analog gain, 0.1 dB
    int iDigitalStep = kUnset;     // one digital step, 0.1 dB (unset without digital steps)
    int iDigitalStepsMax = kUnset; // most digital steps (0: the sensor has no digital gain)
    int iCodeFull = kUnset;        // code = full x (1 - 10^(-dB/20))
};

// The shutter of the sensors that expose from the shutter line SSH1 to the
// end of the frame (set by SSH1Law in place of the SHR fields): a one-frame
// exposure of n = (E - fOffsetUs) / line time lines (single precision) has
// SSH1 = sensor rows + iShutterExtra - n, at least iSsh1Min, in the shortest
// frame; a longer one stretches the frame to n + iLongAdd lines with SSH1 =
// iLongSsh1. The exposure lasts VMAX - SSH1 - iExpLinesLess lines.
struct LargeSensorSsh1Law {
    float fOffsetUs = 0.0f;
    int iShutterExtra = kUnset;
    int iSsh1Min = kUnset;
    int iLongAdd = kUnset;
    int iLongSsh1 = kUnset;
    int iExpLinesLess = kUnset;
    int iNoLineLess = 0; // an exposure under one line: SSH1 = top - this (0: top)
};

// Code steps of a family's long-exposure timeline (LongExposureAction::Hook).
enum LargeSensorLongExposureStep {
    LS_STEP_XHS_STOP_ON = 1,  // the FPGA's line-sync stop on, with the DDR buffer or on a USB 3 host
    LS_STEP_XHS_STOP_OFF = 2, // and off again under the same condition
    LS_STEP_MODE_HOLD = 3,    // the sensor's mode register read back (usModeReadReg) and bit 1 set in it
    LS_STEP_MODE_RESTORE = 4, // the value read back written again
};

// The families whose colour sensor takes one analog gain per channel (white
// balance there, a digital gain in the FPGA above the threshold), with every
// read-out mode written whole by each region (825, 837, 844). Registers take
// a 16-bit code low byte first into two consecutive registers.
struct LargeSensorChannelGain {
    int iThreshold = kUnset;         // analog gain at most this, 0.1 dB...
    int iThresholdHardBin3 = kUnset; // ...under hardware bin 3
    int iCodeFull = kUnset;          // code(x) = full x (1 - 10^(-x/200))
    int iDigitalUnity = kUnset;      // the FPGA's first channel gain at unity...
    int iDigitalMax = kUnset;        // ...and at most
    unsigned short usRedReg = 0;
    int iRedShift = 0;               // the red code is written shifted left by this
    unsigned short usGreenReg = 0, usGreenReg2 = 0; // the green code goes to both
    unsigned short usBlueReg = 0;
    unsigned short usOffsetHighReg = 0, usOffsetLowReg = 0;
    unsigned short usWindowRowsReg = 0; // sensor rows read: the FPGA rows + iWindowRowsAdd
    int iWindowRowsAdd = kUnset;
    bool bWidthFirst = false;        // the FPGA's width before its height
    bool bTriggerBeforeWait = false; // entering long exposure: the FPGA's trigger mode first
    bool bSecondExpLog = false;      // SetExp logs frame, transfer time and line as well
};

// Offsets of the hardware-bin pixels against the unbinned ones, per bin
// (the core's hardware-bin offset table).
struct LargeSensorBinOffset {
    int iBin = 0;                 // 0: no entry
    signed char cEvenColumn = 0, cEvenRow = 0, cOddColumn = 0, cOddRow = 0;
};

// The capture thread of the large-sensor cameras: the FPGA cameras' rules
// with 20 ms after the device reset and a reset at the sixth empty read in
// a row; a family changes what differs.
inline constexpr CaptureProfile kLargeSensorCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.uResetPauseMs = 20;
    p.iEmptyReadsReset = 6;
    return p;
}();

struct LargeSensorFamily {
    const char* pszName = nullptr; // "843"

    RegList startup;                           // written by InitCamera, pauses included
    LargeSensorMode aModes[LS_MODE_COUNT];

    // ---- Clock and link ---------------------------------------------------------
    int iSensorClkKHz = kUnset;
    int iUsb3Rate = kUnset;        // bytes per ms at 100 % on a USB 3 host (MAX_DATASIZE)
    int iUsb2Rate = kUnset;        // the same on a USB 2 host

    // ---- Sensor registers --------------------------------------------------------
    unsigned short usStreamReg = 0;        // streaming state: iStreamRunValue runs, iStreamStopValue stops
    int iStreamRunValue = kUnset;
    int iStreamStopValue = kUnset;
    int iStreamPauseMs = kUnset;           // pause after the run value, before the start register
    unsigned short usStreamStartReg = 0;   // written usStreamStartValue when streaming starts
    int iStreamStartValue = kUnset;        // -1: the sensor has no start register
    unsigned short usGainReg = 0;          // analog gain code, 16 bit
    unsigned short usDigitalGainReg = 0;   // digital 6 dB steps
    unsigned short usShutterReg = 0;       // SHR, 16 bit
    unsigned short usShutterZeroReg = 0;   // four registers written 0 with every exposure
    unsigned short usOffsetReg = 0;        // black level, one byte
    unsigned short usStartRowReg = 0;      // first sensor row, 16 bit
    unsigned short usRowsOutsideReg = 0;   // half the sensor rows outside the window, 16 bit
    int iWindowRowsReg = -1;               // sensor rows of the window, 16 bit, written in place of
                                           // the rows outside (-1: the rows outside are written)
    int iStartRowAdd = 0;                  // the start row register holds the first row + this...
    bool bStartRowOdd = false;             // ...made odd (one more where the sum is even)
    int iStartRowAddHardBin = kUnset;      // the same under hardware binning (kUnset: iStartRowAdd)
    int iStartXAlignBin3 = 0;              // the start column in multiples of this at bin 3 (0: of 4)
    // Hardware binning only at this bin, the others binned by the read-out
    // (0: every bin the sensor has a mode for).
    int iHardBinOnly = 0;
    unsigned short usModeReadReg = 0;      // where the streaming register is read back (0: not read)
    RegList fpgaStartup;                   // FPGA registers written after the FPGA's reset
    bool bFpgaBinModeReset = false;        // the FPGA's set-up puts its bin mode to 0 (before the unity gains)
    // The FPGA's channel gains are the gain setter's (its digital gain): the
    // FPGA's set-up writes no unity gains of its own.
    bool bGainSetsFpgaGains = false;
    // How InitCamera ends once the settings are applied again (default: the
    // sensor's streaming register at its stop value; a family whose start-up
    // leaves the sensor as its tables programmed it writes nothing there).
    StartUpEnd startUpEnd{};
    // SetStartPos writes the start alone (the FPGA's HBLK, the sensor's start
    // row): the exposure is not re-applied and VBLK stays the read-out
    // mode's (else the frame length follows the window: the exposure is
    // applied again and VBLK written).
    bool bStartPosOnly = false;
    // SetStartPos logs "SetStartPos: x:%d y:%d" with the aligned start before
    // the dark frame and hot-pixel map follow it (else the aligned and the
    // stored start once they have followed).
    bool bStartLogAligned = false;

    // ---- Read-out ---------------------------------------------------------------
    // The sensor has the normal read-out only (no high speed, no hardware
    // bin): only aModes[LS_MODE_NORMAL] is set, its table may be empty, the
    // high-speed flag is only stored and the hardware-bin flag not even that.
    bool bOneReadout = false;
    // The frame time counts every line of the shortest frame (else one less).
    bool bFrameTimeWholeFrame = false;
    // Without the DDR buffer the line is the one at which the shortest frame
    // takes as long as the link needs for the frame (else the FPGA's rows and
    // the mode's extra lines).
    bool bBandwidthOverFrame = false;

    // ---- Exposure ---------------------------------------------------------------
    int iShrMin = kUnset;          // shutter rows below this take this
    int iShrTopMargin = kUnset;    // the shutter row stays this far below the frame length
    int iLongFrameAdd = kUnset;    // long frame: VMAX = exposure / line time + this
    int iTrigExpLines = kUnset;    // the FPGA's trigger exposure lasts this many lines longer
    LargeSensorGainLaw gain;
    // Families whose shutter is SSH1 (the SHR fields above stay unset).
    LargeSensorSsh1Law ssh1;
    int iGainReg2 = -1;            // a second register pair that takes the same gain code (-1: none)
    int iOffsetScale = 0;          // the offset times this, 16 bit (0: the offset itself, one byte)

    LargeSensorBinOffset aBinOffsets[4];   // the hardware bins with offsets
    // The per-channel analog gains (iThreshold unset: the gain law above).
    LargeSensorChannelGain channelGain = {};
    int iCoolerLowestCode = -1;            // the cooler's lowest drive code (-1: the cooled layer's)

    // ---- Capture ----------------------------------------------------------------
    CaptureProfile capture;                // the capture engine's rules for the family
    LongExposureTimeline longExposure;     // the family's long-exposure sequence
    // Long-exposure threshold of the editions without the DDR buffer, us
    // (the others: above iLongExpDdrUs - 1), and on a USB 2 host.
    unsigned long long ullLongExpUs = 0;
    unsigned long long ullLongExpUsb2Us = 0;
    unsigned long long ullLongExpDdrUs = 0;
};


#define EKR_REQUIRE_LS_FIELD(rec, field)                                                                       \
    if ((rec).field == kUnset)                                                                                 \
        RequiredRecordFieldIsUnset(#field);

constexpr bool CheckLargeSensorMode(const LargeSensorMode& m, bool bRegsNeeded = true, bool bShr = true,
                                    bool bLvds = true)
{
    if (bRegsNeeded && m.regs.iCount == 0)
        RequiredRecordFieldIsUnset("aModes[].regs");
    EKR_REQUIRE_LS_FIELD(m, iPkgMin)
    if (bLvds) // the LVDS lanes the mode switch sets (not by the channel-gain families)
        EKR_REQUIRE_LS_FIELD(m, iLvdsChannel)
    EKR_REQUIRE_LS_FIELD(m, iSensorBin)
    EKR_REQUIRE_LS_FIELD(m, iVmaxExtra)
    EKR_REQUIRE_LS_FIELD(m, iHblkAdd)
    EKR_REQUIRE_LS_FIELD(m, iVblk)
    if (bShr) { // the SHR shutter's start correction
        EKR_REQUIRE_LS_FIELD(m, iStartCorrection)
        EKR_REQUIRE_LS_FIELD(m, iStartCorrectionBin3)
    }
    EKR_REQUIRE_LS_FIELD(m, iExtraLines)
    return true;
}

// True for a complete record; in a constant expression an incomplete record
// fails the build at its first unset field.
constexpr bool CheckLargeSensorFamily(const LargeSensorFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    const bool shr = f.ssh1.iShutterExtra == kUnset;
    const bool channelGain = f.channelGain.iThreshold != kUnset;
    if (f.bOneReadout) {
        CheckLargeSensorMode(f.aModes[LS_MODE_NORMAL], false, shr);
    } else if (channelGain) {
        // The normal and hardware-bin-3 modes, and high speed where the sensor has it.
        for (int i : {static_cast<int>(LS_MODE_NORMAL), static_cast<int>(LS_MODE_BIN3),
                      static_cast<int>(LS_MODE_HIGH_SPEED)}) {
            const LargeSensorMode& m = f.aModes[i];
            if (i == LS_MODE_HIGH_SPEED && m.regs.iCount == 0)
                continue;
            CheckLargeSensorMode(m, true, shr, false);
            EKR_REQUIRE_LS_FIELD(m, iRunValue)
        }
        EKR_REQUIRE_LS_FIELD(f, channelGain.iThresholdHardBin3)
        EKR_REQUIRE_LS_FIELD(f, channelGain.iCodeFull)
        EKR_REQUIRE_LS_FIELD(f, channelGain.iDigitalUnity)
        EKR_REQUIRE_LS_FIELD(f, channelGain.iDigitalMax)
        EKR_REQUIRE_LS_FIELD(f, channelGain.iWindowRowsAdd)
        if (f.channelGain.usRedReg == 0 || f.channelGain.usGreenReg == 0 || f.channelGain.usBlueReg == 0)
            RequiredRecordFieldIsUnset("channelGain registers");
    } else {
        for (const LargeSensorMode& m : f.aModes)
            CheckLargeSensorMode(m, true, shr);
    }
    EKR_REQUIRE_LS_FIELD(f, iSensorClkKHz)
    EKR_REQUIRE_LS_FIELD(f, iUsb3Rate)
    EKR_REQUIRE_LS_FIELD(f, iUsb2Rate)
    EKR_REQUIRE_LS_FIELD(f, iStreamRunValue)
    EKR_REQUIRE_LS_FIELD(f, iStreamStopValue)
    EKR_REQUIRE_LS_FIELD(f, iStreamPauseMs)
    EKR_REQUIRE_LS_FIELD(f, iStreamStartValue)
    if (f.ssh1.iShutterExtra == kUnset) {
        EKR_REQUIRE_LS_FIELD(f, iShrMin)
        EKR_REQUIRE_LS_FIELD(f, iShrTopMargin)
        EKR_REQUIRE_LS_FIELD(f, iLongFrameAdd)
        EKR_REQUIRE_LS_FIELD(f, iTrigExpLines)
    } else {
        EKR_REQUIRE_LS_FIELD(f, ssh1.iSsh1Min)
        EKR_REQUIRE_LS_FIELD(f, ssh1.iLongAdd)
        EKR_REQUIRE_LS_FIELD(f, ssh1.iLongSsh1)
        EKR_REQUIRE_LS_FIELD(f, ssh1.iExpLinesLess)
    }
    if (!channelGain) {
        EKR_REQUIRE_LS_FIELD(f, gain.iAnalogMax)
        if (f.gain.iDigitalStepsMax != 0)
            EKR_REQUIRE_LS_FIELD(f, gain.iDigitalStep)
        EKR_REQUIRE_LS_FIELD(f, gain.iDigitalStepsMax)
        EKR_REQUIRE_LS_FIELD(f, gain.iCodeFull)
    }
    if (f.capture.iXferBlock <= 0)
        RequiredRecordFieldIsUnset("capture");
    if (f.longExposure.uTickMs == 0)
        RequiredRecordFieldIsUnset("longExposure");
    if (f.ullLongExpUs == 0 || f.ullLongExpUsb2Us == 0 || f.ullLongExpDdrUs == 0)
        RequiredRecordFieldIsUnset("ullLongExpUs");
    return true;
}

#endif // EKR_LARGESENSORFAMILY_H
