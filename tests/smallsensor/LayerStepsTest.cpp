// The order of the small-sensor layer's shared steps, a row per family,
// through the camera's start-up and the public interface against the
// simulated cameras: how start-up ends (the closing steps in each family's
// order, the line length it leaves, the stream left as the start-up
// programmed it or the sensor put in standby, the FPGA never stopped a second
// time), the FPGA's wait and trigger modes and its low power on entering and
// leaving the long-exposure mode with the mode's log lines among them, the
// sensor mode on a change of bin or of output type, the output width among a
// region's steps, a high-speed switch asked in 16-bit output, and the
// regions accepted at a saved hardware bin 2.
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"
#include "XMLconfig.h"

namespace layersteps_test {

using Steps = std::vector<std::string>;

class LayerStepsTest : public SmallSensorTest {};

// ---- Start-up ---------------------------------------------------------------------------

struct StartUpCase {
    const char* pszClass;
    bool bUsb3;
    // The registers that show the closing steps, and the order in which
    // start-up writes them once the FPGA has its unity gains.
    Steps vRegs;
    Steps vOrder;
    // The writes of the standby register 0x3000 over the whole start-up.
    Steps vStandby;
    // Start-up ends putting the sensor in standby (0x3000 = 1 the last
    // write), else nothing after the closing steps writes the standby
    // register. The FPGA keeps the state its set-up left either way: no
    // second stop.
    bool bStandbyLast;
    unsigned uHmax; // the line length start-up leaves (automatic bandwidth)
};

const StartUpCase kStartUps[] = {
    // 838, 832: clock; gain; exposure; bandwidth (which applies the exposure
    // again). Nothing writes 0x3000; 832's table leaves the sensor in standby.
    {"CCameraS838MC", true, {"S3009", "S3014", "S3020", "F13"}, {"S3009", "S3014", "S3020", "F13", "S3020"}, {},
     false, 203},
    {"CCameraS832MC", true, {"S3009", "S3014", "S3020", "F13"}, {"S3009", "S3014", "S3020", "F13", "S3020"},
     {"S3000=1", "S3000=1"}, false, 261},
    // 845: sensor mode; bandwidth (and exposure); gain; exposure. The table
    // leaves the sensor operating.
    {"CCameraS845MC", true, {"S3044", "F13", "S3014", "S3020"}, {"S3044", "F13", "S3020", "S3014", "S3020"},
     {"S3000=0"}, false, 274},
    // 847: as 838; at 60 % the load value of the shortest line, 420, holds:
    // no read-out mode is selected until the region's. With the frame buffer
    // the line is the shortest itself, whose load value there is 312.
    {"CCameraS847MC", true, {"S3101", "S301F", "S3034", "F13"}, {"S3101", "S301F", "S3034", "F13", "S3034"}, {},
     false, 700},
    {"CCameraS847MC_Pro", true, {"S3101", "S301F", "S3034", "F13"}, {"S3101", "S301F", "S3034", "F13", "S3034"},
     {}, false, 312},
    // The small-resolution protocol: the output width (with the black level
    // again) before the clock, then read-out mode, bandwidth, gain, exposure,
    // and the sensor in standby at the end. 836 MC on a USB 2 host: the
    // host's budget gives 647 clocks, 808 at 80 %.
    {"CCameraS823MM_Pro", true, {"FA", "S35C0", "F13", "S3514", "S3240"},
     {"S35C0", "FA", "S35C0", "F13", "S3240", "S3514", "S3240"}, {"S3000=1"}, true, 142},
    {"CCameraS836MC", false, {"FA", "S400E", "F13", "S3204", "S308D"},
     {"FA", "S400E", "F13", "S308D", "S3204", "S308D"}, {"S3000=1"}, true, 808},
    // 828's table starts and ends with the standby register.
    {"CCameraS828MM_Pro", true, {"FA", "S35C0", "F13", "S3514", "S3240"},
     {"S35C0", "FA", "S35C0", "F13", "S3240", "S3514", "S3240"}, {"S3000=1", "S3000=0", "S3000=1"}, true, 249},
};

TEST_F(LayerStepsTest, StartUpEndsAsTheFamilySays)
{
    for (const StartUpCase& c : kStartUps) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " on USB 3" : " on USB 2"));
        int closing = 0;
        const std::vector<std::string> log = StartUpWrites(c.pszClass, c.bUsb3, &closing);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(WrittenInOrder(log, closing, c.vRegs), c.vOrder);
        EXPECT_EQ(WritesOf(log, "S3000="), c.vStandby);
        EXPECT_TRUE(WritesOf(log, "F0=", closing).empty()) << "the FPGA as its set-up left it";
        if (c.bStandbyLast) {
            EXPECT_EQ(log.back(), "S3000=1");
        } else {
            EXPECT_TRUE(WritesOf(log, "S3000=", closing).empty());
        }
        EXPECT_EQ(Hmax(), c.uHmax);
    }
}

