// Family 840: a 6072 x 4042 colour sensor of 5.94 um pixels read at 14 bits
// (12 bits in high speed), in one cooled edition with DDR frame buffer on the
// standby skeleton. Its sensor has a register map of its own.
//
// What the family does unlike 834, as data:
//   - the main board of type 5 (per camera) selects shorter lines (275 / 207 /
//     138 in place of 465 / 360 / 240) and nothing else; the cooler is driven
//     through the FPGA's power register on every board, from DAC code 40;
//   - the sensor bins 2x2 only (hardware bin 2 and 4); hardware bin 3 reads
//     the full resolution as at bin 1 and bins 3x3 in software; the
//     high-speed read-out exists on every board and with 16-bit output too;
//     74 blank lines in every mode;
//   - the start-up is a run of direct writes, written once; every mode change
//     writes the common rows and the mode's table;
//   - the FPGA cuts the columns from the start column (by 2 while the sensor
//     bins) after its 4 skip columns; the sensor takes the rows: 0x03 = 1 before
//     each window write, the start row + 59 (+ 61 while it bins) in 0x22/0x23,
//     half the rows (+ 7 while it bins) in 0x24/0x25; fewer than 4 rows read
//     out (6 while it bins) are refused, as the FPGA would send 4 (6);
//   - gain 0 to 62 dB: the high conversion gain (0x5E1) from 14 dB, the
//     analog code into 0x3D/0x3E and 0x3F/0x40, 6 dB digital steps (0x55)
//     above 44 dB; the offset x 8 into 0x5C/0x5D; frames and shutter start
//     with 6 lines of margin, the shutter start in two-line units in every
//     mode (0x05/0x06); 380000 bytes per ms at 100 % on a USB 3 host;
//   - streaming switched by the sensor's own sequences (0x00 = 4 operating, 5
//     in standby, 6 while a long exposure waits; 0xC5, 0xC6 and 0xCA with
//     their pauses);
//   - the capture thread as 834's, without the pause before the stream
//     starts, with the FPGA status read after every frame and the long
//     exposure's synchronisation starting from it; around each long exposure
//     six sensor registers set before the trigger signal and 0xCA = 0 after
//     it, 0xC5 = 3, 0xC6 = 1, 0x00 = 6 at tick 2, the FPGA's low power at
//     tick 4 and the line-sync stop at tick 6 of the 100 ms polls, and the
//     sensor's own wake-up order before the frame is read; no trigger read-out.
//
// Header only (see StandbyFamily.h): the library's class (Family840.cpp) and
// the simulator's camera read the same constants.
#ifndef EKR_FAMILY840DATA_H
#define EKR_FAMILY840DATA_H

#include <iterator>

#include "common/CaptureEngine.h"
#include "common/EditionOf.h"
#include "standby/families/StandbyEditions.h"
#include "standby/StandbyFamily.h"

