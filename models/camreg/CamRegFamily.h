// The family record of the camera-register skeleton (CCamRegCamera): a
// sensor whose 16-bit registers the USB controller writes one control
// transfer each, behind an FPGA that the skeleton programs with whole bytes.
//
// What a family of the skeleton is made of, as data:
//   - the start-up table and four read-out modes (12-bit, 10-bit high speed,
//     2x2 and 3x3 sensor binning), each a register table with the FPGA
//     values and shortest line lengths that go with it;
//   - the sleep and wake sequences (the sensor sleeps whenever it does not
//     stream);
//   - the registers of gain, offset, shutter line and row window, the gain
//     law's constants, the FPGA start column offset and the blank lines of a
//     frame;
//   - two clock groups: editions with the DDR frame buffer run the sensor on
//     one clock, the others on another, and the shortest line lengths follow
//     the clock;
//   - the host-dependent values (USB budget, long-exposure threshold).
//
// Written with designated initialisers; the defaults are neutral, the values
// without a neutral choice start unset and CheckCamRegFamily names the first
// one a family leaves unset.
//
// Header only and free of library dependencies: the simulator builds its
// cameras from the same records.
#ifndef EKR_CAMREGFAMILY_H
#define EKR_CAMREGFAMILY_H

#include "common/CameraRecord.h"
#include "common/RegEntry.h"

// A camera register no family uses as a named register.
inline constexpr unsigned short kUnsetCamReg = 0xFFFF;

// Read-out modes, in the order of CamRegFamily::aModes.
enum CAMREG_MODE {
    CR_MODE_12BIT,  // full resolution, 12-bit ADC (the start-up mode)
    CR_MODE_10BIT,  // full resolution, 10-bit ADC (high speed, 8-bit output only)
    CR_MODE_BIN2,   // the sensor bins 2x2 (hardware bin 2, and 4 with a software 2x2 after it)
    CR_MODE_BIN3,   // the sensor bins 3x3
    CR_MODE_COUNT,
    CR_MODE_NONE = -1 // no mode: a hardware bin the sensor has none for
};

// Clock groups: the editions with the DDR frame buffer and the others.
enum CAMREG_CLOCK_GROUP { CR_CLOCK_DDR, CR_CLOCK_PLAIN, CR_CLOCK_COUNT };

// Which host the camera is plugged into.
enum CAMREG_HOST { CR_HOST_USB3, CR_HOST_USB2, CR_HOST_COUNT };

struct CamRegMode {
    const char* pszName = nullptr;   // for messages
    RegList table;                   // written entry by entry (no pauses)
    const char* pszLog = nullptr;    // the debug line InitSensorBinning writes
    int iVblk = kUnset;              // FPGA vertical blanking (low byte) of the mode
    bool bFormat12Bit = false;       // FPGA format bit 0: the 12-bit read-out
    bool bFormat16Out = false;       // FPGA format bit 4 follows the 16-bit output flag (else cleared)
    bool bBlankingFirst = false;     // blanking is written before the format byte (else after it)
    int aiPkgMin[CR_CLOCK_COUNT] = {kUnset, kUnset};   // shortest line, sensor clocks, 8-bit output
    int aiPkgMin16[CR_CLOCK_COUNT] = {kUnset, kUnset}; // ... 16-bit output
};

// A window register written as (sensor rows of the window + iAdd).
struct CamRegWindowReg {
    unsigned short usReg = kUnsetCamReg;
    int iAdd = 0;
};

// Offsets of the dark-frame and hot-pixel maps in hardware-bin mode: for a
// bin, signed column offsets (even, odd position) and row offsets.
struct CamRegHardBinOffset {
    int iBin = 0;
    signed char acColumn[2] = {0, 0};
    signed char acRow[2] = {0, 0};
};

struct CamRegGainLaw {
    int iStage = kUnset;       // gains up to this go into the first register, above into the second
    int iMax = kUnset;         // highest gain
    int iBase = kUnset;        // register value of no gain
    int iStepNum = kUnset;     // one gain unit is iStepNum / iStepDen register steps
    int iStepDen = kUnset;
    int iSecondMax = kUnset;   // the second register's highest value
};

struct CamRegFamily {
    const char* pszName = nullptr; // the family number, for messages

    // ---- Sensor tables ---------------------------------------------------------
    RegList startup;                       // InitCamera (pauses included)
    CamRegMode aModes[CR_MODE_COUNT];
    RegList wake, sleep;                   // the sensor's streaming and sleep states
    RegList wakeLongExp;                   // after the host-timed wait of a long exposure
    RegList sleepLongExpDdr;               // during it, with the DDR buffer in use...
    RegList sleepLongExpPlain;             // ...and without
    RegList longExpPrepPlain;              // before each long exposure without the DDR buffer

