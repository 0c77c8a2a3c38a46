/*
 * Throughput of the simulated link through plain libusb: 1 MiB bulk IN
 * transfers from a streaming simulated camera, queued the way the library
 * queues a frame. Runs under umockdev-wrapper.
 *
 * LinkRate/400: the camera's default USB 3 link rate (400 MB/s); the reported
 * rate must reach it. Unlimited: the adapter alone, without a link limit.
 */
#include "Sim.h"

#include <benchmark/benchmark.h>
#include <libusb-1.0/libusb.h>

#include <memory>
#include <vector>

namespace {

// Start may fail at any step. The members stay null until acquired, so the destructor releases
// just what was obtained.
struct Rig {
    std::unique_ptr<sim::Bus> bus;
    libusb_context* ctx = nullptr;
    libusb_device_handle* h = nullptr;

    bool Start(double linkRate, unsigned width, unsigned height)
    {
        if (!sim::Bus::Available())
            return false;
        bus.reset(new sim::Bus);
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        p.dLinkBytesPerSec = linkRate;
        sim::Camera* cam = bus->Plug(p);
        if (!cam || libusb_init(&ctx) != 0)
            return false;
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(ctx, &list);
        // Stops at the first device that opens. If n is a negative error code the loop is skipped,
        // h stays null and Start fails below.
        for (ssize_t i = 0; i < n && !h; i++) {
            libusb_device_descriptor dd;
            if (libusb_get_device_descriptor(list[i], &dd) == 0 && dd.idVendor == EKR_VENDOR_ID &&
                libusb_open(list[i], &h) != 0)
                h = nullptr;
        }
        // Drops the list's reference on each device; an open handle holds its own, so h stays
        // valid.
        libusb_free_device_list(list, 1);
        if (!h || libusb_claim_interface(h, 0) != 0)
            return false;
        // A control transfer returns the number of data bytes moved, so with no data stage 0 means
        // success.
        auto fpga = [this](uint8_t reg, uint8_t v) {
            return libusb_control_transfer(h, 0x40, sim::kReqWriteFpga, reg, v, nullptr, 0, 500) == 0;
        };
        // Sizes go out as low byte, then high byte: 2000 (0x07D0) is sent as 0xD0 and 0x07. The
        // chain stops at the first failure, so streaming starts only after every register write
        // succeeded.
        return fpga(0x04, width & 0xFF) && fpga(0x05, width >> 8) && fpga(0x08, height & 0xFF) &&
               fpga(0x09, height >> 8) && fpga(0x0A, 0x10) && fpga(0x00, 0x20) &&
               libusb_control_transfer(h, 0x40, sim::kReqStartStream, 0, 0, nullptr, 0, 500) == 0;
    }
    ~Rig()
    {
        // The handle must be closed before its context exits, and both go before the bus that
        // serves the device.
        if (h)
            libusb_close(h);
        if (ctx)
            libusb_exit(ctx);
        bus.reset();
    }
};

struct Xfer {
    libusb_transfer* t = nullptr;
    // A plain bool is enough: libusb runs the callback inside the event handling call, on the
    // thread that polls this flag.
    bool bDone = false;
};

void Callback(libusb_transfer* t) { static_cast<Xfer*>(t->user_data)->bDone = true; }

// Reads whole frames (16 MB of 16-bit pixels: 16 transfers of 1 MiB, the last
// one short) with every transfer of the frame submitted at once.
void Stream(benchmark::State& state, double linkRate)
{
    const unsigned width = 4096, height = 2000;
    const size_t bytes = size_t(width) * height * 2, step = 1 << 20;
    // Rounds up: 16,384,000 bytes make 15 full transfers and a last one of 655,360.
    const size_t n = (bytes + step - 1) / step;
    Rig rig;
    if (!rig.Start(linkRate, width, height)) {
        state.SkipWithError("no simulated camera (run under umockdev-wrapper)");
        return;
    }
    std::vector<uint8_t> buf(n * step);
    // Must not be resized after the fill below, since each transfer keeps a pointer to its
    // element.
    std::vector<Xfer> xf(n);
    for (size_t i = 0; i < n; i++) {
        xf[i].t = libusb_alloc_transfer(0);
        int len = static_cast<int>(i + 1 < n ? step : bytes - (n - 1) * step);
        libusb_fill_bulk_transfer(xf[i].t, rig.h, 0x81, buf.data() + i * step, len, Callback, &xf[i], 2000);
    }
    size_t total = 0;
    bool ok = true;
    for (auto _ : state) {
        for (auto& x : xf) {
            x.bDone = false;
            if (libusb_submit_transfer(x.t) != 0) {
                ok = false;
                // No callback comes for a transfer that was not submitted, so without this the
                // wait below would never end.
                x.bDone = true;
            }
        }
        for (auto& x : xf) {
            while (!x.bDone)
                libusb_handle_events_completed(rig.ctx, nullptr);
            if (x.t->status != LIBUSB_TRANSFER_COMPLETED)
                ok = false;
            total += static_cast<size_t>(x.t->actual_length);
        }
    }
    // Each submitted transfer has been waited for, so none is in flight here.
    for (auto& x : xf)
        libusb_free_transfer(x.t);
    if (!ok)
        state.SkipWithError("a transfer failed");
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}

void LinkRate400(benchmark::State& state) { Stream(state, 0); }
void Unlimited(benchmark::State& state) { Stream(state, -1); }

} // namespace

// Wall time, because the thread mostly sleeps waiting for data and CPU time would inflate the
// rate.
BENCHMARK(LinkRate400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Unlimited)->Unit(benchmark::kMillisecond)->UseRealTime();
