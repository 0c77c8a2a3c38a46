// The timing model of families 809, 831, 848 and 811 against their worked
// numbers: line length (FPGA and sensor), frame and transfer time, frame
// length (VMAX), shutter line (SSH1), exposure lines, sensor window and FPGA
// bandwidth, for regions, bins, read-outs, hosts and bandwidths set through
// the public interface and read back from the simulated camera's registers.
#include <string>

#include "CameraFX3.h"
#include "FrameBufferFixture.h"

namespace {

// VMAX is read back as three bytes because long exposures outgrow 16 bits, such as the 133339
// lines of the uncooled 811 case. HMAX and the bandwidth value are read as two.
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaBandwidth = 0x24;
// These sensor registers are the same for all four families. The line-length register is not, so
// each case brings its own.
constexpr uint16_t kSensorSSH1 = 0x3050;
constexpr uint16_t kSensorWidth = 0x303E;
constexpr uint16_t kSensorHeight = 0x3046;

// Zero cannot mark an unchecked field, as it is the transfer time expected with the DDR buffer
// off. Being constexpr, the value may also stand in the braces for the float field, where a
// non-constant int would be a narrowing error.
constexpr int kAny = -1; // not checked

// The first fields are the settings, those from usHmaxReg on the results expected once all
// settings are in. The rows fill the struct by position, so moving a field or adding one in the
// middle shifts the numbers, often without a compile error.
struct TimingCase {
    const char* pszName;
    const char* pszClass;
    bool bUsb3;
    bool bDdr;        // the DDR buffer on
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    bool bHardBin, bHighSpeed;
    int iBandwidth;   // percent with automatic bandwidth off; 0 keeps the automatic start value
    long lExposure;   // us

    // 0x3028 for family 811, 0x302C for the other three.
    uint16_t usHmaxReg; // the family's sensor line-length register
    // Counted at 20 per microsecond: 230 is a line of 11.5 us.
    int iPkg;           // line length (FPGA HMAX)
    // The same line in the sensor's own count, iPkg x 1.85625 cut to a whole number: 230 gives
    // 426.9, so 426.
    int iHmax;          // sensor line length
    // iPkg x lines / 20, cut: 230 x 1140 / 20 = 13110. With hardware bin the lines are the binned
    // ones, so 163 x 570 / 20 = 4645. A longer exposure raises VMAX but not this value.
    int iFrameTimeUs;
    // The 8-bit full frame of family 809 has 2073600 bytes, which at 400 bytes per microsecond
    // take 5184 us.
    int iXferTimeUs;
    // An exposure that does not fit the frame lengthens VMAX. For family 811, 100000 us at 15 us a
    // line are 6666 lines, so VMAX is 6672 and SSH1 stays at 6.
    long lVmax, lSSH1;
    // Wherever all three are given, this is VMAX - SSH1 - 6: 1140 - 263 - 6 = 871.
    int iExpLines;
    // In unbinned sensor pixels, and it may exceed the region: 960 x 540 at hardware bin 2 reads
    // 1920 x 1084, and a width of 1000 becomes 1008 in family 809.
    int iWinWidth, iWinHeight;
    float fFpgaPercent; // FPGA bandwidth percentage written; kAny: not checked
    // The value in effect, not the one asked for: 100 percent asked of family 811 in RAW16 without
    // the DDR buffer reads back as 70.
    long lBandwidth;    // the BandWidth control afterwards; kAny: not checked
};

// GoogleTest finds this overload by the namespace of TimingCase, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.pszName;
}

