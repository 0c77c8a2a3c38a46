// Families 854/855 and 856 on the synchronous capture engine, through the
// public interface against their simulated cameras: the gain maps and their
// range changes, the frame timing and exposure rows, the long exposure with
// the sensor clock stopped and the mode left by the next frame, the 856's
// clock, gain codes, start position and black-level freeze, the white
// balance's bounds, the head replaced by the bytes at each family's offset,
// the single exposure after bad heads (856 and 857), the reads following a
// clock change during video, and the mends. Every edition also runs the
// end-to-end row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CameraBase.h"
#include "FirmwareDir.h"
#include "ModelFixture.h"
#include "SimUsb2.h"
#include "TestUtil.h"
#include "common/SkeletonCamera.h"
#include "usb2sync/families/Family854Data.h"
#include "usb2sync/families/Family856Data.h"
#include "usb2/Usb2Firmware.h"

namespace {

// Settings files of the tests go below a fresh home directory.
::testing::Environment* const g_pEnv =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment("ekr-usb2sync-home-"));

class Usb2SyncTest : public ModelTest {
protected:
    std::vector<uint16_t> Written(uint16_t reg) const { return CameraRegWrites(reg); }
    // The writes to the registers listed, in order, as (register, value).
    std::vector<std::pair<uint16_t, uint16_t>> WritesTo(std::initializer_list<uint16_t> regs) const
    {
        return CameraRegWritesTo(regs);
    }
    unsigned Reg(uint16_t reg) const { return pSim->CameraReg(reg); }
    // The time of the only request of a code, asserting there was exactly one.
    sim::TimePoint OnlyRequest(uint8_t code) const
    {
        const std::vector<sim::RequestRecord> v = pSim->Requests(code);
        EXPECT_EQ(v.size(), 1u) << "requests 0x" << std::hex << int(code);
        return v.empty() ? sim::TimePoint{} : v.front().tTime;
    }
    static long long Ms(sim::TimePoint a, sim::TimePoint b)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
    }
};

using W = std::pair<uint16_t, uint16_t>;

// The gain states: analog up to 80, digital from 81; a change between the
// ranges first writes the other range's register to its edge (state 48
// leaves the digital register at its lowest already).
TEST_F(Usb2SyncTest, Gain854WritesThroughTheTwoMaps)
{
    ASSERT_GE(OpenClass("CCameraS854MC"), 0);
    struct Case {
        long lGain;
        long lStored;
        std::vector<W> vWrites;
    } cases[] = {
        {0, 1, {{0x35, 16}}},
        {80, 80, {{0x35, 111}}},
        {81, 81, {{0x35, 0x6F}, {0x80, 0x4F4}}},
        {82, 82, {{0x80, 0x4F4}}},
        {50, 50, {{0x35, 58}}},
        {150, 100, {{0x35, 0x6F}, {0x80, 0x4FF}}},
        {50, 50, {{0x80, 0x4F4}, {0x35, 58}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gain " + std::to_string(c.lGain));
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.lGain);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(WritesTo({0x35, 0x80}), c.vWrites);
    }
}

// The full frame at 24 MHz: the window, the blanking of each family, 33,000 us
// as 974 rows of the 813-clock line, a frame of 17,784 us; the 855's own
// start-up write and blanking.
TEST_F(Usb2SyncTest, Window854And855AtFullFrame)
{
    ASSERT_GE(OpenClass("CCameraS854MM"), 0);
    SetControl(EKR_EXPOSURE, 33000);
    EXPECT_EQ(Reg(family854::kRegExposure), 974u);
    EXPECT_EQ(Object()->iFrameTimeUs, 17784);
    EXPECT_EQ(Reg(family854::kRegWinWidth), 752u);
    EXPECT_EQ(Reg(family854::kRegWinHeight), 480u);
    EXPECT_EQ(Reg(family854::kRegHBlank), 61u);
    EXPECT_TRUE(Written(0x70).empty());
    EXPECT_TRUE(Object()->bSample16HighInByte0) << "RAW16 auto exposure of the mono edition reads byte 0";

    ASSERT_GE(OpenClass("CCameraS855MC"), 0);
    EXPECT_EQ(Written(0x70), std::vector<uint16_t>{0});
    EXPECT_EQ(Reg(family854::kRegHBlank), 94u);
    EXPECT_FALSE(Object()->bSample16HighInByte0);
    // A small window keeps the line at 660 clocks.
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Reg(family854::kRegHBlank), 340u);
}

