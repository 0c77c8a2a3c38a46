// The family record of the older-FPGA layer: what one family of cameras with
// a Sony-register sensor behind the older register-mapped FPGA (no DDR frame
// buffer) brings to COlderFpgaCamera.
//
// The older FPGA is programmed in whole bytes: its control register takes
// 0 (reset), 0x30 (stopped), 0x21 (running), 0x31 (stopped after streaming),
// 0xE1 / 0xF1 (running / stopped in long-exposure mode, the FPGA waiting for
// the trigger signal); its format register 0x11 (16-bit output), 0x01 (8-bit
// output of full-precision data) or 0x00 (high-speed 8-bit output); its
// blanking bytes, frame size, frame length (VMAX) and line length (HMAX) are
// written under its hold register. The sensor takes its window start under
// its own hold register and its window size inside the FPGA's hold.
//
// Read-out modes (OF_MODE_*): the full-precision read-out, the high-speed
// read-out for 8-bit output, and the sensor's 2 x 2 binning (hardware bin 2;
// a family without it leaves that mode unset). Each has its own sensor clock,
// with the clock's speed bits in the speed register, and its shortest line;
// the hardware bin also its blanking and read-out-mode value. A sensor that
// takes a whole register table per mode gets it with every window.
//
// Timing: the line length is the length at which one frame of h lines plus
// iLineExtraLines uses the whole USB budget at full bandwidth, at least the
// mode's shortest line, stretched by 100 / bandwidth percent; the frame time
// is (h + iFrameExtraLines) lines plus the sensor's constant term; an
// exposure shorter than that is a start line (SSH1) in a frame of
// h + iVmaxExtraLines lines, a longer one a frame of its own lines plus
// iLongVmaxExtraLines, starting at iLongSsh1.
//
// Records are written with designated initialisers; defaults are neutral and
// values without a neutral choice start unset, which CheckOlderFpgaFamily
// turns into a build error naming the field.
//
// Header only and free of library dependencies: the simulator builds its
// simulated cameras from the same records.
#ifndef EKR_OLDERFPGAFAMILY_H
#define EKR_OLDERFPGAFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"
#include "common/StartUpEnd.h"

// A start line without lower bound (iSsh1Min).
inline constexpr int kNoSsh1Floor = INT_MIN + 1;
// A register the family's sensor does not have (OlderFpgaRegisters).
inline constexpr unsigned short kOfNoRegister = 0xFFFF;
// A family without long-exposure mode (ullLongExpUs): every exposure runs in
// the normal mode.
inline constexpr unsigned long long kOfNoLongExposure = ~0ULL;

enum OlderFpgaModeIndex {
    OF_MODE_NORMAL = 0,       // full precision (12-bit ADC), 8- or 16-bit output
    OF_MODE_HIGH_SPEED = 1,   // high-speed read-out, 8-bit output only
    OF_MODE_HARDWARE_BIN = 2, // the sensor bins 2 x 2
    OF_MODE_COUNT = 3
};

struct OlderFpgaMode {
    int iClockKHz = kUnset;     // sensor clock
    int iSpeedBits = kUnset;    // bits 1..0 of the speed register at this clock
    int iPkgMin = kUnset;       // shortest line length, sensor clocks
    int iHblk = kUnset;         // FPGA horizontal blanking byte
    int iVblk = kUnset;         // FPGA vertical blanking byte
    int iReadoutMode = kUnset;  // read-out-mode register value
    int iPrecision = kUnset;    // full-precision register value
    int iOutputFormat = kUnset; // sensor output-format register value
    int iFpgaFormat8 = kUnset;  // FPGA format byte for 8-bit output (16-bit: kFpgaFormat16)
    RegList table = RegList();  // the sensor's table of the mode, written with every window (empty: none)
};

