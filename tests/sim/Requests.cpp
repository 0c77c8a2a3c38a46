/*
 * Vendor requests of the simulated cameras through plain libusb: versions and
 * identity, register files, FPGA registers, the request log, faults.
 */
#include "SimTestUtil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace simtest;

class Requests : public OneCameraTest {
};

TEST_F(Requests, IdentityRequestsAnswerFromTheProfile)
{
    profile.ucFirmwareVersion = 0x05;
    profile.aSerial = {{1, 2, 3, 4, 5, 6, 7, 8}};
    profile.ucGpifStatus = 0x5C;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    uint8_t b[8] = {};
    ASSERT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2));
    EXPECT_EQ('V', b[0]);
    EXPECT_EQ(0x05, b[1]);
    ASSERT_EQ(8, VendorIn(h, sim::kReqGetSerial, 0, 0, b, 8));
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}), std::vector<uint8_t>(b, b + 8));
    ASSERT_EQ(1, VendorIn(h, sim::kReqGetGpifStatus, 0, 0, b, 1));
    EXPECT_EQ(0x5C, b[0]);
    // A request the camera does not know stalls.
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, 0x99, 0, 0, b, 1));
    // A read request sent as a write stalls too.
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorOut(h, sim::kReqGetFwVersion, 0, 0));
}

TEST_F(Requests, RegisterFilesReturnWhatWasWritten)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg8, 0x3001, 0x01));
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg8, 0x306C, 0x53));
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg16, 0x1234, 0xBEEF));
    uint8_t b[2] = {};
    ASSERT_EQ(1, VendorIn(h, sim::kReqReadReg8, 0x306C, 0, b, 1));
    EXPECT_EQ(0x53, b[0]);
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadReg16, 0x1234, 0, b, 2));
    EXPECT_EQ(0xBE, b[0]); // big-endian
    EXPECT_EQ(0xEF, b[1]);
    EXPECT_EQ(0x53, cam->SensorReg(0x306C));
    EXPECT_EQ(0xBEEF, cam->CameraReg(0x1234));

    // The ordered write log, with time stamps that do not go back.
    auto w = cam->RegisterWrites(sim::kReqWriteReg8);
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ(0x3001, w[0].usReg);
    EXPECT_EQ(0x01, w[0].usValue);
    EXPECT_EQ(0x306C, w[1].usReg);
    EXPECT_LE(w[0].tTime, w[1].tTime);
}

TEST_F(Requests, FpgaRegistersTakeWritesAndKeepReadOnlyOnes)
{
    profile.ucBoardType = 2;
    profile.usFpgaModel = 0x41;
    profile.ucFpgaVersion0 = 0x12;
    profile.ucFpgaVersion1 = 0x34;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    // Width as a multi-byte value between hold 1 and hold 0.
    EXPECT_EQ(0, WriteFpga(h, 0x01, 1));
    EXPECT_EQ(0, WriteFpga(h, 0x04, 0x00));
    EXPECT_EQ(0, WriteFpga(h, 0x05, 0x0F));
    EXPECT_EQ(0, WriteFpga(h, 0x01, 0));
    EXPECT_EQ(0x0F00u, cam->FpgaValue(sim::kFpgaWidth, 2));
    // Takes effect without the hold too: the hold register latches nothing.
    EXPECT_EQ(0, WriteFpga(h, 0x08, 0x70));
    EXPECT_EQ(0x70, ReadFpga(h, 0x08));
    EXPECT_EQ(0, WriteFpga(h, 0x01, 0x11)); // an output-format value on older boards
    EXPECT_EQ(0x11, ReadFpga(h, 0x01));
    EXPECT_EQ(0, WriteFpga(h, 0x09, 0x08));
    EXPECT_EQ(0x0870u, cam->FpgaValue(sim::kFpgaHeight, 2));

    // Board type and version (board type 2 layout), not writable.
    EXPECT_EQ(2, ReadFpga(h, 0x1C));
    EXPECT_EQ(0x41, ReadFpga(h, 0x1D));
    EXPECT_EQ(0x12, ReadFpga(h, 0x1E));
    EXPECT_EQ(0x34, ReadFpga(h, 0x1F));
    EXPECT_EQ(0, WriteFpga(h, 0x1C, 99));
    EXPECT_EQ(2, ReadFpga(h, 0x1C));
    // Status: DDR ready, nothing held yet; writes do not change it.
    EXPECT_EQ(0x01, ReadFpga(h, 0x23));
    EXPECT_EQ(0, WriteFpga(h, 0x23, 0xFF));
    EXPECT_EQ(0x01, ReadFpga(h, 0x23));
    // Register numbers beyond the 8-bit space stall.
    uint8_t b;
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, sim::kReqReadFpga, 0x100, 0, &b, 1));
}

