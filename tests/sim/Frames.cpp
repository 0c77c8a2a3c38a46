/*
 * Frames of the simulated cameras on the bulk endpoint, read through plain
 * libusb: layout and pixel pattern, stream gate, pacing, triggers, the held
 * frame and its re-send, faults.
 */
#include "SimTestUtil.h"

#include <chrono>
#include <thread>

using namespace simtest;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class Frames : public OneCameraTest {
protected:
    std::vector<uint8_t> frame;
};

TEST_F(Frames, WholeFramesCarryMarksCountersAndThePattern)
{
    struct Case {
        unsigned w, h;
        bool b16;
    } cases[] = {
        {640, 480, false},   // one transfer, short
        {1000, 1100, true},  // three transfers, the last short
        {1024, 1024, false}, // exactly one full transfer
        {4, 2, true},        // a tiny frame
    };
    for (const Case& k : cases) {
        profile.usFirstFrameCounter = 0xFFFE; // the counter wraps within the case
        libusb_device_handle* h = PlugAndOpen();
        ASSERT_TRUE(h);
        StartStream(h, k.w, k.h, k.b16);
        size_t bytes = size_t(k.w) * k.h * (k.b16 ? 2 : 1);
        EXPECT_EQ(bytes, cam->FrameBytes());
        for (int i = 0; i < 4; i++) {
            int rc = -1;
            ASSERT_EQ(bytes, ReadFrame(h, frame, bytes, 10000, &rc)) << k.w << "x" << k.h << " frame " << i;
            EXPECT_EQ(0, rc);
            uint16_t counter = static_cast<uint16_t>(0xFFFE + i);
            EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, bytes), frame);
            EXPECT_EQ(0x5A7E, Word(frame, 0));
            EXPECT_EQ(counter, Word(frame, 1));
            EXPECT_EQ(counter, Word(frame, bytes / 2 - 2));
            EXPECT_EQ(0x3CF0, Word(frame, bytes / 2 - 1));
            if (bytes > 100) {
                EXPECT_EQ(sim::PatternByte(counter, 77), frame[77]);
            }
        }
        EXPECT_EQ(4u, cam->FramesSent());
        cam->Unplug();
    }
}

TEST_F(Frames, AllTransfersOfAFrameQueuedAtOnceFillInOrder)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 1500, 1000, true); // 3,000,000 bytes: 3 transfers
    const size_t bytes = 3000000, step = 1 << 20, n = 3;
    std::vector<uint8_t> buf(n * step);
    struct Done {
        int iStatus = -1, iLen = 0;
        bool bDone = false;
    } done[n];
    libusb_transfer* xfers[n];
    for (size_t i = 0; i < n; i++) {
        xfers[i] = libusb_alloc_transfer(0);
        int len = static_cast<int>(i + 1 < n ? step : bytes - (n - 1) * step);
        libusb_fill_bulk_transfer(xfers[i], h, 0x81, buf.data() + i * step, len,
                                  [](libusb_transfer* t) {
                                      auto* d = static_cast<Done*>(t->user_data);
                                      d->iStatus = t->status;
                                      d->iLen = t->actual_length;
                                      d->bDone = true;
                                  },
                                  &done[i], 20000);
    }
    for (size_t i = 0; i < n; i++)
        ASSERT_EQ(0, libusb_submit_transfer(xfers[i]));
    // A control request is answered while the bulk transfers wait for data.
    uint8_t fw[2];
    EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, fw, 2));
    auto until = steady_clock::now() + std::chrono::seconds(30);
    while (!done[n - 1].bDone && steady_clock::now() < until) {
        timeval tv{0, 100000};
        libusb_handle_events_timeout(ctx, &tv);
    }
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(LIBUSB_TRANSFER_COMPLETED, done[i].iStatus);
        total += static_cast<size_t>(done[i].iLen);
        libusb_free_transfer(xfers[i]);
    }
    ASSERT_EQ(bytes, total);
    buf.resize(bytes);
    EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Fpga, profile.usFirstFrameCounter, bytes), buf);
}

