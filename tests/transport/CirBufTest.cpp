// The frame ring: frame checks, the two slots, waits, reset and the hand-over
// between the inserting thread, the copier and readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CirBuf.h"
#include "TestUtil.h"
#include "TransportTest.h"
#include "linuxstubs.h"

namespace {

constexpr long kSlot = 4096;

// A frame of the FPGA format: head, counter, pattern, counter, tail.
std::vector<unsigned char> FpgaFrame(int len, unsigned short counter, unsigned short counter2, unsigned char seed = 0)
{
    std::vector<unsigned char> f(len);
    for (int i = 0; i < len; i++)
        f[i] = static_cast<unsigned char>(i * 7 + seed);
    auto put = [&](int word, unsigned short v) {
        f[2 * word] = v & 0xFF;
        f[2 * word + 1] = v >> 8;
    };
    const int words = len / 2;
    put(0, FRAME_HEAD_MARK);
    put(1, counter);
    put(words - 2, counter2);
    put(words - 1, FRAME_TAIL_MARK);
    return f;
}

int InsertFpga(CirBuf& ring, std::vector<unsigned char>& f)
{
    const int words = static_cast<int>(f.size()) / 2;
    return ring.InsertBuff(f.data(), static_cast<int>(f.size()), FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1,
                           words - 2);
}

class RingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ring.StartInstBufThr()); }
    void TearDown() override { ring.StopInstBufThr(); }
    CirBuf ring{kSlot, 2};
};

// The worked example of the FPGA frame check, and the cases that must never read
// outside the frame.
TEST_F(RingTest, FrameChecksDecideAcceptance)
{
    struct Case {
        const char* name;
        int len;
        unsigned short head, count0, count1, tail;  // words written into the frame
        unsigned short tailMark;                    // 0: no tail check
        int headIdx, tailIdx, c0Idx, c1Idx;         // -1: the FPGA layout for len
        int expect;
        bool counterLog;
    } cases[] = {
        {"good FPGA frame", 1000, FRAME_HEAD_MARK, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, -1, -1, -1,
         CIRBUF_INSERT_OK, false},
        {"counter copies differ", 1000, FRAME_HEAD_MARK, 7, 8, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, -1, -1, -1,
         CIRBUF_INSERT_INVALID, true},
        {"head word wrong", 1000, 0, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, -1, -1, -1, CIRBUF_INSERT_INVALID,
         false},
        {"tail word wrong", 1000, FRAME_HEAD_MARK, 7, 7, 0x3CF1, FRAME_TAIL_MARK, -1, -1, -1, -1,
         CIRBUF_INSERT_INVALID, false},
        {"tail index past the frame", 1000, FRAME_HEAD_MARK, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, 500, -1,
         -1, CIRBUF_INSERT_INVALID, false},
        {"counter index past the frame", 1000, FRAME_HEAD_MARK, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, -1, -1,
         5000, CIRBUF_INSERT_INVALID, false},
        {"negative head index", 1000, FRAME_HEAD_MARK, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -5, -1, -1, -1,
         CIRBUF_INSERT_INVALID, false},
        {"four-byte frame, head and tail only", 4, FRAME_HEAD_MARK, 0, 0, FRAME_TAIL_MARK, FRAME_TAIL_MARK, 0, 1, 0,
         0, CIRBUF_INSERT_OK, false},
        {"two-byte frame, tail index past it", 2, FRAME_HEAD_MARK, 0, 0, 0, FRAME_TAIL_MARK, 0, 1, 0, 0,
         CIRBUF_INSERT_INVALID, false},
        {"frame larger than a slot", kSlot + 2, FRAME_HEAD_MARK, 7, 7, FRAME_TAIL_MARK, FRAME_TAIL_MARK, -1, -1, -1,
         -1, CIRBUF_INSERT_INVALID, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ring.ResetCirBuff();
        const int words = c.len / 2;
        std::vector<unsigned char> f(c.len, 0x55);
        auto put = [&](int word, unsigned short v) {
            if (word >= 0 && word < words) {
                f[2 * word] = v & 0xFF;
                f[2 * word + 1] = v >> 8;
            }
        };
        if (words >= 4) {
            put(1, c.count0);
            put(words - 2, c.count1);
        }
        put(0, c.head);
        put(words - 1, c.tail);
        const int headIdx = c.headIdx == -1 ? 0 : c.headIdx;
        const int tailIdx = c.tailIdx == -1 ? words - 1 : c.tailIdx;
        const int c0 = c.c0Idx == -1 ? 1 : c.c0Idx;
        const int c1 = c.c1Idx == -1 ? words - 2 : c.c1Idx;
        LogCapture log;
        int r = ring.InsertBuff(f.data(), c.len, FRAME_HEAD_MARK, headIdx, c.tailMark, tailIdx, c0, c1);
        std::string text = log.Take();
        EXPECT_EQ(r, c.expect);
        EXPECT_EQ(CountOf(text, "Count Addrcount0= 07, Addrcount1=08 \n"), c.counterLog ? 1 : 0) << text;
    }
}

TEST_F(RingTest, RefusesNullFramesAndAThirdFrameWhileFull)
{
    LogCapture log;
    EXPECT_EQ(ring.InsertBuff(nullptr, 100, 0, 0, 0, 0, 0, 0), CIRBUF_INSERT_REFUSED);
    std::vector<unsigned char> a = FpgaFrame(1000, 1, 1), b = FpgaFrame(1000, 2, 2), c = FpgaFrame(1000, 3, 3);
    EXPECT_EQ(InsertFpga(ring, a), CIRBUF_INSERT_OK);
    EXPECT_EQ(InsertFpga(ring, b), CIRBUF_INSERT_OK);
    EXPECT_EQ(InsertFpga(ring, c), CIRBUF_INSERT_REFUSED);
    std::string text = log.Take();
    EXPECT_EQ(CountOf(text, "Data point is NULL.\n"), 1);
    EXPECT_EQ(CountOf(text, "Buffer is full.\n"), 1);

    // Nothing was overwritten: the two first frames come out in order.
    std::vector<unsigned char> out(1000);
    ASSERT_TRUE(ring.ReadBuff(out.data(), 1000, 0));
    EXPECT_EQ(out, a);
    ASSERT_TRUE(ring.ReadBuff(out.data(), 1000, 0));
    EXPECT_EQ(out, b);
    EXPECT_FALSE(ring.ReadBuff(out.data(), 1000, 0));
}

// The caller reuses its transfer buffer as soon as InsertBuff returns.
TEST_F(RingTest, InsertedFrameIsCopiedBeforeInsertReturns)
{
    std::vector<unsigned char> f = FpgaFrame(kSlot, 5, 5), original = f;
    ASSERT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_OK);
    std::fill(f.begin(), f.end(), 0);  // as the capture thread does with the markers
    std::vector<unsigned char> out(kSlot);
    ASSERT_TRUE(ring.ReadBuff(out.data(), kSlot, 1000));
    EXPECT_EQ(out, original);
}

