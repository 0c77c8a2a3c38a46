// The public interface under bad input, in every state of a camera: each call
// returns its code and none waits for something that cannot come (a frame
// without video, a file nobody writes, an exposure of a camera that has left
// the bus). Every call runs under a watchdog, so a hang fails this program
// with the name of the call instead of stalling the run. The camera is a
// simulated 807 MC driven through the frame-buffer models.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraSlots.h"
#include "DarkFile.h"
#include "EKRCamera2.h"
#include "Sim.h"
#include "ModelFixture.h"
#include "TestUtil.h"

namespace {

using namespace std::chrono_literals;

// A call still running after this long has hung (they take milliseconds, a
// few seconds on a busy machine under a sanitizer).
constexpr auto kHang = 60s;
constexpr int kFreeId = 255; // never bound: the bus has one camera
constexpr int kWidth = 640, kHeight = 480;
constexpr long kExposure60s = 60000000;

// A buffer large enough for every image of the sensor.
long BufferSize()
{
    return 3840L * 2160 * 3;
}

unsigned char* Buffer()
{
    static std::vector<unsigned char> v(static_cast<size_t>(BufferSize()));
    return v.data();
}

// Files the dark-frame calls are given; made once below a private home.
struct Paths {
    std::string strHome, strDark, strLink, strFifo, strFifoLink, strDir, strMissing;
};

Paths g_paths;

class BadInputEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_paths.strHome = MakePrivateHome("ekr-badinput-");
        ASSERT_FALSE(g_paths.strHome.empty());
        const std::string strDir = g_paths.strHome + "/files";
        ASSERT_EQ(mkdir(strDir.c_str(), 0700), 0);
        g_paths.strDark = strDir + "/dark.bmp";
        g_paths.strLink = strDir + "/link.bmp";
        g_paths.strFifo = strDir + "/fifo.bmp";
        g_paths.strFifoLink = strDir + "/fifo-link.bmp";
        g_paths.strDir = strDir + "/dir.bmp";
        g_paths.strMissing = strDir + "/missing.bmp";
        ASSERT_EQ(symlink(g_paths.strDark.c_str(), g_paths.strLink.c_str()), 0);
        ASSERT_EQ(mkfifo(g_paths.strFifo.c_str(), 0600), 0); // nobody ever writes it
        ASSERT_EQ(symlink(g_paths.strFifo.c_str(), g_paths.strFifoLink.c_str()), 0);
        ASSERT_EQ(mkdir(g_paths.strDir.c_str(), 0700), 0);
        Buffer(); // made here, not in the first call the watchdog times
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!g_paths.strHome.empty())
            std::filesystem::remove_all(g_paths.strHome, ec);
    }
};

::testing::Environment* const g_pEnv = ::testing::AddGlobalTestEnvironment(new BadInputEnvironment);

// Runs one call of the interface under the watchdog and returns its code.
int Call(const std::string& strWhat, const std::function<int()>& fn)
{
    auto fut = RunWithin(kHang, strWhat.c_str(), fn);
    return fut.get();
}

enum State { kUnbound, kClosed, kOpen, kInitialised, kVideo, kExposure, kUnplugged, kStateCount };
const char* const kStateNames[kStateCount] = {"unbound", "closed", "open", "initialised",
                                              "video", "single exposure", "unplugged"};

using Codes = std::array<int, kStateCount>;

// The codes of a keyed call: a free ID and a closed camera answer first.
Codes Keyed(int iOpen, int iInit, int iVideo, int iExposure, int iUnplugged)
{
    return {EKR_ERROR_BAD_ID, EKR_ERROR_NOT_OPEN, iOpen, iInit, iVideo, iExposure, iUnplugged};
}

Codes KeyedAll(int iCode)
{
    return Keyed(iCode, iCode, iCode, iCode, iCode);
}

