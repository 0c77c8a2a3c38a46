// Family 815 (byte-register skeleton, FPGA-timed frames) through the public
// interface against its simulated camera: the line switch at 199,999 us with
// the FPGA's line and frame length, the long-exposure mode above 1 s, the
// exposure lines under the frame length's floor, gain, offset, window
// offsets, the bandwidth gap, the high-speed mode's table, and the capture
// thread's doubled first wait and its sleep on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "../camreg/OwnRegisterFixture.h"
#include "bytereg/ByteRegSensor.h"

namespace {

constexpr const char* k815Class = "CCameraS815MC_Pro";

class Family815Test : public ByteRegTest {
protected:
    void SetUp() override
    {
        ByteRegTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_GE(OpenEdition(k815Class), 0);
        }
    }
    // Video until the stream has run for msAfterOpen, then act(); then video
    // for msAfterAct more; the log.
    template <class Act>
    std::string VideoActing(int msAfterOpen, Act act, int msAfterAct)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point opened{}, acted{};
        return VideoWithLog([&] {
            const Clock::time_point now = Clock::now();
            if (opened == Clock::time_point{}) {
                if (pSim->StreamOpen())
                    opened = now;
                return false;
            }
            if (acted == Clock::time_point{}) {
                if (now - opened >= std::chrono::milliseconds(msAfterOpen)) {
                    act();
                    acted = now;
                }
                return false;
            }
            return now - acted >= std::chrono::milliseconds(msAfterAct);
        });
    }
};

// Short line up to 199,999 us, long line above (the FPGA's line length
// first, then the sensor's); the FPGA's frame length from the mode's floor to
// 0xFFFFFF; the exposure lines the frame length less 4 up to a frame length
// of 65539 lines (106.4646 us lines), 0xFFFB for longer frames. The sensor's
// frame length is not written.
TEST_F(Family815Test, ExposureSetsFpgaLineAndFrameLengthAndSixteenthLines)
{
    const struct {
        long lUs;
        unsigned uLine, uFpgaHmax, uVmax, uLines;
    } cases[] = {
        {10000, 0x0490, 212, 1581, 843},          // the frame length's floor
        {199999, 0x0490, 212, 16951, 16947},
        {200000, 0x292C, 2120, 1878, 1874},       // the long line
        {1000000, 0x292C, 2120, 9392, 9388},
        {6977267, 0x292C, 2120, 65536, 65532},
        {6977586, 0x292C, 2120, 65539, 65535},
        {6977693, 0x292C, 2120, 65540, 0xFFFB},   // the exposure lines' cap
        {60000000, 0x292C, 2120, 563567, 0xFFFB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lUs);
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, c.lUs);
        EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), c.uLine);
        EXPECT_EQ(Fpga(sim::kFpgaHmax, 2), c.uFpgaHmax);
        EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), c.uVmax);
        EXPECT_EQ(ExposureLines(), c.uLines);
        EXPECT_EQ(WrittenRegisters(), (std::vector<uint16_t>{0x320D, 0x320C, 0x3E02, 0x3E01, 0x3E00}));
    }
    EXPECT_EQ(Sensor(0x3E02), 0xB0u);
    EXPECT_EQ(Sensor(0x3E01), 0xFFu);
    EXPECT_EQ(Sensor(0x3E00), 0x0Fu);
}

// Above 1 s the long-exposure mode: entered once, kept, and left with the
// exposure written between standby and streaming.
TEST_F(Family815Test, LongExposureModeIsEnteredKeptAndLeft)
{
    std::vector<uint16_t> leaving;
    const std::string log = WithLog([&] {
        SetControl(EKR_EXPOSURE, 1000000);
        SetControl(EKR_EXPOSURE, 1000001);
        SetControl(EKR_EXPOSURE, 3000000);
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, 10000);
        leaving = WrittenRegisters();
    });
    EXPECT_TRUE(InOrder(log, {"-----Already normal exp mode", "-----Enter long exp mode", "-----Normal long exp mode",
                              "-----Exit long exp mode"}))
        << log;
    EXPECT_EQ(leaving, (std::vector<uint16_t>{0x320D, 0x320C, SENSOR_REG_STREAM, 0x3E02, 0x3E01, 0x3E00,
                                              SENSOR_REG_STREAM}));
    EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 1581u);
}

// A small window's frame is shorter than the frame length's floor (1581
// lines): an exposure of at least its frame time holds the exposure's own
// lines, not the floor's.
TEST_F(Family815Test, ExposureLinesOfASmallWindowStayTheExposures)
{
    SetFormat(128, 100, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000); // frame time 1486 us
    EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 1581u);
    EXPECT_EQ(ExposureLines(), 843u) << "10 ms of 11.798 us lines, less 4";
}

// Analog gain up to 43.6 dB (fine codes from 0x40), digital gain above with
// the analog stage at 0x3F / 0x7F.
TEST_F(Family815Test, GainFillsAnalogThenDigitalStage)
{
    const GainCase cases[] = {
        {0, 0, {0x03, 0x40, 0x00, 0x80}},     {100, 100, {0x07, 0x65, 0x00, 0x80}},
        {196, 196, {0x23, 0x40, 0x00, 0x80}}, {300, 300, {0x27, 0x6A, 0x00, 0x80}},
        {316, 316, {0x2F, 0x40, 0x00, 0x80}}, {436, 436, {0x3F, 0x7F, 0x00, 0x80}},
        {500, 500, {0x3F, 0x7F, 0x01, 0x84}}, {600, 600, {0x3F, 0x7F, 0x03, 0xD0}},
        {700, 600, {0x3F, 0x7F, 0x03, 0xD0}},
    };
    ExpectGainWrites(cases);
}

