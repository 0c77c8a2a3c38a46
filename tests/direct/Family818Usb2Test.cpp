// Family 818's USB 2.0 editions through the public interface against their
// simulated cameras (the 818 sensor behind the simulated FX2 controller): the
// firmware update at open through the real class, the clock by width and
// output from the PLL table, the 1024-pixel rule and the line law, video in
// 307,200-byte transfers with the first frame thrown away, bad heads and short
// and empty reads and their recovery counts (the endpoint cleared before the
// reset of a long burst, not at the thread's exit), the automatic step on the
// thrown and the refused frames, the bandwidth burst's line, the long exposure
// with the clock stopped, the controller's own requests at start-up, the sensor's clock
// before the stream, single exposures without the snap bit, automatic
// bandwidth switched on during video, and the mends (no endless clock restore
// on a closed camera, the thrown-away frame not counted as dropped). The USB
// 2.0 classes of the other families have their start-up row here too.
// CCameraS818MM is the representative; both editions run the end-to-end row.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CameraFactory.h"
#include "FirmwareDir.h"
#include "ModelFixture.h"
#include "SimFirmware.h"
#include "SimUsb2.h"
#include "TestUtil.h"
#include "direct/DirectCamera.h"
#include "direct/families/Sensor818.h"
#include "direct/families/Family818Usb2Data.h"
#include "usb2/Usb2Firmware.h"

namespace {

const char* const kMM = family818usb2::kMM.pszClass;

class Family818Usb2Test : public ModelTest {
protected:
    unsigned Reg(uint16_t reg) const { return pSim->CameraReg(reg); }
    std::vector<uint16_t> Written(uint16_t reg) const { return CameraRegWrites(reg); }
    int Clock() const { return Object()->iCMOSClk; }
    // Video with the log on; body runs while it streams.
    std::string StreamWithLog(const std::function<void()>& body)
    {
        return WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            body();
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
    }
};

// An old controller gets the class's image from the firmware directory
// through the real class: written in 4096 + 142 bytes and read back, loaded,
// the camera re-enumerated and opened again; it then streams.
TEST_F(Family818Usb2Test, OldFirmwareIsUpdatedAtOpenAndTheCameraWorksAfterwards)
{
    TempFirmwareDir firmware;
    ASSERT_TRUE(firmware.WriteLoader());
    std::optional<sim::CameraProfile> profile = ProfileOfClass(kMM);
    ASSERT_TRUE(profile);
    profile->ucFirmwareVersion = 2; // 0x20
    std::shared_ptr<sim::FX2Controller> fx2;
    for (const std::shared_ptr<sim::CameraExtension>& e : profile->vExtensions)
        if (auto f = std::dynamic_pointer_cast<sim::FX2Controller>(e))
            fx2 = f;
    ASSERT_TRUE(fx2);
    const std::vector<uint8_t> image =
        sim::MakeFX2Image(profile->usVendorId, profile->usProductId, sim::kUsb2CurrentFirmware, 4238);
    ASSERT_TRUE(firmware.Write(usb2::kFirmware818MM.pszImageFile, image));

    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    EXPECT_EQ(fx2->Eeprom(0, image.size()), image);
    EXPECT_EQ(fx2->Reenumerations(), 1);
    EXPECT_EQ(fx2->RunningFirmwareVersion(), std::optional<uint8_t>(sim::kUsb2CurrentFirmware));
    EXPECT_EQ(Object()->ucFirmwareVer, 0x20) << "the version read before the update";
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// The clock follows the read-out width and output: full frame 8-bit on the
// 50 MHz row (half without high speed), 16-bit on the 25 MHz row, 640 wide on
// 80; a clock without a row logs its error and writes no PLL register.
TEST_F(Family818Usb2Test, ClockByWidthFromThePllTable)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetControl(EKR_EXPOSURE, 1000);
    struct Case {
        int iWidth, iHeight;
        EKR_IMG_TYPE eType;
        bool bHighSpeed;
        unsigned uSys, uPix, uPre, uMult;
        int iClock;
    } cases[] = {
        {1280, 960, EKR_IMG_RAW8, false, 1, 8, 6, 25, 25},
        {1280, 960, EKR_IMG_RAW8, true, 1, 8, 3, 25, 50},
        {1280, 960, EKR_IMG_RAW16, false, 2, 8, 6, 25, 12},
        {640, 480, EKR_IMG_RAW8, false, 1, 8, 12, 80, 40},
        {320, 240, EKR_IMG_RAW16, true, 1, 8, 6, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iWidth) + " x " + std::to_string(c.iHeight) + " type " +
                     std::to_string(c.eType) + " high speed " + std::to_string(c.bHighSpeed));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(c.iWidth, c.iHeight, 1, c.eType);
        EXPECT_EQ(Reg(S818_REG_SYS_DIV), c.uSys);
        EXPECT_EQ(Reg(S818_REG_PIX_DIV), c.uPix);
        EXPECT_EQ(Reg(S818_REG_PRE_DIV), c.uPre);
        EXPECT_EQ(Reg(S818_REG_PLL_MULT), c.uMult);
        EXPECT_EQ(Clock(), c.iClock);
    }
    EXPECT_NE(EKRSetControlValue(iId, EKR_OVERCLK, 10, EKR_FALSE), EKR_OK) << "no over-clock";

