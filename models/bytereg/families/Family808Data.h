// Family 808, the Mini: an uncooled mono USB 2 camera whose 1920 x 1080
// sensor of 4.0 um pixels and 12-bit ADC is the byte-register sensor of
// families 822 and 815 (single-byte registers at 16-bit addresses,
// bytereg/ByteRegSensor.h), here without FPGA: the USB controller writes the
// sensor's registers, frames arrive framed by the direct marks, 16-bit
// samples packed with their high 8 bits in the first byte.
//
// The sensor's record (family808::kSensor) is a byte-register family record
// of which this camera uses what the sensor is: its start-up table, its
// lines, frame-length limits and 1/16-line exposure, its black level and its
// decibel gain law with this family's analog table. What the direct
// controller adds (the read-out window's border, the clocks the timing
// counts with, the USB data budget and bandwidth line, the offset each gain
// band forces) is the family record Direct808Family.
//
// Header only and free of library dependencies: the library's class
// (Camera808.cpp) and the simulator's camera read the same constants.
#ifndef EKR_FAMILY808DATA_H
#define EKR_FAMILY808DATA_H

#include <iterator>

#include "bytereg/ByteRegFamily.h"
#include "bytereg/ByteRegSensor.h"
#include "common/EditionOf.h"
#include "common/FamilyEditions.h"

// The offset a gain band forces: gains up to iGainUpTo take iOffset.
struct Direct808OffsetBand {
    int iGainUpTo;
    int iOffset;
};

inline constexpr int kDirect808OffsetBands = 6;

// What the direct controller adds to a byte-register sensor.
struct Direct808Family {
    const char* pszName = nullptr;
    const ByteRegFamily* pSensor = nullptr;

    // The read-out window: from the region's start plus iWindowStartAdd, and
    // iWindowExtra columns and rows larger than the output.
    int iWindowStartAdd = kUnset;
    int iWindowExtra = kUnset;
    int iVmaxRowsAdd = kUnset;                // the frame length at a region: at least its rows + this

    // The clock the timing counts with, MHz (no request carries it): the base
    // clock (twice it in high-speed mode) raised by the over-clock percent,
    // which only exposures up to ullClockExposureMaxUs may change.
    int iBaseClkMHz = kUnset;
    int iOverClockMaxPerc = kUnset;
    unsigned long long ullClockExposureMaxUs = 0;

    // The USB data budget, MB/s: at load, and on a USB 2 host (on a USB 3
    // host the full frame's rate at the highest frame rate).
    int iDataBudgetLoad = kUnset, iDataBudgetUsb2 = kUnset;
    int iFpsLine = kUnset;                    // the line the highest frame rate counts with
    // Bandwidth: automatic bandwidth starts here on a USB 3 and a USB 2 host;
    // a percent from iBandwidthFullFrom on is 100.
    int iAutoFpsUsb3 = kUnset, iAutoFpsUsb2 = kUnset;
    int iBandwidthFullFrom = kUnset;
    // The bandwidth's line-length register: its range, and its floor with
    // 16-bit output for exposures on the short line.
    int iLineMin = kUnset, iLineMax = kUnset, iLineMin16 = kUnset;

    // The offset: its floor, and the offset each gain band forces.
    int iOffsetFloor = kUnset;
    Direct808OffsetBand aOffsetBands[kDirect808OffsetBands] = {};
};

