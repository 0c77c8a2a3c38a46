// Family 802: a 2608 x 1984 camera with 2.0 um pixels and a 12-bit sensor
// behind the set's FPGA with its DDR frame buffer, bins 1 to 4, hardware 2x2
// binning and a high-speed (lower ADC width) read-out, in four editions:
// colour and mono, each cooled ("Pro") and uncooled ("-DDR" in the short name,
// which is also the settings key). The cooled editions count 8.95 electrons
// per ADU, the uncooled ones 1.5.
//
// Against the set-A families on the same skeleton: line lengths 143 (normal)
// and 119 (high speed, hardware bin), gain code in 0x3070 with the switch to
// the high conversion gain at 170 and the subtrahend 80, a hardware-bin window
// of 4 x (rows + skip lines) lines, a hardware-bin frame of 2 x (rows + blank
// lines) lines, no write before the start-position hold, no 90 % cap of
// 16-bit frames without the DDR buffer, a 225 ms long-exposure lead and no
// trigger read-out.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family802.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY802DATA_H
#define EKR_FAMILY802DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/DdrEditions.h"
#include "framebuffer/families/DdrFamilyBase.h"

namespace family802 {

// Start-up table, 206 rows, written inside the register hold by InitCamera;
// its second row releases the hold itself. It presets the registers the
// operations own later (mode 0x301B/0x3022/0x3023, frame length 0x3028,
// line length 0x302C, conversion gain 0x3030, start 0x303C/0x3044, window
// 0x303E/0x3046, shutter 0x3050, gain 0x3070.., offset 0x30DC). The
// RegPlaceholder rows stand for the sensor's own start-up settings, not known
// here, in the blocks they belong to.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x00}, {0x3001, 0x00}, {0x3002, 0x01}, {0x3014, 0x04}, {0x3015, 0x04}, {0x3018, 0x04}, {0x301B, 0x00},
    {0x3022, 0x01}, {0x3023, 0x01}, {0x3028, 0xE0}, {0x3029, 0x07}, {0x302C, 0xCA}, {0x302D, 0x04}, {0x3030, 0x00},
    {0x303C, 0x00}, {0x303D, 0x00}, {0x303E, 0x30}, {0x303F, 0x0A}, {0x3040, 0x03}, {0x3044, 0x00}, {0x3045, 0x00},
    {0x3046, 0xAC}, {0x3047, 0x07}, {0x3050, 0x04}, {0x3051, 0x00}, {0x3052, 0x00}, {0x3070, 0x00}, {0x3071, 0x00},
    {0x3072, 0x00}, {0x3073, 0x00}, {0x3074, 0x00}, {0x3075, 0x00}, RegPlaceholder(0x30A4), RegPlaceholder(0x30AB),
    RegPlaceholder(0x30B2), RegPlaceholder(0x30B9), RegPlaceholder(0x30C1), RegPlaceholder(0x30C8),
    RegPlaceholder(0x30CF), RegPlaceholder(0x30D6), {0x30DC, 0x32}, {0x30DD, 0x40}, RegPlaceholder(0x30DE),
    RegPlaceholder(0x30E4), RegPlaceholder(0x30EC), RegPlaceholder(0x30F3), RegPlaceholder(0x30FA),
    RegPlaceholder(0x3101), RegPlaceholder(0x3108), RegPlaceholder(0x310F), RegPlaceholder(0x3116),
    RegPlaceholder(0x311E), RegPlaceholder(0x3125), RegPlaceholder(0x312C), RegPlaceholder(0x3133),
    RegPlaceholder(0x313A), RegPlaceholder(0x3141), RegPlaceholder(0x3149), RegPlaceholder(0x3150),
    RegPlaceholder(0x3157), RegPlaceholder(0x315E), RegPlaceholder(0x3400), RegPlaceholder(0x3430),
    RegPlaceholder(0x3461), RegPlaceholder(0x3491), RegPlaceholder(0x34C2), RegPlaceholder(0x34F2),
    RegPlaceholder(0x3522), RegPlaceholder(0x3553), RegPlaceholder(0x3583), RegPlaceholder(0x35B4),
    RegPlaceholder(0x35E4), RegPlaceholder(0x3615), RegPlaceholder(0x3645), RegPlaceholder(0x3675),
    RegPlaceholder(0x36A6), RegPlaceholder(0x36D6), RegPlaceholder(0x3707), RegPlaceholder(0x3737),
    RegPlaceholder(0x3767), RegPlaceholder(0x3798), RegPlaceholder(0x37C8), RegPlaceholder(0x37F9),
    RegPlaceholder(0x3829), RegPlaceholder(0x3859), RegPlaceholder(0x388A), RegPlaceholder(0x38BA),
    RegPlaceholder(0x38EB), RegPlaceholder(0x391B), RegPlaceholder(0x394B), RegPlaceholder(0x397C),
    RegPlaceholder(0x39AC), RegPlaceholder(0x39DD), RegPlaceholder(0x3A0D), RegPlaceholder(0x3A3E),
    RegPlaceholder(0x3A6E), RegPlaceholder(0x3A9E), RegPlaceholder(0x3ACF), RegPlaceholder(0x3AFF),
    RegPlaceholder(0x3B30), RegPlaceholder(0x3B60), RegPlaceholder(0x3C03), RegPlaceholder(0x3C0B),
    RegPlaceholder(0x3C13), RegPlaceholder(0x3C1C), RegPlaceholder(0x3C24), RegPlaceholder(0x3C2C),
    RegPlaceholder(0x3C35), RegPlaceholder(0x3C3D), RegPlaceholder(0x3C45), RegPlaceholder(0x3C4D),
    RegPlaceholder(0x3C55), RegPlaceholder(0x3C5E), RegPlaceholder(0x3C66), RegPlaceholder(0x3C6E),
    RegPlaceholder(0x3C77), RegPlaceholder(0x3C7F), RegPlaceholder(0x3C87), RegPlaceholder(0x3C8F),
    RegPlaceholder(0x3C97), RegPlaceholder(0x3CA0), RegPlaceholder(0x3CA8), RegPlaceholder(0x3CB0),
    RegPlaceholder(0x3CB9), RegPlaceholder(0x3CC1), RegPlaceholder(0x3CC9), RegPlaceholder(0x3E00),
    RegPlaceholder(0x3E09), RegPlaceholder(0x3E13), RegPlaceholder(0x3E1C), RegPlaceholder(0x3E26),
    RegPlaceholder(0x3E2F), RegPlaceholder(0x3E39), RegPlaceholder(0x3E42), RegPlaceholder(0x3E4C),
    RegPlaceholder(0x3E55), RegPlaceholder(0x3E5F), RegPlaceholder(0x3E68), RegPlaceholder(0x3E72),
    RegPlaceholder(0x3E7B), RegPlaceholder(0x3E84), RegPlaceholder(0x3E8E), RegPlaceholder(0x3E97),
    RegPlaceholder(0x3EA1), RegPlaceholder(0x3EAA), RegPlaceholder(0x3EB4), RegPlaceholder(0x3EBD),
    RegPlaceholder(0x3EC7), RegPlaceholder(0x3ED0), RegPlaceholder(0x3EDA), RegPlaceholder(0x3EE3),
    RegPlaceholder(0x4490), RegPlaceholder(0x4494), RegPlaceholder(0x4498), RegPlaceholder(0x449B),
    RegPlaceholder(0x449F), RegPlaceholder(0x44A3), RegPlaceholder(0x44A7), RegPlaceholder(0x44AA),
    RegPlaceholder(0x44AE), RegPlaceholder(0x44B2), RegPlaceholder(0x44B6), RegPlaceholder(0x44BA),
    RegPlaceholder(0x44BD), RegPlaceholder(0x44C1), RegPlaceholder(0x44C5), RegPlaceholder(0x44C9),
    RegPlaceholder(0x44CC), RegPlaceholder(0x44D0), RegPlaceholder(0x44D4), RegPlaceholder(0x44D8),
    RegPlaceholder(0x44DC), RegPlaceholder(0x44DF), RegPlaceholder(0x44E3), RegPlaceholder(0x44E7),
    RegPlaceholder(0x44EB), RegPlaceholder(0x44EE), RegPlaceholder(0x44F2), RegPlaceholder(0x44F6),
    RegPlaceholder(0x4538), RegPlaceholder(0x453A), RegPlaceholder(0x453D), RegPlaceholder(0x4540),
    RegPlaceholder(0x4542), RegPlaceholder(0x4544), RegPlaceholder(0x4547), RegPlaceholder(0x454A),
    RegPlaceholder(0x454C), RegPlaceholder(0x454E), RegPlaceholder(0x4551), RegPlaceholder(0x4554),
    RegPlaceholder(0x4556), RegPlaceholder(0x4558), RegPlaceholder(0x455B), RegPlaceholder(0x455E),
    RegPlaceholder(0x4560), RegPlaceholder(0x4562), RegPlaceholder(0x4565), RegPlaceholder(0x4568),
    RegPlaceholder(0x456A), {0x456B, 0x06}, {0x456C, 0x06}, {0x456D, 0x06}, {0x456E, 0x06}, {0x456F, 0x06},
    {0x4570, 0x06},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 206);

