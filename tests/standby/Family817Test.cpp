// Family 817 on the standby skeleton, through the public interface against
// the simulated cameras: the line lengths of the Pro and Duo editions on
// either board and their fan, LED and hub controls, the exposure, gain and
// window registers where the family departs from 824, standby around
// captures and window changes, the long exposure without GPS or trigger
// read-out, and video and single exposures on a Pro and a Duo edition.
#include <string>
#include <vector>

#include "ExpectedImage.h"
#include "StandbyFixture.h"
#include "standby/families/Family817Data.h"

namespace {

using namespace standbytest;

constexpr uint16_t kStreamReg = 0x1EE;
constexpr uint8_t kPlainBoard = 2;
constexpr uint8_t kFastBoard = 5;

class Family817Test : public StandbyTest {
protected:
    void ExpectStandby() const { StandbyTest::ExpectStandby(kStreamReg); }

    // The shutter start as written (0x18 low, 0x19 high).
    unsigned ShutterStart() const { return Sensor16(0x018); }
};

// Full frame, 16-bit, DDR on, 100 %: the Pro on a plain board runs lines of
// 1350 clocks (67.5 us), a frame of 67.5 x 4224 us; a Duo runs the fast
// board's line lengths on any board; the FPGA gives out 98.75 % on USB 3.
TEST_F(Family817Test, LineLengthsOfProAndDuoEditions)
{
    struct Case {
        const char* pszClass;
        uint8_t board;
        int pkg[4]; // full, high speed, hardware bin 2, hardware bin 3
    } cases[] = {{"CCameraS817MC_Pro", kPlainBoard, {1350, 370, 490, 250}},
                 {"CCameraS817MM_Pro", kFastBoard, {779, 304, 281, 141}},
                 {"CCameraS817MM_Duo", kPlainBoard, {779, 304, 281, 141}},
                 {"CCameraS817MC_Duo", kFastBoard, {779, 304, 281, 141}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " on board " + std::to_string(c.board));
        ASSERT_GE(OpenStandby(c.pszClass, c.board), 0);
        SetFormat(6248, 4176, 1, EKR_IMG_RAW16);
        const std::string log = LogOf([&] { SetControl(EKR_BANDWIDTH, 100); });
        EXPECT_NE(log.find("fPercent:98.75"), std::string::npos) << log;
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.pkg[0]));
        EXPECT_EQ(Camera()->iFrameTimeUs, static_cast<int>(c.pkg[0] / 20.0 * 4224));
        EXPECT_EQ(Sensor(0x002), 0x80u) << "the 16-bit ADC";

        SetControl(EKR_HIGH_SPEED_MODE, 1);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.pkg[1]));
        EXPECT_EQ(Sensor(0x002), 0x54u);
        SetControl(EKR_HIGH_SPEED_MODE, 0);
        SetControl(EKR_HARDWARE_BIN, 1);
        SetFormat(3120, 2088, 2, EKR_IMG_RAW16);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.pkg[2]));
        EXPECT_EQ(Sensor(0x001), 5u);
        SetFormat(2080, 1392, 3, EKR_IMG_RAW16);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.pkg[3]));
        EXPECT_EQ(Sensor(0x001), 7u);
        EKRCloseCamera(iId);
    }
}

// Fan, LED and hub controls: a Duo offers them whenever the FPGA's fan
// register reads 1, a Pro only on the fast board.
TEST_F(Family817Test, FanLedAndHubControls)
{
    struct Case {
        const char* pszClass;
        uint8_t board;
        int fanAdjust;
        bool offered;
    } cases[] = {{"CCameraS817MM_Pro", kPlainBoard, 1, false}, {"CCameraS817MM_Pro", kFastBoard, 1, true},
                 {"CCameraS817MC_Duo", kPlainBoard, 1, true},  {"CCameraS817MM_Duo", kPlainBoard, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " on board " + std::to_string(c.board) + ", fan register " +
                     std::to_string(c.fanAdjust));
        ASSERT_GE(OpenStandby(c.pszClass, c.board, false, c.fanAdjust), 0);
        const std::vector<std::string> names = ControlNames(iId);
        for (const char* name : {"FanSpeedAdjust", "PowerLedBright", "UsbHubReset"})
            EXPECT_EQ(Has(names, name), c.offered) << name;
        EKRCloseCamera(iId);
    }
}

