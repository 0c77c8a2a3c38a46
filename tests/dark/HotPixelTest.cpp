// The hot-pixel map of the region and the repair of frames, on synthetic maps
// and frames.
#include <algorithm>
#include <cstring>

#include "DarkTestSupport.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace hot_pixel_test_file {

using namespace darktest;

namespace {

constexpr int kW = CTestCamera::kMaxWidth;
constexpr int kH = CTestCamera::kMaxHeight;

using XY = std::pair<int, int>;

// Marks the sensor pixels hot and rebuilds the region map.
void SetSensorMap(CCameraBase& cam, const std::vector<XY>& hot)
{
    memset(cam.pHPCMapFull.get(), 0, static_cast<size_t>(cam.iMaxWidth) * cam.iMaxHeight);
    for (const XY& p : hot)
        cam.pHPCMapFull[p.second * cam.iMaxWidth + p.first] = 1;
    cam.bHPCForceRebuild = true;
    cam.AdjustHPCTable();
}

std::vector<int> Flags(const int* flags, int n)
{
    std::vector<int> out;
    for (int i = 0; flags && i < n; ++i)
        if (flags[i])
            out.push_back(i);
    return out;
}

unsigned int Idx(int x, int y, int w = kW)
{
    return static_cast<unsigned int>(y * w + x);
}

} // namespace

TEST(HotPixelMap, LineWithHalfItsPixelsHotBecomesAHotLine)
{
    auto cam = SyntheticCamera();
    std::vector<XY> hot;
    for (int x = 0; x < kW / 2; ++x)
        hot.push_back({x, 10}); // 64 of 128: a hot row
    for (int x = 0; x < kW / 2 - 1; ++x)
        hot.push_back({x, 11}); // 63: stays single pixels
    for (int y = 20; y < 20 + kH / 2; ++y)
        hot.push_back({100, y}); // 32 of 64: a hot column
    for (int y = 20; y < 20 + kH / 2 - 1; ++y)
        hot.push_back({101, y}); // 31
    SetSensorMap(*cam, hot);

    EXPECT_EQ(Flags(cam->pHotRows.get(), cam->iHPCHeight), (std::vector<int>{10}));
    EXPECT_EQ(Flags(cam->pHotCols.get(), cam->iHPCWidth), (std::vector<int>{100}));
    std::vector<unsigned int> expected;
    for (int x = 0; x < kW / 2 - 1; ++x)
        expected.push_back(Idx(x, 11));
    for (int y = 20; y < 20 + kH / 2 - 1; ++y)
        expected.push_back(Idx(101, y));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HPCList(*cam), expected);
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(cam->pHPCMapROI[Idx(x, 10)], 0) << "a hot row leaves the map";
}

TEST(HotPixelMap, RebuiltOnlyWhenTheRegionChanges)
{
    auto cam = SyntheticCamera();
    SetSensorMap(*cam, {{10, 5}, {40, 30}});
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(10, 5), Idx(40, 30)}));

    {
        LogCapture log;
        cam->lExposure = 123456;
        cam->AdjustHPCTable();
        EXPECT_TRUE(log.Has("not changed, return"));
        EXPECT_FALSE(log.Has("AdjustHPCTable >"));
    }

    // Region of 32 x 16 from (8, 4): (10, 5) is at region (2, 1); (40, 30) is outside.
    SetRegion(*cam, 8, 4, 32, 16, 1);
    cam->AdjustHPCTable();
    EXPECT_EQ(cam->iHPCWidth, 32);
    EXPECT_EQ(cam->iHPCHeight, 16);
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(2, 1, 32)}));

    // Bin 2 without hardware binning: the region covers 64 x 32 sensor pixels.
    SetRegion(*cam, 8, 4, 32, 16, 2);
    cam->AdjustHPCTable();
    EXPECT_EQ(cam->iHPCWidth, 64);
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(2, 1, 64), Idx(32, 26, 64)}));
}

TEST(HotPixelMap, ListKeepsTheFirstHundredThousand)
{
    const int w = 1024, h = 256;
    auto cam = SyntheticCamera(w, h);
    // Two pixels of every five: no line reaches half, about 104,858 pixels.
    std::vector<unsigned int> all;
    memset(cam->pHPCMapFull.get(), 0, w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + y) % 5 < 2) {
                cam->pHPCMapFull[y * w + x] = 1;
                all.push_back(Idx(x, y, w));
            }
    ASSERT_GT(all.size(), 100000u);
    LogCapture log;
    cam->bHPCForceRebuild = true;
    cam->AdjustHPCTable();
    EXPECT_TRUE(log.Has("HPC number over 100000, quit!"));
    EXPECT_EQ(cam->pHotRows.get(), nullptr);
    EXPECT_EQ(cam->pHotCols.get(), nullptr);
    all.resize(100000);
    EXPECT_EQ(HPCList(*cam), all);
}

