/*
 * Simulated cameras of one class (by default family 807) opened and
 * streaming full frames through the public interface, for the video
 * benchmarks: each camera on its own USB 3 port with a 400 MB/s link, its
 * frames back to back (only the link limits them), and a private home
 * directory for the settings the library writes. MeasureVideo runs one
 * camera's video as a benchmark and reports its counters.
 */
#ifndef EKR_BENCH_VIDEORIG_H
#define EKR_BENCH_VIDEORIG_H

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "SimProfiles.h"

namespace bench {

// Frames the ring and the transfer set can hold between the camera and the
// reader: the ring's two slots and one frame received but not yet handed over.
constexpr int kHeldFrames = 3;

// Reads the frame of camera id that arrives next: first takes what the
// library already holds (without waiting), then waits up to waitMs for a new
// one. A clock started when such a frame is delivered counts every later frame
// with its time on the link; one started at a frame that had been waiting in
// the ring would count the frames held behind it without the time they took
// (with a dozen frames measured, a ratio to the link 10% above 1).
inline bool ReadFreshFrame(int id, unsigned char* buf, long size, int waitMs)
{
    for (int i = 0; i < kHeldFrames && EKRGetVideoData(id, buf, size, 0) == EKR_OK; i++) {
    }
    return EKRGetVideoData(id, buf, size, waitMs) == EKR_OK;
}

// The process's resident memory, bytes (0 when unknown).
inline double ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atof(line + 6);
    std::fclose(f);
    return kb * 1024;
}

// The class of the simulated cameras.
constexpr const char* kClass = "CCameraS807MC";

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kLinkBytesPerSec = 400e6;

class VideoRig {
public:
    // Cameras of a class, streaming its full frame (iWidth x iHeight). With
    // bTimed the simulated cameras pace their frames by the sensor timing the
    // class programs as well as by the link (as under ekr_simrun).
    explicit VideoRig(const char* pszClass = kClass, int iWidth = kWidth, int iHeight = kHeight, bool bTimed = false)
        : pszClass(pszClass), iWidth(iWidth), iHeight(iHeight), bTimed(bTimed)
    {
    }

    ~VideoRig()
    {
        for (int id : vIds) {
            EKRStopVideoCapture(id);
            EKRCloseCamera(id);
        }
        pBus.reset();
        EKRGetNumOfConnectedCameras();
        if (!strHome.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(strHome, ec);
        }
    }

    // Plugs n cameras and starts full-frame video in this format on each.
    // Empty on success, else why not.
    std::string Start(size_t n, EKR_IMG_TYPE type)
    {
        if (!sim::Bus::Available())
            return "no simulated camera (run under umockdev-wrapper)";
        char szTemplate[] = "/tmp/ekr-bench-home-XXXXXX";
        if (!mkdtemp(szTemplate))
            return "no temporary home";
        strHome = szTemplate;
        setenv("HOME", szTemplate, 1);

        pBus = std::make_unique<sim::Bus>();
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(pszClass);
        if (!profile)
            return std::string("no simulator profile for ") + pszClass;
        if (!bTimed)
            profile->dFrameIntervalUs = 1; // frames back to back: only the link limits them
        for (size_t c = 0; c < n; c++) {
            vCams.push_back(pBus->Plug(*profile));
            if (!vCams.back())
                return "cannot plug the simulated cameras";
        }
        if (EKRGetNumOfConnectedCameras() != static_cast<int>(n))
            return "cameras not enumerated";
        const int bytesPerPixel[] = {1, 3, 2, 1};
        lLinkBytes = static_cast<long>(iWidth) * iHeight * (type == EKR_IMG_RAW16 ? 2 : 1);
        for (size_t c = 0; c < n; c++) {
            _EKR_CAMERA_INFO info;
            if (EKRGetCameraProperty(&info, static_cast<int>(c)) != EKR_OK)
                return "no camera property";
            if (EKROpenCamera(info.iCameraID) != EKR_OK)
                return "cannot open the camera";
            vIds.push_back(info.iCameraID);
            if (EKRInitCamera(info.iCameraID) != EKR_OK)
                return "cannot initialise the camera";
            if (EKRSetROIFormat(info.iCameraID, iWidth, iHeight, 1, type) != EKR_OK)
                return "format refused";
            vImages.emplace_back(static_cast<size_t>(iWidth) * iHeight * bytesPerPixel[type]);
        }
        if (lExposureUs > 0)
            for (int id : vIds)
                if (EKRSetControlValue(id, EKR_EXPOSURE, lExposureUs, EKR_FALSE) != EKR_OK)
                    return "exposure refused";
        for (int id : vIds)
            if (EKRStartVideoCapture(id) != EKR_OK)
                return "video does not start";
        return "";
    }