// Just above 0x7FFF rows (1.11 s at the full frame and 24 MHz) the host
// times the exposure: the exposure register's long value, the clock stopped,
// two 500 ms steps, the clock started, the frame read. A shorter exposure set
// meanwhile is taken by the next frame, which leaves the mode.
TEST_F(Usb2SyncTest, LongExposure854ClockStoppedAndModeLeftByTheNextFrame)
{
    ASSERT_GE(OpenClass("CCameraS854MC"), 0);
    SetControl(EKR_EXPOSURE, 1110016);
    EXPECT_EQ(Reg(family854::kRegExposure), 0x7FFFu);
    EXPECT_FALSE(Object()->bLongExpMode);
    SetControl(EKR_EXPOSURE, 1110017);
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(Reg(family854::kRegExposure), 0x7FFFu) << "entering the mode writes nothing";

    pSim->ClearLog();
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_NE(log.find("Begin long exp 1110"), std::string::npos) << log;
    EXPECT_EQ(Written(family854::kRegExposure), std::vector<uint16_t>{family854::kLongExposureRows});
    const sim::TimePoint stop = OnlyRequest(sim::kReqSensorClkStop);
    const std::vector<sim::RequestRecord> starts = pSim->Requests(sim::kReqSensorClkStart);
    ASSERT_EQ(starts.size(), 2u) << "the thread's start and the exposure's end";
    EXPECT_GE(Ms(stop, starts[1].tTime), 1000) << "two 500 ms steps";
    EXPECT_TRUE(Object()->bLongExpMode) << "the exposure still needs the mode";

    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_TRUE(Object()->bLongExpMode);
    pSim->ClearLog();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("-----Exit long exp mode"), std::string::npos) << log;
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Reg(family854::kRegExposure), 295u) << "10 ms in rows of the 813-clock line";
}

// The head takes the place of the frame's first four bytes. On 854 and 855
// the read-out puts back the four bytes at byte offset 4 x width (row 4 of an
// 8-bit frame, row 2 of a 16-bit one) and keeps bytes 4 to 7, which are
// pixels of row 0. On 856 (8-bit) the first eight bytes become the eight at
// the offset of the next row with its two low bits cleared: at a width that
// is no multiple of 4 that is a few bytes short of the next row, and with a
// row of 4 to 7 bytes the eight bytes it takes overlap the eight it replaces.
TEST_F(Usb2SyncTest, HeadIsReplacedByTheBytesAtTheFamilysOffset)
{
    struct Case {
        const char* pszClass;
        EKR_IMG_TYPE eType;
        int iWidth;
        size_t szReplaced; // bytes replaced at the frame's start...
        size_t szFrom;     // ...by those from this byte offset of the frame as sent
    } cases[] = {
        {"CCameraS854MC", EKR_IMG_RAW8, 320, 4, 4 * 320},
        {"CCameraS854MM", EKR_IMG_RAW8, 320, 4, 4 * 320},
        {"CCameraS855MC", EKR_IMG_RAW8, 320, 4, 4 * 320},
        {"CCameraS855MC", EKR_IMG_RAW16, 320, 4, 4 * 320}, // colour 16-bit samples pass as they arrive
        {"CCameraS856MM", EKR_IMG_RAW8, 320, 8, 320},
        {"CCameraS856MM", EKR_IMG_RAW8, 322, 8, 320},
        {"CCameraS856MM", EKR_IMG_RAW8, 6, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " type " + std::to_string(c.eType) + " width " +
                     std::to_string(c.iWidth));
        FreshBus();
        ASSERT_GE(OpenClass(c.pszClass), 0);
        SetFormat(c.iWidth, 240, 1, c.eType);
        SetControl(EKR_EXPOSURE, 1000);
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        const std::vector<uint8_t> image = ReadExposure();
        ASSERT_EQ(image.size(), static_cast<size_t>(ImageBytes()));
        // The frame's counter from byte 8 of the pattern (183 is 7's inverse mod 256).
        const uint16_t counter = static_cast<uint8_t>(static_cast<uint8_t>(image[8] - sim::PatternByte(0, 8)) * 183u);
        for (size_t i = 0; i < c.szReplaced; i++)
            EXPECT_EQ(image[i], sim::PatternByte(counter, c.szFrom + i)) << "byte " << i;
        for (size_t i = c.szReplaced; i < 8; i++)
            EXPECT_EQ(image[i], sim::PatternByte(counter, i)) << "byte " << i;
    }
}

