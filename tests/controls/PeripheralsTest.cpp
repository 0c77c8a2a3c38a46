// Board peripherals against the simulated camera: thermometers of each kind,
// fan, LED and hub registers with their board gate, the high-speed board rule,
// mono bin, the measured exposure, the serial number and the guide port.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SimFixture.h"

namespace {

// The simulated camera's temperature holds where a test sets it: with the
// profile's time constant it would drift toward the ambient while a busy
// machine serves the read, by more than a count of the finer chips.
class Peripherals : public CtrlCameraTest {
protected:
    // Hides the fixture's Open so that every test here gets the slow thermal model. The caller's
    // tweak runs after the time constant is set and can still override it; an empty function is
    // skipped, since calling one would throw.
    sim::Camera* Open(const std::function<void(sim::CameraProfile&)>& tweak = {})
    {
        return CtrlCameraTest::Open([&](sim::CameraProfile& p) {
            p.dThermalTauS = 1e7;
            if (tweak)
                tweak(p);
        });
    }
};

std::vector<uint8_t> LastAnswer(sim::Camera* c, uint8_t req)
{
    auto r = c->Requests(req);
    // With no matching request the result is empty, so a comparison fails normally instead of
    // calling back() on an empty vector.
    return r.empty() ? std::vector<uint8_t>() : r.back().vData;
}

struct ChipCase {
    double temp;                  // set in the simulator
    std::vector<uint8_t> bytes;   // what the chip answers
    float expected;               // what the library reads
};

TEST_F(Peripherals, TMP100Encodings)
{
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.eThermometer = sim::Thermometer::TMP100; }));
    cam->iTempSensorType = TEMP_SENSOR_TMP100;
    // The low byte comes first and the pair is a signed 16-bit number in 1/256 degree: 0x1980 is
    // 6528, or 25.5, and 0xFF00 is -256, or -1. The rows must stay in this order, because the last
    // one expects the value of the row before it.
    const ChipCase cases[] = {
        {25.5, {0x80, 0x19}, 25.5f},
        {-1.0, {0x00, 0xFF}, -1.0f},
        {-25.0, {0x00, 0xE7}, -25.0f},
        {0.0625, {0x10, 0x00}, 0.0625f},
        // A raw 0 is taken as no reading: the previous value stays.
        {0.0, {0x00, 0x00}, 0.0625f},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.temp);
        simCam->SetTemperature(c.temp);
        EXPECT_FLOAT_EQ(cam->GetSensorTemp(), c.expected);
        EXPECT_EQ(LastAnswer(simCam, sim::kReqReadTemp), c.bytes);
        EXPECT_FLOAT_EQ(cam->fTemperature, c.expected);
    }
    long v = 0;
    EKR_BOOL a;
    simCam->SetTemperature(25.5);
    EXPECT_EQ(cam->GetControlValue(EKR_TEMPERATURE, &v, &a), EKR_OK);
    EXPECT_EQ(v, 255) << "tenths of a degree";
    simCam->SetTemperature(-1.0);
    EXPECT_EQ(cam->GetControlValue(EKR_TEMPERATURE, &v, &a), EKR_OK);
    EXPECT_EQ(v, -10);
}

TEST_F(Peripherals, TMP451Encodings)
{
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.eThermometer = sim::Thermometer::TMP451; }));
    cam->iTempSensorType = TEMP_SENSOR_TMP451;
    // Here the second byte holds whole degrees and the first one sixteenths: 0x1E and 0x08 are 30
    // + 8/16, 0x63 and 0x0F are 99 + 15/16. A raw zero counts as a real reading on this chip, so
    // 0.0 replaces the 30.5 before it.
    const ChipCase cases[] = {
        {30.5, {0x08, 0x1E}, 30.5f},
        {0.0, {0x00, 0x00}, 0.0f},
        {99.9375, {0x0F, 0x63}, 99.9375f},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.temp);
        simCam->SetTemperature(c.temp);
        EXPECT_FLOAT_EQ(cam->GetSensorTemp(), c.expected);
        EXPECT_EQ(LastAnswer(simCam, sim::kReqReadTemp), c.bytes);
    }
}

