// Families 825, 837 and 844 (the large-sensor classes with per-channel
// analog gains) through the public interface against their simulated
// cameras: what the four editions report and write at start-up, white
// balance and gain in the sensor's channel gains with the FPGA's digital
// gain, the line length and the FPGA's gap, frame length and shutter line,
// the long-exposure mode and sequence, read-out modes, hardware bin 3, the
// start position (written alone) and the DDR test.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "LargeSensorFixture.h"
#include "ProductIds.h"
#include "SimHotPixels.h"
#include "SimProfiles.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace channel_gain_test_file {

namespace {

using namespace lsreg;

constexpr uint16_t kSensorMode = 0x0200; // the mode's run value streams, 1 stops
constexpr uint16_t kSensorModeReadBack = 0x8200;
constexpr uint16_t kSensorSsh1 = 0x0206;
constexpr uint16_t kSensorStartRow = 0x0208;
constexpr uint16_t kSensorRows = 0x020A;

// The channel-gain registers of a family (16 bit, low byte first).
struct GainRegs {
    uint16_t usRed, usGreen, usGreen2, usBlue, usOffsetHigh, usOffsetLow;
    int iRedShift;
};
constexpr GainRegs k825Regs = {0x0222, 0x0228, 0x0224, 0x0226, 0x0217, 0x0216, 0};
constexpr GainRegs k844Regs = {0x022C, 0x0232, 0x022E, 0x0230, 0x0220, 0x021F, 4};

struct EditionCase {
    const char* pszClass;
    const char* pszName;
    int iPosition;
    int iWidth, iHeight;
    double dPixelUm;
    float fElecPerADU;
    bool bDdr;
    int iClockKHz;
    bool bHighSpeedControl;
    long lOffsetMax, lOffsetDefault;
    uint16_t usStartupReg; // one row of the start-up table
    unsigned uStartupValue;
    // The writes of 0x0200 while the camera opens (start-up, then the full
    // frame's mode table): the 825's start-up ends with the sensor stopped,
    // the 837's and 844's write nothing there at its end (the 844's mode
    // table then sets the run value).
    std::vector<unsigned> vModeWritesAtOpen;
    bool bTriggerModeFirst;  // entering long-exposure mode: the FPGA's trigger mode before its wait mode
};

const EditionCase kEditions[] = {
    {"CCameraS825MC_Pro", "KPL EKR825MC Pro", 11, 7376, 4928, 4.88, 3.2f, true, 20000, false, 100, 10, 0x0258, 0x30,
     {1}, false},
    {"CCameraS837MC_Pro", "KPL EKR837MC Pro", 16, 6032, 4032, 5.97, 4.62f, true, 20000, true, 100, 10, 0x02B0, 0x80,
     {}, false},
    {"CCameraS844MC", "KPL EKR844MC-Cool", 9, 4944, 3284, 4.78, 2.82f, false, 20250, false, 80, 8, 0x02FB, 0x01,
     {0x04}, true},
    {"CCameraS844MC_Pro", "KPL EKR844MC Pro", 10, 4944, 3284, 4.78, 2.82f, true, 20000, false, 80, 8, 0x02FB, 0x01,
     {0x04}, true},
};

class ChannelGainEditionTest : public LargeSensorTest, public ::testing::WithParamInterface<EditionCase> {};

TEST_P(ChannelGainEditionTest, PropertiesControlsAndStartUp)
{
    const EditionCase& e = GetParam();
    OpenAndExpectProperties({e.pszClass, e.iPosition, e.pszName, e.iWidth, e.iHeight, e.dPixelUm, 14, true, true, false});
    if (HasFatalFailure())
        return;
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, e.fElecPerADU);
    EXPECT_EQ(Object()->bDDREnable, e.bDdr);
    EXPECT_EQ(Object()->iCMOSClk, e.iClockKHz);
    EXPECT_EQ(Object()->iTempSensorType, TEMP_SENSOR_ADC081);
    ExpectRanges(iId, {
                          {EKR_GAIN, 0, 600, 0, true},
                          {EKR_EXPOSURE, 32, 2000000000, 10000, true},
                          {EKR_OFFSET, 0, e.lOffsetMax, e.lOffsetDefault, false},
                          {EKR_BANDWIDTH, 40, 100, -1, true},
                          {EKR_WB_R, 1, 99, 60, true},
                          {EKR_WB_B, 1, 99, 99, true},
                      });
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80) << "automatic bandwidth starts at 80 %";
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_TRUE(Has(names, "HardwareBin"));
    EXPECT_EQ(Has(names, "HighSpeedMode"), e.bHighSpeedControl);
    EXPECT_TRUE(Has(names, "AntiDewHeater"));
    EXPECT_TRUE(Has(names, "CoolerOn"));

    EXPECT_EQ(Sensor(e.usStartupReg), e.uStartupValue);
    std::vector<unsigned> modeWrites;
    for (const sim::RegisterWrite& w : Writes(sim::kReqWriteReg8, kSensorMode))
        modeWrites.push_back(w.usValue);
    EXPECT_EQ(modeWrites, e.vModeWritesAtOpen) << "825: stopped (1); 844: its mode table's run value";
    EXPECT_NE(Fpga(kFpgaCtrl) & kFpgaCtrlStop, 0u) << "the FPGA stopped until capture starts";
    EXPECT_TRUE(pSim->Requests(sim::kReqSensorClkStart).empty()) << "no sensor clock request";
}

