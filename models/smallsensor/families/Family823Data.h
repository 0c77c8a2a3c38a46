// Family 823: a 1608 x 1104 sensor with 9 um pixels and a 12-bit ADC on the
// small-resolution protocol. Three editions, all with the DDR frame buffer:
// MM and MC (guide port) and the cooled MM Pro (no guide port).
//
// Timing: the fixed 20000 kHz clock with a line of 142 clocks (7.1 us) with
// the frame buffer; without it the line the USB link can carry, at least 142,
// stretched by 100 / percent. A frame is R + 70 lines, a single exposure's
// R + 770 within the frame time; longer exposures stretch it to their lines
// + 12 with the start line at 12. Gain: low conversion gain up to 140 (code =
// gain), high above (code = gain - 140); each change first pokes the FPGA.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY823DATA_H
#define EKR_FAMILY823DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallResProtocol.h"

namespace family823 {

// ---- Start-up table ----------------------------------------------------------------

// 195 entries: a 20 ms pause, then 194 writes. The entries known here: the
// first writes with the full-frame window (start 0, 0; 1608 x 1104), 0x3230
// = 0x31 at the 22nd and 78th entries, the black level (0xF0) and the last
// two. The others are RegPlaceholder rows of the sensor's setting block
// (0x3600 on): they keep the table's length and order until the sensor's own
// rows replace them. No entry writes the standby or the hold register.
inline constexpr int kStartupEntries = 195;
inline constexpr int kBlackLevelEntry = 120; // index of 0x35C0 (0x35C1 follows)

inline constexpr REG_ENTRY kStartupHead[] = {
    {REG_PAUSE, 20},
    {0x303C, 0x00}, {0x30D8, 0x40}, {0x30D9, 0x01}, {0x30DC, 0x00}, {0x30E2, 0x0C}, {0x30E3, 0x0C},
    {0x3104, 0x03},
    {0x3120, 0x00}, {0x3121, 0x00}, {0x3122, 0x00}, {0x3123, 0x00},
    {0x3124, 0x48}, {0x3125, 0x06}, {0x3126, 0x50}, {0x3127, 0x04},
};
inline constexpr REG_ENTRY kStartupTail[] = {{0x43F6, 0x00}, {0x43F8, 0xFB}};

inline constexpr RegTable<kStartupEntries> kStartup = [] {
    RegTable<kStartupEntries> t = smallres::PartlyKnownStartup<kStartupEntries>(kStartupHead, kStartupTail);
    t.aEntries[21] = {0x3230, 0x31};
    t.aEntries[77] = {0x3230, 0x31};
    t.aEntries[kBlackLevelEntry] = {0x35C0, 0xF0};
    t.aEntries[kBlackLevelEntry + 1] = {0x35C1, 0x00};
    return t;
}();

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallres::kEditionBase;
    r.iMaxWidth = 1608;
    r.iMaxHeight = 1104;
    r.dPixelSize = 9.0;
    r.fElecPerADU = 23.15f;
    r.iGainMin = 0;
    r.iGainMax = 350;
    r.iGainDefault = 200;
    r.iAutoGainMax = 175;
    r.iOffsetMin = 0;
    r.iOffsetMax = 10;
    r.iOffsetDefault = 1;
    r.iWBRDefault = 50;
    r.iWBBDefault = 50;
    r.iLowGain = 0;
    r.iOffsetLowGain = 10;
    r.iUnityGain = 140;
    r.iOffsetUnityGain = 10;
    r.iHighGain = 350;
    r.iOffsetHighGain = 10;
    r.usPkg = 142;
    return r;
}();

// Mono editions keep the GRBG pattern they store (unused: no colour).
constexpr CameraRecord Edition(const EditionTraits& t)
{
    CameraRecord r = EditionOf(kCommon, t);
    if (!t.bColor)
        r.iBayerPattern = 2; // GRBG
    return r;
}

inline constexpr CameraRecord kMM = Edition({
    .pszClass = "CCameraS823MM", .pszName = "KPL EKR823MM", .pszShortName = "EKR823MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC = Edition({
    .pszClass = "CCameraS823MC", .pszName = "KPL EKR823MC", .pszShortName = "EKR823MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMM_Pro = Edition({
    .pszClass = "CCameraS823MM_Pro", .pszName = "KPL EKR823MM Pro", .pszShortName = "EKR823MM Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_Pro};

// ---- Family ----------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = [] {
    SmallSensorFamily f = smallres::kProtocol;
    f.pszName = "823";
    f.startup = kStartup;
    f.uStreamStartPauseMs = 30;
    smallres::SetModes(f, 142, 142);
    // R + 70 lines, a single exposure's R + 770; stretched: lines + 12.
    smallres::SetFrame(f, 70, 70, 12);
    f.shutter.iSnapRowsAdd = 700;
    f.gain.iSwitch = 140;
    f.gain.bFpgaPoke = true;
    f.window.iFpgaVblk = 33;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family823

#endif // EKR_FAMILY823DATA_H
