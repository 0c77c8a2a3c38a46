/*
 * Several cameras streaming at once: 1, 2, 4 and 8 simulated 807 MC cameras,
 * each on its own 400 MB/s USB 3 link, all streaming full frames (3840 x 2160
 * RAW8) at the same time. Runs under umockdev-wrapper.
 *
 * Video/cameras:N   through the public interface (EKROpenCamera ...
 *                   EKRStartVideoCapture), each camera read with
 *                   EKRGetVideoData by an application thread of its own.
 * Simulator/cameras:N  the simulator alone serving N cameras to plain libusb
 *                   clients (one thread and libusb context per camera, every
 *                   1 MiB transfer of a frame queued at once): the rate the
 *                   simulator and the adapter can give. While its figure stays
 *                   at the link, the simulator is not what limits Video.
 *
 * Both measure each camera, after its fifth frame, from a frame that has just
 * arrived (the library holds none behind it) until the benchmark's time is up
 * (one iteration: every camera delivered one more frame); a camera's rate is
 * its frames over the time from that frame to its latest. Counters:
 *   ratio_to_link         the lowest of the cameras' frame rates over the rate
 *                         their link allows (400 MB/s / bytes of a frame)
 *   ratio_to_link_mean    the same, averaged over the cameras
 *   dropped               frames the cameras dropped meanwhile, all together
 *                         (EKRGetDroppedFrames; Video only)
 *   cpu_ms_per_frame      CPU time of the whole process (library, simulator,
 *                         readers) per frame delivered, in milliseconds
 *   reader_cpu_ms_per_frame  CPU time of the reading threads alone per frame
 */
#include <benchmark/benchmark.h>

#include <libusb-1.0/libusb.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VideoRig.h"

namespace {

using bench::kHeight;
using bench::kLinkBytesPerSec;
using bench::kWidth;
constexpr long kFrameBytes = static_cast<long>(kWidth) * kHeight; // RAW8 on the link
constexpr long kWarmUpFrames = 5; // from each camera before the measurement starts

double CpuSeconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::optional<sim::CameraProfile> Profile()
{
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(bench::kClass);
    if (profile)
        profile->dFrameIntervalUs = 1; // frames back to back, as in the VideoRig
    return profile;
}

// The reading threads of N cameras, their frame counts and the time of each
// camera's latest frame; the benchmark loop waits on them.
class Readers {
public:
    using Clock = std::chrono::steady_clock;

    explicit Readers(size_t n) : vCams(n) {}

    // Starts one thread per camera running fnRead(camera) until Stop; fnRead
    // returns whether a frame came. After StartClocks, each thread reads its
    // next frame with fnFresh instead, once: a frame that has just arrived,
    // where its camera's clock starts.
    void Start(std::function<bool(size_t)> fnRead, std::function<bool(size_t)> fnFresh)
    {
        for (size_t c = 0; c < vCams.size(); c++) {
            vThreads.emplace_back([this, c, fnRead, fnFresh] {
                while (!bStop) {
                    const bool fresh = vCams[c].bWantFresh.load();
                    if (!(fresh ? fnFresh(c) : fnRead(c)))
                        continue;
                    const Clock::time_point at = Clock::now();
                    std::lock_guard<std::mutex> lk(mtx);
                    Cam& cam = vCams[c];
                    cam.lFrames++;
                    cam.tLast = at;
                    if (fresh) {
                        cam.bWantFresh = false;
                        cam.lBase = cam.lFrames;
                        cam.tBase = at;
                        cam.bClockStarted = true;
                    }
                    cv.notify_all();
                }
            });
        }
    }

    // Waits until every camera has delivered at least lMore frames since its
    // clock started (since its first frame before StartClocks); false when
    // that takes more than a few seconds.
    bool WaitAll(long lMore)
    {
        std::unique_lock<std::mutex> lk(mtx);
        return cv.wait_for(lk, std::chrono::seconds(20), [&] {
            for (const Cam& cam : vCams)
                if (cam.lFrames - cam.lBase < lMore)
                    return false;
            return true;
        });
    }

    // Asks every reader to start its camera's clock at its next fresh frame,
    // and waits until all have (false after a few seconds).
    bool StartClocks()
    {
        std::unique_lock<std::mutex> lk(mtx);
        for (Cam& cam : vCams)
            cam.bWantFresh = true;
        return cv.wait_for(lk, std::chrono::seconds(20), [&] {
            for (const Cam& cam : vCams)
                if (!cam.bClockStarted)
                    return false;
            return true;
        });
    }

