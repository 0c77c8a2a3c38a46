// CSkeletonCamera: construction, timing, the start and end of InitCamera, the
// capture engine's thread bodies and the image read-out that every skeleton
// shares. The template is instantiated here for both bases.
#include "common/SkeletonCamera.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "CameraCool.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/ApplyRecord.h"
#include "common/ImageReadout.h"
#include "common/RegionStart.h"
#include "common/SensorPort.h"
#include "python/CameraPython.h"

namespace {

// Most of the auto-exposure ceiling, ms.
constexpr int kAutoExpMaxMsCap = 2000000;
// Automatic bandwidth starts at this percentage on a USB 2 host (on a USB 3
// host at the edition's default).
constexpr int kAutoBandwidthUSB2 = 80;

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CSkeletonCamera<TBase>::CSkeletonCamera(const CameraRecord& e, const SkeletonTiming& t, const CaptureProfile& p,
                                        const LongExposureTimeline& l)
    : iMaxDataSize(t.iUsb3Rate), iBlankLineOffset(t.iLoadBlankLines), iFPGASkipLine(t.iLoadSkipLines),
      iFrameLengthPkgMin(t.iLoadPkgMin), pEdition(&e), timing(t), profile(p), timeline(l),
      engine(*this, *this, e, profile, timeline)
{
    DbgPrint(-1, e.pszClass, "CCAMERA::CCAMERA()\n");

    // The record's values go in before the lines below adjust them. pEdition keeps only the
    // record's address, so the record must outlive the camera.
    ApplyCameraRecord(*this, e);
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, kAutoExpMaxMsCap);
    this->iCMOSClk = t.iSensorClkKHz;
    this->bFPGABin = false;

    // A disagreement is only logged and construction goes on. StartCooler goes by the base class,
    // not by the record's bCooled.
    if (e.bCooled != std::is_base_of_v<CCameraCool, TBase>)
        DbgPrint(-1, e.pszClass, "edition and base class disagree on the cooler\n");