// The FPGA's channel gains are the gain's: the start-up writes no unity
// gains of its own, only the digital gain (4 at gain 0) of its two gain
// steps (white balance, then the gain after the bandwidth); and it stops
// the FPGA once, in its set-up: no FPGA control write follows the exposure
// (the shutter line's high byte 0x207 last).
TEST_P(ChannelGainEditionTest, StartUpWritesNoUnityGainsAndNoSecondFpgaStop)
{
    const EditionCase& e = GetParam();
    const std::vector<std::string> after = StartUpWritesAfter(e.pszClass, "S207");
    EXPECT_TRUE(WritesOf(after, "F0=").empty()) << testing::PrintToString(after);
    EXPECT_EQ(WritesOf(WriteLog(), "FC="), (std::vector<std::string>{"FC=4", "FC=4"}));
    EXPECT_NE(Fpga(kFpgaCtrl) & kFpgaCtrlStop, 0u) << "stopped by the FPGA's set-up";
}

// The start position writes the start alone: the FPGA's HBLK and the sensor's
// start row; the exposure is not applied again (no frame length, no shutter
// line) and VBLK stays the read-out mode's. Its log line has the aligned
// start and comes before the hot-pixel map follows the start (a camera with a
// map in its flash).
TEST_P(ChannelGainEditionTest, StartPositionWritesTheStartAlone)
{
    const EditionCase& e = GetParam();
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(e.pszClass);
    ASSERT_TRUE(profile.has_value());
    profile->vFlash = sim::HotPixelFlash(e.iWidth, e.iHeight, {{3000, 2000}});
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    const std::string log = WithLog([&] { ASSERT_EQ(EKRSetStartPos(iId, 103, 201), EKR_OK); });
    const size_t line = log.find("]: SetStartPos: x:100 y:200\n");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(CountIn(log, "SetStartPos: x:"), 1) << log;
    const size_t map = log.find("]: AdjustHPCTable >");
    ASSERT_NE(map, std::string::npos) << "the hot-pixel map follows the start\n" << log;
    EXPECT_LT(line, map) << log;
    EXPECT_EQ(CountIn(log, "settingStartX"), 0) << log;
    EXPECT_FALSE(Writes(sim::kReqWriteFpga, kFpgaHblk).empty());
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaVblk).empty());
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaVmax).empty());
    std::vector<uint16_t> sensorRegs;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
        sensorRegs.push_back(w.usReg);
    EXPECT_EQ(sensorRegs, (std::vector<uint16_t>{kSensorStartRow, kSensorStartRow + 1}));
}

// The FPGA's wait and trigger modes (each write as "W-": wait mode on,
// trigger mode off) entering the long-exposure mode from 1 s in the family's
// order (825, 837: wait mode first; 844: trigger mode first) and leaving it
// on a USB 3 host with the wait mode off first, then the trigger mode.
TEST_P(ChannelGainEditionTest, LongExposureModeSwitchesTheFpgaInTheFamilysOrder)
{
    const EditionCase& e = GetParam();
    ASSERT_GE(OpenEdition(e.pszClass), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 1000000);
    EXPECT_EQ(WaitTriggerWrites(),
              e.bTriggerModeFirst ? (std::vector<std::string>{"-T", "WT"}) : (std::vector<std::string>{"W-", "WT"}));
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_EQ(WaitTriggerWrites(), (std::vector<std::string>{"-T", "--"}));
}

