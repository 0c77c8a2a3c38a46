// Family 853 through the public interface against its simulated cameras:
// start-up and the DDR check, bandwidth values and line length, gain,
// pattern adjustment and white balance, region and start position, the
// control words with the trigger bit, long exposures with and without the
// DDR buffer and the re-send of a lost one, the device reset after empty
// reads, video images in the binning modes and formats, and the values each
// camera object keeps for itself.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Algorithm.h"
#include "CameraCool.h"
#include "OwnRegisterFixture.h"
#include "SimCamReg.h"
#include "camreg/CamRegCamera.h"
#include "camreg/families/Family853Data.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kReqWriteReg16 = 0xA6;
constexpr uint8_t kReqWriteFpga = 0xBD;
constexpr uint16_t kFpgaCtrl = 0x00;
constexpr uint16_t kFpgaSensorIf = 0x0B;
constexpr uint16_t kFpgaFormat = 0x0A;
constexpr uint16_t kFpgaBuffer = 0x18;
constexpr uint16_t kRegOffset = 0x1CC;

const CamRegFamily& k853 = family853::kFamily;

// The values a camera object keeps for itself.
struct OwnValues {
    int iPkgMin, iMaxDataSize, iLongExpTimeUs;
    unsigned short usPkg;
};

OwnValues ValuesOf(CCameraBase* pObj)
{
    if (auto* p = dynamic_cast<CCamRegCamera<CCameraBase>*>(pObj))
        return {p->iFrameLengthPkgMin, p->iMaxDataSize, p->iLongExpTimeUs, p->usPkg};
    if (auto* p = dynamic_cast<CCamRegCamera<CCameraCool>*>(pObj))
        return {p->iFrameLengthPkgMin, p->iMaxDataSize, p->iLongExpTimeUs, p->usPkg};
    ADD_FAILURE() << "not a camera-register camera";
    return {};
}

class Family853Test : public OwnRegisterTest {
protected:
    // The simulated camera of an 853 class whose DDR reports ready after
    // iDdrReinits re-initialisations (negative: never).
    static sim::CameraProfile Profile853(const char* pszClass, bool bUsb3Host = true, int iDdrReinits = 0)
    {
        std::optional<sim::CameraProfile> profile = sim::OwnRegisterProfile(pszClass, {bUsb3Host});
        EXPECT_TRUE(profile.has_value()) << pszClass;
        sim::CameraProfile p = profile.value_or(sim::CameraProfile());
        sim::DdrReadyAfterReinits(p, iDdrReinits);
        return p;
    }

    std::vector<sim::RegisterWrite> CameraWrites() const { return pSim->RegisterWrites(kReqWriteReg16); }

    // Camera and FPGA writes in request order, as "C reg=value" / "F reg=value".
    std::vector<std::string> Traffic() const
    {
        std::vector<std::string> out;
        char line[32];
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (r.bRequest != kReqWriteReg16 && r.bRequest != kReqWriteFpga)
                continue;
            snprintf(line, sizeof line, "%c %X=%X", r.bRequest == kReqWriteFpga ? 'F' : 'C', r.wValue, r.wIndex);
            out.push_back(line);
        }
        return out;
    }

    // Index of the first entry at or after from equal to what, or -1.
    static int Find(const std::vector<std::string>& v, const std::string& what, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(v.size()); i++)
            if (v[i] == what)
                return i;
        return -1;
    }

};

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

