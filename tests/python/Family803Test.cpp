// Family 803 (PYTHON sensor) through the public interface against its
// simulated cameras: the sensor's start-up in the request log, the programs
// and their pointers, exposure, gain, offset, timing, the frame period for the
// bandwidth on both hosts, the window, white balance, the high-speed switch on
// both hosts, the close, and video and single exposures of both editions.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FrameBufferFixture.h"
#include "python/PythonStages.h"

namespace {

constexpr uint16_t kSequencer = 0xC0;
constexpr uint16_t kFramePeriod = 0xC8;
constexpr uint16_t kExposure = 0xC9;
constexpr uint16_t kGainStage = 0xCC;
constexpr uint16_t kDigitalGain = 0xCD;
constexpr uint16_t kWindowColumns = 0x100;
constexpr uint16_t kWindowFirstRow = 0x101;
constexpr uint16_t kWindowLastRow = 0x102;
constexpr uint8_t kFpgaCtrl = 0x00;
constexpr uint8_t kFpgaFormat = 0x0A;
constexpr uint8_t kFpgaGainRed = 0x0C;
constexpr uint8_t kFpgaGainBlue = 0x0F;

class Python803Test : public FrameBufferTest {
protected:
    unsigned Reg(uint16_t reg) const { return pSim->CameraReg(reg); }
    unsigned Bits(uint16_t reg, int first, int last) const
    {
        return (Reg(reg) >> first) & ((1u << (last - first + 1)) - 1);
    }
    int StartX() const { return Object()->iStartX; }
    int StartY() const { return Object()->iStartY; }
    // The FPGA's register writes ("F0=1") and the sensor's whole-register
    // writes ("RC9=2710") since the last ClearLog, in order (the field
    // writes' reads left out).
    std::vector<std::string> Writes16() const { return WriteLog(sim::kReqWriteReg16, 'R'); }
    // The sensor's 16-bit register requests since the last ClearLog, in order.
    std::vector<sim::RequestRecord> SensorRequests() const
    {
        std::vector<sim::RequestRecord> out;
        for (const sim::RequestRecord& r : pSim->Requests())
            if (r.bRequest == sim::kReqWriteReg16 || r.bRequest == sim::kReqReadReg16)
                out.push_back(r);
        return out;
    }
};

// Both editions: mono with RAW8 and RAW16 only, colour with white balance;
// 640 x 480 at bin 1 only; the family's ranges.
TEST_F(Python803Test, PropertiesAndCapsOfBothEditions)
{
    for (const char* cls : {"CCameraS803MM", "CCameraS803MC"}) {
        SCOPED_TRACE(cls);
        const bool colour = std::string(cls) == "CCameraS803MC";
        ASSERT_TRUE(Use(cls));
        _EKR_CAMERA_INFO info{};
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_EQ(info.iMaxWidth, 640);
        EXPECT_EQ(info.iMaxHeight, 480);
        EXPECT_EQ(info.bColor, colour ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.aiBins[0], 1);
        EXPECT_EQ(info.aiBins[1], 0);
        EXPECT_EQ(info.aiImageTypes[0], EKR_IMG_RAW8);
        EXPECT_EQ(info.aiImageTypes[colour ? 4 : 2], EKR_IMG_LIST_END);
        std::vector<ControlRange> ranges = {{EKR_GAIN, 0, 100, 50, true},
                                            {EKR_EXPOSURE, 16, 64000, 10000, true},
                                            {EKR_OFFSET, 0, 240, 1, false},
                                            {EKR_BANDWIDTH, 40, 100, -1, true}};
        if (colour) {
            ranges.push_back({EKR_WB_R, 1, 99, 52, true});
            ranges.push_back({EKR_WB_B, 1, 99, 95, true});
        }
        ExpectRanges(iId, ranges);
        const std::vector<std::string> names = ControlNames(iId);
        EXPECT_EQ(Has(names, "WB_R"), colour);
        EXPECT_TRUE(Has(names, "HardwareBin"));
        EXPECT_TRUE(Has(names, "HighSpeedMode"));
        EXPECT_FALSE(Has(names, "Temperature"));
    }
}

// The start-up in the sensor's order: the soft reset's three writes first,
// then 206 writes (111 of them field writes, each a read and a write) in 317
// transfers before the family's own writes; the clock field and the fields
// that share a register keep each other's bits.
TEST_F(Python803Test, StartUpInTheSensorsOrder)
{
    sim::Camera* cam = PlugEdition("CCameraS803MM");
    ASSERT_NE(cam, nullptr);
    ASSERT_GE(OpenPlugged(cam), 0);
    const std::vector<sim::RequestRecord> log = SensorRequests();
    int writes = 0, reads = 0, transfers = 0;
    for (const sim::RequestRecord& r : log) {
        if (r.bRequest == sim::kReqWriteReg16 && r.wValue == 0xC7)
            break; // the family's first own write
        transfers++;
        (r.bRequest == sim::kReqWriteReg16 ? writes : reads)++;
    }
    EXPECT_EQ(writes, 206);
    EXPECT_EQ(reads, 111);
    EXPECT_EQ(transfers, 317);
    ASSERT_GE(log.size(), 3u);
    const unsigned first[3][2] = {{0x8, 0x99}, {0x9, 0x9}, {0xA, 0x999}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(log[i].bRequest, sim::kReqWriteReg16);
        EXPECT_EQ(log[i].wValue, first[i][0]);
        EXPECT_EQ(log[i].wIndex, first[i][1]);
    }
    EXPECT_EQ(Bits(0x20, 12, 14), 2u) << "clock management";
    EXPECT_EQ(Reg(0x20) & 0x3F, 0x07u) << "0x20: powered up, bits 1 and 2 set, 3..5 clear";
    EXPECT_EQ(Reg(0xD7), 0x101Eu) << "bits 1..4 and 12 of 0xD7, one field each";
    EXPECT_EQ(Reg(0xDC), 0x3928u) << "both read-out pointers of 0xDC";
    EXPECT_EQ(Reg(0xA), 0u) << "powered up";
    EXPECT_EQ(Reg(0xC7), 0x48u);
    EXPECT_EQ(Bits(0xC2, 2, 2), 1u);
    EXPECT_EQ(Bits(0x60, 0, 0), 1u);
    EXPECT_EQ(Reg(0x80), 1u) << "the offset alone: the upper bits of the uploads are gone";
}

// The start-up on a USB 3 host writes the frame period with the program of
// the stored mode, started, and then sets the gain (stage 0x1E1, 0xCD = 8 x
// 50) and the exposure (10000 us) again; on a USB 2 host it leaves the frame
// period to the region that follows.
TEST_F(Python803Test, StartUpLeavesTheFramePeriodToTheRegionOnAUsb2Host)
{
    for (bool usb3 : {true, false}) {
        SCOPED_TRACE(usb3 ? "USB 3 host" : "USB 2 host");
        ASSERT_TRUE(OpenForStartUp("CCameraS803MC", usb3));
        const auto periods = [&] {
            size_t n = 0;
            for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg16))
                n += w.usReg == kFramePeriod ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(Object()->InitCamera());
        EXPECT_EQ(periods(), usb3 ? 1u : 0u);
        const std::vector<std::string> writes = Writes16();
        const int started = IndexOf(writes, "F0=1");
        EXPECT_EQ(started >= 0, usb3) << "the mode's program started";
        if (started >= 0) {
            int period = -1;
            for (int i = 0; i < static_cast<int>(writes.size()); i++)
                period = writes[i].rfind("RC8=", 0) == 0 ? i : period;
            EXPECT_GE(period, 0);
            EXPECT_LT(period, started) << "the frame period with the program";
            EXPECT_EQ(std::vector<std::string>(writes.begin() + started + 1, writes.end()),
                      (std::vector<std::string>{"RCC=1E1", "RCD=190", "RC9=2710"}));
        }
        pSim->ClearLog();
        SetFormat(640, 480, 1, EKR_IMG_RAW8);
        EXPECT_EQ(periods(), 1u) << "the region's bandwidth";
    }
}

