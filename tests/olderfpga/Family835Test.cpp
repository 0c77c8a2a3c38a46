// Family 835 through the public interface against its simulated camera:
// each product ID opens the class, properties and caps, the FPGA written
// without hold (its register 0x01 is the output format) and its control
// register 0 once, the sensor's line length, frame length and start line
// under its hold, the clock switch at 500 ms, the 4 s limit, gain, white
// balance, the output register, and a bandwidth change that keeps the
// exposure (its capture in every format: the end-to-end row).
#include <cmath>
#include <string>
#include <vector>

#include "OlderFpgaFixture.h"
#include "SimProfiles.h"

namespace family835_test_file {

namespace {

constexpr const char* k835 = "CCameraS835MC";
constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaOutput = 0x01;
constexpr uint8_t kFpgaFormat = 0x0A;
constexpr uint16_t kSensorHold = 0x3001;
constexpr uint16_t kSensorSpeed = 0x3009;
constexpr uint16_t kSensorGain = 0x3014;
constexpr uint16_t kSensorVmax = 0x3018;
constexpr uint16_t kSensorHmax = 0x301B;
constexpr uint16_t kSensorShs1 = 0x3020;

TEST_F(OlderFpgaTest, Family835EachProductIdOpensTheClass)
{
    for (uint16_t pid : {0x7111, 0x7112, 0x7113}) {
        SCOPED_TRACE(pid);
        FreshBus();
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(k835);
        ASSERT_TRUE(profile);
        profile->usProductId = pid;
        sim::Camera* cam = Plug(*profile);
        ASSERT_NE(cam, nullptr);
        ASSERT_GE(OpenPlugged(cam), 0);
        _EKR_CAMERA_INFO info{};
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(std::string(info.szName), "KPL EKR835MC");
        EXPECT_EQ(info.iMaxWidth, 1944);
        EXPECT_EQ(info.iMaxHeight, 1224);
        EXPECT_EQ(info.iBayerPattern, EKR_BAYER_GBRG);
        EXPECT_EQ(info.aiBins[1], 2);
        EXPECT_EQ(info.aiBins[2], 0);
    }
    ExpectRanges(iId, {{EKR_GAIN, 0, 480, 200, true},
                       {EKR_OFFSET, 0, 240, 1, false},
                       {EKR_EXPOSURE, 32, 4000000, 10000, true}});
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
    EXPECT_FALSE(Has(ControlNames(iId), "HardwareBin"));
}

// The FPGA's control register is written 0 once, by start-up, and never
// again, not by capture either; register 0x01 only ever takes output
// formats (1 at start-up), never a hold's 1-then-0 around other writes.
TEST_F(OlderFpgaTest, Family835FpgaWithoutHoldAndControlWrittenOnce)
{
    ASSERT_GE(OpenEdition(k835), 0);
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0x00});
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    SetControl(EKR_WB_R, 60);
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0x00});
    for (unsigned v : Written(sim::kReqWriteFpga, kFpgaOutput))
        EXPECT_TRUE(v == 1 || v == 0 || v == 5) << v;
    EXPECT_EQ(Fpga(kFpgaOutput), 1u) << "8-bit output";
    EXPECT_EQ(Fpga(kFpgaFormat), 0u);
}

