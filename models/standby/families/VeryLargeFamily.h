// What families 839 and 841 share: two very large 16-bit mono sensors of one
// sensor family on the standby skeleton, cooled, with the DDR frame buffer.
//
// What they do unlike 824, as data: the start-up table at every mode change
// and a short mode table, then the read-out mode and the AD bits as bit
// fields of sensor register 0x01 (read, merged, written; a failed read writes
// nothing); high speed only for 8-bit output; the FPGA told the host's USB
// type after its reset and the capture mode at every start; the bandwidth's
// floors by host, output and high speed; the shutter start 3 or 4 lines
// before the frame's end; the FPGA status read after every frame; a long
// exposure of its own: the trigger signal (839: 50 ms after the
// synchronisation), 1 ms ticks, and at fixed times after the signal the
// sensor's low-power register set, the line-sync stop and the FPGA's low
// power, undone in reverse order before the signal falls.
//
// The window is the family template's (VeryLargeCamera.h): the sensor's start
// column stops at a cap and the FPGA skips the rest of the start.
//
// Header only and free of library dependencies.
#ifndef EKR_VERYLARGEFAMILY_H
#define EKR_VERYLARGEFAMILY_H

#include <algorithm>

#include "common/CaptureEngine.h"
#include "common/EditionOf.h"
#include "standby/families/StandbyEditions.h"
#include "standby/StandbyFamily.h"

