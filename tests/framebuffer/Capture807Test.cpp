// Family 807 capture through the public interface against the simulated
// camera: video images in every format and bin, single and long exposures
// with the DDR re-send, dropped frames, bad-frame handling, the trigger thread
// and region changes while video runs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FrameBufferFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kReqWriteFpga = 0xBD;
constexpr uint16_t kFpgaSensorIf = 0x0B; // bit 0 trigger signal, bit 4 XHS stop
constexpr uint16_t kFpgaBuffer = 0x18;   // bit 0 send the held frame again
constexpr uint16_t kFpgaPower = 0x19;    // bit 0 low power

// The counter (mod 256) of a raw 8-bit frame, read from its pixel at byte i
// (i beyond the marks): the simulator's pattern is i + i / 256 + 7 x counter.
int RawCounter(const std::vector<uint8_t>& image, size_t i)
{
    const unsigned sevenTimes = (image[i] - i - (i >> 8)) & 0xFF;
    return static_cast<int>((sevenTimes * 183) & 0xFF); // 183 = 1 / 7 mod 256
}

class Capture807Test : public FrameBufferTest {
protected:
    // FPGA writes of one register since the last ClearLog.
    std::vector<sim::RegisterWrite> FpgaWrites(uint16_t reg) const
    {
        std::vector<sim::RegisterWrite> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteFpga))
            if (w.usReg == reg)
                out.push_back(w);
        return out;
    }
};

struct FormatCase {
    const char* pszClass;
    bool bColor;
    EKR_IMG_TYPE eType;
    int iBin;
    bool bHardwareBin;
};

std::string CaseName(const FormatCase& c)
{
    const char* types[] = {"RAW8", "RGB24", "RAW16", "Y8"};
    return std::string(c.bColor ? "MC_" : "MM_") + types[c.eType] + "_bin" + std::to_string(c.iBin) +
           (c.bHardwareBin ? "_hw" : "");
}

// One camera per edition (a test each, so that the editions run side by side
// in shards of the program), every format and bin on it in turn.
class Capture807FormatTest : public Capture807Test, public ::testing::WithParamInterface<bool> {
};

TEST_P(Capture807FormatTest, VideoImagesInEveryFormatAndBin)
{
    const bool colour = GetParam();
    const char* cls = colour ? "CCameraS807MC" : "CCameraS807MM_DDR";
    std::vector<FormatCase> cases;
    const EKR_IMG_TYPE types[] = {EKR_IMG_RAW8, EKR_IMG_RAW16, EKR_IMG_RGB24, EKR_IMG_Y8};
    for (EKR_IMG_TYPE type : types) {
        if (!colour && (type == EKR_IMG_RGB24 || type == EKR_IMG_Y8))
            continue;
        for (int bin = 1; bin <= 4; bin++)
            cases.push_back({cls, colour, type, bin, false});
    }
    cases.push_back({cls, colour, EKR_IMG_RAW8, 2, true});
    cases.push_back({cls, colour, EKR_IMG_RAW16, 4, true});

    ASSERT_GE(OpenEdition(cls), 0);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        SetControl(EKR_HARDWARE_BIN, c.bHardwareBin ? 1 : 0);
        const int w = 64, h = 48;
        SetFormat(w, h, c.iBin, c.eType); // restarts a running video
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        const ImageGeometry g{w, h, c.iBin, c.bHardwareBin ? c.iBin / 2 : c.iBin, c.eType, c.bColor};
        EXPECT_TRUE(IsFrame(image, g));
    }
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

INSTANTIATE_TEST_SUITE_P(Editions, Capture807FormatTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "MC" : "MM_DDR"; });

