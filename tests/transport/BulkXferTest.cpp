// The bulk transfer engine against a simulated camera streaming frames: the
// streaming set (transfer split, queue window, short frames, silence, stop), the
// trigger set (time-out, then a frame), and frames going through the engine into
// the ring and out to a reader, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CirBuf.h"
#include "TransportTest.h"

namespace {

constexpr int MiB = 1024 * 1024;

long MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

unsigned short CounterOf(const unsigned char* frame)
{
    return static_cast<unsigned short>(frame[2] | (frame[3] << 8));
}

class StreamTest : public TransportOnSimTest {
protected:
    sim::CameraProfile Profile() override
    {
        sim::CameraProfile p = TransportOnSimTest::Profile();
        p.fnFrameBytes = [this](const sim::Camera&) { return szFrame.load(); };
        return p;
    }

    // Prepares the streaming set for frames of len bytes and starts the stream,
    // as a capture thread does.
    void Start(int len)
    {
        szFrame = static_cast<size_t>(len);
        vBuf.assign(static_cast<size_t>(len) + 64, 0);
        ASSERT_TRUE(fx3->ResetEndPoint(0x81));
        ASSERT_TRUE(fx3->SendCMD(REQ_START_STREAM));
        const int n = len / XFER_BLOCK_SIZE + (len % XFER_BLOCK_SIZE ? 1 : 0);
        ASSERT_TRUE(fx3->initAsyncXfer(len, n, XFER_BLOCK_SIZE, 0x81, vBuf.data()));
    }

    // Waits are long by default: they only end a hang, however busy the machine.
    int ReadFrame(int len, unsigned int firstMs = 20000, unsigned int nextMs = 20000)
    {
        int got = -1;
        EXPECT_TRUE(fx3->startAsyncXfer(firstMs, nextMs, &got, nullptr, len));
        return got;
    }

    // Reads a frame that ends once the engine has counted `bytes` of it: a
    // second thread then clears the run flag, as a capture thread asked to
    // stop mid-frame sees it, and the transfers still waiting are cancelled.
    // The waits are long: the frame ends by the engine's own count, however
    // late the simulated camera serves it.
    int ReadFrameStoppedAt(int len, int bytes)
    {
        std::atomic<bool> run{true};
        std::thread stopper([&] {
            while (fx3->iXferTotal.load() != bytes)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            run = false;
        });
        int got = -1;
        EXPECT_TRUE(fx3->startAsyncXfer(20000, 20000, &got, &run, len));
        stopper.join();
        return got;
    }

    // Transfers left to libusb by the last frame: cancelled, their cancel not
    // yet called back.
    int Abandoned()
    {
        int n = 0;
        for (int i = 0; i < fx3->iXferNum; i++)
            n += fx3->pbXferSubmitted[i].load() == 3; // XFER_ABANDONED
        return n;
    }

    void ExpectWholeFrame(int len)
    {
        const std::vector<uint8_t> expect = sim::ExpectedFrame(sim::FrameFormat::Fpga, CounterOf(vBuf.data()), len);
        ASSERT_EQ(0, memcmp(vBuf.data(), expect.data(), len));
    }

    // Every transfer of the set is the owner's again (none submitted, ended
    // unseen or left to libusb by an earlier frame).
    bool NothingInFlight()
    {
        for (int i = 0; i < fx3->iXferNum; i++)
            if (fx3->pbXferSubmitted[i].load() != 0)
                return false;
        return true;
    }

    void TearDown() override
    {
        if (fx3)
            fx3->releaseAsyncXfer();
        TransportOnSimTest::TearDown();
    }

    std::atomic<size_t> szFrame{4096};
    std::vector<unsigned char> vBuf;
};

TEST_F(StreamTest, FrameOfThreeMiBAndABitIsFourTransfers)
{
    const int len = 3 * MiB + 100;
    Start(len);
    EXPECT_EQ(fx3->iXferNum, 4);
    EXPECT_EQ(fx3->iXferMaxInFlight, 4);
    const int lengths[] = {MiB, MiB, MiB, 100};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(fx3->ppXfer[i]->length, lengths[i]);
        EXPECT_EQ(fx3->ppXfer[i]->buffer, vBuf.data() + static_cast<size_t>(i) * MiB);
        EXPECT_EQ(fx3->ppXfer[i]->endpoint, 0x81);
    }
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
    const unsigned short first = CounterOf(vBuf.data());
    // The same set reads the next frame into the same buffer.
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
    EXPECT_EQ(CounterOf(vBuf.data()), static_cast<unsigned short>(first + 1));
    EXPECT_TRUE(NothingInFlight());
}

