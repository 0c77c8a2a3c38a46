// Capture and exposure control: the exposure state table, single exposures,
// video, the trigger thread, stopping from two threads and waking readers.
#include <atomic>
#include <thread>

#include "CameraFixture.h"
#include "CirBuf.h"

namespace {

// One byte per pixel: the RAW8 full frame that OpenCamera sets up.
constexpr int kFrameBytes = CTestCamera::kMaxWidth * CTestCamera::kMaxHeight;

// True when buf holds a complete frame as the simulator sends it (markers
// included) with some counter.
bool IsSimFrame(const std::vector<uint8_t>& buf)
{
    // The counter sits in bytes 2 and 3, low byte first: 0x34, 0x12 gives 0x1234. The expected
    // frame is built with that same counter, so its value is free while the rest of the buffer has
    // to match. The buffer must hold at least 4 bytes.
    const uint16_t counter = static_cast<uint16_t>(buf[2] | (buf[3] << 8));
    return buf == sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, buf.size());
}

} // namespace

// Follows the two states through one exposure: iExpStatus goes from working to success when the
// thread ends, and back to idle once the image is fetched. The second fetch fails because the
// state is no longer success.
TEST_F(CameraTest, SingleExposureSucceedsAndItsImageIsDeliveredOnce)
{
    PlugCamera();
    auto cam = OpenCamera();
    ASSERT_TRUE(cam->StartExposure());
    EXPECT_TRUE(cam->bSnap);
    EXPECT_TRUE(cam->thrCapture.IsRunning());
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_WORKING);

    ASSERT_TRUE(WaitFor([&] { return !cam->IsCaptureRunning(); }));
    EXPECT_EQ(cam->iCaptureStatus, EKR_EXP_SUCCESS);
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_SUCCESS);

    std::vector<uint8_t> image(kFrameBytes);
    EXPECT_TRUE(cam->GetImageAfterExp(image.data(), kFrameBytes));
    EXPECT_TRUE(IsSimFrame(image));
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_IDLE);
    EXPECT_FALSE(cam->GetImageAfterExp(image.data(), kFrameBytes)) << "an exposure is read once";
}

TEST_F(CameraTest, SingleExposureFailsAfterASecondOfBadFrames)
{
    sim::Camera* dev = PlugCamera();
    auto cam = OpenCamera();
    // The queue has to outlast the thread's attempts: a good frame in between would end the
    // exposure with success.
    for (int i = 0; i < 2000; i++)
        dev->InjectFrameFault({sim::FrameFault::BadCounter, 0});

    ASSERT_TRUE(cam->StartExposure());
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_WORKING) << "working until the thread ends";
    ASSERT_TRUE(WaitFor([&] { return !cam->IsCaptureRunning(); }));
    EXPECT_EQ(cam->iCaptureStatus, EKR_EXP_FAILED);
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_FAILED);
    EXPECT_EQ(cam->iDropFrames, 0) << "cleared when the thread ends";

    std::vector<uint8_t> image(kFrameBytes);
    EXPECT_FALSE(cam->GetImageAfterExp(image.data(), kFrameBytes));
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_FAILED) << "no finished exposure: nothing changes";
}

// Covers three starts: one whose thread cannot start, one while a capture already runs, and one on
// a closed device.
TEST_F(CameraTest, StartCaptureRules)
{
    sim::Camera* dev = PlugCamera();
    auto cam = OpenCamera();

    // A failing thread start marks the exposure failed.
    cam->thrCapture.InitFuncPt(nullptr);
    EXPECT_FALSE(cam->StartCapture(true));
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_FAILED);
    // The real thread function goes back in, as the starts below need it.
    cam->thrCapture.InitFuncPt(CTestCamera::WorkingFunc);

    // With no frames coming, the video is still running when the second start arrives. That start
    // asks for a single exposure, so bSnap staying false shows that the running capture's kind is
    // not overwritten.
    dev->SetSilent(true);
    ASSERT_TRUE(cam->StartCapture(false));
    EXPECT_TRUE(cam->StartCapture(true)) << "running: accepted, nothing started";
    EXPECT_FALSE(cam->bSnap);
    EXPECT_TRUE(cam->StopCapture());
    EXPECT_FALSE(cam->IsCaptureRunning());

    cam->CloseCamera();
    EXPECT_FALSE(cam->StartCapture(false)) << "closed device";
    EXPECT_FALSE(cam->IsCaptureRunning());
}

