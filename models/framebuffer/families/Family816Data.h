// Family 816: a 1920 x 1080 colour camera with 5.8 um pixels and a 12-bit
// sensor, bins 1 and 2 (no hardware bin: SetHardwareBin succeeds and changes
// nothing), in a plain edition (guide port, no frame buffer) and a cooled one
// (DDR frame buffer, cooler).
//
// Its own values beside the cooled editions' frame (CooledFamilyBase.h):
//   - the sensor counts in half lines: a line takes 2 x usPkg clocks, the
//     FPGA frame length and the shutter start (0x3050..0x3052) are written
//     doubled, and the line the link needs without the frame buffer is
//     halved;
//   - its own window registers: start 0x303C / 0x3044 = 2 x start (columns
//     aligned to 6, rows to 2), width 0x303E = 2 x columns, height 0x3046 =
//     2 x (rows + 24); a region is centred only when it would not fit;
//   - gain code 0x3084 with the high conversion gain (0x3034) from gain 80,
//     offset 0x30DC, sensor line length 0x3028, shutter margin 6 and no
//     exposure offset;
//   - without the frame buffer, high speed with 16-bit output takes at most
//     90 % of the bandwidth;
//   - the sensor clamp, open for video and closed for single exposures;
//   - SetExp switches the FPGA's wait and trigger modes; the long exposure
//     ends 225 ms early (also in one pause), low power from tick 60 and no
//     line-sync stop.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family816.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY816DATA_H
#define EKR_FAMILY816DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/SensorClamp.h"

namespace family816 {

// Start-up table, 142 rows, written inside the register hold by InitCamera:
// clock and line set-up (a sensor line of 1100 until the first bandwidth),
// the clamp closed (0x3208, 0x321C, 0x3258 = 0), the sensor's fixed analogue
// and timing settings (the RegPlaceholder rows: not known here), ending with
// 0x3921. It leaves standby alone: the sensor leaves it when it streams.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3008, 0x7F}, {0x3208, 0x00}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}, {0x301C, 0x04},
    {0x301D, 0x05}, {0x3022, 0x00}, {0x3024, 0xCA}, {0x3025, 0x08}, {0x3026, 0x00}, {0x3028, 0x4C},
    {0x3029, 0x04}, {0x3030, 0x00}, {0x3031, 0x01}, {0x3032, 0x01}, RegPlaceholder(0x3114),
    RegPlaceholder(0x3119), RegPlaceholder(0x311C), RegPlaceholder(0x311D), {0x321C, 0x00},
    RegPlaceholder(0x3220), RegPlaceholder(0x3222), RegPlaceholder(0x3224), RegPlaceholder(0x3226),
    RegPlaceholder(0x3228), RegPlaceholder(0x322A), RegPlaceholder(0x322C), RegPlaceholder(0x322E),
    {0x3258, 0x00}, RegPlaceholder(0x3260), RegPlaceholder(0x3266), RegPlaceholder(0x326C),
    RegPlaceholder(0x3272), RegPlaceholder(0x3278), RegPlaceholder(0x327E), RegPlaceholder(0x3284),
    RegPlaceholder(0x328A), RegPlaceholder(0x3290), RegPlaceholder(0x3296), RegPlaceholder(0x329C),
    RegPlaceholder(0x32A2), RegPlaceholder(0x32A8), RegPlaceholder(0x32AE), RegPlaceholder(0x32B4),
    RegPlaceholder(0x32BA), RegPlaceholder(0x32C0), RegPlaceholder(0x32C6), RegPlaceholder(0x32CC),
    RegPlaceholder(0x32D2), RegPlaceholder(0x32D8), RegPlaceholder(0x32DE), RegPlaceholder(0x32E4),
    RegPlaceholder(0x32EA), RegPlaceholder(0x32F0), RegPlaceholder(0x32F6), RegPlaceholder(0x32FC),
    RegPlaceholder(0x3302), RegPlaceholder(0x3308), RegPlaceholder(0x330E), RegPlaceholder(0x3314),
    RegPlaceholder(0x331A), RegPlaceholder(0x3320), RegPlaceholder(0x3326), RegPlaceholder(0x332C),
    RegPlaceholder(0x3332), RegPlaceholder(0x3338), RegPlaceholder(0x333E), RegPlaceholder(0x3344),
    RegPlaceholder(0x334A), RegPlaceholder(0x3350), RegPlaceholder(0x3356), RegPlaceholder(0x335C),
    RegPlaceholder(0x3362), RegPlaceholder(0x3368), RegPlaceholder(0x336E), RegPlaceholder(0x3374),
    RegPlaceholder(0x337A), RegPlaceholder(0x3380), RegPlaceholder(0x3386), RegPlaceholder(0x338C),
    RegPlaceholder(0x3392), RegPlaceholder(0x3398), RegPlaceholder(0x339E), RegPlaceholder(0x33A4),
    RegPlaceholder(0x33AA), RegPlaceholder(0x33B0), RegPlaceholder(0x33B6), RegPlaceholder(0x33BC),
    RegPlaceholder(0x33C2), RegPlaceholder(0x33C8), RegPlaceholder(0x33CE), RegPlaceholder(0x33D4),
    RegPlaceholder(0x33DA), RegPlaceholder(0x33E0), RegPlaceholder(0x33E6), RegPlaceholder(0x33EC),
    RegPlaceholder(0x33F2), RegPlaceholder(0x33F8), RegPlaceholder(0x33FE), RegPlaceholder(0x3404),
    RegPlaceholder(0x340A), RegPlaceholder(0x3410), RegPlaceholder(0x3416), RegPlaceholder(0x341C),
    RegPlaceholder(0x3422), RegPlaceholder(0x3428), RegPlaceholder(0x342E), RegPlaceholder(0x3434),
    RegPlaceholder(0x343A), RegPlaceholder(0x3440), RegPlaceholder(0x3446), RegPlaceholder(0x344C),
    RegPlaceholder(0x3452), RegPlaceholder(0x3458), RegPlaceholder(0x345E), RegPlaceholder(0x3464),
    RegPlaceholder(0x346A), RegPlaceholder(0x3470), RegPlaceholder(0x3476), RegPlaceholder(0x347C),
    RegPlaceholder(0x3482), RegPlaceholder(0x3488), RegPlaceholder(0x348E), RegPlaceholder(0x3494),
    RegPlaceholder(0x3798), RegPlaceholder(0x379A), RegPlaceholder(0x379C), RegPlaceholder(0x379E),
    RegPlaceholder(0x3914), RegPlaceholder(0x3915), RegPlaceholder(0x3916), RegPlaceholder(0x3917),
    RegPlaceholder(0x3918), RegPlaceholder(0x3919), RegPlaceholder(0x391A), RegPlaceholder(0x391B),
    RegPlaceholder(0x391C), RegPlaceholder(0x391E), RegPlaceholder(0x391F), RegPlaceholder(0x3920),
    {0x3921, 0x0E},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 142);

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x301C, 0x04}, {0x3020, 0x00}, {0x3021, 0x00}, {0x3022, 0x02}, {0x3031, 0x00}, {0x3032, 0x01},
};

