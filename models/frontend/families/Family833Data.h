// Family 833: an uncooled USB 3 mono camera with a 7912 x 5436 sensor of
// 2.8 um pixels and a 12-bit ADC, whose timing an FPGA with a DDR frame buffer
// runs on a fixed 18 us line, counting the exposure itself; gain and offset
// are bit fields of an analog front end's 8-bit registers. One edition.
//
// Header only (see FrontEndFamily.h): the library's class (Family833.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY833DATA_H
#define EKR_FAMILY833DATA_H

#include <iterator>

#include "common/EditionBases.h"
#include "common/EditionOf.h"
#include "frontend/FrontEndFamily.h"

namespace family833 {

// The front end's start-up table (31 entries, no pauses).
inline constexpr REG_ENTRY kInitList[] = {
    {0x40, 0xE2}, {0x3F, 0xCA}, {0x47, 0x3F}, {0x3B, 0xF4}, {0x3A, 0x3B}, {0x37, 0x5E}, {0x31, 0xEE}, {0x30, 0x13},
    {0x2F, 0x2E}, {0x2E, 0xEF}, {0x45, 0x1C}, {0x39, 0x7E}, {0x38, 0xFE}, {0x36, 0x0D}, {0x35, 0x1F}, {0x34, 0x7D},
    {0x33, 0xF0}, {0x32, 0xFB}, {0x3C, 0xF2}, {0x3D, 0x41}, {0x46, 0xBD}, {0x44, 0x6D}, {0x42, 0xD2}, {0x43, 0x31},
    {0x41, 0x90}, {0x3E, 0x10}, {0x2B, 0x22}, {0x2C, 0xF3}, {0x2D, 0x5C}, {0x29, 0x20}, {0x19, 0x08},
};
static_assert(std::size(kInitList) == 31);

// The front end's bit fields: the gain in two fields, a field no operation
// writes, the offset over 0x2C bits 7..5 and 0x2D bits 4..0.
inline constexpr FrontEndField kFields[] = {
    {0x3D, 2, 6},
    {0x3E, 0, 6},
    {0x3A, 7, 6},
    {0x2C, 5, 8},
};

inline constexpr FrontEndFamily kFamily = {
    .pszName = "833",
    .startup = kInitList,
    .pFields = kFields,
    .iFieldCount = static_cast<int>(std::size(kFields)),
    .aucExtIoBefore = {0x00, 0x01},
    .auExtIoBeforePauseMs = {1, 2},
    .aucExtIoAfter = {0x03, 0x07, 0x17},
    .ucExtIoRunning = 0x13,
    .ucStatusReady = 0x10,
    .iReadyAttempts = 5,
    .uSettleMs = 1750,
    .aucGainKeys = {0x3D, 0x3E},
    .iGainAdd = 4,
    .ucOffsetKey = 0x2C,
    .iOffsetZero = 28,
    .dLineUs = 18,
    .iBlankLines = 28,
    .iVmaxAdd = 5,
    .iExpLinesGap = 2,
    .iFpgaHmaxDdr = 240,
    .ullLongExposureAboveUs = 1999999,
    .bWaitModeFirstOnExit = true,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 390906,
    .iUsb2Rate = 43272,
    .iStartXAlign = 4,
    .iStartXAlignBin3 = 6,
    .iStartYAlign = 2,
    .iHblkAdd = 4,
    .iVblkAdd = 8,
};
static_assert(CheckFrontEndFamily(kFamily));

inline constexpr CameraRecord kMM = [] {
    CameraRecord e = kUsb3EditionBase;
    e.iMaxWidth = 7912;
    e.iMaxHeight = 5436;
    e.dPixelSize = 2.8;
    e.iBitDepth = 12;
    e.iBayerPattern = 0;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 1.92f;
    e.iGainMin = 0, e.iGainMax = 50, e.iGainDefault = 0, e.iAutoGainMax = 25;
    e.iOffsetMin = 1, e.iOffsetMax = 83, e.iOffsetDefault = 2;
    e.iLowGain = 0, e.iOffsetLowGain = 2;
    e.iUnityGain = 56, e.iOffsetUnityGain = 10; // above the gain's maximum
    e.iHighGain = 50, e.iOffsetHighGain = 10;
    e.iPatternMin = -2, e.iPatternMax = 4;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = e.bCtrlTemperature = true;
    e.eThermometer = RecordThermometer::TMP451;
    e.usPkg = static_cast<unsigned short>(kFamily.iFpgaHmaxDdr);
    e.bHardBinSum = true;
    return EditionOf(e, {.pszClass = "CCameraS833MM", .pszName = "KPL EKR833MM", .pszShortName = "EKR833MM",
                         .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
}();

inline constexpr const CameraRecord* kEditions[] = {&kMM};

} // namespace family833

#endif // EKR_FAMILY833DATA_H
