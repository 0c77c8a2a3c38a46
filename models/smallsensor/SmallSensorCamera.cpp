// CSmallSensorCamera: construction, start-up, clock and read-out modes,
// region, timing, exposure and controls, streaming. The template is
// instantiated here for both bases.
#include "smallsensor/SmallSensorCamera.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/SensorPort.h"
#include "smallsensor/SmallSensorLaws.h"

namespace {

// The speed code's bits in the speed register (the rest is the gain range).
constexpr unsigned char kSpeedCodeMask = 0x0F;

// The link and clock values of a family for an edition: the start clock is
// the variant's floor (SetFPSPerc refuses below it) until InitCamera
// programs the clock of the mode; the blank lines are the VMAX rows added;
// the shortest line the variant's until a read-out mode is programmed.
SkeletonTiming TimingOf(const SmallSensorFamily& f, const CameraRecord& e)
{
    const SmallSensorTiming& t = f.timing;
    const int pkgMin = e.bFrameBuffer && f.iLoadPkgMinDdr >= 0 ? f.iLoadPkgMinDdr : f.iLoadPkgMin;
    return {e.bFrameBuffer ? t.iClockFloorDdrKHz : t.iClockFloorKHz, t.iUsb3Rate, t.iUsb2Rate, t.iVmaxRowsAdd, 0,
            pkgMin, t.ullFpsEstimateBelowUs};
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CSmallSensorCamera<TBase>::CSmallSensorCamera(const SmallSensorFamily& family, const CameraRecord& e)
    : Skeleton(e, TimingOf(family, e), family.capture, family.longExposure), pFamily(&family)
{
}

// ===========================================================================
// Helpers and hooks
// ===========================================================================

template <class TBase>
long long CSmallSensorCamera<TBase>::SensorRows() const
{
    return static_cast<long long>(this->iHeight) * ReadoutBin();
}

template <class TBase>
long long CSmallSensorCamera<TBase>::SensorColumns() const
{
    return static_cast<long long>(this->iWidth) * ReadoutBin();
}

template <class TBase>
long long CSmallSensorCamera<TBase>::ShutterRows() const
{
    const SmallSensorShutter& sh = pFamily->shutter;
    if (!sh.bUnbinnedRows)
        return SensorRows();
    return static_cast<long long>(this->iHeight) * this->iBin + (this->bHardwareBin ? sh.iHardBinRowsAdd : 0);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SensorHold(bool on)
{
    return this->WriteSensor(pFamily->usHoldReg, on ? 1 : 0);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    // The shared checks (with the output size aligned too where the sensor
    // bins and the family says so), then the family's own alignment of the
    // sensor window, then of the output height.
    const SmallSensorWindow& win = pFamily->window;
    const bool sensorBins = this->bHardwareBin && IsHardBinBin(bin);
    if (!this->RegionFits(width, height, bin, type, sensorBins && win.bHardBinOutputAligned) ||
        static_cast<long long>(width) * bin % win.iWidthAlign != 0 ||
        static_cast<long long>(height) * bin % win.iHeightAlign != 0)
        return false;
    const int heightAlign = win.iOutputHeightAlign;
    if (heightAlign > 1 && height % heightAlign != 0) {
        DbgPrint(-1, "SetResolution", "Failed to set height: %d, the height must be multiple of %d\n", height,
                 heightAlign);
        return false;
    }
    return true;
}

// ===========================================================================
// Start-up
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const SmallSensorFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        this->WriteSensorList(f.startup, false);
        this->WriteSensorList(f.afterStartup, false);
        this->FPGAReset();
        PauseMs(f.uFpgaResetPauseMs);
        if (f.bClockStartAfterFpga && !this->SetUpFpga())
            return false; // the DDR test failed: no clock, no cooler
        this->SendCMD(REQ_SENSOR_CLK_START);
        this->WriteSensorList(f.afterClockStart, false);
        if (!f.bClockStartAfterFpga && !this->SetUpFpga())
            return false; // the DDR test failed: no cooler
        if (f.iFpgaReg1A >= 0)
            this->WriteFPGAREG(FPGA_REG_1A, static_cast<unsigned short>(f.iFpgaReg1A));
    }

    this->StartCooler(-1);
    // Only a thread starts streaming.
    this->FinishInit(f.startUpEnd);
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
    const SmallSensorClock clock = ClockOf(*pFamily, Ddr(), HardBinOn(), this->bHighSpeed, this->bOutput16Bits);
    if (!ModeBySensor()) {
        this->WriteSONYREG(pFamily->usSpeedReg, SpeedRegisterValue(*pFamily, clock.iSpeedCode, this->iGain));
        if (!pFamily->bPkgMinByOutput)
            iFrameLengthPkgMin = clock.iPkgMin;
    }
    return Skeleton::SetCMOSClk(clock.iKHz);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    if (!ModeBySensor())
        return Skeleton::InitSensorMode(hardwareBin, bin, highSpeed, type);
    // Only the high-speed flag and the output type choose the sensor's mode.
    const SmallSensorFamily& f = *pFamily;
    const SmallSensorMode& mode = f.aModes[ReadoutModeOf(false, highSpeed, IsOutput16(type))];
    std::lock_guard<CMutex> lock(this->mtxUsb);
    iFrameLengthPkgMin = mode.clock.iPkgMin;
    // The speed register is read before any of the mode's writes.
    const bool speedReg = f.usSpeedReg != kNoSensorReg;
    unsigned char speed = 0;
    if (speedReg && !this->ReadSONYREG(f.usSpeedReg, &speed))
        speed = 0;
    this->WriteSensorList(mode.before);
    if (speedReg)
        this->WriteSensor(f.usSpeedReg, static_cast<unsigned char>((speed & ~f.ucSpeedCodeMask) |
                                                                  (mode.clock.iSpeedCode & f.ucSpeedCodeMask)));
    this->WriteSensorList(mode.after);
    return true;
}

template <class TBase>
ADC_BIT CSmallSensorCamera<TBase>::OutputAdc(bool out16)
{
    return pFamily->aModes[ReadoutModeOf(HardBinOn(), this->bHighSpeed, out16)].bAdcFull ? ADC_BIT_HIGH
                                                                                         : ADC_BIT_LOW;
}

template <class TBase>
int CSmallSensorCamera<TBase>::SetOutput16Bits(bool sixteen)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (ModeBySensor()) {
        const int rate = Skeleton::SetOutput16Bits(sixteen); // the sensor's mode is InitSensorMode's
        if (pFamily->bOffsetFollowsOutput)
            SetBrightness(this->iBrightness);
        return rate;
    }
    const SmallSensorMode& mode = pFamily->aModes[ReadoutModeOf(HardBinOn(), this->bHighSpeed, sixteen)];
    if (pFamily->bPkgMinByOutput)
        iFrameLengthPkgMin = ClockOf(*pFamily, Ddr(), HardBinOn(), this->bHighSpeed, sixteen).iPkgMin;
    this->WriteSensorList(mode.before, false);
    const int rate = Skeleton::SetOutput16Bits(sixteen);
    this->WriteSensorList(mode.after, false);
    return rate;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!ResolutionAccepted(width, height, bin, type))
        return false;
    const SmallSensorWindow& win = pFamily->window;
    this->ApplyCentredRegion(width, height, bin, type, win.bOutputBeforeStart, win.bOutputAgainAfterStart);
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::Cam_SetResolution()
{
    const SmallSensorWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    const SmallSensorMode& mode = pFamily->aModes[ReadoutModeOf(HardBinOn(), false, false)];
    // The sensor window counts unbinned columns and rows, also when the
    // sensor bins; its height in whole groups of rows where the sensor reads
    // them so.
    const auto writeSize = [&] {
        const int align = std::max(win.iHeightRoundUp, 1);
        const int rows = (this->iHeight * this->iBin + align - 1) / align * align + win.iHeightAdd;
        this->WriteSensor16(win.usWidthReg, static_cast<unsigned int>(this->iWidth * this->iBin));
        this->WriteSensor16(win.usHeightReg, static_cast<unsigned int>(rows));
    };
    if (win.bSizeUnderHold) {
        SensorHold(true);
        writeSize();
        SensorHold(false);
    }
    if (win.usModeReg != kNoSensorReg)
        this->WriteSONYREG(win.usModeReg, mode.ucWindowMode);
    if (win.usModeReg2 != kNoSensorReg)
        this->WriteSONYREG(win.usModeReg2, mode.ucWindowMode2);
    this->SetFPGAHBLK(static_cast<unsigned short>(win.iFpgaHblk));
    this->SetFPGAVBLK(static_cast<unsigned short>(mode.iFpgaVblk > 0 ? mode.iFpgaVblk : win.iFpgaVblk));
    if (!win.bSizeUnderHold)
        writeSize();
    this->SetFPGAHeight(static_cast<int>(SensorRows()));
    this->SetFPGAWidth(static_cast<int>(SensorColumns()));
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetStartPos(int x, int y)
{
    const SmallSensorWindow& win = pFamily->window;
    RegionStart s;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        s = AlignedStart(win, x, y, static_cast<long long>(this->iWidth) * this->iBin,
                         static_cast<long long>(this->iHeight) * this->iBin, this->iMaxWidth, this->iMaxHeight);
    }
    this->StoreStart(s.iX, s.iY); // the dark frame and the hot-pixel map follow

    std::lock_guard<CMutex> lock(this->mtxUsb);
    SensorHold(true);
    this->WriteSensor16(win.usStartXReg, static_cast<unsigned int>(this->iStartX));
    this->WriteSensor16(win.usStartYReg, static_cast<unsigned int>(this->iStartY));
    SensorHold(false);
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
typename CSmallSensorCamera<TBase>::Skeleton::BandwidthApplied CSmallSensorCamera<TBase>::ProgramBandwidth(int value,
                                                                                                        int percent)
{
    const SmallBandwidthSetting bw =
        SmallSensorBandwidth(pFamily->timing, {value, this->bDDREnable, this->bUSB3Host, iMaxDataSize, SensorRows(),
                                               SensorColumns(), BytesPerPixel(), this->iCMOSClk, iFrameLengthPkgMin});
    this->usPkg = static_cast<unsigned short>(bw.iHmax);
    this->SetFPGAHMAX(this->usPkg);
    if (Ddr())
        this->SetFPGABandWidth(bw.fFpgaPercent);
    return {bw.fFpgaPercent, false, percent};
}

// ===========================================================================
// Exposure, gain, offset
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const SmallSensorFamily& f = *pFamily;
    const SmallSensorExposureRule& rule = f.exposure;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // In a trigger mode the running thread keeps the exposure it started with.
    if (rule.bCameraModeRule && this->iCamMode != EKR_CAM_MODE_FREE_RUN && this->IsCaptureRunning())
        return false;

    // Leaving the long-exposure mode keeps the FPGA's trigger mode in the
    // trigger camera modes (and puts the clock of the mode back where the
    // family says). Where the family says so, the plain variant on a USB 3
    // host enters it without the wait mode: the capture thread's trigger
    // signal alone times the exposure.
    // The FPGA's low power, where the family switches it with the mode, goes
    // on once the mode is entered (before its log line) and off before the
    // mode is left.
    constexpr unsigned long long kLongFromUs = 1000000;
    const bool wasLong = this->bLongExpMode;
    LongModeWait wait;
    wait.bOnEntry = !(rule.bNoWaitModeOnUsb3 && !Ddr() && this->bUSB3Host);
    wait.bFirstOnExit = rule.bWaitModeFirstOnExit;
    wait.bLogLastOnExit = rule.bExitLoggedLast;
    wait.bLowPower = rule.bLowPowerInLongMode;
    const unsigned long long e =
        this->TakeExposure(us, bAuto, rule.bLongModeByThread, rule.pszLongModeMark, kLongFromUs, wait);
    const bool longMode = this->bLongExpMode;
    if (wasLong && !longMode && rule.bClockOnLongModeExit)
        SetCMOSClk();
    if (!longMode && &this->Edition() == pFamily->pWaitModeKept)
        this->EnableFPGAWaitMode(true);

    const float lineUs = this->iCMOSClk > 0 ? this->LineUs() : 0.0f;
    const long long rows = ShutterRows();
    if (rule.bFrameTimeFromShutter && this->iCMOSClk > 0) {
        const double offset = this->bOutput16Bits ? f.shutter.fExposureOffset16Us : f.shutter.fExposureOffsetUs;
        const double line = static_cast<double>(this->usPkg) * 1000.0 / this->iCMOSClk;
        this->iFrameTimeUs = static_cast<int>(line * static_cast<double>(rows + f.timing.iFrameRowsAdd) + offset);
    }
    const int frameUs = this->iFrameTimeUs;
    if (rule.bFpsEstimateInSetExp)
        this->CalcMaxFPS();

    // Without the camera-mode rule the sensor times the exposure asked, or in
    // the long-exposure mode a frame of the family's length (the capture
    // thread times the exposure).
    ExposureSource src = {-1, false, true, e};
    if (longMode && rule.iLongModeFrameAddUs >= 0)
        src.ullSensorUs = static_cast<unsigned long long>(std::max(frameUs, 0)) +
                          static_cast<unsigned long long>(rule.iLongModeFrameAddUs);
    if (rule.bCameraModeRule) {
        if (Ddr())
            this->SetExtTrigExpTime(TriggerExposureTime(f.timing, e, lineUs));
        src = ExposureSourceOf(this->iCamMode, e, frameUs, this->bLongExpMode, Ddr());
    }
    if (!src.bKnownMode)
        DbgPrint(-1, "SetExp", "Do not have this mode!\n");
    if (src.bTriggerModeOn)
        this->EnableFPGATriggerMode(true);
    if (src.iSelectExtTrigExp >= 0)
        this->SelectExtTrigExp(src.iSelectExtTrigExp != 0);

    const SmallShutterSetting sh =
        SmallSensorShutterLines(f, src.ullSensorUs, lineUs, frameUs, rows, this->bOutput16Bits, this->bSnap);
    this->iExpLines = sh.iExpLines;
    const bool stretched = src.ullSensorUs > static_cast<unsigned long long>(std::max(frameUs, 0));
    const double fps = stretched ? 1000000.0 / static_cast<double>(src.ullSensorUs)
                                 : (frameUs > 0 ? 1000000.0 / frameUs : 0.0);
    const int loggedUs = static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF));
    if (rule.bFpsEstimateInSetExp)
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n",
                 static_cast<unsigned>(sh.llVmax), static_cast<unsigned>(sh.llSSH1), static_cast<double>(lineUs),
                 frameUs, this->bLongExpMode ? 1 : 0, loggedUs);
    else
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d fps:%2.2fus mode:%d timeus:%d\n",
                 static_cast<unsigned>(sh.llVmax), static_cast<unsigned>(sh.llSSH1), static_cast<double>(lineUs),
                 frameUs, fps, this->bLongExpMode ? 1 : 0, loggedUs);

    SensorHold(true);
    this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
    const SmallSensorLongRegisters& lr = f.longRegisters;
    if (lr.ullBeyondFrameUs > 0) {
        // An exposure far beyond the frame gets the sensor's long-exposure registers.
        if (e > static_cast<unsigned long long>(std::max(frameUs, 0)) + lr.ullBeyondFrameUs) {
            const long long m = LongRegisterRows(lr, SensorRows());
            for (const unsigned short reg : lr.ausRowsRegs)
                if (reg != kNoSensorReg)
                    this->WriteSensor16(reg, static_cast<unsigned int>(m));
            this->WriteSensorList(lr.on, false);
        } else {
            this->WriteSensorList(lr.off, false);
        }
    }
    for (const REG_ENTRY& w : SplitLowFirst(f.usSSH1Reg, static_cast<unsigned long>(sh.llSSH1), 3))
        this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    this->WriteSensorList(f.afterShutter, false);
    return SensorHold(false);
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const SmallSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    const SmallGainSetting g = SmallSensorGain(f.gain, gain, this->iGainMax);
    this->iGain = g.iGain;
    bool ok = true;
    if (f.gain.bFpgaPoke) {
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        ok = this->WriteFPGAREG(FPGA_REG_50, 1);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    }
    SensorHold(true);
    if (f.gain.usRangeReg != kNoSensorReg) {
        this->WriteSONYREG(f.gain.usRangeReg, g.bHighRange ? f.gain.ucRangeRegHigh : 0);
    } else if (f.usSpeedReg != kNoSensorReg) {
        // The range is a bit of the speed register, kept by read-modify-write.
        unsigned char speed = 0;
        if (!this->ReadSONYREG(f.usSpeedReg, &speed))
            speed = 0;
        speed = g.bHighRange ? static_cast<unsigned char>(speed | f.gain.ucRangeBit)
                             : static_cast<unsigned char>(speed & kSpeedCodeMask);
        this->WriteSONYREG(f.usSpeedReg, speed);
    }
    for (const REG_ENTRY& w : SplitLowFirst(f.gain.usCodeReg, static_cast<unsigned long>(g.iCode), f.gain.iCodeBytes))
        this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    const unsigned short reg = pFamily->usOffsetReg;
    const int level = offset * pFamily->iOffsetScale;
    const unsigned char low = static_cast<unsigned char>(level & 0xFF);
    const unsigned char high = static_cast<unsigned char>((level >> 8) & 0xFF);
    const unsigned short highReg = static_cast<unsigned short>(reg + 1);
    bool ok;
    if (pFamily->bOffsetLowFirst) {
        this->WriteSONYREG(reg, low);
        ok = this->WriteSONYREG(highReg, high);
    } else {
        this->WriteSONYREG(highReg, high);
        ok = this->WriteSONYREG(reg, low);
    }
    if (pFamily->pszOffsetLog != nullptr)
        DbgPrint(-1, "SetBrightness", pFamily->pszOffsetLog, offset, this->iBrightness);
    return ok;
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::SetHighSpeedMode(bool on)
{
    if (pFamily->bHighSpeedRefused)
        return false;
    if (ModeBySensor()) {
        IMAGE_TYPE type;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bHighSpeed = on;
            // With 16-bit output the flag waits for the next 8-bit output.
            if (this->bOutput16Bits)
                return true;
            type = this->iImageType;
        }
        // A new sensor mode: capture stops and restarts around it.
        this->RestartAround([&] { InitSensorMode(false, 1, on, type); });
        return true;
    }
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bHighSpeed = on;
    // In hardware bin (and, where the family says, in 16-bit output) the next
    // SetResolution applies the flag.
    if (HardBinOn() || (pFamily->bHighSpeedWaitsFor8Bit && this->bOutput16Bits))
        return true;
    SetOutput16Bits(this->bOutput16Bits);
    SetCMOSClk();
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    SetBrightness(this->iBrightness);
    return true;
}

