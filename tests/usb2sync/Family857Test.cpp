// Family 857 through the public interface against the simulated camera: the
// sensor's start-up (the table by register kind, the host commands and the
// configuration change, also on a sensor that stays busy or reports the
// wrong state), gain and white balance codes, the bandwidth's line length,
// region rules, the slow speed and the long-exposure mode, exposure and gain
// programmed by the auto thread during video, reads that follow a bandwidth
// change, 16-bit images without gamma, the 16-bit switch's pause outside
// capture only, the failure and bad-head recovery, the firmware update at
// open, and the mends. The laws' worked
// numbers are checked without a camera in tests/laws/Family857LawsTest.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExpectedImage.h"
#include "FirmwareDir.h"
#include "ModelFixture.h"
#include "Sim857.h"
#include "SimFirmware.h"
#include "common/SkeletonCamera.h"
#include "usb2sync/families/Family857Laws.h"
#include "usb2/Usb2Firmware.h"

namespace test857 {

using namespace family857;

constexpr const char* k857 = "CCameraS857MC";

class Family857Test : public ModelTest {
protected:
    // Plugs the camera with a sensor that answers as the behaviour says, opens
    // and initialises it; the result of the initialisation.
    int OpenWith(const sim::Sensor857Behaviour& behaviour)
    {
        std::optional<sim::CameraProfile> profile = sim::Family857Profile(k857, behaviour);
        EXPECT_TRUE(profile);
        sim::Camera* pCam = profile ? Plug(*profile) : nullptr;
        if (!pCam)
            return EKR_ERROR_FAILED;
        pSim = pCam;
        EXPECT_GE(EKRGetNumOfConnectedCameras(), 1);
        iId = CameraIdOf(pCam);
        EXPECT_GE(iId, 0);
        EXPECT_EQ(EKROpenCamera(iId), EKR_OK);
        return EKRInitCamera(iId);
    }
    void Open() { ASSERT_EQ(OpenWith({}), EKR_OK); }

    unsigned Reg(uint16_t reg) const { return pSim->CameraReg(reg); }
    // Reads of a 16-bit register.
    int Reads(uint16_t reg) const
    {
        int n = 0;
        for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadReg16))
            n += r.wValue == reg;
        return n;
    }
    int Requests(uint8_t code) const { return static_cast<int>(pSim->Requests(code).size()); }
    // Waits until the register reads the value (true) or a generous limit passed.
    bool WaitReg(uint16_t reg, unsigned value, int limitMs = 10000) const
    {
        for (int t = 0; t < limitMs; t += 10) {
            if (Reg(reg) == value)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Reg(reg) == value;
    }
    void StartVideo() { ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK); }
    void StopVideo() { EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK); }
};

// The start-up table goes out row by row by its register's kind: words as
// 16-bit writes, the byte registers as 8-bit writes of the low byte, the two
// command rows as host commands polled until bit 15 clears, then the
// configuration change (state 0x28 asked for, the state read back) and
// register 0x3040.
TEST_F(Family857Test, StartupWritesTheTableByKindAndChangesConfiguration)
{
    SKIP_WITHOUT_SIM();
    Open();
    std::vector<std::pair<uint8_t, std::pair<uint16_t, uint16_t>>> sent; // (request, (register, value))
    for (const sim::RequestRecord& r : pSim->Requests())
        if (r.bRequest == sim::kReqWriteReg16 || r.bRequest == sim::kReqWriteReg8)
            sent.push_back({r.bRequest, {r.wValue, r.wIndex}});
    size_t at = 0;
    for (const REG_ENTRY& row : kS857Startup) {
        if (S857RowKindOf(row.reg) == S857RowKind::Pause)
            continue;
        const uint8_t req = S857RowKindOf(row.reg) == S857RowKind::Byte ? sim::kReqWriteReg8 : sim::kReqWriteReg16;
        const uint16_t value = S857RowKindOf(row.reg) == S857RowKind::Byte ? row.value & 0xFF : row.value;
        while (at < sent.size() && sent[at] != std::make_pair(req, std::make_pair(row.reg, value)))
            at++;
        ASSERT_LT(at, sent.size()) << "row " << std::hex << row.reg << " = " << row.value << " not sent in order";
        at++;
    }
    // Four commands (two of the table, set state, get state), each read
    // until its busy bit cleared: two busy reads and the result.
    EXPECT_EQ(CameraRegWrites(S857_REG_COMMAND), (std::vector<uint16_t>{0x8101, 0x8606, 0x8100, 0x8101}));
    EXPECT_EQ(Reads(S857_REG_COMMAND), 4 * 3);
    EXPECT_EQ(CameraRegWrites(S857_VAR_STATE), (std::vector<uint16_t>{0x0000, 0x2800}));
    EXPECT_EQ(Reads(S857_VAR_STATE), 1);
    EXPECT_EQ(Reg(S857_REG_3040), 0x0041u);
}