TEST_F(RingTest, ReadLengthsAndWaits)
{
    std::vector<unsigned char> out(100, 0xEE);
    // Empty ring, no wait: false, without waiting for a frame (bounded only
    // generously: a busy machine may hold the test up).
    unsigned int t0 = GetTickCount();
    EXPECT_FALSE(ring.ReadBuff(out.data(), 100, 0));
    EXPECT_LT(GetTickCount() - t0, 10000u);
    EXPECT_FALSE(ring.ReadBuff(nullptr, 100, 0));
    EXPECT_FALSE(ring.ReadBuff(out.data(), -1, 0));

    // A short read copies only its length and still takes the slot.
    std::vector<unsigned char> a = FpgaFrame(1000, 1, 1), b = FpgaFrame(1000, 2, 2);
    ASSERT_EQ(InsertFpga(ring, a), CIRBUF_INSERT_OK);
    ASSERT_EQ(InsertFpga(ring, b), CIRBUF_INSERT_OK);
    ASSERT_TRUE(ring.ReadBuff(out.data(), 10, 0));
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 10, out.begin()));
    EXPECT_EQ(out[10], 0xEE);
    // A read of length 0 copies nothing and takes the next slot.
    ASSERT_TRUE(ring.ReadBuff(out.data(), 0, 0));
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 10, out.begin()));
    EXPECT_FALSE(ring.ReadBuff(out.data(), 10, 0));

    // A read longer than a slot copies one slot and no more.
    std::vector<unsigned char> big(kSlot + 64, 0xEE), c = FpgaFrame(kSlot, 3, 3);
    ASSERT_EQ(InsertFpga(ring, c), CIRBUF_INSERT_OK);
    ASSERT_TRUE(ring.ReadBuff(big.data(), kSlot + 64, 0));
    EXPECT_TRUE(std::equal(c.begin(), c.end(), big.begin()));
    EXPECT_EQ(big[kSlot], 0xEE);
}

