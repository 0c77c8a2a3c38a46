// What a change that restarts capture keeps: the capture that ran. A video
// goes on as video; a single exposure stopped for the change starts again as
// a single exposure and ends with its image (EKRGetDataAfterExp), never as
// video; a single exposure that had its image when the change came keeps it.
// The region set in the same format, which goes on with a single exposure
// without stopping it, leaves the exposure able to end too. A change of
// format (size, image type, bin) takes a single exposure again in the new
// format, whether its image had come or not: EKR_EXP_SUCCESS is always
// followed by an image of the current format. One camera of each skeleton,
// in free run and, where it has them, in a soft trigger mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <string>
#include <utility>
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
constexpr int kHangMs = 60000;

// The changes that stop capture and start it again: the region set again
// with its own values (it pauses video, and goes on with a single exposure),
// the hardware bin switched at bin 2, the high-speed read-out switched; and
// the changes of format: another size, RAW16 in place of RAW8, bin 2 in
// place of bin 1 (the same output size, a sensor area twice as wide and
// high).
enum class Change { SameFormat, HardwareBin, HighSpeed, NewSize, NewType, NewBin };

const char* NameOf(Change eChange)
{
    switch (eChange) {
    case Change::SameFormat:
        return "same format";
    case Change::HardwareBin:
        return "hardware bin";
    case Change::HighSpeed:
        return "high speed";
    case Change::NewSize:
        return "another size";
    case Change::NewType:
        return "RAW16";
    case Change::NewBin:
        break;
    }
    return "bin 2";
}

bool ChangesFormat(Change eChange)
{
    return eChange == Change::NewSize || eChange == Change::NewType || eChange == Change::NewBin;
}

// The format a row ends in.
struct Format {
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    long Bytes() const { return static_cast<long>(iWidth) * iHeight * (eType == EKR_IMG_RAW16 ? 2 : 1); }
};

constexpr Format kNewSize{256, 192, 1, EKR_IMG_RAW8};

// A camera of each skeleton and the changes that restart its capture.
struct SkeletonCamera {
    const char* pszClass;
    std::vector<Change> vChanges;
    // The camera refuses a width off its alignment (641); the synchronous
    // USB 2.0 cameras take any size within the sensor.
    bool bAlignsWidth = true;
};

const std::vector<Change> kFormatChanges = {Change::NewSize, Change::NewType, Change::NewBin};

