// Automatic exposure, gain and white balance on synthetic raw frames written
// into the capture buffer, and the pacing of the auto-control thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CtrlTestCamera.h"

namespace {

struct Expect {
    char kind;
    long long value;
    bool bAuto;
};

// A camera with its buffers, 640 x 480, 8-bit, bin 1, target brightness 100,
// gain 100 in 0..600 (steps: range/50 = 12, range/100 = 6).
struct AutoCamera : CtrlTestCamera {
    AutoCamera()
    {
        EXPECT_TRUE(InitCamera());
        iAutoGainMax = 300;
        iAutoExpMaxMs = 30000;
        iDestBrightness = 100;
    }
    void Fill8(unsigned char v)
    {
        memset(pXferBuf.get(), v, size_t(iWidth) * iHeight * iBin * iBin);
    }
    // Bayer RGGB frame of W x H samples with one level per colour.
    void FillBayer(int W, int H, unsigned char r, unsigned char g, unsigned char b)
    {
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                pXferBuf[size_t(y) * W + x] = (y % 2 == 0) ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b);
    }
};

struct AutoCase {
    const char* name;
    bool autoExp, autoGain;
    unsigned long long exposure;
    int lines;          // iExpLines before and after SetExp; -1: exposure / 10
    int gain;
    int maxExpMs;
    unsigned char level; // uniform frame level; the measured mean is level + 1
    std::vector<Expect> expected;
};

TEST(AutoExpGain, StepsOnUniformFrames)
{
    const AutoCase cases[] = {
        {"mean exactly D - 15 % changes nothing", true, true, 10000, -1, 100, 30000, 84, {}},
        {"mean exactly D + 15 % changes nothing", true, true, 10000, -1, 100, 30000, 114, {}},
        {"gain only, dark: up by range/50", false, true, 10000, -1, 100, 30000, 49, {{'G', 112, true}}},
        {"gain only, dark: never above the auto maximum", false, true, 10000, -1, 295, 30000, 49,
         {{'G', 300, true}}},
        {"gain only, just outside the band", false, true, 10000, -1, 100, 30000, 83, {{'G', 112, true}}},
        {"gain only, bright: down by range/100", false, true, 10000, -1, 100, 30000, 199, {{'G', 94, true}}},
        {"gain only, bright: no lower limit in the step", false, true, 10000, -1, 3, 30000, 199,
         {{'G', -3, true}}},
        {"exposure only, dark", true, false, 10000, -1, 100, 30000, 49, {{'E', 12500, true}}},
        {"exposure only, dark: never above the auto maximum", true, false, 10000, -1, 100, 11, 49,
         {{'E', 11000, true}}},
        {"exposure only, bright", true, false, 10000, -1, 100, 30000, 199, {{'E', 7500, true}}},
        {"two lines: 20 % too bright is held", true, false, 10000, 2, 100, 30000, 119, {}},
        {"two lines: 30 % too bright moves", true, false, 10000, 2, 100, 30000, 129, {{'E', 9250, true}}},
        {"one line: 40 % too bright is held", true, false, 10000, 1, 100, 30000, 139, {}},
        {"one line: 45 % too bright moves", true, false, 10000, 1, 100, 30000, 144, {{'E', 8875, true}}},
        {"one line: 45 % too dark moves", true, false, 10000, 1, 100, 30000, 54, {{'E', 12250, true}}},
        {"both, long exposure, bright: exposure only", true, true, 200000, -1, 100, 30000, 199,
         {{'E', 150000, true}}},
        {"both, long exposure, dark: gain first", true, true, 200000, -1, 100, 30000, 49,
         {{'G', 106, true}, {'G', 118, true}}},
        {"both, long exposure, dark: exposure once the gain is at its maximum", true, true, 200000, -1, 296,
         30000, 49, {{'G', 300, true}, {'E', 250000, true}}},
        {"both, short exposure, dark", true, true, 10000, -1, 100, 30000, 49,
         {{'G', 106, true}, {'E', 12500, true}, {'G', 112, true}}},
        {"both, short exposure, bright", true, true, 10000, -1, 100, 30000, 199,
         {{'E', 7500, true}, {'G', 94, true}}},
        {"both, two lines, bright: the gain steps down twice", true, true, 10000, 2, 100, 30000, 199,
         {{'E', 7500, true}, {'G', 94, true}, {'G', 88, true}}},
        {"both, two lines, bright: the gain stops at 1", true, true, 10000, 2, 4, 30000, 199,
         {{'E', 7500, true}, {'G', 1, true}, {'G', 1, true}}},
    };
    for (const AutoCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        AutoCamera cam;
        cam.bAutoExp = tc.autoExp;
        cam.bAutoGain = tc.autoGain;
        cam.lExposure = tc.exposure;
        cam.iFixedLines = tc.lines;
        cam.iExpLines = tc.lines >= 0 ? tc.lines : int(tc.exposure / 10);
        cam.iGain = tc.gain;
        cam.iAutoExpMaxMs = tc.maxExpMs;
        cam.Fill8(tc.level);
        cam.AutoExpGain(cam.pXferBuf.get());
        auto calls = cam.Calls();
        ASSERT_EQ(calls.size(), tc.expected.size());
        for (size_t i = 0; i < calls.size(); i++) {
            EXPECT_EQ(calls[i].cKind, tc.expected[i].kind) << i;
            EXPECT_EQ(calls[i].llValue, tc.expected[i].value) << i;
            EXPECT_EQ(calls[i].bAuto, tc.expected[i].bAuto) << i;
        }
    }
}

