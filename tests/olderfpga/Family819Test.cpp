// Family 819 through the public interface against its simulated cameras, on
// both board generations (the firmware byte of the simulated camera chooses
// the board): the window and frame geometry, the bandwidth's line length and
// the frame time, exposure with its long-exposure mode on each board, gain,
// white balance, the editions' differences (Mini, Pro, exposure limits),
// the capture thread's long exposures and the Pro's re-send, and the Pro's
// start-up on a failed frame-buffer test. Each edition's capture in every
// format is its end-to-end row's.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "OlderFpgaFixture.h"
#include "Sim819.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family819_test_file {

namespace {

constexpr const char* kMM = "CCameraS819MM";
constexpr const char* kMC = "CCameraS819MC";
constexpr const char* kMC_C = "CCameraS819MC_C";
constexpr const char* kMM_Pro = "CCameraS819MM_Pro";
constexpr const char* kMini = "CCameraS819MM_Mini";

constexpr uint8_t kOld = sim::k819OldBoardFirmware;
constexpr uint8_t kNew = sim::k819NewBoardFirmware;

// FPGA registers of the new board and the old board's whole bytes.
constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaOutput = 0x01; // old board
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaWidth = 0x04;
constexpr uint8_t kFpgaHeight = 0x08;
constexpr uint8_t kFpgaFormat = 0x0A;
constexpr uint8_t kFpgaGainR = 0x0C;
constexpr uint8_t kFpgaGainB = 0x0F;
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaBandwidth = 0x24;
constexpr uint8_t kWaitMode = 0x40, kTriggerMode = 0x80;
// Sensor registers.
constexpr uint16_t kVmax = 0x217, kHmax = 0x21A, kClockB = 0x292, kClockC = 0x294, kLongFrame = 0x22A;
constexpr uint16_t kSsh1 = 0x29A, kStartX = 0x301, kStartY = 0x303, kColumns = 0x305, kRows = 0x307;
constexpr uint16_t kGain = 0x404;

class Family819Test : public OlderFpgaTest {
protected:
    // Opens a class's simulated camera on the board of the firmware byte.
    int Open819(const char* pszClass, uint8_t firmware, bool bUsb3Host = true)
    {
        std::optional<sim::CameraProfile> profile = sim::Family819ProfileOnBoard(pszClass, firmware, {bUsb3Host});
        if (!profile) {
            ADD_FAILURE() << "no simulator profile for " << pszClass;
            return -1;
        }
        return OpenPlugged(Plug(*profile));
    }

