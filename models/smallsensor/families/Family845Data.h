// Family 845: a colour 1936 x 1096 sensor with 3.75 um pixels and a 12-bit
// ADC on the small-sensor layer. Three editions: MC (uncooled), MC-C (cooled
// without the frame buffer) and MC-Pro (cooled with it, no guide port).
//
// Where it departs from family 838's sensor:
//   - one sensor clock, 20000 kHz, with no speed register to program; the
//     read-out mode is the sensor's own, switched by InitSensorMode (at
//     start-up, when the output type changes and on a high-speed switch in
//     8-bit output, which restarts capture): high speed (8-bit output only)
//     0x3005 = 0x00, speed bits 0..1 of 0x3009 cleared, 0x3044 = 0xF0, 0x305C
//     = 0x28 and the shortest line 148; normal 0x3005 = 0x01, bit 0 of 0x3009
//     set, 0x3044 = 0xF1, 0x305C = 0x18 and the line 274, with or without the
//     frame buffer;
//   - the window in 0x3038 to 0x303F (no sensor binning) with FPGA
//     horizontal blanking 4; frames of rows + 18 lines;
//   - the gain as a 16-bit code in 0x3014/0x3015: the gain itself up to 60,
//     above it gain - 60 with the high conversion gain (bit 4 of 0x3009);
//   - exposure without the camera-mode rule (no trigger read-out): the
//     shortest start line 2, a stretched frame starts at line 0, the FPGA's
//     low power with the long-exposure mode, the frame-rate estimate made by
//     the exposure setter;
//   - capture: 50 ms after the device reset, the per-transfer wait from the
//     frame period, a long exposure held in 100 ms slices (or one pause 200 ms
//     short of it) followed by 200 ms, the Pro's sensor 0x305D = 0x33 from the
//     sixth slice to the end of the wait, 100 ms after the empty-read device
//     reset, 10 ms between the sensor's start and the FPGA's; no trigger
//     thread.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY845DATA_H
#define EKR_FAMILY845DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallSensorEditions.h"
#include "smallsensor/SmallSensorFamily.h"

namespace family845 {

// The start-up table (25 entries, no register hold; two 32 ms pauses).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {REG_PAUSE, 32}, {0x3003, 0x00}, {REG_PAUSE, 32}, {0x3005, 0x01},
    {0x3007, 0x40}, {0x3009, 0x01},  {0x300E, 0x00}, {0x3012, 0x2C},  {0x3013, 0x01},
    {0x3018, 0x65}, {0x3019, 0x04},  {0x301A, 0x00}, {0x301B, 0x98},  {0x301C, 0x08},
    {0x3044, 0xF1}, {0x3054, 0x67},  {0x305C, 0x18}, {0x305D, 0x00},  {0x305E, 0x20},
    {0x305F, 0x00}, {0x310B, 0x07},  {0x3110, 0x12}, {0x31ED, 0x38},  {0x3000, 0x00},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 25);

inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x305C, 0x18}, {0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
    {0x3044, 0xF1}, {0x3005, 0x01}, {0x3036, 0x08}, {0x3007, 0x40},
};
inline constexpr REG_ENTRY kAfterClockStart[] = {{0x3002, 0x01}, {0x3049, 0x00}};

// The sensor's modes: before and after the speed bits of 0x3009.
inline constexpr REG_ENTRY kHighSpeedBefore[] = {{0x3005, 0x00}};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {{0x3044, 0xF0}, {0x305C, 0x28}};
inline constexpr REG_ENTRY kNormalBefore[] = {{0x3005, 0x01}};
inline constexpr REG_ENTRY kNormalAfter[] = {{0x3044, 0xF1}, {0x305C, 0x18}};

// The Pro's sensor register written during a long exposure's wait.
inline constexpr unsigned short kLongWaitReg = 0x305D;

// 50 ms after the device reset, the per-transfer wait the frame period per
// transfer plus 100 ms, the device reset at the sixth empty read with 100 ms
// after it, no trigger read-out.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kSmallSensorCaptureProfile;
    p.uResetPauseMs = 50;
    p.uEmptyResetPauseMs = 100;
    p.bTriggerReadout = false;
    return p;
}();