    this->LoadSetting();
    // Clamps the loaded white balance and writes the channel gains (refused
    // quietly while the device is closed). Called without virtual dispatch:
    // the skeleton is not constructed yet.
    CSkeletonCamera<TBase>::SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

// Closing belongs in this body: it runs while engine, profile and timeline, which the thread
// functions work with, still exist. In the base's destructor they would be gone.
template <class TBase>
CSkeletonCamera<TBase>::~CSkeletonCamera()
{
    // The base's CloseCamera (the cooled layer's stops the cooler first).
    CloseEditionCamera(*this, pEdition->pszClass);
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
bool CSkeletonCamera<TBase>::WriteSensor(unsigned short reg, unsigned char value)
{
    return this->WriteSONYREG(reg, value);
}

template <class TBase>
bool CSkeletonCamera<TBase>::WriteSensor16(unsigned short reg, unsigned int value)
{
    bool ok = true;
    // The low byte goes out first: 0x0465 is written as 0x65 to reg and then 0x04 to reg + 1. Bits
    // above the 16th are dropped.
    for (const REG_ENTRY& w : SplitLowFirst(reg, value, 2))
        ok = WriteSensor(w.reg, static_cast<unsigned char>(w.value));
    return ok;
}

// Sends the table through ForEachSentRow, so placeholder rows are neither written nor waited for.
// bRunTime picks the path of a write: through WriteSensor, which a skeleton may have its own
// version of, or straight to WriteSONYREG.
template <class TBase>
bool CSkeletonCamera<TBase>::WriteSensorList(const RegList& list, bool bRunTime)
{
    bool ok = true;
    ForEachSentRow(
        list,
        [&](unsigned short reg, unsigned short value) {
            const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
            // The write stands before "&& ok", so a failed row does not keep the later ones from
            // being sent.
            ok = (bRunTime ? WriteSensor(reg, byte) : this->WriteSONYREG(reg, byte)) && ok;
        },
        [](unsigned short ms) { PauseMs(ms); });
    return ok;
}

// Gives the FPGA the size of the frame as read from the sensor, before the read-out bins it: with
// a ReadoutBin of 2, an output of 960 x 540 is programmed as 1920 x 1080.
template <class TBase>
void CSkeletonCamera<TBase>::ProgramFpgaFrame()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int columns = ReadoutBin() * this->iWidth, rows = ReadoutBin() * this->iHeight;
    DbgPrint(-1, "Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
             this->iStartY, rows, columns);
    this->SetFPGAWidth(columns);
    this->SetFPGAHeight(rows);
}

template <class TBase>
bool CSkeletonCamera<TBase>::RegionWithinSensor(int width, int height, int bin, IMAGE_TYPE type) const
{
    bool binOk = false;
    // The list ends at its first entry that is not positive, or at the array's full size when it
    // has none.
    for (size_t i = 0; i < sizeof this->szSupportedBins && this->szSupportedBins[i] > 0; i++)
        binOk = binOk || this->szSupportedBins[i] == bin;
    if (!binOk)
        return false;

    // 64-bit products, so that a huge width or height fails the limit test below and does not wrap
    // round to a small value that passes.
    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    return w <= this->iMaxWidth && static_cast<int>(type) <= IMAGE_RAW16 && static_cast<int>(type) >= 0 &&
           h <= this->iMaxHeight && w > 0 && h > 0;
}

// Adds the alignment rules to RegionWithinSensor: the sensor area needs an even height and a width
// that is a multiple of 8. With sensorBins the output size must meet them too: width 100 at bin 2
// covers 200 columns and passes without sensorBins, but 100 is not a multiple of 8 and fails with
// it.
template <class TBase>
bool CSkeletonCamera<TBase>::RegionFits(int width, int height, int bin, IMAGE_TYPE type, bool sensorBins) const
{
    if (!RegionWithinSensor(width, height, bin, type))
        return false;
    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    if (sensorBins && (height % 2 != 0 || width % 8 != 0))
        return false;
    return h % 2 == 0 && w % 8 == 0;
}

// Takes the percentage already clamped to iBandwidthMin..iBandwidthMax and here leaves it as it
// is. SetFPSPerc does not clamp the result again, so a version that lowers it must itself stay
// within the range.
template <class TBase>
int CSkeletonCamera<TBase>::CapBandwidth(int percent)
{
    return percent;
}

template <class TBase>
bool CSkeletonCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    // Held to the end, while CalcFrameTime and CalcMaxFPS below lock mtxUsb again: it has to stay
    // a mutex that its owner can take repeatedly.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Refused before anything is stored, so the former bandwidth and auto switch stay in force.
    if (!ClockAllowsBandwidth())
        return false;
    percent = CapBandwidth(std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax));
    // Automatic bandwidth newly switched on starts at the host's default.
    int value = percent;
    // Only the change from manual to automatic resets the value. A call with automatic already on
    // keeps the percentage it was given, so re-applying iFPSPerc does not throw away what
    // automatic has reached.
    if (bAuto && !this->bAutoFPS)
        value = this->bUSB3Host ? pEdition->iFPSPercUSB3Default : kAutoBandwidthUSB2;
    // Stored before the steps below, as LogBandwidth, CalcFrameTime and CalcMaxFPS read iFPSPerc,
    // not the argument.
    this->iFPSPerc = value;
    this->bAutoFPS = bAuto;
    LogBandwidth(ProgramBandwidth(value, percent));
    // The order matters: without the frame buffer CalcMaxFPS derives its rate from the
    // iFrameTimeUs computed here, and the exposure is set again between the two, against the new
    // frame time.
    CalcFrameTime();
    this->SetExp(this->lExposure, this->bAutoExp);
    CalcMaxFPS();
    return true;
}

// Only logs: it works out the sensor's own frame rate and, with the frame buffer on, the rate the
// link allows, and changes no state. The sizes are those before the read-out's binning.
template <class TBase>
void CSkeletonCamera<TBase>::LogBandwidth(const BandwidthApplied& applied)
{
    const long long rows = static_cast<long long>(ReadoutBin()) * this->iHeight;
    const long long columns = static_cast<long long>(ReadoutBin()) * this->iWidth;
    const double frameBytes = static_cast<double>(rows * columns * (this->bOutput16Bits ? 2 : 1));
    float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                      (static_cast<float>(rows + iBlankLineOffset) * static_cast<float>(this->usPkg));
    // At half rate the sensor's clock figure alone would give twice the real frame rate.
    if (applied.bHalfRate)
        sensorFps /= 2;
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk,
             static_cast<double>(sensorFps), sensorFps * frameBytes / 1000000.0, applied.iLogged, this->usPkg);
    if (this->bDDREnable) {
        const double outMBps = static_cast<double>(this->iFPSPerc) * LinkRate() * 10 / 1000000.0;
        DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", outMBps,
                 frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, static_cast<double>(applied.fFpgaPercent));
    }
}

