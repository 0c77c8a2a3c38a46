// Families 839 and 841 on the standby skeleton, through the public interface
// against the simulated cameras: the read-out modes by the mode register's
// bit fields, the window whose sensor start stops at a cap, gain, offset and
// bandwidth floors, the long exposure's low-power steps and synchronisation,
// the trigger thread, a whole full-frame 16-bit frame and what each edition
// reports. Regions are the smallest that reach each path; every camera of
// these classes holds its full-frame buffers (1.0 to 1.5 GB), so CTest runs
// these tests alone under the large-frame lock (tests/standby/CMakeLists.txt).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "StandbyFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family839_test_file {

namespace {

using namespace standbytest;

constexpr uint16_t kStreamReg = 0x19E;
constexpr uint8_t kFpgaVblk = 0x06; // 16 bit: lines the FPGA drops at the top

// The facts of each class the tests compare with.
struct ClassFacts {
    const char* pszClass;
    unsigned aHmax[4];         // full 16-bit, full 12-bit, sensor 2x2, sensor 3x3
    long long aStepsMs[3];     // the low-power steps after the trigger signal
    bool bExitLoggedLast;      // leaving long-exposure mode logs after the FPGA's two writes (else before)
};
constexpr ClassFacts k839 = {"CCameraS839MM_Pro", {1715, 720, 1250, 660}, {970, 980, 990}, true};
constexpr ClassFacts k841 = {"CCameraS841MM_Pro", {1715, 760, 980, 760}, {800, 810, 820}, false};

class VeryLargeTest : public StandbyTest {
protected:
    // The sensor writes (register, value) since the log was cleared.
    std::vector<std::pair<unsigned, unsigned>> SensorWrites() const
    {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(kReqWriteReg8))
            out.push_back({w.usReg, w.usValue});
        return out;
    }

    // Index of the last sensor write matching, -1 when none.
    static int LastIndex(const std::vector<std::pair<unsigned, unsigned>>& writes, unsigned reg,
                         bool (*match)(unsigned))
    {
        for (int i = static_cast<int>(writes.size()) - 1; i >= 0; i--)
            if (writes[static_cast<size_t>(i)].first == reg && match(writes[static_cast<size_t>(i)].second))
                return i;
        return -1;
    }
};

// Every mode change writes the start-up table first, then the mode: register
// 0x01 ends as 0x00, 0x80, 0x84 or 0x85 and the FPGA takes the mode's line
// length; 16-bit output with high speed keeps the full 16-bit mode.
TEST_F(VeryLargeTest, ModesByTheModeRegister)
{
    for (const ClassFacts& c : {k839, k841}) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenStandby(c.pszClass), 0);
        struct Mode {
            bool hardwareBin, highSpeed;
            int bin;
            EKR_IMG_TYPE type;
            unsigned reg01, hmax;
        } modes[] = {{false, false, 1, EKR_IMG_RAW16, 0x00, c.aHmax[0]},
                     {false, true, 1, EKR_IMG_RAW8, 0x80, c.aHmax[1]},
                     {false, true, 1, EKR_IMG_RAW16, 0x00, c.aHmax[0]},
                     {true, false, 2, EKR_IMG_RAW8, 0x84, c.aHmax[2]},
                     {true, false, 3, EKR_IMG_RAW8, 0x85, c.aHmax[3]}};
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.reg01);
            SetControl(EKR_HARDWARE_BIN, m.hardwareBin ? 1 : 0);
            SetControl(EKR_HIGH_SPEED_MODE, m.highSpeed ? 1 : 0);
            // From another format, so that the one below sets the mode anew.
            SetFormat(64, 32, 1, m.type == EKR_IMG_RAW8 ? EKR_IMG_RAW16 : EKR_IMG_RAW8);
            pSim->ClearLog();
            SetFormat(64, 32, m.bin, m.type);
            const auto writes = SensorWrites();
            ASSERT_GE(writes.size(), 2u);
            EXPECT_EQ(writes[0], (std::pair<unsigned, unsigned>{kStreamReg, 1})) << "the start-up table first";
            EXPECT_EQ(writes[1], (std::pair<unsigned, unsigned>{0x000, 0x04}));
            EXPECT_EQ(Sensor(0x001), m.reg01);
            EXPECT_EQ(Fpga(kFpgaHmax, 2), m.hmax);
        }
        SetControl(EKR_HARDWARE_BIN, 0);
        SetControl(EKR_HIGH_SPEED_MODE, 0);
    }
}