    SetControl(EKR_HIGH_SPEED_MODE, 0);
    pSim->ClearLog();
    CCameraBase* cam = Object();
    const std::string log = WithLog([&] {
        auto* direct = dynamic_cast<CDirectCamera<CCameraBase>*>(cam);
        ASSERT_NE(direct, nullptr);
        EXPECT_TRUE(direct->SetCMOSClk(45));
    });
    EXPECT_NE(log.find("set clk 45 error!\n"), std::string::npos) << log;
    EXPECT_TRUE(Written(S818_REG_PLL_MULT).empty());
    EXPECT_EQ(Clock(), 22);
}

// Regions whose pixels are not a multiple of 1024 are refused; any other
// region within the sensor is taken, also with an odd height or a width not in
// eights (and streams); at 80 % a base line below the sensor's shortest gives
// 139000 / 80.
TEST_F(Family818Usb2Test, RegionRuleAndLineLaw)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetControl(EKR_EXPOSURE, 1000);
    struct Region {
        int iWidth, iHeight;
        int iCode;
    } regions[] = {
        {1000, 10, EKR_ERROR_BAD_SIZE}, {1028, 256, EKR_OK}, {1024, 1, EKR_OK}, {4, 256, EKR_OK},
        {1284, 256, EKR_ERROR_BAD_SIZE}, // wider than the sensor
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(std::to_string(r.iWidth) + " x " + std::to_string(r.iHeight));
        ASSERT_EQ(EKRSetROIFormat(iId, r.iWidth, r.iHeight, 1, EKR_IMG_RAW8), r.iCode);
        if (r.iCode != EKR_OK)
            continue;
        EXPECT_EQ(Reg(S818_REG_FRAME_LINES), static_cast<unsigned>(r.iHeight + 26));
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_EQ(ReadVideo().size(), static_cast<size_t>(r.iWidth * r.iHeight));
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    EXPECT_EQ(Reg(S818_REG_LINE_LENGTH), 1737u);
    EXPECT_EQ(Reg(S818_REG_FRAME_LINES), 266u);
    // Above 100,000 us the bandwidth is kept for later and refused.
    SetControl(EKR_EXPOSURE, 200000);
    EXPECT_NE(EKRSetControlValue(iId, EKR_BANDWIDTH, 60, EKR_FALSE), EKR_OK);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
    EXPECT_EQ(Reg(S818_REG_LINE_LENGTH), 1737u);
}

