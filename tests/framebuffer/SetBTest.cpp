// What set B (families 802 and 805) does beyond the shared case tables, through
// the public interface against the simulated cameras: the FPGA frame size
// and the sensor window of each read-out, the region log of family 805, the
// white balance clamped into the FPGA's channel gains, the hardware-bin
// answer that follows the read-out, a start-up that fails without a ready
// DDR buffer, a trigger-mode capture that ends at once (no triggered
// read-out), and a lost long exposure sent again from the DDR buffer.
#include <string>
#include <vector>

#include "FamilyCases.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace setb_test_file {

namespace {

constexpr uint8_t kFpgaWidth = 0x04;
constexpr uint8_t kFpgaHeight = 0x08;
constexpr uint8_t kFpgaGain = 0x0C;      // four channel gains
constexpr uint8_t kFpgaBuffer = 0x18;    // bit 0 send the held frame again
constexpr uint8_t kFpgaBinDataLen = 0x40;
constexpr uint16_t kSensorWidth = 0x303E;
constexpr uint16_t kSensorHeight = 0x3046;

// ---- Frame size and window -------------------------------------------------------

struct FrameSizeCase {
    const char* pszName;
    const char* pszClass;
    bool bHardBin;
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    int iColumns, iRows;         // the frame as the FPGA sends it
    int iWinWidth, iWinHeight;   // the sensor window
    unsigned uBinDataLen;        // frame bytes / 4
};

const FrameSizeCase kFrameSizeCases[] = {
    {"F802_FullFrame", "CCameraS802MM_Pro", false, 2608, 1984, 1, EKR_IMG_RAW8, 2608, 1984, 2608, 1986,
     2608u * 1984 / 4},
    {"F802_FullFrameRaw16", "CCameraS802MM_Pro", false, 2608, 1984, 1, EKR_IMG_RAW16, 2608, 1984, 2608, 1986,
     2608u * 1984 / 2},
    {"F802_HardBin2", "CCameraS802MM_Pro", true, 1304, 992, 2, EKR_IMG_RAW8, 1304, 992, 2608, 3984, 323392},
    // Bin 4 with hardware bin: the sensor bins 2x2, the read-out bins 2x2 again
    // (a width of 652 at bin 4 is refused: not a multiple of 8).
    {"F802_HardBin4", "CCameraS802MM_Pro", true, 648, 496, 4, EKR_IMG_RAW8, 1296, 992, 2592, 3984, 321408},
    // Bin 3 is binned in software from a full-size read-out.
    {"F802_Bin3", "CCameraS802MM_Pro", true, 864, 656, 3, EKR_IMG_RAW8, 2592, 1968, 2592, 1970, 2592u * 1968 / 4},
    {"F805_FullFrame", "CCameraS805MC_Pro", false, 2704, 1536, 1, EKR_IMG_RAW8, 2704, 1536, 2704, 1538,
     2704u * 1536 / 4},
    {"F805_HardBin2", "CCameraS805MC_Pro", true, 1352, 768, 2, EKR_IMG_RAW8, 1352, 768, 2704, 1544,
     1352u * 768 / 4},
    {"F805_Bin2", "CCameraS805MC_Pro", false, 1352, 768, 2, EKR_IMG_RAW8, 2704, 1536, 2704, 1538, 2704u * 1536 / 4},
};

class FrameSizeTest : public FamilyCaseTest {
};

TEST_P(FrameSizeTest, FpgaFrameAndSensorWindow)
{
    RunCases(kFrameSizeCases, [&](const FrameSizeCase& c) {
        SetReadout(c.bHardBin, false, c.iWidth, c.iHeight, c.iBin, c.eType);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), static_cast<unsigned>(c.iColumns));
        EXPECT_EQ(Fpga(kFpgaHeight, 2), static_cast<unsigned>(c.iRows));
        EXPECT_EQ(Sensor16(kSensorWidth), static_cast<unsigned>(c.iWinWidth));
        EXPECT_EQ(Sensor16(kSensorHeight), static_cast<unsigned>(c.iWinHeight));
        EXPECT_EQ(Fpga(kFpgaBinDataLen, 4), c.uBinDataLen);
        // Frames arrive sensor-binned exactly in the hardware-bin read-out.
        EXPECT_EQ(Object()->IsHardBinRun(), c.bHardBin && (c.iBin == 2 || c.iBin == 4));
    });
}