TEST_F(RingTest, ReaderWaitsForTheNextFrame)
{
    std::vector<unsigned char> f = FpgaFrame(1000, 9, 9), out(1000);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_OK);
    });
    EXPECT_TRUE(ring.ReadBuff(out.data(), 1000, -1));
    writer.join();
    EXPECT_EQ(out, f);
}

TEST_F(RingTest, ResetEmptiesTheRingAndRestartsAtSlotZero)
{
    std::vector<unsigned char> a = FpgaFrame(1000, 1, 1), out(1000);
    unsigned char* slot0 = ring.GetWriteBuf(nullptr);
    ASSERT_EQ(InsertFpga(ring, a), CIRBUF_INSERT_OK);
    EXPECT_NE(ring.GetWriteBuf(nullptr), slot0);
    LogCapture log;
    ring.ResetCirBuff();
    EXPECT_EQ(CountOf(log.Take(), "Rst\n"), 1);
    int count = 0;
    EXPECT_EQ(ring.GetWriteBuf(&count), slot0);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(ring.ReadBuff(out.data(), 1000, 20));

    std::vector<unsigned char> b = FpgaFrame(1000, 2, 2);
    ASSERT_EQ(InsertFpga(ring, b), CIRBUF_INSERT_OK);
    ASSERT_TRUE(ring.ReadBuff(out.data(), 1000, 0));
    EXPECT_EQ(out, b);
}

TEST_F(RingTest, HeadCheckLeavesTheFrameInTheRing)
{
    std::vector<unsigned char> f(64, 0);
    f[0] = 0x11, f[1] = 0xAA, f[2] = 0x00, f[3] = 0xBB;  // USB2_FRAME_HEAD, little-endian
    ASSERT_EQ(ring.InsertBuff(f.data(), 64, 0, 0, 0, 0, 0, 0), CIRBUF_INSERT_OK);
    EXPECT_TRUE(ring.IsBuffHeadCorrect(USB2_FRAME_HEAD, 0));
    EXPECT_FALSE(ring.IsBuffHeadCorrect(0x12345678, 0));
    std::vector<unsigned char> out(64);
    ASSERT_TRUE(ring.ReadBuff(out.data(), 64, 0));  // still there
    EXPECT_EQ(out, f);

    // Empty ring: the wait ends within the next whole second and says so.
    LogCapture log;
    EXPECT_FALSE(ring.IsBuffHeadCorrect(USB2_FRAME_HEAD, 0));
    EXPECT_EQ(CountOf(log.Take(), "[IsBuffHeadCorrect] Read time out wait 0ms\n"), 1);
}

