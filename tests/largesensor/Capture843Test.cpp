// Family 843 capture through the public interface against the simulated
// cameras: video and single exposures in every format and bin (the sensor's
// bins and the read-out's), the full frame, the long-exposure sequence with
// its single pause or its polled wait, a lost long frame re-sent from the DDR
// buffer at most three times, the device reset after the sixth empty read,
// automatic bandwidth, and the thread leaving the long-exposure mode.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LargeSensorFixture.h"
#include "LongExposureSteps.h"
#include "largesensor/LargeSensorLaws.h"
#include "largesensor/families/Family843Data.h"

namespace {

using namespace lsreg;

using Clock = std::chrono::steady_clock;

constexpr uint16_t kSensorStream = 0x00;

struct FormatCase {
    EKR_IMG_TYPE eType;
    int iBin;
    bool bHardwareBin;
};

class Capture843FormatTest : public LargeSensorTest, public ::testing::WithParamInterface<const char*> {
};

// One camera per edition kind, every format and bin on it in turn; the
// hardware bins leave 2 x 2 to the read-out at bin 4 only.
TEST_P(Capture843FormatTest, VideoAndSingleExposuresInEveryFormatAndBin)
{
    const char* cls = GetParam();
    const bool colour = std::strstr(cls, "MC") != nullptr;
    std::vector<FormatCase> cases;
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16, EKR_IMG_RGB24, EKR_IMG_Y8})
        for (int bin = 1; bin <= 4; bin++)
            cases.push_back({type, bin, false});
    for (int bin = 2; bin <= 4; bin++)
        cases.push_back({bin == 3 ? EKR_IMG_RAW16 : EKR_IMG_RAW8, bin, true});

    ASSERT_GE(OpenEdition(cls), 0);
    SetControl(EKR_EXPOSURE, 1000);
    for (const FormatCase& c : cases) {
        if (!colour && (c.eType == EKR_IMG_RGB24 || c.eType == EKR_IMG_Y8))
            continue;
        SCOPED_TRACE("type " + std::to_string(c.eType) + " bin " + std::to_string(c.iBin) +
                     (c.bHardwareBin ? " hardware" : ""));
        SetControl(EKR_HARDWARE_BIN, c.bHardwareBin ? 1 : 0);
        const int w = 64, h = 48;
        SetFormat(w, h, c.iBin, c.eType);
        const int soft = LargeSensorSoftBin(family843::kFamily, c.bHardwareBin, c.iBin);
        const ImageGeometry g{w, h, c.iBin, soft, c.eType, colour};
        EXPECT_EQ(Values().iFPGAWidth, w * soft);
        for (const std::vector<uint8_t>& image : TwoVideoImages()) {
            ASSERT_FALSE(image.empty());
            EXPECT_TRUE(IsFrame(image, g));
        }
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), g));
    }
}

INSTANTIATE_TEST_SUITE_P(Family843, Capture843FormatTest,
                         ::testing::Values("CCameraS843MC", "CCameraS843MM_Pro"),
                         [](const auto& info) { return std::string(info.param + 8); });

// The counter (mod 256) of a raw 8-bit frame, read from its pixel at byte i
// (i beyond the marks): the simulator's pattern is i + i / 256 + 7 x counter.
int RawCounter(const std::vector<uint8_t>& image, size_t i)
{
    const unsigned sevenTimes = (image[i] - i - (i >> 8)) & 0xFF;
    return static_cast<int>((sevenTimes * 183) & 0xFF); // 183 = 1 / 7 mod 256
}

// The full frame streams whole, frame after frame, and the sensor stops
// when video ends.
TEST_F(LargeSensorTest, FullFrameVideo)
{
    ASSERT_GE(OpenEdition("CCameraS843MC_Pro"), 0);
    const ImageGeometry g{5496, 3672, 1, 1, EKR_IMG_RAW8, true};
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    for (int n = 0; n < 3; n++) {
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_EQ(image.size(), 5496u * 3672u);
        EXPECT_EQ(Sensor(kSensorStream), 0u);
        const int counter = RawCounter(image, 5000);
        EXPECT_TRUE(image == ExpectedImage(static_cast<uint16_t>(counter), g)) << "frame " << n;
    }
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_EQ(Sensor(kSensorStream), 1u);
    int dropped = -1;
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0);
}

// The long exposure: the trigger signal, then the sensor's hold value (which
// does not stop the stream) and low power; one pause ending 400 ms early up
// to 1,000,999 us, 10 ms polls above, with the line-sync stop from the 80th
// poll; the frame after the closing steps. The wait the thread chose is read
// from its log; the simulator's record shows the order of the steps. The
// polls end by the clock, so a busy machine fits fewer of them into the wait:
// the thread's log counts them, and the line-sync stop is there exactly when
// the 80th poll was made.
TEST_F(LargeSensorTest, LongExposureSequence)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const struct {
        long lExposure;
        const char* pszWait;
        bool bPolled;
    } cases[] = {
        {1000000, "Long exp sleep:600000us lead:400ms\n", false},
        {1001000, "Long exp poll:1001ms lead:0ms\n", true},
        {3001000, "Long exp poll:3001ms lead:0ms\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lExposure);
        std::string log;
        ASSERT_EQ(ExposeFor(c.lExposure, &log), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), {640, 480, 1, 1, EKR_IMG_RAW8, false}));
        EXPECT_NE(log.find(c.pszWait), std::string::npos) << log;
        const int passes = PolledPasses(log);
        EXPECT_EQ(passes > 0, c.bPolled) << log;

        const LongExposureSteps s(pSim->Requests(), kFpgaSensorIf);
        using Phase = LongExposureSteps::Phase;
        const LongExposureSteps::Step* xhsOn =
            s.Find(sim::kReqWriteFpga, kFpgaSensorIf, 0x10, 0, Phase::Held, Phase::After);
        const LongExposureSteps::Step* xhsOff =
            xhsOn ? s.Find(sim::kReqWriteFpga, kFpgaSensorIf, 0, 0x10, Phase::Held, Phase::After, xhsOn) : nullptr;
        EXPECT_TRUE(s.Raised());
        EXPECT_TRUE(s.FindValue(sim::kReqWriteReg8, kSensorStream, 0x10, Phase::Held, Phase::Held))
            << "the sensor holds its frame during the exposure";
        EXPECT_TRUE(s.Fell()) << "the trigger signal falls at the end";
        EXPECT_EQ(xhsOn != nullptr, passes > 80) << passes << " polls";
        EXPECT_EQ(xhsOff != nullptr, xhsOn != nullptr) << "the line-sync stop ends with the exposure";
        if (xhsOn) {
            EXPECT_GE(s.MsAfterRise(*xhsOn), 800) << "80 polls of 10 ms";
        }
    }
}

