// Family 841: an 11656 x 8750 sensor of 3.76 um pixels with a 16-bit ADC, in
// one cooled mono edition on the standby skeleton (what it shares with 839:
// VeryLargeFamily.h). Its own: a 21-entry start-up table and mode tables of
// 11 and 5 entries, the sensor's start column capped at unit 364 (column
// 5824) with a horizontal size reaching to column 11760, the start row + 81
// (+ 85 in the sensor's 3x3 bin, which ends by row 8742; at its full 2916
// rows the FPGA skips 43 lines and row 2914 is taken from the row above),
// band limits 61, 100, 161 and 281 without 0x2D bit 2, a shutter start 4
// lines before the frame's end, no pause before the trigger signal, the
// low-power steps 800, 810 and 820 ms after it and no 0x501 in the
// low-power set.
//
// Header only (see StandbyFamily.h): the library's class (in Family839.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY841DATA_H
#define EKR_FAMILY841DATA_H

#include "standby/families/Family839Data.h"
#include "standby/families/VeryLargeFamily.h"

namespace family841 {

// Start-up table (InitCamera and every mode change).
inline constexpr REG_ENTRY kInit[] = {
    {0x19E, 0x01}, {0x000, 0x04}, {REG_PAUSE, 10}, {0x04F, 0x08}, {0x00A, 0x00}, {0x00B, 0x00},
    {0x00C, 0x00}, {0x00D, 0x00}, {0x001, 0x00}, {0x003, 0x00}, {0x005, 0x01}, {0x00C, 0x00},
    {0x026, 0x00}, {0x027, 0x00}, {0x02A, 0x00}, {0x02B, 0x00}, {0x067, 0x30}, {0x113, 0x00},
    {0x120, 0xBC}, {0x121, 0x01}, {0x0C4, 0x00}};
static_assert(sizeof kInit / sizeof kInit[0] == 21);

// Mode tables.
inline constexpr REG_ENTRY kFull16[] = {
    {0x028, 0x0C}, {0x029, 0x00}, {0x058, 0xA0}, {0x059, 0x04}, {0x05A, 0x8F}, {0x05B, 0x05},
    {0x060, 0xF6}, {0x061, 0x05}, {0x067, 0x30}, {0x120, 0xBC}, {0x121, 0x01}};
inline constexpr REG_ENTRY kFull12[] = {
    {0x028, 0x0C}, {0x029, 0x00}, {0x067, 0x00}, {0x120, 0xBC}, {0x121, 0x01}};
inline constexpr REG_ENTRY kBin2[] = {
    {0x028, 0x06}, {0x029, 0x00}, {0x058, 0x2A}, {0x059, 0x04}, {0x05A, 0x8F}, {0x05B, 0x05},
    {0x060, 0x80}, {0x061, 0x04}, {0x067, 0x00}, {0x120, 0xBC}, {0x121, 0x01}};
inline constexpr REG_ENTRY kBin3[] = {
    {0x028, 0x06}, {0x029, 0x00}, {0x067, 0x00}, {0x120, 0xBC}, {0x121, 0x01}};

inline constexpr veryLarge::Window kWindow = {
    .iCapUnits = 364, .iSizeEndUnits = 735, .iRowOffset = 81, .iRowOffsetBin3 = 85,
    .iRowsAdd = 0, .iRowsAddBinned = 0, .iRowsAddBin3 = 2, .bSizeWithRegion = false,
    .iBin3LastRow = 8742, .iBin3FullRows = 2916, .iBin3FullSkip = 43, .iBin3RepairRow = 2914};

inline constexpr veryLarge::LowPowerTimes kSteps = veryLarge::StepsAt(800, 810, 820);
inline constexpr LongExposureTimeline kLongExposure = veryLarge::TimelineOf(0, kSteps);

inline constexpr StandbyFamily kFamily = [] {
    StandbyFamily f = veryLarge::kFamilyBase;
    f.pszName = "841";
    f.startup = kInit;
    f.afterStartup = family839::kAfterInit; // the same writes
    f.aModes[SB_MODE_FULL] = {.table = kFull16, .iPkg = 1715, .iPkgFast = 1715, .iSkipLines = 101,
                              .iBlankLines = 102, .iSkipColumns = 48, .bAdcFull = true, .iModeField = 0,
                              .iAdField = 0};
    f.aModes[SB_MODE_FULL_HS] = {.table = kFull12, .iPkg = 760, .iPkgFast = 760, .iSkipLines = 101,
                                 .iBlankLines = 102, .iSkipColumns = 48, .bAdcFull = false, .iModeField = 0,
                                 .iAdField = 4};
    f.aModes[SB_MODE_BIN2] = {.table = kBin2, .iPkg = 980, .iPkgFast = 980, .iSkipLines = 52,
                              .iBlankLines = 53, .iSkipColumns = 30, .bAdcFull = false, .iModeField = 4,
                              .iAdField = 4};
    f.aModes[SB_MODE_BIN3] = {.table = kBin3, .iPkg = 760, .iPkgFast = 760, .iSkipLines = 45,
                              .iBlankLines = 46, .iSkipColumns = 22, .bAdcFull = false, .iModeField = 5,
                              .iAdField = 4};
    f.iLoadBlankLines = 102;
    f.iLoadSkipLines = 101;
    f.iLoadSkipColumns = 48;
    // The shutter start 4 lines before the frame's end, at most 3.
    f.shutter.iMargin = 4;
    f.shutter.iCapMargin = 3;
    veryLarge::SetGainBands(f, {0, 61, 100, 161, 281}, {0x00, 0x00, 0x01, 0x01, 0x01});
    // [USB 3][16-bit][high speed]: USB 2: 8-bit high speed 90, 16-bit high
    // speed 100; USB 3: 8-bit high speed 80, 16-bit 70, with high speed 85.
    veryLarge::SetFloors(f, {{{0, 90}, {0, 100}}, {{0, 80}, {70, 85}}});
    f.pLongExposure = &kLongExposure;
    f.lowPowerOn = veryLarge::kLowPowerOnNo501;
    f.lowPowerOff = veryLarge::kLowPowerOffNo501;
    return f;
}();
static_assert(CheckStandbyFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = veryLarge::kEditionBase;
    e.iMaxWidth = 11656;
    e.iMaxHeight = 8750;
    return e;
}();

inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS841MM_Pro", .pszName = "KPL EKR841MM Pro", .pszShortName = "EKR841MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM_Pro};

} // namespace family841

#endif // EKR_FAMILY841DATA_H
