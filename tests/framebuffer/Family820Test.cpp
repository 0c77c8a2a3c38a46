// Family 820 of the cooled editions through the public interface against the
// simulated cameras: the window (rows in the sensor, columns in the FPGA) and
// the mode tables; gain and offset; line length, frame length and shutter
// start in line pairs; the power bits of register 0x00; and the long
// exposure's sleep sequence. One edition stands for the family where the
// editions do not differ.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CooledFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family820_test_file {

namespace {

using namespace cooledtest;
using cooledtest::kFpgaCtrl;
using cooledtest::kFpgaHeight;
using cooledtest::kFpgaHmax;
using cooledtest::kFpgaSensorIf;
using cooledtest::kFpgaVmax;
using cooledtest::kFpgaWidth;

constexpr const char* k820 = "CCameraS820MC";
constexpr const char* k820Pro = "CCameraS820MC_Pro";

// FPGA registers.
constexpr uint8_t kFpgaHblk = 0x02, kFpgaVblk = 0x06, kFpgaFormat = 0x0A, kFpgaExtIo = 0x22;
constexpr uint8_t kXhsStop = 0x10; // sensor interface register, bit 4

// The 820 sensor's registers.
constexpr uint16_t kPower = 0x00, kShutter = 0x07, kStartRow = 0x0A, kHeight = 0x0C;
constexpr uint16_t kGainCode = 0x1D, kGainCopy = 0x1F, kGainZero = 0x3F, kDigital = 0x56;
constexpr uint16_t kBlackLow = 0x5C, kBlackHigh = 0x5D;
constexpr uint16_t kModeRow = 0x17; // 0x1A full resolution, 0x0C 2 x 2
constexpr uint16_t kReadout = 0xB3;

class Family820Test : public CooledTest {
protected:
    int Line() const { return Object()->usPkg; }
    int FrameTimeUs() const { return Object()->iFrameTimeUs; }
    unsigned Vmax() const { return Fpga(kFpgaVmax, 3); }

    // The writes of the sensor's register 0x00 since the log was cleared.
    std::vector<sim::RegisterWrite> PowerWrites() const
    {
        std::vector<sim::RegisterWrite> v;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            if (w.usReg == kPower)
                v.push_back(w);
        return v;
    }

    // The first sensor write of reg := value at or after from.
    static Writes::const_iterator FindWrite(const Writes& writes, Writes::const_iterator from, uint16_t reg,
                                            unsigned value)
    {
        return std::find_if(from, writes.end(),
                            [&](const sim::RegisterWrite& w) { return w.usReg == reg && w.usValue == value; });
    }
};

// Start-up: the FPGA's register 0xD4 takes 0xCA before the sensor's power
// sequence; afterwards the sensor is out of standby with the FPGA stopped.
TEST_F(Family820Test, StartUpLeavesTheSensorOutOfStandby)
{
    ASSERT_GE(OpenEdition(k820Pro), 0);
    const Writes fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
    const Writes sensor = pSim->RegisterWrites(sim::kReqWriteReg8);
    const auto fpgaD4 = FindWrite(fpga, fpga.begin(), 0xD4, 0xCA);
    const auto first = FindWrite(sensor, sensor.begin(), 0xD8, 0x30);
    ASSERT_NE(fpgaD4, fpga.end());
    ASSERT_NE(first, sensor.end());
    EXPECT_LE(fpgaD4->tTime, first->tTime);
    EXPECT_NE(FindWrite(sensor, first, 0xD4, 0xFA), sensor.end());
    EXPECT_EQ(Sensor(kPower) & 0x07, 0u) << "power bits after start-up";
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0x10, 0x10u) << "FPGA stopped";
    EXPECT_FALSE(pSim->StreamOpen());
}

