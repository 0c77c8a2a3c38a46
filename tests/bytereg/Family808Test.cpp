// Family 808 (the Mini: the byte-register sensor without FPGA) through the
// public interface against its simulated camera: the exposure's lines and
// line lengths with the long mode above 1 s, the gain codes and the offsets
// they force, the bandwidth's line on a USB 2 host, the board thermometer
// kept quiet during a single exposure, long exposures timed on the host,
// video in RAW8 and RAW16 with the dither below gain 100, a saved clock the
// class cannot give, the high-speed clock, the sensor's clock started before
// the stream, and auto exposure on 16-bit frames. The class also runs
// the end-to-end row.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExpectedImage.h"
#include "../direct/DirectFixture.h"
#include "XMLconfig.h"
#include "bytereg/ByteRegSensor.h"
#include "bytereg/families/Family808Data.h"

namespace {

const CameraRecord& k808 = family808::kMM_Mini;

class Family808Test : public DirectTest {
protected:
    // A 2-byte sensor value, most significant byte at reg.
    unsigned Pair(uint16_t reg) const { return Sensor(reg) << 8 | Sensor(reg + 1); }
    // The exposure register's lines (1/16-line layout).
    unsigned ExposureLines() const
    {
        return Sensor(SENSOR_REG_EXPOSURE) << 12 | Sensor(SENSOR_REG_EXPOSURE + 1) << 4 |
               Sensor(SENSOR_REG_EXPOSURE + 2) >> 4;
    }
    // The sensor writes in order, as (register, value).
    std::vector<std::pair<uint16_t, uint16_t>> Writes() const
    {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            out.emplace_back(w.usReg, w.usValue);
        return out;
    }
    // The image the camera delivers for the simulator's frame with this counter.
    static std::vector<uint8_t> Expected(uint16_t counter, int w, int h, EKR_IMG_TYPE type)
    {
        ImageRecipe r;
        r.iWidth = w;
        r.iHeight = h;
        r.eType = type;
        r.eFrameFormat = sim::FrameFormat::Direct;
        r.eLayout = k808.eFrameLayout;
        r.eSample16 = k808.eSample16;
        return ExpectedReadout(counter, r);
    }
};

// Full frame, 8-bit: the short line 0x0420 (52.8 us) up to 1 s, the frame at
// least 1120 lines, the exposure's lines less 4 in 1/16 lines; 1,000,000 us
// takes the long line without the long mode, 1,000,001 us enters it (and
// 10,000 us leaves it with the sensor in standby around the writes). A
// 100-row region's frame keeps the 1120-line floor, its exposure its own
// lines; 16-bit output takes the line 0x0840.
TEST_F(Family808Test, ExposureLinesLineLengthsAndTheLongMode)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    struct Case {
        long lUs;
        unsigned uLine, uVmax, uLines;
        const char* pszMode;
    } cases[] = {
        {10000, 0x0420, 1120, 185, "-----Already normal exp mode"},
        {100000, 0x0420, 1893, 1889, "-----Already normal exp mode"},
        {1000000, 0x1B00, 2893, 2889, "-----Already normal exp mode"},
        {1000001, 0x1B00, 2893, 2889, "-----Enter long exp mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lUs);
        const std::string log = WithLog([&] { SetControl(EKR_EXPOSURE, c.lUs); });
        EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), c.uLine);
        EXPECT_EQ(Pair(SENSOR_REG_FRAME_LENGTH), c.uVmax);
        EXPECT_EQ(ExposureLines(), c.uLines);
        EXPECT_NE(log.find(c.pszMode), std::string::npos) << log;
    }
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Sensor(0x3E00), 0x00u);
    EXPECT_EQ(Sensor(0x3E01), 0x0Bu);
    EXPECT_EQ(Sensor(0x3E02), 0x90u);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0x320D, 0x20}, {0x320C, 0x04}, {0x0100, 0}, {0x320F, 0x60}, {0x320E, 0x04},
        {0x3E02, 0x90}, {0x3E01, 0x0B}, {0x3E00, 0x00}, {0x0100, 1}};
    EXPECT_EQ(Writes(), expected) << "leaving the long mode";

    SetFormat(1920, 100, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10001);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Pair(SENSOR_REG_FRAME_LENGTH), 1120u);
    EXPECT_EQ(ExposureLines(), 185u) << "the exposure's own lines, not the 1120-line floor's";

    SetFormat(64, 32, 1, EKR_IMG_RAW16);
    SetControl(EKR_EXPOSURE, 20000);
    EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), 0x0840u);
    EXPECT_EQ(ExposureLines(), 185u); // 20 ms at 105.6 us
}