// The layer's long-exposure wait with the single pause ending 200 ms before
// the exposure's time; the Pro (the frame buffer's
// edition) writes 0x305D = 0x33 once the sixth slice has passed with time
// left and 0x00 after the wait; then 200 ms before the trigger signal falls.
inline constexpr LongExposureAction kLongTicks[] = {
    {6, LongExposureAction::SensorWrite, 0x33, kLongWaitReg, LongExposureAction::WithDdr},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::SensorWrite, 0x00, kLongWaitReg, LongExposureAction::WithDdr},
    {-1, LongExposureAction::PauseMs, 200},
};
inline constexpr LongExposureTimeline kLongExposure = [] {
    LongExposureTimeline t = kSmallSensorLongExposure;
    t.pTicks = kLongTicks;
    t.iTickCount = 1;
    t.pClosing = kLongClosing;
    t.iClosingCount = 2;
    t.iPauseLeadMs = 200;
    return t;
}();

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallsensor::k1936EditionBase;
    r.dPixelSize = 3.75;
    r.fElecPerADU = 4.56f;
    r.iOffsetMax = 240;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 131;
    r.iOffsetUnityGain = 20;
    r.iHighGain = 300;
    r.iOffsetHighGain = 140;
    r.usPkg = 274;
    return r;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS845MC", .pszName = "KPL EKR845MC", .pszShortName = "EKR845MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_C = EditionOf(kCommon, {
    .pszClass = "CCameraS845MC_C", .pszName = "KPL EKR845MC-Cool", .pszShortName = "EKR845MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS845MC_Pro", .pszName = "KPL EKR845MC-Pro", .pszShortName = "EKR845MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_C, &kMC_Pro};

// ---- Family ----------------------------------------------------------------------

// One clock for every mode, with or without the frame buffer.
inline constexpr SmallSensorClock kHighSpeedClock = {.iKHz = 20000, .iSpeedCode = 0, .iPkgMin = 148};
inline constexpr SmallSensorClock kNormalClock = {.iKHz = 20000, .iSpeedCode = 1, .iPkgMin = 274};

inline constexpr SmallSensorFamily kFamily = {
    .pszName = "845",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .uFpgaResetPauseMs = 20,
    .afterClockStart = kAfterClockStart,
    .usHoldReg = 0x3001,
    .usStandbyReg = 0x3000,
    .uStreamStartPauseMs = 10,
    .iFpgaReg1A = -1,
    .aModes =
        {
            // No hardware bin (never offered, never restored): the normal mode.
            {.clock = kNormalClock, .bAdcFull = true, .before = kNormalBefore, .after = kNormalAfter},
            {.clock = kHighSpeedClock, .bAdcFull = false, .before = kHighSpeedBefore, .after = kHighSpeedAfter},
            {.clock = kNormalClock, .bAdcFull = true, .before = kNormalBefore, .after = kNormalAfter},
        },
    .ddrHighSpeed = kHighSpeedClock,
    .ddrNormal = kNormalClock,
    .usSpeedReg = 0x3009,
    .eModeSwitch = SS_SWITCH_BY_SENSOR_MODE,
    .ucSpeedCodeMask = 0x03,
    .iLoadPkgMin = 274,
    .timing =
        {
            .iUsb3Rate = 371250,
            .iUsb2Rate = 43272,
            .iFpgaBandwidthBase = 400000,
            .iFrameRowsAdd = 18,
            .iVmaxRowsAdd = 18,
            .iClockFloorKHz = 20000,
            .iClockFloorDdrKHz = 20000,
            .iTrigExpLines = 0, // no trigger exposure time (no camera-mode rule)
        },
    .shutter = {.iSsh1Base = 17, .iSsh1Min = 2, .iSsh1MaxAdd = 16, .iLongVmaxAdd = 1, .iLongSsh1 = 0,
                .iExpLinesSub = 2, .llMaxVmax = 0xFFFFFF},
    .exposure = {.bCameraModeRule = false, .bLowPowerInLongMode = true, .bClockOnLongModeExit = false,
                 .bFpsEstimateInSetExp = true},
    .usSSH1Reg = 0x3020,
    .gain = {.iSwitch = 60, .iCodeDivisor = 1, .iCodeBytes = 2, .usCodeReg = 0x3014, .ucRangeBit = 0x10},
    .usOffsetReg = 0x300A,
    .window = {.usModeReg = kNoSensorReg, .usWidthReg = 0x303E, .usHeightReg = 0x303A, .usStartXReg = 0x303C,
               .usStartYReg = 0x3038, .iWidthAlign = 8, .iHeightAlign = 2, .iStartXAlign = 4, .iStartYAlign = 2,
               .iFpgaVblk = 9, .iFpgaHblk = 4},
    // Start-up leaves the sensor as its table does, operating (the FPGA
    // stopped).
    .startUpEnd = {.bStreamLeftAsProgrammed = true},
    .capture = kCapture,
    .longExposure = kLongExposure,
};
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family845

#endif // EKR_FAMILY845DATA_H
