// Family 838: a 1936 x 1096 sensor with 2.9 um pixels and a 12-bit ADC on the
// small-sensor layer. Seven editions: plain (no frame buffer; MC, MM, the
// USB 2 MM Mini and the cooled MC-C, MM-C) and DDR (the cooled MC-Pro,
// MM-Pro).
//
// Clocks: without the frame buffer each read-out mode has its own clock,
// chosen by the speed code in 0x3009 (bits 0..3; bit 4 is the gain range):
// normal 18562 kHz (code 1, shortest line 203), high speed 37124 kHz (code 0,
// line 196) and hardware bin 2 9281 kHz (code 0 with the sensor's own binning
// in 0x3006 = 0x22, line 145). With the frame buffer the clock is 20000 kHz;
// high speed with 8-bit output runs code 0 and line 105, everything else
// code 1 and line 218.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY838DATA_H
#define EKR_FAMILY838DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallSensorEditions.h"
#include "smallsensor/SmallSensorFamily.h"

namespace family838 {

// The start-up table (47 entries, no register hold).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {REG_PAUSE, 20}, {0x300E, 0x00}, {0x300F, 0x00}, {0x3010, 0x21}, {0x3012, 0x64},
    {0x3016, 0x09}, {0x305C, 0x18}, {0x305E, 0x20}, {0x315E, 0x1A}, {0x3164, 0x1A}, {0x3070, 0x02},
    {0x3071, 0x11}, {0x309B, 0x10}, {0x30A2, 0x02}, {0x30A6, 0x20}, {0x30A8, 0x20}, {0x30AA, 0x20},
    {0x30AC, 0x20}, {0x30B0, 0x43}, {0x3119, 0x9E}, {0x311C, 0x1E}, {0x311E, 0x08}, {0x3128, 0x05},
    {0x313D, 0x83}, {0x3150, 0x03}, {0x317E, 0x00}, {0x32B8, 0x50}, {0x32B9, 0x10}, {0x32BA, 0x00},
    {0x32BB, 0x04}, {0x32C8, 0x50}, {0x32C9, 0x10}, {0x32CA, 0x00}, {0x32CB, 0x04}, {0x332C, 0xD3},
    {0x332D, 0x10}, {0x332E, 0x0D}, {0x3358, 0x06}, {0x3359, 0xE1}, {0x335A, 0x11}, {0x3360, 0x1E},
    {0x3361, 0x61}, {0x3362, 0x10}, {0x33B0, 0x50}, {0x33B2, 0x1A}, {0x33B3, 0x04},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 47);

inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x305C, 0x20}, {0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
    {0x3046, 0xF1}, {0x3005, 0x01}, {0x303A, 0x08}, {0x3007, 0x40},
};
inline constexpr REG_ENTRY kAfterClockStart[] = {{0x3002, 0x01}, {0x304B, 0x00}};

// Sensor paths: 12-bit (normal and hardware bin) and high speed.
inline constexpr REG_ENTRY kPath12Before[] = {{0x3046, 0xF1}, {0x3005, 0x01}};
inline constexpr REG_ENTRY kPath12HardBinBefore[] = {{0x3046, 0xF1}, {0x3005, 0x00}};
inline constexpr REG_ENTRY kPath12After[] = {{0x3129, 0x00}, {0x317C, 0x00}, {0x31EC, 0x0E}};
inline constexpr REG_ENTRY kPathHighSpeedBefore[] = {{0x3046, 0xF0}, {0x3005, 0x00}};
inline constexpr REG_ENTRY kPathHighSpeedAfter[] = {{0x3129, 0x1D}, {0x317C, 0x12}};

// The capture profile of families 838 and 832: 20 ms after the device reset
// (50 ms in the trigger thread), the per-transfer wait at most 100 ms, 50 ms
// after the empty-read device reset; the layer's long-exposure wait.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kSmallSensorCaptureProfile;
    p.uResetPauseMs = 20;
    p.uTriggerResetPauseMs = 50;
    p.uXferWaitCapMs = 100;
    p.uEmptyResetPauseMs = 50;
    return p;
}();

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallsensor::k1936EditionBase;
    r.dPixelSize = 2.9;
    r.fElecPerADU = 3.584f;
    r.iOffsetMax = 240;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 110;
    r.iOffsetUnityGain = 18;
    r.iHighGain = 300;
    r.iOffsetHighGain = 75;
    r.usPkg = 203;
    // Hardware bin 2 is reached through a saved setting only (no control).
    r.bCanHardwareBin = true;
    return r;
}();