// Margins of one line: an exposure of the whole frame gives shutter start 1
// and 4222 lines; one microsecond more takes the long formula; in
// long-exposure mode the sensor frame is frame time + 5 ms.
TEST_F(Family817Test, ExposureRegisters)
{
    ASSERT_GE(OpenStandby("CCameraS817MM_Pro", kPlainBoard), 0);
    SetFormat(6248, 4176, 1, EKR_IMG_RAW16);
    const int frameUs = Camera()->iFrameTimeUs;
    ASSERT_EQ(frameUs, 285120);
    SetControl(EKR_EXPOSURE, frameUs);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 4224u);
    EXPECT_EQ(ShutterStart(), 1u);
    EXPECT_EQ(Camera()->iExpLines, 4222);
    SetControl(EKR_EXPOSURE, frameUs + 1);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 4225u);
    EXPECT_EQ(ShutterStart(), 1u);
    SetControl(EKR_EXPOSURE, 1000000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 4299u); // trunc(290120 / 67.5) + 1
    EXPECT_EQ(Sensor(0x018), 1u);
    EXPECT_EQ(Sensor(0x019), 0u);

    // A shutter start of 100 is written in two-line units, except in
    // hardware bin 2 and 4: exposures of 4123 lines of 67.5 us, 2015 of 24.5 us
    // and 1315 of 12.5 us.
    SetControl(EKR_EXPOSURE, 278303);
    EXPECT_EQ(ShutterStart(), 50u);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(3120, 2088, 2, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 49368);
    EXPECT_EQ(ShutterStart(), 100u);
    SetFormat(2080, 1392, 3, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 16438);
    EXPECT_EQ(ShutterStart(), 50u);
}

// Gain from -2.5 dB: the sensor's low-gain setting below 0 dB, its 10 dB step
// from 10 dB, digital steps above 46 dB; written in the family's order.
TEST_F(Family817Test, GainRegisters)
{
    ASSERT_GE(OpenStandby("CCameraS817MC_Pro"), 0);
    ExpectRanges(iId, {{EKR_GAIN, -25, 700, 200, true}, {EKR_OFFSET, 0, 240, 1, false}});
    struct Case {
        int gain, stored, code;
        std::vector<unsigned> lowGain;
        unsigned step, digital;
    } cases[] = {{-25, -25, 0, {0, 0x11}, 0, 0},  {-30, -25, 0, {0, 0x11}, 0, 0}, {-1, -1, 988, {0, 0x11}, 0, 0},
                 {0, 0, 0, {0}, 0, 0},            {99, 99, 2785, {0}, 0, 0},      {100, 100, 0, {0}, 1, 0},
                 {460, 460, 4030, {0}, 1, 0},     {461, 461, 3966, {0}, 1, 0x10}, {800, 700, 4030, {0}, 1, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.gain);
        EXPECT_EQ(Control(EKR_GAIN), c.stored);
        EXPECT_EQ(SensorValues(0x67F), c.lowGain);
        EXPECT_EQ(Sensor16(0x030), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor16(0x032), static_cast<unsigned>(c.code));
        EXPECT_EQ(Sensor(0x02F), c.step);
        EXPECT_EQ(Sensor(0x040), c.digital);
    }

    pSim->ClearLog();
    SetControl(EKR_GAIN, -10);
    std::vector<unsigned> order;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8))
        order.push_back(w.usReg);
    EXPECT_EQ(order, (std::vector<unsigned>{0x67F, 0x67F, 0x030, 0x031, 0x032, 0x033, 0x02F, 0x040}));

    SetControl(EKR_OFFSET, 20);
    EXPECT_EQ(Sensor16(0x042), 200u);
    EXPECT_EQ(Sensor16(0x044), 200u);
}