constexpr bool CheckDirect808Family(const Direct808Family& f)
{
    if (f.pszName == nullptr || f.pSensor->pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    const ByteRegFamily& s = *f.pSensor;
    if (!ByteRegHasMode(s, BR_MODE_NORMAL))
        RequiredRecordFieldIsUnset("pSensor->aModes[BR_MODE_NORMAL].table");
    EKR_REQUIRE_FIELD(s, aModes[BR_MODE_NORMAL].iShortLine, kUnset)
    EKR_REQUIRE_FIELD(s, aModes[BR_MODE_NORMAL].iVmaxMin, kUnset)
    EKR_REQUIRE_FIELD(s, aModes[BR_MODE_NORMAL].dPkgPerUs, kUnsetReal)
    EKR_REQUIRE_FIELD(s, iLongLine, kUnset)
    EKR_REQUIRE_FIELD(s, iBlankLines, kUnset)
    EKR_REQUIRE_FIELD(s, iVmaxMax, kUnset)
    EKR_REQUIRE_FIELD(s, iLoadPkgMin, kUnset)
    EKR_REQUIRE_FIELD(s, iAutoExpMaxMs, kUnset)
    EKR_REQUIRE_FIELD(s, gain.iMax, kUnset)
    EKR_REQUIRE_FIELD(s, gain.dSwitchDb, kUnsetReal)
    if (s.ullLongLineAboveUs == 0 || s.ullLongExposureAboveUs == 0 || s.usBlackLevelReg == 0)
        RequiredRecordFieldIsUnset("pSensor: long line, long exposure, black level");
    if (s.gain.iAnalogRows == 0 || s.gain.iDigitalRows == 0)
        RequiredRecordFieldIsUnset("pSensor->gain tables");
    EKR_REQUIRE_FIELD(f, iWindowStartAdd, kUnset)
    EKR_REQUIRE_FIELD(f, iWindowExtra, kUnset)
    EKR_REQUIRE_FIELD(f, iVmaxRowsAdd, kUnset)
    EKR_REQUIRE_FIELD(f, iBaseClkMHz, kUnset)
    EKR_REQUIRE_FIELD(f, iOverClockMaxPerc, kUnset)
    EKR_REQUIRE_FIELD(f, iDataBudgetLoad, kUnset)
    EKR_REQUIRE_FIELD(f, iDataBudgetUsb2, kUnset)
    EKR_REQUIRE_FIELD(f, iFpsLine, kUnset)
    EKR_REQUIRE_FIELD(f, iAutoFpsUsb3, kUnset)
    EKR_REQUIRE_FIELD(f, iAutoFpsUsb2, kUnset)
    EKR_REQUIRE_FIELD(f, iBandwidthFullFrom, kUnset)
    EKR_REQUIRE_FIELD(f, iLineMin, kUnset)
    EKR_REQUIRE_FIELD(f, iLineMax, kUnset)
    EKR_REQUIRE_FIELD(f, iLineMin16, kUnset)
    EKR_REQUIRE_FIELD(f, iOffsetFloor, kUnset)
    if (f.ullClockExposureMaxUs == 0 || f.aOffsetBands[kDirect808OffsetBands - 1].iGainUpTo < s.gain.iMax)
        RequiredRecordFieldIsUnset("ullClockExposureMaxUs / aOffsetBands");
    return true;
}

namespace family808 {

// The start-up table (265 entries, no pauses): a soft reset, standby and the
// clock block's opening writes, the sensor's analog, timing, window,
// black-level, exposure, gain and output blocks (0x3000 to 0x3F08, 0x4401 to
// 0x4837, 0x5000, 0x550F), then the clock block's closing writes and the
// stream switched on: the sensor streams after start-up. Of the blocks only
// the rows below are known here; the others are RegPlaceholder rows (at a
// register of the blocks) that keep the table's length and order until the
// sensor's own rows replace them, and are never sent.
inline constexpr int kStartupCount = 265;
inline constexpr REG_ENTRY kStartupHead[] = {{0x0103, 0x01}, {0x0100, 0x00}, {0x36E9, 0x80}, {0x36F9, 0x80}};
inline constexpr REG_ENTRY kStartupKnown[] = {
    {0x3000, 0xCF}, {0x3000, 0xCF},                 // written twice
    {0x3201, 0x04}, {0x3203, 0x04},                 // window start
    {0x3204, 0x07}, {0x3205, 0x8B},                 // last column, 1931
    {0x3206, 0x04}, {0x3207, 0x43},                 // last row, 1091
    {0x320C, 0x04}, {0x320D, 0x4C},                 // line length, 1100
    {0x320E, 0x04}, {0x320F, 0xBC},                 // frame length, 1212 lines
    {0x3211, 0x04}, {0x3213, 0x04},                 // window offsets
    {0x3907, 0x01}, {0x3908, 0x11},                 // black level
    {0x3E00, 0x00}, {0x3E01, 0x46}, {0x3E02, 0x10}, // exposure, 1121 lines
    {0x3E06, 0x00}, {0x3E07, 0x80}, {0x3E08, 0x03}, {0x3E09, 0x40}, // gain
};
inline constexpr REG_ENTRY kStartupTail[] = {{0x36E9, 0x20}, {0x36F9, 0x24}, {SENSOR_REG_STREAM, 0x01}};
inline constexpr RegTable<kStartupCount> kStartup =
    ByteRegPartlyKnownTable<kStartupCount>(kStartupHead, kStartupKnown, 0x3300, kStartupTail);

// The analog stage up to 35 dB; the digital stage above it is the skeleton's.
// The last row ends at x54.4, short of the switch (x56.2): gains 348 and 349
// write the analog maximum.
inline constexpr ByteRegGainRow kAnalogGain[] = {
    {1, 2, 0x03, 1, 0.015625},          {2, 3.4, 0x07, 2, 0.03111111111111111}, {3.4, 6.8, 0x23, 3.4, 0.053125},
    {6.8, 13.6, 0x27, 6.8, 0.10625},    {13.6, 27.2, 0x2F, 13.6, 0.2125},      {27.2, 54.4, 0x3F, 27.2, 0.425},
};

// The sensor: one read-out mode whose line time is usPkg / 40 us (the short
// line 0x0420, with 16-bit output 0x0840), the long line 0x1B00 above 1 s,
// frames of the exposure's lines between 1120 and 65535 without blank lines,
// and the long-exposure mode above 1 s (the host sleeps, then reads).
inline constexpr ByteRegFamily kSensor = {
    .pszName = "808",
    .aModes = {{.table = kStartup, .iShortLine = 0x0420, .iVmaxMin = 1120, .dPkgPerUs = 40, .iShortLine16 = 0x0840}},
    .usBlackLevelReg = SENSOR_REG_BLACK_LEVEL,
    .ullLongLineAboveUs = 999999,
    .iLongLine = 0x1B00,
    .iPkgPerLine = 2,
    .iBlankLines = 0,
    .iVmaxMax = 0xFFFF,
    .iExpLinesLess = 4,
    .iXferTimeUs = 0,
    .ullLongExposureAboveUs = 1000000,
    .iWidthRound = 8,
    .iSensorClkKHz = 40, // MHz on this controller: the timing's base clock
    .iUsb3Rate = 0,
    .iUsb2Rate = 0,
    .iLoadPkgMin = 1056,
    .iAutoExpMaxMs = 10000,
    .gain = {.iMax = 600, .dSwitchDb = 35, .ucAnalogFineBase = 0x40, .ucAnalogMaxCoarse = 0x3F,
             .ucAnalogMaxFine = 0x7F, .pAnalog = kAnalogGain, .iAnalogRows = static_cast<int>(std::size(kAnalogGain)),
             .pDigital = kByteRegDigitalGain, .iDigitalRows = kByteRegDigitalGainRows},
};

inline constexpr Direct808Family kFamily = {
    .pszName = "808",
    .pSensor = &kSensor,
    .iWindowStartAdd = 4,
    .iWindowExtra = 8,
    .iVmaxRowsAdd = 32,
    .iBaseClkMHz = 40,
    .iOverClockMaxPerc = 30,
    .ullClockExposureMaxUs = 99999,
    .iDataBudgetLoad = 91,
    .iDataBudgetUsb2 = 43,
    .iFpsLine = 2112,
    .iAutoFpsUsb3 = 100,
    .iAutoFpsUsb2 = 80,
    .iBandwidthFullFrom = 80,
    .iLineMin = 1056,
    .iLineMax = 6912,
    .iLineMin16 = 2112,
    .iOffsetFloor = 200,
    .aOffsetBands = {{350, 200}, {400, 400}, {450, 600}, {500, 900}, {550, 1200}, {600, 1500}},
};
static_assert(CheckDirect808Family(kFamily));

inline constexpr CameraRecord kMM_Mini = [] {
    CameraRecord e;
    e.pszClass = "CCameraS808MM_Mini";
    e.pszName = "KPL EKR808MM Mini";
    e.pszShortName = "EKR808MM-Mini";
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1080;
    e.dPixelSize = 4.0;
    e.iBitDepth = 12;
    e.iBayerPattern = 2;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 2.19f;
    e.bST4Port = true;
    e.iGainMin = 0, e.iGainMax = 600, e.iGainDefault = 100;
    e.iExpMin = 32, e.iExpMax = 10000000, e.iExpDefault = 10000;
    e.iGammaMin = 1, e.iGammaMax = 100, e.iGammaDefault = 50;
    e.iOffsetMin = 0, e.iOffsetMax = 1500, e.iOffsetDefault = 100;
    e.iBandwidthMin = 40, e.iBandwidthMax = 100;
    e.iAutoGainMax = 300;
    e.iLowGain = 0, e.iOffsetLowGain = 10;
    e.iUnityGain = 68, e.iOffsetUnityGain = 21;
    e.iHighGain = 350, e.iOffsetHighGain = 200;
    e.usPkg = kSensor.iLoadPkgMin;
    e.iFPSPerc = 80, e.iFPSPercUSB3Default = 100, e.bAutoFPS = true;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = true;
    e.bCtrlBandwidth = e.bCtrlBandwidthAuto = e.bCtrlTemperature = true;
    e.bCanHighSpeed = true; // through the saved settings and the setter: the clock's bookkeeping only
    e.bSupportRAW8 = e.bSupportRAW16 = true;
    e.eThermometer = RecordThermometer::SensorInside; // the class's own read of the board's TMP100
    e.eFrameLayout = RecordFrameLayout::DirectMarks;
    e.eSample16 = RecordSample16::SwappedHigh12;
    return e;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMM_Mini};

} // namespace family808

using Direct808FamilyEditions = FamilyEditions<Direct808Family>;

inline constexpr Direct808FamilyEditions kDirect808Families[] = {
    EditionsOf(family808::kFamily, family808::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindDirect808Edition(const char* pszClass, const Direct808Family** ppFamily = nullptr)
{
    return FindEditionIn(kDirect808Families, pszClass, ppFamily);
}

#endif // EKR_FAMILY808DATA_H