// The cases at 80 percent show where a bandwidth limit lands. With the DDR buffer on, the line
// length stays (230 for family 809) and the FPGA percentage drops to 80. With it off, the FPGA
// stays at 100 and the line grows instead: 230 / 0.8 = 287.5, cut to 287. Family 811's caps work
// the same way: RAW16 held at 70 percent gives 444 / 0.7 = 634. Sums such as 1226 + 548 keep the
// exposure's own lines visible: 10000 us at 8.15 us a line are 1226.
const TimingCase kCases[] = {
    // Family 809: full frame, 8-bit, full-depth ADC, USB 3, DDR, 100 %.
    {"F809_FullFrame", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 230, 426, 13110, 5184, 1140, 263, 871, 1920, 1090, 100, 100},
    {"F809_HighSpeed8Bit", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, true, 100, 5000,
     0x302C, 163, 302, 9291, kAny, 1140, kAny, kAny, kAny, kAny, kAny, kAny},
    // High speed asked with RAW16 keeps the full-depth ADC and line length 230.
    {"F809_HighSpeedRaw16", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW16, false, true, 100, 10000,
     0x302C, 230, 426, 13110, kAny, 1140, kAny, kAny, kAny, kAny, kAny, kAny},
    // Hardware bin 2: within the frame time VMAX = 2 x (rows + 30), beyond it n + 548.
    {"F809_HardBinShort", "CCameraS809MC_Pro", true, true, 960, 540, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x302C, 163, 302, 4645, kAny, 1140, 1010, 124, 1920, 1084, kAny, kAny},
    {"F809_HardBinLong", "CCameraS809MC_Pro", true, true, 960, 540, 2, EKR_IMG_RAW8, true, false, 100, 10000,
     0x302C, 163, 302, 4645, kAny, 1226 + 548, 8, 1226 + 548 - 8 - 6, kAny, kAny, kAny, kAny},
    {"F809_Window", "CCameraS809MC", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 230, 426, kAny, kAny, kAny, kAny, kAny, 1008, 1010, kAny, kAny},
    {"F809_Usb2NoDdr80", "CCameraS809MC_Pro", false, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 1050, 1949, 59850, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    // Without the DDR buffer the family has no 90 % cap for 16-bit frames.
    {"F809_NoDdrRaw16At100", "CCameraS809MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW16, false, false, 100, 10000,
     0x302C, 230, 426, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    {"F809_NoDdrRaw8At80", "CCameraS809MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 287, 532, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F809_DdrRaw8At80", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 230, 426, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80, 80},

    // Family 831.
    {"F831_FullFrame", "CCameraS831MC_Pro", true, true, 3552, 3552, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 176, 326, 31785, kAny, 3612, 3612 - 1136 - 8, 1138, 3552, 3554, kAny, kAny},
    {"F831_HardBin2", "CCameraS831MM_DDR", true, true, 1776, 1776, 2, EKR_IMG_RAW8, true, false, 100, 500000,
     0x302C, 83, 154, 7494, kAny, 122289, 8, 122289 - 8 - 6, 3552, 3556, kAny, kAny},

    // Family 848.
    {"F848_FullFrame", "CCameraS848MC", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 172, 319, 19092, kAny, 2220, 2220 - 1162 - 8, kAny, 3840, 2162, kAny, kAny},
    {"F848_HighSpeed", "CCameraS848MC", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x302C, 172, 319, 19092, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F848_Window", "CCameraS848MC", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, 1920, 1090, kAny, kAny},
    {"F848_HardBinShort", "CCameraS848MM", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 5000,
     0x302C, 120, 222, 6660, kAny, 2220, 2220 - 833 - 8, kAny, 3840, 2164, kAny, kAny},
    {"F848_HardBinLong", "CCameraS848MM", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 10000,
     0x302C, 120, 222, 6660, kAny, 1666 + 1112, 1112, 1666 - 6, kAny, kAny, kAny, kAny},
    {"F848_NoDdrFull80", "CCameraS848MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 232, 430, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F848_NoDdrWindow80", "CCameraS848MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 215, 399, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F848_Ddr80", "CCameraS848MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80, 80},
    {"F848_Usb2Ddr80", "CCameraS848MC_Pro", false, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80.0f * 43272 / 400000, 80},

    // Family 811, cooled edition with the DDR buffer.
    {"F811_FullFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 300, 556, 33240, kAny, 2216, 1544, 666, 3840, 2182, 100.0f * 381000 / 400000, 100},
    {"F811_ExposureNearFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 33200,
     0x3028, 300, 556, 33240, kAny, 2216, 6, 2204, kAny, kAny, kAny, kAny},
    {"F811_ExposureBeyondFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100,
     100000, 0x3028, 300, 556, 33240, kAny, 6672, 6, 6660, kAny, kAny, kAny, kAny},
    {"F811_LongExposureCooled", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100,
     2000000, 0x3028, 300, 556, 33240, kAny, 2888, 6, 2876, kAny, kAny, kAny, kAny},
    {"F811_Raw16", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW16, false, false, 100, 10000,
     0x3028, 444, 824, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_Raw16HighSpeed", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW16, false, true, 100, 10000,
     0x3028, 444, 824, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_HighSpeed8Bit", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x3028, 224, 415, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_HardBin2", "CCameraS811MC_Pro", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 5000,
     0x3028, 224, 415, 12745, kAny, 2 * 1080 + 58, kAny, kAny, 3840, 2184, kAny, kAny},
    {"F811_Window", "CCameraS811MC_Pro", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 300, 556, kAny, kAny, kAny, kAny, kAny, 1000, 1024, kAny, kAny},
    // Without the DDR buffer (the cooled edition switched off): the family's caps.
    {"F811_NoDdrRaw8At80", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x3028, 375, 696, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F811_NoDdrRaw16CappedAt70", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW16, false, false, 100,
     10000, 0x3028, 634, 1176, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 70},
    {"F811_NoDdrHighSpeedCappedAt93", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100,
     10000, 0x3028, 240, 445, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 93},
    {"F811_Usb2NoDdrCappedAt52", "CCameraS811MC_Pro", false, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80,
     10000, 0x3028, 1661, 3083, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 52},
    // The uncooled edition times the sensor for the whole long exposure.
    {"F811_LongExposureUncooled", "CCameraS811MC", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 0, 2000000,
     0x3028, 300, 556, 33240, 0, 133339, 6, 133327, kAny, kAny, kAny, 100},
};

class TimingTest : public FrameBufferTest, public ::testing::WithParamInterface<TimingCase> {
};

// The settings go from the buffer and read-out modes through format and bandwidth to the exposure.
// The exposure comes last because its line count rests on the line length that the others decide:
// 10000 us are 869 lines at 230, but 1226 at 163.
TEST_P(TimingTest, WorkedNumbers)
{
    const TimingCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass, c.bUsb3), 0);
    CCameraBase* cam = Object();
    // Switched before anything else is set, so every later setting is made with the buffer already
    // off.
    if (!c.bDdr)
        ASSERT_TRUE(cam->SetEnableDDR(false));
    // Hardware bin and high speed are written only when a case wants them on; otherwise the case
    // relies on the opened camera's start values.
    if (c.bHardBin)
        SetControl(EKR_HARDWARE_BIN, 1);
    if (c.bHighSpeed)
        SetControl(EKR_HIGH_SPEED_MODE, 1);
    SetFormat(c.iWidth, c.iHeight, c.iBin, c.eType);
    // The last argument turns automatic bandwidth off, so the percentage stays as set, apart from
    // the family's caps.
    if (c.iBandwidth > 0)
        SetControl(EKR_BANDWIDTH, c.iBandwidth, false);
    SetControl(EKR_EXPOSURE, c.lExposure);

    // The line length is checked twice, in the simulated FPGA's register and in the camera object,
    // so a value computed but not written shows up.
    EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.iPkg));
    EXPECT_EQ(cam->usPkg, c.iPkg);
    EXPECT_EQ(Sensor16(c.usHmaxReg), static_cast<unsigned>(c.iHmax));
    if (c.iFrameTimeUs != kAny)
        EXPECT_EQ(cam->iFrameTimeUs, c.iFrameTimeUs);
    if (c.iXferTimeUs != kAny)
        EXPECT_EQ(cam->iXferTimeUs, c.iXferTimeUs);
    if (c.lVmax != kAny)
        EXPECT_EQ(Fpga(kFpgaVmax, 3), static_cast<unsigned>(c.lVmax));
    if (c.lSSH1 != kAny)
        EXPECT_EQ(Sensor24(kSensorSSH1), static_cast<unsigned>(c.lSSH1));
    if (c.iExpLines != kAny)
        EXPECT_EQ(cam->iExpLines, c.iExpLines);
    // The width decides for both, so a case that gives a width must give a height too.
    if (c.iWinWidth != kAny) {
        EXPECT_EQ(Sensor16(kSensorWidth), static_cast<unsigned>(c.iWinWidth));
        EXPECT_EQ(Sensor16(kSensorHeight), static_cast<unsigned>(c.iWinHeight));
    }
    // The expected register value comes from the camera code's own conversion. This checks which
    // percentage was chosen, not the conversion itself.
    if (c.fFpgaPercent != kAny)
        EXPECT_EQ(Fpga(kFpgaBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(c.fFpgaPercent)));
    if (c.lBandwidth != kAny)
        EXPECT_EQ(Control(EKR_BANDWIDTH), c.lBandwidth);
    // The control returns the microseconds asked for, even where whole lines cannot match them
    // exactly.
    EXPECT_EQ(Control(EKR_EXPOSURE), c.lExposure);
}

INSTANTIATE_TEST_SUITE_P(SetA, TimingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores only.
                             return std::string(info.param.pszName);
                         });

// The frame rate of the worked full frame of family 809: sensor bound, with
// the USB bound above it.
TEST_F(FrameBufferTest, Family809FullFrameRate)
{
    ASSERT_GE(OpenEdition("CCameraS809MC_Pro"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    // Shorter than the 13110 us frame, so the exposure is not what limits the rate.
    SetControl(EKR_EXPOSURE, 10000);
    // 1000000 / 13110 = 76.28 frames per second; the 5184 us transfer alone would allow about 192.
    EXPECT_NEAR(Object()->fMaxFPS, 76.28, 0.01);
    // In millions of bytes per second: 76.28 frames of 1920 x 1080 bytes.
    EXPECT_NEAR(Object()->fMaxDataRate, 158.17, 0.01);
}

} // namespace
