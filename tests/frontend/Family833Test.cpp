// Family 833 (analog-front-end skeleton) through the public interface against
// its simulated camera: the start-up with the front end's EXT_IO steps and
// table, the FPGA's frame length and exposure counter by camera mode, the
// long-exposure mode, the front end's gain and offset fields, the pattern
// through the channel gains, start alignment, the bandwidth gap, and the
// threads: the long exposure through the trigger signal, re-sends, the empty
// reads' reset, a soft trigger.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../camreg/OwnRegisterFixture.h"
#include "SimFrontEnd.h"

namespace {

constexpr const char* k833Class = "CCameraS833MM";
constexpr uint8_t kLongModeBits = 0xC0; // FPGA CTRL: wait mode and trigger mode

using Family833Test = OwnRegisterTest;

// The start-up: EXT_IO 0, 1, the front end's table, 3, 7, 0x17, then 0x13
// once it reports ready; the FPGA's unity gains and the clock start before
// the controls are applied; a front end that never reports ready fails it.
TEST_F(Family833Test, StartUpLoadsTheFrontEndBetweenItsStepsAndFailsWhenItNeverReports)
{
    ASSERT_GE(PlugProfile(*sim::FrontEndProfile(k833Class)), 0);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    pSim->ClearLog();
    ASSERT_EQ(EKRInitCamera(iId), EKR_OK);
    EXPECT_EQ(FpgaValues(kFpgaExtIo), (std::vector<uint16_t>{0x00, 0x01, 0x03, 0x07, 0x17, 0x13}));
    // In order: the steps, the table between 1 and 3, unity gains, the clock
    // start, then the gain field read back and written.
    std::vector<std::string> order;
    for (const sim::RequestRecord& r : pSim->Requests()) {
        if (r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaExtIo && r.wIndex <= 1)
            order.push_back("step" + std::to_string(r.wIndex));
        else if (r.bRequest == sim::kReqWriteReg8 && r.wValue == 0x19 && order.size() == 2)
            order.push_back("table");
        else if (r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaExtIo && r.wIndex == 0x17)
            order.push_back("ready");
        else if (r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaGain + 3 && r.wIndex == 128 &&
                 order.size() == 4)
            order.push_back("gains");
        else if (r.bRequest == 0xAF && order.size() == 5)
            order.push_back("clock");
        else if (r.bRequest == sim::kReqWriteReg8 && r.wValue == 0x3E && order.size() == 6)
            order.push_back("gain");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"step0", "step1", "table", "ready", "gains", "clock", "gain"}));
    EXPECT_EQ(Sensor(0x40), 0xE2u);
    EXPECT_EQ(Sensor(0x19), 0x08u);
    EXPECT_EQ(Sensor(0x3D), 0x11u) << "gain 0 in 0x3D bits 7..2";
    EXPECT_EQ(Sensor(0x3E), 0x04u);

    FreshBus();
    ASSERT_GE(PlugProfile(*sim::FrontEndProfileNeverReady(k833Class)), 0);
    ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
    pSim->ClearLog();
    std::string log = WithLog([&] { EXPECT_NE(EKRInitCamera(iId), EKR_OK); });
    EXPECT_NE(log.find("DDR ERROR!"), std::string::npos) << log;
    EXPECT_EQ(FpgaValues(kFpgaExtIo).size(), 5u * 5) << "five attempts, none ready";
}

// Full frame at bin 1: 5464 lines of 18 us (98,352 us). In free run the
// frame length stretches to the exposure's lines + 5; above 1,999,999 us the
// FPGA's long-exposure mode (entering: the wait mode, then the trigger mode;
// leaving: the wait mode off first, then the trigger mode); in the trigger
// modes one frame time + 5 with the exposure's lines (1 to 3) or one frame
// time's (4 to 6).
TEST_F(Family833Test, FrameLengthAndExposureCounterFollowTheCameraMode)
{
    ASSERT_GE(OpenEdition(k833Class), 0);
    const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, 10000); });
    EXPECT_NE(log.find("1f:98352"), std::string::npos) << log;
    EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 5464u);
    EXPECT_EQ(Fpga(kFpgaExposure, 3), 555u);
    SetControl(EKR_EXPOSURE, 200000);
    EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 11116u);
    EXPECT_EQ(Fpga(kFpgaExposure, 3), 11111u);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 2000000);
    EXPECT_EQ(WaitTriggerWrites(), (std::vector<std::string>{"W-", "WT"}));
    EXPECT_EQ(Fpga(sim::kFpgaCtrl) & kLongModeBits, kLongModeBits);
    EXPECT_EQ(Fpga(kFpgaExposure, 3), 5464u) << "one frame time: the host times the exposure";
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 1999999);
    EXPECT_EQ(WaitTriggerWrites(), (std::vector<std::string>{"-T", "--"}));
    EXPECT_EQ(Fpga(sim::kFpgaCtrl) & kLongModeBits, 0u);

    SetControl(EKR_EXPOSURE, 10000);
    for (CAM_MODE mode : {EKR_CAM_MODE_SOFT_EDGE, EKR_CAM_MODE_EXT_FALLING_EDGE, EKR_CAM_MODE_SOFT_LEVEL,
                          EKR_CAM_MODE_EXT_LOW_LEVEL}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK);
        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_EQ(Fpga(sim::kFpgaVmax, 3), 5469u);
        EXPECT_EQ(Fpga(kFpgaExposure, 3), mode <= EKR_CAM_MODE_EXT_FALLING_EDGE ? 555u : 5464u);
    }
}

