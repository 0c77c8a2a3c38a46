/*
 * Full-frame video of a family 825 camera (7376 x 4928, the largest frame of
 * the large-sensor and older-FPGA sets; the MC Pro with the DDR buffer) from
 * the simulated camera through the public interface: EKROpenCamera,
 * EKRInitCamera, EKRSetROIFormat, EKRStartVideoCapture and one
 * EKRGetVideoData per frame, in RAW8 (36.3 MB frames) and RAW16 (72.7 MB).
 * Runs under umockdev-wrapper.
 *
 * The simulated camera sends frames as fast as its 400 MB/s USB 3 link
 * carries them (counters as in bench_video807: fps, ratio_to_link, dropped,
 * ratio_to_frame_time), plus
 *   resident_MB_per_camera  the growth of the process's resident memory from
 *                           before the camera was plugged to the end of its
 *                           video, less the benchmark's own image buffer: what
 *                           one open, streaming camera costs (transfer buffer,
 *                           ring, read-out; the simulated camera runs in this
 *                           process, so its frame memory counts as well).
 */
#include <benchmark/benchmark.h>

#include "VideoRig.h"

namespace {

constexpr int kWidth825 = 7376;
constexpr int kHeight825 = 4928;

void Video(benchmark::State& state, EKR_IMG_TYPE type)
{
    const double before = bench::ResidentBytes();
    bench::VideoRig rig("CCameraS825MC_Pro", kWidth825, kHeight825);
    bench::MeasureVideo(state, rig, type);
    const double image = static_cast<double>(kWidth825) * kHeight825 * (type == EKR_IMG_RAW16 ? 2 : 1);
    state.counters["resident_MB_per_camera"] = (bench::ResidentBytes() - before - image) / 1e6;
}

void Raw8(benchmark::State& state) { Video(state, EKR_IMG_RAW8); }
void Raw16(benchmark::State& state) { Video(state, EKR_IMG_RAW16); }

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
