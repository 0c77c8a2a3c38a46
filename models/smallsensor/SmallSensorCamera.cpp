// CSmallSensorCamera: construction, start-up, clock and read-out modes,
// region, timing, exposure and controls, streaming and image read-out. The
// template is instantiated here for both bases.
#include "smallsensor/SmallSensorCamera.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "CameraCool.h"
#include "EKRLog.h"
#include "common/ApplyRecord.h"
#include "common/EditionCamera.h"
#include "common/ImageReadout.h"
#include "common/SensorPort.h"
#include "common/SensorWrites.h"
#include "smallsensor/SmallSensorLaws.h"

namespace {

// FPGA channel gain of unity.
constexpr int kUnityChannelGain = 128;
// The speed code's bits in the speed register (the rest is the gain range).
constexpr unsigned char kSpeedCodeMask = 0x0F;

bool Is16Bit(IMAGE_TYPE type)
{
    return type == IMAGE_GREY32 || type == IMAGE_RAW16;
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CSmallSensorCamera<TBase>::CSmallSensorCamera(const SmallSensorFamily& family, const CameraRecord& e)
    : iMaxDataSize(family.timing.iUsb3Rate),
      iFrameLengthPkgMin(family.iLoadPkgMin),
      pFamily(&family),
      pEdition(&e),
      engine(*this, *this, e, family.capture, family.longExposure)
{
    BeginEditionCamera(*this, e);
    // The start clock until InitCamera programs the clock of the mode.
    this->iCMOSClk = e.bFrameBuffer ? family.timing.iClockFloorDdrKHz : family.timing.iClockFloorKHz;
    this->LoadSetting();
    // Clamps the loaded white balance (the channel gains are refused quietly
    // while the device is closed). No virtual dispatch: a family's override
    // is not constructed yet.
    CSmallSensorCamera<TBase>::SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

template <class TBase>
CSmallSensorCamera<TBase>::~CSmallSensorCamera()
{
    CloseEditionCamera(*this, pEdition->pszClass);
}

// ===========================================================================
// Helpers and hooks
// ===========================================================================

template <class TBase>
long long CSmallSensorCamera<TBase>::SensorRows() const
{
    return this->bHardwareBin ? this->iHeight : static_cast<long long>(this->iHeight) * this->iBin;
}

template <class TBase>
long long CSmallSensorCamera<TBase>::SensorColumns() const
{
    return this->bHardwareBin ? this->iWidth : static_cast<long long>(this->iWidth) * this->iBin;
}

template <class TBase>
void CSmallSensorCamera<TBase>::AfterLongExpMode(bool)
{
}

template <class TBase>
bool CSmallSensorCamera<TBase>::RegionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    if (!BinOffered(*this, bin))
        return false;
    const SmallSensorWindow& win = pFamily->window;
    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    return w <= this->iMaxWidth && static_cast<int>(type) >= 0 && static_cast<int>(type) <= IMAGE_RAW16 &&
           h <= this->iMaxHeight && w > 0 && h > 0 && h % win.iHeightAlign == 0 && w % win.iWidthAlign == 0;
}

// ===========================================================================
// Start-up
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::InitCamera()
{
    if (!BeginInitCamera(*this, WorkingFunc, TriggerFunc))
        return false;

    const SmallSensorFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        WriteSensorList(*this, f.startup);
        WriteSensorList(*this, f.afterStartup);
        this->FPGAReset();
        usleep(f.uFpgaResetPauseMs * 1000);
        this->SendCMD(REQ_SENSOR_CLK_START);
        WriteSensorList(*this, f.afterClockStart);

        if (Ddr() && !this->FPGADDRTest())
            return false;

        this->SetFPGAAsMaster(true);
        this->FPGAStop();
        this->EnableFPGADDR(Ddr() && this->bDDREnable);
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGAGain(kUnityChannelGain, kUnityChannelGain, kUnityChannelGain, kUnityChannelGain);
        if (f.iFpgaReg1A >= 0)
            this->WriteFPGAREG(FPGA_REG_1A, static_cast<unsigned short>(f.iFpgaReg1A));
    }

    StartEditionCooler(*this);

    this->SetGamma(this->iGamma);
    SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    SetBrightness(this->iBrightness);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->bAutoFPS)
        this->iFPSPerc = this->bUSB3Host ? f.timing.iAutoPercentUsb3 : f.timing.iAutoPercentUsb2;
    SetCMOSClk();
    SetGain(this->iGain, this->bAutoGain);
    SetExp(this->lExposure, this->bAutoExp);
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    return true;
}