// The start-up pauses 5 ms once ahead of the power sequence, before the
// FPGA's register 0xD4 (InitCamera's step before the sensor table): the
// table it then sends starts with the power sequence itself, pauses 5 ms
// after it and goes on with `reglist`, which opens with its 20 ms pause.
// (The pauses leave no trace in the request log; the table says them.)
TEST_F(Family820Test, StartUpPausesOnceBeforeThePowerSequence)
{
    const REG_ENTRY expected[] = {{0xD8, 0x30},    {0x954, 0x01},    {0xD8, 0x00},  {0x954, 0x00},
                                  {0xD4, 0xFA},    {REG_PAUSE, 5},   {REG_PAUSE, 20}, {0x00, 0x00}};
    const RegList& startup = family820::kFamily.startup;
    ASSERT_GE(startup.iCount, 8);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(startup.pEntries[i].reg, expected[i].reg);
        EXPECT_EQ(startup.pEntries[i].value, expected[i].value);
        EXPECT_TRUE(RegRowSent(startup.pEntries[i]));
    }
    ASSERT_GE(OpenEdition(k820), 0);
    const std::vector<sim::RequestRecord> requests = pSim->Requests();
    const auto fpgaD4 = std::find_if(requests.begin(), requests.end(), [](const sim::RequestRecord& r) {
        return r.bRequest == sim::kReqWriteFpga && r.wValue == 0xD4 && r.wIndex == 0xCA;
    });
    ASSERT_NE(fpgaD4, requests.end());
    ASSERT_NE(fpgaD4 + 1, requests.end());
    EXPECT_EQ((fpgaD4 + 1)->bRequest, sim::kReqWriteReg8);
    EXPECT_EQ((fpgaD4 + 1)->wValue, 0xD8) << "the power sequence follows the FPGA's 0xD4 at once";
}

// Rows in the sensor (start row 26 + y, 24 + y in the hardware-bin geometry),
// columns in the FPGA (HBLK x + 52, or x / 2 + 26, VBLK 63 or 54); the mode
// table follows the hardware bin at bin 2; 16-bit output takes the shortest
// line 350 and, binned by the sensor, the low ADC.
TEST_F(Family820Test, WindowAndModeByRegion)
{
    const struct {
        const char* pszName;
        bool bHardBin;
        int iWidth, iHeight, iBin;
        EKR_IMG_TYPE eType;
        unsigned uRow, uHblk, uVblk, uRows, uColumns, uModeRow;
        bool bAdcHigh;
        int iPkgMin;
    } cases[] = {
        {"full frame", false, 6032, 4032, 1, EKR_IMG_RAW8, 26, 52, 63, 4032, 6032, 0x1A, true, 255},
        {"hardware bin 2 RAW16", true, 3016, 2016, 2, EKR_IMG_RAW16, 24, 26, 54, 2016, 3016, 0x0C, false, 350},
        {"software bin 2", false, 3016, 2016, 2, EKR_IMG_RAW8, 26, 52, 63, 4032, 6032, 0x1A, true, 255},
        {"hardware bin 2 RAW8", true, 1000, 600, 2, EKR_IMG_RAW8, 24 + 1416, 2016 / 2 + 26, 54, 600, 1000, 0x0C,
         false, 130},
    };
    ASSERT_GE(OpenEdition(k820), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SetFormat(c.iWidth * c.iBin, c.iHeight * c.iBin, 1, c.eType);
        SetControl(EKR_HARDWARE_BIN, c.bHardBin ? 1 : 0);
        SetFormat(c.iWidth, c.iHeight, c.iBin, c.eType);
        EXPECT_EQ(Sensor16(kStartRow), c.uRow);
        EXPECT_EQ(Fpga(kFpgaHblk, 2), c.uHblk);
        EXPECT_EQ(Fpga(kFpgaVblk, 2), c.uVblk);
        EXPECT_EQ(Sensor16(kHeight), c.uRows);
        EXPECT_EQ(Fpga(kFpgaHeight, 2), c.uRows);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), c.uColumns);
        EXPECT_EQ(Sensor(kModeRow), c.uModeRow);
        EXPECT_EQ(Sensor(kPower), c.bHardBin ? 0x38u : 0x00u);
        EXPECT_EQ((Fpga(kFpgaFormat) & 1) != 0, c.bAdcHigh) << "ADC width";
        EXPECT_EQ(Skeleton().iFrameLengthPkgMin, c.iPkgMin);
    }

    // A change of image type alone keeps the table: the 2 x 2 table's mode
    // bits stay while the standby bit is set by hand.
    pSim->SetSensorReg(kPower, 0x39);
    pSim->ClearLog();
    SetFormat(1000, 600, 2, EKR_IMG_RAW16);
    EXPECT_TRUE(PowerWrites().empty());
    EXPECT_EQ(Sensor(kPower), 0x39u);

    // The start in fours, pulled back into the sensor.
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(3000, 2000, 1, EKR_IMG_RAW8);
    const struct {
        int iX, iY, iWantX, iWantY;
    } starts[] = {{-5, 7, 0, 4}, {6000, 4000, 3032, 2032}, {101, 203, 100, 200}};
    for (const auto& s : starts) {
        SCOPED_TRACE(std::to_string(s.iX) + ", " + std::to_string(s.iY));
        ASSERT_EQ(EKRSetStartPos(iId, s.iX, s.iY), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, s.iWantX);
        EXPECT_EQ(y, s.iWantY);
        EXPECT_EQ(Sensor16(kStartRow), static_cast<unsigned>(26 + s.iWantY));
        EXPECT_EQ(Fpga(kFpgaHblk, 2), static_cast<unsigned>(52 + s.iWantX));
    }
}