// Gain and offset are fields of the front end's registers, merged into what
// the registers hold; the pattern moves the middle channel gains; starts are
// aligned to 4 columns (6 at bin 3) and 2 rows. A field whose register
// cannot be read is not written.
TEST_F(Family833Test, FieldsMergeIntoTheFrontEndAndStartsAlign)
{
    ASSERT_GE(OpenEdition(k833Class), 0);
    SetControl(EKR_OFFSET, 0);
    EXPECT_EQ(Control(EKR_OFFSET), 1);
    EXPECT_EQ(Sensor(0x2C), 0xB3u) << "0xE5 in 0x2C bits 7..5 and 0x2D bits 4..0";
    EXPECT_EQ(Sensor(0x2D), 0x5Cu);
    // A register that cannot be read is not merged into 0: nothing is written.
    pSim->ClearLog();
    pSim->FailRequest(sim::kReqReadReg8, sim::RequestFault::Stall);
    EXPECT_NE(EKRSetControlValue(iId, EKR_OFFSET, 40, EKR_FALSE), EKR_OK);
    pSim->ClearRequestFaults();
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteReg8).empty());
    EXPECT_EQ(Sensor(0x2C), 0xB3u);
    SetControl(EKR_GAIN, 50);
    EXPECT_EQ(Sensor(0x3D), (0x41u & 0x03) | (54u << 2));
    EXPECT_EQ(Sensor(0x3E), 54u);

    SetControl(EKR_PATTERN_ADJUST, -2);
    EXPECT_EQ(Fpga(kFpgaGain), 128u);
    EXPECT_EQ(Fpga(kFpgaGain + 1), 126u);
    EXPECT_EQ(Fpga(kFpgaGain + 2), 126u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 128u);

    const struct {
        int iBin, iX, iY, iAlignedX, iAlignedY;
    } cases[] = {{2, 102, 7, 100, 6}, {3, 99, 8, 96, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iBin);
        SetFormat(800, 600, c.iBin, EKR_IMG_RAW8);
        ASSERT_EQ(Object()->SetStartPos(c.iX, c.iY), true);
        EXPECT_EQ(Object()->iStartX, c.iAlignedX);
        EXPECT_EQ(Object()->iStartY, c.iAlignedY);
        EXPECT_EQ(Fpga(0x02, 2), static_cast<unsigned>(c.iAlignedX + 4)) << "HBLK";
    }
}

// The FPGA line length 240 with the DDR buffer; the bandwidth gap 5 at 100 %
// on a USB 3 host, 2702 at 80 % on a USB 2 host.
TEST_F(Family833Test, BandwidthSetsTheGapAtTheFixedLine)
{
    ASSERT_GE(OpenEdition(k833Class), 0);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaBandwidth, 2), 5u);
    EXPECT_EQ(Fpga(sim::kFpgaHmax, 2), 240u);
    FreshBus();
    ASSERT_GE(OpenEdition(k833Class, false), 0);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Fpga(kFpgaBandwidth, 2), 2702u);
    EXPECT_EQ(Fpga(sim::kFpgaHmax, 2), 240u);
}

// A 2 s long exposure holds the trigger signal 150 + 9 x 200 + 50 ms and is
// read; a frame lost on the link is sent again from the DDR buffer up to
// three times.
TEST_F(Family833Test, LongExposureHoldsTheTriggerSignalAndReSendsALostFrame)
{
    ASSERT_GE(OpenEdition(k833Class), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    std::vector<sim::RegisterWrite> signal;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        if (w.usReg == sim::kFpgaSensorIf)
            signal.push_back(w);
    ASSERT_GE(signal.size(), 2u);
    EXPECT_GE(signal.back().tTime - signal.front().tTime, std::chrono::milliseconds(2000));
    EXPECT_NE(log.find("Begin long exp 2000"), std::string::npos) << log;

    pSim->InjectFrameFault({sim::FrameFault::Short, 1024, true});
    log.clear();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED) << log;
    EXPECT_EQ(Count(log, "Reload long exp data."), 3) << log;
    EXPECT_NE(log.find("USB cable has an exception, reload failed!"), std::string::npos) << log;
}

// The sixth empty read resets the device once; a soft trigger in a trigger
// mode gives one frame.
TEST_F(Family833Test, SixEmptyReadsResetAndASoftTriggerGivesAFrame)
{
    ASSERT_GE(OpenEdition(k833Class), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    const Silence s = VideoThroughASilence();
    EXPECT_TRUE(s.bResumed) << s.strLog;
    EXPECT_EQ(pSim->Resets(), s.iResetsBefore + 1);
    EXPECT_EQ(Count(s.strLog, "no frame more than 5, reset!"), 1) << s.strLog;

    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(ReadVideo(300).empty()) << "a frame without a trigger";
    const size_t sent = pSim->FramesSent();
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(pSim->FramesSent(), sent + 1);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

} // namespace