TEST_F(Requests, NewBoardsKeepTheModelInTwoRegisters)
{
    profile.ucBoardType = 5;
    profile.usFpgaModel = 0x0807;
    profile.ucFpgaVersion0 = 0x21;
    profile.ucFpgaVersion1 = 0x43;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    EXPECT_EQ(5, ReadFpga(h, 0x1C));
    EXPECT_EQ(0x07, ReadFpga(h, 0x1D));
    EXPECT_EQ(0x08, ReadFpga(h, 0x1E));
    EXPECT_EQ(0x21, ReadFpga(h, 0x20));
    EXPECT_EQ(0x43, ReadFpga(h, 0x21));
    EXPECT_EQ(1, ReadFpga(h, 0xFE)); // fan adjustable
}

TEST_F(Requests, GuideRequestsAreLoggedWithTimes)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqGuideOn, 2, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(0, VendorOut(h, sim::kReqGuideOff, 2, 0));
    auto on = cam->Requests(sim::kReqGuideOn);
    auto off = cam->Requests(sim::kReqGuideOff);
    ASSERT_EQ(1u, on.size());
    ASSERT_EQ(1u, off.size());
    EXPECT_EQ(2, on[0].wValue);
    EXPECT_EQ(0x40, on[0].bmRequestType);
    EXPECT_GE(off[0].tTime - on[0].tTime, std::chrono::milliseconds(30));
    cam->ClearLog();
    EXPECT_TRUE(cam->Requests().empty());
}

// A camera that serves a program for hours (ekr_simrun's) keeps no request
// log: opens, streams and closes leave its log empty however often they come.
TEST_F(Requests, ACameraWithoutItsRequestLogKeepsNoRequests)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqGuideOn, 1, 0));
    ASSERT_EQ(1u, cam->Requests().size());
    cam->SetRequestLog(false);
    EXPECT_TRUE(cam->Requests().empty()) << "switching the log off empties it";
    Close(h);
    std::vector<uint8_t> frame;
    for (int i = 0; i < 30; i++) {
        h = Open(*cam);
        ASSERT_TRUE(h);
        ASSERT_NO_FATAL_FAILURE(StartStream(h, 64, 32, false));
        ASSERT_EQ(64u * 32u, ReadFrame(h, frame, 64 * 32));
        ASSERT_EQ(0, VendorOut(h, sim::kReqStopStream, 0, 0));
        Close(h);
    }
    EXPECT_EQ(30u, cam->FramesSent());
    EXPECT_TRUE(cam->Requests().empty());

    // Switched on again, it logs from then on.
    cam->SetRequestLog(true);
    h = Open(*cam);
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqGuideOff, 1, 0));
    ASSERT_EQ(1u, cam->Requests().size());
    EXPECT_EQ(sim::kReqGuideOff, cam->Requests()[0].bRequest);
}

TEST_F(Requests, InjectedFaultsFailTheRequestTheWayLibusbReportsThem)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    uint8_t b[2] = {};
    cam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall, 1);
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2));
    EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2)); // only once

    cam->FailRequest(sim::kReqReadTemp, sim::RequestFault::Short, 2, 1);
    EXPECT_EQ(1, VendorIn(h, sim::kReqReadTemp, 0, 0, b, 2));
    EXPECT_EQ(1, VendorIn(h, sim::kReqReadTemp, 0, 0, b, 2));
    EXPECT_EQ(2, VendorIn(h, sim::kReqReadTemp, 0, 0, b, 2));

    cam->FailRequest(sim::kReqWriteFpga, sim::RequestFault::Timeout);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT, VendorOut(h, sim::kReqWriteFpga, 0x04, 7, nullptr, 0, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_NE(7, cam->Fpga(0x04)); // a request without answer did nothing
    // Other requests still pass while one hangs.
    EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2));
    cam->ClearRequestFaults();
    EXPECT_EQ(0, VendorOut(h, sim::kReqWriteFpga, 0x04, 7));
    EXPECT_EQ(7, cam->Fpga(0x04));

    auto log = cam->Requests(sim::kReqGetFwVersion);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(-EPIPE, log[0].iResult);
    EXPECT_EQ(2, log[1].iResult);
    EXPECT_EQ(std::vector<uint8_t>({'V', 0x30}), log[1].vData);
}

