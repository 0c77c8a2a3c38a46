// Family 843: a 5496 x 3672 camera with a 12-bit sensor programmed through
// 8-bit registers at 16-bit addresses, an FPGA that cuts the sensor's LVDS
// data to the window, sensor binning 2 x 2 and 3 x 3 and a high-speed 8-bit
// read-out, in five editions: three cooled with the DDR frame buffer (colour
// and mono Pro, and the GT, a mono Pro whose cooler is driven through the
// FPGA's cooler-power register) and two uncooled with a guide port and no
// buffer.
//
// Header only (see LargeSensorFamily.h): the library's classes (Family843.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY843DATA_H
#define EKR_FAMILY843DATA_H

#include "common/EditionOf.h"
#include "largesensor/LargeSensorFamily.h"
#include "largesensor/families/LargeSensorEditions.h"

namespace family843 {

// Start-up table, written entry by entry by InitCamera (54 entries, pauses included).
inline constexpr REG_ENTRY kStartup[] = {
    {0x0000, 0x02}, {REG_PAUSE, 2},  {0x0000, 0x00}, {REG_PAUSE, 10}, {0x0001, 0x03}, {0x0008, 0x00},
    {0x0009, 0x00}, {0x000A, 0x00}, {0x000B, 0x07}, {0x000C, 0x00}, {0x000F, 0x00}, {0x0010, 0x00},
    {0x0011, 0x00}, {0x0014, 0x00}, {0x0015, 0x00}, {0x001A, 0x00}, {0x002C, 0x00}, {0x0045, 0x32},
    {0x0058, 0x37}, {0x005A, 0x2B}, {0x006F, 0x00}, {0x0070, 0x00}, {0x0071, 0x00}, {0x0072, 0x00},
    {0x0312, 0x11}, {0x0355, 0x00}, {0x0381, 0x00}, {0x052E, 0x02}, {0x0530, 0x0B}, {0x0531, 0x0B},
    {0x0532, 0x0B}, {0x0533, 0x0B}, {0x0534, 0x0B}, {0x0535, 0x0B}, {0x053F, 0x1D}, {0x0541, 0x1D},
    {0x0545, 0x00}, {0x0549, 0x02}, {0x054B, 0x00}, {0x0555, 0x02}, {0x0563, 0x05}, {0x05A4, 0x00},
    {0x05A5, 0x07}, {0x05AA, 0x00}, {0x05D1, 0x16}, {0x05D2, 0x15}, {0x05D3, 0x14}, {0x065C, 0x01},
    {0x065E, 0x01}, {REG_PAUSE, 2},  {0x0000, 0x00}, {REG_PAUSE, 10}, {0x0001, 0x11}, {0x0002, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 54);

// Read-out mode registers 0x03..0x07.
inline constexpr REG_ENTRY kAdc12[] = {{0x03, 0x00}, {0x04, 0x00}, {0x05, 0x03}, {0x06, 0x30}, {0x07, 0x50}};
inline constexpr REG_ENTRY kAdc10[] = {{0x03, 0x00}, {0x04, 0x00}, {0x05, 0x01}, {0x06, 0x20}, {0x07, 0x50}};
inline constexpr REG_ENTRY kBin2[] = {{0x03, 0x22}, {0x04, 0x19}, {0x05, 0x11}, {0x06, 0x70}, {0x07, 0x50}};
inline constexpr REG_ENTRY kBin3[] = {{0x03, 0x33}, {0x04, 0x2E}, {0x05, 0x18}, {0x06, 0x30}, {0x07, 0x50}};

// The long exposure: the trigger signal raised at once, the sensor told to
// hold its frame (0x00 = 0x10, which does not stop the stream) and put into
// low power 50 ms later; 10 ms poll passes for exposures above 1000999 us,
// else one pause ending 400 ms early; the line-sync stop from the 80th pass
// (with the DDR buffer or on a USB 3 host); at the end low power off, 150 ms,
// the sensor running again, 200 ms, the line-sync stop off.
inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::SensorWrite, 0x10, 0x00},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::LowPower, 1},
};
inline constexpr LongExposureAction kLongTicks[] = {
    {80, LongExposureAction::Hook, LS_STEP_XHS_STOP_ON},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 150},
    {-1, LongExposureAction::SensorWrite, 0x00, 0x00},
    {-1, LongExposureAction::PauseMs, 200},
    {-1, LongExposureAction::Hook, LS_STEP_XHS_STOP_OFF},
};

