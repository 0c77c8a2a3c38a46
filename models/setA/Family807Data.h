// Family 807: a 3840 x 2160 colour or mono camera with a 12-bit sensor, an FPGA
// with a DDR frame buffer, hardware binning and a high-speed ADC mode, in five
// editions (two cooled colour, one cooled mono, one uncooled colour, one
// uncooled mono). The editions differ only in the fields set by EditionOf.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family807.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY807DATA_H
#define EKR_FAMILY807DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"

namespace family807 {

// Start-up table, written inside the register hold by InitCamera.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3018, 0x14}, {0x3014, 0x01}, {0x3015, 0x06}, {0x3460, 0x21}, {0x3478, 0xA1}, {0x347C, 0x01},
    {0x3480, 0x01}, {0x3A4E, 0x14}, {0x3409, 0x00}, {0x340B, 0x00}, {0x3458, 0x00}, {0x3A4D, 0x01},
    {0x3A50, 0x48}, {0x3A51, 0x01}, {0x3A52, 0x14}, {0x3A56, 0x00}, {0x3A5A, 0x00}, {0x3A5E, 0x00},
    {0x3A62, 0x00}, {0x3A6A, 0x20}, {0x3A6C, 0x42}, {0x3A6E, 0xA0}, {0x3B2C, 0x0C}, {0x3B30, 0x1C},
    {0x3B34, 0x0C}, {0x3B38, 0x1C}, {0x3BA0, 0x0C}, {0x3BA4, 0x1C}, {0x3BA8, 0x0C}, {0x3BAC, 0x1C},
    {0x3D3C, 0x11}, {0x3D46, 0x0B}, {0x3DE0, 0x3F}, {0x3DE1, 0x08}, {0x3E14, 0x87}, {0x3E16, 0x91},
    {0x3E18, 0x91}, {0x3E1A, 0x87}, {0x3E1C, 0x78}, {0x3E1E, 0x50}, {0x3E20, 0x50}, {0x3E22, 0x50},
    {0x3E24, 0x87}, {0x3E26, 0x91}, {0x3E28, 0x91}, {0x3E2A, 0x87}, {0x3E2C, 0x78}, {0x3E2E, 0x50},
    {0x3E30, 0x50}, {0x3E32, 0x50}, {0x3E34, 0x87}, {0x3E36, 0x91}, {0x3E38, 0x91}, {0x3E3A, 0x87},
    {0x3E3C, 0x78}, {0x3E3E, 0x50}, {0x3E40, 0x50}, {0x3E42, 0x50}, {0x4054, 0x64}, {0x4148, 0xFE},
    {0x4149, 0x05}, {0x414A, 0xFF}, {0x414B, 0x05}, {0x420A, 0x03}, {0x423D, 0x9C}, {0x4242, 0xB4},
    {0x4246, 0xB4}, {0x424E, 0xB4}, {0x425C, 0xB4}, {0x425E, 0xB6}, {0x426C, 0xB4}, {0x426E, 0xB6},
    {0x428C, 0xB4}, {0x428E, 0xB6}, {0x4708, 0x00}, {0x4709, 0x00}, {0x470A, 0xFF}, {0x470B, 0x03},
    {0x470C, 0x00}, {0x470D, 0x00}, {0x470E, 0xFF}, {0x470F, 0x03}, {0x47EB, 0x1C}, {0x47F0, 0xA6},
    {0x47F2, 0xA6}, {0x47F4, 0xA0}, {0x47F6, 0x96}, {0x4808, 0xA6}, {0x480A, 0xA6}, {0x480C, 0xA0},
    {0x480E, 0x96}, {0x492C, 0xB2}, {0x4930, 0x03}, {0x4932, 0x03}, {0x4936, 0x5B}, {0x4938, 0x82},
    {0x493E, 0x23}, {0x4BA8, 0x1C}, {0x4BA9, 0x03}, {0x4BAC, 0x1C}, {0x4BAD, 0x1C}, {0x4BAE, 0x1C},
    {0x4BAF, 0x1C}, {0x4BB0, 0x1C}, {0x4BB1, 0x1C}, {0x4BB2, 0x1C}, {0x4BB3, 0x1C}, {0x4BB4, 0x1C},
    {0x4BB8, 0x03}, {0x4BB9, 0x03}, {0x4BBA, 0x03}, {0x4BBB, 0x03}, {0x4BBC, 0x03}, {0x4BBD, 0x03},
    {0x4BBE, 0x03}, {0x4BBF, 0x03}, {0x4BC0, 0x03}, {0x4C14, 0x87}, {0x4C16, 0x91}, {0x4C18, 0x91},
    {0x4C1A, 0x87}, {0x4C1C, 0x78}, {0x4C1E, 0x50}, {0x4C20, 0x50}, {0x4C22, 0x50}, {0x4C24, 0x87},
    {0x4C26, 0x91}, {0x4C28, 0x91}, {0x4C2A, 0x87}, {0x4C2C, 0x78}, {0x4C2E, 0x50}, {0x4C30, 0x50},
    {0x4C32, 0x50}, {0x4C34, 0x87}, {0x4C36, 0x91}, {0x4C38, 0x91}, {0x4C3A, 0x87}, {0x4C3C, 0x78},
    {0x4C3E, 0x50}, {0x4C40, 0x50}, {0x4C42, 0x50}, {0x4D12, 0x1F}, {0x4D13, 0x1E}, {0x4D26, 0x33},
    {0x4E0E, 0x59}, {0x4E14, 0x55}, {0x4E16, 0x59}, {0x4E1E, 0x3B}, {0x4E20, 0x47}, {0x4E22, 0x54},
    {0x4E26, 0x81}, {0x4E2C, 0x7D}, {0x4E2E, 0x81}, {0x4E36, 0x63}, {0x4E38, 0x6F}, {0x4E3A, 0x7C},
    {0x4F3A, 0x3C}, {0x4F3C, 0x46}, {0x4F3E, 0x59}, {0x4F42, 0x64}, {0x4F44, 0x6E}, {0x4F46, 0x81},
    {0x4F4A, 0x82}, {0x4F5A, 0x81}, {0x4F62, 0xAA}, {0x4F72, 0xA9}, {0x4F78, 0x36}, {0x4F7A, 0x41},
    {0x4F7C, 0x61}, {0x4F7D, 0x01}, {0x4F7E, 0x7C}, {0x4F7F, 0x01}, {0x4F80, 0x77}, {0x4F82, 0x7B},
    {0x4F88, 0x37}, {0x4F8A, 0x40}, {0x4F8C, 0x62}, {0x4F8D, 0x01}, {0x4F8E, 0x76}, {0x4F8F, 0x01},
    {0x4F90, 0x5E}, {0x4F91, 0x02}, {0x4F92, 0x69}, {0x4F93, 0x02}, {0x4F94, 0x89}, {0x4F95, 0x02},
    {0x4F96, 0xA4}, {0x4F97, 0x02}, {0x4F98, 0x9F}, {0x4F99, 0x02}, {0x4F9A, 0xA3}, {0x4F9B, 0x02},
    {0x4FA0, 0x5F}, {0x4FA1, 0x02}, {0x4FA2, 0x68}, {0x4FA3, 0x02}, {0x4FA4, 0x8A}, {0x4FA5, 0x02},
    {0x4FA6, 0x9E}, {0x4FA7, 0x02}, {0x519E, 0x79}, {0x51A6, 0xA1}, {0x51F0, 0xAC}, {0x51F2, 0xAA},
    {0x51F4, 0xA5}, {0x51F6, 0xA0}, {0x5200, 0x9B}, {0x5202, 0x91}, {0x5204, 0x87}, {0x5206, 0x82},
    {0x5208, 0xAC}, {0x520A, 0xAA}, {0x520C, 0xA5}, {0x520E, 0xA0}, {0x5210, 0x9B}, {0x5212, 0x91},
    {0x5214, 0x87}, {0x5216, 0x82}, {0x5218, 0xAC}, {0x521A, 0xAA}, {0x521C, 0xA5}, {0x521E, 0xA0},
    {0x5220, 0x9B}, {0x5222, 0x91}, {0x5224, 0x87}, {0x5226, 0x82},
};

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x3018, 0x14}, {0x301B, 0x00}, {0x3022, 0x02}, {0x3023, 0x01},
};