TEST_F(StreamTest, QueueWindowStaysBelowTheLimit)
{
    struct Case {
        int n, window;
    } cases[] = {{1, 1}, {198, 198}, {199, 199}, {200, 199}, {250, 199}};
    std::unique_ptr<unsigned char[]> big(new unsigned char[static_cast<size_t>(250) * MiB]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ASSERT_TRUE(fx3->initAsyncXfer(c.n * MiB, c.n, MiB, 0x81, big.get()));
        EXPECT_EQ(fx3->iXferMaxInFlight, c.window);
        fx3->releaseAsyncXfer();
    }
    // A step of half the limit leaves one transfer at a time; one of the whole
    // limit leaves none, which is refused.
    EXPECT_TRUE(fx3->initAsyncXfer(XFER_QUEUE_LIMIT / 2 + 10, 2, XFER_QUEUE_LIMIT / 2, 0x81, big.get()));
    EXPECT_EQ(fx3->iXferMaxInFlight, 1);
    fx3->releaseAsyncXfer();
    EXPECT_FALSE(fx3->initAsyncXfer(XFER_QUEUE_LIMIT, 1, XFER_QUEUE_LIMIT, 0x81, big.get()));
    fx3->releaseAsyncXfer();
    // Inconsistent sizes are refused.
    EXPECT_FALSE(fx3->initAsyncXfer(MiB, 3, MiB, 0x81, big.get()));
    EXPECT_FALSE(fx3->initAsyncXfer(MiB, 1, MiB, 0x81, nullptr));
    EXPECT_FALSE(fx3->initAsyncXfer(0, 1, MiB, 0x81, big.get()));
}

// A frame larger than the window arrives in batches, one transfer at a time here.
TEST_F(StreamTest, FrameLargerThanTheWindowArrivesInBatches)
{
    const int step = XFER_QUEUE_LIMIT / 2;  // window of one transfer
    const int len = step + 4096;
    szFrame = static_cast<size_t>(len);
    vBuf.assign(static_cast<size_t>(len), 0);
    ASSERT_TRUE(fx3->SendCMD(REQ_START_STREAM));
    ASSERT_TRUE(fx3->initAsyncXfer(len, 2, step, 0x81, vBuf.data()));
    ASSERT_EQ(fx3->iXferMaxInFlight, 1);
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
}

TEST_F(StreamTest, FrameExactly512BytesShortCountsAsWhole)
{
    const int len = 3 * MiB + 4096;
    Start(len);
    struct Case {
        size_t shortBy;
        int got;
        int logLines;
    } cases[] = {{512, len, 1}, {513, len - 513, 0}, {0, len, 0}, {4000, len - 4000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortBy);
        if (c.shortBy)
            cam->InjectFrameFault({sim::FrameFault::Short, c.shortBy});
        LogCapture log;
        EXPECT_EQ(ReadFrame(len), c.got);
        EXPECT_EQ(CountOf(log.Take(), "+512\n"), c.logLines);
        EXPECT_TRUE(NothingInFlight());
    }
    // The stream goes on with whole frames.
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
}

TEST_F(StreamTest, SilentCameraGivesNothingAfterTheWait)
{
    const int len = 3 * MiB + 100;
    Start(len);
    cam->SetSilent(true);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadFrame(len, 150, 50), 0);
    const long ms = MsSince(t0);
    // 150 ticks of whole milliseconds: as little as 149 ms and a fraction.
    EXPECT_GE(ms, 149);
    EXPECT_LT(ms, 30000) << "hangs";
    EXPECT_TRUE(NothingInFlight());

    // The set is whole again for the next frame.
    cam->SetSilent(false);
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
}

// A stalled stream costs one wait per frame: the first transfer that times out
// ends the frame, and the rest of its transfers are cancelled at once instead
// of each waiting in turn.
TEST_F(StreamTest, StalledStreamFailsEachFrameAfterOneWait)
{
    const int len = 6 * MiB + 100;  // seven transfers
    Start(len);
    cam->SetSilent(true);
    auto t0 = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        LogCapture log;
        EXPECT_EQ(ReadFrame(len, 150, 50), 0);
        const std::string text = log.Take();
        EXPECT_EQ(CountOf(text, "timed out after 150 ms"), 1) << text;
        EXPECT_EQ(CountOf(text, "transfer 0 of 7 timed out"), 1) << text;
        EXPECT_TRUE(NothingInFlight());
    }
    EXPECT_LT(MsSince(t0), 20000) << "hang guard";

    cam->SetSilent(false);
    EXPECT_EQ(ReadFrame(len), len);
    ExpectWholeFrame(len);
}