// How a wait ends, for every kind of wait: the end of its capture (with no
// frame left), another capture, the close; each a state that also ends a
// wait begun after it was set. A frame of the capture still buffered when
// it ended is delivered; after the close nothing is.
TEST_F(RingTest, EveryWaitEndsByTheStateOfItsCapture)
{
    enum Wait { Read, Swap, Head };
    enum End { Ended, Replaced, Shut };
    auto wait = [&](Wait w, unsigned int tag) {
        switch (w) {
        case Read: {
            std::vector<unsigned char> out(100);
            return ring.ReadBuff(out.data(), 100, -1, nullptr, tag) ? CIRBUF_HEAD_OK : CIRBUF_HEAD_ENDED;
        }
        case Swap: {
            FrameMemory mine = NewFrameMemory(kSlot);
            return ring.SwapBuff(mine, kSlot, -1, tag) ? CIRBUF_HEAD_OK : CIRBUF_HEAD_ENDED;
        }
        case Head:
            return ring.CheckBuffHead(0x00015A7E, -1, tag);
        }
        return CIRBUF_HEAD_WRONG;
    };
    unsigned int tag = 1;
    for (Wait w : {Read, Swap, Head}) {
        for (End e : {Ended, Replaced, Shut}) {
            SCOPED_TRACE("wait " + std::to_string(w) + ", end " + std::to_string(e));
            ring.Shut(false);
            ring.ResetCirBuff(++tag);
            auto waiting = RunWithin(std::chrono::milliseconds(0), "the wait", [&] { return wait(w, tag); });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "it waits";
            if (e == Ended)
                ring.EndCapture();
            else if (e == Replaced)
                ring.ResetCirBuff(tag + 1000);
            else
                ring.Shut();
            AwaitWithin(waiting, std::chrono::seconds(20), "the wait");
            EXPECT_EQ(waiting.get(), CIRBUF_HEAD_ENDED);
            auto later = RunWithin(std::chrono::seconds(20), "a wait begun after the end", [&] { return wait(w, tag); });
            EXPECT_EQ(later.get(), CIRBUF_HEAD_ENDED);
        }
        // A frame its capture left is still taken once the capture has ended,
        // and none is once the ring is shut.
        for (bool shut : {false, true}) {
            ring.Shut(false);
            ring.ResetCirBuff(++tag);
            std::vector<unsigned char> f = FpgaFrame(1000, 1, 1);
            ASSERT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_OK);
            ring.EndCapture();
            if (shut)
                ring.Shut();
            auto left = RunWithin(std::chrono::seconds(20), "the wait for the frame left", [&] { return wait(w, tag); });
            EXPECT_EQ(left.get(), shut ? CIRBUF_HEAD_ENDED : CIRBUF_HEAD_OK) << (shut ? "shut" : "ended");
        }
        // A capture that goes on after all (restarted) is waited for again.
        ring.Shut(false);
        ring.ResetCirBuff(++tag);
        ring.EndCapture();
        ring.ResumeCapture();
        auto resumed = RunWithin(std::chrono::milliseconds(0), "the wait", [&] { return wait(w, tag); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(resumed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "resumed";
        std::vector<unsigned char> f = FpgaFrame(1000, 1, 1);
        ASSERT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_OK);
        AwaitWithin(resumed, std::chrono::seconds(20), "the wait");
        EXPECT_EQ(resumed.get(), CIRBUF_HEAD_OK);
        ring.ResetCirBuff();
    }
}

int InsertFpgaNoWait(CirBuf& ring, std::vector<unsigned char>& f)
{
    const int words = static_cast<int>(f.size()) / 2;
    return ring.InsertBuffNoWait(f.data(), static_cast<int>(f.size()), FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK,
                                 words - 1, 1, words - 2);
}

// A frame handed over without waiting is in the ring once WaitInsertDone has
// returned; until then the ring takes no other frame.
TEST_F(RingTest, HandOverWithoutWaitingThenWaitForTheCopy)
{
    EXPECT_TRUE(ring.WaitInsertDone());  // nothing handed over: at once
    std::vector<unsigned char> a = FpgaFrame(kSlot, 1, 1), b = FpgaFrame(kSlot, 2, 2), original = a;
    ASSERT_EQ(InsertFpgaNoWait(ring, a), CIRBUF_INSERT_OK);
    // Refused while the first is handed over, or (the copy being quick) accepted
    // after it; never both in flight.
    const int second = InsertFpgaNoWait(ring, b);
    ASSERT_TRUE(ring.WaitInsertDone());
    std::fill(a.begin(), a.end(), 0);  // the buffer is the caller's again
    if (second == CIRBUF_INSERT_OK)
        ASSERT_TRUE(ring.WaitInsertDone());
    else
        EXPECT_EQ(second, CIRBUF_INSERT_REFUSED);

    std::vector<unsigned char> out(kSlot);
    ASSERT_TRUE(ring.ReadBuff(out.data(), kSlot, 0));
    EXPECT_EQ(out, original);
    EXPECT_EQ(ring.ReadBuff(out.data(), kSlot, 0), second == CIRBUF_INSERT_OK);

    // Invalid frames and a full ring give the same results as InsertBuff.
    std::vector<unsigned char> bad = FpgaFrame(1000, 3, 4);
    EXPECT_EQ(InsertFpgaNoWait(ring, bad), CIRBUF_INSERT_INVALID);
    std::vector<unsigned char> c = FpgaFrame(1000, 5, 5), d = FpgaFrame(1000, 6, 6), e = FpgaFrame(1000, 7, 7);
    ASSERT_EQ(InsertFpgaNoWait(ring, c), CIRBUF_INSERT_OK);
    ASSERT_TRUE(ring.WaitInsertDone());
    ASSERT_EQ(InsertFpgaNoWait(ring, d), CIRBUF_INSERT_OK);
    ASSERT_TRUE(ring.WaitInsertDone());
    EXPECT_EQ(InsertFpgaNoWait(ring, e), CIRBUF_INSERT_REFUSED);
    EXPECT_TRUE(ring.WaitInsertDone());
}

// A frame handed over without waiting can be written over from its front
// while the copier still copies the rest, as far as WaitInsertCopied allows:
// the slot still gets the whole frame as it was (3.5 MiB: several blocks and
// a part block, written over in pieces that straddle the blocks).
TEST(RingFollow, FrontWrittenOverBehindTheCopyKeepsTheFrameWhole)
{
    constexpr int kLen = 7 * (1 << 19);
    for (int piece : {1 << 20, 300000, kLen}) {
        CirBuf ring(kLen, 2);
        ASSERT_TRUE(ring.StartInstBufThr());
        EXPECT_TRUE(ring.WaitInsertCopied(kLen)); // nothing handed over: at once
        std::vector<unsigned char> f = FpgaFrame(kLen, 9, 9), original = f;
        ASSERT_EQ(InsertFpgaNoWait(ring, f), CIRBUF_INSERT_OK);
        for (int from = 0; from < kLen; from += piece) {
            const int to = std::min(from + piece, kLen);
            ASSERT_TRUE(ring.WaitInsertCopied(to));
            std::fill(f.begin() + from, f.begin() + to, 0xEE); // the next frame arriving
        }
        ASSERT_TRUE(ring.WaitInsertDone());
        std::vector<unsigned char> out(kLen);
        ASSERT_TRUE(ring.ReadBuff(out.data(), kLen, 0));
        EXPECT_TRUE(out == original) << "pieces of " << piece;
        ring.StopInstBufThr();
    }
    // A copier that has left takes nothing: the wait says so and the buffer
    // is the caller's again.
    CirBuf ring(kSlot, 2);
    ASSERT_TRUE(ring.StartInstBufThr());
    std::vector<unsigned char> f = FpgaFrame(kSlot, 1, 1);
    ring.StopInstBufThr();
    EXPECT_EQ(InsertFpgaNoWait(ring, f), CIRBUF_INSERT_REFUSED);
    EXPECT_TRUE(ring.WaitInsertCopied(kSlot));
}

// A stop asked for while a frame is handed over still copies it, and the wait
// for it ends.
TEST(RingLife, StopWithAFrameHandedOverCopiesItFirst)
{
    for (int round = 0; round < 50; round++) {
        CirBuf ring(kSlot, 2);
        ASSERT_TRUE(ring.StartInstBufThr());
        std::vector<unsigned char> f = FpgaFrame(kSlot, 1, 1);
        ASSERT_EQ(InsertFpgaNoWait(ring, f), CIRBUF_INSERT_OK);
        std::thread stopper([&] { ring.StopInstBufThr(); });
        EXPECT_TRUE(ring.WaitInsertDone());
        stopper.join();
        std::vector<unsigned char> out(kSlot);
        ASSERT_TRUE(ring.ReadBuff(out.data(), kSlot, 0));
        EXPECT_EQ(out, f);
        EXPECT_EQ(InsertFpgaNoWait(ring, f), CIRBUF_INSERT_REFUSED);  // copier gone
        EXPECT_TRUE(ring.WaitInsertDone());
    }
}

// SwapBuff hands out the oldest slot's memory and takes the reader's buffer in
// its place; frames keep their order and the exchanged buffers work as slots.
TEST_F(RingTest, SwapTakesTheOldestFrameWithoutCopying)
{
    FrameMemory mine = NewFrameMemory(kSlot);
    unsigned char* const first = mine.get();
    // Refused: no buffer, another size, nothing in the ring.
    FrameMemory none;
    EXPECT_FALSE(ring.SwapBuff(none, kSlot, 0));
    EXPECT_FALSE(ring.SwapBuff(mine, kSlot - 1, 0));
    unsigned int t0 = GetTickCount();
    EXPECT_FALSE(ring.SwapBuff(mine, kSlot, 30));
    EXPECT_GE(GetTickCount() - t0, 25u);
    EXPECT_EQ(mine.get(), first);

    // Three rounds of two frames: each round uses the buffers the earlier ones
    // exchanged, so the reader's first buffer serves as a slot too.
    std::vector<unsigned char*> seen;
    for (int round = 0; round < 3; round++) {
        std::vector<unsigned char> a = FpgaFrame(kSlot, 10 * round + 1, 10 * round + 1, round);
        std::vector<unsigned char> b = FpgaFrame(kSlot, 10 * round + 2, 10 * round + 2, round + 100);
        ASSERT_EQ(InsertFpga(ring, a), CIRBUF_INSERT_OK);
        ASSERT_EQ(InsertFpga(ring, b), CIRBUF_INSERT_OK);
        for (const auto* expect : {&a, &b}) {
            ASSERT_TRUE(ring.SwapBuff(mine, kSlot, 0));
            EXPECT_TRUE(std::equal(expect->begin(), expect->end(), mine.get()));
            seen.push_back(mine.get());
        }
        EXPECT_FALSE(ring.SwapBuff(mine, kSlot, 0));
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), first), seen.end());
}

