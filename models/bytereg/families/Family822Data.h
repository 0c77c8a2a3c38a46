// Family 822: an uncooled USB 3 camera with a 1920 x 1080 sensor of 4.0 um
// pixels and a 12-bit ADC whose registers are single bytes at 16-bit
// addresses, behind an FPGA with a DDR frame buffer. Two editions, mono and
// colour; their reported names carry 808.
//
// Header only (see ByteRegFamily.h): the library's classes (Family822.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY822DATA_H
#define EKR_FAMILY822DATA_H

#include <iterator>

#include "bytereg/ByteRegFamily.h"
#include "bytereg/ByteRegSensor.h"
#include "common/EditionBases.h"
#include "common/EditionOf.h"

namespace family822 {

// The start-up table (269 entries, no pauses): a soft reset, standby and the
// analog block's opening writes, then the sensor's analog, timing, black-level
// and output blocks (0x3001 to 0x5993), then the analog block's closing writes.
// Of the blocks only the rows below are known here; the others are
// RegPlaceholder rows (at a register of the block) that keep the table's
// length and order until the sensor's own rows replace them, and are never
// sent.
inline constexpr int kStartupCount = 269;
inline constexpr REG_ENTRY kStartupHead[] = {{0x0103, 0x01}, {0x0100, 0x00}, {0x36E9, 0x80}, {0x36F9, 0x80}};
inline constexpr REG_ENTRY kStartupKnown[] = {
    {0x320C, 0x3A}, {0x320D, 0x98},                 // line length
    {0x320E, 0x75}, {0x320F, 0x30},                 // frame length, 30,000 lines
    {0x3211, 0x04}, {0x3213, 0x04},                 // window offsets
    {0x3E00, 0x07}, {0x3E01, 0x52}, {0x3E02, 0xA0}, // exposure, 29,994 lines
    {0x3E06, 0x00}, {0x3E07, 0x80}, {0x3E08, 0x03}, {0x3E09, 0x40}, // gain
};
inline constexpr REG_ENTRY kStartupTail[] = {{0x36E9, 0x20}, {0x36F9, 0x20}};
inline constexpr RegTable<kStartupCount> kStartup =
    ByteRegPartlyKnownTable<kStartupCount>(kStartupHead, kStartupKnown, 0x3300, kStartupTail);

// The analog stage up to 35 dB; the digital stage above it is the skeleton's.
inline constexpr ByteRegGainRow kAnalogGain[] = {
    {1, 2, 0x03, 1, 1.0 / 32}, {2, 3.5, 0x07, 2, 1.0 / 16}, {3.5, 7, 0x23, 3.5, 0.109375},
    {7, 14, 0x27, 7, 0.21875}, {14, 28, 0x2F, 14, 0.4375},  {28, 56, 0x3F, 28, 0.875},
};

inline constexpr ByteRegFamily kFamily = {
    .pszName = "822",
    // One read-out mode, the line time usPkg / 90 us.
    .aModes = {{.table = kStartup, .iShortLine = 0x04D0, .iVmaxMin = 1120, .dPkgPerUs = 90}},
    .afterTable = {0x3228, 0x01},
    .ullLongLineAboveUs = 999999,
    .iLongLine = 0x1B00,
    .iPkgPerLine = 2,
    .iBlankLines = 26,
    .iVmaxMax = 65535,
    .iExpLinesLess = 4,
    .iXferTimeUs = 22102,
    .iWidthRound = 16,
    .iXOffsetAdd = 0,
    .iYOffsetAdd = 2,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 390906,
    .iUsb2Rate = 43272,
    .iLoadPkgMin = 1232,
    .iAutoExpMaxMs = 10000,
    .gain = {.iMax = 600, .dSwitchDb = 35, .ucAnalogFineBase = 0x20, .ucAnalogMaxCoarse = 0x3F,
             .ucAnalogMaxFine = 0x3F, .pAnalog = kAnalogGain, .iAnalogRows = static_cast<int>(std::size(kAnalogGain)),
             .pDigital = kByteRegDigitalGain, .iDigitalRows = kByteRegDigitalGainRows},
};
static_assert(CheckByteRegFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = kGain600EditionBase;
    e.iMaxWidth = 1920;
    e.iMaxHeight = 1080;
    e.dPixelSize = 4.0;
    e.iBayerPattern = 1; // BGGR
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 4.96f;
    e.iExpMax = 10000000;
    e.iGainDefault = 100;
    e.iOffsetMax = 100, e.iOffsetDefault = 10;
    e.iWBRDefault = 69, e.iWBBDefault = 58;
    e.iUnityGain = 139, e.iHighGain = 300;
    e.iOffsetLowGain = 10, e.iOffsetUnityGain = 21, e.iOffsetHighGain = 50;
    e.bCtrlHardwareBin = e.bCtrlHighSpeed = false;
    e.iHeaterType = 0;
    e.usPkg = kFamily.iLoadPkgMin;
    e.bHardBinSum = true;
    return e;
}();

// An edition: the common record with its traits; the mono edition offers the
// pattern adjustment.
constexpr CameraRecord Edition(const EditionTraits& t)
{
    CameraRecord e = EditionOf(kCommon, t);
    if (!e.bColor)
        e.iPatternMin = -2, e.iPatternMax = 4;
    return e;
}

inline constexpr CameraRecord kMM = Edition({
    .pszClass = "CCameraS822MM", .pszName = "KPL EKR808MM", .pszShortName = "EKR822MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC = Edition({
    .pszClass = "CCameraS822MC", .pszName = "KPL EKR808MC", .pszShortName = "EKR822MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC};

} // namespace family822

#endif // EKR_FAMILY822DATA_H
