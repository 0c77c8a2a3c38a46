/*
 * Full-frame RAW16 video of the very large sensors of families 839
 * (14192 x 10640, 302 MB frames: 289 transfers) and 841 (11656 x 8750,
 * 204 MB) from the simulated camera through the public interface, the
 * simulated camera sending its frames as fast as its 400 MB/s USB 3 link
 * carries them. Counters as in bench_video807 (fps, ratio_to_link, dropped,
 * ratio_to_frame_time), plus resident_MB_per_camera as in bench_video825:
 * what one open, streaming camera costs (its transfer buffer, ring and
 * read-out; the simulated camera runs in this process and counts too).
 * Runs under umockdev-wrapper.
 */
#include <benchmark/benchmark.h>

#include "VideoRig.h"

namespace {

void Video(benchmark::State& state, const char* pszClass, int width, int height)
{
    const double before = bench::ResidentBytes();
    bench::VideoRig rig(pszClass, width, height);
    bench::MeasureVideo(state, rig, EKR_IMG_RAW16);
    const double image = static_cast<double>(width) * height * 2;
    state.counters["resident_MB_per_camera"] = (bench::ResidentBytes() - before - image) / 1e6;
}

void Raw16_839(benchmark::State& state) { Video(state, "CCameraS839MM_Pro", 14192, 10640); }
void Raw16_841(benchmark::State& state) { Video(state, "CCameraS841MM_Pro", 11656, 8750); }

} // namespace

BENCHMARK(Raw16_839)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(Raw16_841)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
