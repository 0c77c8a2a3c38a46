// Family 801: a 4144 x 2822 colour camera with 4.63 um pixels and a 14-bit
// sensor (12-bit in high speed), bins 1 to 4 in software, in a plain edition
// (guide port, no frame buffer) and a cooled one (DDR frame buffer, cooler).
//
// Its sensor (Sensor801.h) reads two rows per line: frame time, shutter and
// frame length count half lines; the sensor's own line length is the FPGA's
// x 3.6, written twice. There is no hardware bin; the read-out's two mode
// tables follow the high-speed flag and the output width and are written
// again only when the image type changes. Its long exposures switch the
// FPGA's trigger mode before its wait mode (on the capture thread), raise
// 0x3111 around the exposure and tick in 100 ms with a 300 ms lead; the
// line-sync stop follows after the sixth tick where the frame buffer is in use
// or the host is USB 3.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family801.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY801DATA_H
#define EKR_FAMILY801DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/Sensor801.h"

namespace family801 {

// ---- The start-up table `reglist` (190 rows, written without the hold) ------------------
//
// The rows given here are the ones whose meaning is known; the RegPlaceholder
// rows (the sensor's fixed analogue and timing settings) are not known here.
// Entries 0 to 4: the clock set-up, a pause of 20 ms, the long-exposure
// register cleared, 0x31E8.
inline constexpr REG_ENTRY kReglistHead[] = {
    {0x3033, 0x10}, {0x303C, 0x02}, {REG_PAUSE, 20}, {0x3111, 0x00},
    {0x31E8, 0xF0},
};
static_assert(sizeof kReglistHead / sizeof kReglistHead[0] == 5);
// Entries 5 to 17 (16: standby with 0x12, 17: 0x310B = 0).
inline constexpr REG_ENTRY kReglistBodyA[] = {
    RegPlaceholder(0x3A05), RegPlaceholder(0x3A06), RegPlaceholder(0x3A07), RegPlaceholder(0x3A08),
    RegPlaceholder(0x3A09), RegPlaceholder(0x3A0A), RegPlaceholder(0x3A0B), RegPlaceholder(0x3A0C),
    RegPlaceholder(0x3A0D), RegPlaceholder(0x3A0E), RegPlaceholder(0x3A0F), {0x3000, 0x12},
    {0x310B, 0x00},
};
static_assert(sizeof kReglistBodyA / sizeof kReglistBodyA[0] == 13);
// Entries 18 to 189: the shutter start 5 (39, 40), 0x3033 again (41), the
// sensor HMAX pairs = 2400 (42 to 45), 0x30A9 to 0x30AB (46 to 48), the
// size pairs 2840 and 2824 (53 to 56); the last three rows 0x3010, 0x3011
// and 0x3146 = 0.
inline constexpr REG_ENTRY kReglistBodyB[] = {
    RegPlaceholder(0x3A12), RegPlaceholder(0x3A13), RegPlaceholder(0x3A14), RegPlaceholder(0x3A15),
    RegPlaceholder(0x3A16), RegPlaceholder(0x3A17), RegPlaceholder(0x3A18), RegPlaceholder(0x3A19),
    RegPlaceholder(0x3A1A), RegPlaceholder(0x3A1B), RegPlaceholder(0x3A1C), RegPlaceholder(0x3A1D),
    RegPlaceholder(0x3A1E), RegPlaceholder(0x3A1F), RegPlaceholder(0x3A20), RegPlaceholder(0x3A21),
    RegPlaceholder(0x3A22), RegPlaceholder(0x3A23), RegPlaceholder(0x3A24), RegPlaceholder(0x3A25),
    RegPlaceholder(0x3A26), {0x302C, 0x05}, {0x302D, 0x00}, {0x3033, 0x10},
    {0x3084, 0x60}, {0x3085, 0x09}, {0x3086, 0x60}, {0x3087, 0x09},
    {0x30A9, 0xDC}, {0x30AA, 0x05}, {0x30AB, 0x00}, RegPlaceholder(0x3A31),
    RegPlaceholder(0x3A32), RegPlaceholder(0x3A33), RegPlaceholder(0x3A34), {0x3130, 0x18},
    {0x3131, 0x0B}, {0x3132, 0x08}, {0x3133, 0x0B}, RegPlaceholder(0x3A39),
    RegPlaceholder(0x3A3A), RegPlaceholder(0x3A3B), RegPlaceholder(0x3A3C), RegPlaceholder(0x3A3D),
    RegPlaceholder(0x3A3E), RegPlaceholder(0x3A3F), RegPlaceholder(0x3A40), RegPlaceholder(0x3A41),
    RegPlaceholder(0x3A42), RegPlaceholder(0x3A43), RegPlaceholder(0x3A44), RegPlaceholder(0x3A45),
    RegPlaceholder(0x3A46), RegPlaceholder(0x3A47), RegPlaceholder(0x3A48), RegPlaceholder(0x3A49),
    RegPlaceholder(0x3A4A), RegPlaceholder(0x3A4B), RegPlaceholder(0x3A4C), RegPlaceholder(0x3A4D),
    RegPlaceholder(0x3A4E), RegPlaceholder(0x3A4F), RegPlaceholder(0x3A50), RegPlaceholder(0x3A51),
    RegPlaceholder(0x3A52), RegPlaceholder(0x3A53), RegPlaceholder(0x3A54), RegPlaceholder(0x3A55),
    RegPlaceholder(0x3A56), RegPlaceholder(0x3A57), RegPlaceholder(0x3A58), RegPlaceholder(0x3A59),
    RegPlaceholder(0x3A5A), RegPlaceholder(0x3A5B), RegPlaceholder(0x3A5C), RegPlaceholder(0x3A5D),
    RegPlaceholder(0x3A5E), RegPlaceholder(0x3A5F), RegPlaceholder(0x3A60), RegPlaceholder(0x3A61),
    RegPlaceholder(0x3A62), RegPlaceholder(0x3A63), RegPlaceholder(0x3A64), RegPlaceholder(0x3A65),
    RegPlaceholder(0x3A66), RegPlaceholder(0x3A67), RegPlaceholder(0x3A68), RegPlaceholder(0x3A69),
    RegPlaceholder(0x3A6A), RegPlaceholder(0x3A6B), RegPlaceholder(0x3A6C), RegPlaceholder(0x3A6D),
    RegPlaceholder(0x3A6E), RegPlaceholder(0x3A6F), RegPlaceholder(0x3A70), RegPlaceholder(0x3A71),
    RegPlaceholder(0x3A72), RegPlaceholder(0x3A73), RegPlaceholder(0x3A74), RegPlaceholder(0x3A75),
    RegPlaceholder(0x3A76), RegPlaceholder(0x3A77), RegPlaceholder(0x3A78), RegPlaceholder(0x3A79),
    RegPlaceholder(0x3A7A), RegPlaceholder(0x3A7B), RegPlaceholder(0x3A7C), RegPlaceholder(0x3A7D),
    RegPlaceholder(0x3A7E), RegPlaceholder(0x3A7F), RegPlaceholder(0x3A80), RegPlaceholder(0x3A81),
    RegPlaceholder(0x3A82), RegPlaceholder(0x3A83), RegPlaceholder(0x3A84), RegPlaceholder(0x3A85),
    RegPlaceholder(0x3A86), RegPlaceholder(0x3A87), RegPlaceholder(0x3A88), RegPlaceholder(0x3A89),
    RegPlaceholder(0x3A8A), RegPlaceholder(0x3A8B), RegPlaceholder(0x3A8C), RegPlaceholder(0x3A8D),
    RegPlaceholder(0x3A8E), RegPlaceholder(0x3A8F), RegPlaceholder(0x3A90), RegPlaceholder(0x3A91),
    RegPlaceholder(0x3A92), RegPlaceholder(0x3A93), RegPlaceholder(0x3A94), RegPlaceholder(0x3A95),
    RegPlaceholder(0x3A96), RegPlaceholder(0x3A97), RegPlaceholder(0x3A98), RegPlaceholder(0x3A99),
    RegPlaceholder(0x3A9A), RegPlaceholder(0x3A9B), RegPlaceholder(0x3A9C), RegPlaceholder(0x3A9D),
    RegPlaceholder(0x3A9E), RegPlaceholder(0x3A9F), RegPlaceholder(0x3AA0), RegPlaceholder(0x3AA1),
    RegPlaceholder(0x3AA2), RegPlaceholder(0x3AA3), RegPlaceholder(0x3AA4), RegPlaceholder(0x3AA5),
    RegPlaceholder(0x3AA6), RegPlaceholder(0x3AA7), RegPlaceholder(0x3AA8), RegPlaceholder(0x3AA9),
    RegPlaceholder(0x3AAA), RegPlaceholder(0x3AAB), RegPlaceholder(0x3AAC), RegPlaceholder(0x3AAD),
    RegPlaceholder(0x3AAE), RegPlaceholder(0x3AAF), RegPlaceholder(0x3AB0), RegPlaceholder(0x3AB1),
    RegPlaceholder(0x3AB2), RegPlaceholder(0x3AB3), RegPlaceholder(0x3AB4), RegPlaceholder(0x3AB5),
    RegPlaceholder(0x3AB6), RegPlaceholder(0x3AB7), RegPlaceholder(0x3AB8), RegPlaceholder(0x3AB9),
    RegPlaceholder(0x3ABA), {0x3010, 0x00}, {0x3011, 0x00}, {0x3146, 0x00},
};
static_assert(sizeof kReglistBodyB / sizeof kReglistBodyB[0] == 172);

inline constexpr auto kReglist = RegTableJoin<190>({kReglistHead, kReglistBodyA, kReglistBodyB});

// InitCamera sets the clock up once more before the table.
inline constexpr REG_ENTRY kClockSetUp[] = {{0x3033, 0x10}, {0x303C, 0x02}};
inline constexpr auto kStartup = RegTableJoin<192>({kClockSetUp, kReglist});

// ---- Mode tables (22 rows each, inside the hold) --------------------------------------------
inline constexpr REG_ENTRY kMode12Bit[] = { // `reg_mode1_square_12Bit`: high speed, 8-bit output
    {0x3004, 0x00}, {0x3005, 0x06}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x1A},
    {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A},
    {0x3581, 0x08}, {0x3583, 0x72}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
    {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10},
};
static_assert(sizeof kMode12Bit / sizeof kMode12Bit[0] == 22);
inline constexpr auto kMode14Bit = RegTableWith(kMode12Bit, { // `reg_mode1_square_14Bit`: normal
    {0x3005, 0x0B}, {0x3068, 0x44}, {0x357F, 0x0A}, {0x3580, 0x09}, {0x3581, 0x07}, {0x3583, 0x51}});

