// Family 814 on the standby skeleton, through the public interface against
// the simulated camera: quarter-line timing and exposure, the gain with its
// conversion-gain switch, the black level's floor, the long exposure's sensor
// bit steps, the measured exposure after a single exposure, the trigger
// thread without sync outputs, and video and a single exposure.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LongExposureSteps.h"
#include "StandbyFixture.h"

namespace {

using namespace standbytest;

constexpr const char* kClass = "CCameraS814MC_Pro";
// The long exposure's group of sensor registers (bit 0).
constexpr uint16_t kParked = 0x1B16;
constexpr uint16_t kRaised[] = {0x0001, 0x0600, 0x0610, 0x0622, 0x063C};

// A polled exposure whose passes reach pass 7 (700 ms after the 600 ms lead)
// with time to spare on a loaded machine, where each pass takes a little
// longer than its 100 ms.
constexpr long kPolledUs = 1700000;

class Family814Test : public StandbyTest {};

// Full frame, 14 bits: quarter lines of 21.8125 us; frame length and shutter
// start in whole line-length periods.
TEST_F(Family814Test, QuarterLineTimingAndExposure)
{
    ASSERT_GE(OpenStandby(kClass, 0, true), 0);
    SetFormat(8176, 5460, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 1745u);
    EXPECT_EQ(Camera()->iFrameTimeUs, 120143); // 21.8125 x 5508
    EXPECT_EQ(Control(EKR_ROLLING_INTERVAL), 87);

    const std::string log = LogOf([&] { SetControl(EKR_EXPOSURE, 10000); });
    EXPECT_NE(log.find("21.81us"), std::string::npos) << log;
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 1377u);
    EXPECT_EQ(Sensor(0x0010), 0xEEu); // shutter start 1262
    EXPECT_EQ(Sensor(0x0011), 0x04u);
    EXPECT_EQ(Camera()->iExpLines, 112);
    float shr0 = 0;
    ASSERT_TRUE(Camera()->GetSHR0Time(shr0));
    EXPECT_NEAR(shr0, 1262 * 2 * 87.25, 0.5);

    SetControl(EKR_EXPOSURE, 32);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 1377u);
    EXPECT_EQ(Sensor16(0x0010), 1374u);
    EXPECT_EQ(Camera()->iExpLines, 0);

    SetControl(EKR_EXPOSURE, 1000000); // the frame time + 10 ms
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 1496u);
    EXPECT_EQ(Sensor16(0x0010), 5u);
}

// Conversion gain from 13.6 dB, digital steps above 40.6 dB; the black level
// at least 70.
TEST_F(Family814Test, GainAndBlackLevel)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    struct Case {
        int gain, stored;
        int code; // -1: not checked
        unsigned conversion, range, digital;
    } cases[] = {{135, 135, 3229, 0, 1, 0}, {136, 136, 0, 1, 16, 0},  {406, 406, 3912, 1, 16, 0},
                 {407, 407, 3734, 1, 16, 1}, {800, 700, -1, 1, 16, 5}, {-5, 0, 0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.gain);
        EXPECT_EQ(Control(EKR_GAIN), c.stored);
        if (c.code >= 0) {
            EXPECT_EQ(Sensor16(0x0805), static_cast<unsigned>(c.code));
        }
        EXPECT_EQ(Sensor(0x07D4), c.conversion);
        EXPECT_EQ(Sensor(0x07D6), c.range);
        EXPECT_EQ(Sensor(0x1731), c.digital);
        std::vector<unsigned> order;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8))
            order.push_back(w.usReg);
        EXPECT_EQ(order, (std::vector<unsigned>{0x0805, 0x0806, 0x07D4, 0x07D6, 0x1731}));
    }

    for (int offset : {50, 200}) {
        SetControl(EKR_OFFSET, offset);
        EXPECT_EQ(Control(EKR_OFFSET), offset);
        const unsigned written = offset < 70 ? 70u : static_cast<unsigned>(offset);
        EXPECT_EQ(Sensor16(0x1736), written) << offset;
        EXPECT_EQ(Sensor16(0x1738), written) << offset;
    }
}

