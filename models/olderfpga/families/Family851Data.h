// Family 851: a 2064 x 1544 colour camera with a Sony-register sensor behind
// the older FPGA, in one edition. The scheme of family 813 with a sensor of
// its own: its own register map (hold 0x3008), a fixed sensor clock, a whole
// register table per read-out mode (12-bit, high-speed 8-bit) written with
// every window, bins 1 to 4 in software and no sensor binning, a frame time
// with a constant term, a block of registers for exposures much longer than
// the frame, and an on-chip thermometer.
//
// Header only (see OlderFpgaFamily.h): the library's class (Family851.cpp)
// and the simulator's camera read the same constants.
#ifndef EKR_FAMILY851DATA_H
#define EKR_FAMILY851DATA_H

#include <algorithm>
#include <climits>

#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/families/OlderFpgaEditions.h"

namespace family851 {

// N placeholder rows (RegPlaceholder) at first, first + step, ...: rows whose
// place in a table is known but whose registers and values are not.
template <size_t N>
constexpr RegTable<N> PlaceholderRun(unsigned short first, unsigned short step)
{
    RegTable<N> t{};
    for (size_t i = 0; i < N; i++)
        t.aEntries[i] = RegPlaceholder(static_cast<unsigned short>(first + i * step));
    return t;
}

// The common table, written once by InitCamera (85 rows, the pause
// included): ten opening rows, then 75 sensor-tuning rows between 0x3011 and
// 0x4096 of which only the last (0x3DE7 = 0x01) is known. The 74 others are
// placeholders at ascending addresses of that range until the sensor's own
// rows (which are not in address order) replace them.
inline constexpr REG_ENTRY kCommonHead[] = {
    {0x3000, 0x01}, {REG_PAUSE, 20}, {0x300D, 0x00}, {0x3019, 0x00}, {0x301B, 0x00},
    {0x309E, 0x0A}, {0x30A0, 0x08},  {0x30AA, 0x00}, {0x30AF, 0x0E}, {0x3001, 0xC0},
    RegPlaceholder(0x3011),
};
inline constexpr RegTable<72> kCommonTuning = PlaceholderRun<72>(0x3E00, 2);
inline constexpr REG_ENTRY kCommonTail[] = {RegPlaceholder(0x4096), {0x3DE7, 0x01}};
inline constexpr RegTable<85> kCommon = RegTableJoin<85>({kCommonHead, kCommonTuning, kCommonTail});

// The read-out mode tables (117 rows each): the same registers in the same
// order, first 0x3D02 and last 0x3DE6, 81 of them in the 0x3Dxx block, 17 in
// the 0x40xx block and 19 in the 0x30xx, 0x31xx, 0x35xx, 0x37xx and 0x3Exx
// blocks. Known are the registers 0x3D02, 0x3DE6, the AD mode (0x300C,
// 0x3016) and 0x4012 / 0x4013, and the values of the last four; the other
// rows are placeholders at ascending addresses of their blocks until the
// sensor's own rows replace them (the order of the blocks is a placeholder
// as well).
inline constexpr REG_ENTRY kModeHead[] = {
    RegPlaceholder(0x3D02),
    // the 19 rows of the other blocks
    RegPlaceholder(0x300C), RegPlaceholder(0x3016), RegPlaceholder(0x3070), RegPlaceholder(0x3072),
    RegPlaceholder(0x3180), RegPlaceholder(0x3182), RegPlaceholder(0x3184), RegPlaceholder(0x3186),
    RegPlaceholder(0x3500), RegPlaceholder(0x3502), RegPlaceholder(0x3504), RegPlaceholder(0x3506),
    RegPlaceholder(0x3700), RegPlaceholder(0x3702), RegPlaceholder(0x3704), RegPlaceholder(0x3706),
    RegPlaceholder(0x3EA0), RegPlaceholder(0x3EA2), RegPlaceholder(0x3EA4),
    // the 17 rows of the 0x40xx block
    RegPlaceholder(0x4000), RegPlaceholder(0x4002), RegPlaceholder(0x4004), RegPlaceholder(0x4006),
    RegPlaceholder(0x4008), RegPlaceholder(0x400A), RegPlaceholder(0x400C), RegPlaceholder(0x400E),
    RegPlaceholder(0x4010), RegPlaceholder(0x4012), RegPlaceholder(0x4013), RegPlaceholder(0x4014),
    RegPlaceholder(0x4016), RegPlaceholder(0x4018), RegPlaceholder(0x401A), RegPlaceholder(0x401C),
    RegPlaceholder(0x401E),
};
inline constexpr RegTable<79> kModeMiddle = PlaceholderRun<79>(0x3D04, 2);
inline constexpr REG_ENTRY kModeTail[] = {RegPlaceholder(0x3DE6)};
inline constexpr RegTable<117> kModeRows = RegTableJoin<117>({kModeHead, kModeMiddle, kModeTail});

// 12-bit read-out (full precision, 8- and 16-bit output).
inline constexpr RegTable<117> k12Bit =
    RegTableWith(kModeRows.aEntries, {{0x300C, 0x01}, {0x3016, 0x01}, {0x4012, 0x53}, {0x4013, 0x0A}});
// High-speed 8-bit read-out.
inline constexpr RegTable<117> k8Bit =
    RegTableWith(kModeRows.aEntries, {{0x300C, 0x02}, {0x3016, 0x02}, {0x4012, 0xD7}, {0x4013, 0x0F}});

// After the common table: the sensor's fixed settings, the AD mode of the
// 12-bit read-out among them.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3005, 0x10}, {0x300C, 0x01}, {0x300D, 0x00}, {0x3016, 0x01}, {0x301C, 0x10}, {0x3089, 0x10},
    {0x308A, 0x02}, {0x308B, 0x10}, {0x308C, 0x02}, {0x3300, 0x03}, {0x300B, 0x00},
};
// After the FPGA's reset pause, before the FPGA is set up.
inline constexpr REG_ENTRY kAfterReset[] = {{0x300A, 0x01}};

