// Family 819: a 1936 x 1216 sensor of 8-bit registers at 16-bit addresses
// behind an FPGA board, in seven editions (mono and colour, plain, cooled,
// cooled with the DDR frame buffer, and a USB 2.0 "Mini"), on two
// generations of the board told apart by the controller's firmware byte:
//   - old board (firmware 17 or lower): the sensor makes its own line and
//     frame timing (line and frame length in sensor registers), the FPGA takes
//     whole bytes (register 0x01 is its output format, no update hold), the
//     sensor clock is 74250 kHz and 13920 kHz during a long exposure;
//   - new board (18 or higher): the FPGA is the timing master and is
//     programmed through the controller's FPGA operations; the sensor clock
//     is 37125 kHz (20000 kHz in the Mini and the frame-buffer editions).
// The board is read at every call that depends on it, never cached.
//
// What the editions change is data (Edition819Rules): the clock of the new
// board, the shortest lines, whether the ADC register sets are written, the
// FPGA's bandwidth gap, whether long exposures keep the line length, the
// wait mode below the threshold and the start-up writes after the table.
// Which rules an edition runs follows from its record (frame buffer: the
// Pro rules; a USB 2.0 camera: the Mini's; else the plain ones).
//
// The laws of the family (line length of the bandwidth, frame time, frame
// length and shutter line, the old board's line ladder, the longest
// exposure the old board can time, the extra sleep of the new board's long
// exposure) are pure functions here; their floating-point steps are those
// of the boards (single precision), checked also in the 32-bit build
// (tests/laws/Family819LawsTest.cpp).
//
// Header only and free of library dependencies: the library's classes
// (Family819.cpp) and the simulator's cameras (sim/Sim819.cpp) read the same
// records.
#ifndef EKR_FAMILY819DATA_H
#define EKR_FAMILY819DATA_H

#include <algorithm>

#include "common/EditionOf.h"
#include "common/FamilyEditions.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family819 {

// ---- Boards -------------------------------------------------------------------

// The firmware byte from which the board is the new one.
inline constexpr unsigned char kNewBoardFirmware = 18;
constexpr bool IsNewBoard(unsigned char firmware)
{
    return firmware >= kNewBoardFirmware;
}

inline constexpr int kOldClockKHz = 74250;     // old board, normal
inline constexpr int kOldLongClockKHz = 13920; // old board, long exposure
inline constexpr int kNewClockKHz = 37125;     // new board, plain and cooled editions
inline constexpr int kNewSlowClockKHz = 20000; // new board, Mini and frame-buffer editions

// ---- Sensor registers ---------------------------------------------------------

inline constexpr unsigned short kStream = 0x0200;    // 1 off, 0 on
inline constexpr unsigned short kHold = 0x20C;       // register hold
inline constexpr unsigned short kOldStream = 0x212;  // old board: 0 on, 1 off; new board: 1
inline constexpr unsigned short kVmax = 0x217;       // frame length, 16 bit
inline constexpr unsigned short kHmax = 0x21A;       // line length, 16 bit
inline constexpr unsigned short kClockA = 0x221;
inline constexpr unsigned short kClockB = 0x292;
inline constexpr unsigned short kClockC = 0x0294;
inline constexpr unsigned short kLongFrame = 0x22A;  // 1: the long-frame values below hold
inline constexpr unsigned short kStartDelay = 0x22E; // old board: 10 once streaming; new board: 0
inline constexpr unsigned short kPreU1 = 0x244;      // 24 bit each: PreU, PreE, PreU, PreE
inline constexpr unsigned short kPreE1 = 0x247;
inline constexpr unsigned short kPreU2 = 0x24A;
inline constexpr unsigned short kPreE2 = 0x24D;
inline constexpr unsigned short kPreEnable = 0x25C;
inline constexpr unsigned short kSsh1 = 0x29A;       // shutter line, 16 bit
inline constexpr unsigned short kStartColumn = 0x301;
inline constexpr unsigned short kStartRow = 0x303;
inline constexpr unsigned short kColumns = 0x305;
inline constexpr unsigned short kRows = 0x307;
inline constexpr unsigned short kGain = 0x404;
inline constexpr unsigned short kBlackLevel = 0x458;

