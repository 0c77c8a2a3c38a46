// Families 828 and 852: cooled mono cameras with the DDR frame buffer on the
// small-resolution protocol, one sensor design with 5 um pixels and a 12-bit
// ADC in two sizes: 656 x 520 (828) and 1280 x 1024 (852). One edition each,
// the MM Pro. The two records differ only in the line (249 or 300 clocks) and
// in the capture profile: 852's board has trigger read-out, 828's none.
//
// What differs from the protocol's first family (823): a 305-entry start-up
// table that starts and ends with the standby register; the sensor's window
// exactly R rows; one conversion gain over 0..420 (0x3510 written 0 before
// every change, the code in 0x3514 / 0x3515, no FPGA poke); no high-speed
// switch (a saved "HighSpeed" only narrows the FPGA's ADC); a frame of R + 38
// lines for the frame time and the bandwidth rule, but short exposures in a
// frame of 2R + 38 (single exposures alike); longer ones in lines + 12 with
// the start line at 15; a region sets the output width again after the
// start; entering the long-exposure mode switches the FPGA's wait and trigger
// modes on (and leaving it off); 200 ms between the sensor's start and the
// FPGA's; the capture thread of smallres::kCapture828 and its long-exposure
// sequence.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY828DATA_H
#define EKR_FAMILY828DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallResProtocol.h"

namespace family828 {

// ---- Start-up table ----------------------------------------------------------------

// 305 entries: a 20 ms pause (the only one), standby on, the sensor's set-up,
// standby off; the same bytes in both families. The entries known here: the
// first thirteen, the exposure start line (0xFF), the gain code (0x0F), the
// long-exposure register (0) and the black level (0xF0), and the last five.
// The others are RegPlaceholder rows of the sensor's setting block (0x3600
// on): they keep the table's length and order until the sensor's own rows
// replace them. No entry writes the hold register, the window or 0x3510;
// only the standby register is written twice.
inline constexpr size_t kStartupEntries = 305;

inline constexpr REG_ENTRY kStartupHead[] = {
    {REG_PAUSE, 20},
    {0x3000, 0x01}, {0x3006, 0x80}, {0x3007, 0x01}, {0x300C, 0x01}, {0x3040, 0x02}, {0x3054, 0x11},
    {0x3056, 0x1B}, {0x3058, 0x21}, {0x30D0, 0x70}, {0x30D4, 0x43}, {0x30D5, 0x04}, {0x30D6, 0x00},
    {0x3240, 0xFF}, {0x3241, 0x00}, {0x3242, 0x00},
    {0x3514, 0x0F}, {0x3515, 0x00},
    {0x3598, 0x00},
    {0x35C0, 0xF0},
};
inline constexpr REG_ENTRY kStartupTail[] = {{0x478B, 0x01}, {0x4798, 0x0A}, {0x47B8, 0x45}, {0x47C2, 0x46},
                                             {0x3000, 0x00}};
inline constexpr auto kStartup = smallres::PartlyKnownStartup<kStartupEntries>(kStartupHead, kStartupTail);

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallres::kEditionBase;
    r.dPixelSize = 5.0;
    r.iBayerPattern = 2; // GRBG stored (mono)
    r.fElecPerADU = 10.0f;
    r.iGainMin = 0;
    r.iGainMax = 420;
    r.iGainDefault = 200;
    r.iAutoGainMax = 210;
    r.iOffsetMin = 0;
    r.iOffsetMax = 400;
    r.iOffsetDefault = 1;
    r.iLowGain = 0;
    r.iUnityGain = 100;
    r.iHighGain = 180;
    r.iOffsetLowGain = 10;
    r.iOffsetUnityGain = 25;
    r.iOffsetHighGain = 25;
    return r;
}();

inline constexpr int kLine828 = 249;
inline constexpr int kLine852 = 300;

inline constexpr CameraRecord kMM_Pro = smallres::SizedEdition(kCommon,
    {.pszClass = "CCameraS828MM_Pro", .pszName = "KPL EKR828MM Pro", .pszShortName = "EKR828MM-Pro",
     .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true},
    {656, 520, kLine828});
inline constexpr CameraRecord kMM_Pro852 = smallres::SizedEdition(kCommon,
    {.pszClass = "CCameraS852MM_Pro", .pszName = "KPL EKR852MM Pro", .pszShortName = "EKR852MM-Pro",
     .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true},
    {1280, 1024, kLine852});

inline constexpr const CameraRecord* kEditions[] = {&kMM_Pro};
inline constexpr const CameraRecord* kEditions852[] = {&kMM_Pro852};

// ---- Families -------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = [] {
    SmallSensorFamily f = smallres::kProtocol;
    f.pszName = "828";
    f.startup = kStartup;
    f.uStreamStartPauseMs = 200;
    smallres::SetModes(f, kLine828, kLine828);
    // R + 38 lines; short exposures in 2R + 38; stretched: lines + 12 from line 15.
    smallres::SetFrame(f, 38, 38, 15);
    f.shutter.iShortRowsTimes = 2;
    f.shutter.iLongVmaxAdd = 12;
    // One conversion gain: the switch at the top of the range, 0x3510 always 0.
    f.gain.iSwitch = 420;
    f.gain.ucRangeRegHigh = 0;
    f.window.iFpgaVblk = 21;
    f.window.iHeightRoundUp = 1;
    f.window.bOutputAgainAfterStart = true;
    f.exposure.bLongModeByThread = false;
    f.exposure.bExitLoggedLast = false; // leaving the mode logs before the FPGA writes
    f.bHighSpeedRefused = true;
    f.capture = smallres::kCapture828;
    f.longExposure = smallres::kLongExposure828;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily));

inline constexpr SmallSensorFamily kFamily852 = [] {
    SmallSensorFamily f = kFamily;
    f.pszName = "852";
    smallres::SetModes(f, kLine852, kLine852);
    f.capture = smallres::kCapture852;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily852));

} // namespace family828

#endif // EKR_FAMILY828DATA_H
