// Family 812: a 3840 x 2160 colour camera with 2.0 um pixels and a 12-bit
// sensor, bins 1 to 4 (the sensor bins 2x2 itself at bins 2 and 4 with
// hardware bin on), in a plain edition (guide port, no frame buffer) and a
// cooled one (DDR frame buffer, cooler). It is the frame the other
// cooled-edition families are told against.
//
// Its own values: the start-up table below, one line length (213) in every
// read-out, 56 blank lines (42 in the hardware-bin read-out, which drops 12
// lines at the top), the exposure offsets 2.303 us (1.468 us in high speed)
// and the window numbers (width to a multiple of 24 plus 24 columns, start
// column base 48, start row (row / 2) x 4 + 176, end capped at 4640, the FPGA
// crops in the hardware-bin read-out).
//
// Header only (see FrameBufferFamily.h): the library's classes (Family812.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY812DATA_H
#define EKR_FAMILY812DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/CooledWindow.h"

namespace family812 {

// Start-up table, 96 rows, written inside the register hold by InitCamera:
// standby on, the sensor's reset pulse, clock set-up and an initial shutter
// start of 900; then the sensor's fixed analogue and timing settings from
// 0x30E8 upward (rows 8 to 92): of them only the first is known, 0x30E8 =
// 0x14, an initial gain code of 20; the others are RegPlaceholder rows; then
// standby off between two pauses of 20 ms.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x01}, {0x3002, 0x01}, {0x3004, 0x04}, {0x3004, 0x00}, {0x300C, 0x5B}, {0x300D, 0x40}, {0x3058, 0x84},
    {0x3059, 0x03}, {0x30E8, 0x14},         RegPlaceholder(0x30E9), RegPlaceholder(0x30EA), RegPlaceholder(0x30EB),
    RegPlaceholder(0x30EC), RegPlaceholder(0x30ED), RegPlaceholder(0x30EE), RegPlaceholder(0x30EF),
    RegPlaceholder(0x30F0), RegPlaceholder(0x30F1), RegPlaceholder(0x30F2), RegPlaceholder(0x30F3),
    RegPlaceholder(0x30F4), RegPlaceholder(0x30F5), RegPlaceholder(0x30F6), RegPlaceholder(0x30F7),
    RegPlaceholder(0x30F8), RegPlaceholder(0x30F9), RegPlaceholder(0x30FA), RegPlaceholder(0x30FB),
    RegPlaceholder(0x30FC), RegPlaceholder(0x30FD), RegPlaceholder(0x30FE), RegPlaceholder(0x30FF),
    RegPlaceholder(0x3100), RegPlaceholder(0x3101), RegPlaceholder(0x3102), RegPlaceholder(0x3103),
    RegPlaceholder(0x3104), RegPlaceholder(0x3105), RegPlaceholder(0x3106), RegPlaceholder(0x3107),
    RegPlaceholder(0x3108), RegPlaceholder(0x3109), RegPlaceholder(0x310A), RegPlaceholder(0x310B),
    RegPlaceholder(0x310C), RegPlaceholder(0x310D), RegPlaceholder(0x310E), RegPlaceholder(0x310F),
    RegPlaceholder(0x3110), RegPlaceholder(0x3111), RegPlaceholder(0x3112), RegPlaceholder(0x3113),
    RegPlaceholder(0x3114), RegPlaceholder(0x3115), RegPlaceholder(0x3116), RegPlaceholder(0x3117),
    RegPlaceholder(0x3118), RegPlaceholder(0x3119), RegPlaceholder(0x311A), RegPlaceholder(0x311B),
    RegPlaceholder(0x311C), RegPlaceholder(0x311D), RegPlaceholder(0x311E), RegPlaceholder(0x311F),
    RegPlaceholder(0x3120), RegPlaceholder(0x3121), RegPlaceholder(0x3122), RegPlaceholder(0x3123),
    RegPlaceholder(0x3124), RegPlaceholder(0x3125), RegPlaceholder(0x3126), RegPlaceholder(0x3127),
    RegPlaceholder(0x3128), RegPlaceholder(0x3129), RegPlaceholder(0x312A), RegPlaceholder(0x312B),
    RegPlaceholder(0x312C), RegPlaceholder(0x312D), RegPlaceholder(0x312E), RegPlaceholder(0x312F),
    RegPlaceholder(0x3130), RegPlaceholder(0x3131), RegPlaceholder(0x3132), RegPlaceholder(0x3133),
    RegPlaceholder(0x3134), RegPlaceholder(0x3135), RegPlaceholder(0x3136), RegPlaceholder(0x3137),
    RegPlaceholder(0x3138), RegPlaceholder(0x3139), RegPlaceholder(0x313A), RegPlaceholder(0x313B),
    RegPlaceholder(0x313C), {REG_PAUSE, 20}, {0x3000, 0x00}, {REG_PAUSE, 20},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 96);

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x3018, 0x04}, {0x3050, 0x01}, {0x341C, 0x47}, {0x341D, 0x00}, {0x319D, 0x01},
};