// A video run empties the ring at its end: a read after the stop gets no
// stale frame.
TEST_F(Usb2SyncTest, Video854EmptiesTheRingAtItsEnd)
{
    ASSERT_GE(OpenClass("CCameraS854MM"), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // more frames into the ring
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    std::vector<unsigned char> buf(static_cast<size_t>(ImageBytes()));
    EXPECT_FALSE(Object()->GetImage(buf.data(), static_cast<int>(buf.size()), 50));
}

// A saved clock the camera cannot run is replaced when loaded by the class's
// start clock (24 MHz here, 48 MHz on the 856).
TEST_F(Usb2SyncTest, SavedClockOtherThan24Or48IsReplaced)
{
    for (const char* cls : {"CCameraS854MC", "CCameraS856MM"}) {
        SCOPED_TRACE(cls);
        FreshBus();
        ASSERT_GE(OpenClass(cls), 0);
        Object()->iCMOSClk = 36;
        ASSERT_EQ(EKRCloseCamera(iId), EKR_OK); // saves the settings
        ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
        ASSERT_EQ(EKRInitCamera(iId), EKR_OK);
        EXPECT_EQ(Object()->iCMOSClk, std::string(cls) == "CCameraS854MC" ? 24 : 48);
    }
}

// White balance: the range of each colour edition clamps the values.
TEST_F(Usb2SyncTest, WhiteBalanceRangesOfTheColourEditions)
{
    for (auto [cls, max] : {std::pair{"CCameraS854MC", 100L}, std::pair{"CCameraS855MC", 99L}}) {
        SCOPED_TRACE(cls);
        FreshBus();
        ASSERT_GE(OpenClass(cls), 0);
        EXPECT_EQ(Control(EKR_WB_R), 45);
        EXPECT_EQ(Control(EKR_WB_B), 70);
        EKRSetControlValue(iId, EKR_WB_R, 0, EKR_FALSE);
        EKRSetControlValue(iId, EKR_WB_B, 150, EKR_FALSE);
        EXPECT_EQ(Control(EKR_WB_R), 1);
        EXPECT_EQ(Control(EKR_WB_B), max);
    }
}

// Automatic white balance runs on the auto thread during video: one pass per
// 200 ms of frames, measuring a copy of the last frame completed.
TEST_F(Usb2SyncTest, AutoWhiteBalancePassesDuringVideo)
{
    ASSERT_GE(OpenClass("CCameraS854MC"), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_WB_R, 50, true);
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int i = 0; i < 200 && !HasFailure(); i++)
            if (ReadVideo().empty())
                break;
        EKRStopVideoCapture(iId);
    });
    EXPECT_GE(CountIn(log, "R:"), 1) << log;
}