// ===========================================================================
// Clock and read-out path
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetCMOSClk()
{
    if (!this->bDeviceOpen)
        return false;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const SmallSensorClock clock = ClockOf(*pFamily, Ddr(), HardBin2(), this->bHighSpeed, this->bOutput16Bits);
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", clock.iKHz);
    this->WriteSONYREG(pFamily->usSpeedReg, SpeedRegisterValue(*pFamily, clock.iSpeedCode, this->iGain));
    iFrameLengthPkgMin = clock.iPkgMin;
    this->iCMOSClk = clock.iKHz;
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetOutput16Bits(bool sixteen)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = sixteen;
    const SmallSensorMode& mode = pFamily->aModes[ReadoutModeOf(HardBin2(), this->bHighSpeed, sixteen)];
    WriteSensorList(*this, mode.before);
    this->SetFPGAADCWidthOutputWidth(mode.bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW, sixteen);
    WriteSensorList(*this, mode.after);
    iMaxDataSize = this->bUSB3Host ? pFamily->timing.iUsb3Rate : pFamily->timing.iUsb2Rate;
    return true;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!RegionAccepted(width, height, bin, type))
        return false;
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBin = bin;
        this->iHeight = height;
        this->iWidth = width;
        this->iImageType = type;
        this->iStartY = (this->iMaxHeight - height * bin) / 2;
        this->iStartX = (this->iMaxWidth - width * bin) / 2;
        x = this->iStartX;
        y = this->iStartY;
    }
    ApplyRegion(*this, x, y, Is16Bit(type));
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::Cam_SetResolution()
{
    const SmallSensorWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    const SmallSensorMode& mode = pFamily->aModes[ReadoutModeOf(HardBin2(), false, false)];
    this->WriteSONYREG(win.usModeReg, mode.ucWindowMode);
    this->SetFPGAHBLK(0);
    this->SetFPGAVBLK(static_cast<unsigned short>(win.iFpgaVblk));
    // The sensor window counts unbinned columns and rows, also when the
    // sensor bins.
    WriteSensor16(*this, win.usWidthReg, static_cast<unsigned int>(this->iWidth * this->iBin));
    WriteSensor16(*this, win.usHeightReg, static_cast<unsigned int>(this->iHeight * this->iBin));
    this->SetFPGAHeight(static_cast<int>(SensorRows()));
    this->SetFPGAWidth(static_cast<int>(SensorColumns()));
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetStartPos(int x, int y)
{
    const SmallSensorWindow& win = pFamily->window;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const RegionStart s = AlignedStart(win, x, y, static_cast<long long>(this->iWidth) * this->iBin,
                                           static_cast<long long>(this->iHeight) * this->iBin, this->iMaxWidth,
                                           this->iMaxHeight);
        this->iStartX = s.iX;
        this->iStartY = s.iY;
    }
    FollowRegionMaps(*this);

    std::lock_guard<CMutex> lock(this->mtxUsb);
    SensorHold(*this, pFamily->usHoldReg, true);
    WriteSensor16(*this, win.usStartXReg, static_cast<unsigned int>(this->iStartX));
    WriteSensor16(*this, win.usStartYReg, static_cast<unsigned int>(this->iStartY));
    SensorHold(*this, pFamily->usHoldReg, false);
    return true;
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
void CSmallSensorCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const FrameTimes t = SmallSensorFrameTimes(
        pFamily->timing, {this->usPkg, this->iCMOSClk, SensorRows(), SensorColumns(), BytesPerPixel(),
                          this->iFPSPerc, this->bDDREnable, this->bUSB3Host});
    this->iFrameTimeUs = t.iFrameTimeUs;
    this->iXferTimeUs = t.iXferTimeUs;
}

