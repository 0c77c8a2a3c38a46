// Family 830 on the standby skeleton, through the public interface against
// the simulated camera: whole-line timing and exposure, the gain with its
// conversion-gain switch and the offset, the region registers, the sensor's
// short run at a mode change, standby without a streaming register, the long
// exposure's waits, the trigger thread without sync outputs and its re-sent
// frame, and video and a single exposure.
#include <string>
#include <vector>

#include "LongExposureSteps.h"
#include "StandbyFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family830_test_file {

namespace {

using namespace standbytest;

constexpr const char* kClass = "CCameraS830MC_Pro";
constexpr uint16_t kPower = 0x0000;  // bit 0 standby, bit 2 wake-up
constexpr uint16_t kRunReg = 0x0002; // set for the sensor's short run at a mode change
constexpr uint16_t kOtherStreamReg = 0x019E;

class Family830Test : public StandbyTest {
protected:
    int Dropped() const
    {
        int dropped = -1;
        EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
        return dropped;
    }

    void ExpectNoOtherStreamReg() const
    {
        EXPECT_TRUE(Writes(kReqWriteReg8, kOtherStreamReg).empty());
    }
};

// Full frame, 12 bits: lines of 13.65 us, frame length and shutter start in
// whole lines.
TEST_F(Family830Test, WholeLineTimingAndExposure)
{
    ASSERT_GE(OpenStandby(kClass, 0, true), 0);
    SetFormat(5280, 3956, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 273u);
    EXPECT_EQ(Camera()->iFrameTimeUs, 54709); // 13.65 x 4008
    EXPECT_EQ(Control(EKR_ROLLING_INTERVAL), 13);

    struct Case {
        long us;
        unsigned vmax, start;
        int lines;
    } cases[] = {{10000, 4028, 3293, 732}, {32, 4028, 4023, 2}, {1000000, 4760, 24, 4733}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        const std::string log = LogOf([&] { SetControl(EKR_EXPOSURE, c.us); });
        EXPECT_NE(log.find("13.65us"), std::string::npos) << log;
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.vmax);
        EXPECT_EQ(Sensor16(0x000E), c.start);
        EXPECT_EQ(Camera()->iExpLines, c.lines);
        EXPECT_EQ(Camera()->iSHR0, static_cast<int>(c.start));
        // The GPS time correction: the start in whole lines of 13.65 us.
        float shr0 = 0;
        ASSERT_TRUE(Camera()->GetSHR0Time(shr0));
        EXPECT_NEAR(shr0, c.start * 13.65, 0.5);
    }
}

// The conversion gain from 5 dB, the 2047-step code in both pairs before it,
// the digital steps (none), the gain and the code logged; the offset x 10 in
// one pair.
TEST_F(Family830Test, GainAndOffset)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    struct Case {
        int gain, stored, code;
        unsigned conversion;
    } cases[] = {{49, 49, 882, 0}, {50, 50, 0, 16}, {320, 320, 1955, 16}, {400, 320, 1955, 16}, {-3, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        pSim->ClearLog();
        const std::string log = LogOf([&] { SetControl(EKR_GAIN, c.gain); });
        EXPECT_EQ(Count(log, "]: iRegDigital:0\n"), 1u) << log;
        EXPECT_EQ(Count(log, "]: Value:" + std::to_string(c.stored) + "\n"), 1u) << log;
        EXPECT_EQ(Count(log, "]: iRegAnalog:" + std::to_string(c.code) + "\n"), 1u) << log;
        EXPECT_EQ(Control(EKR_GAIN), c.stored);
        EXPECT_EQ(Sensor16(0x0026), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor16(0x0028), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor(0x0025), c.conversion);
        std::vector<unsigned> order;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8))
            order.push_back(w.usReg);
        EXPECT_EQ(order, (std::vector<unsigned>{0x0026, 0x0027, 0x0028, 0x0029, 0x0025}));
    }

    pSim->ClearLog();
    SetControl(EKR_OFFSET, 20);
    EXPECT_EQ(Control(EKR_OFFSET), 20);
    EXPECT_EQ(SensorValues(0x0054), (std::vector<unsigned>{0xC8}));
    EXPECT_EQ(SensorValues(0x0055), (std::vector<unsigned>{0x00}));
}

