// The cooler drive of the cooled-camera layer: working range, current and
// code tables, power percentages, the DAC and FPGA power writes, the fan,
// the anti-dew heater, humidity and the cooler controls.
#include <algorithm>
#include <cmath>
#include <limits>

#include "CoolTestCamera.h"

namespace {

// --- Tables (no device needed) -----------------------------------------------

TEST(CoolTables, ConstructionDefaults)
{
    CoolTestCamera c;
    EXPECT_TRUE(c.bIsCooler);
    EXPECT_FALSE(c.bCoolerOn);
    EXPECT_FLOAT_EQ(c.fDAMin, 40);
    EXPECT_FLOAT_EQ(c.fIMax, 6.01f);
    EXPECT_FLOAT_EQ(c.fDAMax, 255);
    EXPECT_FLOAT_EQ(c.fIMin, 0);
    EXPECT_EQ(c.iCachedDA, -1);
    EXPECT_EQ(c.iLastTempTick, 0u);
    EXPECT_FLOAT_EQ(c.fLastTemp, -100);
    EXPECT_FALSE(c.thrAutoTemp.IsRunning()) << "nothing runs before the model's InitCamera";
}

TEST(CoolTables, InitCoolingPicksTheNearestCode)
{
    struct Case {
        int daMin;
        float code, amps;
    } cases[] = {
        {45, 50, 5.85f},   // 5 from 50 and from 40: the larger code wins
        {40, 40, 6.01f},  {120, 120, 4.2f}, {60, 60, 5.6f},  {20, 20, 6.4f},
        {0, 20, 6.4f},     // below the table: its last row
        {-7, 20, 6.4f},   {230, 220, 1.31f}, {210, 220, 1.31f}, {190, 200, 1.94f},
        {255, 255, 0.0f}, {300, 255, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.daMin);
        CoolTestCamera c;
        c.InitCooling(k.daMin);
        EXPECT_FLOAT_EQ(c.fDAMin, k.code);
        EXPECT_FLOAT_EQ(c.fIMax, k.amps);
        EXPECT_FLOAT_EQ(c.fDAMax, 255) << "the top of the range stays";
        EXPECT_FLOAT_EQ(c.fIMin, 0);
    }
}

TEST(CoolTables, CurrentToCode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int daMin;
        float amps;
        int code;
    } cases[] = {
        {40, 0.0f, 255},    // the first row itself
        {40, -1.0f, 255},   // below the table: nearest row, no interpolation
        {40, -0.01f, 255},
        {40, 3.0f, 164},    // 180 + (160 - 180) x 0.47 / 0.62, truncated
        {40, 1.31f, 220},   // a row
        {40, 0.655f, 237},  // half way between the first two rows: 237.5
        {40, 6.01f, 40},
        {40, 6.2f, 40},     // 29 by the table, raised to the lowest allowed code
        {40, 10.0f, 40},    // above the table
        {40, nan, 255},
        {20, 6.2f, 29},
        {20, 6.4f, 20},     // the last row
        {20, 6.41f, 20},
        {20, 10.0f, 20},
        {120, 5.0f, 120},
        {120, 3.0f, 164},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "daMin " << k.daMin << " amps " << k.amps);
        CoolTestCamera c;
        c.InitCooling(k.daMin);
        EXPECT_EQ(c.CalculDA(k.amps), k.code);
    }
}

TEST(CoolTables, CodeToPercent)
{
    struct Case {
        int code;
        int percent;
    } cases[] = {
        {255, 0},   {300, 0},     // no current; above the table: nearest row
        {40, 100},  {20, 100},    // current beyond fIMax is clamped to it
        {-5, 100},  {220, 21},    // 1.31 / 6.01
        {200, 32},  {164, 50},    // 3.026 A interpolated
        {237, 11},                // 18/35 of the way to the second row: 0.674 A
    };
    CoolTestCamera c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(c.CalculIPerc(k.code), k.percent);
    }
    c.InitCooling(255);  // a range without current answers 0, not a division by 0
    EXPECT_EQ(c.CalculIPerc(40), 0);
}

// --- Power on the simulated camera ------------------------------------------------

using CoolDrive = CoolTest;

