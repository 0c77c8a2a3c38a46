// CCameraSkeleton: construction, the shared steps of initialisation, the
// sensor register port, mode-switch helpers, white balance, the threads and
// the read-out of every skeleton. Instantiated here for both bases.
#include "common/CameraSkeleton.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "common/ApplyRecord.h"
#include "common/ImageReadout.h"
#include "common/SensorPort.h"

namespace {

// Most of the auto-exposure ceiling, ms.
constexpr int kAutoExpMaxMsCap = 2000000;
// CalcMaxFPS keeps its values for exposures above this, microseconds.
constexpr unsigned long long kMaxFpsExposureUs = 99999;

} // namespace

// Keeps a pointer to the record, which must therefore outlive the camera. The engine is the last
// member declared, so the profile and timeline are already built when it receives them; it is
// given the member copies, not the constructor's parameters.
template <class TBase>
CCameraSkeleton<TBase>::CCameraSkeleton(const CameraRecord& e, int sensorClkKHz, const CaptureProfile& profile,
                                        const LongExposureTimeline& timeline)
    : pRecord(&e), iSensorClkKHz(sensorClkKHz), profile(profile), timeline(timeline),
      engine(*this, *this, e, this->profile, this->timeline)
{
    DbgPrint(-1, e.pszClass, "CCAMERA::CCAMERA()\n");

    // Must come before the settings are loaded and the white balance is set: it fills in the
    // defaults that saved values replace and the iWBMin and iWBMax that SetRGBBalance clamps to.
    ApplyCameraRecord(*this, e);
    // The cap equals 2,000 s; expressed in microseconds, 2,000,000,000 still fits a 32-bit int.
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, kAutoExpMaxMsCap);
    this->iCMOSClk = sensorClkKHz;
    this->bFPGABin = false;

    // A mismatch is only logged. Whether a cooler is started later depends on the base class, not
    // on the record's flag.
    if (e.bCooled != SkeletonHasCooler<TBase>::value)
        DbgPrint(-1, e.pszClass, "edition and base class disagree on the cooler\n");

    this->LoadSetting();
    // Clamps the loaded white balance and writes the channel gains (refused
    // quietly while the device is closed). Called without virtual dispatch:
    // a skeleton's or family's override is not constructed yet.
    CCameraSkeleton<TBase>::SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

// Has to run from the destructor of the class that implements the streaming hooks. They are pure
// virtual here, so once that destructor has finished, a capture thread still running would have no
// implementation to call.
template <class TBase>
void CCameraSkeleton<TBase>::CloseForDestruction()
{
    char tag[96];
    snprintf(tag, sizeof tag, "~%s", pRecord->pszClass);
    DbgPrint(-1, tag, "CCAMERA::~CCAMERA()\n");
    // The base's CloseCamera (the cooled layer's stops the cooler first).
    this->CloseCamera();
}

template <class TBase>
bool CCameraSkeleton<TBase>::BeginInit()
{
    if (!this->bDeviceOpen)
        return false;
    this->thrCapture.InitFuncPt(WorkingFunc);
    this->thrTrigger.InitFuncPt(TriggerFunc);
    if (!this->InitVariable())
        return false;
    // Done before mtxUsb is taken, because the hot-pixel map has a lock of its own that must not
    // be acquired under the register lock.
    this->SetHPCStates(true);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
    return true;
}

template <class TBase>
bool CCameraSkeleton<TBase>::SetUpFpga()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Boards without the buffer skip the test. A failed test returns before any of the FPGA set-up
    // below, and the guard releases the lock.
    if (pRecord->bFrameBuffer && !this->FPGADDRTest())
        return false;
    this->SetFPGAAsMaster(true);
    this->FPGAStop();
    // Both conditions are needed: bDDREnable is the camera's current wish, and the record's flag
    // keeps the buffer off on a board that has none.
    this->EnableFPGADDR(pRecord->bFrameBuffer && this->bDDREnable);
    this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
    this->SetFPGAGain(kUnityChannelGain, kUnityChannelGain, kUnityChannelGain, kUnityChannelGain);
    return true;
}