// Video: a full 8-bit frame in four transfers of 307,200 bytes, a 16-bit one
// in eight; the first frame of a run is thrown away (not counted as dropped),
// the second is delivered.
TEST_F(Family818Usb2Test, VideoTransfersAndTheFirstFrameThrownAway)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetControl(EKR_EXPOSURE, 1000);
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16}) {
        SCOPED_TRACE(type);
        SetFormat(1280, 960, 1, type);
        pSim->ClearLog();
        const uint16_t first = pSim->NextFrameCounter();
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        EXPECT_EQ(Object()->iXferNum, type == EKR_IMG_RAW8 ? 4 : 8);
        int dropped = -1;
        EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        ASSERT_FALSE(image.empty());
        // The pattern at byte 8 (after the repaired head) tells the counter.
        const uint16_t counter = static_cast<uint16_t>(static_cast<uint8_t>(image[8] - sim::PatternByte(0, 8)) * 183u);
        EXPECT_NE(counter, static_cast<uint8_t>(first)) << "the first frame reached the application";
        EXPECT_EQ(dropped, 0);
    }
}

// A whole frame without the head at 10 ms is logged, still handed on (the
// read-out skips it) and counted as dropped; the frames after it arrive.
TEST_F(Family818Usb2Test, BadHeadIsLoggedCountedAndSkipped)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 10000);
    // The reader keeps the ring drained; on a busy machine the ring may still
    // be full when the bad frame comes (then it is only counted), so the
    // fault is tried again until the read-out has met it.
    bool skipped = false;
    for (int attempt = 0; attempt < 5 && !skipped; attempt++) {
        int dropped = -1;
        const std::string log = StreamWithLog([&] {
            ASSERT_FALSE(ReadVideo().empty());
            pSim->InjectFrameFault({sim::FrameFault::BadHead});
            EXPECT_TRUE(WaitFor(
                [&] {
                    ReadVideo(2000);
                    return EKRGetDroppedFrames(iId, &dropped) == EKR_OK && dropped >= 1;
                },
                20000));
            for (int k = 0; k < 3; k++)
                EXPECT_FALSE(ReadVideo().empty());
        });
        EXPECT_GE(dropped, 1);
        EXPECT_NE(log.find("bad frame head:0xbb00aa12\n"), std::string::npos) << log;
        skipped = log.find("*buf head error*") != std::string::npos;
    }
    EXPECT_TRUE(skipped) << "the read-out never met the frame without its head";
}

// Four short reads in a row write the line length + 30 once (the stored line
// stays); empty reads count too, and the 52nd in a row resets the device.
TEST_F(Family818Usb2Test, ShortAndEmptyReadCounts)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_BANDWIDTH, 80); // manual: no bandwidth steps
    const unsigned line = Reg(S818_REG_LINE_LENGTH);
    std::string log = StreamWithLog([&] {
        ASSERT_FALSE(ReadVideo().empty());
        pSim->ClearLog();
        for (int k = 0; k < 4; k++)
            pSim->InjectFrameFault({sim::FrameFault::Short, 1024});
        EXPECT_TRUE(WaitFor([&] { return !Written(S818_REG_LINE_LENGTH).empty(); }, 20000));
        EXPECT_FALSE(ReadVideo().empty());
    });
    EXPECT_EQ(Written(S818_REG_LINE_LENGTH), std::vector<uint16_t>{static_cast<uint16_t>(line + 30)}) << log;
    EXPECT_NE(log.find("get len:0x12800 drop:4 reset!"), std::string::npos) << log;
    EXPECT_EQ(Object()->usPkg, line);

    pSim->SetSilent(true);
    const int resets = pSim->Resets();
    log = StreamWithLog([&] {
        EXPECT_TRUE(WaitFor([&] { return pSim->Resets() >= resets + 2; }, 60000)); // the start, then the recovery
        pSim->SetSilent(false);
        EXPECT_FALSE(ReadVideo().empty());
    });
    EXPECT_NE(log.find("DropCount more than 50, reset!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("try lowing pkg!!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("drop frames:"), std::string::npos) << "empty reads end their pass\n" << log;
}