// Switches the FPGA's sample width and returns the link rate now in force. GetRealImageSize
// follows bOutput16Bits at once, but the frame time and the frame rate do not: callers run
// SetFPSPerc afterwards to renew them.
template <class TBase>
int CSkeletonCamera<TBase>::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    this->SetFPGAADCWidthOutputWidth(OutputAdc(on), on);
    iMaxDataSize = LinkRate();
    return iMaxDataSize;
}

template <class TBase>
void CSkeletonCamera<TBase>::StoreRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iHeight = height;
    this->iWidth = width;
    // Compares with the former type and bin, so it must come before both are overwritten below. A
    // new bin alone sets the sensor mode again only where ModeFollowsBin says so.
    if (type != this->iImageType || (bin != this->iBin && ModeFollowsBin()))
        InitSensorMode(this->bHardwareBin, bin, this->bHighSpeed, type);
    this->iBin = bin;
    this->iImageType = type;
    DbgPrint(-1, "SetResolution", "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n", this->iStartX,
             this->iStartY, width, height, bin);
    // With outputFirst the output width is switched here, before the start is placed; otherwise
    // ProgramRegion does it later.
    if (outputFirst)
        SetOutput16Bits(IsOutput16(type));
}

// Stores the exposure, clamped, and switches the long-exposure mode by it: at longFromUs and above
// the mode is on. Returns the clamped value, which callers must program in place of the one they
// passed.
template <class TBase>
unsigned long long CSkeletonCamera<TBase>::TakeExposure(unsigned long long us, bool bAuto, bool modeByThread,
                                                     const char* pszMark, unsigned long long longFromUs,
                                                     const LongModeWait& wait)
{
    this->bAutoExp = bAuto;
    us = ClampExposure(us);
    this->lExposure = us;
    // Leaving the long-exposure mode keeps the FPGA's trigger mode on in the
    // trigger camera modes.
    const bool longMode = us >= longFromUs;
    // With modeByThread, entering the mode only raises the flag and leaves the switch itself to
    // the capture thread. Leaving it, or a further long exposure while it is on, still goes
    // through SetLongExpMode.
    if (modeByThread && longMode && !this->bLongExpMode) {
        this->bLongExpMode = true;
        DbgPrint(-1, "SetExp", "%sEnter long exp mode\n", pszMark);
    } else {
        this->SetLongExpMode(longMode, pszMark, longMode ? wait.bOnEntry : wait.bOnExit, wait.bFirstOnExit,
                             wait.bLogLastOnExit, wait.bLowPower);
    }
    return us;
}

template <class TBase>
unsigned long long CSkeletonCamera<TBase>::ClampExposure(unsigned long long us) const
{
    return std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                    static_cast<unsigned long long>(this->iExpMax));
}

// Places the start first and then lets the dark frame and hot-pixel table follow it; the other way
// round they would be adjusted to the old start.
template <class TBase>
void CSkeletonCamera<TBase>::StoreStart(int x, int y, int xStep, int yStep)
{
    ClampStart(x, y, xStep, yStep);
    MapsFollowStart();
}

template <class TBase>
void CSkeletonCamera<TBase>::ClampStart(int x, int y, int xStep, int yStep)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The span is in sensor pixels and uses the stored bin and size, so these must be set before
    // the start. With bin 2, width 500, step 16 and a sensor 1936 wide, x = 1001 is rounded down
    // to 992; as 992 + 1000 passes the edge, the start becomes 936, which is off the step.
    this->iStartX = PlacedStart(x, xStep, static_cast<long long>(this->iBin) * this->iWidth, this->iMaxWidth);
    this->iStartY = PlacedStart(y, yStep, static_cast<long long>(this->iBin) * this->iHeight, this->iMaxHeight);
}

// Called after ClampStart has released its lock. Each map is adjusted only while its correction is
// on, so one switched on later has to be fitted to the start then.
template <class TBase>
void CSkeletonCamera<TBase>::MapsFollowStart()
{
    if (this->bCutDark)
        this->AdjustDarkBuff();
    if (this->bHPC)
        this->AdjustHPCTable();
}

// The plain case, with no sensor mode to program: it records the bin and ignores the other
// arguments.
template <class TBase>
bool CSkeletonCamera<TBase>::InitSensorMode(bool, int bin, bool, IMAGE_TYPE)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    return true;
}

