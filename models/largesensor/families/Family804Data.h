// Family 804: a 5320 x 3956 colour camera whose 12-bit sensor is programmed
// through 8-bit registers at 0x0200..0x50D from one start-up table, with a
// single read-out (no high speed, no sensor binning: bins 2 to 4 are binned
// by the image read-out), white balance in the FPGA's channel gains and an
// exposure set by the FPGA's frame length and the sensor's shutter line
// SSH1. Two editions: the MC without the DDR buffer and with a guide port,
// the cooled MC Pro with the buffer.
//
// Header only (see LargeSensorFamily.h): the library's classes (Family804.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY804DATA_H
#define EKR_FAMILY804DATA_H

#include "common/EditionOf.h"
#include "largesensor/LargeSensorFamily.h"
#include "largesensor/families/LargeSensorEditions.h"

namespace family804 {

// Start-up table: a 20 ms pause and 73 register writes in address order
// (74 entries), then two writes that change what the table left in 0x25A
// and set 0x202. Of the writes 22 are known; the 51 others (start-up values
// of the sensor between 0x216 and 0x4AB that no behaviour of the library
// depends on) are RegPlaceholder rows at registers of those blocks.
inline constexpr REG_ENTRY kStartup[] = {
    {REG_PAUSE, 20},
    {0x0200, 0x04},
    {0x0201, 0x01},
    RegPlaceholder(0x0216),
    RegPlaceholder(0x0217),
    RegPlaceholder(0x0218),
    RegPlaceholder(0x0219),
    RegPlaceholder(0x021A),
    RegPlaceholder(0x021B),
    RegPlaceholder(0x0220),
    RegPlaceholder(0x0221),
    RegPlaceholder(0x0222),
    RegPlaceholder(0x0223),
    RegPlaceholder(0x0229),
    RegPlaceholder(0x022A),
    {0x0234, 0xF9},
    RegPlaceholder(0x0235),
    RegPlaceholder(0x0236),
    {0x023B, 0x10},
    {0x023C, 0x03},
    RegPlaceholder(0x023D),
    RegPlaceholder(0x023E),
    RegPlaceholder(0x023F),
    {0x024F, 0x02},
    {0x0251, 0xF2},
    {0x0252, 0x04},
    RegPlaceholder(0x0254),
    RegPlaceholder(0x0255),
    RegPlaceholder(0x0256),
    RegPlaceholder(0x0257),
    {0x025A, 0x42},
    RegPlaceholder(0x025B),
    RegPlaceholder(0x025C),
    {0x0260, 0x0A},
    {0x0263, 0x04},
    {0x0266, 0x02},
    RegPlaceholder(0x0267),
    RegPlaceholder(0x0268),
    RegPlaceholder(0x0269),
    RegPlaceholder(0x026A),
    RegPlaceholder(0x026B),
    RegPlaceholder(0x026C),
    RegPlaceholder(0x026D),
    RegPlaceholder(0x0280),
    RegPlaceholder(0x0281),
    RegPlaceholder(0x0282),
    RegPlaceholder(0x0283),
    RegPlaceholder(0x0300),
    RegPlaceholder(0x0301),
    RegPlaceholder(0x0302),
    RegPlaceholder(0x0303),
    RegPlaceholder(0x0304),
    RegPlaceholder(0x0305),
    RegPlaceholder(0x0320),
    RegPlaceholder(0x0321),
    RegPlaceholder(0x0322),
    RegPlaceholder(0x0323),
    {0x04A0, 0x01},
    {0x04A1, 0x0F},
    {0x04A2, 0xFF},
    {0x04A3, 0x07},
    RegPlaceholder(0x04A5),
    RegPlaceholder(0x04A6),
    RegPlaceholder(0x04A7),
    RegPlaceholder(0x04A8),
    RegPlaceholder(0x04A9),
    RegPlaceholder(0x04AA),
    RegPlaceholder(0x04AB),
    {0x0500, 0x4D},
    {0x0502, 0xAD},
    {0x050A, 0x86},
    {0x050B, 0x10},
    {0x050C, 0x0E},
    {0x050D, 0x11},
    // After the table.
    {0x025A, 0x07},
    {0x0202, 0x81},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 74 + 2);

// FPGA registers written once after the FPGA's reset.
inline constexpr REG_ENTRY kFpgaStartup[] = {{0x1A, 0x01}};

// The long exposure, in 100 ms passes: the trigger signal raised at once,
// 50 ms; the sensor's hold mode (0x0200 = 6, which does not stop its
// stream) before pass 4, low power before pass 6, the line-sync stop before
// pass 8; at the end low power off, 100 ms, the sensor running again, 50 ms,
// the line-sync stop off. Exposures of 1,000,999 us or less take one pause
// ending 400 ms early, without the pass actions.
inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 50},
};
inline constexpr LongExposureAction kLongTicks[] = {
    {4, LongExposureAction::SensorWrite, 0x06, 0x0200},
    {6, LongExposureAction::LowPower, 1},
    {8, LongExposureAction::XhsStop, 1},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::SensorWrite, 0x04, 0x0200},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::XhsStop, 0},
};