// A held request stays unanswered past the host's time-out, which cannot
// cancel it, until the camera lets it go: it is then answered as served when
// it came, and the handle's other requests pass meanwhile. A held reset does
// not return, nor take effect, until it is let go. The log of held requests
// says when each came and was let go; an unplug ends what is held.
TEST_F(Requests, HeldRequestsAndResetsWaitUntilLetGo)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    cam->HoldRequests(sim::kReqWriteFpga);
    auto write =
        std::async(std::launch::async, [&] { return VendorOut(h, sim::kReqWriteFpga, 0x04, 7, nullptr, 0, 100); });
    auto held = [&](size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); // only ends a hang
        while (cam->Held().size() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cam->Held().size() >= n;
    };
    ASSERT_TRUE(held(1)) << "the write is held";
    EXPECT_EQ(sim::kReqWriteFpga, cam->Held()[0].iRequest);
    uint8_t b[2] = {};
    EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2)) << "another request passes";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // five of its time-outs
    EXPECT_EQ(std::future_status::timeout, write.wait_for(std::chrono::milliseconds(0))) << "its time-out ends it";
    EXPECT_EQ(sim::TimePoint{}, cam->Held()[0].tLetGo);
    cam->LetHeldGo();
    ASSERT_EQ(std::future_status::ready, write.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(0, write.get());
    EXPECT_EQ(7, cam->Fpga(0x04));
    EXPECT_GT(cam->Held()[0].tLetGo, cam->Held()[0].tHeld);
    EXPECT_EQ(0, VendorOut(h, sim::kReqWriteFpga, 0x04, 8)) << "held no more";

    cam->HoldNextReset();
    auto reset = std::async(std::launch::async, [&] { return libusb_reset_device(h); });
    ASSERT_TRUE(held(2)) << "the reset is held";
    EXPECT_EQ(sim::kHeldReset, cam->Held()[1].iRequest);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(std::future_status::timeout, reset.wait_for(std::chrono::milliseconds(0))) << "the reset returned";
    EXPECT_EQ(0, cam->Resets());
    cam->LetHeldGo();
    ASSERT_EQ(std::future_status::ready, reset.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(0, reset.get());
    EXPECT_EQ(1, cam->Resets());
    EXPECT_EQ(0, libusb_reset_device(h)) << "the next reset is not held";
    EXPECT_EQ(2, cam->Resets());

    // An unplug ends a held request with no device.
    cam->HoldRequests(sim::kReqWriteFpga);
    auto lost =
        std::async(std::launch::async, [&] { return VendorOut(h, sim::kReqWriteFpga, 0x04, 9, nullptr, 0, 100); });
    ASSERT_TRUE(held(3));
    cam->Unplug();
    ASSERT_EQ(std::future_status::ready, lost.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, lost.get());
    EXPECT_NE(sim::TimePoint{}, cam->Held()[2].tLetGo);
}

// Encoded thermometer readings decode to the model's temperature.
TEST_F(Requests, ThermometersAnswerInTheirEncodings)
{
    struct Case {
        sim::Thermometer eType;
        uint8_t ucReq;
        double dTemp;
        double dTol;
    } cases[] = {
        {sim::Thermometer::TMP100, sim::kReqReadTemp, 25.5, 0.07},
        {sim::Thermometer::TMP100, sim::kReqReadTemp, -1.0, 0.07},
        {sim::Thermometer::TMP451, sim::kReqReadTemp, 30.5, 0.07},
        {sim::Thermometer::ADC081, sim::kReqReadAdcTemp, 25.0, 0.6},
        {sim::Thermometer::ADC081, sim::kReqReadAdcTemp, -10.0, 0.6},
        {sim::Thermometer::AD7142, sim::kReqReadAdcTemp, 25.0, 0.1},
        {sim::Thermometer::AD7142, sim::kReqReadAdcTemp, 0.0, 0.1},
    };
    auto decode = [](sim::Thermometer t, const uint8_t* b) -> double {
        switch (t) {
        case sim::Thermometer::TMP100: {
            int raw = (b[0] >> 4) + (b[1] << 4);
            return raw > 0x7FF ? -(4096 - raw) * 0.0625 : raw * 0.0625;
        }
        case sim::Thermometer::TMP451: return b[1] + b[0] * 0.0625;
        default: {
            int adc = (b[0] >> 4) | (b[1] << 4);
            double r = t == sim::Thermometer::ADC081 ? (adc & 0xFF) * 10.0 / (256 - (adc & 0xFF))
                                                     : adc * 10.0 / (4096 - adc);
            // Beta curve of the thermistor around 25 degrees, good for a check.
            return 1.0 / (1.0 / 298.15 + std::log(r / 10.0) / 3950.0) - 273.15;
        }
        }
    };
    uint8_t port = 1;
    for (const Case& k : cases) {
        // The model rests at the case's temperature (its ambient, no cooler):
        // the reading does not depend on when the request is served.
        profile.eThermometer = k.eType;
        profile.dAmbientC = k.dTemp;
        cam = bus->Plug(profile, {port++});
        ASSERT_TRUE(cam);
        libusb_device_handle* h = Open(*cam);
        ASSERT_TRUE(h);
        cam->SetTemperature(k.dTemp);
        uint8_t b[2] = {};
        ASSERT_EQ(2, VendorIn(h, k.ucReq, 0, 0, b, 2));
        double tol = k.eType == sim::Thermometer::ADC081 || k.eType == sim::Thermometer::AD7142 ? k.dTol + 1.0 : k.dTol;
        EXPECT_NEAR(decode(k.eType, b), k.dTemp, tol) << static_cast<int>(k.eType) << " at " << k.dTemp;
        EXPECT_DOUBLE_EQ(cam->Temperature(), k.dTemp) << "the model rests at its ambient";
        // The other thermometer request stalls.
        uint8_t other = k.ucReq == sim::kReqReadTemp ? sim::kReqReadAdcTemp : sim::kReqReadTemp;
        EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, other, 0, 0, b, 2));
    }
}

