// Family 826: a mono camera with an 8288 x 5644 sensor of 2.315 um pixels
// (12-bit), bins 1 to 4, in a plain edition (guide port, no frame buffer) and
// a cooled one (DDR frame buffer, cooler); the reported models are the 801
// family's mono ones.
//
// The sensor has two read-outs chosen by the bin: at bins 2 and 4 it bins
// 2 x 2 itself and is programmed as family 801's sensor (two rows per line,
// Family801Data.h: the same start-up rows and mode tables, with rows of its
// own added); at bins 1 and 3 it reads every pixel, counting whole lines
// (172 blank rows, margin 15, VBLK from 5706, conversion gain always high,
// digital steps above 270). The hardware-bin flag records the choice: every
// region change of bin or type sets it for bins 2 and 4 and clears it for 1
// and 3, and the control only ever sets it. Every read-out change writes the
// read-out's whole table and its mode table and leaves the sensor in standby.
// Without the frame buffer the line length is computed for a capped
// bandwidth: 55 % on a USB 2 host at bins 2 and 4, 93 % (bins 1, 3) and 79 %
// (bins 2, 4) on a USB 3 host above 4144 x 2822 sensor pixels. The plain
// edition differs in 0x303C = 3 and 0x31E8 = 0xE0, in the 2 x 2 read-out's
// shortest line (740, cooled 852) and, on a USB 2 host, in long exposures
// from 2 s only. It delivers triggered frames (one per trigger).
//
// Header only (see FrameBufferFamily.h): the library's classes (Family826.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY826DATA_H
#define EKR_FAMILY826DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/Family801Data.h"
#include "framebuffer/families/Sensor801.h"