// ---- Exposures much longer than the frame ----------------------------------------
//
// While the exposure exceeds the frame time by more than 100 ms, the sensor
// gets the long-frame block: 0x309C = 0x2C, 0x40B3 = 0xFF, A (the rows + 79)
// into 0x40B5/0x40B6 and 0x40BA/0x40BB, B (the frame length less 40, at most
// 0xFFF) into 0x40B8/0x40B9, each pair low byte first, and B's low byte into
// 0x40BC, then 0x3024 = 1; otherwise only 0x3024 = 0 (the block keeps its
// values). Which register takes the high byte of that second B is not known,
// so it is never written.
inline constexpr unsigned long long kLongFrameMarginUs = 100000;
inline constexpr unsigned short kLongFrameFlag = 0x3024;
inline constexpr REG_ENTRY kLongFrameFixed[] = {{0x309C, 0x2C}, {0x40B3, 0xFF}};
inline constexpr unsigned short kLongFrameA1 = 0x40B5;
inline constexpr unsigned short kLongFrameB1 = 0x40B8;
inline constexpr unsigned short kLongFrameA2 = 0x40BA;
inline constexpr unsigned short kLongFrameB2Low = 0x40BC; // B's low byte alone (see above)

struct LongFrame {
    bool bOn;
    int iA, iB;
};

constexpr LongFrame LongFrameOf(unsigned long long exposureUs, int frameTimeUs, long long vmax, long long rows)
{
    if (exposureUs <= static_cast<unsigned long long>(std::max(frameTimeUs, 0)) + kLongFrameMarginUs)
        return {false, 0, 0};
    return {true, static_cast<int>(rows + 79), static_cast<int>(std::min(vmax - 40, 0xFFFLL))};
}

// The on-chip thermometer: latch 0x301D, the raw value in 0x301E (low eight
// bits) and 0x301F (high two); 246.312 - 0.304 x raw degrees.
inline constexpr OlderFpgaThermometer kThermometer = {0x301D, 0x301E, 0x301F, 246.312, 0.304};

// ---- The family ---------------------------------------------------------------------