template <class TBase>
void CSkeletonCamera<TBase>::ApplyCentredRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst,
                                                bool outputAgain)
{
    StoreCentredRegion(width, height, bin, type, outputFirst);
    // The output width is set once: here if StoreRegion has not done so, and a second time only
    // when outputAgain asks for it.
    ProgramRegion(type, !outputFirst || outputAgain);
}

template <class TBase>
void CSkeletonCamera<TBase>::StoreCentredRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst)
{
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        StoreRegion(width, height, bin, type, outputFirst);
        // Centres the area in sensor pixels: on a sensor 1920 wide, width 640 at bin 2 covers 1280
        // columns and starts at 320.
        x = (this->iMaxWidth - bin * width) / 2;
        y = (this->iMaxHeight - bin * height) / 2;
    }
    // After the region is stored, because ClampStart limits the start by the stored bin and size.
    this->SetStartPos(x, y);
}

template <class TBase>
int CSkeletonCamera<TBase>::SwitchControllerOutput(bool on)
{
    // The public interface has paused a video for SetResolution already; a
    // single exposure, which it goes on with, is paused here.
    const bool running = this->PauseCapture();
    {
        // Taken only after PauseCapture has returned: capture must not be stopped under the
        // register lock.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bOutput16Bits = on;
        this->SendCMD(on ? REQ_OUTPUT_16BIT : REQ_OUTPUT_8BIT);
    }
    if (running)
        this->RestartCapture();
    return this->ResetEndPoint(profile.ucEndpoint) ? 1 : 0;
}

// Brings FPGA and sensor in line with the stored region. The width and clock come before the
// bandwidth, whose calculations read bOutput16Bits and iCMOSClk.
template <class TBase>
void CSkeletonCamera<TBase>::ProgramRegion(IMAGE_TYPE type, bool output)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (output)
        SetOutput16Bits(IsOutput16(type));
    Cam_SetResolution();
    SetCMOSClk();
    // The timing record chooses whether the exposure goes before or after the bandwidth.
    // SetFPSPerc also sets the exposure again, unless the clock refuses the bandwidth.
    if (timing.bRegionExposureFirst)
        this->SetExp(this->lExposure, this->bAutoExp);
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    if (!timing.bRegionExposureFirst)
        this->SetExp(this->lExposure, this->bAutoExp);
}

template <class TBase>
bool CSkeletonCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    return RegionFits(width, height, bin, type, false);
}

template <class TBase>
bool CSkeletonCamera<TBase>::SetCentredRegion(int width, int height, int bin, IMAGE_TYPE type)
{
    // Tested before anything is stored, so a refused region leaves the current one as it was.
    if (!this->ResolutionAccepted(width, height, bin, type))
        return false;
    ApplyCentredRegion(width, height, bin, type);
    return true;
}

// ===========================================================================
// Initialisation
// ===========================================================================

template <class TBase>
bool CSkeletonCamera<TBase>::BeginInit()
{
    // The product ID the capture thread's lines name, where they name it.
    if (profile.bLogProductId)
        this->CameraPID(this->iPID);
    if (!this->bDeviceOpen)
        return false;
    // The thread functions are set before the rest of the start-up, so no thread can be started
    // without its body.
    this->thrCapture.InitFuncPt(WorkingFunc);
    this->thrTrigger.InitFuncPt(TriggerFunc);
    if (!this->InitVariable())
        return false;
    // The hot-pixel map lives in the flash of the USB 3 controller; the USB 2.0
    // controller has neither the flash nor its requests.
    if (pEdition->eController != RecordController::FX2)
        this->SetHPCStates(true);
    return true;
}

template <class TBase>
bool CSkeletonCamera<TBase>::BeginControllerInit()
{
    // Tested here as well as in BeginInit, since the firmware request below comes before that
    // test.
    if (!this->bDeviceOpen)
        return false;
    this->ucFirmwareVer = 0;
    this->GetFirmwareVer(&this->ucFirmwareVer);
    if (!BeginInit())
        return false;
    this->SendCMD(REQ_STOP_STREAM);
    return true;
}

template <class TBase>
bool CSkeletonCamera<TBase>::SetUpFpga(bool binModeReset, bool unityGains)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The memory test runs only on editions with a frame buffer; its failure ends the set-up
    // before any of the FPGA steps below.
    if (pEdition->bFrameBuffer && !this->FPGADDRTest())
        return false;
    this->SetFPGAAsMaster(true);
    this->FPGAStop();
    this->EnableFPGADDR(pEdition->bFrameBuffer && this->bDDREnable);
    // Starts with 8-bit output whatever bOutput16Bits holds; SetOutput16Bits brings the two
    // together later.
    this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
    if (binModeReset)
        this->SetFPGABinMode(FPGA_BIN_MODE_0);
    if (unityGains)
        this->SetFPGAGain(FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY);
    return true;
}

