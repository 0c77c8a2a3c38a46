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

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

using bench::kLinkBytesPerSec;
using bench::VideoRig;

void Video(benchmark::State& state, EKR_IMG_TYPE type, const char* pszClass = "CCameraS807MC")
{
    VideoRig rig;
    std::string error = rig.Start(1, type, pszClass);
    if (error.empty() && !rig.Read())
        error = "no first frame"; // the first frame includes the start of the stream
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int droppedBefore = rig.Dropped();
    double cpu = 0;
    long frames = 0, missing = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds();
        const bool ok = rig.Read();
        cpu += ThreadCpuSeconds() - c0;
        if (ok)
            frames++;
        else
            missing++;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double linkFrameSeconds = static_cast<double>(rig.lLinkBytes) / kLinkBytesPerSec;
    const double fps = wall > 0 ? static_cast<double>(frames) / wall : 0;
    state.counters["fps"] = fps;
    state.counters["ratio_to_link"] = fps * linkFrameSeconds;
    state.counters["dropped"] = rig.Dropped() - droppedBefore;
    state.counters["ratio_to_frame_time"] = frames > 0 ? cpu / static_cast<double>(frames) / linkFrameSeconds : 0;
    if (missing > 0)
        state.counters["missing"] = static_cast<double>(missing);
}

void Raw8(benchmark::State& state) { Video(state, EKR_IMG_RAW8); }
void Raw16(benchmark::State& state) { Video(state, EKR_IMG_RAW16); }
void Raw8ToRGB24(benchmark::State& state) { Video(state, EKR_IMG_RGB24); }
void Raw8ToY8(benchmark::State& state) { Video(state, EKR_IMG_Y8); }
// The 5496 x 3672 full frame of a family 843 camera with the DDR buffer.
void Raw8_843(benchmark::State& state) { Video(state, EKR_IMG_RAW8, "CCameraS843MC_Pro"); }
void Raw16_843(benchmark::State& state) { Video(state, EKR_IMG_RAW16, "CCameraS843MC_Pro"); }

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(Raw8ToRGB24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw8ToY8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw8_843)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(Raw16_843)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
