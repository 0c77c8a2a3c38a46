// Family 818, Mini and S editions, through the public interface against the
// simulated cameras: the sequencer's words at start-up, the slow clock from a
// tenth of a second and back, the over-clock, bandwidth, gain and thermometer
// values, the long exposure with the sensor's clock stopped, video in each
// format with its pixels, frames with a wrong tail, empty reads, auto
// exposure on 16-bit frames, and the sensor's clock started before the stream
// with the snap bit. One or two representative editions each; every edition
// runs the end-to-end row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExpectedImage.h"
#include "DirectFixture.h"
#include "direct/families/Family818Data.h"

namespace {

class Family818Test : public DirectTest {
protected:
    unsigned Reg(uint16_t reg) const { return pSim->CameraReg(reg); }
    // The values written to a sensor register, in order.
    std::vector<uint16_t> Written(uint16_t reg) const { return CameraRegWrites(reg); }
    // The sensor writes in order, as (register, value), of the registers listed.
    std::vector<std::pair<uint16_t, uint16_t>> WritesTo(std::initializer_list<uint16_t> regs) const
    {
        return CameraRegWritesTo(regs);
    }
    // The time of the first request of a code after `after` (max when none).
    sim::TimePoint FirstRequest(uint8_t code, sim::TimePoint after = {}) const
    {
        for (const sim::RequestRecord& r : pSim->Requests(code))
            if (r.tTime > after)
                return r.tTime;
        return sim::TimePoint::max();
    }
    // The image the camera delivers for the simulator's frame with this counter.
    std::vector<uint8_t> Expected(const CameraRecord& e, uint16_t counter, int w, int h, EKR_IMG_TYPE type) const
    {
        ImageRecipe r;
        r.iWidth = w;
        r.iHeight = h;
        r.eType = type;
        r.bColor = e.bColor;
        r.iBayerPattern = e.iBayerPattern;
        r.eFrameFormat = sim::FrameFormat::Direct;
        r.eLayout = e.eFrameLayout;
        r.eSample16 = e.eSample16;
        return ExpectedReadout(counter, r);
    }
};

const CameraRecord& kMM_S = family818::kMM_S;
const CameraRecord& kMC_S = family818::kMC_S;
const CameraRecord& kMM_Mini = family818::kMM_Mini;

// The sequencer's word port takes the words one after another: of its 79
// words only the first five and the last four are known here, so the start-up
// sends the load control 0x8000 and the five leading words, then goes on with
// the analog set-up; the last four are not sent, since after the unknown
// words skipped they would land at positions 5 to 8 instead of 75 to 78. The
// same holds on the USB 2.0 editions, whose start-up begins alike.
TEST_F(Family818Test, SequencerGetsItsLeadingWordsOnly)
{
    using Write = std::pair<uint16_t, uint16_t>;
    const std::vector<Write> kLeading = {{0x3088, 0x8000}, {0x3086, 0x0225}, {0x3086, 0x5050}, {0x3086, 0x2D26},
                                         {0x3086, 0x0828}, {0x3086, 0x0D17}, {0x309E, 0x0000}};
    for (const char* cls : {kMM_Mini.pszClass, kMC_S.pszClass, "CCameraS818MM"}) {
        SCOPED_TRACE(cls);
        ASSERT_GE(OpenClass(cls), 0);
        const std::vector<sim::RegisterWrite> w = pSim->RegisterWrites(sim::kReqWriteReg16);
        size_t at = 0;
        while (at < w.size() && !(w[at].usReg == 0x3088 && w[at].usValue == 0x8000))
            at++;
        ASSERT_LE(at + kLeading.size(), w.size()) << "no sequencer load";
        for (size_t i = 0; i < kLeading.size(); i++)
            EXPECT_EQ(Write(w[at + i].usReg, w[at + i].usValue), kLeading[i]) << "write " << i << " after the load";
        const std::vector<uint16_t> words = Written(0x3086);
        EXPECT_EQ(words, (std::vector<uint16_t>{0x0225, 0x5050, 0x2D26, 0x0828, 0x0D17}));
        for (uint16_t closing : {0x0314, 0x0050, 0x2C2C})
            EXPECT_EQ(std::count(words.begin(), words.end(), closing), 0) << std::hex << closing;
        EKRCloseCamera(iId);
    }
}

// From 100,000 us the sensor runs on its 24 MHz mode (the sensor held while
// the clock-mode bits change) and the bandwidth's line is the slow line; back
// at 99,999 us the over-clocked PLL and the bandwidth's line return.
TEST_F(Family818Test, SlowClockFromATenthOfASecondAndBack)
{
    ASSERT_GE(OpenEdition(kMM_S.pszClass), 0);
    SetControl(EKR_EXPOSURE, 99999);
    EXPECT_EQ(Reg(S818_REG_PLL_MULT), 41u);
    EXPECT_EQ(Reg(S818_REG_GAIN_CTRL) & 0xFF00, 0x1300u);
    const unsigned fastLine = Reg(S818_REG_LINE_LENGTH);
    EXPECT_NE(fastLine, 2498u);

    pSim->ClearLog();
    const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, 100000); });
    EXPECT_NE(log.find("exp > 100ms Set slowest speed"), std::string::npos) << log;
    const auto w = WritesTo({S818_REG_CONTROL, S818_REG_GAIN_CTRL});
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0], std::make_pair(S818_REG_CONTROL, uint16_t(0x10D8)));
    EXPECT_EQ(w[1].first, S818_REG_GAIN_CTRL);
    EXPECT_EQ(w[1].second & 0xFF00, 0x5300);
    EXPECT_EQ(w[2], std::make_pair(S818_REG_CONTROL, uint16_t(0x10DC)));
    EXPECT_TRUE(Written(S818_REG_PLL_MULT).empty()) << "the slow mode leaves the PLL alone";
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Reg(S818_REG_LINE_LENGTH), 2498u);
    // The over-clock waits for the fast clock.
    EXPECT_NE(EKRSetControlValue(iId, EKR_OVERCLK, 10, EKR_FALSE), EKR_OK);

    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 99999);
    EXPECT_EQ(Written(S818_REG_PLL_MULT), std::vector<uint16_t>{41});
    EXPECT_EQ(Reg(S818_REG_GAIN_CTRL) & 0xFF00, 0x1300u);
    EXPECT_NE(Reg(S818_REG_LINE_LENGTH), 2498u);
    EXPECT_GE(Reg(S818_REG_LINE_LENGTH), 1390u);
}

