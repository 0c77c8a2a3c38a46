// Family 817: a 6248 x 4176 sensor of 3.76 um pixels with a 16-bit ADC, DDR
// frame buffer, sensor binning 2x2 and 3x3 and a 12-bit high-speed mode, in
// four cooled editions on the standby skeleton: Pro (mono and colour) and Duo
// (mono and colour). No GPS unit and no triggered read-out.
//
// What the family does unlike 824, as data: the streaming register 0x1EE; in
// every mode in which the sensor bins the FPGA crops the columns and the
// window gets two more rows; 15 ms between the sensor waking and the FPGA's
// start; after a single exposure the window is written in standby; margins of
// one line and a long-exposure frame of frame time + 5 ms; gain from -2.5 dB
// with the sensor's low-gain setting below 0 dB; a 400 ms lead of the long
// exposure (205 ms for the single pause).
//
// The Duo editions sit on a board of their own: the fast board's line lengths
// whatever the board reports, and the fan, LED and hub controls whenever the
// FPGA has them (kFamilyDuo).
//
// Header only (see StandbyFamily.h): the library's classes (Family817.cpp) and
// the simulator's cameras read the same constants.
#ifndef EKR_FAMILY817DATA_H
#define EKR_FAMILY817DATA_H

#include "common/EditionOf.h"
#include "standby/families/StandbyEditions.h"
#include "standby/StandbyFamily.h"

