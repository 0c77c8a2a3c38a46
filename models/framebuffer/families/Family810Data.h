// Family 810: a 1920 x 1080 colour camera with 2.7 um pixels and a 10-bit
// sensor behind the set's FPGA with its DDR frame buffer, bins 1 to 4,
// hardware 2x2 binning (bins 2 and 4) and a high-speed (lower ADC width)
// read-out, in two editions: cooled ("-Pro") and uncooled ("-DDR" in the short
// name, which is also the settings key).
//
// Its sensor has a register map of its own for the window, the start and the
// shutter: 16-bit values in two 8-bit registers with the high byte at the
// lower register, written low byte first. Window width 0x300F/0x3010, height
// 0x3D0D/0x3D0E, start column 0x3D09/0x3D0A, start row 0x300B/0x300C (twice
// the start row), shutter start line 0x0D03/0x0D04; the window sizes are
// written as they are (not raised to a multiple). Line length (0x302C), gain
// (0x3030/0x3070, the switch at 170 with the subtrahend 80, as family 802)
// and the fixed writes after the start-up table are the set's. Its black
// level has no register known here: the offset is kept (saved and read
// back) and reaches no register, and a set of it answers the general
// failure. The read-out modes write the same registers and values as family
// 802's; line lengths 848 (normal) and 119 (high speed, hardware bin), no
// blank or skip lines outside hardware bin.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family810.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY810DATA_H
#define EKR_FAMILY810DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/Family802Data.h"
#include "framebuffer/families/DdrEditions.h"
#include "framebuffer/families/DdrFamilyBase.h"