template <class TBase>
bool CSmallSensorCamera<TBase>::SetHardwareBin(bool on)
{
    // Without the control only a saved "HardwareBin" turns the mode on.
    if (!this->Edition().bCtrlHardwareBin)
        return true;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // At a bin the sensor does not bin the flag waits for one it does.
        if (!IsHardBinBin(this->iBin)) {
            this->bHardwareBin = on;
            return true;
        }
        if (on && !this->RegionFits(this->iWidth, this->iHeight, this->iBin, this->iImageType, true))
            return false;
    }
    // A new read-out: capture stops and restarts around it.
    this->RestartAround([&] {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHardwareBin = on;
    });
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
    this->RestartAround([&] {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
        this->EnableFPGADDR(on);
    });
    return true;
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CSmallSensorCamera<TBase>::StartSensorStreaming()
{
    if (pFamily->streamStart.iCount > 0) {
        this->WriteSensorList(pFamily->streamStart, false);
    } else {
        this->WriteSONYREG(pFamily->usStandbyReg, 0);
        PauseMs(pFamily->uStreamStartPauseMs);
    }
    return this->FPGAStart();
}

template <class TBase>
bool CSmallSensorCamera<TBase>::StopSensorStreaming()
{
    const bool stopped = this->FPGAStop();
    if (pFamily->bStopLeavesSensor)
        return stopped;
    return this->WriteSONYREG(pFamily->usStandbyReg, 1);
}

template <class TBase>
void CSmallSensorCamera<TBase>::IdleAfterInit()
{
    // The FPGA's set-up stopped it already.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->WriteSONYREG(pFamily->usStandbyReg, 1);
}

template <class TBase>
void CSmallSensorCamera<TBase>::LongExposureStep(int id)
{
    bool ddr;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        ddr = this->bDDREnable;
    }
    if (!ddr && !this->bUSB3Host)
        return;
    if (id == SS_STEP_XHS_STOP_ON || id == SS_STEP_XHS_STOP_OFF)
        this->EnableFPGAXHSStop(id == SS_STEP_XHS_STOP_ON);
}

template class CSmallSensorCamera<CCameraBase>;
template class CSmallSensorCamera<CCameraCool>;