// Hardware bin 2 of a 32 x 16 sensor area into a 16 x 8 map.
class HardBinMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        cam = SyntheticCamera();
        cam->bHardwareBin = true;
        SetRegion(*cam, 0, 0, 16, 8, 2);
    }
    signed char& Offset(int slot, int axis) { return cam->pHardBinOffsetTable[(2 * 8 + slot) * 2 + axis]; }
    std::unique_ptr<CDarkCamera> cam;
};

TEST_F(HardBinMap, PixelMapsToItsCellOfTheSameColour)
{
    SetSensorMap(*cam, {{5, 3}});
    EXPECT_EQ(cam->iHPCWidth, 16);
    EXPECT_EQ(cam->iHPCHeight, 8);
    // Column 1 + 2 * (5 / 4) = 3, row 1 + 2 * (3 / 4) = 1.
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(3, 1, 16)}));
}

TEST_F(HardBinMap, SlotsWithOffsetsMarkFurtherCellsUntilOneHasNone)
{
    // Odd columns: slot 1 has no offset (used as 0), slot 3 offset 2, slot 5 none
    // (ends the sequence), slot 7 offset 4 (never reached).
    Offset(3, 0) = 2;
    Offset(7, 0) = 4;
    // Odd rows: slot 1 offset 0, slot 3 offset 1 (i = 3: (3 + 1) / 4 = 1 -> row 3).
    Offset(1, 1) = 0;
    Offset(3, 1) = 1;
    SetSensorMap(*cam, {{3, 3}});
    // Columns 1 + 2 * (3 / 4) = 1 and 1 + 2 * (5 / 4) = 3; rows 1 and 3.
    EXPECT_EQ(HPCList(*cam),
              (std::vector<unsigned int>{Idx(1, 1, 16), Idx(3, 1, 16), Idx(1, 3, 16), Idx(3, 3, 16)}));
}

TEST_F(HardBinMap, RoundedMappingOfTheModelsThatAskForIt)
{
    cam->bHPCRoundedHardBin = true;
    SetSensorMap(*cam, {{3, 3}});
    // Column (int)(6 / 4.0) = 1, row (int)(6 / 4.0 + 0.5) = 2.
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(1, 2, 16)}));

    Offset(1, 0) = 3; // a first slot's offset is added
    SetSensorMap(*cam, {{3, 3}});
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(4, 2, 16)}));
}

TEST_F(HardBinMap, BinFourIsTwoInTheSensor)
{
    SetRegion(*cam, 0, 0, 8, 4, 4); // 32 x 16 sensor pixels, sensor bin 2: 16 x 8 map
    SetSensorMap(*cam, {{9, 6}});
    EXPECT_EQ(cam->iHPCWidth, 16);
    EXPECT_EQ(cam->iHPCHeight, 8);
    // b = 2: column 1 + 2 * (9 / 4) = 5, row 0 + 2 * (6 / 4) = 2.
    EXPECT_EQ(HPCList(*cam), (std::vector<unsigned int>{Idx(5, 2, 16)}));
}

// ---- repair ----

class Repair : public ::testing::Test {
protected:
    void SetUp() override
    {
        cam = SyntheticCamera();
        cam->bHPC = true;
        memset(cam->pImgBuf.get(), 0, 2 * kW * kH);
    }
    uint8_t& Px(int x, int y) { return cam->pImgBuf[Idx(x, y)]; }
    unsigned short& Px16(int x, int y) { return reinterpret_cast<unsigned short*>(cam->pImgBuf.get())[Idx(x, y)]; }
    std::unique_ptr<CDarkCamera> cam;
};

TEST_F(Repair, MonoPixelTakesTheMeanOfItsNeighbours)
{
    SetSensorMap(*cam, {{10, 10}});
    Px(10, 9) = 40;
    Px(9, 10) = 60;
    Px(11, 10) = 80;
    Px(10, 11) = 101;
    Px(10, 10) = 255;
    cam->HandleHotPixels();
    EXPECT_EQ(Px(10, 10), 70);
}

