// Family 826 of the cooled editions through the public interface against the
// simulated cameras: the read-out chosen by the bin (2 x 2 at bins 2 and 4,
// full at 1 and 3), each read-out's line length, frame time and bandwidth
// caps, the full read-out's shutter, VBLK and gain, the plain edition's
// long-exposure threshold on a USB 2 host, and the trigger thread.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "CooledFixture.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family826_test_file {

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

constexpr const char* k826 = "CCameraS826MM";
constexpr const char* k826Pro = "CCameraS826MM_Pro";

constexpr uint16_t kHmax = 0x3084;
constexpr uint16_t kSSH1 = 0x302C;
constexpr uint16_t kVblk = 0x332C;
constexpr uint16_t kConvGain = 0x3092, kGainCode = 0x300A, kDigital = 0x3012;
constexpr uint16_t kWindowMode = 0x30E2;
constexpr uint8_t kFpgaSyncOut = 0x29;

class Family826Test : public CooledTest {
protected:
    int Line() const { return Object()->usPkg; }
    int FrameTimeUs() const { return Object()->iFrameTimeUs; }
    bool HardBin() const { return Object()->bHardwareBin; }
    bool TwoByTwo() const { return Object()->IsHardBinRun(); }
};

// The read-out by bin, and each read-out's line length (with the caps
// without the frame buffer), sensor HMAX (+ 494) and frame time.
TEST_F(Family826Test, ReadoutByBinWithItsLineAndFrameTime)
{
    const struct {
        const char* pszName;
        const char* pszClass;
        bool bUsb3;
        int iWidth, iHeight, iBin, iPercent;
        bool bTwoByTwo;
        int iLine, iHmax, iFrameUs;
    } cases[] = {
        {"bin 1 at 80", k826, true, 8288, 5644, 1, 80, false, 940, 3878, 273365},
        {"bin 1 at 100, capped at 93", k826, true, 8288, 5644, 1, 100, false, 808, 3402, 234980},
        {"bin 2 at 80, capped at 79", k826, true, 4144, 2822, 2, 80, true, 936, 3863, 66469},
        {"bin 4, the same frame", k826, true, 2072, 1411, 4, 80, true, 936, 3863, -1},
        {"bin 3, full", k826, true, 2760, 1880, 3, 80, false, -1, -1, -1},
        {"USB 2, bin 2 at 80, capped at 55", k826, false, 4144, 2822, 2, 80, true, 3460, 12950, 245673},
        {"USB 2, bin 2 at 50", k826, false, 4144, 2822, 2, 50, true, 3806, -1, -1},
        {"buffer, bin 2", k826Pro, true, 4144, 2822, 2, 50, true, 852, -1, 60505},
        {"buffer, bin 1", k826Pro, true, 8288, 5644, 1, 50, false, 752, -1, 218695},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        SetFormat(c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(TwoByTwo(), c.bTwoByTwo);
        EXPECT_EQ(Sensor(kWindowMode), c.bTwoByTwo ? 0u : 11u);
        EXPECT_EQ(Control(EKR_BANDWIDTH), c.iPercent) << "the cap is not stored";
        if (c.iLine >= 0) {
            EXPECT_EQ(Line(), c.iLine);
        }
        if (c.iHmax >= 0) {
            EXPECT_EQ(Sensor16(kHmax), static_cast<unsigned>(c.iHmax));
        }
        if (c.iFrameUs >= 0) {
            EXPECT_EQ(FrameTimeUs(), c.iFrameUs);
        }
        const int frameRows = c.bTwoByTwo ? c.iHeight * c.iBin / 2 : c.iHeight * c.iBin;
        EXPECT_EQ(Fpga(kFpgaHeight, 2), static_cast<unsigned>(frameRows));
    }
}

// The full read-out counts whole lines: 196 rows more in the shortest frame,
// a long frame of L + 15 with start 15, VBLK from 5706; the cooled edition's
// sensor runs one frame time and 10 ms in long-exposure mode. The gain keeps
// the high conversion gain and adds digital steps above 270.
TEST_F(Family826Test, FullReadoutShutterVblkAndGain)
{
    const struct {
        const char* pszClass;
        long lExposure;
        unsigned uVmax, uSSH1, uVblk;
    } cases[] = {
        {k826, 10000, 5840, 5628, 255},
        {k826, 273365, 5840, 25, 255},
        {k826, 273366, 5831, 15, 255},
        {k826, 1000000, 21291, 15, 15585},
        {k826, 5000000, 106397, 15, 0xFFFE},
        {k826Pro, 5000000, 6096, 15, 390}, // the buffer's frame of 218695 us and 10 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " " + std::to_string(c.lExposure));
        ASSERT_TRUE(Use(c.pszClass));
        SetFormat(8288, 5644, 1, EKR_IMG_RAW8);
        SetControl(EKR_BANDWIDTH, 80);
        SetControl(EKR_EXPOSURE, c.lExposure);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uVmax);
        EXPECT_EQ(Sensor16(kSSH1), c.uSSH1);
        EXPECT_EQ(Sensor16(kVblk), c.uVblk);
    }

    ASSERT_TRUE(Use(k826));
    SetFormat(8288, 5644, 1, EKR_IMG_RAW8);
    const struct {
        int iGain;
        unsigned uCode, uDigital;
    } gains[] = {{0, 0, 0}, {100, 1400, 0}, {270, 1956, 0}, {271, 1867, 1}, {570, 1956, 5}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.iGain);
        SetControl(EKR_GAIN, g.iGain);
        EXPECT_EQ(Sensor(kConvGain), 1u);
        EXPECT_EQ(Sensor16(kGainCode), g.uCode);
        EXPECT_EQ(Sensor(kDigital), g.uDigital);
    }
    // The 2 x 2 read-out takes the 801 curve, written again with the bin.
    SetFormat(1024, 1024, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kConvGain), 1u);
    EXPECT_EQ(Sensor16(kGainCode), 1956u);
    EXPECT_EQ(Sensor(kDigital), 3u);
    SetControl(EKR_GAIN, 100);
    EXPECT_EQ(Sensor(kConvGain), 0u);
}

