// Family 818, USB 2.0 editions: the 818 sensor (direct/families/Sensor818.h) on
// the older USB 2.0 controller (EZ-USB FX2), mono and colour. The controller
// feeds the sensor 48 MHz (or 24 MHz on request), takes its firmware from the
// library's firmware directory when it reports version 47 or lower
// (usb2/Usb2Firmware.h), and sends frames on endpoint 0x82 that begin with the
// USB 2.0 head word; 16-bit samples arrive as on the Mini editions.
//
// Compared with the Mini and S editions: the start-up table's tail sets the
// PLL to 50 MHz; the PLL follows the clock from an 11-row table (the input
// divider doubled without high speed, which halves the clock); the clock
// follows the read-out width and the 16-bit output; the line length comes
// from a fixed 42 MB/s budget; the long-exposure value is 0x2FFF; no transfer
// count is sent; a region's pixels are a multiple of 1024.
//
// Header only (see direct/DirectFamily.h).
#ifndef EKR_FAMILY818USB2DATA_H
#define EKR_FAMILY818USB2DATA_H

#include <algorithm>

#include "common/EditionOf.h"
#include "direct/DirectFamily.h"
#include "direct/families/Family818Data.h"
#include "direct/families/Sensor818.h"

namespace family818usb2 {

// The start-up table: the first 109 entries of the Mini and S editions'
// (up to the exposure of the last step), then the PLL at 50 MHz and the last
// analog values, without a pause.
inline constexpr REG_ENTRY kTail[] = {
    {S818_REG_EXPOSURE, 0x000A}, {S818_REG_SYS_DIV, 1},        {S818_REG_PIX_DIV, 8},
    {S818_REG_PRE_DIV, 3},       {S818_REG_PLL_MULT, 25},      {S818_REG_GAIN_CTRL, 0x1300},
    {0x3064, 0x1802},            {0x31E0, 0x0003},             {0x30B4, 0x0011},
    {0x3100, 0x0000},
};
inline constexpr int kStartupCount = 118;
inline constexpr RegTable<kStartupCount> kStartup = RegTableJoin<kStartupCount>(
    {sensor818::kReset, sensor818::kSequencer, sensor818::kAnalog, sensor818::kSettle, kTail});

// The region's pixels (bin included) are a multiple of this.
inline constexpr int kPixelMultiple = 1024;

// The PLL by clock (MHz): dividers and multiplier, the input divider with and
// without high speed.
inline constexpr DirectPllRow kPll[] = {
    {80, 1, 8, 6, 12, 80}, {66, 1, 8, 6, 12, 66}, {62, 1, 8, 6, 12, 63}, {55, 1, 10, 2, 4, 23},
    {50, 1, 8, 3, 6, 25},  {40, 2, 8, 3, 6, 40},  {33, 2, 8, 6, 12, 66}, {31, 2, 8, 6, 12, 63},
    {27, 2, 10, 2, 4, 23}, {25, 2, 8, 3, 6, 25},  {6, 16, 4, 2, 4, 16},
};

// The sensor as this controller drives it: its start-up table, the long
// exposure's value, temperatures taken without a range check, and single
// exposures without the control word's snap bit.
inline constexpr DirectSensor kSensor = [] {
    DirectSensor s = sensor818::kSensor;
    s.startup = kStartup;
    s.usLongExposureValue = 0x2FFF;
    s.usCtrlSnapBit = 0;
    s.dTempMin = -1e9;
    s.dTempMax = 1e9;
    return s;
}();

inline constexpr DirectFamily kFamily = {
    .pszName = "818 USB 2.0",
    .pSensor = &kSensor,
    .ullSlowAboveUs = 99999,
    .iSlowLine = 2498,
    .ullLongAboveUs = 4000000,
    .iLongFrameLines = 0x2FFF,
    .iLongWaitAddMs = 200,
    .uLongClockStopPauseMs = 200,
    .iDataBudgetLoad = 42,
    .iDataBudgetUsb2 = 42,
    .iAutoFpsUsb3 = 80,
    .iAutoFpsUsb2 = 80,
    .iLongLineAdd = 30,
    .pPll = kPll,
    .iPllRows = static_cast<int>(sizeof kPll / sizeof kPll[0]),
    .bControllerClock = true,
    .iRegionPixelMultiple = kPixelMultiple,
};
static_assert(CheckDirectFamily(kFamily));

// What both editions share: the Mini and S editions' values with this
// controller's.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = family818::kCommon;
    e.iExpDefault = 33000;
    e.iFPSPerc = 80;
    e.fElecPerADU = 3.712f;
    e.iUnityGain = 29;
    e.iOffsetUnityGain = 5;
    e.bCtrlOverClock = false;
    e.bUSB3Camera = false;
    e.eController = RecordController::FX2;
    e.eFrameLayout = RecordFrameLayout::Usb2Head;
    return e;
}();

