// Family 809: a 1920 x 1080 camera with a 12-bit sensor behind an FPGA with a
// DDR frame buffer, bins 1 and 2, in four editions (cooled colour and mono,
// uncooled colour and mono). Its record differs from family 807's
// in: its own start-up table, one
// ADC-mode register (0x3C38) of its own, line lengths 230 and 163, a window
// height raised to a multiple of 16, no 0x3018 write in SetStartPos, its own
// gain-code registers, no 90 % cap of 16-bit frames without the DDR buffer,
// other hardware-bin frame lengths, a 225 ms long-exposure lead and no
// trigger read-out.
//
// Header only (see FrameBufferFamily.h).
#ifndef EKR_FAMILY809DATA_H
#define EKR_FAMILY809DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/StandardEditions.h"
#include "framebuffer/FrameBufferFamily.h"

namespace family809 {

// Start-up table, written inside the register hold by InitCamera.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3014, 0x01}, {0x3015, 0x05}, {0x30A4, 0xA0}, {0x3460, 0x21}, {0x3B00, 0x39}, {0x3B23, 0x2D},
    {0x3B45, 0x04}, {0x3C0A, 0x1F}, {0x3C0B, 0x1E}, {0x3C38, 0x21}, {0x3CB6, 0xD8}, {0x3CC4, 0xDA},
    {0x3E24, 0x79}, {0x3E2C, 0x15}, {0x3EDC, 0x09}, {0x4498, 0x05}, {0x449C, 0x19}, {0x449D, 0x00},
    {0x449E, 0x32}, {0x449F, 0x01}, {0x44A0, 0x92}, {0x44A2, 0x91}, {0x44A4, 0x8C}, {0x44A6, 0x87},
    {0x44A8, 0x82}, {0x44AA, 0x78}, {0x44AC, 0x6E}, {0x44AE, 0x69}, {0x44B0, 0x92}, {0x44B2, 0x91},
    {0x44B4, 0x8C}, {0x44B6, 0x87}, {0x44B8, 0x82}, {0x44BA, 0x78}, {0x44BC, 0x6E}, {0x44BE, 0x69},
    {0x44C0, 0x7F}, {0x44C1, 0x01}, {0x44C2, 0x7F}, {0x44C3, 0x01}, {0x44C4, 0x7A}, {0x44C5, 0x01},
    {0x44C6, 0x7A}, {0x44C7, 0x01}, {0x44C8, 0x70}, {0x44C9, 0x01}, {0x44CA, 0x6B}, {0x44CB, 0x01},
    {0x44CC, 0x6B}, {0x44CD, 0x01}, {0x44CE, 0x5C}, {0x44CF, 0x01}, {0x44D0, 0x7F}, {0x44D1, 0x01},
    {0x44D2, 0x7F}, {0x44D3, 0x01}, {0x44D4, 0x7A}, {0x44D5, 0x01}, {0x44D6, 0x7A}, {0x44D7, 0x01},
    {0x44D8, 0x70}, {0x44D9, 0x01}, {0x44DA, 0x6B}, {0x44DB, 0x01}, {0x44DC, 0x6B}, {0x44DD, 0x01},
    {0x44DE, 0x5C}, {0x44DF, 0x01}, {0x4534, 0x1C}, {0x4535, 0x03}, {0x4538, 0x1C}, {0x4539, 0x1C},
    {0x453A, 0x1C}, {0x453B, 0x1C}, {0x453C, 0x1C}, {0x453D, 0x1C}, {0x453E, 0x1C}, {0x453F, 0x1C},
    {0x4540, 0x1C}, {0x4541, 0x03}, {0x4542, 0x03}, {0x4543, 0x03}, {0x4544, 0x03}, {0x4545, 0x03},
    {0x4546, 0x03}, {0x4547, 0x03}, {0x4548, 0x03}, {0x4549, 0x03}, {0x3409, 0x00}, {0x340B, 0x00},
    {0x3458, 0x00},
};

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x3018, 0x14}, {0x301B, 0x00}, {0x3022, 0x01}, {0x3023, 0x01},
};