// ---- Long-exposure mode --------------------------------------------------------------------

struct LongModeCase {
    const char* pszClass;
    bool bUsb3;
    // The FPGA's wait and trigger modes at each write ("W-": wait mode on,
    // trigger mode off), its low power ("low power", "full power") and the
    // mode's log lines ("enter", "exit"), in the order they come entering the
    // mode...
    Steps vEnter;
    Steps vLeave; // ...and leaving it
};

// The FPGA's mode and low-power writes and the long-exposure mode's log
// lines in a log of a camera whose simulator marks those writes in it
// (LongModeCase).
Steps ModeAndPowerSteps(const std::string& log)
{
    constexpr unsigned kWaitMode = 0x40, kTriggerMode = 0x80; // bits of sim::kFpgaCtrl
    constexpr unsigned kLowPower = 0x01;                      // bit of sim::kFpgaPower
    char ctrl[32], power[32];
    std::snprintf(ctrl, sizeof ctrl, "<sim> FPGA 0x%02X := 0x", sim::kFpgaCtrl);
    std::snprintf(power, sizeof power, "<sim> FPGA 0x%02X := 0x", sim::kFpgaPower);
    Steps out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        size_t at;
        if ((at = line.find(ctrl)) != std::string::npos) {
            const unsigned v = std::stoul(line.substr(at + std::strlen(ctrl)), nullptr, 16);
            out.push_back(std::string((v & kWaitMode) ? "W" : "-") + ((v & kTriggerMode) ? "T" : "-"));
        } else if ((at = line.find(power)) != std::string::npos) {
            const unsigned v = std::stoul(line.substr(at + std::strlen(power)), nullptr, 16);
            out.push_back((v & kLowPower) ? "low power" : "full power");
        } else if (line.find("Enter long exp mode") != std::string::npos) {
            out.push_back("enter");
        } else if (line.find("Exit long exp mode") != std::string::npos) {
            out.push_back("exit");
        }
    }
    return out;
}

const LongModeCase kLongModes[] = {
    // 838, 832, 847: leaving, the log line, then the wait mode, then the
    // trigger mode.
    {"CCameraS838MC", true, {"W-", "WT", "enter"}, {"exit", "-T", "--"}},
    {"CCameraS832MC", true, {"W-", "WT", "enter"}, {"exit", "-T", "--"}},
    // 847 without the frame buffer on a USB 3 host: the wait mode written
    // once, off; on a USB 2 host and with the frame buffer on.
    {"CCameraS847MC", true, {"--", "-T", "enter"}, {"exit", "-T", "--"}},
    {"CCameraS847MC", false, {"W-", "WT", "enter"}, {"exit", "-T", "--"}},
    {"CCameraS847MC_Pro", true, {"W-", "WT", "enter"}, {"exit", "-T", "--"}},
    // 845 and the small-resolution protocol leave with the trigger mode
    // first; 845 switches the FPGA's low power on after entering, before the
    // log line, and off before leaving.
    {"CCameraS845MC", true, {"W-", "WT", "low power", "enter"}, {"full power", "exit", "W-", "--"}},
    {"CCameraS828MM_Pro", true, {"W-", "WT", "enter"}, {"exit", "W-", "--"}},
    // 823, 806 and 846: entering writes nothing (the capture thread switches
    // the FPGA for each long exposure); leaving, the trigger mode, the wait
    // mode, then the log line.
    {"CCameraS823MC", true, {"enter"}, {"--", "--", "exit"}},
    {"CCameraS806MM_Pro", true, {"enter"}, {"--", "--", "exit"}},
    {"CCameraS846MM_Mini", true, {"enter"}, {"--", "--", "exit"}},
};

