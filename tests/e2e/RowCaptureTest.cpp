// The row's cases of properties, controls and capture: what the class reports,
// every format and bin it offers (the full frame at bin 1 in every format and
// binned once, a small region in every combination), video,
// single exposures on both exposure paths and a region change during video.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ClassRow.h"

namespace {

std::string TypeName(EKR_IMG_TYPE eType)
{
    switch (eType) {
    case EKR_IMG_RAW8:
        return "RAW8";
    case EKR_IMG_RGB24:
        return "RGB24";
    case EKR_IMG_RAW16:
        return "RAW16";
    case EKR_IMG_Y8:
        return "Y8";
    default:
        return std::to_string(eType);
    }
}

std::string ShotName(const Shot& s)
{
    return std::to_string(s.iWidth) + " x " + std::to_string(s.iHeight) + " bin " + std::to_string(s.iBin) + " " +
           TypeName(s.eType);
}

unsigned Sensor16(const sim::Camera* pSim, int iReg)
{
    return pSim->SensorReg(static_cast<uint16_t>(iReg)) |
           (pSim->SensorReg(static_cast<uint16_t>(iReg + 1)) << 8);
}

// The frame size the camera was told: the FPGA's width and height, or
// without FPGA the bytes of the frames the simulated sensor's window sends.
void ExpectFrameSize(const RowCamera& cam, const Shot& shot, int iBin)
{
    const uint32_t uWidth = static_cast<uint32_t>(shot.iWidth * cam.FrameBin(iBin));
    const uint32_t uHeight = static_cast<uint32_t>(shot.iHeight * cam.FrameBin(iBin));
    if (!cam.facts.bFpgaFrameSize) {
        const size_t szSample = shot.eType == EKR_IMG_RAW16 ? 2 : 1;
        EXPECT_EQ(cam.pSim->FrameBytes(), uWidth * uHeight * szSample) << "the sensor's window";
        return;
    }
    EXPECT_EQ(cam.pSim->FpgaValue(sim::kFpgaWidth, 2), uWidth);
    EXPECT_EQ(cam.pSim->FpgaValue(sim::kFpgaHeight, 2), uHeight);
}

bool FpgaWaitMode(const sim::Camera* pSim)
{
    return (pSim->Fpga(sim::kFpgaCtrl) & 0x40) != 0;
}

} // namespace

// Properties as the record says.
EKR_ROW_CASE(10, Properties)
{
    const CameraRecord& r = cam.Record();
    const _EKR_CAMERA_INFO& info = cam.info;
    EXPECT_STREQ(info.szName, r.pszName);
    EXPECT_EQ(info.iMaxWidth, r.iMaxWidth);
    EXPECT_EQ(info.iMaxHeight, r.iMaxHeight);
    EXPECT_EQ(info.bColor, r.bColor ? EKR_TRUE : EKR_FALSE);
    if (r.bColor) {
        EXPECT_EQ(info.iBayerPattern, r.iBayerPattern);
    }
    EXPECT_DOUBLE_EQ(info.dPixelUm, r.dPixelSize);
    EXPECT_EQ(info.bCooler, r.bCooled ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, r.bST4Port ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bDeviceUSB3, r.bUSB3Camera ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.iADCBits, r.iBitDepth);
    // Published where the record has a value.
    EXPECT_EQ(info.fElectronsPerADU > 0.0f, r.fElecPerADU > 0.0f);

    std::vector<int> vRecordBins;
    for (int i = 0; i < 16 && r.acBins[i] != 0; i++)
        vRecordBins.push_back(r.acBins[i]);
    const std::vector<int> vBins = cam.Bins();
    EXPECT_EQ(vBins, vRecordBins) << "bins";
    ASSERT_FALSE(vBins.empty());
    EXPECT_EQ(vBins[0], 1);
    EXPECT_TRUE(std::is_sorted(vBins.begin(), vBins.end()) &&
                std::adjacent_find(vBins.begin(), vBins.end()) == vBins.end())
        << "the bins are not listed in rising order";

    std::set<EKR_IMG_TYPE> expected;
    if (r.bSupportRAW8)
        expected.insert(EKR_IMG_RAW8);
    if (r.bColor) {
        expected.insert(EKR_IMG_RGB24);
        expected.insert(EKR_IMG_Y8);
    }
    if (r.bSupportRAW16)
        expected.insert(EKR_IMG_RAW16);
    const std::vector<EKR_IMG_TYPE> vTypes = cam.Types();
    EXPECT_EQ(std::set<EKR_IMG_TYPE>(vTypes.begin(), vTypes.end()), expected) << "image formats";
    EXPECT_EQ(vTypes.size(), expected.size()) << "a format listed twice";

    // The same by scan index, without the camera being asked again.
    _EKR_CAMERA_INFO byIndex;
    std::memset(&byIndex, 0, sizeof byIndex);
    ASSERT_EQ(EKRGetCameraProperty(&byIndex, 0), EKR_OK);
    EXPECT_STREQ(byIndex.szName, info.szName);
    EXPECT_EQ(0, std::memcmp(byIndex.aiBins, info.aiBins, sizeof info.aiBins));
    EXPECT_EQ(0, std::memcmp(byIndex.aiImageTypes, info.aiImageTypes, sizeof info.aiImageTypes));
}