// The analog code of the 4095-step curve up to 30 dB in both copies, digital
// 6 dB steps above; the black level ten times the offset.
TEST_F(Family820Test, GainSplitAndBlackLevel)
{
    ASSERT_GE(OpenEdition(k820), 0);
    const struct {
        int iGain;
        unsigned uCode, uDigital;
    } cases[] = {
        {0, 0, 0x00},        {300, 0xF7D, 0x00}, {301, 0xEFF, 0x10}, {360, 0xF7D, 0x10},
        {421, 0xEFF, 0x30}, {480, 0xF7D, 0x30}, {600, 0xF7D, 0x30}, {-5, 0, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        SetControl(EKR_GAIN, 150);
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
        EXPECT_EQ(Sensor16(kGainCopy), c.uCode);
        EXPECT_EQ(Sensor(kGainZero), 0u);
        EXPECT_EQ(Sensor(kDigital), c.uDigital);
    }
    EXPECT_EQ(Control(EKR_GAIN), 0);
    SetControl(EKR_GAIN, 999);
    EXPECT_EQ(Control(EKR_GAIN), 480);
    SetControl(EKR_OFFSET, 240);
    EXPECT_EQ(Sensor(kBlackLow), 0x60u);
    EXPECT_EQ(Sensor(kBlackHigh), 0x09u);
}

// The line, frame length and shutter start (line pairs, margin 2); the FPGA
// counts twice the frame length in the hardware-bin geometry; the cooled
// edition programs one frame time and 10 ms in long-exposure mode, the
// plain edition the whole exposure.
TEST_F(Family820Test, LineFrameLengthAndShutterStart)
{
    const struct {
        const char* pszName;
        const char* pszClass;
        bool bHardBin;
        int iWidth, iHeight, iBin;
        long lExposure;
        int iLine, iFrameUs;
        unsigned uVmax, uShutter;
        int iExpLines;
    } cases[] = {
        {"cooled full frame", k820Pro, false, 6032, 4032, 1, 10000, 255, 52351, 4106, 1660, 2444},
        {"cooled hardware bin at the frame time", k820Pro, true, 3016, 2016, 2, 13585, 130, 13585, 4180, 2, 2086},
        {"cooled long exposure", k820Pro, false, 6032, 4032, 1, 5000000, 255, 52351, 4892, 2, 4888},
        {"plain 10 s", k820, false, 1000, 1000, 1, 10000000, 255, 13693, 784315, 2, 784311},
        {"plain within the frame", k820, false, 1000, 1000, 1, 32, 255, 13693, 1074, 535, 537},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass));
        SetFormat(c.iWidth * c.iBin, c.iHeight * c.iBin, 1, EKR_IMG_RAW8);
        SetControl(EKR_HARDWARE_BIN, c.bHardBin ? 1 : 0);
        SetFormat(c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, 100);
        SetControl(EKR_EXPOSURE, c.lExposure);
        EXPECT_EQ(Line(), c.iLine);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.iLine));
        EXPECT_EQ(FrameTimeUs(), c.iFrameUs);
        EXPECT_EQ(Vmax(), c.uVmax);
        EXPECT_EQ(Sensor16(kShutter), c.uShutter);
        EXPECT_EQ(Object()->iExpLines, c.iExpLines);
    }
}

// The FPGA's wait and trigger modes follow the long-exposure mode at once.
TEST_F(Family820Test, ExposureSetterSwitchesTheFpgaModes)
{
    ASSERT_GE(OpenEdition(k820Pro), 0);
    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);
    const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, kCtrlWaitAndTrigger);
    EXPECT_TRUE(Has(log, "-----Enter long exp mode\n")) << log;
    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, 0u);
}

