// Families 806 and 846 on family 806's rules of the small-resolution
// protocol, through the public interface against their simulated cameras:
// what the editions report, line and exposure registers (the short frame of
// R + 104 / R + 744 in video and single exposures alike, the Mini's long
// frames programmed from the exposure itself), the high-speed line and 846's
// mode register, gain codes, the region rules (806's height refusal and
// window of R + 4, start rows in sixteens; 846's window in eights), the
// Mini's bandwidth without a bandwidth register, the long exposure's low
// power set again at the 60th poll, and the capture thread that recovers
// from a stalled endpoint without counting the failed reads.
#include <string>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family806_test {

// Sensor registers.
constexpr uint16_t kStartX = 0x3120;
constexpr uint16_t kStartY = 0x3122;
constexpr uint16_t kWindowHeight = 0x3126;
constexpr uint16_t kModeReg = 0x3200; // 846: 0x20 high speed 8-bit, 0x22 else
constexpr uint16_t kSSH1 = 0x3240;    // 24 bits
constexpr uint16_t kLongExposure = 0x3598;
constexpr uint16_t kConversionGain = 0x3510;
constexpr uint16_t kGainCode = 0x3514; // 16 bits

// FPGA registers and bits.
constexpr uint8_t kFpgaBandwidth = 0x24;

class Family806Test : public SmallSensorTest {
protected:
    unsigned SSH1() const { return Sensor24(kSSH1); }
};

// ---- Editions ---------------------------------------------------------------------

struct EditionCase {
    const char* pszClass;
    const char* pszName;
    int iWidth, iHeight;
    double dPixelUm;
    float fElectronsPerADU;
    bool bCooled, bGuidePort, bDdr;
    long lGainMax;
};

const EditionCase kEditions[] = {
    {"CCameraS806MM", "KPL EKR806MM", 1632, 1248, 4.5, 23.15f, false, true, true, 480},
    {"CCameraS806MM_Pro", "KPL EKR806MM Pro", 1632, 1248, 4.5, 3.18f, true, false, true, 480},
    {"CCameraS846MM_Pro", "KPL EKR846MM Pro", 816, 624, 9.0, 23.15f, true, false, true, 600},
    {"CCameraS846MM_Mini", "KPL EKR859MM Mini", 816, 624, 9.0, 23.15f, false, true, false, 600},
};

TEST_F(Family806Test, EditionsReportTheirPropertiesAndControls)
{
    for (const EditionCase& c : kEditions) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        EXPECT_EQ(Object()->bDDREnable, c.bDdr);
        EXPECT_EQ(Control(EKR_GAIN), 200);
        // No trigger read-out: the board reports no trigger modes.
        ExpectReported({c.pszName, c.iWidth, c.iHeight, false, c.dPixelUm, c.fElectronsPerADU, c.bGuidePort,
                        c.bCooled, false});
        ExpectRanges(iId, {{EKR_GAIN, 0, c.lGainMax, 200, true}, {EKR_OFFSET, 0, 120, 1, false}});
        EXPECT_FALSE(Has(ControlNames(iId), "HighSpeedMode"));
    }
}

// ---- Timing and exposure -------------------------------------------------------------

struct ExposureCase {
    const char* pszName;
    const char* pszClass;
    int iPercent;
    long lUs;
    unsigned uHmax, uVmax, uSSH1;
};

// Full frame, 8-bit, USB 3 host.
const ExposureCase kExposures[] = {
    {"806: 5000 us", "CCameraS806MM", 80, 5000, 560, 1352, 1174},
    {"806: the frame time", "CCameraS806MM", 80, 37408, 560, 1352, 17},
    {"806: one us beyond it", "CCameraS806MM", 80, 37409, 560, 1351, 16},
    {"806: 100000 us", "CCameraS806MM", 80, 100000, 560, 3587, 16},
    {"806: 20 us stored as 32", "CCameraS806MM", 80, 20, 560, 1352, 1351},
    {"806: long, frame time + 10 ms", "CCameraS806MM", 80, 1000000, 560, 1708, 16},
    {"846 Pro: 5000 us", "CCameraS846MM_Pro", 80, 5000, 175, 1368, 798},
    {"846 Pro: the frame time", "CCameraS846MM_Pro", 80, 11830, 175, 1368, 17},
    {"846 Pro: 32 us", "CCameraS846MM_Pro", 80, 32, 175, 1368, 1365},
    {"846 Pro: long, frame time + 10 ms", "CCameraS846MM_Pro", 80, 1000000, 175, 2510, 16},
    {"Mini 100 %: long, the exposure itself", "CCameraS846MM_Mini", 100, 1000000, 175, 114301, 16},
    {"Mini 100 %: the longest frame", "CCameraS846MM_Mini", 100, 10000000, 175, 0xFFFFF, 16},
    {"Mini 80 %: long", "CCameraS846MM_Mini", 80, 1000000, 218, 91758, 16},
    {"Mini 80 %: 10 s, not capped", "CCameraS846MM_Mini", 80, 10000000, 218, 917446, 16},
    {"Mini 40 %", "CCameraS846MM_Mini", 40, 5000, 437, 1368, 1140},
};

TEST_F(Family806Test, LineAndExposureRegisters)
{
    for (const ExposureCase& c : kExposures) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass));
        SetControl(EKR_BANDWIDTH, c.iPercent);
        Exposure(c.lUs);
        EXPECT_EQ(Hmax(), c.uHmax);
        EXPECT_EQ(Vmax(), c.uVmax);
        EXPECT_EQ(SSH1(), c.uSSH1);
    }
    // The Mini has no frame buffer: no bandwidth register is written.
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        EXPECT_NE(w.usReg, kFpgaBandwidth) << "bandwidth written";
}

