// Family 829: a 4072 x 3040 colour camera behind the older FPGA without frame
// buffer, in one edition. Its sensor speaks the register map of family 843's
// (models/largesensor/families/Family843Data.h): the ADC mode in 0x03..0x05 and
// 0xB6, the shutter row (SHR) in 0x0B/0x0C, the gain code and its 6 dB digital
// steps in 0x09/0x0A and 0x11 by that family's gain law, the black level in
// 0x45; the camera takes those rules from 843's record rather than repeating
// them. The FPGA is the timing master: it holds frame length (VMAX) and line
// length (HMAX), cuts the window out of each line and frame (its blanking is
// the window's start plus a fixed offset), and its control register is written
// whole from the camera's own copy (Family829.cpp).
//
// Header only (see OlderFpgaFamily.h): the library's class (Family829.cpp)
// and the simulator's camera read the same constants.
#ifndef EKR_FAMILY829DATA_H
#define EKR_FAMILY829DATA_H

#include <climits>

#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "largesensor/families/Family843Data.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family829 {

// The sensor's register map, shutter-row rules (lowest row, margin below the
// frame length, lines added to a stretched frame) and gain law: family 843's.
inline constexpr const LargeSensorFamily& kSensor = family843::kFamily;

// The ADC modes, written inside the FPGA's hold when the read-out changes:
// 10 bit for high-speed 8-bit output, 12 bit otherwise.
inline constexpr REG_ENTRY kAdc10[] = {{0x03, 0x00}, {0x04, 0x00}, {0x05, 0x01}, {0xB6, 0x47}};
inline constexpr REG_ENTRY kAdc12[] = {{0x03, 0x00}, {0x04, 0x00}, {0x05, 0x07}, {0xB6, 0x47}};