const SkeletonCamera kCameras[] = {
    {"CCameraS807MC_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed, Change::NewSize, Change::NewType,
                           Change::NewBin}},                                                  // frame buffer
    {"CCameraS853MM_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed, Change::NewSize, Change::NewType,
                           Change::NewBin}},                                                  // camera registers
    {"CCameraS843MM", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed, Change::NewSize, Change::NewType,
                       Change::NewBin}},                                                      // large sensor
    {"CCameraS824MM_Pro", {Change::SameFormat, Change::HardwareBin, Change::HighSpeed, Change::NewSize,
                           Change::NewType, Change::NewBin}},                                 // standby
    {"CCameraS823MM_Pro", {Change::SameFormat, Change::HighSpeed, Change::NewSize, Change::NewType,
                           Change::NewBin}},                                                  // small sensor
    {"CCameraS833MM", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}}, // analog front end
    {"CCameraS819MC", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}}, // older FPGA
    {"CCameraS803MM", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}}, // PYTHON sensor
    {"CCameraS815MC_Pro", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}}, // byte registers
    {"CCameraS818MM_Mini", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}}, // direct registers
    {"CCameraS856MM", {Change::SameFormat, Change::NewSize, Change::NewType, Change::NewBin}, false}, // synchronous USB 2.0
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
    CameraRows(int id, sim::Camera& sim) : iId(id), simCam(sim) {}

    // Each change x {free run, soft edge trigger} x {video, single
    // exposure}, and for a single exposure that the set of the region or a
    // change of format meets, x {before its image, after it}. The change
    // stops the capture (but the region set in the same format, which goes
    // on with a single exposure, and leaves its image) and returns EKR_OK;
    // in the trigger mode one soft trigger follows once it has returned. A
    // video goes on: frames keep coming and a single exposure is refused. A
    // single exposure ends with EKR_EXP_SUCCESS and its image in the format
    // the change left (a change of format takes it again: a frame starts
    // after the change, and in the trigger mode at bin 1 in RAW8 the image
    // is that frame), which no video read takes, and a new single exposure
    // starts and ends afterwards.
    void Run(const SkeletonCamera& cam)
    {
        _EKR_CAMERA_INFO info{};
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        for (Change eChange : cam.vChanges)
        for (bool bTrigger : {false, true})
        for (bool bExposure : {false, true})
        for (bool bAfterImage : {false, true}) {
            if (bTrigger && info.bTriggerCapable != EKR_TRUE)
                continue;
            if (bAfterImage && (!bExposure || !(eChange == Change::SameFormat || ChangesFormat(eChange))))
                continue;
            if (!Offers(info, eChange))
                continue;
            SCOPED_TRACE(std::string(cam.pszClass) + ": " + NameOf(eChange) +
                         (bTrigger ? ", soft trigger" : ", free run") +
                         (bExposure ? bAfterImage ? ", single exposure, after its image" : ", single exposure"
                                    : ", video"));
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
                if (bAfterImage) {
                    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                    if (bTrigger)
                        SoftTrigger();
                    ASSERT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the image came before the change";
                    stops = StopRequests(simCam);
                } else {
                    bool working = false;
                    for (int attempt = 0; attempt < 5 && !working; attempt++) {
                        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                        stops = StopRequests(simCam);
                        working = ExposureState() == EKR_EXP_WORKING;
                        if (!working)
                            WaitExposure();
                    }
                    ASSERT_TRUE(working) << "the change comes during the exposure";
                }
            } else {
                ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                if (!bTrigger) {
                    ASSERT_TRUE(ReadVideo(kHangMs, kImageBytes));
                }
                stops = StopRequests(simCam);
            }

            const uint16_t lastBefore = LastCounter(simCam);
            const Format format = MakeChange(eChange, bin);
            if (::testing::Test::HasFailure())
                return;
            if (!(eChange == Change::SameFormat && bExposure) && !bAfterImage) {
                EXPECT_GT(StopRequests(simCam), stops) << "the change stopped the capture";
            }
            if (bTrigger && !(bAfterImage && eChange == Change::SameFormat))
                SoftTrigger();

            if (bExposure) {
                EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the exposure ends";
                if (ChangesFormat(eChange)) {
                    EXPECT_NE(LastCounter(simCam), lastBefore) << "the exposure was taken again after the change";
                } else if (bAfterImage) {
                    EXPECT_EQ(LastCounter(simCam), lastBefore) << "the image it had, no new frame";
                }
                std::vector<uint8_t> image(format.Bytes());
                EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), format.Bytes()), EKR_OK)
                    << "its image, in the format set";
                if (bTrigger && format.iBin == 1 && format.eType == EKR_IMG_RAW8) {
                    EXPECT_TRUE(image == ExpectedRaw8(iId, LastCounter(simCam), format.iWidth, format.iHeight))
                        << "the triggered frame";
                }
                EXPECT_FALSE(ReadVideo(0, format.Bytes())) << "a video read takes no frame";
                if (EKRStartExposure(iId, EKR_FALSE) != EKR_OK) {
                    ADD_FAILURE() << "a new exposure is refused";
                } else {
                    if (bTrigger)
                        SoftTrigger();
                    EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the new exposure ends";
                    EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), format.Bytes()), EKR_OK);
                }
            } else {
                // More reads than the frames left from before the change.
                for (int k = 0; k < (bTrigger ? 1 : 3); k++)
                    EXPECT_TRUE(ReadVideo(kHangMs, format.Bytes())) << "frame " << k << " after the change";
                EXPECT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_ERROR_VIDEO_RUNNING) << "still video";
            }
            ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK); // the video (at once when nothing runs)
        }
        for (bool bTrigger : {false, true}) {
            if (bTrigger && info.bTriggerCapable != EKR_TRUE)
                continue;
            SCOPED_TRACE(std::string(cam.pszClass) + ": another size, a stop inside it" +
                         (bTrigger ? ", soft trigger" : ", free run") + ", single exposure, after its image");
            StopInsideTheChange(bTrigger);
            if (::testing::Test::HasFailure())
                return;
        }
    }

    // Refused sets of the region during a video, during a single exposure
    // and after its image (free run, 320 x 240 RAW8 at bin 1).
    void RunRefusedSets(const SkeletonCamera& cam)
    {
        ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_FREE_RUN), EKR_OK);
        ASSERT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        for (int capture = 0; capture < 3; capture++) {
            const bool bExposure = capture > 0, bAfterImage = capture == 2;
            SCOPED_TRACE(std::string(cam.pszClass) + ": refused sets, " +
                         (bExposure ? bAfterImage ? "single exposure, after its image" : "single exposure" : "video"));
            ASSERT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, bExposure ? kFreeExposureUs : kVideoExposureUs,
                                         EKR_FALSE),
                      EKR_OK);
            size_t starts = 0, stops = 0;
            if (!bExposure) {
                ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                ASSERT_TRUE(ReadVideo(kHangMs, kImageBytes));
                starts = StartRequests();
                stops = StopRequests(simCam);
                RefusedSets(cam);
            } else if (bAfterImage) {
                ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                ASSERT_EQ(WaitExposure(), EKR_EXP_SUCCESS);
                starts = StartRequests();
                RefusedSets(cam);
            } else {
                // The sets come while the exposure works (tried again, up to
                // five times, where a busy machine held this thread up until
                // it had ended).
                bool during = false;
                for (int attempt = 0; attempt < 5 && !during; attempt++) {
                    const size_t before = StartRequests();
                    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                    ASSERT_TRUE(WaitFor([&] { return StartRequests() > before; }, kHangMs)) << "its stream";
                    starts = StartRequests();
                    RefusedSets(cam);
                    during = ExposureState() == EKR_EXP_WORKING;
                    if (!during)
                        WaitExposure();
                }
                ASSERT_TRUE(during) << "the sets came during the exposure";
            }
            if (::testing::Test::HasFailure())
                return;
            if (bExposure) {
                EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the exposure ends";
                EXPECT_EQ(StartRequests(), starts) << "the exposure was not taken again";
                std::vector<uint8_t> image(kImageBytes);
                EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), kImageBytes), EKR_OK) << "its image";
            } else {
                for (int k = 0; k < 3; k++)
                    EXPECT_TRUE(ReadVideo(kHangMs, kImageBytes)) << "frame " << k << " after the sets";
                EXPECT_EQ(StartRequests(), starts) << "the video did not start again";
                EXPECT_EQ(StopRequests(simCam), stops) << "the video was not stopped";
                EXPECT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_ERROR_VIDEO_RUNNING) << "still video";
                ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            }
        }
    }

    // The request code of the first register write of a change of the region
    // to kNewSize, made without capture (and the region set back): the
    // change's own writes, which no other thread of the camera makes.
    uint8_t FirstWriteOfTheChange()
    {
        const size_t before = simCam.Requests().size();
        EXPECT_EQ(EKRSetROIFormat(iId, kNewSize.iWidth, kNewSize.iHeight, kNewSize.iBin, kNewSize.eType), EKR_OK);
        const std::vector<sim::RequestRecord> log = simCam.Requests();
        EXPECT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        for (size_t i = before; i < log.size(); i++) {
            switch (log[i].bRequest) {
            case sim::kReqWriteFpga:
            case sim::kReqWriteReg16:
            case sim::kReqWriteReg8:
            case sim::kReqSetXferCount:
            case sim::kReqOutput8Bit:
            case sim::kReqOutput16Bit:
                return log[i].bRequest;
            default:
                break;
            }
        }
        ADD_FAILURE() << "the change writes no register";
        return 0;
    }
    // Whether a request of this code is held now.
    bool Holding(uint8_t code) const
    {
        for (const sim::HeldRecord& r : simCam.Held())
            if (r.iRequest == code && r.tLetGo == sim::TimePoint{})
                return true;
        return false;
    }