// The gain's four codes (analog coarse, analog fine, digital coarse, digital
// fine) and the offset its band forces; gains 348 and 349, past the last
// analog row and below the digital switch, write the analog maximum. An
// offset below 200 is raised to it.
TEST_F(Family808Test, GainCodesAndTheOffsetsTheyForce)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    struct Case {
        int iGain, iStored;
        uint16_t a[4];
        unsigned uOffset;
    } cases[] = {
        {0, 0, {0x03, 0x40, 0x00, 0x80}, 200},     {100, 100, {0x07, 0x65, 0x00, 0x80}, 200},
        {347, 347, {0x3F, 0x7F, 0x00, 0x80}, 200}, {348, 348, {0x3F, 0x7F, 0x00, 0x80}, 200},
        {349, 349, {0x3F, 0x7F, 0x00, 0x80}, 200}, {350, 350, {0x3F, 0x7F, 0x00, 0x80}, 200},
        {400, 400, {0x3F, 0x7F, 0x00, 0xE0}, 400}, {700, 600, {0x3F, 0x7F, 0x0F, 0x8C}, 1500},
    };
    const uint16_t order[] = {SENSOR_REG_AGAIN_COARSE, SENSOR_REG_AGAIN_FINE, SENSOR_REG_DGAIN_COARSE,
                              SENSOR_REG_DGAIN_FINE, 0x3908, 0x3907};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.iGain);
        EXPECT_EQ(Control(EKR_GAIN), c.iStored);
        const std::vector<std::pair<uint16_t, uint16_t>> w = Writes();
        ASSERT_EQ(w.size(), 6u);
        for (size_t k = 0; k < 6; k++)
            EXPECT_EQ(w[k].first, order[k]);
        for (size_t k = 0; k < 4; k++)
            EXPECT_EQ(w[k].second, c.a[k]) << "register " << std::hex << order[k];
        EXPECT_EQ(Pair(SENSOR_REG_BLACK_LEVEL), c.uOffset);
        EXPECT_EQ(Control(EKR_OFFSET), static_cast<long>(c.uOffset));
    }
    pSim->ClearLog();
    SetControl(EKR_OFFSET, 50);
    EXPECT_EQ(Control(EKR_OFFSET), 200);
    const std::vector<std::pair<uint16_t, uint16_t>> offset = {{0x3908, 0xC8}, {0x3907, 0x00}};
    EXPECT_EQ(Writes(), offset);
}

// On a USB 2 host (43 MB/s) the bandwidth's line of a full 8-bit frame is 893
// at 100 %, raised to the shortest 1056, and 2232 at 40 %; a percent from 80
// on is 100. With 16-bit output and an exposure on the short line it is at
// least 2112 (1786 computed). The high-speed mode (not listed, but set
// through its control) doubles the clock to 80: the full 8-bit frame's line
// at 100 % is then 1786; switched off, the clock is 40 and the line 1056
// again.
TEST_F(Family808Test, BandwidthLineOnAUsb2Host)
{
    ASSERT_GE(OpenEdition(k808.pszClass, false), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10001);
    SetControl(EKR_EXPOSURE, 10000);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), 1056u);
    struct Case {
        long lOn;
        unsigned uLine;
    } speeds[] = {{1, 1786}, {0, 1056}};
    for (const Case& c : speeds) {
        SCOPED_TRACE("high speed " + std::to_string(c.lOn));
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, c.lOn, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), c.lOn);
        EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), c.uLine);
    }
    SetControl(EKR_BANDWIDTH, 40);
    EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), 2232u);
    SetControl(EKR_BANDWIDTH, 90);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Pair(SENSOR_REG_LINE_LENGTH), 2112u);
}

// The capture thread starts the sensor's clock before the stream.
TEST_F(Family808Test, CaptureStartsTheSensorClockBeforeTheStream)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ExpectSensorClockStartedBeforeTheStream();
}

