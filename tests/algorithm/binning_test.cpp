// Software binning, grey and mosaic-keeping, 8- and 16-bit, in place.
#include "Algorithm.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<unsigned short>;

TEST(MonoBin, SumsBytesAndAveragesWords)
{
    CAlgorithm alg;
    Bytes hundreds(4, 100);
    alg.MonoBin(hundreds.data(), nullptr, 1, 1, 2, false);
    EXPECT_EQ(hundreds[0], 255); // 400 saturates

    Words w = {1, 2, 3, 4};
    alg.MonoBin(reinterpret_cast<unsigned char*>(w.data()), w.data(), 1, 1, 2, true);
    EXPECT_EQ(w[0], 2); // 10 / 4
}

TEST(MonoBin, BlocksInPlace)
{
    struct Case {
        const char* name;
        int outW, outH, bin;
        Bytes in, out;
    } cases[] = {
        {"2x1 of bin 2", 2, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1 + 2 + 5 + 6, 3 + 4 + 7 + 8}},
        {"1x2 of bin 2", 1, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1 + 2 + 3 + 4, 5 + 6 + 7 + 8}},
        {"bin 3", 1, 1, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {45}},
        {"bin 3 saturating", 1, 1, 3, {30, 30, 30, 30, 30, 30, 30, 30, 30}, {255}},
        {"bin 5", 1, 1, 5, Bytes(25, 10), {250}},
    };
    CAlgorithm alg;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buf = c.in;
        alg.MonoBin(buf.data(), nullptr, c.outW, c.outH, c.bin, false);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.out.size()), c.out);
    }

    // 16-bit: integer means.
    Words w(36);
    for (int i = 0; i < 36; ++i)
        w[i] = static_cast<unsigned short>(1000 * i + 1);
    alg.MonoBin(reinterpret_cast<unsigned char*>(w.data()), w.data(), 2, 2, 3, true);
    // Block (0, 0): rows 0..2, columns 0..2 of a 6-wide frame.
    const int block00 = (0 + 1 + 2 + 6 + 7 + 8 + 12 + 13 + 14) * 1000 + 9;
    EXPECT_EQ(w[0], block00 / 9);
    EXPECT_EQ(w[1], (block00 + 9 * 3000) / 9);
    EXPECT_EQ(w[2], (block00 + 9 * 18000) / 9);
    EXPECT_EQ(w[3], (block00 + 9 * 21000) / 9);
    Words big(16, 65535);
    alg.MonoBin(reinterpret_cast<unsigned char*>(big.data()), big.data(), 2, 2, 2, true);
    EXPECT_EQ(big[3], 65535);
}

// An 8 x 8 frame with sample (x, y) = x + 8y, small enough that no sum of four saturates.
Bytes Ramp8x8()
{
    Bytes f(64);
    for (int i = 0; i < 64; ++i)
        f[i] = static_cast<unsigned char>(i);
    return f;
}

int At8(int x, int y)
{
    return x + 8 * y;
}

TEST(ColorRAWBin, InnerAndEdgeRegionsAtBin2)
{
    CAlgorithm alg;
    Bytes f = Ramp8x8();
    f[63] = 64; // makes the edge sum of output (3, 3) 217: scaled as 4 * (217 / 4)
    alg.ColorRAWBin(f.data(), nullptr, 4, 4, 2, false);
    struct Case {
        int x, y, value;
    } cases[] = {
        // Inner region (x and y below 2): rows and columns R, R+2 with
        // R = 4(y/2) + (y&1) + 2(y&1): an odd output line starts at source line 3.
        {0, 0, At8(0, 0) + At8(2, 0) + At8(0, 2) + At8(2, 2)},
        {1, 0, At8(3, 0) + At8(5, 0) + At8(3, 2) + At8(5, 2)},
        {0, 1, At8(0, 3) + At8(2, 3) + At8(0, 5) + At8(2, 5)},
        {1, 1, At8(3, 3) + At8(5, 3) + At8(3, 5) + At8(5, 5)}, // rows 3 and 5, columns 3 and 5
        // Edge region (last two columns and rows): no extra shift.
        {2, 0, At8(4, 0) + At8(6, 0) + At8(4, 2) + At8(6, 2)},
        {3, 1, At8(5, 1) + At8(7, 1) + At8(5, 3) + At8(7, 3)},
        {1, 2, At8(1, 4) + At8(3, 4) + At8(1, 6) + At8(3, 6)},
        {3, 3, 4 * ((At8(5, 5) + At8(7, 5) + At8(5, 7) + 64) / 4)}, // rows 5 and 7, columns 5 and 7
    };
    for (const Case& c : cases)
        EXPECT_EQ(f[c.y * 4 + c.x], c.value) << "(" << c.x << ", " << c.y << ")";
}