TEST_F(Capture807Test, FullFrameVideoAndItsEnd)
{
    ASSERT_GE(OpenEdition("CCameraS807MC_Pro"), 0);
    // Two full 8-bit frames fit the transfer buffer, so consecutive frames
    // arrive in alternate halves of it; a full 16-bit frame fills it, so the
    // transfers of each frame follow the ring's copy of the one before through
    // it. Either way every image is whole, none delivered twice.
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW16, EKR_IMG_RAW8}) {
        SCOPED_TRACE(type == EKR_IMG_RAW8 ? "RAW8" : "RAW16");
        SetFormat(3840, 2160, 1, type); // restarts a running video
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const ImageGeometry g{3840, 2160, 1, 1, type, true};
        int previous = -1;
        for (int n = 0; n < 5; n++) {
            const std::vector<uint8_t> image = ReadVideo();
            ASSERT_EQ(image.size(), 3840u * 2160u * (type == EKR_IMG_RAW16 ? 2 : 1));
            const int counter = RawCounter(image, 5000); // the bytes of 16-bit samples follow the pattern too
            EXPECT_TRUE(image == ExpectedImage(static_cast<uint16_t>(counter), g)) << "frame " << n;
            if (previous >= 0) {
                const int step = (counter - previous) & 0xFF;
                EXPECT_TRUE(step >= 1 && step < 128) << "frame " << n << ": counter " << counter << " after " << previous;
            }
            previous = counter;
        }
    }
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // A stopped video leaves the exposure state failed and no dropped frames.
    EKR_EXPOSURE_STATE state;
    ASSERT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
    EXPECT_EQ(state, EKR_EXP_FAILED);
    int dropped = -1;
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(pSim->StreamStarted());
}

TEST_F(Capture807Test, TwoRowFramesTakeTheirMarkerBytesFromInsideTheFrame)
{
    struct Case {
        const char* pszClass;
        bool bColor;
        EKR_IMG_TYPE eType;
    };
    const Case cases[] = {
        {"CCameraS807MC", true, EKR_IMG_RAW8},
        {"CCameraS807MC", true, EKR_IMG_RAW16},
        {"CCameraS807MM_DDR", false, EKR_IMG_RAW8},
    };
    const char* opened = nullptr;
    for (const Case& c : cases) {
        if (!opened || std::string(opened) != c.pszClass) {
            if (opened) {
                EKRCloseCamera(iId);
                pBus.reset();
                EKRGetNumOfConnectedCameras();
                pBus = std::make_unique<sim::Bus>();
            }
            ASSERT_GE(OpenEdition(c.pszClass), 0);
            opened = c.pszClass;
        }
        SetFormat(8, 2, 1, c.eType);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        const ImageGeometry g{8, 2, 1, 1, c.eType, c.bColor};
        EXPECT_TRUE(IsFrame(image, g)) << c.pszClass << " " << c.eType;
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }
}

TEST_F(Capture807Test, SingleExposureSucceedsAndFailsAfterASecondOfBadFrames)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);

    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, true}));
    EKR_EXPOSURE_STATE state;
    ASSERT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
    EXPECT_EQ(state, EKR_EXP_IDLE);

    for (int i = 0; i < 2000; i++)
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
    const auto start = Clock::now();
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(elapsed, 1000);
    EXPECT_NE(log.find("snap Exp: EXP_FAILED:"), std::string::npos) << log;
    EXPECT_TRUE(ReadExposure().empty());
}

// A single exposure's frame left unread is not the first image of a video
// started after it: StartVideoCapture empties the ring before its thread runs,
// so a reader asking at once waits for the video's own first frame.
TEST_F(Capture807Test, AnUnreadExposureIsNotTheFirstImageOfALaterVideo)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS); // its image is never read
        const uint16_t next = pSim->NextFrameCounter();
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        const int counter = RawCounter(image, 1000);
        EXPECT_LT((counter - next) & 0xFF, 128) << "round " << round << ": frame " << counter
                                                 << " is older than the video, whose first is " << (next & 0xFF);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }
}