// A sensor that never clears the busy bit is read 100 times per command (the
// configuration change ends at its first command); one that answers "busy"
// to every state poll is polled 100 times; one that reports 0x28 after the
// change is not polled again. The camera initialises in every case.
TEST_F(Family857Test, BusyOrWrongSensorIsPolledAtMost100TimesAndInitStillSucceeds)
{
    SKIP_WITHOUT_SIM();
    struct Case {
        const char* pszName;
        sim::Sensor857Behaviour behaviour;
        int iCommands;     // writes of the command register
        int iCommandReads; // reads of it
        int iStateReads;   // reads of the state variable
    } cases[] = {
        {"busy bit for ever", {.iBusyReads = 0, .bBusyForever = true}, 3, 300, 0},
        {"state busy for ever", {.iBusyReads = 0, .iStateBusyAnswers = -1}, 2 + 1 + 100, 103, 0},
        {"wrong state", {.iBusyReads = 0, .bWrongState = true}, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        FreshBus();
        EXPECT_EQ(OpenWith(c.behaviour), EKR_OK);
        EXPECT_EQ(static_cast<int>(CameraRegWrites(S857_REG_COMMAND).size()), c.iCommands);
        EXPECT_EQ(Reads(S857_REG_COMMAND), c.iCommandReads);
        EXPECT_EQ(Reads(S857_VAR_STATE), c.iStateReads);
        EXPECT_EQ(Reg(S857_REG_3040), 0x0041u) << "the start-up went on to its end";
    }
}

// Gain 0, 50 and 100 on both greens; red and blue from the white balance
// (41/94 at the start); a red factor below 1 takes the code of 1; white
// balance outside 1..100 is stored at the range's ends.
TEST_F(Family857Test, GainAndWhiteBalanceCodes)
{
    SKIP_WITHOUT_SIM();
    Open();
    struct Case {
        int iGain;
        unsigned uGreen, uRed, uBlue;
    } cases[] = {{50, 0x20A3, 0x207A, 0x20E1}, {0, 0x101F, 0x101F, 0x103B}, {100, 0x40FF, 0x40F3, 0x80FB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Reg(S857_REG_GAIN_GREEN1), c.uGreen);
        EXPECT_EQ(Reg(S857_REG_GAIN_GREEN2), c.uGreen);
        EXPECT_EQ(Reg(S857_REG_GAIN_RED), c.uRed);   // factor x 0.82
        EXPECT_EQ(Reg(S857_REG_GAIN_BLUE), c.uBlue); // factor x 1.88
    }
    pSim->ClearLog();
    EXPECT_EQ(EKRSetControlValue(iId, EKR_WB_R, 0, EKR_FALSE), EKR_OK);
    EXPECT_EQ(EKRSetControlValue(iId, EKR_WB_B, 150, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 100);
    EXPECT_TRUE(CameraRegWrites(S857_REG_GAIN_GREEN1).empty()) << "white balance leaves the greens alone";
    EXPECT_EQ(Reg(S857_REG_GAIN_BLUE), static_cast<unsigned>(ColourGainsOf(100, 1, 100).iBlue));

    SetControl(EKR_OFFSET, 7);
    EXPECT_EQ(Reg(S857_REG_OFFSET), 7u * 16);
}

// Full frame at 48 MHz in 8-bit output: the bandwidth's line length, its
// register (half of it), the frame rate and frame time; the exposure's rows
// at that line, also beyond the 4095 rows the bandwidth setter used to cap;
// the regions the 1024-pixel rule takes, centred.
TEST_F(Family857Test, BandwidthLineLengthExposureRowsAndRegions)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(728, 512, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 33000);
    struct Case {
        int iPercent;
        unsigned uLine;
    } cases[] = {{50, 1863}, {100, 938}, {80, 1164}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iPercent);
        const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, c.iPercent); });
        EXPECT_EQ(Reg(S857_REG_LINE_LENGTH), c.uLine / 2);
        EXPECT_EQ(Object()->usPkg, c.uLine);
        if (c.iPercent == 80) {
            EXPECT_NE(log.find("fps:76.25"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), 1360u);
    EXPECT_EQ(Object()->iFrameTimeUs, 13114);
    EXPECT_NEAR(Object()->fMaxFPS, 76.25, 0.01);

    SetControl(EKR_EXPOSURE, 100000); // 4123 rows
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), 4123u) << "a bandwidth change keeps the whole exposure";

    EXPECT_EQ(EKRSetROIFormat(iId, 100, 100, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    EXPECT_EQ(EKRSetROIFormat(iId, 256, 32, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_EQ(Reg(S857_REG_ROW_START), 240u);
    EXPECT_EQ(Reg(S857_REG_COL_START), 236u);
    EXPECT_EQ(Reg(S857_REG_ROW_END), 271u);
    EXPECT_EQ(Reg(S857_REG_COL_END), 491u);
    EXPECT_EQ(Reg(S857_REG_FRAME_LINES), 61u);
}

// Outside capture: from 600,000 us the slow speed (24 MHz, the longest line,
// written as its half like every line); the bandwidth is refused there, also
// at exactly 600,000 us; at 599,999 us the 48 MHz clock and the bandwidth's
// line return. From 11,182,082 us the long-exposure mode (0x2FFF); one
// microsecond less is the slow speed's 65535 rows.
TEST_F(Family857Test, SlowSpeedAndLongModeOutsideCapture)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(728, 512, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 600000);
    EXPECT_EQ(Requests(sim::kReqSensorClk24), 1);
    EXPECT_EQ(Reg(S857_REG_LINE_LENGTH), 0x7FFu);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), 3516u);
    EXPECT_NE(EKRSetControlValue(iId, EKR_BANDWIDTH, 60, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Reg(S857_REG_LINE_LENGTH), 0x7FFu);

    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 599999);
    EXPECT_EQ(Requests(sim::kReqSensorClk48), 1);
    EXPECT_EQ(Reg(S857_REG_LINE_LENGTH), 582u);
    EXPECT_EQ(Object()->usPkg, 1164);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), static_cast<unsigned>(ExposureRows(kFamily, 599999, 48, 1164)));

    SetControl(EKR_EXPOSURE, 11182081);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), 65535u);
    EXPECT_FALSE(Object()->bLongExpMode);
    SetControl(EKR_EXPOSURE, 11182082);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), 0x2FFFu);
    EXPECT_TRUE(Object()->bLongExpMode);
}

