// Family 851 through the public interface against its simulated camera:
// properties and caps (bins 1 to 4, no sensor binning), the start-up order,
// the line length for the bandwidth in each read-out, frame time, frame
// length, start line and the long-frame block, the long-exposure mode at one
// clock, gain and offset under the hold 0x3008, the high-speed switch
// restarting video with the 8-bit table and the on-chip thermometer through
// the class (its capture in every format: CaptureTest.cpp).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "OlderFpgaFixture.h"

namespace {

constexpr const char* k851 = "CCameraS851MC";
constexpr uint8_t k851FpgaCtrl = 0x00;
constexpr uint8_t k851FpgaVmax = 0x10;
constexpr uint8_t k851FpgaHmax = 0x13;
constexpr uint16_t k851Hold = 0x3008;
constexpr uint16_t k851AdMode = 0x300C;
constexpr uint16_t k851AdMode2 = 0x3016;
constexpr uint16_t k851Ssh1 = 0x308D;
constexpr uint16_t k851LongFrameFlag = 0x3024;
constexpr uint8_t kReqSensorClockStart = 0xAF;

TEST_F(OlderFpgaTest, Family851PropertiesAndCaps)
{
    ASSERT_GE(OpenEdition(k851), 0);
    _EKR_CAMERA_INFO info{};
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_EQ(std::string(info.szName), "KPL EKR851MC");
    EXPECT_EQ(info.iMaxWidth, 2064);
    EXPECT_EQ(info.iMaxHeight, 1544);
    EXPECT_DOUBLE_EQ(info.dPixelUm, 3.45);
    EXPECT_EQ(info.bColor, EKR_TRUE);
    EXPECT_EQ(info.bCooler, EKR_FALSE);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(info.aiBins[i], i + 1);
    EXPECT_EQ(info.aiBins[4], 0);
    ExpectRanges(iId, {{EKR_GAIN, 0, 480, 200, true},
                       {EKR_OFFSET, 0, 240, 240, false},
                       {EKR_WB_R, 1, 99, 52, true},
                       {EKR_WB_B, 1, 99, 95, true},
                       {EKR_EXPOSURE, 32, 2000000000, 10000, true}});
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_FALSE(Has(names, "HardwareBin"));
    EXPECT_TRUE(Has(names, "HighSpeedMode"));
    // No sensor binning: the flag is refused and stays off.
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK);
    EXPECT_FALSE(Object()->bHardwareBin);
    EXPECT_FALSE(Object()->SetHardwareBin(true));
    EXPECT_FALSE(Object()->bHardwareBin);
}