// 4,000,001 us takes the long-exposure path: 0x2FFF in the exposure register,
// the clock stopped for the host's wait and started for the read; a new
// exposure of 10 ms ends the wait, leaves the path and restores the clock by
// width.
TEST_F(Family818Usb2Test, LongExposureStopsTheClockAndTenMillisecondsRestoreIt)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 4000001);
    EXPECT_EQ(Reg(S818_REG_EXPOSURE), 0x2FFFu);
    EXPECT_EQ(Clock(), 24);
    pSim->ClearLog();
    std::vector<uint8_t> image;
    const std::string log = StreamWithLog([&] {
        ASSERT_TRUE(WaitFor([&] { return !pSim->Requests(sim::kReqSensorClkStop).empty(); }, 30000));
        SetControl(EKR_EXPOSURE, 10000);
        image = ReadVideo();
    });
    EXPECT_FALSE(image.empty());
    EXPECT_NE(log.find("Begin long exp 4000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("kzr long break exp"), std::string::npos) << log;
    EXPECT_NE(log.find("-----Exit long exp mode"), std::string::npos) << log;
    EXPECT_NE(log.find("exp < 100ms recover speed"), std::string::npos) << log;
    EXPECT_FALSE(pSim->Requests(sim::kReqSensorClk48).empty()) << "the controller's 48 MHz clock again";
    EXPECT_EQ(Reg(S818_REG_PLL_MULT), 80u) << "the clock by width";
    EXPECT_EQ(Clock(), 40);
    EXPECT_NE(Reg(S818_REG_EXPOSURE), 0x2FFFu);
    EXPECT_TRUE(pSim->SensorClockOn());
}

// Every USB 2.0 class starts with the requests of its controller only: its
// initialisation reads no hot-pixel map from a flash (no GPIF switch 0xBE, no
// flash read 0xC3), and the controller refuses none of its requests.
TEST_F(Family818Usb2Test, Usb2ClassesStartWithTheirControllersRequestsOnly)
{
    for (const char* cls : {"CCameraS818MM", "CCameraS818MC", "CCameraS854MC", "CCameraS854MM", "CCameraS855MC",
                            "CCameraS856MM", "CCameraS857MC"}) {
        SCOPED_TRACE(cls);
        ASSERT_GE(OpenClass(cls), 0);
        EXPECT_TRUE(pSim->Requests(0xBE).empty());
        EXPECT_TRUE(pSim->Requests(0xC3).empty());
        for (const sim::RequestRecord& r : pSim->Requests())
            EXPECT_GE(r.iResult, 0) << "request 0x" << std::hex << int(r.bRequest) << " refused";
        EKRCloseCamera(iId);
    }
}

// A single exposure: the capture thread starts the sensor's clock before the
// stream, and its passes leave the control word alone (no read of 0x301A,
// no write with bit 1).
TEST_F(Family818Usb2Test, SingleExposureStartsTheClockBeforeTheStreamAndKeepsTheControlWord)
{
    for (const char* cls : {kMM, family818usb2::kMC.pszClass}) {
        SCOPED_TRACE(cls);
        ASSERT_GE(OpenClass(cls), 0);
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000);
        pSim->ClearLog();
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        EXPECT_FALSE(ReadExposure().empty());
        const size_t stream = FirstRequestAt(sim::kReqStartStream);
        ASSERT_LT(stream, pSim->Requests().size());
        EXPECT_LT(FirstRequestAt(sim::kReqSensorClkStart), stream);
        for (uint16_t v : Written(S818_REG_CONTROL))
            EXPECT_EQ(v & 0x0002, 0) << std::hex << v;
        for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadReg16))
            EXPECT_NE(r.wValue, S818_REG_CONTROL) << "the control word read";
        EKRCloseCamera(iId);
    }
}

