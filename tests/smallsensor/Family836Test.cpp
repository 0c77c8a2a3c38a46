// Family 836 on the small-resolution protocol with its own register map,
// through the public interface against its simulated cameras: what the two
// editions report and their start-up tables, the lines of the 12-bit and
// 10-bit read-out modes, the exposure registers with the sensor's
// long-exposure registers beyond the frame time + 100 ms, gain and black
// level, start positions in fours, the MC without a bandwidth register, the
// long-exposure sequence without sensor writes and the device reset at the
// sixth empty read.
#include <string>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family836_test {

// Sensor registers.
constexpr uint16_t kStartX = 0x3310;
constexpr uint16_t kStartY = 0x3312;
constexpr uint16_t kWindowWidth = 0x3314;
constexpr uint16_t kWindowHeight = 0x3316;
constexpr uint16_t kSSH1 = 0x308D; // 24 bits
constexpr uint16_t kGain = 0x3204; // 16 bits
constexpr uint16_t kBlackLevel = 0x3254; // 16 bits
constexpr uint16_t kLongRows = 0x40CC; // 16 bits, a copy at 0x40D0
constexpr uint16_t kLongRowsCopy = 0x40D0;
constexpr uint16_t kLongOn = 0x3024;
constexpr uint16_t kModeReg = 0x400E; // 0x58 in the 10-bit mode, 0x48 in the 12-bit one
constexpr uint16_t kLongExposureSm = 0x3598; // the protocol's, never written here

// FPGA registers and bits.
constexpr uint8_t kFpgaBandwidth = 0x24;
constexpr uint8_t kFpgaWaitMode = 0x40; // bits of sim::kFpgaCtrl
constexpr uint8_t kFpgaTriggerMode = 0x80;

class Family836Test : public SmallSensorTest {};

// ---- Editions ---------------------------------------------------------------------

TEST_F(Family836Test, EditionsReportTheirPropertiesControlsAndStartUpTables)
{
    const struct {
        const char* pszClass;
        const char* pszName;
        int iWidth, iHeight;
        bool bCooled, bDdr;
        long lWBR, lWBB;
        unsigned u3005, u301C, u300DWrites;
    } editions[] = {
        {"CCameraS836MC", "KPL EKR836MC", 1456, 1088, false, false, 60, 99, 0x00, 0x10, 1},
        {"CCameraS836MC_Pro", "KPL EKR836MC Pro", 728, 544, true, true, 50, 50, 0x21, 0x30, 0},
    };
    for (const auto& c : editions) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        unsigned writes300D = 0;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            writes300D += w.usReg == 0x300D;
        EXPECT_EQ(writes300D, c.u300DWrites);
        EXPECT_EQ(Sensor(0x3005), c.u3005);
        EXPECT_EQ(Sensor(0x301C), c.u301C);
        EXPECT_EQ(Object()->bDDREnable, c.bDdr);
        ExpectReported({c.pszName, c.iWidth, c.iHeight, true, 3.45, 2.74f, !c.bCooled, c.bCooled, false});
        EXPECT_EQ(Object()->iBayerPattern, EKR_BAYER_RGGB);
        ExpectRanges(iId, {{EKR_GAIN, 0, 480, 200, true},
                           {EKR_OFFSET, 0, 120, 1, false},
                           {EKR_WB_R, 1, 99, c.lWBR, true},
                           {EKR_WB_B, 1, 99, c.lWBB, true}});
        EXPECT_TRUE(Has(ControlNames(iId), "HighSpeedMode"));
    }
}

// ---- Timing and exposure -------------------------------------------------------------

// Full frame, 8-bit, USB 3 host, 80 %.
TEST_F(Family836Test, LineAndExposureRegisters)
{
    const struct {
        const char* pszName;
        const char* pszClass;
        long lUs;
        unsigned uHmax, uVmax, uSSH1;
        unsigned uLongOn, uLongRows; // 0x3024 and the rows of the long-exposure registers (0: not written)
    } cases[] = {
        {"MC: 5000 us", "CCameraS836MC", 5000, 195, 1130, 619, 0, 0},
        {"MC: 20 us stored as 32", "CCameraS836MC", 20, 195, 1130, 1129, 0, 0},
        {"MC: the frame time + 100 ms", "CCameraS836MC", 111017, 195, 11400, 16, 0, 0},
        {"MC: one us beyond it", "CCameraS836MC", 111018, 195, 11401, 16, 1, 1171},
        {"MC: long, the exposure itself", "CCameraS836MC", 1000000, 195, 102578, 16, 1, 1171},
        {"Pro: 1000 us", "CCameraS836MC_Pro", 1000, 104, 586, 397, 0, 0},
        {"Pro: beyond the frame time + 100 ms", "CCameraS836MC_Pro", 103048, 104, 19830, 16, 1, 627},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ExpectExposureRegisters(c.pszClass, c.lUs, c.uHmax, c.uVmax, c.uSSH1, kSSH1);
        EXPECT_EQ(Sensor(kLongOn), c.uLongOn);
        if (c.uLongRows != 0) {
            EXPECT_EQ(Sensor16(kLongRows), c.uLongRows);
            EXPECT_EQ(Sensor16(kLongRowsCopy), c.uLongRows);
        }
        EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode),
                  c.lUs >= 1000000 ? unsigned(kFpgaWaitMode | kFpgaTriggerMode) : 0u);
    }
    // 1171 = 1088 + 83 (0x93, 0x04).
    ASSERT_TRUE(Use("CCameraS836MC"));
    Exposure(111018);
    EXPECT_EQ(Sensor(kLongRows), 0x93u);
    EXPECT_EQ(Sensor(kLongRows + 1), 0x04u);
}

