// Family 839: a 14192 x 10640 sensor of 3.76 um pixels with a 16-bit ADC, in
// one cooled mono edition on the standby skeleton (what it shares with 841:
// VeryLargeFamily.h). Its own: a 16-entry start-up table, three-entry mode
// tables, the sensor's start column capped at unit 443 (column 7088), the
// row count + 1022 (+ 20 while the sensor bins) and the start row + 48, the
// horizontal size written with the region too, band 0x2D bit 2 from gain 60
// and 160, a long frame of 500 lines more, a 50 ms pause before the trigger
// signal, the low-power steps 970, 980 and 990 ms after it, and leaving the
// long-exposure mode logged once the FPGA's modes are off.
//
// Header only (see StandbyFamily.h): the library's class (Family839.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY839DATA_H
#define EKR_FAMILY839DATA_H

#include "standby/families/VeryLargeFamily.h"

namespace family839 {

// Start-up table (InitCamera and every mode change).
inline constexpr REG_ENTRY kInit[] = {
    {0x19E, 0x01}, {0x000, 0x04}, {REG_PAUSE, 10}, {0x04F, 0x08}, {0x00A, 0x00}, {0x00B, 0x00},
    {0x00C, 0x00}, {0x00D, 0x00}, {0x001, 0x00}, {0x003, 0x00}, {0x005, 0x09}, {0x00C, 0x00},
    {0x067, 0x30}, {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01}};
static_assert(sizeof kInit / sizeof kInit[0] == 16);

// Fixed writes after the start-up table in InitCamera (both families).
inline constexpr REG_ENTRY kAfterInit[] = {
    {0x002, 0x10}, {0x0A5, 0x01}, {0x187, 0x05}, {0x046, 0x0F}, {0x04F, 0x08}};

// Mode tables: full 16-bit, and the 12-bit modes (full high speed, sensor 2x2 and 3x3).
inline constexpr REG_ENTRY kFull16[] = {{0x067, 0x30}, {0x120, 0xBC}, {0x121, 0x01}};
inline constexpr REG_ENTRY kMode12[] = {{0x067, 0x00}, {0x120, 0xBC}, {0x121, 0x01}};

inline constexpr veryLarge::Window kWindow = {
    .iCapUnits = 443, .iSizeEndUnits = 0, .iRowOffset = 48, .iRowOffsetBin3 = 48,
    .iRowsAdd = 1022, .iRowsAddBinned = 20, .iRowsAddBin3 = 20, .bSizeWithRegion = true,
    .iBin3LastRow = 0, .iBin3FullRows = 0, .iBin3FullSkip = 0, .iBin3RepairRow = -1};

inline constexpr veryLarge::LowPowerTimes kSteps = veryLarge::StepsAt(970, 980, 990);
inline constexpr LongExposureTimeline kLongExposure = veryLarge::TimelineOf(50, kSteps);

inline constexpr StandbyFamily kFamily = [] {
    StandbyFamily f = veryLarge::kFamilyBase;
    f.pszName = "839";
    f.startup = kInit;
    f.afterStartup = kAfterInit;
    f.aModes[SB_MODE_FULL] = {.table = kFull16, .iPkg = 1715, .iPkgFast = 1715, .iSkipLines = 49,
                              .iBlankLines = 52, .iSkipColumns = 52, .bAdcFull = true, .iModeField = 0,
                              .iAdField = 0};
    f.aModes[SB_MODE_FULL_HS] = {.table = kMode12, .iPkg = 720, .iPkgFast = 720, .iSkipLines = 49,
                                 .iBlankLines = 52, .iSkipColumns = 52, .bAdcFull = false, .iModeField = 0,
                                 .iAdField = 4};
    f.aModes[SB_MODE_BIN2] = {.table = kMode12, .iPkg = 1250, .iPkgFast = 1250, .iSkipLines = 29,
                              .iBlankLines = 32, .iSkipColumns = 24, .bAdcFull = false, .iModeField = 4,
                              .iAdField = 4};
    f.aModes[SB_MODE_BIN3] = {.table = kMode12, .iPkg = 660, .iPkgFast = 660, .iSkipLines = 27,
                              .iBlankLines = 30, .iSkipColumns = 24, .bAdcFull = false, .iModeField = 5,
                              .iAdField = 4};
    f.iHardBinSkipColumns = 24;
    f.iLoadBlankLines = 52;
    f.iLoadSkipLines = 49;
    f.iLoadSkipColumns = 52;
    f.shutter.iLongAddend = 500;
    veryLarge::SetGainBands(f, {0, 60, 100, 160, 280}, {0x00, 0x04, 0x01, 0x05, 0x05});
    // At least 90 % with 16-bit output on either host.
    veryLarge::SetFloors(f, {{{0, 0}, {90, 90}}, {{0, 0}, {90, 90}}});
    f.pLongExposure = &kLongExposure;
    f.lowPowerOn = veryLarge::kLowPowerOn;
    f.lowPowerOff = veryLarge::kLowPowerOff;
    f.bExitLoggedLast = true;
    return f;
}();
static_assert(CheckStandbyFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = veryLarge::kEditionBase;
    e.iMaxWidth = 14192;
    e.iMaxHeight = 10640;
    return e;
}();

inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS839MM_Pro", .pszName = "KPL EKR839MM Pro", .pszShortName = "EKR839MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM_Pro};

} // namespace family839

#endif // EKR_FAMILY839DATA_H
