// Controls, region and format, video, single exposures and the camera calls of
// an open, initialised camera (the test camera model on a simulated camera).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ApiFixture.h"
#include "ApiRawCalls.h"
#include "CameraSlots.h"
#include "TestCamera.h"
#include "TestUtil.h"

namespace {

using namespace std::chrono_literals;

// Table position where the test camera is installed for these tests.
const int kTestPos = 121;

// The test camera, also offering RGB24 (delivered as its raw frame): enough to
// check the interface's format mapping and recorded sizes for every type.
class CFormatTestCamera : public CTestCamera {
public:
    using CTestCamera::CTestCamera;
    // The base class sees RGB24 as IMAGE_8BIT and decides on the geometry; iImageType is changed
    // to IMAGE_RGB24 after it has accepted. A refused size therefore returns false with no RGB24
    // mark set here.
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override
    {
        if (type != IMAGE_RGB24)
            return CTestCamera::SetResolution(width, height, bin, type);
        if (!CTestCamera::SetResolution(width, height, bin, IMAGE_8BIT))
            return false;
        iImageType = IMAGE_RGB24;
        return true;
    }
    // Applies the same RGB24 to 8-bit mapping as SetResolution, so that the check and the change
    // give one answer for a given region. If the two differed, a region could be accepted here and
    // then refused when it is set.
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override
    {
        return CTestCamera::ResolutionAccepted(width, height, bin, type == IMAGE_RGB24 ? IMAGE_8BIT : type);
    }
};

// Plain function with the signature ScopedCameraClass takes for the creator of a camera class;
// each call makes a new object.
CCameraBase* NewFormatTestCamera()
{
    return new CFormatTestCamera;
}

// Starts fn on another thread (without a limit: AwaitWithin waits for it) and
// returns once that thread is about to call it and has had a moment more: a
// busy machine may start a thread late, and the tests need the reader waiting.
template <typename Fn>
auto StartReader(Fn fn)
{
    std::atomic<bool> calling{false};
    // The launch policy must be async: a deferred call would not run until get, and the loop below
    // would spin forever. calling is captured by reference, which holds because the thread uses it
    // for the last time when it stores true, and this function does not return before it has seen
    // that. fn is copied, since it goes on running after this frame has gone.
    auto fut = std::async(std::launch::async, [&calling, fn] {
        calling = true;
        return fn();
    });
    while (!calling)
        std::this_thread::sleep_for(1ms);
    // The flag is set just before fn is called, so it cannot show that fn is already blocked; the
    // pause makes that likely, not certain.
    std::this_thread::sleep_for(100ms); // into its wait
    // The destructor of a future from std::async waits for its thread, so a test that returns
    // early still blocks until fn has come back.
    return fut;
}

// Each test starts with one plugged camera that is open and initialised. pCam is the simulator's
// side of it, used to silence it, make it fail or read its request log; id is the interface's
// side, used in the public calls.
class CaptureTest : public ApiTest {
protected:
    // The order matters: the enumeration binds the plugged camera to an ID, IdOf can find that ID
    // only afterwards, and the open and the initialisation need it.
    void SetUp() override
    {
        ApiTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before any camera is plugged.
        if (IsSkipped())
            return;
        // Profile is virtual and is called here rather than in the constructor, so a derived
        // fixture's override is reached and its members already exist.
        pCam = Plug(Profile());
        ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
        id = IdOf(pCam);
        ASSERT_EQ(EKROpenCamera(id), EKR_OK);
        ASSERT_EQ(EKRInitCamera(id), EKR_OK);
    }

    // The simulated camera the tests plug.
    virtual sim::CameraProfile Profile() const
    {
        // The product ID of table position 121 leads the open to the class that testClass installs
        // there.
        return TestCameraProfile(static_cast<unsigned short>(PidAt(kTestPos)));
    }

    // Reads the state through the public call. A failing call is reported with EXPECT, because the
    // ASSERT macros cannot be used in a function that returns a value; the caller then gets
    // EKR_EXP_IDLE unless the call wrote something else.
    EKR_EXPOSURE_STATE ExpStatus()
    {
        EKR_EXPOSURE_STATE e = EKR_EXP_IDLE;
        EXPECT_EQ(EKRGetExpStatus(id, &e), EKR_OK);
        return e;
    }

