// Family 824 on the standby skeleton, through the public interface against
// the simulated cameras: frame timing on both boards, region and window
// registers, exposure, gain and offset registers, standby around every
// capture, the FPGA's synchronisation before long exposures, the long
// exposure's steps and re-send, the trigger thread, GPS, and video and single
// exposures on both editions.
#include <string>
#include <utility>
#include <vector>

#include "LongExposureSteps.h"
#include "StandbyFixture.h"

namespace {

using namespace standbytest;

class Family824Test : public StandbyTest {
protected:
    // Opens an 824 camera on a board type, with or without a GPS unit.
    int Open824(const char* pszClass, uint8_t board = sim::kStandbyBoardType, bool gps = false)
    {
        return OpenStandby(pszClass, board, gps);
    }

    void ExpectStandby() const { StandbyTest::ExpectStandby(0x19E); }
};

// Full frame, 16-bit, DDR on: line 75.75 us (line length 1515), on the fast
// board 44 us (880); the rolling interval follows.
TEST_F(Family824Test, FullFrameTimingOnBothBoards)
{
    struct Case {
        uint8_t board;
        int pkg, frameUs, interval;
    } cases[] = {{sim::kStandbyBoardType, 1515, 487830, 75}, {sim::kStandbyFastBoardType, 880, 44 * 6440, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.board));
        ASSERT_GE(Open824("CCameraS824MC_Pro", c.board, true), 0);
        SetFormat(9576, 6388, 1, EKR_IMG_RAW16);
        SetControl(EKR_BANDWIDTH, 100);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.pkg));
        EXPECT_EQ(Camera()->iFrameTimeUs, c.frameUs);
        EXPECT_EQ(Control(EKR_ROLLING_INTERVAL), c.interval);
        EXPECT_EQ(Camera()->bFastBoard, c.board == sim::kStandbyFastBoardType);
        EXPECT_EQ(Camera()->GetRealImageSize(), 9576 * 6388 * 2);
        EKRCloseCamera(iId);
    }
}

// The board's line lengths belong to each camera: a fast-board camera leaves
// another camera of the class on its own board's lengths.
TEST_F(Family824Test, BoardLineLengthsArePerCamera)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro", sim::kStandbyFastBoardType), 0);
    const int fast = iId;
    sim::Camera* pFast = pSim;
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    SetFormat(9576, 6388, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 1515u);
    EXPECT_EQ(pFast->FpgaValue(kFpgaHmax, 2), 880u);
    EXPECT_NE(fast, iId);
}

TEST_F(Family824Test, RegionAndWindowRegisters)
{
    ASSERT_GE(Open824("CCameraS824MC_Pro"), 0);
    EXPECT_NE(EKRSetROIFormat(iId, 9570, 6388, 1, EKR_IMG_RAW16), EKR_OK) << "width not a multiple of 8";
    SetFormat(9576, 6388, 1, EKR_IMG_RAW16);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Sensor(0x008), 0xF4u); // rows 6388
    EXPECT_EQ(Sensor(0x009), 0x18u);
    EXPECT_EQ(Sensor(0x18C), 0x80u); // columns + 24 = 9600
    EXPECT_EQ(Sensor(0x18D), 0x25u);
    EXPECT_EQ(Sensor(0x187), 4u);
    EXPECT_EQ(Fpga(0x04, 2), 9576u); // FPGA width and height
    EXPECT_EQ(Fpga(0x08, 2), 6388u);

    SetFormat(1024, 768, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 23, 7), EKR_OK);
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(Sensor(0x0A6), 1u); // bits 4..11 of the start column
    EXPECT_EQ(Sensor(0x0A7), 0u);
    EXPECT_EQ(Sensor16(0x006), 31u); // start row + 25
    EXPECT_EQ(Sensor(0x0A5), 1u);

    // Hardware bin 3: the sensor's 3x3 mode, start rows in multiples of 6 with
    // offset 27, two more window rows, the FPGA crops the columns.
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(3192, 2128, 3, EKR_IMG_RAW16);
    EXPECT_EQ(Sensor(0x001), 0x89u);
    EXPECT_EQ(Camera()->GetRealImageSize(), 3192 * 2128 * 2);
    SetFormat(1024, 768, 3, EKR_IMG_RAW16);
    ASSERT_EQ(EKRSetStartPos(iId, 0, 13), EKR_OK); // binned pixels: sensor row 39
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(Sensor16(0x006), 36u + 27);
    EXPECT_EQ(Sensor(0x0A5), 0u);
    EXPECT_EQ(Sensor(0x187), 0u);
    EXPECT_EQ(Sensor16(0x008), 768u + 2);
}

