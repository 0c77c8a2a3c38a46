// Exposures through the plug-in: the region the camera gets for the host's
// subframe, single exposures with their time-out and restarts, video mode,
// and the read-out of the subframe.
#include "X2Host.h"

#include <chrono>
#include <cstring>
#include <thread>

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace exposure_test_file {

namespace {

const enumCameraIndex kCam = CI_PLUGIN;
const enumWhichCCD kCcd = CCD_IMAGER;

// Polls the driver until it reports the exposure complete; false when it
// did not within the time (a hang guard).
bool WaitComplete(CameraDriverInterface* p, int timeoutMs = 60000)
{
    bool bComplete = false;
    WaitFor(
        [&] {
            EXPECT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
            return bComplete;
        },
        timeoutMs);
    return bComplete;
}

void SetSubframe(CameraDriverInterface* p, int bin, int left, int top, int width, int height)
{
    int w = 0, h = 0, third = 0;
    EXPECT_EQ(0, p->CCGetChipSize(kCam, kCcd, bin, bin, false, w, h, third));
    auto* pSub = Query<SubframeInterface>(p, SubframeInterface_Name);
    ASSERT_TRUE(pSub);
    EXPECT_EQ(0, pSub->CCSetBinnedSubFrame3(kCam, kCcd, left, top, width, height));
}

// Ends the exposure; the read-out then finds no image.
void ExpectNoImage(CameraDriverInterface* p)
{
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    std::vector<uint8_t> v(256 * 128 * 2);
    EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, 256, 128, 512, v.data()));
}

int StartMode(CameraDriverInterface* p, double seconds, int mode)
{
    auto* pExt = Query<CameraDependentSettingInterface>(p, CameraDependentSettingInterface_Name);
    EXPECT_TRUE(pExt);
    return pExt ? pExt->CCStartExposureAdditionalArgInterface(kCam, kCcd, seconds, PT_LIGHT, 0, false, mode) : -1;
}

// Whether the bytes are consecutive bytes of the simulator's pixel pattern
// (one frame), leaving out the four bytes at each end of the frame, which
// carry its markers; *pCounter gets the frame counter modulo 256.
::testing::AssertionResult IsPattern(const std::vector<uint8_t>& v, size_t szFrameBytes, int* pCounter = nullptr)
{
    for (int c = 0; c < 256; c++) {
        if (v.size() < 8 || sim::PatternByte(static_cast<uint16_t>(c), 4) != v[4])
            continue;
        size_t szBad = 0;
        for (size_t i = 4; i < v.size() && i + 4 < szFrameBytes; i++)
            szBad += v[i] != sim::PatternByte(static_cast<uint16_t>(c), i);
        if (szBad)
            return ::testing::AssertionFailure() << szBad << " bytes differ from the pattern of counter " << c;
        if (pCounter)
            *pCounter = c;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no frame counter matches";
}

} // namespace