// Automatic bandwidth switched on during video opens its window with the bad
// reads counted before forgotten: the empty reads of a silence count as bad
// reads (the fourth lengthens the line), but after the switch one frame
// without its head does not lower the bandwidth from its automatic start (80).
TEST_F(Family818Usb2Test, AutoBandwidthSwitchedOnDuringVideoCountsAnew)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(1280, 960, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_BANDWIDTH, 40); // manual; frames of 137 ms, read within 147 ms
    const unsigned line = Reg(S818_REG_LINE_LENGTH);
    int dropped = -1;
    const std::string log = StreamWithLog([&] {
        ASSERT_FALSE(ReadVideo().empty());
        pSim->ClearLog();
        pSim->SetSilent(true);
        ASSERT_TRUE(WaitFor([&] { return !Written(S818_REG_LINE_LENGTH).empty(); }, 20000));
        EXPECT_EQ(Written(S818_REG_LINE_LENGTH), std::vector<uint16_t>{static_cast<uint16_t>(line + 30)});
        SetControl(EKR_BANDWIDTH, 40, true);
        EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
        pSim->SetSilent(false);
        EXPECT_TRUE(WaitFor([&] { return EKRGetDroppedFrames(iId, &dropped) == EKR_OK && dropped >= 1; }, 20000));
        EXPECT_FALSE(ReadVideo().empty());
    });
    EXPECT_GE(dropped, 1);
    EXPECT_NE(log.find("bad frame head:0xbb00aa12\n"), std::string::npos) << log;
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80) << log;
    EXPECT_EQ(log.find("time from start:"), std::string::npos) << "a bandwidth burst\n" << log;
}

// More than twenty bad frames outside the automatic-bandwidth window (manual
// bandwidth, frames waited for more than 499 ms): each failed pass clears the
// endpoint, the twenty-first first of all, then the line is lengthened by 30,
// the device reset and the stream started; the thread's exit clears the
// endpoint no more. The clear-halt count is taken as the line write and the
// exit's stop request arrive.
TEST_F(Family818Usb2Test, BurstAboveTwentyClearsTheEndpointFirstAndTheExitLeavesIt)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass(kMM);
    ASSERT_TRUE(profile);
    // The clear-halt count as the last line write and the last stop request
    // arrived (kept by the camera, which may outlive this body).
    struct Seen {
        std::atomic<int> iLineWrites{0}, iHaltsAtLine{-1}, iHaltsAtStop{-1};
    };
    const auto seen = std::make_shared<Seen>();
    auto next = profile->fnVendorHook; // the controller's own hook still sees every request
    profile->fnVendorHook = [seen, next](const sim::Camera& cam, const uint8_t* setup, uint8_t* data,
                                         sim::ControlResult* result) {
        const unsigned wValue = setup[2] | (setup[3] << 8);
        if ((setup[0] & 0x80) == 0 && setup[1] == sim::kReqWriteReg16 && wValue == S818_REG_LINE_LENGTH) {
            seen->iLineWrites++;
            seen->iHaltsAtLine = cam.ClearHalts();
        }
        if (setup[1] == sim::kReqStopStream)
            seen->iHaltsAtStop = cam.ClearHalts();
        return next ? next(cam, setup, data, result) : false;
    };
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 20000); // longer than the frame: each read waited for 1020 ms
    SetControl(EKR_BANDWIDTH, 80);   // manual
    const unsigned line = Reg(S818_REG_LINE_LENGTH);
    const int resets = pSim->Resets();
    int halts = -1;
    const std::string log = StreamWithLog([&] {
        ASSERT_FALSE(ReadVideo().empty());
        pSim->ClearLog();
        seen->iLineWrites = 0;
        halts = pSim->ClearHalts();
        for (int k = 0; k < 21; k++)
            pSim->InjectFrameFault({sim::FrameFault::BadHead});
        EXPECT_TRUE(WaitFor([&] { return seen->iLineWrites > 0; }, 60000));
        EXPECT_FALSE(ReadVideo().empty());
    });
    EXPECT_NE(log.find("bad frame than 20, reset!\n"), std::string::npos) << log;
    EXPECT_EQ(Written(S818_REG_LINE_LENGTH), std::vector<uint16_t>{static_cast<uint16_t>(line + 30)}) << log;
    EXPECT_EQ(seen->iHaltsAtLine - halts, 21) << "the twenty-first bad frame's clear comes before the line\n" << log;
    EXPECT_EQ(pSim->Resets(), resets + 2) << "the start and the burst";
    const std::vector<sim::RequestRecord> starts = pSim->Requests(sim::kReqStartStream);
    ASSERT_FALSE(starts.empty());
    EXPECT_GT(starts.back().tTime, pSim->LastReset()) << "the stream started after the burst's reset";
    EXPECT_EQ(pSim->ClearHalts(), seen->iHaltsAtStop.load()) << "the exit cleared the endpoint";
}

