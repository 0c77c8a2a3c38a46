// What a change that restarts capture keeps: the capture that ran. A video
// goes on as video; a single exposure stopped for the change starts again as
// a single exposure and ends with its image (EKRGetDataAfterExp), never as
// video; a single exposure that had its image when the change came keeps it.
// The region set in the same format, which goes on with a single exposure
// without stopping it, leaves the exposure able to end too. One camera of
// each skeleton that has trigger modes, in free run and in a soft trigger
// mode.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixture.h"
#include "TestUtil.h"

namespace capture_restart {

using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;
constexpr long kImageBytes = static_cast<long>(kWidth) * kHeight; // RAW8
// Exposures: 1 ms in a trigger mode (the trigger starts it), 10 ms for free
// video, 200 ms for a free single exposure, so that the change comes while
// it runs.
constexpr long kTriggerExposureUs = 1000, kVideoExposureUs = 10000, kFreeExposureUs = 200000;
// Only ends a hang: the exposure that never ends, the frame that never comes.
constexpr int kHangMs = 20000;

// The changes that stop capture and start it again: the region set again
// with its own values (it pauses video, and goes on with a single exposure),
// the hardware bin switched at bin 2, the high-speed read-out switched.
enum class Change { SameFormat, HardwareBin, HighSpeed };

const char* NameOf(Change eChange)
{
    switch (eChange) {
    case Change::SameFormat:
        return "same format";
    case Change::HardwareBin:
        return "hardware bin";
    case Change::HighSpeed:
        break;
    }
    return "high speed";
}

// A camera of a skeleton with trigger modes and the changes that restart
// its capture.
struct SkeletonCamera {
    const char* pszClass;
    std::vector<Change> vChanges;
};

const SkeletonCamera kCameras[] = {
    {"CCameraS807MC_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed}}, // frame buffer
    {"CCameraS853MM_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed}}, // camera registers
    {"CCameraS843MM", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed}},     // large sensor
    {"CCameraS824MM_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed}}, // standby
    {"CCameraS823MM_Pro", {Change::SameFormat, Change::HighSpeed}},                      // small sensor
    {"CCameraS833MM", {Change::SameFormat}},                                             // analog front end
};

// The stop-streaming requests a camera has had: one more when a capture's
// thread ends.
size_t StopRequests(const sim::Camera& sim)
{
    return sim.Requests(sim::kReqStopStream).size();
}

uint16_t LastCounter(const sim::Camera& sim)
{
    return sim.FrameStarts().back().usCounter;
}

// The steps of the rows on one open camera (every check names the row in
// its trace). Cameras run their rows side by side, each on a thread of its
// own: most of a row is waiting for the camera.
class CameraRows {
public:
    CameraRows(int id, const sim::Camera& sim) : iId(id), simCam(sim) {}

    // Each change x {free run, soft edge trigger} x {video, single
    // exposure}. The change stops the capture (but the region set, which
    // goes on with a single exposure) and returns EKR_OK; in the trigger
    // mode one soft trigger follows once it has returned. A video goes on:
    // frames keep coming and a single exposure is refused. A single exposure
    // ends with EKR_EXP_SUCCESS and its image (in the trigger mode at bin 1
    // the triggered frame), which no video read takes, and a new single
    // exposure starts and ends afterwards.
    void Run(const SkeletonCamera& cam)
    {
        for (Change eChange : cam.vChanges)
        for (bool bTrigger : {false, true})
        for (bool bExposure : {false, true}) {
            SCOPED_TRACE(std::string(cam.pszClass) + ": " + NameOf(eChange) +
                         (bTrigger ? ", soft trigger" : ", free run") + (bExposure ? ", single exposure" : ", video"));
            ASSERT_EQ(EKRSetCameraMode(iId, bTrigger ? EKR_CAM_MODE_SOFT_EDGE : EKR_CAM_MODE_FREE_RUN), EKR_OK);
            const int bin = eChange == Change::HardwareBin ? 2 : 1;
            ASSERT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, bin, EKR_IMG_RAW8), EKR_OK);
            const long exposure = bTrigger ? kTriggerExposureUs : bExposure ? kFreeExposureUs : kVideoExposureUs;
            ASSERT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, exposure, EKR_FALSE), EKR_OK);
            // The stop-streaming requests before the change; when the single
            // exposure still works once they are counted, its thread has not
            // ended, and its stop is one more. A busy machine may hold this
            // thread up until a free single exposure has ended: it is then
            // started again, up to five times.
            size_t stops = 0;
            if (bExposure) {
                bool working = false;
                for (int attempt = 0; attempt < 5 && !working; attempt++) {
                    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                    stops = StopRequests(simCam);
                    working = ExposureState() == EKR_EXP_WORKING;
                    if (!working)
                        WaitExposure();
                }
                ASSERT_TRUE(working) << "the change comes during the exposure";
            } else {
                ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                if (!bTrigger) {
                    ASSERT_TRUE(ReadVideo(kHangMs));
                }
                stops = StopRequests(simCam);
            }

            ASSERT_EQ(MakeChange(eChange, bin), EKR_OK);
            if (eChange != Change::SameFormat || !bExposure) {
                EXPECT_GT(StopRequests(simCam), stops) << "the change stopped the capture";
            }
            if (bTrigger)
                SoftTrigger();

            if (bExposure) {
                EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the exposure ends";
                std::vector<uint8_t> image(kImageBytes);
                EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), kImageBytes), EKR_OK) << "its image";
                if (bTrigger && bin == 1) {
                    EXPECT_TRUE(image == ExpectedRaw8(iId, LastCounter(simCam), kWidth, kHeight))
                        << "the triggered frame";
                }
                EXPECT_FALSE(ReadVideo(0)) << "a video read takes no frame";
                if (EKRStartExposure(iId, EKR_FALSE) != EKR_OK) {
                    ADD_FAILURE() << "a new exposure is refused";
                } else {
                    if (bTrigger)
                        SoftTrigger();
                    EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the new exposure ends";
                    EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), kImageBytes), EKR_OK);
                }
            } else {
                // More reads than the frames left from before the change.
                for (int k = 0; k < (bTrigger ? 1 : 3); k++)
                    EXPECT_TRUE(ReadVideo(kHangMs)) << "frame " << k << " after the change";
                EXPECT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_ERROR_VIDEO_RUNNING) << "still video";
            }
            ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK); // the video (at once when nothing runs)
        }
    }

