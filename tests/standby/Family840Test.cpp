// Family 840 on the standby skeleton, through the public interface against
// the simulated camera: what the main board of type 5 changes, the full
// frame's sizes and timing, the exposure, gain and offset registers, the
// window (columns cut by the FPGA, rows in the sensor), the sensor's 2x2 bin
// and hardware bin 3 as a software bin, high speed with 16-bit output, the
// streaming sequences, the long exposure's steps and synchronisation, and the
// regions too small for the sensor, which are refused. Regions are small
// where the path allows; the full frame is sized but not streamed (the
// end-to-end row streams it).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "StandbyFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family840_test_file {

namespace {

using namespace standbytest;

constexpr const char* kClass = "CCameraS840MC_Pro";
constexpr uint8_t kFastBoard = 5;
constexpr uint8_t kOtherBoard = 4;
constexpr uint8_t kFpgaFormat = 0x0A;     // bit 0 wide ADC, bit 4 16-bit output
constexpr uint8_t kFpgaBinDataLen = 0x40; // 32 bit

class Family840Test : public StandbyTest {
protected:
    int Open(uint8_t board = 0) { return OpenStandby(kClass, board); }

    // The writes of sensor and FPGA registers since the log was cleared, in
    // the order they came: "S reg=value" and "F reg=value" (hex), those of
    // the FPGA only for the registers given, with the bits of their masks.
    std::vector<std::string> Steps(const std::vector<std::pair<uint16_t, unsigned>>& fpgaBits) const
    {
        std::vector<std::string> out;
        char text[32];
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (r.IsIn() || r.iResult < 0)
                continue;
            if (r.bRequest == kReqWriteReg8) {
                std::snprintf(text, sizeof text, "S %x=%x", r.wValue, r.wIndex);
                out.push_back(text);
            }
            for (const auto& [reg, mask] : fpgaBits) {
                if (r.bRequest == kReqWriteFpga && r.wValue == reg) {
                    std::snprintf(text, sizeof text, "F %x=%x", reg, r.wIndex & mask);
                    out.push_back(text);
                }
            }
        }
        return out;
    }

    static bool Holds(const std::vector<std::string>& steps, const std::vector<std::string>& run)
    {
        return std::search(steps.begin(), steps.end(), run.begin(), run.end()) != steps.end();
    }


    // The sensor's standby state: 0x00 = 5, 0xC5 = 3, 0xC6 = 1, 0xCA = 0, FPGA stopped.
    void ExpectSensorStandby() const
    {
        EXPECT_EQ((std::vector<unsigned>{Sensor(0x000), Sensor(0x0C5), Sensor(0x0C6), Sensor(0x0CA)}),
                  (std::vector<unsigned>{5, 3, 1, 0}));
        EXPECT_NE(Fpga(kFpgaCtrl) & kFpgaStop, 0u);
    }
};

// The edition's facts; the cooler through the FPGA's power register, on
// every board; the sensor in standby after the initialisation.
TEST_F(Family840Test, EditionFacts)
{
    for (uint8_t board : {kOtherBoard, kFastBoard}) {
        SCOPED_TRACE(static_cast<int>(board));
        ASSERT_GE(Open(board), 0);
        ExpectEdition("KPL EKR840MC Pro", "EKR840MC Pro", 6072, 4042, 14, true, {5, 5, 300, 30});
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(info.bCooler, EKR_TRUE);
        EXPECT_EQ(info.bGuidePort, EKR_FALSE);
        EXPECT_EQ(info.bTriggerCapable, EKR_FALSE);
        EXPECT_DOUBLE_EQ(info.dPixelUm, 5.94);
        const std::vector<std::string> names = ControlNames(iId);
        for (const char* name : {"HardwareBin", "HighSpeedMode", "AntiDewHeater", "TargetTemp", "WB_R", "BandWidth"})
            EXPECT_TRUE(Has(names, name)) << name;
        ExpectRanges(iId, {{EKR_GAIN, 0, 620, 200, true}, {EKR_OFFSET, 0, 120, 1, false}});
        EXPECT_EQ((std::vector<long>{Control(EKR_WB_R), Control(EKR_WB_B)}), (std::vector<long>{52, 95}));
        ExpectSensorStandby();
        auto* cool = dynamic_cast<CCameraCool*>(Object());
        ASSERT_NE(cool, nullptr);
        pSim->ClearLog();
        cool->SetPowerPerc(50);
        EXPECT_FALSE(Writes(kReqWriteFpga, sim::kFpgaCoolerPower).empty());
        EXPECT_TRUE(pSim->Requests(sim::kReqSetCoolerDac).empty());
        cool->SetPowerPerc(0);
    }
}

