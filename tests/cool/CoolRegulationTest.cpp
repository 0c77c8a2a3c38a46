// Temperature regulation of the cooled-camera layer: plausibility of
// readings, the set-point ramp, the PID step and its power loop, and the
// cooler thread end to end against the simulator's thermal model (first
// steps only: convergence takes minutes).
#include <chrono>
#include <cmath>
#include <limits>

#include "CoolTestCamera.h"
#include "linuxstubs.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- Plausibility (no device needed: the cooler is off) ------------------------

// The previous reading is dated 10 s back, so that a test held up by a busy
// machine changes a rate by a few percent only.
TEST(CoolPlausibility, FastChangesAreIgnored)
{
    struct Case {
        float limit;      // the model's plausible rate, degrees/s
        float previous;   // accepted 10 s before
        float reading;
        bool accepted;
    } cases[] = {
        {2.0f, 20, 50, false},   // 3 degrees/s
        {2.0f, 20, -10, false},
        {2.0f, 20, 35, true},    // 1.5 degrees/s
        {2.0f, 20, 5, true},
        {2.0f, -5, -5, true},
        {0.11f, 20, 22, false},  // the slow thermometer of one model family
        {0.11f, 20, 18, false},
        {0.11f, 20, 20.5f, true},
    };
    std::atomic<bool> run{true};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.limit << ": " << k.previous << " -> " << k.reading);
        CoolTestCamera c;
        c.fTempRateLimit = k.limit;
        c.fLastTemp = k.previous;
        const unsigned int before = GetTickCount() - 10000;
        c.iLastTempTick = before;
        c.AutoTemp(&run, k.reading);
        EXPECT_FLOAT_EQ(c.fLastTemp, k.accepted ? k.reading : k.previous);
        EXPECT_EQ(c.iLastTempTick != before, k.accepted);
    }
}

TEST(CoolPlausibility, FirstReadingAndBadReadings)
{
    std::atomic<bool> run{true};
    CoolTestCamera c;
    c.AutoTemp(&run, 80);  // nothing to compare with
    EXPECT_FLOAT_EQ(c.fLastTemp, 80);
    EXPECT_NE(c.iLastTempTick, 0u);

    c.AutoTemp(&run, std::numeric_limits<float>::quiet_NaN());
    c.AutoTemp(&run, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(c.fLastTemp, 80);
}

// --- Set point (no device needed: the sensor reading is the cached one) --------

TEST(CoolSetpoint, RampRules)
{
    const float perPeriod = 35.0f * 15.0f / 550.0f;  // about 0.9545 degrees
    struct Case {
        float start;      // sensor when regulation is switched on
        int target;
        unsigned elapsedMs;
        float reading;
        float setpoint;
        bool reached;
    } cases[] = {
        // First period, faster while the sensor is above 6 degrees. (The
        // ramp's tick is moved back by the case's time; a test held up by a
        // busy machine only adds to it, so each case leaves seconds of room.)
        {20, -10, 0, 20, 20 - perPeriod * 20 / 6, false},
        {40, -10, 0, 40, 40 - perPeriod * 40 / 6, false},
        {20, -10, 10000, 20, 20 - perPeriod * 20 / 6, false},
        // Each begun 15-s period adds a step.
        {20, -10, 16000, 20, 20 - 2 * perPeriod * 20 / 6, false},
        {20, -10, 30000, 20, 20 - 3 * perPeriod * 20 / 6, false},
        // Above 0 degrees at least 3 below the sensor.
        {3, -10, 0, 2, -1, false},
        {5, -10, 0, 5, 2, false},
        // At or below 0: 2 below the sensor only when the ramp lies above it.
        {0, -40, 0, -5, -7, false},
        {-5, -40, 0, -4.5f, -5 - perPeriod, false},
        // Never below the target.
        {20, 18, 0, 20, 18, false},
        {20, -10, 600000, 20, -10, false},
        {-5, -10, 0, -9.5f, -10, false},
        {-5, -10, 0, -10.5f, -10, true},
        {-5, -10, 0, -10, -10, true},
    };
    std::atomic<bool> run{true};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "start " << k.start << " target " << k.target << " after "
                                        << k.elapsedMs << " ms at " << k.reading);
        CoolTestCamera c;
        c.fTemperature = k.start;
        c.SetAutoTemp(true, float(k.target));
        ASSERT_EQ(c.iRampStartTemp, int(k.start));
        ASSERT_FLOAT_EQ(c.fRampSetpoint, float(int(k.start)));
        c.lRampStartTick -= k.elapsedMs;
        c.AutoTemp(&run, k.reading);
        EXPECT_NEAR(c.fRampSetpoint, k.setpoint, 1e-4);
        EXPECT_EQ(c.bTargetReached, k.reached);
    }
}