TEST_F(Requests, TmpChipBytesMatchTheDocumentedExamples)
{
    profile.dThermalTauS = 1e7; // the temperature holds where it is set, however slow the request
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    uint8_t b[2];
    cam->SetTemperature(25.5);
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadTemp, 0, 0, b, 2));
    EXPECT_EQ(0x80, b[0]);
    EXPECT_EQ(0x19, b[1]);
    cam->SetTemperature(-1.0);
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadTemp, 0, 0, b, 2));
    EXPECT_EQ(0x00, b[0]);
    EXPECT_EQ(0xFF, b[1]);
}

TEST_F(Requests, CoolerPowerPullsTheTemperatureDownSlowly)
{
    profile.eCooler = sim::CoolerDrive::Dac;
    profile.dAmbientC = 20;
    profile.dCoolingDeltaC = 30;
    profile.dThermalTauS = 0.05;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    EXPECT_NEAR(20.0, cam->Temperature(), 0.01);
    ASSERT_EQ(0, VendorOut(h, sim::kReqSetCoolerDac, 20, 0)); // full current
    EXPECT_NEAR(1.0, cam->CoolerPower(), 1e-9);
    double early = cam->Temperature();
    EXPECT_GT(early, -9.0); // not at once
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(-10.0, cam->Temperature(), 0.1);
    // Fan off: half the cooling.
    ASSERT_EQ(0, WriteFpga(h, sim::kFpgaPower, 0x80));
    EXPECT_FALSE(cam->FanOn());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(5.0, cam->Temperature(), 0.1);
    ASSERT_EQ(0, VendorOut(h, sim::kReqSetCoolerDac, 255, 0));
    EXPECT_EQ(0.0, cam->CoolerPower());

    // The FPGA cooler register drives cameras built that way.
    profile.eCooler = sim::CoolerDrive::Fpga;
    sim::Camera* c2 = bus->Plug(profile);
    ASSERT_TRUE(c2);
    libusb_device_handle* h2 = Open(*c2);
    ASSERT_TRUE(h2);
    ASSERT_EQ(0, WriteFpga(h2, sim::kFpgaCoolerPower, 216));
    EXPECT_NEAR(1.0, c2->CoolerPower(), 1e-9);
    ASSERT_EQ(0, WriteFpga(h2, sim::kFpgaCoolerPower, 14));
    EXPECT_NEAR(0.0, c2->CoolerPower(), 1e-9);
    ASSERT_EQ(0, WriteFpga(h2, sim::kFpgaPower, 0x40));
    EXPECT_TRUE(c2->HeaterOn());
}

