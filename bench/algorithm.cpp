// Speed of the image-path pixel operations at three sensor sizes, 8 and 16 bit,
// single-threaded as a camera's image path runs.
//
// Every benchmark times our operation and a reference on the same frame in
// alternation and reports the fastest run of each (robust against other load on
// the machine):
//   ns_per_pixel             ours, per pixel of the frame read
//   ratio_to_opencv          ours / OpenCV's cv::cvtColor Bayer-to-BGR, cv::LUT or
//                            cv::flip with cv::setNumThreads(1) (target <= 1.0)
//   ratio_to_plain_loop      ours / the straightforward loop in this file
//   opencv_ns_per_pixel, plain_loop_ns_per_pixel   the references themselves
// Demosaic exists for 8-bit frames only (16-bit frames are delivered raw).
#include "Algorithm.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdint>
#include <vector>

#ifdef EKR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed gives the same frame on each call and each run, so timings of two builds compare
// equal data. The seed must not be zero: xorshift maps zero to zero and the whole frame would be
// black.
template <typename T>
std::vector<T> RandomFrame(std::size_t n)
{
    std::vector<T> v(n);
    std::uint64_t x = 88172645463325252ull; // xorshift: quick to fill large frames
    for (auto& s : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The cast keeps the low bits of the shifted state: bits 24 to 31 for an 8-bit pixel, bits
        // 24 to 39 for a 16-bit one.
        s = static_cast<T>(x >> 24);
    }
    return v;
}

// The call through std::function is inside the timed span. It costs ours and the references the
// same, and next to a whole frame it is negligible.
double Seconds(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Reference {
    const char* name; // "opencv" or "plain_loop"
    // The benchmarks below capture their buffers by reference here, so run may only be called
    // while the benchmark function that built it is still active.
    std::function<void()> run;
};

// Runs ours and each reference alternately; reports ours to the framework and
// the fastest runs as counters.
void Compare(benchmark::State& state, double pixels, const std::function<void()>& ours,
             std::vector<Reference> references)
{
    // Start values far above any real run time, so the first measured run replaces them.
    double bestOurs = 1e30;
    std::vector<double> best(references.size(), 1e30);
    for (auto _ : state) {
        const double t = Seconds(ours);
        // Hands only the time of ours to the framework; the reference runs below lengthen the loop
        // but do not enter the reported time. This relies on UseManualTime, set in Sizes.
        state.SetIterationTime(t);
        bestOurs = std::min(bestOurs, t);
        for (std::size_t i = 0; i < references.size(); ++i)
            best[i] = std::min(best[i], Seconds(references[i].run));
    }
    // Seconds to nanoseconds, then per pixel: a best run of 2.0736 ms on 1920 x 1080 (2073600
    // pixels) gives 1.0.
    state.counters["ns_per_pixel"] = bestOurs * 1e9 / pixels;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const std::string name = references[i].name;
        // Both are fastest runs, possibly from different iterations. Below 1 ours is faster: 2 ms
        // against 4 ms gives 0.5.
        state.counters["ratio_to_" + name] = bestOurs / best[i];
        state.counters[name + "_ns_per_pixel"] = best[i] * 1e9 / pixels;
    }
}

// ---------------------------------------------------------------------------
// Plain loops: what the straightforward code of each operation costs.

template <typename T>
void PlainGamma(T* buf, const T* lut, std::size_t n)
{
    // The pixel itself is the index, so lut needs an entry for each value of T: 256 for 8 bit,
    // 65536 for 16 bit.
    for (std::size_t i = 0; i < n; ++i)
        buf[i] = lut[buf[i]];
}

// Works in place: the output index y * outW + x does not pass the first source index 4 * y * outW
// + 2 * x, so a write cannot destroy a pixel that a later block still has to read.
template <typename T>
void PlainMonoBin2(T* buf, int outW, int outH)
{
    const int srcW = outW * 2;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const T* s = buf + static_cast<std::size_t>(2 * y) * srcW + 2 * x;
            unsigned sum = s[0] + s[1] + s[srcW] + s[srcW + 1];
            // 8-bit blocks are summed and clamped, 16-bit blocks averaged: four pixels of 100 give
            // 255 (from 400) in 8 bit, four of 1000 give 1000 in 16 bit.
            buf[static_cast<std::size_t>(y) * outW + x] =
                static_cast<T>(sizeof(T) == 1 ? std::min(sum, 255u) : sum / 4);
        }
}