namespace veryLarge {

// ---- The window --------------------------------------------------------------------------

struct Window {
    int iCapUnits;        // the sensor's start column stops here, in 16-column units
    // The sensor's horizontal size: 0, the region's columns, the columns the
    // FPGA skips and 160; else it reaches from the start to this unit.
    int iSizeEndUnits;
    int iRowOffset, iRowOffsetBin3;                // added to the start row (sensor 3x3 bin: the second)
    int iRowsAdd, iRowsAddBinned, iRowsAddBin3;    // added to the row count: unbinned, sensor 2x2, sensor 3x3
    bool bSizeWithRegion;  // the region's programming writes the horizontal size too
    // Sensor 3x3 bin: the rows end by this sensor row (0: the sensor's
    // height); at iBin3FullRows rows the FPGA skips iBin3FullSkip lines and
    // the read-out takes row iBin3RepairRow from the row above.
    int iBin3LastRow;
    int iBin3FullRows, iBin3FullSkip, iBin3RepairRow;
};

struct WindowInput {
    int iStartX, iStartY;      // the stored start (sensor pixels, within the sensor)
    bool bBinned;              // the sensor bins (hardware bin at bins 2 to 4)
    int iBin, iWidth, iHeight, iMaxWidth;
    int iSkipColumns, iSkipLines;
};

struct WindowRegisters {
    int iHblk;                 // the FPGA's column skip
    int iStartUnits;           // the sensor's start column, 16-column units
    int iColumns;              // the sensor's horizontal size
    int iStartRow;             // the sensor's start row
    int iVblk;                 // the FPGA's line skip
    int iRows;                 // the sensor's row count
    unsigned char ucRowMode;   // register 0x187
    int iStoredStartY;         // the start row the camera reports
};

// The registers of a window. The start comes from the stored (clamped)
// start, so a start past the edge programs the region that fits.
constexpr WindowRegisters WindowLaw(const Window& w, const WindowInput& in)
{
    const bool bin3 = in.bBinned && in.iBin == 3;
    const int factor = in.bBinned ? (in.iBin == 4 ? 2 : 1) : in.iBin;
    const int rows = factor * in.iHeight, columns = factor * in.iWidth;
    WindowRegisters r{};
    int startY = in.iStartY;
    if (bin3 && w.iBin3LastRow > 0 && startY + 3 * in.iHeight > w.iBin3LastRow) {
        // Rounded down to 6 rows as the sensor counts them: 6 rows short of
        // the end (the full height) gives -10.
        startY = static_cast<int>(static_cast<unsigned int>(w.iBin3LastRow - 3 * in.iHeight) / 6 * 6);
    }
    r.iStoredStartY = std::max(startY, 0);
    r.iStartRow = startY + (bin3 ? w.iRowOffsetBin3 : w.iRowOffset);
    r.iVblk = bin3 && in.iHeight == w.iBin3FullRows ? w.iBin3FullSkip : in.iSkipLines;
    r.iRows = rows + (!in.bBinned ? w.iRowsAdd : bin3 ? w.iRowsAddBin3 : w.iRowsAddBinned);
    r.ucRowMode = in.bBinned ? 0x00 : 0x04;
    if (in.bBinned) {
        // The sensor reads whole binned lines from column 0; the FPGA skips to the region.
        const int s = bin3 ? 3 : 2;
        const int binnedWidth = in.iMaxWidth / s;
        const int m = in.iBin == 4 ? 2 : 1;
        int xs = in.iStartX / s;
        if (xs + m * in.iWidth > binnedWidth)
            xs = binnedWidth - m * in.iWidth;
        r.iHblk = xs + in.iSkipColumns;
        r.iStartUnits = 0;
        r.iColumns = binnedWidth / 4 * 4 + 160;
    } else {
        const int units = std::min(in.iStartX / 16, w.iCapUnits);
        const int skipped = in.iStartX - units * 16;
        r.iHblk = skipped + in.iSkipColumns;
        r.iStartUnits = units;
        r.iColumns = w.iSizeEndUnits > 0 ? (w.iSizeEndUnits - units) * 16 : columns + skipped + 160;
    }
    return r;
}

// ---- Shared tables -------------------------------------------------------------------------

// The sensor's low-power register set during a long exposure, and back
// (0x501 only where the family has it: the entries are dropped otherwise).
inline constexpr REG_ENTRY kLowPowerOn[] = {
    {0x43E, 0x01}, {0x443, 0x01}, {0x52E, 0x01}, {0x505, 0x10}, {0x501, 0x00}, {0x506, 0x00},
    {0x522, 0x30}, {0x525, 0x03}, {0x528, 0x03}, {0x52B, 0x03}, {0x45C, 0x03}, {0x19E, 0x05}};
inline constexpr REG_ENTRY kLowPowerOff[] = {
    {0x19E, 0x01}, {0x522, 0x00}, {0x525, 0x00}, {0x528, 0x00}, {0x52B, 0x00}, {0x45C, 0x00},
    {0x43E, 0x03}, {0x443, 0x03}, {0x52E, 0x00}, {0x505, 0x00}, {0x501, 0x08}, {0x506, 0xFF}};

// A table without the entries of one register.
template <int N>
constexpr RegTable<N - 1> Without(const REG_ENTRY (&table)[N], unsigned short reg)
{
    RegTable<N - 1> t{};
    int k = 0;
    for (const REG_ENTRY& e : table)
        if (e.reg != reg && k < N - 1)
            t.aEntries[k++] = e;
    return t;
}
inline constexpr RegTable<11> kLowPowerOnNo501 = Without(kLowPowerOn, 0x501);
inline constexpr RegTable<11> kLowPowerOffNo501 = Without(kLowPowerOff, 0x501);

// The long exposure's closing, the same in both families: FPGA low power
// off, 10 ms, the sensor's set back, 20 ms, the line-sync stop off (the
// engine then lowers the trigger signal).
inline constexpr LongExposureAction kClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 10},
    {-1, LongExposureAction::Hook, kStandbyLowPowerSetOff},
    {-1, LongExposureAction::PauseMs, 20},
    {-1, LongExposureAction::XhsStop, 0},
};

// The low-power steps at ms after the trigger signal (strictly above).
struct LowPowerTimes {
    LongExposureAction a[3];
};
constexpr LowPowerTimes StepsAt(int lowPowerSetMs, int xhsStopMs, int fpgaLowPowerMs)
{
    return {{{lowPowerSetMs, LongExposureAction::Hook, kStandbyLowPowerSetOn},
             {xhsStopMs, LongExposureAction::XhsStop, 1},
             {fpgaLowPowerMs, LongExposureAction::LowPower, 1}}};
}

// Every long exposure waits in 1 ms ticks keyed by the time since the
// trigger signal rose, without a lead, the FPGA status read every second.
constexpr LongExposureTimeline TimelineOf(unsigned int raisePauseMs, const LowPowerTimes& steps)
{
    return {.uRaisePauseMs = raisePauseMs,
            .ullPolledAboveUs = 999,
            .uTickMs = 1,
            .iLeadMs = 0,
            .iPresencePasses = 1000,
            .pTicks = steps.a,
            .iTickCount = 3,
            .pClosing = kClosing,
            .iClosingCount = 5,
            .bElapsedTicks = true};
}

