// The 843 family's trigger thread through the public interface: both trigger
// outputs enabled at its start, 50 ms after its device reset, one frame per soft or external trigger with
// nothing counted lost while it waits, a bad frame still held by the FPGA
// sent once more (a second bad copy counted lost), and a stop while it waits
// for a trigger.
#include <chrono>
#include <thread>

#include "LargeSensorFixture.h"

namespace {

using namespace lsreg;

using Clock = std::chrono::steady_clock;


class Trigger843Test : public LargeSensorTest {
protected:
    // An 843 Pro in a trigger mode, its trigger thread running.
    void StartInMode(CAM_MODE eMode)
    {
        ASSERT_GE(OpenEdition("CCameraS843MC_Pro"), 0);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000);
        ASSERT_EQ(EKRSetCameraMode(iId, eMode), EKR_OK);
        pSim->ClearLog();
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_TRUE(Object()->thrTrigger.IsRunning());
        // The thread has begun once the FPGA streams (only a hang ends this wait).
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!(Writes(sim::kReqWriteFpga, kFpgaSyncOut).size() && !(Fpga(kFpgaCtrl) & kFpgaCtrlStop)) &&
               Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // its transfer set prepared
    }

    void SoftTrigger()
    {
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    }

    int Dropped() const
    {
        int dropped = -1;
        EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
        return dropped;
    }

    const ImageGeometry kShot{64, 48, 1, 1, EKR_IMG_RAW8, true};
};

TEST_F(Trigger843Test, OneFramePerSoftTriggerAndNothingLostBetween)
{
    StartInMode(EKR_CAM_MODE_SOFT_EDGE);
    std::vector<unsigned> syncOut;
    for (const sim::RegisterWrite& w : Writes(sim::kReqWriteFpga, kFpgaSyncOut))
        syncOut.push_back(w.usValue);
    EXPECT_EQ(syncOut, std::vector<unsigned>{3u}) << "both trigger outputs, by one plain write";
    // ...50 ms or more after the thread's device reset.
    ASSERT_FALSE(Writes(sim::kReqWriteFpga, kFpgaSyncOut).empty());
    const auto sinceReset = Writes(sim::kReqWriteFpga, kFpgaSyncOut)[0].tTime - pSim->LastReset();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sinceReset).count(), 50);
    // More than one 1000 ms transfer time-out passes without a trigger.
    EXPECT_TRUE(ReadVideo(1500).empty());
    EXPECT_EQ(Dropped(), 0);
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        SoftTrigger();
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, kShot));
        EXPECT_TRUE(ReadVideo(300).empty()) << "one frame per trigger";
    }
    EXPECT_EQ(pSim->FramesSent(), 3u);
    EXPECT_EQ(Dropped(), 0);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

TEST_F(Trigger843Test, OneFramePerExternalTrigger)
{
    StartInMode(EKR_CAM_MODE_EXT_RISING_EDGE);
    EXPECT_TRUE(ReadVideo(300).empty());
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        pSim->ExternalTrigger();
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, kShot));
    }
    EXPECT_EQ(pSim->FramesSent(), 2u);
    EXPECT_EQ(Dropped(), 0);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// A frame with a wrong head mark while the FPGA still holds it is asked for
// again once and delivered; when the copy is bad too, one frame is lost.
TEST_F(Trigger843Test, BadHeldFrameIsResentOnceAndASecondBadCopyIsLost)
{
    StartInMode(EKR_CAM_MODE_SOFT_EDGE);
    pSim->InjectFrameFault({sim::FrameFault::BadHead});
    SoftTrigger();
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, kShot));
    EXPECT_EQ(pSim->FramesResent(), 1u);
    EXPECT_EQ(Dropped(), 0);

    pSim->InjectFrameFault({sim::FrameFault::BadHead, 0, true});
    SoftTrigger();
    EXPECT_TRUE(ReadVideo(1500).empty());
    const auto end = Clock::now() + std::chrono::seconds(20); // only against a hang
    while (Dropped() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Dropped(), 1);
    EXPECT_EQ(pSim->FramesResent(), 2u) << "one re-send, not more";

    SoftTrigger(); // the thread goes on after a loss
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(Dropped(), 1);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// A stop while the thread waits for a trigger ends it after the current
// 1000 ms wait; nothing is counted lost.
TEST_F(Trigger843Test, StopWhileWaitingForATrigger)
{
    StartInMode(EKR_CAM_MODE_SOFT_EDGE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = Clock::now();
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // Only against a hang: the wait in progress lasts at most a second.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20));
    EXPECT_FALSE(Object()->thrTrigger.IsRunning());
    EXPECT_EQ(Dropped(), 0);
    EXPECT_EQ(pSim->FramesSent(), 0u);
}

} // namespace
