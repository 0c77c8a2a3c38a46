// The family values the cooled-edition families share on the frame-buffer
// skeleton: the sensor clock and link rates, the line-length, shutter, gain,
// offset and window registers, the shutter rule (margin 5, VMAX - SSH - 5
// exposed lines, no hardware-bin stretch), a gain without conversion-gain
// switch, the long exposure (225 ms lead when polled, 200 ms when waited in
// one pause, FPGA wait and trigger modes switched by the capture thread), no
// triggered read-out, a device reset at the sixth empty read and a region
// always centred by SetResolution. A family's record starts from kFamilyBase
// and sets its name, start-up table, read-out modes, timing before the first
// read-out and the exposure offsets; CheckFrameBufferFamily fails the build
// for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_COOLEDFAMILYBASE_H
#define EKR_COOLEDFAMILYBASE_H

#include "framebuffer/families/CooledWindow.h"
#include "framebuffer/FrameBufferFamily.h"

namespace cooled {

inline constexpr FrameBufferFamily kFamilyBase = {
    .startup = RegList(), // the family's
    .afterStartup = RegList(),
    .aModes = {},         // the family's
    .bHighSpeedFromMember = true, // the high-speed read-out follows the stored flag
    .bHighSpeedWith16 = true,     // ...also with 16-bit output
    .eHighSpeedSwitch = FB_HS_REPROGRAM,
    .iSensorClkKHz = 20000,
    .iUsb3Rate = 381000,
    .iUsb2Rate = 43272,
    .fHmaxFactor = 1.85625f,
    .usHmaxReg = 0x3034,
    .iCap16Pixels = 0,
    .iCap16PixelsHardBin = 0,
    .fNoDdrLineFactor = 1.0f,
    .bHardBinTwoLines = false, // the sensor-binned rows are lines of their own
    .usSSH1Reg = 0x3058,
    .shutter = {.iMargin = 5, .iLongAdd = 5, .iLongSSH1 = 5, .iLongMulHardBin = 1, .iLongAddHardBin = 5,
                .iLongSSH1HardBin = 5, .iBaseRowsHardBin = 1, .iBaseBlankHardBin = 1, .iBaseAddHardBin = 0,
                .iExpLinesOffset = 5},
    .iLongExpLeadMs = 225,
    .iLongExpPauseLeadMs = 200,
    .bLongModeByThread = true,
    .gain = {.usCodeReg = 0x30E8, .bNoConversionGain = true},
    .usOffsetReg = 0x3302,
    // The start and size registers the skeleton knows; the window rule of
    // CooledWindow.h writes them with the rest of the window.
    .window = {.usStartXReg = kRegHStart, .usStartYReg = kRegVStart, .usWidthReg = kRegWidth,
               .usHeightReg = kRegHeight[0], .iWidthAlign = 1, .iHeightAlign = 1, .iHardBinRowsMul = 1,
               .iStartXAlign = 1, .iStartYAlign = 1, .iStartYAlignHardBin = 1, .startPosBeforeHold = RegList(),
               .startPosInHold = RegList(), .bAlwaysCentre = true},
    .bTriggerReadout = false,
    .iEmptyReadsReset = 6,
};

} // namespace cooled

#endif // EKR_COOLEDFAMILYBASE_H
