// Capture of the older-FPGA families through the public interface against
// the simulated cameras: video, single and long exposures in every format and
// bin (hardware bin 2 without software binning, or software bin 3 where the
// sensor does not bin) on one class of each family;
// on family 813 the host-timed long exposure in one pause or
// in counted 0.2 s passes with the sensor's 0x305C lowered around the
// trigger signal, a new exposure ending the wait at the next pass, the
// device reset at the sixth empty read, automatic bandwidth, the second
// length line of a short read, and no frame in a trigger camera mode.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LongExposureSteps.h"
#include "OlderFpgaFixture.h"
#include "SimFrameBuffer.h"
#include "olderfpga/families/OlderFpgaFamilies.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kFpgaSensorIf = 0x0B; // bit 0 trigger signal
constexpr uint16_t kSensorStandby = 0x3000;
constexpr uint16_t kSensorLongExposure = 0x305C;

struct FormatCase {
    EKR_IMG_TYPE eType;
    int iBin;
    bool bHardwareBin;
};

class OlderFpgaFormatTest : public OlderFpgaTest, public ::testing::WithParamInterface<const char*> {
};

// Every format at bins 1 and 2, and hardware bin 2 where the sensor bins (it
// then delivers the frame as it came), else bin 3 in software; then one long
// exposure, which logs the wait for its frame.
TEST_P(OlderFpgaFormatTest, VideoSingleAndLongExposuresInEveryFormatAndBin)
{
    const CameraRecord* edition = FindOlderFpgaEdition(GetParam());
    ASSERT_NE(edition, nullptr);
    const bool hardwareBin = edition->bCanHardwareBin || edition->bCtrlHardwareBin;
    std::vector<FormatCase> cases = {
        {EKR_IMG_RAW8, 1, false},  {EKR_IMG_RAW16, 1, false}, {EKR_IMG_RGB24, 1, false}, {EKR_IMG_Y8, 1, false},
        {EKR_IMG_RAW8, 2, false},  {EKR_IMG_RAW16, 2, false}, {EKR_IMG_RGB24, 2, false},
    };
    if (hardwareBin)
        cases.insert(cases.end(), {{EKR_IMG_RAW8, 2, true}, {EKR_IMG_RAW16, 2, true}, {EKR_IMG_RGB24, 2, true}});
    else
        cases.insert(cases.end(), {{EKR_IMG_RAW16, 3, false}, {EKR_IMG_RGB24, 3, false}});
    ASSERT_GE(OpenEdition(GetParam()), 0);
    SetControl(EKR_EXPOSURE, 1000);
    const int w = 64, h = 48;
    ImageGeometry g{};
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.eType << " bin " << c.iBin << (c.bHardwareBin ? " hardware" : ""));
        if (hardwareBin)
            SetControl(EKR_HARDWARE_BIN, c.bHardwareBin ? 1 : 0);
        SetFormat(w, h, c.iBin, c.eType);
        const int soft = c.bHardwareBin ? 1 : c.iBin;
        g = {w, h, c.iBin, soft, c.eType, true};
        EXPECT_EQ(Fpga(0x04, 2), static_cast<unsigned>(w * soft));
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int n = 0; n < 2; n++) {
            const std::vector<uint8_t> image = ReadVideo();
            ASSERT_FALSE(image.empty());
            EXPECT_TRUE(IsFrame(image, g));
        }
        EXPECT_EQ(Sensor(kSensorStandby), 0u);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        EXPECT_EQ(Sensor(kSensorStandby), 1u) << "the sensor in standby after video";
        EXPECT_EQ(Fpga(0x00), 0x31u);
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), g));
    }
    SetControl(EKR_EXPOSURE, 1000000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_TRUE(IsFrame(ReadExposure(), g)) << "in the last format";
    EXPECT_TRUE(InOrder(log, {"Begin long exp 1000\n", "wait:1000\n", "Long exp:Get one Frame 1000\n"})) << log;
}

INSTANTIATE_TEST_SUITE_P(OlderFpga, OlderFpgaFormatTest,
                         ::testing::Values("CCameraS813MC", "CCameraS850MC_C", "CCameraS851MC"),
                         [](const auto& info) { return std::string(info.param + 8); });

// The full frame streams whole, frame after frame, paced by the FPGA's frame
// length and line length at the mode's clock.
TEST_F(OlderFpgaTest, FullFrameVideo)
{
    ASSERT_GE(OpenEdition("CCameraS813MC_C"), 0);
    const ImageGeometry g{1304, 976, 1, 1, EKR_IMG_RAW8, true};
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_NEAR(pSim->FrameIntervalUs(), 994 * Object()->usPkg * 1000.0 / 18562, 1.0);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    for (int n = 0; n < 3; n++)
        EXPECT_TRUE(IsFrame(ReadVideo(), g)) << "frame " << n;
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    int dropped = -1;
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0);
}