// A single exposure runs the video's frame (no longer frame, no exposure set
// again at its start).
TEST_F(Family806Test, SingleExposureKeepsTheVideoFrame)
{
    ASSERT_TRUE(Use("CCameraS806MM"));
    SetFormat(1632, 1248, 1, EKR_IMG_RAW8);
    Exposure(5000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(Vmax(), 1352u);
    EXPECT_EQ(SSH1(), 1174u);
    // (The library's log of the exposure goes with a failure: it says why.)
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        EXPECT_NE(w.usReg, sim::kFpgaVmax) << "the exposure programmed again; the exposure's log:\n" << log;
    EXPECT_EQ(ReadExposure().size(), 1632u * 1248u);
}

// High speed with 8-bit output shortens the line (806: no register; 846: its
// mode register); 16-bit output keeps the normal mode.
TEST_F(Family806Test, HighSpeedLine)
{
    struct Case {
        const char* pszClass;
        int iWidth, iHeight; // full frame
        int iPercent;
        unsigned uHmax, uHmaxHighSpeed;
        int iMode, iModeHighSpeed; // -1: no mode register
    } cases[] = {
        {"CCameraS806MM", 1632, 1248, 80, 560, 340, -1, -1},
        {"CCameraS846MM_Mini", 816, 624, 100, 175, 340, 0x22, 0x20},
        {"CCameraS846MM_Mini", 816, 624, 80, 218, 425, 0x22, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " " + std::to_string(c.iPercent));
        ASSERT_TRUE(Use(c.pszClass));
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Hmax(), c.uHmax);
        if (c.iMode >= 0) {
            EXPECT_EQ(Sensor(kModeReg), static_cast<unsigned>(c.iMode));
        }
        ASSERT_TRUE(Object()->SetHighSpeedMode(true));
        EXPECT_EQ(Hmax(), c.uHmaxHighSpeed);
        if (c.iModeHighSpeed >= 0) {
            EXPECT_EQ(Sensor(kModeReg), static_cast<unsigned>(c.iModeHighSpeed));
        }
        SetFormat(c.iWidth, c.iHeight, 1, EKR_IMG_RAW16);
        EXPECT_EQ(Hmax(), c.uHmax) << "16-bit output";
        ASSERT_TRUE(Object()->SetHighSpeedMode(false));
        SetFormat(c.iWidth, c.iHeight, 1, EKR_IMG_RAW8);
    }
}

// ---- Gain and region ------------------------------------------------------------------

TEST_F(Family806Test, GainCodes)
{
    struct Case {
        const char* pszClass;
        int iGain, iStored;
        unsigned uConversion, uCode;
    } cases[] = {
        {"CCameraS806MM", 70, 70, 0, 70},     {"CCameraS806MM", 71, 71, 1, 1},
        {"CCameraS806MM", 600, 480, 1, 0x19A}, {"CCameraS846MM_Mini", 145, 145, 0, 145},
        {"CCameraS846MM_Mini", 146, 146, 1, 1}, {"CCameraS846MM_Mini", 700, 600, 1, 0x1C7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " " + std::to_string(c.iGain));
        ASSERT_TRUE(Use(c.pszClass));
        pSim->ClearLog();
        EXPECT_TRUE(Object()->SetGain(c.iGain, false));
        EXPECT_EQ(Object()->iGain, c.iStored);
        EXPECT_EQ(Sensor(kConversionGain), c.uConversion);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
            EXPECT_NE(w.usReg, 0x50) << "FPGA poked";
    }
}

TEST_F(Family806Test, RegionRules)
{
    ASSERT_TRUE(Use("CCameraS806MM"));
    // 806: heights in eights only, the sensor's window R + 4, start rows in sixteens.
    const std::string log =
        WithLog([&] { EXPECT_EQ(EKRSetROIFormat(iId, 816, 620, 2, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE); });
    EXPECT_NE(log.find("Failed to set height: 620, the height must be multiple of 8\n"), std::string::npos) << log;
    SetFormat(816, 624, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kWindowHeight), 1252u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 1248u);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 100, 100), EKR_OK);
    EXPECT_EQ(Sensor16(kStartX), 96u);
    EXPECT_EQ(Sensor16(kStartY), 96u);

    // 846: any even height, the window raised to a multiple of 8.
    ASSERT_TRUE(Use("CCameraS846MM_Mini"));
    SetFormat(408, 310, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kWindowHeight), 624u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 620u);
}

// ---- Capture --------------------------------------------------------------------------

// The long exposure sets low power again at the 60th poll and the line-sync
// stop at the 80th (frame buffer), and closes as the protocol's.
TEST_F(Family806Test, LongExposureSetsLowPowerAgainAndTheLineSyncStop)
{
    const std::vector<LongStep> steps = LongExposureOf("CCameraS806MM_Pro", 2000000, kLongExposure);
    EXPECT_EQ(StepNames(steps),
              (std::vector<std::string>{"signal up", "sensor=63", "low power", "low power", "line-sync stop",
                                        "full power", "sensor=32", "line-sync runs", "signal down"}));
    EXPECT_GE(MsBetween(steps, "signal up", "low power", 2), 150 + 600); // the opening, 60 polls of 10 ms
    EXPECT_GE(MsBetween(steps, "low power", "line-sync stop"), 800);      // 80 polls of 10 ms
}

// The mend of the capture thread: a stalled endpoint is cleared and video
// goes on; the failed reads are not counted as dropped frames.
TEST_F(Family806Test, StalledEndpointDuringVideoIsCleared)
{
    ExpectStalledEndpointCleared("CCameraS806MM");
}

} // namespace family806_test