TEST_F(CoolDrive, PowerPercentages)
{
    ASSERT_TRUE(Open());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float percent;
        float stored;
        int code;      // the code the camera's DAC holds afterwards
        bool fan;
    } cases[] = {
        {150, 100, 40, true},  {0, 0, 255, false},  {50, 50, 164, true},   {-5, 0, 255, false},
        {100, 100, 40, true},  {1.27f, 1.27f, 252, true}, {nan, 0, 255, false}, {30, 30, 204, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.percent);
        cam->SetPowerPerc(k.percent);
        EXPECT_FLOAT_EQ(cam->fCoolPowerPctg, k.stored);
        EXPECT_EQ(Control(EKR_COOL_POWER_PERC), long(k.stored));
        std::vector<int> codes = DacCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), k.code);
        EXPECT_EQ(simCam->FanOn(), k.fan) << "the fan follows the cooler";
        EXPECT_EQ(simCam->CoolerPower() > 0, k.code < 255);
    }
}

TEST_F(CoolDrive, FpgaPowerConversion)
{
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.eCooler = sim::CoolerDrive::Fpga; }));
    struct Case {
        int code;
        int value;
    } cases[] = {{40, 199}, {255, 14}, {20, 216}, {164, 92}, {0, 233}, {300, 14}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        cam->SetDA(k.code);
        EXPECT_EQ(simCam->Fpga(sim::kFpgaCoolerPower), k.value);
    }
    EXPECT_TRUE(DacCodes().empty()) << "no DAC request on an FPGA-driven cooler";

    // Power through the register: full power at the lowest allowed code.
    cam->SetPowerPerc(100);
    EXPECT_EQ(simCam->Fpga(sim::kFpgaCoolerPower), 199);
    EXPECT_GT(simCam->CoolerPower(), 0.9);
    cam->SetPowerPerc(0);
    EXPECT_EQ(simCam->Fpga(sim::kFpgaCoolerPower), 14);
    EXPECT_EQ(simCam->CoolerPower(), 0.0);
}

TEST_F(CoolDrive, DacCoolerNeverTouchesThePowerRegister)
{
    ASSERT_TRUE(Open());
    cam->SetPowerPerc(80);
    cam->SetPowerPerc(0);
    EXPECT_TRUE(FpgaWrites(sim::kFpgaCoolerPower).empty());
    EXPECT_EQ(DacCodes().size(), 2u);
}

TEST_F(CoolDrive, EqualValuesAreSentOnce)
{
    ASSERT_TRUE(Open());
    cam->SetDA(100);
    cam->SetDA(100);
    EXPECT_EQ(DacCodes(), std::vector<int>({100}));

    simCam->ClearLog();
    cam->SetPowerPerc(50);
    cam->SetPowerPerc(50);
    cam->SetPowerPerc(50.1f);  // the same code: only the percent changes
    EXPECT_EQ(DacCodes(), std::vector<int>({164}));
    EXPECT_FLOAT_EQ(cam->fCoolPowerPctg, 50.1f);

    // A failed write is not retried until another value is computed.
    simCam->ClearLog();
    simCam->FailRequest(sim::kReqSetCoolerDac, sim::RequestFault::Stall, 1);
    cam->SetDA(90);
    cam->SetDA(90);
    EXPECT_EQ(DacCodes(), std::vector<int>({90}));
    cam->SetDA(91);
    EXPECT_EQ(DacCodes(), std::vector<int>({90, 91}));
    EXPECT_EQ(cam->iLastDA, 91);
}

// What the object wrote before a close says nothing about the camera after
// the next open (it may have been powered off meanwhile): the first power
// after a reopen goes out even when it equals the last one written.
TEST_F(CoolDrive, ReopenSendsTheSamePowerAgain)
{
    for (bool powerCycle : {true, false}) {
        SCOPED_TRACE(powerCycle ? "power cycle" : "reopen");
        ASSERT_TRUE(Open());
        cam->SetPowerPerc(50);
        ASSERT_EQ(DacCodes(), std::vector<int>({164}));

        cam->CloseCamera();
        if (powerCycle) {
            simCam->Unplug();
            simCam->Plug();
            ASSERT_EQ(simCam->CoolerPower(), 0.0);
        }
        ASSERT_TRUE(cam->OpenOn(simCam));
        simCam->ClearLog();
        cam->SetPowerPerc(50);
        EXPECT_EQ(DacCodes(), std::vector<int>({164}));
        EXPECT_GT(simCam->CoolerPower(), 0.0);
        cam.reset();
    }
}

TEST_F(CoolDrive, EqualFpgaValuesAreSentOnce)
{
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.eCooler = sim::CoolerDrive::Fpga; }));
    cam->SetDA(251);
    cam->SetDA(250);  // both give 18
    cam->SetDA(252);
    EXPECT_EQ(FpgaWrites(sim::kFpgaCoolerPower), std::vector<int>({18, 17}));
}

// --- Fan, heater, humidity -----------------------------------------------------------