Codes Everywhere(int iCode)
{
    Codes a;
    a.fill(iCode);
    return a;
}

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        pBus = std::make_unique<sim::Bus>();
        std::optional<sim::CameraProfile> profile = ProfileOfClass("CCameraS807MC");
        ASSERT_TRUE(profile);
        pSim = pBus->Plug(*profile);
        ASSERT_NE(pSim, nullptr);
        ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
        iBound = CameraIdOf(pSim);
        ASSERT_GE(iBound, 0);
        ASSERT_NE(iBound, kFreeId);
        id = iBound;
    }

    void TearDown() override
    {
        if (!pBus)
            return;
        Call("EKRCloseCamera", [&] { return EKRCloseCamera(iBound); });
        pBus.reset();
        EKRGetNumOfConnectedCameras(); // frees the ID for the next test
    }

    int Video(int iWaitMs)
    {
        return Call("EKRGetVideoData", [&] { return EKRGetVideoData(id, Buffer(), BufferSize(), iWaitMs); });
    }

    EKR_EXPOSURE_STATE ExpStatus()
    {
        EKR_EXPOSURE_STATE e = EKR_EXP_IDLE;
        EXPECT_EQ(Call("EKRGetExpStatus", [&] { return EKRGetExpStatus(id, &e); }), EKR_OK);
        return e;
    }

    bool ExposureEnds() { return WaitFor([&] { return ExpStatus() != EKR_EXP_WORKING; }, 10000); }

    bool IsOpen() { return pCamera[iBound].load() != nullptr; }

    void OpenAndInit()
    {
        ASSERT_EQ(Call("EKROpenCamera", [&] { return EKROpenCamera(id); }), EKR_OK);
        ASSERT_EQ(Call("EKRInitCamera", [&] { return EKRInitCamera(id); }), EKR_OK);
        ASSERT_EQ(Call("EKRSetROIFormat", [&] { return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8); }),
                  EKR_OK);
    }

    void StartVideo()
    {
        ASSERT_EQ(Call("EKRStartVideoCapture", [&] { return EKRStartVideoCapture(id); }), EKR_OK);
        ASSERT_EQ(Video(5000), EKR_OK);
    }

    // No frame comes any more; those on their way are read.
    void Silence()
    {
        pSim->SetSilent(true);
        while (Video(300) == EKR_OK) {
        }
    }

    void StartLongExposure()
    {
        ASSERT_EQ(Call("EKRSetControlValue",
                       [&] { return EKRSetControlValue(id, EKR_EXPOSURE, kExposure60s, EKR_FALSE); }),
                  EKR_OK);
        ASSERT_EQ(Call("EKRStartExposure", [&] { return EKRStartExposure(id, EKR_FALSE); }), EKR_OK);
        ASSERT_EQ(ExpStatus(), EKR_EXP_WORKING);
    }

    // Moves the camera from the state before eState (in the order of State)
    // into eState; id is then the ID the calls get.
    void Advance(State eState)
    {
        id = eState == kUnbound ? kFreeId : iBound;
        switch (eState) {
        case kUnbound:
        case kClosed:
            break;
        case kOpen:
            ASSERT_EQ(Call("EKROpenCamera", [&] { return EKROpenCamera(id); }), EKR_OK);
            break;
        case kInitialised:
            ASSERT_EQ(Call("EKRInitCamera", [&] { return EKRInitCamera(id); }), EKR_OK);
            ASSERT_EQ(Call("EKRSetROIFormat", [&] { return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8); }),
                      EKR_OK);
            break;
        case kVideo:
            StartVideo();
            break;
        case kExposure:
            ASSERT_EQ(Call("EKRStopVideoCapture", [&] { return EKRStopVideoCapture(id); }), EKR_OK);
            StartLongExposure();
            break;
        case kUnplugged:
            ASSERT_EQ(Call("EKRStopExposure", [&] { return EKRStopExposure(id); }), EKR_OK);
            ASSERT_EQ(Call("EKRSetControlValue", [&] { return EKRSetControlValue(id, EKR_EXPOSURE, 1000, EKR_FALSE); }),
                      EKR_OK);
            StartVideo();
            pSim->Unplug();
            // Frames that arrived before are still read; then the wait ends.
            while (Video(-1) == EKR_OK) {
            }
            break;
        case kStateCount:
            break;
        }
    }

    std::unique_ptr<sim::Bus> pBus;
    sim::Camera* pSim = nullptr;
    int iBound = -1;
    int id = -1;
};