// 74,250 kHz, the shortest line 2200 (14.81 us) at full height: 10,000 us is
// 674 lines, frame length 1245, start line 571, inside the sensor's hold.
// From 500,000 us the slowest clock and its line; 499,999 us the mode's
// clock again (148,500 kHz in high-speed 8-bit), with the highest frame rate
// anew; 10 s is stored as 4 s.
TEST_F(OlderFpgaTest, Family835SensorTimingAndClocks)
{
    ASSERT_GE(OpenEdition(k835), 0);
    SetFormat(1944, 1224, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Object()->iCMOSClk, 74250);
    EXPECT_EQ(Sensor(kSensorSpeed), 1u);
    EXPECT_EQ(Sensor16(kSensorHmax), 2200u);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Sensor24(kSensorVmax), 1245u);
    EXPECT_EQ(Sensor24(kSensorShs1), 571u);
    EXPECT_EQ(WriteLog(), (std::vector<std::string>{"S3001=1", "S3018=DD", "S3019=4", "S301A=0", "S3020=3B",
                                                    "S3021=2", "S3022=0", "S3001=0"}));

    const struct {
        bool bHighSpeed;
        long lExposure;
        const char* pszLog;
        int iClock;
        unsigned uSpeed, uLine;
    } cases[] = {
        {false, 500000, "exp > 500ms Set slowest speed", 37125, 2, 4400},
        {false, 499999, "exp < 500ms recover speed", 74250, 1, 2200},
        {true, 500000, "exp > 500ms Set slowest speed", 37125, 2, 4400},
        {true, 499999, "exp < 500ms recover speed", 148500, 0, 1380},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lExposure << (c.bHighSpeed ? " high speed" : ""));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, c.lExposure); });
        EXPECT_NE(log.find(c.pszLog), std::string::npos) << log;
        EXPECT_EQ(Object()->iCMOSClk, c.iClock);
        EXPECT_EQ(Sensor(kSensorSpeed), c.uSpeed);
        EXPECT_EQ(Sensor16(kSensorHmax), c.uLine);
    }

    // From 500 ms on the highest frame rate keeps its value through a region
    // change; the switch back to the mode's clock computes it for the region
    // as it is: clock x 1000 x (148500 / clock) / ((rows + 21) x line).
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    SetControl(EKR_EXPOSURE, 500000);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 100000);
    EXPECT_EQ(Object()->iCMOSClk, 74250);
    const double fps = 74250.0 * 1000 * 2 / ((480 + 21) * static_cast<double>(Sensor16(kSensorHmax)));
    EXPECT_NEAR(Object()->fMaxFPS, fps, fps / 1000);
    EXPECT_NEAR(Object()->fMaxDataRate, fps * 640 * 480 / 1000000, fps * 640 * 480 / 1e9);

    SetControl(EKR_EXPOSURE, 10000000);
    EXPECT_EQ(Control(EKR_EXPOSURE), 4000000);
}

// Gain 500 stored and written as 480 in two registers under the hold; white
// balance (0, 100) as 2 into the red gain 0x0E and 253 into the blue 0x0D.
TEST_F(OlderFpgaTest, Family835GainAndWhiteBalance)
{
    ASSERT_GE(OpenEdition(k835), 0);
    pSim->ClearLog();
    SetControl(EKR_GAIN, 500);
    EXPECT_EQ(Control(EKR_GAIN), 480);
    EXPECT_EQ(WriteLog(), (std::vector<std::string>{"S3001=1", "S3014=E0", "S3015=1", "S3001=0"}));
    pSim->ClearLog();
    SetControl(EKR_WB_R, 0);
    SetControl(EKR_WB_B, 100);
    EXPECT_EQ(Fpga(0x0E), 2u);
    EXPECT_EQ(Fpga(0x0D), 253u);
    for (const std::string& w : WriteLog())
        EXPECT_NE(w.rfind("F1=", 0), 0u) << "no hold: " << w;
}

// RAW16: the output register 5 and format 1; RAW8 in high speed: the 10-bit
// read-out with output and format 0.
TEST_F(OlderFpgaTest, Family835OutputRegister)
{
    ASSERT_GE(OpenEdition(k835), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Fpga(kFpgaOutput), 5u);
    EXPECT_EQ(Fpga(kFpgaFormat), 1u);
    EXPECT_EQ(Sensor(0x3044), 0x61u);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Fpga(kFpgaOutput), 0u);
    EXPECT_EQ(Fpga(kFpgaFormat), 0u);
    EXPECT_EQ(Sensor(0x3044), 0x60u);
    EXPECT_EQ(Sensor(0x3005), 0u);
}

// A bandwidth change, through the control or the capture thread's lowering,
// changes the line length and re-applies the exposure: frame length and
// start line follow, so that the exposure stays 10,000 us within one line.
TEST_F(OlderFpgaTest, Family835BandwidthChangeKeepsTheExposure)
{
    ASSERT_GE(OpenEdition(k835), 0);
    SetFormat(1944, 1224, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 80);
    SetControl(EKR_EXPOSURE, 10000);
    const unsigned before = Sensor24(kSensorShs1);
    EXPECT_EQ(Sensor16(kSensorHmax), 2761u);
    SetControl(EKR_BANDWIDTH, 40);
    EXPECT_EQ(Sensor16(kSensorHmax), 5522u);
    EXPECT_NE(Sensor24(kSensorShs1), before);
    // The exposure's lines at the new line (2761 clocks at 74.25 MHz).
    const double lineUs = 5522 / 2 * 1000.0 / 74250;
    const double exposedUs = (Sensor24(kSensorVmax) - Sensor24(kSensorShs1)) * lineUs;
    EXPECT_LE(exposedUs, 10000.0);
    EXPECT_GT(exposedUs, 10000.0 - 2 * lineUs);
}

} // namespace

} // namespace family835_test_file
