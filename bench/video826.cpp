/*
 * Full-frame RAW16 video of a family 826 camera in its full read-out
 * (8288 x 5644, 93.6 MB frames, the cooled edition with its frame buffer)
 * from the simulated camera through the public interface. Runs under
 * umockdev-wrapper.
 *
 * The simulated camera paces its frames by the sensor timing the class
 * programs and by its 400 MB/s link (counters as in bench_video807's timed
 * rows: fps, ratio_to_link over allowed_fps, allowed_fps, dropped,
 * ratio_to_frame_time).
 */
#include <benchmark/benchmark.h>

#include "VideoRig.h"

namespace {

constexpr int kWidth826 = 8288;
constexpr int kHeight826 = 5644;

void Raw16FullReadout(benchmark::State& state)
{
    bench::VideoRig rig("CCameraS826MM_Pro", kWidth826, kHeight826, true);
    bench::MeasureVideo(state, rig, EKR_IMG_RAW16);
}

} // namespace

BENCHMARK(Raw16FullReadout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