// The wait the capture thread chose is read from its log (the wall-clock
// gap grows on a busy machine): one pause up to 1,000,999 us, 10 ms polls
// above, each ending 200 ms before the exposure's time. The simulator's
// record shows that the trigger signal was up at least that long plus the
// 200 ms of the closing steps, and that the polls lower the sensor's power
// (from the 61st poll on: a 3 s exposure leaves room for them however slow
// the polls are) and raise it again.
TEST_F(Capture807Test, LongExposureRunsItsTriggerSignalSequence)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);

    struct Case {
        long lExposure;
        const char* pszWait;
        int iWaitMs;
        bool bLowPower; // the polls reach the 61st whatever their pace
    };
    const Case cases[] = {
        {1000999, "Long exp sleep:800000us lead:200ms\n", 800, false},
        {1001000, "Long exp poll:801ms lead:200ms\n", 801, false},
        {3000000, "Long exp poll:2800ms lead:200ms\n", 2800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lExposure);
        SetControl(EKR_EXPOSURE, c.lExposure);
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        ASSERT_FALSE(ReadExposure().empty());
        EXPECT_NE(log.find(c.pszWait), std::string::npos) << log;

        const std::vector<sim::RegisterWrite> signal = FpgaWrites(kFpgaSensorIf);
        const sim::RegisterWrite* on = nullptr;
        const sim::RegisterWrite* off = nullptr;
        for (const sim::RegisterWrite& w : signal) {
            if ((w.usValue & 1) && !on)
                on = &w;
            if (on && !(w.usValue & 1))
                off = &w;
        }
        ASSERT_NE(on, nullptr);
        ASSERT_NE(off, nullptr);
        const auto exposed = std::chrono::duration_cast<std::chrono::milliseconds>(off->tTime - on->tTime).count();
        EXPECT_GE(exposed, c.iWaitMs + 190); // and the 200 ms of the closing steps

        const std::vector<sim::RegisterWrite> power = FpgaWrites(kFpgaPower);
        bool lowPowerOn = false;
        for (const sim::RegisterWrite& w : power) {
            if (w.usValue & 1) {
                lowPowerOn = true;
                EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(w.tTime - on->tTime).count(), 600)
                    << "after 60 polls of 10 ms";
            }
        }
        if (c.bLowPower) {
            EXPECT_TRUE(lowPowerOn);
        }
        if (c.lExposure <= 1000999) {
            EXPECT_FALSE(lowPowerOn) << "a single pause leaves the power alone";
        }
        EXPECT_FALSE(pSim->Fpga(kFpgaPower) & 1); // and off again at the end
        EXPECT_FALSE(pSim->Fpga(kFpgaSensorIf) & 0x11);
    }
}

TEST_F(Capture807Test, LongExposureRecoversALostFrameFromTheDdrBuffer)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    pSim->ClearLog();

    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    bool reload = false;
    for (const sim::RegisterWrite& w : FpgaWrites(kFpgaBuffer))
        reload = reload || (w.usValue & 1);
    EXPECT_TRUE(reload);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, true}));
}

TEST_F(Capture807Test, AFullRingCountsDroppedFrames)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    int dropped = 0;
    const auto end = Clock::now() + std::chrono::seconds(30); // only against a hang
    while (dropped == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    }
    EXPECT_GT(dropped, 0);
    // The two frames the ring holds, then newer ones, all intact.
    for (int n = 0; n < 4; n++) {
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, true}));
    }
}