// The sensor's start column stops at the cap and the FPGA skips the rest;
// a start past the right edge programs the region that fits.
TEST_F(VeryLargeTest, WindowStartPastTheCap)
{
    struct Case {
        const char* pszClass;
        int x;
        unsigned units, hblk, columns;
    } cases[] = {{k839.pszClass, 7088, 443, 52, 256 + 160},
                 {k839.pszClass, 7104, 443, 68, 256 + 16 + 160},
                 {k841.pszClass, 5824, 364, 48, 5936},
                 {k841.pszClass, 5840, 364, 64, 5936},
                 {k841.pszClass, 5808, 363, 48, (735 - 363) * 16},
                 // Past the edge: the start 11656 - 256 = 11400, 5576 of it skipped by the FPGA.
                 {k841.pszClass, 20000, 364, 5576 + 48, 5936}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " at " + std::to_string(c.x));
        if (Object() == nullptr || std::string(Camera()->Edition().pszClass) != c.pszClass) {
            ASSERT_GE(OpenStandby(c.pszClass), 0);
        }
        SetFormat(256, 64, 1, EKR_IMG_RAW8);
        ASSERT_EQ(EKRSetStartPos(iId, c.x, 100), EKR_OK);
        EXPECT_EQ(Sensor16(0x0A6), c.units);
        EXPECT_EQ(Fpga(kFpgaHblk, 2), c.hblk);
        EXPECT_EQ(Sensor16(0x18C), c.columns);
    }
    SetControl(EKR_EXPOSURE, 1000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsFrame(image, {256, 64, 1, 1, EKR_IMG_RAW8, false}));
}

// 841 in the sensor's 3x3 bin at its full 2916 rows: start register 75 and
// FPGA line skip 43, the start reported as row 0, and row 2914 of the image a
// copy of row 2913; the 839 sizes its window rows + 20 there.
TEST_F(VeryLargeTest, Bin3AtFullHeight)
{
    ASSERT_GE(OpenStandby(k841.pszClass), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(64, 2916, 3, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(0x006), 75u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 43u);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Sensor16(0x008), 2916u + 2);
    SetControl(EKR_EXPOSURE, 1000);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_EQ(image.size(), 64u * 2916);
    EXPECT_TRUE(std::equal(image.begin() + 2913 * 64, image.begin() + 2914 * 64, image.begin() + 2914 * 64));
    EXPECT_FALSE(std::equal(image.begin() + 2912 * 64, image.begin() + 2913 * 64, image.begin() + 2913 * 64))
        << "the other rows are the sensor's";

    SetFormat(64, 2000, 3, EKR_IMG_RAW8);
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(Sensor16(0x006), static_cast<unsigned>(y * 3 + 85));

    ASSERT_GE(OpenStandby(k839.pszClass), 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(64, 32, 3, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(0x008), 32u + 20);
    EXPECT_EQ(Sensor(0x187), 0u);
    // The sensor reads whole binned lines (14192 / 3 in fours, + 160), also
    // after the region's size was programmed; the FPGA skips to the region.
    EXPECT_EQ(Sensor16(0x18C), 4888u);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), static_cast<unsigned>((14192 - 192) / 2 / 16 * 16 / 3 + 24));
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(0x008), 32u + 1022);
    EXPECT_EQ(Sensor(0x187), 4u);
}