// The value the sequencer register had when the write at index `at` of the log
// was made (the last value written before it).
unsigned SequencerBefore(const std::vector<sim::RequestRecord>& log, size_t at)
{
    unsigned v = 0;
    for (size_t i = 0; i < at && i < log.size(); i++)
        if (log[i].bRequest == sim::kReqWriteReg16 && log[i].wValue == kSequencer)
            v = log[i].wIndex;
    return v;
}

// Every program load leaves the sequencer off (the streaming switch turns it
// on afterwards); ZROT then NROT rewrites 0x180..0x1DA and every pointer,
// while 0x1DB..0x1DE keep the ZROT words no pointer reaches.
TEST_F(Python803Test, ProgramSwitchesRewriteProgramAndPointers)
{
    ASSERT_GE(OpenEdition("CCameraS803MC"), 0);
    for (bool hs : {true, false}) {
        SCOPED_TRACE(hs ? "ZROT" : "NROT");
        pSim->ClearLog();
        SetControl(EKR_HIGH_SPEED_MODE, hs ? 1 : 0);
        const std::vector<sim::RequestRecord> log = SensorRequests();
        size_t lastPointer = 0, firstWord = log.size();
        for (size_t i = 0; i < log.size(); i++) {
            if (log[i].bRequest != sim::kReqWriteReg16)
                continue;
            if (log[i].wValue == 0xDE)
                lastPointer = i;
            if (log[i].wValue == python::kProgramBase && firstWord == log.size())
                firstWord = i;
        }
        ASSERT_GT(lastPointer, firstWord);
        EXPECT_EQ(SequencerBefore(log, firstWord) & 1, 0u) << "sequencer on while the program loads";
        EXPECT_EQ(SequencerBefore(log, lastPointer + 1) & 1, 0u) << "the program left the sequencer on";
        EXPECT_EQ(Bits(kSequencer, 0, 0), 1u) << "streaming again after the switch";
        EXPECT_EQ(Bits(kSequencer, 2, 3), hs ? 3u : 0u);
        EXPECT_EQ(Bits(0x41, 4, 7), hs ? 2u : 8u);
    }
    EXPECT_EQ(Bits(0xDC, 0, 6), 0x28u);
    EXPECT_EQ(Bits(0xDC, 8, 14), 0x39u);
    EXPECT_EQ(Bits(0xDD, 0, 6), 0x4Au);
    EXPECT_EQ(Bits(0xDE, 0, 6), 0x4Au);
    EXPECT_EQ(Bits(0xD8, 0, 6), 0u);
    EXPECT_EQ(Bits(0xDB, 0, 6), 0x20u);
    EXPECT_EQ(Reg(0x180), 0xC800u);
    EXPECT_EQ(Reg(0x1A9), 0x2076u) << "NROT read-out word";
    EXPECT_EQ(Reg(0x1CB), 0x20F3u);
    EXPECT_EQ(Reg(0x1DA), 0x0030u);
    const unsigned zrotTail[] = {0x10B2, 0x10B4, 0x00B1, 0x0030};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Reg(static_cast<uint16_t>(0x1DB + i)), zrotTail[i]) << "ZROT word at 0x" << std::hex << 0x1DB + i;
}

