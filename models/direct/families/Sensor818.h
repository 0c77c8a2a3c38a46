// The 818 sensor: 1280 x 960 pixels of 3.75 um, a 12-bit ADC, registers 16
// bits wide at 16-bit addresses, a PLL from a 24 MHz reference and a slow
// 24 MHz mode for long exposures. Its register vocabulary (S818_REG_*), the
// start-up table, the gain bands, the clock rules and the thermometer, for
// every camera of the sensor (the Mini and S editions and the USB 2.0
// editions).
//
// Header only and free of library dependencies.
#ifndef EKR_SENSOR818_H
#define EKR_SENSOR818_H

#include "direct/DirectFamily.h"

inline constexpr unsigned short S818_REG_ROW_START = 0x3002;   // first row: start row + 2
inline constexpr unsigned short S818_REG_COL_START = 0x3004;   // first column
inline constexpr unsigned short S818_REG_ROW_END = 0x3006;     // last row: start row + rows + 1
inline constexpr unsigned short S818_REG_COL_END = 0x3008;     // last column: start column + columns - 1
inline constexpr unsigned short S818_REG_FRAME_LINES = 0x300A; // frame length: rows + 26
inline constexpr unsigned short S818_REG_LINE_LENGTH = 0x300C; // line length, pixel clocks
inline constexpr unsigned short S818_REG_EXPOSURE = 0x3012;    // exposure, lines
inline constexpr unsigned short S818_REG_CONTROL = 0x301A;     // control word
inline constexpr unsigned short S818_REG_OFFSET = 0x301E;      // black level: offset x 16
inline constexpr unsigned short S818_REG_PIX_DIV = 0x302A;     // PLL output divider
inline constexpr unsigned short S818_REG_SYS_DIV = 0x302C;     // PLL system divider
inline constexpr unsigned short S818_REG_PRE_DIV = 0x302E;     // PLL input divider
inline constexpr unsigned short S818_REG_PLL_MULT = 0x3030;    // PLL multiplier
inline constexpr unsigned short S818_REG_GAIN_G1 = 0x3056;     // colour channel gains
inline constexpr unsigned short S818_REG_GAIN_BLUE = 0x3058;
inline constexpr unsigned short S818_REG_GAIN_RED = 0x305A;
inline constexpr unsigned short S818_REG_GAIN_G2 = 0x305C;
inline constexpr unsigned short S818_REG_GAIN_GLOBAL = 0x305E; // global gain code, 32 = x1
inline constexpr unsigned short S818_REG_GAIN_CTRL = 0x30B0;   // analog step in bits 4..5, clock mode in the high byte
inline constexpr unsigned short S818_REG_TEMP = 0x30B2;        // raw temperature
inline constexpr unsigned short S818_REG_SEQ_CTRL = 0x3088;    // sequencer load control
inline constexpr unsigned short S818_REG_SEQ_DATA = 0x3086;    // sequencer word port

