// Family 856: a monochrome USB 2.0 camera (1280 x 1024, 5.2 um) without
// FPGA whose controller firmware the library replaces when it is too old. The
// library writes the sensor's 16-bit registers through the controller and
// reads every frame whole with one synchronous bulk read
// (Usb2SyncEngine.h). Exposures up to 16383 rows and 10 s are the sensor's;
// longer ones are timed on the host with the sensor clock stopped. The
// sensor's black-level calibration runs for about 800 ms of frames after
// each gain change and is then frozen as four manual offsets.
//
// The laws are pure functions here, so the simulator and the tests read the
// same numbers. Header only and free of library dependencies.
#ifndef EKR_FAMILY856DATA_H
#define EKR_FAMILY856DATA_H

#include "common/CameraRecord.h"
#include "usb2sync/families/Usb2SyncEditions.h"

namespace family856 {

enum : unsigned short {
    kRegRowStart = 0x01,
    kRegColStart = 0x02,
    kRegRowSize = 0x03, // rows - 1
    kRegColSize = 0x04, // columns - 1
    kRegExposure = 0x09,
    kRegRestart = 0x0B,
    kRegMode = 0x1E,
    kRegGain = 0x35,
    kRegBlEE = 0x60,
    kRegBlOO = 0x61,
    kRegBlCtrl = 0x62,
    kRegBlEO = 0x63,
    kRegBlOE = 0x64,
};

inline constexpr unsigned short kModeNormal = 0x8000;
inline constexpr unsigned short kModeLong = 0x8100;
inline constexpr unsigned short kBlAuto = 0x1498;
inline constexpr unsigned short kBlManual = 0x0499;
inline constexpr unsigned short kLongExposureRows = 0x3000;
inline constexpr int kRowStartAdd = 12;
inline constexpr int kColStartAdd = 20;
inline constexpr int kLineAdd = 244;       // clocks of a line beyond the window's columns
inline constexpr int kFrameRowsAdd = 32;   // rows of a frame beyond the window's
inline constexpr int kExposureClocksAdd = 180;
inline constexpr unsigned long long kLongRowsAbove = 16383;
inline constexpr unsigned long long kLongUsAbove = 10000000;
inline constexpr int kStartClockMHz = 48;
inline constexpr int kBlFreezeAfterMs = 800; // the calibration is frozen once the frames' waits pass this

struct RegWrite {
    unsigned short usReg, usValue;
};
inline constexpr RegWrite kStartup[] = {{0x29, 0x0000}, {0x3F, 0x0003}, {0x40, 0x0006}, {0x4A, 0x0060}, {0x4E, 0x000C}};

// The gain codes: 10..32, 81..103, 602..615 (60 entries).
inline constexpr int kGainCodes = 60;
constexpr unsigned int GainCodeAt(int i)
{
    if (i <= 22)
        return 10u + static_cast<unsigned>(i);
    if (i <= 45)
        return 81u + static_cast<unsigned>(i - 23);
    return 602u + static_cast<unsigned>(i - 46);
}

// The gain code of a gain 0..100 (clamped): 16-bit output uses the first 50
// codes, 8-bit output all 60; the index is the nearest to N x gain / 100,
// capped at N - 1, so that the gain never falls as it rises.
constexpr unsigned int GainCode(int gain, bool out16)
{
    gain = gain < 0 ? 0 : gain > 100 ? 100 : gain;
    const int n = out16 ? 50 : kGainCodes;
    int i = gain == 100 ? n - 1 : static_cast<int>(n * gain / 100.0 + 0.5);
    if (i > n - 1)
        i = n - 1;
    return GainCodeAt(i);
}

// Line length, clocks, of a window w columns wide.
constexpr int LineLength(int w)
{
    return w + kLineAdd;
}
// Frame time, us (truncated).
constexpr long long FrameTimeUs(int w, int h, int clk)
{
    return clk > 0 ? static_cast<long long>(LineLength(w)) * (h + kFrameRowsAdd) / clk : 0;
}
// Exposure rows of e us (0 counts as 1).
constexpr unsigned long long ExposureRows(unsigned long long e, int clk, int w)
{
    const unsigned long long rows = (e * static_cast<unsigned long long>(clk) + kExposureClocksAdd) /
                                    static_cast<unsigned long long>(LineLength(w));
    return rows == 0 ? 1 : rows;
}
constexpr bool EntersLongMode(unsigned long long e, unsigned long long rows)
{
    return rows > kLongRowsAbove || e > kLongUsAbove;
}
constexpr bool LeavesLongMode(unsigned long long e, unsigned long long rows)
{
    return rows <= kLongRowsAbove - 1 && e <= kLongUsAbove - 1;
}

// The family: one edition.
struct Family856 {
    const char* pszName = nullptr;
};
inline constexpr Family856 kFamily = {.pszName = "856"};

inline constexpr CameraRecord kMM = [] {
    CameraRecord e = kUsb2SyncEditionBase;
    e.pszClass = "CCameraS856MM";
    e.pszName = "KPL EKR856MM";
    e.pszShortName = "EKR856MM";
    e.iMaxWidth = 1280;
    e.iMaxHeight = 1024;
    e.dPixelSize = 5.2;
    SetRecordBins(e, {1, 2});
    e.iGainMin = 0, e.iGainMax = 100, e.iGainDefault = 50;
    e.iExpMax = 2000000000;
    e.iBandwidthMin = 1, e.iBandwidthMax = 2; // 1: clock 24, 2: clock 48 (not offered)
    e.usPkg = LineLength(1280);
    e.iFPSPerc = 2, e.iFPSPercUSB3Default = 2;
    e.bCtrlHighSpeed = true;
    e.bSupportRAW16 = true;
    e.bAutoBlackLevel = true;
    e.eSample16 = RecordSample16::HighFirst; // first byte high
    return e;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMM};

} // namespace family856

#endif // EKR_FAMILY856DATA_H