// Exposure limits (an exposure is taken even when the sensor's write fails),
// gain stages in both read-outs, the offset.
TEST_F(Python803Test, ExposureGainAndOffset)
{
    ASSERT_GE(OpenEdition("CCameraS803MM"), 0);
    struct ExpCase {
        long lSet, lStored;
        bool bWriteFails;
        unsigned uRegister;
    } exposures[] = {{10, 16, false, 16}, {100000, 64000, false, 64000}, {5000, 5000, false, 5000},
                     {6000, 6000, true, 5000}};
    for (const ExpCase& c : exposures) {
        SCOPED_TRACE(c.lSet);
        if (c.bWriteFails)
            pSim->FailRequest(sim::kReqWriteReg16, sim::RequestFault::Stall);
        EXPECT_EQ(EKRSetControlValue(iId, EKR_EXPOSURE, c.lSet, EKR_FALSE), EKR_OK);
        pSim->ClearRequestFaults();
        EXPECT_EQ(Control(EKR_EXPOSURE), c.lStored);
        EXPECT_EQ(Reg(kExposure), c.uRegister);
        EXPECT_FALSE(Object()->bLongExpMode);
    }
    struct GainCase {
        long lSet;
        bool bHighSpeed;
        long lStored;
        unsigned uStage, uDigital;
    } gains[] = {
        {15, false, 15, 0x1E3, 0xF8}, {16, false, 16, 0x1E1, 0x80},  {100, false, 100, 0x1E1, 0x320},
        {150, false, 100, 0x1E1, 0x320}, {-5, false, 0, 0x1E3, 0x80}, {100, true, 100, 0x1E4, 0x320},
        {15, true, 15, 0x1E1, 0xF8},
    };
    for (const GainCase& c : gains) {
        SCOPED_TRACE(testing::Message() << "gain " << c.lSet << (c.bHighSpeed ? " high speed" : ""));
        if (Control(EKR_HIGH_SPEED_MODE) != (c.bHighSpeed ? 1 : 0))
            SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0); // a program load each
        EKRSetControlValue(iId, EKR_GAIN, c.lSet, EKR_FALSE);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Reg(kGainStage), c.uStage);
        EXPECT_EQ(Reg(kDigitalGain), c.uDigital);
    }
    SetControl(EKR_OFFSET, 200);
    EXPECT_EQ(Reg(0x80), 200u);
}