// Board type 5 changes the line lengths alone, per camera: full frame 465 /
// 275 (frame 95697 / 56595 us), high speed 360 / 207, the sensor's 2x2 bin
// 240 / 138; the full frame's sizes and the FPGA's bandwidth at 100 %.
TEST_F(Family840Test, FullFrameOnEitherBoard)
{
    struct Case {
        uint8_t board;
        unsigned aPkg[3];
        int frameUs, highSpeedFrameUs;
    } cases[] = {{kOtherBoard, {465, 360, 240}, 95697, 74088}, {kFastBoard, {275, 207, 138}, 56595, 42600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.board));
        ASSERT_GE(Open(c.board), 0);
        SetFormat(6072, 4042, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.aPkg[0]);
        EXPECT_EQ(Camera()->iFrameTimeUs, c.frameUs);
        EXPECT_EQ(pSim->FrameBytes(), 24543024u) << "24 transfers of 1 MiB, the last of 425776 bytes";
        EXPECT_EQ(Fpga(kFpgaBinDataLen, 4), 6135756u);
        EXPECT_EQ((std::vector<unsigned>{Sensor(0x024), Sensor(0x025)}), (std::vector<unsigned>{0xE5, 0x07}));
        const std::string log = LogOf([&] { SetControl(EKR_BANDWIDTH, 100); });
        EXPECT_NE(log.find("fPercent:95.00"), std::string::npos) << log;

        SetFormat(6072, 4042, 1, EKR_IMG_RAW16);
        EXPECT_EQ(pSim->FrameBytes(), 49086048u) << "47 transfers";
        SetControl(EKR_HIGH_SPEED_MODE, 1);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.aPkg[1]);
        EXPECT_EQ(Camera()->iFrameTimeUs, c.highSpeedFrameUs);
        SetControl(EKR_HIGH_SPEED_MODE, 0);
        SetControl(EKR_HARDWARE_BIN, 1);
        SetFormat(256, 128, 2, EKR_IMG_RAW8);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.aPkg[2]);
    }
}

// Frame length and shutter start on the full frame (line 23.25 us, 4116
// lines): 6 lines of margin, the start written halved in every mode and
// logged as written.
TEST_F(Family840Test, ExposureRegisters)
{
    ASSERT_GE(Open(kOtherBoard), 0);
    SetFormat(6072, 4042, 1, EKR_IMG_RAW8);
    struct Case {
        long us;
        unsigned vmax, written;
        int lines;
    } cases[] = {{10000, 4116, 1840, 430}, {95697, 4116, 3, 4104}, {95698, 4122, 3, 4110}, {32, 4116, 2054, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        const std::string log = LogOf([&] { SetControl(EKR_EXPOSURE, c.us); });
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.vmax);
        EXPECT_EQ(Sensor16(0x005), c.written);
        EXPECT_EQ(Camera()->iExpLines, c.lines);
        char line[32];
        std::snprintf(line, sizeof line, "]: SSH1:0X%x \n", c.written);
        EXPECT_EQ(Count(log, line), 1u) << log;
    }
    // The sensor's 2x2 bin (line 12 us, 2020 + 74 lines): still halved.
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(3032, 2020, 2, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 2094u);
    EXPECT_EQ(Sensor16(0x005), (2094u - 6 - 833) / 2);
}

// Conversion gain from 14 dB, the analog code into both pairs, 6 dB digital
// steps above 44 dB (700 is taken as 620); the offset x 8.
TEST_F(Family840Test, GainAndOffset)
{
    ASSERT_GE(Open(), 0);
    struct Case {
        int gain;
        unsigned conversion, code, digital;
    } cases[] = {{139, 0, 3268, 0}, {140, 1, 0, 0}, {440, 1, 3965, 0}, {441, 1, 3839, 0x10}, {700, 1, 3965, 0x30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        SetControl(EKR_GAIN, c.gain);
        EXPECT_EQ(Sensor(0x5E1), c.conversion);
        EXPECT_EQ(Sensor16(0x03D), c.code);
        EXPECT_EQ(Sensor16(0x03F), c.code);
        EXPECT_EQ(Sensor(0x055), c.digital);
    }
    EXPECT_EQ(Control(EKR_GAIN), 620);
    SetControl(EKR_OFFSET, 120);
    EXPECT_EQ((std::vector<unsigned>{Sensor(0x05C), Sensor(0x05D)}), (std::vector<unsigned>{0xC0, 0x03}));
}

// The FPGA cuts the columns from the start (+ 4 skipped), the sensor takes the
// rows: 0x03 = 1, then the start row + 59 in 0x22/0x23.
TEST_F(Family840Test, WindowColumnsInTheFpgaRowsInTheSensor)
{
    ASSERT_GE(Open(), 0);
    SetFormat(1000, 1000, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 3001, 3001), EKR_OK);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{3000, 3000}));
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 3004u);
    EXPECT_EQ(Steps({}), (std::vector<std::string>{"S 3=1", "S 22=f3", "S 23=b"}));
    EXPECT_EQ(Sensor16(0x024), 500u);
}