// Which byte of a 16-bit sample holds the high bits is a property of the
// model's frames; the measurement reads that byte.
// A step that starts after the application switched the automatic controls
// off leaves the hand-set values alone.
TEST(AutoControl, NothingMovesWithTheAutoFlagsOff)
{
    AutoCamera cam;
    cam.bIsColor = true;
    cam.FillBayer(640, 480, 10, 100, 100);
    cam.AutoExpGain(cam.pXferBuf.get());
    cam.AutoWhiBal(cam.pXferBuf.get());
    EXPECT_TRUE(cam.Calls().empty());
}

TEST(AutoExpGain, SixteenBitFramesAreMeasuredOnTheirHighByte)
{
    for (bool highInByte0 : {false, true}) {
        SCOPED_TRACE(highInByte0);
        AutoCamera cam;
        cam.bOutput16Bits = true;
        cam.bSample16HighInByte0 = highInByte0;
        cam.bAutoGain = true;
        // byte 0 = 200, byte 1 = 49 in every sample
        for (size_t i = 0; i < size_t(640) * 480; i++) {
            cam.pXferBuf[2 * i] = 200;
            cam.pXferBuf[2 * i + 1] = 49;
        }
        cam.AutoExpGain(cam.pXferBuf.get());
        auto calls = cam.Calls('G');
        ASSERT_EQ(calls.size(), 1u);
        // byte 0 bright (201 > 115): gain down; byte 1 dark (50 < 85): gain up.
        EXPECT_EQ(calls[0].llValue, highInByte0 ? 94 : 112);
    }
}

TEST(AutoExpGain, BinnedFramesAreScaledToTheOutputLevel)
{
    struct Case {
        const char* name;
        bool hardBin;
        int bin, width, height;
        unsigned char level;
        long long gain; // -1: no change
    };
    const Case cases[] = {
        // Software bin 2 sums four samples: 25 x 4 = 100 is on target.
        {"software bin 2 on target", false, 2, 320, 240, 24, -1},
        {"software bin 2 too bright", false, 2, 320, 240, 49, 94},
        // Hardware bin 4 reads a twice-as-large frame and scales by 4.
        {"hardware bin 4 on target", true, 4, 160, 120, 24, -1},
        {"hardware bin 4 too bright", true, 4, 160, 120, 49, 94},
        {"hardware bin 2 is not scaled", true, 2, 320, 240, 24, 112},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        AutoCamera cam;
        cam.bAutoGain = true;
        cam.bHardwareBin = tc.hardBin;
        cam.iBin = tc.bin;
        cam.iWidth = tc.width;
        cam.iHeight = tc.height;
        memset(cam.pXferBuf.get(), tc.level, size_t(640) * 480);
        cam.AutoExpGain(cam.pXferBuf.get());
        auto calls = cam.Calls('G');
        if (tc.gain < 0) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].llValue, tc.gain);
        }
    }
}

