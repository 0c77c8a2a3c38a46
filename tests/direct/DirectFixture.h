// The fixture of the direct-controller cameras' tests (no FPGA): the
// frame-buffer fixture with the checks their capture shares.
#ifndef EKR_TESTS_DIRECTFIXTURE_H
#define EKR_TESTS_DIRECTFIXTURE_H

#include <string>

#include "FrameBufferFixture.h"

class DirectTest : public FrameBufferTest {
protected:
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
