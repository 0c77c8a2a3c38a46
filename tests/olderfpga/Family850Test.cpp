// Family 850 through the public interface against its simulated cameras:
// properties and control caps, the line length for the bandwidth, a start
// line without lower bound, gain / 3 without hold or switch, the long-
// exposure mode without low power, and hardware bin 2 with its clock,
// blanking and the dark map's column offset.
#include <cstdio>
#include <string>
#include <vector>

#include "OlderFpgaFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family850_test_file {

namespace {

constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaPower = 0x19;
constexpr uint16_t kSensorSpeed = 0x3009;
constexpr uint16_t kSensorGain = 0x3014;
constexpr uint16_t kSensorSsh1 = 0x3020;
constexpr uint16_t kSensorFormat = 0x3044;

TEST_F(OlderFpgaTest, Family850PropertiesAndCaps)
{
    for (const char* cls : {"CCameraS850MC", "CCameraS850MC_C"}) {
        SCOPED_TRACE(cls);
        FreshBus();
        ASSERT_GE(OpenEdition(cls), 0);
        _EKR_CAMERA_INFO info{};
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(info.iMaxWidth, 1944);
        EXPECT_EQ(info.iMaxHeight, 1224);
        EXPECT_EQ(info.aiBins[1], 2);
        EXPECT_EQ(info.aiBins[2], 0);
        EXPECT_EQ(info.bCooler, std::string(cls) == "CCameraS850MC_C" ? EKR_TRUE : EKR_FALSE);
        ExpectRanges(iId, {{EKR_GAIN, 0, 480, 200, true},
                           {EKR_OFFSET, 0, 500, 1, false},
                           {EKR_WB_R, 1, 99, 50, true},
                           {EKR_WB_B, 1, 99, 90, true}});
        EXPECT_EQ(Control(EKR_BANDWIDTH), 80) << "automatic bandwidth starts at 80 % on every host";
    }
}

// Full frame, 8-bit output at 9280 kHz on USB 3: 138 at 100 %, 172 at 80 %;
// an exposure of the frame time (18499 us) starts at line 1.
TEST_F(OlderFpgaTest, Family850LineLengthAndStartLine)
{
    ASSERT_GE(OpenEdition("CCameraS850MC"), 0);
    SetFormat(1944, 1224, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Object()->iCMOSClk, 9280);
    EXPECT_EQ(Sensor(kSensorFormat), 0x61u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 138u);
    EXPECT_EQ(Object()->iFrameTimeUs, 18499);
    SetControl(EKR_EXPOSURE, 18499);
    EXPECT_EQ(Sensor24(kSensorSsh1), 1u);
    EXPECT_EQ(Fpga(0x10, 3), 1245u);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 172u);
}

// gain / 3 into the one register, outside any hold; the speed register
// untouched.
TEST_F(OlderFpgaTest, Family850GainIsOneRegisterWithoutHold)
{
    ASSERT_GE(OpenEdition("CCameraS850MC"), 0);
    const struct {
        int iGain;
        unsigned uCode;
        long lStored;
    } cases[] = {{480, 160, 480}, {481, 160, 480}, {2, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor(kSensorGain), c.uCode);
        const std::vector<std::string> log = WriteLog();
        ASSERT_EQ(log.size(), 1u);
        char expected[16];
        std::snprintf(expected, sizeof expected, "S3014=%X", c.uCode);
        EXPECT_EQ(log.front(), expected);
    }
}

// 1,000,000 us: the long run byte, no power register write; 500 us after it:
// the run byte and the speed register again.
TEST_F(OlderFpgaTest, Family850LongExposureModeWithoutLowPower)
{
    ASSERT_GE(OpenEdition("CCameraS850MC_C"), 0);
    pSim->ClearLog();
    const std::string entered = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_NE(entered.find("-----Enter long exp mode"), std::string::npos) << entered;
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0xE1});
    EXPECT_TRUE(Written(sim::kReqWriteFpga, kFpgaPower).empty());
    pSim->ClearLog();
    const std::string left = WithLog([&] { SetControl(EKR_EXPOSURE, 500); });
    EXPECT_NE(left.find("-----Exit long exp mode"), std::string::npos) << left;
    EXPECT_EQ(Written(sim::kReqWriteFpga, kFpgaCtrl), std::vector<unsigned>{0x21});
    EXPECT_EQ(Written(sim::kReqWriteReg8, kSensorSpeed), std::vector<unsigned>{0x01});
    EXPECT_TRUE(Written(sim::kReqWriteFpga, kFpgaPower).empty());
}

// Hardware bin 2 at 4640 kHz (speed bits 0), vertical blanking 7, and the
// binned pixels 4 columns left of the unbinned ones for the dark map.
TEST_F(OlderFpgaTest, Family850HardwareBinTwo)
{
    ASSERT_GE(OpenEdition("CCameraS850MC"), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(968, 612, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Object()->iCMOSClk, 4640);
    EXPECT_EQ(Sensor(kSensorSpeed), 0u);
    EXPECT_EQ(Fpga(kFpgaVblk), 7u);
    EXPECT_EQ(Object()->HardBinOffset(0, 0), -4);
    EXPECT_EQ(Object()->HardBinOffset(1, 0), -4);
    EXPECT_EQ(Object()->HardBinOffset(0, 1), 0);
    EXPECT_EQ(Object()->HardBinOffset(1, 1), 0);
}

} // namespace

} // namespace family850_test_file