    // Polls the exposure state until it leaves "working" (at most 5 s).
    EKR_EXPOSURE_STATE WaitExposureEnd()
    {
        // 500 polls with 10 ms between them make the 5 s. When they run out, the call after the
        // loop still returns EKR_EXP_WORKING, so a caller that expects success or failure sees a
        // mismatch instead of a hang.
        for (int i = 0; i < 500 && ExpStatus() == EKR_EXP_WORKING; i++)
            std::this_thread::sleep_for(10ms);
        return ExpStatus();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the class is in place
    // during the enumeration, the open and the whole test.
    ScopedCameraClass testClass{kTestPos, &NewFormatTestCamera};
    sim::Camera* pCam = nullptr;
    // Stays -1 until the enumeration in SetUp has bound the camera; IdOf gives the same value for
    // a camera without an ID.
    int id = -1;
};

} // namespace

TEST_F(CaptureTest, InitSetsTheFullFrameInRaw8AndRecordsItsSize)
{
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    ASSERT_EQ(EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
    EXPECT_EQ(iWidth, CTestCamera::kMaxWidth);
    EXPECT_EQ(iHeight, CTestCamera::kMaxHeight);
    EXPECT_EQ(iBin, 1);
    EXPECT_EQ(eType, EKR_IMG_RAW8);
    // RAW8 takes one byte per pixel, so width times height is exactly one full frame.
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight);
    // Two calls pin down the recorded size without any frame: one byte less is refused as too
    // small, and the exact size passes that check and ends in "no image", as nothing is capturing
    // and the wait is 0. Later tests use the same pair.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()) - 1, 0), EKR_ERROR_SMALL_BUFFER);
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 0), EKR_ERROR_NO_IMAGE);
}

TEST_F(CaptureTest, RegionFormatsMapToTheCameraAndRecordTheirSizes)
{
    // One row per public type: the type the camera object must hold, its raw flag and the bytes
    // per pixel. RAW8 and Y8 both become IMAGE_8BIT, so bRaw is what tells them apart when the
    // format is read back.
    struct Case {
        EKR_IMG_TYPE eType;
        IMAGE_TYPE eInternal;
        bool bRaw;
        long lBytesPerPixel;
    };
    const Case aCases[] = {
        {EKR_IMG_RAW8, IMAGE_8BIT, true, 1},
        {EKR_IMG_RGB24, IMAGE_RGB24, false, 3},
        {EKR_IMG_RAW16, IMAGE_RAW16, true, 2},
        {EKR_IMG_Y8, IMAGE_8BIT, false, 1},
    };
    // Large enough for the biggest row, RGB24 with 64 * 32 * 3 = 6144 bytes.
    std::vector<unsigned char> vBuf(64 * 32 * 3);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.eType);
        ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, c.eType), EKR_OK);
        EXPECT_EQ(Object(id)->iImageType, c.eInternal);
        EXPECT_EQ(Object(id)->bRawOutput, c.bRaw);
        int iWidth, iHeight, iBin;
        EKR_IMG_TYPE eType;
        ASSERT_EQ(EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
        EXPECT_EQ(eType, c.eType);
        EXPECT_EQ(iWidth, 64);
        EXPECT_EQ(iHeight, 32);
        // For RAW16 this is 2048 pixels * 2 = 4096: 4095 bytes are too few and 4096 are enough.
        // The video and the exposure getters are held to the same recorded size.
        long lSize = 64 * 32 * c.lBytesPerPixel;
        EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), lSize - 1, 0), EKR_ERROR_SMALL_BUFFER);
        EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), lSize, 0), EKR_ERROR_NO_IMAGE);
        EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), lSize - 1), EKR_ERROR_SMALL_BUFFER);
        EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), lSize), EKR_ERROR_NO_IMAGE);
    }

    // Types outside 0..3 change nothing.
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    // The table ended with Y8, so the region has just been set to RAW8 again, which lets a wrongly
    // applied Y8 show below. The bad types come with 32x16 instead of 64x32, so a size taken over
    // from a refused call would show as well.
    for (int iBad : {4, -1, 1000})
        EXPECT_EQ(RawSetROIFormat(id, 32, 16, 1, iBad), EKR_ERROR_BAD_IMAGE_TYPE) << iBad;
    // A refused size changes nothing: the old region, recorded size and type
    // stay, RAW8 too where Y8 was asked for.
    EXPECT_EQ(EKRSetROIFormat(id, 1000, 32, 1, EKR_IMG_Y8), EKR_ERROR_BAD_SIZE);
    // The size is the current one and only the binning of 3 is refused, while the call before it
    // fails on the width of 1000.
    EXPECT_EQ(EKRSetROIFormat(id, 64, 32, 3, EKR_IMG_Y8), EKR_ERROR_BAD_SIZE);
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    ASSERT_EQ(EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
    EXPECT_EQ(iWidth, 64);
    EXPECT_EQ(iHeight, 32);
    EXPECT_EQ(iBin, 1);
    EXPECT_EQ(eType, EKR_IMG_RAW8);
    EXPECT_TRUE(Object(id)->bRawOutput) << "the raw flag as it was";
    // Had the refused 32x16 request been recorded, 512 bytes would do; 2047 being too few shows
    // that 2048 still counts.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32 - 1, 0), EKR_ERROR_SMALL_BUFFER);
}

