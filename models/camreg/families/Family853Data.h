// Family 853: a 4656 x 3520 sensor of 3.8 um pixels and a 12-bit ADC whose
// 16-bit registers the USB controller writes, behind an FPGA with, in three
// editions, a DDR frame buffer. Seven editions: with the frame buffer (sensor
// clock 20 MHz) two cooled mono (Pro, GT with the cooler on the FPGA) and one
// cooled colour; without it (37.125 MHz) cooled and uncooled, mono and colour.
//
// Header only (see CamRegFamily.h): the library's classes (Family853.cpp) and
// the simulator's cameras read the same constants.
#ifndef EKR_FAMILY853DATA_H
#define EKR_FAMILY853DATA_H

#include "camreg/CamRegFamily.h"
#include "common/EditionOf.h"
#include "camreg/families/Family853Tables.h"
#include "camreg/families/CamRegEditions.h"

namespace family853 {

// The sensor's state register and its value while it streams.
inline constexpr unsigned short kRegMode = 0x00;
inline constexpr unsigned short kModeRunning = 0x0173;

// Sleep and wake: the sensor sleeps whenever it does not stream.
inline constexpr REG_ENTRY kWake[] = {
    {0x1C, 0x0000}, {kRegMode, 0x0053}, {0x05, 0x1000}, {0x11, 0x3C43}, {REG_PAUSE, 10},
    {0x1C, 0x0008}, {0x06, 0x7C00},     {kRegMode, kModeRunning},
};
inline constexpr REG_ENTRY kSleep[] = {
    {0x5F, 0x0007}, {0x61, 0x0877}, {0x05, 0x0000}, {kRegMode, 0x0000}, {0x06, 0x73FF}, {0x11, 0x3C42}, {0x1C, 0x0001},
};
// Around the host-timed wait of a long exposure.
inline constexpr REG_ENTRY kWakeLongExp[] = {
    {0x1C, 0x0000}, {kRegMode, 0x0053}, {0x05, 0x1000}, {0x11, 0x3C43}, {REG_PAUSE, 1},
    {0x5F, 0x000D}, {0x61, 0x0000},     {0x1C, 0x0008}, {0x06, 0x7C00}, {kRegMode, kModeRunning},
};
inline constexpr REG_ENTRY kSleepLongExpDdr[] = {{0x11, 0x3C40}, {kRegMode, 0x0073}};
inline constexpr REG_ENTRY kSleepLongExpPlain[] = {{0x11, 0x3C40}, {kRegMode, 0x0000}};
// Without the frame buffer, before each long exposure (the start-up table
// leaves 0x0010 there; nothing writes it back).
inline constexpr REG_ENTRY kLongExpPrepPlain[] = {{0x60, 0x0011}};

inline constexpr CamRegFamily kFamily = {
    .pszName = "853",
    .startup = kStartup,
    .aModes = {
        {.pszName = "12-bit", .table = kMode12Bit, .pszLog = "-----Binning 1 12bit-------\n", .iVblk = 0x0D,
         .bFormat12Bit = true, .bFormat16Out = true, .bBlankingFirst = false,
         .aiPkgMin = {367, 680}, .aiPkgMin16 = {469, 871}},
        {.pszName = "10-bit", .table = kMode10Bit, .pszLog = "-----Binning 1 10bit-------\n", .iVblk = 0x0D,
         .bFormat12Bit = false, .bFormat16Out = false, .bBlankingFirst = false,
         .aiPkgMin = {240, 435}, .aiPkgMin16 = {240, 435}},
        {.pszName = "bin 2", .table = kModeBin2, .pszLog = "-----Binning 2-------\n", .iVblk = 0x08,
         .bFormat12Bit = false, .bFormat16Out = true, .bBlankingFirst = true,
         .aiPkgMin = {214, 397}, .aiPkgMin16 = {214, 397}},
        {.pszName = "bin 3", .table = kModeBin3, .pszLog = "-----Binning 3-------\n", .iVblk = 0x06,
         .bFormat12Bit = false, .bFormat16Out = true, .bBlankingFirst = true,
         .aiPkgMin = {214, 397}, .aiPkgMin16 = {214, 397}},
    },
    .wake = kWake,
    .sleep = kSleep,
    .wakeLongExp = kWakeLongExp,
    .sleepLongExpDdr = kSleepLongExpDdr,
    .sleepLongExpPlain = kSleepLongExpPlain,
    .longExpPrepPlain = kLongExpPrepPlain,
    .usModeReg = kRegMode,
    .usModeRunning = kModeRunning,
    .usGain1Reg = 0x52,
    .usGain2Reg = 0x54,
    .usOffsetReg = 0x1CC,
    .usSSH1Reg = 0x57,
    .usRowStartReg = 0x1DC,
    .usRowEndReg = 0x1DD,
    .iRowStartAdd = 32,
    .iRowEndAdd = 36,
    .aWindowRegs = {{0x118, 47}, {0x11E, 47}, {0x11C, 48}, {0x109, 199}},
    // One gain unit is 1 / 0.9375 register steps; 300 fills the first register.
    .gain = {.iStage = 300, .iMax = 600, .iBase = 256, .iStepNum = 16, .iStepDen = 15, .iSecondMax = 575},
    .iHblkAdd = 60,
    .iBlankLines = 200,
    .aiClockKHz = {20000, 37125},
    .aiUsbRate = {390906, 43272},
    .aiLongExpUs = {2000000, 5000000},
    .iLongExpUsDdr = 2000000,
    .iBoardTriggerAbove = 191,
    .iDdrTestAttempts = 5,
    .iStartXAlign = 4,
    .iStartXAlignBin3 = 6,
    .iStartYAlign = 2,
    .aHardBinOffsets = {{2, {0, 0}, {-2, -2}}, {3, {0, -2}, {-4, -6}}, {4, {0, 0}, {2, 2}}},
};
static_assert(CheckCamRegFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = camreg::kEditionBase;
    e.iMaxWidth = 4656;
    e.iMaxHeight = 3520;
    e.dPixelSize = 3.8;
    e.iBitDepth = 12;
    e.iBayerPattern = 2; // GRBG, stored by the mono editions too
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 4.96f;
    e.iGainMin = 0, e.iGainMax = 600, e.iGainDefault = 0;
    e.iOffsetMin = 0, e.iOffsetMax = 100, e.iOffsetDefault = 10;
    e.iWBMin = 1, e.iWBMax = 99, e.iWBRDefault = 52, e.iWBBDefault = 95;
    e.iAutoGainMax = 300;
    e.iLowGain = 0, e.iUnityGain = 139, e.iHighGain = 300;
    e.iOffsetLowGain = 10, e.iOffsetUnityGain = 21, e.iOffsetHighGain = 50;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = true;
    e.bCtrlTemperature = e.bCtrlHardwareBin = e.bCtrlHighSpeed = true;
    e.iHeaterType = 1;
    e.eCoolerDrive = RecordCoolerDrive::VendorRequest;
    e.bHardBinSum = true;
    return e;
}();

// An edition: the common record with its traits, the line length of its
// clock group, the pattern adjustment of mono editions (the FPGA's middle
// channel gains) and, where it differs, its cooler drive.
constexpr CameraRecord Edition(const EditionTraits& t, RecordCoolerDrive cooler = RecordCoolerDrive::VendorRequest)
{
    CameraRecord e = EditionOf(kCommon, t);
    e.usPkg = StartLineLength(kFamily, e);
    if (!e.bColor)
        e.iPatternMin = -2, e.iPatternMax = 4;
    if (e.bCooled)
        e.eCoolerDrive = cooler;
    return e;
}

inline constexpr CameraRecord kMM_Pro = Edition({
    .pszClass = "CCameraS853MM_Pro", .pszName = "KPL EKR853MM Pro", .pszShortName = "EKR853MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = Edition({
    .pszClass = "CCameraS853MC_Pro", .pszName = "KPL EKR853MC Pro", .pszShortName = "EKR853MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kGT = Edition({
    .pszClass = "CCameraS853GT", .pszName = "KPL EKR853GT", .pszShortName = "EKR853GT",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true}, RecordCoolerDrive::FpgaRegister);
inline constexpr CameraRecord kMM_C = Edition({
    .pszClass = "CCameraS853MM_C", .pszName = "KPL EKR853MM-Cool", .pszShortName = "EKR853MM-C",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_C = Edition({
    .pszClass = "CCameraS853MC_C", .pszName = "KPL EKR853MC-Cool", .pszShortName = "EKR853MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM = Edition({
    .pszClass = "CCameraS853MM", .pszName = "KPL EKR853MM", .pszShortName = "EKR853MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC = Edition({
    .pszClass = "CCameraS853MC", .pszName = "KPL EKR853MC", .pszShortName = "EKR853MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_C, &kMC_C, &kMM_Pro, &kMC_Pro, &kGT};

} // namespace family853

#endif // EKR_FAMILY853DATA_H