namespace family826 {

// ---- The read-outs' tables (written without the hold) -----------------------------------------
//
// The rows given here are the ones whose meaning is known; the RegPlaceholder
// rows are not known here.
// Entries 190 to 266 of the 2 x 2 read-out's table.
inline constexpr REG_ENTRY kBin2x2Extra[] = {
    {0x30EF, 0x00}, {0x31F5, 0x00}, {0x371C, 0x01}, RegPlaceholder(0x3DC1),
    RegPlaceholder(0x3DC2), RegPlaceholder(0x3DC3), RegPlaceholder(0x3DC4), RegPlaceholder(0x3DC5),
    RegPlaceholder(0x3DC6), RegPlaceholder(0x3DC7), RegPlaceholder(0x3DC8), RegPlaceholder(0x3DC9),
    RegPlaceholder(0x3DCA), RegPlaceholder(0x3DCB), RegPlaceholder(0x3DCC), RegPlaceholder(0x3DCD),
    RegPlaceholder(0x3DCE), RegPlaceholder(0x3DCF), RegPlaceholder(0x3DD0), RegPlaceholder(0x3DD1),
    RegPlaceholder(0x3DD2), RegPlaceholder(0x3DD3), RegPlaceholder(0x3DD4), RegPlaceholder(0x3DD5),
    RegPlaceholder(0x3DD6), RegPlaceholder(0x3DD7), RegPlaceholder(0x3DD8), RegPlaceholder(0x3DD9),
    RegPlaceholder(0x3DDA), RegPlaceholder(0x3DDB), RegPlaceholder(0x3DDC), RegPlaceholder(0x3DDD),
    RegPlaceholder(0x3DDE), RegPlaceholder(0x3DDF), RegPlaceholder(0x3DE0), RegPlaceholder(0x3DE1),
    RegPlaceholder(0x3DE2), RegPlaceholder(0x3DE3), RegPlaceholder(0x3DE4), RegPlaceholder(0x3DE5),
    RegPlaceholder(0x3DE6), RegPlaceholder(0x3DE7), RegPlaceholder(0x3DE8), RegPlaceholder(0x3DE9),
    RegPlaceholder(0x3DEA), RegPlaceholder(0x3DEB), RegPlaceholder(0x3DEC), RegPlaceholder(0x3DED),
    RegPlaceholder(0x3DEE), RegPlaceholder(0x3DEF), RegPlaceholder(0x3DF0), RegPlaceholder(0x3DF1),
    RegPlaceholder(0x3DF2), RegPlaceholder(0x3DF3), RegPlaceholder(0x3DF4), RegPlaceholder(0x3DF5),
    RegPlaceholder(0x3DF6), RegPlaceholder(0x3DF7), RegPlaceholder(0x3DF8), RegPlaceholder(0x3DF9),
    RegPlaceholder(0x3DFA), RegPlaceholder(0x3DFB), RegPlaceholder(0x3DFC), RegPlaceholder(0x3DFD),
    RegPlaceholder(0x3DFE), RegPlaceholder(0x3DFF), RegPlaceholder(0x3E00), RegPlaceholder(0x3E01),
    RegPlaceholder(0x3E02), RegPlaceholder(0x3E03), RegPlaceholder(0x3E04), RegPlaceholder(0x3E05),
    RegPlaceholder(0x3E06), RegPlaceholder(0x3E07), RegPlaceholder(0x3E08), RegPlaceholder(0x3E09),
    {0x3EFC, 0x0C},
};
static_assert(sizeof kBin2x2Extra / sizeof kBin2x2Extra[0] == 77);
// Entries 18 to 193 of the full read-out's table.
inline constexpr REG_ENTRY kFullRest[] = {
    {0x3004, 0x1C}, RegPlaceholder(0x3B13), RegPlaceholder(0x3B14), {0x3007, 0xA7},
    RegPlaceholder(0x3B16), RegPlaceholder(0x3B17), RegPlaceholder(0x3B18), RegPlaceholder(0x3B19),
    RegPlaceholder(0x3B1A), RegPlaceholder(0x3B1B), RegPlaceholder(0x3B1C), RegPlaceholder(0x3B1D),
    {0x3130, 0x30}, {0x3131, 0x16}, RegPlaceholder(0x3B20), {0x3132, 0x10},
    {0x3133, 0x16}, RegPlaceholder(0x3B23), RegPlaceholder(0x3B24), RegPlaceholder(0x3B25),
    RegPlaceholder(0x3B26), RegPlaceholder(0x3B27), RegPlaceholder(0x3B28), RegPlaceholder(0x3B29),
    {0x303C, 0x01}, RegPlaceholder(0x3B2B), RegPlaceholder(0x3B2C), RegPlaceholder(0x3B2D),
    RegPlaceholder(0x3B2E), RegPlaceholder(0x3B2F), RegPlaceholder(0x3B30), RegPlaceholder(0x3B31),
    RegPlaceholder(0x3B32), RegPlaceholder(0x3B33), RegPlaceholder(0x3B34), RegPlaceholder(0x3B35),
    RegPlaceholder(0x3B36), RegPlaceholder(0x3B37), RegPlaceholder(0x3B38), RegPlaceholder(0x3B39),
    RegPlaceholder(0x3B3A), RegPlaceholder(0x3B3B), RegPlaceholder(0x3B3C), RegPlaceholder(0x3B3D),
    RegPlaceholder(0x3B3E), RegPlaceholder(0x3B3F), RegPlaceholder(0x3B40), RegPlaceholder(0x3B41),
    RegPlaceholder(0x3B42), RegPlaceholder(0x3B43), RegPlaceholder(0x3B44), RegPlaceholder(0x3B45),
    RegPlaceholder(0x3B46), RegPlaceholder(0x3B47), RegPlaceholder(0x3B48), RegPlaceholder(0x3B49),
    RegPlaceholder(0x3B4A), RegPlaceholder(0x3B4B), RegPlaceholder(0x3B4C), RegPlaceholder(0x3B4D),
    RegPlaceholder(0x3B4E), RegPlaceholder(0x3B4F), RegPlaceholder(0x3B50), RegPlaceholder(0x3B51),
    RegPlaceholder(0x3B52), RegPlaceholder(0x3B53), RegPlaceholder(0x3B54), RegPlaceholder(0x3B55),
    RegPlaceholder(0x3B56), RegPlaceholder(0x3B57), RegPlaceholder(0x3B58), RegPlaceholder(0x3B59),
    RegPlaceholder(0x3B5A), RegPlaceholder(0x3B5B), RegPlaceholder(0x3B5C), RegPlaceholder(0x3B5D),
    RegPlaceholder(0x3B5E), RegPlaceholder(0x3B5F), RegPlaceholder(0x3B60), RegPlaceholder(0x3B61),
    RegPlaceholder(0x3B62), RegPlaceholder(0x3B63), RegPlaceholder(0x3B64), RegPlaceholder(0x3B65),
    RegPlaceholder(0x3B66), RegPlaceholder(0x3B67), RegPlaceholder(0x3B68), RegPlaceholder(0x3B69),
    RegPlaceholder(0x3B6A), RegPlaceholder(0x3B6B), RegPlaceholder(0x3B6C), RegPlaceholder(0x3B6D),
    RegPlaceholder(0x3B6E), RegPlaceholder(0x3B6F), RegPlaceholder(0x3B70), RegPlaceholder(0x3B71),
    RegPlaceholder(0x3B72), RegPlaceholder(0x3B73), RegPlaceholder(0x3B74), RegPlaceholder(0x3B75),
    RegPlaceholder(0x3B76), RegPlaceholder(0x3B77), RegPlaceholder(0x3B78), RegPlaceholder(0x3B79),
    RegPlaceholder(0x3B7A), RegPlaceholder(0x3B7B), RegPlaceholder(0x3B7C), RegPlaceholder(0x3B7D),
    RegPlaceholder(0x3B7E), RegPlaceholder(0x3B7F), RegPlaceholder(0x3B80), RegPlaceholder(0x3B81),
    RegPlaceholder(0x3B82), RegPlaceholder(0x3B83), RegPlaceholder(0x3B84), RegPlaceholder(0x3B85),
    RegPlaceholder(0x3B86), RegPlaceholder(0x3B87), RegPlaceholder(0x3B88), RegPlaceholder(0x3B89),
    RegPlaceholder(0x3B8A), RegPlaceholder(0x3B8B), RegPlaceholder(0x3B8C), RegPlaceholder(0x3B8D),
    RegPlaceholder(0x3B8E), RegPlaceholder(0x3B8F), RegPlaceholder(0x3B90), RegPlaceholder(0x3B91),
    RegPlaceholder(0x3B92), RegPlaceholder(0x3B93), RegPlaceholder(0x3B94), RegPlaceholder(0x3B95),
    RegPlaceholder(0x3B96), RegPlaceholder(0x3B97), RegPlaceholder(0x3B98), RegPlaceholder(0x3B99),
    RegPlaceholder(0x3B9A), RegPlaceholder(0x3B9B), RegPlaceholder(0x3B9C), RegPlaceholder(0x3B9D),
    RegPlaceholder(0x3B9E), RegPlaceholder(0x3B9F), RegPlaceholder(0x3BA0), RegPlaceholder(0x3BA1),
    RegPlaceholder(0x3BA2), RegPlaceholder(0x3BA3), RegPlaceholder(0x3BA4), RegPlaceholder(0x3BA5),
    RegPlaceholder(0x3BA6), RegPlaceholder(0x3BA7), RegPlaceholder(0x3BA8), RegPlaceholder(0x3BA9),
    RegPlaceholder(0x3BAA), RegPlaceholder(0x3BAB), RegPlaceholder(0x3BAC), RegPlaceholder(0x3BAD),
    RegPlaceholder(0x3BAE), RegPlaceholder(0x3BAF), RegPlaceholder(0x3BB0), RegPlaceholder(0x3BB1),
    RegPlaceholder(0x3BB2), RegPlaceholder(0x3BB3), RegPlaceholder(0x3BB4), RegPlaceholder(0x3BB5),
    RegPlaceholder(0x3BB6), RegPlaceholder(0x3BB7), {0x35E5, 0x9A}, RegPlaceholder(0x3BB9),
    RegPlaceholder(0x3BBA), RegPlaceholder(0x3BBB), RegPlaceholder(0x3BBC), RegPlaceholder(0x3BBD),
    RegPlaceholder(0x3BBE), RegPlaceholder(0x3BBF), RegPlaceholder(0x3BC0), {0x3EFC, 0x10},
};
static_assert(sizeof kFullRest / sizeof kFullRest[0] == 176);

// The plain edition's first rows: 0x303C = 3, 0x31E8 = 0xE0.
inline constexpr auto kHeadPlain = RegTableWith(family801::kReglistHead, {{0x303C, 0x03}, {0x31E8, 0xE0}});

// `reglist_801` (267 rows): family 801's start-up table and the 2 x 2 rows.
inline constexpr auto kBin2x2Table =
    RegTableJoin<267>({family801::kReglistHead, family801::kReglistBodyA, family801::kReglistBodyB, kBin2x2Extra});
inline constexpr auto kBin2x2TablePlain =
    RegTableJoin<267>({kHeadPlain, family801::kReglistBodyA, family801::kReglistBodyB, kBin2x2Extra});
// `reglist_826` (194 rows): the first 18 rows of `reglist_801`, then the full
// read-out's.
inline constexpr auto kFullTable = RegTableJoin<194>({family801::kReglistHead, family801::kReglistBodyA, kFullRest});
inline constexpr auto kFullTablePlain = RegTableJoin<194>({kHeadPlain, family801::kReglistBodyA, kFullRest});

// InitCamera sets the clock up once more before the full read-out's table.
inline constexpr auto kClockSetUpPlain = RegTableWith(family801::kClockSetUp, {{0x303C, 0x03}});
inline constexpr auto kStartupPlain = RegTableJoin<196>({kClockSetUpPlain, kFullTablePlain});
inline constexpr auto kStartup = RegTableJoin<196>({family801::kClockSetUp, kFullTable});

// ---- Mode tables (inside the hold) -------------------------------------------------------------
// The 2 x 2 read-out: family 801's tables and nine rows more.
inline constexpr REG_ENTRY kBin2x2ModeRows[] = {
    {0x3052, 0xE8}, {0x3066, 0x00}, {0x3352, 0x4B}, {0x3356, 0x4A}, {0x3688, 0x00},
    {0x3736, 0x43}, {0x3738, 0x39}, {0x3C08, 0x49}, {0x3C0C, 0x0D},
};
inline constexpr auto kMode12Bit801 = RegTableJoin<31>({family801::kMode12Bit, kBin2x2ModeRows});
inline constexpr auto kMode14Bit801 = RegTableJoin<31>({family801::kMode14Bit, kBin2x2ModeRows});
// The full read-out: `reg_mode1_square_10Bit_826` (high speed) and
// `reg_mode1_square_12Bit_826` (normal).
inline constexpr REG_ENTRY kMode10Bit826[] = {
    {0x3005, 0x01}, {0x3007, 0xA0}, {0x3C08, 0x49}, {0x3C0C, 0x0D}, {0x3734, 0x36}, {0x3736, 0x43},
    {0x3738, 0x39}, {0x3047, 0x01}, {0x304F, 0x24}, {0x3052, 0xE8}, {0x3352, 0x4B}, {0x3356, 0x4A},
    {0x3066, 0x00}, {0x3068, 0x44}, {0x366A, 0x1A}, {0x366B, 0x16}, {0x366C, 0x10}, {0x366D, 0x09},
    {0x3671, 0x00}, {0x367E, 0x00}, {0x367F, 0x07}, {0x3581, 0x0A}, {0x3583, 0x75}, {0x3688, 0x00},
};
static_assert(sizeof kMode10Bit826 / sizeof kMode10Bit826[0] == 24);
inline constexpr REG_ENTRY kMode12Bit826[] = {
    {0x3005, 0x06}, {0x3C08, 0x3F}, {0x3C0C, 0x1B}, {0x3734, 0x4A}, {0x3736, 0x57}, {0x3738, 0x4D},
    {0x3047, 0x02}, {0x304F, 0x2A}, {0x3052, 0xEE}, {0x3352, 0x50}, {0x3356, 0x4F}, {0x3066, 0x64},
    {0x3068, 0x1A}, {0x366A, 0x04}, {0x366B, 0x04}, {0x366C, 0x00}, {0x366D, 0x00}, {0x3671, 0x05},
    {0x367E, 0xFF}, {0x367F, 0x06}, {0x3581, 0x08}, {0x3583, 0x72}, {0x3688, 0x05},
};
static_assert(sizeof kMode12Bit826 / sizeof kMode12Bit826[0] == 23);

// ---- Streaming ---------------------------------------------------------------------------------
inline constexpr auto kStreamStartPlain = RegTableWith(family801::kStreamStart, {{0x303C, 0x03}});

// ---- The read-outs -----------------------------------------------------------------------------
// 2 x 2: family 801's read-out with its own tables, shortest lines, a long
// frame of L + 5 and the bandwidth always at the normal mode's shortest line.
inline constexpr sensor801::Readout kBin2x2 = [] {
    sensor801::Readout r = family801::kTwoRows;
    r.aTable[0] = kBin2x2TablePlain;
    r.aTable[1] = kBin2x2Table;
    r.modeNormal = kMode14Bit801;
    r.modeHighSpeed = kMode12Bit801;
    r.aiPkgMinNormal[0] = 740;
    r.aiPkgMinNormal[1] = 852;
    r.bBandwidthAtNormalMin = true;
    r.fNoDdrLineFactor = 1.0f;
    r.iHmaxAdd = 494;
    r.iLongAdd = 5;
    r.iStartDiv = 2; // the sensor's window counts binned columns...
    r.iPosDiv = 8;   // ...and rows
    r.iWindowMode = 0;
    return r;
}();

inline constexpr sensor801::Readout kFull = {
    .aTable = {kFullTablePlain, kFullTable},
    .modeNormal = kMode12Bit826,
    .modeHighSpeed = kMode10Bit826,
    .bHighSpeedAnyType = true,
    .aiPkgMinNormal = {752, 752},
    .iPkgMinHighSpeed = 600,
    .bBandwidthAtNormalMin = false,
    .bHalfLines = false,
    .iBlankRows = 172,
    .iFrameAdd = 196,
    .iFrameDiv = 1,
    .iFpsFrameAdd = 220,
    .bMaxFpsFromFrameTime = true,
    .fNoDdrLineFactor = 1.0f,
    .iHmaxAdd = 494,
    .iLongAdd = 15,
    .iLongSSH1 = 15,
    .iVblkBase = 5706,
    .iLongFrameExtraUs = 10000,
    .iGainBandFrom = 0,
    .iDigitalFrom = 270,
    .bLowAdcUnlessNormal8 = true,
    .iStartBase = 96,
    .iStartDiv = 1,
    .iEndBase = 8432,
    .iPosDiv = 4,
    .bCutAtStart = false,
    .iCutRows = 0,
    .iCutMinRows = 0,
    .iCutSmall = 0,
    .iCutFullRows = 5644,
    .iWindowMode = 11,
    .iVBlank = 4,
    .bBlankAtStart = true,
};

inline constexpr sensor801::Family kSensor = {
    .aReadouts = {kBin2x2, kFull},
    .iReadouts = 2,
    .bModeFollowsBin = true,
    .bStandbyAfterMode = true,
    .aStreamStart = {kStreamStartPlain, family801::kStreamStart},
    .bTriggerModeFirst = false,
    .llLongFromUsb2NoDdr = 2000000,
    .caps = {.bOn = true, .iUsb2Binned = 55, .llUsb3Pixels = 4144LL * 2822, .iUsb3Full = 93, .iUsb3Binned = 79},
    .bReadoutByBin = true,
    // Rows 3 (even) and 2 (odd) at bins 2 and 4, no offsets at bin 3.
    .aHardBinOffsets = {{.iBin = 2, .acOffsets = {0, 3, 0, 2}},
                        {.iBin = 3, .acOffsets = {0, 0, 0, 0}},
                        {.iBin = 4, .acOffsets = {0, 3, 0, 2}}},
};

// ---- Capture ---------------------------------------------------------------------------------
inline constexpr LongExposureTimeline kLongExposure = sensor801::LongTimeline<10, 350, 80, 200>();

// Triggered frames: the endpoint reset before the transfers are set up, the
// trigger signal down before streaming, the sync outputs left alone.
inline constexpr CaptureProfile kCaptureProfile = [] {
    CaptureProfile p = family801::kCaptureProfile;
    p.bTriggerReadout = true;
    p.iTriggerSyncOut = -1;
    p.bTriggerResetEndpointFirst = true;
    p.bTriggerSignalOffFirst = true;
    return p;
}();

// ---- The skeleton's record ---------------------------------------------------------------------
inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = family801::kFamily;
    f.pszName = "826";
    f.startup = kStartup;
    f.startupNoDdr = kStartupPlain;
    f.eHardBin = FB_HARDBIN_SENSOR;
    f.iLoadPkgMin = 752;
    f.iLoadBlankLines = 172;
    f.window.bNoHardBinRegionTest = true; // the region's checks are those of the full read-out
    f.bTriggerReadout = true;
    f.pCaptureProfile = &kCaptureProfile;
    f.pLongExposure = &kLongExposure;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// ---- Editions ------------------------------------------------------------------------------
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = family801::kCommon;
    e.iMaxWidth = 8288;
    e.iMaxHeight = 5644;
    e.dPixelSize = 2.315;
    e.iBitDepth = 12;
    e.usPkg = 752;
    e.bCanHardwareBin = true;
    return e;
}();

inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS826MM", .pszName = "KPL EKR801MM", .pszShortName = "EKR801MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .iOffsetDefault = 8, .bFrameBuffer = false});
inline constexpr CameraRecord kMM_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS826MM_Pro", .pszName = "KPL EKR801MM Pro", .pszShortName = "EKR801MM-Pro",
    .bCooled = true, .bColor = false, .bST4Port = false, .iOffsetDefault = 8, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMM_Pro};

} // namespace family826

#endif // EKR_FAMILY826DATA_H
