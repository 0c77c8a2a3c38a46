// Families 854 and 855: the oldest USB 2.0 cameras (no FPGA, no firmware
// download). The library writes the image sensor's 16-bit registers through
// the controller, chooses the sensor clock (24 or 48 MHz) and the sample width
// by vendor requests, and reads every frame whole with one synchronous bulk
// read (Usb2SyncEngine.h). Three editions: the 854 colour and mono cameras
// (752 x 480) and the 855 colour camera (640 x 480). The colour editions
// balance colour in software only (Usb2SoftWB.h).
//
// The laws (line, frame time, exposure rows, gain state, long-exposure
// limits) are pure functions here, so the simulator and the tests read the
// same numbers.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY854DATA_H
#define EKR_FAMILY854DATA_H

#include <algorithm>

#include "common/CameraRecord.h"
#include "usb2sync/families/Usb2SyncEditions.h"

namespace family854 {

// The sensor's registers (16-bit values).
enum : unsigned short {
    kRegColStart = 0x01,
    kRegRowStart = 0x02,
    kRegWinHeight = 0x03,
    kRegWinWidth = 0x04,
    kRegHBlank = 0x05,
    kRegControl = 0x07,
    kRegExposure = 0x0B,
    kRegRestart = 0x0C,
    kRegAnalogGain = 0x35,
    kRegDigitalGain = 0x80,
};

inline constexpr unsigned short kControlRestart = 0x188; // the control word of a restart
inline constexpr unsigned short kLongExposureRows = 0x6000; // the exposure register while the host times one
inline constexpr unsigned short kAnalogMax = 0x6F;          // written before the digital range is entered
inline constexpr int kRowStartAdd = 4;                      // the sensor's first row of the window
inline constexpr int kColStartAdd = 1;
inline constexpr int kLineFloor = 660;                      // a line is never shorter (clocks)
inline constexpr int kFrameRowsAdd = 45;                    // rows of a frame beyond the window
inline constexpr int kClockLess = 4;                        // clocks a frame and an exposure are shorter
inline constexpr unsigned int kLongRowsAbove = 0x7FFF;      // long mode above these rows...
inline constexpr unsigned long long kLongUsAbove = 10000000; // ...or this exposure
inline constexpr int kStartClockMHz = 24;

// The start-up writes (register, value), in order.
struct RegWrite {
    unsigned short usReg, usValue;
};
inline constexpr RegWrite kStartup[] = {{0xAF, 0}, {0x9A, 0x2F0}, {0xA0, 0x1E0}, {0x2C, 0}, {0x0D, 0x320}};

// Analog gain codes by gain state 0..47: 16..32, then 34..78 in twos, then 104..111.
inline constexpr int kAnalogStates = 48;
constexpr unsigned int AnalogGainCode(int state)
{
    if (state <= 16)
        return 16u + static_cast<unsigned>(state);
    if (state <= 39)
        return 34u + 2u * static_cast<unsigned>(state - 17);
    return 104u + static_cast<unsigned>(state - 40);
}
// Digital gain codes by gain state 48..59: 0x4F4..0x4FF.
constexpr unsigned int DigitalGainCode(int state)
{
    return 0x4F4u + static_cast<unsigned>(state - kAnalogStates);
}

// What differs between the families (854 and 855).
struct Family854 {
    const char* pszName = nullptr;
    int iHbMin = kUnset;              // shortest horizontal blanking, clocks
    bool bWbTablesAtInit = false;     // the white-balance tables are first built at the end of InitCamera (else at construction)
    bool bReg70 = false;              // InitCamera writes register 0x70 = 0
};

constexpr bool CheckFamily854(const Family854& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    EKR_REQUIRE_FIELD(f, iHbMin, kUnset)
    return true;
}

// ---- Laws ------------------------------------------------------------------------

// Horizontal blanking and line length of a window W columns wide.
constexpr int HBlank(const Family854& f, int w)
{
    return std::max(f.iHbMin, kLineFloor - w);
}
constexpr int LineLength(const Family854& f, int w)
{
    return w + HBlank(f, w);
}
// Frame time, us, of a window of h rows at clk MHz (truncated).
constexpr long long FrameTimeUs(int line, int h, int clk)
{
    return clk > 0 ? (static_cast<long long>(line) * (h + kFrameRowsAdd) + kClockLess) / clk : 0;
}
// Exposure rows of e us (a count of 0 is 1).
constexpr unsigned long long ExposureRows(unsigned long long e, int clk, int line)
{
    const unsigned long long clocks = e * static_cast<unsigned long long>(clk);
    const unsigned long long rows = clocks > kClockLess && line > 0 ? (clocks - kClockLess) / line : 0;
    return rows == 0 ? 1 : rows;
}
// The long-exposure mode is entered above these limits, left at one row and
// one microsecond below them.
constexpr bool EntersLongMode(unsigned long long e, unsigned long long rows)
{
    return rows > kLongRowsAbove || e > kLongUsAbove;
}
constexpr bool LeavesLongMode(unsigned long long e, unsigned long long rows)
{
    return rows <= kLongRowsAbove - 1 && e <= kLongUsAbove - 1;
}

// The gain stored and its state: above 100 is 100 (state 59), 0 or less is 1
// (state 0), else the nearest integer to 0.6 g, less one.
struct GainState {
    int iGain;
    int iState;
};
constexpr GainState GainStateOf(int g)
{
    if (g > 100)
        return {100, 59};
    if (g <= 0)
        return {1, 0};
    return {g, static_cast<int>(g * 60 / 100.0 + 0.5) - 1};
}

// ---- Editions --------------------------------------------------------------------

inline constexpr Family854 kFamily854 = {.pszName = "854", .iHbMin = 61, .bWbTablesAtInit = false, .bReg70 = false};
inline constexpr Family854 kFamily855 = {.pszName = "855", .iHbMin = 94, .bWbTablesAtInit = true, .bReg70 = true};
static_assert(CheckFamily854(kFamily854) && CheckFamily854(kFamily855));

// What the three editions share.
constexpr CameraRecord Common(const char* cls, const char* name, const char* shortName, int width, int expMax,
                              bool colour)
{
    CameraRecord e = kUsb2SyncEditionBase;
    e.pszClass = cls;
    e.pszName = name;
    e.pszShortName = shortName;
    e.bColor = colour;
    e.iBayerPattern = colour ? 1 : 0; // BGGR
    e.iMaxWidth = width;
    e.iMaxHeight = 480;
    e.dPixelSize = 6.0;
    SetRecordBins(e, {1});
    e.iGainMin = 1, e.iGainMax = 100, e.iGainDefault = 50;
    e.iExpMax = expMax;
    e.iBandwidthMin = 1, e.iBandwidthMax = 1; // no bandwidth control
    e.iFPSPerc = 1, e.iFPSPercUSB3Default = 1;
    e.usPkg = 0;
    return e;
}

constexpr CameraRecord Colour(CameraRecord e, int wbMax)
{
    e.iWBMin = 1, e.iWBMax = wbMax, e.iWBRDefault = 45, e.iWBBDefault = 70;
    return e;
}

inline constexpr CameraRecord kMC = [] {
    CameraRecord e = Colour(Common("CCameraS854MC", "KPL EKR854MC", "EKR854MC", 752, 1000000000, true), 100);
    e.usPkg = 752 + 61;
    return e;
}();
inline constexpr CameraRecord kMM = [] {
    CameraRecord e = Common("CCameraS854MM", "KPL EKR854MM", "EKR854MM", 752, 1000000000, false);
    e.usPkg = 752 + 61;
    // The mono camera sends a 16-bit sample first byte high, the pixel in its top 10 bits.
    e.eSample16 = RecordSample16::HighFirst10;
    return e;
}();
inline constexpr CameraRecord kMC855 = [] {
    CameraRecord e = Colour(Common("CCameraS855MC", "KPL EKR855MC", "EKR855MC", 640, 4000000, true), 99);
    e.usPkg = 640 + 94;
    return e;
}();

inline constexpr const CameraRecord* kEditions854[] = {&kMC, &kMM};
inline constexpr const CameraRecord* kEditions855[] = {&kMC855};

} // namespace family854

#endif // EKR_FAMILY854DATA_H