// Read-out modes (0x301B read-out, 0x3022/0x3023 ADC, 0x30D5 and 0x4231 with them).
inline constexpr REG_ENTRY kHardBinAfter[] = {
    {0x301B, 0x01}, {0x3022, 0x00}, {0x3023, 0x01}, {0x30D5, 0x02}, {0x4231, 0x18},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x301B, 0x00}, {0x30D5, 0x04},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3022, 0x00}, {0x3023, 0x00}, {0x4231, 0x18},
};
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3022, 0x01}, {0x3023, 0x01}, {0x4231, 0x08},
};

inline constexpr FrameBufferFamily kFamily = ddr::FamilyOf({
    .pszName = "802",
    .startup = kStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 4, .iBlankLines = 30, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false, .bOut16 = true,
         .before = RegList(), .after = kHardBinAfter},
        // FB_MODE_HIGH_SPEED (8-bit output only)
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false, .bOut16 = false,
         .before = kNormalBefore, .after = kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 143, .iPkgMin16 = 143, .bAdcFull = true, .bOut16 = true,
         .before = kNormalBefore, .after = kFullAdcAfter},
    },
    .iGainSwitch = 170,
    .iGainSubtrahend = 80,
    .iHardBinRowsMul = 4,
});
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares (names, cooling, colour and electrons per
// ADU come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = ddr::kEditionBase;
    e.iMaxWidth = 2608;
    e.iMaxHeight = 1984;
    e.dPixelSize = 2.0;
    SetRecordBins(e, {1, 2, 3, 4});
    e.iUnityGain = 170;
    e.iHighGain = 380;
    e.usPkg = 143;
    return e;
}();