// Exposures up to 1000999 us sleep 340 ms less and touch no sensor bit; a
// polled one parks 0x1B16 at pass 6, raises the group at pass 7 and sets all
// back once the polls end, before the frame is read. The passes end by the
// clock (1,700,000 us less the 600 ms lead: 1100 ms), so a busy machine may
// make fewer of them: the thread's log counts them, and the park and the
// raise are there exactly when their passes were made (the setting back
// always is); what the time bounds of the passes is checked as
// ExpectPolledWaitRanItsCourse says.
TEST_F(Family814Test, LongExposureSensorBitSteps)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp sleep:660000us lead:340ms"), std::string::npos) << log;
    EXPECT_EQ(log.find("kzr dbg 1 step"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "REAL EXP_TIME: "), 1u) << log;
    EXPECT_FALSE(ReadExposure().empty());

    SetControl(EKR_EXPOSURE, kPolledUs);
    pSim->ClearLog();
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_NE(log.find("Long exp poll:1100ms lead:600ms"), std::string::npos) << log;
    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // Setting the group back is the thread's first write after the polls.
    const std::vector<sim::RegisterWrite> setBack = Writes(kReqWriteReg8, kRaised[0]);
    ASSERT_FALSE(setBack.empty());
    const int passes = ExpectPolledWaitRanItsCourse(log, 1100, 100, *on, setBack.back());
    ASSERT_GT(passes, 0) << log;
    const bool bParked = passes > 6, bRaised = passes > 7;
    EXPECT_EQ(Count(log, "kzr dbg 1 step 1, val: "), bParked ? 1u : 0u) << log;
    EXPECT_EQ(Count(log, "kzr dbg 1 step 2, val: "), bRaised ? 5u : 0u) << log;
    EXPECT_EQ(Count(log, "kzr dbg 1 step 3, val: "), 1u) << log;
    EXPECT_EQ(Count(log, "kzr dbg 1 step 4, val: "), 4u) << log;
    EXPECT_EQ(Count(log, "kzr dbg 1 step 5, val: "), 1u) << log;
    EXPECT_EQ(Count(log, "REAL EXP_TIME: "), 1u) << log;
    // The capture thread's own lines name the camera's product ID.
    EXPECT_EQ(Count(log, ProductIdPrefix() + "WorkingFunc]: kzr dbg 1 step "),
              6u + (bParked ? 1u : 0u) + (bRaised ? 5u : 0u))
        << log;
    EXPECT_EQ(Count(log, ProductIdPrefix() + "WorkingFunc]: REAL EXP_TIME: "), 1u) << log;
    EXPECT_EQ(Count(log, "]: Exp start\n"), 1u) << log;
    EXPECT_EQ(Count(log, "]: Exp end\n"), 1u) << log;

    const std::vector<sim::RegisterWrite> parked = Writes(kReqWriteReg8, kParked);
    ASSERT_EQ(parked.size(), bParked ? 2u : 1u) << passes << " passes";
    if (bParked) {
        EXPECT_EQ(parked[0].usValue & 1, 0);
        EXPECT_GE(MsBetween(*on, parked[0]), 600);
    }
    EXPECT_EQ(parked.back().usValue & 1, 1);
    EXPECT_LE(parked.back().tTime, off->tTime) << "set back before the frame is read";
    EXPECT_EQ(Sensor(kParked) & 1, 1u);
    for (uint16_t reg : kRaised) {
        const std::vector<sim::RegisterWrite> w = Writes(kReqWriteReg8, reg);
        ASSERT_EQ(w.size(), bRaised ? 2u : 1u) << reg << ", " << passes << " passes";
        if (bRaised) {
            EXPECT_EQ(w[0].usValue & 1, 1) << reg;
        }
        EXPECT_EQ(w.back().usValue & 1, 0) << reg;
        EXPECT_LE(w.back().tTime, off->tTime) << reg;
        EXPECT_EQ(Sensor(reg) & 1, 0u) << reg;
    }
    // During the exposure the streaming register only returns to its running
    // value after the polls.
    std::vector<unsigned> stream;
    for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, 0x019E))
        if (w.tTime > on->tTime && w.tTime < off->tTime)
            stream.push_back(w.usValue);
    EXPECT_EQ(stream, (std::vector<unsigned>{1}));
}