template <typename T>
void PlainColourBin2(T* buf, int outW, int outH)
{
    const int srcW = outW * 2;
    auto first = [](int v) { return 4 * (v / 2) + (v & 1) + ((v & 1) * 2); };
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const T* s = buf + static_cast<std::size_t>(first(y)) * srcW + first(x);
            // Steps of two columns and two rows keep the parity of the position, so the four
            // samples share one Bayer colour.
            unsigned sum = s[0] + s[2] + s[2 * srcW] + s[2 * srcW + 2];
            buf[static_cast<std::size_t>(y) * outW + x] =
                static_cast<T>(sizeof(T) == 1 ? std::min(sum, 255u) : sum / 4);
        }
}

template <typename T>
void PlainFlip(T* buf, int w, int h, int mode)
{
    if (mode == 0) { // each row left to right
        for (int y = 0; y < h; ++y) {
            T* row = buf + static_cast<std::size_t>(y) * w;
            // The indices meet in the middle; with an odd width the centre pixel stays where it
            // is.
            for (int i = 0, j = w - 1; i < j; ++i, --j)
                std::swap(row[i], row[j]);
        }
    } else if (mode == 1) { // rows top to bottom
        for (int i = 0, j = h - 1; i < j; ++i, --j)
            for (int x = 0; x < w; ++x)
                std::swap(buf[static_cast<std::size_t>(i) * w + x], buf[static_cast<std::size_t>(j) * w + x]);
    } else { // 180 degrees
        // Turning by 180 degrees is reversing the whole buffer: in a 4 x 3 frame index 1 (x 1, y
        // 0) swaps with index 10 (x 2, y 2). The frame must not be empty, or the unsigned j would
        // wrap around.
        for (std::size_t i = 0, j = static_cast<std::size_t>(w) * h - 1; i < j; ++i, --j)
            std::swap(buf[i], buf[j]);
    }
}

void PlainSubtractDark(unsigned char* img, const unsigned char* dark, std::size_t n, unsigned mean)
{
    for (std::size_t i = 0; i < n; ++i) {
        int d = img[i] - dark[i];
        if (d < 0)
            d = 0;
        // The clamp at 0 comes before the mean is added, so no result is below mean: with dark 3
        // and mean 2, a pixel of 1 becomes 2 and a pixel of 10 becomes 9.
        d += mean;
        img[i] = static_cast<unsigned char>(d > 255 ? 255 : d);
    }
}

// ---------------------------------------------------------------------------

void Demosaic(benchmark::State& state, IMAGE_TYPE kind)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // Bytes per output pixel, which sizes dst; the Bayer source has one byte per pixel.
    const int bytes = kind == IMAGE_RGB24 ? 3 : kind == IMAGE_YUV422 ? 2 : 1;
    std::vector<unsigned char> src = RandomFrame<unsigned char>(static_cast<std::size_t>(w) * h);
    std::vector<unsigned char> dst(static_cast<std::size_t>(w) * h * bytes);
    CAlgorithm alg;
    alg.SetBayer(0);
    std::vector<Reference> refs;
#ifdef EKR_HAVE_OPENCV
    cv::setNumThreads(1);
    // The Mat wraps src without copying, so OpenCV reads the same frame as ours. Only RGB24 gets a
    // reference; Y8 and YUV422 run with an empty list and report ns_per_pixel alone.
    cv::Mat in(h, w, CV_8UC1, src.data()), out;
    if (kind == IMAGE_RGB24)
        refs.push_back({"opencv", [&] { cv::cvtColor(in, out, cv::COLOR_BayerBG2BGR); }});
#endif
    Compare(state, static_cast<double>(w) * h, [&] { alg.BayerConv(src.data(), dst.data(), w, h, kind, false, false); },
            refs);
}

template <typename T>
void Gamma(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<T> buf = RandomFrame<T>(n);
    std::vector<T> lut(sizeof(T) == 1 ? 256 : 65536);
    // An inverting table (8 bit: 10 becomes 245, and 245 becomes 10 again). All runs rewrite the
    // same buffer, and a one-to-one table keeps the spread of values from collapsing over many
    // iterations.
    for (std::size_t i = 0; i < lut.size(); ++i)
        lut[i] = static_cast<T>(lut.size() - 1 - i);
    CAlgorithm alg;
    std::vector<Reference> refs = {{"plain_loop", [&] { PlainGamma(buf.data(), lut.data(), n); }}};
#ifdef EKR_HAVE_OPENCV
    cv::setNumThreads(1);
    // The 16-bit instance builds these headers too, but they stay unused: the OpenCV reference is
    // added for 8 bit only.
    cv::Mat img(h, w, CV_8UC1, buf.data()), table(1, 256, CV_8UC1, lut.data());
    if (sizeof(T) == 1)
        refs.push_back({"opencv", [&] { cv::LUT(img, table, img); }});
#endif
    Compare(state, static_cast<double>(n), [&] { alg.Gamma(buf.data(), lut.data(), w, h); }, refs);
}