// The common table from 0x3000 = 1 to 0x3DE7 = 1, the FPGA's blanking 0 and
// 11 (both bytes of each) once under its hold, and the sensor clock started only after the FPGA's
// set-up; a window change writes the 117-row table inside the sensor's hold
// and no blanking.
TEST_F(OlderFpgaTest, Family851StartUpAndWindow)
{
    ASSERT_GE(OpenEdition(k851), 0);
    // The register writes and the clock request, in order.
    std::vector<std::string> log;
    for (const sim::RequestRecord& r : pSim->Requests()) {
        char text[32];
        if (r.bRequest == sim::kReqWriteFpga)
            std::snprintf(text, sizeof text, "F%X=%X", r.wValue, r.wIndex);
        else if (r.bRequest == sim::kReqWriteReg8)
            std::snprintf(text, sizeof text, "S%X=%X", r.wValue, r.wIndex);
        else if (r.bRequest == kReqSensorClockStart)
            std::snprintf(text, sizeof text, "clock");
        else
            continue;
        log.push_back(text);
    }
    const int first = IndexOf(log, "S3000=1");
    const int last = IndexOf(log, "S3DE7=1", first);
    const int reset = IndexOf(log, "F0=0", last);
    const int afterReset = IndexOf(log, "S300A=1", reset);
    const int stopped = IndexOf(log, "F0=30", afterReset);
    const int hblk = IndexOf(log, "F2=0", stopped);
    const int vblk = IndexOf(log, "F6=B", hblk);
    const int release = IndexOf(log, "F1=0", vblk);
    EXPECT_GE(first, 0);
    EXPECT_GT(last, first);
    EXPECT_EQ(IndexOf(log, "S3001=C0", first) - first, 8) << "the tenth row of the common table, after a pause";
    EXPECT_EQ(last - first, 9) << "of the 75 tuning rows only the last is given: the others are never sent";
    EXPECT_GT(reset, last);
    EXPECT_GT(afterReset, reset);
    EXPECT_GT(stopped, afterReset);
    EXPECT_GT(vblk, hblk);
    EXPECT_EQ(IndexOf(log, "F3=0", hblk), hblk + 1) << "the high byte of the horizontal blanking";
    EXPECT_EQ(IndexOf(log, "F7=0", vblk), vblk + 1) << "the high byte of the vertical blanking";
    EXPECT_GT(release, vblk);
    EXPECT_GT(IndexOf(log, "clock"), release) << "the sensor clock starts after the FPGA's set-up";

    pSim->ClearLog();
    const std::string said = WithLog([&] { SetFormat(1024, 768, 1, EKR_IMG_RAW8); });
    EXPECT_EQ(CountIn(said, "Cam_SetResolution]: SetResolution! start pos x:520 y:388 iHeight:768 iWidth:1024 \n"), 1)
        << said;
    log = WriteLog();
    EXPECT_EQ(IndexOf(log, "F2=0"), -1) << "no blanking with a window";
    EXPECT_EQ(IndexOf(log, "F6=B"), -1);
    // Of the 117 rows of the mode table only the AD mode and 0x4012/0x4013
    // are given: they are written one after the other, the others never.
    const int hold = IndexOf(log, "S3008=1", IndexOf(log, "F1=1"));
    const int table = IndexOf(log, "S300C=1", hold);
    const int holdOff = IndexOf(log, "S3008=0", table);
    EXPECT_GE(hold, 0);
    EXPECT_GT(table, hold);
    ASSERT_GT(holdOff, table + 3);
    EXPECT_EQ(std::vector<std::string>(log.begin() + table, log.begin() + table + 4),
              (std::vector<std::string>{"S300C=1", "S3016=1", "S4012=53", "S4013=A"}));
    // The window's height, then its width, inside the hold.
    const int size = IndexOf(log, "S3316=0", table);
    ASSERT_GT(size, table);
    EXPECT_LT(size, holdOff);
    EXPECT_EQ(std::vector<std::string>(log.begin() + size, log.begin() + size + 4),
              (std::vector<std::string>{"S3316=0", "S3317=3", "S3314=0", "S3315=4"}));
    EXPECT_EQ(Sensor16(0x3314), 1024u);
    EXPECT_EQ(Sensor16(0x3316), 768u);
    EXPECT_EQ(Sensor16(0x3310), (2064u - 1024) / 2);
    EXPECT_EQ(Sensor16(0x3312), (1544u - 768) / 2);
    EXPECT_EQ(Sensor(0x4012), 0x53u);
    EXPECT_EQ(Sensor(0x4013), 0x0Au);
}

// Full frame, 8-bit output at 37125 kHz and line 225 (6.0606 us): frame time
// 9601 us. 5000 us is a start line of 760 in a frame of 1582 lines; 10000 us
// a frame of 1657 lines from line 10; 200,000 us adds the long-frame block.
TEST_F(OlderFpgaTest, Family851FrameLengthStartLineAndLongFrameBlock)
{
    ASSERT_GE(OpenEdition(k851), 0);
    SetFormat(2064, 1544, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    ASSERT_EQ(Object()->usPkg, 225u);
    EXPECT_EQ(Object()->iFrameTimeUs, 9601);
    const struct {
        long lExposure;
        unsigned uVmax, uSsh1;
        unsigned uFlag;
    } cases[] = {{5000, 1582, 760, 0}, {10000, 1657, 10, 0}, {200000, 33007, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lExposure);
        pSim->ClearLog();
        SetControl(EKR_EXPOSURE, c.lExposure);
        EXPECT_EQ(Fpga(k851FpgaVmax, 3), c.uVmax);
        EXPECT_EQ(Sensor24(k851Ssh1), c.uSsh1);
        EXPECT_EQ(Sensor(k851LongFrameFlag), c.uFlag);
        const std::vector<std::string> log = WriteLog();
        const int hold = IndexOf(log, "S3008=1");
        const int flag = IndexOf(log, c.uFlag ? "S3024=1" : "S3024=0", hold);
        const int release = IndexOf(log, "S3008=0", flag);
        EXPECT_GE(hold, 0);
        EXPECT_GT(flag, IndexOf(log, "F1=0", hold)) << "after the FPGA's frame length";
        EXPECT_GT(release, flag);
        EXPECT_EQ(IndexOf(log, "S309C=2C") >= 0, c.uFlag == 1) << "the block only when long";
    }
    EXPECT_EQ(Object()->iExpLines, 33007 - 10 - 1);
    EXPECT_EQ(Sensor(0x309C), 0x2Cu);
    EXPECT_EQ(Sensor(0x40B3), 0xFFu);
    EXPECT_EQ(Sensor16(0x40B5), 1623u);
    EXPECT_EQ(Sensor16(0x40BA), 1623u);
    EXPECT_EQ(Sensor16(0x40B8), 4095u);
    EXPECT_EQ(Sensor(0x40BC), 0xFFu) << "B's low byte";
    EXPECT_TRUE(Written(sim::kReqWriteReg8, 0x40BD).empty()) << "no register is known for B's high byte";

    // Back to 5000 us: only the flag, the block keeps its values.
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 5000);
    EXPECT_EQ(Sensor(k851LongFrameFlag), 0u);
    EXPECT_EQ(Object()->iExpLines, 821);
    EXPECT_TRUE(Written(sim::kReqWriteReg8, 0x40B5).empty());
    EXPECT_EQ(Sensor16(0x40B5), 1623u);
}