// Frame time of the full frame in both read-outs and with the hardware-bin
// flag; the frame period for the bandwidth on a USB 3 host (the frame time
// less 50 us at 100 %) and on a USB 2 host (the link's frames, two bytes a
// pixel of 16-bit output).
TEST_F(Python803Test, FrameTimeAndFramePeriod)
{
    ASSERT_GE(OpenEdition("CCameraS803MC"), 0);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Object()->iFrameTimeUs, 1622);
    EXPECT_EQ(Reg(kFramePeriod), 1572u);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Object()->iFrameTimeUs, 1169);
    EXPECT_EQ(Reg(kFramePeriod), 1119u);
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    SetControl(EKR_HARDWARE_BIN, 1);
    SetControl(EKR_BANDWIDTH, 40);
    EXPECT_EQ(Object()->iFrameTimeUs, 1596) << "rows of 3222 ns";
    SetControl(EKR_HARDWARE_BIN, 0);
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_EQ(Object()->iFrameTimeUs, 1622) << "the flag takes effect at the next exposure";

    ASSERT_TRUE(Use("CCameraS803MC", false));
    SetControl(EKR_EXPOSURE, 1000); // shorter than the frame: the frame period paces the frames
    struct Case {
        EKR_IMG_TYPE eType;
        unsigned uValue;
    } cases[] = {{EKR_IMG_RAW8, 5158}, {EKR_IMG_RAW16, 10366}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        SetFormat(480, 360, 1, c.eType);
        SetControl(EKR_BANDWIDTH, 80);
        EXPECT_EQ(Reg(kFramePeriod), c.uValue);
        EXPECT_NEAR(pSim->FrameIntervalUs(), c.uValue + 50.0, 0.5);
    }
}

// The window: centred regions, the start in multiples of 16 columns and even
// rows within the sensor, the FPGA's frame size and format; bin 2 refused. A
// region sets the exposure, then the frame period (which sets the exposure
// again).
TEST_F(Python803Test, WindowAndFormat)
{
    ASSERT_GE(OpenEdition("CCameraS803MC"), 0);
    pSim->ClearLog();
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    std::vector<std::string> timing;
    for (const std::string& w : Writes16())
        if (w.rfind("RC9=", 0) == 0 || w.rfind("RC8=", 0) == 0)
            timing.push_back(w.substr(0, 3));
    EXPECT_EQ(timing, (std::vector<std::string>{"RC9", "RC8", "RC9"}));
    EXPECT_EQ(StartX(), 0);
    EXPECT_EQ(StartY(), 0);
    EXPECT_EQ(Reg(kWindowColumns), 0x5100u);
    EXPECT_EQ(Reg(kWindowFirstRow), 0u);
    EXPECT_EQ(Reg(kWindowLastRow), 0x1DFu);
    EXPECT_EQ(Fpga(0x04, 2), 640u);
    EXPECT_EQ(Fpga(0x08, 2), 480u);
    EXPECT_EQ(Fpga(kFpgaFormat), 1u);
    SetFormat(480, 360, 1, EKR_IMG_RAW16);
    EXPECT_EQ(StartX(), 80);
    EXPECT_EQ(StartY(), 60);
    EXPECT_EQ(Reg(kWindowColumns), 0x470Au);
    EXPECT_EQ(Reg(kWindowFirstRow), 0x3Cu);
    EXPECT_EQ(Reg(kWindowLastRow), 0x1A3u);
    EXPECT_EQ(Fpga(kFpgaFormat), 0x11u);
    ASSERT_EQ(EKRSetStartPos(iId, -3, 7), EKR_OK);
    EXPECT_EQ(StartX(), 0);
    EXPECT_EQ(StartY(), 6);
    EXPECT_EQ(Reg(kWindowColumns), 0x3D00u);
    EXPECT_EQ(Reg(kWindowLastRow), 365u);
    SetFormat(480, 300, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 630, 470), EKR_OK);
    EXPECT_EQ(StartX(), 160);
    EXPECT_EQ(StartY(), 180);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Fpga(kFpgaFormat), 0u) << "8-bit output of the high-speed read-out";
    EXPECT_NE(EKRSetROIFormat(iId, 320, 240, 2, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 324, 240, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 320, 241, 1, EKR_IMG_RAW8), EKR_OK);
    int w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE type = EKR_IMG_LIST_END;
    ASSERT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &type), EKR_OK);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 300);
}