INSTANTIATE_TEST_SUITE_P(ChannelGain, ChannelGainEditionTest, ::testing::ValuesIn(kEditions),
                         [](const auto& info) { return std::string(info.param.pszClass + 8); });

// The 844 MC runs at 20.25 MHz with the cooler's lowest drive at 60, the Pro
// at 20 MHz with the cooled layer's 40; bandwidth refuses a slower clock.
TEST_F(LargeSensorTest, Family844EditionsDifferInClockAndCoolerDrive)
{
    float lowest[2] = {};
    const char* classes[2] = {"CCameraS844MC", "CCameraS844MC_Pro"};
    for (int i = 0; i < 2; i++) {
        ASSERT_GE(OpenEdition(classes[i]), 0);
        auto* cool = dynamic_cast<CCameraCool*>(Object());
        ASSERT_NE(cool, nullptr);
        lowest[i] = cool->fDAMin;
        EKRCloseCamera(iId);
    }
    EXPECT_GT(lowest[0], lowest[1]) << "InitCooling(60) in the MC, 40 in the Pro";

    ASSERT_GE(OpenEdition("CCameraS844MC"), 0);
    Object()->iCMOSClk = 20000;
    EXPECT_FALSE(Object()->SetFPSPerc(90, false)) << "below the MC's 20250 kHz";
}

// White balance lives in the sensor's channel gains: the worked codes of the
// defaults 60 / 99 (blue, red, green twice), the FPGA's first channel gain as
// the digital gain above the threshold, the 844's red shifted left by 4 and
// its threshold of 18 dB under hardware bin 3.
TEST_F(LargeSensorTest, ChannelGainWhiteBalanceAndDigitalGain)
{
    struct Case {
        long lGain;
        unsigned uGreen, uRed, uBlue, uDigital;
    };
    auto expect = [&](const GainRegs& r, const Case& c) {
        SCOPED_TRACE(c.lGain);
        SetControl(EKR_GAIN, c.lGain);
        EXPECT_EQ(Sensor16(r.usGreen), c.uGreen);
        EXPECT_EQ(Sensor16(r.usGreen2), c.uGreen);
        EXPECT_EQ(Sensor16(r.usRed), (c.uRed << r.iRedShift) & 0xFFFF);
        EXPECT_EQ(Sensor16(r.usBlue), c.uBlue);
        EXPECT_EQ(Fpga(kFpgaGain), c.uDigital);
        for (int i = 1; i < 4; i++)
            EXPECT_EQ(Fpga(static_cast<uint8_t>(kFpgaGain + i)), 0x80u) << "channel " << i;
    };
    const Case defaults[] = {{0, 0, 682, 2026, 4},        {100, 2800, 3015, 3440, 4}, {240, 3836, 3879, 3964, 4},
                             {241, 3836, 3879, 3964, 4},  {300, 3836, 3879, 3964, 7}, {600, 3836, 3879, 3964, 0xFC}};

    ASSERT_GE(OpenEdition("CCameraS825MC_Pro"), 0);
    for (const Case& c : defaults)
        expect(k825Regs, c);
    SetControl(EKR_WB_R, 50);
    SetControl(EKR_WB_B, 50);
    expect(k825Regs, {100, 2800, 2800, 2800, 4});
    // Out of range: stored 1 and 99, the gain applied again with them.
    SetControl(EKR_GAIN, 100);
    ASSERT_EQ(Object()->SetRGBBalance(0, 150, false), true);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_LT(Sensor16(k825Regs.usRed), Sensor16(k825Regs.usGreen));
    EXPECT_EQ(Sensor16(k825Regs.usBlue), 3440u);
    SetControl(EKR_OFFSET, 0x55);
    EXPECT_EQ(Sensor(k825Regs.usOffsetLow), 0x55u);
    EXPECT_EQ(Sensor(k825Regs.usOffsetHigh), 0u);
    EKRCloseCamera(iId);

    ASSERT_GE(OpenEdition("CCameraS844MC"), 0);
    expect(k844Regs, {100, 2800, 3015, 3440, 4});
    ASSERT_TRUE(Object()->SetHardwareBin(true));
    SetFormat(800, 600, 3, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kSensorMode), 0x74u) << "the hardware-bin table starts with its run value";
    EXPECT_EQ(Sensor16(kSensorStartRow), static_cast<unsigned>(Object()->iStartY + 52));
    expect(k844Regs, {181, 3579, 3665, 3834, 4}); // already digital at 18.1 dB
    expect(k844Regs, {600, 3579, 3665, 3834, 0xFF});
    SetFormat(800, 600, 2, EKR_IMG_RAW8); // bin 2 is binned in software: 24 dB again
    expect(k844Regs, {181, 3585, 3670, 3837, 4});
}