// ---- Streaming: the sensor out of standby in steps, then the FPGA -------------------------------
inline constexpr REG_ENTRY kStreamStart[] = {
    {0x3033, 0x10}, {0x303C, 0x02}, {0x3000, 0x12}, {0x310B, 0x00}, {REG_PAUSE, 15}, {0x3000, 0x02},
    {0x35E5, 0x9A}, {0x3000, 0x00}, {REG_PAUSE, 10}, {0x3033, 0x10}, {REG_PAUSE, 50},
};

// ---- The read-out of two rows per line ----------------------------------------------------------
inline constexpr sensor801::Readout kTwoRows = {
    .aTable = {RegList(), RegList()},
    .modeNormal = kMode14Bit,
    .modeHighSpeed = kMode12Bit,
    .aiPkgMinNormal = {852, 852},
    .iPkgMinHighSpeed = 729,
    .bHalfLines = true,
    .iBlankRows = 18,
    .iFrameAdd = 66,
    .iFrameDiv = 2,
    .fNoDdrLineFactor = 2.0f, // the link's frame time over half lines
    .iLongAdd = 15,
    .iLongSSH1 = 5,
    .iVblkBase = 1466,
    .iLongFrameExtraUs = 0,
    .iGainBandFrom = 120,
    .iDigitalFrom = 390,
    .iStartBase = 48,
    .iStartDiv = 1,
    .iEndBase = 3880,
    .iPosDiv = 4,
    .bCutAtStart = true,
    .iCutRows = 2822,
    .iCutMinRows = 1410,
    .iCutSmall = 352,
    .iVBlank = 2,
};