inline constexpr LargeSensorFamily kFamily = {
    .pszName = "843",
    .startup = kStartup,
    .aModes = {
        // LS_MODE_NORMAL: 12-bit read-out
        {.regs = kAdc12, .iPkgMin = 277, .iLvdsChannel = 0, .iSensorBin = 1, .iVmaxExtra = 55, .iHblkAdd = 0x78,
         .iVblk = 28, .iStartCorrection = 209, .iStartCorrectionBin3 = 209, .iExtraLines = 55},
        // LS_MODE_HIGH_SPEED: 10-bit read-out for 8-bit output
        {.regs = kAdc10, .iPkgMin = 277, .iLvdsChannel = 4, .iSensorBin = 1, .iVmaxExtra = 55, .iHblkAdd = 0x78,
         .iVblk = 28, .iStartCorrection = 157, .iStartCorrectionBin3 = 135, .iExtraLines = 55},
        // LS_MODE_BIN2: the sensor bins 2 x 2 (hardware bins 2 and 4)
        {.regs = kBin2, .iPkgMin = 115, .iLvdsChannel = 2, .iSensorBin = 2, .iVmaxExtra = 36, .iHblkAdd = 60,
         .iVblk = 8, .iStartCorrection = 157, .iStartCorrectionBin3 = 157, .iExtraLines = 36},
        // LS_MODE_BIN3: the sensor bins 3 x 3
        {.regs = kBin3, .iPkgMin = 80, .iLvdsChannel = 1, .iSensorBin = 3, .iVmaxExtra = 72, .iHblkAdd = 40,
         .iVblk = 8, .iStartCorrection = 135, .iStartCorrectionBin3 = 135, .iExtraLines = 72},
    },
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 383445,
    .iUsb2Rate = 43272,
    .usStreamReg = 0x00,
    .iStreamRunValue = 0x00,
    .iStreamStopValue = 0x01,
    .iStreamPauseMs = 20,
    .usStreamStartReg = 0x01,
    .iStreamStartValue = 0x11,
    .usGainReg = 0x09,
    .usDigitalGainReg = 0x11,
    .usShutterReg = 0x0B,
    .usShutterZeroReg = 0x0D,
    .usOffsetReg = 0x45,
    .usStartRowReg = 0x6F,
    .usRowsOutsideReg = 0x71,
    .fpgaStartup = {},
    .iShrMin = 8,
    .iShrTopMargin = 4,
    .iLongFrameAdd = 8,
    .iTrigExpLines = 10,
    .gain = {.iAnalogMax = 270, .iDigitalStep = 60, .iDigitalStepsMax = 3, .iCodeFull = 2048},
    .ssh1 = {}, // the SHR shutter above
    .aBinOffsets = {{2, 0, -2, -1, -3}, {3, 0, 8, -3, 5}, {4, 0, -2, -1, -3}},
    .capture = [] {
        CaptureProfile p = kLargeSensorCaptureProfile;
        p.uTriggerResetPauseMs = 50; // the trigger thread waits longer after its device reset
        p.bLogProductId = true;      // the capture thread's lines name the camera's product ID
        return p;
    }(),
    .longExposure = {
        .uRaisePauseMs = 0,
        .ullPolledAboveUs = 1000999,
        .uTickMs = 10,
        .iLeadMs = 0,
        .iPresencePasses = 100,
        .pTicks = kLongTicks,
        .iTickCount = sizeof kLongTicks / sizeof kLongTicks[0],
        .pClosing = kLongClosing,
        .iClosingCount = sizeof kLongClosing / sizeof kLongClosing[0],
        .pOpening = kLongOpening,
        .iOpeningCount = sizeof kLongOpening / sizeof kLongOpening[0],
        .iPauseLeadMs = 400,
    },
    .ullLongExpUs = 1000000,
    .ullLongExpUsb2Us = 2500000,
    .ullLongExpDdrUs = 1000000,
};
static_assert(CheckLargeSensorFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = largeSensor::kEditionBase;
    r.iMaxWidth = 5496;
    r.iMaxHeight = 3672;
    r.dPixelSize = 2.4;
    SetRecordBins(r, {1, 2, 3, 4});
    r.fElecPerADU = 3.62f;
    r.iGainMin = 0;
    r.iGainMax = 450;
    r.iGainDefault = 200;
    r.iOffsetMin = 0;
    r.iOffsetMax = 80;
    r.iOffsetDefault = 8;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iAutoGainMax = 225;
    r.iLowGain = 0;
    r.iOffsetLowGain = 2;
    r.iUnityGain = 111;
    r.iOffsetUnityGain = 5;
    r.iHighGain = 270;
    r.iOffsetHighGain = 10;
    r.usPkg = 277;
    r.bCtrlHardwareBin = true;
    r.bCtrlHighSpeed = true;
    return r;
}();

inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS843MC_Pro", .pszName = "KPL EKR843MC Pro", .pszShortName = "EKR843MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS843MM_Pro", .pszName = "KPL EKR843MM Pro", .pszShortName = "EKR843MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true});
// The mono Pro with its cooler driven through the FPGA's cooler-power register.
inline constexpr CameraRecord kGT = [] {
    CameraRecord r = EditionOf(kCommon, {
        .pszClass = "CCameraS843GT", .pszName = "KPL EKR843GT", .pszShortName = "EKR843GT",
        .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true});
    r.eCoolerDrive = RecordCoolerDrive::FpgaRegister;
    return r;
}();
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS843MC", .pszName = "KPL EKR843MC", .pszShortName = "EKR843MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS843MM", .pszName = "KPL EKR843MM", .pszShortName = "EKR843MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_Pro, &kMC_Pro, &kGT};

} // namespace family843

#endif // EKR_FAMILY843DATA_H
