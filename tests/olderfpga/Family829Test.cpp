// Family 829 through the public interface against its simulated camera:
// properties and caps, the FPGA's control register written whole from the
// camera's copy, the window in the FPGA, line length, frame time, frame
// length and shutter row of 843's sensor over the fixed frame, the long-
// exposure bits, gain code with digital steps and ADC trims, white balance,
// the ADC mode with the read-out, and the long exposure ended early (its
// capture in every format: the end-to-end row).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "OlderFpgaFixture.h"

namespace family829_test_file {

namespace {

constexpr const char* k829 = "CCameraS829MC";
constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaHblk = 0x02;
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaSensorIf = 0x0B;
constexpr uint16_t kSensorAdc = 0x05;
constexpr uint16_t kSensorGain = 0x09;
constexpr uint16_t kSensorShr = 0x0B;
constexpr uint16_t kSensorDigital = 0x11;
constexpr uint16_t kSensorTrim1 = 0x352;
constexpr uint16_t kSensorTrim2 = 0x356;
constexpr uint16_t kSensorEndedEarly = 0x02;

using Clock = std::chrono::steady_clock;

TEST_F(OlderFpgaTest, Family829PropertiesAndStartUp)
{
    ASSERT_GE(OpenEdition(k829), 0);
    _EKR_CAMERA_INFO info{};
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_EQ(std::string(info.szName), "KPL EKR829MC");
    EXPECT_EQ(info.iMaxWidth, 4072);
    EXPECT_EQ(info.iMaxHeight, 3040);
    EXPECT_DOUBLE_EQ(info.dPixelUm, 1.85);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(info.aiBins[i], i + 1);
    ExpectRanges(iId, {{EKR_GAIN, 0, 450, 200, true},
                       {EKR_OFFSET, 0, 80, 8, false},
                       {EKR_WB_R, 1, 99, 52, true},
                       {EKR_WB_B, 1, 99, 95, true},
                       {EKR_EXPOSURE, 32, 2000000000, 10000, true}});
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100) << "automatic bandwidth starts at 100 % on a USB 3 host";
    EXPECT_FALSE(Has(ControlNames(iId), "HardwareBin"));
    // The FPGA's control register from the reset: stopped at 0x30, then
    // whole bytes of the copy, whose run bit was set without a write.
    const std::vector<unsigned> ctrl = Written(sim::kReqWriteFpga, kFpgaCtrl);
    ASSERT_GE(ctrl.size(), 3u);
    EXPECT_EQ(ctrl[0], 0x00u);
    EXPECT_EQ(ctrl[1], 0x30u);
    EXPECT_EQ(ctrl.back(), 0x31u) << "stopped, run bit set, until capture starts";
    EXPECT_EQ(Sensor(0x00), 0u) << "the sensor operating, as the start-up table leaves it";
}

// A window of 1920 x 1080 at 100 % runs at the shortest 12-bit line, 180
// clocks (9 us): frame 27738 us; 10,000 us is shutter row 1974 in the 3083
// lines, written under the FPGA's hold; beyond the frame the frame stretches
// from row 8. Full frame: 211 clocks at 100 %, 263 at 80 %.
TEST_F(OlderFpgaTest, Family829LineFrameAndShutterRow)
{
    ASSERT_GE(OpenEdition(k829), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 180u);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Object()->iFrameTimeUs, 27738);
    EXPECT_EQ(Sensor16(kSensorShr), 1974u);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 3083u);
    const std::vector<std::string> log = WriteLog();
    const int hold = IndexOf(log, "F1=1");
    ASSERT_GE(hold, 0);
    EXPECT_EQ(log[hold + 1], "F10=B");
    EXPECT_EQ(log[hold + 2], "F11=C");
    EXPECT_EQ(log[hold + 3], "F12=0");
    EXPECT_EQ(log[hold + 4], "F1=0");
    SetControl(EKR_EXPOSURE, 100000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 100000u / 9 + 8);
    EXPECT_EQ(Sensor16(kSensorShr), 8u);

    SetFormat(4072, 3040, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 211u);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 263u);
}

// From 1,000,000 us the copy's bits 7..6 (trigger and wait mode) are set and
// written whole; 999,999 us clears them; the stop bit stays as it was.
TEST_F(OlderFpgaTest, Family829LongExposureBits)
{
    ASSERT_GE(OpenEdition(k829), 0);
    pSim->ClearLog();
    const std::string entered = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_NE(entered.find("-----Enter long exp mode"), std::string::npos) << entered;
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0xF1});
    pSim->ClearLog();
    const std::string left = WithLog([&] { SetControl(EKR_EXPOSURE, 999999); });
    EXPECT_NE(left.find("-----Exit long exp mode"), std::string::npos) << left;
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0x31});
}