int ExchangeFpga(CirBuf& ring, FrameMemory& buf, long size, int len,
                 const std::function<void(unsigned char*)>& beforeRead = {})
{
    const int words = len / 2;
    return ring.InsertBuffExchange(buf, size, len, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, words - 1, 1, words - 2,
                                   beforeRead);
}

FrameMemory Owned(const std::vector<unsigned char>& bytes, long size)
{
    FrameMemory p = NewFrameMemory(size);
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

// InsertBuffExchange makes the frame's memory a slot and hands the slot's
// former memory back: the reader gets the very buffer that was handed over.
// What is refused stays the caller's, unchanged.
TEST_F(RingTest, ExchangeHandsTheFrameOverWithoutCopying)
{
    const std::vector<unsigned char> bad = FpgaFrame(kSlot, 1, 2);
    FrameMemory none;
    FrameMemory mine = Owned(bad, kSlot);
    unsigned char* const badMem = mine.get();
    EXPECT_EQ(ExchangeFpga(ring, none, kSlot, kSlot), CIRBUF_INSERT_REFUSED);
    EXPECT_EQ(ExchangeFpga(ring, mine, kSlot - 2, kSlot - 2), CIRBUF_INSERT_REFUSED) << "a buffer of another size";
    EXPECT_EQ(ExchangeFpga(ring, mine, kSlot, kSlot), CIRBUF_INSERT_INVALID) << "counter copies differ";
    EXPECT_EQ(mine.get(), badMem);

    // Two frames fill the ring; each buffer handed back is a slot's, never the
    // one just handed over; a third frame is refused and stays with the caller.
    std::vector<unsigned char*> handed;
    for (unsigned short counter : {10, 11}) {
        const std::vector<unsigned char> frame = FpgaFrame(kSlot, counter, counter, static_cast<unsigned char>(counter));
        mine = Owned(frame, kSlot);
        unsigned char* const mem = mine.get();
        bool ran = false;
        ASSERT_EQ(ExchangeFpga(ring, mine, kSlot, kSlot,
                               [&](unsigned char* f) {
                                   ran = true;
                                   EXPECT_EQ(f, mem);
                                   std::vector<unsigned char> peek(kSlot);
                                   EXPECT_EQ(ring.ReadBuff(peek.data(), kSlot, 0), counter == 11)
                                       << "only the earlier frame is readable while this one is held";
                                   if (counter == 11) {
                                       EXPECT_TRUE(std::equal(peek.begin(), peek.end(), handed[0]));
                                       ASSERT_EQ(ExchangeFpga(ring, mine, kSlot, kSlot), CIRBUF_INSERT_REFUSED)
                                           << "another insert while one is held";
                                   }
                               }),
                  CIRBUF_INSERT_OK);
        EXPECT_TRUE(ran);
        ASSERT_TRUE(mine);
        EXPECT_NE(mine.get(), mem);
        handed.push_back(mem);
        if (counter == 10)
            continue;
        // The reader swaps out the frame that was handed over, memory and all.
        FrameMemory reader = NewFrameMemory(kSlot);
        ASSERT_TRUE(ring.SwapBuff(reader, kSlot, 0));
        EXPECT_EQ(reader.get(), mem);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), reader.get()));
    }
    const std::vector<unsigned char> third = FpgaFrame(kSlot, 12, 12);
    FrameMemory more = Owned(third, kSlot);
    unsigned char* const moreMem = more.get();
    EXPECT_EQ(ExchangeFpga(ring, more, kSlot, kSlot), CIRBUF_INSERT_OK) << "the reader freed a slot";
    EXPECT_NE(more.get(), moreMem);
    FrameMemory fourth = Owned(FpgaFrame(kSlot, 13, 13), kSlot);
    unsigned char* const fourthMem = fourth.get();
    // One frame was read early (10 by ReadBuff inside the hold), 11 swapped out:
    // 12 is in, and one slot is free.
    EXPECT_EQ(ExchangeFpga(ring, fourth, kSlot, kSlot), CIRBUF_INSERT_OK);
    FrameMemory fifth = Owned(FpgaFrame(kSlot, 14, 14), kSlot);
    unsigned char* const fifthMem = fifth.get();
    EXPECT_EQ(ExchangeFpga(ring, fifth, kSlot, kSlot), CIRBUF_INSERT_REFUSED) << "the ring is full";
    EXPECT_EQ(fifth.get(), fifthMem);
    EXPECT_NE(fourth.get(), fourthMem);
}