namespace sensor818 {

// The start-up table (115 entries): the sensor's reset, the sequencer's 79
// words, the analog set-up, a short run to settle, then exposure, clock mode
// and the last analog values. The sequencer's word port takes its words one
// after another; of them only the first five and the last four are known
// here. The 70 between are placeholder rows that keep the table's length and
// order until the sensor's own words replace them, and are never sent; nor
// are the last four, which after the unknown words skipped would land at
// positions 5 to 8 instead of 75 to 78 (RegPortWords). The port thus gets the
// load control and the five leading words, and the sensor keeps its own
// sequencer words from the sixth on.
inline constexpr int kStartupCount = 115;
inline constexpr int kSequencerWords = 79;
inline constexpr REG_ENTRY kReset[] = {{S818_REG_CONTROL, 0x0001}, {REG_PAUSE, 100}, {S818_REG_SEQ_CTRL, 0x8000}};
inline constexpr RegTable<kSequencerWords> kSequencer = RegPortWords<kSequencerWords>(
    S818_REG_SEQ_DATA, {0x0225, 0x5050, 0x2D26, 0x0828, 0x0D17}, {0x0314, 0x0050, 0x2C2C, 0x2C2C});
inline constexpr REG_ENTRY kAnalog[] = {
    {0x309E, 0x0000}, {S818_REG_CONTROL, 0x10D8}, {0x3082, 0x0029}, {S818_REG_OFFSET, 0x0000},
    {0x3EDA, 0x0F03}, {0x3EDE, 0xC005}, {0x3ED8, 0x09EF}, {0x3EE2, 0xA46B}, {0x3EE0, 0x047D},
    {0x3EDC, 0x0070}, {0x3044, 0x0404}, {0x3EE6, 0x8303}, {0x3EE4, 0xD308}, {0x3ED6, 0x00BD},
    {0x3EE6, 0x8303}, {0x30E4, 0x6372}, {0x30E2, 0x7253}, {0x30E0, 0x5470}, {0x30E6, 0xC4CC},
    {0x30E8, 0x8050}, {S818_REG_GAIN_CTRL, 0x5300}, {0x30D4, 0xE007}, {0x30BA, 0x0008},
};
inline constexpr REG_ENTRY kSettle[] = {{S818_REG_CONTROL, 0x10DC}, {REG_PAUSE, 250}, {S818_REG_CONTROL, 0x10D8}};
inline constexpr REG_ENTRY kFinish[] = {
    {S818_REG_EXPOSURE, 0x000A}, {S818_REG_GAIN_CTRL, 0x5300}, {REG_PAUSE, 100}, {0x3064, 0x1802},
    {0x31E0, 0x0003}, {0x30B4, 0x0011}, {0x3100, 0x0000},
};
inline constexpr RegTable<kStartupCount> kStartup = RegTableJoin<kStartupCount>(
    {kReset, kSequencer, kAnalog, kSettle, kFinish});

inline constexpr DirectSensor kSensor = {
    .pszName = "818",
    .regs = {.usRowStart = S818_REG_ROW_START, .usColStart = S818_REG_COL_START, .usRowEnd = S818_REG_ROW_END,
             .usColEnd = S818_REG_COL_END, .usFrameLines = S818_REG_FRAME_LINES,
             .usLineLength = S818_REG_LINE_LENGTH, .usExposure = S818_REG_EXPOSURE, .usControl = S818_REG_CONTROL,
             .usOffset = S818_REG_OFFSET, .usPixDiv = S818_REG_PIX_DIV, .usSysDiv = S818_REG_SYS_DIV,
             .usPreDiv = S818_REG_PRE_DIV, .usPllMult = S818_REG_PLL_MULT, .usGainG1 = S818_REG_GAIN_G1,
             .usGainBlue = S818_REG_GAIN_BLUE, .usGainRed = S818_REG_GAIN_RED, .usGainG2 = S818_REG_GAIN_G2,
             .usGainGlobal = S818_REG_GAIN_GLOBAL, .usGainCtrl = S818_REG_GAIN_CTRL, .usTemp = S818_REG_TEMP},
    .startup = kStartup,
    .usCtrlStopped = 0x10D8,
    .usCtrlStreaming = 0x10DC,
    .usCtrlClockChange = 0x10DA,
    .usCtrlStreamingBit = 0x0004,
    .usCtrlSnapBit = 0x0002,
    // Four analog steps of x2; above them the digital code grows faster on
    // the mono sensor (x7.75 at 100), while the colour sensor's stays at the
    // last step's slope.
    .aGain = {{0, 0x00, 2, -32, 2, -32},
              {16, 0x10, 2, 0, 2, 0},
              {32, 0x20, 2, 32, 2, 32},
              {48, 0x30, 2, 64, 2, 64},
              {64, 0x30, 4, 192, 2, 64},
              {80, 0x30, 6, 352, 2, 64}},
    .iGainMax = 100,
    .usGainCtrlNormal = 0x1300,
    .usGainCtrlSlow = 0x5300,
    .usGainCtrlKeep = 0x0FFF,
    .iWbUnity = 55,
    .iSlowClkMHz = 24,
    .iHighSpeedClkMHz = 83,
    .iOverClockMaxPerc = 30,
    .iPllPreDiv = 6,
    .iPllPixDiv = 4,
    .iPllSysDiv = 1,
    .iPllAboveMHz = 32,
    .uSlowSwitchPauseMs = 200,
    .uPllSettleMs = 10,
    .iBlankLines = 26,
    .iFrameClocksLess = 358,
    .iExposureClocksLess = 26,
    .iLineMin = 1390,
    .iLineMax = 0x2FFF,
    .uExposureMax = 0xFFFF,
    .usLongExposureValue = 0x1FFF,
    .dTempScale = 0.75,
    .dTempOffset = -280,
    .dTempMin = -50,
    .dTempMax = 70,
    .iOffsetScale = 16,
};

} // namespace sensor818

#endif // EKR_SENSOR818_H
