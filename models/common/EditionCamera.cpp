// The camera-object steps every skeleton shares (EditionCamera.h).
#include "common/EditionCamera.h"

#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "common/ApplyRecord.h"

namespace {

// Most of the auto-exposure ceiling, ms.
constexpr int kAutoExpMaxMsCap = 2000000;
// FPGA channel gain of unity.
constexpr int kUnityChannelGain = 128;

} // namespace

void BeginEditionCamera(CCameraBase& cam, const CameraRecord& e)
{
    DbgPrint(-1, e.pszClass, "CCAMERA::CCAMERA()\n");
    ApplyCameraRecord(cam, e);
    // The minimum only ever lowers the ceiling: a value already below the cap stays as it is.
    cam.iAutoExpMaxMs = std::min(cam.iAutoExpMaxMs, kAutoExpMaxMsCap);
    cam.bFPGABin = false;
}

bool BeginInitCamera(CCameraBase& cam, ThreadFunc capture, ThreadFunc trigger)
{
    if (!cam.bDeviceOpen)
        return false;
    cam.thrCapture.InitFuncPt(capture);
    cam.thrTrigger.InitFuncPt(trigger);
    // On failure the thread functions stay installed, but hot-pixel correction is not switched on.
    if (!cam.InitVariable())
        return false;
    cam.SetHPCStates(true);
    return true;
}

bool SetChannelGains(CCameraBase& cam, const CameraRecord& e, int wbR, int wbB, bool bAuto)
{
    if (!e.bColor)
        return true; // mono editions have no channel gains to set
    // Held through the FPGA write, so the stored values and the channel gains change together
    // under one lock.
    std::lock_guard<CMutex> lock(cam.mtxUsb);
    cam.bAutoWB = bAuto;
    cam.iWB_R = std::min(std::max(wbR, cam.iWBMin), cam.iWBMax);
    cam.iWB_B = std::min(std::max(wbB, cam.iWBMin), cam.iWBMax);
    // A setting of 50 gives 50 * 256 / 100 = 128, the same as the fixed channels; 99 gives 253,
    // rounded down.
    return cam.SetFPGAGain(cam.iWB_R * 256 / 100, kUnityChannelGain, kUnityChannelGain, cam.iWB_B * 256 / 100);
}

bool BinOffered(const CCameraBase& cam, int bin)
{
    // The first entry of zero or less ends the list, so bin 0 is never offered.
    for (size_t i = 0; i < sizeof cam.szSupportedBins && cam.szSupportedBins[i] > 0; i++)
        if (cam.szSupportedBins[i] == bin)
            return true;
    return false;
}

void FollowRegionMaps(CCameraBase& cam)
{
    // Call with mtxUsb released, as after ApplyRegion returns.
    if (cam.bCutDark)
        cam.AdjustDarkBuff();
    if (cam.bHPC)
        cam.AdjustHPCTable();
}