struct BadCall {
    const char* pszName;
    std::function<int(int id)> fnCall;
    Codes aExpected;
};

std::vector<BadCall> BadCalls()
{
    const Codes video = Keyed(EKR_ERROR_NO_IMAGE, EKR_ERROR_NO_IMAGE, EKR_OK, EKR_ERROR_NO_IMAGE, EKR_ERROR_NO_IMAGE);
    const Codes badPath = KeyedAll(EKR_ERROR_BAD_PATH);
    const Codes ok = KeyedAll(EKR_OK);
    const Codes badSize = KeyedAll(EKR_ERROR_BAD_SIZE);
    static _EKR_GPS_DATA gps;
    auto dark = [](const std::string& strPath) {
        return [strPath](int id) { return EKREnableDarkSubtract(id, const_cast<char*>(strPath.c_str())); };
    };
    return {
        // Image getters: no frame can come without video, whatever the wait.
        {"EKRGetVideoData, wait -1", [](int id) { return EKRGetVideoData(id, Buffer(), BufferSize(), -1); },
         video},
        {"EKRGetVideoData, wait INT_MAX",
         [](int id) { return EKRGetVideoData(id, Buffer(), BufferSize(), INT_MAX); }, video},
        {"EKRGetVideoDataGPS, wait -1",
         [](int id) { return EKRGetVideoDataGPS(id, Buffer(), BufferSize(), -1, &gps); }, video},
        {"EKRGetVideoData, no buffer", [](int id) { return EKRGetVideoData(id, nullptr, BufferSize(), -1); },
         KeyedAll(EKR_ERROR_FAILED)},
        {"EKRGetDataAfterExp", [](int id) { return EKRGetDataAfterExp(id, Buffer(), BufferSize()); },
         KeyedAll(EKR_ERROR_NO_IMAGE)},
        {"EKRGetDataAfterExpGPS", [](int id) { return EKRGetDataAfterExpGPS(id, Buffer(), BufferSize(), &gps); },
         KeyedAll(EKR_ERROR_NO_IMAGE)},
        {"EKRGetExpStatus",
         [](int id) {
             EKR_EXPOSURE_STATE e;
             return EKRGetExpStatus(id, &e);
         },
         ok},
        // Dark-frame files: only a regular file, also through a link, and
        // never an open that waits.
        {"EKREnableDarkSubtract, FIFO", dark(g_paths.strFifo), badPath},
        {"EKREnableDarkSubtract, symbolic link to a FIFO", dark(g_paths.strFifoLink), badPath},
        {"EKREnableDarkSubtract, symbolic link to the dark file", dark(g_paths.strLink), ok},
        {"EKREnableDarkSubtract, directory", dark(g_paths.strDir), badPath},
        {"EKREnableDarkSubtract, device", dark("/dev/null"), badPath},
        {"EKREnableDarkSubtract, missing", dark(g_paths.strMissing), badPath},
        {"EKREnableDarkSubtract, no path", [](int id) { return EKREnableDarkSubtract(id, nullptr); }, badPath},
        {"EKREnableDarkSubtract, regular file", dark(g_paths.strDark), ok},
        // Start positions and sizes at the ends of int: clamped or refused.
        {"EKRSetStartPos, INT_MAX", [](int id) { return EKRSetStartPos(id, INT_MAX, INT_MAX); }, ok},
        {"EKRSetStartPos, INT_MIN", [](int id) { return EKRSetStartPos(id, INT_MIN, INT_MIN); }, ok},
        {"EKRSetStartPos, 2^30", [](int id) { return EKRSetStartPos(id, 1 << 30, 1 << 30); }, ok},
        {"EKRSetROIFormat, INT_MAX size", [](int id) { return EKRSetROIFormat(id, INT_MAX, INT_MAX, 1, EKR_IMG_RAW8); },
         badSize},
        {"EKRSetROIFormat, INT_MAX size at bin 4",
         [](int id) { return EKRSetROIFormat(id, INT_MAX, INT_MAX, 4, EKR_IMG_RAW16); }, badSize},
        {"EKRSetROIFormat, INT_MAX bin", [](int id) { return EKRSetROIFormat(id, 8, 2, INT_MAX, EKR_IMG_RAW8); },
         badSize},
        {"EKRSetROIFormat, INT_MIN size", [](int id) { return EKRSetROIFormat(id, INT_MIN, INT_MIN, 2, EKR_IMG_RAW8); },
         badSize},
        {"EKRGetStartPos, no pointers", [](int id) { return EKRGetStartPos(id, nullptr, nullptr); },
         KeyedAll(EKR_ERROR_FAILED)},
        // IDs outside the table, in every state.
        {"EKRGetVideoData, ID -1", [](int) { return EKRGetVideoData(-1, Buffer(), BufferSize(), -1); },
         Everywhere(EKR_ERROR_BAD_ID)},
        {"EKRGetVideoData, ID 256", [](int) { return EKRGetVideoData(256, Buffer(), BufferSize(), -1); },
         Everywhere(EKR_ERROR_BAD_ID)},
        {"EKREnableDarkSubtract, ID INT_MIN",
         [](int) { return EKREnableDarkSubtract(INT_MIN, const_cast<char*>(g_paths.strFifo.c_str())); },
         Everywhere(EKR_ERROR_BAD_ID)},
    };
}

} // namespace