// Read-out modes: 0x301C and 0x3020..0x3022 the read-out, 0x3031/0x3032 the ADC.
inline constexpr REG_ENTRY kModeBefore[] = {
    {0x301C, 0x04}, {0x3020, 0x01}, {0x3021, 0x01}, {0x3022, 0x02},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3031, 0x00}, {0x3032, 0x00},
};
inline constexpr REG_ENTRY kNormalAfter[] = {
    {0x3031, 0x00}, {0x3032, 0x01},
};

// SetStartPos writes this inside the hold before the window start.
inline constexpr REG_ENTRY kStartPosInHold[] = {
    {0x301C, 0x04},
};

// The polled long exposure: low power from tick 60, no line-sync stop.
inline constexpr LongExposureAction kLongExposureTicks[] = {
    {60, LongExposureAction::LowPower, 1},
};

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "816";
    f.startup = kStartup;
    f.afterStartup = kAfterStartup;
    const FrameBufferMode normal = {.iSkipLines = 12, .iBlankLines = 42, .iPkgMin = 155, .iPkgMin16 = 155,
                                    .bAdcFull = true, .bOut16 = true, .before = kModeBefore, .after = kNormalAfter};
    f.aModes[FB_MODE_HARDWARE_BIN] = normal; // never selected: no hardware bin
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 12, .iBlankLines = 42, .iPkgMin = 98, .iPkgMin16 = 98,
                                    .bAdcFull = false, .bOut16 = true, .before = kModeBefore, .after = kHighSpeedAfter};
    f.aModes[FB_MODE_NORMAL] = normal;
    f.eHighSpeedSwitch = FB_HS_REPROGRAM_ALWAYS;
    f.eHardBin = FB_HARDBIN_NONE_ACCEPTED;
    f.iLoadPkgMin = 155;
    f.iLoadBlankLines = 56;
    f.iLoadSkipLines = 0;
    f.usHmaxReg = 0x3028;
    f.fNoDdrLineFactor = 0.5f; // the link's line counts half lines
    f.bHalfLines = true;
    f.iNoDdrHighSpeed16Cap = 90;
    f.usSSH1Reg = 0x3050;
    f.shutter = {.iMargin = 6, .iLongAdd = 6, .iLongSSH1 = 6, .iLongMulHardBin = 1, .iLongAddHardBin = 6,
                 .iLongSSH1HardBin = 6, .iBaseRowsHardBin = 1, .iBaseBlankHardBin = 1, .iBaseAddHardBin = 0,
                 .iExpLinesOffset = 6};
    f.iLongExpLeadMs = 225;
    f.iLongExpPauseLeadMs = 225;
    f.bLongModeByThread = false;
    f.pLongExpTicks = kLongExposureTicks;
    f.iLongExpTickCount = static_cast<int>(sizeof kLongExposureTicks / sizeof kLongExposureTicks[0]);
    f.gain = {.iSwitch = 80, .iSubtrahend = 80, .usConvReg = 0x3034, .usCodeReg = 0x3084};
    f.usOffsetReg = 0x30DC;
    f.clampOpen = kSensorClampOpen;
    f.clampClose = kSensorClampClose;
    f.window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
                .iWidthAlign = 1, .iHeightAlign = 1, .iHeightRowsMul = 2, .iHardBinRowsMul = 1,
                .iStartXAlign = 6, .iStartYAlign = 2, .iStartYAlignHardBin = 2, .iStartYMul = 2,
                .iStartXMul = 2, .iWidthMul = 2, .iHeightAdd = 48, .startPosBeforeHold = RegList(),
                .startPosInHold = kStartPosInHold, .bAlwaysCentre = false};
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1080;
    e.dPixelSize = 5.8;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 11.3f;
    e.iWBRDefault = 60;
    e.iWBBDefault = 70;
    e.iLowGain = 0;
    e.iUnityGain = 210;
    e.iHighGain = 300;
    e.iOffsetLowGain = 0;
    e.iOffsetUnityGain = 0;
    e.iOffsetHighGain = 0;
    e.bCtrlHardwareBin = false;
    e.usPkg = 155;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS816MC", .pszName = "KPL EKR816MC", .pszShortName = "EKR816MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS816MC_Pro", .pszName = "KPL EKR816MC Pro", .pszShortName = "EKR816MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family816

#endif // EKR_FAMILY816DATA_H
