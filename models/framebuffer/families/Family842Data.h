// Family 842: a 3864 x 2192 camera with 1.45 um pixels and a 12-bit sensor
// behind the set's FPGA with its DDR frame buffer, bins 1 to 4, hardware 2x2
// binning (bins 2 and 4) and a high-speed (lower ADC width) read-out, in four
// editions: colour and mono, each cooled ("-Pro") and uncooled ("-DDR" in the
// short name, which is also the settings key).
//
// Its sensor has a register map of its own: window width 0x3042, start column
// 0x3040, start row 0x3044 (twice the start row), line length 0x3028, black
// level 0x30E2, gain code 0x3090 without a conversion-gain switch (gain / 3 at
// every gain). Outside hardware bin the window counts twice the rows, raised
// to the multiple of 4 above, plus the skip line; the hardware-bin window is
// the set's. Line lengths 234 (normal), 197 (high speed) and 82 (hardware
// bin), one skip line in every read-out.
//
// The electrons per ADU and the reference gains go crosswise between colour
// and mono: the cooled mono edition has the uncooled colour edition's values
// (1.5, 35, 300), the uncooled mono edition the cooled colour edition's
// (8.95, 190, 450).
//
// Header only (see FrameBufferFamily.h): the library's classes (Family842.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY842DATA_H
#define EKR_FAMILY842DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/DdrEditions.h"
#include "framebuffer/families/DdrFamilyBase.h"

namespace family842 {

// Start-up table, 146 rows over the sensor registers 0x3003 to 0x4074 in
// ascending order, written inside the register hold by InitCamera. It leaves
// the window, start, gain, black-level and shutter registers to the
// operations. The RegPlaceholder rows stand for the sensor's own start-up
// settings, not known here, in the blocks they belong to.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {0x3008, 0x7F}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x00}, {0x301C, 0x00}, {0x3022, 0x00},
    {0x3024, 0x0A}, {0x3025, 0x0C}, {0x3026, 0x08}, {0x3028, 0x4C}, {0x3029, 0x04}, {0x3030, 0x00}, {0x3031, 0x00},
    {0x3032, 0x01}, {0x3033, 0x05}, RegPlaceholder(0x3115), RegPlaceholder(0x3118), RegPlaceholder(0x311B),
    RegPlaceholder(0x311E), RegPlaceholder(0x32D4), RegPlaceholder(0x32E8), RegPlaceholder(0x32FC),
    RegPlaceholder(0x3310), RegPlaceholder(0x3324), RegPlaceholder(0x3338), RegPlaceholder(0x334C),
    RegPlaceholder(0x3361), RegPlaceholder(0x3375), RegPlaceholder(0x3389), RegPlaceholder(0x339D),
    RegPlaceholder(0x33B1), RegPlaceholder(0x33C5), RegPlaceholder(0x33DA), RegPlaceholder(0x33EE),
    RegPlaceholder(0x3402), RegPlaceholder(0x3416), RegPlaceholder(0x342A), RegPlaceholder(0x343E),
    RegPlaceholder(0x3453), RegPlaceholder(0x358A), RegPlaceholder(0x3598), RegPlaceholder(0x35A7),
    RegPlaceholder(0x35B6), RegPlaceholder(0x35C5), RegPlaceholder(0x35D4), RegPlaceholder(0x35E3),
    RegPlaceholder(0x35F2), RegPlaceholder(0x36BC), RegPlaceholder(0x36C6), RegPlaceholder(0x36D0),
    RegPlaceholder(0x36DB), {0x3701, 0x03}, RegPlaceholder(0x3720), RegPlaceholder(0x3724), RegPlaceholder(0x3729),
    RegPlaceholder(0x372E), RegPlaceholder(0x3733), RegPlaceholder(0x3738), RegPlaceholder(0x373D),
    RegPlaceholder(0x3742), RegPlaceholder(0x3862), RegPlaceholder(0x386D), RegPlaceholder(0x3879),
    RegPlaceholder(0x3885), RegPlaceholder(0x3891), RegPlaceholder(0x389D), RegPlaceholder(0x38A9),
    RegPlaceholder(0x38B5), RegPlaceholder(0x38C1), RegPlaceholder(0x38CD), RegPlaceholder(0x38D9),
    RegPlaceholder(0x38E5), RegPlaceholder(0x38F1), RegPlaceholder(0x38FD), RegPlaceholder(0x3909),
    RegPlaceholder(0x3915), RegPlaceholder(0x3921), RegPlaceholder(0x392D), RegPlaceholder(0x3939),
    RegPlaceholder(0x3944), RegPlaceholder(0x3950), RegPlaceholder(0x395C), RegPlaceholder(0x3968),
    RegPlaceholder(0x3974), RegPlaceholder(0x3980), RegPlaceholder(0x398C), RegPlaceholder(0x3998),
    RegPlaceholder(0x39A4), RegPlaceholder(0x39B0), RegPlaceholder(0x39BC), RegPlaceholder(0x39C8),
    RegPlaceholder(0x39D4), RegPlaceholder(0x39E0), RegPlaceholder(0x39EC), RegPlaceholder(0x39F8),
    RegPlaceholder(0x3A04), RegPlaceholder(0x3A10), RegPlaceholder(0x3A1B), RegPlaceholder(0x3A27),
    RegPlaceholder(0x3A33), RegPlaceholder(0x3A3F), RegPlaceholder(0x3A4B), RegPlaceholder(0x3A57),
    RegPlaceholder(0x3A63), RegPlaceholder(0x3A6F), RegPlaceholder(0x3A7B), RegPlaceholder(0x3A87),
    RegPlaceholder(0x3A93), RegPlaceholder(0x3A9F), RegPlaceholder(0x3AAB), RegPlaceholder(0x3AB7),
    RegPlaceholder(0x3AC3), RegPlaceholder(0x3ACF), RegPlaceholder(0x3ADB), RegPlaceholder(0x3AE7),
    RegPlaceholder(0x3AF2), RegPlaceholder(0x3AFE), RegPlaceholder(0x3B0A), RegPlaceholder(0x3B16),
    RegPlaceholder(0x3B22), RegPlaceholder(0x3B2E), RegPlaceholder(0x3B3A), RegPlaceholder(0x3B46),
    RegPlaceholder(0x3B52), RegPlaceholder(0x3B5E), RegPlaceholder(0x3B6A), RegPlaceholder(0x3B76),
    RegPlaceholder(0x3B82), RegPlaceholder(0x3B8E), RegPlaceholder(0x3B9A), RegPlaceholder(0x3BA6),
    RegPlaceholder(0x3BB2), RegPlaceholder(0x3BBE), RegPlaceholder(0x3BCA), RegPlaceholder(0x4001),
    RegPlaceholder(0x4005), RegPlaceholder(0x4009), RegPlaceholder(0x400E), RegPlaceholder(0x4012),
    RegPlaceholder(0x4017), RegPlaceholder(0x401B), RegPlaceholder(0x4020), RegPlaceholder(0x4024),
    RegPlaceholder(0x4029), {0x4074, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 146);

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x301C, 0x14}, {0x3022, 0x00}, {0x3031, 0x01}, {0x3032, 0x01},
};

