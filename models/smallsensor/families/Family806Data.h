// Family 806: a 1632 x 1248 mono sensor with 4.5 um pixels and a 12-bit ADC
// on the small-resolution protocol. Two editions, both with the DDR frame
// buffer: MM (guide port) and the cooled MM Pro (no guide port); they differ
// in electrons per ADU and reference gains.
//
// What differs from the protocol's first family (823): a 30-entry start-up
// table that starts and ends with the standby register; the sensor's window
// height R + 4, heights (output rows) in multiples of 8 only, start rows in
// multiples of 16; the gain's switch at 70 with a 16-bit code and no FPGA
// poke; a shortest line of 560 clocks, 340 in high speed with 8-bit output
// (no register: the line alone); a frame of R + 88 lines, short exposures in
// a frame of R + 104 (single exposures alike), longer ones in lines + 16 with
// the start line at 16; 10 ms before the FPGA starts streaming; its own
// capture thread (smallres::kCapture806, no trigger read-out) and the long
// exposure's low power set again at the 60th poll.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY806DATA_H
#define EKR_FAMILY806DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallResProtocol.h"

namespace family806 {

// The start-up table: standby on, the window at 0, 0 with 816 x 624 (the
// region replaces it), standby off.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x01}, {0x300C, 0x01}, {0x3034, 0x00}, {0x303C, 0x09}, {0x30D4, 0xD0}, {0x30D5, 0x02},
    {0x30D6, 0x00}, {0x30D8, 0xBE}, {0x30D9, 0x00}, {0x30E2, 0x06}, {0x30E3, 0x04}, {0x3104, 0x03},
    {0x3120, 0x00}, {0x3121, 0x00}, {0x3122, 0x00}, {0x3123, 0x00}, {0x3124, 0x30}, {0x3125, 0x03},
    {0x3126, 0x70}, {0x3127, 0x02}, {0x3200, 0x05}, {0x3220, 0x50}, {0x3224, 0x50}, {0x3226, 0x93},
    {0x3230, 0x41}, {0x3444, 0x02}, {0x3445, 0x03}, {0x35C0, 0xF0}, {0x3000, 0x00}, {0x300C, 0x00},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 30);

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallres::kEditionBase;
    r.iMaxWidth = 1632;
    r.iMaxHeight = 1248;
    r.dPixelSize = 4.5;
    r.iBayerPattern = 2; // GRBG stored (mono)
    r.iGainMin = 0;
    r.iGainMax = 480;
    r.iGainDefault = 200;
    r.iAutoGainMax = 240;
    r.iOffsetMin = 0;
    r.iOffsetMax = 120;
    r.iOffsetDefault = 1;
    r.usPkg = 560;
    return r;
}();

// An edition's electrons per ADU and reference gains (low, unity, high) with
// their offsets.
struct References {
    float fElecPerADU;
    int iLow, iUnity, iHigh;
    int iOffsetLow, iOffsetUnity, iOffsetHigh;
};

constexpr CameraRecord Edition(const EditionTraits& t, const References& ref)
{
    CameraRecord r = EditionOf(kCommon, t);
    r.fElecPerADU = ref.fElecPerADU;
    r.iLowGain = ref.iLow;
    r.iUnityGain = ref.iUnity;
    r.iHighGain = ref.iHigh;
    r.iOffsetLowGain = ref.iOffsetLow;
    r.iOffsetUnityGain = ref.iOffsetUnity;
    r.iOffsetHighGain = ref.iOffsetHigh;
    return r;
}

inline constexpr CameraRecord kMM = Edition(
    {.pszClass = "CCameraS806MM", .pszName = "KPL EKR806MM", .pszShortName = "EKR806MM", .bCooled = false,
     .bColor = false, .bST4Port = true, .bFrameBuffer = true},
    {23.15f, 0, 272, 380, 10, 10, 20});
inline constexpr CameraRecord kMM_Pro = Edition(
    {.pszClass = "CCameraS806MM_Pro", .pszName = "KPL EKR806MM Pro", .pszShortName = "EKR806MM Pro",
     .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true},
    {3.18f, 0, 100, 240, 1, 4, 10});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMM_Pro};

// ---- Family ----------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = [] {
    SmallSensorFamily f = smallres::kProtocol;
    f.pszName = "806";
    f.startup = kStartup;
    f.uStreamStartPauseMs = 10;
    smallres::SetModes(f, 560, 340);
    // R + 88 lines, short exposures in R + 104; stretched: lines + 16.
    smallres::SetFrame(f, 88, 104, 16);
    f.gain.iSwitch = 70;
    f.window.iFpgaVblk = 21;
    f.window.iStartYAlign = 16;
    f.window.iHeightRoundUp = 1;
    f.window.iHeightAdd = 4;
    f.window.iOutputHeightAlign = 8;
    f.capture = smallres::kCapture806;
    f.longExposure = smallres::kLongExposure806;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family806

#endif // EKR_FAMILY806DATA_H