TEST_F(Requests, HumidityAndAdcReadings)
{
    profile.dHumidityPct = 37;
    profile.dAds1014Volts = 3.3;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    uint8_t b[2];
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadHumidity, 0xF5, 0, b, 2));
    int raw = b[0] + 256 * b[1];
    EXPECT_EQ(37, ((raw * 125) >> 16) - 6);
    cam->SetHumidity(80);
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadHumidity, 0xF5, 0, b, 2));
    raw = b[0] + 256 * b[1];
    EXPECT_EQ(80, ((raw * 125) >> 16) - 6);
    ASSERT_EQ(2, VendorIn(h, sim::kReqReadAds1014, 0, 0, b, 2));
    int c = ((b[1] << 8) | b[0]) >> 4;
    EXPECT_NEAR(3.3, c * 6.148 * 2 / 4096, 0.005);
}

TEST_F(Requests, ControllerSwitchesAreRemembered)
{
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    EXPECT_TRUE(cam->GpifOn());
    EXPECT_EQ(0, VendorOut(h, sim::kReqGpif32Bit, 0, 0));
    EXPECT_FALSE(cam->GpifOn());
    EXPECT_EQ(0, VendorOut(h, sim::kReqSensorClkStart, 0, 0));
    EXPECT_TRUE(cam->SensorClockOn());
    EXPECT_EQ(0, VendorOut(h, sim::kReqOutput16Bit, 0, 0));
    EXPECT_TRUE(cam->Output16());
    EXPECT_EQ(0, VendorOut(h, sim::kReqSetXferCount, 0x0001, 0x0002));
    EXPECT_EQ(0x00010002u, cam->TransferCount());
    EXPECT_EQ(0, VendorOut(h, sim::kReqStartStream, 0, 0));
    EXPECT_TRUE(cam->StreamStarted());
    EXPECT_EQ(0, VendorOut(h, sim::kReqStopStream, 0, 0));
    EXPECT_FALSE(cam->StreamStarted());
    EXPECT_EQ(0, libusb_reset_device(h));
    EXPECT_EQ(0, libusb_clear_halt(h, 0x81));
    EXPECT_EQ(1, cam->Resets());
    EXPECT_EQ(1, cam->ClearHalts());
}

// A USB 2.0 (FX2) camera's firmware answers the requests of its own
// protocol and refuses the USB 3 cameras' (FPGA, flash, GPIF, thermometer,
// host port, transfer count) as requests it does not know.
TEST_F(Requests, Fx2CameraRefusesTheRequestsOfOtherControllers)
{
    profile.eController = sim::Controller::FX2;
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    uint8_t b[8] = {};
    EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, b, 2));
    EXPECT_EQ(0, VendorOut(h, sim::kReqWriteReg16, 0x3012, 0x0100));
    EXPECT_EQ(2, VendorIn(h, sim::kReqReadReg16, 0x3012, 0, b, 2));
    EXPECT_EQ(0, VendorOut(h, sim::kReqSensorClk48, 0, 0));
    EXPECT_EQ(0, VendorOut(h, sim::kReqStartStream, 0, 0));
    for (uint8_t code : {sim::kReqGpif32Bit, sim::kReqWriteFpga, sim::kReqSetXferCount, sim::kReqSpiFlashWrite,
                         sim::kReqSetCoolerDac}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorOut(h, code, 0, 0));
    }
    for (uint8_t code : {sim::kReqSpiFlashRead, sim::kReqReadFpga, sim::kReqReadTemp, sim::kReqGetUsb3Host,
                         sim::kReqGetGpifStatus, sim::kReqReadReg8}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, code, 0, 0, b, 1));
    }
    EXPECT_TRUE(cam->GpifOn()) << "the refused request changed nothing";
}

