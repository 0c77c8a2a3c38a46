// Several cameras at once: two of different models and two of the same model,
// each streaming on its own application thread; one is unplugged mid-stream.
// libusb lists the two of one model in another order at the open than at the
// enumeration.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "E2E.h"

namespace {

// One camera of the scenario and the application thread that streams from it.
struct Streamer {
    sim::Camera* pSim = nullptr;
    std::string strClass;
    int iId = -1;
    int iWidth = 0, iHeight = 0;
    std::atomic<bool> bRun{true};
    std::atomic<int> iFrames{0};     // frames that passed the pattern check
    std::atomic<int> iBadFrames{0};  // frames delivered with wrong pixels
    std::atomic<int> iErrors{0};     // calls that returned an error other than a time-out
    std::atomic<int> iTimeouts{0};   // calls that waited 300 ms in vain (a busy machine may keep a
                                     // streaming camera's frames that long)
    std::atomic<int> iLastError{EKR_OK};
    std::thread thr;

    void Start()
    {
        thr = std::thread([this] { Loop(); });
    }

    void Loop()
    {
        std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(iWidth, iHeight, EKR_IMG_RAW8)));
        while (bRun) {
            int iCode = EKRGetVideoData(iId, vImage.data(), static_cast<long>(vImage.size()), 300);
            if (iCode == EKR_OK) {
                if (IsClassPatternFrame(strClass, vImage.data(), vImage.size(), iWidth))
                    iFrames++;
                else
                    iBadFrames++;
                continue;
            }
            iLastError = iCode;
            if (iCode == EKR_ERROR_NO_IMAGE)
                iTimeouts++;
            else
                iErrors++;
            if (iCode == EKR_ERROR_BAD_ID) // the camera is gone and its ID freed: an application stops here
                break;
        }
    }

    void Join()
    {
        bRun = false;
        if (thr.joinable())
            thr.join();
    }
};

class MultiCameraTest : public E2ETest {
protected:
    void TearDown() override
    {
        for (auto& p : vStreamers)
            p->Join();
        E2ETest::TearDown();
    }

    std::vector<std::unique_ptr<Streamer>> vStreamers;
};

// Family of a class for the choice below: the model number ("807"), or the
// test model's own.
std::string Family(const CameraClassRow& row)
{
    return row.bTestModel ? "test" : row.strClass.substr(8, 3);
}

// Models of the four cameras: two of different families, then two of one
// further class. With fewer classes built, classes repeat.
std::vector<CameraClassRow> ScenarioModels()
{
    const std::vector<CameraClassRow> vRows = BuiltCameraClasses();
    if (vRows.empty())
        return {};
    const CameraClassRow* pA = &vRows[0];
    const CameraClassRow* pB = nullptr;
    const CameraClassRow* pC = nullptr;
    for (const CameraClassRow& row : vRows)
        if (!pB && Family(row) != Family(*pA))
            pB = &row;
    if (!pB)
        pB = &vRows[vRows.size() > 1 ? 1 : 0];
    for (const CameraClassRow& row : vRows)
        if (!pC && &row != pA && &row != pB)
            pC = &row;
    if (!pC)
        pC = pA;
    return {*pA, *pB, *pC, *pC};
}