// A controller that reports version 0 gets the 856's image of 4299 bytes from
// the firmware directory (written in 4096 + 203 bytes), re-enumerates and is
// opened again; the camera then streams.
TEST_F(Usb2SyncTest, Firmware856VersionZeroIsReplacedAtOpen)
{
    TempFirmwareDir firmware;
    ASSERT_TRUE(firmware.WriteLoader());
    std::optional<sim::CameraProfile> profile = sim::ClassProfile("CCameraS856MM");
    ASSERT_TRUE(profile);
    profile->ucFirmwareVersion = 0;
    std::shared_ptr<sim::FX2Controller> fx2;
    for (const std::shared_ptr<sim::CameraExtension>& e : profile->vExtensions)
        if (auto f = std::dynamic_pointer_cast<sim::FX2Controller>(e))
            fx2 = f;
    ASSERT_TRUE(fx2);
    const std::vector<uint8_t> image = sim::MakeFX2Image(profile->usVendorId, profile->usProductId,
                                                         sim::kUsb2CurrentFirmware, usb2::kFirmware856MM.lImageBytes);
    ASSERT_EQ(image.size(), 4299u);
    ASSERT_TRUE(firmware.Write(usb2::kFirmware856MM.pszImageFile, image));

    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    std::vector<uint16_t> lengths;
    for (const sim::RequestRecord& r : pSim->Requests(REQ_EEPROM_RW))
        if (!r.IsIn())
            lengths.push_back(r.wLength);
    EXPECT_EQ(lengths, (std::vector<uint16_t>{4096, 203}));
    EXPECT_EQ(fx2->Eeprom(0, image.size()), image);
    EXPECT_EQ(fx2->Reenumerations(), 1);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// The 856 at the full width and 48 MHz: 520,188 us is 16383 rows; 520,189 us
// enters the long-exposure mode with the 24 MHz request. Its long exposure
// stops the clock for one 520 ms sleep, and a shorter exposure set meanwhile
// leaves the mode after the next frame.
TEST_F(Usb2SyncTest, Exposure856RowsLongModeAndItsCycle)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    SetControl(EKR_EXPOSURE, 520188);
    EXPECT_EQ(Reg(family856::kRegExposure), 16383u);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 520189);
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(pSim->Requests(sim::kReqSensorClk24).size(), 1u);
    EXPECT_TRUE(Written(family856::kRegExposure).empty());

    pSim->ClearLog();
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_EQ(log.find("Begin long exp"), std::string::npos) << "the 856 does not log the start";
    EXPECT_NE(log.find("Long exp:Get one Frame 520"), std::string::npos) << log;
    const sim::TimePoint stop = OnlyRequest(sim::kReqSensorClkStop);
    const std::vector<sim::RequestRecord> starts = pSim->Requests(sim::kReqSensorClkStart);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(Ms(stop, starts[1].tTime), 520);
    EXPECT_EQ(Written(family856::kRegExposure), std::vector<uint16_t>{family856::kLongExposureRows});
    EXPECT_EQ(Written(family856::kRegMode), (std::vector<uint16_t>{family856::kModeLong, family856::kModeLong}))
        << "at the stream's start and before the exposure";

    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Reg(family856::kRegMode), family856::kModeNormal);
    EXPECT_EQ(Reg(family856::kRegExposure), 315u) << "10 ms at 48 MHz in rows of the 1524-clock line";
}

// The 856 in long-exposure mode at 1 s: the host sleeps the exposure in one
// pause of 1000 ms with the sensor clock stopped. A stop or a close that
// comes once the pause has begun (its log line) ends it
// (ExpectAStopOrACloseCutsThePause), as the FPGA cameras' single pause.
TEST_F(Usb2SyncTest, LongExposure856StopOrCloseEndsTheSinglePause)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    ExpectAStopOrACloseCutsThePause({
        .pszBegins = "Long exp sleep:1000000us",
        .pszCut = "Long exp sleep ended early:",
        .llPauseUs = 1000000,
        .bVideo = false,
        .prepare =
            [&] {
                SetControl(EKR_EXPOSURE, 1000000);
                ASSERT_TRUE(Object()->bLongExpMode);
            },
        .begin = [&] { ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK); },
    });
}

// A frame with a bad head at a short exposure goes to the ring only during
// video (the reader skips it there); a single exposure leaves it out. Two bad
// heads and then a good frame: the exposure succeeds and its image is the
// third frame the camera sent (past the repaired head, byte for byte).
TEST_F(Usb2SyncTest, SingleExposureAfterTwoBadHeadsDeliversTheGoodFrame)
{
    for (const char* cls : {"CCameraS856MM", "CCameraS857MC"}) {
        SCOPED_TRACE(cls);
        FreshBus();
        ASSERT_GE(OpenClass(cls), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000);
        const uint16_t first = pSim->NextFrameCounter();
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        EXPECT_EQ(CountIn(log, "bad frame"), 2) << log;
        const std::vector<uint8_t> image = ReadExposure();
        ASSERT_EQ(image.size(), static_cast<size_t>(ImageBytes()));
        std::vector<uint8_t> good(image.size());
        for (size_t i = 0; i < good.size(); i++)
            good[i] = sim::PatternByte(static_cast<uint16_t>(first + 2), i);
        EXPECT_TRUE(std::equal(image.begin() + 8, image.end(), good.begin() + 8)) << "not the good frame";
    }
}

