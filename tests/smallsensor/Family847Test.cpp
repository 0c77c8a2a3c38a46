// Family 847 on the small-sensor layer, through the public interface against
// its simulated cameras: the read-out modes' lines per bandwidth and host,
// the exposure registers (the shutter's own rows and frame time), the DDR
// editions' trigger exposure time and FPGA bandwidth, the gain's range
// register, hardware bin at bin 2 and 4 with the read-out binning the rest,
// the long exposure's line-sync stop, the stream's start and stop in the
// sensor, and the first row of each image taken from the next row of its
// colour (kept in frames too short for it).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedImage.h"
#include "SmallSensorFixture.h"
#include "TestUtil.h"
#include "smallsensor/families/Family847Data.h"

namespace family847_test {

// Sensor registers of the family.
constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kClock = 0x3101;     // 0x30 27000 kHz, 0x32 6750 kHz
constexpr uint16_t kReadout = 0x300D;   // 2 normal, 0 high speed, 9 hardware bin
constexpr uint16_t kBinMode = 0x300E;   // 0x23 while the sensor bins
constexpr uint16_t kGainRange = 0x301B;
constexpr uint16_t kGainCode = 0x301F;  // 16 bits
constexpr uint16_t kSSH1 = 0x3034;      // 24 bits
constexpr uint16_t kWindowWidth = 0x319E;
constexpr uint16_t kWindowHeight = 0x31A2;

// FPGA registers.
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaTrigExp = 0x2C; // 32 bits
constexpr uint8_t kFpgaXhsStop = 0x10; // bit of sim::kFpgaSensorIf

class Family847Test : public SmallSensorTest {
protected:
    // The counter of the simulator's frame that the image is, as this
    // family's read-out delivers it at the output size and soft bin; -1: none.
    int CounterOf(const std::vector<uint8_t>& image, int width, int height, int softBin, bool colour) const
    {
        ImageRecipe recipe;
        recipe.iWidth = width;
        recipe.iHeight = height;
        recipe.iSoftBin = softBin;
        recipe.bColor = colour;
        recipe.bFirstRowFromBelow = true;
        // The frames sent last first.
        const int next = pSim->NextFrameCounter();
        for (int k = 1; k <= 256; k++) {
            const int c = (next - k) & 0xFF;
            if (ExpectedReadout(static_cast<uint16_t>(c), recipe) == image)
                return c;
        }
        return -1;
    }
    std::vector<unsigned> SensorValues(uint16_t reg) const
    {
        std::vector<unsigned> values;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            if (w.usReg == reg)
                values.push_back(w.usValue);
        return values;
    }
    void HardwareBin(bool on) { SetControl(EKR_HARDWARE_BIN, on ? 1 : 0); }
};

// ---- Timing and exposure -------------------------------------------------------------

struct LineCase {
    const char* pszName;
    const char* pszClass;
    bool bUsb3, bHighSpeed;
    EKR_IMG_TYPE eType;
    int iPercent;
    unsigned uHmax;
    int iFrameTimeUs; // -1: not checked
};

const LineCase kLines[] = {
    {"USB 3, 100 %", "CCameraS847MM", true, false, EKR_IMG_RAW8, 100, 419, 32713},
    {"USB 3, 80 %", "CCameraS847MM", true, false, EKR_IMG_RAW8, 80, 523, -1},
    {"USB 3, 60 %", "CCameraS847MM", true, false, EKR_IMG_RAW8, 60, 698, -1},
    {"USB 3, 40 %", "CCameraS847MM", true, false, EKR_IMG_RAW8, 40, 1047, -1},
    {"USB 3, 16-bit", "CCameraS847MM", true, false, EKR_IMG_RAW16, 100, 428, 33415},
    {"high speed", "CCameraS847MM", true, true, EKR_IMG_RAW8, 100, 214, 16708},
    {"USB 2", "CCameraS847MM", false, false, EKR_IMG_RAW8, 100, 1917, 149668},
    {"DDR, 80 %", "CCameraS847MM_Pro", true, false, EKR_IMG_RAW8, 80, 312, -1},
};

TEST_F(Family847Test, FullFrameLineLengthFollowsModeBandwidthAndHost)
{
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(3096, 2080, 1, c.eType);
        const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, c.iPercent); });
        EXPECT_EQ(Hmax(), c.uHmax);
        if (c.iFrameTimeUs >= 0) {
            EXPECT_EQ(Object()->iFrameTimeUs, c.iFrameTimeUs);
        }
        if (Object()->bDDREnable) {
            EXPECT_NE(log.find("fPercent:77.00"), std::string::npos) << log;
        }
    }
}

