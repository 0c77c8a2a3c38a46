// Family 820: a 6032 x 4032 colour camera with 3.91 um pixels and a 14-bit
// sensor, bins 1 and 2 (the sensor bins 2 x 2 itself at bin 2 with hardware
// bin on), in a plain edition (guide port, no frame buffer) and a cooled one
// (DDR frame buffer, cooler).
//
// Its sensor (Sensor820.h) has no register hold and no line length of its
// own: the FPGA times lines and frames. Its start-up is a short power
// sequence, the table `reglist` and two writes; it stays out of standby
// after InitCamera. A mode table (full resolution or 2 x 2) is loaded when
// the bin changes or the hardware bin is switched at bin 2, never for a
// change of image type alone. Standby, sleep and wake-up are bits of
// register 0x00, set by read-modify-write. Its long exposures put the
// sensor to sleep with a set of 13 low-power registers, write the FPGA's
// extension I/O byte and stop the line sync, and wake it in a fixed order
// before the trigger signal falls.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family820.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY820DATA_H
#define EKR_FAMILY820DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/Sensor820.h"

namespace family820 {

// ---- Start-up ---------------------------------------------------------------------------------

// The sensor's power sequence ahead of the table, and a pause after it. The
// pause before it comes ahead of the FPGA's register 0xD4, which takes 0xCA
// just before the sequence (BeforeStartupTable, Family820.cpp).
inline constexpr REG_ENTRY kPowerUp[] = {
    {0xD8, 0x30}, {0x954, 0x01}, {0xD8, 0x00}, {0x954, 0x00}, {0xD4, 0xFA}, {REG_PAUSE, 5},
};

// `reglist`, 91 rows: a pause of 20 ms, then registers in ascending order
// from 0x00 to 0xA96. The rows given here are the ones whose meaning is
// known: register 0x00 clear (mode and power bits), 0x01 and 0x02, an
// initial shutter start of 2 (0x07, 0x08), start row 106 (0x0A, 0x0B),
// height 1132 (0x0C, 0x0D), 0xD3 to 0xD6 and the last row 0xA96; the
// RegPlaceholder rows (the sensor's fixed settings) are not known here, and
// none of them lies on a register the operations write.
inline constexpr REG_ENTRY kReglist[] = {
    {REG_PAUSE, 20}, {0x00, 0x00}, {0x01, 0x21}, {0x02, 0x04}, RegPlaceholder(0x03), RegPlaceholder(0x04),
    RegPlaceholder(0x05), RegPlaceholder(0x06), {0x07, 0x02}, {0x08, 0x00}, RegPlaceholder(0x09), {0x0A, 0x6A},
    {0x0B, 0x00}, {0x0C, 0x6C}, {0x0D, 0x04}, RegPlaceholder(0x0E), RegPlaceholder(0x0F), RegPlaceholder(0x10),
    RegPlaceholder(0x11), RegPlaceholder(0x12), RegPlaceholder(0x13), RegPlaceholder(0x14),
    RegPlaceholder(0x15), RegPlaceholder(0x16), RegPlaceholder(0x18), RegPlaceholder(0x19),
    RegPlaceholder(0x1A), RegPlaceholder(0x1B), RegPlaceholder(0x1C), RegPlaceholder(0x21),
    RegPlaceholder(0x22), RegPlaceholder(0x23), RegPlaceholder(0x25), RegPlaceholder(0x26),
    RegPlaceholder(0x29), RegPlaceholder(0x34), RegPlaceholder(0x35), RegPlaceholder(0x36),
    RegPlaceholder(0x37), RegPlaceholder(0x3C), RegPlaceholder(0x44), RegPlaceholder(0x45),
    RegPlaceholder(0x46), RegPlaceholder(0x47), RegPlaceholder(0x48), RegPlaceholder(0x49),
    RegPlaceholder(0x4A), RegPlaceholder(0x4B), RegPlaceholder(0x4C), RegPlaceholder(0x4D),
    RegPlaceholder(0x4E), RegPlaceholder(0x4F), RegPlaceholder(0x50), RegPlaceholder(0x51),
    RegPlaceholder(0x52), RegPlaceholder(0x53), RegPlaceholder(0x54), RegPlaceholder(0x55),
    RegPlaceholder(0x57), RegPlaceholder(0x58), RegPlaceholder(0x59), RegPlaceholder(0x5A),
    RegPlaceholder(0x5B), RegPlaceholder(0x5E), RegPlaceholder(0x5F), RegPlaceholder(0x60),
    RegPlaceholder(0x71), RegPlaceholder(0x72), RegPlaceholder(0x73), RegPlaceholder(0x74),
    RegPlaceholder(0x75), RegPlaceholder(0x76), RegPlaceholder(0x77), RegPlaceholder(0x78),
    RegPlaceholder(0x79), RegPlaceholder(0x7A), RegPlaceholder(0x7B), RegPlaceholder(0x7C),
    RegPlaceholder(0x7D), RegPlaceholder(0x7E), RegPlaceholder(0x7F), RegPlaceholder(0x80),
    RegPlaceholder(0x81), RegPlaceholder(0x82), RegPlaceholder(0x83), RegPlaceholder(0x84), {0xD3, 0x00},
    {0xD4, 0x7A}, {0xD5, 0x02}, {0xD6, 0x40}, {0xA96, 0x01},
};
static_assert(sizeof kReglist / sizeof kReglist[0] == 91);

inline constexpr auto kStartup = RegTableJoin<97>({kPowerUp, kReglist});

// After the table: 0x02 and 0xD3 again, then 10 ms.
inline constexpr REG_ENTRY kAfterStartup[] = {{0x02, 0x04}, {0xD3, 0x00}, {REG_PAUSE, 10}};

// ---- Mode tables (55 rows each, the same registers in the same order) ------------------------
//
// Register 0x00 is written whole, so loading either table also clears the
// power bits. Known rows: 0x00, 0x17, 0x24, 0x633 and 0x924; the
// RegPlaceholder rows are not known here.
inline constexpr REG_ENTRY kModeFull[] = { // `reg_full`
    {0x00, 0x00}, {0x17, 0x1A}, {0x24, 0xF0}, RegPlaceholder(0x27), RegPlaceholder(0x28), RegPlaceholder(0x2A),
    RegPlaceholder(0x2B), RegPlaceholder(0x2C), RegPlaceholder(0x2D), RegPlaceholder(0x2E),
    RegPlaceholder(0x2F), RegPlaceholder(0x30), RegPlaceholder(0x31), RegPlaceholder(0x32),
    RegPlaceholder(0x33), RegPlaceholder(0x38), RegPlaceholder(0x39), RegPlaceholder(0x3A),
    RegPlaceholder(0x3B), RegPlaceholder(0x3D), RegPlaceholder(0x3E), RegPlaceholder(0x40),
    RegPlaceholder(0x41), RegPlaceholder(0x42), RegPlaceholder(0x43), RegPlaceholder(0x61),
    RegPlaceholder(0x63), RegPlaceholder(0x65), RegPlaceholder(0x67), RegPlaceholder(0x69),
    RegPlaceholder(0x6B), RegPlaceholder(0x6C), RegPlaceholder(0x6D), RegPlaceholder(0x6F),
    RegPlaceholder(0x70), RegPlaceholder(0x420), RegPlaceholder(0x421), RegPlaceholder(0x422), {0x633, 0x03},
    RegPlaceholder(0x803), RegPlaceholder(0x808), RegPlaceholder(0x809), RegPlaceholder(0x82A),
    RegPlaceholder(0x82B), RegPlaceholder(0x82D), RegPlaceholder(0x830), RegPlaceholder(0x841),
    RegPlaceholder(0x8DC), RegPlaceholder(0x8DF), RegPlaceholder(0x8E1), RegPlaceholder(0x8E3),
    RegPlaceholder(0x8F1), RegPlaceholder(0x911), {0x924, 0x00}, RegPlaceholder(0x994),
};
static_assert(sizeof kModeFull / sizeof kModeFull[0] == 55);
inline constexpr auto kModeBin2 = RegTableWith(kModeFull, { // `reg_bin2`
    {0x00, 0x38}, {0x17, 0x0C}, {0x24, 0xC0}, {0x633, 0x02}, {0x924, 0x01}});

// ---- Power -----------------------------------------------------------------------------------

// The low-power register set of a long exposure's sleep, on and off: off
// restores the ten registers from 0x8E6 in the order they were switched on,
// then the first three in reverse order. The off values are the sensor's
// running values (neither the start-up nor the mode tables write these).
inline constexpr REG_ENTRY kLowPowerOn[] = {
    {0x992, 0x01}, {0x976, 0x02}, {0x8F0, 0x22}, {0x8E6, 0xFE}, {0x8E7, 0x01}, {0x864, 0x55}, {0x865, 0x55},
    {0x867, 0x01}, {0x86B, 0x01}, {0x86E, 0x55}, {0x86F, 0x55}, {0x871, 0x01}, {0x875, 0x01},
};
inline constexpr REG_ENTRY kLowPowerOff[] = {
    {0x8E6, 0xAA}, {0x8E7, 0x00}, {0x864, 0xAA}, {0x865, 0xAA}, {0x867, 0x02}, {0x86B, 0x02}, {0x86E, 0xAA},
    {0x86F, 0xAA}, {0x871, 0x02}, {0x875, 0x02}, {0x8F0, 0x20}, {0x976, 0x04}, {0x992, 0x00},
};

// 0x94F, 0x936 and the read-out register while running, and the first two
// while the sensor sleeps.
inline constexpr REG_ENTRY kRunning[] = {{0x94F, 0x00}, {0x936, 0x00}, {sensor820::kRegReadout, sensor820::kReadoutRunning}};
inline constexpr REG_ENTRY kAsleep[] = {{0x94F, 0x01}, {0x936, 0x03}};

// ---- Long exposure ---------------------------------------------------------------------------
//
// The trigger signal first; 50 ms, the low-power set; 50 ms, the read-out
// register at its sleep value; 100 ms, the sensor asleep. Exposures above
// 1000999 us then wait floor(T / 200 ms) - 2 ticks of 200 ms (the extension
// I/O byte 0xF0 at tick 1, the line-sync stop at tick 2; a stop or a new
// exposure ends the ticking), shorter ones the exposure in whole ms less
// 400 ms. Then the wake order: the line-sync stop off, 50 ms, the extension
// I/O byte 0xFF, 50 ms, the sleep bit off, 50 ms, the running values, 25 ms,
// the low-power set off, 25 ms, and the trigger signal falls.
inline constexpr int kStepLowPowerOn = 0, kStepLowPowerOff = 1, kStepAsleep = 2, kStepWake = 3,
                     kStepRunning = 4, kStepExtIoAsleep = 5, kStepExtIoAwake = 6;

inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::Hook, kStepLowPowerOn},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::SensorWrite, sensor820::kReadoutAsleep, sensor820::kRegReadout},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::Hook, kStepAsleep},
};
inline constexpr LongExposureAction kLongTicks[] = {
    {1, LongExposureAction::Hook, kStepExtIoAsleep},
    {2, LongExposureAction::XhsStop, 1},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::XhsStop, 0},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::Hook, kStepExtIoAwake},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::Hook, kStepWake},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::Hook, kStepRunning},
    {-1, LongExposureAction::PauseMs, 25},
    {-1, LongExposureAction::Hook, kStepLowPowerOff},
    {-1, LongExposureAction::PauseMs, 25},
};