// The start column as given, the start row down to a multiple of 4 and + 136;
// the row count + 16 (the window's writes log nothing); the FPGA cuts the
// columns from the start column.
TEST_F(Family830Test, RegionRegisters)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    const std::string window = LogOf([&] { SetFormat(640, 480, 1, EKR_IMG_RAW8); });
    EXPECT_NE(window.find("]: SetResolution: sPx:"), std::string::npos) << window;
    EXPECT_EQ(window.find("SetResolution!"), std::string::npos) << window;
    EXPECT_EQ(Sensor16(0x001E), 480u + 16);
    const std::string log = LogOf([&] { ASSERT_EQ(EKRSetStartPos(iId, 13, 13), EKR_OK); });
    EXPECT_EQ(Count(log, "]: SetStartPos X:13, Y:12\n"), 1u) << log;
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(Sensor16(0x001C), 12u + 136);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 13u + 52);
    EXPECT_EQ(Sensor(0x001B), 1u);

    // Beyond the sensor: clamped, and the FPGA follows.
    ASSERT_EQ(EKRSetStartPos(iId, 5000, 3900), EKR_OK);
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 5280 - 640);
    EXPECT_EQ(y, 3956 - 480);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 5280u - 640 + 52);
}

// A high-speed switch reprograms at once: the start-up table, a short run of
// the sensor with 0x0002 = 1 for 5 ms, standby again, then the 10-bit table
// and its shorter line. Hardware bin is no switch at all.
TEST_F(Family830Test, ModeChangeRunsTheSensorBriefly)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    SetFormat(5280, 3956, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 268u);
    EXPECT_EQ(Sensor(0x0003), 0x0Fu);
    EXPECT_EQ(Sensor(0x1740), 0xBCu);

    const std::vector<sim::RegisterWrite> run = Writes(kReqWriteReg8, kRunReg);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0].usValue, 0) << "the start-up table";
    EXPECT_EQ(run[1].usValue, 1);
    // Around the 1: standby cleared before it, set again at least 5 ms after.
    const sim::RegisterWrite* awake = nullptr;
    const sim::RegisterWrite* asleep = nullptr;
    const std::vector<sim::RegisterWrite> power = Writes(kReqWriteReg8, kPower);
    for (const sim::RegisterWrite& w : power) {
        if (w.tTime <= run[1].tTime && !(w.usValue & 1))
            awake = &w;
        if (!asleep && w.tTime >= run[1].tTime && (w.usValue & 1))
            asleep = &w;
    }
    ASSERT_NE(awake, nullptr);
    ASSERT_NE(asleep, nullptr);
    EXPECT_GE(MsBetween(run[1], *asleep), 5);
    // The mode table follows the run.
    const std::vector<sim::RegisterWrite> mode = Writes(kReqWriteReg8, 0x0003);
    ASSERT_FALSE(mode.empty());
    EXPECT_GT(mode.back().tTime, asleep->tTime);
    EXPECT_EQ(Sensor(kPower) & 1, 1u) << "standby until a capture starts";

    EXPECT_TRUE(Camera()->SetHardwareBin(true));
    EXPECT_FALSE(Camera()->bHardwareBin);
    ExpectNoOtherStreamReg();
}

