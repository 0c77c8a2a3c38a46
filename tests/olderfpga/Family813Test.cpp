// Family 813 through the public interface against its simulated cameras:
// properties and control caps of both editions, the line length for the
// bandwidth on both hosts, frame time, frame length and start line under
// their holds, the long-exposure mode with low power, gain with the
// conversion-gain switch, white balance, the window start, hardware bin 2,
// the high-speed read-out and the refused bin.
#include <cstdio>
#include <string>
#include <vector>

#include "OlderFpgaFixture.h"

namespace {

constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaHblk = 0x02;
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaFormat = 0x0A;
constexpr uint8_t kFpgaGainRed = 0x0C;
constexpr uint8_t kFpgaGainBlue = 0x0F;
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaPower = 0x19;
constexpr uint16_t kSensorHold = 0x3001;
constexpr uint16_t kSensorReadout = 0x3006;
constexpr uint16_t kSensorSpeed = 0x3009;
constexpr uint16_t kSensorGain = 0x3014;
constexpr uint16_t kSensorSsh1 = 0x3020;
constexpr uint16_t kSensorStartRow = 0x3038;
constexpr uint16_t kSensorStartColumn = 0x303C;
constexpr uint16_t kSensorFormat = 0x3044;

class Family813EditionTest : public OlderFpgaTest, public ::testing::WithParamInterface<const char*> {
};

// Both editions: the same controls and ranges, bins 1 and 2, colour; the
// cooled one with its cooler controls.
TEST_P(Family813EditionTest, PropertiesAndCaps)
{
    const std::string cls = GetParam();
    const bool cooled = cls == "CCameraS813MC_C";
    ASSERT_GE(OpenEdition(cls.c_str()), 0);
    _EKR_CAMERA_INFO info{};
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_EQ(info.iMaxWidth, 1304);
    EXPECT_EQ(info.iMaxHeight, 976);
    EXPECT_EQ(info.bColor, EKR_TRUE);
    EXPECT_EQ(info.aiBins[0], 1);
    EXPECT_EQ(info.aiBins[1], 2);
    EXPECT_EQ(info.aiBins[2], 0);
    EXPECT_EQ(info.bCooler, cooled ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, EKR_TRUE);
    EXPECT_EQ(info.bTriggerCapable, EKR_FALSE);
    EXPECT_EQ(std::string(info.szName), cooled ? "KPL EKR813MC-Cool" : "KPL EKR813MC");
    ExpectRanges(iId, {{EKR_GAIN, 0, 600, 200, true},
                       {EKR_OFFSET, 0, 240, 1, false},
                       {EKR_WB_R, 1, 99, 52, true},
                       {EKR_WB_B, 1, 99, 95, true},
                       {EKR_EXPOSURE, 32, 2000000000, 10000, true},
                       {EKR_BANDWIDTH, 40, 100, -1, true}});
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_TRUE(Has(names, "HardwareBin"));
    EXPECT_TRUE(Has(names, "HighSpeedMode"));
    EXPECT_EQ(Has(names, "CoolerOn"), cooled);
    EXPECT_EQ(Has(names, "TargetTemp"), cooled);
}

INSTANTIATE_TEST_SUITE_P(Family813, Family813EditionTest, ::testing::Values("CCameraS813MC", "CCameraS813MC_C"),
                         [](const auto& info) { return std::string(info.param + 8); });

// The end of start-up in the scheme's families: the clock, the gain and the
// exposure (851: the bandwidth, with the exposure, before the gain); 813,
// 850, 829 and 835 write no line length (the region's comes next). Nothing
// after them: the FPGA stays as its set-up wrote it (0x30; 829's read-out
// mode writes the control copy 0x31 with the run bit the start-up set in it;
// 835's control stays 0), and the standby register (829: 0x00; 835:
// 0x3000) is written only by the family's table.
TEST_F(OlderFpgaTest, StartUpEndsWithGainAndExposure)
{
    const struct {
        const char* pszClass;
        std::vector<std::string> vRegs, vOrder; // the closing steps' registers, as written after the unity gains
        std::vector<std::string> vStandby;      // writes of the standby register over the whole start-up
        std::string sStandby;                   // ...which is
        std::vector<std::string> vCtrl;         // FPGA control writes of the closing steps
        unsigned uCtrl;                         // the FPGA control afterwards
    } cases[] = {
        {"CCameraS813MC", {"S3009", "F13", "S3014", "S3020"}, {"S3009", "S3014", "S3020"}, {}, "S3000=", {}, 0x30},
        {"CCameraS850MC", {"S3009", "F13", "S3014", "S3020"}, {"S3009", "S3014", "S3020"}, {}, "S3000=", {}, 0x30},
        {"CCameraS851MC", {"F13", "S3204", "S308D"}, {"F13", "S308D", "S3204", "S308D"}, {"S3000=1"}, "S3000=", {}, 0x30},
        {"CCameraS829MC", {"F13"}, {}, {"S0=2", "S0=0", "S0=0"}, "S0=", {"F0=31"}, 0x31},
        {"CCameraS835MC", {"S301B", "S3014", "S3020"}, {"S3014", "S3020"}, {}, "S3000=", {}, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        int closing = 0;
        const std::vector<std::string> log = StartUpWrites(c.pszClass, true, &closing);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(WrittenInOrder(log, closing, c.vRegs), c.vOrder);
        EXPECT_EQ(WritesOf(log, c.sStandby), c.vStandby);
        EXPECT_EQ(WritesOf(log, "F0=", closing), c.vCtrl) << "the FPGA as its set-up left it";
        EXPECT_EQ(Fpga(kFpgaCtrl), c.uCtrl);
    }
}

// Full frame, 8-bit output at 18562 kHz: the mode's shortest line (292) on
// USB 3 at 100 %, stretched to 365 at 80 %; the budget's 549 on USB 2.
TEST_F(OlderFpgaTest, LineLengthForTheBandwidthOnBothHosts)
{
    struct Case {
        bool bUsb3;
        int iPercent;
        unsigned uLine;
    } cases[] = {{true, 100, 292}, {true, 80, 365}, {false, 100, 549}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bUsb3 ? "USB 3 " : "USB 2 ") << c.iPercent << "%");
        FreshBus();
        ASSERT_GE(OpenEdition("CCameraS813MC", c.bUsb3), 0);
        SetFormat(1304, 976, 1, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Object()->iCMOSClk, 18562);
        EXPECT_EQ(Sensor(kSensorSpeed) & 0x03, 0x01u);
        EXPECT_EQ(Object()->usPkg, c.uLine);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.uLine);
    }
}

