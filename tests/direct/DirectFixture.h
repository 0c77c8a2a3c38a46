// The fixture of the direct-controller cameras' tests (no FPGA): the
// frame-buffer fixture with the checks their capture shares.
#ifndef EKR_TESTS_DIRECTFIXTURE_H
#define EKR_TESTS_DIRECTFIXTURE_H

#include <chrono>
#include <future>
#include <string>

#include "TestUtil.h"

#include "FrameBufferFixture.h"

class DirectTest : public FrameBufferTest {
protected:
    // Below the slow clock's threshold a clock change (here the switch to
    // high speed) waits twice the exposure (in 0.5 ms steps: 199 ms at
    // 99,999 us) for the frame under way before the clock changes, with the
    // register lock held, which a video's stop waits for. A stop or a close
    // that comes once the pause has begun (its log line) ends it
    // (ExpectAStopOrACloseCutsThePause); the change goes on after a stop, a
    // close cuts the call. Without a stop or a close the pause passes whole.
    void ExpectClockChangePauseEndsAtAStopOrAClose(const char* pszClass)
    {
        using namespace std::chrono_literals;
        const char* const kCut = "set clk sleep ended early:";
        ASSERT_GE(OpenEdition(pszClass), 0);
        SetFormat(64, 32, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 99999);
        const std::string whole = WithLog([&] { SetControl(EKR_HIGH_SPEED_MODE, 1); });
        EXPECT_NE(whole.find("set clk, sleep 199ms!"), std::string::npos) << whole;
        EXPECT_EQ(whole.find(kCut), std::string::npos) << whole;
        std::future<int> change;
        int changed = EKR_OK;
        ExpectAStopOrACloseCutsThePause({
            .pszBegins = "set clk, sleep 199ms!",
            .pszCut = kCut,
            .llPauseUs = 199000,
            .bVideo = true,
            .prepare =
                [&] {
                    SetControl(EKR_EXPOSURE, 99999);
                    SetControl(EKR_HIGH_SPEED_MODE, 0);
                    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                },
            .begin =
                [&] {
                    change = RunWithin(0ms, "the clock change", [id = iId] {
                        return EKRSetControlValue(id, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE);
                    });
                },
            .settle =
                [&] {
                    AwaitWithin(change, 60s, "the clock change");
                    changed = change.get();
                },
            .check = [&](bool bClose) { EXPECT_EQ(changed, bClose ? EKR_ERROR_NOT_OPEN : EKR_OK); },
        });
    }

    // A single exposure of the current region: the capture thread starts the
    // sensor's clock (REQ_SENSOR_CLK_START) before it starts the stream.
    void ExpectSensorClockStartedBeforeTheStream()
    {
        pSim->ClearLog();
        std::string log;
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        // Positions in the simulator's request log, not times.
        const size_t clockAt = FirstRequestAt(sim::kReqSensorClkStart);
        const size_t streamAt = FirstRequestAt(sim::kReqStartStream);
        ASSERT_LT(streamAt, pSim->Requests().size()) << "no stream start";
        EXPECT_LT(clockAt, streamAt) << "the sensor's clock starts after the stream, or not at all";
        EXPECT_FALSE(ReadExposure().empty());
    }

    // Auto exposure on 16-bit frames of the current region reads each
    // sample's high byte where the direct controller puts it (byte 0): the
    // scene's mean is the pattern's (about 128), so auto exposure lowers gain
    // and exposure from where they start. Read from byte 1 (4 bits only) the
    // scene would look black and drive both up.
    void ExpectAutoExposureOfSixteenBitFramesReadsTheHighByte(int gain, long exposureUs)
    {
        SetControl(EKR_GAIN, gain, true);
        SetControl(EKR_EXPOSURE, exposureUs, true);
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            // The auto-control thread steps at its own pace; frames are read so
            // that the ring keeps taking them (the limit only ends a hang).
            EXPECT_TRUE(WaitFor(
                [&] {
                    return ReadVideo().empty() || Control(EKR_GAIN) != gain || Control(EKR_EXPOSURE) != exposureUs;
                },
                60000));
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
        const size_t at = log.find("Mean:");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_GT(std::stoi(log.substr(at + 5)), 64) << "the scene's mean read from the wrong byte";
        EXPECT_LE(Control(EKR_GAIN), gain);
        EXPECT_LE(Control(EKR_EXPOSURE), exposureUs);
    }
};

#endif // EKR_TESTS_DIRECTFIXTURE_H