// The board's TMP100 on request 0xB3: 12-bit two's complement in sixteenths
// of a degree, a reading of 0 keeps the last temperature; while a single
// exposure runs no request is made and the last reading is answered.
TEST_F(Family808Test, TemperatureAndNoRequestDuringASingleExposure)
{
    auto bytes = std::make_shared<std::array<uint8_t, 2>>(std::array<uint8_t, 2>{0x90, 0x01});
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(k808.pszClass);
    ASSERT_TRUE(profile);
    profile->fnVendorHook = [bytes](const sim::Camera&, const uint8_t* setup, uint8_t* data,
                                    sim::ControlResult* result) {
        if (setup[1] != sim::kReqReadTemp)
            return false;
        data[0] = (*bytes)[0];
        data[1] = (*bytes)[1];
        *result = {sim::ControlResult::Ok, 2};
        return true;
    };
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    struct Case {
        uint8_t b0, b1;
        long lTenths;
    } cases[] = {{0x90, 0x01, 15}, {0x00, 0xFF, -10}, {0x00, 0x00, -10}, {0x00, 0x7F, 1270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lTenths);
        *bytes = {c.b0, c.b1};
        EXPECT_EQ(Control(EKR_TEMPERATURE), c.lTenths);
    }

    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 300000);
    *bytes = {0x90, 0x01};
    pSim->ClearLog();
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    long during = 0;
    EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
    while (EKRGetExpStatus(iId, &state) == EKR_OK && state == EKR_EXP_WORKING) {
        // A reading counts when the exposure still ran after it: a read that
        // waited for the register lock may have begun during the exposure and
        // asked the thermometer once the exposure had ended.
        const long reading = Control(EKR_TEMPERATURE);
        if (EKRGetExpStatus(iId, &state) == EKR_OK && state == EKR_EXP_WORKING)
            during = reading;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(state, EKR_EXP_SUCCESS);
    EXPECT_EQ(during, 1270) << "the last reading";
    // From the stream's start to its stop the thermometer is never asked.
    sim::TimePoint start = sim::TimePoint::max(), stop = sim::TimePoint::max();
    for (const sim::RequestRecord& r : pSim->Requests()) {
        if (r.bRequest == sim::kReqStartStream && start == sim::TimePoint::max())
            start = r.tTime;
        if (r.bRequest == sim::kReqStopStream && start != sim::TimePoint::max() && stop == sim::TimePoint::max())
            stop = r.tTime;
    }
    ASSERT_NE(stop, sim::TimePoint::max());
    for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadTemp))
        EXPECT_FALSE(r.tTime >= start && r.tTime <= stop) << "a temperature request during the exposure";
    EXPECT_FALSE(ReadExposure().empty());
    EXPECT_TRUE(WaitFor([&] { return Control(EKR_TEMPERATURE) == 15; })) << "asked again once the exposure is done";
}