TEST(CoolSetpoint, SwitchingClampsTheTargetAndResetsThePid)
{
    CoolTestCamera c;
    c.fTemperature = 10;
    const struct {
        float target;
        int stored;
    } cases[] = {{-41, -40}, {31, 30}, {-12.7f, -12}, {12.7f, 12}, {std::numeric_limits<float>::quiet_NaN(), 12}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.target);
        c.fPIDErrorSum = 5;
        c.fPIDPrevError = 1;
        c.SetAutoTemp(true, k.target);
        EXPECT_EQ(c.iTargetTemp, k.stored);
        EXPECT_EQ(c.iRampTarget, k.stored);
        EXPECT_FLOAT_EQ(c.fPIDErrorSum, 0);
        EXPECT_FLOAT_EQ(c.fPIDPrevError, CCameraCool::PID_NO_PREV_ERROR);
        EXPECT_FLOAT_EQ(c.fKp, 0.2f);
        EXPECT_FLOAT_EQ(c.fKi, 0);
        EXPECT_FLOAT_EQ(c.fKd, 0.6f);
    }
    c.fCoolPowerPctg = 40;
    c.SetAutoTemp(false, 0);
    EXPECT_FALSE(c.bCoolerOn);
    EXPECT_FLOAT_EQ(c.fCoolPowerPctg, 40) << "switching off alone leaves the power";
}

// --- The PID step on the simulated camera ------------------------------------------

using CoolStep = CoolTest;

TEST_F(CoolStep, PowerLoop)
{
    struct Case {
        const char* name;
        float power;          // before the step
        double sensor;        // degrees
        int target;
        float kp;             // 0: the regular factors
        bool run;             // the thread's run flag during the step
        bool coolingFast;     // the previous reading was 10 degrees warmer 10 s ago
        std::vector<int> dac; // codes sent by the step
        int passes;           // power changes (each switches the fan)
        float after;          // power percent after the step
    } cases[] = {
        // e = -0.5, u = -0.1: applied until the code moves (50.4% gives 163).
        {"too warm", 50, -9.5, -10, 0, true, false, {163}, 4, 50.4f},
        // e = +4.5, u = +0.9: one pass moves the code.
        {"too cold", 50, -9.5, -5, 0, true, false, {166}, 1, 49.1f},
        // |e| <= 0.4: one change, whatever it does to the code.
        {"dead band", 50, -9.625, -10, 0, true, false, {}, 1, 50.075f},
        {"full power", 100, -9.5, -10, 0, true, false, {}, 0, 100},
        {"off and too cold", 0, -9.5, -5, 0, true, false, {}, 0, 0},
        {"cooling fast", 50, -9.5, -10, 0, true, true, {}, 0, 50},
        {"stopping", 50, -9.5, -10, 0, false, false, {}, 1, 50.1f},
        // A tiny output never moves the code: 100 passes at most.
        {"tiny output", 50, -9.5, -10, 0.0001f, true, false, {}, 100, 50.005f},
    };
    ASSERT_TRUE(Open());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        simCam->SetTemperature(k.sensor);
        cam->SetPowerPerc(k.power);
        cam->SetAutoTemp(true, float(k.target));
        if (k.kp > 0)
            cam->PID_init(k.kp, 0, 0);
        cam->iRampStartTemp = -30;  // the set point is the target
        cam->iLastTempTick = 0;
        if (k.coolingFast) {
            cam->fLastTemp = float(k.sensor) + 10;
            cam->iLastTempTick = GetTickCount() - 10000;
        }
        simCam->ClearLog();
        std::atomic<bool> run{k.run};
        cam->AutoTemp(&run, cam->fTemperature);
        EXPECT_FLOAT_EQ(cam->fRampSetpoint, float(k.target));
        EXPECT_EQ(DacCodes(), k.dac);
        EXPECT_EQ(int(FpgaWrites(sim::kFpgaPower).size()), k.passes);
        EXPECT_NEAR(cam->fCoolPowerPctg, k.after, 1e-3);
        if (k.passes > 0) {
            EXPECT_FLOAT_EQ(cam->fPIDPrevError, float(k.target - k.sensor));
        }
    }
}

TEST_F(CoolStep, DerivativeFromTheSecondStepOn)
{
    ASSERT_TRUE(Open());
    simCam->SetTemperature(-9.5);
    cam->SetPowerPerc(50);
    cam->SetAutoTemp(true, -10);
    cam->iRampStartTemp = -30;
    std::atomic<bool> run{true};
    cam->AutoTemp(&run, -9.5f);
    EXPECT_NEAR(cam->fPIDOutput, -0.1, 1e-6) << "no derivative on the first step";
    cam->iLastTempTick = 0;       // no rate check against the reading just taken
    cam->AutoTemp(&run, -9.25f);  // e = -0.75
    EXPECT_NEAR(cam->fPIDOutput, 0.2 * -0.75 + 0.6 * (-0.75 + 0.5), 1e-6);
    EXPECT_NEAR(cam->fPIDErrorSum, -1.25, 1e-6);
}