// The thermistor boards: the reading is an ADC count of a divider with a
// 10 kOhm reference; 25 degrees is 10 kOhm, half the scale.
TEST_F(Peripherals, ThermistorReadings)
{
    struct Case {
        sim::Thermometer chip;
        TEMP_SENSOR_TYPE type;
        float tolerance;
    };
    // The tolerances follow the ADC resolution: one step of the 8-bit count covers sixteen steps
    // of the 12-bit count, and so a wider span of temperature.
    const Case chips[] = {
        {sim::Thermometer::ADC081, TEMP_SENSOR_ADC081, 1.0f},
        {sim::Thermometer::AD7142, TEMP_SENSOR_AD7142, 0.2f},
    };
    for (const Case& chip : chips) {
        SCOPED_TRACE(int(chip.type));
        ASSERT_TRUE(Open([&](sim::CameraProfile& p) { p.eThermometer = chip.chip; }));
        cam->iTempSensorType = chip.type;
        for (double t : {25.0, -20.0, 0.0, 40.0, 80.0}) {
            SCOPED_TRACE(t);
            simCam->SetTemperature(t);
            EXPECT_NEAR(cam->GetSensorTemp(), t, chip.tolerance);
        }
        simCam->SetTemperature(25.0);
        // The tighter bound holds at 25 degrees because half the scale is a whole count at both
        // resolutions, 128 of 256 and 2048 of 4096, so no rounding enters.
        EXPECT_NEAR(cam->GetSensorTemp(), 25.0f, 0.01f);
        // The library object is closed before its simulated camera leaves the bus, and both are
        // gone before the next pass opens a camera with another chip.
        cam.reset();
        simCam->Unplug();
    }
}

TEST(Thermistor, ConversionTable)
{
    CtrlTestCamera cam;
    EXPECT_FLOAT_EQ(cam.CalculTempuature(2048, 10), 25.0f);
    // The cast selects the 8-bit overload. The resistance is 10 * count / (scale - count), so 128
    // of 256 gives the same 10 kOhm as 2048 of 4096.
    EXPECT_FLOAT_EQ(cam.CalculTempuature((unsigned char)128, 10), 25.0f);
    EXPECT_FLOAT_EQ(cam.fLastThermTemp, 25.0f);
    // 0 kOhm (a failed read) and values beyond the table keep the last
    // valid temperature.
    EXPECT_FLOAT_EQ(cam.CalculTempuature(0, 10), 25.0f);
    // 10 * 255 / (256 - 255) is 2550 kOhm. The next line's 4095 gives 40950 kOhm, far beyond the
    // table as well.
    EXPECT_FLOAT_EQ(cam.CalculTempuature((unsigned char)255, 10), 25.0f); // 2550 kOhm
    EXPECT_FLOAT_EQ(cam.CalculTempuature(4095, 10), 25.0f);
    // Between two rows the temperature is interpolated: 12-bit reading of
    // 32.7421 kOhm is 0 degrees, of 5.315 kOhm 40 degrees.
    int adc0 = int(4096 * 32.7421 / 42.7421 + 0.5);
    // The divider is solved for the count: 4096 * 32.7421 / 42.7421 is about 3137.7 and rounds to
    // 3138. The rounding moves the resistance slightly, hence the tolerance of 0.05 degrees.
    EXPECT_NEAR(cam.CalculTempuature(adc0, 10), 0.0f, 0.05f);
    int adc40 = int(4096 * 5.315 / 15.315 + 0.5);
    EXPECT_NEAR(cam.CalculTempuature(adc40, 10), 40.0f, 0.05f);
    EXPECT_EQ(cam.iThermMinTemp, -50);
    EXPECT_EQ(cam.iThermMaxTemp, 113);
    // The correction table's ends.
    EXPECT_FLOAT_EQ(cam.RemedyTemp(20.0f), 20.0f - 3.84f);
    EXPECT_FLOAT_EQ(cam.RemedyTemp(-20.0f), -20.0f - 8.35f);
    // 16.94 is lowered by 3.84, the same amount as 20.0 above, so that correction stays constant
    // past the table's upper end. At 11.63 the correction is much larger, 11.83 degrees.
    EXPECT_FLOAT_EQ(cam.RemedyTemp(16.94f), 13.1f);
    EXPECT_FLOAT_EQ(cam.RemedyTemp(11.63f), -0.2f);
}

