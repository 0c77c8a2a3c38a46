// Gamma, dark subtraction, flips, row copy and block statistics.
#include "Algorithm.h"
#include "FrameUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<unsigned short>;

TEST(Gamma, LooksUpEverySample)
{
    CAlgorithm alg;
    Bytes lut8(256);
    for (int i = 0; i < 256; ++i)
        lut8[i] = static_cast<unsigned char>(255 - i);
    Bytes b = {0, 1, 128, 255, 7};
    alg.Gamma(b.data(), lut8.data(), 2, 2); // w * h samples: the fifth stays
    EXPECT_EQ(b, (Bytes{255, 254, 127, 0, 7}));

    Words lut16(65536);
    for (int i = 0; i < 65536; ++i)
        lut16[i] = static_cast<unsigned short>(i ^ 0xF0F0);
    Words w = {0, 1, 0xF0F0, 65535};
    alg.Gamma(w.data(), lut16.data(), 4, 1);
    EXPECT_EQ(w, (Words{0xF0F0, 0xF0F1, 0, 0x0F0F}));

    alg.Gamma(static_cast<unsigned short*>(nullptr), lut16.data(), 4, 1);
    alg.Gamma(static_cast<unsigned char*>(nullptr), lut8.data(), 4, 1);
    alg.Gamma(b.data(), nullptr, 2, 2);
    EXPECT_EQ(b, (Bytes{255, 254, 127, 0, 7}));
}

TEST(SubtractDark, ClampsBelowAtZeroAndAboveAt255)
{
    struct Case {
        int sample, dark;
        unsigned mean;
        int result;
    } cases[] = {
        {5, 9, 10, 10},     // below the dark: 0 + mean
        {250, 0, 10, 255},  // saturates
        {100, 40, 10, 70},
        {40, 40, 0, 0},
        {200, 100, 1000, 255}, // a mean above 255 still saturates
    };
    CAlgorithm alg;
    for (const Case& c : cases) {
        Bytes img = {static_cast<unsigned char>(c.sample)}, dark = {static_cast<unsigned char>(c.dark)};
        alg.SubtractDark(img.data(), 1, 1, c.mean, dark.data());
        EXPECT_EQ(img[0], c.result) << c.sample << " over " << c.dark << " mean " << c.mean;
    }
    Bytes img = {5};
    alg.SubtractDark(img.data(), 1, 1, 10, nullptr);
    EXPECT_EQ(img[0], 5);
}

