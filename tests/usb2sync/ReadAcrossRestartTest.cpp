// A read waiting without limit while another thread restarts the video
// around it, on the USB 2.0 head-word cameras (which hold a frame until the
// next one's head has come) and on an FPGA camera: a restart that keeps the
// format, a switch between RAW8 and RAW16, and a stop followed by a start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixture.h"
#include "TestUtil.h"

namespace restart_under_read {

using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;

// How a camera's RAW16 image holds the two bytes (b0, b1) that its frame
// carries for a pixel.
enum class Raw16 {
    LittleEndian, // b0 | b1 << 8
    HighFirst,    // b0 << 8 | b1
    Swapped12,    // b0 << 8 | (b1 & 0x0F) << 4: a 12-bit sample, high byte second
};

uint16_t Raw16Sample(Raw16 e, uint8_t b0, uint8_t b1)
{
    switch (e) {
    case Raw16::HighFirst:
        return static_cast<uint16_t>(b0 << 8 | b1);
    case Raw16::Swapped12:
        return static_cast<uint16_t>(b0 << 8 | (b1 & 0x0F) << 4);
    case Raw16::LittleEndian:
        break;
    }
    return static_cast<uint16_t>(b0 | b1 << 8);
}

// Whether image (at least kWidth x kHeight x 2 bytes) is one whole RAW16
// image of the simulator's pattern. The first two rows and the last two
// pixels are left out, where the read-outs put other pixels in place of the
// frame's marks.
bool IsRaw16PatternImage(const std::vector<uint8_t>& image, Raw16 e)
{
    const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
    const size_t from = 2 * kWidth;
    auto sampleAt = [&](size_t p) { return static_cast<uint16_t>(image[2 * p] | image[2 * p + 1] << 8); };
    for (int c = 0; c < 256; c++) {
        const uint16_t counter = static_cast<uint16_t>(c);
        size_t p = from;
        while (p < pixels - 2 &&
               sampleAt(p) == Raw16Sample(e, sim::PatternByte(counter, 2 * p), sim::PatternByte(counter, 2 * p + 1)))
            p++;
        if (p == pixels - 2)
            return true;
    }
    return false;
}

// Whether the first kWidth x kHeight bytes of image are one whole RAW8 image
// of the pattern (from the third row on); its counter goes to *piCounter.
bool IsRaw8PatternImage(const std::vector<uint8_t>& image, int* piCounter = nullptr)
{
    return static_cast<bool>(
        IsPatternFrame(image.data(), static_cast<size_t>(kWidth) * kHeight, piCounter, 2 * kWidth));
}

struct Case {
    const char* pszClass;
    Raw16 eRaw16;
    int iFirstFramesThrown; // frames a start of video throws away before the first it delivers
};
const Case kCases[] = {
    {"CCameraS856MM", Raw16::HighFirst, 0},
    {"CCameraS857MC", Raw16::Swapped12, 0},
    {"CCameraS818MC", Raw16::Swapped12, 1},
    {"CCameraS807MC_Pro", Raw16::LittleEndian, 0},
};

class ReadAcrossRestartTest : public ModelTest {
protected:
    // The cameras' settings these tests leave (the 856's sensor clock that
    // RAW16 lowers, among others) are not the next tests' starting point:
    // the file goes once the cameras are closed.
    void TearDown() override
    {
        ModelTest::TearDown();
        if (const char* home = std::getenv("HOME"))
            std::remove((std::string(home) + "/.KPL/EKRconfig.xml").c_str());
    }

    // The case's camera open, 320 x 240 RAW8 video of 10 ms running and one
    // frame read.
    int StartVideo(const Case& c)
    {
        FreshBus();
        const int id = OpenClass(c.pszClass);
        if (id < 0)
            return id;
        SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_EQ(EKRStartVideoCapture(id), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());
        return id;
    }

