// The dark frame on synthetic frames: taking a dark, cutting it to the region
// (also in hardware-bin read-out), its hot pixels and the subtraction gate.
#include <cstring>

#include "DarkTestSupport.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace dark_frame_test_file {

using namespace darktest;

namespace {

constexpr int kW = CTestCamera::kMaxWidth;
constexpr int kH = CTestCamera::kMaxHeight;

// Gives the camera a whole-sensor dark (as a loaded file would) and cuts it.
void SetDark(CCameraBase& cam, const Bytes& dark)
{
    ASSERT_EQ(dark.size(), static_cast<size_t>(cam.iMaxWidth) * cam.iMaxHeight);
    const size_t n = dark.size();
    if (!cam.pDarkAccum)
        cam.pDarkAccum = NewFrameMemory(n);
    if (!cam.pDarkROI)
        cam.pDarkROI = NewFrameMemory(n);
    memcpy(cam.pDarkAccum.get(), dark.data(), n);
    cam.AdjustDarkBuff();
}

Bytes RegionDark(const CCameraBase& cam)
{
    return Bytes(cam.pDarkROI.get(), cam.pDarkROI.get() + static_cast<size_t>(cam.iDarkWidth) * cam.iDarkHeight);
}

} // namespace

TEST(DarkFrame, FramesToAverageFollowTheExposure)
{
    const struct {
        unsigned long long us;
        int frames;
    } cases[] = {{1000, 5},    {100999, 5}, {101000, 4}, {325999, 4}, {326000, 3},
                 {550999, 3},  {551000, 2}, {775999, 2}, {776000, 1}, {60000000, 1}};
    CDarkCamera cam;
    for (const auto& c : cases) {
        cam.lExposure = c.us;
        EXPECT_EQ(cam.GettingDark(true, 0), c.frames) << c.us << " us";
        EXPECT_EQ(cam.iDarkFrames, c.frames);
        EXPECT_TRUE(cam.bGetDark);
    }
    cam.GettingDark(false, 0);
    EXPECT_FALSE(cam.bGetDark);
}

TEST(DarkFrame, AveragedDarkIsCutListedButNotSwitchedOn)
{
    auto cam = SyntheticCamera();
    cam->lExposure = 50000;
    ASSERT_EQ(cam->GettingDark(true, 0), 5);

    // Five frames: every pixel 52 (52 / 5 = 10 each time), pixel 300 at 254
    // (50 each time), pixel 301 at 4 (nothing: integer division per frame).
    for (int f = 0; f < 5; ++f) {
        EXPECT_TRUE(cam->bGetDark) << "frame " << f;
        memset(cam->pImgBuf.get(), 52, kW * kH);
        cam->pImgBuf[300] = 254;
        cam->pImgBuf[301] = 4;
        cam->DoGetDark();
    }
    EXPECT_FALSE(cam->bGetDark);
    EXPECT_EQ(cam->iDarkFrameCount, 0);
    EXPECT_FALSE(cam->bCutDark) << "a taken dark does not switch subtraction on";
    EXPECT_EQ(cam->pDarkAccum[0], 50);
    EXPECT_EQ(cam->pDarkAccum[300], 250);
    EXPECT_EQ(cam->pDarkAccum[301], 0);
    EXPECT_EQ(cam->iDarkWidth, kW);
    EXPECT_EQ(cam->iDarkHeight, kH);
    EXPECT_EQ(cam->iDarkMean, 50);
    EXPECT_EQ(DarkHotList(*cam), (std::vector<unsigned int>{300}));

    // Nothing more is collected until asked again; a new dark starts from zero.
    memset(cam->pImgBuf.get(), 200, kW * kH);
    cam->DoGetDark();
    EXPECT_EQ(cam->pDarkAccum[0], 50);
    cam->lExposure = 900000;
    ASSERT_EQ(cam->GettingDark(true, 0), 1);
    cam->DoGetDark();
    EXPECT_EQ(cam->pDarkAccum[0], 200);
}

TEST(DarkFrame, HotThresholdIsMoreThanThirtyAboveTheMean)
{
    auto cam = SyntheticCamera();
    Bytes dark(kW * kH, 10);
    dark[1000] = 41; // 31 above the mean: hot
    dark[2000] = 40; // 30 above: not hot
    dark[3000] = 255;
    SetDark(*cam, dark);
    EXPECT_EQ(cam->iDarkMean, 10);
    EXPECT_EQ(DarkHotList(*cam), (std::vector<unsigned int>{1000, 3000}));
}

TEST(DarkFrame, RegionDarkIsTheRegionsPartOfTheSensorDark)
{
    auto cam = SyntheticCamera();
    Bytes dark(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            dark[y * kW + x] = static_cast<uint8_t>((x + 5 * y) % 31);
    // Region of 20 x 6 output pixels at bin 2 from (30, 10): 40 x 12 sensor pixels.
    SetRegion(*cam, 30, 10, 20, 6, 2);
    SetDark(*cam, dark);
    ASSERT_EQ(cam->iDarkWidth, 40);
    ASSERT_EQ(cam->iDarkHeight, 12);
    const Bytes roi = RegionDark(*cam);
    uint64_t sum = 0;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 40; ++j) {
            ASSERT_EQ(roi[i * 40 + j], dark[(10 + i) * kW + 30 + j]) << i << "," << j;
            sum += roi[i * 40 + j];
        }
    EXPECT_EQ(cam->iDarkMean, static_cast<int>(sum / (40 * 12)));
    EXPECT_TRUE(DarkHotList(*cam).empty());
}

