// Family 812, the frame of the cooled editions, through the public interface
// against the simulated cameras: the window rule (size, start, offsets, end,
// the FPGA's crop in the hardware-bin read-out), the read-out modes with the
// binning set-up cleared outside hardware bin and the hardware-bin read-out
// only at bins 2 and 4, the line length the link sets without the frame
// buffer, the exposure with its offset and the cooled edition's long-mode
// frame, gain and white balance, the long exposure timed by the capture
// thread (FPGA modes switched by the thread, 225 ms lead when polled, 200 ms
// in one pause; and 816's, 225 ms early either way), the re-send of a lost long exposure at most three times,
// the device reset at the sixth empty read, the start-up that fails without a
// ready frame buffer, and frames that flow only while the sensor is out of
// standby.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "CooledFixture.h"

namespace {

using namespace cooledtest;

constexpr const char* kPlain = "CCameraS812MC";
constexpr const char* kCooled = "CCameraS812MC_Pro";

// ---- Window ------------------------------------------------------------------------------

TEST_F(CooledTest, FullFrameAndStartPositions)
{
    for (const char* pszClass : {kCooled, kPlain}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        // Full frame RAW8 from the start-up: start (0, 0), width 3840 + 24,
        // 2160 lines, the end 176 + 208 + 4320 capped at 4640.
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(Sensor16(kWidth), 3864u);
        for (uint16_t reg : kHeights)
            EXPECT_EQ(Sensor16(reg), 2160u) << std::hex << reg;
        EXPECT_EQ(Sensor16(kEnd), 4640u);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), 3840u);
        EXPECT_EQ(Fpga(kFpgaHeight, 2), 2160u);

        // Every region is centred, also one that would fit where it is.
        SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, 960);
        EXPECT_EQ(y, 540);
        EXPECT_EQ(Sensor16(kWidth), 1944u);
        EXPECT_EQ(Sensor16(kEnd), 540u + 208 + 2160); // Cam_SetResolution's end, from the start row
        SetFormat(800, 600, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, (3840 - 800) / 2);
        EXPECT_EQ(y, (2160 - 600) / 2);
        SetFormat(1920, 1080, 1, EKR_IMG_RAW8);

        ASSERT_EQ(EKRSetStartPos(iId, 60, 200), EKR_OK);
        EXPECT_EQ(ReadWindow(), (Window{108, 576, 577 & 0xFF, 576 >> 8, 100, 18, 576 + 2160 + 208}));
        ASSERT_EQ(EKRSetStartPos(iId, 0, 0), EKR_OK);
        const Window origin = ReadWindow();
        EXPECT_EQ(origin, (Window{48, 176, 177, 0, 0, 0, 176 + 2160 + 208}));
        ASSERT_EQ(EKRSetStartPos(iId, 40, 100), EKR_OK);
        EXPECT_EQ(ReadWindow(), origin);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// Hardware bin at bin 2: the sensor bins, its window stays at the top left
// and the FPGA crops; at bin 3 the flag changes nothing in the read-out. The
// binning set-up is cleared in every other read-out, high speed included.
TEST_F(CooledTest, HardwareBinOnlyAtBinsTwoAndFour)
{
    ASSERT_GE(OpenEdition(kCooled), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(960, 540, 2, EKR_IMG_RAW8);
    EXPECT_TRUE(Object()->IsHardBinRun());
    EXPECT_EQ(Sensor(kReadout), 1u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 960u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 540u);
    for (uint16_t reg : kHeights)
        EXPECT_EQ(Sensor16(reg), 540u);
    ASSERT_EQ(EKRSetStartPos(iId, 100, 60), EKR_OK);
    EXPECT_EQ(ReadWindow(), (Window{48, 176, 177, 0, 0, 0, 176 + 1080 + 208}));

    SetFormat(1000, 700, 3, EKR_IMG_RAW8);
    EXPECT_FALSE(Object()->IsHardBinRun());
    EXPECT_EQ(Sensor(kReadout), 4u);
    EXPECT_EQ(Sensor(kBinning[0]), 0u);
    EXPECT_EQ(Sensor(kBinning[1]), 3u);
    EXPECT_EQ(Sensor(kBinning[2]), 0u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 3000u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 2100u);

    // A region the hardware-bin read-out cannot take refuses the switch.
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(1004, 500, 2, EKR_IMG_RAW8);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_HARDWARE_BIN), 0);
    SetFormat(960, 540, 2, EKR_IMG_RAW8);
    SetControl(EKR_HARDWARE_BIN, 1);

    // From the hardware-bin read-out straight to high speed.
    SetFormat(960, 540, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kBinning[0]), 0x30u);
    SetControl(EKR_HARDWARE_BIN, 0);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(kReadout), 4u);
    EXPECT_EQ(Sensor(kBinning[0]), 0u);
    EXPECT_EQ(Sensor(kBinning[1]), 3u);
    EXPECT_EQ(Sensor(kBinning[2]), 0u);
}

