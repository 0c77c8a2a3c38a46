// Family 821: one uncooled 4000 x 3000 colour camera with 1.6 um pixels and a
// 10-bit sensor behind the set's FPGA with its DDR frame buffer, bins 1 to 4.
//
// The sensor follows the MIPI Camera Command Set (CCS) register layout: its
// start-up table sets up a 2x2-binned read-out of 4000 x 3000 and, as its last
// row, switches the sensor to streaming. At run time only the gain (CCS
// analogue and digital gain, common/CcsGainLaw.h, without a hold) and the
// exposure (the coarse integration time 0x0202/0x0203 in lines, high byte at
// the lower register, written low byte first) address sensor registers; every
// other sensor write the skeleton makes (hold, window, start, offset, line
// length, read-out modes, the fixed writes after the table, streaming) goes,
// with the same value and in the same order, to register 0xFFFF, where the
// camera takes it. The records keep the set's register numbers for those
// writes (the read-out modes family 802's lists) and the skeleton redirects
// them as it writes.
//
// No HardwareBin or HighSpeedMode control is offered; both modes run from the
// saved setting alone (bCanHardwareBin, bCanHighSpeed): SetHardwareBin changes
// nothing, SetHighSpeedMode only stores the flag, and a hardware-bin region is
// not tested for the hardware bin's alignment. Line lengths 306 (normal) and
// 119 (high speed, hardware bin).
//
// Header only (see FrameBufferFamily.h): the library's class (Family821.cpp)
// and the simulator's camera read the same constants.
#ifndef EKR_FAMILY821DATA_H
#define EKR_FAMILY821DATA_H

#include "common/EditionOf.h"
#include "framebuffer/FrameBufferFamily.h"
#include "framebuffer/families/Family802Data.h"
#include "framebuffer/families/DdrEditions.h"
#include "framebuffer/families/DdrFamilyBase.h"

