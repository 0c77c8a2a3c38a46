// Family 815: a cooled USB 3 colour camera with a 1920 x 1200 sensor of
// 12.0 um pixels and a 12-bit ADC whose registers are single bytes at 16-bit
// addresses, behind an FPGA with a DDR frame buffer that takes the line
// length, frame length and bandwidth gap. The sensor has a normal mode and a
// 10-bit high-speed mode, each with its table and its MIPI clock; exposures
// above 1 s run in the long-exposure mode. One edition; its reported name
// carries 858.
//
// Header only (see ByteRegFamily.h): the library's class (Family815.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY815DATA_H
#define EKR_FAMILY815DATA_H

#include <iterator>

#include "bytereg/ByteRegFamily.h"
#include "bytereg/ByteRegSensor.h"
#include "common/EditionBases.h"
#include "common/EditionOf.h"

namespace family815 {

// The normal mode's table (62 entries, no pauses): a soft reset and standby,
// the timing and analog set-up, streaming on as the 57th entry and five
// analog registers written again after it. Of the set-up only the rows below
// are known here; the others are RegPlaceholder rows that keep the table's
// length and order until the sensor's own rows replace them.
inline constexpr int kNormalCount = 62;
inline constexpr REG_ENTRY kNormalHead[] = {{0x0103, 0x01}, {0x0100, 0x00}};
inline constexpr REG_ENTRY kNormalKnown[] = {
    {0x320E, 0x05}, {0x320F, 0x28}, // frame length, 1320 lines
    {0x320C, 0x04}, {0x320D, 0x90}, // line length, 1168
    {0x3E01, 0x28}, {0x3E02, 0xE0}, // exposure
};
inline constexpr REG_ENTRY kNormalTail[] = {
    {0x0100, 0x01}, {0x363E, 0x02}, {0x3301, 0x15}, {0x3633, 0x44}, {0x3622, 0xF0}, {0x362C, 0xF2},
};
inline constexpr RegTable<kNormalCount> kNormal =
    ByteRegPartlyKnownTable<kNormalCount>(kNormalHead, kNormalKnown, 0x3300, kNormalTail);

// The high-speed mode's table (74 entries, no pauses), of the same shape:
// streaming on as the 67th entry, seven analog registers after it.
inline constexpr int kHighSpeedCount = 74;
inline constexpr REG_ENTRY kHighSpeedHead[] = {{0x0103, 0x01}, {0x0100, 0x00}, {0x36E9, 0x80}, {0x36F9, 0x80}};
inline constexpr REG_ENTRY kHighSpeedKnown[] = {
    {0x320C, 0x04}, {0x320D, 0x1E},                 // line length, 1054
    {0x320E, 0x05}, {0x320F, 0x00},                 // frame length, 1280 lines
    {0x3E00, 0x00}, {0x3E01, 0x27}, {0x3E02, 0xA0}, // exposure
};
inline constexpr REG_ENTRY kHighSpeedTail[] = {
    {0x36E9, 0x53}, {0x36F9, 0x53}, {0x0100, 0x01}, {0x363E, 0x02}, {0x3301, 0x20},
    {0x3633, 0x33}, {0x3622, 0xF0}, {0x362C, 0xF2}, {0x3638, 0x0C}, {0x3630, 0xD0},
};
inline constexpr RegTable<kHighSpeedCount> kHighSpeed =
    ByteRegPartlyKnownTable<kHighSpeedCount>(kHighSpeedHead, kHighSpeedKnown, 0x3300, kHighSpeedTail);

// The analog stage up to 43.6 dB, each row's step its base / 64; the digital
// stage above it is the skeleton's.
inline constexpr ByteRegGainRow kAnalogGain[] = {
    {1, 2, 0x03, 1, 1.0 / 64},          {2, 4, 0x07, 2, 1.0 / 32},         {4, 8, 0x0F, 4, 1.0 / 16},
    {8, 9.5, 0x1F, 8, 1.0 / 8},         {9.5, 19, 0x23, 9.5, 0.1484375},   {19, 38, 0x27, 19, 0.296875},
    {38, 76, 0x2F, 38, 0.59375},        {76, 152, 0x3F, 76, 1.1875},
};

// The MIPI clocks of the two modes, MHz: a line takes usPkg x 12 / (clock x 2 x 4) us.
constexpr double PkgPerUs(double mipiMHz)
{
    return mipiMHz * 2 * 4 / 12;
}

inline constexpr ByteRegFamily kFamily = {
    .pszName = "815",
    .aModes = {{.table = kNormal, .iShortLine = 1168, .iVmaxMin = 1581, .dPkgPerUs = PkgPerUs(297.0),
                .iFpgaHmaxShort = 212, .iFpgaHmaxLong = 2120},
               {.table = kHighSpeed, .iShortLine = 1054, .iVmaxMin = 1280, .dPkgPerUs = PkgPerUs(486.0),
                .iFpgaHmaxShort = 130, .iFpgaHmaxLong = 1300}},
    .afterTable = {0x5000, 0x06},
    .usBlackLevelReg = SENSOR_REG_BLACK_LEVEL,
    .ullLongLineAboveUs = 199999,
    .iLongLine = 0x292C,
    .iPkgPerLine = 2,
    .iBlankLines = 26,
    .iVmaxMax = 0xFFFFFF,
    .iExpLinesLess = 4,
    .iExpLinesMax = 0xFFFF,  // frame lengths up to 65539 lines: the frame length less 4...
    .iExpLinesOver = 0xFFFB, // ...longer ones 0xFFFB
    .iXferTimeUs = 22102,
    .uFirstWaitTimes = 2,
    .bFpgaTiming = true,
    .ullLongExposureAboveUs = 1000000,
    .iWidthRound = 16,
    .iXOffsetAdd = 3,
    .iYOffsetAdd = 5,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 390906,
    .iUsb2Rate = 43272,
    .iLoadPkgMin = 1168,
    .iAutoExpMaxMs = 2000000,
    .gain = {.iMax = 600, .dSwitchDb = 43.6, .ucAnalogFineBase = 0x40, .ucAnalogMaxCoarse = 0x3F,
             .ucAnalogMaxFine = 0x7F, .pAnalog = kAnalogGain, .iAnalogRows = static_cast<int>(std::size(kAnalogGain)),
             .pDigital = kByteRegDigitalGain, .iDigitalRows = kByteRegDigitalGainRows},
};
static_assert(CheckByteRegFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = kGain600EditionBase;
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1200;
    e.dPixelSize = 12.0;
    e.iBayerPattern = 0; // RGGB
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 14.8f;
    e.iGainDefault = 100;
    e.iOffsetMax = 600, e.iOffsetDefault = 10;
    e.iWBRDefault = 69, e.iWBBDefault = 58;
    e.iUnityGain = 196, e.iHighGain = 430;
    e.iOffsetLowGain = 10, e.iOffsetUnityGain = 21, e.iOffsetHighGain = 20;
    e.bCtrlHardwareBin = false;
    e.bCtrlAntiDewHeater = true;
    e.usPkg = kFamily.iLoadPkgMin;
    e.bHardBinSum = true;
    return e;
}();

inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS815MC_Pro", .pszName = "KPL EKR858MC Pro", .pszShortName = "EKR815MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family815

#endif // EKR_FAMILY815DATA_H