template <typename T, bool Colour>
void Bin2(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<T> buf = RandomFrame<T>(static_cast<std::size_t>(w) * h);
    CAlgorithm alg;
    // Both pointers address the same buffer; is16 goes along to tell the pixel width.
    unsigned char* p8 = reinterpret_cast<unsigned char*>(buf.data());
    unsigned short* p16 = reinterpret_cast<unsigned short*>(buf.data());
    const bool is16 = sizeof(T) == 2;
    auto ours = [&] {
        if (Colour)
            alg.ColorRAWBin(p8, p16, w / 2, h / 2, 2, is16);
        else
            alg.MonoBin(p8, p16, w / 2, h / 2, 2, is16);
    };
    auto plain = [&] {
        if (Colour)
            PlainColourBin2(buf.data(), w / 2, h / 2);
        else
            PlainMonoBin2(buf.data(), w / 2, h / 2);
    };
    // Divides by the source pixels, not by the quarter as many written: 1920 x 1080 counts
    // 2073600, though the output is 960 x 540.
    Compare(state, static_cast<double>(w) * h, ours, {{"plain_loop", plain}});
}

// Mode 0: each row left to right, 1: rows top to bottom, 2: 180 degrees.
template <typename T, int Mode>
void Flip(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<T> buf = RandomFrame<T>(static_cast<std::size_t>(w) * h);
    CAlgorithm alg;
    std::vector<Reference> refs = {{"plain_loop", [&] { PlainFlip(buf.data(), w, h, Mode); }}};
#ifdef EKR_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat img(h, w, sizeof(T) == 1 ? CV_8UC1 : CV_16UC1, buf.data());
    // OpenCV's flip codes: 1 mirrors each row, 0 swaps rows top to bottom, -1 does both.
    const int code = Mode == 0 ? 1 : Mode == 1 ? 0 : -1;
    refs.push_back({"opencv", [&] { cv::flip(img, img, code); }});
#endif
    // The last two flags follow from Mode: 0 gives false, true; 1 gives true, false; 2 gives true,
    // true. So the first stands for the top-to-bottom swap and the second for the left-to-right
    // one, matching PlainFlip.
    Compare(
        state, static_cast<double>(w) * h,
        [&] { alg.SoftMisc(reinterpret_cast<unsigned char*>(buf.data()), w, h, sizeof(T) == 2, Mode != 0, Mode != 1); },
        refs);
}

void SubtractDark(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<unsigned char> img = RandomFrame<unsigned char>(n), dark(n, 3);
    CAlgorithm alg;
    // The mean of 2 must be the same in both calls, or ours and the plain loop would do different
    // work.
    Compare(state, static_cast<double>(n), [&] { alg.SubtractDark(img.data(), w, h, 2, dark.data()); },
            {{"plain_loop", [&] { PlainSubtractDark(img.data(), dark.data(), n, 2); }}});
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // Width, then height, read back as state.range(0) and state.range(1). Keep both even: the
    // plain binning loops take outW * 2 as the row length, which equals w only then.
    b->Args({1920, 1080})->Args({4144, 2822})->Args({6248, 4176});
    // Without UseManualTime the framework would time the whole loop body, references included.
    b->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond);
}

// The second argument only names the case; the third reaches Demosaic as kind.
BENCHMARK_CAPTURE(Demosaic, RGB24, IMAGE_RGB24)->Apply(Sizes);
BENCHMARK_CAPTURE(Demosaic, Y8, IMAGE_8BIT)->Apply(Sizes);
BENCHMARK_CAPTURE(Demosaic, YUV422, IMAGE_YUV422)->Apply(Sizes);
BENCHMARK_TEMPLATE(Gamma, unsigned char)->Name("Gamma<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Gamma, unsigned short)->Name("Gamma<16bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Bin2, unsigned char, false)->Name("MonoBin2<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Bin2, unsigned short, false)->Name("MonoBin2<16bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Bin2, unsigned char, true)->Name("ColorRAWBin2<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Bin2, unsigned short, true)->Name("ColorRAWBin2<16bit>")->Apply(Sizes);
// The number is Flip's Mode.
BENCHMARK_TEMPLATE(Flip, unsigned char, 0)->Name("FlipRows<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Flip, unsigned char, 1)->Name("FlipTopBottom<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Flip, unsigned char, 2)->Name("Turn180<8bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Flip, unsigned short, 0)->Name("FlipRows<16bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Flip, unsigned short, 1)->Name("FlipTopBottom<16bit>")->Apply(Sizes);
BENCHMARK_TEMPLATE(Flip, unsigned short, 2)->Name("Turn180<16bit>")->Apply(Sizes);
BENCHMARK(SubtractDark)->Apply(Sizes);

} // namespace