TEST_F(Family853Test, StartUpPulsesTheSensorWritesTheTableStopsTheFpgaAndLeavesTheSensorAsleep)
{
    // The DDR reports ready at the third status read.
    ASSERT_GE(PlugProfile(Profile853("CCameraS853MM_Pro", true, 2)), 0);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    pSim->ClearLog();
    ASSERT_EQ(EKRInitCamera(iId), EKR_OK);

    const std::vector<std::string> t = Traffic();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], "F B=80");
    EXPECT_EQ(t[1], "F B=0");
    // The start-up table, every entry in order (the pause and the
    // placeholder rows write nothing).
    int i = 2;
    for (const REG_ENTRY& e : k853.startup) {
        if (e.reg == REG_PAUSE || !RegRowSent(e))
            continue;
        char want[32];
        snprintf(want, sizeof want, "C %X=%X", e.reg, e.value);
        ASSERT_LT(i, static_cast<int>(t.size()));
        ASSERT_EQ(t[i], want) << "table entry " << i - 2;
        i++;
    }
    // Control word R (no trigger bit on the board yet), two DDR re-initialisations,
    // then R | 0x31 and the format byte.
    EXPECT_EQ(t[i], "F 0=0");
    EXPECT_EQ(t[i + 1], "F 18=80");
    EXPECT_EQ(t[i + 2], "F 18=80");
    EXPECT_EQ(t[i + 3], "F 0=31");
    EXPECT_EQ(t[i + 4], "F A=1");
    EXPECT_EQ(FpgaValues(kFpgaBuffer).size(), 2u);
    // The last camera writes are the sleep sequence: the sensor sleeps.
    const std::vector<sim::RegisterWrite> cam = CameraWrites();
    ASSERT_GE(cam.size(), 7u);
    for (size_t k = 0; k < 7; k++) {
        EXPECT_EQ(cam[cam.size() - 7 + k].usReg, family853::kSleep[k].reg);
        EXPECT_EQ(cam[cam.size() - 7 + k].usValue, family853::kSleep[k].value);
    }
    EXPECT_EQ(pSim->CameraReg(family853::kRegMode), 0);
    EXPECT_EQ(Fpga(kFpgaCtrl), 0x31u);
}

TEST_F(Family853Test, ADdrThatNeverReportsReadyFailsTheStartUp)
{
    ASSERT_GE(PlugProfile(Profile853("CCameraS853GT", true, -1)), 0);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    EKREnableDebugLog(iId, EKR_TRUE);
    testing::internal::CaptureStderr();
    EXPECT_NE(EKRInitCamera(iId), EKR_OK);
    const std::string log = testing::internal::GetCapturedStderr();
    EKREnableDebugLog(iId, EKR_FALSE);
    EXPECT_NE(log.find("DDR ERROR!"), std::string::npos);
    EXPECT_EQ(FpgaValues(kFpgaBuffer), std::vector<uint16_t>(5, 0x80));
    EXPECT_TRUE(FpgaValues(kFpgaFormat).empty()); // nothing after the failed check
}

TEST_F(Family853Test, EditionsWithoutTheBufferSkipTheDdrCheck)
{
    ASSERT_GE(OpenEdition("CCameraS853MC_C"), 0);
    EXPECT_TRUE(FpgaValues(kFpgaBuffer).empty());
    EXPECT_EQ(FpgaValues(kFpgaFormat).front(), 0x01);
}

// ---------------------------------------------------------------------------
// Bandwidth, gain, pattern, white balance, controls
// ---------------------------------------------------------------------------

TEST_F(Family853Test, BandwidthValueOfTheBufferEditionsByHost)
{
    struct Case {
        bool bUsb3;
        int iPercent, iValue;
    } cases[] = {{true, 100, 5}, {true, 90, 35}, {true, 80, 71}, {true, 40, 398},
                 {false, 90, 2373}, {false, 80, 2702}, {false, 40, 5660}};
    for (bool usb3 : {true, false}) {
        SCOPED_TRACE(usb3 ? "USB 3 host" : "USB 2 host");
        if (!usb3) {
            TearDown();
            SetUp();
        }
        ASSERT_GE(OpenEdition("CCameraS853MM_Pro", usb3), 0);
        SetFormat(4656, 3520, 1, EKR_IMG_RAW8);
        for (const Case& c : cases) {
            if (c.bUsb3 != usb3)
                continue;
            SetControl(EKR_BANDWIDTH, c.iPercent);
            EXPECT_EQ(Fpga(0x24, 2), static_cast<unsigned>(c.iValue)) << c.iPercent << " %";
            EXPECT_EQ(Fpga(0x13, 2), 367u) << "the 12-bit mode's shortest line";
        }
    }
}

