// The order of the small-sensor layer's shared steps, a row per family,
// through the camera's start-up and the public interface against the
// simulated cameras: how start-up ends (the closing steps in each family's
// order, the line length it leaves, the stream left as the start-up
// programmed it or stopped), the FPGA's wait and trigger modes and its low
// power on entering and leaving the long-exposure mode, the sensor mode on a
// change of bin or of output type, and the regions accepted at a saved
// hardware bin 2.
#include <cstdio>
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
    // Start-up ends stopping the stream (else the FPGA keeps the state its
    // set-up left and nothing after the closing steps writes the standby
    // register).
    bool bStreamStopped;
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
    // no read-out mode is selected until the region's.
    {"CCameraS847MC", true, {"S3101", "S301F", "S3034", "F13"}, {"S3101", "S301F", "S3034", "F13", "S3034"}, {},
     false, 700},
    // The small-resolution protocol: the output width (with the black level
    // again) before the clock, then read-out mode, bandwidth, gain, exposure,
    // and the sensor in standby at the end. 836 MC on a USB 2 host: the
    // host's budget gives 647 clocks, 808 at 80 %.
    {"CCameraS823MM_Pro", true, {"FA", "S35C0", "F13", "S3514", "S3240"},
     {"S35C0", "FA", "S35C0", "F13", "S3240", "S3514", "S3240"}, {"S3000=1"}, true, 142},
    {"CCameraS836MC", false, {"FA", "S400E", "F13", "S3204", "S308D"},
     {"FA", "S400E", "F13", "S308D", "S3204", "S308D"}, {"S3000=1"}, true, 808},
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
        if (c.bStreamStopped) {
            EXPECT_EQ(log.back(), "S3000=1");
        } else {
            EXPECT_TRUE(WritesOf(log, "F0=", closing).empty()) << "the FPGA as its set-up left it";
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
    // trigger mode off) and its low power ("low power", "full power"), in the
    // order written entering the mode...
    Steps vEnter;
    Steps vLeave; // ...and leaving it
};

// The FPGA's mode and low-power writes since the last ClearLog (LongModeCase).
Steps ModeAndPowerWrites(const sim::Camera& cam)
{
    constexpr unsigned kWaitMode = 0x40, kTriggerMode = 0x80; // bits of sim::kFpgaCtrl
    constexpr unsigned kLowPower = 0x01;                      // bit of sim::kFpgaPower
    Steps out;
    for (const sim::RegisterWrite& w : cam.RegisterWrites(sim::kReqWriteFpga)) {
        if (w.usReg == sim::kFpgaCtrl)
            out.push_back(std::string((w.usValue & kWaitMode) ? "W" : "-") + ((w.usValue & kTriggerMode) ? "T" : "-"));
        else if (w.usReg == sim::kFpgaPower)
            out.push_back((w.usValue & kLowPower) ? "low power" : "full power");
    }
    return out;
}

const LongModeCase kLongModes[] = {
    // 838, 832, 847: leaving, the wait mode first, then the trigger mode.
    {"CCameraS838MC", true, {"W-", "WT"}, {"-T", "--"}},
    {"CCameraS832MC", true, {"W-", "WT"}, {"-T", "--"}},
    // 847 without the frame buffer on a USB 3 host: the wait mode written
    // once, off; on a USB 2 host and with the frame buffer on.
    {"CCameraS847MC", true, {"--", "-T"}, {"-T", "--"}},
    {"CCameraS847MC", false, {"W-", "WT"}, {"-T", "--"}},
    {"CCameraS847MC_Pro", true, {"W-", "WT"}, {"-T", "--"}},
    // 845 and the small-resolution protocol leave with the trigger mode
    // first; 845 switches the FPGA's low power on after entering and off
    // before leaving.
    {"CCameraS845MC", true, {"W-", "WT", "low power"}, {"full power", "W-", "--"}},
    {"CCameraS828MM_Pro", true, {"W-", "WT"}, {"W-", "--"}},
};

TEST_F(LayerStepsTest, LongExposureModeSwitchesTheFpgaInTheFamilysOrder)
{
    for (const LongModeCase& c : kLongModes) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " on USB 3" : " on USB 2"));
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        Exposure(10000);
        pSim->ClearLog();
        Exposure(2000000);
        EXPECT_EQ(ModeAndPowerWrites(*pSim), c.vEnter);
        pSim->ClearLog();
        Exposure(10000);
        EXPECT_EQ(ModeAndPowerWrites(*pSim), c.vLeave);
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
