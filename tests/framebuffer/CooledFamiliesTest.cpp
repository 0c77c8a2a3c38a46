// Families 816, 827 and 849 of the cooled editions through the public
// interface against the simulated cameras: 816's half-line timing, its own
// window, conversion gain, bandwidth cap and sensor clamp (its long exposure
// is a row of 812's table, CooledTest.cpp); 827's window, the
// frame length written to the sensor, no hardware bin and its long exposure
// in 100 ms ticks; 849's window rule, its long blank, and the hardware-bin
// flag that selects a sensor mode while frames stay unbinned. SetExp
// switches the FPGA's wait and trigger modes in all three.
#include <algorithm>
#include <string>
#include <vector>

#include "CooledFixture.h"

namespace {

using namespace cooledtest;

constexpr const char* k816 = "CCameraS816MC";
constexpr const char* k816Pro = "CCameraS816MC_Pro";
constexpr const char* k827 = "CCameraS827MC";
constexpr const char* k827Pro = "CCameraS827MC_Pro";
constexpr const char* k849 = "CCameraS849MC";
constexpr const char* k849Pro = "CCameraS849MC_Pro";

// 816's sensor registers.
constexpr uint16_t k816ConvGain = 0x3034;
constexpr uint16_t k816GainCode = 0x3084;
constexpr uint16_t k816Hmax = 0x3028;
constexpr uint16_t k816Shutter = 0x3050;
constexpr uint16_t k816HStart = 0x303C;
constexpr uint16_t k816VStart = 0x3044;
constexpr uint16_t k816Width = 0x303E;
constexpr uint16_t k816Height = 0x3046;
constexpr uint16_t k816Clamp[] = {0x3208, 0x321C, 0x3258};

// 827's and 849's.
constexpr uint16_t kSensorVmax = 0x3030;
constexpr uint16_t k827ConvGain = 0x3019;
constexpr uint16_t k827Height = 0x3076;
constexpr uint16_t kXmsta = 0x3004;

constexpr uint8_t kXhsStop = 0x10; // FPGA sensor interface register, bit 4

class CooledFamiliesTest : public CooledTest {
protected:
    int FrameTimeUs() const { return Object()->iFrameTimeUs; }

    // Video until one frame arrived, then stopped.
    void VideoFrame()
    {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }

    static int Count(const std::string& log, const std::string& text)
    {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }
};

// ---- 816 -----------------------------------------------------------------------------------

// Half lines: a 15.5 us line at usPkg 155, 1122 lines a frame; the window in
// doubled units; the FPGA frame length and the shutter start doubled.
TEST_F(CooledFamiliesTest, Family816CountsHalfLines)
{
    const struct {
        const char* pszClass;
        unsigned uLongVmax; // 2 s: the whole exposure, or the frame + 10 ms with the buffer
    } cases[] = {{k816, 258076}, {k816Pro, 3546}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        EXPECT_EQ(FrameTimeUs(), 17391);
        EXPECT_EQ(Sensor16(k816Width), 3840u);
        EXPECT_EQ(Sensor16(k816Height), 2208u);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), 1920u);
        EXPECT_EQ(Fpga(kFpgaHeight, 2), 1080u);

        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_EQ(Sensor24(k816Shutter), 942u);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), 2244u);
        EXPECT_EQ(Object()->iExpLines, 1296);
        SetControl(EKR_EXPOSURE, 2000000);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uLongVmax);
        EXPECT_EQ(Sensor24(k816Shutter), 12u);
        EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, kCtrlWaitAndTrigger) << "SetExp switched the FPGA";
        SetControl(EKR_EXPOSURE, 999999);
        EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);

        // The window start in doubled units, columns aligned to 6, rows to 2;
        // a region is centred only when it would not fit.
        SetFormat(1000, 600, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRSetStartPos(iId, 7, 3), EKR_OK);
        EXPECT_EQ(Sensor16(k816HStart), 12u);
        EXPECT_EQ(Sensor16(k816VStart), 4u);
        SetFormat(960, 540, 1, EKR_IMG_RAW8);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 6);
        EXPECT_EQ(y, 2);

        // No hardware bin: the call succeeds and changes nothing.
        EXPECT_TRUE(Object()->SetHardwareBin(true));
        EXPECT_FALSE(Object()->bHardwareBin);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