// A transfer whose cancel never called back is left to libusb when its frame
// ends. When it completes at last, with the first bytes the camera sends next,
// those bytes belong to no frame: they are discarded, and the place of that
// transfer in the buffer is not taken for part of a later frame. Each frame
// ends once the engine has counted what the camera sent of it (a stop in
// mid-frame): no wait depends on how soon the simulated camera serves.
TEST_F(StreamTest, LateTransferOfAnAbandonedFrameIsNotCounted)
{
    const int len = 4 * MiB;  // four transfers
    Start(len);
    ASSERT_TRUE(fx3->EnableFPGATriggerMode(true));

    // The frame ends after two transfers; the third waits in vain, and the
    // camera refuses to give it back when it is cancelled.
    cam->InjectFrameFault({sim::FrameFault::Short, static_cast<size_t>(2 * MiB)});
    cam->RefuseDiscards(1);
    cam->ExternalTrigger();
    int abandoned = 0;
    {
        LogCapture log;
        EXPECT_EQ(ReadFrameStoppedAt(len, 2 * MiB), 2 * MiB);
        const std::string text = log.Take();
        EXPECT_EQ(CountOf(text, "cancelled transfer has not ended"), 1) << text;
        // The refused one, and any other whose cancel had not called back
        // within the engine's drain.
        abandoned = Abandoned();
        EXPECT_GE(abandoned, 1);
        EXPECT_EQ(fx3->pbXferSubmitted[2].load(), 3) << "the third transfer is left to libusb";
    }

    // The next frame's first MiB lands in that transfer (at the third place of
    // the buffer). Counted, it would make the frame look whole with its parts
    // out of place: the rest of the frame (3 MiB) is all that counts.
    cam->ExternalTrigger();
    {
        LogCapture log;
        const int got = ReadFrameStoppedAt(len, 3 * MiB);
        const std::string text = log.Take();
        EXPECT_EQ(CountOf(text, std::to_string(abandoned) + " late transfer(s) of an abandoned frame discarded"), 1)
            << text;
        EXPECT_EQ(got, 3 * MiB);
        EXPECT_TRUE(NothingInFlight());
    }

    // Whole frames again.
    for (int frame = 0; frame < 2; frame++) {
        cam->ExternalTrigger();
        EXPECT_EQ(ReadFrame(len), len);
        ExpectWholeFrame(len);
    }
}

// Clearing the capture thread's run flag ends a long wait for a frame.
TEST_F(StreamTest, ClearedRunFlagEndsTheWait)
{
    const int len = MiB;
    Start(len);
    cam->SetSilent(true);
    std::atomic<bool> run{true};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run = false;
    });
    auto t0 = std::chrono::steady_clock::now();
    int got = -1;
    fx3->startAsyncXfer(600000, 600000, &got, &run, len);
    stopper.join();
    EXPECT_EQ(got, 0);
    EXPECT_LT(MsSince(t0), 60000) << "the wait ran its course";
    EXPECT_TRUE(NothingInFlight());
}

TEST_F(StreamTest, ReleaseAllowsAnotherFrameSize)
{
    Start(2 * MiB);
    EXPECT_EQ(ReadFrame(2 * MiB), 2 * MiB);
    LogCapture log;
    fx3->releaseAsyncXfer();
    EXPECT_EQ(CountOf(log.Take(), "free transfer!\n"), 1);
    EXPECT_EQ(fx3->ppXfer, nullptr);
    EXPECT_EQ(fx3->pbXferSubmitted, nullptr);
    fx3->releaseAsyncXfer();  // nothing left to free

    szFrame = 5000;
    vBuf.assign(5000, 0);
    ASSERT_TRUE(fx3->initAsyncXfer(5000, 1, MiB, 0x81, vBuf.data()));
    EXPECT_EQ(ReadFrame(5000), 5000);
    ExpectWholeFrame(5000);
}