    // The FPGA control register's values written since the last ClearLog.
    std::vector<unsigned> CtrlWrites() const { return Written(sim::kReqWriteFpga, kFpgaCtrl); }
};

// The full frame on each board: the sensor window 1936 x 1216 with its frame
// length 1254, the FPGA skipping 11 lines and passing the window; bin 2 at
// 968 x 608 programs the same window; 640 x 480 is centred and starts are
// aligned and pulled back inside the sensor.
TEST_F(Family819Test, WindowOnBothBoards)
{
    for (uint8_t firmware : {kOld, kNew}) {
        SCOPED_TRACE(firmware == kOld ? "old board" : "new board");
        FreshBus();
        ASSERT_GE(Open819(kMM, firmware), 0);
        SetControl(EKR_EXPOSURE, 5000); // within the frame: the window's frame length stays
        for (int bin : {1, 2}) {
            SetFormat(1936 / bin, 1216 / bin, bin, EKR_IMG_RAW8);
            EXPECT_EQ(Sensor(kColumns), 0x90u);
            EXPECT_EQ(Sensor(kColumns + 1), 0x07u);
            EXPECT_EQ(Sensor(kRows), 0xC0u);
            EXPECT_EQ(Sensor(kRows + 1), 0x04u);
            EXPECT_EQ(Sensor16(kVmax), 1254u);
            EXPECT_EQ(Fpga(kFpgaVblk, 2), 11u);
            EXPECT_EQ(Fpga(kFpgaWidth, 2), 1936u);
            EXPECT_EQ(Fpga(kFpgaHeight, 2), 1216u);
            EXPECT_EQ(Object()->iBin, bin);
        }
        SetFormat(640, 480, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Sensor16(kStartX), 648u);
        EXPECT_EQ(Sensor16(kStartY), 368u);
        const struct {
            int x, y;
            unsigned uX, uY;
        } starts[] = {{1000, 1000, 1000, 736}, {7, 0, 4, 0}};
        for (const auto& s : starts) {
            ASSERT_EQ(EKRSetStartPos(iId, s.x, s.y), EKR_OK);
            EXPECT_EQ(Sensor16(kStartX), s.uX) << s.x;
            EXPECT_EQ(Sensor16(kStartY), s.uY) << s.y;
        }
        EXPECT_NE(EKRSetROIFormat(iId, 100, 480, 1, EKR_IMG_RAW8), EKR_OK) << "width not in eights";
        EXPECT_NE(EKRSetROIFormat(iId, 640, 480, 3, EKR_IMG_RAW8), EKR_OK) << "bin 3";
    }
}

// New board, USB 3, 80 %: the full frame hits the shortest line, 287; the
// frame takes 9707 us; 10 ms is beyond it: frame length 1301, shutter 10, no
// long-frame values. 4 s enters the long mode with wait and trigger mode and
// line 5376; leaving turns trigger mode off before wait mode and puts the
// saved line back.
TEST_F(Family819Test, NewBoardTimingAndLongMode)
{
    ASSERT_GE(Open819(kMM, kNew), 0);
    SetFormat(1936, 1216, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 287u);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Object()->iFrameTimeUs, 9707);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 1301u);
    EXPECT_EQ(Sensor16(kSsh1), 10u);
    EXPECT_EQ(Sensor(kLongFrame), 0u);
    EXPECT_EQ(Object()->iCMOSClk, 37125);

    // Beyond the frame by more than 100 ms: the long-frame values, PreU and
    // PreE twice over, in that order.
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 3999999);
    EXPECT_EQ(Sensor(kLongFrame), 1u);
    EXPECT_EQ(Sensor24(0x244), 1254u);
    EXPECT_EQ(Sensor24(0x247), 517429u - 18);
    EXPECT_EQ(Sensor24(0x24A), 1254u);
    EXPECT_EQ(Sensor24(0x24D), 517429u - 18);
    std::vector<unsigned> preOrder;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
        if (w.usReg >= 0x244 && w.usReg <= 0x24F)
            preOrder.push_back(w.usReg);
    EXPECT_EQ(preOrder, (std::vector<unsigned>{0x244, 0x245, 0x246, 0x247, 0x248, 0x249, 0x24A, 0x24B, 0x24C, 0x24D,
                                               0x24E, 0x24F}));
    EXPECT_FALSE(Object()->bLongExpMode);

    const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, 4000000); });
    EXPECT_NE(log.find("-----Enter long exp mode"), std::string::npos) << log;
    EXPECT_EQ(Fpga(kFpgaCtrl) & (kWaitMode | kTriggerMode), unsigned(kWaitMode | kTriggerMode));
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 5376u);

    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    const std::vector<unsigned> ctrl = CtrlWrites();
    ASSERT_GE(ctrl.size(), 2u);
    EXPECT_EQ(ctrl[ctrl.size() - 2] & (kWaitMode | kTriggerMode), unsigned(kWaitMode)) << "trigger mode off first";
    EXPECT_EQ(ctrl.back() & (kWaitMode | kTriggerMode), 0u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 287u);
}

// A bandwidth accepted while the new board's long mode holds is the line
// length restored when the mode ends (not the one saved on entry).
TEST_F(Family819Test, NewBoardBandwidthDuringLongModeIsKept)
{
    ASSERT_GE(Open819(kMM, kNew), 0);
    SetFormat(1936, 1216, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    SetControl(EKR_EXPOSURE, 4000000);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 5376u) << "the long mode's line stays";
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 230u) << "the line of 100 %";
}

// Old board: 400 ms enters the long mode at 13920 kHz (clock settings 5) with
// line 2048 (147.13 us); 399,999 us does not; the ladder by exposure; a
// bandwidth change is refused while the mode holds; leaving puts the line
// back and the 74250 kHz clock. A high-speed switch during the mode keeps
// the long exposure's clock.
TEST_F(Family819Test, OldBoardLongMode)
{
    ASSERT_GE(Open819(kMM, kOld), 0);
    SetFormat(1936, 1216, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    const unsigned line = Sensor16(kHmax);
    EXPECT_EQ(line, 577u);
    SetControl(EKR_EXPOSURE, 399999);
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Sensor(kClockB), 0x20u);

    const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, 400000); });
    EXPECT_NE(log.find("-----Enter long exp mode"), std::string::npos) << log;
    EXPECT_EQ(Sensor(kClockB), 5u);
    EXPECT_EQ(Sensor(kClockC), 5u);
    EXPECT_EQ(Object()->iCMOSClk, 13920);
    EXPECT_EQ(Sensor16(kHmax), 2048u);
    EXPECT_EQ(Fpga(kFpgaCtrl) & (kWaitMode | kTriggerMode), 0u) << "the sensor times the exposure";
    const struct {
        long lUs;
        unsigned uLine;
    } ladder[] = {{8999999, 2048}, {9000000, 4096}, {143999999, 0x8000}, {144000000, 0xFFFF}};
    for (const auto& c : ladder) {
        SetControl(EKR_EXPOSURE, c.lUs);
        EXPECT_EQ(Sensor16(kHmax), c.uLine) << c.lUs;
    }
    EXPECT_NE(EKRSetControlValue(iId, EKR_BANDWIDTH, 60, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
    // A high-speed switch sets the clock again: the long exposure's stays.
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(kClockB), 5u);
    EXPECT_EQ(Object()->iCMOSClk, 13920);
    SetControl(EKR_HIGH_SPEED_MODE, 0);

    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Sensor16(kHmax), line);
    EXPECT_EQ(Sensor(kClockB), 0x20u);
    EXPECT_EQ(Object()->iCMOSClk, 74250);
}

