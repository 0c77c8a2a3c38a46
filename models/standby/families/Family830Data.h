// Family 830: a 5280 x 3956 sensor of 3.3 um pixels read at 12 bits (10 bits
// in high speed), in one cooled colour edition on the standby skeleton, with
// DDR frame buffer, GPS time stamps and triggered read-out.
//
// What the family does unlike 824, as data: standby and wake-up through the
// power register alone (no streaming register); at each mode change, after
// the start-up table, a short run of the sensor with 0x0002 = 1 for 5 ms;
// sensor 2x2 binning only (hardware bin 3 stays a software bin); the start
// column as given, the start row (+ 136) and the row count (+ 16) in their
// own registers (written without a log line), the FPGA cutting the columns
// from the start column; the shutter start in whole lines, counted back from
// 20 lines past the frame;
// gain 0 to 32 dB on a 2047-step code written to two pairs, with the
// conversion gain switched at 5 dB and no digital gain; the offset x 10 in one
// pair; a long exposure that only switches the FPGA's low power and line-sync
// stop; the trigger thread without the sync outputs. Hardware bin is not
// offered (the switch does nothing); high speed reprograms the sensor.
//
// Header only (see StandbyFamily.h): the library's class (Family830.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY830DATA_H
#define EKR_FAMILY830DATA_H

#include "common/EditionOf.h"
#include "standby/families/StandbyEditions.h"
#include "standby/StandbyFamily.h"