TEST_F(Frames, CancelledTransferIsReportedCancelled)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    std::vector<uint8_t> buf(4096);
    int status = -1;
    bool doneFlag = false;
    libusb_transfer* t = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(t, h, 0x81, buf.data(), 4096,
                              [](libusb_transfer* x) {
                                  *static_cast<int*>(x->user_data) = x->status;
                              },
                              &status, 0);
    ASSERT_EQ(0, libusb_submit_transfer(t));
    timeval tv{0, 20000};
    libusb_handle_events_timeout(ctx, &tv);
    EXPECT_EQ(-1, status); // no stream: nothing comes
    ASSERT_EQ(0, libusb_cancel_transfer(t));
    auto until = steady_clock::now() + std::chrono::seconds(30);
    while (status == -1 && steady_clock::now() < until)
        libusb_handle_events_timeout(ctx, &tv);
    EXPECT_EQ(LIBUSB_TRANSFER_CANCELLED, status);
    (void)doneFlag;
    libusb_free_transfer(t);
}

TEST_F(Frames, FramesFlowOnlyWhileStartedAndNotStopped)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    const size_t bytes = 64 * 32;
    ASSERT_EQ(0, Write16(h, sim::kFpgaWidth, 64));
    ASSERT_EQ(0, Write16(h, sim::kFpgaHeight, 32));
    int rc = 0;
    // Not started yet.
    EXPECT_EQ(0u, ReadFrame(h, frame, bytes, 50, &rc));
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT, rc);
    ASSERT_EQ(0, VendorOut(h, sim::kReqStartStream, 0, 0));
    // The FPGA stop bit holds frames back.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0x10));
    EXPECT_FALSE(cam->StreamOpen());
    EXPECT_EQ(0u, ReadFrame(h, frame, bytes, 50, &rc));
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0x00)); // the run bit does not matter
    EXPECT_EQ(bytes, ReadFrame(h, frame, bytes, 5000, &rc));
    // Wait mode alone does not stop frames.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0x40));
    EXPECT_EQ(bytes, ReadFrame(h, frame, bytes, 5000, &rc));
    // The stop request does.
    ASSERT_EQ(0, VendorOut(h, sim::kReqStopStream, 0, 0));
    EXPECT_EQ(0u, ReadFrame(h, frame, bytes, 50, &rc));
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT, rc);
}

TEST_F(Frames, ProfileHooksDecideSizeAndGate)
{
    bool gate = false;
    profile.fnFrameBytes = [](const sim::Camera& c) { return size_t(c.CameraReg(0x10)) * 4; };
    profile.fnStreamGate = [&gate](const sim::Camera&) { return gate; };
    profile.eFrameFormat = sim::FrameFormat::Direct;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg16, 0x10, 1000));
    int rc;
    EXPECT_EQ(0u, ReadFrame(h, frame, 4000, 50, &rc));
    cam->SetCameraReg(0x11, 0); // any change wakes the camera; the gate is read as it is
    gate = true;
    cam->SetCameraReg(0x11, 1);
    ASSERT_EQ(4000u, ReadFrame(h, frame, 4000, 5000, &rc));
    EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Direct, profile.usFirstFrameCounter, 4000), frame);
    EXPECT_EQ(0xAA11, Word(frame, 0));
    EXPECT_EQ(0x11AA, Word(frame, 1999));
}