// Holds mtxUsb throughout, and SetCMOSClk locks it again on the same thread, so CMutex has to
// allow recursive locking.
template <class TBase>
void CCameraSkeleton<TBase>::ApplyModeAndControls()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The start value is chosen here because bAutoFPS is already true: StoreBandwidth substitutes
    // it only when automatic bandwidth changes from off to on, and would otherwise keep the old
    // percentage.
    if (this->bAutoFPS)
        this->iFPSPerc = AutoBandwidthStart();
    // Comes before SetFPSPerc, which refuses to work until the clock has reached the family's
    // value.
    SetCMOSClk();
    InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iImageType);
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    this->SetGain(this->iGain, this->bAutoGain);
    this->SetExp(this->lExposure, this->bAutoExp);
}

template <class TBase>
void CCameraSkeleton<TBase>::StartCoolerAndReapplySettings()
{
    // The test is made at compile time, since an uncooled base has no StartAutoTempThr and the
    // branch would not compile for it.
    if constexpr (SkeletonHasCooler<TBase>::value) {
        this->StartAutoTempThr();
        this->SetPowerPerc(0);
        this->SetAutoTemp(false, this->iTargetTemp);
    }
    this->SetGamma(this->iGamma);
    // SetUpFpga left all four channels at unity, so the stored red and blue gains have to be
    // written again.
    this->SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    this->SetBrightness(this->iBrightness);
}

template <class TBase>
int CCameraSkeleton<TBase>::AutoBandwidthStart() const
{
    return this->bUSB3Host ? kAutoBandwidthUSB3 : kAutoBandwidthUSB2;
}

template <class TBase>
int CCameraSkeleton<TBase>::StoreBandwidth(int percent, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Reads bAutoFPS before the next line overwrites it. Switching automatic on at 40 percent on a
    // USB 2 host stores 80; a later call with 75, automatic still on, stores 75, so adjustments
    // made while it is on are kept.
    this->iFPSPerc = bAuto && !this->bAutoFPS ? AutoBandwidthStart() : percent;
    this->bAutoFPS = bAuto;
    return this->iFPSPerc;
}

template <class TBase>
void CCameraSkeleton<TBase>::StoreMaxFps(float bytes, float frameLines, int rate)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // An early return leaves the previous maximum values in place. The checks on bytes, usPkg and
    // frameLines also keep zero out of the divisions below.
    if (this->lExposure > kMaxFpsExposureUs || bytes <= 0 || this->usPkg == 0 || frameLines <= 0)
        return;
    if (!this->bDDREnable) {
        if (this->iFrameTimeUs <= 0)
            return;
        // Without the buffer the frame time alone sets the rate: 20,000 us gives 50 fps, and
        // frames of 8,000,000 bytes then make 400 MB/s.
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = this->fMaxFPS * bytes / 1000000.0f;
    } else {
        // Percent times bytes per ms times 10 is bytes per second: 80 percent of a rate of 400,000
        // gives 320,000,000, or 320 MB/s.
        const float usbMBps = static_cast<float>(this->iFPSPerc) * rate * 10 / 1000000.0f;
        const float usbFps = usbMBps * 1000000.0f / bytes;
        // Clock ticks per second over ticks per frame: 72,000 kHz with 2,000 lines of 1,200 ticks
        // gives 30 fps. The slower of link and sensor then sets the maximum.
        const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f / (frameLines * this->usPkg);
        this->fMaxFPS = std::min(usbFps, sensorFps);
        this->fMaxDataRate = std::min(usbMBps, sensorFps * bytes / 1000000.0f);
    }
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

template <class TBase>
void CCameraSkeleton<TBase>::LogSensorRate(double sensorFps, double frameBytes, int percent) const
{
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk, sensorFps,
             sensorFps * frameBytes / 1000000.0, percent, this->usPkg);
}

template <class TBase>
void CCameraSkeleton<TBase>::LogFpgaOutput(double outMBps, double frameBytes, float fpgaPercent) const
{
    DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", outMBps,
             frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, static_cast<double>(fpgaPercent));
}

template <class TBase>
bool CCameraSkeleton<TBase>::WriteSensor16(unsigned short reg, unsigned int value)
{
    bool ok = true;
    for (const REG_ENTRY& w : SplitLowFirst(reg, value, 2))
        ok = this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    return ok;
}

template <class TBase>
bool CCameraSkeleton<TBase>::WriteSensorList(const RegList& list)
{
    bool ok = true;
    // A failed write does not end the list: the write stands to the left of the &&, so each
    // remaining register is still sent and an earlier failure stays in the result. Pause entries
    // wait for their value in milliseconds and write nothing.
    for (const REG_ENTRY& entry : list) {
        if (entry.reg == REG_PAUSE)
            usleep(static_cast<useconds_t>(entry.value) * 1000);
        else
            ok = this->WriteSONYREG(entry.reg, static_cast<unsigned char>(entry.value & 0xFF)) && ok;
    }
    return ok;
}