// The first frame of a video run, thrown away, and every frame the ring
// refuses still take the in-thread automatic step (exposures above 99,999 us):
// with nobody reading, the run's frames are the thrown one, the two the ring
// takes and the refused ones, and each has its step ("Mean:").
TEST_F(Family818Usb2Test, ThrownAndRefusedFramesTakeTheAutomaticStep)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 150000);
    SetControl(EKR_GAIN, 50, true);
    int dropped = -1;
    const std::string log = StreamWithLog([&] {
        EXPECT_TRUE(WaitFor([&] { return EKRGetDroppedFrames(iId, &dropped) == EKR_OK && dropped >= 3; }, 60000));
    });
    ASSERT_GE(dropped, 3);
    EXPECT_EQ(log.find("bad frame head"), std::string::npos) << log;
    EXPECT_GE(CountIn(log, "Mean:"), dropped + 3) << "dropped " << dropped << "\n" << log;
}

// Automatic bandwidth: a burst of three bad frames early in the run (frames
// waited for at most 499 ms) lowers the bandwidth and logs one line with the
// new line length, "time from start:%d   time_delta:%d pkg:%x".
TEST_F(Family818Usb2Test, BandwidthBurstLogsOneLineWithTheLine)
{
    ASSERT_GE(OpenClass(kMM), 0);
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 1000);
    SetControl(EKR_BANDWIDTH, 80, true);
    const std::string log = StreamWithLog([&] {
        ASSERT_FALSE(ReadVideo().empty());
        for (int k = 0; k < 3; k++)
            pSim->InjectFrameFault({sim::FrameFault::BadHead});
        EXPECT_TRUE(WaitFor([&] { ReadVideo(200); return Control(EKR_BANDWIDTH) < 80; }, 20000));
    });
    EXPECT_EQ(log.find("BAD delta time"), std::string::npos) << log;
    // The last burst's line ends with the line length now in force.
    const size_t at = log.rfind("time from start:");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    char pkg[16] = {};
    std::snprintf(pkg, sizeof pkg, " pkg:%x", Object()->usPkg);
    const std::string end = pkg;
    EXPECT_NE(line.find("   time_delta:"), std::string::npos) << line;
    EXPECT_TRUE(line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
        << line << " (line length" << end << ")";
}

// On a camera that was never opened, an exposure that leaves the slow clock
// cannot restore the clock: SetExp returns instead of calling the clock's
// restore, which calls SetExp, without end.
TEST(Family818Usb2Mend, ExposureOnAClosedCameraAtTheSlowClockReturns)
{
    int position = -1;
    for (int i = 0; i < EKR_PID_COUNT; i++)
        if (PID_cameras[i].pszClass && std::string(PID_cameras[i].pszClass) == kMM)
            position = i;
    ASSERT_GE(position, 0);
    CameraFactory make = FindCameraClass(position);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<CCameraBase> cam(make());
    cam->iCMOSClk = 24;
    cam->lExposure = 200000;
    cam->SetExp(10000, false); // returns (false: nothing could be written)
    EXPECT_EQ(cam->iCMOSClk, 24);
    EXPECT_EQ(cam->lExposure, 10000u);
}

} // namespace