// Windows too small for the sampling grid or the white-balance blocks, and
// windows larger than the buffer, are left alone (and read nothing outside
// the frame: the sanitizer build checks that).
TEST(AutoControl, DegenerateWindowsDoNothingHarmful)
{
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {4, 2}, {16, 16}, {31, 64}, {0, 0}, {2000, 480}};
    for (auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s[0] << "x" << s[1]);
        AutoCamera cam;
        cam.bIsColor = true;
        cam.bAutoWB = true;
        cam.bAutoExp = true;
        cam.iWidth = s[0];
        cam.iHeight = s[1];
        cam.iDestBrightness = 100;
        memset(cam.pXferBuf.get(), 100, size_t(640) * 480); // on target wherever it is sampled
        cam.AutoExpGain(cam.pXferBuf.get());
        cam.AutoWhiBal(cam.pXferBuf.get());
        EXPECT_TRUE(cam.Calls().empty());
    }
}

enum class WBResult {
    None,       // no balance step
    RedUp,      // red raised, blue kept within 2
    RedDown,    // red lowered, blue kept within 2
    RedPlusOne, // red raised by exactly one, blue kept within 2
};

struct WBCase {
    const char* name;
    bool colour, autoExp;
    int wbR;
    unsigned char r, g, b;
    WBResult result;
};

TEST(AutoWhiteBalance, StepsOnUniformColourFrames)
{
    const int wbB = 95;
    const WBCase cases[] = {
        {"too dark to judge", true, false, 52, 5, 9, 9, WBResult::None},
        {"red low: red raised", true, false, 52, 50, 100, 100, WBResult::RedUp},
        {"red high: red lowered", true, false, 52, 150, 100, 100, WBResult::RedDown},
        {"a small factor moves by at least one", true, false, 2, 90, 100, 100, WBResult::RedPlusOne},
        {"8 % off is accepted while auto exposure runs", true, true, 52, 92, 100, 100, WBResult::None},
        {"8 % off is corrected otherwise", true, false, 52, 92, 100, 100, WBResult::RedUp},
        {"3 % off is always accepted", true, false, 52, 97, 100, 100, WBResult::None},
        {"a mono camera never balances", false, false, 52, 50, 100, 100, WBResult::None},
    };
    for (const WBCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        AutoCamera cam;
        cam.bIsColor = tc.colour;
        cam.bAutoWB = true;
        cam.bAutoExp = tc.autoExp;
        cam.iWB_R = tc.wbR;
        cam.iWB_B = wbB;
        cam.FillBayer(640, 480, tc.r, tc.g, tc.b);
        cam.AutoWhiBal(cam.pXferBuf.get());
        auto calls = cam.Calls('W');
        if (tc.result == WBResult::None) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].bAuto);
        EXPECT_LE(calls[0].llValue2, wbB);
        EXPECT_GE(calls[0].llValue2, wbB - 2);
        switch (tc.result) {
        case WBResult::RedUp: EXPECT_GT(calls[0].llValue, tc.wbR); break;
        case WBResult::RedDown: EXPECT_LT(calls[0].llValue, tc.wbR); break;
        case WBResult::RedPlusOne: EXPECT_EQ(calls[0].llValue, tc.wbR + 1); break;
        default: break;
        }
    }
}