// Three bad frames in a row, less than 5 s after the capture started (the gap
// since the thread began), lower the automatic bandwidth by 4. The frames are
// bad from the start, and the gap the thread measured is read from its log: a
// busy machine may start it late, and then it must leave the bandwidth alone.
TEST_F(Capture807Test, BadFramesWithAutomaticBandwidthLowerIt)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    for (int i = 0; i < 3; i++)
        pSim->InjectFrameFault({sim::FrameFault::BadTail});
    EKREnableDebugLog(iId, EKR_TRUE);
    testing::internal::CaptureStderr();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    // The first good frame comes after the bad ones, which the thread has then
    // dealt with.
    const bool delivered = !ReadVideo().empty();
    const std::string log = testing::internal::GetCapturedStderr();
    EKREnableDebugLog(iId, EKR_FALSE);
    ASSERT_TRUE(delivered);
    const size_t at = log.find("BAD delta time:");
    ASSERT_NE(at, std::string::npos) << log;
    const int gap = std::atoi(log.c_str() + at + std::strlen("BAD delta time:"));
    if (gap < 5000) {
        EXPECT_EQ(Control(EKR_BANDWIDTH), 96);
        EXPECT_NE(log.find("time from start:"), std::string::npos) << log;
    } else {
        EXPECT_EQ(Control(EKR_BANDWIDTH), 100) << "a gap of " << gap << " ms";
    }
    ASSERT_FALSE(ReadVideo().empty());
}

// Empty reads (the camera sends nothing) restart the device and the stream
// after four in a row, and count as no dropped frames. The camera is silent
// from the start, so that a reader held up by a busy machine cannot have the
// ring drop frames meanwhile.
TEST_F(Capture807Test, EmptyReadsRestartTheDeviceAndTheStream)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 100); // within the frame time: each read waits two frames and 50 ms
    pSim->SetSilent(true);
    const int resets = pSim->Resets();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const auto end = Clock::now() + std::chrono::seconds(30); // only against a hang
    int seen = resets;
    while ((seen = pSim->Resets()) <= resets + 1 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(seen, resets + 2) << "the start and one restart";
    int dropped = -1;
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0); // empty reads are not dropped frames
    pSim->SetSilent(false);
    // Frames flow again without a new start.
    ASSERT_FALSE(ReadVideo().empty());
}

TEST_F(Capture807Test, SoftTriggerGivesOneFrame)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(Object()->thrTrigger.IsRunning());
    EXPECT_TRUE(ReadVideo(300).empty());

    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_TRUE(ReadVideo(300).empty());
    EXPECT_EQ(pSim->FramesSent(), 1u);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // Once stopped, nothing reports as still working.
    EKR_EXPOSURE_STATE state;
    ASSERT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
    EXPECT_EQ(state, EKR_EXP_FAILED);
}

TEST_F(Capture807Test, RegionChangeDuringVideoRestartsCaptureWithTheNewSize)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    const int stops = static_cast<int>(pSim->Requests(sim::kReqStopStream).size());

    SetFormat(128, 96, 2, EKR_IMG_RGB24);
    EXPECT_TRUE(Object()->thrCapture.IsRunning());
    EXPECT_GT(static_cast<int>(pSim->Requests(sim::kReqStopStream).size()), stops);
    for (int n = 0; n < 3; n++) {
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_EQ(image.size(), 128u * 96u * 3u);
        EXPECT_TRUE(IsFrame(image, {128, 96, 2, 2, EKR_IMG_RGB24, true})) << "frame " << n;
    }
}