// A long exposure: the sensor's 0x2FFF rows, the clock stopped while the host
// waits, started again, and the frame read.
TEST_F(Family857Test, LongExposureStopsTheClockAndReadsItsFrame)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(256, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 11182082);
    pSim->ClearLog();
    std::string log;
    EXPECT_EQ(ExposeWithLog(log, 60000), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Begin long exp 11182"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp:Get one Frame"), std::string::npos) << log;
    EXPECT_EQ(ReadExposure().size(), static_cast<size_t>(ImageBytes(256, 32, EKR_IMG_RAW8)));
    const std::vector<sim::RequestRecord> all = pSim->Requests();
    size_t stop = all.size(), start = all.size();
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].bRequest == sim::kReqSensorClkStop && stop == all.size())
            stop = i;
        if (all[i].bRequest == sim::kReqSensorClkStart && stop != all.size() && start == all.size() && i > stop)
            start = i;
    }
    ASSERT_LT(stop, all.size());
    ASSERT_LT(start, all.size());
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(all[start].tTime - all[stop].tTime).count(),
              (11182082 / 500000 - 2096 / 500) * 500 - 100)
        << "the host waits the exposure less the sensor's own part";
}

// During video exposure and gain are only stored; the auto thread programs
// them on its next pass.
TEST_F(Family857Test, VideoExposureAndGainReachTheSensorOnTheAutoThread)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(256, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    SetControl(EKR_GAIN, 50);
    StartVideo();
    ASSERT_FALSE(ReadVideo().empty());
    const unsigned rows = Reg(S857_REG_EXPOSURE);
    SetControl(EKR_EXPOSURE, 3000);
    SetControl(EKR_GAIN, 100);
    EXPECT_EQ(Reg(S857_REG_EXPOSURE), rows) << "not at once";
    EXPECT_EQ(Reg(S857_REG_GAIN_GREEN1), 0x20A3u) << "not at once";
    EXPECT_TRUE(WaitReg(S857_REG_EXPOSURE, static_cast<unsigned>(ExposureRows(kFamily, 3000, 48, Object()->usPkg))));
    EXPECT_TRUE(WaitReg(S857_REG_GAIN_GREEN1, 0x40FF));
    StopVideo();
}

