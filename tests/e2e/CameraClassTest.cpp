// One row per camera class the library is built with: the whole life of a
// camera as an application sees it, on a simulated camera of that class.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

// The small region every class is driven at (output pixels, bin 1), and its start.
constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kStartX = 48; // a whole number of every family's start-column step (6, 12, 16)
constexpr int kStartY = 16; // a whole number of every family's start-row step (2, 4, 8, 16)
constexpr long kExposureUs = 1000;
constexpr int kVideoFrames = 4;

bool Offers(const _EKR_CAMERA_INFO& info, EKR_IMG_TYPE eType)
{
    for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        if (info.aiImageTypes[i] == eType)
            return true;
    return false;
}

bool SameInfo(const _EKR_CAMERA_INFO& a, const _EKR_CAMERA_INFO& b)
{
    return std::strcmp(a.szName, b.szName) == 0 && a.iCameraID == b.iCameraID && a.iMaxWidth == b.iMaxWidth &&
           a.iMaxHeight == b.iMaxHeight && a.bColor == b.bColor && a.iBayerPattern == b.iBayerPattern &&
           std::memcmp(a.aiBins, b.aiBins, sizeof a.aiBins) == 0 &&
           std::memcmp(a.aiImageTypes, b.aiImageTypes, sizeof a.aiImageTypes) == 0 && a.dPixelUm == b.dPixelUm &&
           a.bCooler == b.bCooler && a.bGuidePort == b.bGuidePort && a.bHostUSB3 == b.bHostUSB3 &&
           a.bDeviceUSB3 == b.bDeviceUSB3 && a.iADCBits == b.iADCBits;
}

class CameraClassTest : public E2ETest, public ::testing::WithParamInterface<CameraClassRow> {
protected:
    // Whether a raw image of the small region is a frame of the pattern as
    // the class delivers it.
    ::testing::AssertionResult IsClassFrame(const std::vector<uint8_t>& vImage, EKR_IMG_TYPE eType,
                                            int* piCounter = nullptr) const
    {
        return IsClassPatternFrame(GetParam().strClass, vImage.data(), vImage.size(), kWidth,
                                   eType == EKR_IMG_RAW16 ? 2 : 1, piCounter);
    }

    // Streams iFrames video frames at the current region and checks each
    // against the pattern; no frame comes twice in a row.
    void StreamAndCheck(int id, EKR_IMG_TYPE eType, int iFrames)
    {
        SCOPED_TRACE(std::string("video in format ") + std::to_string(eType));
        ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, eType), EKR_OK);
        std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(kWidth, kHeight, eType)), 0);
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        int iPrevious = -1;
        for (int k = 0; k < iFrames; k++) {
            std::fill(vImage.begin(), vImage.end(), 0);
            ASSERT_EQ(EKRGetVideoData(id, vImage.data(), static_cast<long>(vImage.size()), 20000), EKR_OK)
                << "frame " << k;
            int iCounter = -1;
            EXPECT_TRUE(IsClassFrame(vImage, eType, &iCounter)) << "frame " << k;
            // Small frames come by the thousand a second and a full ring drops
            // new ones: a reader held up on a busy machine may next get a
            // frame hundreds on, so the 8-bit counter tells only that the
            // frame is not the previous one again (the end-to-end row follows
            // the simulator's full counter).
            if (iPrevious >= 0) {
                EXPECT_NE(iCounter, iPrevious) << "the same frame twice";
            }
            iPrevious = iCounter;
        }
        int iDropped = -1;
        EXPECT_EQ(EKRGetDroppedFrames(id, &iDropped), EKR_OK);
        EXPECT_GE(iDropped, 0);
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
};