// An edition of the family with its electrons per ADU.
constexpr CameraRecord Edition802(const EditionTraits& t, float fElecPerADU)
{
    CameraRecord e = EditionOf(kCommon, t);
    e.fElecPerADU = fElecPerADU;
    return e;
}

inline constexpr CameraRecord kMM_DDR = Edition802({
    .pszClass = "CCameraS802MM_DDR", .pszName = "KPL EKR802MM", .pszShortName = "EKR802MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true}, 1.5f);
inline constexpr CameraRecord kMC_DDR = Edition802({
    .pszClass = "CCameraS802MC_DDR", .pszName = "KPL EKR802MC", .pszShortName = "EKR802MC-DDR",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true}, 1.5f);
inline constexpr CameraRecord kMM_Pro = Edition802({
    .pszClass = "CCameraS802MM_Pro", .pszName = "KPL EKR802MM Pro", .pszShortName = "EKR802MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true}, 8.95f);
inline constexpr CameraRecord kMC_Pro = Edition802({
    .pszClass = "CCameraS802MC_Pro", .pszName = "KPL EKR802MC Pro", .pszShortName = "EKR802MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true}, 8.95f);

inline constexpr const CameraRecord* kEditions[] = {&kMM_DDR, &kMC_DDR, &kMM_Pro, &kMC_Pro};

} // namespace family802

#endif // EKR_FAMILY802DATA_H