namespace family817 {

// Start-up table (InitCamera and every mode change), 54 entries: the streaming
// value of 0x1EE and the wake-up bit of the power register, 10 ms, the
// sensor's settings. The rows given by the sensor's description are exact and
// in order; the rows marked placeholders stand in, with their registers where
// the description names them, until the sensor's own rows replace them (of
// the twelve registers between 0x559 and 0x56F, and between 0x635 and 0x642,
// which ones is not known either).
inline constexpr REG_ENTRY kStartup[] = {
    {0x1EE, 0x01}, {0x000, 0x04}, {REG_PAUSE, 10}, {0x003, 0x10}, {0x018, 0x01}, {0x027, 0x06}, {0x051, 0x08},
    // placeholders
    RegPlaceholder(0x0D3), RegPlaceholder(0x133), RegPlaceholder(0x324), RegPlaceholder(0x325),
    RegPlaceholder(0x368), RegPlaceholder(0x400), RegPlaceholder(0x454), RegPlaceholder(0x456),
    RegPlaceholder(0x559), RegPlaceholder(0x55B), RegPlaceholder(0x55D), RegPlaceholder(0x55F),
    RegPlaceholder(0x561), RegPlaceholder(0x563), RegPlaceholder(0x565), RegPlaceholder(0x567),
    RegPlaceholder(0x569), RegPlaceholder(0x56B), RegPlaceholder(0x56D), RegPlaceholder(0x56F),
    RegPlaceholder(0x573), RegPlaceholder(0x590), RegPlaceholder(0x596), RegPlaceholder(0x597),
    RegPlaceholder(0x598), RegPlaceholder(0x599), RegPlaceholder(0x600),
    RegPlaceholder(0x635), RegPlaceholder(0x636), RegPlaceholder(0x637), RegPlaceholder(0x638),
    RegPlaceholder(0x639), RegPlaceholder(0x63A), RegPlaceholder(0x63B), RegPlaceholder(0x63C),
    RegPlaceholder(0x63D), RegPlaceholder(0x63E), RegPlaceholder(0x63F), RegPlaceholder(0x640),
    // given
    {0x66E, 0x11}, {0x671, 0x11}, {0x674, 0x11}, {0x677, 0x11},
    {0x7CC, 0x0A}, {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 54);

// Fixed writes after the start-up table in InitCamera.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x003, 0x10}, {0x007, 0x01}, {0x0A7, 0x01}, {0x1D8, 0x04}, {0x048, 0x0F}, {0x051, 0x08},
};

// The mode tables, 53 entries each. Register 0x001 selects the read-out (0
// full resolution, 5 2x2 binning, 7 3x3 binning), 0x002 the ADC (0x80 16 bits,
// 0x54 12 bits), 0x02A is 0x0A at full resolution and 4 binned; 0xA37 closes
// each table. The 16-bit table writes 0x324 and 0x325 fourth and fifth, the
// 12-bit tables after 0x2D3. The other rows are placeholders (blocks A and B,
// the same registers in every table; their values are not known).
inline constexpr REG_ENTRY kModeBlockA[] = {
    RegPlaceholder(0x0E0), RegPlaceholder(0x0E1), RegPlaceholder(0x0E2), RegPlaceholder(0x0E3),
    RegPlaceholder(0x0E4), RegPlaceholder(0x0E5), RegPlaceholder(0x0E6), RegPlaceholder(0x0E7),
    RegPlaceholder(0x0E8), RegPlaceholder(0x0E9), RegPlaceholder(0x0EA), RegPlaceholder(0x0EB),
    RegPlaceholder(0x0EC), RegPlaceholder(0x0ED), RegPlaceholder(0x0EE), RegPlaceholder(0x0EF),
    RegPlaceholder(0x0F0), RegPlaceholder(0x0F1), RegPlaceholder(0x0F2), RegPlaceholder(0x0F3),
};
inline constexpr REG_ENTRY kModeBlockB[] = {
    RegPlaceholder(0x4A0), RegPlaceholder(0x4A1), RegPlaceholder(0x4A2), RegPlaceholder(0x4A3),
    RegPlaceholder(0x4A4), RegPlaceholder(0x4A5), RegPlaceholder(0x4A6), RegPlaceholder(0x4A7),
    RegPlaceholder(0x4A8), RegPlaceholder(0x4A9), RegPlaceholder(0x4AA), RegPlaceholder(0x4AB),
    RegPlaceholder(0x4AC), RegPlaceholder(0x4AD), RegPlaceholder(0x4AE), RegPlaceholder(0x4AF),
    RegPlaceholder(0x4B0), RegPlaceholder(0x4B1), RegPlaceholder(0x4B2), RegPlaceholder(0x4B3),
    RegPlaceholder(0x4B4), RegPlaceholder(0x4B5), RegPlaceholder(0x4B6), RegPlaceholder(0x4B7),
    RegPlaceholder(0x4B8), RegPlaceholder(0x4B9),
};
// 0x2D3, 0x324 and 0x325 are the same in the 16-bit and 12-bit tables (values not known).
inline constexpr REG_ENTRY kHead16[] = {
    {0x001, 0x00}, {0x002, 0x80}, {0x02A, 0x0A}, RegPlaceholder(0x324), RegPlaceholder(0x325),
};
inline constexpr REG_ENTRY kMiddle16[] = {RegPlaceholder(0x2D3)};
inline constexpr REG_ENTRY kEnd16[] = {{0xA37, 0x01}};
inline constexpr REG_ENTRY kHead12[] = {{0x001, 0x00}, {0x002, 0x54}, {0x02A, 0x0A}};
inline constexpr REG_ENTRY kMiddle12[] = {RegPlaceholder(0x2D3), RegPlaceholder(0x324), RegPlaceholder(0x325)};
inline constexpr REG_ENTRY kEnd12[] = {{0xA37, 0x00}};

inline constexpr RegTable<53> kFull16 = RegTableJoin<53>({kHead16, kModeBlockA, kMiddle16, kModeBlockB, kEnd16});
inline constexpr RegTable<53> kFull12 = RegTableJoin<53>({kHead12, kModeBlockA, kMiddle12, kModeBlockB, kEnd12});
inline constexpr RegTable<53> kBin2 = RegTableWith(kFull12.aEntries, {{0x001, 0x05}, {0x02A, 0x04}});
inline constexpr RegTable<53> kBin3 = RegTableWith(kFull12.aEntries, {{0x001, 0x07}, {0x02A, 0x04}});

inline constexpr StandbyFamily kFamily = {
    .pszName = "817",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {{.table = kFull16, .iPkg = 1350, .iPkgFast = 779, .iSkipLines = 45, .iBlankLines = 48,
                .iSkipColumns = 24, .bAdcFull = true},
               {.table = kFull12, .iPkg = 370, .iPkgFast = 304, .iSkipLines = 45, .iBlankLines = 48,
                .iSkipColumns = 24, .bAdcFull = false},
               {.table = kBin2, .iPkg = 490, .iPkgFast = 281, .iSkipLines = 25, .iBlankLines = 28,
                .iSkipColumns = 18, .bAdcFull = false},
               {.table = kBin3, .iPkg = 250, .iPkgFast = 141, .iSkipLines = 23, .iBlankLines = 24,
                .iSkipColumns = 11, .bAdcFull = false}},
    .iLoadBlankLines = 48, .iLoadSkipLines = 45, .iLoadSkipColumns = 24,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 395000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    .power = {.usReg = 0x000, .ucStandbyBit = 0x01, .ucWakeupBit = 0x04, .uWakePauseMs = 10, .uStartPauseMs = 15,
              .usStreamReg = 0x1EE, .ucStreamOn = 1, .ucStreamOff = 5},
    .window = {.usEnableReg = 0x007, .usRowsReg = 0x00A, .iRowsExtraBin3 = 2, .usRowModeReg = 0x1D8,
               .ucRowModeBin3 = 0, .ucRowModeElse = 4, .usColumnsReg = 0x1DD, .iColumnsExtra = 24,
               .usStartColReg = 0x0A8, .usStartRowReg = 0x008, .iRowOffset = 25, .iRowOffsetBin3 = 27,
               .usColCropReg = 0x0A7, .iStartXAlign = 16, .iStartYAlign = 2, .iStartYAlignBin24 = 4,
               .iStartYAlignBin3 = 6, .bFpgaCropsBinned = true, .bStandbyForSnapWindow = true,
               .bHblkBySensorBin = true},
    .shutter = {.iLongExtraUs = 5000, .iLongAddend = 1, .iLongStart = 1, .iMargin = 1, .iFloor = 1,
                .usStartReg = 0x018, .iHalveAbove = 1, .iHalvedFloor = 1},
    // 0x2F switches the sensor's 10 dB step; 0x67F its low-gain setting (2.5 dB below 0).
    .gain = {.iBandFrom = 100, .iBandUnits = 100, .iDigitalFrom = 460, .iDigitalStep = 60,
             .usCodeRegA = 0x030, .usCodeRegB = 0x032, .usDigitalReg = 0x040,
             .ausBandRegs = {0x02F}, .iBandRegs = 1,
             .aiBandFrom = {0, 100}, .aaucBandValues = {{0}, {1}}, .iBands = 2,
             .bBandsAfterCode = true, .usLowGainReg = 0x67F, .ucLowGainOn = 0x11, .iLowGainUnits = 25},
    .usOffsetRegA = 0x042, .usOffsetRegB = 0x044,
    .iCoolerLowestCode = 40,
    .board = {.iFastBoard = 5, .bGps = false, .bTriggerReadout = false},
    .bLogResolutionType = true,
    // Bin 2: the binned column is 8 pixels left of the full-resolution one;
    // bin 3: columns 0 / -3 and rows -2 / -5 for even / odd positions.
    .aBinOffsets = {{2, 0, -8, 0}, {2, 1, -8, 0}, {3, 0, 0, -2}, {3, 1, -3, -5}},
    .iBinOffsets = 4,
    .iLongExpLeadMs = 400,
    .iPauseLeadMs = 205,
    .bQuietLongExposure = true,
    .iStreamOffPass = 6, .iLowPowerPass = 8, .iXhsStopPass = 10,
    .bLogProductId = true,
};
static_assert(CheckStandbyFamily(kFamily));

// The Duo board: the fast board's line lengths always, and the fan, LED and
// hub controls whenever the FPGA has them.
inline constexpr StandbyFamily kFamilyDuo = [] {
    StandbyFamily f = kFamily;
    f.board.bAlwaysFast = true;
    f.board.bFanControlsAlways = true;
    return f;
}();
static_assert(CheckStandbyFamily(kFamilyDuo));

// The values the four editions share (names, colour and white balance come
// with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = standby::kEditionBase;
    e.iMaxWidth = 6248;
    e.iMaxHeight = 4176;
    e.dPixelSize = 3.76;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 0.768f;
    e.iGainMin = -25;
    e.iGainDefault = 200;
    e.iAutoGainMax = 337;
    e.iOffsetMax = 240;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = -25;
    e.iUnityGain = 100;
    e.iHighGain = 300;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 50;
    e.usPkg = 1350;
    return e;
}();

inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS817MM_Pro", .pszName = "KPL EKR817MM Pro", .pszShortName = "EKR817MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS817MC_Pro", .pszName = "KPL EKR817MC Pro", .pszShortName = "EKR817MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

// The Duo editions start on the fast board's line length.
constexpr CameraRecord DuoEdition(const EditionTraits& t)
{
    CameraRecord e = EditionOf(kCommon, t);
    e.usPkg = 779;
    return e;
}
inline constexpr CameraRecord kMM_Duo = DuoEdition({
    .pszClass = "CCameraS817MM_Duo", .pszName = "KPL EKR817MM Duo", .pszShortName = "EKR817MM Duo",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Duo = DuoEdition({
    .pszClass = "CCameraS817MC_Duo", .pszName = "KPL EKR817MC Duo", .pszShortName = "EKR817MC Duo",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kProEditions[] = {&kMM_Pro, &kMC_Pro};
inline constexpr const CameraRecord* kDuoEditions[] = {&kMM_Duo, &kMC_Duo};

} // namespace family817

#endif // EKR_FAMILY817DATA_H