TEST_F(CooledFamiliesTest, Family816GainAndBandwidth)
{
    ASSERT_GE(OpenEdition(k816), 0);
    const struct {
        int iGain;
        unsigned uSwitch, uCode;
    } gains[] = {{79, 0, 26}, {80, 1, 0}, {600, 1, 173}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.iGain);
        SetControl(EKR_GAIN, g.iGain);
        EXPECT_EQ(Sensor(k816ConvGain), g.uSwitch);
        EXPECT_EQ(Sensor(k816GainCode), g.uCode);
        EXPECT_EQ(Sensor(k816GainCode + 1), 0u);
    }

    // Plain edition on a USB 3 host, full frame RAW8: the shortest line rules.
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 193u);
    EXPECT_EQ(Sensor16(k816Hmax), 0x166u);
    EXPECT_EQ(FrameTimeUs(), 21654);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 155u);

    // High speed with 16-bit output and no frame buffer: at most 90 %.
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 90);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 108u);
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
}

// The clamp opens at the first video start and stays open for the next; a
// single exposure closes it. InitCamera's table closes it, so the next video
// opens it again.
TEST_F(CooledFamiliesTest, Family816ClampFollowsTheKindOfCapture)
{
    ASSERT_GE(OpenEdition(k816Pro), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    std::string log = WithLog([&] {
        VideoFrame();
        VideoFrame();
    });
    EXPECT_EQ(Count(log, "Open Clamp"), 1) << log;
    for (uint16_t reg : k816Clamp)
        EXPECT_NE(Sensor(reg), 0u) << std::hex << reg;

    log = Expose(10000);
    EXPECT_EQ(Count(log, "Close Clamp"), 1) << log;
    EXPECT_EQ(Count(log, "Open Clamp"), 0) << log;
    log = WithLog([&] { VideoFrame(); });
    EXPECT_EQ(Count(log, "Open Clamp"), 1) << log;

    ASSERT_EQ(EKRInitCamera(iId), EKR_OK);
    for (uint16_t reg : k816Clamp)
        EXPECT_EQ(Sensor(reg), 0u) << std::hex << reg;
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    log = WithLog([&] { VideoFrame(); });
    EXPECT_EQ(Count(log, "Open Clamp"), 1) << log;
    for (uint16_t reg : k816Clamp)
        EXPECT_NE(Sensor(reg), 0u) << std::hex << reg;
}

// ---- 827 -----------------------------------------------------------------------------------

TEST_F(CooledFamiliesTest, Family827WindowAndFrameLength)
{
    const struct {
        const char* pszClass;
        unsigned uLongVmax;
    } cases[] = {{k827, 99015}, {k827Pro, 2093}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        EXPECT_EQ(FrameTimeUs(), 32158);
        EXPECT_EQ(Sensor16(kWidth), 2712u);
        EXPECT_EQ(Sensor16(k827Height), 1558u);
        EXPECT_EQ(Sensor(kXmsta), 4u) << "the stop at the end of the start-up";

        // The frame length goes to the FPGA and the sensor alike.
        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_EQ(Sensor24(kSSH), 1091u);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), 1592u);
        EXPECT_EQ(Sensor24(kSensorVmax), 1592u);
        SetControl(EKR_EXPOSURE, 2000000);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uLongVmax);
        EXPECT_EQ(Sensor24(kSensorVmax), c.uLongVmax);
        EXPECT_EQ(Sensor24(kSSH), 6u);
        EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, kCtrlWaitAndTrigger);

        // Start column + 36 in steps of 12, start row + 60 in steps of 4.
        SetFormat(1000, 1000, 1, EKR_IMG_RAW8);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 852) << "centred at 856, then aligned";
        EXPECT_EQ(y, 268);
        ASSERT_EQ(EKRSetStartPos(iId, 25, 7), EKR_OK);
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 24);
        EXPECT_EQ(y, 4);
        EXPECT_EQ(Sensor16(kHStart), 60u);
        EXPECT_EQ(Sensor16(kVStart), 64u);
        // Pulled back into the sensor before it is aligned.
        ASSERT_EQ(EKRSetStartPos(iId, 2000, 900), EKR_OK);
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 1704);
        EXPECT_EQ(y, 536);

        // No hardware bin: the call fails and changes nothing.
        EXPECT_FALSE(Object()->SetHardwareBin(true));
        EXPECT_FALSE(Object()->bHardwareBin);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// 100 ms ticks to the end of the exposure, low power before tick 6, the