// In every mode in which the sensor bins, the FPGA crops the columns and the
// window gets two more rows; at hardware bin 4 from the sensor's 2x2-binned
// lines, so that an off-centre region carries the columns asked for. A
// region within the sensor logs its image type before its alignment is
// checked.
TEST_F(Family817Test, BinnedWindowsAreCroppedByTheFpga)
{
    ASSERT_GE(OpenStandby("CCameraS817MM_Pro"), 0);
    struct Region {
        int width, height;
        EKR_IMG_TYPE type;
        bool accepted;
        const char* pszLog; // null: none
    } regions[] = {{1024, 768, EKR_IMG_RAW16, true, "kzr SetResolution IType, 4"},
                   {1020, 768, EKR_IMG_RAW8, false, "kzr SetResolution IType, 0"},
                   {6256, 768, EKR_IMG_RAW8, false, nullptr}};
    for (const Region& r : regions) {
        SCOPED_TRACE(r.width);
        const std::string log =
            LogOf([&] { EXPECT_EQ(EKRSetROIFormat(iId, r.width, r.height, 1, r.type) == EKR_OK, r.accepted); });
        EXPECT_EQ(Count(log, "kzr SetResolution IType, "), r.pszLog != nullptr ? 1u : 0u) << log;
        if (r.pszLog != nullptr) {
            EXPECT_EQ(Count(log, r.pszLog), 1u) << log;
        }
    }

    SetFormat(1024, 768, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 1024, 100), EKR_OK);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 24u);
    EXPECT_EQ(Sensor(0x0A7), 1u);
    EXPECT_EQ(Sensor16(0x00A), 768u);
    EXPECT_EQ(Sensor(0x1D8), 4u);
    EXPECT_EQ(Sensor16(0x1DD), 1024u + 24);
    EXPECT_EQ(Sensor16(0x008), 100u + 25);

    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(1024, 768, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 512, 50), EKR_OK); // sensor column 1024, row 100
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 530u);
    EXPECT_EQ(Sensor(0x0A7), 0u);
    EXPECT_EQ(Sensor(0x0A8), 64u);
    EXPECT_EQ(Sensor(0x0A9), 0u);
    EXPECT_EQ(Sensor16(0x00A), 768u + 2);
    EXPECT_EQ(Sensor(0x1D8), 0u);
    EXPECT_EQ(Sensor16(0x008), 100u + 25);

    SetFormat(1024, 768, 3, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 352, 13), EKR_OK); // sensor column 1056, row 39
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 363u);
    EXPECT_EQ(Sensor16(0x008), 36u + 27);
    EXPECT_EQ(Sensor16(0x00A), 768u + 2);

    // Hardware bin 4: the sensor's 2x2 mode, then a 2x2 software bin.
    SetFormat(1560, 1040, 4, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    EXPECT_EQ(pSim->FrameBytes(), 3120u * 2080);
    EXPECT_EQ(Sensor16(0x00A), 2082u);
    EXPECT_EQ(Sensor16(0x1DD), 3144u);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {1560, 1040, 4, 2, EKR_IMG_RAW8, false}));

    // Off centre at hardware bin 4, from sensor column 1040: the sensor sends
    // whole 2x2-binned lines, 18 blank columns first; the FPGA drops those
    // and the 520 binned columns left of the region. The simulated sensor's
    // lines are 4096 columns of the pattern, the frame's rows cut out of them
    // where the FPGA starts: each pixel of the image shows where it came from
    // (the pattern repeats along a line every 256 columns, as it does with
    // the frame's counter: a start 256 columns off would look like another
    // frame, and this one is not).
    SetFormat(128, 64, 4, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 260, 100), EKR_OK); // sensor column 1040, row 400
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 520u + 18);
    constexpr size_t kLine = 4096, kFirst = 520 + 18, kColumns = 256, kRows = 128;
    ASSERT_TRUE(sim::CutStandbyRows(*pSim, kLine));
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> offCentre = ReadExposure();
    ASSERT_TRUE(sim::CutStandbyRows(*pSim, 0));
    ASSERT_EQ(offCentre.size(), 128u * 64);
    ImageRecipe recipe;
    recipe.iWidth = 128;
    recipe.iHeight = 64;
    recipe.iSoftBin = 2;
    bool found = false;
    for (int counter = 0; counter < 256 && !found; counter++) {
        std::vector<uint8_t> frame(kColumns * kRows);
        for (size_t r = 0; r < kRows; r++)
            for (size_t c = 0; c < kColumns; c++)
                frame[r * kColumns + c] = sim::PatternByte(static_cast<uint16_t>(counter), r * kLine + kFirst + c);
        found = ExpectedReadoutOf(frame, recipe) == offCentre;
    }
    EXPECT_TRUE(found) << "the image comes from the region's columns";
}

// The streaming register runs at 1 and rests at 5; the FPGA starts 15 ms
// after the sensor left standby. After a single exposure a window change
// goes through standby and leaves the sensor awake.
TEST_F(Family817Test, StandbyStreamingAndWindowChanges)
{
    ASSERT_GE(OpenStandby("CCameraS817MC_Duo"), 0);
    ExpectStandby();
    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {256, 128, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_EQ(Sensor(kStreamReg), 1u);
    const std::vector<sim::RegisterWrite> power = Writes(kReqWriteReg8, 0x000);
    const std::vector<sim::RegisterWrite> control = Writes(kReqWriteFpga, kFpgaCtrl);
    const sim::RegisterWrite* awake = nullptr;
    for (const sim::RegisterWrite& w : power)
        if (!awake && !(w.usValue & 1))
            awake = &w;
    ASSERT_NE(awake, nullptr);
    const sim::RegisterWrite* start = nullptr;
    for (const sim::RegisterWrite& w : control)
        if (!start && w.tTime >= awake->tTime && !(w.usValue & 0x10))
            start = &w;
    ASSERT_NE(start, nullptr);
    EXPECT_GE(MsBetween(*awake, *start), 15);

    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ExpectStandby();

    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty());
    ExpectStandby();
    pSim->ClearLog();
    SetFormat(512, 256, 1, EKR_IMG_RAW8);
    // The sensor writes in order: standby set, the window, standby cleared.
    std::vector<unsigned> steps;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8)) {
        if (w.usReg == 0x000)
            steps.push_back(w.usValue & 1 ? 1 : 0);
        else if (w.usReg == 0x00A)
            steps.push_back(2);
    }
    EXPECT_EQ(steps, (std::vector<unsigned>{1, 2, 0}));
    EXPECT_EQ(Sensor(0x000) & 1, 0u) << "the sensor stays out of standby";
}