// Gain bands by class, the analog code into both pairs and the digital step;
// the offset x 10, x 100 / 16 while the sensor bins; the bandwidth floors.
TEST_F(VeryLargeTest, GainOffsetAndBandwidthFloors)
{
    struct Band {
        const char* pszClass;
        int gain;
        unsigned reg2D, reg4D;
    } bands[] = {{k839.pszClass, 59, 0x00, 0x08}, {k839.pszClass, 60, 0x04, 0x0A}, {k839.pszClass, 160, 0x05, 0x0A},
                 {k839.pszClass, 280, 0x05, 0x0C}, {k841.pszClass, 60, 0x00, 0x08}, {k841.pszClass, 61, 0x00, 0x0A},
                 {k841.pszClass, 160, 0x01, 0x08}, {k841.pszClass, 161, 0x01, 0x0A}, {k841.pszClass, 281, 0x01, 0x0C}};
    for (const Band& b : bands) {
        SCOPED_TRACE(std::string(b.pszClass) + " gain " + std::to_string(b.gain));
        if (Object() == nullptr || std::string(Camera()->Edition().pszClass) != b.pszClass) {
            ASSERT_GE(OpenStandby(b.pszClass), 0);
        }
        SetControl(EKR_GAIN, b.gain);
        EXPECT_EQ(Sensor(0x02D), b.reg2D);
        EXPECT_EQ(Sensor(0x04D), b.reg4D);
    }
    SetControl(EKR_GAIN, 470);
    EXPECT_EQ(Sensor16(0x02E), 3979u);
    EXPECT_EQ(Sensor16(0x030), 3979u);
    EXPECT_EQ(Sensor(0x03E), 0x10u);
    EXPECT_EQ(Sensor(0x3A4), 0x23u);

    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_OFFSET, 200);
    EXPECT_EQ(Sensor16(0x040), 0x07D0u);
    EXPECT_EQ(Sensor16(0x042), 0x07D0u);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetFormat(64, 32, 2, EKR_IMG_RAW8);
    SetControl(EKR_OFFSET, 200);
    EXPECT_EQ(Sensor16(0x040), 0x04E2u);
    SetControl(EKR_HARDWARE_BIN, 0);

    // 841 on a USB 3 host: 16-bit output at least 70 %, 8-bit without floor.
    SetFormat(64, 32, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 50);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 70);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 50);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 50);
}