TEST_F(Peripherals, FailedReadsReturnTheCachedValue)
{
    struct Case {
        sim::Thermometer chip;
        TEMP_SENSOR_TYPE type;
        uint8_t req;
    };
    const Case cases[] = {
        {sim::Thermometer::TMP100, TEMP_SENSOR_TMP100, sim::kReqReadTemp},
        {sim::Thermometer::TMP451, TEMP_SENSOR_TMP451, sim::kReqReadTemp},
        {sim::Thermometer::ADC081, TEMP_SENSOR_ADC081, sim::kReqReadAdcTemp},
        {sim::Thermometer::AD7142, TEMP_SENSOR_AD7142, sim::kReqReadAdcTemp},
    };
    // No answer at all, or an answer of one byte of the two (that byte alone
    // would read as a temperature of its own).
    const sim::RequestFault faults[] = {sim::RequestFault::Stall, sim::RequestFault::Short};
    for (const Case& c : cases) {
        for (sim::RequestFault fault : faults) {
            SCOPED_TRACE(::testing::Message() << "sensor " << int(c.type) << ", fault " << int(fault));
            ASSERT_TRUE(Open([&](sim::CameraProfile& p) { p.eThermometer = c.chip; }));
            cam->iTempSensorType = c.type;
            simCam->SetTemperature(25.0);
            // A good reading first fills the cache. The temperature then moves to -10.5, so a
            // reading that slipped through the fault would differ clearly from the cached one.
            float good = cam->GetSensorTemp();
            EXPECT_NEAR(good, 25.0f, 0.1f);
            simCam->SetTemperature(-10.5);
            // The fault applies to every further request, not just one, because both GetSensorTemp
            // and the control below read the thermometer. The final 1 is the byte count of a short
            // answer.
            simCam->FailRequest(c.req, fault, -1, 1);
            EXPECT_FLOAT_EQ(cam->GetSensorTemp(), good);
            long v;
            EKR_BOOL a;
            // The control reports success even though the read failed; the caller gets the cached
            // temperature in tenths of a degree and no sign of its age.
            EXPECT_EQ(cam->GetControlValue(EKR_TEMPERATURE, &v, &a), EKR_OK);
            EXPECT_EQ(v, long(good * 10.0f));
            cam.reset();
            simCam->Unplug();
        }
    }
}

TEST_F(Peripherals, SensorsOwnThermometer)
{
    ASSERT_TRUE(Open());
    cam->iTempSensorType = TEMP_SENSOR_INSIDE;
    cam->fInside = 31.25f;
    simCam->ClearLog();
    EXPECT_FLOAT_EQ(cam->GetSensorTemp(), 31.25f);
    EXPECT_FLOAT_EQ(cam->fTemperature, 31.25f);
    // With the sensor's own thermometer selected, the value comes from GetSensorTempInside and no
    // temperature request goes out.
    EXPECT_TRUE(simCam->Requests(sim::kReqReadTemp).empty());
}

struct BoardCase {
    const char* name;
    uint8_t fanAdjust, board;
    bool always;
    bool offered;
};