// Hardware bin 2 with an offset table: column offset 2 for even columns
// (slot 0) and row offset -2 for odd rows (slot 1); the others have none.
class HardBinDark : public ::testing::Test {
protected:
    void SetUp() override
    {
        cam = SyntheticCamera();
        cam->bHardwareBin = true;
        SetRegion(*cam, 4, 2, 8, 4, 2); // 16 x 8 sensor pixels from (4, 2)
        cam->pHardBinOffsetTable[(2 * 8 + 0) * 2 + 0] = 2;
        cam->pHardBinOffsetTable[(2 * 8 + 1) * 2 + 1] = -2;
    }
    // Dark with value v at the sensor pixels (region x, region y), 0 elsewhere.
    void DarkAt(const std::vector<std::pair<int, int>>& at, uint8_t v)
    {
        Bytes dark(kW * kH, 0);
        for (const auto& p : at)
            dark[(cam->iStartY + p.second) * kW + cam->iStartX + p.first] = v;
        SetDark(*cam, dark);
    }
    uint8_t At(int x, int y) { return cam->pDarkROI[y * cam->iDarkWidth + x]; }
    std::unique_ptr<CDarkCamera> cam;
};

TEST_F(HardBinDark, RegionDarkHasTheBinnedSize)
{
    DarkAt({}, 0);
    EXPECT_TRUE(cam->IsHardBinRun());
    EXPECT_EQ(cam->iDarkWidth, 8);
    EXPECT_EQ(cam->iDarkHeight, 4);

    SetRegion(*cam, 0, 0, 16, 8, 4); // the sensor bins 2, software bins the rest
    DarkAt({}, 0);
    EXPECT_EQ(cam->iDarkWidth, 32);
    EXPECT_EQ(cam->iDarkHeight, 16);
}

TEST_F(HardBinDark, PixelsLandWhereTheOffsetsSendThem)
{
    const struct {
        int x, y;     // region pixel of the sensor dark
        int tx, ty;   // where its share lands
    } cases[] = {
        {2, 0, 2, 0}, // even column, offset 2: (2 + 2) / 4 = 1 -> column 2 (without: 0)
        {0, 0, 0, 0}, // (0 + 2) / 4 = 0
        {3, 0, 1, 0}, // odd column, no offset
        {1, 5, 1, 1}, // odd row, offset -2: (5 - 2) / 4 = 0 -> row 1 (without: 3)
        {0, 6, 0, 2}, // even row, no offset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.x << "," << c.y);
        DarkAt({{c.x, c.y}}, 100);
        EXPECT_EQ(At(c.tx, c.ty), 25) << "averaged: 100 / 2 / 2";
        int others = 0;
        for (int y = 0; y < cam->iDarkHeight; ++y)
            for (int x = 0; x < cam->iDarkWidth; ++x)
                others += (x != c.tx || y != c.ty) ? At(x, y) : 0;
        EXPECT_EQ(others, 0);
    }
}

TEST_F(HardBinDark, SharesAddUpAndSaturate)
{
    // The four same-colour pixels of output (1, 0): columns 1 and 3, rows 0 and 2.
    const std::vector<std::pair<int, int>> cell = {{1, 0}, {3, 0}, {1, 2}, {3, 2}};
    DarkAt(cell, 100);
    EXPECT_EQ(At(1, 0), 100) << "four quarters";

    cam->bHardBinSum = true; // the sensor sums: no division
    DarkAt(cell, 100);
    EXPECT_EQ(At(1, 0), 255) << "400 saturates";
    DarkAt({{1, 0}}, 100);
    EXPECT_EQ(At(1, 0), 100);
}

// Subtraction runs only with the dark on, and with auto exposure only from
// half a second up.
TEST(DarkFrame, SubtractionGate)
{
    const struct {
        bool cutDark;
        bool autoExp;
        unsigned long long us;
        bool subtracted;
    } cases[] = {
        {true, false, 1000, true},     {true, true, 400000, false}, {true, true, 499999, false},
        {true, true, 500000, true},    {true, true, 3000000, true}, {false, false, 1000000, false},
    };
    auto cam = SyntheticCamera();
    SetDark(*cam, Bytes(kW * kH, 9));
    cam->pDarkROI[0] = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut " << c.cutDark << " auto " << c.autoExp << " " << c.us << " us");
        cam->bCutDark = c.cutDark;
        cam->bAutoExp = c.autoExp;
        cam->lExposure = c.us;
        memset(cam->pImgBuf.get(), 5, kW * kH);
        cam->pImgBuf[0] = 250;
        cam->SubtractDark();
        // Mean 9: 5 over 9 gives 0 + 9; 250 over 0 gives 259, kept at 255.
        EXPECT_EQ(cam->pImgBuf[1], c.subtracted ? 9 : 5);
        EXPECT_EQ(cam->pImgBuf[0], c.subtracted ? 255 : 250);
    }
}

TEST(DarkFrame, RegionTooLargeForTheSensorLeavesNoRegionDark)
{
    auto cam = SyntheticCamera();
    SetDark(*cam, Bytes(kW * kH, 7));
    SetRegion(*cam, 0, 0, kW, kH, 2); // 256 x 128 sensor pixels: cannot be
    cam->AdjustDarkBuff();
    EXPECT_EQ(cam->iDarkWidth * cam->iDarkHeight, 0);
    EXPECT_TRUE(DarkHotList(*cam).empty());
    cam->bCutDark = true;
    memset(cam->pImgBuf.get(), 5, kW * kH);
    cam->SubtractDark();
    EXPECT_EQ(cam->pImgBuf[0], 5);
}

} // namespace dark_frame_test_file