TEST_F(Family853Test, GainFillsTwoRegistersPatternAndWhiteBalanceSetTheMiddleChannels)
{
    ASSERT_GE(OpenEdition("CCameraS853MM_Pro"), 0);
    struct Case {
        int iGain, iReg1, iReg2;
    } cases[] = {{300, 576, 256}, {301, 576, 257}, {599, 576, 574}, {600, 576, 575}};
    for (const Case& c : cases) {
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(pSim->CameraReg(0x52), c.iReg1) << "gain " << c.iGain;
        EXPECT_EQ(pSim->CameraReg(0x54), c.iReg2) << "gain " << c.iGain;
    }
    SetControl(EKR_PATTERN_ADJUST, 4);
    EXPECT_EQ(Fpga(0x0D), 0x84u);
    EXPECT_EQ(Fpga(0x0E), 0x84u);
    EXPECT_EQ(Control(EKR_PATTERN_ADJUST), 4);
    ExpectRanges(iId, {{EKR_PATTERN_ADJUST, -2, 4, -1, false}});
    _EKR_CONTROL_CAPS caps;
    EXPECT_FALSE(FindCaps(iId, EKR_WB_R, &caps));

    TearDown();
    SetUp();
    ASSERT_GE(OpenEdition("CCameraS853MC_Pro"), 0);
    ExpectRanges(iId, {{EKR_WB_R, 1, 99, 52, true}, {EKR_WB_B, 1, 99, 95, true}});
    EXPECT_EQ(Fpga(0x0D), 133u); // the defaults 52 and 95, written at start-up
    EXPECT_EQ(Fpga(0x0E), 243u);
    SetControl(EKR_WB_R, 50);
    SetControl(EKR_WB_B, 99);
    EXPECT_EQ(Fpga(0x0D), 0x80u);
    EXPECT_EQ(Fpga(0x0E), 253u);
    EXPECT_FALSE(FindCaps(iId, EKR_PATTERN_ADJUST, &caps));
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_EQ(info.iBayerPattern, EKR_BAYER_GRBG);
    std::vector<int> types;
    for (int k = 0; k < 8 && info.aiImageTypes[k] != EKR_IMG_LIST_END; k++)
        types.push_back(info.aiImageTypes[k]);
    for (EKR_IMG_TYPE want : {EKR_IMG_RAW8, EKR_IMG_RGB24, EKR_IMG_RAW16, EKR_IMG_Y8})
        EXPECT_NE(std::find(types.begin(), types.end(), want), types.end()) << "image type " << want;
}

// ---------------------------------------------------------------------------
// Region and start position
// ---------------------------------------------------------------------------

TEST_F(Family853Test, RegionIsCentredAndTheFpgaStartFollowsTheHardwareBin)
{
    ASSERT_GE(OpenEdition("CCameraS853MM_C"), 0);
    SetFormat(1000, 1000, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Object()->iStartX, 1328);
    EXPECT_EQ(Object()->iStartY, 760);
    // Sensor rows of the window: the start row and the height-dependent values.
    EXPECT_EQ(pSim->CameraReg(0x1DC), 760u + 32);
    EXPECT_EQ(pSim->CameraReg(0x1DD), 760u + 2000 + 36);
    EXPECT_EQ(pSim->CameraReg(0x109), 2000u + 199);
    EXPECT_EQ(Fpga(0x04, 2), 2000u); // software bin 2: the FPGA sends 2000 x 2000
    EXPECT_EQ(Fpga(0x08, 2), 2000u);

    struct Case {
        bool bHardwareBin;
        int iBin;
        unsigned uHblk;
    } cases[] = {{false, 1, 1260}, {false, 2, 1260}, {true, 2, 660}, {true, 3, 460}, {true, 4, 660}};
    for (const Case& c : cases) {
        SetControl(EKR_HARDWARE_BIN, c.bHardwareBin ? 1 : 0);
        SetFormat(1000 / c.iBin / 8 * 8, 1000 / c.iBin / 2 * 2, c.iBin, EKR_IMG_RAW8);
        ASSERT_EQ(EKRSetStartPos(iId, 1200 / c.iBin, 0), EKR_OK);
        EXPECT_EQ(Object()->iStartX, 1200);
        EXPECT_EQ(Fpga(0x02, 2), c.uHblk) << "bin " << c.iBin << (c.bHardwareBin ? " hardware" : "");
    }
    EXPECT_NE(EKRSetROIFormat(iId, 4650, 100, 1, EKR_IMG_RAW8), EKR_OK);
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_NE(EKRSetROIFormat(iId, 1000, 999, 2, EKR_IMG_RAW8), EKR_OK);
}