TEST_F(BadInputTest, EveryCallAnswersInEveryState)
{
    for (int s = 0; s < kStateCount; s++) {
        const State eState = static_cast<State>(s);
        SCOPED_TRACE(kStateNames[s]);
        Advance(eState);
        if (HasFatalFailure())
            return;
        if (eState == kOpen) {
            _EKR_CAMERA_INFO info;
            ASSERT_EQ(EKRGetCameraPropertyByID(id, &info), EKR_OK);
            ASSERT_TRUE(WriteDarkFile8(g_paths.strDark, info.iMaxWidth, info.iMaxHeight));
        }
        for (const BadCall& call : BadCalls()) {
            const int iCode = Call(call.pszName, [&] { return call.fnCall(id); });
            EXPECT_EQ(iCode, call.aExpected[s]) << call.pszName << ", camera " << kStateNames[s];
        }
        // The calls left the state as it was.
        if (eState == kVideo) {
            EXPECT_EQ(Video(5000), EKR_OK);
        }
        if (eState == kExposure) {
            EXPECT_EQ(ExpStatus(), EKR_EXP_WORKING);
        }
    }
}

// A reader waiting without limit for a video frame gets none once the video
// can bring none any more, whatever ends it.
TEST_F(BadInputTest, AReaderWaitingForVideoEndsWhenTheVideoEnds)
{
    struct End {
        const char* pszName;
        std::function<void()> fnEnd;
    };
    const End aEnds[] = {
        {"EKRStopVideoCapture", [this] { EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK); }},
        {"EKRStopExposure", [this] { EXPECT_EQ(EKRStopExposure(id), EKR_OK); }},
        {"EKRCloseCamera", [this] { EXPECT_EQ(EKRCloseCamera(id), EKR_OK); }},
        {"unplug", [this] { pSim->Unplug(); }},
    };
    OpenAndInit();
    for (const End& end : aEnds) {
        SCOPED_TRACE(end.pszName);
        if (!IsOpen()) {
            // The close before: the same camera is opened again.
            OpenAndInit();
        }
        StartVideo();
        Silence();
        auto reader = RunWithin(0ms, "EKRGetVideoData", [&] { return EKRGetVideoData(id, Buffer(), BufferSize(), -1); });
        std::this_thread::sleep_for(150ms);
        ASSERT_NE(reader.wait_for(0ms), std::future_status::ready) << "a running video is waited for";
        auto ender = RunWithin(kHang, end.pszName, end.fnEnd);
        ender.get();
        AwaitWithin(reader, kHang, "EKRGetVideoData");
        EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
        pSim->SetSilent(false);
    }
}