// Old board: the FPGA's output-format bytes 0x01 / 0x0A for 16-bit, 8-bit and
// the 10-bit (high speed, 8-bit) output.
TEST_F(Family819Test, OldBoardOutputFormatBytes)
{
    ASSERT_GE(Open819(kMM, kOld), 0);
    const struct {
        EKR_IMG_TYPE eType;
        bool bHighSpeed;
        unsigned uOutput, uFormat;
    } cases[] = {{EKR_IMG_RAW16, false, 0x11, 1}, {EKR_IMG_RAW8, false, 1, 0}, {EKR_IMG_RAW8, true, 0, 0},
                 {EKR_IMG_RAW16, true, 0x11, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << (c.bHighSpeed ? " high speed" : ""));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(640, 480, 1, c.eType);
        EXPECT_EQ(Fpga(kFpgaOutput), c.uOutput);
        EXPECT_EQ(Fpga(kFpgaFormat), c.uFormat);
    }
}

// Gain 500 is taken as 400 (0x190); white balance (0, 100) as 1 and 99, the
// colour gains 2 and 0xFD, on each board.
TEST_F(Family819Test, GainAndWhiteBalance)
{
    for (uint8_t firmware : {kOld, kNew}) {
        SCOPED_TRACE(firmware == kOld ? "old board" : "new board");
        FreshBus();
        ASSERT_GE(Open819(kMC, firmware), 0);
        ASSERT_EQ(EKRSetControlValue(iId, EKR_GAIN, 500, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Sensor(kGain), 0x90u);
        EXPECT_EQ(Sensor(kGain + 1), 0x01u);
        ASSERT_EQ(Object()->SetRGBBalance(0, 100, false), true);
        EXPECT_EQ(Object()->iWB_R, 1);
        EXPECT_EQ(Object()->iWB_B, 99);
        EXPECT_EQ(Fpga(kFpgaGainR), 2u);
        EXPECT_EQ(Fpga(kFpgaGainB), 0xFDu);
    }
}

// What the editions change, as a table: the exposure each takes for 400 s
// (300 s editions, 2000 s editions, and the old board's longest), the clock,
// the bandwidth's line and, for the Mini, its f1h of a USB 2 link.
TEST_F(Family819Test, EditionFacts)
{
    const struct {
        const char* pszClass;
        uint8_t ucFirmware;
        bool bUsb3Host;
        long lTaken400s;
        int iClock;
        unsigned uLine80; // full frame, 80 %
    } cases[] = {
        {kMC, kNew, true, 300000000, 37125, 287},
        {kMC_C, kNew, true, 400000000, 37125, 287},
        {kMC_C, kOld, true, 308537085, 74250, 577},
        {kMini, kNew, false, 400000000, 20000, 1083},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszClass << (c.ucFirmware == kOld ? " old board" : " new board"));
        FreshBus();
        ASSERT_GE(Open819(c.pszClass, c.ucFirmware, c.bUsb3Host), 0);
        SetFormat(1936, 1216, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Object()->iCMOSClk, c.iClock);
        const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 80); });
        EXPECT_EQ(c.ucFirmware == kOld ? Sensor16(kHmax) : Fpga(kFpgaHmax, 2), c.uLine80);
        if (!c.bUsb3Host) {
            EXPECT_NE(log.find("f1h:43.38"), std::string::npos) << log;
        }
        ASSERT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, 400000000, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_EXPOSURE), c.lTaken400s);
    }
}

// The Pro on the new board: 20000 kHz, the frame buffer's shortest line 0x7D
// at 80 % with the FPGA's bandwidth 77 % (gap 76); its long mode keeps the line.
TEST_F(Family819Test, ProLineAndBandwidth)
{
    ASSERT_GE(Open819(kMM_Pro, kNew), 0);
    SetFormat(1936, 1216, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Object()->iCMOSClk, 20000);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 0x7Du);
    EXPECT_EQ(Fpga(kFpgaBandwidth, 2), 76u);
    SetControl(EKR_EXPOSURE, 4000000);
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 0x7Du);
    EXPECT_EQ(Object()->usPkg, 0x7D);
    EXPECT_EQ(Fpga(kFpgaCtrl) & (kWaitMode | kTriggerMode), unsigned(kWaitMode | kTriggerMode));
}