// Neither set touches a device that is not open (its transfers carry the handle).
TEST_F(StreamTest, ClosedDeviceIsNeverSubmittedTo)
{
    const int len = 2 * MiB;
    Start(len);
    fx3->CloseDevice();
    EXPECT_EQ(ReadFrame(len, 100, 50), 0);
    EXPECT_TRUE(NothingInFlight());
    fx3->releaseAsyncXfer();
    EXPECT_FALSE(fx3->initAsyncXfer(len, 2, MiB, 0x81, vBuf.data()));
    EXPECT_EQ(fx3->beginAsyncXfer(0x81, vBuf.data(), len, 100), LIBUSB_ERROR_NO_DEVICE);

    ASSERT_TRUE(OpenTransport(*fx3, kPid));
    ASSERT_EQ(fx3->beginAsyncXfer(0x81, vBuf.data(), len, 100), 2);
    fx3->CloseDevice();
    int got = 5;
    EXPECT_EQ(fx3->waitForAsyncXfer(0, &got), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(got, 0);
    fx3->finishAsyncXfer(2);
}

class TriggerTest : public StreamTest {
protected:
    void TearDown() override
    {
        if (fx3)
            fx3->finishAsyncXfer(iM);
        StreamTest::TearDown();
    }
    int iM = 0;
};

TEST_F(TriggerTest, TransferSplit)
{
    struct Case {
        int len, m, last;
    } cases[] = {{3 * MiB, 3, MiB}, {3 * MiB + 10, 4, 10}, {100, 1, 100}};
    vBuf.assign(4 * MiB, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        iM = fx3->beginAsyncXfer(0x81, vBuf.data(), c.len, 1000);
        ASSERT_EQ(iM, c.m);
        for (int i = 0; i < iM; i++) {
            EXPECT_EQ(fx3->ppTrigXfer[i]->length, i == iM - 1 ? c.last : MiB);
            EXPECT_EQ(fx3->ppTrigXfer[i]->timeout, 1000u);
            EXPECT_EQ(fx3->piTrigDone[i], 0);
        }
        LogCapture log;
        fx3->finishAsyncXfer(iM);
        EXPECT_EQ(CountOf(log.Take(), "free transfer!\n"), 1);
        EXPECT_EQ(fx3->ppTrigXfer, nullptr);
        iM = 0;
    }
    EXPECT_LT(fx3->beginAsyncXfer(0x81, vBuf.data(), 0, 1000), 0);
    int got = 5;
    EXPECT_LT(fx3->waitForAsyncXfer(0, &got), 0);  // no set
    EXPECT_EQ(got, 0);
}

TEST_F(TriggerTest, TimeOutWithoutTriggerThenAFrame)
{
    const int len = 3 * MiB + 10;
    szFrame = static_cast<size_t>(len);
    vBuf.assign(len, 0);
    ASSERT_TRUE(fx3->EnableFPGATriggerMode(true));
    ASSERT_TRUE(fx3->SendCMD(REQ_START_STREAM));
    iM = fx3->beginAsyncXfer(0x81, vBuf.data(), len, 100);
    ASSERT_EQ(iM, 4);

    int got = -1;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(fx3->waitForAsyncXfer(0, &got), LIBUSB_ERROR_TIMEOUT);
    EXPECT_GE(MsSince(t0), 100);
    EXPECT_EQ(got, 0);

    cam->ExternalTrigger();
    int rc;
    int waits = 0;
    while ((rc = fx3->waitForAsyncXfer(0, &got)) == LIBUSB_ERROR_TIMEOUT && waits++ < 300) { // 30 s against a hang
    }
    ASSERT_EQ(rc, 0);
    int total = got;
    for (int i = 1; i < iM; i++) {
        ASSERT_EQ(fx3->waitForAsyncXfer(i, &got), 0) << i;
        total += got;
    }
    EXPECT_EQ(total, len);
    ExpectWholeFrame(len);
}

// Frames from the simulator through the streaming set into the ring and out to
// a reader thread, as the capture thread and GetImage use them: every byte of
// every accepted frame arrives, in order.
TEST_F(StreamTest, FramesFlowThroughTheEngineIntoTheRing)
{
    const int len = 2 * MiB + 2048;
    const int words = len / 2;
    constexpr int kFrames = 40;
    Start(len);
    CirBuf ring(len, 2);
    ASSERT_TRUE(ring.StartInstBufThr());

    std::vector<unsigned short> inserted, read;
    std::atomic<bool> capturing{true};
    std::thread reader([&] {
        std::vector<unsigned char> out(len);
        auto take = [&](int waitMs) {
            if (!ring.ReadBuff(out.data(), len, waitMs))
                return false;
            const unsigned short counter = CounterOf(out.data());
            const std::vector<uint8_t> expect = sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, len);
            EXPECT_EQ(0, memcmp(out.data(), expect.data(), len)) << "frame " << counter;
            read.push_back(counter);
            return true;
        };
        while (capturing)
            take(50);
        while (take(0)) {
        }
    });

    int refused = 0;
    for (int i = 0; i < kFrames; i++) {
        int got = 0;
        fx3->startAsyncXfer(20000, 20000, &got, nullptr, len);
        ASSERT_EQ(got, len);
        const unsigned short counter = CounterOf(vBuf.data());
        const int r = ring.InsertBuff(vBuf.data(), len, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1, words - 2);
        ASSERT_NE(r, CIRBUF_INSERT_INVALID);
        if (r == CIRBUF_INSERT_OK)
            inserted.push_back(counter);
        else
            refused++;
        // The capture thread clears the marks so the next frame must bring its own.
        memset(vBuf.data(), 0, 4);
        memset(vBuf.data() + len - 4, 0, 4);
    }
    capturing = false;
    reader.join();
    ring.StopInstBufThr();
    // Frames the ring refused while full are dropped, as the capture thread counts
    // them; none that it accepted may be lost or changed.
    EXPECT_EQ(read, inserted);
    EXPECT_EQ(inserted.size() + refused, static_cast<size_t>(kFrames));
    EXPECT_FALSE(inserted.empty());
}

}  // namespace