TEST_F(MultiCameraTest, OthersKeepStreamingWhenOneIsUnplugged)
{
    const std::vector<CameraClassRow> vModels = ScenarioModels();
    ASSERT_EQ(vModels.size(), 4u) << "no camera class is built";
    // Ports on two buses, one behind a hub; a different region per camera, so
    // each frame's size tells its camera.
    const struct {
        std::vector<uint8_t> vPorts;
        int iBus, iWidth, iHeight;
    } aPlaces[] = {{{1}, 1, 64, 32}, {{2}, 1, 96, 32}, {{1, 2}, 2, 64, 48}, {{1, 3}, 2, 128, 40}};
    for (size_t i = 0; i < vModels.size(); i++) {
        auto p = std::make_unique<Streamer>();
        p->pSim = Plug(vModels[i].Profile(), aPlaces[i].vPorts, aPlaces[i].iBus);
        ASSERT_NE(p->pSim, nullptr);
        p->strClass = vModels[i].strClass;
        p->iWidth = aPlaces[i].iWidth;
        p->iHeight = aPlaces[i].iHeight;
        vStreamers.push_back(std::move(p));
    }
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 4);
    // From now on libusb lists the two cameras of one model the other way round
    // than the enumeration found them: each ID must still reach its own port.
    const std::vector<sim::Camera*> vListed = ListedOrder({vStreamers[2]->pSim, vStreamers[3]->pSim});
    ASSERT_EQ(vListed.size(), 2u);
    pBus->Present({vListed[1], vListed[0]});
    for (auto& p : vStreamers) {
        p->iId = CameraIdOf(p->pSim);
        ASSERT_GE(p->iId, 0);
        SCOPED_TRACE("camera ID " + std::to_string(p->iId));
        ASSERT_EQ(EKROpenCamera(p->iId), EKR_OK);
        ASSERT_EQ(EKRInitCamera(p->iId), EKR_OK);
        ASSERT_EQ(EKRSetControlValue(p->iId, EKR_EXPOSURE, 1000, EKR_FALSE), EKR_OK);
        ASSERT_EQ(EKRSetROIFormat(p->iId, p->iWidth, p->iHeight, 1, EKR_IMG_RAW8), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(p->iId), EKR_OK);
    }
    for (auto& p : vStreamers)
        p->Start();
    auto AllReach = [&](const std::vector<int>& viAtLeast) {
        return WaitFor(
            [&] {
                for (size_t i = 0; i < vStreamers.size(); i++)
                    if (vStreamers[i]->iFrames < viAtLeast[i])
                        return false;
                return true;
            },
            15000);
    };
    ASSERT_TRUE(AllReach({3, 3, 3, 3})) << "not every camera streams";

    // Unplug one of the two cameras of the same model in mid-stream.
    Streamer& gone = *vStreamers[3];
    const int iGoneId = gone.iId;
    gone.pSim->Unplug();
    const int iGoneFrames = gone.iFrames;
    std::vector<int> viNext;
    for (auto& p : vStreamers)
        viNext.push_back(p->iFrames + 5);
    viNext[3] = 0;
    EXPECT_TRUE(AllReach(viNext)) << "the others stopped streaming";
    EXPECT_TRUE(WaitFor([&] { return gone.iErrors + gone.iTimeouts > 0; }, 20000))
        << "the unplugged camera reports no error";
    // What the library held when the camera left may still be handed out, as
    // much as a lagging reader left there: the ring's two slots, a frame
    // already received into the other half of the transfer buffer, and one
    // the reader had got but not yet counted when the count above was read.
    // Nothing the camera did not send.
    EXPECT_LE(gone.iFrames, iGoneFrames + 4) << "frames from a camera that is gone";
    EXPECT_LE(gone.iFrames, static_cast<int>(gone.pSim->FramesSent())) << "frames the camera did not send";

    // The next enumeration closes the unplugged camera and frees its ID while
    // its thread still asks for frames; the others stay open and streaming.
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 3);
    EXPECT_EQ(CameraIdOf(gone.pSim), -1);
    _EKR_CAMERA_INFO info;
    EXPECT_EQ(EKRGetCameraPropertyByID(iGoneId, &info), EKR_ERROR_BAD_ID);
    EXPECT_TRUE(WaitFor([&] { return gone.iLastError == EKR_ERROR_BAD_ID; }, 20000));
    viNext.clear();
    for (auto& p : vStreamers)
        viNext.push_back(p->iFrames + 3);
    viNext[3] = 0;
    EXPECT_TRUE(AllReach(viNext)) << "the others stopped streaming after the enumeration";

    for (auto& p : vStreamers)
        p->Join();
    for (size_t i = 0; i < vStreamers.size(); i++) {
        Streamer& s = *vStreamers[i];
        SCOPED_TRACE("camera " + std::to_string(i) + ", ID " + std::to_string(s.iId));
        EXPECT_EQ(s.iBadFrames, 0);
        if (i == 3)
            continue;
        EXPECT_EQ(s.iErrors, 0) << "last error " << s.iLastError;
        EXPECT_EQ(CameraIdOf(s.pSim), s.iId) << "a camera that stayed lost its ID";
        EXPECT_EQ(EKRStopVideoCapture(s.iId), EKR_OK);
        EXPECT_EQ(EKRCloseCamera(s.iId), EKR_OK);
    }
    EXPECT_EQ(EKRStopVideoCapture(iGoneId), EKR_ERROR_BAD_ID);

    // Plugged back into its port it takes the lowest free ID, which is its old one, and streams again.
    gone.pSim->Plug();
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 4);
    EXPECT_EQ(CameraIdOf(gone.pSim), iGoneId);
    ASSERT_EQ(EKROpenCamera(iGoneId), EKR_OK);
    ASSERT_EQ(EKRInitCamera(iGoneId), EKR_OK);
    ASSERT_EQ(EKRSetROIFormat(iGoneId, gone.iWidth, gone.iHeight, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iGoneId), EKR_OK);
    std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(gone.iWidth, gone.iHeight, EKR_IMG_RAW8)));
    ASSERT_EQ(EKRGetVideoData(iGoneId, vImage.data(), static_cast<long>(vImage.size()), 20000), EKR_OK);
    EXPECT_TRUE(IsClassPatternFrame(gone.strClass, vImage.data(), vImage.size(), gone.iWidth));
    EXPECT_EQ(EKRStopVideoCapture(iGoneId), EKR_OK);
}

} // namespace