// 1,000,999 us is one pause of 1000 ms; one microsecond more gives five
// passes of 0.2 s. Each with 0x305C lowered before the trigger signal rises
// and restored before it falls; the frame comes with the fall.
TEST_F(OlderFpgaTest, LongExposureInOnePauseOrCountedPasses)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const struct {
        long lExposure;
        const char* pszWait;
    } cases[] = {
        {1000999, "Long exp sleep:1000000us lead:0ms\n"},
        {1001000, "Long exp poll:1001ms lead:0ms\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lExposure);
        SetControl(EKR_EXPOSURE, c.lExposure);
        pSim->ClearLog();
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), {640, 480, 1, 1, EKR_IMG_RAW8, true}));
        EXPECT_NE(log.find(c.pszWait), std::string::npos) << log;
        EXPECT_NE(log.find("Begin long exp " + std::to_string(c.lExposure / 1000) + "\n"), std::string::npos) << log;
        const LongExposureSteps s(pSim->Requests(), kFpgaSensorIf);
        using Phase = LongExposureSteps::Phase;
        EXPECT_TRUE(s.FindValue(sim::kReqWriteReg8, kSensorLongExposure, 0x10, Phase::Before, Phase::Before))
            << "0x305C lowered before the trigger signal rises";
        EXPECT_TRUE(s.Raised());
        EXPECT_TRUE(s.FindValue(sim::kReqWriteReg8, kSensorLongExposure, 0x20, Phase::Held, Phase::Held))
            << "0x305C restored before the trigger signal falls";
        EXPECT_TRUE(s.Fell());
        EXPECT_GE(s.HeldMs(), 1000);
        EXPECT_EQ(Sensor(kSensorLongExposure), 0x20u);
        const std::vector<unsigned> ctrl = Written(sim::kReqWriteFpga, 0x00);
        ASSERT_FALSE(ctrl.empty());
        EXPECT_EQ(ctrl.front(), 0xF1u) << "stopped before the start";
        EXPECT_NE(std::find(ctrl.begin(), ctrl.end(), 0xE1u), ctrl.end()) << "runs waiting for the trigger signal";
    }
}

// A new exposure during a long wait ends it at the next pass: the frame is
// read at once, long before the first exposure's 20 s.
TEST_F(OlderFpgaTest, ANewExposureEndsTheLongWait)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 20000000);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    const auto end = Clock::now() + std::chrono::seconds(30); // only against a hang
    while (!LongExposureSteps(pSim->Requests(), kFpgaSensorIf).Raised() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetControl(EKR_EXPOSURE, 2000000);
    ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    const LongExposureSteps s(pSim->Requests(), kFpgaSensorIf);
    EXPECT_TRUE(s.Fell());
    EXPECT_LT(s.HeldMs(), 10000) << "the 20 s wait ended at the pass after the change";
    EXPECT_FALSE(ReadExposure().empty());
}

// Empty reads are counted one by one; the sixth in a row restarts device
// and stream, and frames flow again without a new start.
TEST_F(OlderFpgaTest, TheSixthEmptyReadResetsTheCamera)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 100);
    ExpectSixthEmptyReadResets();
}

// Three bad frames less than 5 s after the start lower the automatic
// bandwidth by 4 (the gap the thread measured is read from its log: a busy
// machine may start it late, and then the bandwidth stays). A short frame
// logs its length twice.
TEST_F(OlderFpgaTest, EarlyBadFramesLowerTheBandwidthAndShortOnesLogTheirLengthTwice)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100, true);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    pSim->InjectFrameFault({sim::FrameFault::BadTail});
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
    const size_t first = log.find("get len:0x");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("us waittime:", first), std::string::npos) << log;
    EXPECT_NE(log.find("get len:0x", first + 1), std::string::npos) << "the second length line" << log;
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// A trigger camera mode (on a board that reports one) runs the empty
// trigger body: the capture ends at once with the exposure failed, the
// capture thread never runs and no trigger brings a frame.
TEST_F(OlderFpgaTest, TriggerModeEndsAtOnceWithoutAFrame)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass("CCameraS813MC_C");
    ASSERT_TRUE(profile);
    profile->ucBoardType = sim::kTriggerBoardType;
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    for (CAM_MODE mode : {EKR_CAM_MODE_SOFT_EDGE, EKR_CAM_MODE_EXT_RISING_EDGE}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(WaitFor([&] {
            EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
            return EKRGetExpStatus(iId, &state) == EKR_OK && state == EKR_EXP_FAILED;
        }));
        EXPECT_FALSE(Object()->thrCapture.IsRunning());
        EKRSendSoftTrigger(iId, EKR_TRUE);
        EKRSendSoftTrigger(iId, EKR_FALSE);
        pSim->ExternalTrigger();
        EXPECT_TRUE(ReadVideo(300).empty());
        EKRStopVideoCapture(iId);
    }
}

} // namespace