// The Pro's frame buffer paces the FPGA at 78 % of the link; the MC never
// writes the FPGA's bandwidth.
TEST_F(Family836Test, BandwidthOfTheTwoEditions)
{
    ASSERT_TRUE(Use("CCameraS836MC_Pro"));
    const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 80); });
    EXPECT_NE(log.find("fPercent:78.00"), std::string::npos) << log;
    EXPECT_EQ(Object()->iFrameTimeUs, 3047);
    EXPECT_EQ(Object()->iXferTimeUs, 1269);

    ASSERT_TRUE(Use("CCameraS836MC"));
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Hmax(), 156u);
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        EXPECT_NE(w.usReg, kFpgaBandwidth) << "bandwidth written";
}

// High speed with 8-bit output writes the 10-bit mode's table and its line
// of 80; 16-bit output writes the 12-bit table with its line.
TEST_F(Family836Test, HighSpeedWritesTheTenBitMode)
{
    ASSERT_TRUE(Use("CCameraS836MC"));
    EXPECT_EQ(Hmax(), 195u);
    EXPECT_EQ(Sensor(kModeReg), 0x48u);
    ASSERT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Hmax(), 100u);
    EXPECT_EQ(Sensor(kModeReg), 0x58u);
    SetFormat(1456, 1088, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Sensor(kModeReg), 0x48u);
    EXPECT_EQ(Hmax(), 195u) << "the 12-bit line";
    SetFormat(1456, 1088, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Hmax(), 100u);
}

// ---- Gain, offset and region ----------------------------------------------------------

TEST_F(Family836Test, GainOffsetAndStartPositions)
{
    ASSERT_TRUE(Use("CCameraS836MC"));
    EXPECT_TRUE(Object()->SetGain(500, false));
    EXPECT_EQ(Object()->iGain, 480);
    EXPECT_EQ(Sensor16(kGain), 480u);
    SetControl(EKR_OFFSET, 100);
    EXPECT_EQ(Sensor16(kBlackLevel), 100u) << "the offset itself";

    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 13, 13), EKR_OK);
    EXPECT_EQ(Sensor16(kStartX), 12u);
    EXPECT_EQ(Sensor16(kStartY), 12u);
    EXPECT_EQ(EKRSetROIFormat(iId, 100, 100, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    SetFormat(728, 544, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kWindowWidth), 1456u);
    EXPECT_EQ(Sensor16(kWindowHeight), 1088u);
    EXPECT_EQ(Sensor16(kStartX), 0u);
    EXPECT_EQ(Sensor16(kStartY), 0u);
}

// ---- Capture --------------------------------------------------------------------------

// Family 828's sequence without its sensor writes: the trigger signal, 50 ms,
// low power, the polls with the line-sync stop after the fourth, low power
// off, 350 ms, the line-sync stop off, the signal down.
TEST_F(Family836Test, LongExposureSequenceWithoutSensorWrites)
{
    const std::vector<LongStep> steps = LongExposureOf("CCameraS836MC_Pro", 1400000, kLongExposureSm);
    EXPECT_EQ(StepNames(steps), (std::vector<std::string>{"signal up", "low power", "line-sync stop", "full power",
                                                          "line-sync runs", "signal down"}));
    EXPECT_GE(MsBetween(steps, "signal up", "signal down"), 1400 - 5) << "the signal up for the exposure";
}

// The colour form of the capture thread: the sixth empty read in a row
// resets the camera and restarts the stream; video goes on.
TEST_F(Family836Test, TheSixthEmptyReadResetsTheCamera)
{
    ASSERT_TRUE(Use("CCameraS836MC"));
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    Exposure(100);
    ExpectSixthEmptyReadResets();
}

} // namespace family836_test