// Clock settings: the normal clocks and the old board's long-exposure clock.
inline constexpr unsigned char kClockNormal = 0x20;
inline constexpr unsigned char kClockLong = 0x05;

// Old-board FPGA registers written as whole bytes.
inline constexpr unsigned short kOldFpgaOutput = 0x01; // 0 10-bit, 1 12-bit 8-bit out, 0x11 12-bit 16-bit out
inline constexpr unsigned short kOldFpgaFormat = 0x0A; // 1 16-bit out, 0 8-bit out
inline constexpr unsigned short kOldFpgaHblk = 0x02;
inline constexpr unsigned short kOldFpgaWidth = 0x04;
inline constexpr unsigned short kOldFpgaVblk = 0x06;
inline constexpr unsigned short kOldFpgaHeight = 0x08;
inline constexpr unsigned short kOldFpgaGain = 0x0C; // 0x0C..0x0F, 0x80 unity

// ---- Frame and timing constants -----------------------------------------------

inline constexpr int kBlankLines = 38;          // frame length = rows + this
inline constexpr int kFrameTimeLines = 37;      // the bandwidth's frame time counts rows + this
inline constexpr float kConstantUs = 13.73f;    // fixed overhead per frame, single precision
inline constexpr int kSsh1Min = 10;
inline constexpr int kFpgaVblk = 11;            // the FPGA skips the sensor's first lines
inline constexpr unsigned long long kOldLongExpUs = 400000;
inline constexpr unsigned long long kNewLongExpUs = 4000000;
inline constexpr int kNewLongLine = 5376;
inline constexpr long long kOldVmaxMax = 0xFFFF;
inline constexpr long long kNewVmaxMax = 0xFFFFFF;
inline constexpr unsigned long long kLongFrameMarginUs = 100000; // long-frame values beyond this
inline constexpr long long kPreEMax = 0xFFFFF;
inline constexpr int kPreEBelowVmax = 18;
inline constexpr int kUsb3Rate = 385000; // bytes per ms at 100 %
inline constexpr int kUsb2Rate = 43272;

// ---- Tables ---------------------------------------------------------------------

// The start-up table (31 rows, the pause included), the same in every edition.
inline constexpr REG_ENTRY kRegList[] = {
    {0x0200, 0x01}, {REG_PAUSE, 20}, {0x228, 0x30}, {0x292, 0x20}, {0x293, 0x00}, {0x0294, 0x20},
    {0x295, 0x00},  {0x2A0, 0xA4},   {0x2A5, 0x08}, {0x2BC, 0x10}, {0x2BE, 0x45}, {0x2BF, 0x20},
    {0x2C0, 0x02},  {0x2D7, 0x00},   {0x412, 0x20}, {0x413, 0x20}, {0x41A, 0x08}, {0x567, 0x04},
    {0x568, 0x11},  {0x56C, 0x05},   {0x573, 0x0C}, {0x575, 0x0F}, {0x58F, 0x7C}, {0x7B7, 0x04},
    {0x7C5, 0x85},  {0x7D5, 0x5A},   {0x825, 0x10}, {0x82B, 0xE0}, {0x82C, 0x0A}, {0x830, 0xAF},
    {0x831, 0x10},
};
static_assert(sizeof kRegList / sizeof kRegList[0] == 31);

// After the table: the plain and frame-buffer editions, and the Mini's own set.
inline constexpr REG_ENTRY kAfterRegList[] = {{0x21C, 0x00}, {0x214, 0x00}, {0x300, 0x03}, {0x213, 0x00}};
inline constexpr REG_ENTRY kMiniAfterRegList[] = {
    {0x2A9, 0x30}, {0x2C2, 0xA0}, {0x205, 0x20}, {0x21C, 0x41}, {0x214, 0x01}, {0x300, 0x03},
    {0x56A, 0x21}, {0x586, 0x68}, {0x587, 0x10}, {0x5A8, 0x31}, {0x62A, 0x90}, {0x62B, 0x51},
    {0x62C, 0xC9}, {0x64C, 0xA0}, {0x652, 0x90}, {0x655, 0xB0}, {0x7B1, 0x26}, {0x213, 0x00},
};

