// Family 822 (byte-register skeleton) through the public interface against
// its simulated cameras: the sensor writes of exposure, line and frame
// length, gain, window and white balance, the offset kept without a
// register, the exposure lines under the frame length's floor, the capture
// thread's waits and its device reset.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../camreg/OwnRegisterFixture.h"
#include "bytereg/ByteRegSensor.h"

namespace {

using Family822Test = ByteRegTest;

// The line switch above 999,999 us, the frame length and the exposure lines
// in the 1/16-line layout, written line length, frame length, exposure, each
// least significant byte first.
TEST_F(Family822Test, ExposureSetsLineFrameLengthAndSixteenthLines)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    const struct {
        long lUs;
        unsigned uLine, uVmax, uLines;
    } cases[] = {
        {0, 0x04D0, 1120, 0},           // 32 us: the frame length's floor, no lines
        {20000, 0x04D0, 1120, 726},     // shorter than the full frame's 30,279 us
        {100000, 0x04D0, 3652, 3648},
        {999999, 0x04D0, 36525, 36521},
        {1000000, 0x1B00, 6510, 6506},  // the long line
        {10000000, 0x1B00, 65104, 65100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lUs);
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, c.lUs);
        EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), c.uLine);
        EXPECT_EQ(Pair(SENSOR_REG_FRAME_LENGTH), c.uVmax);
        EXPECT_EQ(ExposureLines(), c.uLines);
        const std::vector<std::pair<uint16_t, uint16_t>> w = Writes();
        ASSERT_EQ(w.size(), 7u);
        const uint16_t order[] = {0x320D, 0x320C, 0x320F, 0x320E, 0x3E02, 0x3E01, 0x3E00};
        for (size_t k = 0; k < 7; k++)
            EXPECT_EQ(w[k].first, order[k]) << "write " << k;
    }
    EXPECT_EQ(Sensor(0x3E02), 0xC0u);
    EXPECT_EQ(Sensor(0x3E01), 0xE4u);
    EXPECT_EQ(Sensor(0x3E00), 0x0Fu);
    SetControl(EKR_EXPOSURE, 20000000);
    EXPECT_EQ(Control(EKR_EXPOSURE), 10000000) << "the longest exposure";
}

// A small window's frame is shorter than the frame length's floor: an
// exposure of at least its frame time holds the exposure's own lines, not the
// floor's.
TEST_F(Family822Test, ExposureLinesOfASmallWindowStayTheExposures)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    SetFormat(128, 100, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000); // frame time 3449 us
    EXPECT_EQ(Pair(SENSOR_REG_FRAME_LENGTH), 1120u);
    EXPECT_EQ(ExposureLines(), 361u) << "10 ms of 27.378 us lines, less 4";
}

// Analog gain up to 35 dB, digital gain above; writes 0x3E08, 0x3E09,
// 0x3E06, 0x3E07 in that order.
TEST_F(Family822Test, GainFillsAnalogThenDigitalStage)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    const GainCase cases[] = {
        {-5, 0, {0x03, 0x20, 0x00, 0x80}},  {60, 60, {0x03, 0x3F, 0x00, 0x80}},
        {100, 100, {0x07, 0x32, 0x00, 0x80}}, {349, 349, {0x3F, 0x3F, 0x00, 0x80}},
        {350, 350, {0x3F, 0x3F, 0x00, 0x80}}, {400, 400, {0x3F, 0x3F, 0x00, 0xE0}},
        {500, 500, {0x3F, 0x3F, 0x03, 0xB0}}, {700, 600, {0x3F, 0x3F, 0x0F, 0x8C}},
    };
    ExpectGainWrites(cases);
}

