// Calls for one camera from several threads at once, as the header's Threads
// section allows them, while the camera's own threads (capture, automatic
// exposure, gain and white balance, cooler) change what those calls read.
// The ThreadSanitizer build runs this program: a value read without the lock
// its writer holds is reported there as a data race.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ApiFixture.h"
#include "DarkFile.h"
#include "StoredSettings.h"
#include "TestUtil.h"

namespace {

using namespace std::chrono_literals;

// The automatic passes a class runs, one class of each kind.
struct AutoCase {
    const char* pszClass;
    bool bColor; // white balance is automatic too
};
const AutoCase kAutoCases[] = {
    {"CCameraS807MC_Pro", true}, // the auto-control thread of the frame-buffer cameras, and the cooler thread
    {"CCameraS856MM", false},    // the synchronous USB 2.0 engine's loop
    {"CCameraS857MC", true},     // the loop that also programs the stored exposure and gain
    {"CCameraS854MC", true},     // a pass per thread start, software white balance
};

// The controls an automatic pass changes, and one it leaves alone.
const EKR_CONTROL_TYPE kPolled[] = {EKR_GAIN, EKR_EXPOSURE, EKR_WB_R, EKR_WB_B, EKR_BANDWIDTH, EKR_OFFSET};

// Cameras whose video is stopped (and its settings saved) while another
// thread changes them, each with a switch of its own that the other thread
// turns on and off.
struct SaveCase {
    const char* pszClass;
    EKR_CONTROL_TYPE eSwitch;
};
const SaveCase kSaveCases[] = {
    {"CCameraS856MM", EKR_HIGH_SPEED_MODE}, // switches the sensor clock
    {"CCameraS803MC", EKR_HIGH_SPEED_MODE}, // stops and restarts a running video around the switch
    {"CCameraS846MM_Pro", EKR_COOLER_ON},   // the cooler thread changes the power saved with the rest
};

} // namespace