TEST_F(Peripherals, BoardControlsFollowTheBoard)
{
    // Two conditions decide. The camera must report fan adjustment, and the board must be 5 or 6
    // unless the model sets bFanAdjustAlways. The last row shows that this flag overrides the
    // board rule but not a missing fan adjustment.
    const BoardCase cases[] = {
        {"board 5", 1, 5, false, true},
        {"board 6", 1, 6, false, true},
        {"board 4", 1, 4, false, false},
        {"board 4 on a model that always has them", 1, 4, true, true},
        {"no fan adjustment", 0, 5, true, false},
    };
    for (const BoardCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open([&](sim::CameraProfile& p) {
            p.ucFanAdjust = c.fanAdjust;
            p.ucBoardType = c.board;
        }));
        cam->bFanAdjustAlways = c.always;
        EXPECT_EQ(cam->FanAdjustCheck(), c.offered);
        int n = cam->GetNumOfControls();
        // The three controls close the list in this fixed order; the size test keeps the index
        // from going negative.
        bool listed = n >= 3 && cam->iCtrlList[n - 3] == EKR_FAN_SPEED_ADJUST &&
                      cam->iCtrlList[n - 2] == EKR_POWER_LED_BRIGHT && cam->iCtrlList[n - 1] == EKR_USB_HUB_RESET;
        EXPECT_EQ(listed, c.offered);

        // The registers start with nonzero values, so the 0 read back on a board without these
        // controls cannot have come from them. Bit 7 of 0x19 starts set, and switching the fan on
        // clears it while keeping the rest: 0xC1 becomes 0x41.
        simCam->SetFpga(0x19, 0xC1);
        simCam->SetFpga(0xFA, 0x11);
        simCam->SetFpga(0xFB, 0x22);
        simCam->ClearLog();
        EXPECT_EQ(cam->SetControlValue(EKR_FAN_SPEED_ADJUST, 300, false), c.offered ? EKR_OK : EKR_ERROR_FAILED);
        EXPECT_EQ(cam->SetControlValue(EKR_POWER_LED_BRIGHT, 128, false), c.offered ? EKR_OK : EKR_ERROR_FAILED);
        if (c.offered) {
            EXPECT_EQ(simCam->Fpga(0xFA), 255) << "clamped to the control's range";
            EXPECT_EQ(simCam->Fpga(0x19), 0x41) << "fan switched on";
            EXPECT_EQ(simCam->Fpga(0xFB), 128);
        } else {
            EXPECT_TRUE(FpgaWrites().empty());
        }
        long v = -1;
        EKR_BOOL a;
        EXPECT_EQ(cam->GetControlValue(EKR_FAN_SPEED_ADJUST, &v, &a), EKR_OK);
        EXPECT_EQ(v, c.offered ? 255 : 0);
        EXPECT_EQ(cam->GetControlValue(EKR_POWER_LED_BRIGHT, &v, &a), EKR_OK);
        EXPECT_EQ(v, c.offered ? 128 : 0);
        cam.reset();
        simCam->Unplug();
    }
}

TEST_F(Peripherals, UsbHubResetAndState)
{
    ASSERT_TRUE(Open());
    // Bit 2 of register 0xFC is the state that the control reports: 0x07 reads as 1, and 0x03
    // after the reset reads as 0.
    simCam->SetFpga(0xFC, 0x07);
    long v = 0;
    EKR_BOOL a;
    EXPECT_EQ(cam->GetControlValue(EKR_USB_HUB_RESET, &v, &a), EKR_OK);
    EXPECT_EQ(v, 1);
    simCam->ClearLog();
    EXPECT_EQ(cam->SetControlValue(EKR_USB_HUB_RESET, 0, false), EKR_OK) << "any value resets the hub";
    auto w = FpgaWrites();
    ASSERT_EQ(w.size(), 2u);
    // Register 0xFD must be written before 0xFC. The second write clears only bit 2 and keeps the
    // two low bits that were set before.
    EXPECT_EQ(w[0].usReg, 0xFD);
    EXPECT_EQ(w[0].usValue, 2);
    EXPECT_EQ(w[1].usReg, 0xFC);
    EXPECT_EQ(w[1].usValue, 0x03);
    EXPECT_EQ(cam->GetControlValue(EKR_USB_HUB_RESET, &v, &a), EKR_OK);
    EXPECT_EQ(v, 0);
    simCam->FailRequest(sim::kReqWriteFpga, sim::RequestFault::Stall);
    EXPECT_EQ(cam->SetControlValue(EKR_USB_HUB_RESET, 1, false), EKR_ERROR_FAILED);
}

