// Family 813: a 1304 x 976 colour camera with a 12-bit Sony-register sensor
// behind the older FPGA, sensor binning 2 x 2 and a high-speed 8-bit
// read-out, in two editions: the plain one and the cooled one.
//
// Header only (see OlderFpgaFamily.h): the library's classes (Family813.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY813DATA_H
#define EKR_FAMILY813DATA_H

#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family813 {

// Start-up table, written entry by entry by InitCamera (39 entries, the pause included).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {REG_PAUSE, 20}, {0x300E, 0x00}, {0x300F, 0x00}, {0x3012, 0x2C}, {0x3013, 0x01},
    {0x3016, 0x08}, {0x301D, 0xC2}, {0x3070, 0x02}, {0x3071, 0x01}, {0x309E, 0x22}, {0x30A5, 0xFB},
    {0x30A6, 0x02}, {0x30B3, 0xFF}, {0x30B4, 0x01}, {0x30B5, 0x42}, {0x30C2, 0x01}, {0x310F, 0x0F},
    {0x3110, 0x0E}, {0x3111, 0xE7}, {0x3112, 0x9C}, {0x3113, 0x83}, {0x3114, 0x10}, {0x3115, 0x42},
    {0x3128, 0x1E}, {0x3144, 0x07}, {0x31ED, 0x38}, {0x320C, 0xCF}, {0x324C, 0x40}, {0x324D, 0x03},
    {0x3261, 0xE0}, {0x3262, 0x02}, {0x326E, 0x2F}, {0x326F, 0x30}, {0x3270, 0x03}, {0x3298, 0x00},
    {0x329A, 0x12}, {0x329B, 0xE1}, {0x329C, 0x0C},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 39);

// After the table: the long-exposure register at its normal value, full-
// precision output, and the sensor's fixed settings.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x305C, 0x20}, {0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
    {0x3044, 0xE1}, {0x3005, 0x01}, {0x3036, 0x08}, {0x3007, 0x40},
};
// Once the sensor clock runs.
inline constexpr REG_ENTRY kAfterClock[] = {{0x3002, 0x01}, {0x3049, 0x00}};

// The long exposure: the sensor's register 0x305C lowered to 0x10 before the
// trigger signal rises and back to 0x20 before it falls.
inline constexpr LongExposureAction kLongBeforeRaise[] = {{-1, LongExposureAction::SensorWrite, 0x10, 0x305C}};
inline constexpr LongExposureAction kLongClosing[] = {{-1, LongExposureAction::SensorWrite, 0x20, 0x305C}};

inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "813",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .afterClock = kAfterClock,
    // Start-up ends with the clock, gain and exposure: no line length (the
    // region's comes next), and the sensor's standby register is left to the
    // streaming calls.
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_NONE, .bStreamLeftAsProgrammed = true},
    .aModes = {
        // OF_MODE_NORMAL: full precision at 18562 kHz
        {.iClockKHz = 18562, .iSpeedBits = 0x01, .iPkgMin = 292, .iHblk = 4, .iVblk = 9, .iReadoutMode = 0x00,
         .iPrecision = 1, .iOutputFormat = 0xE1, .iFpgaFormat8 = 0x01},
        // OF_MODE_HIGH_SPEED: 8-bit output at 37124 kHz
        {.iClockKHz = 37124, .iSpeedBits = 0x00, .iPkgMin = 249, .iHblk = 4, .iVblk = 9, .iReadoutMode = 0x00,
         .iPrecision = 0, .iOutputFormat = 0xE0, .iFpgaFormat8 = 0x00},
        // OF_MODE_HARDWARE_BIN: the sensor bins 2 x 2 at 9281 kHz
        {.iClockKHz = 9281, .iSpeedBits = 0x00, .iPkgMin = 145, .iHblk = 2, .iVblk = 5, .iReadoutMode = 0x22,
         .iPrecision = 0, .iOutputFormat = 0xE1, .iFpgaFormat8 = 0x01},
    },
    // The scheme's registers (OlderFpgaRegisters defaults).
    .regs = {},
    // Above gain 60 the conversion-gain switch (0x3009 bit 4) and the code
    // from 60; at or below it bits 7..4 cleared. 16 bit, under the hold.
    .gain = {.iSwitchAbove = 60, .ucSwitchBit = 0x10, .ucSwitchClear = 0xF0, .iDivisor = 1, .bTwoBytes = true,
             .bUnderHold = true},
    .iUsb3Rate = 190906,
    .iUsb2Rate = 43272,
    .iLineExtraLines = 18,
    .iFrameExtraLines = 17,
    .iVmaxExtraLines = 18,
    .iSsh1Min = 2,
    .ullLongExpUs = 1000000,
    // Low power while the mode holds (on after the run byte, off before it);
    // entering and leaving the mode logs no line.
    .bLowPowerInLongMode = true,
    .bLongModeLogged = false,
    .capture = [] {
        CaptureProfile p = kOlderFpgaCaptureProfile;
        p.bShortLengthTwice = true;
        return p;
    }(),
    .longExposure = [] {
        LongExposureTimeline t = kOlderFpgaLongExposure;
        t.pClosing = kLongClosing;
        t.iClosingCount = 1;
        t.pBeforeRaise = kLongBeforeRaise;
        t.iBeforeRaiseCount = 1;
        return t;
    }(),
};
static_assert(CheckOlderFpgaFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.iMaxWidth = 1304;
    r.iMaxHeight = 976;
    r.dPixelSize = 3.75;
    SetRecordBins(r, {1, 2});
    r.fElecPerADU = 4.688f;
    r.iGainDefault = 200;
    r.iOffsetMax = 240;
    r.iOffsetDefault = 1;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 134;
    r.iOffsetUnityGain = 20;
    r.iHighGain = 300;
    r.iOffsetHighGain = 140;
    r.usPkg = 292;
    return r;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS813MC", .pszName = "KPL EKR813MC", .pszShortName = "EKR813MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_C = EditionOf(kCommon, {
    .pszClass = "CCameraS813MC_C", .pszName = "KPL EKR813MC-Cool", .pszShortName = "EKR813MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_C};

} // namespace family813

#endif // EKR_FAMILY813DATA_H