TEST_F(LayerStepsTest, LongExposureModeSwitchesTheFpgaInTheFamilysOrder)
{
    for (const LongModeCase& c : kLongModes) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " on USB 3" : " on USB 2"));
        FreshBus();
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(c.pszClass, {c.bUsb3});
        ASSERT_TRUE(profile.has_value());
        MarkFpgaWritesInLog(*profile, sim::kFpgaCtrl);
        MarkFpgaWritesInLog(*profile, sim::kFpgaPower);
        ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
        Exposure(10000);
        EXPECT_EQ(ModeAndPowerSteps(WithLog([&] { Exposure(2000000); })), c.vEnter);
        EXPECT_EQ(ModeAndPowerSteps(WithLog([&] { Exposure(10000); })), c.vLeave);
    }
}

// ---- Sensor mode ----------------------------------------------------------------------------

struct SensorModeCase {
    const char* pszClass;
    uint16_t usModeReg; // a register the sensor mode writes
    bool bOnBinChange;  // a change of bin alone writes it too
};

const SensorModeCase kSensorModes[] = {
    {"CCameraS845MC", 0x3044, false},
    {"CCameraS846MM_Pro", 0x3200, false},
    {"CCameraS846MM_Mini", 0x3200, false},
    // 836 writes its mode table again on a bin change too (harmless: the
    // same table).
    {"CCameraS836MC", 0x400E, true},
};

TEST_F(LayerStepsTest, SensorModeFollowsTheOutputType)
{
    for (const SensorModeCase& c : kSensorModes) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        pSim->ClearLog();
        SetFormat(320, 240, 2, EKR_IMG_RAW8);
        char reg[8];
        std::snprintf(reg, sizeof reg, "S%X=", c.usModeReg);
        EXPECT_EQ(!WritesOf(WriteLog(), reg).empty(), c.bOnBinChange) << "a new bin";
        pSim->ClearLog();
        SetFormat(320, 240, 2, EKR_IMG_RAW16);
        EXPECT_FALSE(WritesOf(WriteLog(), reg).empty()) << "a new output type";
    }
}

// ---- Order of a region's steps -------------------------------------------------------------

// Where SetResolution sets the output width (the FPGA's format register)
// among placing the start (the sensor's start registers) and the window's
// size (the FPGA's frame height).
struct RegionOrderCase {
    const char* pszClass;
    uint16_t usStartReg; // the low byte of the start column
    Steps vOrder;        // "output", "start", "size": consecutive repeats as one
};

const RegionOrderCase kRegionOrders[] = {
    // The small-sensor families place the start first.
    {"CCameraS838MC", 0x3040, {"start", "output", "size"}},
    {"CCameraS845MC", 0x303C, {"start", "output", "size"}},
    {"CCameraS847MC", 0x319C, {"start", "output", "size"}},
    // The small-resolution protocol sets the output width first...
    {"CCameraS823MM_Pro", 0x3120, {"output", "start", "size"}},
    {"CCameraS806MM", 0x3120, {"output", "start", "size"}},
    {"CCameraS846MM_Mini", 0x3120, {"output", "start", "size"}},
    // ...and 828, 852 and 836 set it again after the start.
    {"CCameraS828MM_Pro", 0x3120, {"output", "start", "output", "size"}},
    {"CCameraS852MM_Pro", 0x3120, {"output", "start", "output", "size"}},
    {"CCameraS836MC", 0x3310, {"output", "start", "output", "size"}},
};

