// Two cameras of one model: each camera ID drives the camera on the port the
// enumeration bound it to, whatever order libusb lists the two in when the
// camera is opened, and an ID whose camera has left opens nothing else.
#include <optional>
#include <string>
#include <vector>

#include "ClassRow.h"
#include "E2E.h"

namespace {

struct Place {
    std::vector<uint8_t> vPorts;
    int iBus;
};

// Where the two cameras sit; each is plugged first once.
const struct Placement {
    const char* pszName;
    Place aPlaces[2];
} kPlacements[] = {
    {"two ports of one bus", {{{1}, 1}, {{2}, 1}}},
    {"two buses", {{{1}, 1}, {{1}, 2}}},
    {"behind a hub", {{{3, 1}, 1}, {{3, 4}, 1}}},
};

// A region per camera: each camera's FPGA width register tells whose
// settings reached it.
const int kWidths[2] = {64, 96};
const int kHeight = 32;

class SameModelTest : public E2ETest {
protected:
    // A fresh bus with the two cameras plugged, iFirst first, and enumerated;
    // contexts that start afterwards list them the other way round than the
    // enumeration did.
    void PlugBoth(const Placement& place, int iFirst)
    {
        FreshBus();
        // The first class with an FPGA that holds the region, a plain
        // controller (a profile with parts of its own is plugged once) and a
        // version request at open.
        const std::vector<CameraClassRow> vRows = BuiltCameraClasses();
        const CameraClassRow* pRow = nullptr;
        for (const CameraClassRow& row : vRows) {
            RowFacts facts;
            if (FactsOf(row.strClass, &facts) && facts.bFpgaFrameSize && row.Profile().vExtensions.empty()) {
                pRow = &row;
                break;
            }
        }
        ASSERT_NE(pRow, nullptr);
        strClass = pRow->strClass;
        for (int k : {iFirst, 1 - iFirst}) {
            apCam[k] = Plug(pRow->Profile(), place.aPlaces[k].vPorts, place.aPlaces[k].iBus);
            ASSERT_NE(apCam[k], nullptr);
        }
        ASSERT_EQ(EKRGetNumOfConnectedCameras(), 2);
        std::vector<sim::Camera*> vListed = ListedOrder({apCam[0], apCam[1]});
        ASSERT_EQ(vListed.size(), 2u);
        pBus->Present({vListed[1], vListed[0]});
        for (int k = 0; k < 2; k++) {
            aiId[k] = CameraIdOf(apCam[k]);
            ASSERT_GE(aiId[k], 0);
        }
        ASSERT_NE(aiId[0], aiId[1]);
    }

    void StartVideo(int k)
    {
        ASSERT_EQ(EKRInitCamera(aiId[k]), EKR_OK);
        ASSERT_EQ(EKRSetControlValue(aiId[k], EKR_EXPOSURE, 1000, EKR_FALSE), EKR_OK);
        ASSERT_EQ(EKRSetROIFormat(aiId[k], kWidths[k], kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(aiId[k]), EKR_OK);
    }

    // Camera k's ID delivers n whole frames of its own region (each wait only
    // ends a hang).
    ::testing::AssertionResult Streams(int k, int n = 3)
    {
        std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(kWidths[k], kHeight, EKR_IMG_RAW8)));
        for (int i = 0; i < n; i++) {
            int iCode = EKRGetVideoData(aiId[k], vImage.data(), static_cast<long>(vImage.size()), 20000);
            if (iCode != EKR_OK)
                return ::testing::AssertionFailure() << "frame " << i << ": code " << iCode;
            ::testing::AssertionResult ok =
                IsClassPatternFrame(strClass, vImage.data(), vImage.size(), kWidths[k]);
            if (!ok)
                return ok;
        }
        return ::testing::AssertionSuccess();
    }

    std::string strClass; // the model of both cameras
    sim::Camera* apCam[2] = {nullptr, nullptr};
    int aiId[2] = {-1, -1};
};