// The ADC register sets: the 12-bit mode and the 10-bit (high-speed, 8-bit
// output) mode, the same registers in the same order.
inline constexpr REG_ENTRY kAdc12[] = {
    {0x21C, 0x11}, {0x214, 0x01}, {0x2BC, 0x10}, {0x2BF, 0x20}, {0x2C0, 0x02}, {0x2C6, 0x03},
    {0x2D2, 0x0F}, {0x412, 0x20}, {0x413, 0x20}, {0x41A, 0x08}, {0x568, 0x11}, {0x575, 0x0F},
};
inline constexpr REG_ENTRY kAdc10[] = {
    {0x21C, 0x10}, {0x214, 0x00}, {0x2BC, 0x30}, {0x2BF, 0x40}, {0x2C0, 0x01}, {0x2C6, 0x01},
    {0x2D2, 0x05}, {0x412, 0x40}, {0x413, 0x40}, {0x41A, 0x0F}, {0x568, 0x22}, {0x575, 0x0B},
};

// ---- What the editions change ---------------------------------------------------

// The shortest line (sensor clocks) of the 12-bit and the 10-bit mode.
struct ShortestLines {
    int i12, i10;
};

struct Edition819Rules {
    int iNewClockKHz;         // sensor clock on the new board
    ShortestLines oldBoard;   // shortest lines on the old board
    ShortestLines newBoard;   // and on the new board
    bool bAdcSets;            // the output width chooses an ADC register set (else: FPGA width only)
    bool bFpgaBandwidth;      // the new board's FPGA gets the bandwidth gap
    bool bLongKeepsLine;      // a long exposure on the new board keeps the line length, and the
                              // exposure setter keeps the frame time of the bandwidth
    bool bWaitModeBelowLong;  // the FPGA's wait mode on after every exposure below the threshold
    RegList afterRegList;     // start-up writes after the table
};

inline constexpr Edition819Rules kPlainRules = {
    .iNewClockKHz = kNewClockKHz,
    .oldBoard = {0x1CE, 0x168},
    .newBoard = {0xE6, 0xB6},
    .bAdcSets = true,
    .bFpgaBandwidth = false,
    .bLongKeepsLine = false,
    .bWaitModeBelowLong = false,
    .afterRegList = kAfterRegList,
};
inline constexpr Edition819Rules kProRules = {
    .iNewClockKHz = kNewSlowClockKHz,
    .oldBoard = {0x7D, 0x64},
    .newBoard = {0x7D, 0x64},
    .bAdcSets = true,
    .bFpgaBandwidth = true,
    .bLongKeepsLine = true,
    .bWaitModeBelowLong = false,
    .afterRegList = kAfterRegList,
};
// The Mini's shortest line is 780 in every mode.
inline constexpr Edition819Rules kMiniRules = {
    .iNewClockKHz = kNewSlowClockKHz,
    .oldBoard = {780, 780},
    .newBoard = {780, 780},
    .bAdcSets = false,
    .bFpgaBandwidth = false,
    .bLongKeepsLine = false,
    .bWaitModeBelowLong = true,
    .afterRegList = kMiniAfterRegList,
};

// The rules of an edition: the frame buffer makes a Pro, a USB 2.0 camera
// the Mini.
constexpr const Edition819Rules& RulesOf(const CameraRecord& e)
{
    if (e.bFrameBuffer)
        return kProRules;
    return e.bUSB3Camera ? kPlainRules : kMiniRules;
}

// ---- Laws -----------------------------------------------------------------------

// The normal sensor clock of a board.
constexpr int NormalClock(const Edition819Rules& r, bool newBoard)
{
    return newBoard ? r.iNewClockKHz : kOldClockKHz;
}