TEST_F(CaptureTest, StartPositionIsGivenInBinnedPixels)
{
    // Binning 2 makes the two units differ; with binning 1 a missing conversion would go
    // unnoticed.
    ASSERT_EQ(EKRSetROIFormat(id, 32, 16, 2, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRSetStartPos(id, 10, 5), EKR_OK);
    // The camera object holds unbinned sensor pixels: 10 * 2 = 20 and 5 * 2 = 10. The getter
    // divides by the binning again and returns 10 and 5.
    EXPECT_EQ(Object(id)->iStartX, 20);
    EXPECT_EQ(Object(id)->iStartY, 10);
    int iX, iY;
    ASSERT_EQ(EKRGetStartPos(id, &iX, &iY), EKR_OK);
    EXPECT_EQ(iX, 10);
    EXPECT_EQ(iY, 5);
}

TEST_F(CaptureTest, VideoWritesExactlyTheImageSizeIntoALargerBuffer)
{
    const int kBytes = 64 * 32;
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
    EXPECT_EQ(EKRStartVideoCapture(id), EKR_OK); // already running: nothing changes
    // 64 guard bytes of 0xEE follow the 2048 image bytes. The call is told the full 2112, so
    // indexes 2048 to 2111 stay 0xEE only if it copies the image size and not the buffer size.
    std::vector<unsigned char> vBuf(kBytes + 64, 0xEE);
    ASSERT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 20000), EKR_OK);
    for (size_t i = kBytes; i < vBuf.size(); i++)
        ASSERT_EQ(vBuf[i], 0xEE) << i;
    _EKR_GPS_DATA gps; // this camera has no GPS: the frame is still delivered
    EXPECT_EQ(EKRGetVideoDataGPS(id, vBuf.data(), kBytes, 2000, &gps), EKR_OK);
    // Video is running and the buffer fits, so the missing GPS record is the one reason for this
    // failure.
    EXPECT_EQ(EKRGetVideoDataGPS(id, vBuf.data(), kBytes, 2000, nullptr), EKR_ERROR_FAILED);
    int iDropped = -1;
    EXPECT_EQ(EKRGetDroppedFrames(id, &iDropped), EKR_OK);
    EXPECT_GE(iDropped, 0);

    // Video and single exposures exclude each other.
    EXPECT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_ERROR_VIDEO_RUNNING);
    EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    // After a stopped video the exposure state reads as failed, not idle, so a caller cannot take
    // "failed" as proof that a single exposure was tried.
    EXPECT_EQ(ExpStatus(), EKR_EXP_FAILED); // a stopped video
    // Stopping again with no video running is no error.
    EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
}

TEST_F(CaptureTest, SingleExposureLifeCycle)
{
    const int kBytes = 64 * 32;
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_EQ(ExpStatus(), EKR_EXP_IDLE);

    // With the camera silent no frame can end the exposure, so the checks of the working state do
    // not race against the image.
    pCam->SetSilent(true);
    ASSERT_EQ(EKRStartExposure(id, EKR_TRUE), EKR_OK);
    EXPECT_EQ(ExpStatus(), EKR_EXP_WORKING);
    EXPECT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK); // starts nothing
    EXPECT_EQ(EKRStartVideoCapture(id), EKR_ERROR_EXPOSURE_RUNNING);
    // Frames flow again, so the exposure that is still working can finish with success.
    pCam->SetSilent(false);

    EXPECT_EQ(WaitExposureEnd(), EKR_EXP_SUCCESS);
    std::vector<unsigned char> vBuf(kBytes);
    EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), kBytes), EKR_OK);
    // Reading the image is what takes the state from success back to idle; without a read it would
    // stay at success.
    EXPECT_EQ(ExpStatus(), EKR_EXP_IDLE);
    EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), kBytes), EKR_ERROR_NO_IMAGE); // read once only

    _EKR_GPS_DATA gps;
    ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposureEnd(), EKR_EXP_SUCCESS);
    // The GPS variant also delivers from this camera without GPS and resets the state in the same
    // way.
    EXPECT_EQ(EKRGetDataAfterExpGPS(id, vBuf.data(), kBytes, &gps), EKR_OK);
    EXPECT_EQ(ExpStatus(), EKR_EXP_IDLE);

    // An exposure that gets no frame fails; there is nothing to read.
    pCam->SetSilent(true);
    ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
    // The exposure has to give up by itself within the 5 s of WaitExposureEnd; a longer limit
    // would come back as EKR_EXP_WORKING and fail here.
    EXPECT_EQ(WaitExposureEnd(), EKR_EXP_FAILED);
    EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), kBytes), EKR_ERROR_NO_IMAGE);
    pCam->SetSilent(false);

    // Stopping a working exposure ends it.
    pCam->SetSilent(true);
    ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
    EXPECT_EQ(EKRStopExposure(id), EKR_OK);
    // Asks only that the exposure has ended, and leaves open which of the other states follows a
    // stop.
    EXPECT_NE(ExpStatus(), EKR_EXP_WORKING);
}