    // Frames each camera delivered after the one that started its clock, and
    // the seconds from that one to its latest.
    struct Span {
        long lFrames;
        double dSeconds;
    };
    std::vector<Span> Spans()
    {
        std::lock_guard<std::mutex> lk(mtx);
        std::vector<Span> v;
        for (const Cam& cam : vCams)
            v.push_back({cam.lFrames - cam.lBase, std::chrono::duration<double>(cam.tLast - cam.tBase).count()});
        return v;
    }

    double ThreadCpu()
    {
        double s = 0;
        for (auto& t : vThreads) {
            clockid_t clock;
            if (pthread_getcpuclockid(t.native_handle(), &clock) == 0)
                s += CpuSeconds(clock);
        }
        return s;
    }

    void Stop()
    {
        bStop = true;
        for (auto& t : vThreads)
            t.join();
        vThreads.clear();
    }

    ~Readers() { Stop(); }

private:
    struct Cam {
        long lFrames = 0, lBase = 0;        // frames so far; the count when the clock started
        Clock::time_point tLast{}, tBase{}; // the latest frame; the one that started the clock
        std::atomic<bool> bWantFresh{false};
        bool bClockStarted = false;
    };
    std::vector<Cam> vCams; // counts and times under mtx
    std::vector<std::thread> vThreads;
    std::atomic<bool> bStop{false};
    std::mutex mtx;
    std::condition_variable cv;
};

// Measures each camera from a frame that has just arrived until the
// benchmark's time is up, and sets the counters. A camera's rate is its
// frames over the time from that frame to its latest one: both ends are frame
// arrivals, so neither a frame half-way across the link at the start nor
// frames waiting in the ring count without their time on the link.
void Measure(benchmark::State& state, Readers& readers, const std::function<long()>& fnDropped)
{
    const size_t n = static_cast<size_t>(state.range(0));
    // The first frames include the start of the streams.
    if (!readers.WaitAll(kWarmUpFrames)) {
        state.SkipWithError("a camera delivered no frame");
        return;
    }
    if (!readers.StartClocks()) {
        state.SkipWithError("a camera stopped delivering frames");
        return;
    }
    const long droppedBefore = fnDropped();
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), readerCpu0 = readers.ThreadCpu();
    long iteration = 0;
    for (auto _ : state) {
        if (!readers.WaitAll(++iteration)) {
            state.SkipWithError("a camera stopped delivering frames");
            break;
        }
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, readerCpu = readers.ThreadCpu() - readerCpu0;
    const std::vector<Readers::Span> vSpans = readers.Spans();
    const long dropped = fnDropped() - droppedBefore;
    readers.Stop();

    const double linkFrameSeconds = static_cast<double>(kFrameBytes) / kLinkBytesPerSec;
    double lowest = 1e9, sum = 0;
    long frames = 0;
    for (const Readers::Span& span : vSpans) {
        const double ratio = span.dSeconds > 0 ? static_cast<double>(span.lFrames) / span.dSeconds * linkFrameSeconds : 0;
        lowest = std::min(lowest, ratio);
        sum += ratio;
        frames += span.lFrames;
    }
    state.counters["ratio_to_link"] = lowest;
    state.counters["ratio_to_link_mean"] = sum / static_cast<double>(n);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1e3 / static_cast<double>(frames) : 0;
    state.counters["reader_cpu_ms_per_frame"] = frames > 0 ? readerCpu * 1e3 / static_cast<double>(frames) : 0;
}

// ---- through the public interface ----------------------------------------------------

void Video(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    bench::VideoRig rig;
    const std::string error = rig.Start(n, EKR_IMG_RAW8);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Readers readers(n);
    readers.Start([&rig](size_t c) { return rig.Read(c); }, [&rig](size_t c) { return rig.ReadFresh(c, 2000); });
    Measure(state, readers, [&rig] { return rig.Dropped(); });
}

// ---- the simulator alone ---------------------------------------------------------------

// One simulated camera read through plain libusb: its context, handle and the
// transfers of one frame.
class PlainClient {
public:
    ~PlainClient()
    {
        for (libusb_transfer* t : vXfers)
            libusb_free_transfer(t);
        if (h) {
            libusb_control_transfer(h, 0x40, sim::kReqStopStream, 0, 0, nullptr, 0, 500);
            libusb_close(h);
        }
        if (ctx)
            libusb_exit(ctx);
    }

