/*
 * Full-frame RAW8 video (728 x 544, 396 kB frames) of a simulated 836 MC Pro
 * through the public interface at an exposure of 3000 us, within its frame
 * time of 3047 us: the simulated camera paces its frames by the sensor
 * timing the class programs (about 328 frames per second) and by its link,
 * as under ekr_simrun. Many small frames: the shared capture engine, the
 * ring and EKRGetVideoData keep up with them when ratio_to_link stays near 1
 * and nothing is dropped. Counters as in bench_video807's timed rows (fps,
 * allowed_fps, ratio_to_link, dropped, ratio_to_frame_time).
 * Runs under umockdev-wrapper.
 */
#include <benchmark/benchmark.h>

#include "VideoRig.h"

namespace {

void Raw8Timed836(benchmark::State& state)
{
    bench::VideoRig rig("CCameraS836MC_Pro", 728, 544, true);
    rig.lExposureUs = 3000;
    bench::MeasureVideo(state, rig, EKR_IMG_RAW8);
}

} // namespace

BENCHMARK(Raw8Timed836)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1000);