inline constexpr LongExposureTimeline kLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 200,
    .iLeadMs = 0,
    .iPresencePasses = 5,
    .pTicks = kLongTicks,
    .iTickCount = static_cast<int>(sizeof kLongTicks / sizeof kLongTicks[0]),
    .pClosing = kLongClosing,
    .iClosingCount = static_cast<int>(sizeof kLongClosing / sizeof kLongClosing[0]),
    .pOpening = kLongOpening,
    .iOpeningCount = static_cast<int>(sizeof kLongOpening / sizeof kLongOpening[0]),
    .iPauseLeadMs = 400,
    .bCountedPasses = true,
    .iPassAddMs = 0,
    .iPassesLess = 2,
};

// ---- The skeleton's record (what the sensor's own rules leave to it) ------------------------
inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "820";
    f.startup = kStartup;
    f.afterStartup = kAfterStartup;
    f.bNoHold = true;
    f.bStartupWithoutHold = true;
    // The timing of the modes (the family programs the tables itself).
    using sensor820::kBlankLines, sensor820::kPkgMin, sensor820::kPkgMin16, sensor820::kPkgMinBin2;
    f.aModes[FB_MODE_HARDWARE_BIN] = {.iSkipLines = 0, .iBlankLines = kBlankLines, .iPkgMin = kPkgMinBin2,
                                      .iPkgMin16 = kPkgMin16, .bAdcFull = false, .bOut16 = true,
                                      .before = RegList(), .after = RegList()};
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 0, .iBlankLines = kBlankLines, .iPkgMin = kPkgMin,
                                    .iPkgMin16 = kPkgMin16, .bAdcFull = true, .bOut16 = true,
                                    .before = RegList(), .after = RegList()};
    f.aModes[FB_MODE_NORMAL] = f.aModes[FB_MODE_HIGH_SPEED];
    f.eHighSpeedSwitch = FB_HS_STORE_ONLY; // no high-speed read-out: the flag is only kept
    f.iLoadPkgMin = kPkgMin;
    f.iLoadBlankLines = kBlankLines;
    f.iLoadSkipLines = 0;
    f.iUsb3Rate = 390000;
    f.bNoSensorLineLength = true;
    f.usSSH1Reg = sensor820::kRegShutter;
    f.iShutterBytes = 2;
    f.bLongModeByThread = false; // SetExp switches the FPGA's wait and trigger modes
    f.gain = {.usCodeReg = sensor820::kRegGainCode[0], .bNoConversionGain = true};
    f.usOffsetReg = sensor820::kRegBlackLevel;
    // The sensor has rows only: the column fields name the row registers
    // (the FPGA places the columns; the family writes the window itself).
    f.window.usStartXReg = f.window.usStartYReg = sensor820::kRegStartRow;
    f.window.usWidthReg = f.window.usHeightReg = sensor820::kRegHeight;
    f.window.iStartXAlign = f.window.iStartYAlign = f.window.iStartYAlignHardBin = sensor820::kStartAlign;
    f.pLongExposure = &kLongExposure;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// ---- Editions ------------------------------------------------------------------------------

// The values both editions share (names, cooling, guide port and frame buffer
// come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 6032;
    e.iMaxHeight = 4032;
    e.dPixelSize = 3.91;
    e.iBitDepth = 14;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 3.12f;
    e.iGainMax = 480;
    e.iAutoGainMax = 240;
    e.iOffsetMax = 240;
    e.iOffsetDefault = 1;
    e.iUnityGain = 98;
    e.iHighGain = 300;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 10;
    e.iOffsetHighGain = 50;
    e.usPkg = sensor820::kPkgMin;
    e.bCtrlHighSpeed = false;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS820MC", .pszName = "KPL EKR820MC", .pszShortName = "EKR820MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS820MC_Pro", .pszName = "KPL EKR820MC Pro", .pszShortName = "EKR820MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family820

#endif // EKR_FAMILY820DATA_H
