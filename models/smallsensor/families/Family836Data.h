// Family 836: a colour sensor (RGGB) with 3.45 um pixels and a 12-bit ADC on
// the small-resolution protocol, with a register map of its own. Two
// editions: the MC (1456 x 1088, guide port, no frame buffer) and the cooled
// MC Pro (728 x 544, DDR frame buffer). Each edition has its own start-up
// table and 12-bit line, so each has its own family record (kFamilyMC,
// kFamilyPro); the rest is one.
//
// What differs from the protocol's first family (823):
//   - registers: hold 0x3008, window start 0x3310 / 0x3312 and size 0x3314 /
//     0x3316 (the sensor reads exactly R rows), SSH1 0x308D, gain 0x3204
//     (16 bits, 0..480, one conversion gain, no FPGA poke), black level
//     0x3254 (the offset itself);
//   - two read-out modes, each a table InitSensorMode writes: the 10-bit
//     mode (high speed with 8-bit output, line 80) and the 12-bit mode (line
//     156 on the MC, 104 on the Pro);
//   - start positions in fours; the FPGA's vertical blanking 11; a region
//     sets the output width again after the start;
//   - timing: a frame of R + 42 lines, short exposures in the same frame,
//     longer ones (also in the long-exposure mode) in the exposure's own
//     lines + 16 from line 16, the exposure offset 13.73 us; exposures more
//     than 100 ms beyond the frame get the sensor's long-exposure registers;
//   - entering the long-exposure mode switches the FPGA's wait and trigger
//     modes on ("-----" marks its log lines); 10 ms between the sensor's
//     start and the FPGA's;
//   - capture: the layer's colour capture thread (device reset at the sixth
//     empty read), no trigger read-out, and family 828's long-exposure
//     sequence without its sensor writes.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILY836DATA_H
#define EKR_FAMILY836DATA_H

#include "common/EditionOf.h"
#include "smallsensor/families/SmallResProtocol.h"