// A 1 s exposure: the sensor's low-power set, the line-sync stop and the
// FPGA's low power at the first ticks after the class's three times, the
// restore in order before the trigger signal falls, the frame read; the FPGA
// restarted for the run's first long exposure; the stop leaves 0x19E = 0x05
// before the standby bit. Leaving the long-exposure mode then logs "Exit long
// exp mode" after the FPGA's trigger and wait modes are off (839) or before
// (841).
TEST_F(VeryLargeTest, OneSecondExposureInLowPower)
{
    for (const ClassFacts& c : {k839, k841}) {
        SCOPED_TRACE(c.pszClass);
        std::optional<sim::CameraProfile> profile = sim::StandbyProfile(c.pszClass);
        ASSERT_TRUE(profile.has_value());
        MarkFpgaWritesInLog(*profile, kFpgaCtrl);
        ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
        SetFormat(64, 32, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000000);
        pSim->ClearLog();
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        EXPECT_TRUE(IsFrame(ReadExposure(), {64, 32, 1, 1, EKR_IMG_RAW8, false}));

        const std::vector<sim::RegisterWrite> signal = Writes(kReqWriteFpga, kFpgaSensorIf);
        const auto [on, off] = TriggerSignal(signal);
        ASSERT_NE(on, nullptr);
        ASSERT_NE(off, nullptr);
        EXPECT_GE(FpgaStartsBefore(*on), 2u) << "the stream's start and at least one restart to synchronise";
        // The steps between the signal's rise and fall, in the order they came.
        std::vector<std::pair<std::string, long long>> steps;
        for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, 0x43E))
            if (w.tTime > on->tTime && w.tTime <= off->tTime)
                steps.push_back({"sensor low power " + std::to_string(w.usValue), MsBetween(*on, w)});
        for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaPower))
            if (w.tTime > on->tTime && w.tTime <= off->tTime)
                steps.push_back({"FPGA low power " + std::to_string(w.usValue & 1), MsBetween(*on, w)});
        for (const sim::RegisterWrite& w : signal)
            if (w.tTime > on->tTime && w.tTime <= off->tTime)
                steps.push_back({"line sync stop " + std::to_string((w.usValue >> 4) & 1), MsBetween(*on, w)});
        std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<std::string> order;
        for (const auto& s : steps)
            order.push_back(s.first);
        EXPECT_EQ(order, (std::vector<std::string>{"sensor low power 1", "line sync stop 1", "FPGA low power 1",
                                                   "FPGA low power 0", "sensor low power 3", "line sync stop 0",
                                                   "line sync stop 0"}));
        ASSERT_EQ(steps.size(), 7u);
        for (int i = 0; i < 3; i++)
            EXPECT_GT(steps[static_cast<size_t>(i)].second, c.aStepsMs[i] - 1) << order[static_cast<size_t>(i)];
        EXPECT_GE(steps[3].second, 1000);

        // The stop: 0x19E = 0x05, then the standby bit.
        const auto writes = SensorWrites();
        const int rest = LastIndex(writes, kStreamReg, [](unsigned v) { return v == 5; });
        const int standby = LastIndex(writes, 0x000, [](unsigned v) { return (v & 1) != 0; });
        ASSERT_GE(rest, 0);
        EXPECT_LT(rest, standby);
        ExpectStandby(kStreamReg);

        const std::string leave = LogOf([&] { SetControl(EKR_EXPOSURE, 999999); });
        const size_t exit = leave.find("]: Exit long exp mode\n");
        ASSERT_NE(exit, std::string::npos) << leave;
        EXPECT_EQ(Count(leave, "Exit long exp mode"), 1u) << leave;
        EXPECT_EQ(Count(leave.substr(0, exit), "<sim> FPGA 0x00 := "), c.bExitLoggedLast ? 2u : 0u) << leave;
        EXPECT_EQ(Count(leave, "<sim> FPGA 0x00 := "), 2u) << leave;
    }
}

// A long exposure that never synchronises: five restarts, then the thread
// ends and the exposure fails without probing the camera.
TEST_F(VeryLargeTest, LongExposureWithoutSynchronisationFails)
{
    ASSERT_GE(OpenStandby(k841.pszClass), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 999999);
    const std::string enter = LogOf([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_NE(enter.find("]: Enter long exp mode"), std::string::npos) << enter;
    EXPECT_EQ(Count(enter, "Enter long exp mode"), 1u) << enter;
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 100));
    pSim->ClearLog();
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    EXPECT_EQ(Count(log, "EC sync status:"), 5u) << log;
    EXPECT_EQ(Count(log, "Long exposure EC sync failed."), 1u) << log;
    EXPECT_TRUE(pSim->Requests(sim::kReqGetFwVersion).empty());
    ASSERT_TRUE(sim::FailStandbySync(*pSim, 0));
}

// Trigger mode: one frame per trigger, without the sync outputs; a short
// frame held in the buffer is sent again once, a second short one dropped;
// no trigger for 2 s drops nothing; the stop ends the thread.
TEST_F(VeryLargeTest, TriggerThread)
{
    ASSERT_GE(OpenStandby(k839.pszClass), 0);
    const ImageGeometry g = {64, 32, 1, 1, EKR_IMG_RAW8, false};
    StartSoftTriggerVideo(g);
    SoftTriggerFrame(g);
    EXPECT_TRUE(Writes(kReqWriteFpga, kFpgaSyncOut).empty());

    pSim->InjectFrameFault({sim::FrameFault::Short, 100});
    SoftTriggerFrame(g);
    EXPECT_EQ(pSim->FramesResent(), 1u);
    int dropped = -1;
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0);

    pSim->InjectFrameFault({sim::FrameFault::Short, 100, true});
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    EXPECT_TRUE(ReadVideo(2000).empty()) << "2 s without a good frame";
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(pSim->FramesResent(), 2u);
    SoftTriggerFrame(g);
    ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 1) << "waiting for triggers drops nothing";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ExpectStandby(kStreamReg);
}

