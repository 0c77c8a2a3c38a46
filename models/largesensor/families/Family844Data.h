// Family 844: a 4944 x 3284 cooled colour camera, on the channel-gain scheme
// of the large-sensor set (ChannelGainFamily.h): the 14-bit read-out and the
// sensor's 3 x 3 binning, each a table that starts with the mode's run value
// of the streaming register; the analog threshold falls to 18 dB under
// hardware bin 3. Two editions on two records that differ in the sensor clock
// and the cooler's lowest drive: the MC without the DDR buffer (20.25 MHz),
// the Pro with it (20 MHz). The long-exposure wait ends 410 ms early; the
// capture thread sets up frame and ring before its device reset.
//
// Header only (see LargeSensorFamily.h).
#ifndef EKR_FAMILY844DATA_H
#define EKR_FAMILY844DATA_H

#include "largesensor/families/ChannelGainFamily.h"

namespace family844 {

// Start-up table (no pauses).
inline constexpr REG_ENTRY kStartup[] = {
    {0x0201, 0x22}, {0x020E, 0x02}, {0x0223, 0x07}, {0x023E, 0x33}, {0x0244, 0x6E}, {0x0245, 0x32},
    {0x0246, 0x3E}, {0x024F, 0x28}, {0x0251, 0x32}, {0x0252, 0x00}, {0x0253, 0x05}, {0x0254, 0x30},
    {0x026F, 0x48}, {0x0270, 0x2A}, {0x0271, 0x99}, {0x027B, 0x30}, {0x0298, 0x7E}, {0x02A5, 0xE1},
    {0x02A6, 0x65}, {0x02A7, 0xA0}, {0x02A8, 0x81}, {0x02AB, 0x40}, {0x02AC, 0x9C}, {0x02AE, 0x16},
    {0x02AF, 0x42}, {0x02B0, 0x40}, {0x02B1, 0x9C}, {0x02B8, 0x70}, {0x02B9, 0x70}, {0x02C0, 0x41},
    {0x02C3, 0x55}, {0x02FA, 0x03}, {0x02FB, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 33);

inline constexpr REG_ENTRY kMode14Bit[] = {
    {0x0200, 0x04}, {0x0201, 0x22}, {0x020F, 0x20}, {0x0212, 0x02}, {0x0225, 0x40},
    {0x0227, 0x1A}, {0x0228, 0x03}, {0x0229, 0x54}, {0x028F, 0x05},
};
inline constexpr REG_ENTRY kModeBin3[] = {
    {0x0200, 0x74}, {0x0201, 0x22}, {0x020F, 0x60}, {0x0212, 0x06}, {0x0225, 0x30},
    {0x0227, 0x18}, {0x0228, 0x03}, {0x0229, 0x14}, {0x028F, 0x15},
};

inline constexpr LongExposureAction kLongLine[] = {
    {-1, LongExposureAction::LineLength, 292, 0, LongExposureAction::WithoutDdr},
};

// The Pro's record; the MC's differs in clock and cooler (below).
inline constexpr LargeSensorFamily kFamilyPro = [] {
    LargeSensorFamily f = channelGain::kFamilyBase;
    f.pszName = "844";
    f.startup = kStartup;
    // The frame: the sensor rows + 18 lines; HBLK start x + 8 (bin 3: start
    // x / 3 + 4).
    f.aModes[LS_MODE_NORMAL] = {.regs = kMode14Bit, .iPkgMin = 0x249, .iSensorBin = 1, .iVmaxExtra = 18,
                                .iHblkAdd = 8, .iVblk = 1, .iExtraLines = 18, .iRunValue = 0x04};
    f.aModes[LS_MODE_BIN3] = {.regs = kModeBin3, .iPkgMin = 310, .iSensorBin = 3, .iVmaxExtra = 18, .iHblkAdd = 4,
                              .iVblk = 1, .iExtraLines = 18, .iRunValue = 0x74};
    f.iSensorClkKHz = 20000;
    f.iUsb3Rate = 325643;
    f.iStartRowAdd = 58;
    f.iStartRowAddHardBin = 52;
    f.aBinOffsets[0] = {3, -2, 0, -4, -2};
    f.channelGain = channelGain::kChannelGainBase;
    f.channelGain.iThresholdHardBin3 = 180;
    f.channelGain.usRedReg = 0x022C;
    f.channelGain.iRedShift = 4;
    f.channelGain.usGreenReg = 0x0232;
    f.channelGain.usGreenReg2 = 0x022E;
    f.channelGain.usBlueReg = 0x0230;
    f.channelGain.usOffsetHighReg = 0x0220;
    f.channelGain.usOffsetLowReg = 0x021F;
    f.channelGain.iWindowRowsAdd = 4;
    f.channelGain.bWidthFirst = true;
    f.channelGain.bTriggerBeforeWait = true;
    f.capture = channelGain::CaptureOf(20, false, true);
    f.longExposure = channelGain::TimelineOf(kLongLine, 410);
    // Start-up writes nothing to the streaming register at its end: the mode
    // table of the region that follows sets the run value (the capture thread
    // stops and starts the sensor).
    f.startUpEnd.bStreamLeftAsProgrammed = true;
    return f;
}();
static_assert(CheckLargeSensorFamily(kFamilyPro));

inline constexpr LargeSensorFamily kFamilyMC = [] {
    LargeSensorFamily f = kFamilyPro;
    f.iSensorClkKHz = 20250;
    f.iCoolerLowestCode = 60;
    return f;
}();
static_assert(CheckLargeSensorFamily(kFamilyMC));

inline constexpr CameraRecord kCommon =
    channelGain::CommonOf({.iMaxWidth = 4944, .iMaxHeight = 3284, .dPixelSize = 4.78, .fElecPerADU = 2.82f,
                           .iOffsetMax = 80, .iOffsetDefault = 8, .iUnityGain = 90, .iOffsetUnityGain = 20,
                           .iOffsetHighGain = 65, .usPkg = 0x249});

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS844MC", .pszName = "KPL EKR844MC-Cool", .pszShortName = "EKR844MC",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS844MC_Pro", .pszName = "KPL EKR844MC Pro", .pszShortName = "EKR844MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditionsMC[] = {&kMC};
inline constexpr const CameraRecord* kEditionsPro[] = {&kMC_Pro};

} // namespace family844

#endif // EKR_FAMILY844DATA_H