template <class TBase>
void CSmallSensorCamera<TBase>::CalcMaxFPS()
{
    const SmallSensorTiming& t = pFamily->timing;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure >= t.ullFpsEstimateBelowUs || this->usPkg == 0 || this->iCMOSClk <= 0)
        return;
    const double bytes = static_cast<double>(SensorRows()) * SensorColumns() * BytesPerPixel();
    if (bytes <= 0)
        return;
    if (this->bDDREnable) {
        const int rate = this->bUSB3Host ? t.iUsb3Rate : t.iUsb2Rate;
        const double usbMBps = static_cast<double>(this->iFPSPerc) * rate * 10 / 1000000.0;
        const float sensorFps = static_cast<float>(static_cast<double>(this->iCMOSClk) * 1000 /
                                                   ((SensorRows() + t.iVmaxRowsAdd) * this->usPkg));
        const double usbFps = usbMBps * 1000000.0 / bytes;
        this->fMaxFPS = static_cast<float>(std::min<double>(sensorFps, usbFps));
        this->fMaxDataRate = static_cast<float>(std::min<double>(sensorFps * bytes / 1000000.0, usbMBps));
    } else {
        if (this->iFrameTimeUs <= 0)
            return;
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = static_cast<float>(this->fMaxFPS * bytes / 1000000.0);
    }
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    const SmallSensorTiming& t = pFamily->timing;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk < (Ddr() ? t.iClockFloorDdrKHz : t.iClockFloorKHz))
        return false;
    const int p = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
    this->iFPSPerc = bAuto && !this->bAutoFPS ? (this->bUSB3Host ? t.iAutoPercentUsb3 : t.iAutoPercentUsb2) : p;
    this->bAutoFPS = bAuto;

    const long long rows = SensorRows(), columns = SensorColumns();
    const int bytesPerPixel = BytesPerPixel();
    const SmallBandwidthSetting bw =
        SmallSensorBandwidth(t, {this->iFPSPerc, this->bDDREnable, this->bUSB3Host, iMaxDataSize, rows, columns,
                                 bytesPerPixel, this->iCMOSClk, iFrameLengthPkgMin});
    this->usPkg = static_cast<unsigned short>(bw.iHmax);
    this->SetFPGAHMAX(this->usPkg);
    if (Ddr())
        this->SetFPGABandWidth(bw.fFpgaPercent);

    const double frameBytes = static_cast<double>(rows) * columns * bytesPerPixel;
    const double fps = static_cast<double>(this->iCMOSClk) * 1000 / (static_cast<double>(rows + t.iVmaxRowsAdd) * bw.iHmax);
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk, fps,
             fps * frameBytes / 1000000.0, p, bw.iHmax);
    if (this->bDDREnable) {
        const double outMBps = static_cast<double>(bw.fFpgaPercent) * t.iFpgaBandwidthBase * 10 / 1000000.0;
        DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", outMBps,
                 frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, static_cast<double>(bw.fFpgaPercent));
    }
    CalcFrameTime();
    SetExp(this->lExposure, this->bAutoExp);
    CalcMaxFPS();
    return true;
}

