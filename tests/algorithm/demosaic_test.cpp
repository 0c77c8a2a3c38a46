// Demosaic to RGB24, grey and YUV 4:2:2, with byte-exact cases of the bilinear
// rules, the border cells, white balance and the conversions, and frames of every
// small and odd size.
#include "Algorithm.h"
#include "FrameUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A 6 x 6 RGGB frame: one interior cell at (2, 2), the rest border cells.
const Bytes kFrame6 = {
    11,  23,  37,  41,  53,  67,  //
    71,  83,  97,  101, 113, 127, //
    131, 143, 157, 161, 173, 187, //
    191, 203, 217, 221, 233, 247, //
    13,  29,  31,  43,  59,  61,  //
    79,  89,  103, 109, 127, 139, //
};

struct Pixel {
    int x, y;
    int b0, b1, b2;
};

void ExpectPixels(const Bytes& rgb, int w, std::initializer_list<Pixel> pixels)
{
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << "pixel (" << p.x << ", " << p.y << ")");
        const unsigned char* q = &rgb[3 * (p.y * w + p.x)];
        EXPECT_EQ(q[0], p.b0);
        EXPECT_EQ(q[1], p.b1);
        EXPECT_EQ(q[2], p.b2);
    }
}

TEST(Demosaic, InteriorCellTakesBilinearMeansAndBlueGoesToByteZero)
{
    CAlgorithm alg;
    alg.SetBayer(0);
    Bytes src = kFrame6, rgb(6 * 6 * 3);
    alg.BayerConv(src.data(), rgb.data(), 6, 6, IMAGE_RGB24, false, false);
    ExpectPixels(rgb, 6,
                 {
                     // red sample: byte 2 its own, byte 1 the four-neighbour mean, byte 0 the diagonals
                     {2, 2, 152, 154, 157},
                     // green beside red: byte 0 from above and below (blue), byte 2 from the sides (red)
                     {3, 2, 161, 161, 165},
                     // green beside blue: byte 2 from above and below, byte 0 from the sides
                     {2, 3, 212, 217, 94},
                     // blue sample (C0 of the working layout): its own sample is byte 0
                     {3, 3, 221, 163, 105},
                 });
}

TEST(Demosaic, BorderCellsUseTheirOwnSamples)
{
    CAlgorithm alg;
    alg.SetBayer(0);
    Bytes src = kFrame6, rgb(6 * 6 * 3);
    alg.BayerConv(src.data(), rgb.data(), 6, 6, IMAGE_RGB24, false, false);
    // Cell (0, 0): blue 83, red 11, greens 23 and 71 (mean 47 on the colour positions).
    ExpectPixels(rgb, 6, {{0, 0, 83, 47, 11}, {1, 0, 83, 23, 11}, {0, 1, 83, 71, 11}, {1, 1, 83, 47, 11}});
    // Cell (4, 2) on the right edge: blue 247, red 173, greens 187 and 233.
    ExpectPixels(rgb, 6, {{4, 2, 247, 210, 173}, {5, 2, 247, 187, 173}, {4, 3, 247, 233, 173}, {5, 3, 247, 210, 173}});
}

TEST(Demosaic, WhiteBalanceScalesBytesZeroAndTwo)
{
    // A frame of flat colour planes (red 200, green 100, blue 50) gives the same
    // pixel everywhere, border and interior, so the tables show on every pixel.
    struct Case {
        int a, b;
        int b0, b1, b2;
    } cases[] = {
        {50, 50, 50, 100, 200},
        {60, 40, 40, 100, 240},
        {100, 50, 50, 100, 255},
        {50, 100, 100, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetRGBWB(" << c.a << ", " << c.b << ")");
        CAlgorithm alg;
        alg.SetBayer(0);
        alg.SetRGBWB(c.a, c.b);
        const int w = 10, h = 8;
        Bytes src = FlatPlanes(w, h, 0, 200, 100, 50), rgb(w * h * 3);
        alg.BayerConv(src.data(), rgb.data(), w, h, IMAGE_RGB24, false, false);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(rgb[3 * i], c.b0) << i;
            ASSERT_EQ(rgb[3 * i + 1], c.b1) << i;
            ASSERT_EQ(rgb[3 * i + 2], c.b2) << i;
        }
    }
}