// Read-out modes: 0x3018 selects the sensor's read-out (1 binned 2x2, 4
// normal); 0x3199, 0x31DD and 0x3300 are its binning set-up. Leaving the
// hardware-bin read-out clears the binning set-up in every other read-out, so
// that no binning register stays set.
inline constexpr REG_ENTRY kHardBinBefore[] = {
    {0x3018, 0x01}, {0x3199, 0x30}, {0x31DD, 0x04}, {0x3300, 0x01},
};
inline constexpr REG_ENTRY kHighSpeedBefore[] = {
    {0x3018, 0x04}, {0x3199, 0x00}, {0x31DD, 0x03}, {0x3300, 0x00},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x3018, 0x04},
};
inline constexpr REG_ENTRY kNormalAfter[] = {
    {0x3199, 0x00}, {0x31DD, 0x03}, {0x3300, 0x00},
};

inline constexpr cooled::CooledWindow kWindow = {
    .iWidthAlign = 24, .iAddedColumns = 24,
    .iHStartMin = 48, .iHStartStep = 12, .iHStartBase = 48,
    .iVStartMin = 176, .iVStartRowAlign = 2,
    .iOffsetAbove = 275, .iOffset1 = 100, .iOffset2 = 18,
    .iEndAdd = 208, .iEndCap = 4640,
    .iHeightMul = 1, .iHeightAdd = 0,
    .iHBlank = 8,
    .bHardBinFpgaCrop = true,
};
static_assert(cooled::CheckCooledWindow(kWindow));

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "812";
    f.startup = kStartup;
    f.afterStartup = kAfterStartup;
    f.aModes[FB_MODE_HARDWARE_BIN] = {.iSkipLines = 12, .iBlankLines = 42, .iPkgMin = 213, .iPkgMin16 = 213,
                                      .bAdcFull = true, .bOut16 = true, .before = kHardBinBefore, .after = RegList()};
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 0, .iBlankLines = 56, .iPkgMin = 213, .iPkgMin16 = 213,
                                    .bAdcFull = false, .bOut16 = true, .before = kHighSpeedBefore, .after = RegList()};
    f.aModes[FB_MODE_NORMAL] = {.iSkipLines = 0, .iBlankLines = 56, .iPkgMin = 213, .iPkgMin16 = 213,
                                .bAdcFull = true, .bOut16 = true, .before = kNormalBefore, .after = kNormalAfter};
    f.iLoadPkgMin = 213;
    f.iLoadBlankLines = 56;
    f.iLoadSkipLines = 0;
    f.shutter.fExpOffsetUs = 2.303f;
    f.shutter.fExpOffsetHighSpeedUs = 1.468f;
    f.window.bOutputBeforeStart = true;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share (names, cooling, guide port and frame buffer
// come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 3840;
    e.iMaxHeight = 2160;
    e.dPixelSize = 2.0;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 3.18f;
    e.usPkg = 213;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS812MC", .pszName = "KPL EKR812MC", .pszShortName = "EKR812MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS812MC_Pro", .pszName = "KPL EKR812MC Pro", .pszShortName = "EKR812MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family812

#endif // EKR_FAMILY812DATA_H
