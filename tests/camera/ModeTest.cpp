// Camera modes and trigger outputs: the board type's mode lists, the refusal
// codes, the FPGA trigger bits of each mode, the long-exposure interplay, the
// trigger outputs and the host and capture mode register.
#include <vector>

#include "CameraFixture.h"

namespace {

// Reads the mode list up to and including its end mark. The entries start as 99, a value that is
// no mode, so an entry the camera did not fill shows up in the comparison, and a missing end mark
// gives a list that matches no case.
std::vector<int> ModeList(CCameraBase& cam)
{
    _EKR_SUPPORTED_MODE modes;
    for (CAM_MODE& m : modes.aeModes)
        m = static_cast<CAM_MODE>(99);
    EXPECT_TRUE(cam.GetCameraSupportedMode(&modes));
    std::vector<int> list;
    for (CAM_MODE m : modes.aeModes) {
        list.push_back(m);
        if (m == EKR_CAM_MODE_LIST_END)
            break;
    }
    return list;
}

sim::CameraProfile BoardProfile(uint8_t board)
{
    sim::CameraProfile p = TestCameraProfile();
    p.ucBoardType = board;
    return p;
}

} // namespace

TEST_F(CameraTest, BoardTypeGivesTheModeListAndTheRefusals)
{
    struct Case {
        uint8_t board;
        std::vector<int> modes;   // with the list end
        std::vector<int> refused; // modes 1..6 answered 17
    };
    // Three groups: types below 160 offer free run only, 160 to 191 add modes 1 to 3, and 192 and
    // above add modes 4 to 6. The pairs 159/160 and 191/192 sit on either side of the two borders.
    const Case cases[] = {
        {0, {0, -1}, {1, 2, 3, 4, 5, 6}},
        {100, {0, -1}, {1, 2, 3, 4, 5, 6}},
        {159, {0, -1}, {1, 2, 3, 4, 5, 6}},
        {160, {0, 1, 2, 3, -1}, {4, 5, 6}},
        {170, {0, 1, 2, 3, -1}, {4, 5, 6}},
        {191, {0, 1, 2, 3, -1}, {4, 5, 6}},
        {192, {0, 1, 2, 3, 4, 5, 6, -1}, {}},
        {210, {0, 1, 2, 3, 4, 5, 6, -1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("board " + std::to_string(c.board));
        sim::Camera* dev = PlugCamera(BoardProfile(c.board));
        {
            // The inner block destroys the camera object before its device is unplugged.
            auto cam = OpenCamera(false);
            EXPECT_EQ(ModeList(*cam), c.modes);
            for (int mode = 1; mode <= 6; mode++) {
                const bool refused = std::find(c.refused.begin(), c.refused.end(), mode) != c.refused.end();
                EXPECT_EQ(cam->SetCameraMode(static_cast<CAM_MODE>(mode)), refused ? EKR_ERROR_BAD_MODE : EKR_OK)
                    << "mode " << mode;
                // Back to free run, so that the next mode is a real change; setting the current
                // mode again would send nothing and prove little.
                EXPECT_EQ(cam->SetCameraMode(EKR_CAM_MODE_FREE_RUN), EKR_OK);
            }
            // -1 is the list's end mark and must not pass as a mode, although it appears in the
            // mode lists.
            for (int mode : {7, -1, -2, 100})
                EXPECT_EQ(cam->SetCameraMode(static_cast<CAM_MODE>(mode)), EKR_ERROR_BAD_MODE) << "mode " << mode;
            EXPECT_EQ(cam->iCamMode, EKR_CAM_MODE_FREE_RUN);
        }
        dev->Unplug();
    }
}

TEST_F(CameraTest, UnreadableBoardTypeMeansNoTriggerModes)
{
    sim::Camera* dev = PlugCamera(BoardProfile(210));
    // Type 210 would offer modes 1 to 6. The one stalled read hits the board type during opening,
    // and the camera must then fall back to free run instead of failing to open.
    dev->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall, 1);
    auto cam = OpenCamera(false);
    EXPECT_FALSE(cam->bIsTriggerCam);
    EXPECT_EQ(ModeList(*cam), (std::vector<int>{0, -1}));
}

TEST_F(CameraTest, EachModeProgramsTheTriggerBits)
{
    // FPGA_REG_TRIG_IN: bit 0 external source, bit 2 set in trigger modes,
    // bit 4 level, bit 5 falling edge / low level. FPGA_REG_CTRL bit 7 trigger mode.
    struct Case {
        CAM_MODE mode;
        uint8_t trigIn; // bits 0, 2, 4 and 5
        bool triggerMode;
    };
    // The order matters, as bits carry over from one case to the next. Soft level follows falling
    // edge, so 0x25 must become 0x14 with bit 5 cleared. Free run comes last: of the 0x35 left by
    // the low level mode it clears bits 0 and 2, which leaves 0x30.
    const Case cases[] = {
        {EKR_CAM_MODE_SOFT_EDGE, 0x04, true},       {EKR_CAM_MODE_EXT_RISING_EDGE, 0x05, true},
        {EKR_CAM_MODE_EXT_FALLING_EDGE, 0x25, true}, {EKR_CAM_MODE_SOFT_LEVEL, 0x14, true},
        {EKR_CAM_MODE_EXT_HIGH_LEVEL, 0x15, true},   {EKR_CAM_MODE_EXT_LOW_LEVEL, 0x35, true},
        // Free run writes the source and soft-mode bits only; type and level stay.
        {EKR_CAM_MODE_FREE_RUN, 0x30, false},
    };
    sim::Camera* dev = PlugCamera(BoardProfile(210));
    auto cam = OpenCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Clears the control register, so that the trigger mode and stop bits found below were set
        // by this mode change and not by the one before.
        dev->SetFpga(0x00, 0x00);
        const int setExpCalls = cam->iSetExpCalls;
        ASSERT_EQ(cam->SetCameraMode(c.mode), EKR_OK);
        EXPECT_EQ(cam->iCamMode, c.mode);
        // The mask 0x35 picks bits 0, 2, 4 and 5. An external low level sets them all: 0x01 + 0x04
        // + 0x10 + 0x20.
        EXPECT_EQ(dev->Fpga(0x28) & 0x35, c.trigIn);
        EXPECT_EQ((dev->Fpga(0x00) & 0x80) != 0, c.triggerMode);
        EXPECT_NE(dev->Fpga(0x00) & 0x10, 0) << "the FPGA is stopped";
        EXPECT_EQ(cam->iSetExpCalls, setExpCalls + 1) << "the exposure is applied again";
    }

    // The current mode again: nothing is sent.
    dev->ClearLog();
    EXPECT_EQ(cam->SetCameraMode(EKR_CAM_MODE_FREE_RUN), EKR_OK);
    EXPECT_TRUE(dev->Requests().empty());
}