TEST_F(Frames, OtherFormatsMarkTheirWay)
{
    struct Case {
        sim::FrameFormat eFormat;
        sim::Controller eCtrl;
    } cases[] = {{sim::FrameFormat::Usb2Head, sim::Controller::FX2}, {sim::FrameFormat::Unmarked, sim::Controller::FX2}};
    for (const Case& k : cases) {
        profile.eFrameFormat = k.eFormat;
        profile.eController = k.eCtrl;
        // No FPGA behind this controller (it refuses the FPGA's requests):
        // the frame's size is the profile's.
        profile.fnFrameBytes = [](const sim::Camera&) { return size_t(1000); };
        libusb_device_handle* h = PlugAndOpen();
        ASSERT_TRUE(h);
        ASSERT_EQ(0, VendorOut(h, sim::kReqStartStream, 0, 0));
        int rc;
        ASSERT_EQ(1000u, ReadFrame(h, frame, 1000, 5000, &rc, 0x82));
        EXPECT_EQ(sim::ExpectedFrame(k.eFormat, profile.usFirstFrameCounter, 1000), frame);
        uint32_t first = frame[0] | (frame[1] << 8) | (frame[2] << 16) | (uint32_t(frame[3]) << 24);
        if (k.eFormat == sim::FrameFormat::Usb2Head)
            EXPECT_EQ(0xBB00AA11u, first);
        else
            EXPECT_EQ(sim::PatternByte(profile.usFirstFrameCounter, 0), frame[0]);
        // The USB 3 endpoint does not exist on this camera.
        std::vector<uint8_t> other;
        ReadFrame(h, other, 1000, 100, &rc, 0x81);
        EXPECT_NE(0, rc);
        cam->Unplug();
    }
}

TEST_F(Frames, PacedByTheRegistersAndTheLinkRate)
{
    // 250 lines of 400 clocks at 20 MHz: 5 ms a frame.
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, Write16(h, sim::kFpgaVmax, 250, 3));
    ASSERT_EQ(0, Write16(h, sim::kFpgaHmax, 400));
    EXPECT_DOUBLE_EQ(5000.0, cam->FrameIntervalUs());
    StartStream(h, 100, 100, false);
    auto t0 = steady_clock::now();
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(10000u, ReadFrame(h, frame, 10000));
    // The first frame takes one interval after the start, each next one more.
    EXPECT_GE(steady_clock::now() - t0, milliseconds(29));

    // A slow link: 4 MB at 40 MB/s take at least 100 ms, whatever the interval.
    profile.dLinkBytesPerSec = 40e6;
    profile.dFrameIntervalUs = 1;
    sim::Camera* slow = bus->Plug(profile);
    ASSERT_TRUE(slow);
    libusb_device_handle* h2 = Open(*slow);
    ASSERT_TRUE(h2);
    StartStream(h2, 2000, 1000, true);
    t0 = steady_clock::now();
    ASSERT_EQ(4000000u, ReadFrame(h2, frame, 4000000));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(99));
}

// Frames sent back to back never outrun the camera's 400 MB/s link: a frame
// starts no earlier than the host asks for it (less the camera's 2 ms of
// buffer) nor before the previous one has left, and takes its bytes' time on
// the link. Each frame therefore ends at least its link time (less those 2 ms)
// after the previous one reached the host, and a run of frames takes at least
// their link time, whatever pauses the host makes between frames and however
// late it is served. (Only lower bounds on time: a busy machine lengthens.)
TEST_F(Frames, BackToBackFramesNeverOutrunTheLink)
{
    profile.dFrameIntervalUs = 1; // only the link paces the frames (SuperSpeed: 400 MB/s)
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 4096, 1024, true);
    const size_t bytes = 4096u * 1024u * 2u; // 8 MiB: 20.97 ms on the link
    const auto link = std::chrono::duration<double, std::milli>(bytes / 400e6 * 1e3);
    const auto buffer = milliseconds(2);
    const int pausesMs[] = {0, 0, 1, 0, 3, 0, 0, 10, 0, 0, 1, 0};
    std::vector<steady_clock::time_point> ends;
    for (int pause : pausesMs) {
        std::this_thread::sleep_for(milliseconds(pause));
        ASSERT_EQ(bytes, ReadFrame(h, frame, bytes));
        ends.push_back(steady_clock::now());
    }
    for (size_t k = 1; k < ends.size(); k++)
        EXPECT_GE(ends[k] - ends[k - 1], link - buffer) << "frame " << k;
    EXPECT_GE(ends.back() - ends.front(), link * static_cast<double>(ends.size() - 1) - buffer);
}

