// Dark frames and hot pixels end to end: the hot-pixel map read from the
// simulated camera's flash, frames streamed from the simulator through a
// model's image path.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "DarkTestSupport.h"
#include "EKRCamera2.h"
#include "EKRLog.h"
#include "ModelFixture.h"
#include "ProductIds.h"
#include "ScopedCameraClass.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace image_path_test_file {

using namespace darktest;

namespace {

constexpr int kW = CTestCamera::kMaxWidth;
constexpr int kH = CTestCamera::kMaxHeight;
constexpr size_t kRecordAddress = 0x40000;

using XY = std::pair<int, int>;

class ImagePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        unlink(SettingsFile().c_str());
        g_bDebugPrint = false;
        pBus = std::make_unique<sim::Bus>();
    }
    void TearDown() override
    {
        if (pCam)
            pCam->CloseCamera();
        pCam.reset();
        pBus.reset();
        // Stopping a video saves the settings; the next test starts without them.
        unlink(SettingsFile().c_str());
    }

    // Plugs the camera with this record in its flash (none: erased flash),
    // opens and initialises it, full frame in RAW8.
    void Open(const Bytes& record)
    {
        sim::CameraProfile profile = TestCameraProfile(CTestCamera::DefaultPID(), 2000);
        pSim = pBus->Plug(profile);
        ASSERT_NE(pSim, nullptr);
        if (!record.empty())
            pSim->SetFlash(kRecordAddress, record);
        pCam = std::make_unique<CDarkCamera>();
        ASSERT_TRUE(pCam->OpenCamera(1));
        ASSERT_TRUE(pCam->InitCamera());
        ASSERT_TRUE(pCam->SetResolution(kW, kH, 1, IMAGE_8BIT));
    }

    // One frame through GetImage, with the capture running only for it.
    Bytes Frame()
    {
        const int bytes = pCam->FrameBytes();
        Bytes out(static_cast<size_t>(bytes));
        EXPECT_TRUE(pCam->StartCapture(false));
        EXPECT_TRUE(pCam->GetImage(out.data(), bytes, 20000)); // the limit only ends a hang
        EXPECT_TRUE(pCam->StopCapture());
        return out;
    }

    // The raw frame of the last GetImage is the simulator's frame of its counter.
    void ExpectRawIsSimFrame()
    {
        const Bytes& raw = pCam->vRaw;
        ASSERT_GE(raw.size(), 4u);
        const uint16_t counter = static_cast<uint16_t>(raw[2] | (raw[3] << 8));
        EXPECT_EQ(raw, sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, raw.size()));
    }

    std::unique_ptr<sim::Bus> pBus;
    sim::Camera* pSim = nullptr;
    std::unique_ptr<CDarkCamera> pCam;
};

// Mean of the four neighbours of (x, y) in a w-wide 8-bit frame.
uint8_t NeighbourMean(const Bytes& f, int w, int x, int y)
{
    const int p = y * w + x;
    return static_cast<uint8_t>((f[p - w] + f[p - 1] + f[p + 1] + f[p + w]) / 4);
}

} // namespace

TEST_F(ImagePath, StuckPixelsOfTheFlashMapAreRepaired)
{
    const std::vector<XY> stuck = {{40, 20}, {5, 5}};
    ASSERT_NO_FATAL_FAILURE(Open(HotPixelRecord(kW, kH, stuck)));
    ASSERT_TRUE(pCam->bHPC) << "the camera's map loaded at initialisation";
    int marked = 0;
    for (int i = 0; i < kW * kH; ++i)
        marked += pCam->pHPCMapFull[i];
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(HPCList(*pCam), (std::vector<unsigned int>{5 * kW + 5, 20 * kW + 40}));

    Bytes out = Frame();
    ExpectRawIsSimFrame();
    Bytes expected = pCam->vRaw;
    for (const XY& p : stuck)
        expected[p.second * kW + p.first] = NeighbourMean(pCam->vRaw, kW, p.first, p.second);
    for (const XY& p : stuck)
        EXPECT_NE(expected[p.second * kW + p.first], pCam->vRaw[p.second * kW + p.first]) << "a visible repair";
    EXPECT_EQ(out, expected);

    // A region of 64 x 32 from (32, 16): only (40, 20) is inside, at (8, 4).
    ASSERT_TRUE(pCam->SetResolution(64, 32, 1, IMAGE_8BIT));
    ASSERT_TRUE(pCam->SetStartPos(32, 16));
    EXPECT_EQ(HPCList(*pCam), (std::vector<unsigned int>{4 * 64 + 8}));
    out = Frame();
    ASSERT_EQ(out.size(), 64u * 32u);
    expected = pCam->vRaw;
    expected[4 * 64 + 8] = NeighbourMean(pCam->vRaw, 64, 8, 4);
    EXPECT_EQ(out, expected);
}