// The plain edition on a USB 2 host enters long-exposure mode from 2 s only;
// the hardware-bin control only ever sets the flag.
TEST_F(Family826Test, Usb2LongExposureThresholdAndTheHardwareBinFlag)
{
    ASSERT_GE(OpenEdition(k826, false), 0);
    SetFormat(1024, 768, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1500000);
    EXPECT_FALSE(Object()->bLongExpMode);
    SetControl(EKR_EXPOSURE, 2000000);
    EXPECT_TRUE(Object()->bLongExpMode);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_FALSE(Object()->bLongExpMode);

    EXPECT_TRUE(HardBin()) << "set at InitCamera, harmless at bin 1";
    SetFormat(1024, 768, 3, EKR_IMG_RAW8);
    EXPECT_FALSE(HardBin()) << "cleared for an odd bin";
    EXPECT_TRUE(Object()->SetHardwareBin(false));
    EXPECT_TRUE(Object()->SetHardwareBin(true));
    EXPECT_TRUE(HardBin());
    EXPECT_TRUE(Object()->SetHardwareBin(false));
    EXPECT_TRUE(HardBin()) << "the control never clears the flag";

    // In the 2 x 2 read-out the high-speed flag waits for the next read-out
    // change: the bin 4 table then is the 12-bit one.
    SetFormat(1024, 768, 2, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteReg8).empty());
    SetFormat(512, 384, 4, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(0x3005), 0x06u);
}

// Trigger mode: one frame per trigger, received in the trigger set's 12
// transfers at bin 2; waits time out without drops; a short frame the FPGA
// holds is fetched again once, a second short one is dropped; a stop ends
// the thread within about a second.
TEST_F(Family826Test, TriggerThreadFramesResendsAndDrops)
{
    ASSERT_GE(OpenEdition(k826Pro), 0);
    SetFormat(4144, 2822, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(ReadVideo(2500).empty());
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());

        pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty()) << "the held frame fetched again";
        EXPECT_EQ(pSim->FramesResent(), 1u);
        int dropped = -1;
        EKRGetDroppedFrames(iId, &dropped);
        EXPECT_EQ(dropped, 0);

        pSim->SetFaultResends(true);
        pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
        pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        EXPECT_TRUE(ReadVideo(2500).empty());
        EKRGetDroppedFrames(iId, &dropped);
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(pSim->FramesResent(), 2u);

        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK); // a stop that hangs ends at the test's timeout
    });
    EXPECT_TRUE(Has(log, "Begin trigger async transfer 12 times!")) << log;
    EXPECT_TRUE(Has(log, "wait result is -7!")) << log;
    EXPECT_TRUE(Has(log, "Trig working thread exit!")) << log;
    EXPECT_EQ(Fpga(kFpgaSyncOut), 0u) << "no sync-out write";
}

// The cooled edition has a second product ID; a camera with it opens as the
// same class.
TEST_F(Family826Test, SecondProductIdOpensTheCooledEdition)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass(k826Pro);
    ASSERT_TRUE(profile);
    profile->usProductId = 0x7170;
    const int id = OpenPlugged(Plug(*profile));
    ASSERT_GE(id, 0);
    EXPECT_STREQ(Object(id)->pszCameraName, "KPL EKR801MM Pro");
    EXPECT_TRUE(Object(id)->bDDREnable);
}

TEST_F(Family826Test, VideoAndSingleExposureOnBothEditions)
{
    for (const char* pszClass : {k826, k826Pro}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        for (int bin : {1, 2}) {
            SetFormat(320, 240, bin, EKR_IMG_RAW8);
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            Expose(20000);
        }
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

} // namespace

} // namespace family826_test_file
