// The row's cases of the image path on one class each: flips, gamma and mono
// bin (on the first colour and the first mono class), a dark frame and a
// hot-pixel map (on the first class), and automatic exposure and gain (on the
// first class that offers both) at frames under and over 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "ClassRow.h"
#include "DarkFile.h"
#include "SimHotPixels.h"

namespace {

bool IsColour(const RowFacts& f)
{
    return f.pRecord->bColor;
}

bool IsMono(const RowFacts& f)
{
    return !f.pRecord->bColor;
}

bool AnyClass(const RowFacts&)
{
    return true;
}

// The camera's controller keeps a flash (for the hot-pixel map); the USB 2.0
// controller has none.
bool HasFlash(const RowFacts& f)
{
    return f.pRecord->eController != RecordController::FX2;
}

bool HasAutoExposureAndGain(const RowFacts& f)
{
    return f.pRecord->bCtrlGain && f.pRecord->bCtrlExposure;
}

// Whether got is expected under one rising tone curve that is not the
// identity: equal inputs give equal outputs, a larger input never a smaller one.
::testing::AssertionResult IsToneCurveOf(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";
    std::map<int, int> curve;
    for (size_t i = 0; i < got.size(); i++) {
        auto [it, fresh] = curve.emplace(expected[i], got[i]);
        if (!fresh && it->second != got[i])
            return ::testing::AssertionFailure() << "input " << int(expected[i]) << " gives " << it->second
                                                 << " and " << int(got[i]);
    }
    int iPrevious = -1;
    bool bIdentity = true;
    for (const auto& [in, out] : curve) {
        if (out < iPrevious)
            return ::testing::AssertionFailure() << "the curve falls at input " << in;
        iPrevious = out;
        bIdentity = bIdentity && in == out;
    }
    if (bIdentity)
        return ::testing::AssertionFailure() << "the image is unchanged";
    return ::testing::AssertionSuccess();
}

// A single exposure of the current format whose image is not compared; the
// counters the simulator used meanwhile go to *pusFirst and *pusLast.
std::vector<uint8_t> RawExposure(const RowCamera& cam, const Shot& shot, uint16_t* pusFirst, uint16_t* pusLast)
{
    std::vector<uint8_t> vImage(RowCamera::Bytes(shot), 0);
    *pusFirst = static_cast<uint16_t>(cam.pSim->NextFrameCounter() - 2);
    EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
    EXPECT_EQ(TakeExposure(cam.id, vImage, &eState), EKR_OK) << "exposure state " << eState;
    *pusLast = cam.pSim->NextFrameCounter();
    return vImage;
}

} // namespace

// Flips, gamma and mono bin on the first colour and the first mono class.
EKR_ROW_CASE(90, FlipsGammaMonoBin)
{
    if (!IsFirstClassWhere(cam, IsColour) && !IsFirstClassWhere(cam, IsMono))
        return;
    int iX = 0, iY = 0;
    for (int iBin : {1, cam.Bins().back()}) {
        for (EKR_IMG_TYPE eType : {EKR_IMG_RAW8, EKR_IMG_RAW16}) {
            if (!cam.Offers(eType))
                continue;
            for (int iFlip : {1, 2, 3}) {
                Shot shot = cam.SmallRegion(iBin, eType, &iX, &iY);
                shot.iFlip = iFlip;
                SCOPED_TRACE("flip " + std::to_string(iFlip) + ", bin " + std::to_string(iBin) + ", format " +
                             std::to_string(eType));
                ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
                cam.SetControl(EKR_FLIP, iFlip);
                EXPECT_EQ(cam.Control(EKR_FLIP), iFlip);
                EXPECT_TRUE(cam.Expose(shot));
            }
        }
    }
    cam.SetControl(EKR_FLIP, 0);

    // Gamma (set by number: no class lists it) bends the tone curve; 50 is neutral.
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    for (long lGamma : {30L, 80L}) {
        SCOPED_TRACE("gamma " + std::to_string(lGamma));
        cam.SetControl(EKR_GAMMA, lGamma);
        EXPECT_EQ(cam.Control(EKR_GAMMA), lGamma);
        uint16_t usFirst = 0, usLast = 0;
        const std::vector<uint8_t> vImage = RawExposure(cam, shot, &usFirst, &usLast);
        bool bFound = false;
        for (uint16_t c = usFirst; !bFound && c != static_cast<uint16_t>(usLast + 1); c++)
            bFound = IsToneCurveOf(vImage, cam.ExpectedImage(c, shot));
        EXPECT_TRUE(bFound) << "no frame of the simulator maps onto the image under one tone curve: "
                            << IsToneCurveOf(vImage, cam.ExpectedImage(usLast, shot)).message();
    }
    cam.SetControl(EKR_GAMMA, 50);
    EXPECT_TRUE(cam.Expose(shot)) << "gamma 50 again";

    // Mono bin: a colour class bins the four colours of a cell into one grey pixel.
    if (cam.Record().bColor) {
        for (int iBin : cam.Bins()) {
            if (iBin == 1)
                continue;
            Shot binned = cam.SmallRegion(iBin, EKR_IMG_RAW8, &iX, &iY);
            binned.bMonoBin = true;
            SCOPED_TRACE("mono bin at bin " + std::to_string(iBin));
            ASSERT_NO_FATAL_FAILURE(cam.SetFormat(binned, iX, iY));
            cam.SetControl(EKR_MONO_BIN, 1);
            EXPECT_EQ(cam.Control(EKR_MONO_BIN), 1);
            EXPECT_TRUE(cam.Expose(binned));
        }
        cam.SetControl(EKR_MONO_BIN, 0);
    }
}