// Start-up table, written entry by entry by InitCamera (92 entries, pauses
// included): the sensor's reset and clock set-up, its fixed registers, then
// tuning blocks of which only the single rows at 0x313, 0x366, 0x371, 0x617,
// 0x650, 0x65C and the rows 0x700 / 0x701 (0x19) are placed for certain; the
// rows of the blocks 0x210..0x223, 0x528..0x534 and 0x57A..0x582 are
// placeholders at ascending addresses of their blocks (seven each) and the
// values of all tuning rows but 0x700 / 0x701 are placeholders too, until
// the sensor's own rows replace them; the table closes with the standby
// release and the streaming set-up.
inline constexpr REG_ENTRY kStartup[] = {
    // reset, clock set-up
    {0x00, 0x02}, {REG_PAUSE, 2}, {0x00, 0x00}, {REG_PAUSE, 10}, {0x01, 0x03},
    // fixed registers
    {0x06, 0x00}, {0x07, 0x00}, {0x08, 0x00}, {0x12, 0x00}, {0x1A, 0x00},
    {0x26, 0x74}, {0x27, 0x74}, {0x28, 0x74}, {0x45, 0x00},
    {0x4D, 0x10}, {0x54, 0x04}, {0x57, 0x24}, {0x7E, 0x20}, {0x7F, 0x01},
    {0x80, 0x00}, {0x81, 0x00}, {0x82, 0x00}, {0x83, 0x00}, {0x84, 0x00}, {0x85, 0x00}, {0x86, 0x00}, {0x87, 0x00},
    {0x95, 0x00}, {0x96, 0x00}, {0x97, 0x00}, {0x98, 0x00}, {0x99, 0x00}, {0x9A, 0x00}, {0x9B, 0x00}, {0x9C, 0x00},
    {0xB7, 0x00}, {0xB8, 0x00}, {0xB9, 0x00}, {0xBA, 0x00}, {0xBB, 0x00}, {0xBC, 0x00}, {0xBD, 0x00}, {0xBE, 0x00},
    {0xBF, 0x00}, {0xC0, 0x00}, {0xC1, 0x00}, {0xC2, 0x00}, {0xC3, 0x00}, {0xC4, 0x00}, {0xC5, 0x00}, {0xC6, 0x00},
    {0xC7, 0x00}, {0xC8, 0x00}, {0xC9, 0x00}, {0xCA, 0x00}, {0xCB, 0x00}, {0xCC, 0x00},
    {0xCE, 0x0E},
    // tuning blocks
    RegPlaceholder(0x210), RegPlaceholder(0x213), RegPlaceholder(0x216), RegPlaceholder(0x219),
    RegPlaceholder(0x21C), RegPlaceholder(0x220), RegPlaceholder(0x223),
    RegPlaceholder(0x313), RegPlaceholder(0x366), RegPlaceholder(0x371),
    RegPlaceholder(0x528), RegPlaceholder(0x52A), RegPlaceholder(0x52C), RegPlaceholder(0x52E),
    RegPlaceholder(0x530), RegPlaceholder(0x532), RegPlaceholder(0x534),
    RegPlaceholder(0x57A), RegPlaceholder(0x57B), RegPlaceholder(0x57C), RegPlaceholder(0x57E),
    RegPlaceholder(0x580), RegPlaceholder(0x581), RegPlaceholder(0x582),
    RegPlaceholder(0x617), RegPlaceholder(0x650), RegPlaceholder(0x65C),
    {0x700, 0x19}, {0x701, 0x19},
    // standby released, streaming set up
    {REG_PAUSE, 2}, {0x00, 0x00}, {REG_PAUSE, 10}, {0x01, 0x11}, {0x02, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 92);

// ---- The FPGA's window and frame -------------------------------------------------

// The frame length of an exposure within one frame, lines, whatever the window.
inline constexpr int kVmaxBase = 3083;
// The blanking the FPGA applies to a window starting at the sensor's corner
// (the start adds to it): columns and lines.
inline constexpr int kHblkAtCorner = 96;
inline constexpr int kVblkAtCorner = 22;

// ---- The FPGA's control register, as the camera composes it ------------------------

inline constexpr unsigned char kCtrlAtInit = 0x30;  // stopped (bit 4) with bit 5 set
inline constexpr unsigned char kCtrlRunBit = 0x01;  // set in the copy once InitCamera wrote kCtrlAtInit
inline constexpr unsigned char kCtrlStopBit = 0x10;
inline constexpr unsigned char kCtrlLaneBits = 0x06; // cleared by every ADC mode
inline constexpr unsigned char kCtrlLongBits = 0xC0; // trigger and wait mode, while the long-exposure mode holds

// ---- Sensor registers beside 843's map -----------------------------------------------

inline constexpr unsigned short kStandbyReg = 0x00;   // 1 standby, 0 operating
inline constexpr unsigned short kStreamReg = 0x01;    // kStreamValue when streaming starts
inline constexpr unsigned char kStreamValue = 0x11;
inline constexpr unsigned int kStreamPauseMs = 20;    // after the standby release
// Written 1 when a long exposure's wait ends before its time (a stop or a new
// exposure).
inline constexpr unsigned short kLongEndedEarlyReg = 0x02;

// Exposure start correction, sensor clocks: high-speed 8-bit read-out, else.
inline constexpr int kStartCorrectionHighSpeed8 = 149;
inline constexpr int kStartCorrection = 201;

// ---- The ADC trims that follow the gain code ---------------------------------------

inline constexpr unsigned short kTrimReg1 = 0x352; // 16 bit, low byte first
inline constexpr unsigned short kTrimReg2 = 0x356;

struct Trims {
    int iCodeMax; // the row serves analog codes up to this
    int iTrim1, iTrim2;
};

// The high-speed 8-bit read-out's trims by analog code. The codes between the
// published ranges (327, 1025, 1325, 1687) take the range just below them.
inline constexpr Trims kHighSpeed8Trims[] = {
    {327, 30, 29}, {1025, 32, 31}, {1325, 37, 36}, {1687, 39, 38}, {1867, 43, 42}, {INT_MAX, 47, 46},
};
// Every other read-out (12-bit ADC).
inline constexpr Trims kFullPrecisionTrims = {INT_MAX, 60, 59};

constexpr Trims TrimsOf(int code, bool highSpeed8)
{
    if (!highSpeed8)
        return kFullPrecisionTrims;
    for (const Trims& t : kHighSpeed8Trims)
        if (code <= t.iCodeMax)
            return t;
    return kHighSpeed8Trims[sizeof kHighSpeed8Trims / sizeof kHighSpeed8Trims[0] - 1];
}

// ---- The family -------------------------------------------------------------------------

// The capture thread's steps of the long exposure (LongExposureAction::Hook).
inline constexpr int kStepEndedEarly = 1; // sensor kLongEndedEarlyReg = 1 when the wait ended early
inline constexpr LongExposureAction kLongClosing[] = {{-1, LongExposureAction::Hook, kStepEndedEarly}};

inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "829",
    .startup = kStartup,
    .afterStartup = {},
    .afterClock = {},
    // The sensor clock starts once the FPGA is set up.
    .bClockAfterFpga = true,
    // Start-up ends with the clock, the read-out mode, gain and exposure: no
    // line length (the region's comes next) and no stop of the stream.
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_NONE, .bStreamLeftAsProgrammed = true},
    .aModes = {
        // OF_MODE_NORMAL: 12-bit ADC at 20 MHz
        {.iClockKHz = 20000, .iPkgMin = 180, .iHblk = kHblkAtCorner, .iVblk = kVblkAtCorner, .iFpgaFormat8 = 0x01,
         .table = kAdc12},
        // OF_MODE_HIGH_SPEED: 10-bit ADC for 8-bit output, the same clock
        {.iClockKHz = 20000, .iPkgMin = 150, .iHblk = kHblkAtCorner, .iVblk = kVblkAtCorner, .iFpgaFormat8 = 0x00,
         .table = kAdc10},
        // OF_MODE_HARDWARE_BIN: none, the sensor does not bin
        {},
    },
    // Of the scheme's registers the sensor has the standby register and the
    // offset; the window is the FPGA's, the shutter and gain 843's.
    .regs = {.usStandby = kStandbyReg, .usHold = kOfNoRegister, .usPrecision = kOfNoRegister,
             .usReadoutMode = kOfNoRegister, .usSpeed = kOfNoRegister, .usOffset = kSensor.usOffsetReg,
             .usGain = kSensor.usGainReg, .usSsh1 = kOfNoRegister, .usStartRow = kOfNoRegister,
             .usRows = kOfNoRegister, .usStartColumn = kOfNoRegister, .usColumns = kOfNoRegister,
             .usOutputFormat = kOfNoRegister},
    // (The gain is 843's law: Family829.cpp.)
    .gain = {},
    .iUsb3Rate = 380000,
    .iUsb2Rate = 43272,
    .iLineExtraLines = 43,
    .ullLongExpUs = 1000000,
    .capture = [] {
        CaptureProfile p = kOlderFpgaCaptureProfile;
        p.uResetPauseMs = 20;
        p.uXferWaitCapMs = 100;
        p.uLongXferWaitMs = 200;
        return p;
    }(),
    .longExposure = [] {
        LongExposureTimeline t = kOlderFpgaLongExposure;
        t.pClosing = kLongClosing;
        t.iClosingCount = 1;
        return t;
    }(),
    .bOwnShutter = true,
    .bOffsetOneByte = true,
};
static_assert(CheckOlderFpgaFamily(kFamily));
static_assert(!OlderFpgaHasHardwareBin(kFamily));

inline constexpr CameraRecord kMC = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.pszClass = "CCameraS829MC";
    r.pszName = "KPL EKR829MC";
    r.pszShortName = "EKR829MC";
    r.bColor = true;
    r.bST4Port = true;
    r.iMaxWidth = 4072;
    r.iMaxHeight = 3040;
    r.dPixelSize = 1.85;
    SetRecordBins(r, {1, 2, 3, 4});
    r.fElecPerADU = 7.92f;
    r.iGainMax = 450;
    r.iGainDefault = 200;
    r.iAutoGainMax = 225;
    r.iOffsetMax = 80;
    r.iOffsetDefault = 8;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 179;
    r.iOffsetUnityGain = 27;
    r.iHighGain = 240;
    r.iOffsetHighGain = 90;
    r.usPkg = 180;
    // No sensor binning and no thermometer of its own to offer.
    r.bCtrlTemperature = false;
    r.bCtrlHardwareBin = false;
    r.bCanHardwareBin = false;
    return r;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC};

} // namespace family829

#endif // EKR_FAMILY829DATA_H