TEST_F(CaptureTest, RegionChangeDuringVideoRestartsCapture)
{
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
    // Holds the largest frame at two bytes per pixel, so one buffer serves both the RAW8 and the
    // RAW16 region.
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight * 2);
    // A delivered frame proves that the stream is really running before the region changes.
    ASSERT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32, 20000), EKR_OK);

    // From here on the log holds just what the region change causes, so the stop and start
    // requests found below belong to the restart.
    pCam->ClearLog();
    ASSERT_EQ(EKRSetROIFormat(id, 128, 64, 1, EKR_IMG_RAW16), EKR_OK);
    EXPECT_TRUE(Object(id)->IsCaptureRunning());
    EXPECT_FALSE(pCam->Requests(sim::kReqStopStream).empty());
    // Frames of the new geometry arrive and are accepted.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 20000), EKR_OK);
    // Looked for after a new frame has come, when the stream must have been started again.
    EXPECT_FALSE(pCam->Requests(sim::kReqStartStream).empty());

    // A refused region keeps the video running with the old one.
    EXPECT_EQ(EKRSetROIFormat(id, 1000, 64, 1, EKR_IMG_RAW16), EKR_ERROR_BAD_SIZE);
    // The size check has to come before the running capture is touched: a bad size must not cost
    // the caller the video.
    EXPECT_TRUE(Object(id)->IsCaptureRunning());
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 20000), EKR_OK);
}

// A camera whose FPGA refuses the capture mode (the FPGA register that tells
// video from single exposures) while bRefuseCaptureMode is set.
class RefusedRestartTest : public CaptureTest {
protected:
    static constexpr uint8_t kFpgaCaptureMode = 0x45;

    // Adds a hook to the base profile that answers one vendor request itself while the flag is
    // set. It returns false for everything else, which leaves the request to the simulated camera.
    sim::CameraProfile Profile() const override
    {
        sim::CameraProfile p = CaptureTest::Profile();
        // The hook holds its own share of the flag and no pointer to the fixture, so it stays
        // valid even if the simulated camera outlives the fixture.
        std::shared_ptr<std::atomic<bool>> refuse = pRefuse;
        p.fnVendorHook = [refuse](const sim::Camera&, const uint8_t* setup, uint8_t*, sim::ControlResult* result) {
            // A USB setup packet has the request code in byte 1 and wValue in bytes 2 and 3, low
            // byte first; 0x45 0x00 gives register 0x45.
            const unsigned reg = setup[2] | (setup[3] << 8);
            if (setup[1] != sim::kReqWriteFpga || reg != kFpgaCaptureMode || !refuse->load())
                return false;
            *result = {sim::ControlResult::Stall, 0};
            return true;
        };
        return p;
    }

    // Starts as false, so the open and initialisation in SetUp pass; the test switches it later.
    // It is atomic because the hook may run on another thread than the test.
    std::shared_ptr<std::atomic<bool>> pRefuse = std::make_shared<std::atomic<bool>>(false);
};

// The new region stays set when the video cannot be started again after it;
// the call says so, and a later start delivers frames of the new region.
TEST_F(RefusedRestartTest, RegionChangeWhoseRestartIsRefusedFailsAndKeepsTheRegion)
{
    // Without this a start need not write the capture mode register, and the hook would have
    // nothing to refuse.
    Object(id)->bTellCaptureMode = true; // every start tells the FPGA the capture mode
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight * 2);
    ASSERT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32, 20000), EKR_OK);

    // Set while the video already runs, so the first start to meet the refusal is the restart
    // inside EKRSetROIFormat.
    pRefuse->store(true);
    // The general error, not EKR_ERROR_BAD_SIZE, marks that the region was taken and the restart
    // failed. A caller that gets it has to read the region back instead of assuming the old one.
    EXPECT_EQ(EKRSetROIFormat(id, 128, 64, 1, EKR_IMG_RAW16), EKR_ERROR_FAILED);
    EXPECT_FALSE(Object(id)->IsCaptureRunning());
    int w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE type = EKR_IMG_RAW8;
    ASSERT_EQ(EKRGetROIFormat(id, &w, &h, &bin, &type), EKR_OK);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(type, EKR_IMG_RAW16);
    // The recorded size is the new region's: a buffer for the old one is too small.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32, 0), EKR_ERROR_SMALL_BUFFER);
    // A plain start meets the same refusal, so the failure comes from the capture mode and not
    // from the region change.
    EXPECT_EQ(EKRStartVideoCapture(id), EKR_ERROR_FAILED);

    pRefuse->store(false);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 20000), EKR_OK);
    // Bit 1 of the capture mode register is clear for video, so the start that worked did tell the
    // FPGA the mode.
    EXPECT_EQ(pCam->FpgaValue(kFpgaCaptureMode, 1) & 0x02, 0u) << "video mode";
}

