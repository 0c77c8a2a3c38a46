// Families 828 and 852 on the small-resolution protocol, through the public
// interface against their simulated cameras: what the editions report, the
// line and exposure registers (the short frame of 2R + 38 in video and single
// exposures alike, the long-exposure mode's frame of the frame time + 10 ms),
// the one conversion gain, the region rule with bin-2 sizes stored as asked,
// the refused high-speed switch, the long-exposure sequence's counted 200 ms
// polls with the line-sync stop after the fourth, 852's trigger thread, and
// the mends: the FPGA's trigger mode kept when a trigger camera mode leaves
// the long-exposure mode, video recovering from a stalled endpoint.
#include <string>
#include <thread>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family828_test {

// Sensor registers.
constexpr uint16_t kWindowWidth = 0x3124;
constexpr uint16_t kWindowHeight = 0x3126;
constexpr uint16_t kSSH1 = 0x3240; // 24 bits
constexpr uint16_t kConversionGain = 0x3510;
constexpr uint16_t kGainCode = 0x3514; // 16 bits
constexpr uint16_t kBlackLevel = 0x35C0; // 16 bits
constexpr uint16_t kLongExposure = 0x3598;

// FPGA registers and bits.
constexpr uint8_t kFpgaWaitMode = 0x40; // bits of sim::kFpgaCtrl
constexpr uint8_t kFpgaTriggerMode = 0x80;
constexpr uint8_t kFpgaVblk = 0x06; // 16 bits

class Family828Test : public SmallSensorTest {
protected:
    unsigned SSH1() const { return Sensor24(kSSH1); }
    void SetMode(CAM_MODE mode) { ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK); }
};

// ---- Editions ---------------------------------------------------------------------

TEST_F(Family828Test, EditionsReportTheirPropertiesAndControls)
{
    const struct {
        const char* pszClass;
        ReportedEdition report;
    } editions[] = {
        {"CCameraS828MM_Pro", {"KPL EKR828MM Pro", 656, 520, false, 5.0, 10.0f, false, true, false}},
        {"CCameraS852MM_Pro", {"KPL EKR852MM Pro", 1280, 1024, false, 5.0, 10.0f, false, true, true}},
    };
    for (const auto& c : editions) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        EXPECT_TRUE(Object()->bDDREnable);
        ExpectReported(c.report);
        ExpectRanges(iId, {{EKR_GAIN, 0, 420, 200, true}, {EKR_OFFSET, 0, 400, 1, false}});
        EXPECT_FALSE(Has(ControlNames(iId), "HighSpeedMode"));
        EXPECT_FALSE(Has(ControlNames(iId), "WB_R"));
    }
}

// ---- Timing and exposure -------------------------------------------------------------

// Full frame, 8-bit, USB 3 host, 80 %.
TEST_F(Family828Test, LineAndExposureRegisters)
{
    const struct {
        const char* pszName;
        const char* pszClass;
        long lUs;
        unsigned uHmax, uVmax, uSSH1;
    } cases[] = {
        {"828: 5000 us in a frame of 2R + 38", "CCameraS828MM_Pro", 5000, 249, 1078, 677},
        {"828: the frame time", "CCameraS828MM_Pro", 6947, 249, 1078, 521},
        {"828: one us beyond it", "CCameraS828MM_Pro", 6948, 249, 569, 15},
        {"828: 20 us stored as 32", "CCameraS828MM_Pro", 20, 249, 1078, 1076},
        {"828: long, the frame time + 10 ms", "CCameraS828MM_Pro", 1000000, 249, 1372, 15},
        {"828: longer, the same frame", "CCameraS828MM_Pro", 2000000, 249, 1372, 15},
        {"852: 10000 us", "CCameraS852MM_Pro", 10000, 300, 2086, 1420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ExpectExposureRegisters(c.pszClass, c.lUs, c.uHmax, c.uVmax, c.uSSH1, kSSH1);
        // Entering the long-exposure mode switches the FPGA's modes on.
        EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode),
                  c.lUs >= 1000000 ? unsigned(kFpgaWaitMode | kFpgaTriggerMode) : 0u);
    }
    EXPECT_EQ(Object()->iFrameTimeUs, 15930);
    EXPECT_EQ(Object()->iXferTimeUs, 4201);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 21u);
    EXPECT_EQ(Sensor16(kWindowWidth), 1280u);
    EXPECT_EQ(Sensor16(kWindowHeight), 1024u) << "exactly R rows";
}