// In short-exposure video a frame is delivered once the next frame's head has
// come, waited for up to twice the application's wait plus 500 ms from when
// that wait begins, and without limit when the application waits without one.
// A reader that takes each frame as it arrives, with any wait, gives up no
// frame while frames come every few milliseconds: over 2.2 seconds of reads,
// which cross two whole seconds of the clock.
struct NextHeadCase {
    const char* pszClass;
    int iWaitMs;
};
const NextHeadCase kNextHeadCases[] = {
    {"CCameraS818MC", -1},  {"CCameraS818MC", 0},  {"CCameraS818MC", 100},
    {"CCameraS856MM", -1},  {"CCameraS856MM", 0},  {"CCameraS856MM", 100}, {"CCameraS856MM", 1000},
    {"CCameraS857MC", -1},  {"CCameraS857MC", 0},  {"CCameraS857MC", 100},
};

TEST_F(Usb2SyncTest, VideoReadersGiveUpNoFrameWaitingForTheNextHead)
{
    for (const NextHeadCase& c : CasesToDrive(kNextHeadCases)) {
        SCOPED_TRACE(std::string(c.pszClass) + " waiting " + std::to_string(c.iWaitMs) + " ms");
        FreshBus();
        ASSERT_GE(OpenClass(c.pszClass), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 10000);
        int frames = 0;
        std::vector<uint8_t> buf(static_cast<size_t>(ImageBytes()));
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            ASSERT_FALSE(ReadVideo().empty());
            // At least 2.2 s, and on until more than 10 frames have come (a
            // busy machine may send fewer in that time; 60 s only end a hang).
            const auto begun = std::chrono::steady_clock::now();
            for (;;) {
                const auto elapsed = std::chrono::steady_clock::now() - begun;
                if (elapsed >= std::chrono::seconds(60) || (elapsed >= std::chrono::milliseconds(2200) && frames > 10))
                    break;
                frames += EKRGetVideoData(iId, buf.data(), static_cast<long>(buf.size()), c.iWaitMs) == EKR_OK;
            }
            EKRStopVideoCapture(iId);
        });
        EXPECT_GT(frames, 10);
        EXPECT_EQ(CountIn(log, "*next buf head error*"), 0) << log;
    }
}