// A dark frame of the whole sensor, cut to the region and taken from each
// 8-bit image with its mean added back; the file loads alike when it is named
// through a symbolic link (darks kept on another disk and linked).
EKR_ROW_CASE(100, DarkFrame)
{
    if (!IsFirstClassWhere(cam, AnyClass))
        return;
    const int w = cam.info.iMaxWidth, h = cam.info.iMaxHeight;
    // Small values (no dark hot pixel: none lies 30 above the mean), a
    // different one at every place of a region.
    auto dark = [](int x, int y) { return static_cast<uint8_t>((3 * x + 5 * y) % 23); };
    std::vector<uint8_t> vDark(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            vDark[static_cast<size_t>(y) * w + x] = dark(x, y);
    const char* pszHome = std::getenv("HOME");
    ASSERT_NE(pszHome, nullptr);
    const std::string strFile = std::string(pszHome) + "/row-dark.bmp";
    const std::string strLink = std::string(pszHome) + "/row-dark-link.bmp";
    ASSERT_TRUE(WriteDarkFile8(strFile, w, h, vDark));
    unlink(strLink.c_str());
    ASSERT_EQ(symlink(strFile.c_str(), strLink.c_str()), 0);

    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    unsigned uSum = 0;
    for (int y = 0; y < shot.iHeight; y++)
        for (int x = 0; x < shot.iWidth; x++)
            uSum += dark(iX + x, iY + y);
    const int iMean = static_cast<int>(uSum / (shot.iWidth * shot.iHeight));

    for (std::string strPath : {strFile, strLink}) {
        SCOPED_TRACE(strPath);
        ASSERT_EQ(EKREnableDarkSubtract(cam.id, &strPath[0]), EKR_OK);
        uint16_t usFirst = 0, usLast = 0;
        const std::vector<uint8_t> vImage = RawExposure(cam, shot, &usFirst, &usLast);
        bool bFound = false;
        for (uint16_t c = usFirst; !bFound && c != static_cast<uint16_t>(usLast + 1); c++) {
            std::vector<uint8_t> vExpected = cam.ExpectedImage(c, shot);
            for (int y = 0; y < shot.iHeight; y++)
                for (int x = 0; x < shot.iWidth; x++) {
                    uint8_t& p = vExpected[static_cast<size_t>(y) * shot.iWidth + x];
                    p = static_cast<uint8_t>(std::min(255, std::max(0, p - dark(iX + x, iY + y)) + iMean));
                }
            bFound = vExpected == vImage;
        }
        EXPECT_TRUE(bFound) << "the image is no frame of the simulator less the region's dark plus its mean "
                            << iMean;
        ASSERT_EQ(EKRDisableDarkSubtract(cam.id), EKR_OK);
    }
    unlink(strLink.c_str());
    EXPECT_TRUE(cam.Expose(shot)) << "after the dark frame was turned off";
}

// A camera of the class that carries a hot-pixel map in its flash repairs
// those pixels from their neighbours of the same colour.
EKR_ROW_CASE(110, HotPixels)
{
    if (!IsFirstClassWhere(cam, HasFlash))
        return;
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    // Isolated hot pixels inside the region (region coordinates), in rising order.
    const std::vector<std::pair<int, int>> vHotInRegion = {{5, 5}, {12, 8}, {21, 13}, {30, 14}};
    std::vector<std::pair<int, int>> vHot;
    for (const auto& xy : vHotInRegion)
        vHot.push_back({iX + xy.first, iY + xy.second});

    sim::CameraProfile profile = cam.row.Profile();
    profile.aSerial[7] ^= 0x01; // another camera of the class
    profile.vFlash = sim::HotPixelFlash(cam.info.iMaxWidth, cam.info.iMaxHeight, vHot);
    RowCamera mapped = cam;
    sim::Camera* pMapped = mapped.pSim = cam.pBus->Plug(profile);
    ASSERT_NE(pMapped, nullptr);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 2);
    mapped.id = CameraIdOf(pMapped);
    ASSERT_GE(mapped.id, 0);
    ASSERT_EQ(EKROpenCamera(mapped.id), EKR_OK);
    ASSERT_EQ(EKRInitCamera(mapped.id), EKR_OK);
    ASSERT_NO_FATAL_FAILURE(mapped.SetFormat(shot, iX, iY));
    mapped.SetControl(EKR_EXPOSURE, 1000);

    const int e = cam.Record().bColor ? 2 : 1;
    auto isHot = [&](int x, int y) {
        return std::find(vHotInRegion.begin(), vHotInRegion.end(), std::make_pair(x, y)) != vHotInRegion.end();
    };
    uint16_t usFirst = 0, usLast = 0;
    const std::vector<uint8_t> vImage = RawExposure(mapped, shot, &usFirst, &usLast);
    bool bFound = false;
    for (uint16_t c = usFirst; !bFound && c != static_cast<uint16_t>(usLast + 1); c++) {
        std::vector<uint8_t> vExpected = cam.ExpectedImage(c, shot);
        auto at = [&](int x, int y) -> uint8_t& { return vExpected[static_cast<size_t>(y) * shot.iWidth + x]; };
        for (const auto& [x, y] : vHotInRegion) {
            int iSum = 0, n = 0;
            for (const auto& [dx, dy] : {std::make_pair(0, -e), std::make_pair(-e, 0), std::make_pair(e, 0),
                                         std::make_pair(0, e)}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= shot.iWidth || ny >= shot.iHeight || isHot(nx, ny))
                    continue;
                iSum += at(nx, ny);
                n++;
            }
            ASSERT_GT(n, 0);
            at(x, y) = static_cast<uint8_t>(iSum / n);
        }
        bFound = vExpected == vImage;
    }
    EXPECT_TRUE(bFound) << "the hot pixels of the map are not repaired from their neighbours";
    EXPECT_EQ(EKRCloseCamera(mapped.id), EKR_OK);
    pMapped->Unplug();
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
}