TEST(ColorRAWBin, EdgeSamplesOutsideTheFrameAreNotCounted)
{
    // Output 3 x 3 at bin 2 (a 6 x 6 frame): the last column and row start at
    // source line 4, and their second sample line (6) lies outside the frame.
    // The mean of the samples inside stands for all four.
    Bytes f(36);
    for (int i = 0; i < 36; ++i)
        f[i] = static_cast<unsigned char>(i + 1);
    auto at = [](int x, int y) { return x + 6 * y + 1; };
    CAlgorithm alg;
    alg.ColorRAWBin(f.data(), nullptr, 3, 3, 2, false);
    EXPECT_EQ(f[0], at(0, 0) + at(2, 0) + at(0, 2) + at(2, 2));          // inner
    EXPECT_EQ(f[2], 4 * ((at(4, 0) + at(4, 2)) / 2));                     // column 6 is outside
    EXPECT_EQ(f[6], 4 * ((at(0, 4) + at(2, 4)) / 2));                     // row 6 is outside
    EXPECT_EQ(f[8], 4 * at(4, 4));                                        // one sample
    EXPECT_EQ(f[5], 4 * ((at(4, 1) + at(4, 3)) / 2));                     // (2, 1): rows 1 and 3, column 4
}

TEST(ColorRAWBin, SixteenBitMeans)
{
    Words f(64);
    for (int i = 0; i < 64; ++i)
        f[i] = static_cast<unsigned short>(1000 * i + 3);
    auto at = [](int x, int y) { return 1000 * (x + 8 * y) + 3; };
    CAlgorithm alg;
    alg.ColorRAWBin(reinterpret_cast<unsigned char*>(f.data()), f.data(), 4, 4, 2, true);
    EXPECT_EQ(f[5], (at(3, 3) + at(5, 3) + at(3, 5) + at(5, 5)) / 4);
    EXPECT_EQ(f[15], (at(5, 5) + at(7, 5) + at(5, 7) + at(7, 7)) / 4);
}

TEST(ColorRAWBin, Bin3)
{
    // 12 x 12 frame of ones except the samples of inner output (1, 1): rows and
    // columns 3, 5, 7 (R = 1 + (3 & ~1)).
    Bytes f(144, 1);
    for (int r : {3, 5, 7})
        for (int c : {3, 5, 7})
            f[r * 12 + c] = 20;
    CAlgorithm alg;
    alg.ColorRAWBin(f.data(), nullptr, 4, 4, 3, false);
    EXPECT_EQ(f[1 * 4 + 1], 180);
    EXPECT_EQ(f[0], 9);
    // Edge (3, 3): rows and columns 7, 9, 11, one of them (7, 7) at 20:
    // 9 * (28 / 9).
    EXPECT_EQ(f[3 * 4 + 3], 27);
}

TEST(Binning, GuardsLeaveTheBufferAlone)
{
    CAlgorithm alg;
    Bytes f = Ramp8x8();
    const Bytes before = f;
    alg.ColorRAWBin(f.data(), nullptr, 4, 4, 1, false);
    alg.ColorRAWBin(nullptr, reinterpret_cast<unsigned short*>(f.data()), 2, 2, 2, true);
    alg.ColorRAWBin(f.data(), nullptr, 0, 4, 2, false);
    alg.MonoBin(f.data(), nullptr, 4, 4, 0, false);
    alg.MonoBin(nullptr, reinterpret_cast<unsigned short*>(f.data()), 2, 2, 2, true);
    alg.MonoBin(f.data(), nullptr, 4, -1, 2, false);
    EXPECT_EQ(f, before);
}

TEST(Binning, TinyFramesStayInTheirBuffers)
{
    // Outputs of 1 and 2 pixels a side and odd sizes, with buffers of exactly
    // the source size (the sanitizer build catches any access outside).
    CAlgorithm alg;
    for (int bin = 2; bin <= 4; ++bin) {
        for (int outW = 1; outW <= 5; ++outW) {
            for (int outH = 1; outH <= 5; ++outH) {
                SCOPED_TRACE(testing::Message() << outW << "x" << outH << " bin " << bin);
                const size_t n = static_cast<size_t>(outW * bin) * (outH * bin);
                Bytes b(n, 3);
                alg.ColorRAWBin(b.data(), nullptr, outW, outH, bin, false);
                for (int i = 0; i < outW * outH; ++i)
                    ASSERT_EQ(b[i], std::min(255, 3 * bin * bin)) << i;
                Words w(n, 7);
                alg.ColorRAWBin(reinterpret_cast<unsigned char*>(w.data()), w.data(), outW, outH, bin, true);
                for (int i = 0; i < outW * outH; ++i)
                    ASSERT_EQ(w[i], 7) << i;
                Bytes m(n, 3);
                alg.MonoBin(m.data(), nullptr, outW, outH, bin, false);
                for (int i = 0; i < outW * outH; ++i)
                    ASSERT_EQ(m[i], std::min(255, 3 * bin * bin)) << i;
                Words mw(n, 7);
                alg.MonoBin(reinterpret_cast<unsigned char*>(mw.data()), mw.data(), outW, outH, bin, true);
                for (int i = 0; i < outW * outH; ++i)
                    ASSERT_EQ(mw[i], 7) << i;
            }
        }
    }
}

} // namespace
