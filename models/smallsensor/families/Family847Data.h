// Family 847: a 3096 x 2080 sensor with 2.4 um pixels and a 14-bit ADC on the
// small-sensor layer. Six editions: plain (MC, MM; the cooled MC-C, MM-C)
// and with the frame buffer (the cooled MC-Pro, MM-Pro).
//
// Read-out modes, chosen by the output width and the flags
// (SetOutput16Bits): normal (0x300D = 2, 0x3059 = 2, shortest line 419),
// high speed with 8-bit output (0x300D = 0, 0x3059 = 0, line 210) and
// hardware bin at bin 2 and 4 (0x300D = 9, 0x3059 = 2, line 73; the sensor
// bins 2x2 with 0x300E = 0x23 and 0x3010 = 1, the FPGA blanks 11 lines
// instead of 15, the read-out bins the rest). The clock register 0x3101
// selects 27000 kHz (0x30) or 6750 kHz in hardware bin (0x32); the editions
// with the frame buffer count their line in 20000 kHz periods (312 / 156 /
// 216) and still set 0x3101 by mode. Until the first region selects a mode
// the shortest line is 420 (312 with the frame buffer). High speed asked in
// 16-bit output (or in hardware bin) is only stored until the next region.
//
// The shutter counts the unbinned window rows (16 more while the
// hardware-bin flag is set): frames of R + 28 lines (with the exposure
// offset, 0.36 us in 8-bit and 0.28 us in 16-bit output), short exposures in
// VMAX R + 29 from SSH1 = VMAX - n, stretched frames of n + 1 lines from
// line 0. Gains above 30 set 0x301B = 30 and count from 30 in 0x301F/0x3020.
// Streams start with 0x3000 = 0x06, 2 ms, 0x00, 10 ms; they stop in the FPGA
// alone. A long exposure holds the FPGA's line-sync stop from its eighth
// slice (with the frame buffer or on a USB 3 host). The read-out takes each
// frame's first row from the next row of its colour.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY847DATA_H
#define EKR_FAMILY847DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallSensorEditions.h"
#include "smallsensor/SmallSensorFamily.h"

namespace family847 {

// The start-up table (89 entries, one pause, no register hold).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3009, 0x01}, {REG_PAUSE, 20}, {0x310C, 0x01}, {0x33BE, 0x21}, {0x33BF, 0x21}, {0x33C0, 0x2C},
    {0x33C1, 0x2C}, {0x33C2, 0x21},  {0x33C3, 0x2C}, {0x33C4, 0x20}, {0x33C5, 0x00}, {0x311C, 0x1E},
    {0x311D, 0x15}, {0x311E, 0x72},  {0x311F, 0x00}, {0x3120, 0x5C}, {0x3121, 0x00}, {0x3122, 0x72},
    {0x3123, 0x00}, {0x3124, 0xC7},  {0x3125, 0x01}, {0x312D, 0x00}, {0x312E, 0x01}, {0x312F, 0x15},
    {0x3131, 0x10}, {0x3132, 0x00},  {0x3133, 0x72}, {0x3134, 0x00}, {0x3137, 0x38}, {0x3138, 0x00},
    {0x3139, 0x00}, {0x313A, 0x00},  {0x313D, 0x00}, {0x3140, 0x00}, {0x3220, 0x89}, {0x3221, 0x00},
    {0x3222, 0x54}, {0x3223, 0x00},  {0x3226, 0x8D}, {0x3227, 0x00}, {0x32A9, 0x14}, {0x32AA, 0x00},
    {0x32B3, 0x0A}, {0x32B4, 0x00},  {0x33D6, 0x10}, {0x33D7, 0x0F}, {0x33D8, 0x0E}, {0x33D9, 0x0C},
    {0x33DA, 0x06}, {0x3011, 0x00},  {0x301B, 0x00}, {0x3037, 0x08}, {0x3038, 0x00}, {0x3039, 0x00},
    {0x30AD, 0x49}, {0x30AF, 0x54},  {0x30B0, 0x33}, {0x30B3, 0x0A}, {0x30C4, 0x30}, {0x3103, 0x03},
    {0x3104, 0x08}, {0x3107, 0x10},  {0x310F, 0x01}, {0x32E5, 0x06}, {0x32E6, 0x00}, {0x32E7, 0x1F},
    {0x32E8, 0x00}, {0x32E9, 0x00},  {0x32EA, 0x00}, {0x32EB, 0x00}, {0x32EC, 0x00}, {0x32EE, 0x00},
    {0x32F2, 0x02}, {0x32F4, 0x00},  {0x32F5, 0x00}, {0x32F6, 0x00}, {0x32F7, 0x00}, {0x32F8, 0x00},
    {0x32FC, 0x02}, {0x3310, 0x11},  {0x3338, 0x81}, {0x333D, 0x00}, {0x3362, 0x00}, {0x336B, 0x02},
    {0x336E, 0x11}, {0x33B4, 0xFE},  {0x33B5, 0x06}, {0x33B9, 0x00}, {0x3018, 0x00},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 89);

inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3059, 0x00}, {0x300D, 0x00}, {0x3004, 0x00}, {0x31A4, 0x01}, {0x31A5, 0x01},
};
inline constexpr REG_ENTRY kAfterClockStart[] = {{0x3008, 0x01}, {0x305E, 0x00}};

// Read-out paths around the FPGA's ADC width.
inline constexpr REG_ENTRY kHardBinBefore[] = {{0x300D, 0x09}, {0x3059, 0x02}};
inline constexpr REG_ENTRY kHighSpeedBefore[] = {{0x300D, 0x00}};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {{0x3059, 0x00}};
inline constexpr REG_ENTRY kNormalBefore[] = {{0x300D, 0x02}, {0x3059, 0x02}};

// The stream's start in the sensor.
inline constexpr REG_ENTRY kStreamStart[] = {{0x3000, 0x06}, {REG_PAUSE, 2}, {0x3000, 0x00}, {REG_PAUSE, 10}};
// After the start line, inside the register hold.
inline constexpr REG_ENTRY kAfterShutter[] = {{0x3041, 0x00}, {0x3042, 0x00}};

// 50 ms after the device reset, the per-transfer wait the frame period per
// transfer plus 100 ms, 100 ms after the empty-read device reset.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kSmallSensorCaptureProfile;
    p.uResetPauseMs = 50;
    p.uEmptyResetPauseMs = 100;
    return p;
}();

// The layer's long-exposure wait (one pause of the whole exposure up to
// 1000999 us) with the line-sync stop from the eighth slice on, cleared
// after either wait (both only with the frame buffer or on a USB 3 host).
inline constexpr LongExposureAction kLongTicks[] = {
    {8, LongExposureAction::Hook, SS_STEP_XHS_STOP_ON},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::Hook, SS_STEP_XHS_STOP_OFF},
};
inline constexpr LongExposureTimeline kLongExposure = [] {
    LongExposureTimeline t = kSmallSensorLongExposure;
    t.pTicks = kLongTicks;
    t.iTickCount = 1;
    t.pClosing = kLongClosing;
    t.iClosingCount = 1;
    return t;
}();

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallsensor::kEditionBase;
    r.iMaxWidth = 3096;
    r.iMaxHeight = 2080;
    r.dPixelSize = 2.4;
    r.iBitDepth = 14;
    SetRecordBins(r, {1, 2, 3, 4});
    r.fElecPerADU = 0.916f;
    r.iGainMin = 0;
    r.iGainMax = 510;
    r.iGainDefault = 210;
    r.iOffsetMin = 0;
    r.iOffsetMax = 600;
    r.iOffsetDefault = 10;
    r.iWBRDefault = 70;
    r.iWBBDefault = 90;
    r.iFPSPercUSB3Default = 60;
    r.iAutoGainMax = 255;
    r.iLowGain = 0;
    r.iOffsetLowGain = 25;
    r.iUnityGain = 0;
    r.iOffsetUnityGain = 25;
    r.iHighGain = 270;
    r.iOffsetHighGain = 340;
    r.usPkg = 420;
    r.bCtrlHardwareBin = true;
    r.bCanHardwareBin = true;
    return r;
}();

// The frame-buffer editions start at the line length of their clock.
constexpr CameraRecord ProEdition(const EditionTraits& t)
{
    CameraRecord r = EditionOf(kCommon, t);
    r.usPkg = 312;
    return r;
}

inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS847MM", .pszName = "KPL EKR847MM", .pszShortName = "EKR847MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS847MC", .pszName = "KPL EKR847MC", .pszShortName = "EKR847MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_C = EditionOf(kCommon, {
    .pszClass = "CCameraS847MM_C", .pszName = "KPL EKR847MM-Cool", .pszShortName = "EKR847MM-C",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_C = EditionOf(kCommon, {
    .pszClass = "CCameraS847MC_C", .pszName = "KPL EKR847MC-Cool", .pszShortName = "EKR847MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_Pro = ProEdition({
    .pszClass = "CCameraS847MM_Pro", .pszName = "KPL EKR847MM-Pro", .pszShortName = "EKR847MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = ProEdition({
    .pszClass = "CCameraS847MC_Pro", .pszName = "KPL EKR847MC-Pro", .pszShortName = "EKR847MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_C, &kMC_C, &kMM_Pro, &kMC_Pro};

// ---- Family ----------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = {
    .pszName = "847",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .uFpgaResetPauseMs = 20,
    .afterClockStart = kAfterClockStart,
    .usHoldReg = 0x3007,
    .usStandbyReg = 0x3000,
    .streamStart = kStreamStart,
    .bStopLeavesSensor = true,
    .iFpgaReg1A = -1,
    .aModes =
        {
            {.clock = {.iKHz = 6750, .iSpeedCode = 0x32, .iPkgMin = 73},
             .bAdcFull = true, .before = kHardBinBefore, .ucWindowMode = 0x23, .ucWindowMode2 = 0x01,
             .iFpgaVblk = 11, .ddrClock = {.iKHz = 20000, .iSpeedCode = 0x32, .iPkgMin = 216}},
            {.clock = {.iKHz = 27000, .iSpeedCode = 0x30, .iPkgMin = 210},
             .bAdcFull = false, .before = kHighSpeedBefore, .after = kHighSpeedAfter,
             .ddrClock = {.iKHz = 20000, .iSpeedCode = 0x30, .iPkgMin = 156}},
            {.clock = {.iKHz = 27000, .iSpeedCode = 0x30, .iPkgMin = 419},
             .bAdcFull = true, .before = kNormalBefore,
             .ddrClock = {.iKHz = 20000, .iSpeedCode = 0x30, .iPkgMin = 312}},
        },
    .ddrHighSpeed = {.iKHz = 20000, .iSpeedCode = 0x30, .iPkgMin = 156},
    .ddrNormal = {.iKHz = 20000, .iSpeedCode = 0x30, .iPkgMin = 312},
    .bDdrClockPerMode = true,
    .bHardBin4 = true,
    .usSpeedReg = 0x3101,
    .ucSpeedCodeMask = 0xFF,
    .bPkgMinByOutput = true,
    .iLoadPkgMin = 420,
    .iLoadPkgMinDdr = 312,
    .timing =
        {
            .iUsb3Rate = 385000,
            .iUsb2Rate = 43000,
            .iFpgaBandwidthBase = 400000,
            .iFrameRowsAdd = 28,
            .iVmaxRowsAdd = 29,
            .iClockFloorKHz = 6750,
            .iClockFloorDdrKHz = 20000,
            .ullFpsEstimateBelowUs = 600000,
            .iTrigExpLines = 10,
        },
    .shutter = {.iSsh1Base = 29, .iSsh1Min = 1, .iSsh1MaxAdd = 28, .iLongVmaxAdd = 1, .iLongSsh1 = 0,
                .iExpLinesSub = 1, .llMaxVmax = 0xFFFFF, .fExposureOffsetUs = 0.36f, .fExposureOffset16Us = 0.28f,
                .bUnbinnedRows = true, .iHardBinRowsAdd = 16},
    .exposure = {.bCameraModeRule = true, .bFrameTimeFromShutter = true, .bNoWaitModeOnUsb3 = true,
                 .bWaitModeFirstOnExit = true},
    .usSSH1Reg = 0x3034,
    .afterShutter = kAfterShutter,
    .gain = {.iSwitch = 30, .iCodeDivisor = 1, .iCodeBytes = 2, .usCodeReg = 0x301F, .usRangeReg = 0x301B,
             .ucRangeRegHigh = 30},
    .usOffsetReg = 0x3015,
    .window = {.usModeReg = 0x300E, .usWidthReg = 0x319E, .usHeightReg = 0x31A2, .usStartXReg = 0x319C,
               .usStartYReg = 0x31A0, .iWidthAlign = 8, .iHeightAlign = 2, .iStartXAlign = 4, .iStartYAlign = 2,
               .iFpgaVblk = 15, .usModeReg2 = 0x3010, .bHardBinOutputAligned = true},
    // High speed asked in 16-bit output waits for the next 8-bit region.
    .bHighSpeedWaitsFor8Bit = true,
    // Start-up ends with the clock, gain, exposure and bandwidth; the sensor
    // is not touched again until a thread starts streaming.
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_LAST, .bStreamLeftAsProgrammed = true},
    .bFirstRowFromBelow = true,
    .capture = kCapture,
    .longExposure = kLongExposure,
};
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family847

#endif // EKR_FAMILY847DATA_H