// White balance in the FPGA's red and blue gains (colour edition).
TEST_F(Python803Test, WhiteBalanceInTheFpgaGains)
{
    ASSERT_GE(OpenEdition("CCameraS803MC"), 0);
    SetControl(EKR_WB_R, 99);
    SetControl(EKR_WB_B, 50);
    EXPECT_EQ(Fpga(kFpgaGainRed), 0xFDu);
    EXPECT_EQ(Fpga(kFpgaGainBlue), 0x80u);
    EXPECT_EQ(Fpga(0x0D), 0x80u);
    EXPECT_EQ(Fpga(0x0E), 0x80u);
}

// On a USB 2 host the high-speed program is refused and the flag stays off,
// also when it was saved on a USB 3 host: timing and gain stages follow the
// normal program the sensor keeps.
TEST_F(Python803Test, HighSpeedNeedsAUsb3Host)
{
    ASSERT_TRUE(Use("CCameraS803MM", true));
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Bits(kSequencer, 2, 3), 3u) << "ZROT loaded";
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK); // saves the settings

    ASSERT_TRUE(Use("CCameraS803MM", false));
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 0) << "the saved flag cleared on a USB 2 host";
    EXPECT_EQ(Bits(kSequencer, 2, 3), 0u);
    EXPECT_EQ(Object()->iFrameTimeUs, 1622);
    pSim->ClearLog();
    EXPECT_NE(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 0);
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteReg16).empty()) << "no program loaded";
    SetControl(EKR_GAIN, 100);
    EXPECT_EQ(Reg(kGainStage), 0x1E1u);
    EXPECT_EQ(Object()->iFrameTimeUs, 1622);
}

// Closing with video running stops the capture before the sensor powers
// down: once the power-down begins, nothing starts the sequencer again.
TEST_F(Python803Test, CloseStopsCaptureBeforePowerDown)
{
    ASSERT_GE(OpenEdition("CCameraS803MC"), 0);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    ASSERT_EQ(EKRCloseCamera(iId), EKR_OK);
    iId = -1;
    const std::vector<sim::RequestRecord> log = pSim->Requests();
    int lastStop = -1, powerDown = -1;
    for (int i = 0; i < static_cast<int>(log.size()); i++) {
        const sim::RequestRecord& r = log[i];
        if (r.bRequest == sim::kReqStopStream)
            lastStop = i;
        if (r.bRequest == sim::kReqWriteReg16 && r.wValue == 0x70 && (r.wIndex & 7) == 0 && powerDown < 0)
            powerDown = i;
        if (powerDown >= 0 && r.bRequest == sim::kReqWriteReg16 && r.wValue == kSequencer) {
            EXPECT_EQ(r.wIndex & 1, 0) << "the sequencer switched on after the power-down";
        }
    }
    ASSERT_GE(lastStop, 0) << "the capture thread's stop";
    ASSERT_GE(powerDown, 0) << "no power-down";
    EXPECT_LT(lastStop, powerDown);
    EXPECT_EQ(pSim->CameraReg(kSequencer) & 1, 0u);
    EXPECT_EQ(pSim->CameraReg(0xA), 0x999u) << "the nibbles of 0xA back at 9";
    EXPECT_EQ(pSim->Fpga(kFpgaCtrl), 0x11u);
}

class Python803CaptureTest : public Python803Test, public ::testing::WithParamInterface<const char*> {
};

// Video and single exposures of a small region and the full frame, 8- and
// 16-bit; the frames arrive while the sequencer runs.
TEST_P(Python803CaptureTest, VideoAndSingleExposures)
{
    const bool colour = std::string(GetParam()) == "CCameraS803MC";
    ASSERT_GE(OpenEdition(GetParam()), 0);
    SetControl(EKR_EXPOSURE, 100);
    struct Case {
        int iWidth, iHeight;
        EKR_IMG_TYPE eType;
    } cases[] = {{64, 48, EKR_IMG_RAW8}, {640, 480, EKR_IMG_RAW16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iWidth << " x " << c.iHeight << " type " << c.eType);
        SetFormat(c.iWidth, c.iHeight, 1, c.eType);
        const ImageGeometry g{c.iWidth, c.iHeight, 1, 1, c.eType, colour};
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int n = 0; n < 3; n++)
            EXPECT_TRUE(IsFrame(ReadVideo(), g)) << "frame " << n;
        EXPECT_EQ(Bits(kSequencer, 0, 0), 1u);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        EXPECT_EQ(Bits(kSequencer, 0, 0), 0u) << "the sequencer off after video";
        EXPECT_EQ(Fpga(kFpgaCtrl), 0x11u);
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), g));
    }
}

INSTANTIATE_TEST_SUITE_P(Family803, Python803CaptureTest, ::testing::Values("CCameraS803MM", "CCameraS803MC"),
                         [](const auto& info) { return std::string(info.param + 8); });

} // namespace