// The over-clock's clocks, the bandwidth's floor, the gain codes of mono and
// colour editions at the top of the range, and the thermometer's refusal of
// an implausible reading.
TEST_F(Family818Test, ClocksBandwidthGainAndTemperature)
{
    ASSERT_GE(OpenEdition(kMM_S.pszClass), 0);
    SetControl(EKR_EXPOSURE, 1000);
    struct Case {
        int iPercent;
        bool bHighSpeed;
        unsigned uMHz;
    } clocks[] = {{0, false, 41}, {30, false, 53}, {30, true, 107}, {0, true, 83}};
    for (const Case& c : clocks) {
        SCOPED_TRACE(std::to_string(c.iPercent) + " % high speed " + std::to_string(c.bHighSpeed));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetControl(EKR_OVERCLK, c.iPercent);
        EXPECT_EQ(Reg(S818_REG_PLL_MULT), c.uMHz);
        EXPECT_EQ(Reg(S818_REG_PRE_DIV), 6u);
        EXPECT_EQ(Reg(S818_REG_PIX_DIV), 4u);
    }
    SetControl(EKR_BANDWIDTH, 10);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 40);

    SetControl(EKR_GAIN, 100);
    EXPECT_EQ(Reg(S818_REG_GAIN_CTRL), 0x1330u);
    EXPECT_EQ(Reg(S818_REG_GAIN_GLOBAL), 248u);

    pSim->SetCameraReg(S818_REG_TEMP, 400); // 20 C
    EXPECT_EQ(Control(EKR_TEMPERATURE), 200);
    pSim->SetCameraReg(S818_REG_TEMP, 500); // 95 C: refused
    EXPECT_EQ(Control(EKR_TEMPERATURE), 200);

    ASSERT_GE(OpenEdition(kMC_S.pszClass), 0);
    SetControl(EKR_GAIN, 100);
    SetControl(EKR_WB_R, 55);
    SetControl(EKR_WB_B, 110 / 2);
    EXPECT_EQ(Reg(S818_REG_GAIN_CTRL), 0x1330u);
    EXPECT_EQ(Reg(S818_REG_GAIN_G1), 136u);
    EXPECT_EQ(Reg(S818_REG_GAIN_G2), 136u);
    EXPECT_EQ(Reg(S818_REG_GAIN_RED), 136u);
    SetControl(EKR_WB_B, 100);
    EXPECT_EQ(Reg(S818_REG_GAIN_BLUE), 136u * 100 / 55);
}

