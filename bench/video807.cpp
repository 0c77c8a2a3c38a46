/*
 * Full-frame video of a family 807 camera (3840 x 2160) from the simulated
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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "SimFrameBuffer.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kLinkBytesPerSec = 400e6;

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A simulated 807 MC opened and streaming in one format, with its own home
// directory for the settings it writes.
class VideoRig {
public:
    ~VideoRig()
    {
        if (iId >= 0) {
            EKRStopVideoCapture(iId);
            EKRCloseCamera(iId);
        }
        pBus.reset();
        EKRGetNumOfConnectedCameras();
        if (!strHome.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(strHome, ec);
        }
    }

    // Empty on success, else why not.
    std::string Start(EKR_IMG_TYPE type)
    {
        if (!sim::Bus::Available())
            return "no simulated camera (run under umockdev-wrapper)";
        char szTemplate[] = "/tmp/ekr-bench-home-XXXXXX";
        if (!mkdtemp(szTemplate))
            return "no temporary home";
        strHome = szTemplate;
        setenv("HOME", szTemplate, 1);

        pBus = std::make_unique<sim::Bus>();
        sim::CameraProfile profile = sim::FrameBufferProfile("CCameraS807MC");
        profile.dFrameIntervalUs = 1; // frames back to back: only the link limits them
        if (!pBus->Plug(profile))
            return "cannot plug the simulated camera";
        if (EKRGetNumOfConnectedCameras() != 1)
            return "camera not enumerated";
        _EKR_CAMERA_INFO info;
        if (EKRGetCameraProperty(&info, 0) != EKR_OK)
            return "no camera property";
        iId = info.iCameraID;
        if (EKROpenCamera(iId) != EKR_OK || EKRInitCamera(iId) != EKR_OK)
            return "cannot open the camera";
        if (EKRSetROIFormat(iId, kWidth, kHeight, 1, type) != EKR_OK)
            return "format refused";
        const int bytesPerPixel[] = {1, 3, 2, 1};
        vImage.resize(static_cast<size_t>(kWidth) * kHeight * bytesPerPixel[type]);
        lLinkBytes = static_cast<long>(kWidth) * kHeight * (type == EKR_IMG_RAW16 ? 2 : 1);
        if (EKRStartVideoCapture(iId) != EKR_OK)
            return "video does not start";
        // The first frame includes the start of the stream.
        if (!Read())
            return "no first frame";
        return "";
    }

    bool Read()
    {
        return EKRGetVideoData(iId, vImage.data(), static_cast<long>(vImage.size()), 2000) == EKR_OK;
    }

    int Dropped() const
    {
        int dropped = 0;
        EKRGetDroppedFrames(iId, &dropped);
        return dropped;
    }

    long lLinkBytes = 0;

private:
    std::unique_ptr<sim::Bus> pBus;
    std::string strHome;
    std::vector<unsigned char> vImage;
    int iId = -1;
};

void Video(benchmark::State& state, EKR_IMG_TYPE type)
{
    VideoRig rig;
    const std::string error = rig.Start(type);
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

} // namespace

BENCHMARK(Raw8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(Raw8ToRGB24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Raw8ToY8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