private:
    // The refused sets, each answering EKR_ERROR_BAD_SIZE and leaving the
    // format (RAW8 too, though the last asks for Y8) as it was.
    void RefusedSets(const SkeletonCamera& cam)
    {
        struct Refused {
            const char* pszWhat;
            int iWidth, iHeight, iBin;
            EKR_IMG_TYPE eType;
        };
        const Refused kRefused[] = {
            {"beyond the sensor", INT_MAX, INT_MAX, 1, EKR_IMG_RAW8},
            {"bin 99", kWidth, kHeight, 99, EKR_IMG_RAW8},
            {"width 641", 641, kHeight, 1, EKR_IMG_Y8},
        };
        for (const Refused& r : kRefused) {
            if (r.iWidth == 641 && !cam.bAlignsWidth)
                continue;
            EXPECT_EQ(EKRSetROIFormat(iId, r.iWidth, r.iHeight, r.iBin, r.eType), EKR_ERROR_BAD_SIZE) << r.pszWhat;
        }
        int w = 0, h = 0, bin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_Y8;
        EXPECT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &eType), EKR_OK);
        EXPECT_EQ(std::vector<int>({w, h, bin, eType}), std::vector<int>({kWidth, kHeight, 1, EKR_IMG_RAW8}))
            << "the format as it was";
    }
    size_t StartRequests() const { return simCam.Requests(sim::kReqStartStream).size(); }
    // A stop that lands inside a change of format that is to take a single
    // exposure again (its image had come, unread): the change is held at its
    // first register write, after it has paused the exposure and before it
    // could start it again, and the stop is made and returns meanwhile. The
    // change is made and answers EKR_OK, nothing is taken again, and the
    // state says what a read of the new format gets: EKR_EXP_FAILED, no
    // image (the image that came is of the old format).
    void StopInsideTheChange(bool bTrigger)
    {
        ASSERT_EQ(EKRSetCameraMode(iId, bTrigger ? EKR_CAM_MODE_SOFT_EDGE : EKR_CAM_MODE_FREE_RUN), EKR_OK);
        ASSERT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        ASSERT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, bTrigger ? kTriggerExposureUs : kVideoExposureUs, EKR_FALSE),
                  EKR_OK);
        const uint8_t code = FirstWriteOfTheChange();
        if (::testing::Test::HasFailure())
            return;
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        if (bTrigger)
            SoftTrigger();
        ASSERT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the image came before the change";
        const uint16_t lastBefore = LastCounter(simCam);

        simCam.HoldRequests(code);
        std::future<int> change = RunWithin(0ms, "the change", [&] {
            return EKRSetROIFormat(iId, kNewSize.iWidth, kNewSize.iHeight, kNewSize.iBin, kNewSize.eType);
        });
        const bool held = WaitFor([&] { return Holding(code); }, kHangMs);
        std::future<int> stop = RunWithin(held ? std::chrono::milliseconds(kHangMs) : 0ms, "the stop",
                                          [&] { return EKRStopExposure(iId); });
        simCam.LetHeldGo();
        AwaitWithin(change, std::chrono::milliseconds(kHangMs), "the change");
        AwaitWithin(stop, std::chrono::milliseconds(kHangMs), "the stop");
        ASSERT_TRUE(held) << "the change came to its first register write";
        EXPECT_EQ(stop.get(), EKR_OK);
        EXPECT_EQ(change.get(), EKR_OK) << "the change is made";

        EXPECT_EQ(ExposureState(), EKR_EXP_FAILED) << "the exposure to be taken again was stopped";
        std::vector<uint8_t> image(kNewSize.Bytes());
        EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), kNewSize.Bytes()), EKR_ERROR_NO_IMAGE)
            << "no image of the new format";
        EXPECT_EQ(LastCounter(simCam), lastBefore) << "nothing was taken again";
        int w = 0, h = 0, bin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_Y8;
        EXPECT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &eType), EKR_OK);
        EXPECT_EQ(std::vector<int>({w, h, bin}), std::vector<int>({kNewSize.iWidth, kNewSize.iHeight, kNewSize.iBin}));
        // A new exposure takes an image of the new format.
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        if (bTrigger)
            SoftTrigger();
        EXPECT_EQ(WaitExposure(), EKR_EXP_SUCCESS) << "the new exposure ends";
        EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), kNewSize.Bytes()), EKR_OK);
    }
    // Whether the camera offers what the change asks for: RAW16, bin 2.
    static bool Offers(const _EKR_CAMERA_INFO& info, Change eChange)
    {
        if (eChange == Change::NewType)
            return std::find(std::begin(info.aiImageTypes), std::end(info.aiImageTypes),
                             EKR_IMG_RAW16) != std::end(info.aiImageTypes);
        if (eChange == Change::NewBin || eChange == Change::HardwareBin)
            return std::find(std::begin(info.aiBins), std::end(info.aiBins), 2) !=
                   std::end(info.aiBins);
        return true;
    }
    // Makes the change (failing the test when it is refused); the format
    // the camera is left in.
    Format MakeChange(Change eChange, int bin)
    {
        Format format{kWidth, kHeight, bin, EKR_IMG_RAW8};
        switch (eChange) {
        case Change::SameFormat:
            break;
        case Change::HardwareBin:
            EXPECT_EQ(Toggle(EKR_HARDWARE_BIN), EKR_OK);
            return format;
        case Change::HighSpeed:
            EXPECT_EQ(Toggle(EKR_HIGH_SPEED_MODE), EKR_OK);
            return format;
        case Change::NewSize:
            format = kNewSize;
            break;
        case Change::NewType:
            format.eType = EKR_IMG_RAW16;
            break;
        case Change::NewBin:
            format.iBin = 2;
            break;
        }
        EXPECT_EQ(EKRSetROIFormat(iId, format.iWidth, format.iHeight, format.iBin, format.eType), EKR_OK);
        return format;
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
    bool ReadVideo(int waitMs, long bytes)
    {
        std::vector<uint8_t> image(bytes);
        return EKRGetVideoData(iId, image.data(), bytes, waitMs) == EKR_OK;
    }

    const int iId;
    sim::Camera& simCam;
};

