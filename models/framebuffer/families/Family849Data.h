// Family 849: a 2616 x 1960 colour camera with 2.0 um pixels and a 12-bit
// sensor, bins 1 and 2, in a plain edition (guide port, no frame buffer) and
// a cooled one (DDR frame buffer, cooler).
//
// Its sensor never bins: at bin 2 the hardware-bin flag selects a sensor
// mode of its own (42 blank lines, a shortest line of 282, shutter margin 17)
// while the frames stay unbinned and are binned by the read-out; the flag is
// stored at once and the mode follows at the next read-out change. The
// normal mode has 2072 blank lines (a line of 155, 282 in high speed), every
// mode writes the same four mode registers, and high speed is reprogrammed
// with 16-bit output too.
//
// Its own values beside the cooled editions' frame (CooledFamilyBase.h): the
// frame's window rule with its numbers (start column (column / 12) x 12, at
// least 48; start row 2 x row + 176 from row 176; heights 2 x rows + 8, end
// capped at 4172; 0x3018 = 4 written with the start); the frame length also
// to the sensor (0x3030..0x3032); shutter margin 9 and 6 lines off the
// exposed lines, no exposure offset; SetExp switches the FPGA's wait and
// trigger modes.
//
// Header only (see FrameBufferFamily.h): the library's classes (Family849.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY849DATA_H
#define EKR_FAMILY849DATA_H

#include "common/EditionOf.h"
#include "framebuffer/families/CooledEditions.h"
#include "framebuffer/families/CooledFamilyBase.h"
#include "framebuffer/families/CooledWindow.h"
#include "framebuffer/families/Family812Data.h"