// The high-speed control of boards that offer it only on board type 6.
TEST_F(Peripherals, HighSpeedOfferedByBoardType)
{
    for (uint8_t board : {5, 6}) {
        SCOPED_TRACE(int(board));
        ASSERT_TRUE(Open([&](sim::CameraProfile& p) { p.ucBoardType = board; }));
        auto has = [&]() {
            // GetNumOfControls has to run first on each call, since it applies the board rule and
            // fills the list that the loop searches.
            int n = cam->GetNumOfControls();
            for (int i = 0; i < n; i++)
                if (cam->iCtrlList[i] == EKR_HIGH_SPEED_MODE)
                    return true;
            return false;
        };
        EXPECT_FALSE(has()) << "a model without the rule never offers it";
        cam->bHighSpeedByBoard = true;
        EXPECT_EQ(has(), board == 6);
        EXPECT_EQ(cam->bCtrlHighSpeed, board == 6);
        if (board == 6) {
            // The board register now names a type that would not qualify. The control stays listed
            // because bCtrlHighSpeed was already set and is not taken back.
            simCam->SetFpga(0x1C, 5);
            EXPECT_TRUE(has()) << "once offered, for the life of the object";
        }
        cam.reset();
        simCam->Unplug();
    }
}

TEST_F(Peripherals, MonoBinOnTheMember)
{
    ASSERT_TRUE(Open());
    cam->bIsColor = true;
    EXPECT_EQ(cam->SetControlValue(EKR_MONO_BIN, 1, false), EKR_OK);
    long v = 0;
    EKR_BOOL a;
    EXPECT_EQ(cam->GetControlValue(EKR_MONO_BIN, &v, &a), EKR_OK);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(FpgaWrites().empty()) << "no FPGA binning without bFPGABin";
    // With FPGA binning the register's bin type bit is the truth.
    cam->bFPGABin = true;
    // Bit 7 set means that mono bin is off. The member still says on from the control call above,
    // so the false result proves that the register wins.
    simCam->SetFpga(0x27, 0x80);
    EXPECT_FALSE(cam->GetMonoBin());
    cam->SetMonoBin(true);
    EXPECT_EQ(simCam->Fpga(0x27) & 0x80, 0);
    EXPECT_TRUE(cam->GetMonoBin());
}

TEST_F(Peripherals, RealExposureTime)
{
    ASSERT_TRUE(Open());
    cam->lExposure = 500000;
    EXPECT_EQ(cam->GetRealExpTime(1000), 500);
    EXPECT_TRUE(simCam->Requests(sim::kReqReadFpga).empty()) << "short exposures do not ask the FPGA";
    EXPECT_EQ(cam->GetRealExpTime(-1), -1);

    cam->lExposure = 3000000;
    // The counter spans five registers, low byte first, from 0x05 in 0xD0 to 0x01 in 0xD4. It
    // needs more than 32 bits: without the top byte the count would be 33752069 and the result 33
    // instead of 4328.
    const uint64_t ticks = 0x0102030405ULL; // 4328719365 ticks
    for (int i = 0; i < 5; i++)
        simCam->SetFpga(uint8_t(0xD0 + i), uint8_t(ticks >> (8 * i)));
    EXPECT_EQ(cam->GetRealExpTime(1000000), int(ticks / 1000000));
    // An argument of 0 gives -1 instead of a division by zero.
    EXPECT_EQ(cam->GetRealExpTime(0), -1);
    simCam->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall);
    EXPECT_EQ(cam->GetRealExpTime(1000000), -1) << "an unreadable counter is no measurement";
}

