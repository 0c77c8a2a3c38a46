// Family 825: a 7376 x 4928 cooled colour camera with the DDR buffer, on the
// channel-gain scheme of the large-sensor set (ChannelGainFamily.h): the
// 14-bit read-out and the sensor's 3 x 3 binning, each a table written whole
// by every region.
//
// Header only (see LargeSensorFamily.h): the library's classes
// (ChannelGainFamilies.cpp) and the simulator's cameras read the same
// constants.
#ifndef EKR_FAMILY825DATA_H
#define EKR_FAMILY825DATA_H

#include "largesensor/families/ChannelGainFamily.h"

namespace family825 {

// Start-up table (no pauses).
inline constexpr REG_ENTRY kStartup[] = {
    {0x0201, 0xA2}, {0x020C, 0x00}, {0x0211, 0x02}, {0x0213, 0x42}, {0x0214, 0x80}, {0x021A, 0x07},
    {0x0245, 0x07}, {0x0248, 0x6F}, {0x024C, 0x44}, {0x024D, 0x01}, {0x024E, 0x13}, {0x024F, 0x05},
    {0x0253, 0x30}, {0x0254, 0x1C}, {0x0255, 0x26}, {0x0256, 0x00}, {0x0258, 0x30}, {0x026B, 0x04},
    {0x02F8, 0x10},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 19);

// The 14-bit read-out.
inline constexpr REG_ENTRY kMode14Bit[] = {
    {0x021E, 0x48}, {0x0249, 0x60}, {0x024A, 0x55}, {0x0261, 0x00}, {0x0262, 0x00}, {0x0264, 0xAE},
    {0x0269, 0x08}, {0x026E, 0xE0}, {0x026F, 0xCB}, {0x0270, 0xB0}, {0x0271, 0x31}, {0x0272, 0x26},
    {0x0274, 0xF6}, {0x0275, 0xFF}, {0x0276, 0x4C}, {0x027B, 0xC0}, {0x027C, 0x01}, {0x027F, 0x00},
    {0x0281, 0x39}, {0x0283, 0x1E}, {0x028F, 0x05}, {0x029F, 0x40}, {0x02A0, 0x40}, {0x02A5, 0x99},
    {0x02A6, 0xA6}, {0x02A7, 0x58}, {0x02A8, 0xC2}, {0x02AB, 0x80}, {0x02AC, 0xCA}, {0x02AE, 0x26},
    {0x02AF, 0x59}, {0x02B0, 0x80}, {0x02B1, 0xCA},
};
static_assert(sizeof kMode14Bit / sizeof kMode14Bit[0] == 33);

// The sensor's 3 x 3 binning.
inline constexpr REG_ENTRY kModeBin3[] = {
    {0x021E, 0x02}, {0x0249, 0x34}, {0x024A, 0x38}, {0x0261, 0x90}, {0x0262, 0x05}, {0x0264, 0x52},
    {0x0269, 0x0A}, {0x026E, 0xC0}, {0x026F, 0x47}, {0x0270, 0x1F}, {0x0271, 0x20}, {0x0272, 0x0A},
    {0x0274, 0xA6}, {0x0275, 0x56}, {0x0276, 0x14}, {0x027B, 0x00}, {0x027C, 0x02}, {0x027F, 0x01},
    {0x0281, 0x24}, {0x0283, 0x5F}, {0x028F, 0x15}, {0x029F, 0x70}, {0x02A0, 0x4A}, {0x02A5, 0xB1},
    {0x02A6, 0x69}, {0x02A7, 0x90}, {0x02A8, 0x79}, {0x02AB, 0x44}, {0x02AC, 0x90}, {0x02AE, 0x17},
    {0x02AF, 0x3C}, {0x02B0, 0x44}, {0x02B1, 0x90},
};
static_assert(sizeof kModeBin3 / sizeof kModeBin3[0] == 33);

// The FPGA's line length during a long exposure without the DDR buffer.
inline constexpr LongExposureAction kLongLine[] = {
    {-1, LongExposureAction::LineLength, 429, 0, LongExposureAction::WithoutDdr},
};

// The channel-gain registers (the 837's sensor has the same).
inline constexpr LargeSensorChannelGain kChannelGain = [] {
    LargeSensorChannelGain g = channelGain::kChannelGainBase;
    g.usRedReg = 0x0222;
    g.usGreenReg = 0x0228;
    g.usGreenReg2 = 0x0224;
    g.usBlueReg = 0x0226;
    g.usOffsetHighReg = 0x0217;
    g.usOffsetLowReg = 0x0216;
    g.iWindowRowsAdd = 2;
    g.bSecondExpLog = true;
    return g;
}();

inline constexpr LargeSensorFamily kFamily = [] {
    LargeSensorFamily f = channelGain::kFamilyBase;
    f.pszName = "825";
    f.startup = kStartup;
    // The frame: the sensor rows + 14 lines (under hardware bin 3, two lines
    // per output row + 14); HBLK start x + 4 (bin 3: start x / 3 + 2).
    f.aModes[LS_MODE_NORMAL] = {.regs = kMode14Bit, .iPkgMin = 858, .iSensorBin = 1, .iVmaxExtra = 14,
                                .iHblkAdd = 4, .iVblk = 3, .iExtraLines = 14, .iRunValue = 0x04};
    f.aModes[LS_MODE_BIN3] = {.regs = kModeBin3, .iPkgMin = 240, .iSensorBin = 3, .iVmaxExtra = 14, .iHblkAdd = 2,
                              .iVblk = 0, .iExtraLines = 14, .iRunValue = 0x54, .iVmaxRowFactor = 2};
    f.iSensorClkKHz = 20000;
    f.iUsb3Rate = 333333;
    f.iStartRowAdd = 24;
    f.iStartRowAddHardBin = 24;
    f.aBinOffsets[0] = {3, 0, 2, -3, -1};
    f.channelGain = kChannelGain;
    f.channelGain.bSecondExpLog = true;
    f.capture = channelGain::CaptureOf(50, false, false);
    f.longExposure = channelGain::TimelineOf(kLongLine, 0);
    return f;
}();
static_assert(CheckLargeSensorFamily(kFamily));

inline constexpr CameraRecord kMC_Pro = EditionOf(
    channelGain::CommonOf({.iMaxWidth = 7376, .iMaxHeight = 4928, .dPixelSize = 4.88, .fElecPerADU = 3.2f,
                           .iOffsetMax = 100, .iOffsetDefault = 10, .iUnityGain = 101, .iOffsetUnityGain = 30,
                           .iOffsetHighGain = 50, .usPkg = 858}),
    {.pszClass = "CCameraS825MC_Pro", .pszName = "KPL EKR825MC Pro", .pszShortName = "EKR825MC-Pro", .bCooled = true,
     .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family825

#endif // EKR_FAMILY825DATA_H