TEST_F(Family847Test, AutomaticBandwidthStartsAt60OnAUsb3Host)
{
    ASSERT_TRUE(Use("CCameraS847MC"));
    EXPECT_EQ(Control(EKR_BANDWIDTH), 60);
    EXPECT_EQ(Object()->iCMOSClk, 27000);
    EXPECT_EQ(Sensor(kClock), 0x30u);
}

TEST_F(Family847Test, ExposureProgramsFrameLengthAndStartLine)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    SetControl(EKR_BANDWIDTH, 100);
    struct Case {
        long lUs;
        unsigned uVmax, uSSH1;
    } cases[] = {{10000, 2109, 1465}, {32, 2109, 2107}, {999999, 64440, 0}};
    for (const Case& c : cases) {
        Exposure(c.lUs);
        EXPECT_EQ(Vmax(), c.uVmax) << c.lUs;
        EXPECT_EQ(Sensor24(kSSH1), c.uSSH1) << c.lUs;
    }
    EXPECT_FALSE(Object()->bLongExpMode);
    // Off a USB 3 host's plain editions the long-exposure mode leaves the
    // FPGA's wait mode off: the trigger signal alone holds the exposure.
    Exposure(1000000);
    EXPECT_TRUE(Object()->bLongExpMode);
    EXPECT_EQ(Ctrl() & 0x40, 0u);
    Exposure(10000);
    SetControl(EKR_BANDWIDTH, 60);
    EXPECT_EQ(Sensor24(kSSH1), 1723u);

    // An edge trigger mode exposes one frame for longer exposures.
    SetControl(EKR_BANDWIDTH, 100);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    Exposure(100000);
    EXPECT_EQ(Vmax(), 2109u);
    EXPECT_EQ(Sensor24(kSSH1), 2u);
}

// The frame buffer's editions: the FPGA times a long exposure while the
// sensor runs ordinary frames.
TEST_F(Family847Test, DdrEditionTimesLongExposuresInTheFpga)
{
    ASSERT_TRUE(Use("CCameraS847MC_Pro"));
    SetControl(EKR_BANDWIDTH, 100);
    Exposure(5000000);
    EXPECT_EQ(Fpga(kFpgaTrigExp, 4), 5000156u);
    EXPECT_EQ(Vmax(), 2109u);
    EXPECT_EQ(Sensor24(kSSH1), 2u);
    EXPECT_EQ(Ctrl() & 0xC0, 0xC0u) << "wait and trigger modes";
}

// ---- Gain ------------------------------------------------------------------------------

TEST_F(Family847Test, GainAbove30SetsTheRangeRegister)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    struct GainCase {
        long lGain, lStored;
        unsigned uRange, uCode;
    } gains[] = {{30, 30, 0, 30}, {31, 31, 30, 1}, {1000, 510, 30, 0x1E0}, {-5, 0, 0, 0}};
    for (const GainCase& c : gains) {
        SCOPED_TRACE("gain " + std::to_string(c.lGain));
        EXPECT_EQ(EKRSetControlValue(iId, EKR_GAIN, c.lGain, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor(kGainRange), c.uRange);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
    }
}

// ---- Hardware bin ---------------------------------------------------------------------

// At bin 2 and 4 the sensor bins 2x2 at 6750 kHz (the window stays unbinned);
// the read-out bins what is left: bin 4 by 2, bin 3 (no hardware bin) by 3.
TEST_F(Family847Test, HardwareBinAtBin2And4)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    HardwareBin(true);
    SetFormat(1544, 1040, 2, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    Exposure(10000);
    EXPECT_TRUE(Object()->IsHardBinRun());
    EXPECT_EQ(Object()->iCMOSClk, 6750);
    EXPECT_EQ(Sensor(kClock), 0x32u);
    EXPECT_EQ(Sensor(kReadout), 9u);
    EXPECT_EQ(Sensor(kBinMode), 0x23u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 11u);
    EXPECT_EQ(Hmax(), 73u);
    EXPECT_EQ(Vmax(), 2125u) << "the shutter counts the unbinned rows and 16";
    EXPECT_EQ(Sensor16(kWindowWidth), 3088u);
    EXPECT_EQ(Sensor16(kWindowHeight), 2080u);
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 1544u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 1040u);

    struct BinCase {
        int iWidth, iHeight, iBin;
        unsigned uFrameWidth, uFrameHeight;
        int iSoftBin;
        bool bHardBin;
    } bins[] = {{768, 520, 4, 1536, 1040, 2, true}, {1032, 692, 3, 3096, 2076, 3, false}};
    for (const BinCase& c : bins) {
        SCOPED_TRACE("bin " + std::to_string(c.iBin));
        SetFormat(c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
        EXPECT_EQ(Object()->IsHardBinRun(), c.bHardBin);
        EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), c.uFrameWidth);
        EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), c.uFrameHeight);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        ASSERT_EQ(image.size(), static_cast<size_t>(c.iWidth) * c.iHeight);
        EXPECT_GE(CounterOf(image, c.iWidth, c.iHeight, c.iSoftBin, false), 0);
    }
}