// While video runs with automatic exposure and gain (and white balance), one
// thread reads the frames and another the controls, and then stops the video
// (which saves the settings): the exposure read follows the automatic passes,
// and the values stay marked automatic.
TEST_F(ApiTest, ControlValuesAreReadWhileTheAutomaticPassesChangeThem)
{
    for (const AutoCase& c : CasesToDrive(kAutoCases)) {
        SCOPED_TRACE(c.pszClass);
        FreshBus();
        const int id = OpenClass(c.pszClass);
        ASSERT_GE(id, 0);
        // Colour frames are read as RGB24: the read-out converts them with the
        // camera's white balance.
        SetFormat(640, 480, 1, c.bColor ? EKR_IMG_RGB24 : EKR_IMG_RAW8);
        // A target far below the simulator's pattern moves the exposure and the gain down.
        SetControl(EKR_AUTO_EXP_TARGET_BRIGHTNESS, 50);
        SetControl(EKR_GAIN, Control(EKR_GAIN) + 20, true);
        SetControl(EKR_EXPOSURE, 20000, true);
        const long lExposureSet = Control(EKR_EXPOSURE);
        if (c.bColor)
            SetControl(EKR_WB_R, 60, true);
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);

        std::atomic<bool> bStop{false};
        auto reader = RunWithin(0ms, "EKRGetVideoData", [&] {
            std::vector<unsigned char> vBuf(static_cast<size_t>(ImageBytes()));
            int iFrames = 0;
            while (!bStop)
                if (EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), 1000) == EKR_OK)
                    iFrames++;
            return iFrames;
        });
        // Three passes that moved the exposure, read while the passes run.
        int iMoves = 0;
        long lLast = lExposureSet;
        const auto end = std::chrono::steady_clock::now() + 60s; // only ends a hang
        while (iMoves < 3 && std::chrono::steady_clock::now() < end) {
            for (EKR_CONTROL_TYPE eType : kPolled) {
                long lValue = -1;
                EKR_BOOL bAuto = EKR_FALSE;
                EXPECT_EQ(EKRGetControlValue(id, eType, &lValue, &bAuto), EKR_OK) << eType;
                if (eType == EKR_GAIN || eType == EKR_EXPOSURE) {
                    EXPECT_EQ(bAuto, EKR_TRUE) << eType;
                }
                if (eType == EKR_EXPOSURE && lValue != lLast) {
                    iMoves++;
                    lLast = lValue;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(iMoves, 3) << "the automatic passes did not move the exposure";
        // The stop saves the settings while the camera's threads still run.
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
        bStop = true;
        AwaitWithin(reader, 60s, "EKRGetVideoData");
        EXPECT_GT(reader.get(), 0);
    }
}

// One thread starts and stops video again and again, and each stop saves the
// settings (EKRStopVideoCapture holds the stop lock), while another changes
// them under the control lock: gain, flips, the camera's switch, the dark
// file and the debug log (switched on and off before and after the dark file
// is loaded, so that most of the other thread's time follows a change of
// it). Every call does what it does alone, and the last stop saves what was
// set last, the dark file's path among it.
TEST_F(ApiTest, StopsSaveTheSettingsWhileAnotherThreadChangesThem)
{
    for (const SaveCase& c : CasesToDrive(kSaveCases)) {
        SCOPED_TRACE(c.pszClass);
        FreshBus();
        const int id = OpenClass(c.pszClass);
        ASSERT_GE(id, 0);
        _EKR_CAMERA_INFO info{};
        ASSERT_EQ(EKRGetCameraPropertyByID(id, &info), EKR_OK);
        std::string strDark = std::string(std::getenv("HOME")) + "/dark-" + c.pszClass + ".bmp";
        ASSERT_TRUE(WriteDarkFile8(strDark, static_cast<int>(info.iMaxWidth), static_cast<int>(info.iMaxHeight)));
        SetFormat(640, 480, 1, EKR_IMG_RAW8);
        const long lGain = Control(EKR_GAIN);

        std::atomic<bool> bDone{false};
        auto video = RunWithin(0ms, "the video thread", [&] {
            for (int i = 0; i < 8; i++) {
                EXPECT_EQ(EKRStartVideoCapture(id), EKR_OK);
                EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
            }
            bDone = true;
        });
        for (int n = 0; !bDone; n++) {
            if (n % 2 == 0) {
                EXPECT_EQ(EKRSetControlValue(id, EKR_GAIN, lGain + n % 4 / 2, EKR_FALSE), EKR_OK);
                EXPECT_EQ(EKRSetControlValue(id, EKR_FLIP, n / 2 % 4, EKR_FALSE), EKR_OK);
                EXPECT_EQ(EKRSetControlValue(id, c.eSwitch, n / 2 % 2, EKR_FALSE), EKR_OK);
            }
            EXPECT_EQ(EKREnableDebugLog(id, EKR_TRUE), EKR_OK);
            EXPECT_EQ(EKREnableDebugLog(id, EKR_FALSE), EKR_OK);
            EXPECT_EQ(EKREnableDarkSubtract(id, strDark.data()), EKR_OK);
            EXPECT_EQ(EKREnableDebugLog(id, EKR_TRUE), EKR_OK);
            EXPECT_EQ(EKREnableDebugLog(id, EKR_FALSE), EKR_OK);
            EXPECT_EQ(EKRDisableDarkSubtract(id), EKR_OK);
            std::this_thread::sleep_for(1ms);
        }
        AwaitWithin(video, 120s, "the video thread");

        // The camera as it was, but for the dark file's path, saved by one more stop.
        EXPECT_EQ(EKRSetControlValue(id, EKR_GAIN, lGain, EKR_FALSE), EKR_OK);
        EXPECT_EQ(EKRSetControlValue(id, EKR_FLIP, 0, EKR_FALSE), EKR_OK);
        EXPECT_EQ(EKRSetControlValue(id, c.eSwitch, 0, EKR_FALSE), EKR_OK);
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK); // a switch may have started it again
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
        const std::string strKey = std::string("software\\") + Object(id)->pszShortName;
        auto stored = [&](const char* pszName) { return StoredSettingBytes("EKRconfig.xml", strKey.c_str(), pszName); };
        const std::string strGain = stored("Gain");
        ASSERT_EQ(strGain.size(), 4u);
        int32_t iGain = 0;
        memcpy(&iGain, strGain.data(), 4);
        EXPECT_EQ(iGain, lGain);
        EXPECT_EQ(stored("BMPPATH"), strDark);
        EXPECT_EQ(stored("CutDark"), std::string(1, '\0'));
        EXPECT_EQ(stored("DebugPrint"), std::string(1, '\0'));
        EXPECT_EQ(stored("FlipRow"), std::string(1, '\0'));
        EXPECT_EQ(stored("FlipColumn"), std::string(1, '\0'));
    }
}

namespace {

// One camera class of each skeleton, and the USB 2.0 cameras whose reads
// wait for the next frame's head or whose stop reads the exposure out.
struct SkeletonCase {
    const char* pszClass;
};
const SkeletonCase kSkeletonCases[] = {
    {"CCameraS807MC_Pro"}, {"CCameraS843MM"}, {"CCameraS806MM"},     {"CCameraS819MC"}, {"CCameraS803MC"},
    {"CCameraS853MC_Pro"}, {"CCameraS815MC_Pro"}, {"CCameraS833MM"}, {"CCameraS818MC"}, {"CCameraS830MC_Pro"},
    {"CCameraS855MC"},     {"CCameraS856MM"},  {"CCameraS854MM"},
};

// A format the video changes to while a read waits.
struct FormatChangeCase {
    const char* pszClass;
    int iWidth, iHeight;
    EKR_IMG_TYPE eType;
};
const FormatChangeCase kFormatChangeCases[] = {
    {"CCameraS807MC_Pro", 512, 384, EKR_IMG_RAW8},  // a larger image
    {"CCameraS807MC_Pro", 256, 192, EKR_IMG_RAW8},  // a smaller one
    {"CCameraS807MC_Pro", 320, 256, EKR_IMG_RAW16}, // the same size in RAW16
    {"CCameraS854MC", 512, 384, EKR_IMG_RAW8},
    {"CCameraS854MC", 256, 192, EKR_IMG_RAW8},
    {"CCameraS854MC", 320, 256, EKR_IMG_RAW16},
};

} // namespace