// The region the camera is sent for the host's subframe (807: 3840 x 2160).
TEST_F(X2Test, PrepareExposureRounding)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const struct {
        const char* pszCase;
        long lHardwareBin;
        int iBin, iLeft, iTop, iWidth, iHeight;
        const char* pszSent; // the region line of the library's log
    } cases[] = {
        {"narrow", 0, 1, 0, 0, 100, 100, "width:128, height:128, bin:1"},
        {"narrow off the grid", 0, 1, 2, 1, 100, 100, "width:132, height:130, bin:1"},
        {"hardware bin", 1, 2, 6, 3, 1001, 601, "width:1016, height:604, bin:2"},
        {"software bin", 0, 1, 6, 3, 1001, 601, "width:1008, height:604, bin:1"},
        {"too wide", 0, 1, 0, 0, 5000, 2000, "width:3840, height:2000, bin:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, c.lHardwareBin, EKR_FALSE));
        SetSubframe(p, c.iBin, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        LogTail log(id);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
        EXPECT_EQ(1, log.Count(c.pszSent)) << log.Text();
        EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    }
    // 132 columns are refused: the camera keeps its region.
    ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, 0, EKR_FALSE));
    SetSubframe(p, 1, 0, 0, 200, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    SetSubframe(p, 1, 2, 0, 100, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    EXPECT_EQ(RoiOf(id).iWidth, 200);
    EXPECT_EQ(RoiOf(id).iHeight, 200);

    // The same subframe again sends neither region nor start position.
    SetSubframe(p, 1, 8, 4, 256, 128);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    LogTail log(id);
    SetSubframe(p, 1, 8, 4, 256, 128);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    EXPECT_EQ(0, log.Count("set camera ID")) << log.Text();
}

// The whole host sequence delivers the simulator's pixels of the subframe:
// RAW16 as they are, RAW8 widened to 16-bit values.
TEST_F(X2Test, HostSequenceDeliversTheSubframe)
{
    for (EKR_IMG_TYPE eType : {EKR_IMG_RAW16, EKR_IMG_RAW8}) {
        SCOPED_TRACE(eType == EKR_IMG_RAW16 ? "RAW16" : "RAW8");
        pBus.reset();
        pBus = std::make_unique<sim::Bus>();
        WriteSettings(SectionXml("KPL_EKR807MC_Pro", ValueXml("ImageType", 4, nullptr, HexInt(eType))));
        ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
        int id = -1;
        CameraDriverInterface* p = LinkedDriver(&id);
        const int W = 256, H = 64;
        SetSubframe(p, 1, 64, 32, W, H);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.0005, PT_LIGHT, 0, false));
        EXPECT_EQ(500, [&] {
            long l = 0;
            EKR_BOOL b;
            PlugIn().GetControlValue(id, EKR_EXPOSURE, &l, &b);
            return l;
        }());
        ASSERT_TRUE(WaitComplete(p));
        ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));

        std::vector<uint8_t> vHost(W * 2 * H + 64, 0xAA);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        EXPECT_TRUE(std::all_of(vHost.end() - 64, vHost.end(), [](uint8_t b) { return b == 0xAA; }));
        vHost.resize(W * 2 * H);
        if (eType == EKR_IMG_RAW16) {
            EXPECT_TRUE(IsPattern(vHost, vHost.size()));
        } else {
            std::vector<uint8_t> vLow;
            for (size_t i = 0; i < vHost.size(); i += 2) {
                vLow.push_back(vHost[i]);
                EXPECT_EQ(vHost[i + 1], 0) << "pixel " << i / 2;
            }
            EXPECT_TRUE(IsPattern(vLow, vLow.size()));
        }
        // One image, one read-out.
        EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        EXPECT_EQ(0, p->CCDisconnect(false));
        EXPECT_EQ(215, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        pHost->Delete(p);
    }
}

TEST_F(X2Test, StartRefusesUnlinkedAndBadPictureTypes)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    CameraDriverInterface* p = pHost->NewDriver();
    EXPECT_EQ(215, p->CCStartExposure(kCam, kCcd, 0.01, PT_LIGHT, 0, false));
    bool bComplete = false;
    EXPECT_EQ(215, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
    EXPECT_EQ(215, p->CCEndExposure(kCam, kCcd, false, false));
    ASSERT_EQ(0, Link(p));
    for (int t : {0, 6, -1})
        EXPECT_EQ(206, p->CCStartExposure(kCam, kCcd, 0.01, static_cast<enumPictureType>(t), 0, false)) << t;
    EXPECT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.01, PT_FLAT, 0, false));
}

// Without an end from the camera the exposure is called complete after 10 s,
// or three times its length when that is longer, on the host's clock.
TEST_F(X2Test, WatchdogEndsExposuresOnTheHostClock)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    pCam->SetSilent(true);
    const struct {
        double dSeconds;
        int iBeforeMs, iAfterMs;
    } cases[] = {{2.0, 9000, 10500}, {60.0, 170000, 181000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dSeconds);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, c.dSeconds, PT_LIGHT, 0, false));
        bool bComplete = true;
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_FALSE(bComplete);
        pHost->clock->Advance(c.iBeforeMs);
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_FALSE(bComplete);
        pHost->clock->Advance(c.iAfterMs - c.iBeforeMs);
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_TRUE(bComplete);
        ExpectNoImage(p);
    }
}

// A failing exposure is restarted three times, then complete without image.
TEST_F(X2Test, FailingExposureIsRestartedThreeTimes)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    SetSubframe(p, 1, 0, 0, 256, 64);
    pCam->SetSilent(true);
    LogTail log(id);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.01, PT_LIGHT, 0, false));
    ASSERT_TRUE(WaitComplete(p));
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(1, log.Count("snap image failed, Retry " + std::to_string(i) + "!")) << i;
    EXPECT_EQ(0, log.Count("Retry 4"));
    ExpectNoImage(p);
}