TEST_F(Family824Test, ExposureRegisters)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    SetFormat(9576, 6388, 1, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 6440u);
    EXPECT_EQ(Sensor(0x016), 0x50u); // shutter start 6305, halved
    EXPECT_EQ(Sensor(0x017), 0x0Cu);
    EXPECT_EQ(Camera()->iSHR0, 6305 >> 1);

    // An exposure of the whole frame: the floor of 3.
    const int frameUs = Camera()->iFrameTimeUs;
    const std::string log = LogOf([&] { SetControl(EKR_EXPOSURE, frameUs); });
    EXPECT_EQ(Sensor16(0x016), 3u) << frameUs << log;

    // Hardware bin 2 takes the shutter start unhalved: 3226 lines of 31.25 us.
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(4784, 3194, 2, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Sensor(0x001), 0x85u);
    EXPECT_EQ(Sensor16(0x016), 3226u - 3 - 320);

    // Long-exposure mode from 1000000 us: its line once when it is entered
    // and once when it is left, none while it stays.
    struct Case {
        long us;
        const char* pszLine;
        size_t count;
    } cases[] = {{1000000, "-----Enter long exp mode\n", 1}, {2000000, "long exp mode", 0},
                 {999999, "-----Exit long exp mode\n", 1}, {500000, "long exp mode", 0}};
    for (const Case& c : cases) {
        const std::string changed = LogOf([&] { SetControl(EKR_EXPOSURE, c.us); });
        EXPECT_EQ(Count(changed, c.pszLine), c.count) << c.us << changed;
        EXPECT_EQ(Count(changed, "long exp mode"), c.count) << c.us << changed;
    }
}

TEST_F(Family824Test, GainOffsetAndBandwidthRegisters)
{
    ASSERT_GE(Open824("CCameraS824MC_Pro"), 0);
    struct Case {
        int gain, code, digital, r2D, r4D;
    } cases[] = {{200, 2800, 0, 5, 10}, {460, 4030, 0, 5, 12}, {470, 3979, 0x10, 5, 12}, {700, 4030, 0x40, 5, 12},
                 {0, 0, 0, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        SetControl(EKR_GAIN, c.gain);
        EXPECT_EQ(Sensor16(0x02E), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor16(0x030), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor(0x03E), static_cast<unsigned>(c.digital));
        EXPECT_EQ(Sensor(0x02D), static_cast<unsigned>(c.r2D));
        EXPECT_EQ(Sensor(0x04D), static_cast<unsigned>(c.r4D));
    }

    SetControl(EKR_OFFSET, 1);
    EXPECT_EQ(Sensor(0x040), 10u);
    EXPECT_EQ(Sensor(0x041), 0u);
    EXPECT_EQ(Sensor(0x042), 10u);
    EXPECT_EQ(Sensor(0x043), 0u);

    const std::string log = LogOf([&] { SetControl(EKR_BANDWIDTH, 100); });
    EXPECT_NE(log.find("fPercent:97.50"), std::string::npos) << log;
}

// The sensor sleeps after initialisation and after every capture; a start
// sets the wake-up bit, clears standby 10 ms later, then starts the FPGA.
TEST_F(Family824Test, SensorStandbyAroundEveryCapture)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    ExpectStandby();
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    pSim->ClearLog();

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    const std::vector<sim::RegisterWrite> power = Writes(kReqWriteReg8, 0x000);
    const sim::RegisterWrite* wake = nullptr;
    const sim::RegisterWrite* awake = nullptr;
    for (const sim::RegisterWrite& w : power) {
        if (!wake && (w.usValue & 0x04) && (w.usValue & 0x01))
            wake = &w;
        if (wake && !awake && !(w.usValue & 0x01))
            awake = &w;
    }
    ASSERT_NE(wake, nullptr);
    ASSERT_NE(awake, nullptr);
    EXPECT_GE(MsBetween(*wake, *awake), 10);
    bool started = false;
    for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaCtrl))
        started = started || (w.tTime >= awake->tTime && !(w.usValue & 0x10));
    EXPECT_TRUE(started) << "the FPGA starts after the sensor woke";
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ExpectStandby();

    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty());
    ExpectStandby();
}

// Before a long exposure the FPGA is restarted until it runs in step with the
// sensor: after two failed restarts the exposure runs; after five it fails.
TEST_F(Family824Test, SynchronisationBeforeALongExposure)
{
    ASSERT_GE(Open824("CCameraS824MC_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);

    // The thread's own start takes the first faulty start.
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 3));
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_EQ(Count(log, "EC sync status:"), 2u) << log;
    EXPECT_FALSE(ReadExposure().empty());

    ASSERT_TRUE(sim::FailStandbySync(*pSim, 100));
    pSim->ClearLog();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    EXPECT_EQ(Count(log, "EC sync status:"), 5u) << log;
    for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaSensorIf))
        EXPECT_FALSE(w.usValue & 1) << "no exposure starts";
    ExpectStandby();
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 0));
}