// A region change restarts a running video: a reader waiting meanwhile keeps
// waiting and gets the next frame.
TEST_F(BadInputTest, AReaderWaitsThroughTheRestartOfARegionChange)
{
    OpenAndInit();
    StartVideo();
    Silence();
    auto reader = RunWithin(0ms, "EKRGetVideoData", [&] { return EKRGetVideoData(id, Buffer(), BufferSize(), -1); });
    std::this_thread::sleep_for(150ms);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(Call("EKRSetROIFormat", [&] { return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8); }),
                  EKR_OK);
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(reader.wait_for(0ms), std::future_status::ready);
    pSim->SetSilent(false);
    AwaitWithin(reader, kHang, "EKRGetVideoData");
    EXPECT_EQ(reader.get(), EKR_OK);
}

// A reader reads on while another thread switches the format between RAW8
// and Y8, video running or not: every read ends with a frame or none, and
// the camera keeps the format set last.
TEST_F(BadInputTest, AReaderReadsOnWhileTheFormatSwitchesBetweenRaw8AndY8)
{
    OpenAndInit();
    for (bool bVideo : {false, true}) {
        SCOPED_TRACE(bVideo ? "video" : "no video");
        if (bVideo)
            StartVideo();
        std::atomic<bool> bStop{false};
        auto reader = RunWithin(0ms, "EKRGetVideoData", [&] {
            int iOther = 0;
            while (!bStop) {
                const int iCode = EKRGetVideoData(id, Buffer(), BufferSize(), bVideo ? 200 : 0);
                iOther += iCode != EKR_OK && iCode != EKR_ERROR_NO_IMAGE;
            }
            return iOther;
        });
        for (int i = 0; i < (bVideo ? 4 : 40); i++) {
            const EKR_IMG_TYPE eType = i % 2 ? EKR_IMG_Y8 : EKR_IMG_RAW8;
            ASSERT_EQ(Call("EKRSetROIFormat", [&] { return EKRSetROIFormat(id, kWidth, kHeight, 1, eType); }),
                      EKR_OK);
        }
        bStop = true;
        AwaitWithin(reader, kHang, "EKRGetVideoData");
        EXPECT_EQ(reader.get(), 0);
        int iWidth = 0, iHeight = 0, iBin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_RAW16;
        ASSERT_EQ(Call("EKRGetROIFormat", [&] { return EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType); }),
                  EKR_OK);
        EXPECT_EQ(eType, EKR_IMG_Y8);
    }
}