TEST_F(Repair, HotNeighbourIsUsedOnlyOnceRepaired)
{
    SetSensorMap(*cam, {{10, 10}, {11, 10}});
    Px(10, 9) = 30;
    Px(9, 10) = 60;
    Px(10, 11) = 90;
    Px(11, 10) = 250; // hot, later in the list: not used for (10, 10)
    Px(11, 9) = 20;
    Px(12, 10) = 40;
    Px(11, 11) = 100;
    cam->HandleHotPixels();
    EXPECT_EQ(Px(10, 10), 60);                // (30 + 60 + 90) / 3
    EXPECT_EQ(Px(11, 10), (20 + 60 + 40 + 100) / 4); // its left neighbour is repaired already
}

TEST_F(Repair, EdgesTakeTheSameColourInside)
{
    const struct {
        bool colour;
        XY hot, source;
    } cases[] = {
        {true, {0, 10}, {2, 10}},      // column 0 of a colour sensor: two to the right
        {true, {1, 10}, {3, 10}},      // column 1 is inside the edge too
        {true, {10, 1}, {12, 1}},      // top rows likewise take the right-hand pixel
        {true, {127, 10}, {125, 10}},  // right edge: two to the left
        {true, {10, 62}, {8, 62}},     // bottom edge: two to the left
        {false, {0, 10}, {1, 10}},     // mono: the next pixel
        {false, {127, 10}, {126, 10}},
        {false, {10, 63}, {9, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.colour ? "colour " : "mono ") << c.hot.first << "," << c.hot.second);
        cam->bIsColor = c.colour;
        SetSensorMap(*cam, {c.hot});
        memset(cam->pImgBuf.get(), 7, kW * kH);
        Px(c.source.first, c.source.second) = 77;
        Px(c.hot.first, c.hot.second) = 255;
        cam->HandleHotPixels();
        EXPECT_EQ(Px(c.hot.first, c.hot.second), 77);
    }
}

TEST_F(Repair, SixteenBitMeanIsCutToTheAdcBits)
{
    const struct {
        int bits;
        unsigned short value;
    } cases[] = {{16, 1003}, {14, 1000}, {12, 992}, {10, 992}};
    cam->bOutput16Bits = true;
    SetSensorMap(*cam, {{10, 10}, {0, 20}});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        cam->iBitDepth = c.bits;
        Px16(10, 9) = 1000;
        Px16(9, 10) = 1001;
        Px16(11, 10) = 1003;
        Px16(10, 11) = 1010; // mean 1003
        Px16(10, 10) = 65535;
        Px16(1, 20) = 1001;  // the edge pixel's copy is not cut
        Px16(0, 20) = 65535;
        cam->HandleHotPixels();
        EXPECT_EQ(Px16(10, 10), c.value);
        EXPECT_EQ(Px16(0, 20), 1001);
    }
}

TEST_F(Repair, SixteenBitEdgePixelAvoidsItsHotNeighbour)
{
    cam->bOutput16Bits = true;
    cam->iBitDepth = 16;
    // (0, 20) and its right neighbour are hot: (0, 20) takes the pixel above.
    SetSensorMap(*cam, {{0, 20}, {1, 20}});
    Px16(0, 19) = 500;
    Px16(1, 20) = 60000;
    Px16(0, 20) = 60000;
    cam->HandleHotPixels();
    EXPECT_EQ(Px16(0, 20), 500);
}

TEST(ReplacePosition, SearchOrder)
{
    // A 10 x 5 region, mono.
    const struct {
        std::vector<unsigned int> list;
        int k;
        bool nearEnd;
        unsigned int expected;
        int h;
    } cases[] = {
        {{5, 20}, 0, true, 4, 5},     // near the end: the pixel before
        {{0}, 0, true, 0, 5},         // not before the region
        {{5, 20}, 0, false, 6, 5},    // the next pixel, when it is not hot
        {{15, 16}, 0, false, 5, 5},   // next one hot: the one above
        {{5, 6}, 0, false, 15, 5},    // none above: the one below
        {{5, 6, 15}, 0, false, 16, 5},// below hot too: right of it
        {{1, 2}, 0, false, 9, 1},     // one row: below would leave the region
    };
    CDarkCamera cam;
    for (const auto& c : cases) {
        std::vector<unsigned int> list = c.list;
        cam.iHPCCount = static_cast<int>(list.size());
        EXPECT_EQ(cam.GetSuitableReplacePos(c.k, list.data(), 1, 10, c.h, c.nearEnd), c.expected)
            << "list starting " << c.list[0] << (c.nearEnd ? " near end" : "");
    }
    cam.iHPCCount = 0;
}