TEST_F(Family853Test, ModeSwitchesWaitForTheModeThatCanServeThem)
{
    ASSERT_GE(OpenEdition("CCameraS853MM_Pro"), 0);
    // High speed with 16-bit output only stores the flag; 8-bit output then
    // loads the 10-bit mode.
    SetFormat(1000, 800, 1, EKR_IMG_RAW16);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_TRUE(CameraWrites().empty());
    SetFormat(1000, 800, 1, EKR_IMG_RAW8);
    EXPECT_EQ(pSim->CameraReg(0x04), 0x1166u);
    EXPECT_EQ(pSim->CameraReg(0x162), 0x3601u);
    EXPECT_EQ(Fpga(kFpgaFormat) & 0x11u, 0u);
    EXPECT_EQ(Fpga(0x13, 2), 240u); // the 10-bit mode's shortest line

    // Hardware bin at bin 1 only stores the flag; bin 4 then loads the 2x2
    // mode and the FPGA sends twice the output size.
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    pSim->ClearLog();
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_TRUE(CameraWrites().empty());
    SetFormat(1000, 800, 4, EKR_IMG_RAW16);
    EXPECT_EQ(pSim->CameraReg(0x50), 0x805Au);
    EXPECT_EQ(Fpga(0x04, 2), 2000u);
    EXPECT_EQ(Fpga(0x08, 2), 1600u);
    EXPECT_EQ(Fpga(kFpgaFormat) & 0x11u, 0x10u);
    EXPECT_EQ(pSim->FrameBytes(), 6400000u);
    EXPECT_EQ(Fpga(0x13, 2), 214u);
}

// ---------------------------------------------------------------------------
// Control words
// ---------------------------------------------------------------------------

TEST_F(Family853Test, ControlWordsKeepTheBoardsTriggerBit)
{
    // A board of type 0xC0 on a USB 2 host, its control register still in
    // trigger mode (bit 7) from before the open: the start-up words R, then
    // R | 0x31, carry the trigger bit of the camera's mode, free run.
    ASSERT_GE(PlugProfile(Profile853("CCameraS853MM_Pro", false)), 0);
    pSim->SetFpga(kFpgaCtrl, 0x80);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    ASSERT_EQ(EKRInitCamera(iId), EKR_OK);
    const std::vector<uint16_t> startUp = FpgaValues(kFpgaCtrl);
    ASSERT_GE(startUp.size(), 2u);
    EXPECT_EQ(startUp[0], 0x00) << "R";
    EXPECT_EQ(startUp.back(), 0x31) << "R | 0x31";

    // The soft-edge trigger mode sets the bit; the words keep it.
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(512, 256, 2, EKR_IMG_RAW8);

    pSim->ClearLog();
    VideoWithLog([&] {
        const std::vector<uint16_t> v = FpgaValues(kFpgaCtrl);
        return std::find(v.begin(), v.end(), 0xE3) != v.end();
    });
    std::vector<uint16_t> ctrl = FpgaValues(kFpgaCtrl);
    EXPECT_NE(std::find(ctrl.begin(), ctrl.end(), 0xE3), ctrl.end()) << "run word";
    EXPECT_EQ(ctrl.back(), 0xB1) << "stop word";

    // Long-exposure mode: arm word T | 0xA1 | H, then the long stop word.
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 3000000);
    EXPECT_EQ(FpgaValues(kFpgaCtrl), std::vector<uint16_t>{0xA3});
    VideoWithLog([&] {
        const std::vector<uint16_t> v = FpgaValues(kFpgaCtrl);
        return std::find(v.begin(), v.end(), 0xE3) != v.end();
    });
    ctrl = FpgaValues(kFpgaCtrl);
    EXPECT_EQ(ctrl.back(), 0xF1);
}

