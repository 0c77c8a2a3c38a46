// Family 832 on the small-sensor layer (838's record with the family's
// table, shortest lines, gain switch and messages), through the public
// interface against its simulated cameras: the five editions, the gain range
// switch at 80 and the speed register that keeps it, the line length per
// mode, bandwidth and host, the exposure registers, the logged offset, the
// uncooled DDR edition's start-up and the capture thread's messages.
#include <string>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family832_test {

// Sensor registers of the family.
constexpr uint16_t kSpeed = 0x3009;    // speed code (bits 0..3), gain range (bit 4)
constexpr uint16_t kGainCode = 0x3014;
constexpr uint16_t kSSH1 = 0x3020;     // 24 bits
constexpr uint16_t kOffset = 0x300A;   // bits 8..15 in 0x300B

class Family832Test : public SmallSensorTest {};

// ---- Editions ---------------------------------------------------------------------

TEST_F(Family832Test, EditionsReportTheirPropertiesAndControls)
{
    // Every edition is a USB 3 camera, the Mini too; the uncooled DDR edition
    // runs no cooler.
    ExpectEditions(
        {
            {"CCameraS832MM", "KPL EKR832MM", false, false, true, false, true},
            {"CCameraS832MC", "KPL EKR832MC", true, false, true, false, true},
            {"CCameraS832MM_Mini", "KPL EKR832MM Mini", false, false, true, false, true},
            {"CCameraS832MM_DDR", "KPL EKR832MM", false, false, true, true, true},
            {"CCameraS832MC_Pro", "KPL EKR832MC Pro", true, true, true, true, true},
        },
        {2.9, 2.85f, 500, 18562});
}

// The DDR edition shares the MM's name but not its settings.
TEST_F(Family832Test, DdrEditionKeepsItsOwnSettings)
{
    ASSERT_TRUE(Use("CCameraS832MM"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_GAIN, 123);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK); // saves the settings
    ASSERT_TRUE(Use("CCameraS832MM_DDR"));
    EXPECT_EQ(Control(EKR_GAIN), 200) << "the MM's saved gain reached the DDR edition";
    ASSERT_TRUE(Use("CCameraS832MM"));
    EXPECT_EQ(Control(EKR_GAIN), 123) << "the MM's gain was not saved";
}

TEST_F(Family832Test, DdrEditionFailsItsStartUpOnAFailedDdrTest)
{
    // The buffer never reports ready.
    sim::Camera* pCam = PlugChanged("CCameraS832MM_DDR", [](sim::CameraProfile& p) { p.bDdr = false; });
    ASSERT_NE(pCam, nullptr);
    ASSERT_GE(EKRGetNumOfConnectedCameras(), 1);
    ASSERT_EQ(EKROpenCamera(CameraIdOf(pCam)), EKR_OK);
    EXPECT_NE(EKRInitCamera(CameraIdOf(pCam)), EKR_OK);
}

// ---- Gain, offset ---------------------------------------------------------------------

TEST_F(Family832Test, GainRangeSwitchesAbove80AndTheClockKeepsIt)
{
    ASSERT_TRUE(Use("CCameraS832MC"));
    struct GainCase {
        long lGain, lStored;
        unsigned uCode;
        bool bHighRange;
    } gains[] = {{80, 80, 26, false}, {81, 81, 0, true}, {83, 83, 1, true}, {601, 600, 173, true}};
    for (const GainCase& c : gains) {
        EXPECT_EQ(EKRSetControlValue(iId, EKR_GAIN, c.lGain, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor(kGainCode), c.uCode) << c.lGain;
        EXPECT_EQ((Sensor(kSpeed) & 0x10) != 0, c.bHighRange) << c.lGain;
    }
    // The clock's speed register carries the range of the gain: 37124 kHz
    // (code 0) and back to 18562 kHz (code 1).
    for (const long gain : {80L, 81L}) {
        SCOPED_TRACE("gain " + std::to_string(gain));
        SetControl(EKR_GAIN, gain);
        const unsigned range = gain > 80 ? 0x10 : 0x00;
        SetControl(EKR_HIGH_SPEED_MODE, 1);
        EXPECT_EQ(Sensor(kSpeed), range | 0x00);
        SetControl(EKR_HIGH_SPEED_MODE, 0);
        EXPECT_EQ(Sensor(kSpeed), range | 0x01);
    }
}

TEST_F(Family832Test, OffsetIsWrittenAndLogged)
{
    ASSERT_TRUE(Use("CCameraS832MM"));
    const std::string log = WithLog([&] { SetControl(EKR_OFFSET, 0x0123); });
    EXPECT_EQ(Sensor(kOffset + 1), 0x01u);
    EXPECT_EQ(Sensor(kOffset), 0x23u);
    EXPECT_NE(log.find("EKR832 SetBrightness 291-->291"), std::string::npos) << log;
}

// ---- Timing and exposure ----------------------------------------------------------------

struct LineCase {
    const char* pszName;
    const char* pszClass;
    bool bUsb3;
    bool bHighSpeed;
    int iPercent;
    unsigned uHmax;
    int iFrameTimeUs; // -1: not checked
};

const LineCase kLines[] = {
    {"USB 3, 100 %", "CCameraS832MC", true, false, 100, 261, 15649},
    {"USB 3, 80 %", "CCameraS832MC", true, false, 80, 326, 19547},
    {"USB 3, 40 %", "CCameraS832MC", true, false, 40, 652, -1},
    {"high speed", "CCameraS832MC", true, true, 100, 245, 7345},
    {"USB 2, 80 %", "CCameraS832MC", false, false, 80, 1021, 61220},
    {"DDR, 100 %", "CCameraS832MM_DDR", true, false, 100, 281, 15637},
    {"DDR, 40 %", "CCameraS832MM_DDR", true, false, 40, 281, 15637},
};

TEST_F(Family832Test, FullFrameLineLengthFollowsModeBandwidthAndHost)
{
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(1936, 1096, 1, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Hmax(), c.uHmax);
        if (c.iFrameTimeUs >= 0) {
            EXPECT_EQ(Object()->iFrameTimeUs, c.iFrameTimeUs);
        }
    }
}

TEST_F(Family832Test, ExposureProgramsFrameLengthAndStartLine)
{
    ASSERT_TRUE(Use("CCameraS832MC"));
    SetControl(EKR_BANDWIDTH, 100);
    struct Case {
        long lUs;
        unsigned uVmax, uSSH1;
    } cases[] = {{10000, 1114, 402}, {15649, 1114, 1}, {15650, 1114, 1}, {500000, 35560, 1}};
    for (const Case& c : cases) {
        Exposure(c.lUs);
        EXPECT_EQ(Vmax(), c.uVmax) << c.lUs;
        EXPECT_EQ(Sensor24(kSSH1), c.uSSH1) << c.lUs;
    }
}

// ---- Capture messages --------------------------------------------------------------------

// The family's capture thread names the unit of its long-exposure messages,
// reports each dropped frame with the new count and the count's reset.
TEST_F(Family832Test, CaptureThreadWordsItsMessages)
{
    ASSERT_TRUE(Use("CCameraS832MM"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    pSim->InjectFrameFault({sim::FrameFault::BadHead});
    std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_NE(log.find("Do not reload, the frame is dropped. Total dropped frames: 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Reset dropped frames to 0\n"), std::string::npos) << log;

    Exposure(1000000);
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Begin long exp 1000ms\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp:Get one Frame 1000ms\n"), std::string::npos) << log;
    EXPECT_EQ(ReadExposure().size(), 640u * 480u);
}

} // namespace family832_test