// A frame whose next head has not come is held for as long as the reader
// waits without limit: the camera falls silent with two frames unread, the
// first read delivers the first (the second's head is there), the second
// read waits with the second frame past whole seconds of the clock and
// delivers it once frames come again. Silent again, a read waiting without
// limit with a frame held returns it when another thread stops the video.
TEST_F(Usb2SyncTest, Video856HoldsAFrameForItsNextHeadUntilItComesOrTheVideoStops)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    auto counterOf = [](const std::vector<uint8_t>& image) {
        int counter = -1;
        EXPECT_TRUE(IsPatternFrame(image.data(), image.size(), &counter, 8));
        return counter;
    };
    auto silentWithTwoFrames = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the ring fills, the rest is dropped
        pSim->SetSilent(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the frame on its way arrives
    };

    silentWithTwoFrames();
    const std::vector<uint8_t> first = ReadVideo(-1);
    ASSERT_FALSE(first.empty());
    auto second = RunWithin(std::chrono::milliseconds(0), "the read holding a frame", [&] { return ReadVideo(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    pSim->SetSilent(false);
    AwaitWithin(second, std::chrono::seconds(20), "the read holding a frame");
    const std::vector<uint8_t> next = second.get();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(counterOf(next), (counterOf(first) + 1) % 256) << "the held frame was given up";

    silentWithTwoFrames();
    std::atomic<int> delivered{0};
    auto reader = RunWithin(std::chrono::milliseconds(0), "the reads waiting without limit", [&] {
        std::vector<uint8_t> buf(static_cast<size_t>(ImageBytes()));
        int code;
        while ((code = EKRGetVideoData(iId, buf.data(), static_cast<long>(buf.size()), -1)) == EKR_OK)
            delivered++;
        return code;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    AwaitWithin(reader, std::chrono::seconds(20), "the reads waiting without limit");
    EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
    EXPECT_EQ(delivered, 2) << "the first of the two frames, whose next head was there, and the second, held";
}

// A camera that stops answering while a read waits without limit: no frame
// comes, and its 16-bit register writes go unanswered, so that the capture
// thread resets the sensor over writes that time out. A close, or a stop,
// from another thread ends the read and returns, wherever the reader and the
// capture thread are at that moment (the rounds freeze the camera for
// different times, so the calls meet the capture thread between and inside
// its resets), with the camera silent for good.
TEST_F(Usb2SyncTest, Frozen856ReadWaitingWithoutLimitEndsAtACloseOrAStop)
{
    for (int round = 0; round < 16; round++) {
        const bool close = round % 2 == 0;
        const int frozenMs = 150 + 100 * (round / 2) + 37 * (round % 3);
        SCOPED_TRACE(std::string(close ? "close" : "stop") + " after " + std::to_string(frozenMs) + " ms frozen");
        FreshBus();
        const int id = OpenClass("CCameraS856MM");
        ASSERT_GE(id, 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 10000);
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        ASSERT_FALSE(ReadVideo().empty());
        auto reader = RunWithin(std::chrono::milliseconds(0), "the reads waiting without limit", [&] {
            std::vector<uint8_t> buf(static_cast<size_t>(ImageBytes()));
            int code;
            while ((code = EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1)) == EKR_OK) {
            }
            return code;
        });
        pSim->SetSilent(true);
        pSim->FailRequest(sim::kReqWriteReg16, sim::RequestFault::Timeout);
        std::this_thread::sleep_for(std::chrono::milliseconds(frozenMs));
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the read waits";
        // Hangs end the program: generous limits.
        if (close) {
            auto closing = RunWithin(std::chrono::seconds(20), "EKRCloseCamera", [&] { return EKRCloseCamera(id); });
            EXPECT_EQ(closing.get(), EKR_OK);
        } else {
            auto stopping =
                RunWithin(std::chrono::seconds(20), "EKRStopVideoCapture", [&] { return EKRStopVideoCapture(id); });
            EXPECT_EQ(stopping.get(), EKR_OK);
        }
        AwaitWithin(reader, std::chrono::seconds(20), "the reads waiting without limit");
        const int code = reader.get();
        if (close)
            EXPECT_TRUE(code == EKR_ERROR_NO_IMAGE || code == EKR_ERROR_NOT_OPEN) << code;
        else
            EXPECT_EQ(code, EKR_ERROR_NO_IMAGE);
        pSim->ClearRequestFaults();
        pSim->SetSilent(false);
    }
}

// The high-speed switch changes the 856's clock during video, and with it the
// frame time (the full frame: 33.5 ms at 48 MHz, 67.1 ms at 24 MHz). The
// capture thread takes the frame time anew on every pass, so each read waits
// for the frame at the new clock: the frames keep coming whole, without reads
// that time out (waited for the 48 MHz frame, every read would).
TEST_F(Usb2SyncTest, Video856ReadsFollowAHighSpeedChange)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    constexpr int kFrames = 10;
    const std::string log = WithLog([&] {
        SetControl(EKR_HIGH_SPEED_MODE, 0);
        for (int k = 0; k < kFrames; k++) {
            const std::vector<uint8_t> image = ReadVideo();
            ASSERT_EQ(image.size(), static_cast<size_t>(ImageBytes())) << "frame " << k << " after the change";
            // The frame's counter from byte 8 of the pattern (183 is 7's inverse mod 256).
            const uint16_t counter =
                static_cast<uint8_t>(static_cast<uint8_t>(image[8] - sim::PatternByte(0, 8)) * 183u);
            size_t bad = 0;
            for (size_t i = 8; i < image.size(); i++)
                bad += image[i] != sim::PatternByte(counter, i);
            EXPECT_EQ(bad, 0u) << "frame " << k << " is not whole";
        }
    });
    EXPECT_EQ(Object()->iCMOSClk, 24);
    // The settings saved when the video stops keep 48 MHz for the next tests.
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // A busy machine may hold up a frame now and then (the wait is the frame
    // time and 2 ms); a stale wait times out once for every frame.
    EXPECT_LT(CountIn(log, "transfer error:"), kFrames / 2) << log;
}

// The 856's return to 8 bits while capture runs: the output request, the
// sensor clock, then 200 ms before the restarted capture thread starts the
// sensor clock.
TEST_F(Usb2SyncTest, Output856BackTo8BitsDuringVideoSettlesBeforeTheRestart)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    SetControl(EKR_EXPOSURE, 1000);
    auto* skeleton = dynamic_cast<CSkeletonCamera<CCameraBase>*>(Object());
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    EXPECT_EQ(skeleton->SetOutput16Bits(false), 1);
    EXPECT_TRUE(Object()->IsCaptureRunning()) << "video again";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const std::vector<sim::RequestRecord> all = pSim->Requests();
    size_t at = 0;
    while (at < all.size() && all[at].bRequest != sim::kReqOutput8Bit)
        at++;
    ASSERT_LT(at + 1, all.size());
    EXPECT_EQ(all[at + 1].bRequest, sim::kReqSensorClk48) << "the clock after the output request";
    size_t start = at;
    while (start < all.size() && all[start].bRequest != sim::kReqSensorClkStart)
        start++;
    ASSERT_NE(start, all.size()) << "the restarted thread starts the sensor clock";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(all[start].tTime - all[at + 1].tTime).count(), 200);
}