TEST_F(CoolStep, RejectedReadingChangesNothing)
{
    ASSERT_TRUE(Open());
    simCam->SetTemperature(20);
    cam->SetPowerPerc(50);
    cam->SetAutoTemp(true, -10);
    cam->fLastTemp = 20;
    cam->iLastTempTick = GetTickCount() - 10000;
    simCam->ClearLog();
    std::atomic<bool> run{true};
    cam->AutoTemp(&run, 50);  // 3 degrees/s
    EXPECT_TRUE(simCam->Requests().empty());
    EXPECT_FLOAT_EQ(cam->fRampSetpoint, 20);
    EXPECT_FLOAT_EQ(cam->fPIDErrorSum, 0);
    EXPECT_FLOAT_EQ(cam->fCoolPowerPctg, 50);
    EXPECT_FLOAT_EQ(cam->fLastTemp, 20);
}

// --- The cooler thread end to end -----------------------------------------------------

class CoolThread : public CoolTest {
protected:
    // A camera at ambient degrees, initialised (thread started), with the
    // power at startPower and regulation switched on toward target.
    // Returns when the thread's first regulation step has run.
    void FirstStep(double ambient, float startPower, int target,
                   sim::CoolerDrive drive = sim::CoolerDrive::Dac)
    {
        ASSERT_TRUE(Open([&](sim::CameraProfile& p) {
            p.dAmbientC = ambient;
            p.eCooler = drive;
        }));
        ASSERT_TRUE(cam->InitCamera());
        ASSERT_TRUE(cam->thrAutoTemp.IsRunning());
        // Restart the thread after the set-up so its first step comes at once
        // instead of up to one regulation period later.
        cam->StopAutoTempThr();
        cam->SetPowerPerc(startPower);
        ASSERT_EQ(cam->SetControlValue(EKR_TARGET_TEMP, target, false), EKR_OK);
        ASSERT_EQ(cam->SetControlValue(EKR_COOLER_ON, 1, false), EKR_OK);
        const unsigned long long switchedOn = cam->lRampLastTick;
        powerBefore = simCam->CoolerPower();
        simCam->ClearLog();
        started = Clock::now();
        ASSERT_TRUE(cam->StartAutoTempThr());
        startReturned = Clock::now();
        ASSERT_TRUE(WaitFor([&] { return cam->Locked(cam->lRampLastTick) != switchedOn; }, 20000));
        firstStep = Clock::now();
    }

    double powerBefore = 0;
    Clock::time_point started, startReturned, firstStep;
};

TEST_F(CoolThread, FirstStepMovesPowerTheRightWay)
{
    struct Case {
        double ambient;
        float startPower;
        int target;
        int direction;      // +1 more power, -1 less, 0 unchanged
        long reported;      // the power control afterwards
    } cases[] = {
        {40, 30, -10, +1, 31},  // e = -6.36: u = -1.27
        {40, 0, -10, +1, 1},
        {20, 30, 30, -1, 28},   // warmer target: e = +10, u = +2
        {20, 0, 30, 0, 0},      // already off
        {20, 100, -10, 0, 100}, // already at full power
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.ambient << " degrees, " << k.startPower << "% -> target "
                                        << k.target);
        FirstStep(k.ambient, k.startPower, k.target);
        if (HasFatalFailure())
            return;
        EXPECT_GE(Seconds(firstStep - started), 0.19) << "the thread waits 200 ms before its first step";
        EXPECT_EQ(Control(EKR_COOL_POWER_PERC), k.reported);
        const double now = simCam->CoolerPower();
        if (k.direction > 0) {
            EXPECT_GT(now, powerBefore);
        } else if (k.direction < 0) {
            EXPECT_LT(now, powerBefore);
        } else {
            EXPECT_EQ(now, powerBefore);
            EXPECT_TRUE(DacCodes().empty());
        }
        // The reported power is what the camera drives (its current over
        // the full current of the simulated cooler, 6.4 A).
        EXPECT_NEAR(now, cam->Locked(cam->fCoolPowerPctg) / 100.0 * 6.01 / 6.4, 0.02);
        cam.reset();
        simCam->Unplug();
    }
}