inline constexpr sensor801::Family kSensor = {
    .aReadouts = {kTwoRows, {}},
    .iReadouts = 1,
    .aStreamStart = {kStreamStart, kStreamStart},
    .bTriggerModeFirst = true,
    .caps = {}, // no caps: the line follows the link
};

// ---- Capture ---------------------------------------------------------------------------------
inline constexpr LongExposureTimeline kLongExposure = sensor801::LongTimeline<100, 300, 6, 50>();

inline constexpr CaptureProfile kCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile; // the frame-buffer cameras' rules
    p.bTriggerReadout = false;
    p.iEmptyReadsReset = 6;
    p.uLongExposureFrameWaitMs = 2000;
    return p;
}();

// ---- The skeleton's record (what the sensor's own rules leave to it) ------------------------
inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "801";
    f.startup = kStartup;
    f.usHoldReg = sensor801::kRegHold;
    f.bStartupWithoutHold = true;
    f.bNoSensorClockRequest = true;
    // Start-up applies the output width again before the clock: the link
    // budget of the host and the FPGA's ADC for the stored flags.
    f.startUpEnd.bOutputWidthFirst = true;
    // The mode table's values (timing of the two-rows read-out); the sensor
    // layer programs the tables itself.
    f.aModes[FB_MODE_HARDWARE_BIN] = {.iSkipLines = 0, .iBlankLines = 18, .iPkgMin = 852, .iPkgMin16 = 852,
                                      .bAdcFull = true, .bOut16 = true, .before = RegList(), .after = RegList()};
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 0, .iBlankLines = 18, .iPkgMin = 729, .iPkgMin16 = 852,
                                    .bAdcFull = false, .bOut16 = true, .before = RegList(), .after = RegList()};
    f.aModes[FB_MODE_NORMAL] = {.iSkipLines = 0, .iBlankLines = 18, .iPkgMin = 852, .iPkgMin16 = 852,
                                .bAdcFull = true, .bOut16 = true, .before = RegList(), .after = RegList()};
    f.bHighSpeedWith16 = false;
    f.eHardBin = FB_HARDBIN_NONE_ACCEPTED;
    f.iLoadPkgMin = 852;
    f.iLoadBlankLines = 18;
    f.iLoadSkipLines = 0;
    f.iUsb3Rate = 396000;
    f.fHmaxFactor = sensor801::kHmaxFactor;
    f.usHmaxReg = sensor801::kRegHmax[0];
    f.usSSH1Reg = sensor801::kRegSSH1;
    f.iShutterBytes = 2;
    f.iLongExpLeadMs = 300;
    f.iLongExpPauseLeadMs = 0;
    f.gain = {.iSwitch = 120, .iSubtrahend = 120, .usConvReg = sensor801::kRegConversionGain,
              .usCodeReg = sensor801::kRegGainCode};
    f.usOffsetReg = sensor801::kRegOffset;
    f.window.usStartXReg = sensor801::kRegHStart;
    f.window.usStartYReg = sensor801::kRegVPos;
    f.window.usWidthReg = sensor801::kRegHEnd;
    f.window.usHeightReg = sensor801::kRegWriteVSize;
    f.window.iStartXAlign = 12;
    f.window.iStartYAlign = 4;
    f.window.iStartYAlignHardBin = 4;
    f.bTriggerReadout = false;
    f.pCaptureProfile = &kCaptureProfile;
    f.pLongExposure = &kLongExposure;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// ---- Editions ------------------------------------------------------------------------------

// The values both editions share (names, cooling, guide port and frame buffer
// come with each edition).
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 4144;
    e.iMaxHeight = 2822;
    e.dPixelSize = 4.63;
    e.iBitDepth = 14;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 3.99f;
    e.iGainMax = 570;
    e.iAutoGainMax = 285;
    e.iOffsetMax = 80;
    e.iOffsetDefault = 8;
    e.iUnityGain = 120;
    e.iHighGain = 390;
    e.iOffsetLowGain = 2;
    e.iOffsetUnityGain = 6;
    e.iOffsetHighGain = 30;
    e.iFPSPercUSB3Default = 80;
    e.usPkg = 852;
    e.bCtrlHardwareBin = false;
    e.eThermometer = RecordThermometer::ADC081;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS801MC", .pszName = "KPL EKR801MC", .pszShortName = "EKR801MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 8, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS801MC_Pro", .pszName = "KPL EKR801MC Pro", .pszShortName = "EKR801MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 8, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family801

#endif // EKR_FAMILY801DATA_H