TEST_F(SameModelTest, EachIdDrivesTheCameraOnItsOwnPortAndOutlivesTheOther)
{
    for (const Placement& place : kPlacements) {
        for (int iFirst : {0, 1}) {
            SCOPED_TRACE(std::string(place.pszName) + ", camera " + std::to_string(iFirst) + " plugged first");
            PlugBoth(place, iFirst);
            if (HasFatalFailure())
                return;

            // Each open reaches its own camera only.
            for (int k : {0, 1}) {
                apCam[0]->ClearLog();
                apCam[1]->ClearLog();
                ASSERT_EQ(EKROpenCamera(aiId[k]), EKR_OK);
                EXPECT_FALSE(apCam[k]->Requests(sim::kReqGetFwVersion).empty()) << "camera " << k;
                EXPECT_TRUE(apCam[1 - k]->Requests().empty()) << "camera " << k << "'s open reached the other";
            }
            // So does every setting and the video of the first; then both stream.
            apCam[0]->ClearLog();
            apCam[1]->ClearLog();
            StartVideo(0);
            EXPECT_TRUE(Streams(0));
            EXPECT_TRUE(apCam[1]->Requests().empty()) << "camera 0's set-up and video reached camera 1";
            StartVideo(1);
            EXPECT_TRUE(Streams(1));
            EXPECT_TRUE(Streams(0));
            for (int k : {0, 1})
                EXPECT_EQ(apCam[k]->FpgaValue(sim::kFpgaWidth, 2), static_cast<uint32_t>(kWidths[k]))
                    << "camera " << k << " has the other's region";

            // Either camera leaves: the other keeps streaming, the next
            // enumeration closes only the one that left.
            const int iGone = iFirst, iStays = 1 - iFirst;
            apCam[iGone]->Unplug();
            EXPECT_TRUE(Streams(iStays, 5));
            std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(kWidths[iGone], kHeight, EKR_IMG_RAW8)));
            EXPECT_TRUE(WaitFor(
                [&] {
                    return EKRGetVideoData(aiId[iGone], vImage.data(), static_cast<long>(vImage.size()), 100) !=
                           EKR_OK;
                },
                5000))
                << "the camera that left still delivers frames";
            EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
            _EKR_CAMERA_INFO info;
            EXPECT_EQ(EKRGetCameraPropertyByID(aiId[iGone], &info), EKR_ERROR_BAD_ID);
            EXPECT_EQ(EKRGetCameraPropertyByID(aiId[iStays], &info), EKR_OK) << "the camera that stayed was closed";
            EXPECT_EQ(CameraIdOf(apCam[iStays]), aiId[iStays]);
            EXPECT_TRUE(Streams(iStays));
            EXPECT_EQ(EKRStopVideoCapture(aiId[iStays]), EKR_OK);
            EXPECT_EQ(EKRCloseCamera(aiId[iStays]), EKR_OK);
        }
    }
}

TEST_F(SameModelTest, IdOfACameraThatLeftFailsToOpenAndReachesNoOther)
{
    const Placement& place = kPlacements[0];
    for (int iGone : {0, 1}) {
        SCOPED_TRACE("camera " + std::to_string(iGone) + " leaves");
        PlugBoth(place, 0);
        if (HasFatalFailure())
            return;
        const int iStays = 1 - iGone;
        apCam[iGone]->Unplug(); // no enumeration since: the ID is still bound
        apCam[iStays]->ClearLog();
        EXPECT_EQ(EKROpenCamera(aiId[iGone]), EKR_ERROR_OPEN_FAILED);
        EXPECT_EQ(EKRInitCamera(aiId[iGone]), EKR_ERROR_NOT_OPEN);
        EXPECT_TRUE(apCam[iStays]->Requests().empty()) << "the open of the ID that left reached the other camera";

        ASSERT_EQ(EKROpenCamera(aiId[iStays]), EKR_OK);
        EXPECT_FALSE(apCam[iStays]->Requests(sim::kReqGetFwVersion).empty());

        // Back on its port (a new device number), it opens under its ID again.
        apCam[iGone]->Plug();
        apCam[iStays]->ClearLog();
        ASSERT_EQ(EKROpenCamera(aiId[iGone]), EKR_OK);
        EXPECT_FALSE(apCam[iGone]->Requests(sim::kReqGetFwVersion).empty());
        EXPECT_TRUE(apCam[iStays]->Requests().empty());
    }
}

} // namespace