namespace family810 {

// Start-up table, 135 rows over the sensor registers 0x000B to 0x0DC2,
// written inside the register hold by InitCamera. Rows 21 to 34 preset seven
// register pairs, high byte first: the shutter start 0x0D03/0x0D04 and, 0x3000
// below the pairs the operations write later, the start and window pairs. The
// RegPlaceholder rows stand for the sensor's own start-up settings, not known
// here.
inline constexpr REG_ENTRY kStartup[] = {
    {0x03FE, 0xF0}, {0x03FE, 0xF0}, {0x03FE, 0xF0}, {0x03FE, 0x00}, {0x03F2, 0x00}, {0x03F3, 0x00}, {0x03F4, 0x36},
    {0x03F5, 0xC0}, {0x03F6, 0x44}, {0x03F7, 0x01}, {0x03F8, 0x63}, {0x03F9, 0x41}, {0x03FC, 0x8E},
    RegPlaceholder(0x03E0), RegPlaceholder(0x03E2), RegPlaceholder(0x03E4), RegPlaceholder(0x03E6),
    RegPlaceholder(0x03E8), RegPlaceholder(0x03EA), RegPlaceholder(0x03EC), RegPlaceholder(0x03EE), {0x0D03, 0x02},
    {0x0D04, 0x02}, {0x0D05, 0x04}, {0x0D06, 0x4C}, {0x0D07, 0x00}, {0x0D08, 0x11}, {0x0D09, 0x00}, {0x0D0A, 0x02},
    {0x000B, 0x00}, {0x000C, 0x02}, {0x0D0D, 0x04}, {0x0D0E, 0x40}, {0x000F, 0x07}, {0x0010, 0x90},
    RegPlaceholder(0x0D10), RegPlaceholder(0x0D13), RegPlaceholder(0x0D16), RegPlaceholder(0x0D19),
    RegPlaceholder(0x0D1C), RegPlaceholder(0x0D1F), RegPlaceholder(0x0D22), RegPlaceholder(0x0D25),
    RegPlaceholder(0x0D28), RegPlaceholder(0x0D2B), RegPlaceholder(0x0D2E), RegPlaceholder(0x0D31),
    RegPlaceholder(0x0D34), RegPlaceholder(0x0D37), RegPlaceholder(0x0D3A), RegPlaceholder(0x0D3D),
    RegPlaceholder(0x0D40), RegPlaceholder(0x0D43), RegPlaceholder(0x0D46), RegPlaceholder(0x0D49),
    RegPlaceholder(0x0D4C), RegPlaceholder(0x0D4F), RegPlaceholder(0x0D52), RegPlaceholder(0x0D55),
    RegPlaceholder(0x0D58), RegPlaceholder(0x0D5B), RegPlaceholder(0x0D5E), RegPlaceholder(0x0D61),
    RegPlaceholder(0x0D64), RegPlaceholder(0x0D67), RegPlaceholder(0x0D6A), RegPlaceholder(0x0D6D),
    RegPlaceholder(0x0D70), RegPlaceholder(0x0D73), RegPlaceholder(0x0D76), RegPlaceholder(0x0D79),
    RegPlaceholder(0x0D7C), RegPlaceholder(0x0D7F), RegPlaceholder(0x0D82), RegPlaceholder(0x0D85),
    RegPlaceholder(0x0D88), RegPlaceholder(0x0D8B), RegPlaceholder(0x0D8E), RegPlaceholder(0x0D91),
    RegPlaceholder(0x0D94), RegPlaceholder(0x0D97), RegPlaceholder(0x0D9A), RegPlaceholder(0x0D9D),
    RegPlaceholder(0x0DA0), RegPlaceholder(0x0DA3), RegPlaceholder(0x0DA6), RegPlaceholder(0x0DA9),
    RegPlaceholder(0x0DAC), RegPlaceholder(0x0DAF), RegPlaceholder(0x0DB2), RegPlaceholder(0x0DB5),
    RegPlaceholder(0x0DB8), RegPlaceholder(0x0DBB), RegPlaceholder(0x0DBE), RegPlaceholder(0x0DC2),
    RegPlaceholder(0x0200), RegPlaceholder(0x0201), RegPlaceholder(0x0202), RegPlaceholder(0x0203),
    RegPlaceholder(0x0204), RegPlaceholder(0x0205), RegPlaceholder(0x0206), RegPlaceholder(0x0207),
    RegPlaceholder(0x0208), RegPlaceholder(0x020A), RegPlaceholder(0x020B), RegPlaceholder(0x020C),
    RegPlaceholder(0x020D), RegPlaceholder(0x020E), RegPlaceholder(0x020F), RegPlaceholder(0x0210),
    RegPlaceholder(0x0211), RegPlaceholder(0x0212), RegPlaceholder(0x0214), RegPlaceholder(0x0215),
    RegPlaceholder(0x0216), RegPlaceholder(0x0217), RegPlaceholder(0x0218), RegPlaceholder(0x0219),
    RegPlaceholder(0x021A), RegPlaceholder(0x021B), RegPlaceholder(0x021C), RegPlaceholder(0x021E),
    RegPlaceholder(0x021F), RegPlaceholder(0x0220), RegPlaceholder(0x0221), RegPlaceholder(0x0222),
    RegPlaceholder(0x0223), RegPlaceholder(0x0224), RegPlaceholder(0x0225), RegPlaceholder(0x0226),
    RegPlaceholder(0x0228), {0x0229, 0x05}, {0x0237, 0x03}, {0x023E, 0x99},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 135);

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = ddr::FamilyOf({
        .pszName = "810",
        .startup = kStartup,
        // The mode writes are family 802's, register for register.
        .aModes = {
            // FB_MODE_HARDWARE_BIN
            {.iSkipLines = 4, .iBlankLines = 30, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false,
             .bOut16 = true, .before = RegList(), .after = family802::kHardBinAfter},
            // FB_MODE_HIGH_SPEED (8-bit output only)
            {.iSkipLines = 0, .iBlankLines = 0, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false,
             .bOut16 = false, .before = family802::kNormalBefore, .after = family802::kHighSpeedAfter},
            // FB_MODE_NORMAL
            {.iSkipLines = 0, .iBlankLines = 0, .iPkgMin = 848, .iPkgMin16 = 848, .bAdcFull = true, .bOut16 = true,
             .before = family802::kNormalBefore, .after = family802::kFullAdcAfter},
        },
        .iGainSwitch = 170,
        .iGainSubtrahend = 80,
        .iHardBinRowsMul = 4,
    });
    // The shutter start line, whole, in the family's pair order.
    f.usSSH1Reg = 0x0D03;
    f.iShutterBytes = 2;
    f.bShutterHighAtLower = true;
    f.window.usStartXReg = 0x3D09;
    f.window.usStartYReg = 0x300B;
    f.window.usWidthReg = 0x300F;
    f.window.usHeightReg = 0x3D0D;
    f.window.iWidthAlign = 1;
    f.window.iHeightAlign = 1;
    f.window.iStartYMul = 2;
    f.window.bHighByteAtLower = true;
    // The black level's register is not known: the offset is not taken.
    f.usOffsetReg = kUnsetReg;
    f.bNoOffsetRegister = true;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share (names, cooling, electrons per ADU and the
// reference gains come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = ddr::kEditionBase;
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1080;
    e.dPixelSize = 2.7;
    e.iBitDepth = 10;
    SetRecordBins(e, {1, 2, 3, 4});
    e.usPkg = 848;
    return e;
}();

inline constexpr CameraRecord kMC_DDR = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS810MC_DDR", .pszName = "KPL EKR810MC", .pszShortName = "EKR810MC-DDR",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 1.5f, .iUnityGain = 35, .iHighGain = 300});
inline constexpr CameraRecord kMC_Pro = ddr::EditionWith(kCommon, {
    .pszClass = "CCameraS810MC_Pro", .pszName = "KPL EKR810MC-Pro", .pszShortName = "EKR810MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true},
    {.fElecPerADU = 8.95f, .iUnityGain = 190, .iHighGain = 450});

inline constexpr const CameraRecord* kEditions[] = {&kMC_DDR, &kMC_Pro};

} // namespace family810

#endif // EKR_FAMILY810DATA_H