    // Opens the camera at bus and address and starts its stream of RAW8 full frames.
    bool Start(int iBus, int iAddress)
    {
        if (libusb_init(&ctx) != 0)
            return false;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx, &list);
        for (ssize_t i = 0; i < n && !h; i++)
            if (libusb_get_bus_number(list[i]) == iBus && libusb_get_device_address(list[i]) == iAddress &&
                libusb_open(list[i], &h) != 0)
                h = nullptr;
        if (n >= 0)
            libusb_free_device_list(list, 1);
        if (!h || libusb_claim_interface(h, 0) != 0)
            return false;
        auto fpga = [this](uint8_t reg, uint8_t v) {
            return libusb_control_transfer(h, 0x40, sim::kReqWriteFpga, reg, v, nullptr, 0, 500) == 0;
        };
        // Region (width and height registers), 8-bit output through the DDR, running.
        if (!(fpga(0x04, kWidth & 0xFF) && fpga(0x05, kWidth >> 8) && fpga(0x08, kHeight & 0xFF) &&
              fpga(0x09, kHeight >> 8) && fpga(0x0A, 0x00) && fpga(0x00, 0x20) &&
              libusb_control_transfer(h, 0x40, sim::kReqStartStream, 0, 0, nullptr, 0, 500) == 0))
            return false;
        const size_t step = 1 << 20, count = (static_cast<size_t>(kFrameBytes) + step - 1) / step;
        vBuffer.resize(count * step);
        vDone.assign(count, 0);
        for (size_t i = 0; i < count; i++) {
            libusb_transfer* t = libusb_alloc_transfer(0);
            const int len = static_cast<int>(i + 1 < count ? step : static_cast<size_t>(kFrameBytes) - (count - 1) * step);
            libusb_fill_bulk_transfer(t, h, 0x81, vBuffer.data() + i * step, len, Callback, &vDone[i], 2000);
            vXfers.push_back(t);
        }
        return true;
    }

    // Reads one whole frame.
    bool Read()
    {
        for (size_t i = 0; i < vXfers.size(); i++) {
            vDone[i] = 0;
            if (libusb_submit_transfer(vXfers[i]) != 0)
                vDone[i] = 1;
        }
        bool ok = true;
        for (size_t i = 0; i < vXfers.size(); i++) {
            while (!vDone[i])
                libusb_handle_events_completed(ctx, &vDone[i]);
            ok = ok && vXfers[i]->status == LIBUSB_TRANSFER_COMPLETED;
        }
        return ok;
    }

private:
    static void Callback(libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }

    libusb_context* ctx = nullptr;
    libusb_device_handle* h = nullptr;
    std::vector<uint8_t> vBuffer;
    std::vector<libusb_transfer*> vXfers;
    std::vector<int> vDone;
};

void Simulator(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    if (!sim::Bus::Available()) {
        state.SkipWithError("no simulated camera (run under umockdev-wrapper)");
        return;
    }
    const std::optional<sim::CameraProfile> profile = Profile();
    if (!profile) {
        state.SkipWithError((std::string("no simulator profile for ") + bench::kClass).c_str());
        return;
    }
    sim::Bus bus;
    std::vector<std::unique_ptr<PlainClient>> vClients;
    for (size_t c = 0; c < n; c++) {
        sim::Camera* cam = bus.Plug(*profile);
        vClients.emplace_back(new PlainClient);
        if (!cam || !vClients.back()->Start(cam->BusNumber(), cam->Address())) {
            state.SkipWithError("cannot open the simulated cameras");
            return;
        }
    }
    Readers readers(n);
    // Nothing waits between the camera and the client: every frame read has just arrived.
    readers.Start([&vClients](size_t c) { return vClients[c]->Read(); },
                  [&vClients](size_t c) { return vClients[c]->Read(); });
    Measure(state, readers, [] { return 0L; });
    readers.Stop();
    vClients.clear(); // every handle closed before the bus goes
}

} // namespace

BENCHMARK(Video)->ArgName("cameras")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(Simulator)->ArgName("cameras")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(
    benchmark::kMillisecond);
