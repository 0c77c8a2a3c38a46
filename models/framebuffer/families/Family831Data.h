// Family 831: a 3552 x 3552 camera with a 12-bit sensor of 2.0 um pixels
// behind an FPGA with a DDR frame buffer, in four editions (uncooled colour
// and mono, cooled colour and mono). It programs the sensor as family 807
// does (it uses 807's read-out and start-position writes) except for: its own start-up
// table and two start-up values, line lengths 176 and 83, a conversion-gain
// switch at 180, a hardware-bin frame stretch of 1808 lines, a 225 ms
// long-exposure lead, no trigger read-out, and a high-speed flag that is only
// stored (the control is not offered).
//
// Header only (see FrameBufferFamily.h).
#ifndef EKR_FAMILY831DATA_H
#define EKR_FAMILY831DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/StandardEditions.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/Family807Data.h" // the read-out and start-position writes are 807's

namespace family831 {

// Start-up table, written inside the register hold by InitCamera. Its second
// entry releases the hold; the table runs on in order all the same.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x00}, {0x3001, 0x00}, {0x3002, 0x01}, {0x3014, 0x04}, {0x3015, 0x05}, {0x3018, 0x04},
    {0x301A, 0x00}, {0x301B, 0x00}, {0x301C, 0x00}, {0x301E, 0x01}, {0x3020, 0x00}, {0x3021, 0x00},
    {0x3022, 0x01}, {0x3023, 0x01}, {0x3028, 0x64}, {0x3029, 0x0F}, {0x302A, 0x00}, {0x302C, 0xE8},
    {0x302D, 0x04}, {0x3030, 0x00}, {0x3031, 0x00}, {0x3032, 0x00}, {0x303C, 0x00}, {0x303D, 0x00},
    {0x303E, 0xE0}, {0x303F, 0x0D}, {0x3040, 0x07}, {0x3042, 0x00}, {0x3044, 0x00}, {0x3045, 0x00},
    {0x3046, 0xE4}, {0x3047, 0x0D}, {0x304C, 0x00}, {0x304D, 0x00}, {0x304E, 0x04}, {0x3050, 0x08},
    {0x3051, 0x00}, {0x3052, 0x00}, {0x3054, 0x1A}, {0x3055, 0x00}, {0x3056, 0x00}, {0x3058, 0x4C},
    {0x3059, 0x00}, {0x305A, 0x00}, {0x3060, 0x32}, {0x3061, 0x00}, {0x3062, 0x00}, {0x3064, 0x6A},
    {0x3065, 0x00}, {0x3066, 0x00}, {0x3070, 0x00}, {0x3071, 0x00}, {0x3072, 0x00}, {0x3073, 0x00},
    {0x3074, 0x00}, {0x3075, 0x00}, {0x30A4, 0xA0}, {0x30A6, 0x0F}, {0x30CC, 0x00}, {0x30CD, 0x00},
    {0x30DC, 0x32}, {0x30DD, 0x40}, {0x310C, 0x01}, {0x3130, 0x01}, {0x3148, 0x00}, {0x315E, 0x10},
    {0x3400, 0x01}, {0x3460, 0x22}, {0x347B, 0x02}, {0x355A, 0x10}, {0x3890, 0x08}, {0x3891, 0x00},
    {0x3893, 0x00}, {0x3A3C, 0x0F}, {0x3A44, 0x0B}, {0x3A76, 0xB5}, {0x3A77, 0x00}, {0x3A78, 0x03},
    {0x3B22, 0x04}, {0x3B23, 0x44}, {0x3C03, 0x04}, {0x3C04, 0x04}, {0x3C0A, 0x1F}, {0x3C0B, 0x1F},
    {0x3C0C, 0x1F}, {0x3C0D, 0x1F}, {0x3C0E, 0x1F}, {0x3C0F, 0x1F}, {0x3C30, 0x73}, {0x3C34, 0x6C},
    {0x3C3C, 0x20}, {0x3C44, 0x06}, {0x3CB8, 0x00}, {0x3CBA, 0xFF}, {0x3CBB, 0x03}, {0x3CBC, 0xFF},
    {0x3CBD, 0x03}, {0x3CC2, 0xFF}, {0x3CC3, 0x03}, {0x3CC8, 0xFF}, {0x3CC9, 0x03}, {0x3CCA, 0x00},
    {0x3CCE, 0xFF}, {0x3CCF, 0x03}, {0x3CD0, 0xFF}, {0x3CD1, 0x03}, {0x3E00, 0x1E}, {0x3E02, 0x04},
    {0x3E03, 0x00}, {0x3E20, 0x04}, {0x3E21, 0x00}, {0x3E22, 0x1E}, {0x3E24, 0xB6}, {0x4490, 0x07},
    {0x4494, 0x10}, {0x4495, 0x00}, {0x4496, 0xB2}, {0x4497, 0x00}, {0x4498, 0x4C}, {0x449A, 0x4B},
    {0x449C, 0x4B}, {0x449E, 0x49}, {0x44A0, 0x33}, {0x44A2, 0x10}, {0x44A4, 0x10}, {0x44A6, 0x10},
    {0x44A8, 0x4B}, {0x44AA, 0x4B}, {0x44AC, 0x4B}, {0x44AE, 0x46}, {0x44B0, 0x33}, {0x44B2, 0x10},
    {0x44B4, 0x10}, {0x44B6, 0x10}, {0x44B8, 0x42}, {0x44BA, 0x42}, {0x44BC, 0x42}, {0x44BE, 0x42},
    {0x44C0, 0x33}, {0x44C2, 0x10}, {0x44C4, 0x10}, {0x44C6, 0x10}, {0x44C8, 0xE7}, {0x44CA, 0xE2},
    {0x44CC, 0xE2}, {0x44CE, 0xDD}, {0x44D0, 0xDD}, {0x44D2, 0xB2}, {0x44D4, 0xB2}, {0x44D6, 0xB2},
    {0x44D8, 0xE1}, {0x44DA, 0xE1}, {0x44DC, 0xE1}, {0x44DE, 0xDD}, {0x44E0, 0xDD}, {0x44E2, 0xB2},
    {0x44E4, 0xB2}, {0x44E6, 0xB2}, {0x44E8, 0xDD}, {0x44EA, 0xDD}, {0x44EC, 0xDD}, {0x44EE, 0xDD},
    {0x44F0, 0xDD}, {0x44F2, 0xB2}, {0x44F4, 0xB2}, {0x44F6, 0xB2}, {0x4538, 0x15}, {0x4539, 0x15},
    {0x453A, 0x15}, {0x4544, 0x15}, {0x4545, 0x15}, {0x4546, 0x15}, {0x4550, 0x10}, {0x4551, 0x10},
    {0x4552, 0x10}, {0x4553, 0x10}, {0x4554, 0x10}, {0x4555, 0x10}, {0x4556, 0x10}, {0x4557, 0x10},
    {0x4558, 0x10}, {0x455C, 0x10}, {0x455D, 0x10}, {0x455E, 0x10}, {0x455F, 0x10}, {0x4560, 0x10},
    {0x4561, 0x10}, {0x4562, 0x10}, {0x4563, 0x10}, {0x4564, 0x10}, {0x4569, 0x01}, {0x456A, 0x01},
    {0x456B, 0x06}, {0x456C, 0x06}, {0x456D, 0x06}, {0x456E, 0x06}, {0x456F, 0x06}, {0x4570, 0x06},
    {0x4604, 0x04}, {0x4608, 0x22}, {0x479C, 0x04}, {0x47A0, 0x22}, {0x48A7, 0x01}, {0x4E3C, 0x7F},
    {0x4EE8, 0x00}, {0x3409, 0x00}, {0x340B, 0x01}, {0x3458, 0x01},
};

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x00}, {0x3018, 0x14}, {0x301B, 0x00}, {0x3022, 0x01}, {0x3023, 0x01},
};