// Control caps as the record says; every listed control reads; the offset
// is taken, or kept with the general failure where the sensor has no
// register for it.
EKR_ROW_CASE(20, Controls)
{
    const CameraRecord& r = cam.Record();
    // A default not checked (any value a control may have, gains below 0 dB included).
    constexpr long kUnchecked = LONG_MIN;
    struct Range {
        EKR_CONTROL_TYPE eControl;
        bool bListed;
        long lMin, lMax, lDefault; // kUnchecked: not checked
        bool bAuto;
    };
    const std::vector<Range> vRanges = {
        {EKR_GAIN, r.bCtrlGain, r.iGainMin, r.iGainMax, r.iGainDefault, true},
        {EKR_EXPOSURE, r.bCtrlExposure, r.iExpMin, r.iExpMax, r.iExpDefault, true},
        {EKR_OFFSET, r.bCtrlOffset, r.iOffsetMin, r.iOffsetMax, r.iOffsetDefault, false},
        {EKR_BANDWIDTH, r.bCtrlBandwidth, r.iBandwidthMin, r.iBandwidthMax, kUnchecked, r.bCtrlBandwidthAuto},
        {EKR_WB_R, r.bColor, r.iWBMin, r.iWBMax, r.iWBRDefault, true},
        {EKR_WB_B, r.bColor, r.iWBMin, r.iWBMax, r.iWBBDefault, true},
        {EKR_AUTO_EXP_MAX_GAIN, true, r.iGainMin, r.iGainMax, kUnchecked, false},
        {EKR_FLIP, true, 0, 3, 0, false},
        {EKR_TEMPERATURE, r.bCtrlTemperature, -500, 1000, kUnchecked, false},
        {EKR_HARDWARE_BIN, r.bCtrlHardwareBin, 0, 1, 0, false},
        {EKR_HIGH_SPEED_MODE, r.bCtrlHighSpeed, 0, 1, 0, false},
        {EKR_MONO_BIN, r.bColor, 0, 1, 0, false},
        {EKR_COOL_POWER_PERC, r.bCooled, 0, 100, kUnchecked, false},
        {EKR_TARGET_TEMP, r.bCooled, -40, 30, kUnchecked, false},
        {EKR_COOLER_ON, r.bCooled, 0, 1, 0, false},
    };
    for (const Range& range : vRanges) {
        SCOPED_TRACE("control " + std::to_string(range.eControl));
        _EKR_CONTROL_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        const bool bListed = cam.Lists(range.eControl, &caps);
        EXPECT_EQ(bListed, range.bListed) << (range.bListed ? "not listed" : "listed");
        if (!bListed || !range.bListed)
            continue;
        EXPECT_EQ(caps.lMin, range.lMin) << caps.szName;
        EXPECT_EQ(caps.lMax, range.lMax) << caps.szName;
        if (range.lDefault != kUnchecked) {
            EXPECT_EQ(caps.lDefault, range.lDefault) << caps.szName;
        }
        EXPECT_EQ(caps.bAutoCapable, range.bAuto ? EKR_TRUE : EKR_FALSE) << caps.szName;
    }

    int iCount = 0;
    ASSERT_EQ(EKRGetNumOfControls(cam.id, &iCount), EKR_OK);
    std::set<int> seen;
    for (int i = 0; i < iCount; i++) {
        _EKR_CONTROL_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        ASSERT_EQ(EKRGetControlCaps(cam.id, i, &caps), EKR_OK);
        EXPECT_TRUE(seen.insert(caps.eControl).second) << caps.szName << " listed twice";
        EXPECT_LE(caps.lMin, caps.lMax) << caps.szName;
        long lValue = 0;
        EKR_BOOL bAuto = EKR_FALSE;
        EXPECT_EQ(EKRGetControlValue(cam.id, caps.eControl, &lValue, &bAuto), EKR_OK) << caps.szName;
    }

    // The offset set to the value it has: the camera takes it, or, where its
    // sensor has no register for it, answers the general failure.
    if (cam.Lists(EKR_OFFSET)) {
        const long lOffset = cam.Control(EKR_OFFSET);
        EXPECT_EQ(EKRSetControlValue(cam.id, EKR_OFFSET, lOffset, EKR_FALSE),
                  cam.facts.bNoOffsetRegister ? EKR_ERROR_FAILED : EKR_OK)
            << "setting the offset";
        EXPECT_EQ(cam.Control(EKR_OFFSET), lOffset);
    }

    int iLow = -2, iUnity = -2, iHigh = -2, iOffsetHigh = -2;
    ASSERT_EQ(EKRGetLMHGainOffset(cam.id, &iLow, &iUnity, &iHigh, &iOffsetHigh), EKR_OK);
    if (r.iLowGain >= 0) {
        EXPECT_EQ(iLow, r.iLowGain) << "lowest-noise gain";
    }
    if (r.iUnityGain >= 0) {
        EXPECT_EQ(iUnity, r.iUnityGain) << "unity gain";
    }
    if (r.iHighGain >= 0) {
        EXPECT_EQ(iHigh, r.iHighGain) << "high gain";
    }
}