TEST_F(CaptureTest, AReaderNeverGetsMoreThanTheSizeRecordedWhenItStarted)
{
    // 32 * 16 = 512 bytes is what the reader offers, while the region grows to 128 * 64 * 2 =
    // 16384 bytes during its wait.
    const int kSmall = 32 * 16;
    ASSERT_EQ(EKRSetROIFormat(id, 32, 16, 1, EKR_IMG_RAW8), EKR_OK);
    // Keeps the reader waiting: with frames flowing it would be served before the region changes.
    pCam->SetSilent(true);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);

    // The vector is far larger than the size told to the call, so a read that copied the bigger
    // frame would land in the 0xEE bytes, where the check below finds it, and not outside the
    // memory.
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight * 2, 0xEE);
    // The reader waits under the image lock.
    auto reader = StartReader([&] { return EKRGetVideoData(id, vBuf.data(), kSmall, 30000); });
    // The region grows while the reader waits: the read takes no frame of the
    // new format, and writes nothing.
    ASSERT_EQ(EKRSetROIFormat(id, 128, 64, 1, EKR_IMG_RAW16), EKR_OK);
    // Frames can arrive from now on, and they have the new format, so the waiting read has to end
    // without taking one.
    pCam->SetSilent(false);
    AwaitWithin(reader, 60s, "EKRGetVideoData");
    EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
    // Checks from byte 512, the first one beyond what the reader offered. This is done after get,
    // when the reader can no longer write.
    for (size_t i = kSmall; i < vBuf.size(); i++)
        ASSERT_EQ(vBuf[i], 0xEE) << i;
}

TEST_F(CaptureTest, ABlockedReaderLeavesControlsFreeAndCloseWakesIt)
{
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    pCam->SetSilent(true);
    ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
    std::vector<unsigned char> vBuf(64 * 32);
    // A wait of -1 has no limit, so with a silent camera nothing but the close can end this read.
    auto reader = StartReader([&] { return EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), -1); });
    ASSERT_NE(reader.wait_for(0ms), std::future_status::ready); // still waiting

    // Runs on its own thread with a limit, so a setter stuck behind a lock of the reader shows as
    // a failure and does not hang the test.
    auto setter =
        RunWithin(60s, "EKRSetControlValue", [&] { return EKRSetControlValue(id, EKR_GAIN, 20, EKR_FALSE); });
    EXPECT_EQ(setter.get(), EKR_OK);
    long lGain = 0;
    // Starts as EKR_TRUE, so the EKR_FALSE expected below must have been written by the call.
    EKR_BOOL bAuto = EKR_TRUE;
    EXPECT_EQ(EKRGetControlValue(id, EKR_GAIN, &lGain, &bAuto), EKR_OK);
    EXPECT_EQ(lGain, 20);
    EXPECT_EQ(bAuto, EKR_FALSE);

    auto closer = RunWithin(60s, "EKRCloseCamera", [&] { return EKRCloseCamera(id); });
    EXPECT_EQ(closer.get(), EKR_OK);
    AwaitWithin(reader, 60s, "EKRGetVideoData");
    // The woken reader reports "no image", not an error about the closed camera, because it had
    // passed the ID check before the close.
    EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
    EXPECT_FALSE(IsOpen(id));
}

// Same wait as in the test above but with no video started, so the close must also wake a reader
// when there is no capture to stop.
TEST_F(CaptureTest, CloseWakesAReaderWaitingWithoutCapture)
{
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight);
    // Init left the full RAW8 frame, so this buffer passes the size check and the call really gets
    // into its wait.
    auto reader = StartReader([&] { return EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), -1); });
    auto closer = RunWithin(60s, "EKRCloseCamera", [&] { return EKRCloseCamera(id); });
    EXPECT_EQ(closer.get(), EKR_OK);
    AwaitWithin(reader, 60s, "EKRGetVideoData");
    EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
}