// At the slow clock's line, 4,000,000 us is 38,430 lines; 4,000,001 us takes
// the long-exposure path: the sensor's clock stops 200 ms into the pass, the
// host waits the exposure less the 8191-line frame's 1052 ms, the clock runs
// again and the frame is read. A new exposure ends the wait early, and the
// pass that reads the frame leaves the path with the fast clock again.
TEST_F(Family818Test, LongExposureStopsTheClockAndANewExposureEndsIt)
{
    ASSERT_GE(OpenEdition(kMM_S.pszClass), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 200000);
    SetControl(EKR_BANDWIDTH, 80); // the slow line
    ASSERT_EQ(Reg(S818_REG_LINE_LENGTH), 2498u);
    SetControl(EKR_EXPOSURE, 4000000);
    EXPECT_EQ(Reg(S818_REG_EXPOSURE), 38430u);
    SetControl(EKR_EXPOSURE, 4000001);
    EXPECT_EQ(Reg(S818_REG_EXPOSURE), 0x1FFFu);

    pSim->ClearLog();
    std::vector<uint8_t> image;
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return !pSim->Requests(sim::kReqSensorClkStop).empty(); }, 30000));
        SetControl(EKR_EXPOSURE, 50000);
        image = ReadVideo();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_FALSE(image.empty());
    const sim::TimePoint start = FirstRequest(sim::kReqStartStream);
    const sim::TimePoint stop = FirstRequest(sim::kReqSensorClkStop, start);
    const sim::TimePoint restart = FirstRequest(sim::kReqSensorClkStart, stop);
    ASSERT_NE(stop, sim::TimePoint::max());
    ASSERT_NE(restart, sim::TimePoint::max()) << "the clock runs again for the read";
    EXPECT_GE(stop - start, std::chrono::milliseconds(200));
    EXPECT_NE(log.find("Begin long exp 4000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wait:1052\n"), std::string::npos) << log;
    EXPECT_NE(log.find("kzr long break exp"), std::string::npos) << "the new exposure ended the wait\n" << log;
    EXPECT_NE(log.find("-----Exit long exp mode"), std::string::npos) << log;
    EXPECT_NE(log.find("exp < 100ms recover speed"), std::string::npos) << log;
    EXPECT_EQ(Reg(S818_REG_PLL_MULT), 41u) << "the fast clock is back";
    EXPECT_NE(Reg(S818_REG_EXPOSURE), 0x1FFFu);
    EXPECT_TRUE(pSim->SensorClockOn());
}

// Below the slow clock's threshold a clock change waits twice the exposure
// for the frame under way (DirectTest::ExpectClockChangePauseEndsAtAStopOrAClose).
TEST_F(Family818Test, AStopOrACloseEndsTheClockChangesPause)
{
    ExpectClockChangePauseEndsAtAStopOrAClose(kMM_S.pszClass);
}