// No GPS and no trigger read-out; long exposures with a 400 ms lead (205 ms
// for the single pause) and without a message per frame.
TEST_F(Family817Test, LongExposuresWithoutGpsOrTrigger)
{
    ASSERT_GE(OpenStandby("CCameraS817MM_Duo"), 0);
    long value = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKRGetControlValue(iId, EKR_ROLLING_INTERVAL, &value, &bAuto), EKR_ERROR_GPS_UNSUPPORTED);
    float shr0 = 0;
    EXPECT_FALSE(Camera()->GetSHR0Time(shr0));

    SetFormat(256, 128, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_NE(log.find("Long exp sleep:795000us lead:205ms"), std::string::npos) << log;

    // Polls until 400 ms before the end; the streaming register's stopped
    // value at pass 6 (an exposure long enough that a loaded machine still
    // reaches that pass).
    SetControl(EKR_EXPOSURE, 1201000);
    pSim->ClearLog();
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_NE(log.find("Long exp poll:801ms lead:400ms"), std::string::npos) << log;
    EXPECT_EQ(log.find("Long exp:Get one Frame"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exp start"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exp end"), std::string::npos) << log;
    const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
    const auto [on, off] = TriggerSignal(signal);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    std::vector<sim::RegisterWrite> stream;
    for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, kStreamReg))
        if (w.tTime > on->tTime && w.tTime < off->tTime)
            stream.push_back(w);
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(stream[0].usValue, 5);
    EXPECT_GE(MsBetween(*on, stream[0]), 600);
    EXPECT_EQ(stream[1].usValue, 1);
    ExpectStandby();
}

// What the four editions report, and a video image and a single exposure on
// each.
TEST_F(Family817Test, EditionsReportTheirPropertiesAndDeliver)
{
    struct Edition {
        const char* pszClass;
        const char* pszName;
        const char* pszKey;
        bool bColor;
    } editions[] = {{"CCameraS817MM_Pro", "KPL EKR817MM Pro", "EKR817MM Pro", false},
                    {"CCameraS817MC_Pro", "KPL EKR817MC Pro", "EKR817MC Pro", true},
                    {"CCameraS817MM_Duo", "KPL EKR817MM Duo", "EKR817MM Duo", false},
                    {"CCameraS817MC_Duo", "KPL EKR817MC Duo", "EKR817MC Duo", true}};
    for (const Edition& e : CasesToDrive(editions)) {
        SCOPED_TRACE(e.pszClass);
        ASSERT_GE(OpenStandby(e.pszClass), 0);
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, e.pszName);
        EXPECT_STREQ(Object()->pszShortName, e.pszKey);
        EXPECT_EQ((std::vector<int>{info.iMaxWidth, info.iMaxHeight}), (std::vector<int>{6248, 4176}));
        EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bCooler, EKR_TRUE);
        EXPECT_FLOAT_EQ(Object()->fElecPerADU, 0.768f);
        const std::vector<std::string> names = ControlNames(iId);
        for (const char* name : {"HardwareBin", "HighSpeedMode", "AntiDewHeater", "TargetTemp"})
            EXPECT_TRUE(Has(names, name)) << name;
        EXPECT_EQ(Has(names, "WB_R"), e.bColor);
        EXPECT_NE(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK) << "no trigger modes";

        SetFormat(512, 256, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 2000);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> video = ReadVideo();
        ASSERT_FALSE(video.empty());
        EXPECT_TRUE(IsFrame(video, {512, 256, 1, 1, EKR_IMG_RAW8, e.bColor}));
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        const std::vector<uint8_t> snap = ReadExposure();
        ASSERT_FALSE(snap.empty());
        EXPECT_TRUE(IsFrame(snap, {512, 256, 1, 1, EKR_IMG_RAW8, e.bColor}));
        EKRCloseCamera(iId);
    }
}

} // namespace
