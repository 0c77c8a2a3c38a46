// Family 834 on the standby skeleton, through the public interface against
// the simulated cameras: what the main board of type 6 changes (per camera),
// the region rules, gain, offset, white balance and exposure registers, the
// sensor's binning, the long exposure's steps and the capture thread's
// synchronisation and empty-read recovery, and what each edition reports.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "StandbyFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family834_test_file {

namespace {

using namespace standbytest;

constexpr uint8_t kBoard6 = 6;
constexpr uint8_t kOtherBoard = 4;
constexpr uint16_t kStreamReg = 0x19E;

class Family834Test : public StandbyTest {
protected:
    CCameraCool* Cool() const { return dynamic_cast<CCameraCool*>(Object()); }

    size_t DacRequests() const { return pSim->Requests(sim::kReqSetCoolerDac).size(); }
};

// Board type 6 against another: line length, start-up table, cooler drive and
// the high-speed control of the Pro editions; a camera on another board keeps
// its own values after a board-6 camera of its class was opened.
TEST_F(Family834Test, MainBoardType6IsPerCamera)
{
    ASSERT_GE(OpenStandby("CCameraS834MC_Pro", kBoard6), 0);
    sim::Camera* pFast = pSim;
    CCameraCool* fast = Cool();
    ASSERT_NE(fast, nullptr);
    const int fastId = iId;
    ASSERT_GE(OpenStandby("CCameraS834MC_Pro", kOtherBoard), 0);
    CCameraCool* other = Cool();
    ASSERT_NE(other, nullptr);

    struct Case {
        int id;
        sim::Camera* sim;
        CCameraCool* cam;
        unsigned pkg, reg133;
        bool fpgaCooler, highSpeed;
    } cases[] = {{fastId, pFast, fast, 244, 0x8C, true, true}, {iId, pSim, other, 330, 0x8D, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pkg);
        iId = c.id;
        pSim = c.sim;
        SetFormat(3008, 3008, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.pkg);
        EXPECT_EQ(Sensor(0x133), c.reg133);
        EXPECT_EQ(Has(ControlNames(iId), "HighSpeedMode"), c.highSpeed);
        pSim->ClearLog();
        c.cam->SetPowerPerc(50);
        EXPECT_EQ(Writes(kReqWriteFpga, sim::kFpgaCoolerPower).empty(), !c.fpgaCooler);
        EXPECT_EQ(DacRequests() == 0, c.fpgaCooler);
        c.cam->SetPowerPerc(0);
    }
}

// High speed exists on board 6 only: there it reprograms (12-bit table, line
// 164, 0x111 = 0 after it); elsewhere the switch only stores its flag.
TEST_F(Family834Test, HighSpeedOnlyOnBoard6)
{
    ASSERT_GE(OpenStandby("CCameraS834MM_Pro", kBoard6), 0);
    SetFormat(3008, 3008, 1, EKR_IMG_RAW8);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(0x001), 0x80u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 164u);
    EXPECT_EQ(Sensor(0x111), 0u);

    // A plain edition on board 6 runs the high-speed read-out too, but does
    // not offer the control.
    ASSERT_GE(OpenStandby("CCameraS834MM", kBoard6), 0);
    EXPECT_FALSE(Has(ControlNames(iId), "HighSpeedMode"));

    ASSERT_GE(OpenStandby("CCameraS834MM_Pro", kOtherBoard), 0);
    SetFormat(3008, 3008, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    EXPECT_TRUE(Camera()->SetHighSpeedMode(true));
    EXPECT_TRUE(pSim->RegisterWrites(kReqWriteReg8).empty());
    SetFormat(1504, 1504, 2, EKR_IMG_RAW8); // a mode change: still the 14-bit table
    EXPECT_EQ(Sensor(0x001), 0x40u);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 330u);
}

