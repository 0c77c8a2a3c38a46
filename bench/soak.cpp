/*
 * A long run of two simulated cameras at once, for the process's resident
 * memory: an 807 MC Pro (3840 x 2160, USB 3) and an 856 MM (USB 2.0), each
 * driven by a thread of its own, as an application would. Every round opens
 * both cameras, runs video while it switches the image type and the region
 * (every type the camera lists at full frame, the 807 MC Pro's full-frame
 * RAW16 among them, then a centred half region and bin 2), takes single
 * exposures, and closes them again. The simulated cameras pace their frames
 * by the sensor timing the library programs (as under ekr_simrun).
 *
 * Prints the resident size (VmRSS) before the first open, the highest seen
 * while the cameras were open (the largest of VmHWM and the samples), and
 * after closing both at the end; and per round the highest and the size
 * after that round's close. Not a timed test: a measuring program, run by
 * hand under umockdev-wrapper:
 *
 *     export HOME=$(mktemp -d)
 *     umockdev-wrapper build/bench/bench_soak [ROUNDS]
 *
 * ROUNDS defaults to 30 (a minute or two). Exit status 1 when a camera could
 * not be opened or set up or too few frames arrived, 2 for a bad argument,
 * 77 without simulated cameras.
 */
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "SimProfiles.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultRounds = 30;
constexpr int kFramesPerStep = 4;      // video frames read after each switch
constexpr int kFrameWaitMs = 10000;    // only ends a hang
constexpr long kExposureUs = 2000;

// Resident size (VmRSS) or its high-water mark (VmHWM) of this process, MiB.
double StatusMiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atof(line + n);
    std::fclose(f);
    return kb / 1024;
}

double ResidentMiB() { return StatusMiB("VmRSS:"); }

// One step of a round's video: region (binned pixels), bin and type.
struct Step {
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
};

int BytesPerPixel(EKR_IMG_TYPE t) { return t == EKR_IMG_RGB24 ? 3 : t == EKR_IMG_RAW16 ? 2 : 1; }

// What a camera's thread did, and what went wrong.
struct Tally {
    long lFrames = 0, lMissing = 0, lExposures = 0;
    std::vector<std::string> vErrors;
    void Error(const std::string& s)
    {
        if (vErrors.size() < 20)
            vErrors.push_back(s);
    }
};

class SoakCamera {
public:
    explicit SoakCamera(const _EKR_CAMERA_INFO& info) : strLabel(info.szName), sInfo(info)
    {
        const int w = info.iMaxWidth, h = info.iMaxHeight;
        // Every type the camera lists at full frame (video starts in the first).
        for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
            vSteps.push_back({w, h, 1, info.aiImageTypes[i]});
        // A centred half region and bin 2, where the camera has it.
        vSteps.push_back({w / 2 / 8 * 8, h / 2 / 2 * 2, 1, EKR_IMG_RAW8});
        for (int i = 0; i < 16 && info.aiBins[i] != 0; i++)
            if (info.aiBins[i] == 2)
                vSteps.push_back({w / 2 / 8 * 8, h / 2 / 2 * 2, 2, HasType(EKR_IMG_RAW16) ? EKR_IMG_RAW16 : EKR_IMG_RAW8});
        long most = 0;
        for (const Step& s : vSteps)
            most = std::max(most, static_cast<long>(s.iWidth) * s.iHeight * BytesPerPixel(s.eType));
        vImage.assign(static_cast<size_t>(most), 0); // touched now: counted before the first open
    }

    // One round: open, video with switches, single exposures, close.
    void Round(Tally& t)
    {
        const int id = sInfo.iCameraID;
        if (EKROpenCamera(id) != EKR_OK || EKRInitCamera(id) != EKR_OK) {
            t.Error(strLabel + ": cannot open and initialise");
            EKRCloseCamera(id);
            return;
        }
        EKRSetControlValue(id, EKR_EXPOSURE, kExposureUs, EKR_FALSE);
        if (!Apply(id, vSteps[0], t) || EKRStartVideoCapture(id) != EKR_OK) {
            t.Error(strLabel + ": video does not start");
            EKRCloseCamera(id);
            return;
        }
        for (size_t i = 0; i < vSteps.size(); i++) {
            if (i > 0 && !Apply(id, vSteps[i], t)) // switched while the video runs
                continue;
            for (int k = 0; k < kFramesPerStep; k++) {
                if (EKRGetVideoData(id, vImage.data(), Bytes(vSteps[i]), kFrameWaitMs) == EKR_OK)
                    t.lFrames++;
                else
                    t.lMissing++;
            }
        }
        EKRStopVideoCapture(id);
        // Single exposures: the largest frame, and the half region.
        Expose(id, *std::max_element(vSteps.begin(), vSteps.end(), [](const Step& a, const Step& b) {
            return static_cast<long>(a.iWidth) * a.iHeight * BytesPerPixel(a.eType) <
                   static_cast<long>(b.iWidth) * b.iHeight * BytesPerPixel(b.eType);
        }), t);
        Expose(id, vSteps[vSteps.size() > 1 ? vSteps.size() - 1 : 0], t);
        if (EKRCloseCamera(id) != EKR_OK)
            t.Error(strLabel + ": close failed");
    }