// Read-out modes (register 0x301B read-out, 0x3022/0x3023 ADC, 0x30D5 and
// 0x4231 with them).
inline constexpr REG_ENTRY kHardBinAfter[] = {
    {0x301B, 0x01}, {0x3022, 0x00}, {0x3023, 0x01}, {0x30D5, 0x02}, {0x4231, 0x08},
};
// Shared by the high-speed and normal modes as their before list. It undoes the hardware-bin
// values of the same two registers: 0x301B goes from 0x01 back to 0x00 and 0x30D5 from 0x02 to
// 0x04. The start-up tables set 0x301B but not 0x30D5, so without this list a change from hardware
// bin would leave both registers at their binned values.
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x301B, 0x00}, {0x30D5, 0x04},
};
// Holds only what differs from normal read-out once kNormalBefore has been written, so the two
// lists belong together. The three values are the ones kHardBinAfter also writes, which agrees
// with bAdcFull being false in both of those modes.
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3022, 0x00}, {0x3023, 0x01}, {0x4231, 0x08},
};
// Differs from kHighSpeedAfter in 0x3022 (0x02 instead of 0x00) and 0x4231 (0x18 instead of 0x08);
// 0x3023 is 0x01 in every mode and is repeated so that each list stands on its own. Before and
// after lists together, each of the three modes writes the same five registers: 0x301B, 0x3022,
// 0x3023, 0x30D5 and 0x4231. That keeps a mode's result independent of the mode before it, so a
// register added to one mode needs a value in the other two as well.
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3022, 0x02}, {0x3023, 0x01}, {0x4231, 0x18},
};

