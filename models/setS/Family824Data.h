// Family 824: a 9576 x 6388 sensor of 3.76 um pixels with a 16-bit ADC, DDR
// frame buffer, sensor binning 2x2 and 3x3, a 12-bit high-speed mode, an
// external trigger and GPS time stamps, in two cooled editions (colour and
// mono) on the standby skeleton.
//
// Header only (see StandbyFamily.h): the library's classes (Family824.cpp) and
// the simulator's cameras read the same constants.
#ifndef EKR_FAMILY824DATA_H
#define EKR_FAMILY824DATA_H

#include "common/EditionOf.h"
#include "setS/SetSEditions.h"
#include "standby/StandbyFamily.h"

namespace family824 {

// Start-up table (InitCamera and every mode change): the streaming value of
// 0x19E and the wake-up bit of the power register first, then 10 ms, then the
// sensor's settings.
inline constexpr REG_ENTRY kStartup[] = {
    {0x19E, 0x01}, {0x000, 0x04}, {REG_PAUSE, 10}, {0x002, 0x10}, {0x025, 0x0A}, {0x046, 0x03},
    {0x04F, 0x08}, {0x0C6, 0x08}, {0x0DA, 0x31}, {0x1A0, 0x06}, {0x31A, 0x01}, {0x31B, 0x0E},
    {0x3A0, 0x0F}, {0x3A2, 0x07}, {0x3A3, 0x11}, {0x3A4, 0x11}, {0x3A5, 0x11}, {0x3A6, 0x11},
    {0x4BF, 0x01}, {0x4C3, 0x01}, {0x4CB, 0x02}, {0x573, 0x00}, {0x586, 0x10}, {0x587, 0x10},
    {0x588, 0x10}, {0x589, 0x10}, {0x67E, 0x06}, {0x6A2, 0x03}, {0x7D0, 0x06}, {0x7D1, 0x0B},
    {0x7D3, 0x06}, {0x7D4, 0x0B}, {0x7D6, 0x06}, {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 36);

// Fixed writes after the start-up table in InitCamera.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x002, 0x10}, {0x005, 0x01}, {0x0A5, 0x01}, {0x187, 0x04}, {0x046, 0x0F}, {0x04F, 0x08},
};

// The mode tables. Register 0x001 selects the read-out (0x00 full resolution
// with the 16-bit ADC, 0x80 full resolution 12-bit, 0x85 2x2 binning, 0x89 3x3
// binning). The rows given by the sensor's description are exact and in
// order; the values of the rows marked placeholders are not known and stand
// in with the right registers and count (the three 12-bit tables differ only
// in 0x001, 0x006, 0x016, 0x028 and 0xA80 to 0xA86; the 12-bit full table
// differs from the 16-bit one in 71 values and adds 0xA96 = 1).
// Mode table: full resolution, wide ADC (76 entries).
inline constexpr REG_ENTRY kFull16[] = {
    {0x001, 0x00}, {0x028, 0x0A}, {0x067, 0x30}, {0x0A9, 0x00}, {0x006, 0x1D}, {0x016, 0x02},
    // placeholders
    {0x0CC, 0x20}, {0x0CD, 0x21}, {0x0CE, 0x22}, {0x0CF, 0x23}, {0x0D0, 0x24}, {0x0D1, 0x25},
    {0x0D2, 0x26}, {0x0D3, 0x27}, {0x0D4, 0x28}, {0x0D5, 0x29}, {0x0D6, 0x2A}, {0x0D7, 0x2B},
    {0x112, 0x02}, {0x48F, 0x10}, {0x49A, 0x13}, {0x4A5, 0x16}, {0x4AF, 0x19}, {0x4BA, 0x1C},
    {0x4C5, 0x1F}, {0x4D0, 0x22}, {0x4DB, 0x25}, {0x4E5, 0x28}, {0x4F0, 0x2B}, {0x4FB, 0x2E},
    {0x506, 0x31}, {0x510, 0x34}, {0x51B, 0x37}, {0x526, 0x3A}, {0x531, 0x3D}, {0x53C, 0x40},
    {0x546, 0x43}, {0x551, 0x46}, {0x55C, 0x49}, {0x567, 0x4C}, {0x572, 0x4F}, {0x57C, 0x52},
    {0x587, 0x55}, {0x592, 0x58}, {0x59D, 0x5B}, {0x5A7, 0x5E}, {0x5B2, 0x61}, {0x5BD, 0x64},
    {0x5C8, 0x67}, {0x5D3, 0x6A}, {0x5DD, 0x6D}, {0x5E8, 0x70}, {0x5F3, 0x73}, {0x5FE, 0x76},
    {0x609, 0x79}, {0x613, 0x7C}, {0x61E, 0x7F}, {0x629, 0x82}, {0x634, 0x85}, {0x63E, 0x88},
    {0x649, 0x8B}, {0x654, 0x8E}, {0x65F, 0x91}, {0x66A, 0x94}, {0x674, 0x97}, {0x67F, 0x9A},
    {0x68A, 0x9D}, {0xA80, 0x08}, {0xA81, 0x09}, {0xA82, 0x0A}, {0xA83, 0x0B}, {0xA84, 0x0C},
    {0xA85, 0x0D}, {0xA86, 0x0E}, {0xA87, 0x0F},
    // given
    {0xA88, 0x03},
};
static_assert(sizeof kFull16 / sizeof kFull16[0] == 76);

// Mode table: full resolution, 12-bit (77 entries).
inline constexpr REG_ENTRY kFull12[] = {
    {0x001, 0x80}, {0x028, 0x0A}, {0x067, 0x00}, {0x0A9, 0x02}, {0x006, 0x1D}, {0x016, 0x02},
    // placeholders
    {0x0CC, 0x40}, {0x0CD, 0x41}, {0x0CE, 0x42}, {0x0CF, 0x43}, {0x0D0, 0x44}, {0x0D1, 0x45},
    {0x0D2, 0x46}, {0x0D3, 0x47}, {0x0D4, 0x48}, {0x0D5, 0x49}, {0x0D6, 0x4A}, {0x0D7, 0x4B},
    {0x112, 0x03}, {0x48F, 0x10}, {0x49A, 0x93}, {0x4A5, 0x96}, {0x4AF, 0x99}, {0x4BA, 0x9C},
    {0x4C5, 0x9F}, {0x4D0, 0xA2}, {0x4DB, 0xA5}, {0x4E5, 0xA8}, {0x4F0, 0xAB}, {0x4FB, 0xAE},
    {0x506, 0xB1}, {0x510, 0xB4}, {0x51B, 0xB7}, {0x526, 0xBA}, {0x531, 0xBD}, {0x53C, 0xC0},
    {0x546, 0xC3}, {0x551, 0xC6}, {0x55C, 0xC9}, {0x567, 0xCC}, {0x572, 0xCF}, {0x57C, 0xD2},
    {0x587, 0xD5}, {0x592, 0xD8}, {0x59D, 0xDB}, {0x5A7, 0xDE}, {0x5B2, 0xE1}, {0x5BD, 0xE4},
    {0x5C8, 0xE7}, {0x5D3, 0xEA}, {0x5DD, 0xED}, {0x5E8, 0xF0}, {0x5F3, 0xF3}, {0x5FE, 0xF6},
    {0x609, 0xF9}, {0x613, 0xFC}, {0x61E, 0xFF}, {0x629, 0x02}, {0x634, 0x05}, {0x63E, 0x08},
    {0x649, 0x0B}, {0x654, 0x0E}, {0x65F, 0x11}, {0x66A, 0x14}, {0x674, 0x17}, {0x67F, 0x1A},
    {0x68A, 0x1D}, {0xA80, 0x18}, {0xA81, 0x19}, {0xA82, 0x1A}, {0xA83, 0x1B}, {0xA84, 0x1C},
    {0xA85, 0x1D}, {0xA86, 0x1E}, {0xA87, 0x1F}, {0xA88, 0x03},
    // given
    {0xA96, 0x01},
};
static_assert(sizeof kFull12 / sizeof kFull12[0] == 77);

// Mode tables of the sensor's 2x2 and 3x3 binning, 12-bit: the full 12-bit
// table with the binning's read-out mode, row and shutter settings (given) and
// column settings (placeholders).
inline constexpr RegTable<77> kBin2 = RegTableWith(kFull12, {
    {0x001, 0x85}, {0x028, 0x04},
    {0xA80, 0x28}, {0xA82, 0x2A}, {0xA84, 0x2C}, {0xA86, 0x2E}, // placeholders
});
inline constexpr RegTable<77> kBin3 = RegTableWith(kFull12, {
    {0x001, 0x89}, {0x028, 0x04}, {0x006, 0x27}, {0x016, 0x03},
    {0xA80, 0x38}, {0xA82, 0x3A}, {0xA84, 0x3C}, {0xA86, 0x3E}, // placeholders
});

inline constexpr StandbyFamily kFamily = {
    .pszName = "824",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {{.table = kFull16, .iPkg = 1515, .iPkgFast = 880, .iSkipLines = 49, .iBlankLines = 52,
                .iSkipColumns = 24, .bAdcFull = true},
               {.table = kFull12, .iPkg = 630, .iPkgFast = 513, .iSkipLines = 49, .iBlankLines = 52,
                .iSkipColumns = 24, .bAdcFull = false},
               {.table = kBin2, .iPkg = 625, .iPkgFast = 365, .iSkipLines = 29, .iBlankLines = 32,
                .iSkipColumns = 16, .bAdcFull = false},
               {.table = kBin3, .iPkg = 330, .iPkgFast = 224, .iSkipLines = 27, .iBlankLines = 30,
                .iSkipColumns = 16, .bAdcFull = false}},
    .iLoadBlankLines = 52, .iLoadSkipLines = 49, .iLoadSkipColumns = 24,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 390000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    .power = {.usReg = 0x000, .ucStandbyBit = 0x01, .ucWakeupBit = 0x04, .uWakePauseMs = 10,
              .usStreamReg = 0x19E, .ucStreamOn = 1, .ucStreamOff = 5},
    .window = {.usEnableReg = 0x005, .usRowsReg = 0x008, .iRowsExtraBin3 = 2, .usRowModeReg = 0x187,
               .ucRowModeBin3 = 0, .ucRowModeElse = 4, .usColumnsReg = 0x18C, .iColumnsExtra = 24,
               .usStartColReg = 0x0A6, .usStartRowReg = 0x006, .iRowOffset = 25, .iRowOffsetBin3 = 27,
               .usColCropReg = 0x0A5, .iStartXAlign = 16, .iStartYAlign = 2, .iStartYAlignBin24 = 4,
               .iStartYAlignBin3 = 6},
    .shutter = {.iLongExtraUs = 10000, .iLongAddend = 20, .iLongStart = 20, .iMargin = 3, .iFloor = 3,
                .usStartReg = 0x016, .iHalveAbove = 5, .iHalvedFloor = 3},
    .gain = {.iBandFrom = 100, .iBandUnits = 100, .iDigitalFrom = 460, .iDigitalStep = 60,
             .usCodeRegA = 0x02E, .usCodeRegB = 0x030, .usDigitalReg = 0x03E,
             .ausBandRegs = {0x02D, 0x04D, 0x3A2, 0x3A3, 0x3A4, 0x3A5, 0x3A6}, .iBandRegs = 7,
             .aiBandFrom = {0, 61, 100, 160, 280},
             .aaucBandValues = {{0, 8, 7, 0x11, 0x11, 0x11, 0x11},
                                {4, 10, 7, 0x11, 0x11, 0x11, 0x11},
                                {1, 8, 7, 0x11, 0x11, 0x11, 0x11},
                                {5, 10, 7, 0x11, 0x11, 0x11, 0x11},
                                {5, 12, 7, 0x11, 0x23, 0x2D, 0x2D}},
             .iBands = 5},
    .usOffsetRegA = 0x040, .usOffsetRegB = 0x042,
    .iCoolerLowestCode = 40,
    .board = {.iFastBoard = 5, .bGps = true, .bTriggerRetryMessages = true},
    // Bin 2: the binned column is 8 pixels left of the full-resolution one.
    .aBinOffsets = {{2, 0, -8, 0}, {2, 1, -8, 0}},
    .iBinOffsets = 2,
    .iLongExpLeadMs = 200,
    .pszSignalUpLog = "Exp start\n",
    .pszSignalDownLog = "Exp end\n",
    .iStreamOffPass = 6, .iLowPowerPass = 8, .iXhsStopPass = 10,
};
static_assert(CheckStandbyFamily(kFamily));

// The values both editions share (names, colour and white balance come with
// each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = setS::kEditionBase;
    e.iMaxWidth = 9576;
    e.iMaxHeight = 6388;
    e.dPixelSize = 3.76;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 0.78f;
    e.iGainDefault = 200;
    e.iOffsetMax = 200;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = 0;
    e.iUnityGain = 100;
    e.iHighGain = 300;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 50;
    e.usPkg = 1515;
    return e;
}();

inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS824MC_Pro", .pszName = "KPL EKR824MC Pro", .pszShortName = "EKR824MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS824MM_Pro", .pszName = "KPL EKR824MM Pro", .pszShortName = "EKR824MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro, &kMM_Pro};

} // namespace family824

#endif // EKR_FAMILY824DATA_H