TEST(Demosaic, GreyAndYuvValues)
{
    // Flat planes give the pixel (byte 0, 1, 2) everywhere; the grey byte is
    // (0.257 byte0 + 0.504 byte1 + 0.098 byte2) in 16.16 without offset, and
    // YUV adds 16 to Y and 128 to the chroma. Word order: left pixel Y | V << 8,
    // right pixel Y | U << 8.
    struct Case {
        int red, green, blue;
        int grey, y, u, v;
    } cases[] = {
        {200, 100, 50, 82, 98, 179, 98},
        {10, 50, 200, 77, 93, 88, 196}, // U below 128: the shift rounds toward minus infinity
        {0, 0, 0, 0, 16, 128, 128},
        {255, 255, 255, 219, 235, 128, 128},
        {100, 100, 100, 85, 101, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "red " << c.red << " green " << c.green << " blue " << c.blue);
        CAlgorithm alg;
        alg.SetBayer(0);
        const int w = 8, h = 6;
        Bytes src = FlatPlanes(w, h, 0, c.red, c.green, c.blue), grey(w * h), yuv(w * h * 2);
        alg.BayerConv(src.data(), grey.data(), w, h, IMAGE_8BIT, false, false);
        alg.BayerConv(src.data(), yuv.data(), w, h, IMAGE_YUV422, false, false);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(grey[i], c.grey) << i;
            ASSERT_EQ(yuv[2 * i], c.y) << i;
            ASSERT_EQ(yuv[2 * i + 1], (i % 2 == 0) ? c.v : c.u) << i;
        }
    }
}

TEST(Demosaic, GreyAndYuvFollowTheColourResult)
{
    // On random frames of every pattern and flip, with and without white
    // balance (grey is made straight from the samples without it), at sizes
    // that cross the converter's internal row pieces, grey and YUV output are
    // the conversions of the RGB24 output pixel by pixel.
    const int sizes[][2] = {{7, 5}, {64, 6}, {513, 3}, {514, 4}, {1027, 5}, {1536, 2}};
    Rng rng(7);
    for (int pattern = 0; pattern < 8; ++pattern) {
        for (int flips = 0; flips < 4; ++flips) {
            for (const auto& s : sizes) {
                const int w = s[0], h = s[1];
                const bool balanced = pattern >= 4;
                SCOPED_TRACE(testing::Message() << "pattern " << pattern % 4 << (balanced ? " balanced" : "")
                                                << " flips " << flips << " " << w << "x" << h);
                CAlgorithm alg;
                alg.SetBayer(pattern % 4);
                if (balanced)
                    alg.SetRGBWB(70, 30);
                const bool a = flips & 2, b = flips & 1;
                Bytes src = RandomFrame(rng, w, h), rgb(w * h * 3), grey(w * h), yuv(w * h * 2);
                alg.BayerConv(src.data(), rgb.data(), w, h, IMAGE_RGB24, a, b);
                alg.BayerConv(src.data(), grey.data(), w, h, IMAGE_8BIT, a, b);
                alg.BayerConv(src.data(), yuv.data(), w, h, IMAGE_YUV422, a, b);
                Bytes greyRef(w * h), yuvRef(w * h * 2);
                alg.RGB2Y8(rgb.data(), greyRef.data(), w, h);
                alg.RGB2YUV2(rgb.data(), yuvRef.data(), w, h, false);
                if (w % 2 == 0) {
                    ASSERT_EQ(yuv, yuvRef);
                } else {
                    // Odd rows: the whole-frame converter pairs pixels across rows,
                    // the demosaic within each row.
                    for (int y = 0; y < h; ++y)
                        alg.RGB2YUV2(&rgb[3 * y * w], &yuvRef[2 * y * w], w, 1, false);
                    ASSERT_EQ(yuv, yuvRef);
                }
                ASSERT_EQ(grey, greyRef);
            }
        }
    }
}

TEST(Demosaic, OddLastRowAndColumnRepeatTheirNeighbours)
{
    Rng rng(3);
    const int w = 9, h = 5;
    CAlgorithm alg;
    alg.SetBayer(0);
    Bytes src = RandomFrame(rng, w, h), rgb(w * h * 3);
    alg.BayerConv(src.data(), rgb.data(), w, h, IMAGE_RGB24, false, false);
    // Row 4 equals row 3.
    for (int i = 0; i < w * 3; ++i)
        EXPECT_EQ(rgb[4 * w * 3 + i], rgb[3 * w * 3 + i]) << i;
    // Column 8 equals column 7.
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rgb[(y * w + 8) * 3 + c], rgb[(y * w + 7) * 3 + c]) << y;
}