// A bandwidth lowered during video lengthens the frame (100 % to 50 % at
// the full frame: 10.6 ms to 21.0 ms). The capture thread takes the frame
// time anew on every pass, so each read waits for the new frame time and
// 5 ms: the frames keep coming without reads that time out (waited for the
// old frame time, every other read would: "transfer error:-7").
TEST_F(Family857Test, VideoReadsFollowABandwidthChange)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(728, 512, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Object()->iFrameTimeUs, 10567);
    StartVideo();
    ASSERT_FALSE(ReadVideo().empty());
    constexpr int kFrames = 20;
    const std::string log = WithLog([&] {
        SetControl(EKR_BANDWIDTH, 50);
        EXPECT_EQ(Reg(S857_REG_LINE_LENGTH), 1863u / 2);
        EXPECT_EQ(Object()->iFrameTimeUs, 20993);
        for (int k = 0; k < kFrames; k++)
            ASSERT_FALSE(ReadVideo().empty()) << "frame " << k << " after the change";
    });
    StopVideo();
    // A busy machine may hold up a frame now and then; a stale wait misses
    // one frame in two.
    EXPECT_LT(CountIn(log, "transfer error:"), kFrames / 4) << log;
}

// 16-bit images take no gamma: at gamma 70 a RAW16 image is still one of
// the simulator's frames as the read-out makes it (head repaired from two
// rows below, samples left-justified).
TEST_F(Family857Test, SixteenBitImagesTakeNoGamma)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(256, 32, 1, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_GAMMA, 70);
    StartVideo();
    const std::vector<uint8_t> image = ReadVideo();
    StopVideo();
    ASSERT_FALSE(image.empty());
    ImageRecipe r;
    r.iWidth = 256;
    r.iHeight = 32;
    r.eType = EKR_IMG_RAW16;
    r.bColor = true;
    r.iBayerPattern = kMC.iBayerPattern;
    r.eFrameFormat = sim::FrameFormat::Usb2Head;
    r.eLayout = kMC.eFrameLayout;
    r.eSample16 = kMC.eSample16;
    bool found = false;
    for (int c = 0; c < 256 && !found; c++)
        found = ExpectedReadout(static_cast<uint16_t>(c), r) == image;
    EXPECT_TRUE(found) << "not one of the simulator's frames without gamma";
}