// Gain codes of the 856 in 8- and 16-bit output (the 16-bit index capped at
// the last of its 50 codes, so gain 99 does not write more than gain 100),
// and the start position in even pixels behind the sensor's offsets.
TEST_F(Usb2SyncTest, Gain856AndStartPosition)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    struct Case {
        EKR_IMG_TYPE eType;
        long lGain;
        unsigned uCode;
    } cases[] = {{EKR_IMG_RAW8, 0, 10}, {EKR_IMG_RAW8, 99, 615}, {EKR_IMG_RAW8, 100, 615},
                 {EKR_IMG_RAW16, 0, 10}, {EKR_IMG_RAW16, 99, 605}, {EKR_IMG_RAW16, 100, 605}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eType) + " gain " + std::to_string(c.lGain));
        SetFormat(1280, 1024, 1, c.eType);
        SetControl(EKR_GAIN, c.lGain);
        EXPECT_EQ(Reg(family856::kRegGain), c.uCode);
    }
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 5, 7), EKR_OK);
    EXPECT_EQ(WritesTo({family856::kRegRowStart, family856::kRegColStart}),
              (std::vector<W>{{family856::kRegRowStart, 18}, {family856::kRegColStart, 24}}));
    SetFormat(1280, 1024, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 5, 7), EKR_OK);
    EXPECT_TRUE(WritesTo({family856::kRegRowStart, family856::kRegColStart}).empty());
}

// Automatic black level: the calibration re-armed by the gain runs until the
// frames' waits pass 800 ms (35 ms each at 33 ms and 48 MHz: the 24th frame),
// then the offsets the sensor found are frozen as max(ee, oo), max(eo, oe).
TEST_F(Usb2SyncTest, BlackLevel856FreezesOnThe24thFrame)
{
    ASSERT_GE(OpenClass("CCameraS856MM"), 0);
    SetControl(EKR_EXPOSURE, 33000);
    pSim->SetCameraReg(family856::kRegBlEE, 3);
    pSim->SetCameraReg(family856::kRegBlOO, 5);
    pSim->SetCameraReg(family856::kRegBlEO, 0xFFFE); // -2
    pSim->SetCameraReg(family856::kRegBlOE, 1);
    SetControl(EKR_GAIN, 40); // re-arms the calibration
    EXPECT_EQ(Reg(family856::kRegBlCtrl), family856::kBlAuto);
    pSim->ClearLog();
    const uint64_t sentBefore = pSim->FramesSent();
    uint64_t frozenAt = 0;
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int i = 0; i < 20000 && Reg(family856::kRegBlCtrl) != family856::kBlManual; i++)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        frozenAt = pSim->FramesSent() - sentBefore;
        EKRStopVideoCapture(iId);
    });
    ASSERT_EQ(Reg(family856::kRegBlCtrl), family856::kBlManual) << log;
    EXPECT_NE(log.find("Get BL EE:3 OO:5 EO -2 OE:1"), std::string::npos) << log;
    EXPECT_EQ(Reg(family856::kRegBlEE), 5u);
    EXPECT_EQ(Reg(family856::kRegBlOO), 5u);
    EXPECT_EQ(Reg(family856::kRegBlEO), 1u);
    EXPECT_EQ(Reg(family856::kRegBlOE), 1u);
    if (log.find("get len") == std::string::npos && log.find("transfer error") == std::string::npos) {
        EXPECT_GE(frozenAt, 24u);
        EXPECT_LE(frozenAt, 25u) << "the frame after the 24th may be in already";
    }
}

} // namespace