// The line length: without the DDR buffer (844 MC, full frame on USB 3) the
// link's line, at least the mode's shortest; with it the mode's shortest
// line whatever the percent, and the FPGA's gap follows the percent.
TEST_F(LargeSensorTest, ChannelGainLineLengthAndFpgaGap)
{
    ASSERT_GE(OpenEdition("CCameraS844MC"), 0);
    const struct {
        EKR_IMG_TYPE eType;
        int iPercent;
        unsigned uLine;
    } cases[] = {{EKR_IMG_RAW8, 100, 0x249}, {EKR_IMG_RAW8, 80, 731}, {EKR_IMG_RAW16, 80, 763}};
    pSim->ClearLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iPercent);
        SetFormat(4944, 3284, 1, c.eType);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.uLine);
        EXPECT_EQ(Object()->usPkg, c.uLine);
    }
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaGap).empty()) << "no gap without the DDR buffer";
    EKRCloseCamera(iId);

    const struct {
        const char* pszClass;
        unsigned uLine;
        double dPercent;
    } ddr[] = {{"CCameraS825MC_Pro", 858, 83.33}, {"CCameraS837MC_Pro", 706, 85.12}, {"CCameraS844MC_Pro", 0x249, 81.41}};
    for (const auto& d : ddr) {
        SCOPED_TRACE(d.pszClass);
        ASSERT_GE(OpenEdition(d.pszClass), 0);
        for (int percent : {100, 40}) {
            SetControl(EKR_BANDWIDTH, percent);
            EXPECT_EQ(Fpga(kFpgaHmax, 2), d.uLine);
        }
        SetControl(EKR_BANDWIDTH, 100);
        const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 100); });
        char expected[32];
        std::snprintf(expected, sizeof expected, "fPercent:%2.2f", d.dPercent);
        EXPECT_NE(log.find(expected), std::string::npos) << log;
        EKRCloseCamera(iId);
    }
}

// The 825 full frame at line 858 (42.9 us, frame 211,968 us): one-frame
// exposures set SSH1 in the shortest frame (4942 lines), shorter than a line
// five lines, one microsecond past the frame stretches it with SSH1 5; from
// 1 s the DDR edition keeps one full frame in the sensor.
TEST_F(LargeSensorTest, Family825ExposureFrameLengthAndShutterLine)
{
    ASSERT_GE(OpenEdition("CCameraS825MC_Pro"), 0);
    SetFormat(7376, 4928, 1, EKR_IMG_RAW8);
    ASSERT_EQ(Object()->usPkg, 858);
    EXPECT_EQ(Object()->iFrameTimeUs, 211968);
    ExpectExposures(kSensorSsh1, {
                                     {10000, 4942, 4709, false},
                                     {40, 4942, 4937, false},
                                     {211968, 4942, 2, false},
                                     {211969, 4941, 5, false},
                                     {999999, 23310, 5, false},
                                     {1000000, 4942, 2, true},
                                     {60000000, 4942, 2, true},
                                 });
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0xC0, 0u) << "a USB 3 host leaves both modes";
}

// Without the DDR buffer the 844 MC stretches the frame in long-exposure
// mode as well; entering it sets the FPGA's trigger mode before its wait
// mode. On a USB 2 host leaving it keeps the wait mode on, and automatic
// bandwidth starts at 80 % there too.
TEST_F(LargeSensorTest, Family844LongExposureModeOnBothHosts)
{
    ASSERT_GE(OpenEdition("CCameraS844MC", false), 0);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
    SetFormat(4944, 3284, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 2000000);
    EXPECT_TRUE(LongMode());
    const std::vector<unsigned> ctrl = FpgaCtrlWrites();
    ASSERT_GE(ctrl.size(), 2u);
    EXPECT_EQ(ctrl[0] & 0xC0, 0x80u) << "trigger mode first";
    EXPECT_EQ(ctrl[1] & 0xC0, 0xC0u) << "then wait mode";
    const float line = static_cast<float>(Object()->usPkg) * 1000.0f / 20250.0f;
    EXPECT_EQ(Fpga(kFpgaVmax, 3), static_cast<unsigned>(2000000.0f / line)) << "stretched";
    EXPECT_EQ(Sensor16(kSensorSsh1), 5u);

    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_FALSE(LongMode());
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0xC0, 0x40u) << "USB 2: wait mode stays on, trigger mode off";
}

