// Family 801 of the cooled editions through the public interface against the
// simulated cameras: the two-rows read-out's line length, sensor HMAX and
// frame time by host and bandwidth; frame length, shutter start and the VBLK
// group by exposure; the gain split on the 2048-step curve; the window; and
// the long exposure's 0x3111, low power and line-sync stop.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "CooledFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family801_test_file {

namespace {

using namespace cooledtest;
// The fixture's FPGA registers before any of the same name another test file
// of a shared translation unit has.
using cooledtest::kFpgaCtrl;
using cooledtest::kFpgaHeight;
using cooledtest::kFpgaHmax;
using cooledtest::kFpgaPower;
using cooledtest::kFpgaSensorIf;
using cooledtest::kFpgaVmax;
using cooledtest::kFpgaWidth;

constexpr const char* k801 = "CCameraS801MC";
constexpr const char* k801Pro = "CCameraS801MC_Pro";

// The 801 sensor's registers.
constexpr uint16_t kHmaxA = 0x3084, kHmaxB = 0x3086;
constexpr uint16_t kSSH1 = 0x302C;
constexpr uint16_t kVblk[] = {0x332C, 0x334A, 0x35B6, 0x35B8, 0x36BC};
constexpr uint16_t kConvGain = 0x3092, kGainCode = 0x300A, kDigital = 0x3012;
constexpr uint16_t kHStart = 0x3036, kHEnd = 0x3038, kVPos = 0x30E0, kVCut = 0x30DE;
constexpr uint16_t kLongReg = 0x3111;
constexpr uint8_t kXhsStop = 0x10; // FPGA sensor interface register, bit 4

class Family801Test : public CooledTest {
protected:
    void FullFrameAt(int percent)
    {
        SetFormat(4144, 2822, 1, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, percent);
    }
    int Line() const { return Object()->usPkg; }
    int FrameTimeUs() const { return Object()->iFrameTimeUs; }
    unsigned Vmax() const { return Fpga(kFpgaVmax, 3); }
};

// The line length for the link at the bandwidth (the half-line frame time of
// the link's rate, at least 852), the sensor HMAX x 3.6 twice, the frame time
// in half lines; with the frame buffer the line stays at its shortest and the
// FPGA's output follows the bandwidth.
TEST_F(Family801Test, LineLengthAndFrameTimeByHostAndBandwidth)
{
    const struct {
        const char* pszClass;
        bool bUsb3;
        int iPercent;
        int iLine, iHmax, iFrameUs;
    } cases[] = {
        {k801, true, 80, 1065, 0x0EFA, 75628},
        {k801, true, 100, 852, 3067, 60505},
        {k801, true, 40, 2130, 7668, -1},
        {k801, false, 100, 3806, 13701, 270239},
        {k801, false, 80, 4757, -1, -1},
        {k801Pro, true, 80, 852, 3067, 60505},
        {k801Pro, true, 40, 852, 3067, 60505},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " USB 3 " : " USB 2 ") + std::to_string(c.iPercent));
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        FullFrameAt(c.iPercent);
        EXPECT_EQ(Line(), c.iLine);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.iLine));
        if (c.iHmax >= 0) {
            EXPECT_EQ(Sensor16(kHmaxA), static_cast<unsigned>(c.iHmax));
            EXPECT_EQ(Sensor16(kHmaxB), static_cast<unsigned>(c.iHmax));
        }
        if (c.iFrameUs >= 0) {
            EXPECT_EQ(FrameTimeUs(), c.iFrameUs);
        }
    }

    ASSERT_TRUE(Use(k801Pro));
    FullFrameAt(100);
    const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 80); });
    EXPECT_TRUE(Has(log, "fPercent:79.20")) << log;
    EXPECT_TRUE(Has(log, "SensorPkg:3067")) << log;
}

// Within the frame the frame length is the shortest, (rows + 66) / 2, and the
// shutter start counts back from it; beyond it (and in the plain edition's
// long exposures) the frame covers the exposure with start 5. The VBLK group
// takes the frame length less 1466 in long-exposure mode (at most 0xFFFE,
// the fourth register 5 less) and fixed values outside it. The cooled edition
// programs one frame time in long-exposure mode.
TEST_F(Family801Test, FrameLengthShutterAndVblkByExposure)
{
    const struct {
        const char* pszClass;
        long lExposure;
        unsigned uVmax, uSSH1, uVblk, uVblkLowered;
        int iExpLines;
    } cases[] = {
        {k801, 10000, 1444, 1257, 255, 250, 186},
        {k801, 32, 1444, 1443, 255, 250, 0},
        {k801, 75628, 1444, 25, 255, 250, 1418},
        {k801, 75629, 1435, 5, 255, 250, 1429},
        {k801, 999999, 18794, 5, 255, 250, 18788},
        {k801, 1000000, 18794, 5, 0x43B0, 0x43AB, 18788},
        {k801, 5000000, 93911, 5, 0xFFFE, 0xFFF9, 93905},
        {k801Pro, 5000000, 1444, 25, 0xFFFE, 0xFFF9, 1418},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " " + std::to_string(c.lExposure));
        ASSERT_TRUE(Use(c.pszClass));
        FullFrameAt(80);
        SetControl(EKR_EXPOSURE, c.lExposure);
        EXPECT_EQ(Vmax(), c.uVmax);
        EXPECT_EQ(Sensor16(kSSH1), c.uSSH1);
        EXPECT_EQ(Object()->iExpLines, c.iExpLines);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(Sensor16(kVblk[i]), i == 3 ? c.uVblkLowered : c.uVblk) << std::hex << kVblk[i];
    }
}