// Region sizes and starts: whole units of 8 columns and 2 rows (even rows
// read by the sensor when it bins), starts in 4 columns and 2 rows.
TEST_F(Family834Test, RegionRules)
{
    ASSERT_GE(OpenStandby("CCameraS834MM_Pro"), 0);
    EXPECT_EQ(EKRSetROIFormat(iId, 3004, 3000, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_NE(EKRSetROIFormat(iId, 1504, 1503, 2, EKR_IMG_RAW8), EKR_OK);
    SetControl(EKR_HARDWARE_BIN, 0);
    EXPECT_EQ(EKRSetROIFormat(iId, 1504, 1503, 2, EKR_IMG_RAW8), EKR_OK);

    SetFormat(1000, 1000, 1, EKR_IMG_RAW8);
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {{-5, 7, 0, 6}, {3001, 3001, 2008, 2008}};
    for (const Case& c : cases) {
        ASSERT_EQ(EKRSetStartPos(iId, c.x, c.y), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
        EXPECT_EQ(Sensor16(0x0A6), static_cast<unsigned>(c.wantX >> 4));
        EXPECT_EQ(Sensor16(0x006), static_cast<unsigned>(c.wantY + 15));
    }
}

// Gain code, bands and digital steps; offset x 10 in both pairs; white balance
// through the FPGA's channel gains.
TEST_F(Family834Test, GainOffsetAndWhiteBalance)
{
    ASSERT_GE(OpenStandby("CCameraS834MC_Pro"), 0);
    struct Case {
        int gain;
        unsigned code, band2D, digital;
    } cases[] = {{0, 0, 0, 0}, {100, 0, 1, 0}, {460, 4030, 5, 0}, {470, 3979, 5, 0x10}, {600, 3992, 5, 0x30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        SetControl(EKR_GAIN, c.gain);
        EXPECT_EQ(Sensor16(0x030), c.code);
        EXPECT_EQ(Sensor(0x02D), c.band2D);
        EXPECT_EQ(Sensor(0x03E), c.digital);
    }
    EXPECT_EQ(Sensor(0x1C5), 0x2Bu);

    SetControl(EKR_OFFSET, 100);
    EXPECT_EQ((std::vector<unsigned>{Sensor(0x040), Sensor(0x041), Sensor(0x042), Sensor(0x043)}),
              (std::vector<unsigned>{0xE8, 0x03, 0xE8, 0x03}));

    ASSERT_EQ(EKRSetControlValue(iId, EKR_WB_R, 0, EKR_FALSE), EKR_OK);
    ASSERT_EQ(EKRSetControlValue(iId, EKR_WB_B, 150, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    constexpr uint8_t kFpgaGain = 0x0C; // four channel gains, 128 = unity
    EXPECT_EQ((std::vector<unsigned>{Fpga(kFpgaGain), Fpga(kFpgaGain + 1), Fpga(kFpgaGain + 2), Fpga(kFpgaGain + 3)}),
              (std::vector<unsigned>{2, 128, 128, 253}));
}

// Full frame on another board: lines of 16.5 us, a frame of 3048 lines; the
// shutter start written halved, and logged as written.
TEST_F(Family834Test, ExposureOnAnotherBoard)
{
    ASSERT_GE(OpenStandby("CCameraS834MM_Pro", kOtherBoard), 0);
    SetFormat(3008, 3008, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Camera()->iFrameTimeUs, 50292);
    struct Case {
        long us;
        unsigned vmax, written;
        const char* pszLog;
    } cases[] = {{50293, 3052, 2, "SSH1:0X2 \n"}, {32, 3048, 1521, "SSH1:0X5f1 \n"}, {50292, 3048, 2, "SSH1:0X2 \n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        const std::string log = LogOf([&] { SetControl(EKR_EXPOSURE, c.us); });
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.vmax);
        EXPECT_EQ(Sensor16(0x016), c.written);
        EXPECT_EQ(Count(log, c.pszLog), 1u) << log;
    }
}

// The window: the row mode 0x187 = 2 and the column count first, then the
// data length and the row count, without 0x05 (the start writes it, with
// 0xA5). Streaming starts with 0x19E = 1, the sensor out of standby and the
// FPGA's start, nothing stopped first.
TEST_F(Family834Test, WindowAndStreamStartOrder)
{
    ASSERT_GE(OpenStandby("CCameraS834MM"), 0);
    pSim->ClearLog();
    SetFormat(1024, 768, 1, EKR_IMG_RAW8);
    std::vector<std::string> log = WriteLog();
    const int rowMode = IndexOf(log, "S187=2");
    ASSERT_GE(rowMode, 0) << ::testing::PrintToString(log);
    EXPECT_EQ(IndexOf(log, "S18C=0", rowMode), rowMode + 1) << ::testing::PrintToString(log); // 1024
    EXPECT_EQ(IndexOf(log, "S18D=4", rowMode), rowMode + 2);
    const int dataLen = IndexOf(log, "F40=", rowMode);
    const int rows = IndexOf(log, "S8=2", rowMode); // 768 + 2 = 0x302
    EXPECT_GT(dataLen, rowMode + 2);
    EXPECT_GT(rows, dataLen);
    EXPECT_EQ(IndexOf(log, "S9=3", rows), rows + 1);
    size_t enables = 0;
    for (const std::string& w : log)
        enables += w == "S5=1" ? 1 : 0;
    EXPECT_EQ(enables, 1u) << "the start's alone: " << ::testing::PrintToString(log);

    SetControl(EKR_EXPOSURE, 2000);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // The writes from the stream's start to the FPGA's start.
    std::vector<std::string> start;
    bool streaming = false;
    for (const sim::RequestRecord& r : pSim->Requests()) {
        streaming = streaming || r.bRequest == sim::kReqStartStream;
        if (!streaming || r.IsIn() || (r.bRequest != kReqWriteFpga && r.bRequest != kReqWriteReg8))
            continue;
        if (r.bRequest == kReqWriteFpga && r.wValue != kFpgaCtrl)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "S%X=%X", r.wValue, r.wIndex);
        start.push_back(r.bRequest == kReqWriteFpga ? (r.wIndex & kFpgaStop ? "FPGA stop" : "FPGA start") : text);
        if (start.back() == "FPGA start")
            break;
    }
    EXPECT_EQ(start, (std::vector<std::string>{"S19E=1", "S0=0", "FPGA start"}));
}

// The sensor bins: hardware bin 4 reads twice the output size with the 2x2
// table and bins 2x2 in software; bin 3 the output size with the 3x3 table,
// row count + 5 and start + 11.
TEST_F(Family834Test, SensorBinning)
{
    ASSERT_GE(OpenStandby("CCameraS834MM_Pro"), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(128, 64, 4, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(0x001), 0x84u);
    EXPECT_EQ(pSim->FrameBytes(), 256u * 128);
    SetControl(EKR_EXPOSURE, 2000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {128, 64, 4, 2, EKR_IMG_RAW8, false}));

    SetFormat(192, 96, 3, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(0x001), 0x88u);
    EXPECT_EQ(pSim->FrameBytes(), 192u * 96);
    EXPECT_EQ(Sensor16(0x008), 96u + 5);
    EXPECT_EQ(Sensor16(0x006), (3008u - 96 * 3) / 2 + 11) << "the centred start row";
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {192, 96, 3, 1, EKR_IMG_RAW8, false}));
}

// 1001000 us: polled without a lead, 0x19E = 5, low power and the line-sync
// stop at about 200, 400 and 600 ms, then the wake-up in order; 1000500 us
// sleeps 800 ms.
TEST_F(Family834Test, LongExposureSteps)
{
    ASSERT_GE(OpenStandby("CCameraS834MM_Pro"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000500);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp sleep:800000us lead:200ms"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "]: wait:1000\n"), 1u) << "once the trigger signal rose\n" << log;
    EXPECT_EQ(log.find("Exp start"), std::string::npos) << log;
    EXPECT_FALSE(ReadExposure().empty());

    SetControl(EKR_EXPOSURE, 1001000);
    pSim->ClearLog();
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp poll:1001ms lead:0ms"), std::string::npos) << log;
    EXPECT_FALSE(ReadExposure().empty());
    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // Into the exposure: the stopped value, low power, the line-sync stop; out
    // of it: low power off, running value, line-sync stop off.
    std::vector<std::pair<std::string, long long>> steps;
    for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, kStreamReg))
        if (w.tTime > on->tTime && w.tTime <= off->tTime)
            steps.push_back({"stream " + std::to_string(w.usValue), MsBetween(*on, w)});
    for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaPower))
        if (w.tTime > on->tTime && w.tTime <= off->tTime)
            steps.push_back({"low power " + std::to_string(w.usValue & 1), MsBetween(*on, w)});
    for (const sim::RegisterWrite& w : signal)
        if (w.tTime > on->tTime && w.tTime <= off->tTime && (w.usValue & 0x10))
            steps.push_back({"line-sync stop", MsBetween(*on, w)});
    std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> order;
    for (const auto& s : steps)
        order.push_back(s.first);
    EXPECT_EQ(order, (std::vector<std::string>{"stream 5", "low power 1", "line-sync stop", "low power 0", "stream 1"}));
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_GE(steps[0].second, 200);
    EXPECT_GE(steps[1].second, 400);
    EXPECT_GE(steps[2].second, 600);
    EXPECT_GE(steps[3].second, 1000);
    EXPECT_EQ(Fpga(kFpgaSensorIf) & 0x11, 0u);
}