TEST_F(Family853Test, LongExposureThresholdOnAUsb2HostDependsOnTheBuffer)
{
    struct Case {
        const char* pszClass;
        bool bArms;
    } cases[] = {{"CCameraS853MM_Pro", true}, {"CCameraS853MM_C", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszClass);
        TearDown();
        SetUp();
        ASSERT_GE(OpenEdition(c.pszClass, false), 0);
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, 3000000);
        const std::vector<uint16_t> ctrl = FpgaValues(kFpgaCtrl);
        EXPECT_EQ(std::find(ctrl.begin(), ctrl.end(), 0xA1) != ctrl.end(), c.bArms);
        EXPECT_EQ(Object()->bLongExpMode, c.bArms);
    }
}

// ---------------------------------------------------------------------------
// Long exposures
// ---------------------------------------------------------------------------

struct LongCase {
    const char* pszClass;
    bool bDdr;
};

class Family853LongTest : public Family853Test, public ::testing::WithParamInterface<LongCase> {
};

TEST_P(Family853LongTest, TwoSecondExposureRunsTheSequenceOfItsBuffer)
{
    const LongCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_OFFSET, 17);
    SetControl(EKR_EXPOSURE, 2000000);
    ASSERT_TRUE(Object()->bLongExpMode);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_FALSE(ReadExposure().empty());

    const std::vector<std::string> t = Traffic();
    const int raise = Find(t, "F B=1");
    const int fall = Find(t, "F B=0", raise);
    ASSERT_GE(raise, 0);
    ASSERT_GT(fall, raise);
    const int prep = Find(t, "C 60=11");
    if (c.bDdr) {
        EXPECT_EQ(prep, -1);
        EXPECT_GT(Find(t, "C 0=73", raise), raise); // long-exposure sleep keeps the sensor's state
    } else {
        EXPECT_GE(prep, 0);
        EXPECT_LT(prep, raise);
        const int sleep = Find(t, "C 11=3C40", raise);
        EXPECT_EQ(t[sleep + 1], "C 0=0");
    }
    // Woken before the trigger signal falls, offset written again after it.
    const int wake = Find(t, "C 5F=D", raise);
    EXPECT_GT(wake, raise);
    EXPECT_LT(wake, fall);
    EXPECT_GT(Find(t, "C 1CC=11", fall), fall);
    // The host held the trigger signal for the exposure.
    std::vector<sim::RegisterWrite> ifWrites;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteFpga))
        if (w.usReg == kFpgaSensorIf)
            ifWrites.push_back(w);
    ASSERT_EQ(ifWrites.size(), 2u);
    EXPECT_GE(ifWrites[1].tTime - ifWrites[0].tTime, std::chrono::milliseconds(2000));
    EXPECT_NE(log.find("Begin long exp 2000"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Editions, Family853LongTest,
                         ::testing::Values(LongCase{"CCameraS853MM_Pro", true}, LongCase{"CCameraS853MC_C", false}),
                         [](const ::testing::TestParamInfo<LongCase>& i) {
                             return std::string(i.param.bDdr ? "WithBuffer" : "WithoutBuffer");
                         });

TEST_F(Family853Test, AShortLongExposureFrameIsSentAgainFromTheBufferEveryExposure)
{
    ASSERT_GE(OpenEdition("CCameraS853MC_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000000);
    // Every new long exposure arrives short; each is sent again from the
    // buffer. The re-send count starts again with every exposure, so the
    // fourth is re-sent too.
    for (int k = 0; k < 4; k++)
        pSim->InjectFrameFault({sim::FrameFault::Short, 4096});
    pSim->ClearLog();
    int frames = 0;
    const std::string log = VideoWithLog([&] {
        if (ReadVideo(20000).empty())
            return true;
        return ++frames == 4;
    }, 120000);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(Count(log, "Reload long exp data."), 4) << log;
    EXPECT_EQ(Count(log, "USB cable has an exception"), 0);
    EXPECT_EQ(pSim->FramesResent(), 4u);
    EXPECT_EQ(FpgaValues(kFpgaBuffer), std::vector<uint16_t>(4, 0x01)); // the re-send, a whole byte
}

TEST_F(Family853Test, AGainChangedDuringTheWaitIsWrittenAgainAfterTheWake)
{
    ASSERT_GE(OpenEdition("CCameraS853MM_C"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000000);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Fpga(kFpgaSensorIf) != 1 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetControl(EKR_GAIN, 150); // 256 + 160
    EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    const std::vector<std::string> t = Traffic();
    const int fall = Find(t, "F B=0", Find(t, "F B=1"));
    ASSERT_GT(fall, 0);
    EXPECT_GT(Find(t, "C 52=1A0", fall), fall) << "the changed gain after the exposure";

    // An unchanged gain is not written again.
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<std::string> u = Traffic();
    const int fall2 = Find(u, "F B=0", Find(u, "F B=1"));
    ASSERT_GT(fall2, 0);
    EXPECT_EQ(Find(u, "C 52=1A0", fall2), -1);
    EXPECT_GT(Find(u, "C 1CC=A", fall2), fall2) << "the offset after every long exposure";
}

TEST_F(Family853Test, TheTriggerThreadTakesOneFramePerTrigger)
{
    ASSERT_GE(OpenEdition("CCameraS853MC_C"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(Object()->thrTrigger.IsRunning());
    EXPECT_TRUE(ReadVideo(300).empty());
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {64, 48, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_TRUE(ReadVideo(300).empty());
    EXPECT_EQ(pSim->FramesSent(), 1u);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const std::vector<uint16_t> sync = FpgaValues(0x29);
    EXPECT_NE(std::find(sync.begin(), sync.end(), 3), sync.end()) << "both trigger outputs on";
}

TEST_F(Family853Test, SixEmptyReadsResetTheDeviceOnce)
{
    ASSERT_GE(OpenEdition("CCameraS853MM_C"), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    const Silence s = VideoThroughASilence();
    const std::string& log = s.strLog;
    EXPECT_TRUE(s.bResumed) << "frames after the reset";
    EXPECT_EQ(pSim->Resets(), s.iResetsBefore + 1);
    const size_t reset = log.find("no frame more than 5, reset!");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_NE(log.rfind("nothing get count:6", reset), std::string::npos);
    EXPECT_EQ(log.rfind("nothing get count:7", reset), std::string::npos);
}

// ---------------------------------------------------------------------------
// Video images
// ---------------------------------------------------------------------------

struct VideoCase {
    const char* pszClass;
    bool bColor;
    EKR_IMG_TYPE eType;
    int iBin;
    bool bHardwareBin;
    int iSoftBin;
};

class Family853VideoTest : public Family853Test, public ::testing::WithParamInterface<VideoCase> {
};

TEST_P(Family853VideoTest, ImagesAreTheSimulatorsFramesBinnedAndConverted)
{
    const VideoCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    if (c.bColor) {
        SetControl(EKR_WB_R, 50); // neutral colour tables: the expected image is the plain demosaic
        SetControl(EKR_WB_B, 50);
    }
    SetControl(EKR_HARDWARE_BIN, c.bHardwareBin ? 1 : 0);
    SetControl(EKR_EXPOSURE, 1000);
    const int w = 96, h = 64;
    SetFormat(w, h, c.iBin, c.eType);
    const ImageGeometry g{w, h, c.iBin, c.iSoftBin, c.eType, c.bColor};
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    for (int k = 0; k < 3; k++) {
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty()) << "frame " << k;
        if (c.bColor && c.eType == EKR_IMG_RGB24) {
            // The sensor's colour filter starts green-red.
            bool found = false;
            for (int counter = 0; counter < 256 && !found; counter++) {
                std::vector<uint8_t> f = RepairedFrame(static_cast<uint16_t>(counter), w, h, 1, true);
                std::vector<uint8_t> want(image.size());
                CAlgorithm algo;
                algo.SetBayer(EKR_BAYER_GRBG);
                algo.BayerConv(f.data(), want.data(), w, h, IMAGE_RGB24, false, false);
                found = want == image;
            }
            EXPECT_TRUE(found) << "frame " << k;
        } else {
            EXPECT_TRUE(IsFrame(image, g)) << "frame " << k;
        }
    }
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

std::string VideoCaseName(const ::testing::TestParamInfo<VideoCase>& i)
{
    static const char* const types[] = {"RAW8", "RGB24", "RAW16", "Y8"};
    return std::string(i.param.pszClass + 8) + "_" + types[i.param.eType] + "_bin" + std::to_string(i.param.iBin) +
           (i.param.bHardwareBin ? "_hw" : "");
}

INSTANTIATE_TEST_SUITE_P(Formats, Family853VideoTest,
                         ::testing::Values(VideoCase{"CCameraS853MM_C", false, EKR_IMG_RAW8, 3, false, 3},
                                           VideoCase{"CCameraS853MM_Pro", false, EKR_IMG_RAW8, 4, true, 2},
                                           VideoCase{"CCameraS853MM_Pro", false, EKR_IMG_RAW16, 2, true, 1},
                                           VideoCase{"CCameraS853GT", false, EKR_IMG_RAW16, 3, false, 3},
                                           VideoCase{"CCameraS853MC", true, EKR_IMG_RGB24, 1, false, 1},
                                           VideoCase{"CCameraS853MC_Pro", true, EKR_IMG_RAW8, 2, false, 2}),
                         VideoCaseName);

// The long-exposure words carry bit 7 themselves; the trigger bit outside
// the mode is the camera mode's, so video after a long exposure runs free
// again instead of waiting for triggers: also when the long-exposure mode
// began in the soft-edge trigger mode and the camera mode changed to free
// run during it.
TEST_F(Family853Test, VideoAfterALongExposureRunsFreeAgain)
{
    for (bool bBeganInTriggerMode : {false, true}) {
        SCOPED_TRACE(bBeganInTriggerMode ? "long-exposure mode begun in the trigger mode" : "free run");
        FreshBus();
        ASSERT_GE(OpenEdition("CCameraS853MM_Pro"), 0);
        SetFormat(40, 22, 1, EKR_IMG_RAW8);
        if (bBeganInTriggerMode) {
            ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        }
        SetControl(EKR_EXPOSURE, 2000000);
        ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_FREE_RUN), EKR_OK);
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        EXPECT_EQ(FpgaValues(kFpgaCtrl).back(), 0xF1) << "the long-exposure stop word";
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, 1000);
        EXPECT_EQ(FpgaValues(kFpgaCtrl), std::vector<uint16_t>{0x21}) << "the run word without trigger bit";
        int frames = 0;
        VideoWithLog([&] {
            if (ReadVideo().empty())
                return true;
            return ++frames == 3;
        });
        EXPECT_EQ(frames, 3);
        const std::vector<uint16_t> ctrl = FpgaValues(kFpgaCtrl);
        EXPECT_EQ(std::count(ctrl.begin(), ctrl.end(), 0xA1), 0) << "a run word in trigger mode";
    }
}

// ---------------------------------------------------------------------------
// What each camera object keeps for itself
// ---------------------------------------------------------------------------

TEST_F(Family853Test, EachCameraStartsWithItsEditionsLineAndItsOwnHostsValues)
{
    // A first MM_C on a USB 2 host, in the 2x2 binning mode.
    ASSERT_GE(OpenEdition("CCameraS853MM_C", false), 0);
    const int first = iId;
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(512, 256, 2, EKR_IMG_RAW8);
    EXPECT_EQ(ValuesOf(Object()).iPkgMin, 397);

    // A second one on a USB 3 host starts with the edition's own line length.
    ASSERT_GE(PlugProfile(Profile853("CCameraS853MM_C", true)), 0);
    ASSERT_NE(iId, first);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    EXPECT_EQ(ValuesOf(Object()).usPkg, 680);
    ASSERT_EQ(EKRInitCamera(iId), EKR_OK);
    const OwnValues second = ValuesOf(Object());
    EXPECT_EQ(second.iPkgMin, 680);
    EXPECT_EQ(second.iLongExpTimeUs, 2000000);
    EXPECT_EQ(second.iMaxDataSize, 390906);
    const OwnValues one = ValuesOf(Object(first));
    EXPECT_EQ(one.iPkgMin, 397);
    EXPECT_EQ(one.iLongExpTimeUs, 5000000);
    EXPECT_EQ(one.iMaxDataSize, 43272);
}

} // namespace