// 3001000 us: polled in 100 ms passes, the streaming register's stopped value
// at pass 6, low power at pass 8, then the wake-up steps and the frame. The
// passes end by the clock (2801 ms), so a busy machine may make fewer of them:
// the thread's log counts them, and each step is there exactly when its pass
// was made.
TEST_F(Family824Test, LongExposureStepsAndDelivery)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 3001000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_NE(log.find("Long exp poll:2801ms lead:200ms"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "]: Exp start\n"), 1u) << log;
    EXPECT_EQ(Count(log, "]: Exp end\n"), 1u) << log;
    EXPECT_LT(log.find("]: Exp start\n"), log.find("]: Exp end\n"));
    const int passes = PolledPasses(log);
    ASSERT_GT(passes, 0) << log;

    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    std::vector<sim::RegisterWrite> stream;
    for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, 0x19E))
        if (w.tTime > on->tTime && w.tTime < off->tTime)
            stream.push_back(w);
    ASSERT_EQ(stream.size(), passes > 6 ? 2u : 1u) << passes << " passes";
    if (passes > 6) {
        EXPECT_EQ(stream[0].usValue, 5);
        EXPECT_GE(MsBetween(*on, stream[0]), 600);
    }
    EXPECT_EQ(stream.back().usValue, 1) << "awake again before the frame";
    bool lowPower = false;
    for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaPower)) {
        if (w.usValue & 1) {
            lowPower = true;
            EXPECT_GE(MsBetween(*on, w), 800);
            EXPECT_LT(w.tTime, stream.back().tTime);
        }
    }
    EXPECT_EQ(lowPower, passes > 8) << passes << " passes";
    EXPECT_FALSE(pSim->Fpga(kFpgaPower) & 1);
    EXPECT_FALSE(pSim->Fpga(kFpgaSensorIf) & 0x11);
}

TEST_F(Family824Test, LostLongExposureFrameIsSentAgain)
{
    ASSERT_GE(Open824("CCameraS824MC_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    EXPECT_NE(log.find("data length wanted: 32768, data length got: 31768"), std::string::npos) << log;
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {256, 128, 1, 1, EKR_IMG_RAW8, true}));
}

// In a trigger mode both sync outputs are enabled and each trigger gives one
// frame; a frame that comes short while the FPGA holds it is sent again,
// the thread saying so.
TEST_F(Family824Test, TriggerModeGivesOneFramePerTrigger)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(ReadVideo(300).empty());
    EXPECT_EQ(Fpga(kFpgaSyncOut), 3u);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, {256, 128, 1, 1, EKR_IMG_RAW8, false}));
    }
    EXPECT_TRUE(ReadVideo(300).empty());
    EXPECT_EQ(pSim->FramesSent(), 2u);

    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    const std::string log = LogOf([&] {
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_TRUE(IsFrame(ReadVideo(), {256, 128, 1, 1, EKR_IMG_RAW8, false}));
    });
    EXPECT_EQ(pSim->FramesResent(), 1u);
    EXPECT_EQ(Count(log, "Data wanted lenth:32768, data got lenth:31768\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Cache is effective, ready to retry\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Do not retry"), 0u) << log;
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ExpectStandby();
}

// With a GPS unit the FPGA stamps the first and the last sensor row, and the
// time of a frame is moved on by the shutter start's time.
TEST_F(Family824Test, GpsLinesAndShutterTime)
{
    ASSERT_GE(Open824("CCameraS824MC_Pro", sim::kStandbyBoardType, true), 0);
    EXPECT_EQ(Fpga(0x47, 2), 0u);
    EXPECT_EQ(Fpga(0x49, 2), 6387u);
    SetFormat(512, 512, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);

    // A valid block on both lines: 28 Feb 2023 23:59:59 and 1/4 s, north, east.
    const std::pair<int, uint8_t> fields[] = {{0, 'A'}, {1, 28}, {2, 2},  {3, 23},   {7, 59},
                                              {8, 59},  {9, 23}, {16, 1}, {20, 4}, {24, 'N'}, {35, 'E'}};
    for (int line : {0x50, 0x90}) {
        for (int i = 0; i < 55; i++)
            pSim->SetFpga(static_cast<uint8_t>(line + i), 0);
        for (const auto& f : fields)
            pSim->SetFpga(static_cast<uint8_t>(line + f.first), f.second);
    }
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
    std::vector<uint8_t> image(512 * 512);
    _EKR_GPS_DATA gps = {};
    ASSERT_EQ(EKRGetDataAfterExpGPS(iId, image.data(), static_cast<long>(image.size()), &gps), EKR_OK);

    // 564 lines of 75.75 us, 10 ms exposed: shutter start 429, written 214;
    // 214 x 2 x 1515 / 20 MHz = 32421 us.
    EXPECT_EQ(Camera()->iSHR0, 214);
    float shr0 = 0;
    ASSERT_TRUE(Camera()->GetSHR0Time(shr0));
    EXPECT_FLOAT_EQ(shr0, 32421.0f);
    EXPECT_EQ(gps.dtTime.iSecond, 59);
    EXPECT_EQ(gps.dtTime.iMillisecond, 282);
    EXPECT_EQ(gps.dtTime.iTenthMicrosecond, 4210);
}