TEST(RingLife, InsertWithoutCopierIsRefusedAndStopIsSafeAnyTime)
{
    CirBuf ring(kSlot, 2);
    std::vector<unsigned char> f = FpgaFrame(1000, 1, 1);
    EXPECT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_REFUSED);
    ring.StopInstBufThr();  // never started
    ASSERT_TRUE(ring.StartInstBufThr());
    EXPECT_FALSE(ring.StartInstBufThr());
    EXPECT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_OK);
    ring.StopInstBufThr();  // idle copier
    EXPECT_EQ(InsertFpga(ring, f), CIRBUF_INSERT_REFUSED);
    ASSERT_TRUE(ring.StartInstBufThr());  // restartable; the destructor stops it
}

// One producer inserting marked frames as fast as it can, one consumer reading
// them: every accepted frame comes out exactly once, in order, byte for byte.
TEST(RingStress, EveryAcceptedFrameIsReadOnceInOrder)
{
    constexpr int kLen = 64 * 1024;
    constexpr int kFrames = 3000;
    CirBuf ring(kLen, 2);
    ASSERT_TRUE(ring.StartInstBufThr());

    std::vector<unsigned short> accepted;
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        std::vector<unsigned char> buf;
        for (int i = 0; i < kFrames; i++) {
            buf = FpgaFrame(kLen, static_cast<unsigned short>(i), static_cast<unsigned short>(i),
                            static_cast<unsigned char>(i));
            int r = InsertFpga(ring, buf);
            ASSERT_NE(r, CIRBUF_INSERT_INVALID);
            if (r == CIRBUF_INSERT_OK)
                accepted.push_back(static_cast<unsigned short>(i));
            std::memset(buf.data(), 0, 4);  // the capture thread clears the marks at once
            if (i % 7 == 0)
                std::this_thread::yield();
        }
        producing = false;
    });

    std::vector<unsigned short> read;
    std::vector<unsigned char> out(kLen);
    auto take = [&](int waitMs) {
        if (!ring.ReadBuff(out.data(), kLen, waitMs))
            return false;
        const unsigned short counter = static_cast<unsigned short>(out[2] | (out[3] << 8));
        std::vector<unsigned char> expect = FpgaFrame(kLen, counter, counter, static_cast<unsigned char>(counter));
        EXPECT_EQ(out, expect) << "frame " << counter;
        read.push_back(counter);
        return true;
    };
    while (producing)
        take(20);
    while (take(0)) {
    }
    producer.join();
    ring.StopInstBufThr();
    EXPECT_EQ(read, accepted);
    EXPECT_FALSE(accepted.empty());
}

