/*
 * Simulated family 807 cameras opened and streaming full frames through the
 * public interface, for the video benchmarks: each camera on its own USB 3
 * port with a 400 MB/s link, its frames back to back (only the link limits
 * them), and a private home directory for the settings the library writes.
 */
#ifndef EKR_BENCH_VIDEORIG_H
#define EKR_BENCH_VIDEORIG_H

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "SimProfiles.h"

namespace bench {

// The class of the simulated cameras.
constexpr const char* kClass = "CCameraS807MC";

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kLinkBytesPerSec = 400e6;

class VideoRig {
public:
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
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(kClass);
        if (!profile)
            return std::string("no simulator profile for ") + kClass;
        profile->dFrameIntervalUs = 1; // frames back to back: only the link limits them
        for (size_t c = 0; c < n; c++)
            if (!pBus->Plug(*profile))
                return "cannot plug the simulated cameras";
        if (EKRGetNumOfConnectedCameras() != static_cast<int>(n))
            return "cameras not enumerated";
        const int bytesPerPixel[] = {1, 3, 2, 1};
        lLinkBytes = static_cast<long>(kWidth) * kHeight * (type == EKR_IMG_RAW16 ? 2 : 1);
        for (size_t c = 0; c < n; c++) {
            _EKR_CAMERA_INFO info;
            if (EKRGetCameraProperty(&info, static_cast<int>(c)) != EKR_OK)
                return "no camera property";
            if (EKROpenCamera(info.iCameraID) != EKR_OK)
                return "cannot open the camera";
            vIds.push_back(info.iCameraID);
            if (EKRInitCamera(info.iCameraID) != EKR_OK)
                return "cannot initialise the camera";
            if (EKRSetROIFormat(info.iCameraID, kWidth, kHeight, 1, type) != EKR_OK)
                return "format refused";
            vImages.emplace_back(static_cast<size_t>(kWidth) * kHeight * bytesPerPixel[type]);
        }
        for (int id : vIds)
            if (EKRStartVideoCapture(id) != EKR_OK)
                return "video does not start";
        return "";
    }

    // One frame of camera c (in the order of the camera list).
    bool Read(size_t c = 0)
    {
        return EKRGetVideoData(vIds[c], vImages[c].data(), static_cast<long>(vImages[c].size()), 2000) == EKR_OK;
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

    long lLinkBytes = 0; // bytes of one frame on the link

private:
    std::unique_ptr<sim::Bus> pBus;
    std::string strHome;
    std::vector<int> vIds;
    std::vector<std::vector<unsigned char>> vImages;
};

} // namespace bench

#endif // EKR_BENCH_VIDEORIG_H
