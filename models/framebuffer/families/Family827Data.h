// Family 827: a 2712 x 1536 colour camera with 2.9 um pixels and a 12-bit
// sensor, bins 1 and 2 (no hardware bin: SetHardwareBin fails and changes
// nothing), in a plain edition (no frame buffer) and a cooled one (DDR frame
// buffer, cooler); both have a guide port.
//
// Its own values beside the cooled editions' frame (CooledFamilyBase.h):
//   - its own window registers: start column 0x302C = start + 36 (aligned to
//     12), start row 0x3074 = start + 60 (aligned to 4), the start pulled
//     back into the sensor before it is aligned; width 0x302E = columns,
//     height 0x3076 = rows + 22; every region centred;
//   - gain code 0x30E8 with the high conversion gain (0x3019) from gain 80;
//   - the frame length goes to the sensor (0x3030..0x3032) as well as to the
//     FPGA; shutter margin 6, no exposure offset;
//   - stopping the sensor also writes 0x3004 = 4;
//   - SetExp switches the FPGA's wait and trigger modes; the long exposure is
//     polled in 100 ms ticks to its end (no lead), low power from tick 6 and
//     the line-sync stop from tick 8.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family827.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY827DATA_H
#define EKR_FAMILY827DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"

namespace family827 {

// Start-up table, 105 rows, written by InitCamera after it has switched the
// hold on: standby, the hold ended (the rest is written without it), clock
// set-up, a shutter start of 1155 and a gain code of 20 until the first
// exposure and gain, the sensor's fixed analogue and timing settings (the
// RegPlaceholder rows: not known here) ending with 0x3A28, standby off.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x01}, {0x3001, 0x00}, {0x3002, 0x01}, {0x300C, 0x5B}, {0x300D, 0x40}, {0x3058, 0x83},
    {0x3059, 0x04}, {0x30BE, 0x5E}, {0x30E8, 0x14}, RegPlaceholder(0x3110), RegPlaceholder(0x3128),
    RegPlaceholder(0x3140), RegPlaceholder(0x3158), RegPlaceholder(0x3170), RegPlaceholder(0x3188),
    RegPlaceholder(0x31A0), RegPlaceholder(0x31B8), RegPlaceholder(0x31D0), RegPlaceholder(0x31E8),
    RegPlaceholder(0x3200), RegPlaceholder(0x3218), RegPlaceholder(0x3230), RegPlaceholder(0x3248),
    RegPlaceholder(0x3260), RegPlaceholder(0x3278), RegPlaceholder(0x3290), RegPlaceholder(0x32A8),
    RegPlaceholder(0x32C0), RegPlaceholder(0x32D8), RegPlaceholder(0x32F0), RegPlaceholder(0x3308),
    RegPlaceholder(0x3320), RegPlaceholder(0x3338), RegPlaceholder(0x3350), RegPlaceholder(0x3368),
    RegPlaceholder(0x3380), RegPlaceholder(0x3398), RegPlaceholder(0x33B0), RegPlaceholder(0x33C8),
    RegPlaceholder(0x33E0), RegPlaceholder(0x33F8), RegPlaceholder(0x3410), RegPlaceholder(0x3428),
    RegPlaceholder(0x3440), RegPlaceholder(0x3458), RegPlaceholder(0x3470), RegPlaceholder(0x3488),
    RegPlaceholder(0x34A0), RegPlaceholder(0x34B8), RegPlaceholder(0x34D0), RegPlaceholder(0x34E8),
    RegPlaceholder(0x3500), RegPlaceholder(0x3518), RegPlaceholder(0x3530), RegPlaceholder(0x3548),
    RegPlaceholder(0x3560), RegPlaceholder(0x3578), RegPlaceholder(0x3590), RegPlaceholder(0x35A8),
    RegPlaceholder(0x35C0), RegPlaceholder(0x35D8), RegPlaceholder(0x35F0), RegPlaceholder(0x3608),
    RegPlaceholder(0x3620), RegPlaceholder(0x3638), RegPlaceholder(0x3650), RegPlaceholder(0x3668),
    RegPlaceholder(0x3680), RegPlaceholder(0x3698), RegPlaceholder(0x36B0), RegPlaceholder(0x36C8),
    RegPlaceholder(0x36E0), RegPlaceholder(0x36F8), RegPlaceholder(0x3710), RegPlaceholder(0x3728),
    RegPlaceholder(0x3740), RegPlaceholder(0x3758), RegPlaceholder(0x3770), RegPlaceholder(0x3788),
    RegPlaceholder(0x37A0), RegPlaceholder(0x37B8), RegPlaceholder(0x37D0), RegPlaceholder(0x37E8),
    RegPlaceholder(0x3800), RegPlaceholder(0x3818), RegPlaceholder(0x3830), RegPlaceholder(0x3848),
    RegPlaceholder(0x3860), RegPlaceholder(0x3878), RegPlaceholder(0x3890), RegPlaceholder(0x38A8),
    RegPlaceholder(0x38C0), RegPlaceholder(0x38D8), RegPlaceholder(0x38F0), RegPlaceholder(0x3908),
    RegPlaceholder(0x3920), RegPlaceholder(0x3938), RegPlaceholder(0x3950), RegPlaceholder(0x3968),
    RegPlaceholder(0x3980), RegPlaceholder(0x3998), RegPlaceholder(0x39B0), RegPlaceholder(0x39C8),
    {0x3A28, 0x2F}, {0x3000, 0x00},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 105);