    // ---- Named camera registers -----------------------------------------------------
    unsigned short usModeReg = kUnsetCamReg;  // the sensor's state register
    unsigned short usModeRunning = 0;         // its value while the sensor streams
    unsigned short usGain1Reg = kUnsetCamReg;
    unsigned short usGain2Reg = kUnsetCamReg;
    unsigned short usOffsetReg = kUnsetCamReg;
    unsigned short usSSH1Reg = kUnsetCamReg;  // exposure start line
    unsigned short usRowStartReg = kUnsetCamReg;
    unsigned short usRowEndReg = kUnsetCamReg;
    int iRowStartAdd = kUnset;                // row start = iStartY + this
    int iRowEndAdd = kUnset;                  // row end = iStartY + sensor rows + this
    CamRegWindowReg aWindowRegs[4];           // read-out values of the window height, in write order

    CamRegGainLaw gain;

    // ---- FPGA and timing ----------------------------------------------------------------
    int iHblkAdd = kUnset;              // FPGA horizontal start = start column + this
    int iBlankLines = kUnset;           // a frame is rows + this lines long (VMAX)
    int aiClockKHz[CR_CLOCK_COUNT] = {kUnset, kUnset};
    int aiUsbRate[CR_HOST_COUNT] = {kUnset, kUnset};      // bytes per ms at 100 % bandwidth
    int aiLongExpUs[CR_HOST_COUNT] = {kUnset, kUnset};    // long-exposure threshold without DDR
    int iLongExpUsDdr = kUnset;                           // ... of the DDR editions on any host
    int iBoardTriggerAbove = kUnset;    // an FPGA board type above this keeps the trigger bit
    int iDdrTestAttempts = kUnset;      // DDR ready checks at start-up
    int iStartXAlign = kUnset;          // start column multiple (bin 3 uses iStartXAlignBin3)
    int iStartXAlignBin3 = kUnset;
    int iStartYAlign = kUnset;

    CamRegHardBinOffset aHardBinOffsets[3];
};

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckCamRegFamily(const CamRegFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    for (const CamRegMode& m : f.aModes) {
        if (m.table.iCount == 0)
            RequiredRecordFieldIsUnset("aModes.table");
        if (m.pszLog == nullptr)
            RequiredRecordFieldIsUnset("aModes.pszLog");
        EKR_REQUIRE_FIELD(m, iVblk, kUnset)
        for (int g = 0; g < CR_CLOCK_COUNT; g++) {
            EKR_REQUIRE_FIELD(m, aiPkgMin[g], kUnset)
            EKR_REQUIRE_FIELD(m, aiPkgMin16[g], kUnset)
        }
    }
    if (f.wake.iCount == 0 || f.sleep.iCount == 0 || f.wakeLongExp.iCount == 0 || f.sleepLongExpDdr.iCount == 0 ||
        f.sleepLongExpPlain.iCount == 0)
        RequiredRecordFieldIsUnset("sleep and wake sequences");
    EKR_REQUIRE_FIELD(f, usModeReg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usGain1Reg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usGain2Reg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usOffsetReg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usSSH1Reg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usRowStartReg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, usRowEndReg, kUnsetCamReg)
    EKR_REQUIRE_FIELD(f, iRowStartAdd, kUnset)
    EKR_REQUIRE_FIELD(f, iRowEndAdd, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iStage, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iMax, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iBase, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iStepNum, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iStepDen, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iSecondMax, kUnset)
    EKR_REQUIRE_FIELD(f, iHblkAdd, kUnset)
    EKR_REQUIRE_FIELD(f, iBlankLines, kUnset)
    for (int g = 0; g < CR_CLOCK_COUNT; g++)
        EKR_REQUIRE_FIELD(f, aiClockKHz[g], kUnset)
    for (int h = 0; h < CR_HOST_COUNT; h++) {
        EKR_REQUIRE_FIELD(f, aiUsbRate[h], kUnset)
        EKR_REQUIRE_FIELD(f, aiLongExpUs[h], kUnset)
    }
    EKR_REQUIRE_FIELD(f, iLongExpUsDdr, kUnset)
    EKR_REQUIRE_FIELD(f, iBoardTriggerAbove, kUnset)
    EKR_REQUIRE_FIELD(f, iDdrTestAttempts, kUnset)
    EKR_REQUIRE_FIELD(f, iStartXAlign, kUnset)
    EKR_REQUIRE_FIELD(f, iStartXAlignBin3, kUnset)
    EKR_REQUIRE_FIELD(f, iStartYAlign, kUnset)
    return true;
}

// The clock group of an edition.
constexpr CAMREG_CLOCK_GROUP ClockGroupOf(const CameraRecord& edition)
{
    return edition.bFrameBuffer ? CR_CLOCK_DDR : CR_CLOCK_PLAIN;
}

// The line length a camera starts with: the 12-bit mode's shortest line for
// 8-bit output in the edition's clock group.
constexpr int StartLineLength(const CamRegFamily& f, const CameraRecord& edition)
{
    return f.aModes[CR_MODE_12BIT].aiPkgMin[ClockGroupOf(edition)];
}

#endif // EKR_CAMREGFAMILY_H