TEST_F(CameraTest, StartCaptureBeforeInitRefuses)
{
    PlugCamera();
    auto cam = OpenCamera(false);
    // Gives the thread a function, so that a missing one cannot be the reason for the refusal.
    cam->thrCapture.InitFuncPt(CTestCamera::WorkingFunc);
    EXPECT_FALSE(cam->StartCapture(false));
    EXPECT_FALSE(cam->IsCaptureRunning());
}

TEST_F(CameraTest, VideoDeliversFramesAndStoppingLeavesTheStateFailed)
{
    PlugCamera();
    auto cam = OpenCamera();
    ASSERT_TRUE(cam->StartCapture(false));
    EXPECT_FALSE(cam->bSnap);
    // Polled, because the test does not rely on the thread already running when StartCapture
    // returns.
    EXPECT_TRUE(WaitFor([&] { return cam->thrAutoControl.IsRunning(); })) << "video runs the auto-control thread";

    std::vector<uint8_t> image(kFrameBytes);
    // Several frames in a row show that the video goes on after the first one. The 20000 is a
    // limit for a slow machine, not an expected wait.
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(cam->GetImage(image.data(), kFrameBytes, 20000)) << "frame " << i;
        EXPECT_TRUE(IsSimFrame(image)) << "frame " << i;
    }
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_WORKING);

    EXPECT_TRUE(cam->StopCapture());
    EXPECT_FALSE(cam->IsCaptureRunning());
    EXPECT_FALSE(cam->thrAutoControl.IsRunning());
    // A stopped video ends as failed, since no single exposure was finished; callers must not read
    // this state as a device error.
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_FAILED);
    EXPECT_EQ(cam->iDropFrames, 0);
    // With a limit of 0 the call does not wait, so a true result could come only from a frame left
    // in the ring.
    EXPECT_FALSE(cam->GetImage(image.data(), kFrameBytes, 0)) << "the end of a video empties the ring";
}

TEST_F(CameraTest, AutoControlThreadStartsAndStopsOnRequest)
{
    PlugCamera();
    auto cam = OpenCamera();
    EXPECT_TRUE(cam->StartAutoControlThr());
    EXPECT_TRUE(cam->thrAutoControl.IsRunning());
    EXPECT_FALSE(cam->StartAutoControlThr()) << "already running";
    cam->StopAutoControlThr();
    EXPECT_FALSE(cam->thrAutoControl.IsRunning());
    // A stop with no thread running has to return without effect.
    cam->StopAutoControlThr();
}

TEST_F(CameraTest, TriggerCameraModeStartsTheTriggerThread)
{
    sim::CameraProfile profile = TestCameraProfile();
    // Soft edge mode needs a board type that offers it; ModeTest.cpp shows types below 160
    // refusing it.
    profile.ucBoardType = 200;
    sim::Camera* dev = PlugCamera(profile);
    auto cam = OpenCamera();
    ASSERT_EQ(cam->SetCameraMode(EKR_CAM_MODE_SOFT_EDGE), EKR_OK);

    ASSERT_TRUE(cam->StartCapture(false));
    EXPECT_TRUE(cam->thrTrigger.IsRunning());
    EXPECT_FALSE(cam->thrCapture.IsRunning());
    // The wait must come before the register check: the thread writes the outputs on its own time,
    // and an open stream shows that it has got that far. The 3 is 0x01 for pin A plus 0x02 for pin
    // B.
    EXPECT_TRUE(WaitFor([&] { return dev->StreamOpen(); }));
    EXPECT_EQ(dev->Fpga(0x29), 3) << "the trigger thread enables both outputs";
    EXPECT_EQ(cam->SetCameraMode(EKR_CAM_MODE_FREE_RUN), EKR_ERROR_CAPTURE_RUNNING);

    // One soft trigger, one frame.
    std::vector<uint8_t> image(kFrameBytes);
    EXPECT_FALSE(cam->GetImage(image.data(), kFrameBytes, 50)) << "no frame without a trigger";
    // Raising and dropping the signal makes one soft trigger edge, which yields the one frame read
    // below.
    cam->EnableFPGATriggerSignal(true);
    cam->EnableFPGATriggerSignal(false);
    ASSERT_TRUE(cam->GetImage(image.data(), kFrameBytes, 20000));
    EXPECT_TRUE(IsSimFrame(image));
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_WORKING) << "the trigger thread changes no state";

    EXPECT_TRUE(cam->StopCapture());
    EXPECT_FALSE(cam->IsCaptureRunning());
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_WORKING);
}