// The Mini keeps the FPGA's wait mode on after every exposure below the
// threshold, also after leaving a long exposure.
TEST_F(Family819Test, MiniWaitModeStaysOn)
{
    ASSERT_GE(Open819(kMini, kNew, false), 0);
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_TRUE(Fpga(kFpgaCtrl) & kWaitMode);
    SetControl(EKR_EXPOSURE, 4000000);
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_EQ(Fpga(kFpgaCtrl) & (kWaitMode | kTriggerMode), unsigned(kWaitMode));
}

// Old board, 500 ms: the wait for its frame logged, one pause of 300 ms,
// then the frame; a short exposure on the same board streams as video.
TEST_F(Family819Test, OldBoardExposures)
{
    ASSERT_GE(Open819(kMM, kOld), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 500000);
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(CountIn(log, "Long exp sleep:300000us"), 1) << log;
    EXPECT_TRUE(InOrder(log, {"Begin long exp 500\n", "wait:2000\n", "Long exp sleep:300000us"})) << log;
    EXPECT_EQ(ReadExposure().size(), static_cast<size_t>(ImageBytes()));

    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_EQ(ReadVideo().size(), static_cast<size_t>(ImageBytes()));
    EXPECT_EQ(ReadVideo().size(), static_cast<size_t>(ImageBytes()));
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// Old board, 400 ms, the shortest exposure of its long mode: the capture
// thread waits for the sensor's exposure in one pause of 200 ms (400 ms less
// the 200 ms lead). A stop or a close that comes once the pause has begun
// (its log line) ends it (ExpectAStopOrACloseCutsThePause).
TEST_F(Family819Test, OldBoardStopOrCloseEndsTheSinglePause)
{
    ASSERT_GE(Open819(kMM, kOld), 0);
    ExpectAStopOrACloseCutsThePause({
        .pszBegins = "Long exp sleep:200000us",
        .pszCut = "Long exp sleep ended early:",
        .llPauseUs = 200000,
        .bVideo = false,
        .prepare =
            [&] {
                SetFormat(64, 48, 1, EKR_IMG_RAW8);
                SetControl(EKR_EXPOSURE, 400000);
            },
        .begin = [&] { ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK); },
    });
}

// The Pro, its frame buffer in use, on either board: on the new board a long
// exposure whose frame comes short is sent again from the frame buffer,
// without a dropped frame, the trigger signal held through the wait and the
// extra sleep; on the old board nothing is asked of the FPGA (neither its
// status nor a re-send) and the frame is lost.
TEST_F(Family819Test, ProResendsALostLongFrame)
{
    struct Case {
        uint8_t firmware;
        long exposure;
        EKR_EXPOSURE_STATE state;
        uint64_t resends;
        int reloadLines, statusLines;
    } cases[] = {{kNew, 4000000, EKR_EXP_SUCCESS, 1, 1, 1}, {kOld, 1500000, EKR_EXP_FAILED, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware == kNew ? "new board" : "old board");
        ASSERT_GE(Open819(kMM_Pro, c.firmware), 0);
        EXPECT_TRUE(Object()->bDDREnable);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, c.exposure);
        pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), c.state);
        EXPECT_EQ(pSim->FramesResent(), c.resends);
        EXPECT_EQ(CountIn(log, "Reload long exp data."), c.reloadLines) << log;
        EXPECT_EQ(CountIn(log, "Buffer status:"), c.statusLines) << log;
        EXPECT_EQ(Object()->iDropFrames, 0);
        if (c.firmware == kNew) {
            EXPECT_EQ(CountIn(log, "extra sleep:200ms"), 1) << log;
            EXPECT_TRUE(InOrder(log, {"Begin long exp 4000\n", "wait:2000\n", "extra sleep:200ms"})) << log;
            EXPECT_EQ(ReadExposure().size(), static_cast<size_t>(ImageBytes()));
        } else {
            size_t statusReads = 0;
            for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadFpga))
                statusReads += r.wValue == 0x23 ? 1 : 0;
            EXPECT_EQ(statusReads, 0u);
            EXPECT_TRUE(Written(sim::kReqWriteFpga, 0x18).empty()) << "no re-send asked";
        }
        EKRCloseCamera(iId);
    }
}

// A failed frame-buffer test fails the Pro's initialisation before its cooler starts.
TEST_F(Family819Test, ProFailsInitOnAFailedDdrTest)
{
    sim::Camera* pCam = nullptr;
    EXPECT_NE(InitWithDeadFrameBuffer(kMM_Pro, &pCam), EKR_OK);
    ASSERT_NE(pCam, nullptr);
    EXPECT_TRUE(pCam->Requests(sim::kReqSetCoolerDac).empty());
    EXPECT_TRUE(pCam->Requests(sim::kReqSensorClkStop).empty());
}

} // namespace

} // namespace family819_test_file