namespace family840 {

// ---- Register tables -----------------------------------------------------------------

// The start-up (InitCamera only): direct writes with their pauses.
inline constexpr REG_ENTRY kStartup[] = {
    {0x0E9, 0x80}, {0x0D9, 0x60}, {0x4E6, 0x00}, {REG_PAUSE, 10}, {0x0C5, 0x00}, {0x0C6, 0x00}, {0x000, 0x04},
    {0x0CA, 0x01}, {REG_PAUSE, 5}, {0x002, 0x00}, {0x003, 0x01}, {0x058, 0x70}, {0x043, 0x01}};

// The common rows of every mode change, before the mode's table.
inline constexpr REG_ENTRY kCommon[] = {
    {0x043, 0x01}, {0x016, 0x07}, {0x043, 0x02}, {0x058, 0x70}, {0x0C5, 0x00}, {0x0C6, 0x00}, {0x0CA, 0x01},
    {0x0E9, 0x80}, {0x41B, 0x03}, {0x44D, 0x00}, {0x4E6, 0x00}, {0x569, 0x09}, {0x590, 0x01}, {0x591, 0x03},
    {0x592, 0x01}, {0x593, 0x03}, {0x594, 0x01}, {0x595, 0x03}, {0x59A, 0x02}, {0x59B, 0x02}, {0x59C, 0x02},
    {0x59D, 0x02}, {0x6D0, 0x01}, {0x6D3, 0x01}, {0x6D6, 0x01}, {0x716, 0x01}, {0x727, 0x01}, {0x795, 0x01},
    {0x796, 0x19}, {0x797, 0x10}, {0x798, 0x2C}, {0x79A, 0x25}, {0x79E, 0x08}, {0x79F, 0x10}, {0x3E1, 0x01},
    {0x3E2, 0x0F}, {0x0CE, 0x00}, {0x0DB, 0xBC}, {0x0DC, 0x01}};
static_assert(sizeof kCommon / sizeof kCommon[0] == 39);

// The three mode tables program the same 63 registers in the same order:
// 0x01, 0x05, 0x1C, then a block from 0x42 to 0x6D9 (rows 4 to 40) and one
// from 0x717 to 0x79C (rows 41 to 63). Only some rows are given; the others
// stand in as placeholders. The first block is the same in the 12-bit and 2x2
// tables (0x42 = 0x88) and differs in the 14-bit one (0x42 = 0x22); the second
// is the same in the 14-bit and 12-bit tables (0x728 and 0x79C = 0x3D) and
// differs in the 2x2 one (0x3B).
constexpr RegTable<63> ModeTable(unsigned char r01, unsigned char r05, unsigned char r1C, unsigned char r42,
                                 unsigned char r728)
{
    RegTable<63> t{};
    int i = 0;
    t.aEntries[i++] = {0x001, r01};
    t.aEntries[i++] = {0x005, r05};
    t.aEntries[i++] = {0x01C, r1C};
    t.aEntries[i++] = {0x042, r42};
    t.aEntries[i++] = RegPlaceholder(0x07E);
    for (unsigned short r = 0x080; i < 39; r++) // registers between 0x7E and 0x6D9
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = RegPlaceholder(0x6D9);
    t.aEntries[i++] = RegPlaceholder(0x717);
    for (unsigned short r = 0x718; r <= 0x726; r++)
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = {0x728, r728};
    for (unsigned short r = 0x729; i < 62; r++)
        t.aEntries[i++] = RegPlaceholder(r);
    t.aEntries[i++] = {0x79C, r728};
    return t;
}
inline constexpr RegTable<63> kFullSize = ModeTable(0x29, 0x02, 0x05, 0x22, 0x3D);
inline constexpr RegTable<63> kFull12Bit = ModeTable(0x2A, 0x02, 0x05, 0x88, 0x3D);
inline constexpr RegTable<63> kBin2 = ModeTable(0x39, 0x03, 0x03, 0x88, 0x3B);

// Streaming: the sensor operates (0x00 = 4), then 0xC5, 0xC6 and 0xCA; and
// back into standby in the reverse order (0x00 = 5).
inline constexpr REG_ENTRY kStreamOn[] = {{0x000, 0x04}, {REG_PAUSE, 15}, {0x0C5, 0x00}, {0x0C6, 0x00},
                                          {0x0CA, 0x01}, {REG_PAUSE, 5}};
inline constexpr REG_ENTRY kStreamOff[] = {{0x0CA, 0x00}, {REG_PAUSE, 5}, {0x0C5, 0x03}, {0x0C6, 0x01},
                                           {0x000, 0x05}};

// ---- The long exposure ---------------------------------------------------------------

using Step = LongExposureAction;

constexpr Step SensorStep(unsigned short reg, int value, int tick = -1)
{
    return {tick, Step::SensorWrite, value, reg};
}

// Before the trigger signal rises: the sensor's long-exposure registers.
inline constexpr Step kBeforeRaise[] = {SensorStep(0x5D6, 0x05), SensorStep(0x5A2, 0x41), SensorStep(0x4F0, 0x22),
                                        SensorStep(0x4D2, 0x00), SensorStep(0x4D1, 0x01), SensorStep(0x4DD, 0xC0)};
// Once it has risen.
inline constexpr Step kAfterRaise[] = {SensorStep(0x0CA, 0x00)};
// The polls' actions: the sensor waits (tick 2), the FPGA's low power (4) and
// line-sync stop (6).
inline constexpr Step kTicks[] = {SensorStep(0x0C5, 0x03, 2), SensorStep(0x0C6, 0x01, 2), SensorStep(0x000, 0x06, 2),
                                  {4, Step::LowPower, 1}, {6, Step::XhsStop, 1}};
// The wake-up before the trigger signal falls: low power off, the sensor
// operating, its long-exposure registers back, the line-sync stop off.
inline constexpr Step kWakeUp[] = {
    {-1, Step::LowPower, 0},    {-1, Step::PauseMs, 100},  SensorStep(0x000, 0x04),  {-1, Step::PauseMs, 10},
    SensorStep(0x0C5, 0x00),    SensorStep(0x0C6, 0x00),   SensorStep(0x0CA, 0x01),  {-1, Step::PauseMs, 10},
    SensorStep(0x4DD, 0x00),    SensorStep(0x4D1, 0x00),   SensorStep(0x4D2, 0xFF),  SensorStep(0x4F0, 0x20),
    SensorStep(0x5A2, 0xC3),    SensorStep(0x5D6, 0x04),   {-1, Step::PauseMs, 80},  {-1, Step::XhsStop, 0}};

// Exposures above 1000999 us are polled in 100 ms ticks without a lead (the
// FPGA status read every second); shorter ones sleep once, 200 ms short.
inline constexpr LongExposureTimeline kLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 100,
    .iLeadMs = 0,
    .iPresencePasses = 10,
    .pTicks = kTicks,
    .iTickCount = static_cast<int>(std::size(kTicks)),
    .pClosing = kWakeUp,
    .iClosingCount = static_cast<int>(std::size(kWakeUp)),
    .pOpening = kAfterRaise,
    .iOpeningCount = static_cast<int>(std::size(kAfterRaise)),
    .iPauseLeadMs = 200,
    .pBeforeRaise = kBeforeRaise,
    .iBeforeRaiseCount = static_cast<int>(std::size(kBeforeRaise))};