// The shortest line of the output mode (10-bit: high speed with 8-bit output).
constexpr int ShortestLine(const Edition819Rules& r, bool newBoard, bool tenBit)
{
    const ShortestLines& s = newBoard ? r.newBoard : r.oldBoard;
    return tenBit ? s.i10 : s.i12;
}

// The long-exposure threshold of a board, us.
constexpr unsigned long long LongExposureFrom(bool newBoard)
{
    return newBoard ? kNewLongExpUs : kOldLongExpUs;
}

// The old board's line length of a long exposure, by the exposure.
constexpr int OldLongLine(unsigned long long us)
{
    if (us < 9000000)
        return 2048;
    if (us < 18000000)
        return 4096;
    if (us < 36000000)
        return 8192;
    if (us < 72000000)
        return 0x4000;
    if (us < 144000000)
        return 0x8000;
    return 0xFFFF;
}

// The longest exposure the old board's sensor can time: 0xFFFF lines of
// 0xFFFF clocks at the long-exposure clock (about 308 s).
inline constexpr unsigned long long kOldLongestUs =
    0xFFFFULL * 0xFFFFULL * 1000ULL / static_cast<unsigned long long>(kOldLongClockKHz);

// The exposure an edition takes: a value with a non-zero high word is the
// edition's limit, else clamped to 32..limit; the old board takes no more
// than it can time.
constexpr unsigned long long AcceptedExposure(unsigned long long us, unsigned long long minUs, unsigned long long limitUs,
                                              bool newBoard)
{
    unsigned long long t = (us >> 32) != 0 ? limitUs : std::min(std::max(us, minUs), limitUs);
    if (!newBoard)
        t = std::min(t, kOldLongestUs);
    return t;
}

// Line time, us, in single precision.
inline float LineUs(int pkg, int clockKHz)
{
    return static_cast<float>(pkg) * 1000.0f / static_cast<float>(std::max(clockKHz, 1));
}

// The line length the USB budget allows for a frame of rows x columns
// without the frame buffer: f1h, the time per line, us, and the line in
// clocks (at least the shortest, stretched by 100 / percent, at most 0xFFFF).
struct BandwidthLine {
    float fF1hUs;
    int iPkg;
};

inline BandwidthLine LineForBandwidth(int maxDataSize, bool out16, long long rows, long long columns, int clockKHz,
                                      int shortest, int percent)
{
    const double framesPerSecond =
        static_cast<double>(maxDataSize) * 1000.0 / (out16 ? 2 : 1) / static_cast<double>(rows) / static_cast<double>(columns);
    const double f1h = 1000000.0 / framesPerSecond / static_cast<double>(rows + kBlankLines);
    long long pkg = static_cast<long long>(static_cast<float>(f1h * clockKHz / 1000.0));
    pkg = std::max(pkg, static_cast<long long>(shortest));
    pkg = pkg * 100 / std::max(percent, 1);
    return {static_cast<float>(f1h), static_cast<int>(std::min(pkg, 0xFFFFLL))};
}

// The FPGA's output percent with the frame buffer: percent x rate / 400000.
inline float FpgaPercent(int percent, int rate)
{
    return static_cast<float>(percent) * static_cast<float>(rate) / 400000.0f;
}

// The frame time of the exposure setter: (rows + 38) lines and the constant term.
inline int ExposureFrameTimeUs(float lineUs, long long rows)
{
    return static_cast<int>(lineUs * static_cast<float>(rows + kBlankLines) + kConstantUs);
}

// Frame length V and shutter line S of an exposure t (us) for a window of
// `rows` rows and a frame time.
struct Shutter {
    long long llVmax;
    long long llSsh1;
};