// Automatic gain at frames under 100 ms (the auto-control thread) and
// automatic exposure from over 100 ms (the capture thread) to under (handed
// over): the simulator's frames are brighter than the target, so both go down
// frame after frame while the images keep coming.
EKR_ROW_CASE(120, AutoExposureAndGain)
{
    if (!IsFirstClassWhere(cam, HasAutoExposureAndGain))
        return;
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    const long lStartGain = (cam.Record().iGainMin + cam.Record().iAutoGainMax) / 2 + 10;

    cam.SetControl(EKR_EXPOSURE, 2000);
    cam.SetControl(EKR_GAIN, lStartGain, true);
    ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
    long lGain = lStartGain;
    // The auto-control thread steps at its own pace, not per frame: a fast
    // camera delivers hundreds of frames before a few steps (the time limit
    // only ends a hang).
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int k = 0; (k < 200 || std::chrono::steady_clock::now() < tEnd) && lGain > lStartGain - 5; k++) {
        ASSERT_TRUE(cam.NextVideoImage(shot, nullptr, nullptr)) << "frame " << k;
        lGain = cam.Control(EKR_GAIN);
    }
    EXPECT_LE(lGain, lStartGain - 5) << "automatic gain did not come down";
    EKR_BOOL bAuto = EKR_FALSE;
    cam.Control(EKR_GAIN, &bAuto);
    EXPECT_EQ(bAuto, EKR_TRUE);
    ASSERT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);

    cam.SetControl(EKR_GAIN, cam.Record().iGainMin);
    cam.SetControl(EKR_AUTO_EXP_MAX_EXP_MS, 1000);
    constexpr long kStartUs = 150000;
    cam.SetControl(EKR_EXPOSURE, kStartUs, true);
    ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
    long lExposure = kStartUs;
    int k = 0;
    for (; k < 60 && lExposure >= 100000; k++) {
        ASSERT_TRUE(cam.NextVideoImage(shot, nullptr, nullptr)) << "frame " << k;
        lExposure = cam.Control(EKR_EXPOSURE);
    }
    EXPECT_LT(lExposure, 100000) << "automatic exposure did not come below 100 ms in " << k << " frames";
    for (int n = 0; n < 3; n++)
        EXPECT_TRUE(cam.NextVideoImage(shot, nullptr, nullptr)) << "frame " << n << " after the hand-over";
    EXPECT_LE(cam.Control(EKR_EXPOSURE), lExposure) << "automatic exposure went up again";
    ASSERT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);
    cam.SetControl(EKR_AUTO_EXP_MAX_EXP_MS, 100);
}