class CaptureRestartTest : public ModelTest {
protected:
    // Opens a camera of each skeleton and runs rows(CameraRows, its entry)
    // for each, the cameras side by side (CamerasAtOnce of them at a time).
    template <class Rows>
    void OnEachCamera(Rows rows)
    {
        std::vector<std::pair<int, sim::Camera*>> open;
        for (const SkeletonCamera& cam : kCameras) {
            sim::Camera* pCam = PlugClass(cam.pszClass);
            ASSERT_NE(pCam, nullptr) << cam.pszClass;
            const int id = OpenPlugged(pCam);
            ASSERT_GE(id, 0) << cam.pszClass;
            open.emplace_back(id, pCam);
        }
        const size_t atOnce = CamerasAtOnce(open.size());
        for (size_t first = 0; first < open.size(); first += atOnce) {
            std::vector<std::future<void>> runs;
            for (size_t i = first; i < std::min(first + atOnce, open.size()); i++) {
                runs.push_back(RunWithin(0ms, "the rows of a camera", [&, i] {
                    CameraRows camRows(open[i].first, *open[i].second);
                    rows(camRows, kCameras[i]);
                }));
            }
            for (std::future<void>& run : runs)
                AwaitWithin(run, 600s, "the rows of a camera");
        }
    }
};

