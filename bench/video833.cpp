/*
 * Full-frame video of the family 833 camera (7912 x 5436, mono, DDR buffer)
 * from the simulated camera through the public interface: EKROpenCamera,
 * EKRInitCamera, EKRSetROIFormat, EKRStartVideoCapture and one
 * EKRGetVideoData per frame, in RAW8 (43.0 MB frames) and RAW16 (86.0 MB).
 * Runs under umockdev-wrapper.
 *
 * The simulated camera sends frames as fast as its 400 MB/s USB 3 link
 * carries them; counters as in bench_video807 (fps, ratio_to_link, dropped,
 * ratio_to_frame_time) and:
 *   bytes_per_camera  memory the opened, streaming camera holds (heap and
 *                     mapped blocks in use after the run less before it,
 *                     less the benchmark's own image buffer)
 *   frames_held       bytes_per_camera in full 16-bit frames: the core's
 *                     buffers are 5 (the transfer and image buffers, two ring
 *                     slots, and the two hot-pixel maps of a byte per pixel);
 *                     more would be frame-sized copies of the camera's own
 */
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "FrameMemory.h"
#include "VideoRig.h"

namespace {

constexpr int kWidth833 = 7912;
constexpr int kHeight833 = 5436;

// Heap blocks in use (mapped ones too) and the frame-sized buffers, each a
// mapping of its own (FrameMemory.h).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + FrameMemoryBytes();
}

void Video(benchmark::State& state, EKR_IMG_TYPE type)
{
    const size_t before = HeapInUse();
    bench::VideoRig rig("CCameraS833MM", kWidth833, kHeight833);
    bench::MeasureVideo(state, rig, type);
    const double frame16 = static_cast<double>(kWidth833) * kHeight833 * 2;
    const double image = frame16 / (type == EKR_IMG_RAW16 ? 1 : 2);
    const double held = static_cast<double>(HeapInUse()) - static_cast<double>(before) - image;
    state.counters["bytes_per_camera"] = held;
    state.counters["frames_held"] = held / frame16;
}

void Raw8(benchmark::State& state) { Video(state, EKR_IMG_RAW8); }
void Raw16(benchmark::State& state) { Video(state, EKR_IMG_RAW16); }

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