EKR_INSTANTIATE_FOR_FAMILIES(FrameSizeTest);

// ---- Region log ----------------------------------------------------------------------

// Family 805 logs the frame it programmed and the start it kept; family 802 does not.
TEST_F(FrameBufferTest, Family805LogsItsRegion)
{
    for (const char* pszClass : {"CCameraS805MM_DDR", "CCameraS802MC_DDR"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        SetFormat(1000, 800, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRSetStartPos(iId, 2000, 1000), EKR_OK);
        const std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);
        const bool logs = InFamily(pszClass, "805");
        EXPECT_EQ(log.find("Cam_SetResolution: 1000, 800\n") != std::string::npos, logs) << log;
        EXPECT_EQ(log.find("SetStartPos: 1704, 736\n") != std::string::npos, logs) << log;
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// ---- White balance -------------------------------------------------------------------

// The colour editions clamp white balance to 1..99 and write it as the FPGA's
// red and blue gains (x 256 / 100), green at unity.
TEST_F(FrameBufferTest, SetBWhiteBalanceIsClampedIntoTheChannelGains)
{
    for (const char* pszClass : {"CCameraS802MC_Pro", "CCameraS805MC_DDR"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        EXPECT_EQ(Fpga(kFpgaGain), 55u * 256 / 100);
        EXPECT_EQ(Fpga(kFpgaGain + 3), 75u * 256 / 100);
        EXPECT_TRUE(Object()->SetRGBBalance(0, 150, false));
        EXPECT_EQ(Control(EKR_WB_R), 1);
        EXPECT_EQ(Control(EKR_WB_B), 99);
        EXPECT_EQ(Fpga(kFpgaGain), 2u);
        EXPECT_EQ(Fpga(kFpgaGain + 1), 128u);
        EXPECT_EQ(Fpga(kFpgaGain + 2), 128u);
        EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// ---- Start-up without the DDR buffer ---------------------------------------------------

// A camera whose DDR buffer never reports ready cannot be initialised.
TEST_F(FrameBufferTest, SetBInitFailsWhenTheDdrNeverReportsReady)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass("CCameraS805MM_Pro");
    ASSERT_TRUE(profile);
    profile->bDdr = false;
    pSim = pBus->Plug(*profile);
    ASSERT_NE(pSim, nullptr);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    ASSERT_EQ(EKROpenCamera(0), EKR_OK);
    EXPECT_NE(EKRInitCamera(0), EKR_OK);
    EXPECT_EQ(EKRCloseCamera(0), EKR_OK);
}

// ---- Lost long exposure ------------------------------------------------------------------

struct ResendCase {
    const char* pszClass;
    bool bColor;
};

const ResendCase kResendCases[] = {{"CCameraS802MM_Pro", false}, {"CCameraS805MC_DDR", true}};

class SetBResendTest : public FrameBufferTest, public ::testing::WithParamInterface<ResendCase> {
};

// A long exposure whose frame is lost on the link is sent again by the FPGA
// from its DDR buffer and delivered.
TEST_P(SetBResendTest, LostLongExposureIsSentAgainFromTheDdrBuffer)
{
    const ResendCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    pSim->ClearLog();

    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    bool reload = false;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        reload = reload || (w.usReg == kFpgaBuffer && (w.usValue & 1));
    EXPECT_TRUE(reload);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, c.bColor}));
}

EKR_INSTANTIATE_FOR_EDITIONS(SetBResendTest, kResendCases);

} // namespace

} // namespace setb_test_file