// Exposures up to 1000999 us sleep 200 ms less; a polled one switches only
// the FPGA's low power (pass 8) and line-sync stop (pass 10) and leaves both
// off after it. The passes end by the clock (1,900,000 us less the 200 ms
// lead: 1700 ms), so a busy machine may make fewer of them: the thread's log
// counts them, and each switch is there exactly when its pass was made;
// what the time bounds of the passes is checked as
// ExpectPolledWaitRanItsCourse says.
TEST_F(Family830Test, LongExposureWaits)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp sleep:800000us lead:200ms"), std::string::npos) << log;
    EXPECT_FALSE(ReadExposure().empty());

    // Polls that reach pass 10 with time to spare on a machine not too busy.
    SetControl(EKR_EXPOSURE, 1900000);
    pSim->ClearLog();
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp poll:1700ms lead:200ms"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "]: Exp start\n"), 1u) << log;
    EXPECT_EQ(Count(log, "]: Exp end\n"), 1u) << log;
    EXPECT_FALSE(ReadExposure().empty());
    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // The closing's low power off is the thread's first write after the polls.
    const std::vector<sim::RegisterWrite> power = Writes(kReqWriteFpga, kFpgaPower);
    ASSERT_FALSE(power.empty());
    const int passes = ExpectPolledWaitRanItsCourse(log, 1700, 100, *on, power.back());
    ASSERT_GT(passes, 0) << log;
    const sim::RegisterWrite* lowPower = nullptr;
    for (const sim::RegisterWrite& w : power)
        if (!lowPower && (w.usValue & 1))
            lowPower = &w;
    ASSERT_EQ(lowPower != nullptr, passes > 8) << passes << " passes";
    EXPECT_EQ(power.back().usValue & 1, 0);
    std::vector<unsigned> xhsStop;
    for (const sim::RegisterWrite& w : signal)
        if (xhsStop.empty() || xhsStop.back() != ((w.usValue & 0x10u) != 0))
            xhsStop.push_back((w.usValue & 0x10u) != 0);
    const std::vector<unsigned> expected = passes > 10 ? std::vector<unsigned>{0, 1, 0} : std::vector<unsigned>{0};
    EXPECT_EQ(xhsStop, expected) << "the line-sync stop on in the polls, then off; " << passes << " passes";
    if (lowPower) {
        EXPECT_GE(MsBetween(*on, *lowPower), 800);
    }
    EXPECT_EQ(Fpga(kFpgaSensorIf) & 0x11, 0u) << "trigger signal and line-sync stop off";
    // No sensor write between the trigger signal's rise and its fall.
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8))
        EXPECT_FALSE(w.tTime > on->tTime && w.tTime < off->tTime) << std::hex << w.usReg;
    ExpectNoOtherStreamReg();
}

// In a trigger mode each trigger gives one frame and the sync outputs stay as
// they were; a frame the ring refuses while the FPGA still holds it is sent
// again once.
TEST_F(Family830Test, TriggerModeWithoutSyncOutputsResendsAHeldFrame)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    const ImageGeometry shot = {256, 128, 1, 1, EKR_IMG_RAW8, true};
    StartSoftTriggerVideo(shot);
    SoftTriggerFrame(shot);
    EXPECT_EQ(pSim->FramesResent(), 0u);

    pSim->InjectFrameFault({sim::FrameFault::BadHead});
    SoftTriggerFrame(shot);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    EXPECT_EQ(Dropped(), 0);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(Writes(kReqWriteFpga, kFpgaSyncOut).empty());
    EXPECT_EQ(Sensor(kPower) & 1, 1u);
    ExpectNoOtherStreamReg();
}

// What the edition reports (high speed offered, hardware bin not), and a
// video image and a single exposure (no measured exposure read back).
TEST_F(Family830Test, EditionReportsItsPropertiesAndDelivers)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    ExpectEdition("KPL EKR830MC Pro", "EKR830MC Pro", 5280, 3956, 12, true, {10, 10, 320, 5});
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_DOUBLE_EQ(info.dPixelUm, 3.3);
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, 5.65f);
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_FALSE(Has(names, "HardwareBin"));
    EXPECT_TRUE(Has(names, "HighSpeedMode"));
    EXPECT_TRUE(Has(names, "AntiDewHeater"));
    ExpectRanges(iId, {{EKR_GAIN, 0, 320, 100, true}, {EKR_OFFSET, 0, 200, 1, false}});

    std::string log;
    VideoThenExposure(true, log);
    EXPECT_EQ(Count(log, "REAL EXP_TIME: "), 0u) << log;
    ExpectNoOtherStreamReg();
}

} // namespace

} // namespace family830_test_file