// Before every long exposure the FPGA's status is read and logged, and the
// FPGA restarted (each status logged) only until it runs in step with the
// sensor: in step at once, no restart; in step after the third restart, the
// exposure runs; never, and the thread ends with the single exposure failed,
// saying whether the camera still answers.
TEST_F(Family834Test, SynchronisationBeforeALongExposure)
{
    ASSERT_GE(OpenStandby("CCameraS834MC"), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    struct Case {
        int faultyStarts; // the thread's own start of the FPGA takes the first
        bool firmwareAnswers;
        EKR_EXPOSURE_STATE state;
        size_t reads, restarts;
        const char* pszFailure;
    } cases[] = {{0, true, EKR_EXP_SUCCESS, 1, 0, nullptr},
                 {3, true, EKR_EXP_SUCCESS, 4, 3, nullptr},
                 {100, true, EKR_EXP_FAILED, 6, 5, "Long exposure EC sync failed. Buffer status: 0x"},
                 {100, false, EKR_EXP_FAILED, 6, 5, "Failed to get data. The USB transmission is disconnected\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.faultyStarts << " faulty starts, firmware answers " << c.firmwareAnswers);
        ASSERT_TRUE(sim::FailStandbySync(*pSim, c.faultyStarts));
        if (!c.firmwareAnswers)
            pSim->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), c.state);
        pSim->ClearRequestFaults();
        EXPECT_EQ(Count(log, "]: Sync status:"), c.reads) << log;
        EXPECT_EQ(Count(log, "EC sync status:"), 0u) << log;
        const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
        const sim::RegisterWrite* on = TriggerSignal(signal).first;
        const std::vector<sim::RegisterWrite> ctrl = Writes(kReqWriteFpga, kFpgaCtrl);
        ASSERT_FALSE(ctrl.empty());
        EXPECT_EQ(FpgaStartsBefore(on != nullptr ? *on : ctrl.back()), 1 + c.restarts)
            << "the stream's start and the restarts";
        if (c.pszFailure != nullptr) {
            EXPECT_EQ(Count(log, c.pszFailure), 1u) << log;
        }
        if (c.state == EKR_EXP_SUCCESS) {
            EXPECT_FALSE(ReadExposure().empty());
        }
    }
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 0));
}