// Full frame on USB 3 at 100 %: the budget's line is 196 clocks in 8-bit
// output, so the 12-bit read-out's 225 holds and the high-speed read-out's
// 155 does not; 393 with 16-bit output.
TEST_F(OlderFpgaTest, Family851LineLengthInEachReadout)
{
    ASSERT_GE(OpenEdition(k851), 0);
    const struct {
        EKR_IMG_TYPE eType;
        bool bHighSpeed;
        unsigned uLine;
        unsigned uAdMode;
    } cases[] = {{EKR_IMG_RAW8, false, 225, 1}, {EKR_IMG_RAW8, true, 196, 2}, {EKR_IMG_RAW16, false, 393, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.eType << (c.bHighSpeed ? " high speed" : ""));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(2064, 1544, 1, c.eType);
        SetControl(EKR_BANDWIDTH, 100);
        EXPECT_EQ(Object()->iCMOSClk, 37125);
        EXPECT_EQ(Object()->usPkg, c.uLine);
        EXPECT_EQ(Fpga(k851FpgaHmax, 2), c.uLine);
        EXPECT_EQ(Sensor(k851AdMode), c.uAdMode);
        EXPECT_EQ(Sensor(k851AdMode2), c.uAdMode);
    }
}

// Bins 1 to 4 with the binned window in whole eights of columns and even
// rows: 688 x 514 at bin 3 (2064 x 1542) is taken, 687 refused; the window's
// log line gives its size in sensor pixels.
TEST_F(OlderFpgaTest, Family851SoftwareBinRegions)
{
    ASSERT_GE(OpenEdition(k851), 0);
    const std::string said = WithLog([&] { EXPECT_EQ(EKRSetROIFormat(iId, 688, 514, 3, EKR_IMG_RAW8), EKR_OK); });
    EXPECT_EQ(CountIn(said, "Cam_SetResolution]: SetResolution! start pos x:0 y:0 iHeight:1542 iWidth:2064 \n"), 1)
        << said;
    EXPECT_EQ(Sensor16(0x3314), 2064u);
    EXPECT_EQ(Sensor16(0x3316), 1542u);
    EXPECT_EQ(Fpga(0x04, 2), 2064u) << "the frame comes unbinned";
    EXPECT_EQ(Fpga(0x08, 2), 1542u);
    EXPECT_NE(EKRSetROIFormat(iId, 687, 514, 3, EKR_IMG_RAW8), EKR_OK);
    EXPECT_EQ(EKRSetROIFormat(iId, 516, 386, 4, EKR_IMG_RAW16), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 320, 240, 5, EKR_IMG_RAW8), EKR_OK);
}

