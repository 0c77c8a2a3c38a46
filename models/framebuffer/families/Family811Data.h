// Family 811: a 3840 x 2160 colour camera with a 12-bit sensor of 2.9 um
// pixels behind an FPGA, in two editions: the cooled one with the DDR frame
// buffer, the uncooled one without it (no DDR test, the FPGA's buffer off,
// no FPGA bandwidth, long exposures timed by the sensor for the whole
// exposure). The sensor has its own line-length, gain and window registers
// and margins, a shutter margin of 6 lines, a USB 3 rate of 381000 bytes per
// ms, a sensor clamp opened for video and closed for single exposures, and
// bandwidth caps of its own without the DDR buffer (Family811.cpp). The
// high-speed read-out follows the stored flag, also with 16-bit output.
//
// Header only (see FrameBufferFamily.h).
#ifndef EKR_FAMILY811DATA_H
#define EKR_FAMILY811DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/StandardEditions.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/SensorClamp.h"

namespace family811 {

// Start-up table, written inside the register hold by InitCamera. It leaves
// the clamp closed (0x3208, 0x321C, 0x3258 = 0).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3008, 0x7F}, {0x3208, 0x00}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}, {0x301C, 0x00},
    {0x3022, 0x00}, {0x3024, 0xCA}, {0x3025, 0x08}, {0x3026, 0x00}, {0x3028, 0x4C}, {0x3029, 0x04},
    {0x3030, 0x00}, {0x3031, 0x01}, {0x3032, 0x01}, {0x3114, 0x02}, {0x3119, 0x01}, {0x311C, 0x80},
    {0x311D, 0x00}, {0x321C, 0x00}, {0x3258, 0x00}, {0x3260, 0x22}, {0x3262, 0x02}, {0x3278, 0xA2},
    {0x3324, 0x00}, {0x3366, 0x31}, {0x340C, 0x4D}, {0x3416, 0x10}, {0x3417, 0x13}, {0x3432, 0x93},
    {0x34CE, 0x1E}, {0x34CF, 0x1E}, {0x34DC, 0x80}, {0x351C, 0x03}, {0x35A2, 0x9C}, {0x35AC, 0x08},
    {0x35C0, 0xFA}, {0x35C2, 0x4E}, {0x3608, 0x41}, {0x360A, 0x47}, {0x361E, 0x4A}, {0x3630, 0x43},
    {0x3632, 0x47}, {0x363C, 0x41}, {0x363E, 0x4A}, {0x3648, 0x41}, {0x364A, 0x47}, {0x3660, 0x04},
    {0x3676, 0x3F}, {0x367A, 0x3F}, {0x36A4, 0x41}, {0x3888, 0xA8}, {0x388C, 0xA6}, {0x39A2, 0x0C},
    {0x39A4, 0x16}, {0x39A6, 0x2B}, {0x39A7, 0x01}, {0x39D2, 0x2D}, {0x39D3, 0x00}, {0x39D8, 0x37},
    {0x39D9, 0x00}, {0x39DA, 0x9B}, {0x39DB, 0x01}, {0x39E0, 0x28}, {0x39E1, 0x00}, {0x39E2, 0x2C},
    {0x39E3, 0x00}, {0x39E8, 0x96}, {0x39EA, 0x9A}, {0x39EB, 0x01}, {0x39F2, 0x27}, {0x39F3, 0x00},
    {0x3A00, 0x38}, {0x3A01, 0x00}, {0x3A02, 0x95}, {0x3A03, 0x01}, {0x3A18, 0x9B}, {0x3A2A, 0x0C},
    {0x3A30, 0x15}, {0x3A32, 0x31}, {0x3A33, 0x01}, {0x3A36, 0x4D}, {0x3A3E, 0x11}, {0x3A40, 0x31},
    {0x3A42, 0x4C}, {0x3A43, 0x01}, {0x3A44, 0x47}, {0x3A46, 0x4B}, {0x3A4E, 0x11}, {0x3A50, 0x32},
    {0x3A52, 0x46}, {0x3A53, 0x01}, {0x3804, 0x22}, {0x3807, 0x60}, {0x3D01, 0x07}, {0x3D04, 0x48},
    {0x3D05, 0x09}, {0x3D0C, 0x00}, {0x3D18, 0x6F}, {0x3D19, 0x00}, {0x3D1A, 0x2F}, {0x3D1B, 0x00},
    {0x3D1C, 0x2F}, {0x3D1D, 0x00}, {0x3D1E, 0xBF}, {0x3D1F, 0x00}, {0x3D20, 0x2F}, {0x3D21, 0x00},
    {0x3D22, 0x57}, {0x3D23, 0x00}, {0x3D24, 0x2F}, {0x3D25, 0x00}, {0x3D26, 0x4F}, {0x3D27, 0x00},
    {0x3D28, 0x27}, {0x3D29, 0x00}, {0x3798, 0x82}, {0x379A, 0x82}, {0x379C, 0x82}, {0x379E, 0x82},
    {0x3914, 0x15}, {0x3915, 0x15}, {0x3916, 0x15}, {0x3917, 0x14}, {0x3918, 0x14}, {0x3919, 0x14},
    {0x391A, 0x13}, {0x391B, 0x13}, {0x391C, 0x13}, {0x391E, 0x00}, {0x391F, 0xA5}, {0x3920, 0xED},
    {0x3921, 0x0E},
};