// Every format and bin the class offers, at full frame and at a small region
// away from the corner. Every one is set and reaches the FPGA; the small
// region is taken in each, one single exposure checked pixel by pixel. A full
// frame streams the whole sensor whatever the bin and format: it is taken at
// bin 1 in every format (each format's largest image) and at the largest bin
// in the first format (binned up to the sensor's far edges), which reach
// every size the buffers must hold; the other combinations differ from these
// only in what the small region covers. (The sanitizer build's run sets but
// does not stream the full frames of the very large sensors:
// FullFrameStreamMaxPixels.)
EKR_ROW_CASE(30, Formats)
{
    cam.SetControl(EKR_EXPOSURE, std::max<long>(cam.Record().iExpMin, 100));
    const std::vector<int> vBins = cam.Bins();
    const std::vector<EKR_IMG_TYPE> vTypes = cam.Types();
    const bool bStreamFull =
        static_cast<long long>(cam.info.iMaxWidth) * cam.info.iMaxHeight <= FullFrameStreamMaxPixels();
    for (int iBin : vBins) {
        for (EKR_IMG_TYPE eType : vTypes) {
            const Shot full = cam.FullFrame(iBin, eType);
            {
                SCOPED_TRACE("full frame " + ShotName(full));
                ASSERT_NO_FATAL_FAILURE(cam.SetFormat(full));
                ExpectFrameSize(cam, full, iBin);
                if (bStreamFull && (iBin == 1 || (iBin == vBins.back() && eType == vTypes.front()))) {
                    EXPECT_TRUE(cam.Expose(full));
                }
            }
            int iX = 0, iY = 0;
            const Shot small = cam.SmallRegion(iBin, eType, &iX, &iY);
            SCOPED_TRACE("region " + ShotName(small) + " at " + std::to_string(iX) + ", " + std::to_string(iY));
            ASSERT_NO_FATAL_FAILURE(cam.SetFormat(small, iX, iY));
            int iGotX = -1, iGotY = -1, iW = 0, iH = 0, iB = 0;
            EKR_IMG_TYPE eGot = EKR_IMG_LIST_END;
            ASSERT_EQ(EKRGetStartPos(cam.id, &iGotX, &iGotY), EKR_OK);
            EXPECT_EQ(iGotX, iX);
            EXPECT_EQ(iGotY, iY);
            ASSERT_EQ(EKRGetROIFormat(cam.id, &iW, &iH, &iB, &eGot), EKR_OK);
            EXPECT_EQ(iW, small.iWidth);
            EXPECT_EQ(iH, small.iHeight);
            EXPECT_EQ(iB, iBin);
            EXPECT_EQ(eGot, eType);
            // The sensor window starts where the region does (sensor pixels).
            if (cam.facts.iStartXReg >= 0) {
                EXPECT_EQ(Sensor16(cam.pSim, cam.facts.iStartXReg), static_cast<unsigned>(iX * iBin))
                    << "sensor window start column";
                EXPECT_EQ(Sensor16(cam.pSim, cam.facts.iStartYReg), static_cast<unsigned>(iY * iBin))
                    << "sensor window start row";
            }
            ExpectFrameSize(cam, small, iBin);
            EXPECT_TRUE(cam.Expose(small));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// One video of several frames: each is one of the simulator's frames, none
// is delivered twice, and the dropped count reads.
EKR_ROW_CASE(40, Video)
{
    constexpr int kFrames = 6;
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    const uint16_t usFirst = cam.pSim->NextFrameCounter();
    ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
    std::vector<int> vCounters;
    for (int k = 0; k < kFrames; k++) {
        int iCounter = -1;
        ASSERT_TRUE(cam.NextVideoImage(shot, nullptr, &iCounter)) << "frame " << k;
        vCounters.push_back(iCounter);
    }
    EXPECT_EQ(vCounters[0], (usFirst + (cam.facts.bFirstFrameDropped ? 1 : 0)) & 0xFF)
        << "the first image is not the first frame the camera sent"
        << (cam.facts.bFirstFrameDropped ? " after the dropped one" : "");
    // Each image is looked for among the frames after the previous one's; a
    // reader held up on a busy machine may next get one hundreds of frames on,
    // so only a repeat is a fault.
    for (int k = 1; k < kFrames; k++)
        EXPECT_NE(vCounters[k], vCounters[k - 1]) << "frame " << k << ": counter " << vCounters[k] << " delivered twice";
    int iDropped = -1;
    EXPECT_EQ(EKRGetDroppedFrames(cam.id, &iDropped), EKR_OK);
    EXPECT_GE(iDropped, 0);
    EXPECT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);
    EXPECT_FALSE(cam.pSim->StreamOpen()) << "frames still flow after the video stopped";
}

// Video at an exposure well above the small region's frame time (60 ms, or
// the longest exposure below 60 ms that the class takes without its
// long-exposure path): the camera starts no frame sooner than one exposure
// after the one before. The times are the simulator's, of the frames it
// started; a lower bound only, less a small allowance for an exposure that
// the class holds in whole lines.
EKR_ROW_CASE(45, VideoFramesAnExposureApart)
{
    constexpr int kFrames = 3;
    long lExposure = std::min<long>(60000, cam.Record().iExpMax);
    if (cam.facts.lLongExposureUs > 0)
        lExposure = std::min(lExposure, cam.facts.lLongExposureUs - 1);
    constexpr long kAllowanceUs = 1000;
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    cam.SetControl(EKR_EXPOSURE, lExposure);
    const uint16_t usFirst = cam.pSim->NextFrameCounter();
    ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
    for (int k = 0; k < kFrames; k++)
        ASSERT_TRUE(cam.NextVideoImage(shot, nullptr, nullptr)) << "frame " << k;
    EXPECT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);
    const uint16_t usSent = static_cast<uint16_t>(cam.pSim->NextFrameCounter() - usFirst);
    std::vector<sim::FrameStart> vStarts;
    for (const sim::FrameStart& f : cam.pSim->FrameStarts())
        if (static_cast<uint16_t>(f.usCounter - usFirst) < usSent)
            vStarts.push_back(f);
    ASSERT_GE(vStarts.size(), static_cast<size_t>(kFrames)) << "frames the camera started in the video";
    // The two frames closest together.
    size_t szClosest = 1;
    for (size_t k = 2; k < vStarts.size(); k++)
        if (vStarts[k].tDue - vStarts[k - 1].tDue < vStarts[szClosest].tDue - vStarts[szClosest - 1].tDue)
            szClosest = k;
    const long long llApartUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    vStarts[szClosest].tDue - vStarts[szClosest - 1].tDue)
                                    .count();
    EXPECT_GE(llApartUs, lExposure - kAllowanceUs)
        << "frame " << vStarts[szClosest].usCounter << " came " << llApartUs << " us after the one before, at an exposure of "
        << lExposure << " us (" << vStarts.size() << " frames started)";
}