// The sensor registers of the scheme (8-bit registers at 16-bit addresses;
// multi-byte values low byte first). A register the sensor lacks is
// kOfNoRegister: nothing is written there.
struct OlderFpgaRegisters {
    unsigned short usStandby = 0x3000;     // 1 standby, 0 operating
    unsigned short usHold = 0x3001;        // register hold around multi-register updates
    unsigned short usPrecision = 0x3005;   // the mode's iPrecision (written after the output format)
    unsigned short usReadoutMode = 0x3006;
    unsigned short usSpeed = 0x3009;       // bits 1..0 speed, bit 4 conversion gain
    unsigned short usOffset = 0x300A;      // 16 bit
    unsigned short usGain = 0x3014;
    unsigned short usSsh1 = 0x3020;        // 24 bit
    unsigned short usStartRow = 0x3038;    // 16 bit
    unsigned short usRows = 0x303A;        // 16 bit
    unsigned short usStartColumn = 0x303C; // 16 bit
    unsigned short usColumns = 0x303E;     // 16 bit
    unsigned short usOutputFormat = 0x3044;
};

// An on-chip thermometer: latched by 1 in its latch register (inside the
// sensor's hold), read as ten bits (the low eight, then the high two in bits
// 1..0), released by 0. Degrees Celsius = dOffsetC - dPerCount x raw; a raw
// 0 (also a failed read) is no reading, reported as 0.
struct OlderFpgaThermometer {
    unsigned short usLatch;
    unsigned short usLow;
    unsigned short usHigh;
    double dOffsetC;
    double dPerCount;
};

// Boards on which the sensor times the frames (the FPGA only frames the
// window): the sensor's frame length (24 bit) and line length (16 bit)
// registers, written inside the sensor's hold, its master-start register
// (0 runs, as the standby register's 0), the clock its line length counts in
// whatever the sensor clock, the slowest clock (taken for exposures from
// ullSlowFromUs on; its speed bits and shortest line), and the FPGA's output
// register with its values. On these boards FPGA register 0x01 is that
// output register, not the update hold: nothing is written there as a hold.
struct OlderFpgaSensorTiming {
    unsigned short usVmax;
    unsigned short usHmax;
    unsigned short usMasterStart;
    int iLineClockKHz;
    int iSlowClockKHz;
    int iSlowSpeedBits;
    int iSlowPkgMin;
    unsigned long long ullSlowFromUs;
    unsigned short usFpgaOutput;
    unsigned char ucOutput16;      // 16-bit output
    unsigned char ucOutput8;       // 8-bit output of full-precision data
    unsigned char ucOutputHighSpeed; // high-speed 8-bit output
    unsigned char ucFormat16;      // the FPGA format byte of 16-bit output (8-bit: the mode's)
};

struct OlderFpgaGainLaw {
    // Above this gain the conversion-gain bit is set and the code counts from
    // it (kUnset: a sensor without the switch).
    int iSwitchAbove = kUnset;
    unsigned char ucSwitchBit = 0;  // the bit in the speed register
    unsigned char ucSwitchClear = 0; // bits cleared in the speed register at or below the switch
    int iDivisor = 1;               // code = gain / this
    bool bTwoBytes = false;         // the code is 16 bit (low, high byte)
    bool bUnderHold = false;        // written inside the sensor hold
};

struct OlderFpgaFamily {
    const char* pszName = nullptr; // "813"

    RegList startup;      // written by InitCamera, pauses included
    RegList afterStartup; // fixed writes after the table
    // Fixed writes after the FPGA's reset pause (after the sensor clock's
    // start, where that comes first).
    RegList afterClock;
    // The sensor clock starts once the FPGA is set up, not right after its reset.
    bool bClockAfterFpga = false;
    // The blanking bytes (the normal mode's) are written once, by InitCamera,
    // not with every window.
    bool bBlankingAtInit = false;
    // Bytes of each blanking register written (1: its low byte alone).
    int iBlankingBytes = 1;
    // The mode's table and the window size are written inside the sensor's hold.
    bool bWindowUnderHold = false;
    // The window size goes to the sensor height first (else width first).
    bool bWindowRowsFirst = false;
    // Cam_SetResolution's log line gives the window's start and size in
    // sensor pixels (else it only says that the window is set).
    bool bWindowInResolutionLog = false;
    // The offset is written inside the sensor's hold.
    bool bOffsetUnderHold = false;
    // How InitCamera ends, once the FPGA is set up.
    StartUpEnd startUpEnd{};
    OlderFpgaMode aModes[OF_MODE_COUNT];
    OlderFpgaRegisters regs;
    OlderFpgaGainLaw gain;
    // The sensor's own thermometer, read by GetSensorTempInside (null: none;
    // the Temperature control reads the board's thermometer either way).
    const OlderFpgaThermometer* pThermometer = nullptr;