inline Shutter ShutterOf(unsigned long long t, long long rows, float lineUs, int frameTimeUs, bool newBoard)
{
    const long long n = static_cast<long long>((static_cast<float>(t) - kConstantUs) / lineUs);
    Shutter s{};
    if (t > static_cast<unsigned long long>(std::max(frameTimeUs, 0))) {
        s.llVmax = n + kSsh1Min;
        s.llSsh1 = kSsh1Min;
    } else {
        s.llVmax = rows + kBlankLines;
        s.llSsh1 = n == 0 ? rows + kBlankLines - 1 : s.llVmax - n;
        s.llSsh1 = std::max(s.llSsh1, static_cast<long long>(kSsh1Min));
    }
    s.llVmax = std::min(s.llVmax, newBoard ? kNewVmaxMax : kOldVmaxMax);
    return s;
}

// The extra sleep after a long exposure's host wait on the new board, ms.
constexpr unsigned int ExtraSleepMs(unsigned long long us)
{
    if (us <= 1000999)
        return 0;
    if (us <= 29999999)
        return 200;
    if (us <= 99999999)
        return 400;
    if (us <= 199999999)
        return 800;
    return 1000;
}

// ---- The layer's record ---------------------------------------------------------

// The capture rules: the older FPGA cameras', a short read's length logged
// twice, and the frame after a long exposure waited for 2 s or one frame
// period, whichever is longer.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kOlderFpgaCaptureProfile;
    p.bShortLengthTwice = true;
    p.uLongExposureFrameWaitMs = 2000;
    p.bLongWaitFollowsFrame = true;
    return p;
}();

// The code step of the new board's long exposure: the extra sleep before
// the trigger signal falls.
inline constexpr int kStepExtraSleep = 819;
inline constexpr LongExposureAction kNewBoardClosing[] = {{-1, LongExposureAction::Hook, kStepExtraSleep}};

// The new board's long exposure: the trigger signal held through a wait in
// 100 ms polls of the clock, then the extra sleep. (The old board's sensor
// times the exposure itself: the family's class waits for it.)
inline constexpr LongExposureTimeline kLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 100,
    .iLeadMs = 0,
    .iPresencePasses = 10, // once a second
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = kNewBoardClosing,
    .iClosingCount = 1,
};

// The layer's record: the registers its shared setters use (start position,
// gain, offset under the family's hold), the link, the capture rules. The
// family's class programs modes, clocks, window, timing and streaming itself.
inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "819",
    .startup = kRegList,
    .afterStartup = RegList(),
    .afterClock = RegList(),
    .aModes = {
        // OF_MODE_NORMAL: the 12-bit mode (old board's values)
        {.iClockKHz = kOldClockKHz, .iPkgMin = 0x1CE, .iHblk = 0, .iVblk = kFpgaVblk, .iOutputFormat = 0,
         .iFpgaFormat8 = 1},
        // OF_MODE_HIGH_SPEED: the 10-bit mode
        {.iClockKHz = kOldClockKHz, .iPkgMin = 0x168, .iHblk = 0, .iVblk = kFpgaVblk, .iOutputFormat = 0,
         .iFpgaFormat8 = 0},
        {},
    },
    .regs = {.usStandby = kStream,
             .usHold = kHold,
             .usPrecision = kOfNoRegister,
             .usReadoutMode = kOfNoRegister,
             .usSpeed = kOfNoRegister,
             .usOffset = kBlackLevel,
             .usGain = kGain,
             .usSsh1 = kSsh1,
             .usStartRow = kStartRow,
             .usRows = kRows,
             .usStartColumn = kStartColumn,
             .usColumns = kColumns,
             .usOutputFormat = kOfNoRegister},
    // 16 bit under the hold, no conversion-gain switch.
    .gain = {.iDivisor = 1, .bTwoBytes = true, .bUnderHold = true},
    .iUsb3Rate = kUsb3Rate,
    .iUsb2Rate = kUsb2Rate,
    .iLineExtraLines = kBlankLines,
    .iFrameExtraLines = kFrameTimeLines,
    .iVmaxExtraLines = kBlankLines,
    .iSsh1Min = kSsh1Min,
    .fConstantUs = kConstantUs,
    .ullLongExpUs = kOldLongExpUs,
    .capture = kCapture,
    .longExposure = kLongExposure,
};
static_assert(CheckOlderFpgaFamily(kFamily));

