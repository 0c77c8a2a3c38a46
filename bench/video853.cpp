/*
 * Full-frame video of a family 853 camera (4656 x 3520, the DDR edition
 * MM Pro) from the simulated camera through the public interface:
 * EKROpenCamera, EKRInitCamera, EKRSetROIFormat, EKRStartVideoCapture and one
 * EKRGetVideoData per frame, in RAW8 (16.4 MB frames) and RAW16 (32.8 MB).
 * Runs under umockdev-wrapper.
 *
 * The simulated camera sends frames as fast as its 400 MB/s USB 3 link
 * carries them, so the frame rate is measured against the rate the link
 * allows (counters as in bench_video807: fps, ratio_to_link, dropped,
 * ratio_to_frame_time).
 */
#include <benchmark/benchmark.h>

#include "VideoRig.h"

namespace {

constexpr int kWidth853 = 4656;
constexpr int kHeight853 = 3520;

void Video(benchmark::State& state, EKR_IMG_TYPE type)
{
    bench::VideoRig rig("CCameraS853MM_Pro", kWidth853, kHeight853);
    bench::MeasureVideo(state, rig, type);
}

void Raw8(benchmark::State& state) { Video(state, EKR_IMG_RAW8); }
void Raw16(benchmark::State& state) { Video(state, EKR_IMG_RAW16); }

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