// The table: every change that restarts capture on a camera of each
// skeleton.
TEST_F(CaptureRestartTest, ARestartKeepsWhatRan)
{
    OnEachCamera([](CameraRows& rows, const SkeletonCamera& cam) { rows.Run(cam); });
}

// A refused EKRSetROIFormat changes nothing: a size beyond the sensor, a bin
// the camera does not list, a width off its alignment (each answers
// EKR_ERROR_BAD_SIZE, the last with the other 8-bit type asked for) leave a
// video running without a restart and a single exposure under way, or its
// unread image, as they were, and the format as it was.
TEST_F(CaptureRestartTest, ARefusedFormatChangesNothing)
{
    OnEachCamera([](CameraRows& rows, const SkeletonCamera& cam) { rows.RunRefusedSets(cam); });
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

// A refused EKR_HARDWARE_BIN set changes nothing either: at bin 2 a region
// 324 pixels wide, which the sensor's binning does not take (its output
// width in whole eights), refuses the switch (EKR_ERROR_FAILED) during a
// video and during a single exposure without stopping either: the video
// goes on without a restart, the exposure ends with its image, and the
// control stays off.
TEST_F(CaptureRestartTest, ARefusedHardwareBinChangesNothing)
{
    ASSERT_GE(OpenClass("CCameraS807MC_Pro"), 0);
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(324, kHeight, 2, EKR_IMG_RAW8);
    const long bytes = 324L * kHeight;
    for (bool bExposure : {false, true}) {
        SCOPED_TRACE(bExposure ? "single exposure" : "video");
        SetControl(EKR_EXPOSURE, bExposure ? kFreeExposureUs : kVideoExposureUs);
        const size_t before = pSim->Requests(sim::kReqStartStream).size();
        ASSERT_EQ(bExposure ? EKRStartExposure(iId, EKR_FALSE) : EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return pSim->Requests(sim::kReqStartStream).size() > before; })) << "its stream";
        const size_t starts = pSim->Requests(sim::kReqStartStream).size(), stops = StopRequests(*pSim);
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(EKR_HARDWARE_BIN), 0);
        if (bExposure) {
            EXPECT_EQ(WaitExposure(kHangMs), EKR_EXP_SUCCESS);
            std::vector<uint8_t> image(bytes);
            EXPECT_EQ(EKRGetDataAfterExp(iId, image.data(), bytes), EKR_OK) << "its image";
        } else {
            for (int k = 0; k < 3; k++)
                EXPECT_FALSE(ReadVideo().empty()) << "frame " << k << " after the set";
            EXPECT_EQ(StopRequests(*pSim), stops) << "the video was not stopped";
            ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        }
        EXPECT_EQ(pSim->Requests(sim::kReqStartStream).size(), starts) << "nothing started again";
    }
}