// ---- Editions -------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.iMaxWidth = 1936;
    r.iMaxHeight = 1216;
    r.dPixelSize = 5.86;
    SetRecordBins(r, {1, 2});
    r.fElecPerADU = 7.92f;
    r.iBayerPattern = 0; // RGGB in the colour editions
    r.iGainMax = 400;
    r.iGainDefault = 0xC8;
    r.iAutoGainMax = 0xC8;
    r.iExpMax = 300000000;
    r.iOffsetMax = 240;
    r.iOffsetDefault = 1;
    r.iFPSPercUSB3Default = 80;
    r.iWBRDefault = 60;
    r.iWBBDefault = 99;
    r.iLowGain = 0;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 179;
    r.iOffsetUnityGain = 27;
    r.iHighGain = 240;
    r.iOffsetHighGain = 90;
    r.usPkg = 1440;
    r.bCtrlHardwareBin = false; // the sensor does not bin
    return r;
}();

// Mono editions report the GRBG layout.
constexpr CameraRecord Mono(CameraRecord r)
{
    r.iBayerPattern = 2;
    return r;
}
// Editions that expose up to 2000 s.
constexpr CameraRecord Long2000(CameraRecord r)
{
    r.iExpMax = 2000000000;
    return r;
}
// The frame-buffer editions: line 780 at construction.
constexpr CameraRecord Pro(CameraRecord r)
{
    r.usPkg = 780;
    return Long2000(r);
}
// The Mini: a USB 2.0 camera without the high-speed mode, line 780.
constexpr CameraRecord Mini(CameraRecord r)
{
    r.bUSB3Camera = false;
    r.bCtrlHighSpeed = false;
    r.usPkg = 780;
    return Mono(Long2000(r));
}

inline constexpr CameraRecord kMM = Mono(EditionOf(kCommon, {
    .pszClass = "CCameraS819MM", .pszName = "KPL EKR819MM", .pszShortName = "EKR819MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false}));
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS819MC", .pszName = "KPL EKR819MC", .pszShortName = "EKR819MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_C = Mono(Long2000(EditionOf(kCommon, {
    .pszClass = "CCameraS819MM_C", .pszName = "KPL EKR819MM-Cool", .pszShortName = "EKR819MM-C",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = false})));
inline constexpr CameraRecord kMC_C = Long2000(EditionOf(kCommon, {
    .pszClass = "CCameraS819MC_C", .pszName = "KPL EKR819MC-Cool", .pszShortName = "EKR819MC-C",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = false}));
inline constexpr CameraRecord kMM_Pro = Mono(Pro(EditionOf(kCommon, {
    .pszClass = "CCameraS819MM_Pro", .pszName = "KPL EKR819MM-Pro", .pszShortName = "EKR819MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = true, .bFrameBuffer = true})));
inline constexpr CameraRecord kMC_Pro = Pro(EditionOf(kCommon, {
    .pszClass = "CCameraS819MC_Pro", .pszName = "KPL EKR819MC-Pro", .pszShortName = "EKR819MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true}));
inline constexpr CameraRecord kMM_Mini = Mini(EditionOf(kCommon, {
    .pszClass = "CCameraS819MM_Mini", .pszName = "KPL EKR819MM Mini", .pszShortName = "EKR819MM Mini",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false}));

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_C, &kMC_C, &kMM_Pro, &kMC_Pro, &kMM_Mini};

} // namespace family819

// The family with its editions, for look-ups by class name (the simulator
// and the record checks). Kept apart from kOlderFpgaFamilies: its classes
// are not the layer's plain scheme, and the layer's simulated cameras and
// row facts do not describe them.
inline constexpr FamilyEditions<OlderFpgaFamily> kFamily819List[] = {
    EditionsOf(family819::kFamily, family819::kEditions),
};

// The edition of a class name, null when it is none of the family's.
inline const CameraRecord* Find819Edition(const char* pszClass)
{
    return FindEditionIn(kFamily819List, pszClass);
}

#endif // EKR_FAMILY819DATA_H