// ===========================================================================
// Exposure, gain, offset, white balance
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const SmallSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // In a trigger mode the running thread keeps the exposure it started with.
    if (this->iCamMode != EKR_CAM_MODE_FREE_RUN && this->IsCaptureRunning())
        return false;
    this->bAutoExp = bAuto;
    const unsigned long long e = std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                                          static_cast<unsigned long long>(this->iExpMax));
    this->lExposure = e;

    // Leaving the long-exposure mode keeps the FPGA's trigger mode in the
    // trigger camera modes and puts the clock of the mode back.
    const bool longMode = e >= f.timing.ullLongExposureUs;
    const bool wasLong = this->bLongExpMode;
    this->SetLongExpMode(longMode, "-----");
    if (wasLong && !longMode)
        SetCMOSClk();
    AfterLongExpMode(longMode);

    const float lineUs = this->iCMOSClk > 0
                             ? static_cast<float>(static_cast<long double>(this->usPkg) * 1000 / this->iCMOSClk)
                             : 0.0f;
    const int frameUs = this->iFrameTimeUs;
    if (Ddr())
        this->SetExtTrigExpTime(TriggerExposureTime(f.timing, e, lineUs));

    const ExposureSource src = ExposureSourceOf(this->iCamMode, e, frameUs, this->bLongExpMode, Ddr());
    if (!src.bKnownMode)
        DbgPrint(-1, "SetExp", "Do not have this mode!\n");
    if (src.bTriggerModeOn)
        this->EnableFPGATriggerMode(true);
    if (src.iSelectExtTrigExp >= 0)
        this->SelectExtTrigExp(src.iSelectExtTrigExp != 0);

    const SmallShutterSetting sh =
        SmallSensorShutterLines(f, src.ullSensorUs, lineUs, frameUs, SensorRows(), this->bOutput16Bits);
    this->iExpLines = sh.iExpLines;
    const bool stretched = src.ullSensorUs > static_cast<unsigned long long>(std::max(frameUs, 0));
    const double fps = stretched ? 1000000.0 / static_cast<double>(src.ullSensorUs)
                                 : (frameUs > 0 ? 1000000.0 / frameUs : 0.0);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d fps:%2.2fus mode:%d timeus:%d\n",
             static_cast<unsigned>(sh.llVmax), static_cast<unsigned>(sh.llSSH1), static_cast<double>(lineUs), frameUs,
             fps, this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF)));

    SensorHold(*this, f.usHoldReg, true);
    this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
    for (const REG_ENTRY& w : SplitLowFirst(f.usSSH1Reg, static_cast<unsigned long>(sh.llSSH1), 3))
        this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    return SensorHold(*this, f.usHoldReg, false);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const SmallSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    const SmallGainSetting g = SmallSensorGain(f.gain, gain, this->iGainMax);
    this->iGain = g.iGain;
    SensorHold(*this, f.usHoldReg, true);
    unsigned char speed = 0;
    if (!this->ReadSONYREG(f.usSpeedReg, &speed))
        speed = 0;
    speed = g.bHighRange ? static_cast<unsigned char>(speed | f.gain.ucRangeBit)
                         : static_cast<unsigned char>(speed & kSpeedCodeMask);
    this->WriteSONYREG(f.usSpeedReg, speed);
    this->WriteSONYREG(f.gain.usCodeReg, static_cast<unsigned char>(g.iCode & 0xFF));
    SensorHold(*this, f.usHoldReg, false);
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    const unsigned short reg = pFamily->usOffsetReg;
    this->WriteSONYREG(static_cast<unsigned short>(reg + 1), static_cast<unsigned char>((offset >> 8) & 0xFF));
    return this->WriteSONYREG(reg, static_cast<unsigned char>(offset & 0xFF));
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    return SetChannelGains(*this, *pEdition, wbR, wbB, bAuto);
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetHighSpeedMode(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bHighSpeed = on;
    // In hardware bin 2 the next SetResolution applies the flag.
    if (HardBin2())
        return true;
    SetOutput16Bits(this->bOutput16Bits);
    SetCMOSClk();
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    SetBrightness(this->iBrightness);
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetHardwareBin(bool)
{
    // Only a saved "HardwareBin" turns the mode on (no control offers it).
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetEnableDDR(bool on)
{
    if (!Ddr()) {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
        return true; // no frame buffer fitted: the flag is only stored
    }
    const bool running = PauseCapture(*this);
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
        this->EnableFPGADDR(on);
    }
    ReapplyRegion(*this);
    if (running)
        this->StartCapture(false);
    return true;
}

// ===========================================================================
// Streaming and threads
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::StartSensorStreaming()
{
    this->WriteSONYREG(pFamily->usStandbyReg, 0);
    usleep(pFamily->uStreamStartPauseMs * 1000);
    return this->FPGAStart();
}

template <class TBase>
bool CSmallSensorCamera<TBase>::StopSensorStreaming()
{
    this->FPGAStop();
    return this->WriteSONYREG(pFamily->usStandbyReg, 1);
}

template <class TBase>
int CSmallSensorCamera<TBase>::CaptureFrameBytes()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return static_cast<int>(SensorRows() * SensorColumns() * BytesPerPixel());
}

template <class TBase>
bool CSmallSensorCamera<TBase>::StartStreaming()
{
    return StartSensorStreaming();
}

template <class TBase>
bool CSmallSensorCamera<TBase>::StopStreaming()
{
    return StopSensorStreaming();
}

template <class TBase>
void CSmallSensorCamera<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CSmallSensorCamera*>(static_cast<CCameraBase*>(camera))->engine.CaptureLoop(run);
}

template <class TBase>
void CSmallSensorCamera<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CSmallSensorCamera*>(static_cast<CCameraBase*>(camera))->engine.TriggerThread(run);
}

// ===========================================================================
// Image read-out
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    // With hardware bin the sensor has binned already.
    return ReadOutCurrentImage(*this, *pEdition, [this] { return this->bHardwareBin ? 1 : this->iBin; }, buf, len,
                            waitMs);
}

template class CSmallSensorCamera<CCameraBase>;
template class CSmallSensorCamera<CCameraCool>;
