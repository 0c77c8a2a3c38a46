/*
 * Full-frame RAW16 video of a family 824 camera (9576 x 6388, 122 MB frames)
 * from the simulated camera through the public interface. Runs under
 * umockdev-wrapper.
 *
 * The simulated camera paces its frames by the sensor timing the class
 * programs (frame length x line length at the sensor clock) and by its
 * 400 MB/s USB 3 link; the frame rate is measured against the slower of the
 * two. Counters:
 *   fps                     frames delivered per second of wall time
 *   ratio_to_link           fps / the rate the simulated camera allows
 *   allowed_fps             that rate
 *   dropped                 frames the camera dropped meanwhile
 *   bytes_per_camera        memory the opened, streaming camera holds (heap
 *                           and mapped blocks in use, after minus before open)
 *   ratio_to_core_buffers   bytes_per_camera / the core's own buffers (transfer
 *                           and image buffers, two ring slots, the two hot-pixel
 *                           maps and the 16-bit gamma table); near 1: nothing more
 */
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "FrameMemory.h"
#include "Sim.h"
#include "SimStandby.h"
#include "VideoRig.h"

namespace {

constexpr int kWidth = 9576;
constexpr int kHeight = 6388;
constexpr double kLinkBytesPerSec = 400e6;
constexpr int kSensorClkKHz = 20000;

// Heap blocks in use (mapped ones too) and the frame-sized buffers, each a
// mapping of its own (FrameMemory.h).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + FrameMemoryBytes();
}

void Raw16FullFrame(benchmark::State& state)
{
    if (!sim::Bus::Available()) {
        state.SkipWithError("no simulated camera (run under umockdev-wrapper)");
        return;
    }
    char szTemplate[] = "/tmp/ekr-bench-home-XXXXXX";
    if (!mkdtemp(szTemplate)) {
        state.SkipWithError("no temporary home");
        return;
    }
    setenv("HOME", szTemplate, 1);
    std::string error;
    int id = -1;
    size_t before = 0, after = 0;
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 2;
    std::vector<unsigned char> image(frameBytes);
    {
        auto bus = std::make_unique<sim::Bus>();
        const std::optional<sim::CameraProfile> profile = sim::StandbyProfile("CCameraS824MM_Pro");
        sim::Camera* cam = profile ? bus->Plug(*profile) : nullptr;
        _EKR_CAMERA_INFO info;
        if (!cam || EKRGetNumOfConnectedCameras() != 1 || EKRGetCameraProperty(&info, 0) != EKR_OK)
            error = "camera not enumerated";
        if (error.empty()) {
            before = HeapInUse();
            id = info.iCameraID;
            if (EKROpenCamera(id) != EKR_OK || EKRInitCamera(id) != EKR_OK)
                error = "cannot open the camera";
            else if (EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW16) != EKR_OK ||
                     EKRSetControlValue(id, EKR_BANDWIDTH, 100, EKR_FALSE) != EKR_OK)
                error = "format refused";
            else if (EKRStartVideoCapture(id) != EKR_OK ||
                     EKRGetVideoData(id, image.data(), static_cast<long>(frameBytes), 60000) != EKR_OK)
                error = "no first frame";
            after = HeapInUse();
            // Every ring slot used once, then the clock starts at a frame that
            // has just arrived (bench::ReadFreshFrame).
            for (int i = 0; error.empty() && i < bench::kHeldFrames; i++)
                if (EKRGetVideoData(id, image.data(), static_cast<long>(frameBytes), 20000) != EKR_OK)
                    error = "no frame after the first";
            if (error.empty() && !bench::ReadFreshFrame(id, image.data(), static_cast<long>(frameBytes), 20000))
                error = "no frame to start the clock";
        }
        if (error.empty()) {
            // What the simulated camera allows: its frame period (VMAX x HMAX
            // at the sensor clock) or its link, the slower.
            const double periodUs = static_cast<double>(cam->FpgaValue(0x10, 3)) * cam->FpgaValue(0x13, 2) * 1000.0 /
                                    kSensorClkKHz;
            const double linkUs = static_cast<double>(frameBytes) / kLinkBytesPerSec * 1e6;
            const double allowedFps = 1e6 / std::max(periodUs, linkUs);
            int droppedBefore = 0;
            EKRGetDroppedFrames(id, &droppedBefore);
            long frames = 0, missing = 0;
            const auto wallStart = std::chrono::steady_clock::now();
            for (auto _ : state) {
                if (EKRGetVideoData(id, image.data(), static_cast<long>(frameBytes), 20000) == EKR_OK)
                    frames++;
                else
                    missing++;
            }
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            int dropped = 0;
            EKRGetDroppedFrames(id, &dropped);
            const double fps = wall > 0 ? static_cast<double>(frames) / wall : 0;
            const double pixels = static_cast<double>(kWidth) * kHeight;
            const double coreBuffers = 2 * pixels * 4 + 2 * pixels + 65536 * 2;
            state.counters["fps"] = fps;
            state.counters["allowed_fps"] = allowedFps;
            state.counters["ratio_to_link"] = fps / allowedFps;
            state.counters["dropped"] = dropped - droppedBefore;
            state.counters["bytes_per_camera"] = static_cast<double>(after - before);
            state.counters["ratio_to_core_buffers"] = static_cast<double>(after - before) / coreBuffers;
            if (missing > 0)
                state.counters["missing"] = static_cast<double>(missing);
        }
        if (id >= 0) {
            EKRStopVideoCapture(id);
            EKRCloseCamera(id);
        }
        bus.reset();
        EKRGetNumOfConnectedCameras();
    }
    std::error_code ec;
    std::filesystem::remove_all(szTemplate, ec);
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

} // namespace

BENCHMARK(Raw16FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