namespace family836 {

// ---- Registers ---------------------------------------------------------------------

inline constexpr unsigned short kHoldReg = 0x3008;
inline constexpr unsigned short kStartXReg = 0x3310;
inline constexpr unsigned short kStartYReg = 0x3312;
inline constexpr unsigned short kWidthReg = 0x3314;
inline constexpr unsigned short kHeightReg = 0x3316;
inline constexpr unsigned short kSSH1Reg = 0x308D; // 24 bits
inline constexpr unsigned short kGainReg = 0x3204; // 16 bits
inline constexpr unsigned short kBlackLevelReg = 0x3254;

// ---- Start-up tables ---------------------------------------------------------------

// The MC's 49 entries: a 20 ms pause, the sensor's set-up, the black level
// 0x3C, the window at 0, 0 with 1456 x 1088 (the region replaces it). The
// standby register is not in the table. The Pro's 48 are the same with 0x3005
// = 0x21, 0x301C = 0x30 and no 0x300D entry (also with the 1456 x 1088
// window, though its sensor is read as 728 x 544).
inline constexpr REG_ENTRY kStartupHead[] = {{REG_PAUSE, 20}, {0x3005, 0x00}, {0x300C, 0x01}};
inline constexpr REG_ENTRY kStartupMCOnly[] = {{0x300D, 0x00}};
inline constexpr REG_ENTRY kStartupTail[] = {
    {0x3016, 0x01}, {0x300A, 0x01}, {0x301B, 0x00}, {0x301C, 0x10}, {0x3022, 0xF0}, {0x3079, 0x08},
    {0x3089, 0x80}, {0x308A, 0x0B}, {0x308B, 0x80}, {0x308C, 0x08}, {0x30B0, 0x00}, {0x30AF, 0x0D},
    {0x31C8, 0xF3}, {0x31D0, 0xF4}, {0x3212, 0x08}, {0x321A, 0x00}, {0x3226, 0x02}, {0x3254, 0x3C},
    {0x3255, 0x00}, {0x3300, 0x03}, {0x3310, 0x00}, {0x3311, 0x00}, {0x3312, 0x00}, {0x3313, 0x00},
    {0x3314, 0xB0}, {0x3315, 0x05}, {0x3316, 0x40}, {0x3317, 0x04}, {0x3758, 0xA3}, {0x3759, 0x00},
    {0x375A, 0x85}, {0x375B, 0x00}, {0x3832, 0xF5}, {0x3833, 0x00}, {0x38A2, 0xF6}, {0x38A3, 0x00},
    {0x3A00, 0x80}, {0x3D48, 0xA3}, {0x3D49, 0x00}, {0x3D4A, 0x85}, {0x3D4B, 0x00}, {0x4014, 0x1C},
    {0x40C1, 0xF6}, {0x40C7, 0x0F}, {0x40C8, 0x00},
};
inline constexpr RegTable<49> kStartupMC = RegTableJoin<49>({kStartupHead, kStartupMCOnly, kStartupTail});
inline constexpr auto kStartupHeadPro = RegTableWith(kStartupHead, {{0x3005, 0x21}});
inline constexpr auto kStartupTailPro = RegTableWith(kStartupTail, {{0x301C, 0x30}});
inline constexpr RegTable<48> kStartupPro = RegTableJoin<48>({kStartupHeadPro, kStartupTailPro});

// ---- Read-out modes ----------------------------------------------------------------

// Each written in order by InitSensorMode, without the register hold.
inline constexpr REG_ENTRY kMode10Bit[] = {
    {REG_PAUSE, 20}, {0x300C, 0x00}, {0x3016, 0x00}, {0x3165, 0x00}, {0x3169, 0x10},
    {0x316A, 0x02},  {0x3182, 0x04}, {0x400E, 0x58}, {0x4041, 0x2A}, {0x40A2, 0x06},
};
inline constexpr REG_ENTRY kMode12Bit[] = {
    {REG_PAUSE, 20}, {0x300C, 0x01}, {0x3016, 0x01}, {0x3165, 0x60}, {0x3169, 0xB0},
    {0x316A, 0x01},  {0x3182, 0x04}, {0x400E, 0x48}, {0x4041, 0x28}, {0x40A2, 0x0A},
};
inline constexpr int kLine10Bit = 80;
inline constexpr int kLine12BitMC = 156;
inline constexpr int kLine12BitPro = 104;

// ---- Long exposures ----------------------------------------------------------------

// Beyond the frame time + 100 ms: the rows + 83 (at most 0xFFF) in two 16-bit
// copies, then the fixed registers and 0x3024 = 1; any other exposure 0x3024 = 0.
inline constexpr REG_ENTRY kLongRegistersOn[] = {
    {0x40CE, 0x01}, {0x40CF, 0x00}, {0x40D2, 0x01}, {0x40D3, 0x00},
    {0x309C, 0x2C}, {0x40C9, 0xFF}, {0x3024, 0x01},
};
inline constexpr REG_ENTRY kLongRegistersOff[] = {{0x3024, 0x00}};
inline constexpr SmallSensorLongRegisters kLongRegisters = {
    .ullBeyondFrameUs = 100000,
    .ausRowsRegs = {0x40CC, 0x40D0},
    .iRowsAdd = 83,
    .iRowsMax = 0xFFF,
    .on = kLongRegistersOn,
    .off = kLongRegistersOff,
};

// The capture thread: the layer's (colour form, device reset at the sixth
// empty read) with 50 ms after the device reset and 100 ms after the
// empty-read reset, and no trigger read-out.
inline constexpr CaptureProfile kCapture = [] {
    CaptureProfile p = kSmallSensorCaptureProfile;
    p.uResetPauseMs = 50;
    p.uEmptyResetPauseMs = 100;
    p.bTriggerReadout = false;
    return p;
}();

// Family 828's sequence without its sensor writes: 50 ms after the trigger
// signal rises, the FPGA's low power; after the wait low power off and 150 +
// 200 ms before it falls (the 400 ms the wait leaves out).
inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::LowPower, 1},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 150},
    {-1, LongExposureAction::PauseMs, 200},
    {-1, LongExposureAction::Hook, SS_STEP_XHS_STOP_OFF},
};
inline constexpr LongExposureTimeline kLongExposure = [] {
    LongExposureTimeline t = smallres::kLongExposure828;
    t.pOpening = kLongOpening;
    t.iOpeningCount = 2;
    t.pClosing = kLongClosing;
    t.iClosingCount = 4;
    return t;
}();

