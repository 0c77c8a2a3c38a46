// Family 832: a 1936 x 1096 sensor with 2.9 um pixels and a 12-bit ADC on the
// small-sensor layer. Five editions: plain (no frame buffer; MM, MC and the
// MM Mini, a USB 3 camera like the others) and DDR (the uncooled MM-DDR and
// the cooled MC Pro).
//
// The sensor, its register map, its read-out modes and clocks, the FPGA's
// programming and the capture are family 838's (Family838Data.h): this record
// is 838's with what differs. The start-up table is the sensor's own (it
// leaves the sensor in standby itself), 0x305F is written 0x01 after it, the
// shortest lines are longer (normal 261, high speed 245; with the frame
// buffer 281, and 132 in high speed with 8-bit output), the gain range
// switches at 80 (code (gain - 80) / 3 above, so 600 gives 173) and the
// speed register's range bit follows the same threshold, the offset write is
// logged, and the capture thread words its long-exposure messages with the
// unit and reports each dropped frame.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY832DATA_H
#define EKR_FAMILY832DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/Family838Data.h"
#include "smallsensor/families/SmallSensorEditions.h"
#include "smallsensor/SmallSensorFamily.h"

namespace family832 {

// The start-up table (73 entries, no register hold; standby at both ends).
inline constexpr REG_ENTRY kStartup[] = {
    {0x3003, 0x01}, {REG_PAUSE, 20},  {0x3000, 0x01}, {0x3002, 0x01}, {0x3009, 0x01}, {0x300E, 0x00},
    {0x300F, 0x00}, {0x3010, 0x21},   {0x3011, 0x02}, {0x3012, 0x64}, {0x3014, 0x14}, {0x3016, 0x09},
    {0x3020, 0x26}, {0x3021, 0x06},   {0x3046, 0xF1}, {0x304D, 0x00}, {0x305C, 0x18}, {0x305E, 0x20},
    {0x305F, 0x01}, {0x3070, 0x02},   {0x3071, 0x11}, {0x309B, 0x10}, {0x309C, 0x21}, {0x309E, 0x4A},
    {0x309F, 0x4A}, {0x30A2, 0x02},   {0x30A6, 0x20}, {0x30A8, 0x20}, {0x30AA, 0x20}, {0x30AC, 0x20},
    {0x30B0, 0x43}, {0x3119, 0x9E},   {0x311C, 0x1E}, {0x311E, 0x08}, {0x3128, 0x05}, {0x313D, 0x83},
    {0x3150, 0x03}, {0x315E, 0x1A},   {0x3164, 0x1A}, {0x317C, 0x00}, {0x317E, 0x00}, {0x3257, 0x03},
    {0x3264, 0x1A}, {0x3265, 0x2B},   {0x3266, 0x00}, {0x326B, 0x10}, {0x3274, 0x2B}, {0x3275, 0xA0},
    {0x3276, 0x02}, {0x32AA, 0x0D},   {0x32B8, 0x50}, {0x32B9, 0x10}, {0x32BA, 0x00}, {0x32BB, 0x04},
    {0x32C8, 0x50}, {0x32C9, 0x10},   {0x32CA, 0x00}, {0x32CB, 0x04}, {0x332C, 0xD3}, {0x332D, 0x10},
    {0x332E, 0x0D}, {0x3358, 0x06},   {0x3359, 0xE1}, {0x335A, 0x11}, {0x3360, 0x1E}, {0x3361, 0x61},
    {0x3362, 0x10}, {0x33B0, 0x50},   {0x33B2, 0x1A}, {0x33B3, 0x04}, {0x3410, 0x1A}, {0x3480, 0x49},
    {0x3000, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 73);

// 838's fixed writes after the table, with 0x305F = 0x01.
inline constexpr auto kAfterStartup = RegTableWith(family838::kAfterStartup, {{0x305F, 0x01}});

// 838's capture, with the family's messages.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = family838::kCapture;
    p.bLongExpMsUnit = true;
    p.bDropMessages = true;
    return p;
}();

// ---- Editions ---------------------------------------------------------------------

// 838's edition values with the family's electrons per ADU, offsets and
// reference points.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = family838::kCommon;
    r.fElecPerADU = 2.85f;
    r.iOffsetMax = 500;
    r.iOffsetLowGain = 15;
    r.iUnityGain = 90;
    r.iOffsetUnityGain = 18;
    r.iHighGain = 380;
    r.iOffsetHighGain = 30;
    return r;
}();

inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS832MM", .pszName = "KPL EKR832MM", .pszShortName = "EKR832MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS832MC", .pszName = "KPL EKR832MC", .pszShortName = "EKR832MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_Mini = EditionOf(kCommon, {
    .pszClass = "CCameraS832MM_Mini", .pszName = "KPL EKR832MM Mini", .pszShortName = "EKR832MM Mini",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
// The frame-buffer editions start at 838's frame-buffer line length. The
// MM-DDR is uncooled; it reports the MM's name and keeps its settings under
// a short name of its own.
inline constexpr CameraRecord kMM_DDR = family838::ProEdition(kCommon, {
    .pszClass = "CCameraS832MM_DDR", .pszName = "KPL EKR832MM", .pszShortName = "EKR832MM-DDR",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = true});
inline constexpr CameraRecord kMC_Pro = family838::ProEdition(kCommon, {
    .pszClass = "CCameraS832MC_Pro", .pszName = "KPL EKR832MC Pro", .pszShortName = "EKR832MC-Pro",
    .bCooled = true, .bColor = true, .bST4Port = true, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC, &kMM_DDR, &kMC_Pro, &kMM_Mini};

// ---- Family ----------------------------------------------------------------------

inline constexpr SmallSensorFamily kFamily = [] {
    SmallSensorFamily f = family838::kFamily;
    f.pszName = "832";
    f.startup = kStartup;
    f.afterStartup = kAfterStartup;
    f.pWaitModeKept = nullptr; // the Mini has no exposure step of its own
    f.aModes[SS_MODE_HARDWARE_BIN].clock.iPkgMin = 145;
    f.aModes[SS_MODE_HIGH_SPEED].clock.iPkgMin = 245;
    f.aModes[SS_MODE_NORMAL].clock.iPkgMin = 261;
    f.ddrHighSpeed.iPkgMin = 132;
    f.ddrNormal.iPkgMin = 281;
    f.gain.iSwitch = 80;
    f.pszOffsetLog = "EKR832 SetBrightness %d-->%d\n";
    f.capture = kCapture;
    return f;
}();
static_assert(CheckSmallSensorFamily(kFamily));

} // namespace family832

#endif // EKR_FAMILY832DATA_H