    // Reads without limit until told to stop (a read that returns without a
    // frame is tried again, until then); each image goes to onImage, with
    // the time its read began.
    using OnImage = std::function<void(const std::vector<uint8_t>&, std::chrono::steady_clock::time_point)>;
    static std::future<int> Reader(int id, std::atomic<bool>& done, OnImage onImage)
    {
        return RunWithin(0ms, "the reads waiting without limit", [id, &done, onImage] {
            std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight * 2);
            int images = 0;
            while (!done) {
                const auto began = std::chrono::steady_clock::now();
                if (EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1) != EKR_OK)
                    continue;
                images++;
                onImage(buf, began);
            }
            return images;
        });
    }
};

// The region set again with its own values, 20 times, 250 ms apart: each
// time the video is stopped and started again in its format. The read
// waiting meanwhile goes on, and every frame whole before the restart is
// delivered or counted as dropped: of the camera's frames only those a
// start throws away and now and then one cut by a restart's stop may be
// missing.
TEST_F(ReadAcrossRestartTest, SameFormatRestartsLoseNoWholeFrame)
{
    for (const Case& c : CasesToDrive(kCases)) {
        SCOPED_TRACE(c.pszClass);
        const int id = StartVideo(c);
        ASSERT_GE(id, 0);
        std::atomic<bool> done{false};
        std::vector<int> counters;
        int dropped = 0;
        auto reader = Reader(id, done, [&](const std::vector<uint8_t>& image, auto) {
            int counter = -1;
            EXPECT_TRUE(IsRaw8PatternImage(image, &counter)) << "image " << counters.size();
            counters.push_back(counter);
            EXPECT_EQ(EKRGetDroppedFrames(id, &dropped), EKR_OK);
        });
        constexpr int kRestarts = 20;
        for (int k = 0; k < kRestarts; k++) {
            std::this_thread::sleep_for(250ms);
            ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        }
        std::this_thread::sleep_for(250ms);
        done = true;
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
        AwaitWithin(reader, 20s, "the reads waiting without limit");
        EXPECT_GT(reader.get(), 100);
        int missing = 0;
        for (size_t i = 1; i < counters.size(); i++)
            missing += (counters[i] - counters[i - 1] - 1 + 256) % 256;
        EXPECT_LE(missing - dropped, kRestarts * c.iFirstFramesThrown + kRestarts / 4) << missing << " frames missing, " << dropped << " counted as dropped";
    }
}