template <class TBase>
void CSkeletonCamera<TBase>::StartCooler(int lowestCode)
{
    // Resolved when the template is compiled: for a base without the cooled layer the body is
    // dropped, so these calls need not exist there.
    if constexpr (std::is_base_of_v<CCameraCool, TBase>) {
        // A negative lowestCode means that InitCooling is left out; the control thread still
        // starts, with the power at 0 and automatic control off.
        if (lowestCode >= 0)
            this->InitCooling(lowestCode);
        this->StartAutoTempThr();
        this->SetPowerPerc(0);
        this->SetAutoTemp(false, this->iTargetTemp);
    }
}

// Sends the settings to the hardware at the end of InitCamera, in the order the edition's
// StartUpEnd asks for. An eBandwidth that is neither of the two values tested here leaves the
// bandwidth unprogrammed by this method.
template <class TBase>
void CSkeletonCamera<TBase>::FinishInit(const StartUpEnd& end)
{
    this->SetGamma(this->iGamma);
    this->SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    this->SetBrightness(this->iBrightness);
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (end.bOutputWidthFirst)
            SetOutput16Bits(this->bOutput16Bits);
        // Needed because SetFPSPerc takes the host's default only when automatic is newly switched
        // on; with bAutoFPS already set it would keep the stored percentage.
        if (this->bAutoFPS)
            this->iFPSPerc = this->bUSB3Host ? pEdition->iFPSPercUSB3Default : kAutoBandwidthUSB2;
        // The clock and sensor mode come before gain, exposure and bandwidth, which are set for
        // the mode in force.
        SetCMOSClk();
        InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iImageType);
        if (end.bStreamStepBeforeGain && !end.bStreamLeftAsProgrammed)
            IdleAfterInit();
        if (end.eBandwidth == SU_BANDWIDTH_BEFORE_GAIN)
            this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
        this->SetGain(this->iGain, this->bAutoGain);
        this->SetExp(this->lExposure, this->bAutoExp);
        if (end.eBandwidth == SU_BANDWIDTH_LAST)
            this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    }
    // Runs outside the lock, unlike the same step before the gain. With bStreamLeftAsProgrammed
    // neither is taken.
    if (!end.bStreamLeftAsProgrammed && !end.bStreamStepBeforeGain)
        IdleAfterInit();
}

template <class TBase>
void CSkeletonCamera<TBase>::IdleAfterInit()
{
    StopSensorStreaming(); // the FPGA stopped, the sensor idle until capture starts
}

// ===========================================================================
// Timing
// ===========================================================================

template <class TBase>
int CSkeletonCamera<TBase>::LinkRate() const
{
    return this->bUSB3Host ? timing.iUsb3Rate : timing.iUsb2Rate;
}

template <class TBase>
float CSkeletonCamera<TBase>::LineUs() const
{
    // Microseconds per line: a usPkg of 500 at 20000 kHz gives 25 us. The lower limit of 1 keeps
    // an unset clock from dividing by zero.
    return static_cast<float>(this->usPkg) * 1000.0f / static_cast<float>(std::max(this->iCMOSClk, 1));
}

// Bytes of a frame as it arrives, before the read-out bins it: ReadoutBin 2 with 960 x 540 in 16
// bits gives 1920 x 1080 x 2 = 4147200.
template <class TBase>
int CSkeletonCamera<TBase>::GetRealImageSize()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int s = ReadoutBin();
    return s * this->iWidth * s * this->iHeight * (this->bOutput16Bits ? 2 : 1);
}

template <class TBase>
bool CSkeletonCamera<TBase>::SetCMOSClk(int kHz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", kHz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Only stored. Frame time and frame rate stay those of the old clock until SetFPSPerc works
    // them out again.
    this->iCMOSClk = kHz;
    return true;
}

template <class TBase>
bool CSkeletonCamera<TBase>::SetCMOSClk()
{
    return SetCMOSClk(timing.iSensorClkKHz);
}

template <class TBase>
int CSkeletonCamera<TBase>::FrameLines() const
{
    return ReadoutBin() * this->iHeight + iBlankLineOffset;
}