// A long frame lost on the link is asked from the DDR buffer again, at most
// three times per exposure: a lost copy is asked again, a fourth loss ends
// the single exposure.
TEST_F(LargeSensorTest, LostLongFrameIsResentAtMostThreeTimes)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    pSim->SetFaultResends(true);
    const struct {
        int iLost;
        EKR_EXPOSURE_STATE eState;
        unsigned uResent;
    } cases[] = {{1, EKR_EXP_SUCCESS, 1}, {3, EKR_EXP_SUCCESS, 3}, {4, EKR_EXP_FAILED, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iLost);
        for (int i = 0; i < c.iLost; i++)
            pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
        const uint64_t resent = pSim->FramesResent();
        std::string log;
        EXPECT_EQ(ExposeFor(1000000, &log), c.eState);
        EXPECT_EQ(pSim->FramesResent() - resent, c.uResent);
        int reloads = 0;
        for (const sim::RegisterWrite& w : Writes(sim::kReqWriteFpga, kFpgaBuffer))
            reloads += w.usValue & 1;
        EXPECT_EQ(reloads, static_cast<int>(c.uResent));
        if (c.eState == EKR_EXP_SUCCESS)
            EXPECT_TRUE(IsFrame(ReadExposure(), {64, 48, 1, 1, EKR_IMG_RAW8, false}));
        else
            EXPECT_NE(log.find("USB cable has an exception, reload failed!"), std::string::npos) << log;
    }
}

// Empty reads restart the device and the stream at the sixth in a row; they
// count as no dropped frames.
TEST_F(LargeSensorTest, TheSixthEmptyReadResetsTheCamera)
{
    ASSERT_GE(OpenEdition("CCameraS843MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 100);
    ExpectSixthEmptyReadResets();
}

// Three bad frames less than 5 s after the capture started lower the
// automatic bandwidth by 4 (the gap the thread measured is read from its
// log: a busy machine may start it late, and then the bandwidth stays).
TEST_F(LargeSensorTest, EarlyBadFramesLowerTheAutomaticBandwidth)
{
    ASSERT_GE(OpenEdition("CCameraS843MC_Pro"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    for (int i = 0; i < 3; i++)
        pSim->InjectFrameFault({sim::FrameFault::BadTail});
    bool delivered = false;
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        delivered = !ReadVideo().empty();
    });
    ASSERT_TRUE(delivered);
    const size_t at = log.find("BAD delta time:");
    ASSERT_NE(at, std::string::npos) << log;
    const int gap = std::atoi(log.c_str() + at + std::strlen("BAD delta time:"));
    EXPECT_EQ(Control(EKR_BANDWIDTH), gap < 5000 ? 96 : 100) << "a gap of " << gap << " ms";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// Lowering the exposure below the threshold during video keeps the long-
// exposure mode until the thread has read its next frame; then it leaves
// the mode itself, with one line in its log, and streams normally.
TEST_F(LargeSensorTest, TheThreadLeavesLongModeAfterAFrameBelowTheThreshold)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    ASSERT_TRUE(LongMode());
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_FALSE(ReadVideo().empty());
        SetControl(EKR_EXPOSURE, 5000);
        EXPECT_EQ(Control(EKR_EXPOSURE), 5000);
        const auto end = Clock::now() + std::chrono::seconds(30); // only against a hang
        while (LongMode() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(LongMode());
        for (int n = 0; n < 3; n++)
            EXPECT_FALSE(ReadVideo().empty());
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_NE(log.find(ProductIdPrefix() + "WorkingFunc]: -----Exit long exp mode\n"), std::string::npos) << log;
    EXPECT_EQ(CountIn(log, "long exp mode"), 1) << log;
}

// The 843 capture thread writes its lines with the camera's product ID
// before the function name ("[pid,tid ID::WorkingFunc]: ", the ID in
// upper-case hexadecimal); the other large-sensor families' capture threads
// with the function name alone.
TEST_F(LargeSensorTest, The843CaptureThreadNamesTheProductIdInItsLines)
{
    const struct {
        const char* pszClass;
        bool bProductId;
    } cases[] = {
        {"CCameraS843MC", true},
        {"CCameraS843MM_Pro", true},
        {"CCameraS804MC", false},
        {"CCameraS837MC_Pro", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
        for (const std::string line : {"working thread begin!\n", "working thread exit!\n"}) {
            EXPECT_EQ(CountIn(log, ProductIdPrefix() + "WorkingFunc]: " + line), c.bProductId ? 1 : 0) << log;
            EXPECT_EQ(CountIn(log, " WorkingFunc]: " + line), c.bProductId ? 0 : 1) << log;
        }
        EKRCloseCamera(iId);
    }
}

} // namespace
