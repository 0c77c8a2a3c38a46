// Family 846: a mono sensor read out as 816 x 624 pixels of 9 um with a
// 12-bit ADC, on family 806's rules of the small-resolution protocol. Two
// editions: the cooled MM Pro with the DDR frame buffer, and the MM Mini
// without it, sold as model 859 (its own name and settings key).
//
// What differs from family 806: a 147-entry start-up table; the sensor's
// window height raised to a multiple of 8 (any even height accepted); the
// sensor-mode register 0x3200 that the mode switch writes (0x20 high speed
// with 8-bit output, line 340; else 0x22, line 175); the gain's switch at
// 145, up to 600 (code 455); a frame of R + 728 lines, short exposures in
// R + 744. The Mini never writes the FPGA's bandwidth (no frame buffer) and
// in the long-exposure mode programs the exposure itself
// (kFamilyMini: VMAX up to 0xFFFFF), where the Pro runs a frame of the frame
// time + 10 ms.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY846DATA_H
#define EKR_FAMILY846DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/Family806Data.h"

namespace family846 {

// ---- Start-up table ----------------------------------------------------------------

// 147 entries, no pause. The entries known here: the first ten, the window
// (816 x 624 at 0, 0), the mode register, the exposure start line, the gain,
// the black level and the last four. The others are RegPlaceholder rows of
// the sensor's setting block (0x3600 on): they keep the table's length and
// order until the sensor's own rows replace them.
inline constexpr size_t kStartupEntries = 147;

inline constexpr REG_ENTRY kStartupHead[] = {
    {0x3000, 0x01}, {0x300C, 0x01}, {0x3010, 0x81}, {0x3011, 0x0E}, {0x3012, 0x20}, {0x3013, 0x07},
    {0x3014, 0x49}, {0x3015, 0x3B}, {0x3034, 0x00}, {0x303C, 0x08},
    {0x3120, 0x00}, {0x3121, 0x00}, {0x3122, 0x00}, {0x3123, 0x00},
    {0x3124, 0x30}, {0x3125, 0x03}, {0x3126, 0x70}, {0x3127, 0x02},
    {0x3200, 0x20},
    {0x3240, 0x10}, {0x3241, 0x00}, {0x3242, 0x00}, {0x3243, 0x00},
    {0x3510, 0x00}, {0x3514, 0x00}, {0x3515, 0x00},
    {0x35C0, 0xF0}, {0x35C1, 0x00},
};
inline constexpr REG_ENTRY kStartupTail[] = {{0x4864, 0x5F}, {0x4928, 0x01}, {0x3000, 0x00}, {0x300C, 0x00}};
inline constexpr auto kStartup = smallres::PartlyKnownStartup<kStartupEntries>(kStartupHead, kStartupTail);

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallres::kEditionBase;
    r.iMaxWidth = 816;
    r.iMaxHeight = 624;
    r.dPixelSize = 9.0;
    r.iBayerPattern = 2; // GRBG stored (mono)
    r.fElecPerADU = 23.15f;
    r.iGainMin = 0;
    r.iGainMax = 600;
    r.iGainDefault = 200;
    r.iAutoGainMax = 300;
    r.iOffsetMin = 0;
    r.iOffsetMax = 120;
    r.iOffsetDefault = 1;
    r.iLowGain = 0;
    r.iUnityGain = 272;
    r.iHighGain = 385;
    r.iOffsetLowGain = 1;
    r.iOffsetUnityGain = 4;
    r.iOffsetHighGain = 10;
    r.usPkg = 175;
    return r;
}();

inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS846MM_Pro", .pszName = "KPL EKR846MM Pro", .pszShortName = "EKR846MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Mini = EditionOf(kCommon, {
    .pszClass = "CCameraS846MM_Mini", .pszName = "KPL EKR859MM Mini", .pszShortName = "EKR859MM-Mini",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditionsPro[] = {&kMM_Pro};
inline constexpr const CameraRecord* kEditionsMini[] = {&kMM_Mini};

// ---- Family ----------------------------------------------------------------------

// The mode register: high speed with 8-bit output, else normal.
inline constexpr unsigned short kModeReg = 0x3200;
inline constexpr int kModeHighSpeed = 0x20;
inline constexpr int kModeNormal = 0x22;

inline constexpr SmallSensorFamily kFamily = [] {
    SmallSensorFamily f = family806::kFamily;
    f.pszName = "846";
    f.startup = kStartup;
    smallres::SetModes(f, 175, 340, kModeNormal, kModeHighSpeed);
    f.usSpeedReg = kModeReg;
    f.ucSpeedCodeMask = 0xFF;
    smallres::SetFrame(f, 728, 744, 16);
    f.gain.iSwitch = 145;
    f.window.iHeightRoundUp = 8;
    f.window.iHeightAdd = 0;
    f.window.iOutputHeightAlign = 1;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily));

// The Mini's board: the long-exposure mode programs the exposure itself.
inline constexpr SmallSensorFamily kFamilyMini = [] {
    SmallSensorFamily f = kFamily;
    f.pszName = "846 Mini";
    f.exposure.iLongModeFrameAddUs = -1;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamilyMini));

} // namespace family846

#endif // EKR_FAMILY846DATA_H