// The sensor window's width is rounded up to 16, the FPGA's is the region's;
// the offsets: x from the sensor's right edge, y + 2, even starts.
TEST_F(Family822Test, WindowWidthRoundsUpAndOffsetsCountFromTheRightEdge)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    SetFormat(1000, 500, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Pair(SENSOR_REG_WIN_WIDTH), 1008u);
    EXPECT_EQ(Pair(SENSOR_REG_WIN_HEIGHT), 500u);
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 1000u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 500u);
    ASSERT_EQ(EKRSetStartPos(iId, 101, 33), EKR_OK);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 32);
    EXPECT_EQ(Pair(SENSOR_REG_X_OFFSET), 1920u - 1000 - 100);
    EXPECT_EQ(Pair(SENSOR_REG_Y_OFFSET), 34u);
    ASSERT_EQ(EKRSetStartPos(iId, 5000, 5000), EKR_OK);
    EXPECT_EQ(Pair(SENSOR_REG_X_OFFSET), 0u) << "pulled back to the sensor's edge";
    EXPECT_EQ(Pair(SENSOR_REG_Y_OFFSET), 1080u - 500 + 2);

    EXPECT_NE(EKRSetROIFormat(iId, 640, 480, 3, EKR_IMG_RAW8), EKR_OK) << "bin 3";
    EXPECT_NE(EKRSetROIFormat(iId, 1916, 1080, 1, EKR_IMG_RAW8), EKR_OK) << "width not in eights";
    EXPECT_NE(EKRSetROIFormat(iId, 640, 481, 1, EKR_IMG_RAW8), EKR_OK) << "odd height";
    SetFormat(960, 540, 2, EKR_IMG_RAW16);
    EXPECT_EQ(Pair(SENSOR_REG_WIN_WIDTH), 1920u);
    EXPECT_EQ(Pair(SENSOR_REG_WIN_HEIGHT), 1080u);
}

// The offset has no register on this sensor: a set writes no register and
// answers the general failure, and the control keeps its value.
TEST_F(Family822Test, OffsetReachesNoRegisterAndIsNotTaken)
{
    for (const char* cls : {"CCameraS822MM", "CCameraS822MC"}) {
        SCOPED_TRACE(cls);
        ASSERT_GE(OpenEdition(cls), 0);
        const long lBefore = Control(EKR_OFFSET);
        ASSERT_NE(lBefore, 30);
        pSim->ClearLog();
        EXPECT_EQ(EKRSetControlValue(iId, EKR_OFFSET, 30, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(EKR_OFFSET), lBefore);
        EXPECT_TRUE(pSim->Requests(sim::kReqWriteReg8).empty());
        EXPECT_TRUE(pSim->Requests(sim::kReqWriteReg16).empty());
        EXPECT_TRUE(pSim->Requests(sim::kReqWriteFpga).empty());
    }
}

// White balance through the FPGA's channel gains on the colour edition.
TEST_F(Family822Test, ColourDefaultsSetTheFpgaChannelGains)
{
    ASSERT_GE(OpenEdition("CCameraS822MC"), 0);
    EXPECT_EQ(Fpga(kFpgaGain), 176u);
    EXPECT_EQ(Fpga(kFpgaGain + 1), 128u);
    EXPECT_EQ(Fpga(kFpgaGain + 2), 128u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 148u);
    SetControl(EKR_WB_R, 0);
    SetControl(EKR_WB_B, 150);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_EQ(Fpga(kFpgaGain), 2u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);
}

// The capture thread waits one frame period of frame time + 22,102 us: a full
// frame at 100 ms waits 1100 ms for its first transfer; the sixth empty read
// resets the device once.
TEST_F(Family822Test, CaptureWaitsFollowTheFramePeriodAndSixEmptyReadsReset)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    SetControl(EKR_EXPOSURE, 100000);
    const Silence s = VideoThroughASilence();
    const std::string& log = s.strLog;
    EXPECT_TRUE(s.bResumed) << "frames after the reset";
    EXPECT_EQ(pSim->Resets(), s.iResetsBefore + 1);
    EXPECT_NE(log.find("get len:0x0 drop:1  frametime:52381us waittime:1100ms"), std::string::npos) << log;
    const size_t reset = log.find("no frame more than 5, reset!");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_NE(log.rfind("nothing get count:6", reset), std::string::npos);
}

// With automatic bandwidth, three bad reads within 5 s in the run's first
// 20 s lower the bandwidth by 4.
TEST_F(Family822Test, BadReadsEarlyInTheRunLowerTheBandwidth)
{
    ASSERT_GE(OpenEdition("CCameraS822MM"), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_BANDWIDTH, 100, true);
    const long before = Control(EKR_BANDWIDTH);
    for (int i = 0; i < 3; i++)
        pSim->InjectFrameFault({sim::FrameFault::Short, 1024});
    const std::string log = VideoWithLog([&] { return Control(EKR_BANDWIDTH) < before; });
    EXPECT_EQ(Control(EKR_BANDWIDTH), before - 4) << log;
    EXPECT_EQ(Count(log, "BAD delta time:"), 1) << log;
    EXPECT_NE(log.find("time from start:"), std::string::npos) << log;
}

} // namespace