TEST_F(CoolDrive, FanControl)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(cam->SetControlValue(EKR_FAN_ON, 0, false), EKR_OK);
    EXPECT_FALSE(simCam->FanOn());
    EXPECT_EQ(Control(EKR_FAN_ON), 0);
    EXPECT_EQ(cam->SetControlValue(EKR_FAN_ON, 7, false), EKR_OK);
    EXPECT_TRUE(simCam->FanOn());
    EXPECT_EQ(Control(EKR_FAN_ON), 1);
    EXPECT_EQ(simCam->Fpga(sim::kFpgaPower) & 0x80, 0);

    // A failed read reports the fan on.
    cam->SetFanOn(false);
    simCam->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall, 1);
    EXPECT_TRUE(cam->GetFanOn());
    EXPECT_FALSE(simCam->FanOn());
}

TEST_F(CoolDrive, OlderFirmwareHasNoFanSwitch)
{
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.ucFirmwareVersion = 47; }));
    cam->SetPowerPerc(60);
    cam->SetFanOn(false);
    EXPECT_TRUE(FpgaWrites(sim::kFpgaPower).empty());
    EXPECT_EQ(DacCodes().size(), 1u) << "the cooler itself is driven all the same";
}

TEST_F(CoolDrive, AntiDewHeater)
{
    struct Case {
        int heaterType;
        long level;
        bool powerWritten;
        int power;     // register 0x2A afterwards
        bool on;
    } cases[] = {
        {2, 5, true, 197, true}, // any level but 0 is "on"
        {2, 1, true, 197, true},
        {2, 0, true, 0, false},
        {3, 1, true, 197, true},
        {1, 1, false, 0, true},  // a heater without power register: the switch only
        {0, 5, false, 0, true},
        {0, 0, false, 0, false},
        {2, -3, true, 0, false}, // clamped to the control's range first
    };
    ASSERT_TRUE(Open());
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.heaterType << " level " << k.level);
        simCam->SetFpga(sim::kFpgaHeaterPower, 0);
        simCam->ClearLog();
        cam->iHeaterType = k.heaterType;
        EXPECT_EQ(cam->SetControlValue(EKR_ANTI_DEW_HEATER, k.level, false), EKR_OK);
        std::vector<sim::RegisterWrite> w = simCam->RegisterWrites(sim::kReqWriteFpga);
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w.back().usReg, sim::kFpgaPower) << "the switch comes last";
        EXPECT_EQ(FpgaWrites(sim::kFpgaHeaterPower).empty(), !k.powerWritten);
        EXPECT_EQ(simCam->Fpga(sim::kFpgaHeaterPower), k.power);
        EXPECT_EQ(simCam->HeaterOn(), k.on);
        EXPECT_EQ(Control(EKR_ANTI_DEW_HEATER), k.on ? 1 : 0);
    }
}

TEST_F(CoolDrive, HeaterReadsTheSwitchWhenThePowerDisagrees)
{
    ASSERT_TRUE(Open());
    cam->iHeaterType = 2;
    simCam->SetFpga(sim::kFpgaHeaterPower, 197);
    simCam->SetFpga(sim::kFpgaPower, 0x00);
    EXPECT_EQ(cam->GetLensHeat(), 0);
    simCam->SetFpga(sim::kFpgaHeaterPower, 0);
    simCam->SetFpga(sim::kFpgaPower, 0x40);
    EXPECT_EQ(cam->GetLensHeat(), 1);
}

TEST_F(CoolDrive, Humidity)
{
    ASSERT_TRUE(Open());
    for (int pct : {45, 0, 100, 63}) {
        SCOPED_TRACE(pct);
        simCam->SetHumidity(pct);
        EXPECT_EQ(cam->GetHumidity(), pct);
        EXPECT_EQ(cam->iHumidity, pct);
    }
    std::vector<sim::RequestRecord> r = simCam->Requests(sim::kReqReadHumidity);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().wValue, 0xF5);

    // No answer, or a reading of 0: the previous value.
    simCam->SetHumidity(10);
    simCam->FailRequest(sim::kReqReadHumidity, sim::RequestFault::Stall, 1);
    EXPECT_EQ(cam->GetHumidity(), 63);
    simCam->FailRequest(sim::kReqReadHumidity, sim::RequestFault::Short, 1, 0);
    EXPECT_EQ(cam->GetHumidity(), 63);
    simCam->FailRequest(sim::kReqReadHumidity, sim::RequestFault::Short, 1, 1); // the low byte alone
    EXPECT_EQ(cam->GetHumidity(), 63);
    EXPECT_EQ(cam->GetHumidity(), 10);
}

// --- Controls ----------------------------------------------------------------------