TEST_F(Peripherals, SerialNumber)
{
    ASSERT_TRUE(Open());
    _EKR_ID id;
    memset(&id, 0x5A, sizeof(id));
    ASSERT_TRUE(cam->GetSerialNumber(&id));
    const unsigned char expect[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(memcmp(id.abID, expect, 8), 0);
    cam.reset();
    simCam->Unplug();

    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.aSerial = {}; }));
    // The marker is set again because the first part filled id; it shows that a refused serial
    // number leaves the caller's buffer alone.
    memset(&id, 0x5A, sizeof(id));
    EXPECT_FALSE(cam->GetSerialNumber(&id)) << "all zeros is no serial number";
    EXPECT_EQ(id.abID[0], 0x5A);
    simCam->FailRequest(sim::kReqGetSerial, sim::RequestFault::Stall);
    EXPECT_FALSE(cam->GetSerialNumber(&id));
    cam.reset();
    simCam->Unplug();

    // Seven bytes of the eight are no serial number either.
    ASSERT_TRUE(Open());
    memset(&id, 0x5A, sizeof(id));
    simCam->FailRequest(sim::kReqGetSerial, sim::RequestFault::Short, 1, 7);
    EXPECT_FALSE(cam->GetSerialNumber(&id));
    EXPECT_EQ(id.abID[0], 0x5A);
    // The short answer was set for a single request, so the next call on the same open camera
    // succeeds.
    EXPECT_TRUE(cam->GetSerialNumber(&id));
}

TEST_F(Peripherals, GuideRequestEncodings)
{
    ASSERT_TRUE(Open());
    const int dirs[] = {0, 1, 2, 3, 7, -1};
    // Directions outside 0 to 3 are sent as 0, by the off request as well as the on request, so a
    // pulse started with a bad value is ended on the same line.
    const uint16_t sent[] = {0, 1, 2, 3, 0, 0};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(dirs[i]);
        simCam->ClearLog();
        EXPECT_TRUE(cam->PulseGuideOn(GuideD(dirs[i])));
        EXPECT_TRUE(cam->PulseGuideOff(GuideD(dirs[i])));
        auto log = simCam->Requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].bRequest, sim::kReqGuideOn);
        // 0x40 is a vendor request to the device in the outgoing direction; with wLength 0 it has
        // no data stage, and the direction travels in wValue alone.
        EXPECT_EQ(log[0].bmRequestType, 0x40);
        EXPECT_EQ(log[0].wValue, sent[i]);
        EXPECT_EQ(log[0].wIndex, 0);
        EXPECT_EQ(log[0].wLength, 0);
        EXPECT_EQ(log[1].bRequest, sim::kReqGuideOff);
        EXPECT_EQ(log[1].wValue, sent[i]);
    }
    simCam->ClearLog();
    EXPECT_TRUE(cam->pulseGuide(EKR_GUIDE_X_MINUS, 20));
    auto log = simCam->Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].bRequest, sim::kReqGuideOn);
    EXPECT_EQ(log[1].bRequest, sim::kReqGuideOff);
    // pulseGuide sends the on request, waits for the duration in milliseconds, then sends the off
    // request. Only the lower bound is checked, since a busy machine can stretch the wait.
    EXPECT_GE(log[1].tTime - log[0].tTime, std::chrono::milliseconds(20));
    // The guide port has no answer: a failed request still counts as sent.
    simCam->FailRequest(sim::kReqGuideOn, sim::RequestFault::Stall);
    EXPECT_TRUE(cam->PulseGuideOn(EKR_GUIDE_Y_PLUS));
}

} // namespace