// A soft trigger without video brings no frame: the getter says so at once,
// in free run and in the soft trigger mode alike.
TEST_F(BadInputTest, ASoftTriggerWithoutVideoGivesNoImageAtOnce)
{
    OpenAndInit();
    for (CAM_MODE eMode : {EKR_CAM_MODE_FREE_RUN, EKR_CAM_MODE_SOFT_EDGE, EKR_CAM_MODE_SOFT_LEVEL}) {
        SCOPED_TRACE(static_cast<int>(eMode));
        ASSERT_EQ(Call("EKRSetCameraMode", [&] { return EKRSetCameraMode(id, eMode); }), EKR_OK);
        EXPECT_EQ(Call("EKRSendSoftTrigger", [&] { return EKRSendSoftTrigger(id, EKR_TRUE); }), EKR_OK);
        EXPECT_EQ(Video(-1), EKR_ERROR_NO_IMAGE);
        EXPECT_EQ(Call("EKRSendSoftTrigger", [&] { return EKRSendSoftTrigger(id, EKR_FALSE); }), EKR_OK);
        EXPECT_EQ(Video(-1), EKR_ERROR_NO_IMAGE);
    }
    // In a trigger mode a running video waits for the trigger; a stop ends the wait.
    ASSERT_EQ(Call("EKRSetCameraMode", [&] { return EKRSetCameraMode(id, EKR_CAM_MODE_SOFT_EDGE); }), EKR_OK);
    ASSERT_EQ(Call("EKRStartVideoCapture", [&] { return EKRStartVideoCapture(id); }), EKR_OK);
    auto reader = RunWithin(0ms, "EKRGetVideoData", [&] { return EKRGetVideoData(id, Buffer(), BufferSize(), -1); });
    std::this_thread::sleep_for(150ms);
    ASSERT_NE(reader.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(Call("EKRStopVideoCapture", [&] { return EKRStopVideoCapture(id); }), EKR_OK);
    AwaitWithin(reader, kHang, "EKRGetVideoData");
    EXPECT_EQ(reader.get(), EKR_ERROR_NO_IMAGE);
}

// A camera that has left the bus starts nothing: video start fails, a single
// exposure fails at once, and one that was running when the camera went ends
// failed long before its 60 s.
TEST_F(BadInputTest, ACameraThatIsGoneFailsCapturesAtOnce)
{
    OpenAndInit();
    StartLongExposure();
    std::this_thread::sleep_for(1500ms); // past the exposure's first register writes
    pSim->Unplug();
    EXPECT_TRUE(ExposureEnds());
    EXPECT_EQ(ExpStatus(), EKR_EXP_FAILED);

    EXPECT_EQ(Call("EKRStartVideoCapture", [&] { return EKRStartVideoCapture(id); }), EKR_ERROR_FAILED);
    EXPECT_EQ(Video(-1), EKR_ERROR_NO_IMAGE);
    EXPECT_EQ(Call("EKRStartExposure", [&] { return EKRStartExposure(id, EKR_FALSE); }), EKR_OK);
    EXPECT_TRUE(ExposureEnds());
    EXPECT_EQ(ExpStatus(), EKR_EXP_FAILED);
    EXPECT_EQ(Call("EKRGetDataAfterExp", [&] { return EKRGetDataAfterExp(id, Buffer(), BufferSize()); }),
              EKR_ERROR_NO_IMAGE);
}

// Stopping or closing during a long exposure ends it at once.
TEST_F(BadInputTest, StopOrCloseDuringALongExposureReturnsPromptly)
{
    OpenAndInit();
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "close" : "stop");
        StartLongExposure();
        std::this_thread::sleep_for(300ms);
        if (bClose) {
            EXPECT_EQ(Call("EKRCloseCamera", [&] { return EKRCloseCamera(id); }), EKR_OK);
            continue;
        }
        EXPECT_EQ(Call("EKRStopExposure", [&] { return EKRStopExposure(id); }), EKR_OK);
        EXPECT_NE(ExpStatus(), EKR_EXP_WORKING);
    }
}

// Start positions past the sensor, up to the ends of int and at bin 2 (where
// the sensor position is twice the one given), end at the sensor's edge.
TEST_F(BadInputTest, StartPositionsAtTheEndsOfIntAreClampedToTheSensor)
{
    OpenAndInit();
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(id, &info), EKR_OK);
    ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 2, EKR_IMG_RAW8), EKR_OK);
    const int iEdgeX = (info.iMaxWidth - 2 * kWidth) / 2, iEdgeY = (info.iMaxHeight - 2 * kHeight) / 2;
    struct Case {
        int iX, iY, iExpectX, iExpectY;
    };
    const Case aCases[] = {
        {INT_MAX, INT_MAX, iEdgeX, iEdgeY},
        {1 << 30, 1 << 30, iEdgeX, iEdgeY},
        {INT_MIN, INT_MIN, 0, 0},
        {INT_MAX, INT_MIN, iEdgeX, 0},
        {-(1 << 30), 1 << 30, 0, iEdgeY},
    };
    for (const Case& c : aCases) {
        ASSERT_EQ(EKRSetStartPos(id, c.iX, c.iY), EKR_OK) << c.iX << ", " << c.iY;
        int iX = -1, iY = -1;
        ASSERT_EQ(EKRGetStartPos(id, &iX, &iY), EKR_OK);
        EXPECT_EQ(iX, c.iExpectX) << c.iX;
        EXPECT_EQ(iY, c.iExpectY) << c.iY;
    }
}