// ---- Bandwidth, exposure, gain, white balance ----------------------------------------------

// Plain edition, USB 3, full frame RAW8: without the frame buffer the link
// sets the line (196 clocks needed, at least 213) for the percent; the cooled
// edition runs the shortest line and sets the FPGA's output for the percent.
TEST_F(CooledTest, LineLengthForTheBandwidth)
{
    ASSERT_GE(OpenEdition(kPlain), 0);
    const struct {
        int iPercent;
        unsigned uLine, uHmax;
    } plain[] = {{80, 266, 0x1ED}, {100, 213, 395}, {40, 532, 987}};
    for (const auto& c : plain) {
        SCOPED_TRACE(c.iPercent);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.uLine);
        EXPECT_EQ(Sensor16(kHmax), c.uHmax);
    }
    // 5 s at the 13.3 us line of 80 %: the whole exposure in the frame.
    SetControl(EKR_BANDWIDTH, 80);
    SetControl(EKR_EXPOSURE, 5000000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 375944u);
    EXPECT_EQ(Sensor24(kSSH), 5u);
    EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);

    ASSERT_GE(OpenEdition(kCooled), 0);
    for (int percent : {40, 100, 80}) {
        SCOPED_TRACE(percent);
        const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, percent); });
        EXPECT_EQ(Fpga(kFpgaHmax, 2), 213u);
        EXPECT_EQ(Sensor16(kHmax), 395u);
        if (percent == 80) {
            EXPECT_TRUE(Has(log, "fPercent:76.20")) << log;
        }
    }
}

TEST_F(CooledTest, ExposureGainAndWhiteBalance)
{
    ASSERT_GE(OpenEdition(kCooled), 0);
    // A 10.65 us line, 2216 lines, a frame of 23600 us.
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 2216u);
    EXPECT_EQ(Sensor24(kSSH), 1273u);
    // Long-exposure mode: the sensor runs frames of 33600 us; entering it
    // switches no FPGA mode (the capture thread does).
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 1000000);
    EXPECT_EQ(Control(EKR_EXPOSURE), 1000000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 3159u);
    EXPECT_EQ(Sensor24(kSSH), 5u);
    EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        EXPECT_NE(w.usReg, kFpgaCtrl) << "SetExp entering long-exposure mode writes no FPGA mode";
    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);

    // Gain code gain / 3, no conversion gain; out of range is limited.
    SetControl(EKR_GAIN, 299);
    EXPECT_EQ(Sensor(kGainCode), 99u);
    EXPECT_EQ(Sensor(kGainCode + 1), 0u);
    EXPECT_TRUE(Object()->SetGain(601, false));
    EXPECT_EQ(Control(EKR_GAIN), 600);
    EXPECT_EQ(Sensor(kGainCode), 200u);

    // White balance 52 / 95 by default; (0, 100) is limited to (1, 99), the
    // channel gains red x 256 / 100, two greens at unity, blue x 256 / 100.
    auto gains = [&] {
        return std::array<unsigned, 4>{Fpga(kFpgaGain), Fpga(kFpgaGain + 1), Fpga(kFpgaGain + 2), Fpga(kFpgaGain + 3)};
    };
    EXPECT_EQ(gains(), (std::array<unsigned, 4>{133, 128, 128, 243}));
    Object()->SetRGBBalance(0, 100, false);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_EQ(gains(), (std::array<unsigned, 4>{2, 128, 128, 253}));
}

// ---- Long exposure -------------------------------------------------------------------------