TEST_F(CaptureTest, ImageGettersOfAnUninitialisedCameraFailCleanly)
{
    // Records 2048 bytes, less than the full frame that an initialisation sets, so the value seen
    // after the reopen can be told from a fresh one.
    ASSERT_EQ(EKRSetROIFormat(id, 64, 32, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRCloseCamera(id), EKR_OK);
    ASSERT_EQ(EKROpenCamera(id), EKR_OK); // not initialised
    std::vector<unsigned char> vBuf(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight);
    _EKR_GPS_DATA gps;
    // The size recorded before the close still applies.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32 - 1, 0), EKR_ERROR_SMALL_BUFFER);
    // The wait of 100 must run out with "no image" even though no initialised camera can deliver a
    // frame.
    EXPECT_EQ(EKRGetVideoData(id, vBuf.data(), 64 * 32, 100), EKR_ERROR_NO_IMAGE);
    EXPECT_EQ(EKRGetVideoDataGPS(id, vBuf.data(), 64 * 32, 0, &gps), EKR_ERROR_NO_IMAGE);
    EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), 64 * 32), EKR_ERROR_NO_IMAGE);
    EXPECT_EQ(EKRGetDataAfterExpGPS(id, vBuf.data(), 64 * 32, &gps), EKR_ERROR_NO_IMAGE);
    // A single exposure that cannot start is accepted, and then shows as failed.
    EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
    ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
    EXPECT_EQ(eState, EKR_EXP_IDLE);
    // The start returns EKR_OK here, so a caller learns of the failure only through the state,
    // which moves from idle to failed.
    EXPECT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
    ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
    EXPECT_EQ(eState, EKR_EXP_FAILED);
    EXPECT_EQ(EKRGetDataAfterExp(id, vBuf.data(), 64 * 32), EKR_ERROR_NO_IMAGE);
    // Unlike the single exposure, video reports at once that it cannot start.
    EXPECT_EQ(EKRStartVideoCapture(id), EKR_ERROR_FAILED);
}

TEST_F(CaptureTest, ControlCallsReachTheCamera)
{
    int iCount = 0;
    ASSERT_EQ(EKRGetNumOfControls(id, &iCount), EKR_OK);
    ASSERT_GT(iCount, 0);
    _EKR_CONTROL_CAPS caps;
    // A fill pattern, so the control and the name compared below must come from the call and not
    // from leftover memory.
    memset(&caps, 0x5A, sizeof(caps));
    EXPECT_EQ(EKRGetControlCaps(id, -1, &caps), EKR_ERROR_BAD_CONTROL);
    // iCount is the first index past the end: the valid ones run from 0 to iCount - 1.
    EXPECT_EQ(EKRGetControlCaps(id, iCount, &caps), EKR_ERROR_BAD_CONTROL);
    ASSERT_EQ(EKRGetControlCaps(id, 0, &caps), EKR_OK);
    EXPECT_EQ(caps.eControl, EKR_GAIN);
    EXPECT_STREQ(caps.szName, "Gain");

    long lValue = 0;
    EKR_BOOL bAuto = EKR_TRUE;
    // The Raw calls are needed because C++ does not convert an int to an enum parameter by itself.
    for (int iBad : {29, 1000, -1}) {
        EXPECT_EQ(RawSetControlValue(id, iBad, 1, EKR_FALSE), EKR_ERROR_BAD_CONTROL) << iBad;
        EXPECT_EQ(RawGetControlValue(id, iBad, &lValue, &bAuto), EKR_ERROR_BAD_CONTROL) << iBad;
        // bAuto goes into the first round as EKR_TRUE, so this shows that even a refused read
        // writes EKR_FALSE to it.
        EXPECT_EQ(bAuto, EKR_FALSE);
    }
    // Only EKR_TRUE switches auto on.
    ASSERT_EQ(RawSetControlValue(id, EKR_GAIN, 30, 2), EKR_OK);
    ASSERT_EQ(EKRGetControlValue(id, EKR_GAIN, &lValue, &bAuto), EKR_OK);
    EXPECT_EQ(lValue, 30);
    EXPECT_EQ(bAuto, EKR_FALSE);
    // A missing value pointer is answered with an error, although the control itself is valid.
    EXPECT_EQ(EKRGetControlValue(id, EKR_GAIN, nullptr, &bAuto), EKR_ERROR_FAILED);

    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(id, &info), EKR_OK);
    EXPECT_EQ(info.iCameraID, id);
    EXPECT_EQ(info.iMaxWidth, CTestCamera::kMaxWidth);
    EXPECT_STREQ(info.szName, "KPL EKRTEST");
}