// Automatic gain during video: the auto-control thread measures the frames
// the capture thread hands over (the simulator's pattern averages about 128,
// brighter than the target of 100), so the gain goes down step by step while
// the images keep coming. The thread steps by its own clock (a start delay,
// then a pass every 100 ms) and frames come at the link's pace, so no number
// of frames is enough on every machine: the images are read until the gain
// has come down by two steps (the time only ends a hang), and each step the
// thread logged measured such a frame and took the gain one step down.
TEST_F(Capture807Test, AutomaticGainFollowsTheVideoFrames)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(640, 360, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    SetControl(EKR_GAIN, 300, true);
    long gain = 300;
    bool images = true;
    const std::string log = WithLog([&] {
        images = EKRStartVideoCapture(iId) == EKR_OK;
        const Clock::time_point t0 = Clock::now();
        while (images && gain >= 290 && Clock::now() - t0 < std::chrono::seconds(60)) {
            images = !ReadVideo().empty();
            gain = Control(EKR_GAIN);
        }
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_TRUE(images) << "the images stopped coming";
    EXPECT_LT(gain, 290);
    // "Dest:100 Mean:M  gain:G": a frame brighter than the target's band
    // (100 + 15), and the gain one step (600 / 100) below the previous one.
    long previous = 300;
    int steps = 0;
    for (size_t at = log.find("Dest:"); at != std::string::npos; at = log.find("Dest:", at + 1)) {
        int dest = 0, mean = 0, logged = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "Dest:%d Mean:%d gain:%d", &dest, &mean, &logged), 3) << log;
        EXPECT_EQ(dest, 100);
        EXPECT_GT(mean, 115) << "the step measured a frame of the pattern";
        EXPECT_EQ(logged, previous - 6);
        previous = logged;
        steps++;
    }
    EXPECT_GE(steps, 2) << log;
    EXPECT_GE(gain, previous) << "the control reports a gain the thread set";
    EXPECT_EQ((300 - gain) % 6, 0) << "the control reports a gain the thread set";
}

} // namespace

namespace {

TEST_F(Capture807Test, ModeSwitchesDuringVideoRestartCapture)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(64, 48, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());

    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_TRUE(Object()->thrCapture.IsRunning());
    EXPECT_TRUE(IsFrame(ReadVideo(), {64, 48, 2, 2, EKR_IMG_RAW8, true}));

    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_TRUE(Object()->thrCapture.IsRunning());
    EXPECT_EQ(Fpga(0x04, 2), 64u);
    // The first image may still be one of the old read-out: the ring was
    // emptied, so at most the frame in flight when capture stopped.
    std::vector<uint8_t> image = ReadVideo();
    if (!IsFrame(image, {64, 48, 2, 1, EKR_IMG_RAW8, true}))
        image = ReadVideo();
    EXPECT_TRUE(IsFrame(image, {64, 48, 2, 1, EKR_IMG_RAW8, true}));
}

// Setters on several threads while video runs: every register hold the
// sensor sees is closed before the next one opens, and frames keep coming.
TEST_F(Capture807Test, SettersOnSeveralThreadsNeverInterleaveRegisterHolds)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(128, 96, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();

    std::atomic<bool> stop{false};
    auto setter = [this, &stop](EKR_CONTROL_TYPE type, long a, long b) {
        for (int i = 0; !stop; i++)
            EKRSetControlValue(iId, type, i % 2 ? a : b, EKR_FALSE);
    };
    std::thread t1(setter, EKR_GAIN, 100, 400);
    std::thread t2(setter, EKR_EXPOSURE, 2000, 30000);
    std::thread t3(setter, EKR_BANDWIDTH, 60, 90);
    CCameraBase* cam = Object();
    std::thread t4([cam, &stop] {
        for (int i = 0; !stop; i++)
            cam->SetBrightness(i % 200); // the way the auto-control thread calls, without the slot lock
    });
    // Frames keep coming while the setters run; run them long enough for many
    // holds to meet, however slow the machine (bounded at 20 s).
    auto holdWrites = [this] {
        int n = 0;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(0xB6))
            n += w.usReg == 0x3001;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int n = 0; n < 5 || (holdWrites() < 400 && std::chrono::steady_clock::now() < deadline); n++)
        EXPECT_FALSE(ReadVideo().empty());
    stop = true;
    t1.join();
    t2.join();
    t3.join();
    t4.join();

    int depth = 0;
    int holds = 0;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(0xB6)) {
        if (w.usReg != 0x3001)
            continue;
        depth += w.usValue ? 1 : -1;
        holds++;
        ASSERT_TRUE(depth == 0 || depth == 1) << "hold " << holds;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GT(holds, 100);
    EXPECT_TRUE(IsFrame(ReadVideo(), {128, 96, 1, 1, EKR_IMG_RAW8, true}));
}

} // namespace