// Rounds of video, a stop and a single exposure, while one thread reads video
// frames without pause (waiting without limit and 1000 ms in turn) and
// another reads every control: the exposure's image is its own. No read begun
// in the video takes it, and its reads end with the video.
TEST_F(ApiTest, AnExposureAfterAVideoStopKeepsItsImageWhileAReaderAndAPollerRun)
{
    for (const SkeletonCase& c : CasesToDrive(kSkeletonCases)) {
        SCOPED_TRACE(c.pszClass);
        FreshBus();
        const int id = OpenClass(c.pszClass);
        ASSERT_GE(id, 0);
        SetFormat(640, 480, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 1000);

        std::atomic<bool> bStop{false};
        std::atomic<int> iFrames{0};
        auto reader = RunWithin(0ms, "EKRGetVideoData", [&] {
            std::vector<unsigned char> vBuf(static_cast<size_t>(ImageBytes()));
            for (int n = 0; !bStop; n++) {
                if (EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), n % 2 ? 1000 : -1) == EKR_OK)
                    iFrames++;
                else
                    std::this_thread::sleep_for(1ms);
            }
        });
        auto poller = RunWithin(0ms, "EKRGetControlValue", [&] {
            while (!bStop) {
                for (int iControl = EKR_GAIN; iControl <= EKR_ROLLING_INTERVAL; iControl++) {
                    long lValue = 0;
                    EKR_BOOL bAuto = EKR_FALSE;
                    EKRGetControlValue(id, static_cast<EKR_CONTROL_TYPE>(iControl), &lValue, &bAuto);
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        for (int iRound = 0; iRound < 2; iRound++) {
            SCOPED_TRACE(iRound);
            const int iBefore = iFrames;
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
            EXPECT_TRUE(WaitFor([&] { return iFrames > iBefore; })) << "no video frame";
            ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
            ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
            ASSERT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
            std::vector<unsigned char> vImage(static_cast<size_t>(ImageBytes()));
            EXPECT_EQ(EKRGetDataAfterExp(id, vImage.data(), static_cast<long>(vImage.size())), EKR_OK);
        }
        bStop = true;
        AwaitWithin(reader, 60s, "EKRGetVideoData");
        AwaitWithin(poller, 60s, "EKRGetControlValue");
    }
}

// A read that waits while the video changes to another size or image type
// returns without a frame (the video left none), and takes none of the new
// format: the next reads get whole frames of it, one after the other but for
// the frames counted as dropped. The camera is kept silent around the change,
// so that the read is waiting when it comes.
TEST_F(ApiTest, AReadWaitingAcrossAFormatChangeTakesNoFrameOfTheNewFormat)
{
    for (const FormatChangeCase& c : CasesToDrive(kFormatChangeCases)) {
        SCOPED_TRACE(std::string(c.pszClass) + " to " + std::to_string(c.iWidth) + " x " +
                     std::to_string(c.iHeight) + ", type " + std::to_string(c.eType));
        FreshBus();
        const int id = OpenClass(c.pszClass);
        ASSERT_GE(id, 0);
        SetFormat(320, 256, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 20000);
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        ASSERT_FALSE(ReadVideo().empty());
        pSim->SetSilent(true);
        std::this_thread::sleep_for(200ms); // the frame on its way arrives
        while (!ReadVideo(0).empty()) {
        }

        std::atomic<bool> bCalling{false};
        auto reader = RunWithin(0ms, "EKRGetVideoData", [&] {
            std::vector<unsigned char> vBuf(4 << 20);
            bCalling = true;
            return EKRGetVideoData(id, vBuf.data(), static_cast<long>(vBuf.size()), -1);
        });
        ASSERT_TRUE(WaitFor([&] { return bCalling.load(); }));
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(reader.wait_for(0ms), std::future_status::timeout) << "the read does not wait";
        SetFormat(c.iWidth, c.iHeight, 1, c.eType);
        pSim->SetSilent(false);
        AwaitWithin(reader, 20s, "the read waiting across the change");
        EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);

        int iLast = -1, iMissed = 0;
        for (int k = 0; k < 4; k++) {
            const std::vector<uint8_t> vImage = ReadVideo();
            ASSERT_EQ(vImage.size(), static_cast<size_t>(ImageBytes())) << "frame " << k;
            int iCounter = -1;
            EXPECT_TRUE(IsPatternFrame(vImage.data(), vImage.size(), &iCounter)) << "frame " << k;
            if (iLast >= 0)
                iMissed += (iCounter - iLast - 1 + 256) % 256;
            iLast = iCounter;
        }
        int iDropped = -1;
        ASSERT_EQ(EKRGetDroppedFrames(id, &iDropped), EKR_OK);
        EXPECT_LE(iMissed, iDropped) << "frames lost without being counted";
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}