// The DDR editions start at the frame buffer's line length.
constexpr CameraRecord ProEdition(const CameraRecord& common, const EditionTraits& t)
{
    CameraRecord r = EditionOf(common, t);
    r.usPkg = 218;
    return r;
}

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS838MC", .pszName = "KPL EKR838MC", .pszShortName = "EKR838MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS838MM", .pszName = "KPL EKR838MM", .pszShortName = "EKR838MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_Mini = [] {
    CameraRecord r = EditionOf(kCommon, {
        .pszClass = "CCameraS838MM_Mini", .pszName = "KPL EKR838MM Mini", .pszShortName = "EKR838MM Mini",
        .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
    r.bUSB3Camera = false;
    return r;
}();
inline constexpr CameraRecord kMC_C = EditionOf(kCommon, {
    .pszClass = "CCameraS838MC_C", .pszName = "KPL EKR838MC-Cool", .pszShortName = "EKR838MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_C = EditionOf(kCommon, {
    .pszClass = "CCameraS838MM_C", .pszName = "KPL EKR838MM-Cool", .pszShortName = "EKR838MM-C",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = ProEdition(kCommon, {
    .pszClass = "CCameraS838MC_Pro", .pszName = "KPL EKR838MC-Pro", .pszShortName = "EKR838MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = ProEdition(kCommon, {
    .pszClass = "CCameraS838MM_Pro", .pszName = "KPL EKR838MM-Pro", .pszShortName = "EKR838MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_C, &kMC_C, &kMM_Pro, &kMC_Pro, &kMM_Mini};

// ---- Family ----------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = {
    .pszName = "838",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .uFpgaResetPauseMs = 20,
    .afterClockStart = kAfterClockStart,
    .usHoldReg = 0x3001,
    .usStandbyReg = 0x3000,
    .uStreamStartPauseMs = 50,
    .iFpgaReg1A = 4,
    .pWaitModeKept = &kMM_Mini,
    .aModes =
        {
            {.clock = {.iKHz = 9281, .iSpeedCode = 0, .iPkgMin = 145},
             .bAdcFull = true, .before = kPath12HardBinBefore, .after = kPath12After, .ucWindowMode = 0x22},
            {.clock = {.iKHz = 37124, .iSpeedCode = 0, .iPkgMin = 196},
             .bAdcFull = false, .before = kPathHighSpeedBefore, .after = kPathHighSpeedAfter, .ucWindowMode = 0x00},
            {.clock = {.iKHz = 18562, .iSpeedCode = 1, .iPkgMin = 203},
             .bAdcFull = true, .before = kPath12Before, .after = kPath12After, .ucWindowMode = 0x00},
        },
    .ddrHighSpeed = {.iKHz = 20000, .iSpeedCode = 0, .iPkgMin = 105},
    .ddrNormal = {.iKHz = 20000, .iSpeedCode = 1, .iPkgMin = 218},
    .usSpeedReg = 0x3009,
    .iLoadPkgMin = 1100,
    .timing =
        {
            .iUsb3Rate = 360715,
            .iUsb2Rate = 43272,
            .iFpgaBandwidthBase = 400000,
            .iFrameRowsAdd = 17,
            .iVmaxRowsAdd = 18,
            .iClockFloorKHz = 9281,
            .iClockFloorDdrKHz = 20000,
            .iTrigExpLines = 10,
        },
    .shutter = {.iSsh1Base = 17, .iSsh1Min = 1, .iSsh1MaxAdd = 16, .iLongVmaxAdd = 1, .iLongSsh1 = 1,
                .iExpLinesSub = 2, .llMaxVmax = 0xFFFFFF},
    .exposure = {.bCameraModeRule = true, .bClockOnLongModeExit = true, .bWaitModeFirstOnExit = true},
    .usSSH1Reg = 0x3020,
    .gain = {.iSwitch = 60, .iCodeDivisor = 3, .usCodeReg = 0x3014, .ucRangeBit = 0x10},
    .usOffsetReg = 0x300A,
    .window = {.usModeReg = 0x3006, .usWidthReg = 0x3042, .usHeightReg = 0x303E, .usStartXReg = 0x3040,
               .usStartYReg = 0x303C, .iWidthAlign = 8, .iHeightAlign = 2, .iStartXAlign = 4, .iStartYAlign = 2,
               .iFpgaVblk = 9},
    // Start-up ends with the clock, gain, exposure and bandwidth; nothing
    // puts the sensor in standby (it is not streaming until a thread starts it).
    .startUpEnd = {.eBandwidth = SU_BANDWIDTH_LAST, .bStreamLeftAsProgrammed = true},
    .capture = kCapture,
    .longExposure = kSmallSensorLongExposure,
};
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family838

#endif // EKR_FAMILY838DATA_H