TEST_F(CoolThread, ConsecutiveStepsAndReadingPace)
{
    FirstStep(40, 30, -10);
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long long step1 = cam->Locked(cam->lRampLastTick);
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 31);
    ASSERT_TRUE(WaitFor([&] { return cam->Locked(cam->lRampLastTick) != step1; }, 30000));
    const double between = Seconds(Clock::now() - firstStep);
    EXPECT_GE(between, 3.5) << "one regulation step every 3.6 s";
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 32) << "the same error raises the power again";

    std::vector<sim::RequestRecord> reads = simCam->Requests(sim::kReqReadTemp);
    // The start reads once to fill the cache, before the thread runs; the
    // thread's own readings follow, the first 400 ms into the thread.
    ASSERT_GE(reads.size(), 3u);
    EXPECT_GE(reads[0].tTime, started);
    EXPECT_LE(reads[0].tTime, startReturned);
    EXPECT_GE(Seconds(reads[1].tTime - reads[0].tTime), 0.35);
    reads.erase(reads.begin());
    for (size_t i = 1; i < reads.size(); i++)
        EXPECT_GE(Seconds(reads[i].tTime - reads[i - 1].tTime), 1.75) << "a reading every 1.8 s";
}

TEST_F(CoolThread, CoolerOffWhileRegulating)
{
    FirstStep(40, 30, -10);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(simCam->CoolerPower(), powerBefore);
    ASSERT_EQ(cam->SetControlValue(EKR_COOLER_ON, 0, false), EKR_OK);
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 0);
    EXPECT_EQ(DacCodes().back(), 255);
    EXPECT_EQ(simCam->CoolerPower(), 0.0);
    EXPECT_FALSE(simCam->FanOn());
    EXPECT_TRUE(cam->thrAutoTemp.IsRunning()) << "the thread goes on reading the temperature";
}

TEST_F(CoolThread, ClosingStopsTheThreadAndTheCooler)
{
    for (sim::CoolerDrive drive : {sim::CoolerDrive::Dac, sim::CoolerDrive::Fpga}) {
        SCOPED_TRACE(drive == sim::CoolerDrive::Dac ? "DAC" : "FPGA");
        FirstStep(40, 30, -10, drive);
        if (HasFatalFailure())
            return;
        ASSERT_GT(simCam->CoolerPower(), 0);
        ASSERT_TRUE(simCam->FanOn());
        cam->CloseCamera();
        EXPECT_FALSE(cam->thrAutoTemp.IsRunning());
        EXPECT_FALSE(cam->bDeviceOpen);
        EXPECT_EQ(simCam->CoolerPower(), 0.0) << "switched off before the device closed";
        EXPECT_FALSE(simCam->FanOn());
        if (drive == sim::CoolerDrive::Dac) {
            std::vector<sim::RequestRecord> r = simCam->Requests(sim::kReqSetCoolerDac);
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r.back().wValue, 255);
            EXPECT_GE(r.back().iResult, 0);
        } else {
            EXPECT_EQ(simCam->Fpga(sim::kFpgaCoolerPower), 14);
        }
        cam.reset();
        simCam->Unplug();
    }
}

TEST_F(CoolThread, DestroyingARegulatingCamera)
{
    FirstStep(40, 30, -10);
    ASSERT_FALSE(HasFatalFailure());
    cam.reset();
    EXPECT_EQ(simCam->CoolerPower(), 0.0);
    EXPECT_FALSE(simCam->FanOn());
}

// While the thread runs, GetTemp answers from the thread's cache and asks the
// thermometer nothing. The thread reads the thermometer and fills the cache
// under the camera's register lock: with that lock held here, the cache cannot
// change and a reading of the thermometer could only be GetTemp's own, however
// the thread is scheduled.
TEST_F(CoolThread, TemperatureIsCachedWhileTheThreadRuns)
{
    ASSERT_TRUE(Open());
    simCam->SetTemperature(20);
    EXPECT_FLOAT_EQ(cam->GetTemp(), 20);  // no thread yet: a fresh reading
    ASSERT_TRUE(cam->InitCamera());
    ASSERT_TRUE(cam->thrAutoTemp.IsRunning());
    {
        std::lock_guard<CMutex> lock(cam->mtxUsb);
        const float cached = cam->fTemperature;
        EXPECT_FLOAT_EQ(cached, 20) << "the start fills the cache";
        simCam->SetTemperature(30);
        simCam->ClearLog();
        EXPECT_FLOAT_EQ(cam->GetTemp(), cached);
        EXPECT_TRUE(simCam->Requests(sim::kReqReadTemp).empty()) << "GetTemp read the thermometer";
    }
    cam->StopAutoTempThr();
    EXPECT_FLOAT_EQ(cam->GetTemp(), 30);
}

TEST_F(CoolThread, TemperatureIsKnownFromTheStartOfTheThread)
{
    // Nothing read the temperature before the thread started: its cache must
    // not answer 0 until its first own reading.
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.dAmbientC = 25; }));
    ASSERT_TRUE(cam->InitCamera());
    ASSERT_TRUE(cam->thrAutoTemp.IsRunning());
    EXPECT_NEAR(cam->GetTemp(), 25, 0.5);
}

} // namespace