// Frames dropped while nobody reads stay counted across a restart in the
// same format, which goes on with the video; a restart in another format is
// a new video, whose count starts at 0.
TEST_F(ReadAcrossRestartTest, DroppedFramesStayCountedAcrossASameFormatRestart)
{
    for (const Case& c : CasesToDrive(kCases)) {
        SCOPED_TRACE(c.pszClass);
        const int id = StartVideo(c);
        ASSERT_GE(id, 0);
        std::this_thread::sleep_for(500ms); // the ring fills, the rest is dropped
        int before = -1, same = -1, other = -1;
        ASSERT_EQ(EKRGetDroppedFrames(id, &before), EKR_OK);
        EXPECT_GT(before, 10);
        ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        ASSERT_EQ(EKRGetDroppedFrames(id, &same), EKR_OK);
        EXPECT_GE(same, before);
        ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW16), EKR_OK);
        ASSERT_EQ(EKRGetDroppedFrames(id, &other), EKR_OK);
        EXPECT_LT(other, before);
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// RAW8 and RAW16 in turn, every 50 to 150 ms: every image delivered is whole,
// in a format the camera had while the read ran (the one before the read,
// one being set meanwhile, or the one after it), never a part of an image of
// the other.
TEST_F(ReadAcrossRestartTest, RawSwitchesDeliverWholeImagesOfTheReadsFormat)
{
    for (const Case& c : CasesToDrive(kCases)) {
        SCOPED_TRACE(c.pszClass);
        const int id = StartVideo(c);
        ASSERT_GE(id, 0);
        // Set k (from 0) asks for RAW16 when k is even, RAW8 when odd; the
        // count goes up by one as a set begins and by one as it returns:
        // 2k + 1 while set k is under way, 2k + 2 once it has returned.
        std::atomic<int> sets{0};
        auto sixteen = [](int k) { return k >= 0 && k % 2 == 0; }; // set -1: the RAW8 at the start
        // Whether the formats in force or being set between two counts
        // include RAW8, RAW16.
        auto typesBetween = [&](int from, int to, bool* raw8, bool* raw16) {
            for (int n = from; n <= to; n++) {
                const int k = (n - 1) / 2; // the set under way (n odd) or last returned
                for (int j : {k, n % 2 == 1 ? k - 1 : k})
                    *(sixteen(n == 0 ? -1 : j) ? raw16 : raw8) = true;
            }
        };
        int raw8 = 0, raw16 = 0, images = 0;
        std::atomic<bool> done{false};
        auto reader = RunWithin(0ms, "the reads waiting without limit", [&] {
            std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight * 2);
            while (!done) {
                const int from = sets;
                if (EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1) != EKR_OK)
                    continue;
                const int to = sets;
                bool may8 = false, may16 = false;
                typesBetween(from, to, &may8, &may16);
                const bool whole8 = may8 && IsRaw8PatternImage(buf);
                const bool whole16 = may16 && IsRaw16PatternImage(buf, c.eRaw16);
                EXPECT_TRUE(whole8 || whole16) << "image " << images << ", sets " << from << " to " << to;
                images++;
                raw8 += whole8;
                raw16 += whole16 && !whole8;
            }
            return images;
        });
        std::mt19937 random(7);
        for (int k = 0; k < 40; k++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 101));
            sets++;
            ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, k % 2 == 0 ? EKR_IMG_RAW16 : EKR_IMG_RAW8), EKR_OK);
            sets++;
        }
        std::this_thread::sleep_for(150ms);
        done = true;
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
        AwaitWithin(reader, 20s, "the reads waiting without limit");
        reader.get();
        EXPECT_GT(raw8, 0);
        EXPECT_GT(raw16, 0);
    }
}

// A stop while reads wait without limit, frames streaming (on the head-word
// cameras a read mostly holds a frame, waiting for the next one's head),
// then a start in the same format 10 to 80 ms after the stop returned: a
// read that began before the stop returned never delivers a frame of the
// new video.
TEST_F(ReadAcrossRestartTest, AStartAfterAStopIsANewVideoNoEarlierReadTakes)
{
    for (const Case& c : CasesToDrive(kCases)) {
        SCOPED_TRACE(c.pszClass);
        const int id = StartVideo(c);
        ASSERT_GE(id, 0);
        struct Read {
            std::chrono::steady_clock::time_point tBegan;
            int iCounter;
        };
        std::vector<Read> reads;
        std::atomic<bool> done{false};
        auto reader = Reader(id, done, [&](const std::vector<uint8_t>& image, auto began) {
            int counter = -1;
            EXPECT_TRUE(IsRaw8PatternImage(image, &counter));
            reads.push_back({began, counter});
        });
        struct Stop {
            std::chrono::steady_clock::time_point tReturned;
            int iNext; // the counter of the new video's first frame
        };
        std::vector<Stop> stops;
        for (int k = 0; k < 9; k++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 23 * k));
            ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
            stops.push_back({std::chrono::steady_clock::now(), pSim->NextFrameCounter() % 256});
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + 35 * (k % 3)));
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        }
        std::this_thread::sleep_for(150ms);
        done = true;
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
        AwaitWithin(reader, 20s, "the reads waiting without limit");
        EXPECT_GT(reader.get(), 20);
        for (const Read& r : reads) {
            // The first stop that returned after the read began.
            auto stop = std::find_if(stops.begin(), stops.end(),
                                     [&](const Stop& s) { return s.tReturned > r.tBegan; });
            if (stop == stops.end())
                continue;
            EXPECT_GE((r.iCounter - stop->iNext + 256) % 256, 128)
                << "a read begun before stop " << stop - stops.begin() << " delivered frame " << r.iCounter
                << " of the video started after it (its first frame " << stop->iNext << ")";
        }
    }
}

} // namespace restart_under_read