// The offset goes to the black level, low byte first; the window offsets are
// counted from the sensor's right edge, + 3 and + 5.
TEST_F(Family815Test, OffsetWritesTheBlackLevelAndWindowOffsetsAreShifted)
{
    pSim->ClearLog();
    SetControl(EKR_OFFSET, 300);
    EXPECT_EQ(Writes(), (std::vector<std::pair<uint16_t, uint16_t>>{{0x3908, 0x2C}, {0x3907, 0x01}}));
    EXPECT_EQ(Control(EKR_OFFSET), 300);
    SetFormat(1920, 1200, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Pair(SENSOR_REG_X_OFFSET), 3u);
    EXPECT_EQ(Pair(SENSOR_REG_Y_OFFSET), 5u);
    SetFormat(1000, 500, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Pair(SENSOR_REG_WIN_WIDTH), 1008u);
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 1000u);
}

// With the DDR buffer on a USB 3 host the FPGA's bandwidth gap follows the
// percent: 100 % gives 5 (98.08 % of the link), 40 % gives 398.
TEST_F(Family815Test, BandwidthSetsTheFpgaGap)
{
    const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 100); });
    EXPECT_EQ(Fpga(kFpgaBandwidth, 2), 5u);
    EXPECT_NE(log.find("fPercent:98.08, usbBandWidthREG:5"), std::string::npos) << log;
    SetControl(EKR_BANDWIDTH, 40);
    EXPECT_EQ(Fpga(kFpgaBandwidth, 2), 398u);
    EXPECT_EQ(Fpga(sim::kFpgaHmax, 2), 212u) << "the short line at 10 ms";
}

// With 16-bit output the high-speed mode is only stored; with 8-bit output
// it loads the high-speed table and its timing and restarts a running video.
TEST_F(Family815Test, HighSpeedReloadsTheSensorOnlyWithEightBitOutput)
{
    SetFormat(320, 240, 1, EKR_IMG_RAW16);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
    EXPECT_TRUE(Writes().empty()) << "only stored";
    SetControl(EKR_HIGH_SPEED_MODE, 0);

    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    const std::vector<std::pair<uint16_t, uint16_t>> w = Writes();
    ASSERT_FALSE(w.empty());
    const auto reset = std::find(w.begin(), w.end(), std::pair<uint16_t, uint16_t>{0x0103, 0x01});
    EXPECT_NE(reset, w.end()) << "the table from its soft reset";
    EXPECT_NE(std::find(reset, w.end(), std::pair<uint16_t, uint16_t>{0x3630, 0xD0}), w.end())
        << "the high-speed table";
    EXPECT_EQ(Fpga(sim::kFpgaHmax, 2), 130u) << "the high-speed short line";
    EXPECT_FALSE(ReadVideo().empty()) << "video restarted";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);

    SetFormat(1920, 1200, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 1280u);
    EXPECT_EQ(ExposureLines(), 149u) << "1 ms of 6.506 us lines, less 4";
}

// A high-speed switch whose reload fails the DDR test fails and leaves the
// video stopped.
TEST_F(Family815Test, HighSpeedSwitchThatFailsTheDdrTestDoesNotRestart)
{
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
    pSim->ClearRequestFaults();
    EXPECT_FALSE(pSim->StreamOpen()) << "capture restarted without the frame buffer";
    EKRStopVideoCapture(iId);
}

// The first wait of a read is twice the rule's (the log names the rule's): a
// full frame at 100 ms waits 2200 ms.
TEST_F(Family815Test, FirstWaitIsTwiceTheRules)
{
    SetControl(EKR_EXPOSURE, 100000);
    pSim->SetSilent(true);
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(log.find("get len:0x0 drop:1  frametime:36566us waittime:1100ms"), std::string::npos) << log;
    EXPECT_GE(waited, std::chrono::milliseconds(2200));
}

// A long exposure: the host sleeps (1,000,001 us: the exposure in whole ms),
// then the frame is read.
TEST_F(Family815Test, LongExposureSleepsOnTheHostThenReads)
{
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000001);
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_TRUE(InOrder(log, {"Begin long exp 1000", "wait:1000", "Long exp:Get one Frame 1000", "snap: EXP_SUCCESS"}))
        << log;
    EXPECT_EQ(log.find("kzr long break"), std::string::npos) << log;
}

// Longer exposures sleep the exposure less 1 s in 500 ms steps, which a new
// exposure or a stop ends.
TEST_F(Family815Test, ANewExposureOrAStopEndsTheHostSleep)
{
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 3000000);
    const std::string changed = VideoActing(300, [&] { SetControl(EKR_EXPOSURE, 2500000); }, 1000);
    EXPECT_TRUE(InOrder(changed, {"Begin long exp 3000", "wait:1000", "kzr long break exp"})) << changed;

    SetControl(EKR_EXPOSURE, 3000000);
    const std::string stopped = VideoActing(300, [] {}, 0);
    EXPECT_TRUE(InOrder(stopped, {"Begin long exp 3000", "kzr long break "})) << stopped;
}

} // namespace