// A single exposure at a short exposure and one at the shortest exposure that
// takes the long-exposure path (the FPGA waits for the trigger signal there),
// where the class has one.
EKR_ROW_CASE(50, Exposures)
{
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));

    // Where the wait mode stays on, it does not show the path.
    const bool bShows = cam.facts.bWaitModeShowsPath;
    cam.SetControl(EKR_EXPOSURE, std::max<long>(cam.Record().iExpMin, 1000));
    EXPECT_TRUE(!bShows || !FpgaWaitMode(cam.pSim)) << "a short exposure on the long-exposure path";
    EXPECT_TRUE(cam.Expose(shot)) << "short exposure";
    if (cam.facts.lLongExposureUs == 0)
        return; // a class without long-exposure path
    cam.SetControl(EKR_EXPOSURE, cam.facts.lLongExposureUs - 1);
    EXPECT_TRUE(!bShows || !FpgaWaitMode(cam.pSim)) << cam.facts.lLongExposureUs - 1 << " us on the long-exposure path";
    cam.SetControl(EKR_EXPOSURE, cam.facts.lLongExposureUs);
    if (cam.facts.bWaitModeBySetter && cam.facts.bWaitModeOnLongPath) {
        EXPECT_TRUE(FpgaWaitMode(cam.pSim)) << cam.facts.lLongExposureUs << " us not on the long-exposure path";
    }
    EXPECT_EQ(cam.Control(EKR_EXPOSURE), cam.facts.lLongExposureUs);
    EXPECT_TRUE(cam.Expose(shot)) << "long exposure";
    if (!cam.facts.bWaitModeBySetter && cam.facts.bWaitModeOnLongPath) {
        EXPECT_TRUE(FpgaWaitMode(cam.pSim)) << "the capture thread took " << cam.facts.lLongExposureUs
                                            << " us not on the long-exposure path";
    }
    EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
    ASSERT_EQ(EKRGetExpStatus(cam.id, &eState), EKR_OK);
    EXPECT_EQ(eState, EKR_EXP_IDLE) << "the image was read";

    cam.SetControl(EKR_EXPOSURE, 1000);
    EXPECT_TRUE(!bShows || !FpgaWaitMode(cam.pSim)) << "the long-exposure path stays after a short exposure is set";
}

// A region, bin and format change while video runs restarts capture with the
// new format.
EKR_ROW_CASE(60, RegionChangeDuringVideo)
{
    int iX = 0, iY = 0;
    const Shot first = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(first, iX, iY));
    ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
    ASSERT_TRUE(cam.NextVideoImage(first, nullptr, nullptr));

    const std::vector<int> vBins = cam.Bins();
    const EKR_IMG_TYPE eType = cam.Offers(EKR_IMG_RAW16) ? EKR_IMG_RAW16 : EKR_IMG_RAW8;
    // Another size, the largest bin and 16-bit output where offered.
    Shot second = cam.SmallRegion(vBins.back(), eType, &iX, &iY);
    second.iWidth *= 2;
    SCOPED_TRACE("new format " + ShotName(second));
    const size_t szStops = cam.pSim->Requests(sim::kReqStopStream).size();
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(second, iX, iY));
    EXPECT_GT(cam.pSim->Requests(sim::kReqStopStream).size(), szStops) << "capture was not restarted";
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(cam.NextVideoImage(second, nullptr, nullptr)) << "frame " << k << " after the change";
    EXPECT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);
}