    const char* Label() const { return strLabel.c_str(); }

private:
    bool HasType(EKR_IMG_TYPE type) const
    {
        for (int i = 0; i < 8 && sInfo.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
            if (sInfo.aiImageTypes[i] == type)
                return true;
        return false;
    }

    static long Bytes(const Step& s) { return static_cast<long>(s.iWidth) * s.iHeight * BytesPerPixel(s.eType); }

    bool Apply(int id, const Step& s, Tally& t)
    {
        if (EKRSetROIFormat(id, s.iWidth, s.iHeight, s.iBin, s.eType) != EKR_OK) {
            t.Error(strLabel + ": format " + std::to_string(s.iWidth) + " x " + std::to_string(s.iHeight) +
                    " bin " + std::to_string(s.iBin) + " type " + std::to_string(s.eType) + " refused");
            return false;
        }
        // Centred on the sensor.
        EKRSetStartPos(id, (sInfo.iMaxWidth / s.iBin - s.iWidth) / 2, (sInfo.iMaxHeight / s.iBin - s.iHeight) / 2);
        return true;
    }

    void Expose(int id, const Step& s, Tally& t)
    {
        if (!Apply(id, s, t))
            return;
        if (EKRStartExposure(id, EKR_FALSE) != EKR_OK) {
            t.Error(strLabel + ": single exposure refused");
            return;
        }
        EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
        const auto end = std::chrono::steady_clock::now() + 30s; // only ends a hang
        while (state == EKR_EXP_WORKING && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(2ms);
            EKRGetExpStatus(id, &state);
        }
        if (state == EKR_EXP_SUCCESS && EKRGetDataAfterExp(id, vImage.data(), Bytes(s)) == EKR_OK)
            t.lExposures++;
        else {
            EKRStopExposure(id);
            t.Error(strLabel + ": single exposure ended in state " + std::to_string(state));
        }
    }

    std::string strLabel;
    _EKR_CAMERA_INFO sInfo;
    std::vector<Step> vSteps;
    std::vector<unsigned char> vImage; // the application's image buffer
};

// Samples the resident size until stopped; Take gives the highest since the
// last Take.
class Sampler {
public:
    Sampler() : thr([this] {
        while (!bStop) {
            Note(ResidentMiB());
            std::this_thread::sleep_for(20ms);
        }
    })
    {
    }
    ~Sampler()
    {
        bStop = true;
        thr.join();
    }
    double Take()
    {
        Note(ResidentMiB());
        std::lock_guard<std::mutex> lock(mtx);
        const double d = dHigh;
        dHigh = 0;
        return d;
    }

private:
    void Note(double d)
    {
        std::lock_guard<std::mutex> lock(mtx);
        dHigh = std::max(dHigh, d);
    }
    std::mutex mtx;
    double dHigh = 0;
    std::atomic<bool> bStop{false};
    std::thread thr;
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = kDefaultRounds;
    if (argc > 2 || (argc == 2 && (rounds = std::atoi(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: %s [ROUNDS]   (default %d)\n", argv[0], kDefaultRounds);
        return 2;
    }
    if (!sim::Bus::Available()) {
        std::fprintf(stderr, "no simulated camera: run under umockdev-wrapper\n");
        return 77;
    }
    char szHome[] = "/tmp/ekr-soak-home-XXXXXX";
    if (!mkdtemp(szHome)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", szHome, 1); // the library writes its settings and log there
    struct RemoveHome {
        const char* psz;
        ~RemoveHome()
        {
            std::error_code ec;
            std::filesystem::remove_all(psz, ec);
        }
    } removeHome{szHome};

    int status = 0;
    {
        sim::Bus bus;
        const char* classes[] = {"CCameraS807MC_Pro", "CCameraS856MM"};
        for (const char* c : classes) {
            std::optional<sim::CameraProfile> profile = sim::ClassProfile(c);
            sim::Camera* cam = profile ? bus.Plug(*profile) : nullptr;
            if (!cam) {
                std::fprintf(stderr, "cannot plug the simulated %s\n", c);
                return 1;
            }
            cam->SetRequestLog(false); // nobody reads it, and it would grow all the run
        }
        if (EKRGetNumOfConnectedCameras() != 2) {
            std::fprintf(stderr, "the two cameras are not enumerated\n");
            return 1;
        }
        std::vector<std::unique_ptr<SoakCamera>> cams;
        for (int i = 0; i < 2; i++) {
            _EKR_CAMERA_INFO info;
            if (EKRGetCameraProperty(&info, i) != EKR_OK) {
                std::fprintf(stderr, "no property of camera %d\n", i);
                return 1;
            }
            cams.push_back(std::make_unique<SoakCamera>(info));
            std::printf("%s: %d x %d\n", info.szName, info.iMaxWidth, info.iMaxHeight);
        }

        const double start = ResidentMiB();
        std::printf("resident at start (cameras plugged, not yet opened): %.1f MiB\n", start);
        std::fflush(stdout);
        Sampler sampler;
        std::vector<Tally> tallies(cams.size());
        double peak = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 1; r <= rounds; r++) {
            std::vector<std::thread> threads;
            for (size_t c = 0; c < cams.size(); c++)
                threads.emplace_back([&, c] { cams[c]->Round(tallies[c]); });
            for (std::thread& t : threads)
                t.join();
            const double high = sampler.Take();
            peak = std::max(peak, high);
            std::printf("round %3d: highest %.1f MiB, after close %.1f MiB (%.0f s)\n", r, high, ResidentMiB(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            std::fflush(stdout);
        }
        const double after = ResidentMiB();
        peak = std::max(peak, StatusMiB("VmHWM:"));
        for (size_t c = 0; c < cams.size(); c++) {
            const Tally& t = tallies[c];
            std::printf("%s: %ld frames, %ld missing, %ld single exposures\n", cams[c]->Label(), t.lFrames, t.lMissing,
                        t.lExposures);
            for (const std::string& e : t.vErrors)
                std::printf("  %s\n", e.c_str());
            if (!t.vErrors.empty() || t.lFrames == 0 || t.lMissing > t.lFrames / 10)
                status = 1;
        }
        std::printf("resident: start %.1f MiB, peak %.1f MiB, after closing both %.1f MiB\n", start, peak, after);
    }
    return status;
}