// At 292 clocks the frame is 15620 us; 10000 us is a start line of 358 in a
// frame of 994 lines: the frame length under the FPGA's hold, inside the
// sensor's hold with the start line.
TEST_F(OlderFpgaTest, FrameLengthAndStartLineUnderTheirHolds)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(1304, 976, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Object()->iFrameTimeUs, 15620);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 994u);
    EXPECT_EQ(Sensor24(kSensorSsh1), 358u);
    const std::vector<std::string> log = WriteLog();
    const int hold = IndexOf(log, "S3001=1");
    const int fpgaHold = IndexOf(log, "F1=1", hold);
    const int vmax = IndexOf(log, "F10=E2", fpgaHold); // 994 = 0x3E2
    const int fpgaRelease = IndexOf(log, "F1=0", vmax);
    const int ssh1 = IndexOf(log, "S3020=66", fpgaRelease); // 358 = 0x166
    const int release = IndexOf(log, "S3001=0", ssh1);
    EXPECT_GE(hold, 0);
    EXPECT_GT(fpgaHold, hold);
    EXPECT_GT(vmax, fpgaHold);
    EXPECT_GT(fpgaRelease, vmax);
    EXPECT_GT(ssh1, fpgaRelease);
    EXPECT_GT(release, ssh1);
    EXPECT_EQ(Sensor(kSensorHold), 0u);
}

// 1,000,000 us enters the long-exposure mode: the long run byte, then low
// power; 999,999 us leaves it: low power off, the run byte and the speed
// register again. Neither logs a line of the mode. Exposures are clamped to
// 32 .. 2,000,000,000.
TEST_F(OlderFpgaTest, LongExposureModeBelongsToTheExposureSetter)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_FALSE(Object()->bLongExpMode);
    pSim->ClearLog();
    const std::string entered = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0xE1});
    EXPECT_EQ(Fpga(kFpgaPower) & 0x01, 0x01u);
    EXPECT_LT(IndexOf(WriteLog(), "F0=E1"), IndexOf(WriteLog(), "F19=1"));
    EXPECT_EQ(CountIn(entered, "long exp mode"), 0) << entered;

    pSim->ClearLog();
    const std::string left = WithLog([&] { SetControl(EKR_EXPOSURE, 999999); });
    EXPECT_EQ(CountIn(left, "long exp mode"), 0) << left;
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Fpga(kFpgaPower) & 0x01, 0x00u);
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0x21});
    EXPECT_EQ(Written(sim::kReqWriteReg8, kSensorSpeed).size(), 1u);
    const std::vector<std::string> log = WriteLog();
    EXPECT_LT(IndexOf(log, "F19=0"), IndexOf(log, "F0=21"));
    EXPECT_LT(IndexOf(log, "F0=21"), IndexOf(log, "S3009=11")) << "gain 200: the switch on";

    EXPECT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, 0, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Object()->lExposure, 32u);
}