// Failed reads: the third in a row lengthens the line by 30 clocks (its
// register by 15) once and clears the endpoint's halt; bad heads: the 21st in
// a row lengthens the line and resets the device, without a halt cleared.
TEST_F(Family857Test, ThirdShortReadLengthensTheLineAndTwentyFirstBadHeadResets)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(256, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    const unsigned line = Reg(S857_REG_LINE_LENGTH);
    pSim->ClearLog();
    for (int i = 0; i < 3; i++)
        pSim->InjectFrameFault({sim::FrameFault::Short, 64});
    std::string log = WithLog([&] {
        StartVideo();
        ASSERT_FALSE(ReadVideo().empty());
    });
    // A short read (64 bytes of the 256 x 32 frame missing) names its length,
    // the count, the frame time and the read's time-out.
    EXPECT_EQ(CountIn(log, "get len:0x1fc0 drop:3 reset! frametime:"), 1) << log;
    EXPECT_EQ(CountIn(log, "try lowing pkg!!"), 1) << log;
    EXPECT_EQ(CameraRegWrites(S857_REG_LINE_LENGTH), std::vector<uint16_t>{static_cast<uint16_t>(line + 15)});
    EXPECT_EQ(pSim->ClearHalts(), 1);
    StopVideo();

    const int resets = pSim->Resets();
    const int halts = pSim->ClearHalts();
    pSim->ClearLog();
    for (int i = 0; i < 21; i++)
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
    log = WithLog([&] {
        StartVideo();
        for (int t = 0; t < 20000 && pSim->Resets() == resets; t += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // Each bad head is logged with the word it found.
    EXPECT_EQ(CountIn(log, "bad frame head:0x"), 21) << log;
    EXPECT_EQ(CountIn(log, "bad frame than 20, reset!"), 1) << log;
    EXPECT_EQ(pSim->Resets(), resets + 1);
    StopVideo();
    EXPECT_EQ(CameraRegWrites(S857_REG_LINE_LENGTH), std::vector<uint16_t>{static_cast<uint16_t>(line + 15)})
        << "the reset lengthens the line as well";
    EXPECT_EQ(pSim->ClearHalts(), halts) << "the bad-head reset clears no halt";
}

// The 16-bit switch pauses 200 ms before its request only outside capture;
// while capture runs it stops the capture thread, sends the request at once
// and starts video again (the missing pause is not timed: a test bounds no
// wall time). The public interface stops a video itself before it sets a
// region, so the switch is called directly here.
TEST_F(Family857Test, SixteenBitSwitchPausesOnlyOutsideCapture)
{
    SKIP_WITHOUT_SIM();
    Open();
    SetFormat(256, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    auto* skeleton = dynamic_cast<CSkeletonCamera<CCameraBase>*>(Object());
    ASSERT_NE(skeleton, nullptr);
    auto ms = [](sim::TimePoint a, sim::TimePoint b) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
    };
    // Outside capture: at least 200 ms from the call to the request.
    pSim->ClearLog();
    const sim::TimePoint before = sim::Clock::now();
    EXPECT_EQ(skeleton->SetOutput16Bits(true), 1);
    const std::vector<sim::RequestRecord> out16 = pSim->Requests(sim::kReqOutput16Bit);
    ASSERT_EQ(out16.size(), 1u);
    EXPECT_GE(ms(before, out16[0].tTime), 200);
    EXPECT_EQ(skeleton->SetOutput16Bits(false), 1);

    StartVideo();
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    EXPECT_EQ(skeleton->SetOutput16Bits(true), 1);
    const std::vector<sim::RequestRecord> all = pSim->Requests();
    size_t at = 0;
    while (at < all.size() && all[at].bRequest != sim::kReqOutput16Bit)
        at++;
    ASSERT_NE(at, all.size()) << "the 16-bit request";
    ASSERT_GT(at, 0u);
    EXPECT_EQ(all[at - 1].bRequest, sim::kReqStopStream) << "the stopped thread's last request";
    EXPECT_TRUE(Object()->IsCaptureRunning()) << "video again";
    EXPECT_EQ(skeleton->SetOutput16Bits(false), 1); // 8 bits again, as the region's type says
    StopVideo();
}

// At version 15 or lower the open writes the class's image from the firmware
// directory and opens the re-enumerated camera.
TEST_F(Family857Test, OldControllerFirmwareIsUpdatedAtOpen)
{
    SKIP_WITHOUT_SIM();
    TempFirmwareDir firmware;
    std::optional<sim::CameraProfile> profile = sim::Family857Profile(k857);
    ASSERT_TRUE(profile);
    profile->ucFirmwareVersion = 0;
    const std::vector<uint8_t> image = sim::MakeFX2Image(profile->usVendorId, profile->usProductId, 0x40,
                                                         static_cast<size_t>(usb2::kFirmware857MC.lImageBytes));
    ASSERT_EQ(image.size(), 4346u);
    ASSERT_TRUE(firmware.WriteLoader());
    ASSERT_TRUE(firmware.Write(usb2::kFirmware857MC.pszImageFile, image));
    sim::Camera* pCam = Plug(*profile);
    ASSERT_NE(pCam, nullptr);
    std::shared_ptr<sim::FX2Controller> fx2;
    for (const auto& ext : profile->vExtensions)
        if (auto p = std::dynamic_pointer_cast<sim::FX2Controller>(ext))
            fx2 = p;
    ASSERT_TRUE(fx2);
    ASSERT_EQ(OpenPlugged(pCam), iId);
    EXPECT_EQ(fx2->Reenumerations(), 1);
    EXPECT_EQ(fx2->RunningFirmwareVersion(), std::optional<uint8_t>(0x40));
}

// The mends: a region programmed during video starts the stream again; a
// video run leaves no frame in the ring; 16-bit auto exposure reads byte 0.
TEST_F(Family857Test, RegionDuringVideoRestartsTheStreamAndVideoEndsWithAnEmptyRing)
{
    SKIP_WITHOUT_SIM();
    Open();
    EXPECT_TRUE(Object()->bSample16HighInByte0);
    SetFormat(256, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    StartVideo();
    ASSERT_FALSE(ReadVideo().empty());
    auto* skeleton = dynamic_cast<CSkeletonCamera<CCameraBase>*>(Object());
    ASSERT_NE(skeleton, nullptr);
    pSim->ClearLog();
    EXPECT_TRUE(skeleton->Cam_SetResolution());
    EXPECT_EQ(Requests(sim::kReqStopStream), 1);
    EXPECT_EQ(Requests(sim::kReqStartStream), 1);
    EXPECT_FALSE(ReadVideo().empty());
    StopVideo();
    std::vector<uint8_t> buf(static_cast<size_t>(ImageBytes()));
    EXPECT_FALSE(Object()->GetImage(buf.data(), static_cast<int>(buf.size()), 0)) << "a frame stayed in the ring";
}

} // namespace test857