    // ---- Link ---------------------------------------------------------------------
    int iUsb3Rate = kUnset;   // bytes per ms at 100 % on a USB 3 host
    int iUsb2Rate = kUnset;   // the same on a USB 2 host

    // ---- Timing -------------------------------------------------------------------
    int iLineExtraLines = kUnset;  // line length: h + this lines per frame at full bandwidth
    int iFrameExtraLines = kUnset; // frame time: h + this lines
    int iVmaxExtraLines = kUnset;  // frame length of exposures within the frame
    int iSsh1Min = kUnset;         // lowest start line (kNoSsh1Floor: none)
    // The start line lies at least this many lines below the frame length, and
    // the exposure's lines count the frame length less the start line less this.
    int iSsh1BelowVmax = 2;
    int iLongVmaxExtraLines = 1;   // frame length of an exposure longer than the frame: its lines + this
    int iLongSsh1 = 0;             // the start line of such an exposure
    // The sensor's constant term, us: added to the frame time, taken from the
    // exposure before it is counted in lines (single precision).
    float fConstantUs = 0.0f;
    unsigned int uVmaxMax = 0xFFFFFF;

    // The highest frame rate is kept for exposures above this, us.
    unsigned long long ullMaxFpsExposureUs = 99999;
    // The highest data rate counts bytes (else pixels) per second.
    bool bMaxRateInBytes = false;

    // Where the sensor's 2 x 2 binned pixels lie against the unbinned ones
    // (the core's hardware-bin offset table at bin 2): columns and rows of
    // even and odd pixels. All 0: no entry.
    signed char acBin2Offsets[4] = {};

    // ---- Long exposure --------------------------------------------------------------
    unsigned long long ullLongExpUs = 0; // exposures from this one are timed on the host
    bool bLowPowerInLongMode = false;    // the FPGA's low power while the mode holds
    bool bLongModeLogged = true;         // SetExp logs entering and leaving the mode
    bool bClockOnLongModeExit = true;    // leaving the mode sets the sensor clock again (SetCMOSClk)

    // ---- Capture ----------------------------------------------------------------
    CaptureProfile capture;              // the capture engine's rules for the family
    LongExposureTimeline longExposure;   // the family's long-exposure sequence

    // ---- What a family's own template takes over -----------------------------------
    // The start line counts from h + this (kUnset: iFrameExtraLines).
    int iSsh1ExtraLines = kUnset;
    // The family's template computes frame length and shutter itself (the
    // start-line fields above stay unset).
    bool bOwnShutter = false;
    // The offset register takes one byte (else 16 bit, its high byte next).
    bool bOffsetOneByte = false;
    // The sensor times the frames (null: the FPGA does, the scheme above).
    const OlderFpgaSensorTiming* pSensorTiming = nullptr;
};

// FPGA control and format bytes of the scheme.
inline constexpr unsigned char kOlderCtrlReset = 0x00;
inline constexpr unsigned char kOlderCtrlStopped = 0x30;
inline constexpr unsigned char kOlderCtrlRun = 0x21;
inline constexpr unsigned char kOlderCtrlRunStopped = 0x31;
inline constexpr unsigned char kOlderCtrlLongRun = 0xE1;
inline constexpr unsigned char kOlderCtrlLongStopped = 0xF1;
inline constexpr unsigned char kOlderFpgaFormat16 = 0x11;
// FPGA registers the scheme writes as single bytes.
inline constexpr unsigned short kOlderFpgaHblk = 0x02;
inline constexpr unsigned short kOlderFpgaVblk = 0x06;

// The capture rules of the older FPGA cameras: those of the FPGA cameras,
// with a device reset at the sixth empty read in a row, no frames in the
// trigger camera modes (their trigger thread ends at once) and the wait for a
// long exposure's frame logged as the exposure begins. A family starts from
// these and changes what differs.
inline constexpr CaptureProfile kOlderFpgaCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.iEmptyReadsReset = 6;
    p.bTriggerReadout = false;
    p.bLogLongFrameWait = true;
    return p;
}();