template <class TBase>
bool CCameraSkeleton<TBase>::PauseCapture()
{
    // Must be read before StopCapture, or the caller could not tell whether to restart capture
    // afterwards.
    const bool running = this->IsCaptureRunning();
    this->StopCapture();
    return running;
}

template <class TBase>
bool CCameraSkeleton<TBase>::ReapplyRegion()
{
    int x, y, w, h, bin;
    IMAGE_TYPE type;
    {
        // Copies the region as one consistent set and releases the lock before the setters run.
        // The start is saved too, because it is put back only after SetResolution has succeeded.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        x = this->iStartX;
        y = this->iStartY;
        w = this->iWidth;
        h = this->iHeight;
        bin = this->iBin;
        type = this->iImageType;
    }
    if (!this->SetResolution(w, h, bin, type))
        return false;
    return this->SetStartPos(x, y);
}

// Only records the clock that the frame-rate arithmetic uses; no sensor register is written here.
template <class TBase>
bool CCameraSkeleton<TBase>::SetCMOSClk(int kHz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", kHz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iCMOSClk = kHz;
    return true;
}

template <class TBase>
bool CCameraSkeleton<TBase>::SetCMOSClk()
{
    return SetCMOSClk(iSensorClkKHz);
}

template <class TBase>
bool CCameraSkeleton<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    if (!pRecord->bColor)
        return true; // mono editions have no channel gains to set
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    // The clamped values are stored before the FPGA write, so they survive a refused write and can
    // be sent again later. The gain is the value times 256 / 100 in integers: 50 gives 128, which
    // is unity, and 52 gives 133.
    this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
    this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
    // The FPGA scales red and blue; the two greens stay at unity.
    return this->SetFPGAGain(this->iWB_R * 256 / 100, kUnityChannelGain, kUnityChannelGain, this->iWB_B * 256 / 100);
}

// ===========================================================================
// Capture and trigger threads: the capture engine's (common/CaptureEngine.h),
// driven by the skeleton's capture profile and long-exposure timeline.
// ===========================================================================

template <class TBase>
void CCameraSkeleton<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    // The pointer must be turned back into the CCameraBase it was passed as before the downcast.
    // With CaptureHooks as a second base, a direct cast from void to the skeleton could yield a
    // wrong address.
    static_cast<CCameraSkeleton*>(static_cast<CCameraBase*>(camera))->engine.CaptureLoop(run);
}

template <class TBase>
void CCameraSkeleton<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    CCameraSkeleton* cam = static_cast<CCameraSkeleton*>(static_cast<CCameraBase*>(camera));
    if (cam->profile.bTriggerReadout)
        cam->engine.TriggerLoop(run);
    // The trigger thread delivers frames only through the ring. Once it ends
    // nothing works any more: a state still "working" from the start of the
    // capture reads as failed, as after a stopped video.
    int working = EKR_EXP_WORKING;
    // Compares and replaces in one atomic step, so a state that another thread has already moved
    // on from "working" is left alone.
    cam->iExpStatus.compare_exchange_strong(working, EKR_EXP_FAILED);
}

// This hook and the two below forward to the skeleton's pure virtuals, so the engine can drive any
// skeleton through CaptureHooks alone.
template <class TBase>
int CCameraSkeleton<TBase>::CaptureFrameBytes()
{
    return GetRealImageSize();
}

template <class TBase>
bool CCameraSkeleton<TBase>::StartStreaming()
{
    return StartSensorStreaming();
}

template <class TBase>
bool CCameraSkeleton<TBase>::StopStreaming()
{
    return StopSensorStreaming();
}

// ===========================================================================
// Image read-out
// ===========================================================================

template <class TBase>
bool CCameraSkeleton<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    // The software bin is passed as a callable, so it is evaluated when the read-out asks for it
    // rather than on entry.
    return ReadOutCurrentImage(*this, *pRecord, [this] { return SoftBin(); }, buf, len, waitMs);
}

// The member bodies exist only in this source file, so a skeleton over another base needs its own
// line here or it will not link. PlaceStart is a member template, which these lines do not
// instantiate, so its body is in the header.
template class CCameraSkeleton<CCameraBase>;
template class CCameraSkeleton<CCameraCool>;