TEST_F(Frames, ResetAndClearHaltRestartAtAFrameBoundary)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 2000, 1000, false); // 2,000,000 bytes
    std::vector<uint8_t> part(1 << 20);
    int n = 0;
    ASSERT_EQ(0, libusb_bulk_transfer(h, 0x81, part.data(), 1 << 20, &n, 1000));
    ASSERT_EQ(1 << 20, n);
    ASSERT_EQ(0, libusb_clear_halt(h, 0x81));
    ASSERT_EQ(2000000u, ReadFrame(h, frame, 2000000));
    EXPECT_EQ(uint16_t(profile.usFirstFrameCounter + 1), Word(frame, 1));
    EXPECT_EQ(0x3CF0, Word(frame, 999999));

    ASSERT_EQ(0, libusb_bulk_transfer(h, 0x81, part.data(), 1 << 20, &n, 1000));
    ASSERT_EQ(0, libusb_reset_device(h));
    // Registers survive the reset; the stream goes on with a new frame.
    EXPECT_EQ(2000u, cam->FpgaValue(sim::kFpgaWidth, 2));
    ASSERT_EQ(2000000u, ReadFrame(h, frame, 2000000));
    EXPECT_EQ(uint16_t(profile.usFirstFrameCounter + 3), Word(frame, 1));
    EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Fpga, uint16_t(profile.usFirstFrameCounter + 3), 2000000), frame);
}

TEST_F(Frames, TriggerModeSendsOneFramePerTriggerEdge)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 100, 100, false);
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0xC0)); // trigger and wait mode
    int rc;
    EXPECT_EQ(0u, ReadFrame(h, frame, 10000, 50, &rc));
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT, rc);

    // The soft trigger: rising edge starts the exposure, falling edge ends it.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaSensorIf, 0x01));
    EXPECT_EQ(0u, ReadFrame(h, frame, 10000, 30, &rc));
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaSensorIf, 0x00));
    EXPECT_EQ(10000u, ReadFrame(h, frame, 10000, 5000, &rc));
    EXPECT_EQ(0u, ReadFrame(h, frame, 10000, 50, &rc)); // exactly one

    // Two edges, two frames; an external trigger, one more.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(0, WriteFpga(h, sim::kFpgaSensorIf, 0x01));
        ASSERT_EQ(0, WriteFpga(h, sim::kFpgaSensorIf, 0x00));
    }
    cam->ExternalTrigger();
    EXPECT_EQ(3u, cam->PendingTriggers());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(10000u, ReadFrame(h, frame, 10000, 5000, &rc)) << i;
    EXPECT_EQ(0u, ReadFrame(h, frame, 10000, 50, &rc));
    EXPECT_EQ(4u, cam->FramesSent());

    // Out of trigger mode frames flow again; triggers there count nothing.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0x00));
    cam->ExternalTrigger();
    EXPECT_EQ(0u, cam->PendingTriggers());
    EXPECT_EQ(10000u, ReadFrame(h, frame, 10000, 5000, &rc));
}

TEST_F(Frames, HeldFrameIsSentAgainOnRequest)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 1200, 1000, false);
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0xC0)); // long-exposure style: trigger mode
    EXPECT_EQ(0x01, ReadFpga(h, sim::kFpgaStatus));   // nothing held yet
    // The first frame arrives 512 bytes short.
    cam->InjectFrameFault({sim::FrameFault::Short, 512});
    cam->ExternalTrigger();
    int rc;
    EXPECT_EQ(1200000u - 512, ReadFrame(h, frame, 1200000, 5000, &rc));
    EXPECT_EQ(0x05, ReadFpga(h, sim::kFpgaStatus)); // DDR ready, frame held
    // Buffer bit 0: the same frame again, whole, without a trigger.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaBuffer, 0x01));
    ASSERT_EQ(1200000u, ReadFrame(h, frame, 1200000, 5000, &rc));
    EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Fpga, profile.usFirstFrameCounter, 1200000), frame);
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaBuffer, 0x01));
    ASSERT_EQ(1200000u, ReadFrame(h, frame, 1200000, 5000, &rc));
    EXPECT_EQ(profile.usFirstFrameCounter, Word(frame, 1));
    EXPECT_EQ(2u, cam->FramesResent());
    EXPECT_EQ(0u, ReadFrame(h, frame, 1200000, 50, &rc));

    // A lost buffer: status bit 2 clears and the request sends nothing.
    cam->DropHeldFrame();
    EXPECT_EQ(0x01, ReadFpga(h, sim::kFpgaStatus));
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaBuffer, 0x01));
    EXPECT_EQ(0u, ReadFrame(h, frame, 1200000, 50, &rc));

    // Without the DDR buffer (bypass) nothing is held.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaFormat, 0x40));
    cam->ExternalTrigger();
    ASSERT_EQ(1200000u, ReadFrame(h, frame, 1200000, 5000, &rc));
    EXPECT_EQ(0x01, ReadFpga(h, sim::kFpgaStatus));
}