// Hardware bin 2: the 2x2 table, rows / 2 + 7, start + 61, columns cut by
// half the start; hardware bin 3: the full table and read-out, binned 3x3 in
// software, so that the read-out counts as unbinned; both deliver their image.
TEST_F(Family840Test, SensorBin2AndSoftwareBin3)
{
    ASSERT_GE(Open(), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetControl(EKR_EXPOSURE, 2000);
    struct Case {
        int width, height, bin, softBin;
        unsigned mode, frameBytes, rowsReg;
        int rowOffset, columnDivisor;
        bool hardBinRun;
    } cases[] = {{256, 128, 2, 1, 0x39, 256 * 128, 128 / 2 + 7, 61, 2, true},
                 {192, 96, 3, 3, 0x29, 576 * 288, 288 / 2, 59, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        SetFormat(c.width, c.height, c.bin, EKR_IMG_RAW8);
        EXPECT_EQ(Sensor(0x001), c.mode);
        EXPECT_EQ(pSim->FrameBytes(), c.frameBytes);
        EXPECT_EQ(Sensor16(0x024), c.rowsReg);
        EXPECT_EQ(Sensor16(0x022), static_cast<unsigned>(Camera()->iStartY + c.rowOffset));
        EXPECT_EQ(Fpga(kFpgaHblk, 2), static_cast<unsigned>(Camera()->iStartX / c.columnDivisor + 4));
        EXPECT_EQ(Camera()->IsHardBinRun(), c.hardBinRun);
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        const std::vector<uint8_t> image = ReadExposure();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, {c.width, c.height, c.bin, c.softBin, EKR_IMG_RAW8, true}));
    }
}

// High speed on any board and with 16-bit output: the 12-bit table and the
// narrow ADC, the output kept at 16 bits.
TEST_F(Family840Test, HighSpeedWith16BitOutput)
{
    ASSERT_GE(Open(kOtherBoard), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW16);
    EXPECT_EQ(Fpga(kFpgaFormat) & 0x11, 0x11u);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(0x001), 0x2Au);
    EXPECT_EQ(Sensor(0x042), 0x88u);
    EXPECT_EQ(Fpga(kFpgaFormat) & 0x11, 0x10u);
    EXPECT_EQ(pSim->FrameBytes(), 256u * 128 * 2);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 360u);
}

// A region of fewer than 4 rows read out (6 while the sensor bins) is refused,
// also by the hardware-bin switch; the smallest accepted ones deliver frames.
TEST_F(Family840Test, RegionsTooSmallForTheSensorAreRefused)
{
    ASSERT_GE(Open(), 0);
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_NE(EKRSetROIFormat(iId, 64, 2, 1, EKR_IMG_RAW8), EKR_OK);
    SetFormat(64, 4, 2, EKR_IMG_RAW8); // 8 rows read out
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK) << "4 rows when the sensor bins";
    EXPECT_EQ(Control(EKR_HARDWARE_BIN), 0);
    EXPECT_EQ(Sensor(0x001), 0x29u);

    struct Case {
        bool hardwareBin;
        int height, bin, softBin;
    } cases[] = {{false, 4, 1, 1}, {true, 6, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SetControl(EKR_HARDWARE_BIN, c.hardwareBin ? 1 : 0);
        EXPECT_NE(EKRSetROIFormat(iId, 64, c.height - 2, c.bin, EKR_IMG_RAW8), EKR_OK);
        SetFormat(64, c.height, c.bin, EKR_IMG_RAW8);
        EXPECT_EQ(Fpga(0x08, 2), static_cast<unsigned>(c.height)) << "the FPGA's rows";
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        const std::vector<uint8_t> image = ReadExposure();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, {64, c.height, c.bin, c.softBin, EKR_IMG_RAW8, true}));
    }
}