// An effective high-speed switch on the 837 programs the region anew, then
// the offset (high register, then low), then the kept start; during video it
// returns whether video started again (not once the camera has left the bus).
TEST_F(LargeSensorTest, Family837HighSpeedSwitchRewritesTheOffsetAndReportsTheRestart)
{
    ASSERT_GE(OpenEdition("CCameraS837MC_Pro"), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 100, 200), EKR_OK);
    pSim->ClearLog();
    ASSERT_TRUE(Object()->SetHighSpeedMode(true));
    EXPECT_EQ(WrittenInOrder(WriteLog(), 0, {"S208", "S20A", "S217", "S216"}),
              (std::vector<std::string>{"S208", "S20A", "S217", "S216", "S208"}))
        << "region (centred start, rows), offset, kept start";
    EXPECT_EQ(Sensor16(kSensorStartRow), 200u + 24);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 514u) << "the 10-bit read-out";

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    EXPECT_TRUE(Object()->SetHighSpeedMode(false)) << "video started again";
    EXPECT_TRUE(Object()->IsCaptureRunning());
    ASSERT_FALSE(ReadVideo().empty());
    pSim->Unplug();
    EXPECT_FALSE(Object()->SetHighSpeedMode(true)) << "video could not start again";
}

// The 837's read-out modes: 10-bit high speed for 8-bit output only (shortest
// line 514, run value 0x14), the flag only stored with 16-bit output;
// hardware bin 3 for widths of 8 and even heights; start columns in sixes at
// bin 3, fours otherwise.
TEST_F(LargeSensorTest, Family837ModesWindowAndStart)
{
    ASSERT_GE(OpenEdition("CCameraS837MC_Pro"), 0);
    SetFormat(6032, 4032, 1, EKR_IMG_RAW16);
    ASSERT_TRUE(Object()->SetHighSpeedMode(true));
    EXPECT_TRUE(Object()->bHighSpeed);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 706u) << "16-bit output: the 14-bit read-out";
    SetFormat(6032, 4032, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 514u) << "8-bit output: the 10-bit read-out";
    EXPECT_EQ(Sensor(0x0289), 0x50u) << "the 10-bit table";
    EXPECT_EQ(Sensor16(kSensorRows), 4032u + 4);

    // Streaming runs the mode's value; stopping writes 1.
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(Sensor(kSensorMode), 0x14u);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_EQ(Sensor(kSensorMode), 1u);

    for (bool hardwareBin : {false, true}) {
        SCOPED_TRACE(hardwareBin);
        ASSERT_TRUE(Object()->SetHardwareBin(hardwareBin));
        EXPECT_EQ(EKRSetROIFormat(iId, 104, 100, 3, EKR_IMG_RAW8), EKR_OK);
        EXPECT_NE(EKRSetROIFormat(iId, 100, 100, 3, EKR_IMG_RAW8), EKR_OK);
        EXPECT_EQ(Object()->iWidth, 104);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), hardwareBin ? 104u : 312u);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), hardwareBin ? 368u : 514u);
        EXPECT_EQ(Object()->IsHardBinRun(), hardwareBin);
        // In sensor pixels (the interface's start is in binned pixels).
        ASSERT_TRUE(Object()->SetStartPos(10, 7));
        EXPECT_EQ(Object()->iStartX, 6);
        EXPECT_EQ(Object()->iStartY, 6);
        EXPECT_EQ(Sensor16(kSensorStartRow), hardwareBin ? 6u + 26 : 6u + 24);
        EXPECT_EQ(Fpga(kFpgaHblk, 2), hardwareBin ? 6u / 3 + 2 : 6u + 4);
    }
    SetFormat(104, 100, 2, EKR_IMG_RAW8);
    EXPECT_FALSE(Object()->IsHardBinRun()) << "bin 2 is the read-out's";
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 208u);
    ASSERT_TRUE(Object()->SetStartPos(10, 7));
    EXPECT_EQ(Object()->iStartX, 8);
    EXPECT_EQ(Object()->iStartY, 6);
    ASSERT_TRUE(Object()->SetStartPos(-1, 5000));
    EXPECT_EQ(Object()->iStartX, 0);
    EXPECT_EQ(Object()->iStartY, 4032 - 200) << "moved back inside the sensor";
}