// ---- Editions ---------------------------------------------------------------------

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = smallres::kEditionBase;
    r.dPixelSize = 3.45;
    r.fElecPerADU = 2.74f;
    r.iGainMin = 0;
    r.iGainMax = 480;
    r.iGainDefault = 200;
    r.iAutoGainMax = 240;
    r.iOffsetMin = 0;
    r.iOffsetMax = 120;
    r.iOffsetDefault = 1;
    r.iLowGain = 0;
    r.iUnityGain = 87;
    r.iHighGain = 240;
    r.iOffsetLowGain = 10;
    r.iOffsetUnityGain = 27;
    r.iOffsetHighGain = 90;
    r.bCtrlHighSpeed = true;
    return r;
}();

inline constexpr CameraRecord kMC = smallres::SizedEdition(kCommon,
    {.pszClass = "CCameraS836MC", .pszName = "KPL EKR836MC", .pszShortName = "EKR836MC", .bCooled = false,
     .bColor = true, .bST4Port = true, .bFrameBuffer = false},
    {1456, 1088, kLine12BitMC, 60, 99});
inline constexpr CameraRecord kMC_Pro = smallres::SizedEdition(kCommon,
    {.pszClass = "CCameraS836MC_Pro", .pszName = "KPL EKR836MC Pro", .pszShortName = "EKR836MC-Pro",
     .bCooled = true, .bColor = true, .bST4Port = false, .bFrameBuffer = true},
    {728, 544, kLine12BitPro, 50, 50});

inline constexpr const CameraRecord* kEditionsMC[] = {&kMC};
inline constexpr const CameraRecord* kEditionsPro[] = {&kMC_Pro};

// ---- Families ----------------------------------------------------------------------

constexpr SmallSensorFamily FamilyOf(const char* name, const RegList& startup, int line12)
{
    SmallSensorFamily f = smallres::kProtocol;
    f.pszName = name;
    f.startup = startup;
    f.usHoldReg = kHoldReg;
    f.uStreamStartPauseMs = 10;
    smallres::SetModes(f, line12, kLine10Bit);
    for (SmallSensorMode& m : f.aModes)
        m.before = kMode12Bit;
    f.aModes[SS_MODE_HIGH_SPEED].before = kMode10Bit;
    // A region's new bin writes the mode table again too (the same table:
    // harmless; the family's own choice, kept).
    f.bModeOnBinChange = true;
    // R + 42 lines, short exposures in the same frame; stretched: lines + 16.
    smallres::SetFrame(f, 42, 42, 16);
    f.shutter.fExposureOffsetUs = 13.73f;
    f.shutter.fExposureOffset16Us = 13.73f;
    f.exposure.bLongModeByThread = false;
    f.exposure.bExitLoggedLast = false; // leaving the mode logs before the FPGA writes
    f.exposure.iLongModeFrameAddUs = -1; // the exposure itself
    f.exposure.pszLongModeMark = "-----";
    f.usSSH1Reg = kSSH1Reg;
    f.longRegisters = kLongRegisters;
    f.gain = {.iSwitch = 480, .iCodeDivisor = 1, .iCodeBytes = 2, .usCodeReg = kGainReg};
    f.usOffsetReg = kBlackLevelReg;
    f.iOffsetScale = 1;
    f.window.usWidthReg = kWidthReg;
    f.window.usHeightReg = kHeightReg;
    f.window.usStartXReg = kStartXReg;
    f.window.usStartYReg = kStartYReg;
    f.window.iStartXAlign = 4;
    f.window.iStartYAlign = 4;
    f.window.iFpgaVblk = 11;
    f.window.iHeightRoundUp = 1;
    f.window.bOutputAgainAfterStart = true;
    f.capture = kCapture;
    f.longExposure = kLongExposure;
    return f;
}

inline constexpr SmallSensorFamily kFamilyMC = FamilyOf("836", kStartupMC, kLine12BitMC);
inline constexpr SmallSensorFamily kFamilyPro = FamilyOf("836 Pro", kStartupPro, kLine12BitPro);
static_assert(CheckSmallSensorFamily(kFamilyMC));
static_assert(CheckSmallSensorFamily(kFamilyPro));

} // namespace family836

#endif // EKR_FAMILY836DATA_H