// A lost frame reads no diagnostics from the camera: no firmware or FPGA
// version after a lost video frame, no GPIF state once a long exposure's
// re-sends are used up (rows of Family834Test.LostFrameReadsByFamily).
TEST_F(VeryLargeTest, LostFrameReadsNoDiagnostics)
{
    for (const ClassFacts& c : {k839, k841}) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenStandby(c.pszClass), 0);
        ExpectShortFrameReads(false, false);
        EKRCloseCamera(iId);
    }
}

// Failed reads of the power and mode registers write nothing, and the call
// reports the failure.
TEST_F(VeryLargeTest, FailedReadsWriteNothing)
{
    ASSERT_GE(OpenStandby(k841.pszClass), 0);
    pSim->ClearLog();
    pSim->FailRequest(sim::kReqReadReg8, sim::RequestFault::Stall);
    EXPECT_FALSE(Camera()->CamSetStandby(false));
    EXPECT_FALSE(Camera()->CamSetMode(4));
    EXPECT_FALSE(Camera()->CamSetADBit(4));
    pSim->FailRequest(sim::kReqReadReg8, sim::RequestFault::Stall, 0);
    EXPECT_TRUE(Writes(kReqWriteReg8, 0x000).empty());
    EXPECT_TRUE(Writes(kReqWriteReg8, 0x001).empty());
    EXPECT_TRUE(Camera()->CamSetMode(4));
    EXPECT_EQ(Sensor(0x001), 0x04u);
}

// A full-frame 16-bit 839 frame (289 transfers) arrives whole. The exposure
// moves 302 MB through the simulated link and into buffers used for the first
// time (8 s on an idle machine here, three times that with a third of a
// core): the wait for its end only catches a hang, so it is generous. The
// first frame is the one delivered: no transfer of it ran out of time.
TEST_F(VeryLargeTest, FullFrame16BitArrivesWhole)
{
    ASSERT_GE(OpenStandby(k839.pszClass), 0);
    SetFormat(14192, 10640, 1, EKR_IMG_RAW16);
    EXPECT_EQ(pSim->FrameBytes(), 14192u * 10640 * 2);
    SetControl(EKR_EXPOSURE, 32);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log, 300000), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(Count(log, "snap: EXP_SUCCESS"), 1u) << log;
    EXPECT_EQ(Count(log, "timed out"), 0u) << log;
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_EQ(image.size(), 14192u * 10640 * 2);
    EXPECT_TRUE(IsFrame(image, {14192, 10640, 1, 1, EKR_IMG_RAW16, false}));
}

// What each edition reports.
TEST_F(VeryLargeTest, EditionsReport)
{
    struct Edition {
        const char* pszClass;
        const char* pszName;
        const char* pszShort;
        int width, height;
    } editions[] = {{k839.pszClass, "KPL EKR839MM Pro", "EKR839MM Pro", 14192, 10640},
                    {k841.pszClass, "KPL EKR841MM Pro", "EKR841MM Pro", 11656, 8750}};
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.pszClass);
        ASSERT_GE(OpenStandby(e.pszClass), 0);
        ExpectEdition(e.pszName, e.pszShort, e.width, e.height, 16, false, {10, 10, 300, 20});
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(info.bCooler, EKR_TRUE);
        EXPECT_EQ(info.bGuidePort, EKR_FALSE);
        EXPECT_EQ(info.bTriggerCapable, EKR_TRUE);
        const std::vector<std::string> names = ControlNames(iId);
        for (const char* name : {"HardwareBin", "HighSpeedMode", "AntiDewHeater", "TargetTemp", "BandWidth"})
            EXPECT_TRUE(Has(names, name)) << name;
        EXPECT_FALSE(Has(names, "WB_R"));
        ExpectStandby(kStreamReg);
    }
}

} // namespace

} // namespace family839_test_file
