// The demosaic checked against an independent implementation: OpenCV's bilinear
// Bayer-to-BGR conversion, on random frames of every Bayer pattern, flipped and
// unflipped, at even, odd and wide sizes.
//
// Both produce blue, green, red. They differ in exactly two ways, which this test
// accounts for:
//
// 1. Rounding. Our means are truncated ((a + b) >> 1, (a + b + c + d) >> 2);
//    OpenCV rounds them. So on every pixel where both interpolate, OpenCV's byte
//    is ours or ours + 1, and the two agree exactly whenever the sums divide
//    evenly, which the second pass forces with samples that are multiples of 4.
//
// 2. Edges. OpenCV interpolates every pixel that has all eight neighbours and
//    copies the outermost row and column from the ones next to them. We treat
//    the 2x2 cells along the edges (the first and last cell row and column;
//    with an odd size the last partial row or column is a copy of the one
//    before it) as border cells, filled from the cell's own four samples (checked
//    byte by byte in demosaic_test.cpp). Border-cell pixels are therefore not
//    compared here; with an odd width or height the copied last column or row
//    continues interior cells and is compared, as OpenCV copies it the same way.
#include "Algorithm.h"
#include "FrameUtil.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// OpenCV names a pattern by the second and third pixel of its second row:
// BayerBG is the frame whose top-left cell reads R G / G B.
int OpenCvCode(int pattern)
{
    switch (pattern) {
    case 0: return cv::COLOR_BayerBG2BGR; // RGGB
    case 1: return cv::COLOR_BayerRG2BGR; // BGGR
    case 2: return cv::COLOR_BayerGB2BGR; // GRBG
    default: return cv::COLOR_BayerGR2BGR; // GBRG
    }
}

// The pattern of a frame of the given pattern after it was flipped as SoftMisc
// does (a: rows top to bottom, b: each row left to right).
int PatternAfterFlip(int pattern, int w, int h, bool a, bool b)
{
    int codes[4];
    for (int k = 0; k < 4; ++k) {
        const int x = k & 1, y = k >> 1;
        codes[k] = ColourAt(pattern, b ? w - 1 - x : x, a ? h - 1 - y : y);
    }
    for (int p = 0; p < 4; ++p)
        if (ColourAt(p, 0, 0) == codes[0] && ColourAt(p, 1, 0) == codes[1] && ColourAt(p, 0, 1) == codes[2] &&
            ColourAt(p, 1, 1) == codes[3])
            return p;
    return -1;
}

// Whether pixel (x, y) belongs to an interior cell of our demosaic, or is the
// copy (odd last column or row) of a pixel that does.
bool InteriorPixel(int x, int y, int w, int h)
{
    const int xs = (w % 2 && x == w - 1) ? x - 1 : x;
    const int ys = (h % 2 && y == h - 1) ? y - 1 : y;
    const int cx = xs & ~1, cy = ys & ~1;
    return cx != 0 && cx + 2 != w && cy != 0 && cy + 2 != h;
}

struct Outcome {
    int compared = 0;     // interior bytes compared
    int roundedUp = 0;    // bytes where OpenCV is one above
    int mismatches = 0;   // anything else
};

Outcome Compare(const Bytes& ours, const cv::Mat& ref, int w, int h)
{
    Outcome o;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!InteriorPixel(x, y, w, h))
                continue;
            const cv::Vec3b r = ref.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) {
                const int d = r[c] - ours[3 * (y * w + x) + c];
                ++o.compared;
                if (d == 1)
                    ++o.roundedUp;
                else if (d != 0 && ++o.mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") byte " << c << ": ours "
                                  << int(ours[3 * (y * w + x) + c]) << ", OpenCV " << int(r[c]);
            }
        }
    }
    return o;
}

TEST(DemosaicVersusOpenCV, InteriorMatchesUpToRounding)
{
    const int sizes[][2] = {{64, 48}, {63, 47}, {66, 35}, {5, 5}, {6, 6}, {7, 9}, {1030, 6}, {1025, 7}};
    Rng rng(2024);
    for (int pattern = 0; pattern < 4; ++pattern) {
        for (int flips = 0; flips < 4; ++flips) {
            const bool a = flips & 2, b = flips & 1;
            for (const auto& s : sizes) {
                const int w = s[0], h = s[1];
                for (unsigned keep : {0xFFu, 0xFCu}) {
                    SCOPED_TRACE(testing::Message() << "pattern " << pattern << " flips " << (a ? "a" : "-") << (b ? "b" : "-") << " " << w << "x"
                                                    << h << (keep == 0xFF ? " random" : " multiples of 4"));
                    // The camera flips the raw frame first, then demosaics it with the
                    // same flags and its declared pattern.
                    CAlgorithm alg;
                    alg.SetBayer(pattern);
                    Bytes frame = RandomFrame(rng, w, h, keep);
                    alg.SoftMisc(frame.data(), w, h, false, a, b);
                    Bytes ours(w * h * 3);
                    alg.BayerConv(frame.data(), ours.data(), w, h, IMAGE_RGB24, a, b);

                    const int flipped = PatternAfterFlip(pattern, w, h, a, b);
                    ASSERT_GE(flipped, 0);
                    cv::Mat src(h, w, CV_8UC1, frame.data()), ref;
                    cv::cvtColor(src, ref, OpenCvCode(flipped));

                    const Outcome o = Compare(ours, ref, w, h);
                    EXPECT_EQ(o.mismatches, 0);
                    if (keep == 0xFC) {
                        EXPECT_EQ(o.roundedUp, 0) << "exact sums must agree exactly";
                    }
                    if (w >= 6 && h >= 6) {
                        EXPECT_GT(o.compared, 0);
                    }
                }
            }
        }
    }
}

TEST(DemosaicVersusOpenCV, RoundingIsTheOnlyInteriorDifference)
{
    // On random data about half the interpolated bytes round up in OpenCV; the
    // native sample (one byte in three) never differs. So between a sixth and a
    // half of the compared bytes differ by one, never more.
    Rng rng(99);
    const int w = 256, h = 128;
    CAlgorithm alg;
    alg.SetBayer(0);
    Bytes frame = RandomFrame(rng, w, h), ours(w * h * 3);
    alg.BayerConv(frame.data(), ours.data(), w, h, IMAGE_RGB24, false, false);
    cv::Mat src(h, w, CV_8UC1, frame.data()), ref;
    cv::cvtColor(src, ref, OpenCvCode(0));
    const Outcome o = Compare(ours, ref, w, h);
    EXPECT_EQ(o.mismatches, 0);
    EXPECT_GT(o.roundedUp, o.compared / 6);
    EXPECT_LT(o.roundedUp, o.compared / 2);
}

} // namespace