// line-sync stop before tick 8, then both off and the frame read (2,001,000
// us: tick 8 comes well before the end also when the machine is slow).
TEST_F(CooledFamiliesTest, Family827LongExposureInHundredMsTicks)
{
    ASSERT_GE(OpenEdition(k827Pro), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const std::string log = Expose(2001000);
    EXPECT_TRUE(Has(log, "Long exp poll:2001ms lead:0ms\n")) << log;

    const Writes writes = pSim->RegisterWrites(sim::kReqWriteFpga);
    const auto raised = FindSet(writes, writes.begin(), kFpgaSensorIf, 1);
    ASSERT_NE(raised, writes.end());
    const auto lowPower = FindSet(writes, raised, kFpgaPower, 1);
    const auto xhs = FindSet(writes, raised, kFpgaSensorIf, kXhsStop);
    ASSERT_NE(lowPower, writes.end());
    ASSERT_NE(xhs, writes.end());
    EXPECT_GE(MsBetween(raised->tTime, lowPower->tTime), 600);
    EXPECT_GE(MsBetween(raised->tTime, xhs->tTime), 800);
    EXPECT_GE(MsBetween(lowPower->tTime, xhs->tTime), 200);
    EXPECT_EQ(Fpga(kFpgaPower) & 1, 0u);
    EXPECT_EQ(Fpga(kFpgaSensorIf) & (kXhsStop | 1), 0u);
}

// ---- 849 -----------------------------------------------------------------------------------

TEST_F(CooledFamiliesTest, Family849WindowRule)
{
    ASSERT_GE(OpenEdition(k849Pro), 0);
    for (uint16_t reg : kHeights)
        EXPECT_EQ(Sensor16(reg), 3928u) << std::hex << reg;
    EXPECT_EQ(Sensor16(kEnd), 4172u);
    EXPECT_EQ(Sensor16(kWidth), 2640u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 2616u);

    SetFormat(1000, 1000, 1, EKR_IMG_RAW8);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 808);
    EXPECT_EQ(y, 480);
    // SetStartPos's window, then Cam_SetResolution's size and end.
    Window w = ReadWindow();
    EXPECT_EQ(w[0], 804u);
    EXPECT_EQ(w[1], 1136u);
    EXPECT_EQ(w[4], 100u);
    EXPECT_EQ(w[5], 18u);
    EXPECT_EQ(Sensor16(kWidth), 1032u);
    for (uint16_t reg : kHeights)
        EXPECT_EQ(Sensor16(reg), 2008u) << std::hex << reg;
    EXPECT_EQ(Sensor16(kEnd), 2688u);
    ASSERT_EQ(EKRSetStartPos(iId, 808, 480), EKR_OK);
    EXPECT_EQ(Sensor16(kEnd), 3344u);

    // Columns below 60 and rows below 176 all give the top left.
    ASSERT_EQ(EKRSetStartPos(iId, 0, 0), EKR_OK);
    const Window origin = ReadWindow();
    EXPECT_EQ(origin, (Window{48, 176, 177, 0, 0, 0, 176 + 2000 + 208}));
    ASSERT_EQ(EKRSetStartPos(iId, 59, 175), EKR_OK);
    EXPECT_EQ(ReadWindow(), origin);
    ASSERT_EQ(EKRSetStartPos(iId, 60, 201), EKR_OK);
    EXPECT_EQ(ReadWindow()[1], 578u);
    EXPECT_EQ(Sensor(kReadout), 4u);
}