class Flash : public Requests {
protected:
    libusb_device_handle* h = nullptr;
    void SetUp() override
    {
        Requests::SetUp();
        if (IsSkipped())
            return;
        h = PlugAndOpen();
        ASSERT_TRUE(h);
        ASSERT_EQ(0, VendorOut(h, sim::kReqGpif32Bit, 0, 0));
    }
    // Starts the erase of a sector and polls until it reports done; returns the polls.
    int Erase(uint16_t sector)
    {
        EXPECT_EQ(0, VendorOut(h, sim::kReqSpiFlashErase, 1, sector));
        uint8_t busy = 1;
        int polls = 0;
        while (busy && polls < 100) {
            EXPECT_EQ(1, VendorIn(h, sim::kReqSpiFlashErase, 0, sector, &busy, 1));
            polls++;
        }
        return polls;
    }
};

TEST_F(Flash, EraseWriteAndReadPages)
{
    EXPECT_EQ(3, Erase(7)); // two busy answers, then done
    std::vector<uint8_t> page(256);
    for (int i = 0; i < 256; i++)
        page[i] = static_cast<uint8_t>(i);
    page[0] = 'I';
    page[1] = 'D';
    ASSERT_EQ(256, VendorOut(h, sim::kReqSpiFlashWrite, 0, 0x70000 >> 8, page.data(), 256));
    std::vector<uint8_t> back(256);
    ASSERT_EQ(256, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x70000 >> 8, back.data(), 256));
    EXPECT_EQ(page, back);
    EXPECT_EQ(page, cam->Flash(0x70000, 256));

    // Programming clears bits only: writing again without an erase ANDs.
    std::vector<uint8_t> ones(256, 0xF0);
    ASSERT_EQ(256, VendorOut(h, sim::kReqSpiFlashWrite, 0, 0x70000 >> 8, ones.data(), 256));
    ASSERT_EQ(256, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x70000 >> 8, back.data(), 256));
    EXPECT_EQ(page[0x13] & 0xF0, back[0x13]);

    // A 2048-byte block in the records area, then the erase of its sector.
    std::vector<uint8_t> block(2048, 0x5A);
    Erase(4);
    ASSERT_EQ(2048, VendorOut(h, sim::kReqSpiFlashWrite, 0, 0x40000 >> 8, block.data(), 2048));
    EXPECT_EQ(block, cam->Flash(0x40000, 2048));
    Erase(4);
    EXPECT_EQ(std::vector<uint8_t>(2048, 0xFF), cam->Flash(0x40000, 2048));
}

TEST_F(Flash, AccessNeedsTheGpifBusOffAndStaysInBounds)
{
    uint8_t b[256];
    ASSERT_EQ(0, VendorOut(h, sim::kReqGpif32Bit, 1, 0));
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x700, b, 256));
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorOut(h, sim::kReqSpiFlashErase, 1, 7));
    ASSERT_EQ(0, VendorOut(h, sim::kReqGpif32Bit, 0, 0));
    EXPECT_EQ(256, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x700, b, 256));
    // Past the end of the flash (8 sectors by default).
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x800, b, 256));
    EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorOut(h, sim::kReqSpiFlashErase, 1, 8));
}

TEST_F(Requests, FlashContentComesFromTheProfile)
{
    profile.vFlash.assign(0x70000, 0xFF);
    profile.vFlash.insert(profile.vFlash.end(), {'I', 'D', 1, 2, 3, 4, 5, 6, 7, 8});
    libusb_device_handle* h = PlugAndOpen();
    ASSERT_TRUE(h);
    ASSERT_EQ(0, VendorOut(h, sim::kReqGpif32Bit, 0, 0));
    uint8_t page[256];
    ASSERT_EQ(256, VendorIn(h, sim::kReqSpiFlashRead, 0, 0x700, page, 256));
    EXPECT_EQ('I', page[0]);
    EXPECT_EQ(8, page[9]);
    EXPECT_EQ(0xFF, page[10]);
}