// With 16-bit output the high-speed switch only stores the flag; with 8-bit
// output during video it restarts the capture with the 8-bit table loaded:
// the region first (centred), then the offset, then the start it had.
TEST_F(OlderFpgaTest, Family851HighSpeedRestartsVideoWithTheEightBitTable)
{
    ASSERT_GE(OpenEdition(k851), 0);
    SetFormat(256, 128, 1, EKR_IMG_RAW16);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_TRUE(WriteLog().empty());
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
    SetControl(EKR_HIGH_SPEED_MODE, 0);

    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 100, 50), EKR_OK);
    SetControl(EKR_OFFSET, 200);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    const int resets = pSim->Resets();
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    const std::vector<std::string> log = WriteLog();
    const int centred = IndexOf(log, "S3310=88"); // (2064 - 256) / 2 = 0x388
    const int table = IndexOf(log, "S4012=D7", centred);
    const int offset = IndexOf(log, "S3254=C8", table);
    const int start = IndexOf(log, "S3310=64", offset);
    EXPECT_GE(centred, 0);
    EXPECT_GT(table, centred);
    EXPECT_GT(offset, table) << "the offset after the region";
    EXPECT_GT(start, offset) << "the start after the offset";
    EXPECT_EQ(IndexOf(log, "S3254=C8"), offset) << "the offset once, after the region";
    EXPECT_TRUE(WaitFor([&] { return pSim->Resets() > resets; })) << "the capture started again";
    EXPECT_TRUE(Object()->thrCapture.IsRunning());
    EXPECT_EQ(Sensor(k851AdMode), 2u);
    EXPECT_EQ(Sensor(k851AdMode2), 2u);
    EXPECT_EQ(Sensor(0x4012), 0xD7u);
    EXPECT_EQ(Sensor(0x4013), 0x0Fu);
    EXPECT_EQ(Fpga(0x0A), 0x00u) << "the FPGA's high-speed format";
    EXPECT_EQ(Sensor16(0x3310), 100u) << "the start kept";
    EXPECT_EQ(Sensor16(0x3312), 50u);
    EXPECT_TRUE(IsFrame(ReadVideo(), {256, 128, 1, 1, EKR_IMG_RAW8, true}));
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// 1,000,000 us: the long run byte and the entry message; 999,999 us: the
// exit message and the run byte, the clock still 37125 kHz and not set
// again, no power register and no speed register.
TEST_F(OlderFpgaTest, Family851LongExposureModeAtOneClock)
{
    ASSERT_GE(OpenEdition(k851), 0);
    pSim->ClearLog();
    const std::string entered = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_NE(entered.find("-----Enter long exp mode"), std::string::npos) << entered;
    EXPECT_EQ(Written(sim::kReqWriteFpga, k851FpgaCtrl), std::vector<unsigned>{0xE1});
    EXPECT_TRUE(Object()->bLongExpMode);
    pSim->ClearLog();
    const std::string left = WithLog([&] { SetControl(EKR_EXPOSURE, 999999); });
    EXPECT_NE(left.find("-----Exit long exp mode"), std::string::npos) << left;
    EXPECT_EQ(Written(sim::kReqWriteFpga, k851FpgaCtrl), std::vector<unsigned>{0x21});
    EXPECT_FALSE(Object()->bLongExpMode);
    EXPECT_EQ(Object()->iCMOSClk, 37125);
    EXPECT_EQ(left.find("set clk"), std::string::npos) << left;
    EXPECT_TRUE(Written(sim::kReqWriteFpga, 0x19).empty());
    EXPECT_TRUE(Written(sim::kReqWriteReg8, 0x3009).empty());
}

// Gain in 0x3204/0x3205 and offset in 0x3254/0x3255, each inside the hold
// 0x3008.
TEST_F(OlderFpgaTest, Family851GainAndOffsetUnderTheHold)
{
    ASSERT_GE(OpenEdition(k851), 0);
    const struct {
        EKR_CONTROL_TYPE eType;
        long lValue, lStored;
        uint16_t usReg;
    } cases[] = {{EKR_GAIN, 480, 480, 0x3204}, {EKR_GAIN, 481, 480, 0x3204}, {EKR_OFFSET, 200, 200, 0x3254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " " << c.lValue);
        pSim->ClearLog();
        SetControl(c.eType, c.lValue);
        EXPECT_EQ(Control(c.eType), c.lStored);
        EXPECT_EQ(Sensor16(c.usReg), static_cast<unsigned>(c.lStored));
        const std::vector<std::string> log = WriteLog();
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log.front(), "S3008=1");
        EXPECT_EQ(log.back(), "S3008=0");
    }
}

// The on-chip thermometer through the class: latched inside the hold, 700
// is 33.512 degrees; a failed read is 0. The Temperature control reads the
// board's thermometer and never latches the sensor's.
TEST_F(OlderFpgaTest, Family851OnChipThermometer)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass(k851);
    ASSERT_TRUE(profile);
    profile->dAmbientC = 246.312 - 0.304 * 700; // the camera stays where the sensor reads 700
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    pSim->ClearLog();
    EXPECT_FLOAT_EQ(Object()->GetSensorTempInside(), 33.512f);
    EXPECT_FLOAT_EQ(Object()->fTemperature, 33.512f);
    EXPECT_EQ(WriteLog(), (std::vector<std::string>{"S3008=1", "S301D=1", "S301D=0", "S3008=0"}));

    pSim->ClearLog();
    long temperature = 0;
    EKR_BOOL isAuto = EKR_FALSE;
    ASSERT_EQ(EKRGetControlValue(iId, EKR_TEMPERATURE, &temperature, &isAuto), EKR_OK);
    EXPECT_NEAR(temperature, 335, 5);
    EXPECT_TRUE(Written(sim::kReqWriteReg8, 0x301D).empty());

    pSim->FailRequest(sim::kReqReadReg8, sim::RequestFault::Stall);
    EXPECT_EQ(Object()->GetSensorTempInside(), 0.0f);
    EXPECT_EQ(Object()->fTemperature, 0.0f);
    pSim->ClearRequestFaults();
}

} // namespace