// A stop that ends the trigger capture a change of format started again
// before it is ready for a trigger (its set-up's USB reset held) holds as
// one that comes before the restart: the change is made and answers
// EKR_OK, the capture stays stopped, and a single exposure the change was
// taking again has failed.
TEST_F(CaptureRestartTest, AStopDuringTheRestartedTriggerSetUpLeavesTheChangeMade)
{
    ASSERT_GE(OpenClass("CCameraS807MC_Pro"), 0);
    for (bool bExposure : {false, true}) {
        SCOPED_TRACE(bExposure ? "single exposure" : "video");
        ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, kTriggerExposureUs);
        ASSERT_EQ(bExposure ? EKRStartExposure(iId, EKR_FALSE) : EKRStartVideoCapture(iId), EKR_OK);
        const size_t held = pSim->Held().size();
        pSim->HoldNextReset();
        std::future<int> change, stop;
        {
            LiveLog log(true);
            change = RunWithin(0ms, "the change", [&] {
                return EKRSetROIFormat(iId, kNewSize.iWidth, kNewSize.iHeight, kNewSize.iBin, kNewSize.eType);
            });
            const bool reset = WaitFor([&] { return pSim->Held().size() > held; });
            EXPECT_TRUE(reset) << "the restarted trigger capture resets the camera";
            // By value: the block, and with it the flag, may end before
            // the stop's thread runs.
            stop = RunWithin(0ms, "the stop", [&, reset] {
                return reset ? (bExposure ? EKRStopExposure(iId) : EKRStopVideoCapture(iId)) : EKR_ERROR_FAILED;
            });
            if (reset) {
                EXPECT_TRUE(log.WaitFor("the capture threads are told to stop"));
            }
            pSim->LetHeldGo();
        }
        AwaitWithin(change, std::chrono::milliseconds(kHangMs), "the change");
        AwaitWithin(stop, std::chrono::milliseconds(kHangMs), "the stop");
        EXPECT_EQ(change.get(), EKR_OK) << "the change is made";
        EXPECT_EQ(stop.get(), EKR_OK);
        int w = 0, h = 0, bin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_Y8;
        EXPECT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &eType), EKR_OK);
        EXPECT_EQ(std::vector<int>({w, h, bin}), std::vector<int>({kNewSize.iWidth, kNewSize.iHeight, kNewSize.iBin}));
        if (bExposure) {
            EXPECT_EQ(WaitExposure(kHangMs), EKR_EXP_FAILED) << "the exposure taken again was stopped";
        } else {
            EXPECT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK) << "no video runs";
            EXPECT_EQ(EKRStopExposure(iId), EKR_OK);
        }
    }
}

} // namespace capture_restart