// Video and single exposures in every format and bin (small region, 837,
// the family with the most read-out modes), hardware bin 3 in 8 and 16 bits
// and the 10-bit read-out: the sensor bins at hardware bin 3 (the FPGA frame
// is the output size), the read-out bins the rest.
TEST_F(LargeSensorTest, Family837CaptureInEveryFormatAndBin)
{
    struct FormatCase {
        EKR_IMG_TYPE eType;
        int iBin;
        bool bHardwareBin, bHighSpeed;
    };
    std::vector<FormatCase> cases;
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16, EKR_IMG_RGB24, EKR_IMG_Y8})
        for (int bin = 1; bin <= 4; bin++)
            cases.push_back({type, bin, false, false});
    cases.push_back({EKR_IMG_RAW8, 3, true, false});
    cases.push_back({EKR_IMG_RAW16, 3, true, false});
    cases.push_back({EKR_IMG_RAW8, 1, false, true});

    ASSERT_GE(OpenEdition("CCameraS837MC_Pro"), 0);
    SetControl(EKR_EXPOSURE, 1000);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.eType) + " bin " + std::to_string(c.iBin) +
                     (c.bHardwareBin ? " hardware" : "") + (c.bHighSpeed ? " high speed" : ""));
        ASSERT_TRUE(Object()->SetHardwareBin(c.bHardwareBin));
        ASSERT_TRUE(Object()->SetHighSpeedMode(c.bHighSpeed));
        const int w = 64, h = 48;
        SetFormat(w, h, c.iBin, c.eType);
        const int soft = c.bHardwareBin ? 1 : c.iBin;
        EXPECT_EQ(Fpga(kFpgaWidth, 2), static_cast<unsigned>(w * soft));
        const ImageGeometry g{w, h, c.iBin, soft, c.eType, true};
        for (const std::vector<uint8_t>& image : TwoVideoImages())
            EXPECT_TRUE(IsFrame(image, g));
        std::string log;
        ASSERT_EQ(ExposeFor(2000, &log), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), g));
    }
}

// The long-exposure sequence of a camera without the DDR buffer (844 MC):
// the FPGA's line 292 before the trigger signal, 250 ms, the streaming
// register read back through 0x8200 and written with bit 1, low power; after
// the wait usPkg again, low power off, the register as read, the signal off.
// The DDR edition (825) leaves the line alone.
TEST_F(LargeSensorTest, ChannelGainLongExposureSequence)
{
    const struct {
        const char* pszClass;
        bool bLine;
    } cases[] = {{"CCameraS844MC", true}, {"CCameraS825MC_Pro", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        const unsigned pkg = Object()->usPkg;
        std::string log;
        ASSERT_EQ(ExposeFor(1000000, &log), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), {320, 240, 1, 1, EKR_IMG_RAW8, true}));
        EXPECT_NE(log.find("Long exp sleep:600000us"), std::string::npos) << log;

        std::vector<std::string> steps;
        bool raised = false;
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (!steps.empty() && steps.back() == "trigger off")
                break;
            const bool fpga = r.bRequest == sim::kReqWriteFpga;
            if (fpga && r.wValue == kFpgaHmax) // the line's low byte
                steps.push_back(r.wIndex == (292 & 0xFF) ? "line 292" : r.wIndex == (pkg & 0xFF) ? "line back" : "line ?");
            if (fpga && r.wValue == kFpgaSensorIf) {
                if (!raised && (r.wIndex & 1))
                    steps.push_back("trigger");
                else if (raised && !(r.wIndex & 1))
                    steps.push_back("trigger off");
                raised = raised || (r.wIndex & 1);
            }
            if (raised && r.bRequest == sim::kReqReadReg8 && r.wValue == kSensorModeReadBack)
                steps.push_back("read back");
            if (raised && r.bRequest == sim::kReqWriteReg8 && r.wValue == kSensorMode)
                steps.push_back("mode " + std::to_string(r.wIndex));
            if (raised && fpga && r.wValue == kFpgaPower)
                steps.push_back(r.wIndex & 1 ? "low power" : "low power off");
        }
        std::vector<std::string> expected = {"trigger", "read back", "mode 6", "low power", "low power off", "mode 4",
                                             "trigger off"};
        if (c.bLine) {
            expected.insert(expected.begin(), "line 292");
            expected.insert(expected.begin() + 5, "line back");
        }
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), pkg);
        EKRCloseCamera(iId);
    }
}