// What a lost frame reads from the camera, by family: the firmware and FPGA
// versions after a lost video frame (824 only), the controller's GPIF state
// once a long exposure's re-sends are used up (824 and 834; 839 and 841:
// VeryLargeTest).
TEST_F(Family834Test, LostFrameReadsByFamily)
{
    struct Case {
        const char* pszClass;
        bool versions, gpif;
    } cases[] = {{"CCameraS824MM_Pro", true, true}, {"CCameraS834MM", false, true}, {"CCameraS840MC_Pro", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenStandby(c.pszClass), 0);
        ExpectShortFrameReads(c.versions, c.gpif);
        EKRCloseCamera(iId);
    }
}

// The sixth empty read in a row resets the camera and restarts the stream;
// video goes on.
TEST_F(Family834Test, TheSixthEmptyReadResetsTheCamera)
{
    ASSERT_GE(OpenStandby("CCameraS834MM"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 100);
    ExpectSixthEmptyReadResets();
}

// What each edition reports; video and a single exposure on a plain and a
// Pro edition; a mono edition's RGB24 is grey.
TEST_F(Family834Test, EditionsReportAndDeliver)
{
    struct Edition {
        const char* pszClass;
        const char* pszName;
        const char* pszShort;
        bool colour, cooled;
    } editions[] = {{"CCameraS834MM", "KPL EKR834MM", "EKR834MM", false, false},
                    {"CCameraS834MC", "KPL EKR834MC", "EKR834MC", true, false},
                    {"CCameraS834MM_Pro", "KPL EKR834MM Pro", "EKR834MM Pro", false, true},
                    {"CCameraS834MC_Pro", "KPL EKR834MC Pro", "EKR834MC Pro", true, true}};
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.pszClass);
        ASSERT_GE(OpenStandby(e.pszClass), 0);
        ExpectEdition(e.pszName, e.pszShort, 3008, 3008, 14, e.colour, {10, 20, 460, 70});
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(info.bCooler, e.cooled ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bGuidePort, e.cooled ? EKR_FALSE : EKR_TRUE);
        const std::vector<std::string> names = ControlNames(iId);
        EXPECT_TRUE(Has(names, "HardwareBin"));
        EXPECT_FALSE(Has(names, "HighSpeedMode"));
        EXPECT_EQ(Sensor(0x000), 1u) << "in standby";
        EXPECT_EQ(Sensor(0x133), 0x8Du);
    }

    std::string log;
    VideoThenExposure(true, log); // the last edition: MC Pro
    ASSERT_GE(OpenStandby("CCameraS834MM"), 0);
    VideoThenExposure(false, log);

    SetFormat(64, 32, 1, EKR_IMG_RGB24);
    SetControl(EKR_EXPOSURE, 2000);
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> rgb = ReadExposure();
    ASSERT_EQ(rgb.size(), 64u * 32 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        ASSERT_TRUE(rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2]) << i;
}

} // namespace

} // namespace family834_test_file