TEST_F(Frames, FaultsShowInTheFrames)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    const size_t bytes = 2200000;
    StartStream(h, 1100, 1000, true);
    int rc;
    // Short frames, including exactly 512 and 513 bytes short.
    for (size_t missing : {size_t(512), size_t(513), size_t(1) << 20, bytes}) {
        cam->InjectFrameFault({sim::FrameFault::Short, missing});
        EXPECT_EQ(bytes - missing, ReadFrame(h, frame, bytes, missing == bytes ? 300 : 5000, &rc)) << missing;
    }
    // Marks.
    cam->InjectFrameFault({sim::FrameFault::BadHead});
    cam->InjectFrameFault({sim::FrameFault::BadTail});
    cam->InjectFrameFault({sim::FrameFault::BadCounter});
    ASSERT_EQ(bytes, ReadFrame(h, frame, bytes));
    EXPECT_NE(0x5A7E, Word(frame, 0));
    EXPECT_EQ(0x3CF0, Word(frame, bytes / 2 - 1));
    ASSERT_EQ(bytes, ReadFrame(h, frame, bytes));
    EXPECT_EQ(0x5A7E, Word(frame, 0));
    EXPECT_NE(0x3CF0, Word(frame, bytes / 2 - 1));
    ASSERT_EQ(bytes, ReadFrame(h, frame, bytes));
    EXPECT_NE(Word(frame, 1), Word(frame, bytes / 2 - 2));
    ASSERT_EQ(bytes, ReadFrame(h, frame, bytes));
    EXPECT_EQ(Word(frame, 1), Word(frame, bytes / 2 - 2)); // faults are one-shot

    // Silence: nothing comes until it ends.
    cam->SetSilent(true);
    EXPECT_EQ(0u, ReadFrame(h, frame, bytes, 50, &rc));
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT, rc);
    cam->SetSilent(false);
    EXPECT_EQ(bytes, ReadFrame(h, frame, bytes, 5000, &rc));

    // A stall on the endpoint in mid-frame, until the halt is cleared.
    cam->InjectFrameFault({sim::FrameFault::Stall, 1500000});
    size_t got = ReadFrame(h, frame, bytes, 300, &rc);
    EXPECT_EQ(LIBUSB_ERROR_PIPE, rc);
    EXPECT_EQ(1500000u, got); // the first transfer whole, the second up to the stall
    ReadFrame(h, frame, bytes, 100, &rc);
    EXPECT_EQ(LIBUSB_ERROR_PIPE, rc); // still halted
    ASSERT_EQ(0, libusb_clear_halt(h, 0x81));
    EXPECT_EQ(bytes, ReadFrame(h, frame, bytes, 5000, &rc));
    EXPECT_EQ(0x5A7E, Word(frame, 0));
}

TEST_F(Frames, UnplugInMidFrameEndsTheTransfersWithNoDevice)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    StartStream(h, 2000, 1000, false);
    cam->InjectFrameFault({sim::FrameFault::Unplug, 1200000});
    int rc;
    size_t got = ReadFrame(h, frame, 2000000, 5000, &rc);
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, rc);
    EXPECT_EQ(size_t(1) << 20, got);
    EXPECT_FALSE(cam->Plugged());
    uint8_t fw[2];
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, VendorIn(h, sim::kReqGetFwVersion, 0, 0, fw, 2));
}