// A single exposure runs the video's frame of 2R + 38 lines.
TEST_F(Family828Test, SingleExposureKeepsTheVideoFrame)
{
    ASSERT_TRUE(Use("CCameraS828MM_Pro"));
    Exposure(5000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(Vmax(), 1078u);
    EXPECT_EQ(SSH1(), 677u);
    EXPECT_EQ(ReadExposure().size(), 656u * 520u);
}

// ---- Gain, offset, region and high speed ----------------------------------------------

TEST_F(Family828Test, OneConversionGainAndTheBlackLevel)
{
    ASSERT_TRUE(Use("CCameraS828MM_Pro"));
    const struct {
        int iGain, iStored;
        unsigned uCode;
    } cases[] = {{500, 420, 0x1A4}, {-1, 0, 0}, {300, 300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        EXPECT_TRUE(Object()->SetGain(c.iGain, false));
        EXPECT_EQ(Object()->iGain, c.iStored);
        EXPECT_EQ(Sensor(kConversionGain), 0u);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
    }
    EXPECT_EQ(Sensor(kGainCode), 0x2Cu);
    Object()->SetGain(500, false);
    EXPECT_EQ(Sensor(kGainCode), 0xA4u);
    EXPECT_EQ(Sensor(kGainCode + 1), 0x01u);
    SetControl(EKR_OFFSET, 40);
    EXPECT_EQ(Sensor16(kBlackLevel), 400u) << "ten times the offset";
}

// Odd rows and columns out of eights are refused; the mend: a size at bin 2
// whose width is not a multiple of 8 or whose height is odd is stored as
// asked, and the image is that size.
TEST_F(Family828Test, RegionRuleAndBin2SizesStoredAsAsked)
{
    ASSERT_TRUE(Use("CCameraS828MM_Pro"));
    EXPECT_EQ(EKRSetROIFormat(iId, 656, 519, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    EXPECT_EQ(EKRSetROIFormat(iId, 652, 520, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    SetFormat(324, 259, 2, EKR_IMG_RAW8);
    int width = 0, height = 0, bin = 0;
    EKR_IMG_TYPE type;
    ASSERT_EQ(EKRGetROIFormat(iId, &width, &height, &bin, &type), EKR_OK);
    EXPECT_EQ(width, 324);
    EXPECT_EQ(height, 259);
    EXPECT_EQ(Sensor16(kWindowWidth), 648u);
    EXPECT_EQ(Sensor16(kWindowHeight), 518u);
    Exposure(1000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(ReadExposure().size(), 324u * 259u);
}

TEST_F(Family828Test, HighSpeedSwitchIsRefused)
{
    ASSERT_TRUE(Use("CCameraS828MM_Pro"));
    const unsigned hmax = Hmax();
    EXPECT_FALSE(Object()->SetHighSpeedMode(true));
    EXPECT_FALSE(Object()->bHighSpeed);
    EXPECT_EQ(Hmax(), hmax);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
}

// ---- Capture --------------------------------------------------------------------------

// 1,400,000 us: the trigger signal, 100 ms, the sensor's long-exposure state,
// 50 ms, low power, 5 polls of 200 ms with the line-sync stop after the
// fourth, then the close; the frame is delivered.
TEST_F(Family828Test, LongExposurePollsFiveTimesWithTheLineSyncStopAfterTheFourth)
{
    std::string log;
    const std::vector<LongStep> steps = LongExposureOf("CCameraS828MM_Pro", 1400000, kLongExposure, &log);
    EXPECT_NE(log.find("Begin long exp 1400\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp:Get one Frame 1400\n"), std::string::npos) << log;
    EXPECT_EQ(StepNames(steps), (std::vector<std::string>{"signal up", "sensor=63", "low power", "line-sync stop",
                                                          "full power", "sensor=32", "line-sync runs",
                                                          "signal down"}));
    EXPECT_GE(MsBetween(steps, "signal up", "line-sync stop"), 150 + 4 * 200);
    EXPECT_GE(MsBetween(steps, "signal up", "signal down"), 1400 - 5) << "the signal up for the exposure";
}

// 852 in a trigger camera mode: a soft trigger gives one frame; the mend of
// the long-exposure exit keeps the FPGA's trigger mode there.
TEST_F(Family828Test, TriggerModeOf852)
{
    ASSERT_TRUE(Use("CCameraS852MM_Pro"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    Exposure(1000);
    SetMode(EKR_CAM_MODE_SOFT_EDGE);
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return pSim->StreamOpen(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the first transfer waits
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_EQ(ReadVideo().size(), 640u * 480u);
        EXPECT_TRUE(ReadVideo(300).empty()) << "one frame per trigger";
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_NE(log.find("Trigger working thread begin!"), std::string::npos) << log;

    for (const long us : {2000000L, 10000L})
        Exposure(us);
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), kFpgaTriggerMode);
    SetMode(EKR_CAM_MODE_FREE_RUN);
    for (const long us : {2000000L, 10000L})
        Exposure(us);
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), 0u);
}

// The mend of the capture thread: a stalled endpoint is cleared and video
// goes on; the failed reads are not counted as dropped frames.
TEST_F(Family828Test, StalledEndpointDuringVideoIsCleared)
{
    ExpectStalledEndpointCleared("CCameraS828MM_Pro");
}

} // namespace family828_test