// Works out how long the sensor takes to read a frame and, with the frame buffer on, how long the
// link takes to carry it. Without a clock both keep their former values.
template <class TBase>
void CSkeletonCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk <= 0)
        return;
    const long double lineUs = static_cast<long double>(this->usPkg) * 1000 / this->iCMOSClk;
    // At 25 us a line, 1080 rows and 20 blank lines give 27500 us.
    this->iFrameTimeUs = static_cast<int>(lineUs * FrameLines());
    if (this->bDDREnable) {
        // At 80 percent of a link rate of 40000 this gives 32 bytes per us, so a frame of 2073600
        // bytes takes 64800 us. The product is 64-bit so that it cannot overflow.
        const long long product = static_cast<long long>(this->iFPSPerc) * LinkRate();
        const double bytesPerUs = product * 10 / 1000000.0;
        this->iXferTimeUs = bytesPerUs > 0 ? static_cast<int>(GetRealImageSize() / bytesPerUs) : 0;
    } else {
        this->iXferTimeUs = 0;
    }
}

template <class TBase>
void CSkeletonCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // At such exposures the read-out time no longer describes the frame rate, so the former
    // estimates are kept.
    if (this->lExposure >= timing.ullFpsEstimateBelowUs)
        return;
    const float bytes = static_cast<float>(GetRealImageSize());
    if (bytes <= 0 || this->usPkg == 0)
        return;
    if (!this->bDDREnable) {
        if (this->iFrameTimeUs <= 0)
            return;
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = this->fMaxFPS * bytes / 1000000.0f;
    } else {
        const float usbMBps = static_cast<float>(this->iFPSPerc) * LinkRate() * 10 / 1000000.0f;
        const float usbFps = usbMBps * 1000000.0f / bytes;
        const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                                (static_cast<float>(RateLines()) * this->usPkg);
        // The slower side sets the rate: a link of 32 MB/s carries 16 frames of 2000000 bytes, so
        // a sensor able to give 30 is held to 16, and the data rate is 32, not 60.
        this->fMaxFPS = std::min(usbFps, sensorFps);
        this->fMaxDataRate = std::min(usbMBps, sensorFps * bytes / 1000000.0f);
    }
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

// ===========================================================================
// White balance
// ===========================================================================

template <class TBase>
bool CSkeletonCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    if (!pEdition->bColor)
        return true; // mono editions have no channel gains to set
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
    this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
    // Turns percent into 256ths, cut to whole numbers: a balance of 52 becomes 133. Only the first
    // and last gains follow the balance.
    return this->SetFPGAGain(this->iWB_R * 256 / 100, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, this->iWB_B * 256 / 100);
}

// ===========================================================================
// Capture and trigger threads, image read-out
// ===========================================================================
//
// The threads are the capture engine's (common/CaptureEngine.h), driven by
// the skeleton's capture profile and long-exposure timeline.

template <class TBase>
void CSkeletonCamera<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    // The way back from void* must go through CCameraBase, the type the pointer was passed as: the
    // skeleton's address may differ from its base's, and a direct cast would not correct that.
    CSkeletonCamera* pCam = static_cast<CSkeletonCamera*>(static_cast<CCameraBase*>(camera));
    // Declared before the loop so that the scope covers all of it and ends only when the loop has
    // returned.
    const CCameraFX3::CaptureThreadScope capture(pCam, run);
    pCam->engine.CaptureLoop(run);
}

template <class TBase>
void CSkeletonCamera<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    CSkeletonCamera* pCam = static_cast<CSkeletonCamera*>(static_cast<CCameraBase*>(camera));
    const CCameraFX3::CaptureThreadScope capture(pCam, run);
    pCam->engine.TriggerThread(run);
}

template <class TBase>
int CSkeletonCamera<TBase>::CaptureFrameBytes()
{
    return GetRealImageSize();
}

template <class TBase>
bool CSkeletonCamera<TBase>::StartStreaming()
{
    return StartSensorStreaming();
}

template <class TBase>
bool CSkeletonCamera<TBase>::StopStreaming()
{
    return StopSensorStreaming();
}

// False when no frame came in time, the frames are of another format or capture, or buf cannot
// hold the whole image.
template <class TBase>
bool CSkeletonCamera<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    return ReadOutCurrentImage(*this, *pEdition, buf, len, waitMs, FirstRowFromBelow(), Gamma16());
}

// The method bodies are in this source file, so a skeleton on a further base needs its own line
// here, or it will not link.
template class CSkeletonCamera<CCameraBase>;
template class CSkeletonCamera<CCameraCool>;
template class CSkeletonCamera<CCameraPython>;
