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
#include "standby/families/StandbyEditions.h"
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
// binning). The 16-bit table writes 76 registers, the 12-bit tables the same
// registers and 0xA96 = 1 after them. Known are the first six rows (the
// read-out mode, 0x028, 0x067, 0x0A9, the start row 0x006 and the shutter
// start 0x016), the 16-bit table's last row 0xA88 = 3 and 0xA96; the other
// rows are RegPlaceholder rows: 0x0CC to 0x0D7, 0x112 and 0xA80 to 0xA88 by
// their registers, the 48 rows of the block 0x48F to 0x68A at registers of
// that block (which ones is not known). The three 12-bit tables differ only
// in 0x001, 0x006, 0x016, 0x028 and 0xA80 to 0xA86 (even registers), so the
// binned tables take the 12-bit table's 0x067, 0x0A9 and 0xA96.
constexpr RegTable<76> ModeRows16(unsigned char mode, unsigned char r067, unsigned char r0A9)
{
    RegTable<76> t{};
    int i = 0;
    t.aEntries[i++] = {0x001, mode};
    t.aEntries[i++] = {0x028, 0x0A};
    t.aEntries[i++] = {0x067, r067};
    t.aEntries[i++] = {0x0A9, r0A9};
    t.aEntries[i++] = {0x006, 0x1D};
    t.aEntries[i++] = {0x016, 0x02};
    for (unsigned short r = 0x0CC; r <= 0x0D7; r++)
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = RegPlaceholder(0x112);
    for (int k = 0; k < 48; k++) // the block 0x48F to 0x68A
        t.aEntries[i++] = RegPlaceholder(static_cast<unsigned short>(0x48F + (k * (0x68A - 0x48F)) / 47));
    for (unsigned short r = 0xA80; r <= 0xA87; r++)
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = RegPlaceholder(0xA88);
    if (i != 76)
        RegTableJoinCountDiffers(static_cast<size_t>(i));
    return t;
}
inline constexpr RegTable<76> kFull16 = RegTableWith(ModeRows16(0x00, 0x30, 0x00).aEntries, {{0xA88, 0x03}});
inline constexpr RegTable<76> kRows12 = ModeRows16(0x80, 0x00, 0x02);
inline constexpr REG_ENTRY k12BitEnd[] = {{0xA96, 0x01}};
inline constexpr RegTable<77> kFull12 = RegTableJoin<77>({kRows12, k12BitEnd});
inline constexpr RegTable<77> kBin2 = RegTableWith(kFull12.aEntries, {{0x001, 0x85}, {0x028, 0x04}});
inline constexpr RegTable<77> kBin3 =
    RegTableWith(kFull12.aEntries, {{0x001, 0x89}, {0x028, 0x04}, {0x006, 0x27}, {0x016, 0x03}});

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
    .bLogProductId = true,
};
static_assert(CheckStandbyFamily(kFamily));

// The values both editions share (names, colour and white balance come with
// each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = standby::kEditionBase;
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