// A reader taking slots by exchange until the producer is done and the ring
// is empty; checks every frame byte for byte and writes into what it owns.
// Returns the counters of the frames read, in order.
std::vector<unsigned short> SwapOutUntilDone(CirBuf& ring, int len, const std::atomic<bool>& producing)
{
    std::vector<unsigned short> read;
    FrameMemory mine = NewFrameMemory(len);
    auto take = [&](int waitMs) {
        if (!ring.SwapBuff(mine, len, waitMs))
            return false;
        const unsigned short counter = static_cast<unsigned short>(mine[2] | (mine[3] << 8));
        std::vector<unsigned char> expect = FpgaFrame(len, counter, counter, static_cast<unsigned char>(counter));
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), mine.get())) << "frame " << counter;
        read.push_back(counter);
        std::memset(mine.get(), 0xCD, len);  // the reader works in place on what it owns
        return true;
    };
    while (producing)
        take(20);
    while (take(0)) {
    }
    return read;
}

// Runs a producer thread (produce: it inserts kStressFrames frames of
// kStressLen bytes and lists the counters the ring accepted) against
// SwapOutUntilDone: every accepted frame comes out once, in order, byte for
// byte.
constexpr int kStressLen = 64 * 1024;
constexpr int kStressFrames = 3000;

