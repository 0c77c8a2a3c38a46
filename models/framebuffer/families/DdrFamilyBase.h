// The family values every family of the DDR editions (namespace ddr) shares
// on the frame-buffer skeleton: the fixed writes after the start-up table, the
// sensor clock and link rates, the line-length, shutter, gain, offset, window
// and start registers with their rules, the 225 ms long-exposure lead and no
// triggered read-out. A family's record is FamilyOf(traits): the base with
// what it leaves unset (name, start-up table, read-out modes, the gain switch
// and subtrahend, the hardware-bin window height, the region log);
// CheckFrameBufferFamily fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_DDRFAMILYBASE_H
#define EKR_DDRFAMILYBASE_H

#include "framebuffer/FrameBufferFamily.h"

namespace ddr {

// Written after a family's start-up table, inside the same hold.
inline constexpr REG_ENTRY kAfterStartup[] = {
    {0x3002, 0x01}, {0x3018, 0x14}, {0x301B, 0x00}, {0x3022, 0x01}, {0x3023, 0x01},
};

inline constexpr FrameBufferFamily kFamilyBase = {
    .startup = RegList(), // the family's
    .afterStartup = kAfterStartup,
    .aModes = {},         // the family's
    .bHighSpeedFromMember = false, // high speed follows InitSensorMode's argument
    .bHighSpeedWith16 = false,     // no high-speed read-out with 16-bit output
    .eHighSpeedSwitch = FB_HS_REPROGRAM,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 400000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x302C,
    .iCap16Pixels = 0, // no cap of 16-bit frames without the DDR buffer
    .iCap16PixelsHardBin = 0,
    .fNoDdrLineFactor = 1.0f,
    .usSSH1Reg = 0x3050,
    // Hardware bin: a frame of 2 x (rows + blank lines) lines within the frame time.
    .shutter = {.iMargin = 8, .iLongAdd = 8, .iLongSSH1 = 8, .iLongMulHardBin = 1, .iLongAddHardBin = 1108,
                .iLongSSH1HardBin = 8, .iBaseRowsHardBin = 2, .iBaseBlankHardBin = 2, .iBaseAddHardBin = 0},
    .iLongExpLeadMs = 225,
    .gain = {.usConvReg = 0x3030, .usCodeReg = 0x3070},
    .usOffsetReg = 0x30DC,
    // No write before the start-position hold.
    .window = {.usStartXReg = 0x303C, .usStartYReg = 0x3044, .usWidthReg = 0x303E, .usHeightReg = 0x3046,
               .iWidthAlign = 16, .iHeightAlign = 4, .bBinDataLen = true, .iStartXAlign = 2, .iStartYAlign = 4,
               .iStartYAlignHardBin = 4, .startPosBeforeHold = RegList(), .startPosInHold = RegList()},
    .bTriggerReadout = false, // the trigger thread returns at once
};

// What a family of the set sets on the base.
struct FamilyTraits {
    const char* pszName = nullptr;
    RegList startup;
    FrameBufferMode aModes[FB_MODE_COUNT]; // indexed by FB_MODE
    int iGainSwitch = kUnset;              // high conversion gain from this gain on...
    int iGainSubtrahend = kUnset;          // ...with the code (gain - this) / 3
    int iHardBinRowsMul = kUnset;          // hardware bin: window height this x (rows + skip lines)
    bool bLogRegion = false;               // SetStartPos and Cam_SetResolution log what they programmed
};

// The family record of the traits. Before its first read-out choice a camera
// computes with the normal read-out's values.
constexpr FrameBufferFamily FamilyOf(const FamilyTraits& t)
{
    FrameBufferFamily f = kFamilyBase;
    f.pszName = t.pszName;
    f.startup = t.startup;
    for (int m = 0; m < FB_MODE_COUNT; m++)
        f.aModes[m] = t.aModes[m];
    f.iLoadPkgMin = t.aModes[FB_MODE_NORMAL].iPkgMin;
    f.iLoadBlankLines = t.aModes[FB_MODE_NORMAL].iBlankLines;
    f.iLoadSkipLines = t.aModes[FB_MODE_NORMAL].iSkipLines;
    f.gain.iSwitch = t.iGainSwitch;
    f.gain.iSubtrahend = t.iGainSubtrahend;
    f.window.iHardBinRowsMul = t.iHardBinRowsMul;
    f.window.bLogRegion = t.bLogRegion;
    return f;
}

} // namespace ddr

#endif // EKR_DDRFAMILYBASE_H