TEST_F(ImagePath, MapSavedFromADarkLoadsBack)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    EXPECT_FALSE(pCam->SaveHPCTable()) << "no dark yet";
    const std::vector<XY> hot = {{3, 0}, {77, 9}, {127, 63}};
    Bytes dark(kW * kH, 12);
    for (const XY& p : hot)
        dark[p.second * kW + p.first] = 60; // 48 above the mean
    const std::string path = FreshDir("savemap") + "/dark.bmp";
    ASSERT_TRUE(WriteFile(path, DarkFileBytes(kW, kH, dark)));
    ASSERT_EQ(pCam->LoadBMPFromFile(path.c_str()), 1);

    ASSERT_TRUE(pCam->SaveHPCTable());
    const Bytes tag = pSim->Flash(kRecordAddress, 4);
    EXPECT_EQ(std::string(tag.begin(), tag.end()), "EKRD");
    memset(pCam->pHPCMapFull.get(), 0, kW * kH);
    ASSERT_TRUE(pCam->SetHPCStates(true));
    EXPECT_EQ(HPCList(*pCam), (std::vector<unsigned int>{3, 9 * kW + 77, 63 * kW + 127}));
}

TEST_F(ImagePath, CameraWithoutAMapRunsWithoutCorrection)
{
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open({}));
    EXPECT_FALSE(pCam->bHPC);
    EXPECT_TRUE(log.Has("Load HPC table error"));
    Bytes out = Frame();
    EXPECT_EQ(out, pCam->vRaw);
}

TEST_F(ImagePath, DarkIsCutToTheRegionAndSubtracted)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    Bytes dark(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            dark[y * kW + x] = static_cast<uint8_t>((x + 3 * y) % 23);
    dark[30 * kW + 50] = 220; // a dark hot pixel, inside the region below
    const std::string path = FreshDir("imagepath") + "/dark.bmp";
    ASSERT_TRUE(WriteFile(path, DarkFileBytes(kW, kH, dark)));
    ASSERT_EQ(pCam->LoadBMPFromFile(path.c_str()), 1);

    const int x0 = 32, y0 = 16, w = 64, h = 32;
    ASSERT_TRUE(pCam->SetResolution(w, h, 1, IMAGE_8BIT));
    ASSERT_TRUE(pCam->SetStartPos(x0, y0));
    ASSERT_EQ(pCam->iDarkWidth, w);
    ASSERT_EQ(pCam->iDarkHeight, h);

    uint64_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += dark[(y0 + y) * kW + x0 + x];
    const int mean = static_cast<int>(sum / (w * h));
    EXPECT_EQ(pCam->iDarkMean, mean);
    const int hot = (30 - y0) * w + (50 - x0);
    EXPECT_EQ(DarkHotList(*pCam), (std::vector<unsigned int>{static_cast<unsigned int>(hot)}));

    const Bytes out = Frame();
    ExpectRawIsSimFrame();
    Bytes expected(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = pCam->vRaw[y * w + x], d = dark[(y0 + y) * kW + x0 + x];
            expected[y * w + x] = static_cast<uint8_t>(std::min(255, std::max(0, v - d) + mean));
        }
    expected[hot] = static_cast<uint8_t>((expected[hot - 1] + expected[hot + 1]) >> 1);
    EXPECT_EQ(out, expected);

    // RAW16 frames are not subtracted.
    ASSERT_TRUE(pCam->SetResolution(w, h, 1, IMAGE_RAW16));
    const Bytes out16 = Frame();
    Bytes expected16 = pCam->vRaw;
    unsigned short* s = reinterpret_cast<unsigned short*>(expected16.data());
    s[hot] = static_cast<unsigned short>((s[hot - 1] + s[hot + 1]) >> 1); // dark hot pixels are repaired
    EXPECT_EQ(out16, expected16);
}

