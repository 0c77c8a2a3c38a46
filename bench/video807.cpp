/*
 * Full-frame video of a family 807 camera (3840 x 2160), and of a family 843
 * camera (5496 x 3672, the rows ending in _843), from the simulated
 * camera through the public interface: EKROpenCamera, EKRInitCamera,
 * EKRSetROIFormat, EKRStartVideoCapture and one EKRGetVideoData per frame.
 * Runs under umockdev-wrapper.
 *
 * The simulated camera sends frames as fast as its 400 MB/s USB 3 link
 * carries them (its sensor is not the limit here), so the frame rate is
 * measured against the rate the link allows. Counters:
 *   fps                  frames delivered per second of wall time
 *   ratio_to_link        fps / (400 MB/s / bytes of a frame on the link)
 *   dropped              frames the camera dropped meanwhile (EKRGetDroppedFrames)
 *   ratio_to_frame_time  CPU time of one EKRGetVideoData call (its thread's)
 *                        / the frame's time on the link; one core keeps up
 *                        with the camera while this stays well below 1
 *                        (target for RAW8 converted to RGB24: 0.35 or less)
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VideoRig.h"

namespace {

void Video(benchmark::State& state, EKR_IMG_TYPE type, const char* pszClass = bench::kClass, int iWidth = bench::kWidth,
           int iHeight = bench::kHeight)
{
    bench::VideoRig rig(pszClass, iWidth, iHeight);
    bench::MeasureVideo(state, rig, type);
}

void Raw8(benchmark::State& state) { Video(state, EKR_IMG_RAW8); }
void Raw16(benchmark::State& state) { Video(state, EKR_IMG_RAW16); }
void Raw8ToRGB24(benchmark::State& state) { Video(state, EKR_IMG_RGB24); }
void Raw8ToY8(benchmark::State& state) { Video(state, EKR_IMG_Y8); }
// The 5496 x 3672 full frame of a family 843 camera with the DDR buffer.
void Raw8_843(benchmark::State& state) { Video(state, EKR_IMG_RAW8, "CCameraS843MC_Pro", 5496, 3672); }
void Raw16_843(benchmark::State& state) { Video(state, EKR_IMG_RAW16, "CCameraS843MC_Pro", 5496, 3672); }

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(Raw8ToRGB24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw8ToY8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw8_843)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(Raw16_843)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
