// Family 834: a 3008 x 3008 sensor of 3.76 um pixels read at 14 bits, in four
// editions on the standby skeleton, all with DDR frame buffer: mono and
// colour without cooler (ST4 guide port) and with it (Pro).
//
// What the family does unlike 824, as data: the main board of type 6 (the
// fast board, per camera) brings its own start-up table, shorter lines, a
// high-speed read-out that exists only there (with 0x111 = 0 after the common
// rows of every mode change and after its own table) and, on the Pro
// editions, the cooler through the FPGA's power register from DAC code 120
// (on other boards the cooler takes DAC requests); the start-up table is
// written once, every mode change writes the common rows and the mode's
// table; standby by whole writes of 0x00; the window start in 16-column
// units aligned to 4, rows + 15 (+ 11 while the sensor bins), the row count
// + 2 (+ 5 in the 3x3 mode), the FPGA cutting the columns from the start by
// the sensor's own bin; the gain code into one pair with the bands after it;
// the offset x 10 in two pairs; margin 4 and the frame stretched by 4 lines;
// the long exposure's steps at ticks 2, 4 and 6 without a lead, single pauses
// 200 ms short; no trigger read-out, no GPS.
//
// Header only (see StandbyFamily.h): the library's classes (Family834.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY834DATA_H
#define EKR_FAMILY834DATA_H

#include "common/EditionOf.h"
#include "common/EditionBases.h"
#include "standby/StandbyFamily.h"