TEST_F(CooledFamiliesTest, Family849ExposureAndLongMode)
{
    const struct {
        const char* pszClass;
        unsigned uLongVmax;
    } cases[] = {{k849, 258073}, {k849Pro, 5331}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        EXPECT_EQ(FrameTimeUs(), 31248) << "4032 lines of 7.75 us";
        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), 4032u);
        EXPECT_EQ(Sensor24(kSensorVmax), 4032u);
        EXPECT_EQ(Sensor24(kSSH), 2733u);
        EXPECT_EQ(Object()->iExpLines, 1293);
        SetControl(EKR_EXPOSURE, 40000);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), 5170u);
        EXPECT_EQ(Sensor24(kSSH), 9u);

        // Idle, 1 s enters long-exposure mode: the FPGA's modes at once and
        // the frame length in the sensor as well.
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, 1000000);
        EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, kCtrlWaitAndTrigger);
        EXPECT_EQ(Sensor24(kSensorVmax), Fpga(kFpgaVmax, 3));
        SetControl(EKR_EXPOSURE, 2000000);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uLongVmax);
        EXPECT_EQ(Sensor24(kSSH), 9u);
        SetControl(EKR_EXPOSURE, 999999);
        EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// The hardware-bin flag at bin 2: the margin 17 at the next exposure, the
// sensor mode (42 blank lines, line 282) at the next read-out change; the
// frames stay unbinned and IsHardBinRun says so.
TEST_F(CooledFamiliesTest, Family849HardwareBinSelectsASensorModeOnly)
{
    ASSERT_GE(OpenEdition(k849Pro), 0);
    SetFormat(1308, 980, 2, EKR_IMG_RAW8);
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_EQ(Control(EKR_HARDWARE_BIN), 1);
    SetControl(EKR_EXPOSURE, 40000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 5161u + 17);
    EXPECT_EQ(Sensor24(kSSH), 17u);
    EXPECT_EQ(Sensor(0x341C), 0x47u) << "the sensor mode follows at the next read-out change";
    EXPECT_FALSE(Object()->IsHardBinRun());

    SetFormat(1308, 980, 2, EKR_IMG_RAW16);
    EXPECT_EQ(Sensor(0x341C), 0xFFu);
    EXPECT_EQ(Sensor(0x319D), 1u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 282u);
    EXPECT_EQ(FrameTimeUs(), static_cast<int>((1960 + 42) * 14.1));
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 2616u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 1960u);
    EXPECT_FALSE(Object()->IsHardBinRun());

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(IsFrame(ReadVideo(), {1308, 980, 2, 2, EKR_IMG_RAW16, true}));
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// ---- Every class --------------------------------------------------------------------------

TEST_F(CooledFamiliesTest, VideoAndSingleExposureOnEveryClass)
{
    const std::vector<std::string> vClasses = {k816, k816Pro, k827, k827Pro, k849, k849Pro, "CCameraS801MC",
                                               "CCameraS801MC_Pro"};
    for (const std::string& strClass : vClasses) {
        if (!DrivesClass(strClass, vClasses))
            continue;
        const char* pszClass = strClass.c_str();
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        SetFormat(320, 240, 2, EKR_IMG_RAW8);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(IsFrame(ReadVideo(), {320, 240, 2, 2, EKR_IMG_RAW8, true}));
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        Expose(20000);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

} // namespace