namespace family821 {

// Start-up table, 302 rows, written as they stand after the opening hold
// write. Its CCS rows (16-bit values high byte first at the lower register):
// data format 10/10 on four lanes, line length 7872 clocks, frame length 3046
// lines, the full address window, 2x2 binning, no scaling and a 4000 x 3000
// crop and output, the clock tree, coarse integration 2998 lines, analogue
// gain 0x70, digital gains 1.0, and mode select streaming last. The
// RegPlaceholder rows stand for the sensor's own start-up settings (registers
// 0x3246 to 0xE2C6), not known here.
inline constexpr REG_ENTRY kStartup[] = {
    {0x0136, 0x18}, {0x0137, 0x00}, {0x3C7E, 0x01}, {0x3C7F, 0x05}, {0x526A, 0x27}, {0x526B, 0x23}, {0x526A, 0x27},
    {0x526B, 0x23}, RegPlaceholder(0x3246), RegPlaceholder(0x333F), RegPlaceholder(0x3439), RegPlaceholder(0x3532),
    RegPlaceholder(0x362C), RegPlaceholder(0x3726), RegPlaceholder(0x381F), RegPlaceholder(0x3919),
    RegPlaceholder(0x3A13), RegPlaceholder(0x3B0C), RegPlaceholder(0x3C06), RegPlaceholder(0x3CFF),
    RegPlaceholder(0x3DF9), RegPlaceholder(0x3EF3), RegPlaceholder(0x3FEC), RegPlaceholder(0x40E6),
    RegPlaceholder(0x41E0), RegPlaceholder(0x42D9), RegPlaceholder(0x43D3), RegPlaceholder(0x44CD),
    RegPlaceholder(0x45C6), RegPlaceholder(0x46C0), RegPlaceholder(0x47B9), RegPlaceholder(0x48B3),
    RegPlaceholder(0x49AD), RegPlaceholder(0x4AA6), RegPlaceholder(0x4BA0), RegPlaceholder(0x4C9A),
    RegPlaceholder(0x4D93), RegPlaceholder(0x4E8D), RegPlaceholder(0x4F87), RegPlaceholder(0x5080),
    RegPlaceholder(0x517A), RegPlaceholder(0x5273), RegPlaceholder(0x536D), RegPlaceholder(0x5467),
    RegPlaceholder(0x5560), RegPlaceholder(0x565A), RegPlaceholder(0x5754), RegPlaceholder(0x584D),
    RegPlaceholder(0x5947), RegPlaceholder(0x5A41), RegPlaceholder(0x5B3A), RegPlaceholder(0x5C34),
    RegPlaceholder(0x5D2D), RegPlaceholder(0x5E27), RegPlaceholder(0x5F21), RegPlaceholder(0x601A),
    RegPlaceholder(0x6114), RegPlaceholder(0x620E), RegPlaceholder(0x6307), RegPlaceholder(0x6401),
    RegPlaceholder(0x64FB), RegPlaceholder(0x65F4), RegPlaceholder(0x66EE), RegPlaceholder(0x67E7),
    RegPlaceholder(0x68E1), RegPlaceholder(0x69DB), RegPlaceholder(0x6AD4), RegPlaceholder(0x6BCE),
    RegPlaceholder(0x6CC8), RegPlaceholder(0x6DC1), RegPlaceholder(0x6EBB), RegPlaceholder(0x6FB5),
    RegPlaceholder(0x70AE), RegPlaceholder(0x71A8), RegPlaceholder(0x72A1), RegPlaceholder(0x739B),
    RegPlaceholder(0x7495), RegPlaceholder(0x758E), RegPlaceholder(0x7688), RegPlaceholder(0x7782),
    RegPlaceholder(0x787B), RegPlaceholder(0x7975), RegPlaceholder(0x7A6F), RegPlaceholder(0x7B68),
    RegPlaceholder(0x7C62), RegPlaceholder(0x7D5B), RegPlaceholder(0x7E55), RegPlaceholder(0x7F4F),
    RegPlaceholder(0x8048), RegPlaceholder(0x8142), RegPlaceholder(0x823C), RegPlaceholder(0x8335),
    RegPlaceholder(0x842F), RegPlaceholder(0x8529), RegPlaceholder(0x8622), RegPlaceholder(0x871C),
    RegPlaceholder(0x8815), RegPlaceholder(0x890F), RegPlaceholder(0x8A09), RegPlaceholder(0x8B02),
    RegPlaceholder(0x8BFC), RegPlaceholder(0x8CF6), RegPlaceholder(0x8DEF), RegPlaceholder(0x8EE9),
    RegPlaceholder(0x8FE2), RegPlaceholder(0x90DC), RegPlaceholder(0x91D6), RegPlaceholder(0x92CF),
    RegPlaceholder(0x93C9), RegPlaceholder(0x94C3), RegPlaceholder(0x95BC), RegPlaceholder(0x96B6),
    RegPlaceholder(0x97B0), RegPlaceholder(0x98A9), RegPlaceholder(0x99A3), RegPlaceholder(0x9A9C),
    RegPlaceholder(0x9B96), RegPlaceholder(0x9C90), RegPlaceholder(0x9D89), RegPlaceholder(0x9E83),
    RegPlaceholder(0x9F7D), RegPlaceholder(0xA076), RegPlaceholder(0xA170), RegPlaceholder(0xA26A),
    RegPlaceholder(0xA363), RegPlaceholder(0xA45D), RegPlaceholder(0xA556), RegPlaceholder(0xA650),
    RegPlaceholder(0xA74A), RegPlaceholder(0xA843), RegPlaceholder(0xA93D), RegPlaceholder(0xAA37),
    RegPlaceholder(0xAB30), RegPlaceholder(0xAC2A), RegPlaceholder(0xAD24), RegPlaceholder(0xAE1D),
    RegPlaceholder(0xAF17), RegPlaceholder(0xB010), RegPlaceholder(0xB10A), RegPlaceholder(0xB204),
    RegPlaceholder(0xB2FD), RegPlaceholder(0xB3F7), RegPlaceholder(0xB4F1), RegPlaceholder(0xB5EA),
    RegPlaceholder(0xB6E4), RegPlaceholder(0xB7DE), RegPlaceholder(0xB8D7), RegPlaceholder(0xB9D1),
    RegPlaceholder(0xBACA), RegPlaceholder(0xBBC4), RegPlaceholder(0xBCBE), RegPlaceholder(0xBDB7),
    RegPlaceholder(0xBEB1), RegPlaceholder(0xBFAB), RegPlaceholder(0xC0A4), RegPlaceholder(0xC19E),
    RegPlaceholder(0xC298), RegPlaceholder(0xC391), RegPlaceholder(0xC48B), RegPlaceholder(0xC584),
    RegPlaceholder(0xC67E), RegPlaceholder(0xC778), RegPlaceholder(0xC871), RegPlaceholder(0xC96B),
    RegPlaceholder(0xCA65), RegPlaceholder(0xCB5E), RegPlaceholder(0xCC58), RegPlaceholder(0xCD52),
    RegPlaceholder(0xCE4B), RegPlaceholder(0xCF45), RegPlaceholder(0xD03E), RegPlaceholder(0xD138),
    RegPlaceholder(0xD232), RegPlaceholder(0xD32B), RegPlaceholder(0xD425), RegPlaceholder(0xD51F),
    RegPlaceholder(0xD618), RegPlaceholder(0xD712), RegPlaceholder(0xD80C), RegPlaceholder(0xD905),
    RegPlaceholder(0xD9FF), RegPlaceholder(0xDAF8), RegPlaceholder(0xDBF2), RegPlaceholder(0xDCEC),
    RegPlaceholder(0xDDE5), RegPlaceholder(0xDEDF), RegPlaceholder(0xDFD9), RegPlaceholder(0xE0D2),
    RegPlaceholder(0xE1CC), RegPlaceholder(0xE2C6), {0x0112, 0x0A}, {0x0113, 0x0A}, {0x0114, 0x03}, {0x0342, 0x1E},
    {0x0343, 0xC0}, {0x0340, 0x0B}, {0x0341, 0xE6}, {0x0344, 0x00}, {0x0345, 0x00}, {0x0346, 0x00}, {0x0347, 0x00},
    {0x0348, 0x1F}, {0x0349, 0x3F}, {0x034A, 0x17}, {0x034B, 0x6F}, {0x0900, 0x01}, {0x0901, 0x22}, {0x0902, 0x08},
    {0x0401, 0x00}, {0x0404, 0x00}, {0x0405, 0x00}, {0x0408, 0x00}, {0x0409, 0x00}, {0x040A, 0x00}, {0x040B, 0x00},
    {0x040C, 0x0F}, {0x040D, 0xA0}, {0x040E, 0x0B}, {0x040F, 0xB8}, {0x034C, 0x0F}, {0x034D, 0xA0}, {0x034E, 0x0B},
    {0x034F, 0xB8}, {0x0301, 0x05}, {0x0303, 0x04}, {0x0305, 0x04}, {0x0306, 0x01}, {0x0307, 0x3B}, {0x030B, 0x02},
    {0x030D, 0x0C}, {0x030E, 0x02}, {0x030F, 0x58}, {0x0310, 0x01}, {0x0202, 0x0B}, {0x0203, 0xB6}, {0x0204, 0x00},
    {0x0205, 0x70}, {0x020E, 0x01}, {0x020F, 0x00}, {0x0210, 0x01}, {0x0211, 0x00}, {0x0212, 0x01}, {0x0213, 0x00},
    {0x0214, 0x01}, {0x0215, 0x00}, {0x0216, 0x00}, {0x0217, 0x70}, {0x0218, 0x01}, {0x0219, 0x00}, {0x0224, 0x01},
    {0x0225, 0xF4}, RegPlaceholder(0x4036), RegPlaceholder(0x43AA), RegPlaceholder(0x471F), RegPlaceholder(0x4A94),
    RegPlaceholder(0x4E09), RegPlaceholder(0x517E), RegPlaceholder(0x54F3), RegPlaceholder(0x5868),
    RegPlaceholder(0x5BDD), RegPlaceholder(0x5F52), RegPlaceholder(0x62C7), RegPlaceholder(0x663C),
    RegPlaceholder(0x69B1), RegPlaceholder(0x6D26), RegPlaceholder(0x709B), RegPlaceholder(0x7410),
    RegPlaceholder(0x7785), RegPlaceholder(0x7AFA), RegPlaceholder(0x7E6F), RegPlaceholder(0x81E4),
    RegPlaceholder(0x8559), RegPlaceholder(0x88CE), RegPlaceholder(0x8C43), RegPlaceholder(0x8FB8),
    RegPlaceholder(0x932D), RegPlaceholder(0x96A2), RegPlaceholder(0x9A17), RegPlaceholder(0x9D8C),
    RegPlaceholder(0xA101), RegPlaceholder(0xA476), RegPlaceholder(0xA7EB), RegPlaceholder(0xAB60),
    RegPlaceholder(0xAED5), RegPlaceholder(0xB24A), RegPlaceholder(0xB5BF), RegPlaceholder(0xB934),
    RegPlaceholder(0xBCA9), RegPlaceholder(0xC01E), RegPlaceholder(0xC393), RegPlaceholder(0xC708),
    RegPlaceholder(0xCA7D), RegPlaceholder(0xCDF2), RegPlaceholder(0xD167), RegPlaceholder(0xD4DC),
    RegPlaceholder(0xD851), RegPlaceholder(0xDBC6), RegPlaceholder(0xDF3B), RegPlaceholder(0xE2B0), {0x4034, 0x01},
    {0x4035, 0xF0}, {0x0100, 0x01},
};
static_assert(sizeof kStartup / sizeof kStartup[0] == 302);

// The register every run-time sensor write besides gain and exposure goes to.
inline constexpr unsigned short kRedirectReg = 0xFFFF;

inline constexpr FrameBufferFamily kFamily = [] {
    FrameBufferFamily f = ddr::FamilyOf({
        .pszName = "821",
        .startup = kStartup,
        // The mode writes are family 802's, sent to the redirect register.
        .aModes = {
            // FB_MODE_HARDWARE_BIN
            {.iSkipLines = 4, .iBlankLines = 30, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false,
             .bOut16 = true, .before = RegList(), .after = family802::kHardBinAfter},
            // FB_MODE_HIGH_SPEED (8-bit output only)
            {.iSkipLines = 0, .iBlankLines = 60, .iPkgMin = 119, .iPkgMin16 = 119, .bAdcFull = false,
             .bOut16 = false, .before = family802::kNormalBefore, .after = family802::kHighSpeedAfter},
            // FB_MODE_NORMAL
            {.iSkipLines = 0, .iBlankLines = 60, .iPkgMin = 306, .iPkgMin16 = 306, .bAdcFull = true, .bOut16 = true,
             .before = family802::kNormalBefore, .after = family802::kFullAdcAfter},
        },
        // The set's gain record is unused: Family821.cpp programs the CCS gain.
        .iGainSwitch = 170,
        .iGainSubtrahend = 80,
        .iHardBinRowsMul = 4,
    });
    f.eHighSpeedSwitch = FB_HS_STORE_ONLY;
    f.bHardBinFromSettingOnly = true;
    f.window.bNoHardBinRegionTest = true;
    // The exposure in lines as the CCS coarse integration time.
    f.usSSH1Reg = 0x0202;
    f.iShutterBytes = 2;
    f.bShutterHighAtLower = true;
    f.bShutterExpLines = true;
    f.usRedirectReg = kRedirectReg;
    return f;
}();
static_assert(CheckFrameBufferFamily(kFamily));

inline constexpr CameraRecord kMC_DDR = [] {
    CameraRecord e = EditionOf(ddr::kEditionBase, {
        .pszClass = "CCameraS821MC_DDR", .pszName = "KPL EKR821MC", .pszShortName = "EKR821MC-DDR",
        .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = true});
    e.iMaxWidth = 4000;
    e.iMaxHeight = 3000;
    e.dPixelSize = 1.6;
    e.iBitDepth = 10;
    SetRecordBins(e, {1, 2, 3, 4});
    e.fElecPerADU = 1.5f;
    e.iUnityGain = 170;
    e.iHighGain = 380;
    e.usPkg = 306;
    // No controls for the two modes; the saved flags are kept.
    e.bCtrlHardwareBin = false;
    e.bCtrlHighSpeed = false;
    e.bCanHardwareBin = true;
    e.bCanHighSpeed = true;
    return e;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC_DDR};

} // namespace family821

#endif // EKR_FAMILY821DATA_H