namespace family834 {

// ---- Register tables -----------------------------------------------------------------

// The start-up table on other boards and on the fast board (InitCamera only).
inline constexpr REG_ENTRY kInit[] = {
    {0x19E, 0x01}, {0x133, 0x8D}, {0x368, 0xE1}, {0x000, 0x04}, {0x324, 0x01}, {0x325, 0x0E},
    {0x028, 0x04}, {0x029, 0x00}, {0x0C6, 0x08}, {0x1C0, 0x0A}, {0x1C5, 0x12}, {0x1C6, 0x12},
    {0x1C9, 0xDF}, {0x4AA, 0x03}, {0x4AB, 0x28}, {0x4CF, 0x02}, {0x67A, 0x33}, {0x0AE, 0x01}};
static_assert(sizeof kInit / sizeof kInit[0] == 18);
inline constexpr RegTable<18> kInitHighSpeed = RegTableWith(kInit, {{0x133, 0x8C}, {0x368, 0xE0}});

// Fixed writes after the start-up table in InitCamera.
inline constexpr REG_ENTRY kAfterStartup[] = {{0x001, 0x40}, {0x002, 0x10}, {0x005, 0x01}, {0x187, 0x02},
                                              {0x0A5, 0x01}, {0x046, 0x07}, {0x0AE, 0x01}};

// The common rows before every mode table, ending with the table's only pause.
inline constexpr REG_ENTRY kCommon[] = {
    {0x053, 0x04}, {0x05B, 0x00}, {0x111, 0x02}, {0x113, 0x00}, {0x04E, 0x00}, {0x0A4, 0x00}, {0x0D4, 0x00},
    {0x501, 0x08}, {0x502, 0x05}, {0x503, 0x00}, {0x0A5, 0x00}, {0x0A6, 0x00}, {0x0A7, 0x00}, {0x187, 0x00},
    {0x18C, 0x00}, {0x18D, 0x00}, {0x120, 0xBC}, {0x121, 0x01}, {0x0AE, 0x01}, {REG_PAUSE, 20}};
static_assert(sizeof kCommon / sizeof kCommon[0] == 20);
// On the fast board, after the common rows and after the high-speed table.
inline constexpr REG_ENTRY kFastBoardRows[] = {{0x111, 0x00}};

// The four mode tables program the same 73 registers in the same order (the
// mode register 0x01 first, 0xA2F and 0xA36 last); only some rows are given,
// the others stand in as placeholders (a block of registers between the
// given ones). The three reduced-precision tables agree but for 0x01,
// 0x512-0x514 and 0xA2F/0xA36. The 14-bit, 2x2 and 3x3 tables end with
// 0xAE = 0x01; the 12-bit table has no 0xAE row and holds 0x53, 0x5B and
// 0x111 as its 4th, 8th and 16th rows.
constexpr RegTable<74> ModeTable(unsigned char mode, unsigned char r512, unsigned char rA2F)
{
    RegTable<74> t{};
    int i = 0;
    t.aEntries[i++] = {0x001, mode};
    t.aEntries[i++] = RegPlaceholder(0x025);
    t.aEntries[i++] = RegPlaceholder(0x052);
    for (unsigned short r = 0x060; i < 67; r++)
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = {0x512, r512};
    t.aEntries[i++] = {0x513, r512};
    t.aEntries[i++] = {0x514, r512};
    t.aEntries[i++] = RegPlaceholder(0x68A);
    t.aEntries[i++] = {0xA2F, rA2F};
    t.aEntries[i++] = {0xA36, rA2F};
    t.aEntries[i++] = {0x0AE, 0x01};
    return t;
}
inline constexpr RegTable<74> kFullSize = ModeTable(0x40, 0x70, 0x73);
inline constexpr RegTable<74> kBin2 = ModeTable(0x84, 0x9B, 0xAF);
inline constexpr RegTable<74> kBin3 = ModeTable(0x88, 0x80, 0xC8);
// The 12-bit table: the 73 rows without 0xAE, with 0x53, 0x5B and 0x111 in
// 4th, 8th and 16th place.
constexpr RegTable<76> FullSize12Table()
{
    const RegTable<74> base = ModeTable(0x80, 0xB8, 0xAF);
    RegTable<76> t{};
    int from = 0;
    for (int i = 0; i < 76; i++) {
        if (i == 3)
            t.aEntries[i] = {0x053, 0x04};
        else if (i == 7)
            t.aEntries[i] = {0x05B, 0x00};
        else if (i == 15)
            t.aEntries[i] = {0x111, 0x02};
        else
            t.aEntries[i] = base.aEntries[from++];
    }
    return t;
}
inline constexpr RegTable<76> kFullSize12 = FullSize12Table();

// ---- The family ----------------------------------------------------------------------

inline constexpr StandbyFamily kFamily = {
    .pszName = "834",
    .startup = kInit,
    .afterStartup = kAfterStartup,
    .startupFast = kInitHighSpeed,
    .uBeforeStartupMs = 0,
    .bStartupOnModeChange = false,
    .modeCommon = kCommon,
    .modeCommonFast = kFastBoardRows,
    // No high-speed read-out but on the fast board (its line length on the
    // other boards is never used).
    .aModes = {{.table = kFullSize, .iPkg = 330, .iPkgFast = 244, .iSkipLines = 33, .iBlankLines = 40,
                .iSkipColumns = 0, .bAdcFull = true},
               {.table = kFullSize12, .iPkg = 164, .iPkgFast = 164, .iSkipLines = 27, .iBlankLines = 40,
                .iSkipColumns = 0, .bAdcFull = false, .afterTable = kFastBoardRows},
               {.table = kBin2, .iPkg = 220, .iPkgFast = 216, .iSkipLines = 19, .iBlankLines = 22,
                .iSkipColumns = 0, .bAdcFull = false},
               {.table = kBin3, .iPkg = 190, .iPkgFast = 128, .iSkipLines = 21, .iBlankLines = 22,
                .iSkipColumns = 0, .bAdcFull = false}},
    .bHighSpeedFastOnly = true,
    .iLoadBlankLines = 40, .iLoadSkipLines = 33, .iLoadSkipColumns = 0,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 381000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    .power = {.usReg = 0x000, .ucStandbyBit = 0x01, .usStreamReg = 0x19E, .ucStreamOn = 1, .ucStreamOff = 5,
              .bWholeWrites = true, .bStreamOffOnStop = false, .bStopBeforeStart = false},
    .window = {.usEnableReg = 0x005, .usEnableReg2 = 0x0A5, .usRowsReg = 0x008, .iRowsAdd = 2,
               .iRowsExtraBin3 = 3, .usRowModeReg = 0x187, .ucRowModeBin3 = 2, .ucRowModeElse = 2,
               .usColumnsReg = 0x18C, .usStartColReg = 0x0A6, .usStartRowReg = 0x006, .iRowOffset = 15,
               .iRowOffsetBin3 = 11, .iStartXAlign = 4, .iStartYAlign = 2, .iStartYAlignBin24 = 2,
               .iStartYAlignBin3 = 2, .bFpgaCropsBinned = true, .bRowsExtraBin3Only = true,
               .bRowOffsetAllBinned = true, .bHblkBySensorBin = true, .bColumnsFirst = true},
    .shutter = {.iLongExtraUs = 10000, .iLongAddend = 4, .iLongStart = 4, .iMargin = 4, .iFloor = 4,
                .usStartReg = 0x016, .iHalveAbove = 0, .iHalvedFloor = 2, .bLogWritten = true},
    .gain = {.iBandFrom = 100, .iBandUnits = 100, .iDigitalFrom = 460, .iDigitalStep = 60,
             .usCodeRegA = 0x030, .usDigitalReg = 0x03E,
             .ausBandRegs = {0x02D, 0x04D, 0x1C3, 0x1C4, 0x1C5, 0x1C6}, .iBandRegs = 6,
             .aiBandFrom = {0, 60, 100, 160, 280},
             .aaucBandValues = {{0x00, 0x08, 0x12, 0x12, 0x12, 0x12},
                                {0x04, 0x0A, 0x12, 0x12, 0x12, 0x12},
                                {0x01, 0x08, 0x12, 0x12, 0x12, 0x12},
                                {0x05, 0x0A, 0x12, 0x12, 0x12, 0x12},
                                {0x05, 0x0C, 0x21, 0x21, 0x2B, 0x2B}},
             .iBands = 5, .bBandsAfterCode = true},
    .usOffsetRegA = 0x040, .usOffsetRegB = 0x042, .iOffsetScale = 10, .bOffsetBinnedScale = false,
    // The cooler's own lowest code, and on the fast board the FPGA's drive from 120.
    .iCoolerLowestCode = -1, .iCoolerLowestCodeFast = 120,
    .board = {.iFastBoard = 6, .bGps = false, .bTriggerReadout = false},
    // Bin 3: columns +1 / -2 and rows -2 / -5 for even / odd positions.
    .aBinOffsets = {{3, 0, 1, -2}, {3, 1, -2, -5}},
    .iBinOffsets = 2,
    .iLongExpLeadMs = 0,
    .iPauseLeadMs = 200,
    .pszSignalUpLog = "wait:1000\n",
    .iStreamOffPass = 2, .iLowPowerPass = 4, .iXhsStopPass = 6,
    .iEmptyReadsReset = 6,
    .uBeforeStreamMs = 100,
    // A short frame reads nothing but what a long exposure's re-send needs.
    .bShortFrameDiagnostics = false,
    .bSyncReadsFirst = true,
};
static_assert(CheckStandbyFamily(kFamily));

// The values the four editions share (names, colour, cooler and guide port
// come with each edition).
inline constexpr CameraRecord kCommonEdition = [] {
    CameraRecord e = kGain600EditionBase;
    e.iMaxWidth = 3008;
    e.iMaxHeight = 3008;
    e.dPixelSize = 3.76;
    e.iBitDepth = 14;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 3.18f;
    e.iGainDefault = 200;
    e.iAutoGainMax = 300;
    e.iOffsetMax = 100;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = 0;
    e.iUnityGain = 100;
    e.iHighGain = 460;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 20;
    e.iOffsetHighGain = 70;
    e.usPkg = 330;
    // High speed is offered by the board (the Pro editions on board type 6).
    e.bCtrlHighSpeed = false;
    e.bCanHighSpeed = true;
    e.bCanHardwareBin = true;
    return e;
}();

inline constexpr CameraRecord kMM = EditionOf(kCommonEdition, {
    .pszClass = "CCameraS834MM", .pszName = "KPL EKR834MM", .pszShortName = "EKR834MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC = EditionOf(kCommonEdition, {
    .pszClass = "CCameraS834MC", .pszName = "KPL EKR834MC", .pszShortName = "EKR834MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommonEdition, {
    .pszClass = "CCameraS834MM_Pro", .pszName = "KPL EKR834MM Pro", .pszShortName = "EKR834MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommonEdition, {
    .pszClass = "CCameraS834MC_Pro", .pszName = "KPL EKR834MC Pro", .pszShortName = "EKR834MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_Pro, &kMC_Pro};

} // namespace family834

#endif // EKR_FAMILY834DATA_H