// The 844's host wait ends 410 ms before the exposure's time: a 10 s
// exposure waits 9.59 s (stopped once the FPGA's trigger signal is raised:
// the capture thread logs its wait next, however late a busy machine lets
// it get there).
TEST_F(LargeSensorTest, Family844LongWaitEndsEarly)
{
    ASSERT_GE(OpenEdition("CCameraS844MC_Pro"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000000);
    pSim->ClearLog();
    const auto raised = [&] {
        for (const sim::RequestRecord& r : pSim->Requests(sim::kReqWriteFpga))
            if (r.wValue == kFpgaSensorIf && (r.wIndex & 1))
                return true;
        return false;
    };
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        EXPECT_TRUE(WaitFor(raised, 60000)); // only against a hang
        EKRStopExposure(iId);
    });
    EXPECT_NE(log.find("Long exp poll:9590ms lead:410ms"), std::string::npos) << log;
}

// Only the 837's capture thread has automatic bandwidth: three bad frames
// early in the run lower it by 4 there (the gap the thread measured is read
// from its log: a busy machine may start it late, and then the bandwidth
// stays); the 825 leaves it and logs neither the step nor the hint.
TEST_F(LargeSensorTest, AutomaticBandwidthOnlyOnThe837Thread)
{
    for (const char* pszClass : {"CCameraS837MC_Pro", "CCameraS825MC_Pro"}) {
        SCOPED_TRACE(pszClass);
        const bool automatic = std::string(pszClass) == "CCameraS837MC_Pro";
        ASSERT_GE(OpenEdition(pszClass), 0);
        SetFormat(64, 48, 1, EKR_IMG_RAW8);
        ASSERT_EQ(Control(EKR_BANDWIDTH), 80);
        for (int i = 0; i < 5; i++)
            pSim->InjectFrameFault({sim::FrameFault::BadTail});
        bool delivered = false;
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            delivered = !ReadVideo().empty();
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
        ASSERT_TRUE(delivered);
        EXPECT_NE(log.find("drop frames:3"), std::string::npos) << log;
        const size_t at = log.find("BAD delta time:");
        EXPECT_EQ(log.find("try lowing pkg!!"), std::string::npos);
        if (!automatic) {
            EXPECT_EQ(at, std::string::npos) << log;
            EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
        } else {
            ASSERT_NE(at, std::string::npos) << log;
            const int gap = std::atoi(log.c_str() + at + std::strlen("BAD delta time:"));
            EXPECT_EQ(Control(EKR_BANDWIDTH), gap < 5000 ? 76 : 80) << "a gap of " << gap << " ms";
        }
        EKRCloseCamera(iId);
    }
}

// A failed DDR test fails the 844 Pro's initialisation; the 844 MC, without
// the buffer, runs none.
TEST_F(LargeSensorTest, Family844DdrTestOnlyInThePro)
{
    for (const char* pszClass : {"CCameraS844MC", "CCameraS844MC_Pro"}) {
        SCOPED_TRACE(pszClass);
        FreshBus();
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(pszClass);
        ASSERT_TRUE(profile);
        profile->bDdr = false; // the buffer never reports ready
        sim::Camera* pCam = Plug(*profile);
        ASSERT_NE(pCam, nullptr);
        ASSERT_GE(EKRGetNumOfConnectedCameras(), 1);
        const int id = CameraIdOf(pCam);
        ASSERT_GE(id, 0);
        ASSERT_EQ(EKROpenCamera(id), EKR_OK);
        const bool pro = std::string(pszClass).find("_Pro") != std::string::npos;
        EXPECT_EQ(EKRInitCamera(id) == EKR_OK, !pro);
        bool ddrRequests = false;
        for (const sim::RegisterWrite& w : pCam->RegisterWrites(sim::kReqWriteFpga))
            ddrRequests = ddrRequests || (w.usReg == kFpgaBuffer && w.usValue == 0x80);
        EXPECT_EQ(ddrRequests, pro) << "the DDR re-initialisation of the test";
        EKRCloseCamera(id);
    }
}

} // namespace

} // namespace channel_gain_test_file