// Frames are corrected while control calls load and drop the dark and move
// the region: no crash, no hang, frames keep coming.
TEST_F(ImagePath, CorrectionRunsWhileControlCallsChangeItsData)
{
    ASSERT_NO_FATAL_FAILURE(Open(HotPixelRecord(kW, kH, {{40, 20}, {41, 20}, {70, 40}})));
    const std::string path = FreshDir("stress") + "/dark.bmp";
    Bytes dark(kW * kH, 5);
    dark[25 * kW + 45] = 250;
    ASSERT_TRUE(WriteFile(path, DarkFileBytes(kW, kH, dark)));
    ASSERT_TRUE(pCam->SetResolution(64, 32, 1, IMAGE_8BIT));
    ASSERT_TRUE(pCam->StartCapture(false));

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread reader([&] {
        Bytes buf(64 * 32);
        while (!stop)
            if (pCam->GetImage(buf.data(), static_cast<int>(buf.size()), 200))
                ++frames;
    });
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(pCam->LoadBMPFromFile(path.c_str()), 1);
        pCam->SetStartPos((i * 8) % 64, (i * 2) % 32);
        pCam->bHPCForceRebuild = true;
        pCam->AdjustHPCTable();
        pCam->GettingDark(i % 3 == 0, 0);
        if (i % 2)
            pCam->UsingDark(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int before = frames;
    for (int i = 0; i < 2000 && frames <= before; ++i) // 20 s at most, against a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    reader.join();
    EXPECT_TRUE(pCam->StopCapture());
    EXPECT_GT(frames, before) << "frames still arrive";
}

namespace {

CCameraBase* NewDarkCamera()
{
    return new CDarkCamera;
}

// The camera of these tests opened through the public interface (installed
// for the test at its product's table position).
class InterfaceDark : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        unlink(SettingsFile().c_str());
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        // Stopping a video saves the settings; the next test starts without them.
        unlink(SettingsFile().c_str());
    }

    // One image of a video started for it.
    Bytes Image()
    {
        EXPECT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        Bytes image = ReadVideo();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        return image;
    }

    ScopedCameraClass darkClass{EKRProductIndex(CTestCamera::DefaultPID()), &NewDarkCamera};
};

} // namespace

// A dark path that cannot be opened turns the loaded dark off, also when
// there is no path or it is 256 bytes or longer (refused whole, never cut):
// the images are the simulator's frames again. The dark is 255 everywhere,
// which makes every pixel 255 while it is subtracted (v - 255, at least 0,
// plus the mean 255).
TEST_F(InterfaceDark, PathThatCannotBeOpenedTurnsTheDarkOff)
{
    ASSERT_GE(OpenPlugged(Plug(TestCameraProfile(CTestCamera::DefaultPID(), 2000))), 0);
    const std::string dir = FreshDir("interface");
    std::string dark = dir + "/d.bmp";
    ASSERT_TRUE(WriteFile(dark, DarkFileBytes(kW, kH, Bytes(kW * kH, 255))));
    std::string p256 = PathOfLength(dir, "d.bmp", 256), p300 = PathOfLength(dir, "d.bmp", 300);
    struct Case {
        const char* pszWhat;
        char* pszPath;
    };
    const Case cases[] = {{"no path", nullptr}, {"256 bytes", p256.data()}, {"300 bytes", p300.data()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_EQ(EKREnableDarkSubtract(iId, dark.data()), EKR_OK);
        EXPECT_EQ(Image(), Bytes(kW * kH, 255)) << "the dark is subtracted";
        EXPECT_EQ(EKREnableDarkSubtract(iId, c.pszPath), EKR_ERROR_BAD_PATH);
        const Bytes image = Image();
        ASSERT_EQ(image.size(), static_cast<size_t>(kW * kH));
        const uint16_t counter = static_cast<uint16_t>(image[2] | (image[3] << 8));
        EXPECT_EQ(image, sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, image.size()))
            << "the simulator's frame, no dark subtracted";
    }
}

} // namespace image_path_test_file