TEST_F(LayerStepsTest, OutputWidthAmongTheRegionsSteps)
{
    char output[8], start[8], size[8];
    std::snprintf(output, sizeof output, "F%X=", sim::kFpgaFormat);
    std::snprintf(size, sizeof size, "F%X=", sim::kFpgaHeight);
    for (const RegionOrderCase& c : kRegionOrders) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        std::snprintf(start, sizeof start, "S%X=", c.usStartReg);
        SetFormat(320, 240, 1, EKR_IMG_RAW16);
        pSim->ClearLog();
        SetFormat(256, 200, 1, EKR_IMG_RAW16); // the same bin and type: no read-out change
        Steps order;
        for (const std::string& w : WriteLog()) {
            const char* step = w.rfind(output, 0) == 0 ? "output"
                               : w.rfind(start, 0) == 0 ? "start"
                               : w.rfind(size, 0) == 0  ? "size"
                                                        : nullptr;
            if (step && (order.empty() || order.back() != step))
                order.push_back(step);
        }
        EXPECT_EQ(order, c.vOrder);
    }
}

// ---- High speed asked in 16-bit output --------------------------------------------------------

struct HighSpeedIn16BitCase {
    const char* pszClass;
    // The switch in 16-bit output programs the mode at once (else it only
    // stores the flag and writes nothing)...
    bool bWritesIn16Bit;
    // ...and the full frame in 8-bit output then runs the high-speed line
    // (100 % on a USB 3 host).
    unsigned uHmax8Bit;
};

const HighSpeedIn16BitCase kHighSpeedIn16Bit[] = {
    {"CCameraS838MC", true, 196},
    {"CCameraS845MC", false, 148},
    {"CCameraS847MC", false, 214},
};

TEST_F(LayerStepsTest, HighSpeedAskedIn16BitOutput)
{
    for (const HighSpeedIn16BitCase& c : kHighSpeedIn16Bit) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_TRUE(Use(c.pszClass));
        const int width = Object()->iMaxWidth, height = Object()->iMaxHeight;
        SetFormat(width, height, 1, EKR_IMG_RAW16);
        SetControl(EKR_BANDWIDTH, 100);
        pSim->ClearLog();
        SetControl(EKR_HIGH_SPEED_MODE, 1);
        EXPECT_EQ(WriteLog().empty(), !c.bWritesIn16Bit);
        SetFormat(width, height, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Hmax(), c.uHmax8Bit);
    }
}

// ---- Hardware bin -----------------------------------------------------------------------------

struct HardBinRegionCase {
    const char* pszClass;
    const char* pszKey; // the settings key of the edition
    // At bin 2 with the saved hardware bin: an output width that is not a
    // multiple of 8 and an odd output height (each of an even sensor height
    // and a sensor width in eights), accepted or refused.
    bool bUnalignedOutputAccepted;
};

const HardBinRegionCase kHardBinRegions[] = {
    {"CCameraS838MC", "software\\EKR838MC", true},
    {"CCameraS832MC", "software\\EKR832MC", true},
    {"CCameraS847MC", "software\\EKR847MC", false},
};

TEST_F(LayerStepsTest, SavedHardwareBinRegions)
{
    for (const HardBinRegionCase& c : kHardBinRegions) {
        SCOPED_TRACE(c.pszClass);
        {
            xmlHandle h;
            ASSERT_TRUE(XMLCreateKey("EKRconfig.xml", c.pszKey, &h, nullptr));
            const unsigned char on = 1;
            XMLSetValueEx(h, "HardwareBin", nullptr, XML_TYPE_BYTES, &on, 1);
            XMLCloseKey(&h);
        }
        ASSERT_TRUE(Use(c.pszClass));
        ASSERT_TRUE(Object()->bHardwareBin);
        const int expected = c.bUnalignedOutputAccepted ? EKR_OK : EKR_ERROR_BAD_SIZE;
        EXPECT_EQ(EKRSetROIFormat(iId, 964, 548, 2, EKR_IMG_RAW8), expected) << "964 x 548";
        EXPECT_EQ(EKRSetROIFormat(iId, 968, 547, 2, EKR_IMG_RAW8), expected) << "968 x 547";
        ASSERT_EQ(EKRSetROIFormat(iId, 968, 548, 2, EKR_IMG_RAW8), EKR_OK);
        if (c.bUnalignedOutputAccepted) {
            ASSERT_EQ(EKRSetROIFormat(iId, 964, 548, 2, EKR_IMG_RAW8), EKR_OK);
            EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 964u) << "the sensor bins: the frame is the output size";
            EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 548u);
        }
    }
}

} // namespace layersteps_test