// High Speed Mode: each read-out takes the next frame of the stream; a
// silent camera gives no image after the wait; Long Exposure Mode stops the
// stream.
TEST_F(X2Test, VideoMode)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    const int W = 512, H = 128;
    SetSubframe(p, 1, 0, 0, W, H);
    EXPECT_EQ(0, StartMode(p, 0.01, 1));
    std::vector<uint8_t> v(W * H * 2);
    int aiCounter[2] = {-1, -1};
    for (int& c : aiCounter) {
        bool bComplete = false;
        EXPECT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_TRUE(bComplete);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
        EXPECT_TRUE(IsPattern(v, v.size(), &c));
    }
    EXPECT_NE(aiCounter[0], aiCounter[1]);

    pCam->SetSilent(true);
    EXPECT_EQ(0, StartMode(p, 0.5, 1));
    const auto t0 = std::chrono::steady_clock::now();
    // Frames already in the ring go first.
    int iResult = 0;
    for (int i = 0; i < 10 && iResult == 0; i++)
        iResult = p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data());
    EXPECT_EQ(209, iResult);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1400));
    pCam->SetSilent(false);

    // Single exposures again: the stream is stopped, so the exposure runs.
    EXPECT_EQ(0, StartMode(p, 0.01, 0));
    ASSERT_TRUE(WaitComplete(p));
    ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
    EXPECT_TRUE(IsPattern(v, v.size()));
}

// Mode 0 takes the host lock once: a host mutex that does not nest works.
TEST_F(X2Test, LongExposureModeWithMutexThatDoesNotNest)
{
    DriverOptions opt;
    opt.bMutexNests = false;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, nullptr, opt);
    ASSERT_TRUE(p);
    SetSubframe(p, 1, 0, 0, 256, 64);
    EXPECT_EQ(0, StartMode(p, 0.01, 0));
    ASSERT_TRUE(WaitComplete(p));
    ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    std::vector<uint8_t> v(256 * 64 * 2);
    EXPECT_EQ(0, p->CCReadoutImage(kCam, kCcd, 256, 64, 512, v.data()));
    EXPECT_EQ(1, pHost->Of(p).mutex->iMaxDepth);
}

// ---- Mends --------------------------------------------------------------------

// Before any subframe call the host's subframe is the full frame at the origin.
TEST_F(X2Test, ExposureWithoutSubframeStartsAtTheOrigin)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, 1920, 1080, 1, EKR_IMG_RAW16));
    ASSERT_EQ(EKR_OK, PlugIn().SetStartPos(id, 100, 50));
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    int x = -1, y = -1;
    ASSERT_EQ(EKR_OK, PlugIn().GetStartPos(id, &x, &y));
    const Roi roi = RoiOf(id);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(roi.iWidth, 3840);
    EXPECT_EQ(roi.iHeight, 2160);
}

// The read-out writes no more than the host's rows hold and reads only the
// fetched image, whatever the camera's region.
TEST_F(X2Test, ReadoutStaysInBounds)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const int W = 256, H = 64;
    const struct {
        const char* pszCase;
        int iLeft, iTop, iWidth, iHeight; // host subframe
        int iRowBytes;
    } cases[] = {
        {"rows shorter than RAW16 needs", 64, 32, W, H, W},
        {"subframe larger than the frame", 0, 0, 5000, 3000, 5000 * 2},
        {"refused region", 2, 0, 100, H, 100 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        SetSubframe(p, 1, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
        ASSERT_TRUE(WaitComplete(p));
        ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
        const size_t szHost = static_cast<size_t>(c.iRowBytes) * c.iHeight;
        std::vector<uint8_t> v(szHost + 4096, 0xAA);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, c.iWidth, c.iHeight, c.iRowBytes, v.data()));
        EXPECT_TRUE(std::all_of(v.begin() + szHost, v.end(), [](uint8_t b) { return b == 0xAA; }));
    }
}

// A fetch that gives no image leaves nothing to read out.
TEST_F(X2Test, FailedFetchLeavesNoImage)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const int W = 256, H = 128;
    SetSubframe(p, 1, 0, 0, W, H);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    ASSERT_TRUE(WaitComplete(p));
    // Another reader takes the exposure's image first: the driver's fetch finds none.
    std::vector<uint8_t> v(W * H * 2);
    ASSERT_EQ(EKR_OK, PlugIn().GetDataAfterExp(id, v.data(), static_cast<long>(v.size())));
    ExpectNoImage(p);
}

} // namespace exposure_test_file