// Read-out modes (0x3022 read-out, 0x3031/0x3032 ADC, 0x3701 with them).
inline constexpr REG_ENTRY kHardBinAfter[] = {
    {0x3022, 0x01}, {0x3031, 0x00}, {0x3032, 0x01}, {0x3701, 0x23},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x3022, 0x00},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3031, 0x00}, {0x3032, 0x00}, {0x3701, 0x23},
};
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3031, 0x01}, {0x3032, 0x01}, {0x3701, 0x21},
};

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = ddr::FamilyOf({
        .pszName = "842",
        .startup = kStartup,
        .aModes = {
            // FB_MODE_HARDWARE_BIN
            {.iSkipLines = 1, .iBlankLines = 30, .iPkgMin = 82, .iPkgMin16 = 82, .bAdcFull = false, .bOut16 = true,
             .before = RegList(), .after = kHardBinAfter},
            // FB_MODE_HIGH_SPEED (8-bit output only)
            {.iSkipLines = 1, .iBlankLines = 60, .iPkgMin = 197, .iPkgMin16 = 197, .bAdcFull = false,
             .bOut16 = false, .before = kNormalBefore, .after = kHighSpeedAfter},
            // FB_MODE_NORMAL
            {.iSkipLines = 1, .iBlankLines = 60, .iPkgMin = 234, .iPkgMin16 = 234, .bAdcFull = true, .bOut16 = true,
             .before = kNormalBefore, .after = kFullAdcAfter},
        },
        .iHardBinRowsMul = 4,
    });
    f.afterStartup = kAfterStartup;
    f.usHmaxReg = 0x3028;
    f.gain = {.usCodeReg = 0x3090, .bNoConversionGain = true};
    f.usOffsetReg = 0x30E2;
    f.window.usStartXReg = 0x3040;
    f.window.usWidthReg = 0x3042;
    f.window.iHeightRowsMul = 2;
    f.window.bHeightAlignAbove = true;
    f.window.iStartYMul = 2;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares (names, cooling, colour, electrons per ADU
// and the reference gains come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = ddr::kEditionBase;
    e.iMaxWidth = 3864;
    e.iMaxHeight = 2192;
    e.dPixelSize = 1.45;
    SetRecordBins(e, {1, 2, 3, 4});
    e.usPkg = 234;
    return e;
}();

inline constexpr CameraRecord kMM_DDR = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS842MM_DDR", .pszName = "KPL EKR842MM", .pszShortName = "EKR842MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 8.95f, .iUnityGain = 190, .iHighGain = 450});
inline constexpr CameraRecord kMC_DDR = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS842MC_DDR", .pszName = "KPL EKR842MC", .pszShortName = "EKR842MC-DDR",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 1.5f, .iUnityGain = 35, .iHighGain = 300});
inline constexpr CameraRecord kMM_Pro = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS842MM_Pro", .pszName = "KPL EKR842MM-Pro", .pszShortName = "EKR842MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 1.5f, .iUnityGain = 35, .iHighGain = 300});
inline constexpr CameraRecord kMC_Pro = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS842MC_Pro", .pszName = "KPL EKR842MC-Pro", .pszShortName = "EKR842MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 8.95f, .iUnityGain = 190, .iHighGain = 450});

inline constexpr const CameraRecord* kEditions[] = {&kMM_DDR, &kMC_DDR, &kMM_Pro, &kMC_Pro};

} // namespace family842

#endif // EKR_FAMILY842DATA_H