// Low conversion gain below 120, the analog part less 120 from there, digital
// 6 dB steps above 390; the code on the 2048-step curve.
TEST_F(Family801Test, GainSplitOnThe2048Curve)
{
    ASSERT_GE(OpenEdition(k801), 0);
    const struct {
        int iGain;
        unsigned uConv, uCode, uDigital;
    } cases[] = {
        {100, 0, 1400, 0}, {119, 0, 1527, 0}, {120, 1, 0, 0}, {390, 1, 1956, 0},
        {391, 1, 1867, 1}, {450, 1, 1956, 1}, {570, 1, 1956, 3}, {600, 1, 1956, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Sensor(kConvGain), c.uConv);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
        EXPECT_EQ(Sensor(kDigital), c.uDigital);
    }
    EXPECT_EQ(Control(EKR_GAIN), 570);
    SetControl(EKR_OFFSET, 30);
    EXPECT_EQ(Sensor(0x3042), 30u);
}

// The sensor's window: start column in steps of 12 from 48, the end 4 columns
// aligned from 3880 back, the start row in fours, the cut of rows.
TEST_F(Family801Test, WindowOfACentredRegion)
{
    ASSERT_GE(OpenEdition(k801), 0);
    const struct {
        int iWidth, iHeight;
        unsigned uStart, uEnd, uPos, uCut;
    } cases[] = {
        {4144, 2822, 48, 4192, 0, 0},
        {1920, 1080, 1152, 3072, 217, 352},
        {32, 32, 2100, 2136, 348, 352},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iWidth) + " x " + std::to_string(c.iHeight));
        SetFormat(c.iWidth, c.iHeight, 1, EKR_IMG_RAW8);
        EXPECT_EQ(Sensor16(kHStart), c.uStart);
        EXPECT_EQ(Sensor16(kHEnd), c.uEnd);
        EXPECT_EQ(Sensor16(kVPos), c.uPos);
        EXPECT_EQ(Sensor16(kVCut), c.uCut);
        EXPECT_EQ(Sensor16(0x3130), static_cast<unsigned>(c.iHeight + 62));
        EXPECT_EQ(Sensor16(0x3132), static_cast<unsigned>(c.iHeight + 46));
        EXPECT_EQ(Fpga(kFpgaWidth, 2), static_cast<unsigned>(c.iWidth));
        EXPECT_EQ(Fpga(kFpgaHeight, 2), static_cast<unsigned>(c.iHeight));
    }
    int x = -1, y = -1;
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 1104);
    EXPECT_EQ(y, 868);
}