    // One frame of camera c (in the order of the camera list).
    bool Read(size_t c = 0, int waitMs = 2000)
    {
        return EKRGetVideoData(vIds[c], vImages[c].data(), static_cast<long>(vImages[c].size()), waitMs) == EKR_OK;
    }

    // A frame of camera c that arrives now (see ReadFreshFrame).
    bool ReadFresh(size_t c, int waitMs)
    {
        return ReadFreshFrame(vIds[c], vImages[c].data(), static_cast<long>(vImages[c].size()), waitMs);
    }

    // Frames dropped so far by all cameras.
    long Dropped() const
    {
        long sum = 0;
        for (int id : vIds) {
            int dropped = 0;
            EKRGetDroppedFrames(id, &dropped);
            sum += dropped;
        }
        return sum;
    }

    // Seconds of one frame as the first camera's sensor timing paces it now (0
    // when only the link paces the cameras).
    double SensorFrameSeconds() const { return bTimed && !vCams.empty() ? vCams[0]->FrameIntervalUs() * 1e-6 : 0; }

    long lLinkBytes = 0; // bytes of one frame on the link
    long lExposureUs = 0; // the exposure Start sets before video (0: the class's default)
    // MeasureVideo's wait for the first frame. That frame includes the start
    // of the stream and the first writes into the library's transfer buffer
    // and ring, memory never touched before (for a 300 MB frame, seconds on a
    // machine whose page faults are slow): it is not measured, and the wait
    // only ends a hang.
    int iFirstFrameWaitMs = 60000;
    // MeasureVideo's wait for each further frame (only ends a hang, too).
    int iFrameWaitMs = 20000;

private:
    const char* pszClass;
    int iWidth, iHeight;
    bool bTimed;
    std::unique_ptr<sim::Bus> pBus;
    std::vector<sim::Camera*> vCams;
    std::string strHome;
    std::vector<int> vIds;
    std::vector<std::vector<unsigned char>> vImages;
};

inline double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Video of one camera of the rig in a format, one EKRGetVideoData per
// iteration. Counters:
//   fps                  frames delivered per second of wall time
//   ratio_to_link        fps / (400 MB/s / bytes of a frame on the link); on a
//                        timed rig fps / allowed_fps
//   allowed_fps          (timed rig) the rate the sensor timing and the link
//                        allow, the slower of the two
//   dropped              frames the camera dropped meanwhile (EKRGetDroppedFrames)
//   ratio_to_frame_time  CPU time of one EKRGetVideoData call (its thread's)
//                        / the frame's time on the link
inline void MeasureVideo(benchmark::State& state, VideoRig& rig, EKR_IMG_TYPE type)
{
    std::string error = rig.Start(1, type);
    if (error.empty() && !rig.Read(0, rig.iFirstFrameWaitMs))
        error = "no first frame"; // the first frame includes the start of the stream
    // Until every slot of the ring and the reader's buffer has held a frame,
    // a frame also pays for memory used for the first time.
    for (int i = 0; error.empty() && i < kHeldFrames; i++)
        if (!rig.Read(0, rig.iFrameWaitMs))
            error = "no frame after the first";
    // The clock starts at a frame that has just arrived.
    if (error.empty() && !rig.ReadFresh(0, rig.iFrameWaitMs))
        error = "no frame to start the clock";
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const long droppedBefore = rig.Dropped();
    double cpu = 0;
    long frames = 0, missing = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds();
        const bool ok = rig.Read(0, rig.iFrameWaitMs);
        cpu += ThreadCpuSeconds() - c0;
        if (ok)
            frames++;
        else
            missing++;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double linkFrameSeconds = static_cast<double>(rig.lLinkBytes) / kLinkBytesPerSec;
    const double sensorFrameSeconds = rig.SensorFrameSeconds();
    const double fps = wall > 0 ? static_cast<double>(frames) / wall : 0;
    state.counters["fps"] = fps;
    state.counters["ratio_to_link"] = fps * std::max(linkFrameSeconds, sensorFrameSeconds);
    if (sensorFrameSeconds > 0)
        state.counters["allowed_fps"] = 1 / std::max(linkFrameSeconds, sensorFrameSeconds);
    state.counters["dropped"] = static_cast<double>(rig.Dropped() - droppedBefore);
    state.counters["ratio_to_frame_time"] = frames > 0 ? cpu / static_cast<double>(frames) / linkFrameSeconds : 0;
    if (missing > 0)
        state.counters["missing"] = static_cast<double>(missing);
}

} // namespace bench

#endif // EKR_BENCH_VIDEORIG_H