// 843's gain law with the ADC trims: 60 / 59 in the 12-bit read-out, by the
// code in the high-speed 8-bit one (analog 15.1 dB, code 1687, takes the
// range below it).
TEST_F(OlderFpgaTest, Family829GainCodeStepsAndTrims)
{
    ASSERT_GE(OpenEdition(k829), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const struct {
        bool bHighSpeed;
        int iGain;
        unsigned uCode, uSteps, uTrim1, uTrim2;
    } cases[] = {
        {false, 300, 0x77E, 1, 60, 59}, {false, 450, 0x7A4, 3, 60, 59}, {true, 300, 0x77E, 1, 47, 46},
        {true, 151, 1687, 0, 39, 38},   {true, 0, 0, 0, 30, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iGain << (c.bHighSpeed ? " high speed" : ""));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Sensor16(kSensorGain), c.uCode);
        EXPECT_EQ(Sensor(kSensorDigital), c.uSteps);
        EXPECT_EQ(Sensor16(kSensorTrim1), c.uTrim1);
        EXPECT_EQ(Sensor16(kSensorTrim2), c.uTrim2);
    }
    // A switch of read-out brings the trims of the new mode.
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    EXPECT_EQ(Sensor16(kSensorTrim1), 60u);
}

// White balance clamped to 1..99 into the red and blue channel gains.
TEST_F(OlderFpgaTest, Family829WhiteBalance)
{
    ASSERT_GE(OpenEdition(k829), 0);
    SetControl(EKR_WB_R, 0);
    SetControl(EKR_WB_B, 150);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_EQ(Fpga(0x0C), 2u);
    EXPECT_EQ(Fpga(0x0F), 253u);
}

// RAW8 in high speed runs the 10-bit ADC at 150 clocks; RAW16 the 12-bit one
// at 180; back to RAW8 the 10-bit one again.
TEST_F(OlderFpgaTest, Family829AdcModeFollowsTheReadout)
{
    ASSERT_GE(OpenEdition(k829), 0);
    SetControl(EKR_BANDWIDTH, 100);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kSensorAdc), 0x01u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 150u);
    EXPECT_EQ(Fpga(0x0A), 0x00u);
    SetFormat(640, 480, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Sensor(kSensorAdc), 0x07u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 180u);
    EXPECT_EQ(Fpga(0x0A), 0x11u);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kSensorAdc), 0x01u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 150u);
}

// The window's start is the FPGA's blanking (start + 96, start + 22), aligned
// and clamped into the sensor; during video a start change pulses the stop bit.
TEST_F(OlderFpgaTest, Family829WindowStartInTheFpga)
{
    ASSERT_GE(OpenEdition(k829), 0);
    ASSERT_EQ(EKRSetStartPos(iId, 3, 5), EKR_OK);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 96u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 22u);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 103, 51), EKR_OK);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 100u + 96);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 50u + 22);

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 200, 100), EKR_OK);
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), (std::vector<unsigned>{0x31, 0x21}));
    ASSERT_FALSE(ReadVideo().empty()) << "video goes on with the new window";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// A long exposure whose polled wait a new exposure ends tells the sensor
// (0x02 = 1) before the trigger signal falls; one that runs its course
// does not. Each logs the wait for its frame.
TEST_F(OlderFpgaTest, Family829LongExposureEndedEarly)
{
    ASSERT_GE(OpenEdition(k829), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1001000);
    pSim->ClearLog();
    std::string debugLog;
    ASSERT_EQ(ExposeWithLog(debugLog), EKR_EXP_SUCCESS);
    EXPECT_TRUE(InOrder(debugLog, {"Begin long exp 1001\n", "wait:1000\n", "Long exp:Get one Frame 1001\n"}))
        << debugLog;
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_TRUE(Written(sim::kReqWriteReg8, kSensorEndedEarly).empty());

    SetControl(EKR_EXPOSURE, 20000000);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    const auto end = Clock::now() + std::chrono::seconds(30); // only against a hang
    while (Written(sim::kReqWriteFpga, kFpgaSensorIf).empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetControl(EKR_EXPOSURE, 2000000);
    ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    const std::vector<std::string> log = WriteLog();
    const int early = IndexOf(log, "S2=1");
    ASSERT_GE(early, 0);
    EXPECT_GT(IndexOf(log, "FB=0", early), early) << "before the trigger signal falls";
}

} // namespace

} // namespace family829_test_file
