// A read waiting without limit while another thread restarts the video
// around it, on the USB 2.0 head-word cameras (which hold a frame until the
// next one's head has come) and on an FPGA camera: a restart that keeps the
// format, a switch between RAW8 and RAW16, and a stop followed by a start;
// and a head-word camera's read holding a frame when the video ends.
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

#include "ExpectedImage.h"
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
    // frame, EKR_ERROR_NO_IMAGE, is tried again, until then); each image goes
    // to onImage, with the time its read began. readsBegun and readsEnded
    // count the reads as they begin and as they return.
    using OnImage = std::function<void(const std::vector<uint8_t>&, std::chrono::steady_clock::time_point)>;
    std::future<int> Reader(int id, std::atomic<bool>& done, OnImage onImage)
    {
        return RunWithin(0ms, "the reads waiting without limit", [this, id, &done, onImage] {
            std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight * 2);
            int images = 0;
            while (!done) {
                const auto began = std::chrono::steady_clock::now();
                readsBegun++;
                const int rc = EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1);
                readsEnded++;
                if (rc != EKR_OK) {
                    EXPECT_EQ(rc, EKR_ERROR_NO_IMAGE);
                    continue;
                }
                images++;
                onImage(buf, began);
            }
            return images;
        });
    }
    std::atomic<int> readsBegun{0}, readsEnded{0};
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
        // The ring fills, the rest is dropped.
        int before = -1, same = -1, other = -1;
        EXPECT_TRUE(WaitFor([&] { return EKRGetDroppedFrames(id, &before) == EKR_OK && before > 10; }))
            << "frames dropped while nobody reads: " << before;
        ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        ASSERT_EQ(EKRGetDroppedFrames(id, &same), EKR_OK);
        EXPECT_GE(same, before);
        ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW16), EKR_OK);
        ASSERT_EQ(EKRGetDroppedFrames(id, &other), EKR_OK);
        EXPECT_LT(other, before);
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// RAW8 and RAW16 in turn, every 50 to 150 ms, while reads wait without limit.
// Each read is given exactly the image size of the format it begins with,
// with the bytes after it to stay untouched, and an image it returns is a
// whole image of that format, never a part or a whole image of the other.
// The reader knows that format by moving its own in step with the sets: it
// takes RAW8's size before a set to RAW8 begins and RAW16's only once a set
// to RAW16 has returned, so that no read of RAW16's size begins once the
// image may be RAW8's (one that took the size just before is in its call
// long before the set, which first stops the video, changes the image). A
// read of RAW8's size that meets RAW16's image is refused with
// EKR_ERROR_SMALL_BUFFER, writing nothing, and tried again: after each set
// to RAW16 the reader keeps RAW8's size until one has been.
TEST_F(ReadAcrossRestartTest, RawSwitchesDeliverWholeImagesOfTheReadsFormat)
{
    const size_t raw8Bytes = static_cast<size_t>(ImageBytes(kWidth, kHeight, EKR_IMG_RAW8));
    const size_t raw16Bytes = static_cast<size_t>(ImageBytes(kWidth, kHeight, EKR_IMG_RAW16));
    constexpr size_t kGuardBytes = 4096;
    constexpr uint8_t kUnwritten = 0xA5;
    for (const Case& c : CasesToDrive(kCases)) {
        SCOPED_TRACE(c.pszClass);
        const int id = StartVideo(c);
        ASSERT_GE(id, 0);
        std::atomic<EKR_IMG_TYPE> readType{EKR_IMG_RAW8}; // the format of the next read's size
        // Up by one as a set begins and by one as it returns: odd while one
        // is under way, 2 modulo 4 once one to RAW16 has returned, 0 modulo 4
        // once one to RAW8 has (or before the first).
        std::atomic<int> sets{0};
        std::atomic<int> refused{0};
        int raw8 = 0, raw16 = 0;
        std::atomic<bool> done{false};
        auto reader = RunWithin(0ms, "the reads waiting without limit", [&] {
            std::vector<uint8_t> buf(raw16Bytes + kGuardBytes);
            int images = 0;
            while (!done) {
                const int from = sets;
                const bool sixteen = readType == EKR_IMG_RAW16;
                const size_t size = sixteen ? raw16Bytes : raw8Bytes;
                std::fill(buf.begin(), buf.end(), kUnwritten);
                const int rc = EKRGetVideoData(id, buf.data(), static_cast<long>(size), -1);
                const int to = sets;
                const auto written = std::find_if(buf.begin() + static_cast<long>(size), buf.end(),
                                                  [&](uint8_t b) { return b != kUnwritten; });
                EXPECT_TRUE(written == buf.end())
                    << "a read given " << size << " bytes wrote byte " << written - buf.begin() << ", sets " << from
                    << " to " << to;
                if (rc == EKR_ERROR_SMALL_BUFFER) {
                    EXPECT_TRUE(!sixteen && (from % 4 != 0 || to != from))
                        << "a read of " << size << " bytes refused, sets " << from << " to " << to;
                    refused++;
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                if (rc != EKR_OK) {
                    EXPECT_EQ(rc, EKR_ERROR_NO_IMAGE);
                    continue;
                }
                const bool whole = sixteen ? IsRaw16PatternImage(buf, c.eRaw16) : IsRaw8PatternImage(buf);
                EXPECT_TRUE(whole) << "image " << images << " is no whole " << (sixteen ? "RAW16" : "RAW8")
                                   << " image, sets " << from << " to " << to;
                (sixteen ? raw16 : raw8) += whole;
                images++;
            }
            return images;
        });
        std::mt19937 random(7);
        for (int k = 0; k < 40; k++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 101));
            const EKR_IMG_TYPE type = k % 2 == 0 ? EKR_IMG_RAW16 : EKR_IMG_RAW8;
            sets++;
            if (type == EKR_IMG_RAW8)
                readType = type; // before the image can be RAW8's
            const int before = refused;
            const int rc = EKRSetROIFormat(id, kWidth, kHeight, 1, type);
            sets++;
            EXPECT_EQ(rc, EKR_OK) << "set " << k;
            if (rc != EKR_OK)
                break;
            if (type == EKR_IMG_RAW16) { // (the time only ends a hang)
                EXPECT_TRUE(WaitFor([&] { return refused > before; }, 5000))
                    << "no read of RAW8's size refused after set " << k;
            }
            readType = type; // RAW16's only now that the image is RAW16's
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
// then a start in the same format 10 to 80 ms after the stop returned. The
// stop ends the capture (the camera starts no frame until the start) and
// the wait of every read begun before it returned, the one waiting when it
// was called among them (EKR_ERROR_NO_IMAGE, or a frame of the stopped
// video): none delivers a frame of the new video.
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
            const int begun = readsBegun; // before the stop returned (the one waiting at the call too)
            stops.push_back({std::chrono::steady_clock::now(), pSim->NextFrameCounter() % 256});
            // The capture has ended: the library's thread, and the camera's
            // stream, which starts no frame until the next start.
            EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
            EXPECT_EQ(EKRGetExpStatus(id, &state), EKR_OK);
            EXPECT_NE(state, EKR_EXP_WORKING) << "capture still running after stop " << k;
            // So have the reads begun before the stop returned, before any
            // start: the stop ended their waits (the time only ends a hang).
            EXPECT_TRUE(WaitFor([&] { return readsEnded >= begun; }, 5000))
                << "a read begun before stop " << k << " returned had not returned 5 s after it";
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + 35 * (k % 3)));
            EXPECT_EQ(pSim->NextFrameCounter() % 256, stops.back().iNext)
                << "the camera started frames between stop " << k << " and the next start";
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