// Video in each format: every image is one of the simulator's frames as the
// read-out makes it (marks repaired from the rows of the same colour, 16-bit
// samples with their high byte first made left-justified, and no gamma on
// them).
TEST_F(Family818Test, VideoImagesInEachFormat)
{
    for (const CameraRecord* e : {&kMC_S, &kMM_Mini}) {
        SCOPED_TRACE(e->pszClass);
        ASSERT_GE(OpenEdition(e->pszClass), 0);
        SetControl(EKR_EXPOSURE, 1000);
        for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16, EKR_IMG_RGB24}) {
            SCOPED_TRACE(type);
            if (type == EKR_IMG_RGB24 && !e->bColor)
                continue;
            SetFormat(64, 16, 1, type);
            SetControl(EKR_GAMMA, type == EKR_IMG_RAW16 ? 70 : 50);
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            const std::vector<uint8_t> image = ReadVideo();
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            ASSERT_FALSE(image.empty());
            bool found = false;
            for (int c = 0; c < 256 && !found; c++)
                found = Expected(*e, static_cast<uint16_t>(c), 64, 16, type) == image;
            EXPECT_TRUE(found) << "not one of the simulator's frames";
        }
    }
}

// Every edition's capture thread starts the sensor's clock before the
// stream, and each pass of a single exposure sets bit 1 of the control word
// (0x10DC becomes 0x10DE).
TEST_F(Family818Test, CaptureStartsTheSensorClockBeforeTheStream)
{
    for (const CameraRecord* e : {&kMM_Mini, &family818::kMC_Mini, &kMM_S, &kMC_S}) {
        SCOPED_TRACE(e->pszClass);
        ASSERT_GE(OpenEdition(e->pszClass), 0);
        SetFormat(64, 16, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000);
        ExpectSensorClockStartedBeforeTheStream();
        const std::vector<uint16_t> control = Written(S818_REG_CONTROL);
        EXPECT_NE(std::find(control.begin(), control.end(), 0x10DE), control.end()) << "the snap bit";
    }
}

// A frame whose last word is not the tail mark is dropped and the endpoint
// cleared; the frames after it are delivered.
TEST_F(Family818Test, FrameWithAWrongTailIsDropped)
{
    ASSERT_GE(OpenEdition(kMM_Mini.pszClass), 0);
    SetFormat(64, 16, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    const int halts = pSim->ClearHalts();
    std::string log = WithLog([&] {
        // Reading keeps room in the ring: a frame that finds the ring full
        // is dropped before its marks are looked at. On a busy machine the
        // reader may still fall behind: once a few frames have followed a
        // bad one without a clear, another bad frame is sent.
        uint64_t sentAtFault = pSim->FramesSent();
        pSim->InjectFrameFault({sim::FrameFault::BadTail});
        EXPECT_TRUE(WaitFor([&] {
            ReadVideo(50);
            if (pSim->ClearHalts() > halts)
                return true;
            if (pSim->FramesSent() > sentAtFault + 3) {
                sentAtFault = pSim->FramesSent();
                pSim->InjectFrameFault({sim::FrameFault::BadTail});
            }
            return false;
        }, 20000));
        EXPECT_FALSE(ReadVideo().empty());
    });
    int dropped = -1;
    EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_GE(dropped, 1);
    EXPECT_NE(log.find("head:0xaa11 tail:0x11ab\n"), std::string::npos) << log;
}

// Six empty reads in a row reset the device and restart the stream; none
// counts as a dropped frame.
TEST_F(Family818Test, SixEmptyReadsResetTheDevice)
{
    ASSERT_GE(OpenEdition(kMM_Mini.pszClass), 0);
    SetFormat(64, 16, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ExpectSixthEmptyReadResets();
}

// Auto exposure on 16-bit frames reads each sample's high byte where this
// controller puts it (byte 0).
TEST_F(Family818Test, AutoExposureOfSixteenBitFramesReadsTheHighByte)
{
    ASSERT_GE(OpenEdition(kMM_Mini.pszClass), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW16);
    ExpectAutoExposureOfSixteenBitFramesReadsTheHighByte(30, 2000);
}

} // namespace