// Above gain 60 the conversion-gain switch and the code counted from 60; at
// or below it the switch off and the gain itself; above 600 the highest.
TEST_F(OlderFpgaTest, GainSwitchesTheConversionGain)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    const struct {
        int iGain;
        unsigned uCode;
        bool bSwitch;
        long lStored;
    } cases[] = {{61, 1, true, 61}, {60, 60, false, 60}, {601, 540, true, 600}, {0, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor16(kSensorGain), c.uCode);
        EXPECT_EQ((Sensor(kSensorSpeed) & 0x10) != 0, c.bSwitch);
        EXPECT_EQ(Sensor(kSensorSpeed) & 0x03, 0x01u) << "the speed bits stay";
        const std::vector<std::string> log = WriteLog();
        EXPECT_EQ(log.front(), "S3001=1");
        EXPECT_EQ(log.back(), "S3001=0");
    }
}

// White balance into the FPGA's red and blue gains (50: unity 0x80); the
// window start aligned to 4 columns and 2 rows, under the sensor's hold.
TEST_F(OlderFpgaTest, WhiteBalanceAndWindowStart)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetControl(EKR_WB_R, 50);
    SetControl(EKR_WB_B, 99);
    EXPECT_EQ(Fpga(kFpgaGainRed), 0x80u);
    EXPECT_EQ(Fpga(kFpgaGainBlue), 253u);
    EXPECT_EQ(EKRSetControlValue(iId, EKR_WB_R, 0, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_WB_R), 1);

    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    const struct {
        int iX, iY;
        unsigned uX, uY;
    } cases[] = {{-5, 7, 0, 6}, {101, 33, 100, 32}, {1000, 900, 664, 496}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iX << ", " << c.iY);
        pSim->ClearLog();
        EKRSetStartPos(iId, c.iX, c.iY);
        EXPECT_EQ(Sensor16(kSensorStartColumn), c.uX);
        EXPECT_EQ(Sensor16(kSensorStartRow), c.uY);
        const std::vector<std::string> log = WriteLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "S3001=1");
        EXPECT_EQ(log.back(), "S3001=0");
    }
}

// Hardware bin 2: the sensor bins (read-out mode 0x22), the FPGA's blanking
// 2 and 5, the frame of the output size at 9281 kHz with the shortest line
// 145; output widths must be whole eights (644 is refused); bin 3 is refused.
TEST_F(OlderFpgaTest, HardwareBinTwoAndRefusedRegions)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetControl(EKR_BANDWIDTH, 100);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(648, 488, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kSensorReadout), 0x22u);
    EXPECT_EQ(Fpga(kFpgaHblk), 2u);
    EXPECT_EQ(Fpga(kFpgaVblk), 5u);
    EXPECT_EQ(Fpga(0x04, 2), 648u);
    EXPECT_EQ(Fpga(0x08, 2), 488u);
    EXPECT_EQ(Sensor16(0x303E), 1296u) << "the sensor window in sensor pixels";
    EXPECT_EQ(Object()->iCMOSClk, 9281);
    EXPECT_EQ(Object()->usPkg, 145u);
    EXPECT_EQ(EKRSetROIFormat(iId, 644, 488, 2, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    EXPECT_NE(EKRSetROIFormat(iId, 320, 240, 3, EKR_IMG_RAW8), EKR_OK);

    // Off again at bin 2: the sensor window read out whole, the FPGA's
    // blanking 4 and 9.
    SetControl(EKR_HARDWARE_BIN, 0);
    EXPECT_EQ(Sensor(kSensorReadout), 0u);
    EXPECT_EQ(Fpga(kFpgaHblk), 4u);
    EXPECT_EQ(Fpga(kFpgaVblk), 9u);
    EXPECT_EQ(Fpga(0x04, 2), 1296u);
    EXPECT_EQ(Object()->iCMOSClk, 18562);

    // With the flag at bin 2, a width that is no multiple of 8 is refused
    // as a whole: the flag stays off.
    SetFormat(644, 488, 2, EKR_IMG_RAW8);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK);
    EXPECT_FALSE(Object()->bHardwareBin);
}

// High speed with 8-bit output: the high-speed format on sensor and FPGA at
// 37124 kHz; with 16-bit output the full precision stays.
TEST_F(OlderFpgaTest, HighSpeedEightBitOutput)
{
    ASSERT_GE(OpenEdition("CCameraS813MC"), 0);
    SetFormat(1304, 976, 1, EKR_IMG_RAW8);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(kSensorFormat), 0xE0u);
    EXPECT_EQ(Sensor(0x3005), 0u);
    EXPECT_EQ(Fpga(kFpgaFormat), 0x00u);
    EXPECT_EQ(Object()->iCMOSClk, 37124);
    EXPECT_EQ(Sensor(kSensorSpeed) & 0x03, 0x00u);

    SetFormat(1304, 976, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Sensor(kSensorFormat), 0xE1u);
    EXPECT_EQ(Sensor(0x3005), 1u);
    EXPECT_EQ(Fpga(kFpgaFormat), 0x11u);
    EXPECT_EQ(Object()->iCMOSClk, 18562);
}

} // namespace