TEST_F(Family847Test, HardwareBinSwitchRestartsVideo)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    SetFormat(320, 240, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    std::vector<uint8_t> image;
    const std::string log = WithLog([&] {
        HardwareBin(true);
        image = ReadVideo();
    });
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const size_t exit = log.find("working thread exit!");
    ASSERT_NE(exit, std::string::npos) << log;
    EXPECT_NE(log.find("working thread begin!", exit), std::string::npos) << log;
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 320u) << "the sensor bins";
    ASSERT_EQ(image.size(), 320u * 240u);
    EXPECT_GE(CounterOf(image, 320, 240, 1, false), 0);
    // A region the sensor cannot bin is refused with the flag on.
    HardwareBin(false);
    SetFormat(324, 240, 2, EKR_IMG_RAW8);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK);
    EXPECT_FALSE(Object()->bHardwareBin);
}

// ---- Streaming and long exposures ---------------------------------------------------------

// The sensor starts with 0x06 then 0x00 in its standby register and is not
// put back in standby when the stream stops.
TEST_F(Family847Test, StreamStopsInTheFpgaAlone)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    const std::vector<unsigned> standby = SensorValues(kStandby);
    ASSERT_GE(standby.size(), 2u);
    EXPECT_EQ(std::vector<unsigned>(standby.end() - 2, standby.end()), (std::vector<unsigned>{0x06, 0x00}));
    for (const unsigned v : standby)
        EXPECT_NE(v, 1u) << "standby written";
}

// On a USB 3 host the line-sync stop is set after the eighth slice of the
// wait and cleared at its end.
TEST_F(Family847Test, LongExposureHoldsTheLineSyncStop)
{
    ASSERT_TRUE(Use("CCameraS847MM"));
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    Exposure(1001000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    std::vector<unsigned> xhs;
    sim::TimePoint rise{}, stopOn{};
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga)) {
        if (w.usReg != sim::kFpgaSensorIf)
            continue;
        if ((w.usValue & 1) && rise == sim::TimePoint{})
            rise = w.tTime;
        const unsigned bit = (w.usValue & kFpgaXhsStop) ? 1 : 0;
        if (xhs.empty() || xhs.back() != bit) {
            xhs.push_back(bit);
            if (bit)
                stopOn = w.tTime;
        }
    }
    EXPECT_EQ(xhs, (std::vector<unsigned>{0, 1, 0}));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(stopOn - rise).count(), 800);
    EXPECT_EQ(ReadExposure().size(), 320u * 240u);
}

// ---- Image read-out ----------------------------------------------------------------------

// The first row comes from the next row of its colour; a frame of two rows
// keeps its own on a colour sensor (it has no third row), a mono one takes
// the second, without the tail mark that row held (the marks are repaired
// first).
TEST_F(Family847Test, FirstRowFromTheNextRowOfItsColour)
{
    for (const char* pszClass : {"CCameraS847MC", "CCameraS847MM"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_TRUE(Use(pszClass));
        const bool colour = std::string(pszClass).find("MC") != std::string::npos;
        for (const int height : {240, 2}) {
            SCOPED_TRACE("height " + std::to_string(height));
            SetFormat(64, height, 1, EKR_IMG_RAW8);
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            const std::vector<uint8_t> image = ReadVideo();
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            ASSERT_EQ(image.size(), 64u * height);
            EXPECT_GE(CounterOf(image, 64, height, 1, colour), 0);
        }
    }
}

} // namespace family847_test