// ---- The family ----------------------------------------------------------------------

// The main board whose line lengths are shorter.
inline constexpr int kFastBoard = 5;

inline constexpr StandbyFamily kFamily = {
    .pszName = "840",
    .startup = kStartup,
    .afterStartup = {},
    .uBeforeStartupMs = 0,
    .bStartupOnModeChange = false,
    .modeCommon = kCommon,
    // No 3x3 mode: hardware bin 3 is the full read-out binned in software.
    .aModes = {{.table = kFullSize, .iPkg = 465, .iPkgFast = 275, .iSkipLines = 61, .iBlankLines = 74,
                .iSkipColumns = 4, .bAdcFull = true},
               {.table = kFull12Bit, .iPkg = 360, .iPkgFast = 207, .iSkipLines = 61, .iBlankLines = 74,
                .iSkipColumns = 4, .bAdcFull = false},
               {.table = kBin2, .iPkg = 240, .iPkgFast = 138, .iSkipLines = 43, .iBlankLines = 74,
                .iSkipColumns = 4, .bAdcFull = false},
               {}},
    .bSensorBin3 = false,
    .bBin3AsFullReadout = true,
    .iLoadBlankLines = 74, .iLoadSkipLines = 61, .iLoadSkipColumns = 4,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 380000, .iUsb2Rate = 43272, .iFpgaFullRate = 400000,
    // Bit 0 of 0x00 is set in standby (5) and clear while operating (4) or
    // waiting in a long exposure (6); frames come only while it operates.
    .power = {.usReg = 0x000, .ucStandbyBit = 0x01, .wake = kStreamOn, .sleep = kStreamOff, .iAwakeValue = 4},
    // Row count (rows + 14) / 2 while the sensor bins, else rows / 2.
    .window = {.usEnableReg = 0x003, .usRowsReg = 0x024, .iRowsDivisor = 2, .iRowsAdd = 0, .iRowsExtraBin3 = 14,
               .usStartRowReg = 0x022, .iRowOffset = 59, .iRowOffsetBin3 = 61, .iStartXAlign = 4,
               .iStartYAlign = 2, .iStartYAlignBin24 = 2, .iStartYAlignBin3 = 2, .bFpgaCropsBinned = true,
               .bFpgaCropsAlways = true, .bRowOffsetAllBinned = true, .bHblkBySensorBin = true, .iMinRows = 4,
               .iMinRowsBinned = 6},
    .shutter = {.iLongExtraUs = 10000, .iLongAddend = 6, .iLongStart = 6, .iMargin = 6, .iFloor = 6,
                .usStartReg = 0x005, .iHalveAbove = 0, .iHalvedFloor = 3, .bHalvedWhenBinned = true,
                .bLogWritten = true},
    // The conversion gain is the one band register: 0 below 14 dB, 1 from there.
    .gain = {.iBandFrom = 140, .iBandUnits = 140, .iDigitalFrom = 440, .iDigitalStep = 60,
             .usCodeRegA = 0x03D, .usCodeRegB = 0x03F, .usDigitalReg = 0x055,
             .ausBandRegs = {0x5E1}, .iBandRegs = 1, .aiBandFrom = {0, 140}, .aaucBandValues = {{0x00}, {0x01}},
             .iBands = 2},
    .usOffsetRegA = 0x05C, .iOffsetScale = 8, .bOffsetBinnedScale = false,
    .iCoolerLowestCode = 40,
    .board = {.iFastBoard = kFastBoard, .bGps = false, .bTriggerReadout = false},
    .iLongExpLeadMs = 0,
    .iPauseLeadMs = 200,
    .iEmptyReadsReset = 6,
    .uBeforeStreamMs = 0,
    .bStatusEveryFrame = true,
    .bShortFrameDiagnostics = false,
    .bShortFrameLengths = false,
    .bReloadsGpif = false,
    .pLongExposure = &kLongExposure,
};
static_assert(CheckStandbyFamily(kFamily));

// ---- The edition ----------------------------------------------------------------------

inline constexpr CameraRecord kCommonEdition = [] {
    CameraRecord e = standby::kEditionBase;
    e.iMaxWidth = 6072;
    e.iMaxHeight = 4042;
    e.dPixelSize = 5.94;
    e.iBitDepth = 14;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 6.2f;
    e.iGainMax = 620;
    e.iGainDefault = 200;
    e.iAutoGainMax = 310;
    e.iOffsetMax = 120;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iLowGain = 0;
    e.iUnityGain = 158;
    e.iHighGain = 300;
    e.iOffsetLowGain = 5;
    e.iOffsetUnityGain = 5;
    e.iOffsetHighGain = 30;
    e.usPkg = 465;
    e.bCanHighSpeed = true;
    e.bCanHardwareBin = true;
    return e;
}();

inline constexpr CameraRecord kMC_Pro = EditionOf(kCommonEdition, {
    .pszClass = "CCameraS840MC_Pro", .pszName = "KPL EKR840MC Pro", .pszShortName = "EKR840MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family840

#endif // EKR_FAMILY840DATA_H