// SetStartPos writes this before the window start.
inline constexpr REG_ENTRY kStartPosBeforeHold[] = {
    {0x3018, 0x14},
};

// The designated initialisers must stay in the order in which the struct declares its members, or
// the compiler rejects them. The entries of aModes carry no index, only the mode name in the
// comment above each, so they must not be reordered. Some values have to agree with each other:
// the high-speed entry has bOut16 false because bHighSpeedWith16 is false, and the iLoad values
// (192, 60, 2) repeat iPkgMin, iBlankLines and iSkipLines of the two unbinned modes. The full 3840
// x 2160 window meets the size alignments exactly: 240 x 16 columns and 540 x 4 rows.
inline constexpr FrameBufferFamily kFamily = {
    .pszName = "807",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 2, .iBlankLines = 30, .iPkgMin = 166, .iPkgMin16 = 166, .bAdcFull = false, .bOut16 = true,
         .before = RegList(), .after = kHardBinAfter},
        // FB_MODE_HIGH_SPEED (8-bit output only)
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 192, .iPkgMin16 = 192, .bAdcFull = false, .bOut16 = false,
         .before = kNormalBefore, .after = kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 2, .iBlankLines = 60, .iPkgMin = 192, .iPkgMin16 = 192, .bAdcFull = true, .bOut16 = true,
         .before = kNormalBefore, .after = kFullAdcAfter},
    },
    .bHighSpeedFromMember = false, // high speed follows InitSensorMode's argument
    .bHighSpeedWith16 = false,     // no high-speed read-out with 16-bit output
    .eHighSpeedSwitch = FB_HS_REPROGRAM,
    .iLoadPkgMin = 192,
    .iLoadBlankLines = 60,
    .iLoadSkipLines = 2,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 400000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x302C,
    .iCap16Pixels = 2073600,      // 1920 x 1080 pixels...
    .iCap16PixelsHardBin = 921600, // ...or 1280 x 720 output pixels with hardware bin on
    .fNoDdrLineFactor = 1.0f,
    .usSSH1Reg = 0x3050,
    .shutter = {.iMargin = 8, .iLongAdd = 8, .iLongSSH1 = 8, .iLongMulHardBin = 1, .iLongAddHardBin = 1108,
                .iLongSSH1HardBin = 8, .iBaseRowsHardBin = 2, .iBaseBlankHardBin = 2, .iBaseAddHardBin = 100},
    .iLongExpLeadMs = 200,
    .gain = {.iSwitch = 252, .iSubtrahend = 150, .usConvReg = 0x3030, .usCodeReg = 0x306C},
    .usOffsetReg = 0x30DC,
    .window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
               .iWidthAlign = 16, .iHeightAlign = 4, .iHardBinRowsMul = 2, .bBinDataLen = true, .iStartXAlign = 2,
               .iStartYAlign = 4, .iStartYAlignHardBin = 4, .startPosBeforeHold = kStartPosBeforeHold,
               .startPosInHold = RegList()},
    .bTriggerReadout = true,
};
// Evaluated while compiling, so a family value the check rejects stops the build of every source
// that includes this header, before any camera is opened. For this to work kFamily and everything
// it is built from must remain constant expressions.
static_assert(CheckFrameBufferFamily(kFamily));

