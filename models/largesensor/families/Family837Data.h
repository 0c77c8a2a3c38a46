// Family 837: a 6032 x 4032 cooled colour camera with the DDR buffer, on the
// channel-gain scheme of the large-sensor set (ChannelGainFamily.h): the
// 14-bit read-out, a 10-bit high-speed read-out for 8-bit output and the
// sensor's 3 x 3 binning, each a table written whole by every region; the
// only family of the scheme with automatic bandwidth on its capture thread
// and a high-speed control.
//
// Header only (see LargeSensorFamily.h).
#ifndef EKR_FAMILY837DATA_H
#define EKR_FAMILY837DATA_H

#include "largesensor/families/ChannelGainFamily.h"
#include "largesensor/families/Family825Data.h"

namespace family837 {

// Start-up table (no pauses).
inline constexpr REG_ENTRY kStartup[] = {
    {0x0201, 0xA2}, {0x020C, 0x00}, {0x0211, 0x00}, {0x0213, 0x42}, {0x0214, 0x80}, {0x021A, 0x07},
    {0x0245, 0x07}, {0x0248, 0x6E}, {0x0249, 0x52}, {0x024A, 0x51}, {0x024C, 0x44}, {0x024D, 0x01},
    {0x024E, 0x13}, {0x024F, 0x05}, {0x0250, 0x4F}, {0x0251, 0x07}, {0x0254, 0x1C}, {0x0255, 0x26},
    {0x0264, 0x00}, {0x026B, 0x04}, {0x026E, 0xE0}, {0x026F, 0xCB}, {0x0270, 0xB0}, {0x0271, 0x31},
    {0x0274, 0xF6}, {0x0275, 0x7E}, {0x0281, 0x39}, {0x0289, 0x00}, {0x029B, 0xFF}, {0x029E, 0x33},
    {0x02A0, 0x45}, {0x02A6, 0xA6}, {0x02A7, 0x58}, {0x02A8, 0xC2}, {0x02AB, 0x80}, {0x02AC, 0xCA},
    {0x02AE, 0x26}, {0x02AF, 0x59}, {0x02B0, 0x80}, {0x02B1, 0xCA}, {0x02F8, 0x10},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 41);

// The 14-bit read-out.
inline constexpr REG_ENTRY kMode14Bit[] = {
    {0x0201, 0xA2}, {0x0211, 0x00}, {0x021A, 0x07}, {0x021E, 0x48}, {0x022B, 0x00}, {0x022C, 0x00},
    {0x022D, 0x00}, {0x0230, 0x00}, {0x0232, 0x00}, {0x0233, 0x00}, {0x0234, 0x00}, {0x025B, 0x02},
    {0x025C, 0x00}, {0x025E, 0x00}, {0x025F, 0x40}, {0x0261, 0x20}, {0x0262, 0x09}, {0x0264, 0x00},
    {0x0269, 0x02}, {0x0272, 0x26}, {0x0273, 0x0A}, {0x0276, 0x4C}, {0x0277, 0x28}, {0x027B, 0xC0},
    {0x027C, 0x01}, {0x027F, 0x00}, {0x0283, 0x1E}, {0x0289, 0x00}, {0x029F, 0x40}, {0x02A5, 0x99},
};
static_assert(sizeof kMode14Bit / sizeof kMode14Bit[0] == 30);

// The sensor's 3 x 3 binning.
inline constexpr REG_ENTRY kModeBin3[] = {
    {0x0201, 0xA2}, {0x0211, 0x00}, {0x021A, 0x07}, {0x021E, 0x02}, {0x022B, 0x00}, {0x022C, 0x00},
    {0x022D, 0x00}, {0x0230, 0x00}, {0x0232, 0x00}, {0x0233, 0x00}, {0x0234, 0x00}, {0x025B, 0x02},
    {0x025C, 0x00}, {0x025E, 0x00}, {0x025F, 0x40}, {0x0261, 0x00}, {0x0262, 0x00}, {0x0264, 0x00},
    {0x0269, 0x00}, {0x0272, 0x0E}, {0x0273, 0x06}, {0x0276, 0x1C}, {0x0277, 0x18}, {0x027B, 0x80},
    {0x027C, 0x01}, {0x027F, 0x0C}, {0x0283, 0x1F}, {0x0289, 0x00}, {0x029F, 0x60}, {0x02A5, 0x79},
};
static_assert(sizeof kModeBin3 / sizeof kModeBin3[0] == 30);

// The 10-bit high-speed read-out (8-bit output only).
inline constexpr REG_ENTRY kMode10Bit[] = {
    {0x0201, 0xA2}, {0x0211, 0x00}, {0x021A, 0x07}, {0x021E, 0x08}, {0x022B, 0x02}, {0x022C, 0x22},
    {0x022D, 0x18}, {0x0230, 0x18}, {0x0232, 0xDB}, {0x0233, 0x0F}, {0x0234, 0x01}, {0x025B, 0x42},
    {0x025C, 0xBD}, {0x025E, 0x50}, {0x025F, 0x44}, {0x0261, 0x00}, {0x0262, 0x00}, {0x0264, 0x00},
    {0x0269, 0x00}, {0x0272, 0x0E}, {0x0273, 0x06}, {0x0276, 0x1C}, {0x0277, 0x18}, {0x027B, 0x80},
    {0x027F, 0x0C}, {0x0283, 0x5F}, {0x0289, 0x50}, {0x029F, 0x60}, {0x02A5, 0x79},
};
static_assert(sizeof kMode10Bit / sizeof kMode10Bit[0] == 29);

inline constexpr LongExposureAction kLongLine[] = {
    {-1, LongExposureAction::LineLength, 353, 0, LongExposureAction::WithoutDdr},
};

inline constexpr LargeSensorFamily kFamily = [] {
    LargeSensorFamily f = channelGain::kFamilyBase;
    f.pszName = "837";
    f.startup = kStartup;
    // The frame: the sensor rows + 24 lines (under hardware bin 3, one line
    // per output row + 24); HBLK start x + 4 (bin 3: start x / 3 + 2).
    f.aModes[LS_MODE_NORMAL] = {.regs = kMode14Bit, .iPkgMin = 706, .iSensorBin = 1, .iVmaxExtra = 24,
                                .iHblkAdd = 4, .iVblk = 4, .iExtraLines = 24, .iRunValue = 0x04};
    f.aModes[LS_MODE_HIGH_SPEED] = {.regs = kMode10Bit, .iPkgMin = 514, .iSensorBin = 1, .iVmaxExtra = 24,
                                    .iHblkAdd = 4, .iVblk = 4, .iExtraLines = 24, .iRunValue = 0x14};
    f.aModes[LS_MODE_BIN3] = {.regs = kModeBin3, .iPkgMin = 368, .iSensorBin = 3, .iVmaxExtra = 24, .iHblkAdd = 2,
                              .iVblk = 0, .iExtraLines = 24, .iRunValue = 0x24, .iVmaxRowFactor = 1};
    f.iSensorClkKHz = 20000;
    f.iUsb3Rate = 340495;
    f.iStartRowAdd = 24;
    f.iStartRowAddHardBin = 26;
    f.aBinOffsets[0] = {3, 0, 2, -3, 2};
    f.channelGain = family825::kChannelGain; // the 825's registers
    f.channelGain.iWindowRowsAdd = 4;
    f.capture = channelGain::CaptureOf(50, true, false);
    f.longExposure = channelGain::TimelineOf(kLongLine, 0);
    // Start-up writes nothing to the streaming register at its end (the
    // capture thread stops and starts the sensor).
    f.startUpEnd.bStreamLeftAsProgrammed = true;
    return f;
}();
static_assert(CheckLargeSensorFamily(kFamily));

inline constexpr CameraRecord kMC_Pro = [] {
    CameraRecord r = EditionOf(
        channelGain::CommonOf({.iMaxWidth = 6032, .iMaxHeight = 4032, .dPixelSize = 5.97, .fElecPerADU = 4.62f,
                               .iOffsetMax = 100, .iOffsetDefault = 10, .iUnityGain = 132, .iOffsetUnityGain = 21,
                               .iOffsetHighGain = 50, .usPkg = 706}),
        {.pszClass = "CCameraS837MC_Pro", .pszName = "KPL EKR837MC Pro", .pszShortName = "EKR837MC-Pro",
         .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});
    r.bCtrlHighSpeed = true;
    return r;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC_Pro};

} // namespace family837

#endif // EKR_FAMILY837DATA_H