// A polled exposure cut short by a new exposure sets the sensor back all the
// same once its polls end: a 3 s exposure changed after the group was raised
// (pass 7) to 0.5 s, which also leaves the long-exposure mode, or to another
// long one.
TEST_F(Family814Test, ExposureChangedDuringThePollsSetsTheSensorBack)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    for (long changedTo : {500000L, 2500000L}) {
        SCOPED_TRACE(changedTo);
        SetControl(EKR_EXPOSURE, 3000000);
        pSim->ClearLog();
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        const auto raised = [&] { return !Writes(kReqWriteReg8, kRaised[4]).empty(); };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); // only against a hang
        while (!raised() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(raised());
        EXPECT_EQ(Sensor(kParked) & 1, 0u);
        SetControl(EKR_EXPOSURE, changedTo);
        WaitExposure(30000);
        EXPECT_EQ(Sensor(kParked) & 1, 1u);
        for (uint16_t reg : kRaised)
            EXPECT_EQ(Sensor(reg) & 1, 0u) << reg;
    }
}

// When the sensor cannot be read, the bit steps build on the start-up
// values, and the one register without a start-up value is left alone: the
// sensor is still set back after the exposure.
TEST_F(Family814Test, LongExposureBitStepsWithoutSensorReads)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, kPolledUs);
    pSim->ClearLog();
    pSim->FailRequest(0xB7, sim::RequestFault::Stall); // every sensor read
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    pSim->ClearRequestFaults();
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_TRUE(Writes(kReqWriteReg8, 0x0001).empty()) << log;
    EXPECT_EQ(Count(log, "0x0001 not read, left alone"), 2u) << log;
    const std::vector<sim::RegisterWrite> parked = Writes(kReqWriteReg8, kParked);
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(parked[0].usValue, 0);
    EXPECT_EQ(parked[1].usValue, 1);
    for (uint16_t reg : {0x0600, 0x0610, 0x0622, 0x063C}) {
        const std::vector<sim::RegisterWrite> w = Writes(kReqWriteReg8, reg);
        ASSERT_EQ(w.size(), 2u) << reg;
        EXPECT_EQ(w[0].usValue, 1) << reg;
        EXPECT_EQ(w[1].usValue, 0) << reg;
    }
}

// In a trigger mode each trigger gives one frame, and the sync outputs stay
// as they were.
TEST_F(Family814Test, TriggerModeWithoutSyncOutputs)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    const ImageGeometry shot = {256, 128, 1, 1, EKR_IMG_RAW8, true};
    StartSoftTriggerVideo(shot);
    for (int i = 0; i < 2; i++)
        SoftTriggerFrame(shot);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_TRUE(Writes(kReqWriteFpga, kFpgaSyncOut).empty());
    ExpectStandby(0x019E);
}

// What the edition reports (no hardware-bin or high-speed control), and a
// video image and a single exposure.
TEST_F(Family814Test, EditionReportsItsPropertiesAndDelivers)
{
    ASSERT_GE(OpenStandby(kClass), 0);
    ExpectEdition("KPL EKR814MC Pro", "EKR814MC Pro", 8176, 5460, 14, true, {10, 10, 400, 150});
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_FALSE(Has(names, "HardwareBin"));
    EXPECT_FALSE(Has(names, "HighSpeedMode"));
    EXPECT_TRUE(Has(names, "AntiDewHeater"));

    std::string log;
    VideoThenExposure(true, log);
    EXPECT_EQ(Count(log, "REAL EXP_TIME: "), 1u) << log;
}

} // namespace