inline constexpr OlderFpgaFamily kFamily = {
    .pszName = "851",
    .startup = kCommon,
    .afterStartup = kAfterStartup,
    .afterClock = kAfterReset,
    .bClockAfterFpga = true,
    // The FPGA's blanking 0 and 11 (both bytes), once.
    .bBlankingAtInit = true,
    .iBlankingBytes = 2,
    .bWindowUnderHold = true,
    .bWindowRowsFirst = true,
    .bWindowInResolutionLog = true,
    .bOffsetUnderHold = true,
    // Start-up ends with the clock, bandwidth, gain and exposure; the sensor
    // stays in the standby its table left it in.
    .startUpEnd = {.bStreamLeftAsProgrammed = true},
    .aModes = {
        // OF_MODE_NORMAL: the 12-bit table; AD mode 1 in 0x3016 and 0x300C
        {.iClockKHz = 37125, .iPkgMin = 225, .iHblk = 0, .iVblk = 11, .iPrecision = 0x01, .iOutputFormat = 0x01,
         .iFpgaFormat8 = 0x01, .table = k12Bit},
        // OF_MODE_HIGH_SPEED: the 8-bit table; AD mode 2, at the same clock
        {.iClockKHz = 37125, .iPkgMin = 155, .iPrecision = 0x02, .iOutputFormat = 0x02, .iFpgaFormat8 = 0x00,
         .table = k8Bit},
        // OF_MODE_HARDWARE_BIN: none, the sensor does not bin
        {},
    },
    // The sensor's own map: no read-out-mode or speed register (the clock is
    // fixed); the AD mode in 0x3016, then 0x300C.
    .regs = {.usHold = 0x3008, .usPrecision = 0x300C, .usReadoutMode = kOfNoRegister, .usSpeed = kOfNoRegister,
             .usOffset = 0x3254, .usGain = 0x3204, .usSsh1 = 0x308D, .usStartRow = 0x3312, .usRows = 0x3316,
             .usStartColumn = 0x3310, .usColumns = 0x3314, .usOutputFormat = 0x3016},
    // The gain itself, 16 bit, under the hold.
    .gain = {.iDivisor = 1, .bTwoBytes = true, .bUnderHold = true},
    .pThermometer = &kThermometer,
    .iUsb3Rate = 380000,
    .iUsb2Rate = 43272,
    .iLineExtraLines = 38,
    .iFrameExtraLines = 38,
    .iVmaxExtraLines = 38,
    .iSsh1Min = kNoSsh1Floor,
    // SSH1 = VMAX - lines (VMAX - 1 for none); a longer exposure: its lines
    // + 10 from line 10.
    .iSsh1BelowVmax = 1,
    .iLongVmaxExtraLines = 10,
    .iLongSsh1 = 10,
    .fConstantUs = 13.73f,
    .uVmaxMax = 0xFFFFF,
    // The highest frame rate for every exposure, in bytes per second.
    .ullMaxFpsExposureUs = ULLONG_MAX,
    .bMaxRateInBytes = true,
    .ullLongExpUs = 1000000,
    .bLowPowerInLongMode = false,
    .bClockOnLongModeExit = false, // the sensor clock is fixed
    .capture = kOlderFpgaCaptureProfile,
    .longExposure = kOlderFpgaLongExposure,
};
static_assert(CheckOlderFpgaFamily(kFamily));
static_assert(!OlderFpgaHasHardwareBin(kFamily));

inline constexpr CameraRecord kCommonRecord = [] {
    CameraRecord r = olderFpga::kEditionBase;
    r.iMaxWidth = 2064;
    r.iMaxHeight = 1544;
    r.dPixelSize = 3.45;
    SetRecordBins(r, {1, 2, 3, 4});
    r.fElecPerADU = 2.18f;
    r.iGainMax = 480;
    r.iGainDefault = 200;
    r.iAutoGainMax = 240;
    r.iOffsetMax = 240;
    r.iOffsetDefault = 240;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iOffsetLowGain = 7;
    r.iUnityGain = 67;
    r.iOffsetUnityGain = 15;
    r.iHighGain = 240;
    r.iOffsetHighGain = 62;
    r.usPkg = 1440;
    r.iFPSPercUSB3Default = 80;
    // No sensor binning: no hardware-bin control, and a saved flag is dropped.
    r.bCtrlHardwareBin = false;
    r.bCanHardwareBin = false;
    return r;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommonRecord, {
    .pszClass = "CCameraS851MC", .pszName = "KPL EKR851MC", .pszShortName = "EKR851MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMC};

} // namespace family851

#endif // EKR_FAMILY851DATA_H