// The long exposure of the older FPGA cameras, timed on the host between the
// rise and the fall of the FPGA's trigger signal: exposures up to 1000999 us
// in one pause of their whole milliseconds, longer ones in at most
// exposure / 200 ms passes of 200 ms, ended early by a stop or a new
// exposure. A family adds its sensor writes around it.
inline constexpr LongExposureTimeline kOlderFpgaLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 200,
    .iLeadMs = 0,
    .iPresencePasses = 5, // once a second
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = nullptr,
    .iClosingCount = 0,
    .bCountedPasses = true,
};

// Whether the family's sensor bins 2 x 2 (its hardware-bin mode is set).
constexpr bool OlderFpgaHasHardwareBin(const OlderFpgaFamily& f)
{
    return f.aModes[OF_MODE_HARDWARE_BIN].iClockKHz != kUnset;
}

#define EKR_REQUIRE_OF_FIELD(rec, field)                                                                       \
    if ((rec).field == kUnset)                                                                                 \
        RequiredRecordFieldIsUnset(#field);

// A mode's fields: those of the registers and blanking the family writes.
constexpr bool CheckOlderFpgaMode(const OlderFpgaFamily& f, const OlderFpgaMode& m, bool blanking)
{
    EKR_REQUIRE_OF_FIELD(m, iClockKHz)
    if (f.regs.usSpeed != kOfNoRegister) {
        EKR_REQUIRE_OF_FIELD(m, iSpeedBits)
    }
    EKR_REQUIRE_OF_FIELD(m, iPkgMin)
    if (blanking) {
        EKR_REQUIRE_OF_FIELD(m, iHblk)
        EKR_REQUIRE_OF_FIELD(m, iVblk)
    }
    if (f.regs.usReadoutMode != kOfNoRegister) {
        EKR_REQUIRE_OF_FIELD(m, iReadoutMode)
    }
    if (f.regs.usPrecision != kOfNoRegister) {
        EKR_REQUIRE_OF_FIELD(m, iPrecision)
    }
    if (f.regs.usOutputFormat != kOfNoRegister) {
        EKR_REQUIRE_OF_FIELD(m, iOutputFormat)
    }
    EKR_REQUIRE_OF_FIELD(m, iFpgaFormat8)
    return true;
}

// True for a complete record; in a constant expression an incomplete record
// fails the build at its first unset field.
constexpr bool CheckOlderFpgaFamily(const OlderFpgaFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    // The normal mode's blanking is always written; the others' only with
    // each window.
    CheckOlderFpgaMode(f, f.aModes[OF_MODE_NORMAL], true);
    CheckOlderFpgaMode(f, f.aModes[OF_MODE_HIGH_SPEED], !f.bBlankingAtInit);
    if (OlderFpgaHasHardwareBin(f))
        CheckOlderFpgaMode(f, f.aModes[OF_MODE_HARDWARE_BIN], !f.bBlankingAtInit);
    EKR_REQUIRE_OF_FIELD(f, iUsb3Rate)
    EKR_REQUIRE_OF_FIELD(f, iUsb2Rate)
    EKR_REQUIRE_OF_FIELD(f, iLineExtraLines)
    if (!f.bOwnShutter) {
        EKR_REQUIRE_OF_FIELD(f, iFrameExtraLines)
        EKR_REQUIRE_OF_FIELD(f, iVmaxExtraLines)
        EKR_REQUIRE_OF_FIELD(f, iSsh1Min)
    }
    if (f.ullLongExpUs == 0)
        RequiredRecordFieldIsUnset("ullLongExpUs");
    if (f.capture.iXferBlock <= 0)
        RequiredRecordFieldIsUnset("capture");
    if (f.longExposure.uTickMs == 0)
        RequiredRecordFieldIsUnset("longExposure");
    return true;
}

// The lowest clock of the family's modes (bandwidth changes are refused
// below it).
constexpr int OlderFpgaLowestClock(const OlderFpgaFamily& f)
{
    int lowest = f.aModes[0].iClockKHz;
    for (const OlderFpgaMode& m : f.aModes)
        lowest = m.iClockKHz != kUnset && m.iClockKHz < lowest ? m.iClockKHz : lowest;
    if (f.pSensorTiming != nullptr && f.pSensorTiming->iSlowClockKHz < lowest)
        lowest = f.pSensorTiming->iSlowClockKHz;
    return lowest;
}

#endif // EKR_OLDERFPGAFAMILY_H
