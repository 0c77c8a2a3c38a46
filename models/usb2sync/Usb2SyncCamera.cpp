// CUsb2SyncCamera: clock, region, start position, flips and the capture
// thread of the cameras on the synchronous capture engine.
#include "usb2sync/Usb2SyncCamera.h"

#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/ImageReadout.h"

namespace {

// The shared layer's own engine serves only the trigger thread here, which
// ends at once: these cameras have no trigger read-out.
constexpr CaptureProfile kNoTriggerProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.ucEndpoint = 0x82;
    p.bTriggerReadout = false;
    return p;
}();
constexpr LongExposureTimeline kNoTimeline = {};

// The window is programmed again this long after the clock starts in
// long-exposure mode.
constexpr unsigned int kLongWindowPauseMs = 500;

SkeletonTiming TimingOf(int startClockMHz)
{
    return {.iSensorClkKHz = startClockMHz,
            .iUsb3Rate = 0,
            .iUsb2Rate = 0,
            .iLoadBlankLines = 0,
            .iLoadSkipLines = 0,
            .iLoadPkgMin = 0};
}

} // namespace

CUsb2SyncCamera::CUsb2SyncCamera(const CameraRecord& edition, int startClockMHz, const Usb2SyncProfile& p)
    : Skeleton(edition, TimingOf(startClockMHz), kNoTriggerProfile, kNoTimeline), iStartClockMHz(startClockMHz),
      syncProfile(p), syncEngine(*this, *this, syncProfile)
{
    // A saved clock the camera cannot run is not taken.
    if (this->iCMOSClk != 24 && this->iCMOSClk != 48)
        this->iCMOSClk = startClockMHz;
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, std::max(edition.iExpMax / 1000, 1));
}

bool CUsb2SyncCamera::WriteReg(unsigned short reg, unsigned int value)
{
    return this->WriteCameraRegister(reg, static_cast<unsigned short>(value & 0xFFFF));
}

void CUsb2SyncCamera::StoreFrameRate(long long frameUs, float fps)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iFrameTimeUs = static_cast<int>(frameUs);
    this->iXferTimeUs = 0;
    if (frameUs > 0) {
        this->fMaxFPS = fps;
        this->fMaxDataRate = fps * static_cast<float>(WindowColumns() * WindowRows()) / 1000000.0f;
    }
}

bool CUsb2SyncCamera::BeginSyncInit()
{
    if (!this->BeginInit())
        return false;
    this->thrCapture.InitFuncPt(SyncWorkingFunc);
    return true;
}

void CUsb2SyncCamera::SyncWorkingFunc(std::atomic<bool>* run, void* camera)
{
    CUsb2SyncCamera* pCam = static_cast<CUsb2SyncCamera*>(static_cast<CCameraBase*>(camera));
    const CCameraFX3::CaptureThreadScope capture(pCam, run);
    pCam->syncEngine.CaptureLoop(run);
}

int CUsb2SyncCamera::GetRealImageSize()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return WindowColumns() * WindowRows() * (this->bOutput16Bits ? 2 : 1);
}

void CUsb2SyncCamera::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iFrameTimeUs = static_cast<int>(SyncFrameTimeUs());
    this->iXferTimeUs = 0;
    if (this->iFrameTimeUs > 0) {
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = this->fMaxFPS * static_cast<float>(WindowColumns() * WindowRows()) / 1000000.0f;
    }
}

unsigned long long CUsb2SyncCamera::StoreExposure(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = this->ClampExposure(us);
    this->lExposure = us;
    const unsigned long long rows = RowsOf(us);
    this->iExpLines = static_cast<int>(rows);
    return rows;
}

// ===========================================================================
// Clock and output width
// ===========================================================================

bool CUsb2SyncCamera::SetCMOSClk(int mhz)
{
    if (mhz != 24 && mhz != 48)
        return false;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->SendCMD(mhz == 24 ? REQ_SENSOR_CLK_24 : REQ_SENSOR_CLK_48);
        this->iCMOSClk = mhz;
    }
    SetExp(this->lExposure, this->bAutoExp); // the rows follow the clock
    return true;
}

int CUsb2SyncCamera::SetOutput16Bits(bool on)
{
    {
        // Stored under the register lock, where a reader takes the format;
        // the switch itself may stop and start capture and so runs without it.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bOutput16Bits = on;
    }
    if (!this->PauseCapture())
        return SwitchOutput(on, false) ? 1 : 0;
    SwitchOutput(on, true);
    return this->RestartCapture() ? 1 : 0; // what the stopped capture was: video or a single exposure
}

// ===========================================================================
// Region, start position, flips
// ===========================================================================

bool CUsb2SyncCamera::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    return this->RegionWithinSensor(width, height, bin, type);
}

bool CUsb2SyncCamera::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!ResolutionAccepted(width, height, bin, type))
        return false;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBin = bin;
        this->iHeight = height;
        this->iWidth = width;
        this->iImageType = type;
        this->iStartX = (this->iMaxWidth - WindowColumns()) / 2;
        this->iStartY = (this->iMaxHeight - WindowRows()) / 2;
    }
    if (this->bCutDark)
        this->AdjustDarkBuff();
    SetOutput16Bits(IsOutput16(type));
    if (!this->bLongExpMode) {
        Cam_SetResolution();
        return true;
    }
    // The sensor's clock is stopped only during the exposure: it runs while
    // the window changes, and the mode stays.
    this->bLongExpMode = false;
    this->SendCMD(REQ_SENSOR_CLK_START);
    PauseMs(kLongWindowPauseMs);
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        RestartForWindow();
        Cam_SetResolution();
    }
    this->bLongExpMode = true;
    return true;
}

bool CUsb2SyncCamera::SetStartPos(int x, int y)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->iWidth == this->iMaxWidth && this->iHeight == this->iMaxHeight)
            return true;
    }
    // Even starts (StoreStart: none below zero, clamped to the sensor).
    this->StoreStart(x, y, 2, 2);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    WriteStart();
    return true;
}

bool CUsb2SyncCamera::GetStartPos(int* x, int* y)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    *x = this->iStartX;
    *y = this->iStartY;
    return true;
}

bool CUsb2SyncCamera::SetMisc(bool flipRow, bool flipColumn)
{
    if (this->bLongExpMode)
        return false;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    std::lock_guard<CMutex> view(this->mtxFrameView); // the read-out takes them
    this->bFlipRow = flipRow;
    this->bFlipColumn = flipColumn;
    return true;
}

bool CUsb2SyncCamera::GetImage(unsigned char* buf, int len, int waitMs)
{
    ReadoutFormat f = ReadoutFormatOf(*this);
    if (syncProfile.ullBadHeadToRingMaxUs == 0)
        f.bNextHeadCheck = false;
    f.bHeadWordOnly = syncProfile.bHeadWordOnly;
    f.bGamma16 = syncProfile.bGamma16;
    return ReadOutImage(*this, this->Edition(), f, buf, len, waitMs);
}