// A video over the 2 x 2 table (0x00 = 0x38): standby at the thread's start
// (0x39), wake-up (0x3D) and 10 ms later standby off (0x3C), the mode bits
// kept; a read of 0x00 that fails writes nothing.
TEST_F(Family820Test, PowerBitsKeepTheModeBits)
{
    ASSERT_GE(OpenEdition(k820), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(320, 240, 2, EKR_IMG_RAW8);
    ASSERT_EQ(Sensor(kPower), 0x38u);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const std::vector<sim::RegisterWrite> writes = PowerWrites();
    std::vector<unsigned> values;
    for (const sim::RegisterWrite& w : writes)
        values.push_back(w.usValue);
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(std::vector<unsigned>(values.begin(), values.begin() + 3), (std::vector<unsigned>{0x39, 0x3D, 0x3C}));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(writes[2].tTime - writes[1].tTime).count(), 10);
    EXPECT_EQ(values.back(), 0x3Du) << "standby at the end, the wake-up bit kept";
    EXPECT_EQ(Sensor(0x94F), 0u);
    EXPECT_EQ(Sensor(kReadout), 0x90u);

    // The thread's first read of 0x00 fails: no byte is built on 0.
    pSim->ClearLog();
    pSim->FailRequest(sim::kReqReadReg8, sim::RequestFault::Stall, 1);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    for (const sim::RegisterWrite& w : PowerWrites())
        EXPECT_EQ(w.usValue & 0x38, 0x38u) << "mode bits cleared by 0x" << std::hex << w.usValue;
}

