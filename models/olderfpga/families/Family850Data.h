// Family 850: a 1944 x 1224 colour camera with a 12-bit Sony-register
// sensor behind the older FPGA, sensor binning 2 x 2 and a high-speed 8-bit
// read-out, in two editions: the plain one and the cooled one. The scheme of
// family 813 with its own clocks, blanking, gain register (gain / 3 into one
// register, no hold, no conversion-gain switch), frame constants and output
// format values, no low power in long-exposure mode.
//
// Header only (see OlderFpgaFamily.h): the library's classes (Family850.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY850DATA_H
#define EKR_FAMILY850DATA_H

#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family850 {

// Start-up table, written entry by entry by InitCamera (99 entries, the pause
// included): six opening rows, then 93 single writes to the sensor's tuning
// registers in ascending order from 0x311D to 0x32EC. Of these only the first
// three and the last three are known; the rows between are placeholders
// (RegPlaceholder) at ascending addresses of that block until the sensor's
// own rows replace them.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {REG_PAUSE, 20}, {0x300E, 0x00}, {0x301D, 0x08}, {0x301E, 0x02}, {0x3048, 0x33},
    {0x311D, 0x0A}, {0x3123, 0x0F}, {0x3147, 0x87}, RegPlaceholder(0x3148), RegPlaceholder(0x314C),
    RegPlaceholder(0x3150), RegPlaceholder(0x3154), RegPlaceholder(0x3158), RegPlaceholder(0x315C), RegPlaceholder(0x3160),
    RegPlaceholder(0x3164), RegPlaceholder(0x3168), RegPlaceholder(0x316C), RegPlaceholder(0x3170), RegPlaceholder(0x3174),
    RegPlaceholder(0x3178), RegPlaceholder(0x317C), RegPlaceholder(0x3180), RegPlaceholder(0x3184), RegPlaceholder(0x3188),
    RegPlaceholder(0x318C), RegPlaceholder(0x3190), RegPlaceholder(0x3194), RegPlaceholder(0x3198), RegPlaceholder(0x319C),
    RegPlaceholder(0x31A0), RegPlaceholder(0x31A4), RegPlaceholder(0x31A8), RegPlaceholder(0x31AC), RegPlaceholder(0x31B0),
    RegPlaceholder(0x31B4), RegPlaceholder(0x31B8), RegPlaceholder(0x31BC), RegPlaceholder(0x31C0), RegPlaceholder(0x31C4),
    RegPlaceholder(0x31C8), RegPlaceholder(0x31CC), RegPlaceholder(0x31D0), RegPlaceholder(0x31D4), RegPlaceholder(0x31D8),
    RegPlaceholder(0x31DC), RegPlaceholder(0x31E0), RegPlaceholder(0x31E4), RegPlaceholder(0x31E8), RegPlaceholder(0x31EC),
    RegPlaceholder(0x31F0), RegPlaceholder(0x31F4), RegPlaceholder(0x31F8), RegPlaceholder(0x31FC), RegPlaceholder(0x3200),
    RegPlaceholder(0x3204), RegPlaceholder(0x3208), RegPlaceholder(0x320C), RegPlaceholder(0x3210), RegPlaceholder(0x3214),
    RegPlaceholder(0x3218), RegPlaceholder(0x321C), RegPlaceholder(0x3220), RegPlaceholder(0x3224), RegPlaceholder(0x3228),
    RegPlaceholder(0x322C), RegPlaceholder(0x3230), RegPlaceholder(0x3234), RegPlaceholder(0x3238), RegPlaceholder(0x323C),
    RegPlaceholder(0x3240), RegPlaceholder(0x3244), RegPlaceholder(0x3248), RegPlaceholder(0x324C), RegPlaceholder(0x3250),
    RegPlaceholder(0x3254), RegPlaceholder(0x3258), RegPlaceholder(0x325C), RegPlaceholder(0x3260), RegPlaceholder(0x3264),
    RegPlaceholder(0x3268), RegPlaceholder(0x326C), RegPlaceholder(0x3270), RegPlaceholder(0x3274), RegPlaceholder(0x3278),
    RegPlaceholder(0x327C), RegPlaceholder(0x3280), RegPlaceholder(0x3284), RegPlaceholder(0x3288), RegPlaceholder(0x328C),
    RegPlaceholder(0x3290), RegPlaceholder(0x3294), RegPlaceholder(0x3298), RegPlaceholder(0x329C), RegPlaceholder(0x32A0),
    {0x32D8, 0x4E}, {0x32D9, 0xA1}, {0x32EC, 0xF0},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 99);

inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x305E, 0x20}, {0x3063, 0x74}, {0x3044, 0xE1}, {0x3005, 0x01}, {0x3036, 0x0C}, {0x3007, 0x40},
};
// Once the sensor clock runs (as family 813).
inline constexpr REG_ENTRY kAfterClock[] = {{0x3002, 0x01}, {0x3049, 0x00}};

inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "850",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .afterClock = kAfterClock,
    // Start-up ends as 813's: clock, gain and exposure, no line length, the
    // standby register left to the streaming calls.
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_NONE, .bStreamLeftAsProgrammed = true},
    .aModes = {
        // OF_MODE_NORMAL: full precision at 9280 kHz
        {.iClockKHz = 9280, .iSpeedBits = 0x01, .iPkgMin = 138, .iHblk = 4, .iVblk = 13, .iReadoutMode = 0x00,
         .iPrecision = 1, .iOutputFormat = 0x61, .iFpgaFormat8 = 0x01},
        // OF_MODE_HIGH_SPEED: 8-bit output at 18560 kHz
        {.iClockKHz = 18560, .iSpeedBits = 0x00, .iPkgMin = 138, .iHblk = 4, .iVblk = 13, .iReadoutMode = 0x00,
         .iPrecision = 0, .iOutputFormat = 0x60, .iFpgaFormat8 = 0x00},
        // OF_MODE_HARDWARE_BIN: the sensor bins 2 x 2 at 4640 kHz
        {.iClockKHz = 4640, .iSpeedBits = 0x00, .iPkgMin = 70, .iHblk = 4, .iVblk = 7, .iReadoutMode = 0x22,
         .iPrecision = 0, .iOutputFormat = 0x61, .iFpgaFormat8 = 0x01},
    },
    .regs = {},
    // gain / 3 into the one gain register, without the hold.
    .gain = {.iDivisor = 3},
    .iUsb3Rate = 256981,
    .iUsb2Rate = 42830,
    .iLineExtraLines = 21,
    .iFrameExtraLines = 20,
    .iVmaxExtraLines = 21,
    .iSsh1Min = kNoSsh1Floor,
    .ullMaxFpsExposureUs = 499999,
    .acBin2Offsets = {-4, 0, -4, 0},
    .ullLongExpUs = 1000000,
    .bLowPowerInLongMode = false,
    .capture = kOlderFpgaCaptureProfile,
    .longExposure = kOlderFpgaLongExposure,
};
static_assert(CheckOlderFpgaFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.iMaxWidth = 1944;
    r.iMaxHeight = 1224;
    r.dPixelSize = 3.75;
    SetRecordBins(r, {1, 2});
    r.fElecPerADU = 5.584f;
    r.iGainMax = 480;
    r.iGainDefault = 200;
    r.iAutoGainMax = 240;
    r.iOffsetMax = 500;
    r.iOffsetDefault = 1;
    r.iWBRDefault = 50;
    r.iWBBDefault = 90;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 149;
    r.iOffsetUnityGain = 26;
    r.iHighGain = 240;
    r.iOffsetHighGain = 75;
    r.usPkg = 138;
    r.iFPSPercUSB3Default = 80;
    return r;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS850MC", .pszName = "KPL EKR850MC", .pszShortName = "EKR850MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_C = EditionOf(kCommon, {
    .pszClass = "CCameraS850MC_C", .pszName = "KPL EKR850MC-Cool", .pszShortName = "EKR850MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_C};

} // namespace family850

#endif // EKR_FAMILY850DATA_H