// What both editions report through the public interface.
TEST_F(Family824Test, EditionsReportTheirPropertiesAndControls)
{
    struct Edition {
        const char* pszClass;
        const char* pszName;
        const char* pszKey;
        bool bColor;
    } editions[] = {{"CCameraS824MC_Pro", "KPL EKR824MC Pro", "EKR824MC Pro", true},
                    {"CCameraS824MM_Pro", "KPL EKR824MM Pro", "EKR824MM Pro", false}};
    for (const Edition& e : CasesToDrive(editions)) {
        SCOPED_TRACE(e.pszClass);
        ASSERT_GE(Open824(e.pszClass), 0);
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, e.pszName);
        EXPECT_STREQ(Object()->pszShortName, e.pszKey);
        EXPECT_EQ((std::vector<int>{info.iMaxWidth, info.iMaxHeight}), (std::vector<int>{9576, 6388}));
        EXPECT_DOUBLE_EQ(info.dPixelUm, 3.76);
        EXPECT_EQ(info.iADCBits, 16);
        EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bCooler, EKR_TRUE);
        EXPECT_EQ(info.bGuidePort, EKR_FALSE);
        EXPECT_FLOAT_EQ(Object()->fElecPerADU, 0.78f);

        const std::vector<std::string> names = ControlNames(iId);
        for (const char* name : {"HardwareBin", "HighSpeedMode", "AntiDewHeater", "TargetTemp", "BandWidth"})
            EXPECT_TRUE(Has(names, name)) << name;
        EXPECT_EQ(Has(names, "WB_R"), e.bColor);
        EXPECT_FALSE(Has(names, "RollingInterval")) << "no GPS unit on this board";
        std::vector<ControlRange> ranges = {{EKR_GAIN, 0, 700, 200, true}, {EKR_OFFSET, 0, 200, 1, false}};
        if (e.bColor) {
            ranges.push_back({EKR_WB_R, 1, 99, 52, true});
            ranges.push_back({EKR_WB_B, 1, 99, 95, true});
        }
        ExpectRanges(iId, ranges);
        int offsetLow = -1, offsetUnity = -1, highGain = -1, offsetHigh = -1;
        ASSERT_EQ(EKRGetGainOffset(iId, &offsetLow, &offsetUnity, &highGain, &offsetHigh), EKR_OK);
        EXPECT_EQ((std::vector<int>{offsetLow, offsetUnity, highGain, offsetHigh}), (std::vector<int>{10, 10, 300, 50}));
        EXPECT_TRUE(Camera()->thrAutoTemp.IsRunning());
        EKRCloseCamera(iId);
    }
}

// Hardware bin 3: the sensor bins 3x3, the frame arrives at the output size
// and the read-out bins nothing more.
TEST_F(Family824Test, HardwareBin3FramesArriveBinnedBySensor)
{
    ASSERT_GE(Open824("CCameraS824MM_Pro"), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(192, 96, 3, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    EXPECT_EQ(pSim->FrameBytes(), 192u * 96);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {192, 96, 3, 1, EKR_IMG_RAW8, false}));
}

// The capture thread's lines of 824, 817, 814 and 830 name the camera's
// product ID ("[pid,tid ID::WorkingFunc]: "); the families 834, 839, 840 and
// 841 log them with camera number -1, without it.
TEST_F(Family824Test, CaptureThreadLinesNameTheProductIdWhereTheFamilySays)
{
    const struct {
        const char* pszClass;
        bool bProductId;
    } cases[] = {
        {"CCameraS824MC_Pro", true}, {"CCameraS817MM_Duo", true}, {"CCameraS814MC_Pro", true},
        {"CCameraS830MC_Pro", true}, {"CCameraS834MC", false},    {"CCameraS840MC_Pro", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        FreshBus();
        ASSERT_GE(OpenStandby(c.pszClass), 0);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
        EXPECT_EQ(CountIn(log, ProductIdPrefix() + "WorkingFunc]: "), c.bProductId ? CountIn(log, "WorkingFunc]: ") : 0)
            << log;
        EXPECT_GT(CountIn(log, "WorkingFunc]: "), 0) << log;
    }
}

} // namespace
