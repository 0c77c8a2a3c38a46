// Family 805: a 2704 x 1536 camera with 2.9 um pixels and a 12-bit sensor
// behind the set's FPGA with its DDR frame buffer, bins 1 and 2, hardware 2x2
// binning and a high-speed (lower ADC width) read-out, in four editions:
// colour and mono, each cooled ("-Pro") and uncooled ("-DDR" in the short
// name, which is also the settings key). The editions differ only in the
// fields set by EditionOf.
//
// Against family 802: its own start-up table, the ADC-mode registers 0x3C38
// and 0x3015 in place of 0x30D5 and 0x4231, line lengths 192 (normal), 123
// (high speed) and 92 (hardware bin), the switch to the high conversion gain
// at 252 with the subtrahend 150, a hardware-bin window of 2 x (rows + skip
// lines) lines, and SetStartPos and Cam_SetResolution log what they
// programmed. The family lists bins 1 and 2 only, so hardware bin runs at
// bin 2 alone.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family805.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY805DATA_H
#define EKR_FAMILY805DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/DdrEditions.h"
#include "framebuffer/families/DdrFamilyBase.h"

namespace family805 {

// Start-up table, 101 rows, written inside the register hold by InitCamera.
// It leaves the window, start, gain, black-level, shutter and line-length
// registers to the operations. The RegPlaceholder rows (rows 8 to 94) stand
// for the sensor's own start-up settings, not known here, in the blocks they
// belong to.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3014, 0x01}, {0x3015, 0x05}, {0x30A4, 0xA0}, {0x3412, 0x01}, {0x3460, 0x21}, {0x3492, 0x08}, {0x3B1D, 0x17},
    RegPlaceholder(0x3C00), RegPlaceholder(0x3C0B), RegPlaceholder(0x3C16), RegPlaceholder(0x3C21),
    RegPlaceholder(0x3C2C), RegPlaceholder(0x3C37), RegPlaceholder(0x3C42), RegPlaceholder(0x3C4D),
    RegPlaceholder(0x3C58), RegPlaceholder(0x3C63), RegPlaceholder(0x3C6D), RegPlaceholder(0x3C78),
    RegPlaceholder(0x3C83), RegPlaceholder(0x3C8E), RegPlaceholder(0x3C99), RegPlaceholder(0x3CA4),
    RegPlaceholder(0x3CAF), RegPlaceholder(0x3CBA), RegPlaceholder(0x3CC5), RegPlaceholder(0x3CD0),
    RegPlaceholder(0x3E00), RegPlaceholder(0x3E05), RegPlaceholder(0x3E0A), RegPlaceholder(0x3E0F),
    RegPlaceholder(0x3E14), RegPlaceholder(0x3E18), RegPlaceholder(0x3E1D), RegPlaceholder(0x3E22),
    RegPlaceholder(0x3E27), RegPlaceholder(0x3E2C), RegPlaceholder(0x4470), RegPlaceholder(0x4472),
    RegPlaceholder(0x4475), RegPlaceholder(0x4477), RegPlaceholder(0x447A), RegPlaceholder(0x447C),
    RegPlaceholder(0x447E), RegPlaceholder(0x4481), RegPlaceholder(0x4483), RegPlaceholder(0x4486),
    RegPlaceholder(0x4488), RegPlaceholder(0x448B), RegPlaceholder(0x448D), RegPlaceholder(0x448F),
    RegPlaceholder(0x4492), RegPlaceholder(0x4494), RegPlaceholder(0x4497), RegPlaceholder(0x4499),
    RegPlaceholder(0x449B), RegPlaceholder(0x449E), RegPlaceholder(0x44A0), RegPlaceholder(0x44A3),
    RegPlaceholder(0x44A5), RegPlaceholder(0x44A7), RegPlaceholder(0x44AA), RegPlaceholder(0x44AC),
    RegPlaceholder(0x44AF), RegPlaceholder(0x44B1), RegPlaceholder(0x44B4), RegPlaceholder(0x44B6),
    RegPlaceholder(0x44B8), RegPlaceholder(0x44BB), RegPlaceholder(0x44BD), RegPlaceholder(0x44C0),
    RegPlaceholder(0x44C2), RegPlaceholder(0x44C4), RegPlaceholder(0x44C7), RegPlaceholder(0x44C9),
    RegPlaceholder(0x44CC), RegPlaceholder(0x44CE), RegPlaceholder(0x44D0), RegPlaceholder(0x44D3),
    RegPlaceholder(0x44D5), RegPlaceholder(0x44D8), RegPlaceholder(0x44DA), RegPlaceholder(0x44DC),
    RegPlaceholder(0x44DF), RegPlaceholder(0x44E1), RegPlaceholder(0x44E4), RegPlaceholder(0x44E6),
    RegPlaceholder(0x44E9), RegPlaceholder(0x44EB), RegPlaceholder(0x44ED), RegPlaceholder(0x44F0),
    RegPlaceholder(0x44F2), RegPlaceholder(0x44F5), RegPlaceholder(0x44F7), {0x4E30, 0x01}, {0x4E31, 0x00},
    {0x4E32, 0x03}, {0x4E33, 0x02}, {0x3409, 0x00}, {0x340B, 0x00}, {0x3458, 0x00},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 101);

// Read-out modes (0x301B read-out, 0x3022/0x3023 and 0x3C38 ADC, 0x3015 with
// the normal read-out's ADC width).
inline constexpr REG_ENTRY kHardBinAfter[] = {
    {0x301B, 0x01}, {0x3022, 0x00}, {0x3023, 0x01}, {0x3C38, 0x23},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x301B, 0x00},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3022, 0x00}, {0x3023, 0x00}, {0x3C38, 0x23}, {0x3015, 0x04},
};
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3022, 0x01}, {0x3023, 0x01}, {0x3C38, 0x21}, {0x3015, 0x05},
};

inline constexpr FrameBufferFamily kFamily = ddr::FamilyOf({
    .pszName = "805",
    .startup = kStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 4, .iBlankLines = 30, .iPkgMin = 92, .iPkgMin16 = 92, .bAdcFull = false, .bOut16 = true,
         .before = RegList(), .after = kHardBinAfter},
        // FB_MODE_HIGH_SPEED (8-bit output only)
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 123, .iPkgMin16 = 123, .bAdcFull = false, .bOut16 = false,
         .before = kNormalBefore, .after = kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 192, .iPkgMin16 = 192, .bAdcFull = true, .bOut16 = true,
         .before = kNormalBefore, .after = kFullAdcAfter},
    },
    .iGainSwitch = 252,
    .iGainSubtrahend = 150,
    .iHardBinRowsMul = 2,
    .bLogRegion = true,
});
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares (names, cooling and colour come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = ddr::kEditionBase;
    e.iMaxWidth = 2704;
    e.iMaxHeight = 1536;
    e.dPixelSize = 2.9;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 8.95f;
    e.iUnityGain = 252;
    e.iHighGain = 450;
    e.usPkg = 192;
    return e;
}();

inline constexpr CameraRecord kMM_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS805MM_DDR", .pszName = "KPL EKR805MM", .pszShortName = "EKR805MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS805MC_DDR", .pszName = "KPL EKR805MC", .pszShortName = "EKR805MC-DDR",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS805MM_Pro", .pszName = "KPL EKR805MM-Pro", .pszShortName = "EKR805MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS805MC_Pro", .pszName = "KPL EKR805MC-Pro", .pszShortName = "EKR805MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM_DDR, &kMC_DDR, &kMM_Pro, &kMC_Pro};

} // namespace family805

#endif // EKR_FAMILY805DATA_H