TEST_F(CaptureTest, ModeTriggerGuideAndIdentityCallsReachTheCamera)
{
    // Starts with a mode other than the expected one, so free run has to come from the call.
    CAM_MODE eMode = EKR_CAM_MODE_SOFT_EDGE;
    ASSERT_EQ(EKRGetCameraMode(id, &eMode), EKR_OK);
    EXPECT_EQ(eMode, EKR_CAM_MODE_FREE_RUN);
    _EKR_SUPPORTED_MODE modes;
    ASSERT_EQ(EKRGetCameraSupportMode(id, &modes), EKR_OK);
    EXPECT_EQ(modes.aeModes[0], EKR_CAM_MODE_FREE_RUN);
    for (int iBad : {7, -1, 1000})
        EXPECT_EQ(RawSetCameraMode(id, iBad), EKR_ERROR_BAD_MODE) << iBad;

    // The soft trigger is on only for EKR_TRUE.
    ASSERT_EQ(EKRSendSoftTrigger(id, EKR_TRUE), EKR_OK);
    // The soft trigger is bit 0 of this FPGA register.
    EXPECT_EQ(pCam->Fpga(sim::kFpgaSensorIf) & 1, 1);
    // The bit is 1 from the call before, so its change to 0 shows that a 2 is treated as "off" and
    // not merely ignored.
    ASSERT_EQ(RawSendSoftTrigger(id, 2), EKR_OK);
    EXPECT_EQ(pCam->Fpga(sim::kFpgaSensorIf) & 1, 0);

    // Any non-zero level is active high.
    ASSERT_EQ(RawSetTriggerOutputIOConf(id, EKR_TRIG_OUT_PIN_B, 2, 100, 0), EKR_OK);
    // Starts as EKR_FALSE; the 2 set above must come back as EKR_TRUE.
    EKR_BOOL bHigh = EKR_FALSE;
    long lDelay = -1, lDuration = -1;
    ASSERT_EQ(EKRGetTriggerOutputIOConf(id, EKR_TRIG_OUT_PIN_B, &bHigh, &lDelay, &lDuration), EKR_OK);
    EXPECT_EQ(bHigh, EKR_TRUE);
    EXPECT_EQ(lDelay, 100);
    EXPECT_EQ(lDuration, 0);
    for (int iBad : {2, -1}) {
        EXPECT_EQ(RawSetTriggerOutputIOConf(id, iBad, EKR_TRUE, 0, 0), EKR_ERROR_FAILED) << iBad;
        EXPECT_EQ(RawGetTriggerOutputIOConf(id, iBad, &bHigh, &lDelay, &lDuration), EKR_ERROR_FAILED) << iBad;
    }

    pCam->ClearLog();
    EXPECT_EQ(EKRPulseGuideOn(id, EKR_GUIDE_X_PLUS), EKR_OK);
    EXPECT_EQ(EKRPulseGuideOff(id, EKR_GUIDE_X_PLUS), EKR_OK);
    EXPECT_EQ(RawPulseGuideOn(id, 7), EKR_OK); // an unknown direction drives direction 0
    auto vOn = pCam->Requests(sim::kReqGuideOn);
    auto vOff = pCam->Requests(sim::kReqGuideOff);
    // Fatal checks, because the elements are indexed below and a shorter log would be read past
    // its end.
    ASSERT_EQ(vOn.size(), 2u);
    ASSERT_EQ(vOff.size(), 1u);
    EXPECT_EQ(vOn[0].wValue, EKR_GUIDE_X_PLUS);
    EXPECT_EQ(vOff[0].wValue, EKR_GUIDE_X_PLUS);
    EXPECT_EQ(vOn[1].wValue, EKR_GUIDE_Y_PLUS);

    _EKR_ID sn;
    ASSERT_EQ(EKRGetSerialNumber(id, &sn), EKR_OK);
    EXPECT_EQ(0, memcmp(sn.abID, pCam->Profile().aSerial.data(), 8));
    pCam->FailRequest(sim::kReqGetSerial, sim::RequestFault::Stall);
    // The first read worked and this one fails, so the number is requested from the camera on each
    // call and not kept from before.
    EXPECT_EQ(EKRGetSerialNumber(id, &sn), EKR_ERROR_FAILED);

    // Zeros, so each -1 below must have been written by the call.
    int a[4] = {0, 0, 0, 0};
    ASSERT_EQ(EKRGetGainOffset(id, &a[0], &a[1], &a[2], &a[3]), EKR_OK);
    for (int v : a)
        EXPECT_EQ(v, -1); // the test camera sets no reference values
    ASSERT_EQ(EKRGetLMHGainOffset(id, &a[0], &a[1], &a[2], &a[3]), EKR_OK);
    for (int v : a)
        EXPECT_EQ(v, -1);

    _EKR_GPS_DATA start, end;
    EXPECT_EQ(EKRGPSGetData(id, &start, &end), EKR_ERROR_GPS_UNSUPPORTED);
}