// 812: 2,001,000 us are polled in 10 ms ticks until 1776 ms after the
// trigger signal: the capture thread switches the FPGA into wait and trigger
// mode, raises the signal 25 ms later, the sensor's low power comes at tick 60
// (the poll ends by the clock, so the exposure leaves a busy machine time for
// 60 ticks) and the frame is read. 1,000,500 us are waited in one pause of
// 800 ms. 816 (whose SetExp switches the modes) ends 225 ms early, polled or
// in one pause, low power before tick 60 (2 s: tick 60 comes well before the
// end also when the machine is slow) and asks for no line-sync stop.
TEST_F(CooledTest, LongExposureTimedByTheCaptureThread)
{
    constexpr uint8_t kLineSyncStop = 0x10; // FPGA sensor interface register, bit 4
    const struct {
        const char* pszClass;
        long lExposure;
        const char* pszWait;
        bool bLowPower;
        bool bThreadSwitchesModes;
        bool bNoLineSyncStop; // no line-sync stop is asked for
    } cases[] = {
        {kCooled, 2001000, "Long exp poll:1776ms lead:225ms\n", true, true, false},
        {kCooled, 1000500, "Long exp sleep:800000us lead:200ms\n", false, true, false},
        {"CCameraS816MC_Pro", 2000000, "Long exp poll:1775ms lead:225ms\n", true, false, true},
        {"CCameraS816MC_Pro", 1000500, "Long exp sleep:775000us lead:225ms\n", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " " + std::to_string(c.lExposure));
        ASSERT_TRUE(Use(c.pszClass));
        SetFormat(640, 480, 1, EKR_IMG_RAW8);
        const std::string log = Expose(c.lExposure);
        EXPECT_TRUE(Has(log, c.pszWait)) << log;

        // The steps in order: FPGA modes, trigger signal, low power.
        const Writes writes = pSim->RegisterWrites(sim::kReqWriteFpga);
        const auto modes = FindSet(writes, writes.begin(), kFpgaCtrl, kCtrlWaitAndTrigger);
        const auto raised = FindSet(writes, c.bThreadSwitchesModes ? modes : writes.begin(), kFpgaSensorIf, 1);
        if (c.bThreadSwitchesModes) {
            ASSERT_NE(modes, writes.end()) << "the capture thread switches the FPGA's modes";
            ASSERT_NE(raised, writes.end()) << "then raises the trigger signal";
            EXPECT_GE(MsBetween(modes->tTime, raised->tTime), 25);
        }
        ASSERT_NE(raised, writes.end());
        const auto lowPower = FindSet(writes, raised, kFpgaPower, 1);
        EXPECT_EQ(lowPower != writes.end(), c.bLowPower);
        if (lowPower != writes.end()) {
            EXPECT_GE(MsBetween(raised->tTime, lowPower->tTime), 600) << "low power at tick 60";
        }
        if (c.bNoLineSyncStop) {
            EXPECT_EQ(FindSet(writes, writes.begin(), kFpgaSensorIf, kLineSyncStop), writes.end());
        }
    }
}

// A long exposure whose frame comes short is sent again from the frame
// buffer while the FPGA holds it, at most three times.
TEST_F(CooledTest, LostLongExposureIsSentAgainAtMostThreeTimes)
{
    ASSERT_GE(OpenEdition(kCooled), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);

    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    EXPECT_TRUE(IsFrame(ReadExposure(), {64, 48, 1, 1, EKR_IMG_RAW8, true}));

    // Every re-send comes short as well.
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000, true});
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    EXPECT_EQ(pSim->FramesResent(), 1u + 3);
    EXPECT_TRUE(Has(log, "USB cable has an exception, reload failed!\n")) << log;
}

// ---- Empty reads, start-up, standby ----------------------------------------------------------

// The sixth empty read in a row resets the device and the stream; five do not.
TEST_F(CooledTest, SixthEmptyReadResets)
{
    ASSERT_GE(OpenEdition(kCooled), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const std::string log = WithLog([&] {
        pSim->SetSilent(true);
        const int resets = pSim->Resets();
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(WaitFor([&] { return pSim->Resets() >= resets + 2; }, 60000));
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        pSim->SetSilent(false);
    });
    const size_t five = log.find("nothing get count:5\n");
    const size_t six = log.find("nothing get count:6\n");
    const size_t reset = log.find("no frame more than 5, reset!\n");
    ASSERT_NE(five, std::string::npos) << log;
    ASSERT_NE(six, std::string::npos) << log;
    ASSERT_NE(reset, std::string::npos) << log;
    EXPECT_LT(five, six);
    EXPECT_LT(six, reset);
}

// The cooled edition's start-up fails when the frame buffer never reports
// ready (after five tests); the plain edition has none and never tests it.
TEST_F(CooledTest, CooledStartUpNeedsAReadyFrameBuffer)
{
    for (const char* pszClass : {kPlain, kCooled}) {
        SCOPED_TRACE(pszClass);
        FreshBus();
        std::optional<sim::CameraProfile> profile = ProfileOfClass(pszClass);
        ASSERT_TRUE(profile);
        profile->bDdr = false; // the plain edition's board has none anyway
        sim::Camera* pCam = Plug(*profile);
        ASSERT_NE(pCam, nullptr);
        ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
        const int id = CameraIdOf(pCam);
        ASSERT_GE(id, 0);
        ASSERT_EQ(EKROpenCamera(id), EKR_OK);
        EXPECT_EQ(EKRInitCamera(id) == EKR_OK, pszClass == kPlain);
        EXPECT_EQ(EKRCloseCamera(id), EKR_OK);
    }
}

// The sensor sends frames only while it is out of standby.
TEST_F(CooledTest, FramesFlowOnlyOutOfStandby)
{
    ASSERT_GE(OpenEdition(kPlain), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(Sensor(kStandby), 0u);
    EXPECT_TRUE(pSim->StreamOpen());
    pSim->SetSensorReg(kStandby, 1);
    EXPECT_FALSE(pSim->StreamOpen());
    pSim->SetSensorReg(kStandby, 0);
    EXPECT_TRUE(pSim->StreamOpen());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_EQ(Sensor(kStandby), 1u);
    EXPECT_FALSE(pSim->StreamOpen());
}

} // namespace