// The full-depth ADC of the normal read-out (the other mode lists are 807's).
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3022, 0x01}, {0x3023, 0x01}, {0x4231, 0x18},
};

inline constexpr FrameBufferFamily kFamily = {
    .pszName = "831",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 2, .iBlankLines = 30, .iPkgMin = 83, .iPkgMin16 = 83, .bAdcFull = false, .bOut16 = true,
         .before = RegList(), .after = family807::kHardBinAfter},
        // FB_MODE_HIGH_SPEED
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 176, .iPkgMin16 = 176, .bAdcFull = false, .bOut16 = false,
         .before = family807::kNormalBefore, .after = family807::kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 176, .iPkgMin16 = 176, .bAdcFull = true, .bOut16 = true,
         .before = family807::kNormalBefore, .after = kFullAdcAfter},
    },
    .bHighSpeedFromMember = false,
    .bHighSpeedWith16 = false,
    .eHighSpeedSwitch = FB_HS_STORE_ONLY,
    .iLoadPkgMin = 176,
    .iLoadBlankLines = 60,
    .iLoadSkipLines = 2,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 400000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x302C,
    .iCap16Pixels = 2073600,
    .iCap16PixelsHardBin = 921600,
    .fNoDdrLineFactor = 1.0f,
    .usSSH1Reg = 0x3050,
    .shutter = {.iMargin = 8, .iLongAdd = 8, .iLongSSH1 = 8, .iLongMulHardBin = 1, .iLongAddHardBin = 1808,
                .iLongSSH1HardBin = 8, .iBaseRowsHardBin = 2, .iBaseBlankHardBin = 2,
                .iBaseAddHardBin = 100},
    .iLongExpLeadMs = 225,
    .gain = {.iSwitch = 180, .iSubtrahend = 78, .usConvReg = 0x3030, .usCodeReg = 0x306C},
    .usOffsetReg = 0x30DC,
    .window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
               .iWidthAlign = 16, .iHeightAlign = 4, .iHardBinRowsMul = 2, .bBinDataLen = true,
               .iStartXAlign = 2, .iStartYAlign = 4, .iStartYAlignHardBin = 4,
               .startPosBeforeHold = family807::kStartPosBeforeHold, .startPosInHold = RegList()},
    .bTriggerReadout = false,
};
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = standard::kEditionBase;
    e.iMaxWidth = 3552;
    e.iMaxHeight = 3552;
    e.dPixelSize = 2.0;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 2.59f;
    e.iGainDefault = 200;
    e.iOffsetMax = 200;
    e.iOffsetDefault = 3;
    e.iWBRDefault = 55;
    e.iWBBDefault = 75;
    e.iUnityGain = 180;
    e.iHighGain = 378;
    e.iOffsetLowGain = 3;
    e.iOffsetUnityGain = 3;
    e.iOffsetHighGain = 11;
    e.usPkg = 176;
    e.bCtrlHighSpeed = false;
    return e;
}();

inline constexpr CameraRecord kMC_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS831MC_DDR", .pszName = "KPL EKR831MC", .pszShortName = "EKR831MC-DDR",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS831MM_DDR", .pszName = "KPL EKR831MM", .pszShortName = "EKR831MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS831MC_Pro", .pszName = "KPL EKR831MC Pro", .pszShortName = "EKR831MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS831MM_Pro", .pszName = "KPL EKR831MM Pro", .pszShortName = "EKR831MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_DDR, &kMM_DDR, &kMC_Pro, &kMM_Pro};

} // namespace family831

#endif // EKR_FAMILY831DATA_H