namespace family849 {

// Start-up table, 102 rows, written inside the register hold by InitCamera:
// standby on, the sensor's reset pulse, clock set-up, an initial shutter
// start of 1197 and gain code of 20; then the sensor's fixed analogue and
// timing settings from 0x314C upward (the RegPlaceholder rows: not known
// here); then standby off between two pauses of 20 ms.
inline constexpr REG_ENTRY kStartup[] = {
    {0x3000, 0x01}, {0x3002, 0x01}, {0x3004, 0x04}, {0x3004, 0x00}, {0x300C, 0x5B}, {0x300D, 0x40},
    {0x304F, 0x00}, {0x3058, 0xAD}, {0x3059, 0x04}, {0x30E8, 0x14}, RegPlaceholder(0x314C),
    RegPlaceholder(0x3171), RegPlaceholder(0x3196), RegPlaceholder(0x31BB), RegPlaceholder(0x31E0),
    RegPlaceholder(0x3205), RegPlaceholder(0x322A), RegPlaceholder(0x324F), RegPlaceholder(0x3274),
    {0x3280, 0x00}, RegPlaceholder(0x3299), RegPlaceholder(0x32BE), RegPlaceholder(0x32E3),
    RegPlaceholder(0x332D), RegPlaceholder(0x3352), RegPlaceholder(0x3377), RegPlaceholder(0x339C),
    RegPlaceholder(0x33C1), RegPlaceholder(0x33E6), RegPlaceholder(0x340B), RegPlaceholder(0x3430),
    RegPlaceholder(0x3455), RegPlaceholder(0x347A), RegPlaceholder(0x349F), RegPlaceholder(0x34C4),
    RegPlaceholder(0x34E9), RegPlaceholder(0x350E), RegPlaceholder(0x3533), RegPlaceholder(0x3558),
    RegPlaceholder(0x357D), RegPlaceholder(0x35A2), RegPlaceholder(0x35C7), RegPlaceholder(0x35EC),
    RegPlaceholder(0x3611), RegPlaceholder(0x3636), RegPlaceholder(0x365B), RegPlaceholder(0x3680),
    RegPlaceholder(0x36A5), RegPlaceholder(0x36CA), RegPlaceholder(0x36EF), {0x3706, 0x10},
    RegPlaceholder(0x3714), RegPlaceholder(0x3739), {0x3740, 0x02}, RegPlaceholder(0x375E),
    RegPlaceholder(0x3783), RegPlaceholder(0x37A8), RegPlaceholder(0x37CD), RegPlaceholder(0x37F2),
    RegPlaceholder(0x3817), RegPlaceholder(0x383C), RegPlaceholder(0x3861), RegPlaceholder(0x3886),
    RegPlaceholder(0x38AB), RegPlaceholder(0x38D0), RegPlaceholder(0x38F5), RegPlaceholder(0x391A),
    RegPlaceholder(0x393F), RegPlaceholder(0x3964), RegPlaceholder(0x3989), RegPlaceholder(0x39AE),
    RegPlaceholder(0x39D3), RegPlaceholder(0x39F8), {0x3A04, 0x00}, {0x3A05, 0x06}, RegPlaceholder(0x3A1D),
    RegPlaceholder(0x3A42), RegPlaceholder(0x3A67), RegPlaceholder(0x3A8C), RegPlaceholder(0x3AB1),
    RegPlaceholder(0x3AD6), RegPlaceholder(0x3AFB), RegPlaceholder(0x3B20), RegPlaceholder(0x3B45),
    RegPlaceholder(0x3B6A), RegPlaceholder(0x3B8F), RegPlaceholder(0x3BB4), RegPlaceholder(0x3BD9),
    RegPlaceholder(0x3BFE), RegPlaceholder(0x3C23), RegPlaceholder(0x3C48), RegPlaceholder(0x3C6D),
    RegPlaceholder(0x3C92), RegPlaceholder(0x3CB7), RegPlaceholder(0x3CDC), RegPlaceholder(0x3D01),
    RegPlaceholder(0x3D26), RegPlaceholder(0x3D4B), RegPlaceholder(0x3E04), {REG_PAUSE, 20}, {0x3000, 0x00},
    {REG_PAUSE, 20},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 102);

// Read-out modes: 0x3018 = 4 in every mode, then the four mode registers
// 0x3050, 0x341C, 0x341D and 0x319D.
inline constexpr REG_ENTRY kHardBinBefore[] = {
    {0x3018, 0x04}, {0x3050, 0x00}, {0x341C, 0xFF}, {0x341D, 0x01}, {0x319D, 0x01},
};
inline constexpr REG_ENTRY kModeBefore[] = {
    {0x3018, 0x04},
};
inline constexpr REG_ENTRY kHighSpeedAfter[] = {
    {0x3050, 0x00}, {0x341C, 0xFF}, {0x341D, 0x01}, {0x319D, 0x00},
};
inline constexpr REG_ENTRY kNormalAfter[] = {
    {0x3050, 0x01}, {0x341C, 0x47}, {0x341D, 0x00}, {0x319D, 0x01},
};

// SetStartPos writes this inside the hold before the window.
inline constexpr REG_ENTRY kStartPosInHold[] = {
    {0x3018, 0x04},
};

inline constexpr cooled::CooledWindow kWindow = {
    .iWidthAlign = 24, .iAddedColumns = 24,
    .iHStartMin = 48, .iHStartStep = 12, .iHStartBase = 0,
    .iVStartMin = 176, .iVStartRowAlign = 1,
    .iOffsetAbove = 275, .iOffset1 = 100, .iOffset2 = 18,
    .iEndAdd = 208, .iEndCap = 4172,
    .iHeightMul = 2, .iHeightAdd = 8,
    .iHBlank = 8,
    .bHardBinFpgaCrop = false,
};
static_assert(cooled::CheckCooledWindow(kWindow));

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = cooled::kFamilyBase;
    f.pszName = "849";
    f.startup = kStartup;
    f.afterStartup = family812::kAfterStartup; // the same six writes as family 812
    f.aModes[FB_MODE_HARDWARE_BIN] = {.iSkipLines = 12, .iBlankLines = 42, .iPkgMin = 282, .iPkgMin16 = 282,
                                      .bAdcFull = true, .bOut16 = true, .before = kHardBinBefore, .after = RegList()};
    f.aModes[FB_MODE_HIGH_SPEED] = {.iSkipLines = 4, .iBlankLines = 2072, .iPkgMin = 282, .iPkgMin16 = 282,
                                    .bAdcFull = false, .bOut16 = true, .before = kModeBefore, .after = kHighSpeedAfter};
    f.aModes[FB_MODE_NORMAL] = {.iSkipLines = 4, .iBlankLines = 2072, .iPkgMin = 155, .iPkgMin16 = 155,
                                .bAdcFull = true, .bOut16 = true, .before = kModeBefore, .after = kNormalAfter};
    f.eHighSpeedSwitch = FB_HS_REPROGRAM_ALWAYS;
    f.eHardBin = FB_HARDBIN_MODE_ONLY;
    f.iLoadPkgMin = 155;
    f.iLoadBlankLines = 2072;
    f.iLoadSkipLines = 4;
    f.usVmaxReg = 0x3030;
    f.shutter = {.iMargin = 9, .iMarginHardBin = 17, .iLongAdd = 9, .iLongSSH1 = 9, .iLongMulHardBin = 1,
                 .iLongAddHardBin = 17, .iLongSSH1HardBin = 17, .iBaseRowsHardBin = 1, .iBaseBlankHardBin = 1,
                 .iBaseAddHardBin = 0, .iExpLinesOffset = 6};
    f.bLongModeByThread = false;
    f.window.startPosInHold = kStartPosInHold;
    f.window.bOutputBeforeStart = true; // as family 812
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

// The values both editions share.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e = cooled::kEditionBase;
    e.iMaxWidth = 2616;
    e.iMaxHeight = 1960;
    e.dPixelSize = 2.0;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 3.18f;
    e.bCanHardwareBin = true;
    e.usPkg = 155;
    return e;
}();

inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS849MC", .pszName = "KPL EKR849MC", .pszShortName = "EKR849MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
    .pszClass = "CCameraS849MC_Pro", .pszName = "KPL EKR849MC Pro", .pszShortName = "EKR849MC Pro",
    .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true});

inline constexpr const CameraRecord* kEditions[] = {&kMC, &kMC_Pro};

} // namespace family849

#endif // EKR_FAMILY849DATA_H