// The sensor streams only between its own sequences: 0x00 = 4, 15 ms, 0xC5,
// 0xC6, 0xCA, 5 ms, the FPGA's start; and back in the reverse order with the
// FPGA's stop last. Good frames leave the status at 0x15. Video and a single
// exposure deliver.
TEST_F(Family840Test, StreamingSequencesAroundVideoAndExposure)
{
    ASSERT_GE(Open(), 0);
    SetFormat(512, 256, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    pSim->ClearLog();
    std::string log = LogOf([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(IsFrame(ReadVideo(), {512, 256, 1, 1, EKR_IMG_RAW8, true}));
        EXPECT_EQ((std::vector<unsigned>{Sensor(0x000), Sensor(0x0CA)}), (std::vector<unsigned>{4, 1}));
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_EQ(log.find("buff status:"), std::string::npos) << log;
    ExpectSensorStandby();
    const std::vector<std::string> steps = Steps({{kFpgaCtrl, kFpgaStop}});
    EXPECT_TRUE(Holds(steps, {"F 0=10", "S 0=4", "S c5=0", "S c6=0", "S ca=1", "F 0=0"}))
        << ::testing::PrintToString(steps);
    EXPECT_TRUE(Holds(steps, {"S ca=0", "S c5=3", "S c6=1", "S 0=5", "F 0=10"})) << ::testing::PrintToString(steps);
    const std::vector<sim::RegisterWrite> power = Writes(kReqWriteReg8, 0x000);
    const std::vector<sim::RegisterWrite> c5 = Writes(kReqWriteReg8, 0x0C5);
    ASSERT_FALSE(power.empty());
    const auto after = std::find_if(c5.begin(), c5.end(), [&](const auto& w) { return w.tTime > power[0].tTime; });
    ASSERT_NE(after, c5.end());
    EXPECT_GE(MsBetween(power[0], *after), 15);

    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_TRUE(IsFrame(ReadExposure(), {512, 256, 1, 1, EKR_IMG_RAW8, true}));
    ExpectSensorStandby();
}

// A 1,001,000 us exposure: the FPGA restarted to synchronise (the run has no
// status yet), the six long-exposure registers, the trigger signal, 0xCA = 0;
// at tick 2 the sensor waits (0xC5 = 3, 0xC6 = 1, 0x00 = 6), low power at
// tick 4, the line-sync stop at tick 6; the wake-up in the sensor's order
// before the signal falls, and the frame. One that never synchronises fails.
TEST_F(Family840Test, LongExposureSteps)
{
    ASSERT_GE(Open(), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1001000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_TRUE(IsFrame(ReadExposure(), {64, 32, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_NE(log.find("Long exp poll:1001ms lead:0ms"), std::string::npos) << log;

    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_GE(FpgaStartsBefore(*on), 2u) << "the stream's start and at least one restart to synchronise";

    const std::vector<std::string> steps = Steps({{kFpgaSensorIf, 0x11}, {kFpgaPower, 0x01}});
    EXPECT_TRUE(Holds(steps, {"S 5d6=5", "S 5a2=41", "S 4f0=22", "S 4d2=0", "S 4d1=1", "S 4dd=c0", "F b=1", "S ca=0",
                              "S c5=3", "S c6=1", "S 0=6", "F 19=1", "F b=11",
                              "F 19=0", "S 0=4", "S c5=0", "S c6=0", "S ca=1", "S 4dd=0", "S 4d1=0", "S 4d2=ff",
                              "S 4f0=20", "S 5a2=c3", "S 5d6=4", "F b=1", "F b=0"}))
        << ::testing::PrintToString(steps);
    // The tick actions come about 200, 400 and 600 ms into the exposure.
    const auto firstAfterOn = [&](uint8_t request, uint16_t reg, unsigned mask, unsigned value) {
        for (const sim::RegisterWrite& w : Writes(request, reg))
            if (w.tTime > on->tTime && (w.usValue & mask) == value)
                return MsBetween(*on, w);
        return -1LL;
    };
    EXPECT_GE(firstAfterOn(kReqWriteReg8, 0x000, 0xFF, 6), 200);
    EXPECT_GE(firstAfterOn(kReqWriteFpga, kFpgaPower, 0x01, 1), 400);
    EXPECT_GE(firstAfterOn(kReqWriteFpga, kFpgaSensorIf, 0x11, 0x11), 600);
    ExpectSensorStandby();

    ASSERT_TRUE(sim::FailStandbySync(*pSim, 100));
    pSim->ClearLog();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    EXPECT_EQ(Count(log, "EC sync status:"), 5u) << log;
    EXPECT_EQ(Count(log, "Long exposure EC sync failed."), 1u) << log;
    EXPECT_TRUE(pSim->Requests(sim::kReqGetFwVersion).empty());
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 0));
}

} // namespace

} // namespace family840_test_file