void StressAgainstSwappingReader(const std::function<void(CirBuf&, std::vector<unsigned short>&)>& produce)
{
    CirBuf ring(kStressLen, 2);
    ASSERT_TRUE(ring.StartInstBufThr());
    std::vector<unsigned short> accepted;
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }  // also when an assertion ends the thread
        } done{producing};
        produce(ring, accepted);
    });
    const std::vector<unsigned short> read = SwapOutUntilDone(ring, kStressLen, producing);
    producer.join();
    ring.StopInstBufThr();
    EXPECT_EQ(read, accepted);
    EXPECT_FALSE(accepted.empty());
}

std::vector<unsigned char> StressFrame(int i)
{
    return FpgaFrame(kStressLen, static_cast<unsigned short>(i), static_cast<unsigned short>(i),
                     static_cast<unsigned char>(i));
}

// The pattern with two transfer buffers (hand over one, fill the other, wait
// for the copy before the first is touched again): no slot is ever read while
// being written.
TEST(RingStress, AlternatingBuffersAndSwappingReader)
{
    StressAgainstSwappingReader([](CirBuf& ring, std::vector<unsigned short>& accepted) {
        std::vector<unsigned char> bufs[2] = {std::vector<unsigned char>(kStressLen),
                                              std::vector<unsigned char>(kStressLen)};
        unsigned char* handed = nullptr;
        int cur = 0;
        for (int i = 0; i < kStressFrames; i++) {
            std::vector<unsigned char>& buf = bufs[cur];
            ASSERT_NE(buf.data(), handed);
            const std::vector<unsigned char> frame = StressFrame(i);
            std::copy(frame.begin(), frame.end(), buf.begin());  // while the other buffer is copied
            ASSERT_TRUE(ring.WaitInsertDone());
            if (handed)
                std::memset(handed, 0, 4);  // the marks of the copied frame
            handed = nullptr;
            const int r = InsertFpgaNoWait(ring, buf);
            ASSERT_NE(r, CIRBUF_INSERT_INVALID);
            if (r == CIRBUF_INSERT_OK) {
                accepted.push_back(static_cast<unsigned short>(i));
                handed = buf.data();
                cur ^= 1;
            }
            if (i % 7 == 0)
                std::this_thread::yield();
        }
        ASSERT_TRUE(ring.WaitInsertDone());
    });
}

// The capture engine's pattern: the frame goes to the ring by exchange and the
// next one is written at once into the buffer handed back: the ring, the
// producer and the reader never share memory.
TEST(RingStress, ExchangingProducerAndSwappingReader)
{
    StressAgainstSwappingReader([](CirBuf& ring, std::vector<unsigned short>& accepted) {
        FrameMemory buf = NewFrameMemory(kStressLen);
        for (int i = 0; i < kStressFrames; i++) {
            const std::vector<unsigned char> frame = StressFrame(i);
            std::copy(frame.begin(), frame.end(), buf.get());
            const int r = ExchangeFpga(ring, buf, kStressLen, kStressLen);
            ASSERT_NE(r, CIRBUF_INSERT_INVALID);
            if (r == CIRBUF_INSERT_OK) {
                accepted.push_back(static_cast<unsigned short>(i));
                std::memset(buf.get(), 0xAB, kStressLen);  // the next transfer writes at once
            }
            if (i % 7 == 0)
                std::this_thread::yield();
        }
    });
}

}  // namespace