private:
    int MakeChange(Change eChange, int bin)
    {
        switch (eChange) {
        case Change::SameFormat:
            return EKRSetROIFormat(iId, kWidth, kHeight, bin, EKR_IMG_RAW8);
        case Change::HardwareBin:
            return Toggle(EKR_HARDWARE_BIN);
        case Change::HighSpeed:
            break;
        }
        return Toggle(EKR_HIGH_SPEED_MODE);
    }
    // The control switched to its other value.
    int Toggle(EKR_CONTROL_TYPE eControl)
    {
        long value = 0;
        EKR_BOOL bAuto = EKR_FALSE;
        EXPECT_EQ(EKRGetControlValue(iId, eControl, &value, &bAuto), EKR_OK);
        return EKRSetControlValue(iId, eControl, value ? 0 : 1, EKR_FALSE);
    }
    void SoftTrigger()
    {
        EXPECT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        EXPECT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    }
    EKR_EXPOSURE_STATE ExposureState()
    {
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        EXPECT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        return eState;
    }
    // The state once the exposure no longer works.
    EKR_EXPOSURE_STATE WaitExposure()
    {
        EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
        WaitFor([&] { return (eState = ExposureState()) != EKR_EXP_WORKING; }, kHangMs);
        return eState;
    }
    bool ReadVideo(int waitMs)
    {
        std::vector<uint8_t> image(kImageBytes);
        return EKRGetVideoData(iId, image.data(), kImageBytes, waitMs) == EKR_OK;
    }

    const int iId;
    const sim::Camera& simCam;
};

using CaptureRestartTest = ModelTest;

// The table: every change that restarts capture on a camera of each trigger
// skeleton, the cameras side by side.
TEST_F(CaptureRestartTest, ARestartKeepsWhatRan)
{
    std::vector<std::pair<int, sim::Camera*>> open;
    for (const SkeletonCamera& cam : kCameras) {
        sim::Camera* pCam = PlugClass(cam.pszClass);
        ASSERT_NE(pCam, nullptr) << cam.pszClass;
        const int id = OpenPlugged(pCam);
        ASSERT_GE(id, 0) << cam.pszClass;
        open.emplace_back(id, pCam);
    }
    std::vector<std::future<void>> runs;
    for (size_t i = 0; i < open.size(); i++) {
        runs.push_back(RunWithin(0ms, "the rows of a camera", [&, i] {
            CameraRows(open[i].first, *open[i].second).Run(kCameras[i]);
        }));
    }
    for (std::future<void>& run : runs)
        AwaitWithin(run, 600s, "the rows of a camera");
}

// A single exposure whose thread has taken its image and is ending when a
// change stops it keeps that image: the change starts nothing again (no
// frame starts after it), and the exposure ends with EKR_EXP_SUCCESS and
// the frame it had. The thread's last request to the camera, the stream's
// stop, is slowed (it waits out its time-out, 0.2 s) so that the change
// finds the thread ending: the high-speed switch of a PYTHON-sensor camera,
// which stops capture before it takes the register lock that the thread's
// request holds.
TEST_F(CaptureRestartTest, AnExposureThatHadItsImageWhenTheChangeCameKeepsIt)
{
    ASSERT_GE(OpenClass("CCameraS803MM"), 0);
    SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, kFreeExposureUs);
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    // The thread has set the camera up and waits for the exposure.
    ASSERT_TRUE(WaitFor([&] { return pSim->StreamStarted(); })) << "the exposure's stream";
    const size_t stops = StopRequests(*pSim);
    pSim->SlowRequest(sim::kReqStopStream, 2000ms, 1);
    ASSERT_TRUE(WaitFor([&] { return StopRequests(*pSim) > stops; })) << "the thread ends after its image";
    const uint16_t last = LastCounter(*pSim);

    ASSERT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(kHangMs), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty()) << "the image it had";
    EXPECT_EQ(LastCounter(*pSim), last) << "no frame after the change";
    EXPECT_EQ(EKRStopExposure(iId), EKR_OK);
}

} // namespace capture_restart