// The auto-control thread with a stand-in for the capture thread, which hands
// a frame to the camera every 5 ms as the capture thread does after each frame
// it gives to the ring.
class AutoThread : public ::testing::Test {
protected:
    void TearDown() override
    {
        cam.StopAutoControlThr();
        StopFeeding();
    }
    // Hands the frame (a copy of bytes) over until StopFeeding.
    void Feed(const unsigned char* frame, size_t bytes)
    {
        StopFeeding();
        vFed.assign(frame, frame + bytes);
        bFeeding = true;
        feeder = std::thread([this] {
            while (bFeeding) {
                cam.KeepAutoFrame(vFed.data(), vFed.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void FeedTransferBuffer() { Feed(cam.pXferBuf.get(), size_t(cam.iWidth) * cam.iHeight); }
    void StopFeeding()
    {
        bFeeding = false;
        if (feeder.joinable())
            feeder.join();
    }

    AutoCamera cam;
    std::vector<unsigned char> vFed;
    std::atomic<bool> bFeeding{false};
    std::thread feeder;
};

// A stop during the thread's start delay ends the thread. (How soon is a
// matter of the machine's load, not asserted here; a hang fails the test.)
TEST_F(AutoThread, StopsDuringItsStartDelay)
{
    cam.iAutoExpCeilingUs = 100000;
    ASSERT_TRUE(cam.StartAutoControlThr());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cam.StopAutoControlThr();
    EXPECT_FALSE(cam.thrAutoControl.IsRunning());
}

// With auto gain and auto white balance on a dark, unbalanced frame, every
// working pass makes one gain step and every fourth pass one balance step.
TEST_F(AutoThread, WhiteBalanceRunsOnEveryFourthWorkingPass)
{
    cam.bIsColor = true;
    cam.bAutoGain = true;
    cam.bAutoWB = true;
    cam.iGainMax = 100000; // the gain never reaches its maximum here
    cam.iAutoGainMax = 100000;
    cam.lExposure = 10000;
    cam.iFrameTimeUs = 10000;
    cam.iXferTimeUs = 1000;
    cam.iAutoExpCeilingUs = 100000;
    cam.FillBayer(640, 480, 10, 40, 40);
    FeedTransferBuffer();
    ASSERT_TRUE(cam.StartAutoControlThr());
    for (int i = 0; i < 2000 && cam.Calls('G').size() < 9; i++) // 20 s at most, against a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cam.StopAutoControlThr();
    size_t passes = cam.Calls('G').size();
    size_t balances = cam.Calls('W').size();
    ASSERT_GE(passes, 9u);
    // A stop may fall between the two steps of a pass.
    EXPECT_TRUE(balances == passes / 4 || balances + 1 == passes / 4)
        << passes << " passes, " << balances << " balance steps";
}

TEST_F(AutoThread, LongFramesAreLeftToTheCaptureThread)
{
    cam.bAutoGain = true;
    cam.lExposure = 100000; // not below the ceiling
    cam.iAutoExpCeilingUs = 100000;
    cam.Fill8(10);
    FeedTransferBuffer();
    ASSERT_TRUE(cam.StartAutoControlThr());
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    cam.StopAutoControlThr();
    EXPECT_TRUE(cam.Calls().empty());
}

// The thread measures the frames handed over by the capture thread, never the
// transfer buffer, which the next frame's transfers fill meanwhile (here it
// holds a dark frame while bright frames are handed over); with no frame
// handed over it does nothing.
TEST_F(AutoThread, MeasuresTheFramesHandedOverNotTheTransferBuffer)
{
    cam.bAutoGain = true;
    cam.lExposure = 10000;
    cam.iFrameTimeUs = 10000;
    cam.iAutoExpCeilingUs = 100000;
    cam.Fill8(10);
    ASSERT_TRUE(cam.StartAutoControlThr());
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_TRUE(cam.Calls().empty()) << "a step without a frame";

    std::vector<unsigned char> bright(size_t(cam.iWidth) * cam.iHeight, 200);
    Feed(bright.data(), bright.size());
    for (int i = 0; i < 400 && cam.Calls('G').size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cam.StopAutoControlThr();
    std::vector<SetterCall> calls = cam.Calls('G');
    ASSERT_GE(calls.size(), 3u);
    for (const SetterCall& c : calls)
        EXPECT_LT(c.llValue, 100) << "gain raised: the dark transfer buffer was measured";
    EXPECT_NE(cam.pAutoFrame.get(), cam.pXferBuf.get());
}

} // namespace
