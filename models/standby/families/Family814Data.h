// Family 814: an 8176 x 5460 sensor of 4.4 um pixels read at 14 bits, in one
// cooled colour edition on the standby skeleton, with DDR frame buffer, GPS
// time stamps and triggered read-out.
//
// What the family does unlike 824, as data: the sensor reads four rows per
// line-length period (frame time, frame length and shutter start count in
// quarter lines); the window row count is rows / 4 + 80 and there is no
// sensor column register (the FPGA cuts the columns from the start column in
// every mode); gain with a conversion-gain switch at 13.6 dB and digital
// steps above 40.6 dB; a black level of at least 70; a long exposure with a
// 600 ms lead (340 ms for the single pause) whose passes 6 and 7 flip bit 0 of
// a group of sensor registers, set back once the polls end; the measured
// exposure read back after each single exposure; the trigger thread without
// the sync outputs. Hardware bin and high speed are offered as no controls:
// the switches only store their flag (see StandbyFamily::bStoredModeSwitches).
//
// Header only (see StandbyFamily.h): the library's class (Family814.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY814DATA_H
#define EKR_FAMILY814DATA_H

#include "common/EditionOf.h"
#include "standby/families/StandbyEditions.h"
#include "standby/StandbyFamily.h"

namespace family814 {

// Start-up table (InitCamera and every mode change), 149 entries. The rows
// given by the sensor's description are exact and in order (0x07D6 the gain
// range, 0x0600 to 0x063C and 0x1B16 the long exposure's group at rest); the
// sensor set-up rows between them are not known and stand in as placeholders.
inline constexpr REG_ENTRY kStartup[] = {
    {0x0050, 0x01}, {REG_PAUSE, 10}, {0x0002, 0x01}, {0x0003, 0x01}, {0x0004, 0x02},
    // placeholders
    RegPlaceholder(0x0100), RegPlaceholder(0x0101), RegPlaceholder(0x0102), RegPlaceholder(0x0103),
    RegPlaceholder(0x0104), RegPlaceholder(0x0105), RegPlaceholder(0x0106), RegPlaceholder(0x0107),
    RegPlaceholder(0x0108), RegPlaceholder(0x0109), RegPlaceholder(0x010A), RegPlaceholder(0x010B),
    RegPlaceholder(0x010C), RegPlaceholder(0x010D), RegPlaceholder(0x010E), RegPlaceholder(0x010F),
    RegPlaceholder(0x0110), RegPlaceholder(0x0111), RegPlaceholder(0x0112), RegPlaceholder(0x0113),
    RegPlaceholder(0x0114), RegPlaceholder(0x0115), RegPlaceholder(0x0116), RegPlaceholder(0x0117),
    RegPlaceholder(0x0118), RegPlaceholder(0x0119), RegPlaceholder(0x011A), RegPlaceholder(0x011B),
    RegPlaceholder(0x011C), RegPlaceholder(0x011D), RegPlaceholder(0x011E), RegPlaceholder(0x011F),
    RegPlaceholder(0x0120), RegPlaceholder(0x0121), RegPlaceholder(0x0122), RegPlaceholder(0x0123),
    RegPlaceholder(0x0124), RegPlaceholder(0x0125), RegPlaceholder(0x0126), RegPlaceholder(0x0127),
    RegPlaceholder(0x0128), RegPlaceholder(0x0129), RegPlaceholder(0x012A), RegPlaceholder(0x012B),
    RegPlaceholder(0x012C), RegPlaceholder(0x012D), RegPlaceholder(0x012E), RegPlaceholder(0x012F),
    RegPlaceholder(0x0130), RegPlaceholder(0x0131), RegPlaceholder(0x0132), RegPlaceholder(0x0133),
    RegPlaceholder(0x0134), RegPlaceholder(0x0135), RegPlaceholder(0x0136), RegPlaceholder(0x0137),
    RegPlaceholder(0x0138), RegPlaceholder(0x0139), RegPlaceholder(0x013A), RegPlaceholder(0x013B),
    RegPlaceholder(0x013C), RegPlaceholder(0x013D), RegPlaceholder(0x013E), RegPlaceholder(0x013F),
    RegPlaceholder(0x0140), RegPlaceholder(0x0141),
    // given
    {0x07D6, 0x01}, {0x0600, 0x00}, {0x0610, 0x00}, {0x0622, 0x00}, {0x063C, 0x00}, {0x1B16, 0x01},
    // placeholders
    RegPlaceholder(0x0142), RegPlaceholder(0x0143), RegPlaceholder(0x0144), RegPlaceholder(0x0145),
    RegPlaceholder(0x0146), RegPlaceholder(0x0147), RegPlaceholder(0x0148), RegPlaceholder(0x0149),
    RegPlaceholder(0x014A), RegPlaceholder(0x014B), RegPlaceholder(0x014C), RegPlaceholder(0x014D),
    RegPlaceholder(0x014E), RegPlaceholder(0x014F), RegPlaceholder(0x0150), RegPlaceholder(0x0151),
    RegPlaceholder(0x0152), RegPlaceholder(0x0153), RegPlaceholder(0x0154), RegPlaceholder(0x0155),
    RegPlaceholder(0x0156), RegPlaceholder(0x0157), RegPlaceholder(0x0158), RegPlaceholder(0x0159),
    RegPlaceholder(0x015A), RegPlaceholder(0x015B), RegPlaceholder(0x015C), RegPlaceholder(0x015D),
    RegPlaceholder(0x015E), RegPlaceholder(0x015F), RegPlaceholder(0x0160), RegPlaceholder(0x0161),
    RegPlaceholder(0x0162), RegPlaceholder(0x0163), RegPlaceholder(0x0164), RegPlaceholder(0x0165),
    RegPlaceholder(0x0166), RegPlaceholder(0x0167), RegPlaceholder(0x0168), RegPlaceholder(0x0169),
    RegPlaceholder(0x016A), RegPlaceholder(0x016B), RegPlaceholder(0x016C), RegPlaceholder(0x016D),
    RegPlaceholder(0x016E), RegPlaceholder(0x016F), RegPlaceholder(0x0170), RegPlaceholder(0x0171),
    RegPlaceholder(0x0172), RegPlaceholder(0x0173), RegPlaceholder(0x0174), RegPlaceholder(0x0175),
    RegPlaceholder(0x0176), RegPlaceholder(0x0177), RegPlaceholder(0x0178), RegPlaceholder(0x0179),
    RegPlaceholder(0x017A), RegPlaceholder(0x017B), RegPlaceholder(0x017C), RegPlaceholder(0x017D),
    RegPlaceholder(0x017E), RegPlaceholder(0x017F), RegPlaceholder(0x0180), RegPlaceholder(0x0181),
    RegPlaceholder(0x0182), RegPlaceholder(0x0183), RegPlaceholder(0x0184),
    // given
    {0x1801, 0x00}, {0x180E, 0xBC}, {0x180F, 0x01}, {0x1807, 0x01}, {0x1808, 0x04},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 149);

// Fixed writes after the start-up table in InitCamera.
inline constexpr REG_ENTRY kAfterStartup[] = {{0x0036, 0x01}, {0x0050, 0x01}};

// The mode tables: the mode register 0x0004 first, 28 rows all four share,
// then the black level and 0x1A24/0x1A25 of the mode.
inline constexpr REG_ENTRY kModeShared[] = {
    {0x0229, 0x14}, {0x022B, 0x14}, {0x022D, 0x14}, {0x022F, 0x16}, {0x0231, 0x16}, {0x0233, 0x16},
    {0x0235, 0x16}, {0x0237, 0x16}, {0x0239, 0x16}, {0x023B, 0x32}, {0x023D, 0x32}, {0x023F, 0x32},
    {0x0249, 0x24}, {0x024B, 0x24}, {0x024D, 0x24}, {0x0275, 0x31}, {0x0277, 0x31}, {0x0279, 0x31},
    {0x027B, 0x50}, {0x027D, 0x50}, {0x027F, 0x50}, {0x02D5, 0xDC}, {0x02D7, 0xDC}, {0x02D9, 0xDC},
    {0x02DB, 0xA6}, {0x02DD, 0xA6}, {0x02DF, 0xA6}, {0x06DE, 0x01},
};
static_assert(sizeof kModeShared / sizeof kModeShared[0] == 28);
inline constexpr REG_ENTRY kHead14[] = {{0x0004, 0x02}};
inline constexpr REG_ENTRY kTail14[] = {{0x1736, 0x46}, {0x1737, 0x00}, {0x1738, 0x46}, {0x1739, 0x00},
                                        {0x1A24, 0x3D}, {0x1A25, 0x03}};
inline constexpr REG_ENTRY kHead12[] = {{0x0004, 0x2E}};
inline constexpr REG_ENTRY kTail12[] = {{0x1736, 0x46}, {0x1738, 0x46}, {0x1A24, 0xC8}, {0x1A25, 0x00}};
inline constexpr REG_ENTRY kHeadBin2[] = {{0x0004, 0x2B}};
inline constexpr REG_ENTRY kTailBin2[] = {{0x1736, 0x46}, {0x1737, 0x00}, {0x1738, 0x46}, {0x1739, 0x00},
                                          {0x1A24, 0xAD}, {0x1A25, 0x01}};
inline constexpr REG_ENTRY kHeadBin3[] = {{0x0004, 0x37}};
inline constexpr REG_ENTRY kTailBin3[] = {{0x1736, 0x46}, {0x1738, 0x46}, {0x1A24, 0x02}, {0x1A25, 0x01}};

inline constexpr RegTable<35> kFull14 = RegTableJoin<35>({kHead14, kModeShared, kTail14});
inline constexpr RegTable<33> kFull12 = RegTableJoin<33>({kHead12, kModeShared, kTail12});
inline constexpr RegTable<35> kBin2 = RegTableJoin<35>({kHeadBin2, kModeShared, kTailBin2});
inline constexpr RegTable<33> kBin3 = RegTableJoin<33>({kHeadBin3, kModeShared, kTailBin3});

inline constexpr StandbyFamily kFamily = {
    .pszName = "814",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    // No fast board: the line lengths are the same on every board.
    .aModes = {{.table = kFull14, .iPkg = 1745, .iPkgFast = 1745, .iSkipLines = 37, .iBlankLines = 48,
                .iSkipColumns = 0, .bAdcFull = true},
               {.table = kFull12, .iPkg = 630, .iPkgFast = 630, .iSkipLines = 37, .iBlankLines = 48,
                .iSkipColumns = 0, .bAdcFull = false},
               {.table = kBin2, .iPkg = 625, .iPkgFast = 625, .iSkipLines = 29, .iBlankLines = 20,
                .iSkipColumns = 0, .bAdcFull = false},
               {.table = kBin3, .iPkg = 330, .iPkgFast = 330, .iSkipLines = 27, .iBlankLines = 20,
                .iSkipColumns = 0, .bAdcFull = false}},
    .iLoadBlankLines = 48, .iLoadSkipLines = 37, .iLoadSkipColumns = 0,
    .iSensorClkKHz = 20000,
    .iRowsPerLine = 4,
    .iUsb3Rate = 390000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    .power = {.usReg = 0x0000, .ucStandbyBit = 0x01, .ucWakeupBit = 0x04, .uWakePauseMs = 10,
              .usStreamReg = 0x019E, .ucStreamOn = 1, .ucStreamOff = 5},
    .window = {.usEnableReg = 0x0036, .usRowsReg = 0x0039, .iRowsDivisor = 4, .iRowsAdd = 80,
               .usStartRowReg = 0x0037, .iRowOffset = 25, .iRowOffsetBin3 = 27,
               .iStartXAlign = 16, .iStartYAlign = 4, .iStartYAlignBin24 = 4, .iStartYAlignBin3 = 6,
               .bFpgaCropsAlways = true},
    .shutter = {.iLongExtraUs = 10000, .iLongAddend = 20, .iLongStart = 5, .iMargin = 3, .iFloor = 3,
                .usStartReg = 0x0010, .iHalveAbove = 0, .iHalvedFloor = 0, .iExposureOffsetUs = 3},
    // 0x07D4 switches the conversion gain, 0x07D6 the gain range, from 13.6 dB.
    .gain = {.iBandFrom = 136, .iBandUnits = 136, .iDigitalFrom = 406, .iDigitalStep = 60,
             .usCodeRegA = 0x0805, .usDigitalReg = 0x1731,
             .ausBandRegs = {0x07D4, 0x07D6}, .iBandRegs = 2,
             .aiBandFrom = {0, 136}, .aaucBandValues = {{0, 1}, {1, 16}}, .iBands = 2,
             .bBandsAfterCode = true, .iDigitalShift = 0},
    .usOffsetRegA = 0x1736, .usOffsetRegB = 0x1738, .iOffsetScale = 1, .iOffsetFloor = 70,
    .iCoolerLowestCode = 40,
    .board = {.iFastBoard = kNoFastBoard, .bGps = true, .bTriggerSyncOut = false},
    .bStoredModeSwitches = true,
    .bReadRealExposure = true,
    // Bin 2: the binned column is 8 pixels left of the full-resolution one.
    .aBinOffsets = {{2, 0, -8, 0}, {2, 1, -8, 0}},
    .iBinOffsets = 2,
    .iLongExpLeadMs = 600,
    .iPauseLeadMs = 340,
    .pszSignalUpLog = "Exp start\n",
    .pszSignalDownLog = "Exp end\n",
    .iLowPowerPass = 8, .iXhsStopPass = 10,
    // Pass 6 parks 0x1B16, pass 7 raises the group; once the polls end they
    // are set back (steps 3 to 5, with their pauses).
    .aBitSteps = {{6, 0x1B16, false, 1, 0},
                  {7, 0x0001, true, 2, 0}, {7, 0x0600, true, 2, 0}, {7, 0x0610, true, 2, 0},
                  {7, 0x0622, true, 2, 0}, {7, 0x063C, true, 2, 0},
                  {-1, 0x0001, false, 3, 50},
                  {-1, 0x0600, false, 4, 0}, {-1, 0x0610, false, 4, 0}, {-1, 0x0622, false, 4, 0},
                  {-1, 0x063C, false, 4, 25},
                  {-1, 0x1B16, true, 5, 25}},
    .iBitSteps = 12,
    .bLogProductId = true,
};
static_assert(CheckStandbyFamily(kFamily));

inline constexpr CameraRecord kMC_Pro = [] {
    CameraRecord e = standby::kEditionBase;
    e.iMaxWidth = 8176;
    e.iMaxHeight = 5460;
    e.dPixelSize = 4.4;
    e.iBitDepth = 14;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 4.57f;
    e.iGainDefault = 200;
    e.iOffsetMax = 200;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = 0;
    e.iUnityGain = 136;
    e.iHighGain = 400;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 150;
    e.usPkg = 1745;
    // Neither hardware bin nor high speed is offered, nor kept from the settings.
    e.bCtrlHardwareBin = e.bCtrlHighSpeed = false;
    e.bCanHardwareBin = e.bCanHighSpeed = false;
    return EditionOf(e, {.pszClass = "CCameraS814MC_Pro", .pszName = "KPL EKR814MC Pro",
                         .pszShortName = "EKR814MC Pro", .bCooled = true, .bColor = true, .bST4Port = false,
                         .iOffsetDefault = 1, .bFrameBuffer = true});
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family814

#endif // EKR_FAMILY814DATA_H