// Read-out modes (0x301B read-out, 0x3022/0x3023 and 0x3C38 ADC).
inline constexpr REG_ENTRY kHardBinAfter[] = {
    {0x301B, 0x01}, {0x3022, 0x00}, {0x3023, 0x01}, {0x3C38, 0x23},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x301B, 0x00},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3022, 0x00}, {0x3023, 0x01}, {0x3C38, 0x23},
};
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3022, 0x01}, {0x3023, 0x01}, {0x3C38, 0x21},
};

inline constexpr FrameBufferFamily kFamily = {
    .pszName = "809",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 2, .iBlankLines = 30, .iPkgMin = 163, .iPkgMin16 = 163, .bAdcFull = false, .bOut16 = true,
         .before = RegList(), .after = kHardBinAfter},
        // FB_MODE_HIGH_SPEED
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 163, .iPkgMin16 = 163, .bAdcFull = false, .bOut16 = false,
         .before = kNormalBefore, .after = kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 230, .iPkgMin16 = 230, .bAdcFull = true, .bOut16 = true,
         .before = kNormalBefore, .after = kFullAdcAfter},
    },
    .bHighSpeedFromMember = false,
    .bHighSpeedWith16 = false,
    .eHighSpeedSwitch = FB_HS_REPROGRAM,
    .iLoadPkgMin = 230,
    .iLoadBlankLines = 60,
    .iLoadSkipLines = 2,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 400000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x302C,
    .iCap16Pixels = 0,
    .iCap16PixelsHardBin = 0,
    .fNoDdrLineFactor = 1.0f,
    .usSSH1Reg = 0x3050,
    .shutter = {.iMargin = 8, .iLongAdd = 8, .iLongSSH1 = 8, .iLongMulHardBin = 1, .iLongAddHardBin = 548,
                .iLongSSH1HardBin = 8, .iBaseRowsHardBin = 2, .iBaseBlankHardBin = 2,
                .iBaseAddHardBin = 0},
    .iLongExpLeadMs = 225,
    .gain = {.iSwitch = 252, .iSubtrahend = 150, .usConvReg = 0x3030, .usCodeReg = 0x3070},
    .usOffsetReg = 0x30DC,
    .window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
               .iWidthAlign = 16, .iHeightAlign = 16, .iHardBinRowsMul = 2, .bBinDataLen = true,
               .iStartXAlign = 2, .iStartYAlign = 4, .iStartYAlignHardBin = 4,
               .startPosBeforeHold = RegList(), .startPosInHold = RegList()},
    .bTriggerReadout = false,
};
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = standard::kEditionBase;
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1080;
    e.dPixelSize = 2.9;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 9.45f;
    e.iGainDefault = 0;
    e.iOffsetMax = 300;
    e.iOffsetDefault = 3;
    e.iWBRDefault = 55;
    e.iWBBDefault = 75;
    e.iUnityGain = 252;
    e.iHighGain = 450;
    e.iOffsetLowGain = 2;
    e.iOffsetUnityGain = 5;
    e.iOffsetHighGain = 15;
    e.usPkg = 230;
    return e;
}();

// All four editions have the offset default 15.
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS809MC_Pro", .pszName = "KPL EKR809MC Pro", .pszShortName = "EKR809MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 15, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS809MM_Pro", .pszName = "KPL EKR809MM Pro", .pszShortName = "EKR809MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 15, .bFrameBuffer = true});
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS809MC", .pszName = "KPL EKR809MC", .pszShortName = "EKR809MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 15, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS809MM_DDR", .pszName = "KPL EKR809MM", .pszShortName = "EKR809MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .iOffsetDefault = 15, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro, &kMM_Pro, &kMC, &kMM_DDR};

} // namespace family809

#endif // EKR_FAMILY809DATA_H