TEST_F(CoolDrive, CoolerOffSetsPowerZeroAtOnce)
{
    ASSERT_TRUE(Open());
    simCam->SetTemperature(20);
    EXPECT_EQ(cam->SetControlValue(EKR_COOLER_ON, 1, false), EKR_OK);
    EXPECT_EQ(Control(EKR_COOLER_ON), 1);
    cam->SetPowerPerc(60);
    ASSERT_GT(simCam->CoolerPower(), 0);

    EXPECT_EQ(cam->SetControlValue(EKR_COOLER_ON, 0, false), EKR_OK);
    EXPECT_EQ(Control(EKR_COOLER_ON), 0);
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 0);
    EXPECT_EQ(DacCodes().back(), 255);
    EXPECT_EQ(simCam->CoolerPower(), 0.0);
    EXPECT_FALSE(simCam->FanOn());

    // A negative value is "off" as well (clamped to 0).
    EXPECT_EQ(cam->SetControlValue(EKR_COOLER_ON, 1, false), EKR_OK);
    cam->SetPowerPerc(60);
    EXPECT_EQ(cam->SetControlValue(EKR_COOLER_ON, -4, false), EKR_OK);
    EXPECT_EQ(Control(EKR_COOLER_ON), 0);
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 0);
}

TEST_F(CoolDrive, TargetTemperature)
{
    ASSERT_TRUE(Open());
    struct Case {
        long value;
        long stored;
    } cases[] = {{-100, -40}, {100, 30}, {-40, -40}, {30, 30}, {-15, -15}, {0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(cam->SetControlValue(EKR_TARGET_TEMP, k.value, false), EKR_OK);
        EXPECT_EQ(Control(EKR_TARGET_TEMP), k.stored);
        EXPECT_EQ(Control(EKR_COOLER_ON), 0) << "setting a target does not switch the cooler on";
    }
    EXPECT_TRUE(simCam->Requests(sim::kReqReadTemp).empty()) << "no ramp while regulation is off";

    // While on, a new target restarts the ramp from the present temperature.
    simCam->SetTemperature(12);
    ASSERT_EQ(cam->SetControlValue(EKR_COOLER_ON, 1, false), EKR_OK);
    EXPECT_EQ(cam->iRampStartTemp, 12);
    EXPECT_EQ(cam->iRampTarget, 0);
    simCam->SetTemperature(8.75);
    ASSERT_EQ(cam->SetControlValue(EKR_TARGET_TEMP, -20, false), EKR_OK);
    EXPECT_EQ(Control(EKR_COOLER_ON), 1);
    EXPECT_EQ(cam->iRampStartTemp, 8);
    EXPECT_EQ(cam->iRampTarget, -20);
    EXPECT_FLOAT_EQ(cam->fRampSetpoint, 8);
    EXPECT_TRUE(cam->bRampActive);
}

TEST_F(CoolDrive, OtherControlsReachTheBase)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(cam->SetControlValue(EKR_COOL_POWER_PERC, 50, false), EKR_ERROR_BAD_CONTROL) << "read only";
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 0);
    EXPECT_EQ(cam->SetControlValue(EKR_GAIN, 500, false), EKR_OK);
    EXPECT_EQ(cam->iGain, 100) << "clamped to the model's limit";
    long v = 0;
    EKR_BOOL a = EKR_FALSE;
    EXPECT_EQ(cam->GetControlValue(EKR_GAIN, &v, &a), EKR_OK);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(cam->SetControlValue(EKR_CONTROL_TYPE(99), 1, false), EKR_ERROR_BAD_CONTROL);
    EXPECT_EQ(cam->GetControlValue(EKR_CONTROL_TYPE(99), &v, &a), EKR_ERROR_BAD_CONTROL);
    // Null pointers are tolerated.
    EXPECT_EQ(cam->GetControlValue(EKR_COOL_POWER_PERC, nullptr, nullptr), EKR_OK);

    // The cooler controls are listed on a cooled camera.
    cam->GetNumOfControls();
    std::vector<int> listed(cam->iCtrlList, cam->iCtrlList + cam->iCtrlCount);
    for (int t : {EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_ANTI_DEW_HEATER})
        EXPECT_NE(std::find(listed.begin(), listed.end(), t), listed.end()) << t;
}

TEST_F(CoolDrive, TemperatureReadFreshWithoutTheThread)
{
    ASSERT_TRUE(Open());
    simCam->SetTemperature(-12.5);
    EXPECT_EQ(Control(EKR_TEMPERATURE), -125);
    EXPECT_EQ(simCam->Requests(sim::kReqReadTemp).size(), 1u);
}

} // namespace
