// Capture on families 809, 831, 848, 811, 802 and 805 through the public
// interface against the simulated cameras: video and a single exposure on one
// edition of each family (a colour and a mono edition of 802 and 805), the
// capture thread's frame period and wait on the worked frame of family 809,
// the families' long-exposure lead, the stored-only high-speed flag of family
// 831, and the trigger mode of the families without a trigger read-out.
#include <string>
#include <vector>

#include "FamilyCases.h"
#include "SimFrameBuffer.h"
#include "TestUtil.h"

namespace {

constexpr uint8_t kFpgaSensorIf = 0x0B; // bit 0 the trigger signal
constexpr uint8_t kFpgaPower = 0x19;    // bit 0 low power

struct CaptureCase {
    const char* pszClass;
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    bool bHardBin;
    bool bColor;
};

const CaptureCase kCaptureCases[] = {
    {"CCameraS809MM_DDR", 320, 240, 2, EKR_IMG_RAW8, true, false},
    {"CCameraS831MC_Pro", 256, 128, 1, EKR_IMG_RGB24, false, true},
    {"CCameraS848MC", 120, 68, 4, EKR_IMG_RAW16, true, true},
    {"CCameraS811MC", 192, 108, 2, EKR_IMG_Y8, true, true}, // without the DDR buffer
    {"CCameraS811MC_Pro", 320, 180, 1, EKR_IMG_RAW8, false, true},
    {"CCameraS802MC_Pro", 320, 240, 2, EKR_IMG_RAW8, true, true},
    {"CCameraS802MM_DDR", 256, 128, 1, EKR_IMG_RGB24, false, false}, // three equal bytes a pixel
    {"CCameraS805MC_DDR", 160, 120, 2, EKR_IMG_RAW16, false, true},
    {"CCameraS805MM_Pro", 320, 240, 2, EKR_IMG_Y8, true, false},
    {"CCameraS824MC_Pro", 256, 128, 1, EKR_IMG_RGB24, false, true}, // standby skeleton
    {"CCameraS824MM_Pro", 128, 64, 4, EKR_IMG_RAW16, true, false},
    {"CCameraS842MM_Pro", 320, 240, 2, EKR_IMG_RAW8, true, false},
    {"CCameraS842MC_DDR", 256, 128, 3, EKR_IMG_RGB24, true, true}, // bin 3: software, hardware bin or not
    {"CCameraS810MC_Pro", 320, 240, 2, EKR_IMG_RAW16, true, true},
    {"CCameraS810MC_DDR", 200, 100, 1, EKR_IMG_RAW8, false, true},
    {"CCameraS821MC_DDR", 320, 240, 2, EKR_IMG_RAW8, false, true},
};

// Family 812, with and without the frame buffer: the four formats at bins 1 to 4.
const CaptureCase k812CaptureCases[] = {
    {"CCameraS812MC", 320, 240, 1, EKR_IMG_RAW8, false, true},
    {"CCameraS812MC_Pro", 160, 120, 2, EKR_IMG_RGB24, true, true},
    // Bin 3 in RAW16 (8-bit bins add up their cells and saturate on the test pattern).
    {"CCameraS812MC", 120, 80, 3, EKR_IMG_RAW16, true, true}, // hardware bin stays off at bin 3
    {"CCameraS812MC_Pro", 120, 80, 3, EKR_IMG_RAW16, false, true},
    {"CCameraS812MC_Pro", 96, 60, 4, EKR_IMG_RAW16, true, true},
    {"CCameraS812MC_Pro", 256, 128, 2, EKR_IMG_RAW8, false, true},
    {"CCameraS812MC", 160, 120, 4, EKR_IMG_RGB24, false, true},
    {"CCameraS812MC_Pro", 320, 240, 1, EKR_IMG_Y8, false, true},
    {"CCameraS812MC", 160, 120, 2, EKR_IMG_Y8, true, true},
    {"CCameraS812MC", 96, 60, 2, EKR_IMG_RAW16, true, true},
};

class CaptureTest : public FrameBufferTest, public ::testing::WithParamInterface<CaptureCase> {
};

// Video delivers successive frames, a single exposure one frame, each the
// simulator's frame read out as the format asks.
TEST_P(CaptureTest, VideoAndSingleExposure)
{
    const CaptureCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    if (c.bHardBin)
        SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(c.iWidth, c.iHeight, c.iBin, c.eType);
    SetControl(EKR_EXPOSURE, 2000);
    const int soft = c.bHardBin && (c.iBin == 2 || c.iBin == 4) ? c.iBin / 2 : c.iBin;
    const ImageGeometry g = {c.iWidth, c.iHeight, c.iBin, soft, c.eType, c.bColor};

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const std::vector<uint8_t> first = ReadVideo();
    const std::vector<uint8_t> second = ReadVideo();
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const int c1 = MatchingCounter(first, g, pSim->NextFrameCounter());
    const int c2 = MatchingCounter(second, g, pSim->NextFrameCounter());
    EXPECT_GE(c1, 0);
    EXPECT_GE(c2, 0);
    EXPECT_NE(c1, c2);

    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    EXPECT_TRUE(IsFrame(ReadExposure(), g));
    EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
    EXPECT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
    EXPECT_EQ(state, EKR_EXP_IDLE);
}

EKR_INSTANTIATE_FOR_EDITIONS(CaptureTest, kCaptureCases);
INSTANTIATE_TEST_SUITE_P(Family812, CaptureTest, ::testing::ValuesIn(k812CaptureCases), [](const auto& info) {
    const CaptureCase& c = info.param;
    return std::string(c.pszClass + 8) + "_Bin" + std::to_string(c.iBin) + "_Type" + std::to_string(c.eType) +
           (c.bHardBin ? "_HardBin" : "");
});

// The worked full frame of family 809 (8-bit, USB 3, DDR buffer, 100 %,
// 10 ms): the capture thread's frame period is 13,110 + 5,184 us and it
// waits 86 ms for a frame, as its report of a short frame shows.
TEST_F(FrameBufferTest, Family809FramePeriodAndWait)
{
    ASSERT_GE(OpenEdition("CCameraS809MC"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 4096});
    EKREnableDebugLog(iId, EKR_TRUE);
    testing::internal::CaptureStderr();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const std::string log = testing::internal::GetCapturedStderr();
    EKREnableDebugLog(iId, EKR_FALSE);
    EXPECT_FALSE(image.empty());
    EXPECT_NE(log.find("frametime:18294us waittime:86ms"), std::string::npos) << log;
}

// The long-exposure sequence of these families ends its wait 225 ms before
// the exposure's time, then delivers the frame from the DDR buffer: one
// pause up to 1,000,999 us (1 s: 775 ms after the trigger signal rises),
// 10 ms polls above (1.001 s: until 776 ms have passed); the trigger signal
// falls after the 200 ms of the closing steps. The wait the capture thread
// chose is read from its log (the wall-clock gap grows on a busy machine);
// the simulator's record shows the order of the steps and that the wait
// lasted at least that long.
struct LeadCase {
    const char* pszClass;
};

const LeadCase kLeadCases[] = {{"CCameraS848MC"}, {"CCameraS802MC_DDR"}, {"CCameraS805MM_Pro"}};

class LongExposureTest : public FrameBufferTest, public ::testing::WithParamInterface<LeadCase> {
};

TEST_P(LongExposureTest, LeadIs225Ms)
{
    ASSERT_GE(OpenEdition(GetParam().pszClass), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const struct {
        long lExposure;
        const char* pszWait; // a 200 ms lead would sleep 800,000 us or poll 801 ms
        int iWaitMs;
    } cases[] = {
        {1000000, "Long exp sleep:775000us lead:225ms\n", 775},
        {1001000, "Long exp poll:776ms lead:225ms\n", 776},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lExposure);
        SetControl(EKR_EXPOSURE, c.lExposure);
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        EXPECT_FALSE(ReadExposure().empty());
        EXPECT_NE(log.find(c.pszWait), std::string::npos) << log;

        const std::vector<sim::RegisterWrite> w = pSim->RegisterWrites(sim::kReqWriteFpga);
        sim::TimePoint raised{}, lowPowerOff{}, fell{};
        bool haveRaised = false, haveLowPowerOff = false, lowered = false;
        for (const sim::RegisterWrite& r : w) {
            if (!haveRaised && r.usReg == kFpgaSensorIf && (r.usValue & 1)) {
                raised = r.tTime;
                haveRaised = true;
            } else if (haveRaised && !haveLowPowerOff && r.usReg == kFpgaPower && !(r.usValue & 1)) {
                lowPowerOff = r.tTime;
                haveLowPowerOff = true;
            } else if (haveLowPowerOff && !lowered && r.usReg == kFpgaSensorIf && !(r.usValue & 1)) {
                fell = r.tTime;
                lowered = true;
            }
        }
        ASSERT_TRUE(haveRaised);
        ASSERT_TRUE(haveLowPowerOff) << "the closing steps follow the wait";
        ASSERT_TRUE(lowered) << "the trigger signal falls at the end";
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(lowPowerOff - raised).count(), c.iWaitMs);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(fell - raised).count(), c.iWaitMs + 190)
            << "and the 200 ms of the closing steps";
    }
}