TEST_F(Frames, UnplugWhileTransfersWaitCompletesThem)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    std::thread t([this] {
        std::this_thread::sleep_for(milliseconds(50));
        cam->Unplug();
    });
    int rc;
    EXPECT_EQ(0u, ReadFrame(h, frame, 1000, 5000, &rc)); // no stream: waits until the unplug
    t.join();
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, rc);
}

TEST_F(Frames, SeveralCamerasStreamAtOnce)
{
    std::vector<sim::Camera*> cams;
    std::vector<libusb_device_handle*> hs;
    for (uint8_t p = 1; p <= 3; p++) {
        cams.push_back(bus->Plug(profile, {7, p}));
        ASSERT_TRUE(cams.back());
        hs.push_back(Open(*cams.back()));
        ASSERT_TRUE(hs.back());
        StartStream(hs.back(), 500u * p, 400, p == 2);
    }
    std::vector<std::thread> readers;
    std::vector<int> good(3, 0);
    for (int i = 0; i < 3; i++) {
        readers.emplace_back([&, i] {
            std::vector<uint8_t> f;
            size_t bytes = cams[i]->FrameBytes();
            for (int k = 0; k < 5; k++)
                if (ReadFrame(hs[i], f, bytes) == bytes &&
                    f == sim::ExpectedFrame(sim::FrameFormat::Fpga, uint16_t(profile.usFirstFrameCounter + k), bytes))
                    good[i]++;
        });
    }
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(std::vector<int>({5, 5, 5}), good);
}

// The adapter's mode for a client in another process: buffers go through
// umockdev's copies instead of being written in place.
TEST(FramesOutOfProcess, BuffersTravelThroughUmockdev)
{
    if (!sim::Bus::Available())
        GTEST_SKIP() << "not running under umockdev-wrapper";
    sim::Bus::Options o;
    o.bInProcess = false;
    sim::Bus bus(o);
    sim::CameraProfile p = sim::ProfileFor("CCameraS809MC");
    sim::Camera* cam = bus.Plug(p);
    ASSERT_TRUE(cam);
    libusb_context* ctx = nullptr;
    ASSERT_EQ(0, libusb_init(&ctx));
    libusb_device_handle* h = SimTest::OpenPath(ctx, cam->PortPath());
    ASSERT_TRUE(h);
    ASSERT_EQ(0, libusb_claim_interface(h, 0));
    uint8_t fw[2] = {};
    EXPECT_EQ(2, libusb_control_transfer(h, 0xC0, sim::kReqGetFwVersion, 0, 0, fw, 2, 500));
    EXPECT_EQ('V', fw[0]);
    uint8_t reg = 0x34;
    EXPECT_EQ(0, libusb_control_transfer(h, 0x40, sim::kReqWriteReg8, 0x3044, reg, nullptr, 0, 500));
    EXPECT_EQ(0x34, cam->SensorReg(0x3044));
    for (auto kv : std::vector<std::pair<uint8_t, uint8_t>>{{0x04, 0x00}, {0x05, 0x05}, {0x08, 0x00}, {0x09, 0x04}, {0x0A, 0x10}, {0x00, 0x00}})
        ASSERT_EQ(0, libusb_control_transfer(h, 0x40, sim::kReqWriteFpga, kv.first, kv.second, nullptr, 0, 500));
    ASSERT_EQ(0, libusb_control_transfer(h, 0x40, sim::kReqStartStream, 0, 0, nullptr, 0, 500));
    const size_t bytes = 0x500 * 0x400 * 2;
    std::vector<uint8_t> frame;
    int rc = -1;
    EXPECT_EQ(bytes, SimTest::ReadFrame(h, frame, bytes, 10000, &rc));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(sim::ExpectedFrame(sim::FrameFormat::Fpga, p.usFirstFrameCounter, bytes), frame);
    libusb_close(h);
    libusb_exit(ctx);
}
