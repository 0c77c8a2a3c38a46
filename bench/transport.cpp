// Throughput of the bulk transfer engine and the frame ring.
//
// Run under umockdev-wrapper (the simulated camera is served to libusb by umockdev):
//     umockdev-wrapper build/bench/bench_transport
//
// BM_StreamIntoRing: frames from a simulated camera on a 400 MB/s link, read with
//   the streaming set, checked and copied by the ring, and taken out by a reader
//   thread, as a capture thread and GetImage do (ring:0 reads frames only, to
//   show the engine's own share). Counter ratio_to_link is the achieved byte rate
//   over the link rate: 1.0 means the link never waits for the host. Like the
//   capture thread, the set alternates between two transfer buffers: the next
//   frame's transfers run while the ring copies the previous frame, and a buffer
//   is reused only once the ring has confirmed its copy. The reader takes slots
//   by exchange (SwapBuff), as GetImage does.
// BM_RingInsert: InsertBuff of one frame (the check, the hand-over to the copier
//   and its copy into a slot) against a plain memcpy of the same frame. Counter
//   ratio_to_memcpy is the ratio of the two times.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CameraFX3.h"
#include "CirBuf.h"
#include "Sim.h"
#include "linuxstubs.h"

namespace {

constexpr double kLinkBytesPerSec = 400e6;  // the simulated USB 3 link
constexpr unsigned short kPid = 0x717A;

void PutWord(unsigned char* f, int word, unsigned short v)
{
    f[2 * word] = v & 0xFF;
    f[2 * word + 1] = v >> 8;
}

void BM_StreamIntoRing(benchmark::State& state)
{
    const int len = static_cast<int>(state.range(0));
    const bool withRing = state.range(1) != 0;
    const int words = len / 2;
    if (!sim::Bus::Available()) {
        state.SkipWithError("needs umockdev-wrapper");
        return;
    }
    sim::Bus bus;
    sim::CameraProfile p;
    p.usProductId = kPid;
    p.dLinkBytesPerSec = kLinkBytesPerSec;
    p.fnFrameBytes = [len](const sim::Camera&) { return static_cast<size_t>(len); };
    sim::Camera* cam = bus.Plug(p);
    if (cam == nullptr) {
        state.SkipWithError("cannot plug the simulated camera");
        return;
    }

    CCameraFX3 fx3;
    libusb_device_handle* h = libusb_open_device_with_vid_pid_index(fx3.pUsbContext, EKR_VENDOR_ID, kPid, 1);
    if (h == nullptr || libusb_set_configuration(h, 1) < 0 || libusb_claim_interface(h, 0) < 0) {
        state.SkipWithError("cannot open the simulated camera");
        return;
    }
    fx3.pUsbHandle = h;
    fx3.bDeviceOpen = true;

    const size_t second = (static_cast<size_t>(len) + 4095) / 4096 * 4096;
    std::vector<unsigned char> buf(second + len);
    unsigned char* const halves[2] = {buf.data(), buf.data() + second};
    const int n = len / XFER_BLOCK_SIZE + (len % XFER_BLOCK_SIZE ? 1 : 0);
    fx3.ResetEndPoint(0x81);
    fx3.SendCMD(REQ_START_STREAM);
    fx3.initAsyncXfer(len, n, XFER_BLOCK_SIZE, 0x81, halves[0]);

    CirBuf ring(len, 2);
    ring.StartInstBufThr();
    std::atomic<bool> reading{true};
    std::atomic<long> framesRead{0};
    std::thread reader([&] {
        FrameMemory out = NewFrameMemory(len);
        while (reading)
            if (ring.SwapBuff(out, len, 50))
                framesRead++;
    });

    // One frame to settle the stream before timing.
    int got = 0;
    fx3.startAsyncXfer(2000, 500, &got, nullptr, len);

    long bytes = 0, dropped = 0, bad = 0;
    int cur = 0;
    unsigned char* handed = nullptr;  // with the ring, its copy not yet confirmed
    auto settle = [&] {
        if (handed == nullptr)
            return;
        ring.WaitInsertDone();
        PutWord(handed, 0, 0);
        PutWord(handed, words - 1, 0);
        handed = nullptr;
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (handed == halves[cur]) {
            cur ^= 1;
            if (!fx3.SetAsyncXferBuffer(halves[cur])) {
                state.SkipWithError("transfer set still busy");
                break;
            }
        }
        fx3.startAsyncXfer(2000, 500, &got, nullptr, len);
        bytes += got;
        settle();
        if (!withRing)
            continue;
        const int r =
            ring.InsertBuffNoWait(halves[cur], got, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1, words - 2);
        if (r == CIRBUF_INSERT_OK)
            handed = halves[cur];
        else if (r == CIRBUF_INSERT_REFUSED)
            dropped++;
        else
            bad++;
    }
    settle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    reading = false;
    reader.join();
    ring.StopInstBufThr();
    fx3.SendCMD(REQ_STOP_STREAM);
    fx3.releaseAsyncXfer();
    fx3.CloseDevice();

    state.SetBytesProcessed(bytes);
    state.counters["ratio_to_link"] = seconds > 0 ? static_cast<double>(bytes) / seconds / kLinkBytesPerSec : 0;
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["bad"] = static_cast<double>(bad);
}
BENCHMARK(BM_StreamIntoRing)
    ->ArgNames({"bytes", "ring"})
    ->Args({4096 * 2048, 1})
    ->Args({1920 * 1080 * 2, 1})
    ->Args({4096 * 2048, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RingInsert(benchmark::State& state)
{
    const int len = static_cast<int>(state.range(0));
    const int words = len / 2;
    std::vector<unsigned char> frame(len, 0x5A), copy(len), out(len);
    PutWord(frame.data(), 0, FRAME_HEAD_MARK);
    PutWord(frame.data(), 1, 1);
    PutWord(frame.data(), words - 2, 1);
    PutWord(frame.data(), words - 1, FRAME_TAIL_MARK);
    CirBuf ring(len, 2);
    ring.StartInstBufThr();
    // Warm both slots and the copy target.
    for (int i = 0; i < 2; i++) {
        ring.InsertBuff(frame.data(), len, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1, words - 2);
        ring.ReadBuff(out.data(), len, 0);
    }
    memcpy(copy.data(), frame.data(), len);

    using clock = std::chrono::steady_clock;
    double ringSec = 0, memcpySec = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        int r = ring.InsertBuff(frame.data(), len, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1, words - 2);
        auto t1 = clock::now();
        memcpy(copy.data(), frame.data(), len);
        benchmark::ClobberMemory();
        auto t2 = clock::now();
        if (r != CIRBUF_INSERT_OK) {
            state.SkipWithError("insert refused");
            break;
        }
        ringSec += std::chrono::duration<double>(t1 - t0).count();
        memcpySec += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ring.ReadBuff(out.data(), len, 0);  // keeps the ring from filling (not timed)
    }
    ring.StopInstBufThr();
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * len);
    state.counters["ratio_to_memcpy"] = memcpySec > 0 ? ringSec / memcpySec : 0;
}
BENCHMARK(BM_RingInsert)->Arg(4096 * 2048)->Arg(1920 * 1080 * 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