TEST_F(Repair, HotLinesTakeTheNearestGoodLines)
{
    std::vector<XY> hot;
    for (int x = 0; x < kW; ++x) {
        hot.push_back({x, 0});
        hot.push_back({x, 10});
        hot.push_back({x, 11});
    }
    for (int y = 20; y < 52; ++y)
        hot.push_back({127, y});
    SetSensorMap(*cam, hot);
    ASSERT_EQ(Flags(cam->pHotRows.get(), kH), (std::vector<int>{0, 10, 11}));
    ASSERT_EQ(Flags(cam->pHotCols.get(), kW), (std::vector<int>{127}));
    EXPECT_TRUE(HPCList(*cam).empty());

    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            Px(x, y) = static_cast<uint8_t>(y * 3 + (x == 126 ? 100 : 0));
    for (int x = 0; x < kW; ++x)
        Px(x, 0) = Px(x, 10) = Px(x, 11) = 255;
    cam->HandleHotPixels();
    EXPECT_EQ(Px(5, 0), 3) << "row 0: a copy of row 1";
    EXPECT_EQ(Px(5, 10), (27 + 36) / 2) << "rows 9 and 12";
    EXPECT_EQ(Px(5, 11), (27 + 36) / 2);
    EXPECT_EQ(Px(127, 30), 90 + 100) << "last column: a copy of the one before";
    EXPECT_EQ(Px(127, 10), Px(126, 10)) << "columns are repaired after rows";

    // A colour sensor looks two lines away.
    cam->bIsColor = true;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            Px(x, y) = static_cast<uint8_t>(y * 3);
    cam->HandleHotPixels();
    EXPECT_EQ(Px(5, 10), (24 + 36) / 2) << "rows 8 and 12";
    EXPECT_EQ(Px(5, 11), (27 + 39) / 2) << "rows 9 and 13";
    EXPECT_EQ(Px(5, 0), 6) << "row 2";
}

TEST_F(Repair, NothingWithCorrectionOff)
{
    SetSensorMap(*cam, {{10, 10}});
    cam->bHPC = false;
    Px(10, 10) = 255;
    cam->HandleHotPixels();
    EXPECT_EQ(Px(10, 10), 255);
}

TEST_F(Repair, DarkHotPixelsAreRepairedWithTheDarkOnOnly)
{
    cam->bHPC = false;
    Bytes dark(kW * kH, 10);
    const std::vector<XY> hot = {{10, 10}, {0, 20}, {127, 30}};
    for (const XY& p : hot)
        dark[Idx(p.first, p.second)] = 200;
    cam->pDarkAccum = NewFrameMemory(kW * kH);
    cam->pDarkROI = NewFrameMemory(kW * kH);
    memcpy(cam->pDarkAccum.get(), dark.data(), dark.size());
    cam->AdjustDarkBuff();
    ASSERT_EQ(DarkHotList(*cam).size(), 3u);

    for (bool is16 : {false, true}) {
        SCOPED_TRACE(is16 ? "16-bit" : "8-bit");
        cam->bOutput16Bits = is16;
        auto set = [&](int x, int y, int v) {
            if (is16)
                Px16(x, y) = static_cast<unsigned short>(v * 100);
            else
                Px(x, y) = static_cast<uint8_t>(v);
        };
        auto get = [&](int x, int y) { return is16 ? Px16(x, y) / 100 : Px(x, y); };
        set(9, 10, 20);
        set(11, 10, 41);
        set(10, 10, 250);
        set(1, 20, 33);
        set(0, 20, 250);
        set(126, 30, 44);
        set(127, 30, 250);

        cam->bCutDark = false;
        cam->HandleHotPixels();
        EXPECT_EQ(get(10, 10), 250) << "dark off: the list is not used";

        cam->bCutDark = true;
        cam->HandleHotPixels();
        EXPECT_EQ(get(10, 10), 30) << "mean of left and right";
        EXPECT_EQ(get(0, 20), 33);
        EXPECT_EQ(get(127, 30), 44);
    }
}

} // namespace hot_pixel_test_file