// ---- The family values both share ------------------------------------------------------

// Bandwidth floors [USB 3][16-bit][high speed].
using BandwidthFloors = unsigned char[2][2][2];

inline constexpr StandbyFamily kFamilyBase = [] {
    StandbyFamily f{};
    f.iSensorClkKHz = 20000;
    f.iUsb3Rate = 390000;
    f.iUsb2Rate = 43272;
    f.iFpgaFullRate = 400000;
    f.bHighSpeed8BitOnly = true;
    f.power = {.usReg = 0x000, .ucStandbyBit = 0x01, .ucWakeupBit = 0x04, .uWakePauseMs = 10,
               .usStreamReg = 0x19E, .ucStreamOn = 1, .ucStreamOff = 5, .bNoWriteOnFailedRead = true};
    // The start column in 16-column units, rows in 2s (sensor 2x2: 4s, 3x3: 6s).
    f.window = {.iStartXAlign = 16, .iStartYAlign = 2, .iStartYAlignBin24 = 4, .iStartYAlignBin3 = 6};
    f.shutter = {.iLongExtraUs = 10000, .iLongAddend = 0, .iLongStart = 20, .iMargin = 3, .iFloor = 3,
                 .usStartReg = 0x016, .iHalveAbove = 5, .iHalvedFloor = 3};
    f.gain = {.iBandFrom = 100, .iBandUnits = 100, .iDigitalFrom = 460, .iDigitalStep = 60,
              .usCodeRegA = 0x02E, .usCodeRegB = 0x030, .usDigitalReg = 0x03E,
              .ausBandRegs = {0x02D, 0x04D, 0x3A2, 0x3A3, 0x3A4, 0x3A5, 0x3A6}, .iBandRegs = 7,
              .iBands = 5};
    f.usOffsetRegA = 0x040;
    f.usOffsetRegB = 0x042;
    f.iCoolerLowestCode = 40;
    f.board = {.iFastBoard = kNoFastBoard, .bGps = false, .bTriggerReadout = true, .bTriggerSyncOut = false};
    // Bin 2: the binned column is 8 pixels left of the full-resolution one.
    f.aBinOffsets[0] = {2, 0, -8, 0};
    f.aBinOffsets[1] = {2, 1, -8, 0};
    f.iBinOffsets = 2;
    f.iLongExpLeadMs = 0;
    f.bStatusEveryFrame = true;
    // A short frame reads no diagnostics; used-up re-sends read no GPIF state.
    f.bShortFrameDiagnostics = false;
    f.bReloadsGpif = false;
    f.usModeReg = 0x001;
    f.bTellUsbHost = true;
    f.bTellCaptureMode = true;
    f.bPlainLongModeLog = true;
    return f;
}();

// The gain bands from aiBandFrom: 0x2D, 0x4D, 0x3A2 to 0x3A6.
constexpr void SetGainBands(StandbyFamily& f, const int (&from)[5], const unsigned char (&reg2D)[5])
{
    constexpr unsigned char k4D[5] = {0x08, 0x0A, 0x08, 0x0A, 0x0C};
    for (int i = 0; i < 5; i++) {
        f.gain.aiBandFrom[i] = from[i];
        const bool top = i == 4;
        const unsigned char high = top ? 0x2D : 0x11;
        const unsigned char values[7] = {reg2D[i], k4D[i], 0x07, 0x11, static_cast<unsigned char>(top ? 0x23 : 0x11),
                                         high, high};
        for (int k = 0; k < 7; k++)
            f.gain.aaucBandValues[i][k] = values[k];
    }
}

constexpr void SetFloors(StandbyFamily& f, const BandwidthFloors& floors)
{
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int c = 0; c < 2; c++)
                f.aaaucBandwidthFloor[a][b][c] = floors[a][b][c];
}

// The edition values both share (names and geometry come with each family).
inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = standby::kEditionBase;
    e.dPixelSize = 3.76;
    e.iBitDepth = 16;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 0.253f;
    e.iGainMax = 600;
    e.iGainDefault = 200;
    e.iAutoGainMax = 300;
    e.iOffsetMax = 200;
    e.iOffsetDefault = 1;
    e.iLowGain = 0;
    e.iUnityGain = 100;
    e.iHighGain = 300;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 20;
    e.usPkg = 1715;
    return e;
}();

} // namespace veryLarge

#endif // EKR_VERYLARGEFAMILY_H