// Both callers must get true, whichever of them does the join; the two results add up to 2. Rounds
// 0, 2 and 4 stop a video, rounds 1 and 3 a single exposure.
TEST_F(CameraTest, StopCaptureFromTwoThreadsJoinsOnce)
{
    sim::Camera* dev = PlugCamera();
    auto cam = OpenCamera();
    // Without frames a single exposure cannot finish by itself before the two stops reach it.
    dev->SetSilent(true);
    for (int round = 0; round < 5; round++) {
        ASSERT_TRUE(cam->StartCapture(round % 2 == 1));
        std::atomic<int> ok{0};
        std::thread a([&] { ok += cam->StopCapture(); });
        std::thread b([&] { ok += cam->StopCapture(); });
        a.join();
        b.join();
        EXPECT_EQ(ok, 2) << "round " << round;
        EXPECT_FALSE(cam->IsCaptureRunning());
        EXPECT_FALSE(cam->thrAutoControl.IsRunning());
    }
}

TEST_F(CameraTest, StoppingOrClosingWakesAReaderWaitingWithoutLimit)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        sim::Camera* dev = PlugCamera();
        auto cam = OpenCamera();
        dev->SetSilent(true);
        ASSERT_TRUE(cam->StartCapture(false));

        // -1 means that GetImage has not returned yet; its bool result then stores 0 or 1.
        std::atomic<int> result{-1};
        std::atomic<bool> calling{false};
        std::thread reader([&] {
            std::vector<uint8_t> image(kFrameBytes);
            calling = true;
            result = cam->GetImage(image.data(), kFrameBytes, -1);
        });
        // A busy machine may start the thread late: wait until it is about to
        // read, then give it a moment into its wait.
        EXPECT_TRUE(WaitFor([&] { return calling.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(result, -1) << "the reader waits";
        if (close)
            cam->CloseCamera();
        else
            cam->StopCapture();
        EXPECT_TRUE(WaitFor([&] { return result != -1; })) << "the reader was woken";
        // Reached only when the wake-up failed: it frees the reader so that the join below does
        // not hang the test program.
        if (result == -1)
            cam->ShutImageReaders();
        // The reader uses cam and result by reference, so it has to end before the camera is
        // destroyed and the device unplugged.
        reader.join();
        EXPECT_EQ(result, 0);
        cam.reset();
        dev->Unplug();
    }
}

// A reader may be inside the ring while InitCamera runs again. Replacing the ring or the image
// buffer would leave it with freed memory, so the pointers must stay the same.
TEST_F(CameraTest, SecondInitStopsCaptureAndKeepsTheBuffers)
{
    PlugCamera();
    auto cam = OpenCamera();
    unsigned char* img = cam->pImgBuf.get();
    CirBuf* ring = cam->pCirBuf.get();
    ASSERT_TRUE(cam->StartCapture(false));

    std::atomic<int> result{-1};
    // Twenty reads with a limit of 100 each keep a reader busy around the second initialisation.
    std::thread reader([&] {
        std::vector<uint8_t> image(kFrameBytes);
        for (int i = 0; i < 20; i++)
            result = cam->GetImage(image.data(), kFrameBytes, 100);
    });
    EXPECT_TRUE(cam->InitCamera());
    EXPECT_FALSE(cam->IsCaptureRunning());
    EXPECT_EQ(cam->pImgBuf.get(), img);
    EXPECT_EQ(cam->pCirBuf.get(), ring);
    reader.join();

    // SetResolution is not called again, so the second initialisation itself must leave a state
    // that delivers full frames.
    ASSERT_TRUE(cam->StartCapture(false));
    std::vector<uint8_t> image(kFrameBytes);
    EXPECT_TRUE(cam->GetImage(image.data(), kFrameBytes, 20000));
    EXPECT_TRUE(IsSimFrame(image));
}

// There is no check after the reset: the test passes when the destructor returns and no thread
// goes on using the destroyed object.
TEST_F(CameraTest, DestroyingAnOpenCapturingCameraStopsItsThreads)
{
    PlugCamera();
    auto cam = OpenCamera();
    ASSERT_TRUE(cam->StartCapture(false));
    cam.reset(); // the model's destructor closes the camera
}