// Written after the start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x301C, 0x04}, {0x3020, 0x00}, {0x3021, 0x00}, {0x3022, 0x00}, {0x3031, 0x01}, {0x3032, 0x01},
};

// Read-out modes: 0x301C and 0x3020..0x3022 the read-out, 0x3031/0x3032 the ADC.
inline constexpr REG_ENTRY kHardBinBefore[] = {
    {0x301C, 0x04}, {0x3020, 0x01}, {0x3021, 0x01}, {0x3022, 0x01}, {0x3031, 0x00}, {0x3032, 0x01}, {0x30D5, 0x02},
};
inline constexpr REG_ENTRY kNormalBefore[] = {
    {0x301C, 0x04}, {0x3020, 0x00}, {0x3021, 0x00}, {0x3022, 0x00}, {0x30D5, 0x04},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3031, 0x00}, {0x3032, 0x00},
};
inline constexpr REG_ENTRY kFullAdcAfter[] = {
    {0x3031, 0x01}, {0x3032, 0x01},
};

// SetStartPos writes this inside the hold before the window start.
inline constexpr REG_ENTRY kStartPosInHold[] = {
    {0x301C, 0x04},
};

// Bandwidth caps without the DDR buffer, percent.
inline constexpr int kCapUsb3Output16 = 70;
inline constexpr int kCapUsb3HighSpeed = 93;
inline constexpr int kCapUsb2 = 52;

// Hardware bin: the FPGA frame width must be a multiple of this.
inline constexpr int kHardBinFpgaWidthAlign = 12;

inline constexpr FrameBufferFamily kFamily = {
    .pszName = "811",
    .startup = kStartup,
    .afterStartup = kAfterStartup,
    .aModes = {
        // FB_MODE_HARDWARE_BIN
        {.iSkipLines = 12, .iBlankLines = 58, .iPkgMin = 224, .iPkgMin16 = 224, .bAdcFull = true, .bOut16 = true,
         .before = kHardBinBefore, .after = RegList()},
        // FB_MODE_HIGH_SPEED
        {.iSkipLines = 22, .iBlankLines = 56, .iPkgMin = 224, .iPkgMin16 = 444, .bAdcFull = false, .bOut16 = true,
         .before = kNormalBefore, .after = kHighSpeedAfter},
        // FB_MODE_NORMAL
        {.iSkipLines = 22, .iBlankLines = 56, .iPkgMin = 300, .iPkgMin16 = 444, .bAdcFull = true, .bOut16 = true,
         .before = kNormalBefore, .after = kFullAdcAfter},
    },
    .bHighSpeedFromMember = true,
    .bHighSpeedWith16 = true,
    .eHighSpeedSwitch = FB_HS_REPROGRAM_ALWAYS,
    .iLoadPkgMin = 300,
    .iLoadBlankLines = 56,
    .iLoadSkipLines = 22,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 381000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x3028,
    .iCap16Pixels = 0,
    .iCap16PixelsHardBin = 0,
    .fNoDdrLineFactor = 0.5f,
    .usSSH1Reg = 0x3050,
    .shutter = {.iMargin = 6, .iLongAdd = 6, .iLongSSH1 = 6, .iLongMulHardBin = 2, .iLongAddHardBin = 12,
                .iLongSSH1HardBin = 6, .iBaseRowsHardBin = 2, .iBaseBlankHardBin = 1,
                .iBaseAddHardBin = 0},
    .iLongExpLeadMs = 225,
    .gain = {.iSwitch = 80, .iSubtrahend = 80, .usConvReg = 0x3034, .usCodeReg = 0x3084},
    .usOffsetReg = 0x30DC,
    .clampOpen = kSensorClampOpen,
    .clampClose = kSensorClampClose,
    .window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
               .iWidthAlign = 1, .iHeightAlign = 1, .iHardBinRowsMul = 2, .bBinDataLen = false,
               .iStartXAlign = 2, .iStartYAlign = 2, .iStartYAlignHardBin = 4,
               .startPosBeforeHold = RegList(), .startPosInHold = kStartPosInHold},
    .bTriggerReadout = false,
};
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = standard::kEditionBase;
    e.iMaxWidth = 3840;
    e.iMaxHeight = 2160;
    e.dPixelSize = 2.9;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 3.18f;
    e.iGainDefault = 200;
    e.iOffsetMax = 400;
    e.iOffsetDefault = 3;
    e.iWBRDefault = 57;
    e.iWBBDefault = 68;
    e.iUnityGain = 100;
    e.iHighGain = 300;
    e.iOffsetLowGain = 0;
    e.iOffsetUnityGain = 0;
    e.iOffsetHighGain = 0;
    e.usPkg = 300;
    return e;
}();

inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS811MC_Pro", .pszName = "KPL EKR811MC Pro", .pszShortName = "EKR811MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 1, .bFrameBuffer = true});
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS811MC", .pszName = "KPL EKR811MC", .pszShortName = "EKR811MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .iOffsetDefault = 1, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro, &kMC};

} // namespace family811

#endif // EKR_FAMILY811DATA_H