TEST_P(CameraClassTest, EnumerateOpenInitConfigureStreamExposeClose)
{
    const CameraClassRow& row = GetParam();
    sim::Camera* pSim = Plug(row.Profile());
    ASSERT_NE(pSim, nullptr);

    // Enumerate: one supported camera, bound to an ID.
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    const int id = CameraIdOf(pSim);
    ASSERT_GE(id, 0);
    EXPECT_EQ(EKRCameraCheck(EKR_VENDOR_ID, pSim->Profile().usProductId), 1);

    // Properties by scan index: read without leaving the camera open.
    _EKR_CAMERA_INFO info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(EKRGetCameraProperty(&info, 0), EKR_OK);
    EXPECT_EQ(info.iCameraID, id);
    EXPECT_GT(std::strlen(info.szName), 0u);
    EXPECT_GE(info.iMaxWidth, kStartX + kWidth);
    EXPECT_GE(info.iMaxHeight, kStartY + kHeight);
    EXPECT_EQ(info.aiBins[0], 1);
    EXPECT_TRUE(Offers(info, EKR_IMG_RAW8));
    EXPECT_GT(info.dPixelUm, 0.0);
    EXPECT_GE(info.iADCBits, 8);
    int iControls = 0;
    EXPECT_EQ(EKRGetNumOfControls(id, &iControls), EKR_ERROR_NOT_OPEN);

    // Open and initialise: the full frame in RAW8 at bin 1.
    ASSERT_EQ(EKROpenCamera(id), EKR_OK);
    ASSERT_EQ(EKRInitCamera(id), EKR_OK);
    _EKR_CAMERA_INFO byId;
    std::memset(&byId, 0, sizeof byId);
    ASSERT_EQ(EKRGetCameraPropertyByID(id, &byId), EKR_OK);
    EXPECT_TRUE(SameInfo(info, byId)) << "properties by scan index and by ID differ";
    int iWidth = 0, iHeight = 0, iBin = 0;
    EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    ASSERT_EQ(EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
    EXPECT_EQ(iWidth, info.iMaxWidth);
    EXPECT_EQ(iHeight, info.iMaxHeight);
    EXPECT_EQ(iBin, 1);
    EXPECT_EQ(eType, EKR_IMG_RAW8);
    _EKR_ID sn;
    ASSERT_EQ(EKRGetSerialNumber(id, &sn), EKR_OK);
    EXPECT_EQ(0, std::memcmp(sn.abID, pSim->Profile().aSerial.data(), 8));

    // Controls: every listed one has sane capabilities and a readable value.
    ASSERT_EQ(EKRGetNumOfControls(id, &iControls), EKR_OK);
    ASSERT_GT(iControls, 0);
    std::set<int> controls;
    for (int i = 0; i < iControls; i++) {
        _EKR_CONTROL_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        ASSERT_EQ(EKRGetControlCaps(id, i, &caps), EKR_OK) << "control index " << i;
        SCOPED_TRACE(caps.szName);
        EXPECT_GT(std::strlen(caps.szName), 0u);
        EXPECT_TRUE(controls.insert(caps.eControl).second) << "listed twice";
        EXPECT_LE(caps.lMin, caps.lMax);
        long lValue = 0;
        EKR_BOOL bAuto = EKR_FALSE;
        EXPECT_EQ(EKRGetControlValue(id, caps.eControl, &lValue, &bAuto), EKR_OK);
    }
    _EKR_CONTROL_CAPS caps;
    EXPECT_EQ(EKRGetControlCaps(id, iControls, &caps), EKR_ERROR_BAD_CONTROL);
    ASSERT_TRUE(controls.count(EKR_EXPOSURE));
    ASSERT_EQ(EKRSetControlValue(id, EKR_EXPOSURE, kExposureUs, EKR_FALSE), EKR_OK);
    long lExposure = 0;
    EKR_BOOL bAuto = EKR_TRUE;
    ASSERT_EQ(EKRGetControlValue(id, EKR_EXPOSURE, &lExposure, &bAuto), EKR_OK);
    EXPECT_EQ(lExposure, kExposureUs);
    EXPECT_EQ(bAuto, EKR_FALSE);

    // A small region away from the corner.
    ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
    ASSERT_EQ(EKRSetStartPos(id, kStartX, kStartY), EKR_OK);
    int iX = -1, iY = -1;
    ASSERT_EQ(EKRGetStartPos(id, &iX, &iY), EKR_OK);
    EXPECT_EQ(iX, kStartX);
    EXPECT_EQ(iY, kStartY);
    ASSERT_EQ(EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
    EXPECT_EQ(iWidth, kWidth);
    EXPECT_EQ(iHeight, kHeight);

    // Video in every raw format the class offers, checked pixel by pixel.
    for (EKR_IMG_TYPE eRaw : {EKR_IMG_RAW8, EKR_IMG_RAW16}) {
        if (Offers(info, eRaw))
            StreamAndCheck(id, eRaw, kVideoFrames);
        if (HasFatalFailure())
            return;
    }
    EXPECT_FALSE(pSim->StreamOpen()) << "frames still flow after the video stopped";
    std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes(kWidth, kHeight, EKR_IMG_RAW8)), 0);
    ASSERT_EQ(EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_EQ(EKRGetVideoData(id, vImage.data(), static_cast<long>(vImage.size()), 50), EKR_ERROR_NO_IMAGE);

    // A single exposure, read once.
    EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
    ASSERT_EQ(TakeExposure(id, vImage, &eState), EKR_OK) << "exposure state " << eState;
    EXPECT_TRUE(IsClassFrame(vImage, EKR_IMG_RAW8));
    ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
    EXPECT_EQ(eState, EKR_EXP_IDLE);
    EXPECT_EQ(EKRGetDataAfterExp(id, vImage.data(), static_cast<long>(vImage.size())), EKR_ERROR_NO_IMAGE);

    // Close: the ID stays bound, the camera is gone.
    ASSERT_EQ(EKRCloseCamera(id), EKR_OK);
    EXPECT_EQ(EKRGetNumOfControls(id, &iControls), EKR_ERROR_NOT_OPEN);
    EXPECT_FALSE(pSim->StreamStarted());
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
    EXPECT_EQ(CameraIdOf(pSim), id);
}

INSTANTIATE_TEST_SUITE_P(BuiltClasses, CameraClassTest, ::testing::ValuesIn(RowsToDrive(BuiltCameraClasses())),
                         [](const ::testing::TestParamInfo<CameraClassRow>& info) { return info.param.Label(); });

} // namespace