// Bit 7 of the control register serves two users, the trigger camera modes and the long exposure.
// Leaving one of them must not clear the bit while the other still needs it; this test drops the
// camera mode first, the next one the long exposure.
TEST_F(CameraTest, FreeRunKeepsTriggerModeDuringALongExposure)
{
    sim::Camera* dev = PlugCamera(BoardProfile(210));
    auto cam = OpenCamera();
    ASSERT_EQ(cam->SetCameraMode(EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    // Two seconds, in microseconds, is enough to switch to the long exposure mode; the 10 ms below
    // switches back.
    ASSERT_TRUE(cam->SetExp(2000000, false));
    EXPECT_TRUE(cam->bLongExpMode);
    ASSERT_EQ(cam->SetCameraMode(EKR_CAM_MODE_FREE_RUN), EKR_OK);
    EXPECT_NE(dev->Fpga(0x00) & 0x80, 0) << "trigger mode stays on for the long exposure";
    EXPECT_NE(dev->Fpga(0x00) & 0x40, 0) << "wait mode";

    ASSERT_TRUE(cam->SetExp(10000, false));
    EXPECT_FALSE(cam->bLongExpMode);
    // 0xC0 covers bit 7, trigger mode, and bit 6, wait mode. With neither user left, both must be
    // clear.
    EXPECT_EQ(dev->Fpga(0x00) & 0xC0, 0) << "free run without long exposure: both off";
}

TEST_F(CameraTest, LeavingLongExposureKeepsTheTriggerModeOfATriggerCameraMode)
{
    sim::Camera* dev = PlugCamera(BoardProfile(210));
    auto cam = OpenCamera();
    ASSERT_EQ(cam->SetCameraMode(EKR_CAM_MODE_EXT_RISING_EDGE), EKR_OK);
    ASSERT_TRUE(cam->SetExp(2000000, false));
    EXPECT_TRUE(cam->bLongExpMode);
    EXPECT_EQ(dev->Fpga(0x00) & 0xC0, 0xC0);

    dev->ClearLog();
    // Half a second already counts as a normal exposure, so this call leaves the long exposure
    // mode: bit 6 goes, bit 7 stays.
    ASSERT_TRUE(cam->SetExp(500000, false));
    EXPECT_FALSE(cam->bLongExpMode);
    EXPECT_NE(dev->Fpga(0x00) & 0x80, 0) << "the trigger camera mode needs the FPGA trigger mode";
    EXPECT_EQ(dev->Fpga(0x00) & 0x40, 0) << "wait mode off";

    // Staying in the same exposure mode sends nothing for it.
    dev->ClearLog();
    // 500 ms and 400 ms lie in the same mode. The whole request log is checked, so one needless
    // register write would fail here.
    ASSERT_TRUE(cam->SetExp(400000, false));
    EXPECT_TRUE(dev->Requests().empty());
}

TEST_F(CameraTest, TriggerOutputsAreProgrammedAndCached)
{
    sim::Camera* dev = PlugCamera(BoardProfile(210));
    auto cam = OpenCamera(false);
    // 0x33 starts with both enable bits and both polarity bits set, so the first case, pin B
    // active high without duration, has to clear 0x02 and 0x20.
    dev->SetFpga(0x29, 0x33);

    struct Case {
        Trig_Output_Pin pin;
        bool high;
        long delay, duration;
        uint8_t enableBit, levelBit, delayReg, keepReg;
        uint32_t delayWritten, keepWritten;
    };
    // Delay and duration are limited to 2,000,000,000 in the registers: 2,000,000,001 is cut to
    // that, and a negative value such as -1 is written as the same maximum. A negative duration
    // still disables the output.
    const Case cases[] = {
        {EKR_TRIG_OUT_PIN_B, true, 100, 0, 0x02, 0x20, 0x38, 0x3C, 100, 0},
        {EKR_TRIG_OUT_PIN_A, false, 2000, 500, 0x01, 0x10, 0x30, 0x34, 2000, 500},
        {EKR_TRIG_OUT_PIN_A, true, 0, 2000000001L, 0x01, 0x10, 0x30, 0x34, 0, 2000000000},
        {EKR_TRIG_OUT_PIN_B, false, -1, -5, 0x02, 0x20, 0x38, 0x3C, 2000000000, 2000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pin " + std::to_string(c.pin) + " delay " + std::to_string(c.delay));
        EXPECT_EQ(cam->SetTrigOutPinConf(c.pin, c.high, c.delay, c.duration), EKR_OK);
        const uint8_t out = dev->Fpga(0x29);
        EXPECT_EQ((out & c.enableBit) != 0, c.duration > 0) << "an output without duration is disabled";
        EXPECT_EQ((out & c.levelBit) != 0, !c.high) << "polarity bit clear = active high";
        EXPECT_EQ(dev->FpgaValue(c.delayReg, 4), c.delayWritten);
        EXPECT_EQ(dev->FpgaValue(c.keepReg, 4), c.keepWritten);

        EKR_BOOL high = EKR_FALSE;
        // Starting at 7, which no case uses, shows whether the call really fills in both values.
        long delay = 7, duration = 7;
        EXPECT_EQ(cam->GetTrigOutPinConf(c.pin, &high, &delay, &duration), EKR_OK);
        EXPECT_EQ(high, c.high ? EKR_TRUE : EKR_FALSE);
        // The getter returns the values as they were passed in, not the limited ones in the
        // registers: the last case reads back -1 although 2,000,000,000 was written.
        EXPECT_EQ(delay, c.delay);
        EXPECT_EQ(duration, c.duration);
    }

    dev->ClearLog();
    EKR_BOOL high;
    long delay, duration;
    // Valid pins are 0 and 1. A pin on either side of that range must be refused before a request
    // goes out, as the empty log below confirms.
    EXPECT_EQ(cam->SetTrigOutPinConf(static_cast<Trig_Output_Pin>(2), true, 1, 1), EKR_ERROR_FAILED);
    EXPECT_EQ(cam->SetTrigOutPinConf(static_cast<Trig_Output_Pin>(-1), true, 1, 1), EKR_ERROR_FAILED);
    EXPECT_EQ(cam->GetTrigOutPinConf(static_cast<Trig_Output_Pin>(2), &high, &delay, &duration), EKR_ERROR_FAILED);
    EXPECT_TRUE(dev->Requests().empty());
}

TEST_F(CameraTest, HostAndCaptureModeRegister)
{
    sim::Camera* dev = PlugCamera();
    auto cam = OpenCamera(false);
    struct Case {
        uint8_t before;
        bool host;  // TellFpgaUsbHostType, else TellFpgaCaptureMode
        bool value;
        uint8_t after;
    };
    // The host type is bit 0 and the capture mode bit 1, and changing one must keep the other.
    // Setting a bit also keeps the upper four, as in 0xF2 to 0xF3, but clearing one drops them:
    // 0xF3 becomes 0x02 with the host bit off and 0x01 with the capture bit off.
    const Case cases[] = {
        {0x00, true, true, 0x01},  {0xF2, true, true, 0xF3},  {0xF3, true, false, 0x02}, {0x01, true, false, 0x00},
        {0x00, false, true, 0x02}, {0xF1, false, true, 0xF3}, {0xF3, false, false, 0x01}, {0x02, false, false, 0x00},
    };
    for (const Case& c : cases) {
        dev->SetFpga(0x45, c.before);
        EXPECT_TRUE(c.host ? cam->TellFpgaUsbHostType(c.value) : cam->TellFpgaCaptureMode(c.value));
        EXPECT_EQ(dev->Fpga(0x45), c.after) << int(c.before) << (c.host ? " host " : " capture ") << c.value;
    }

    // Models that need it tell the FPGA the capture mode at every start.
    cam->InitCamera();
    cam->SetResolution(CTestCamera::kMaxWidth, CTestCamera::kMaxHeight, 1, IMAGE_8BIT);
    // The host bit is set beforehand to show that the starts leave it alone: a single exposure
    // adds bit 1 for 0x03, and a video takes it away again for 0x01.
    dev->SetFpga(0x45, 0x01);
    dev->SetSilent(true);
    cam->bTellCaptureMode = true;
    ASSERT_TRUE(cam->StartCapture(true));
    EXPECT_EQ(dev->Fpga(0x45), 0x03);
    cam->StopCapture();
    ASSERT_TRUE(cam->StartCapture(false));
    EXPECT_EQ(dev->Fpga(0x45), 0x01);
    cam->StopCapture();

    // A start whose mode the FPGA refuses fails and starts no thread.
    dev->FailRequest(sim::kReqWriteFpga, sim::RequestFault::Stall, 1);
    EXPECT_FALSE(cam->StartCapture(true));
    EXPECT_FALSE(cam->IsCaptureRunning());
    EXPECT_EQ(cam->iExpStatus, EKR_EXP_FAILED);
    EXPECT_EQ(dev->Fpga(0x45), 0x01);
}