EKR_INSTANTIATE_FOR_EDITIONS(LongExposureTest, kLeadCases);

// Family 831 only stores the high-speed flag: during video nothing is
// written and the stream keeps running; the control reads back the flag.
TEST_F(FrameBufferTest, Family831HighSpeedIsOnlyStored)
{
    ASSERT_GE(OpenEdition("CCameraS831MC_DDR"), 0);
    SetFormat(512, 256, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    const int resets = pSim->Resets();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteReg8).empty());
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteFpga).empty());
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(pSim->Resets(), resets); // the capture was not restarted
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// A family without a trigger read-out, on a board that still reports trigger
// modes: the camera mode is accepted, but the trigger capture ends at once
// with the exposure failed and delivers no frame, soft trigger or not.
TEST_F(FrameBufferTest, TriggerModeOfAFamilyWithoutTriggerReadoutEndsAtOnce)
{
    int iFamilies = 0;
    for (const FrameBufferFamilyEditions& f : kFrameBufferFamilies) {
        if (f.pFamily->bTriggerReadout)
            continue;
        const char* pszClass = f.ppEditions[0]->pszClass;
        SCOPED_TRACE(pszClass);
        iFamilies++;
        std::optional<sim::CameraProfile> profile = ProfileOfClass(pszClass);
        ASSERT_TRUE(profile);
        profile->ucBoardType = sim::kTriggerBoardType;
        ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(WaitFor([&] { return !Object()->thrTrigger.IsRunning(); }));
        EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
        ASSERT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        EXPECT_EQ(eState, EKR_EXP_FAILED);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_TRUE(ReadVideo(300).empty());
        EKRStopVideoCapture(iId);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
    EXPECT_GT(iFamilies, 0);
}

} // namespace