// A long exposure with the frame buffer (or on a USB 3 host): the FPGA's
// modes on the thread, 0x3111 = 1 and low power, 100 ms ticks, the line-sync
// stop after the sixth, then low power off, 0x3111 = 0, the line-sync stop
// off and the trigger signal down, in this order.
TEST_F(Family801Test, LongExposureSequence)
{
    for (const char* pszClass : {k801Pro, k801}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        // 2 s: ticks enough for the sixth to come well before the end, also
        // on a loaded machine.
        const std::string log = Expose(2000000);
        EXPECT_TRUE(Has(log, "Long exp poll:1700ms lead:300ms\n")) << log;

        const Writes fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
        const Writes sensor = pSim->RegisterWrites(sim::kReqWriteReg8);
        const auto raised = FindSet(fpga, fpga.begin(), kFpgaSensorIf, 1);
        ASSERT_NE(raised, fpga.end());
        const auto lowPower = FindSet(fpga, raised, kFpgaPower, 1);
        const auto xhs = FindSet(fpga, raised, kFpgaSensorIf, kXhsStop | 1);
        ASSERT_NE(lowPower, fpga.end());
        ASSERT_NE(xhs, fpga.end());
        const auto longOn = std::find_if(sensor.begin(), sensor.end(), [&](const sim::RegisterWrite& w) {
            return w.usReg == kLongReg && w.usValue == 1 && w.tTime >= raised->tTime;
        });
        ASSERT_NE(longOn, sensor.end());
        EXPECT_LE(longOn->tTime, lowPower->tTime);
        EXPECT_GE(MsBetween(raised->tTime, lowPower->tTime), 150);
        EXPECT_GE(MsBetween(lowPower->tTime, xhs->tTime), 600) << "after the sixth tick of 100 ms";

        const auto lowPowerOff = std::find_if(lowPower, fpga.end(), [](const sim::RegisterWrite& w) {
            return w.usReg == kFpgaPower && (w.usValue & 1) == 0;
        });
        ASSERT_NE(lowPowerOff, fpga.end());
        const auto longOff = std::find_if(longOn, sensor.end(), [](const sim::RegisterWrite& w) {
            return w.usReg == kLongReg && w.usValue == 0;
        });
        ASSERT_NE(longOff, sensor.end());
        const auto fallen = std::find_if(lowPowerOff, fpga.end(), [](const sim::RegisterWrite& w) {
            return w.usReg == kFpgaSensorIf && (w.usValue & 1) == 0;
        });
        ASSERT_NE(fallen, fpga.end());
        EXPECT_LE(lowPowerOff->tTime, longOff->tTime);
        EXPECT_LE(longOff->tTime, fallen->tTime);
        EXPECT_EQ(Fpga(kFpgaSensorIf) & (kXhsStop | 1), 0u) << "line-sync stop and trigger signal off";
        EXPECT_EQ(Fpga(kFpgaPower) & 1, 0u);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// Start-up of the 801 sensor's families: the output width applied again
// before the clock (the FPGA's ADC and the host's link budget), then the
// read-out, the bandwidth (with the exposure), the gain and the exposure;
// last the sensor's standby (0x3000 = 1) and nothing more: the FPGA stays
// stopped from its set-up, not stopped a second time.
// The plain 826 on a USB 2 host starts at the budget's line: the full
// read-out of 8288 x 5644 pixels (8-bit, 5816 lines) at 43272 bytes per ms
// needs 3717 clocks, 4646 at 80 % (the USB 3 budget's 406 would give 940).
TEST_F(Family801Test, StartUpAppliesTheOutputWidthBeforeTheClockAndEndsInStandby)
{
    const struct {
        const char* pszClass;
        bool bUsb3;
        unsigned uHmax; // 0: not checked
    } cases[] = {
        {k801, false, 0},
        {k801Pro, true, 0},
        {"CCameraS826MM", false, 4646},
        {"CCameraS826MM_Pro", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " on USB 3" : " on USB 2"));
        int closing = 0;
        const std::vector<std::string> log = StartUpWrites(c.pszClass, c.bUsb3, &closing);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(WrittenInOrder(log, closing, {"FA", "F13", "S3092", "S302C"}),
                  (std::vector<std::string>{"FA", "F13", "S302C", "S3092", "S302C"}));
        if (c.uHmax != 0) {
            EXPECT_EQ(Fpga(kFpgaHmax, 2), c.uHmax);
        }
        EXPECT_EQ(log.back(), "S3000=1");
        EXPECT_EQ(WritesOf(log, "F0=", closing), std::vector<std::string>{}) << "FPGA control written after the set-up";
    }
}

// Leaving the long-exposure mode: the FPGA's wait mode first (kept on for a
// USB 2 host), then its trigger mode off, then the log line "Exit long exp
// mode".
TEST_F(Family801Test, LeavingLongExposureSwitchesTheWaitModeFirstAndLogsLast)
{
    const struct {
        const char* pszClass;
        bool bUsb3;
        std::vector<std::string> vLeave; // the wait and trigger modes at each write
    } cases[] = {
        {k801, false, {"WT", "W-"}},
        {k801Pro, true, {"-T", "--"}},
        {"CCameraS826MM_Pro", true, {"-T", "--"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " on USB 3" : " on USB 2"));
        FreshBus();
        std::optional<sim::CameraProfile> profile = ProfileOfClass(c.pszClass, {c.bUsb3});
        ASSERT_TRUE(profile.has_value());
        MarkFpgaWritesInLog(*profile, kFpgaCtrl);
        ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        Expose(1000000);
        ASSERT_EQ(Fpga(kFpgaCtrl) & kCtrlWaitAndTrigger, kCtrlWaitAndTrigger);
        pSim->ClearLog();
        const std::string leave = WithLog([&] { SetControl(EKR_EXPOSURE, 10000); });
        EXPECT_EQ(WaitTriggerWrites(), c.vLeave);
        const size_t exit = leave.find("]: Exit long exp mode\n");
        ASSERT_NE(exit, std::string::npos) << leave;
        EXPECT_EQ(CountIn(leave, "Exit long exp mode"), 1) << leave;
        EXPECT_EQ(CountIn(leave.substr(0, exit), "<sim> FPGA 0x00 := "), 2) << leave;
    }
}

// On a USB 2 host without the frame buffer no line-sync stop is switched,
// and leaving long-exposure mode keeps the FPGA's wait mode on.
TEST_F(Family801Test, Usb2HostKeepsWaitModeAndNeverStopsTheLineSync)
{
    ASSERT_GE(OpenEdition(k801, false), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    Expose(1000000);
    const Writes fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
    EXPECT_EQ(FindSet(fpga, fpga.begin(), kFpgaSensorIf, kXhsStop), fpga.end());
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0x40, 0x40u) << "wait mode kept";
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0x80, 0u) << "trigger mode off";
}

} // namespace

} // namespace family801_test_file