// Written after the start-up table.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x3018, 0x04}, {0x3050, 0x01}, {0x319D, 0x01},
};

// Read-out modes: 0x3018 the read-out, 0x3050 and 0x319D the ADC.
inline constexpr REG_ENTRY kModeBefore[] = {
    {0x3018, 0x04},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3050, 0x00}, {0x319D, 0x00},
};
inline constexpr REG_ENTRY kNormalAfter[] = {
    {0x3050, 0x01}, {0x319D, 0x01},
};

// SetStartPos writes this inside the hold before the window start.
inline constexpr REG_ENTRY kStartPosInHold[] = {
    {0x3018, 0x04},
};

// Written after standby when the sensor stops.
inline constexpr REG_ENTRY kStopAfter[] = {
    {0x3004, 0x04},
};

// The polled long exposure, 100 ms ticks: low power from tick 6, the
// line-sync stop from tick 8.
inline constexpr LongExposureAction kLongExposureTicks[] = {
    {6, LongExposureAction::LowPower, 1},
    {8, LongExposureAction::XhsStop, 1},
};

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "827";
    f.startup = kStartup;
    f.afterStartup = kAfterStartup;
    const FrameBufferMode normal = {.iSkipLines = 0, .iBlankLines = 56, .iPkgMin = 404, .iPkgMin16 = 404,
                                    .bAdcFull = true, .bOut16 = true, .before = kModeBefore, .after = kNormalAfter};
    f.aModes[FB_MODE_HARDWARE_BIN] = normal; // never selected: no hardware bin
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 0, .iBlankLines = 56, .iPkgMin = 202, .iPkgMin16 = 202,
                                    .bAdcFull = false, .bOut16 = true, .before = kModeBefore, .after = kHighSpeedAfter};
    f.aModes[FB_MODE_NORMAL] = normal;
    f.eHighSpeedSwitch = FB_HS_REPROGRAM_ALWAYS;
    f.eHardBin = FB_HARDBIN_NONE_REFUSED;
    f.iLoadPkgMin = 404;
    f.iLoadBlankLines = 56;
    f.iLoadSkipLines = 0;
    f.usVmaxReg = 0x3030;
    f.shutter = {.iMargin = 6, .iLongAdd = 6, .iLongSSH1 = 6, .iLongMulHardBin = 1, .iLongAddHardBin = 6,
                 .iLongSSH1HardBin = 6, .iBaseRowsHardBin = 1, .iBaseBlankHardBin = 1, .iBaseAddHardBin = 0,
                 .iExpLinesOffset = 6};
    f.iLongExpLeadMs = 0;
    f.iLongExpPauseLeadMs = 200;
    f.bLongModeByThread = false;
    f.uLongExpTickMs = 100;
    f.pLongExpTicks = kLongExposureTicks;
    f.iLongExpTickCount = static_cast<int>(sizeof kLongExposureTicks / sizeof kLongExposureTicks[0]);
    f.gain = {.iSwitch = 80, .iSubtrahend = 80, .usConvReg = 0x3019, .usCodeReg = 0x30E8};
    f.window = {.usStartXReg = 0x302C, .usStartYReg = 0x3074, .usWidthReg = 0x302E, .usHeightReg = 0x3076,
                .iWidthAlign = 1, .iHeightAlign = 1, .iHardBinRowsMul = 1, .iStartXAlign = 12,
                .iStartYAlign = 4, .iStartYAlignHardBin = 4, .iStartYAdd = 60, .iStartXAdd = 36,
                .bLimitBeforeAlign = true, .iHeightAdd = 22, .startPosBeforeHold = RegList(),
                .startPosInHold = kStartPosInHold, .bAlwaysCentre = true};
    f.stopAfter = kStopAfter;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 2712;
    e.iMaxHeight = 1536;
    e.dPixelSize = 2.9;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 2.525f;
    e.iLowGain = 0;
    e.iUnityGain = 80;
    e.iHighGain = 380;
    e.iOffsetLowGain = 5;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 30;
    e.bCtrlHardwareBin = false;
    e.usPkg = 404;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS827MC", .pszName = "KPL EKR827MC", .pszShortName = "EKR827MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
// Unlike the other cooled editions, this one keeps the guide port.
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS827MC_Pro", .pszName = "KPL EKR827MC Pro", .pszShortName = "EKR827MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family827

#endif // EKR_FAMILY827DATA_H