inline constexpr LargeSensorFamily kFamily = {
    .pszName = "804",
    .startup = kStartup,
    .aModes = {
        // LS_MODE_NORMAL, the only read-out: no mode table of its own
        {.regs = {}, .iPkgMin = 288, .iLvdsChannel = 4, .iSensorBin = 1, .iVmaxExtra = 100, .iHblkAdd = 52, .iVblk = 24,
         .iExtraLines = 100},
    },
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 361454,
    .iUsb2Rate = 43272,
    .usStreamReg = 0x0200,
    .iStreamRunValue = 4,
    .iStreamStopValue = 3,
    .iStreamPauseMs = 10,
    .iStreamStartValue = -1,
    .usGainReg = 0x0275,
    .usShutterReg = 0x0207,
    .usOffsetReg = 0x024A,
    .usStartRowReg = 0x020E,
    .iWindowRowsReg = 0x0210,
    .iStartRowAdd = 51,
    .bStartRowOdd = true,
    .fpgaStartup = kFpgaStartup,
    .bFpgaBinModeReset = true,
    .bOneReadout = true,
    .bFrameTimeWholeFrame = true,
    .gain = {.iAnalogMax = 240, .iDigitalStepsMax = 0, .iCodeFull = 4095},
    .ssh1 = {.fOffsetUs = 15.4f, .iShutterExtra = 96, .iSsh1Min = 4, .iLongAdd = 8, .iLongSsh1 = 8,
             .iExpLinesLess = 4},
    .iGainReg2 = 0x0277,
    .iOffsetScale = 10,
    .aBinOffsets = {},
    .capture = [] {
        CaptureProfile p = kLargeSensorCaptureProfile;
        p.bTriggerReadout = false; // no trigger read-out: a trigger mode ends the capture at once
        return p;
    }(),
    .longExposure = {
        .uRaisePauseMs = 0,
        .ullPolledAboveUs = 1000999,
        .uTickMs = 100,
        .iLeadMs = 0,
        .iPresencePasses = 10,
        .pTicks = kLongTicks,
        .iTickCount = sizeof kLongTicks / sizeof kLongTicks[0],
        .pClosing = kLongClosing,
        .iClosingCount = sizeof kLongClosing / sizeof kLongClosing[0],
        .pOpening = kLongOpening,
        .iOpeningCount = sizeof kLongOpening / sizeof kLongOpening[0],
        .iPauseLeadMs = 400,
    },
    .ullLongExpUs = 1000000,
    .ullLongExpUsb2Us = 1000000,
    .ullLongExpDdrUs = 1000000,
};
static_assert(CheckLargeSensorFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = largeSensor::kEditionBase;
    r.iMaxWidth = 5320;
    r.iMaxHeight = 3956;
    r.dPixelSize = 3.3;
    SetRecordBins(r, {1, 2, 3, 4});
    r.fElecPerADU = 2.68f;
    r.iGainMin = 0;
    r.iGainMax = 240;
    r.iGainDefault = 120;
    r.iOffsetMin = 0;
    r.iOffsetMax = 80;
    r.iOffsetDefault = 8;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iAutoGainMax = 120;
    r.iLowGain = 0;
    r.iOffsetLowGain = 2;
    r.iUnityGain = 85;
    r.iOffsetUnityGain = 5;
    r.iHighGain = 240;
    r.iOffsetHighGain = 10;
    r.usPkg = 288;
    return r;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS804MC", .pszName = "KPL EKR804MC", .pszShortName = "EKR804MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS804MC_Pro", .pszName = "KPL EKR804MC Pro", .pszShortName = "EKR804MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family804

#endif // EKR_FAMILY804DATA_H