// A long exposure of 1,001,000 us: trigger signal, low-power set, 0xB3 =
// 0x80, asleep; three ticks of 200 ms with the extension I/O byte 0xF0 at
// the second and the line-sync stop at the third; then the wake order and
// the trigger signal down; the low-power set ends at its off values.
TEST_F(Family820Test, LongExposureSleepSequence)
{
    ASSERT_GE(OpenEdition(k820Pro), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    const std::string log = Expose(1001000);
    EXPECT_TRUE(Has(log, "wait:1000\n")) << log;

    const Writes fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
    const Writes sensor = pSim->RegisterWrites(sim::kReqWriteReg8);
    const auto raised = FindSet(fpga, fpga.begin(), kFpgaSensorIf, 1);
    ASSERT_NE(raised, fpga.end());
    const auto lowPowerOn = FindWrite(sensor, sensor.begin(), 0x992, 0x01);
    const auto readoutAsleep = FindWrite(sensor, sensor.begin(), kReadout, 0x80);
    const auto asleep = std::find_if(sensor.begin(), sensor.end(), [](const sim::RegisterWrite& w) {
        return w.usReg == kPower && (w.usValue & 0x02);
    });
    const auto extIoAsleep = FindWrite(fpga, raised, kFpgaExtIo, 0xF0);
    const auto xhs = FindSet(fpga, raised, kFpgaSensorIf, kXhsStop | 1);
    ASSERT_NE(lowPowerOn, sensor.end());
    ASSERT_NE(readoutAsleep, sensor.end());
    ASSERT_NE(asleep, sensor.end());
    ASSERT_NE(extIoAsleep, fpga.end());
    ASSERT_NE(xhs, fpga.end());
    EXPECT_GE(MsBetween(raised->tTime, lowPowerOn->tTime), 50);
    EXPECT_GE(MsBetween(lowPowerOn->tTime, readoutAsleep->tTime), 50);
    EXPECT_GE(MsBetween(readoutAsleep->tTime, asleep->tTime), 100);
    EXPECT_GE(MsBetween(asleep->tTime, extIoAsleep->tTime), 200) << "extension I/O at tick 1";
    EXPECT_GE(MsBetween(extIoAsleep->tTime, xhs->tTime), 200) << "line-sync stop at tick 2";

    // The wake order.
    const auto xhsOff = std::find_if(xhs, fpga.end(), [](const sim::RegisterWrite& w) {
        return w.usReg == kFpgaSensorIf && (w.usValue & kXhsStop) == 0;
    });
    ASSERT_NE(xhsOff, fpga.end());
    EXPECT_GE(MsBetween(xhs->tTime, xhsOff->tTime), 200) << "after the third tick";
    const auto extIoAwake = FindWrite(fpga, xhsOff, kFpgaExtIo, 0xFF);
    const auto awake = std::find_if(asleep, sensor.end(), [](const sim::RegisterWrite& w) {
        return w.usReg == kPower && (w.usValue & 0x02) == 0;
    });
    const auto running = FindWrite(sensor, awake, kReadout, 0x90);
    const auto lowPowerOff = FindWrite(sensor, awake, 0x992, 0x00);
    const auto fallen = std::find_if(xhsOff, fpga.end(), [](const sim::RegisterWrite& w) {
        return w.usReg == kFpgaSensorIf && (w.usValue & 1) == 0;
    });
    ASSERT_NE(extIoAwake, fpga.end());
    ASSERT_NE(awake, sensor.end());
    ASSERT_NE(running, sensor.end());
    ASSERT_NE(lowPowerOff, sensor.end());
    ASSERT_NE(fallen, fpga.end());
    EXPECT_GE(MsBetween(xhsOff->tTime, extIoAwake->tTime), 50);
    EXPECT_GE(MsBetween(extIoAwake->tTime, awake->tTime), 50);
    EXPECT_GE(MsBetween(awake->tTime, running->tTime), 50);
    EXPECT_GE(MsBetween(running->tTime, lowPowerOff->tTime), 25);
    EXPECT_GE(MsBetween(lowPowerOff->tTime, fallen->tTime), 25);
    EXPECT_EQ(std::count_if(fpga.begin(), fpga.end(), [](const sim::RegisterWrite& w) { return w.usReg == kFpgaExtIo; }),
              2);

    // The low-power set on, then off: the sensor's running values.
    const struct {
        uint16_t usReg;
        unsigned uOff;
    } off[] = {{0x992, 0x00}, {0x976, 0x04}, {0x8F0, 0x20}, {0x8E6, 0xAA}, {0x8E7, 0x00}, {0x864, 0xAA}, {0x865, 0xAA},
               {0x867, 0x02}, {0x86B, 0x02}, {0x86E, 0xAA}, {0x86F, 0xAA}, {0x871, 0x02}, {0x875, 0x02}};
    for (const auto& r : off)
        EXPECT_EQ(Sensor(r.usReg), r.uOff) << std::hex << r.usReg;
    EXPECT_EQ(Sensor(0x94F), 0u);
    EXPECT_EQ(Sensor(0x936), 0u);
}

// Up to 1,000,999 us the sensor sleeps the exposure in whole ms less 400 ms,
// without extension I/O or line-sync stop.
TEST_F(Family820Test, ShortLongExposureSleepsInOnePause)
{
    ASSERT_GE(OpenEdition(k820), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    const std::string log = Expose(1000999);
    EXPECT_TRUE(Has(log, "Long exp sleep:600000us lead:400ms\n")) << log;
    const Writes fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
    EXPECT_EQ(FindWrite(fpga, fpga.begin(), kFpgaExtIo, 0xF0), fpga.end());
    EXPECT_EQ(FindSet(fpga, fpga.begin(), kFpgaSensorIf, kXhsStop), fpga.end());
    EXPECT_NE(FindWrite(fpga, fpga.begin(), kFpgaExtIo, 0xFF), fpga.end());
}

// Stopping video inside a long exposure ends the ticking; the wake order and
// one read still run.
TEST_F(Family820Test, StopInsideALongExposureStillWakesTheSensor)
{
    ASSERT_GE(OpenEdition(k820Pro), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 4000000);
    const std::string log = WithLog([&] {
        pSim->ClearLog();
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        // Asleep and ticking: the extension I/O byte went to 0xF0.
        for (int i = 0; i < 2000 && pSim->Fpga(kFpgaExtIo) != 0xF0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(pSim->Fpga(kFpgaExtIo), 0xF0u);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_EQ(Fpga(kFpgaExtIo), 0xFFu);
    EXPECT_EQ(Sensor(kPower) & 0x02, 0u) << "awake";
    EXPECT_EQ(Fpga(kFpgaSensorIf) & (kXhsStop | 1), 0u) << "line-sync stop and trigger signal off";
    EXPECT_EQ(Sensor(0x992), 0u) << "low-power set off";
    size_t reads = 0;
    for (size_t at = log.find("Long exp:Get one Frame"); at != std::string::npos;
         at = log.find("Long exp:Get one Frame", at + 1))
        reads++;
    EXPECT_EQ(reads, 1u) << log;
}

} // namespace

} // namespace family820_test_file