namespace family830 {

// ---- Register tables -----------------------------------------------------------------
//
// Rows given by the sensor's description are exact and in order; the sensor
// set-up rows between them are not known and stand in as placeholders (a
// block of registers each, away from the registers the class writes).

// The set-up rows the start-up table and the 2x2 table share, in two blocks
// around 0x0FDC/0x0FDE (the 2x2 table's values given, the start-up table's
// not known) and the start-up table's own 0x14AD/0x14AE, and the rows both
// end with.
template <size_t N>
constexpr RegTable<N> PlaceholderBlock(unsigned short first)
{
    RegTable<N> t{};
    for (size_t i = 0; i < N; i++)
        t.aEntries[i] = RegPlaceholder(static_cast<unsigned short>(first + i));
    return t;
}
inline constexpr REG_ENTRY kSetupGiven[] = {{0x0062, 0x3E}, {0x0065, 0x20}, {0x00FC, 0x01}};
inline constexpr RegTable<67> kSetupA = PlaceholderBlock<67>(0x0100);
inline constexpr RegTable<72> kSetupB = PlaceholderBlock<72>(0x1500);
inline constexpr REG_ENTRY kInitOwn[] = {RegPlaceholder(0x0FDC), RegPlaceholder(0x0FDE), RegPlaceholder(0x14AD),
                                         RegPlaceholder(0x14AE)};
// The 2x2 table ends with these rows; the start-up table's set-up rows end
// with the same registers (its value of 0x1F34 is not known).
inline constexpr REG_ENTRY kSetupEndInit[] = {{0x1EFC, 0x01}, RegPlaceholder(0x1F34), {0x1F35, 0x0F}};
inline constexpr REG_ENTRY kSetupEndBin2[] = {{0x1EFC, 0x01}, {0x1F34, 0xFF}, {0x1F35, 0x0F}};

// Start-up table (InitCamera and every mode change), 160 entries: standby
// cleared, the mode register, the set-up rows, then the start-up rows with
// the table's only pauses.
inline constexpr REG_ENTRY kInitHead[] = {{0x0000, 0x00}, {0x0003, 0x0E}};
inline constexpr REG_ENTRY kInitTail[] = {{0x0057, 0x00}, {0x0072, 0xBC}, {0x0073, 0x01}, {REG_PAUSE, 1},
                                          {0x0001, 0x00}, {REG_PAUSE, 25}, {0x005A, 0x00}, {REG_PAUSE, 3},
                                          {0x0002, 0x00}};
inline constexpr RegTable<160> kStartup =
    RegTableJoin<160>({kInitHead, kSetupGiven, kSetupA, kInitOwn, kSetupB, kSetupEndInit, kInitTail});

// Fixed writes after the start-up table in InitCamera.
inline constexpr REG_ENTRY kAfterStartup[] = {{0x001B, 0x01}, {0x00A1, 0x01}};

// Full resolution: the mode register, 0x0FCE, the set-up rows from 0x112E to
// 0x13B6, 0x18CC and 0x18F0; high speed adds 0x0FDC/0x0FDE and 0x1740/0x1742.
inline constexpr REG_ENTRY kFullSetupFirst[] = {RegPlaceholder(0x112E)};
inline constexpr RegTable<60> kFullSetupMiddle = PlaceholderBlock<60>(0x1130);
inline constexpr REG_ENTRY kFullSetupLast[] = {RegPlaceholder(0x13B6)};
inline constexpr RegTable<62> kFullSetup = RegTableJoin<62>({kFullSetupFirst, kFullSetupMiddle, kFullSetupLast});
inline constexpr REG_ENTRY kFullEnd[] = {{0x18CC, 0xD4}, {0x18F0, 0xD4}};
inline constexpr REG_ENTRY kFull12Head[] = {{0x0003, 0x0E}, {0x0FCE, 0x50}};
inline constexpr REG_ENTRY kFull10Head[] = {{0x0003, 0x0F}, {0x0FCE, 0x50}, {0x0FDC, 0x6B}, {0x0FDE, 0x8D}};
inline constexpr REG_ENTRY k10BitRows[] = {{0x1740, 0xBC}, {0x1742, 0xBE}};
inline constexpr RegTable<66> kFull12 = RegTableJoin<66>({kFull12Head, kFullSetup, kFullEnd});
inline constexpr RegTable<70> kFull10 = RegTableJoin<70>({kFull10Head, kFullSetup, k10BitRows, kFullEnd});

// Sensor 2x2: the start-up table's set-up rows (without 0x0000, 0x14AD,
// 0x14AE and the start-up rows) in the 2x2 mode with the 10-bit rows, and 48
// rows of its own: the even registers 0x1672 to 0x1680 and 0x1692 to 0x16A0
// = 0x06, 0x16A2 to 0x16E0 = 0x1F.
constexpr RegTable<48> Bin2OwnRows()
{
    RegTable<48> t{};
    size_t i = 0;
    for (unsigned short r = 0x1672; r <= 0x1680; r += 2)
        t.aEntries[i++] = {r, 0x06};
    for (unsigned short r = 0x1692; r <= 0x16A0; r += 2)
        t.aEntries[i++] = {r, 0x06};
    for (unsigned short r = 0x16A2; r <= 0x16E0; r += 2)
        t.aEntries[i++] = {r, 0x1F};
    if (i != 48)
        RegTableJoinCountDiffers(i);
    return t;
}
inline constexpr REG_ENTRY kBin2Head[] = {{0x0003, 0x04}};
inline constexpr REG_ENTRY kBin2Fde[] = {{0x0FDC, 0x6B}, {0x0FDE, 0x8D}};
inline constexpr RegTable<48> kBin2Own = Bin2OwnRows();
inline constexpr RegTable<198> kBin2 = RegTableJoin<198>(
    {kBin2Head, kSetupGiven, kSetupA, kBin2Fde, kSetupB, k10BitRows, kBin2Own, kSetupEndBin2});

// ---- The family ----------------------------------------------------------------------

inline constexpr StandbyFamily kFamily = {
    .pszName = "830",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    // No fast board: the line lengths are the same on every board. No 3x3
    // mode (its entry is not used).
    .aModes = {{.table = kFull12, .iPkg = 273, .iPkgFast = 273, .iSkipLines = 61, .iBlankLines = 52,
                .iSkipColumns = 52, .bAdcFull = true},
               {.table = kFull10, .iPkg = 268, .iPkgFast = 268, .iSkipLines = 61, .iBlankLines = 52,
                .iSkipColumns = 52, .bAdcFull = false},
               {.table = kBin2, .iPkg = 625, .iPkgFast = 625, .iSkipLines = 29, .iBlankLines = 32,
                .iSkipColumns = 16, .bAdcFull = false},
               {}},
    .bSensorBin3 = false,
    .iHardBinSkipColumns = 16,
    .modeRun = {.usReg = 0x0002, .ucValue = 1, .uPauseMs = 5},
    .iLoadBlankLines = 52, .iLoadSkipLines = 61, .iLoadSkipColumns = 52,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 390000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    .power = {.usReg = 0x0000, .ucStandbyBit = 0x01, .ucWakeupBit = 0x04, .uWakePauseMs = 10},
    .window = {.usEnableReg = 0x001B, .usRowsReg = 0x001E, .iRowsAdd = 16,
               .usStartRowReg = 0x001C, .iRowOffset = 136, .iRowOffsetBin3 = 136,
               .iStartXAlign = 1, .iStartYAlign = 4, .iStartYAlignBin24 = 4, .iStartYAlignBin3 = 4,
               .bFpgaCropsAlways = true},
    .shutter = {.iLongExtraUs = 10000, .iLongAddend = 20, .iLongStart = 24, .iMargin = 3, .iFloor = 3,
                .usStartReg = 0x000E, .iHalveAbove = 0, .iHalvedFloor = 0, .iShortExtraLines = 20,
                .bWholeLines = true},
    // 0x0025 switches the conversion gain from 5 dB; no digital gain (the
    // gain ends at 32 dB).
    .gain = {.iBandFrom = 50, .iBandUnits = 50, .iDigitalFrom = 320, .iDigitalStep = 60,
             .usCodeRegA = 0x0026, .usCodeRegB = 0x0028,
             .ausBandRegs = {0x0025}, .iBandRegs = 1,
             .aiBandFrom = {0, 50}, .aaucBandValues = {{0}, {16}}, .iBands = 2,
             .bBandsAfterCode = true, .iCodeSteps = 2047, .bLogged = true},
    .usOffsetRegA = 0x0054, .iOffsetScale = 10, .bOffsetBinnedScale = false,
    .iCoolerLowestCode = 40,
    .board = {.iFastBoard = kNoFastBoard, .bGps = true, .bTriggerSyncOut = false},
    .bQuietWindow = true,
    .bStartLogComma = true,
    .bNoHardwareBinSwitch = true,
    // Bin 2: the binned column is 8 pixels left of the full-resolution one.
    .aBinOffsets = {{2, 0, -8, 0}, {2, 1, -8, 0}},
    .iBinOffsets = 2,
    .iLongExpLeadMs = 200,
    .pszSignalUpLog = "Exp start\n",
    .pszSignalDownLog = "Exp end\n",
    .iLowPowerPass = 8, .iXhsStopPass = 10,
    .bLogProductId = true,
};
static_assert(CheckStandbyFamily(kFamily));

inline constexpr CameraRecord kMC_Pro = [] {
    CameraRecord e = standby::kEditionBase;
    e.iMaxWidth = 5280;
    e.iMaxHeight = 3956;
    e.dPixelSize = 3.3;
    e.iBitDepth = 12;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 5.65f;
    e.iGainMax = 320;
    e.iGainDefault = 100;
    e.iAutoGainMax = 160;
    e.iOffsetMax = 200;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = 0;
    e.iUnityGain = 50;
    e.iHighGain = 320;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 5;
    e.usPkg = 273;
    // Hardware bin is neither offered nor kept from the settings; high speed is.
    e.bCtrlHardwareBin = false;
    e.bCanHardwareBin = false;
    e.bCtrlHighSpeed = e.bCanHighSpeed = true;
    return EditionOf(e, {.pszClass = "CCameraS830MC_Pro", .pszName = "KPL EKR830MC Pro",
                         .pszShortName = "EKR830MC Pro", .bCooled = true, .bColor = true, .bST4Port = false,
                         .iOffsetDefault = 1, .bFrameBuffer = true});
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family830

#endif // EKR_FAMILY830DATA_H