TEST_F(CaptureTest, DarkFileCodes)
{
    // An array and not a literal, because the call takes a pointer to non-const characters.
    char szMissing[] = "/nonexistent/dark.bmp";
    EXPECT_EQ(EKREnableDarkSubtract(id, szMissing), EKR_ERROR_BAD_PATH);
    EXPECT_EQ(EKREnableDarkSubtract(id, nullptr), EKR_ERROR_BAD_PATH);
    EXPECT_FALSE(Object(id)->bCutDark);
    // Switching dark subtraction off is accepted although it was never on.
    EXPECT_EQ(EKRDisableDarkSubtract(id), EKR_OK);

    // Files in the private home: one that is no bitmap, a dark of another
    // sensor size, and a good dark of the whole sensor.
    const std::string strDir = std::string(getenv("HOME")) + "/";
    const std::string strText = strDir + "not-a-dark.bmp";
    FILE* f = fopen(strText.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("no bitmap here, only some text that is longer than a bitmap header\n", f);
    fclose(f);
    // Pixels for both bitmaps; the half-width one uses the first half of them.
    std::vector<unsigned char> vDark(CTestCamera::kMaxWidth * CTestCamera::kMaxHeight, 7);
    const std::string strSmall = strDir + "small-dark.bmp";
    const std::string strGood = strDir + "dark.bmp";
    // Only the width is wrong: a valid bitmap must be refused for its size alone.
    ASSERT_TRUE(Object(id)->CreateBMP(CTestCamera::kMaxWidth / 2, CTestCamera::kMaxHeight, vDark.data(),
                                      strSmall.c_str()));
    ASSERT_TRUE(Object(id)->CreateBMP(CTestCamera::kMaxWidth, CTestCamera::kMaxHeight, vDark.data(),
                                      strGood.c_str()));
    for (const std::string& strBad : {strText, strSmall}) {
        SCOPED_TRACE(strBad);
        // The call takes a non-const char pointer, so the path is copied into a writable buffer
        // with its own terminator.
        std::vector<char> vPath(strBad.begin(), strBad.end());
        vPath.push_back('\0');
        EXPECT_EQ(EKREnableDarkSubtract(id, vPath.data()), EKR_ERROR_BAD_FILE_FORMAT);
        EXPECT_FALSE(Object(id)->bCutDark);
    }
    std::vector<char> vGood(strGood.begin(), strGood.end());
    vGood.push_back('\0');
    EXPECT_EQ(EKREnableDarkSubtract(id, vGood.data()), EKR_OK);
    EXPECT_TRUE(Object(id)->bCutDark);
    // The accepted path is kept in the camera object, and subtraction is on only after the file
    // was read and found to fit.
    EXPECT_STREQ(Object(id)->szBMPPath, strGood.c_str());
    EXPECT_EQ(EKRDisableDarkSubtract(id), EKR_OK);
    EXPECT_FALSE(Object(id)->bCutDark);
}

TEST_F(CaptureTest, DebugLogSwitchAndPath)
{
    EKR_BOOL bOn = EKR_TRUE;
    ASSERT_EQ(EKREnableDebugLog(id, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRGetDebugLogIsEnabled(id, &bOn), EKR_OK);
    EXPECT_EQ(bOn, EKR_TRUE);
    // The log is on at this point, so reading EKR_FALSE afterwards shows that a 2 switches it off.
    ASSERT_EQ(RawEnableDebugLog(id, 2), EKR_OK); // only EKR_TRUE switches it on
    ASSERT_EQ(EKRGetDebugLogIsEnabled(id, &bOn), EKR_OK);
    EXPECT_EQ(bOn, EKR_FALSE);

    char szPath[256];
    // Leaves no zero byte in the buffer, so the call must write the terminator itself for the
    // string comparison below to hold.
    memset(szPath, 'x', sizeof(szPath));
    ASSERT_EQ(EKRGetDebugLogPath(id, szPath), EKR_OK);
    // HOME is the private home that ApiEnvironment set, so the expected path follows from the
    // environment of this run.
    std::string strExpected = std::string(getenv("HOME")) + "/.KPL/ekrcamerasdk/ekrcamerasdk.log";
    EXPECT_EQ(std::string(szPath), strExpected);
}