// The values every edition shares (the names, cooling, colour, guide port,
// offset default and frame buffer come with each edition).
inline constexpr CameraRecord kCommon = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iMaxWidth = 3840,
    .iMaxHeight = 2160,
    .dPixelSize = 2.9,
    .iBitDepth = 12,
    .acBins = {1, 2, 3, 4, 0},
    .fElecPerADU = 9.4f,
    .iGainMin = 0, .iGainMax = 600, .iGainDefault = 200,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 200, .iOffsetDefault = 3,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 55, .iWBBDefault = 75,
    .iAutoGainMax = 300,
    .iLowGain = 0, .iUnityGain = 252, .iHighGain = 450,
    .iOffsetLowGain = 3, .iOffsetUnityGain = 3, .iOffsetHighGain = 15,
    .usPkg = 192,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bCtrlTemperature = true, .bCtrlHardwareBin = true, .bCtrlHighSpeed = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .eThermometer = RecordThermometer::TMP100,
    .iHeaterType = 1,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
    .eController = RecordController::FX3,
    .eFrameLayout = RecordFrameLayout::FpgaMarks,
    .eSample16 = RecordSample16::LittleEndian,
};

// The class text must match the name of the edition's class in Family807.h letter for letter;
// nothing in the compiler ties the two together. What is not listed here, such as size, ranges and
// controls, comes from kCommon, so a change there reaches all five editions.
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS807MC_Pro", .pszName = "KPL EKR807MC Pro", .pszShortName = "EKR807MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});
// Equal to kMC_Pro in everything but its three names. A change to the cooled colour camera's other
// fields therefore usually has to be made in both records.
inline constexpr CameraRecord kMC_Skolvar = EditionOf(kCommon, {
    .pszClass = "CCameraS807MC_Skolvar", .pszName = "KPL EKR807MC Skolvar", .pszShortName = "EKR807MC Skolvar",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});
// Across the five editions the guide port and the offset default go with cooling: cooled ones have
// no ST4 port and start at offset 3, uncooled ones have the port and start at offset 1. Each
// record spells these out, so changing bCooled alone does not move the other two.
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS807MC", .pszName = "KPL EKR807MC", .pszShortName = "EKR807MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});
// The mono counterpart of kMC_Pro: apart from the names only bColor differs. The Bayer pattern in
// kCommon is set for the mono editions too, so bColor, not the pattern, tells the two kinds apart.
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS807MM_Pro", .pszName = "KPL EKR807MM Pro", .pszShortName = "EKR807MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});
// The DDR suffix appears in the class and short names but not in the full name, which is plain
// "KPL EKR807MM". Code that compares names has to use the right one of the three. The suffix does
// not set this edition apart by its frame buffer either, since bFrameBuffer is true in all five.
inline constexpr CameraRecord kMM_DDR = EditionOf(kCommon, {
    .pszClass = "CCameraS807MM_DDR", .pszName = "KPL EKR807MM", .pszShortName = "EKR807MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});

// Holds pointers to the records above rather than copies, so an edit to a record shows here at
// once. The edition classes name their records directly and do not go through this list, so an
// edition left out still compiles. A new edition needs its record, an entry here, a class in
// Family807.h and a registration line in Family807.cpp.
inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro, &kMC_Skolvar, &kMC, &kMM_Pro, &kMM_DDR};

} // namespace family807

#endif // EKR_FAMILY807DATA_H