template <typename T>
void CheckFlips()
{
    // 3 x 3, odd in both directions.
    const std::vector<T> frame = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        bool a, b;
        std::vector<T> result;
    } cases[] = {
        {false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {true, true, {9, 8, 7, 6, 5, 4, 3, 2, 1}}, // the centre stays
        {true, false, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {false, true, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    };
    CAlgorithm alg;
    const bool is16 = sizeof(T) == 2;
    for (const Case& c : cases) {
        std::vector<T> f = frame;
        alg.SoftMisc(reinterpret_cast<unsigned char*>(f.data()), 3, 3, is16, c.a, c.b);
        EXPECT_EQ(f, c.result) << "flips " << c.a << c.b << (is16 ? " 16-bit" : " 8-bit");
    }
    // 4 x 2, even: rows swap whole.
    std::vector<T> f = {1, 2, 3, 4, 5, 6, 7, 8};
    alg.SoftMisc(reinterpret_cast<unsigned char*>(f.data()), 4, 2, is16, true, false);
    EXPECT_EQ(f, (std::vector<T>{5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(SoftMisc, FlipsEightAndSixteenBitFrames)
{
    CheckFlips<unsigned char>();
    CheckFlips<unsigned short>();
    std::vector<unsigned short> wide = {0x1234, 0xABCD};
    CAlgorithm alg;
    alg.SoftMisc(reinterpret_cast<unsigned char*>(wide.data()), 2, 1, true, false, true);
    EXPECT_EQ(wide, (std::vector<unsigned short>{0xABCD, 0x1234})); // samples move whole
    alg.SoftMisc(nullptr, 2, 1, true, true, true);
}

TEST(SoftMisc, SmallFramesFlipBackToThemselves)
{
    // Every flip applied twice restores the frame; sizes from 1 x 1 to 5 x 5 in
    // buffers of exactly the frame (the sanitizer build catches any access outside).
    Rng rng(5);
    CAlgorithm alg;
    for (int w = 1; w <= 5; ++w)
        for (int h = 1; h <= 5; ++h)
            for (int flips = 1; flips < 4; ++flips) {
                const bool a = flips & 2, b = flips & 1;
                Bytes f = RandomFrame(rng, w, h);
                const Bytes before = f;
                alg.SoftMisc(f.data(), w, h, false, a, b);
                alg.SoftMisc(f.data(), w, h, false, a, b);
                EXPECT_EQ(f, before) << w << "x" << h << " flips " << flips;
                Words g(f.begin(), f.end());
                const Words wordsBefore = g;
                alg.SoftMisc(reinterpret_cast<unsigned char*>(g.data()), w, h, true, a, b);
                alg.SoftMisc(reinterpret_cast<unsigned char*>(g.data()), w, h, true, a, b);
                EXPECT_EQ(g, wordsBefore) << w << "x" << h << " flips " << flips << " 16-bit";
            }
}

TEST(CopyLastLine, CopiesTheRowAboveAndRefusesRowMinusOne)
{
    Bytes f = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    CAlgorithm::CopyLastLine(f.data(), 2, 3);
    EXPECT_EQ(f, (Bytes{1, 2, 3, 4, 5, 6, 4, 5, 6}));
    Bytes one = {9, 8, 7};
    CAlgorithm::CopyLastLine(one.data(), 0, 3); // would read row -1
    CAlgorithm::CopyLastLine(one.data(), 1, 0);
    EXPECT_EQ(one, (Bytes{9, 8, 7}));
}

TEST(BlockStatistics, MeansAndDeviationsPerColour)
{
    // Flat planes red 200, green 100, blue 50 in a 40 x 40 RGGB frame; a block of
    // 20 x 20 has its grid on every second column and row, 100 red, 200 green and
    // 100 blue samples. Means divide by count + 1, so they fall just short, and
    // the deviations are those shortfalls.
    struct Case {
        const char* name;
        int x0, y0;
    } cases[] = {{"aligned", 0, 0}, {"odd start: colours by absolute position", 1, 1}, {"inside", 9, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlgorithm alg;
        alg.SetBayer(0);
        Bytes f = FlatPlanes(40, 40, 0, 200, 100, 50);
        int dev[3] = {-1, -1, -1}, mean[3] = {-1, -1, -1};
        alg.Get_variance_ave_RAW(f.data(), c.x0, c.y0, 20, 20, 40, 40, dev, mean, false);
        EXPECT_EQ(mean[0], 198); // 20000 / 101
        EXPECT_EQ(mean[1], 99);  // 20000 / 201
        EXPECT_EQ(mean[2], 49);  // 5000 / 101
        EXPECT_EQ(dev[0], 19);   // 10 * 100 * 2 / 101
        EXPECT_EQ(dev[1], 9);    // 10 * 200 * 1 / 201
        EXPECT_EQ(dev[2], 9);    // 10 * 100 * 1 / 101
    }
}

TEST(BlockStatistics, SixteenBitSumsWholeSamplesAndComparesHighBytes)
{
    // Red samples 200 * 256 + 100: whole sums 100 * 51300 >> 8 = 20039, / 101 = 198;
    // the deviation compares the high byte 200 with 198.
    std::vector<unsigned short> f(40 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int level[3] = {200 * 256 + 100, 100 * 256 + 255, 50 * 256};
            f[y * 40 + x] = static_cast<unsigned short>(level[ColourAt(2, x, y)]);
        }
    CAlgorithm alg;
    alg.SetBayer(2); // GRBG
    int dev[3], mean[3];
    alg.Get_variance_ave_RAW(reinterpret_cast<unsigned char*>(f.data()), 0, 0, 20, 20, 40, 40, dev, mean, true);
    EXPECT_EQ(mean[0], 198);     // (100 * 51300 >> 8) / 101
    EXPECT_EQ(mean[1], 100);     // (200 * 25855 >> 8) / 201
    EXPECT_EQ(mean[2], 49);      // (100 * 12800 >> 8) / 101
    EXPECT_EQ(dev[0], 19);       // |200 - 198| over 100 samples
    EXPECT_EQ(dev[1], 0);        // high byte 100 equals the mean
    EXPECT_EQ(dev[2], 9);
}

TEST(BlockStatistics, GridStaysInsideSmallFrames)
{
    // Blocks reaching the frame's edge and frames of one or two pixels a side:
    // grid cells that would leave the frame are skipped.
    CAlgorithm alg;
    alg.SetBayer(0);
    for (int w = 1; w <= 4; ++w)
        for (int h = 1; h <= 4; ++h) {
            Bytes f(w * h, 100);
            int dev[3], mean[3];
            alg.Get_variance_ave_RAW(f.data(), 0, 0, w, h, w, h, dev, mean, false);
            if (w >= 2 && h >= 2) {
                // Some cells counted; their means fall just short of 100 (count + 1).
                EXPECT_GT(mean[1], 90) << w << "x" << h;
                EXPECT_LT(mean[1], 100) << w << "x" << h;
            } else {
                EXPECT_EQ(mean[1], 0) << w << "x" << h; // no cell fits
            }
        }
    Bytes f(10 * 10, 100);
    int dev[3], mean[3];
    // A block at the frame's corner: grid columns and rows 5, 5, 6, 6, .. 9, 9; the
    // cells at 9 would leave the frame, leaving 64 points (128 green samples).
    alg.Get_variance_ave_RAW(f.data(), 5, 5, 5, 5, 10, 10, dev, mean, false);
    EXPECT_EQ(mean[1], 99); // 12800 / 129
    EXPECT_EQ(dev[1], 9);   // 10 * 128 / 129
}

} // namespace