constexpr CameraRecord Edition(const char* pszClass, const char* pszName, const char* pszShortName, bool bColor,
                               int iBayer)
{
    CameraRecord e = EditionOf(kCommon, {.pszClass = pszClass, .pszName = pszName, .pszShortName = pszShortName,
                                         .bCooled = false, .bColor = bColor, .bST4Port = true});
    e.iBayerPattern = iBayer;
    e.bCtrlHighSpeed = true;
    e.bCanHighSpeed = true;
    return e;
}

inline constexpr CameraRecord kMM = Edition("CCameraS818MM", "KPL EKR818MM", "EKR818MM", false, 0);
inline constexpr CameraRecord kMC = Edition("CCameraS818MC", "KPL EKR818MC", "EKR818MC", true, 2);

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC};

// Clock (MHz) by read-out width: the widest read-out each row covers, the
// clock for 8-bit and for 16-bit output.
struct ClockByWidth {
    int iUpToWidth, iClock8, iClock16;
};
inline constexpr ClockByWidth kClockByWidth[] = {
    {320, 80, 80}, {480, 80, 50}, {800, 80, 40}, {960, 66, 33}, {1024, 62, 31}, {1 << 30, 50, 25},
};

constexpr int ClockForWidth(int width, bool out16)
{
    for (const ClockByWidth& r : kClockByWidth)
        if (width <= r.iUpToWidth)
            return out16 ? r.iClock16 : r.iClock8;
    return 0;
}

// The fixed budget of the line law, MB/s.
inline constexpr int kBudgetMBps = 42;
// Above this exposure the clock, the high-speed flag and the line stay as they are.
inline constexpr unsigned long long kClockFixedAboveUs = 99999;
inline constexpr unsigned long long kBandwidthFixedAboveUs = 100000;

// The line length for a bandwidth percent: the frame's bytes at the clock
// over the fixed budget give the base line (unsigned 32-bit integer
// divisions); a base below the sensor's shortest line gives that line's
// length at 100 %, then the percent, at most the sensor's longest line.
constexpr int Usb2LineLength(const DirectSensor& s, int width, int height, int bin, int clkMHz, bool out16,
                             int percent)
{
    if (percent <= 0 || bin * height + s.iBlankLines <= 0)
        return s.iLineMax;
    const unsigned int pixels = static_cast<unsigned int>(height) * static_cast<unsigned int>(width) *
                                static_cast<unsigned int>(bin * bin) * static_cast<unsigned int>(clkMHz) *
                                (out16 ? 2u : 1u);
    const unsigned int base = (pixels / kBudgetMBps + static_cast<unsigned int>(s.iFrameClocksLess)) /
                              static_cast<unsigned int>(bin * height + s.iBlankLines);
    const unsigned int line = (base < static_cast<unsigned int>(s.iLineMin) ? static_cast<unsigned int>(s.iLineMin) * 100u
                                                                             : base * 100u) /
                              static_cast<unsigned int>(percent);
    return static_cast<int>(std::min(line, static_cast<unsigned int>(s.iLineMax)));
}

} // namespace family818usb2

#endif // EKR_FAMILY818USB2DATA_H