// Long exposures timed on the host: at 1,000,001 us the host sleeps 1000 ms
// (no "wait:" line) and reads the frame, with 2000 ms for its first transfer
// while the pass's wait value, which the failed read logs, is 1000 ms (a
// silent camera shows both); at 5,250,000 us it sleeps 8 x 500 ms and 250 ms
// (the exposure less 1 s), then reads.
TEST_F(Family808Test, LongExposuresTimedOnTheHost)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    SetFormat(64, 32, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000001);
    std::vector<uint8_t> image;
    std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        image = ReadVideo();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_FALSE(image.empty());
    for (const char* line : {"Begin long exp 1000\n", "long startAsyncXfer, get: 2048\n",
                             "Long exp:Get one Frame 1000\n", "vido: long EXP_SUCCESS\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_EQ(log.find("kzr long break"), std::string::npos) << log;
    EXPECT_EQ(log.find("]: wait:"), std::string::npos) << log;

    pSim->SetSilent(true);
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED);
    EXPECT_NE(log.find("timed out after 2000 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("get len:0x0 drop:1  frametime:"), std::string::npos) << log;
    EXPECT_NE(log.find("us waittime:1000ms\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("]: wait:"), std::string::npos) << log;
    EXPECT_NE(log.find("snap Exp: EXP_FAILED"), std::string::npos) << log;
    pSim->SetSilent(false);

    SetControl(EKR_EXPOSURE, 5250000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4250)) << "the host's sleep";
    EXPECT_NE(log.find("Begin long exp 5250\n"), std::string::npos) << log;
    EXPECT_NE(log.find("long startAsyncXfer, get: 2048\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("kzr long break"), std::string::npos) << log;
    EXPECT_FALSE(ReadExposure().empty());
}

// Below the slow clock's threshold a clock change waits twice the exposure
// for the frame under way, as on the 818 cameras
// (DirectTest::ExpectClockChangePauseEndsAtAStopOrAClose).
TEST_F(Family808Test, AStopOrACloseEndsTheClockChangesPause)
{
    ExpectClockChangePauseEndsAtAStopOrAClose(k808.pszClass);
}

// Video images are the simulator's frames as the read-out makes them: marks
// repaired from the next row, 16-bit samples left-justified (no gamma on
// them). Below gain 100 bit 4 of a 16-bit sample (bit 0 of the 12-bit one)
// is dithered, never in samples below 32 and never elsewhere, by a generator
// of the camera's own.
TEST_F(Family808Test, VideoImagesAndTheDitherBelowGain100)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    SetControl(EKR_EXPOSURE, 1000);
    auto match = [&](const std::vector<uint8_t>& image, EKR_IMG_TYPE type, bool dithered) {
        for (int c = 0; c < 256; c++) {
            const std::vector<uint8_t> e = Expected(static_cast<uint16_t>(c), 64, 16, type);
            if (e.size() != image.size())
                return false;
            bool same = true;
            for (size_t i = 0; same && i < e.size(); i++) {
                const bool ditherable = dithered && i % 2 == 0 && (e[i] | e[i + 1] << 8) >> 4 >= 32;
                same = e[i] == image[i] || (ditherable && (e[i] ^ 0x10) == image[i]);
            }
            if (same)
                return true;
        }
        return false;
    };
    SetControl(EKR_GAIN, 100);
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16}) {
        SCOPED_TRACE(type);
        SetFormat(64, 16, 1, type);
        SetControl(EKR_GAMMA, type == EKR_IMG_RAW16 ? 70 : 50);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(match(image, type, false)) << "not one of the simulator's frames";
    }

    // The dither draws from the camera's own generator: the application's
    // (rand) is neither reseeded nor advanced.
    SetControl(EKR_GAIN, 99);
    std::srand(808);
    const int next = std::rand();
    std::srand(808);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    std::vector<uint8_t> a = ReadVideo(), b = ReadVideo();
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    EXPECT_EQ(std::rand(), next);
    EXPECT_TRUE(match(a, EKR_IMG_RAW16, true));
    EXPECT_TRUE(match(b, EKR_IMG_RAW16, true));
    EXPECT_FALSE(match(a, EKR_IMG_RAW16, false) && match(b, EKR_IMG_RAW16, false)) << "nothing dithered";
}

// A saved clock the class cannot give (outside 40..52 and 80..104) is replaced
// by 40 when loaded: at exposures of 100 ms and more nothing else sets it.
TEST_F(Family808Test, SavedClockOutsideItsRangesIsReplaced)
{
    struct Case {
        int iSaved;
        int iClock;
    } cases[] = {{0, 40}, {60, 40}, {200, 40}, {52, 52}, {104, 104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iSaved);
        FreshBus();
        xmlHandle h;
        ASSERT_TRUE(XMLCreateKey("EKRconfig.xml", "software\\EKR808MM-Mini", &h, nullptr));
        XMLSetInt(h, "Fclk", c.iSaved);
        XMLSetInt(h, "Exposure", 200000);
        XMLCloseKey(&h);
        sim::Camera* cam = PlugEdition(k808.pszClass);
        ASSERT_NE(cam, nullptr);
        EKRGetNumOfConnectedCameras();
        iId = CameraIdOf(cam);
        pSim = cam;
        ASSERT_EQ(EKROpenCamera(iId), EKR_OK);
        const std::string log = WithLog([&] { ASSERT_EQ(EKRInitCamera(iId), EKR_OK); });
        EXPECT_EQ(Control(EKR_EXPOSURE), 100000);
        EXPECT_NE(log.find("clk:" + std::to_string(c.iClock) + " fps:"), std::string::npos) << log;
        EKRCloseCamera(iId);
    }
}

// Auto exposure on 16-bit frames reads each sample's high byte where this
// controller puts it (byte 0), as the core is told for this model.
TEST_F(Family808Test, AutoExposureOfSixteenBitFramesReadsTheHighByte)
{
    ASSERT_GE(OpenEdition(k808.pszClass), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW16);
    ExpectAutoExposureOfSixteenBitFramesReadsTheHighByte(150, 2000);
}

} // namespace