TEST(Demosaic, TinyAndOddFramesAreConvertedWithinTheirBuffers)
{
    // Every size from 1 x 1 to 9 x 9 in all three kinds, with buffers of exactly
    // the frame's size (the sanitizer build catches any access outside). Every
    // output byte is written: two runs over differently pre-filled outputs agree.
    Rng rng(11);
    const IMAGE_TYPE kinds[] = {IMAGE_8BIT, IMAGE_RGB24, IMAGE_YUV422};
    const int bytes[] = {1, 3, 2};
    for (int w = 1; w <= 9; ++w) {
        for (int h = 1; h <= 9; ++h) {
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " kind " << kinds[k]);
                CAlgorithm alg;
                alg.SetBayer((w + h) % 4);
                Bytes src = RandomFrame(rng, w, h);
                Bytes out0(w * h * bytes[k], 0x00), out1(w * h * bytes[k], 0xFF);
                alg.BayerConv(src.data(), out0.data(), w, h, kinds[k], w % 3 == 0, h % 3 == 0);
                alg.BayerConv(src.data(), out1.data(), w, h, kinds[k], w % 3 == 0, h % 3 == 0);
                ASSERT_EQ(out0, out1);
            }
        }
    }
}

TEST(Demosaic, FramesWithoutAWholeCellComeOutGrey)
{
    // One row or one column holds no 2x2 cell: each pixel is its own sample in
    // all three bytes.
    const Bytes src = {10, 20, 30, 40, 50};
    for (const auto& size : {std::pair<int, int>{5, 1}, {1, 5}}) {
        CAlgorithm alg;
        Bytes in = src, rgb(15);
        alg.BayerConv(in.data(), rgb.data(), size.first, size.second, IMAGE_RGB24, false, false);
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb[3 * i + c], src[i]) << i;
    }
}

TEST(Demosaic, OtherKindsAndMissingBuffersWriteNothing)
{
    CAlgorithm alg;
    Bytes src = kFrame6, out(6 * 6 * 4, 0xAB);
    alg.BayerConv(src.data(), out.data(), 6, 6, IMAGE_GREY32, false, false);
    alg.BayerConv(src.data(), out.data(), 6, 6, IMAGE_RAW16, false, false);
    alg.BayerConv(nullptr, out.data(), 6, 6, IMAGE_RGB24, false, false);
    alg.BayerConv(src.data(), nullptr, 6, 6, IMAGE_RGB24, false, false);
    alg.BayerConv(src.data(), out.data(), 0, 6, IMAGE_RGB24, false, false);
    alg.BayerConv(src.data(), out.data(), 6, -2, IMAGE_RGB24, false, false);
    EXPECT_EQ(out, Bytes(6 * 6 * 4, 0xAB));
}

TEST(Demosaic, WholeFrameConversions)
{
    CAlgorithm alg;
    // Two pixels (byte 0, 1, 2): YUV words Y0 | V0 << 8 and Y1 | U0 << 8.
    Bytes rgb = {200, 100, 50, 50, 100, 200}, yuv(4);
    alg.RGB2YUV2(rgb.data(), yuv.data(), 2, 1, false);
    EXPECT_EQ(yuv, (Bytes{122, 175, 98, 91}));

    // Bottom-up reads the source rows from the last.
    Bytes twoRows = {200, 100, 50, 200, 100, 50, 50, 100, 200, 50, 100, 200}, yuv2(8);
    alg.RGB2YUV2(twoRows.data(), yuv2.data(), 2, 2, true);
    EXPECT_EQ(yuv2, (Bytes{98, 98, 98, 179, 122, 175, 122, 91}));

    // Grey and first byte, also in place, over more pixels than a pixel's bytes.
    Bytes frame;
    for (int i = 0; i < 12; ++i) {
        frame.push_back(static_cast<unsigned char>(200 - i));
        frame.push_back(100);
        frame.push_back(static_cast<unsigned char>(50 + i));
    }
    Bytes first = frame;
    alg.RGB2R8(first.data(), first.data(), 4, 3);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(first[i], 200 - i) << i;
    Bytes grey = frame;
    alg.RGB2Y8(grey.data(), grey.data(), 12, 1);
    EXPECT_EQ(grey[0], 106); // (200, 100, 50)
    for (int i = 0; i < 12; ++i) {
        const int expected = (YUV02990[200 - i] + YUV05870[100] + YUV01140[50 + i]) >> 16;
        EXPECT_EQ(grey[i], expected) << i;
    }
}

} // namespace