// The cameras whose video of short exposures delivers a frame only once the
// next one has arrived with the USB 2.0 head word.
struct HeadWordCase {
    const char* pszClass;
    bool bColor;
    int iFirstFramesThrown; // frames a start of video throws away before the first it delivers
};
const HeadWordCase kHeadWordCases[] = {
    {"CCameraS856MM", false, 0},
    {"CCameraS857MC", true, 0},
    {"CCameraS818MM", false, 1},
    {"CCameraS818MC", true, 1},
};

// How the video ends under the read.
enum class VideoEnd { OtherSize, Stop };

// Two reads waiting without limit in 10 ms video of 320 x 240 RAW8; the
// camera sends the frames a start throws away and two more, then none. The
// first read returns the first of the two (the second brought its head);
// the second read takes the second and waits for the next frame's head,
// which never comes, until the video ends: EKRSetROIFormat to 256 x 192, or
// a stop. It returns that frame, whole: the image the read-out makes of the
// frame the camera sent.
TEST_F(ReadAcrossRestartTest, AReadHoldingAWholeFrameGetsItWhenTheVideoEnds)
{
    for (const HeadWordCase& c : CasesToDrive(kHeadWordCases)) {
        for (const VideoEnd end : {VideoEnd::OtherSize, VideoEnd::Stop}) {
            SCOPED_TRACE(std::string(c.pszClass) + (end == VideoEnd::Stop ? ", a stop" : ", another size"));
            FreshBus();
            const int id = OpenClass(c.pszClass);
            ASSERT_GE(id, 0);
            SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
            SetControl(EKR_EXPOSURE, 10000);
            pSim->SetSilent(true);
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
            struct Read {
                int iCode = -1;
                std::vector<uint8_t> vImage;
            };
            std::atomic<int> returned{0};
            auto reads = RunWithin(0ms, "the reads waiting without limit", [&] {
                std::vector<Read> out(2);
                for (Read& r : out) {
                    r.vImage.assign(static_cast<size_t>(kWidth) * kHeight, 0);
                    r.iCode = EKRGetVideoData(id, r.vImage.data(), static_cast<long>(r.vImage.size()), -1);
                    returned++;
                }
                return out;
            });
            const uint16_t first = static_cast<uint16_t>(pSim->NextFrameCounter() + c.iFirstFramesThrown);
            pSim->SilenceAfter(c.iFirstFramesThrown + 2);
            // (The time only ends a hang.)
            EXPECT_TRUE(WaitFor([&] { return returned >= 1; })) << "the first read returned";
            // The second read, begun as the first returned, has taken the
            // frame by now: it was in the ring already (the first read saw
            // its head).
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(returned, 1) << "the second read waits for the next frame's head";
            if (end == VideoEnd::Stop)
                EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
            else
                EXPECT_EQ(EKRSetROIFormat(id, 256, 192, 1, EKR_IMG_RAW8), EKR_OK);
            AwaitWithin(reads, 20s, "the reads waiting without limit");
            const std::vector<Read> out = reads.get();
            EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);

            ImageRecipe recipe;
            recipe.iWidth = kWidth;
            recipe.iHeight = kHeight;
            recipe.bColor = c.bColor;
            recipe.eFrameFormat = sim::FrameFormat::Usb2Head;
            recipe.eLayout = RecordFrameLayout::Usb2Head;
            for (size_t k = 0; k < out.size(); k++) {
                const uint16_t counter = static_cast<uint16_t>(first + k);
                EXPECT_EQ(out[k].iCode, EKR_OK) << "read " << k;
                if (out[k].iCode != EKR_OK)
                    continue;
                int found = -1;
                IsPatternFrame(out[k].vImage.data(), out[k].vImage.size(), &found, 2 * kWidth);
                EXPECT_TRUE(out[k].vImage == ExpectedReadout(counter, recipe))
                    << "read " << k << " is not the image of frame " << counter % 256 << " (of frame " << found
                    << "?)";
            }
        }
    }
}

} // namespace restart_under_read
