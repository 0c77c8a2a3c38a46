// CFrameBufferCamera: construction, sensor and FPGA programming, timing model,
// controls and mode switches, the capture and trigger threads and the image
// read-out. The template is instantiated here for both bases.
#include "framebuffer/FrameBufferCamera.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "CirBuf.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "common/ApplyRecord.h"
#include "common/EditionCamera.h"
#include "common/FrameLayout.h"
#include "common/ImageReadout.h"
#include "common/SensorPort.h"
#include "common/SensorWrites.h"
#include "framebuffer/FrameBufferLaws.h"
#include "linuxstubs.h"
#include "CameraCool.h"

namespace {

// Sensor registers common to every family of the skeleton.
constexpr unsigned short kRegStandby = 0x3000;   // 1 stops the sensor, 0 runs it
constexpr unsigned short kRegHold = 0x3001;      // register hold
constexpr unsigned short kRegXmsta = 0x3004;     // written 0 before the sensor runs

// Exposures above this take the FPGA-timed long-exposure mode, microseconds.
constexpr unsigned long long kLongExposureUs = 999999;
// In long-exposure mode the sensor runs frames this much longer than the frame time.
constexpr int kLongExposureFrameExtraUs = 10000;
// CalcMaxFPS keeps its values for exposures above this, microseconds.
constexpr unsigned long long kMaxFpsExposureUs = 99999;
// Automatic bandwidth starts at these percentages.
constexpr int kAutoBandwidthUSB3 = 100;
constexpr int kAutoBandwidthUSB2 = 80;
// Without the DDR buffer, the bandwidth cap for large 16-bit frames.
constexpr int kLargeFrame16Percent = 90;
// Pauses of the start-up and of streaming, ms.
constexpr unsigned int kFpgaResetPauseMs = 20;
constexpr unsigned int kStreamStartPauseMs = 30;
// FPGA channel gain of unity.
constexpr int kUnityChannelGain = 128;

void PauseMs(unsigned int ms)
{
    usleep(ms * 1000);
}

int RoundUp(int value, int multiple)
{
    if (multiple <= 1)
        return value;
    return (value + multiple - 1) / multiple * multiple;
}

int RoundDown(int value, int multiple)
{
    if (multiple <= 1)
        return value;
    return value / multiple * multiple;
}

bool Is16Bit(IMAGE_TYPE type)
{
    return type == IMAGE_GREY32 || type == IMAGE_RAW16;
}

} // namespace

namespace {

// The long exposure: the trigger signal raised 25 ms after the pass starts,
// 10 ms poll passes for exposures above 1000999 us (one pause below), the
// sensor's low power from pass 60 and the FPGA's line-sync stop from pass 80;
// the FPGA status read every 100 passes (a camera gone from the bus ends the
// wait); at the end both off with 200 ms to settle, then the trigger signal falls.
constexpr LongExposureAction kLongExposureTicks[] = {
    {60, LongExposureAction::LowPower, 1},
    {80, LongExposureAction::XhsStop, 1},
};
constexpr LongExposureAction kLongExposureClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::XhsStop, 0},
};

constexpr CaptureProfile kCaptureProfile = {
    .ucEndpoint = XFER_ENDPOINT,
    .iXferBlock = XFER_BLOCK_SIZE,
    .uResetPauseMs = 50,
    .uSnapRetryMs = 1000,
    .llInThreadAutoUs = 99999,      // shorter frames and exposures: the auto-control thread
    .iAutoControlCeilingUs = 100000,
    .ullLongExposureUs = kLongExposureUs,
    .uShortWaitDivisor = 500,
    .uShortWaitAddMs = 50,
    .uXferWaitAddMs = 100,
    .uLongExposureFrameWaitMs = 1000,
    .iMaxReloads = 3,
    .ucStatusFrameHeld = 0x04,
    .iEmptyReadsReset = 4,
    .uAutoBandwidthWindowMs = 19999,
    .uAutoBandwidthGapMs = 5000,
    .iAutoBandwidthBurst = 2,
    .iAutoBandwidthStep = 4,
    .iLowPkgHintCount = 5,
    .uTriggerXferMs = 1000,
    .bTriggerReadout = true,
};

constexpr CaptureProfile ProfileOf(const FrameBufferFamily& f)
{
    CaptureProfile p = kCaptureProfile;
    p.bTriggerReadout = f.bTriggerReadout;
    return p;
}

constexpr LongExposureTimeline TimelineOf(const FrameBufferFamily& f)
{
    return {.uRaisePauseMs = 25,
            .ullPolledAboveUs = 1000999,
            .uTickMs = 10,
            .iLeadMs = f.iLongExpLeadMs,
            .iPresencePasses = 100,
            .pTicks = kLongExposureTicks,
            .iTickCount = static_cast<int>(sizeof kLongExposureTicks / sizeof kLongExposureTicks[0]),
            .pClosing = kLongExposureClosing,
            .iClosingCount = static_cast<int>(sizeof kLongExposureClosing / sizeof kLongExposureClosing[0])};
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CFrameBufferCamera<TBase>::CFrameBufferCamera(const FrameBufferFamily& family, const CameraRecord& e)
    : iMaxDataSize(family.iUsb3Rate), iBlankLineOffset(family.iLoadBlankLines), iFPGASkipLine(family.iLoadSkipLines),
      iFrameLengthPkgMin(family.iLoadPkgMin), pFamily(&family), pEdition(&e), profile(ProfileOf(family)),
      timeline(TimelineOf(family)), engine(*this, *this, e, profile, timeline)
{
    BeginEditionCamera(*this, e);
    this->iCMOSClk = family.iSensorClkKHz;

    if (e.bCooled != FrameBufferHasCooler<TBase>::value)
        DbgPrint(-1, e.pszClass, "edition and base class disagree on the cooler\n");

    this->LoadSetting();
    // Clamps the loaded white balance and writes the channel gains (refused
    // quietly while the device is closed). Called without virtual dispatch:
    // a family's override is not constructed yet.
    CFrameBufferCamera<TBase>::SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

template <class TBase>
CFrameBufferCamera<TBase>::~CFrameBufferCamera()
{
    CloseEditionCamera(*this, pEdition->pszClass);
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::HardBinReadout() const
{
    return this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
}

template <class TBase>
int CFrameBufferCamera<TBase>::SoftBin() const
{
    if (HardBinReadout())
        return this->iBin / 2;
    return this->iBin;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::WriteSensor16(unsigned short reg, unsigned int value)
{
    return ::WriteSensor16(*this, reg, value);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::WriteSensorList(const RegList& list)
{
    return ::WriteSensorList(*this, list);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SensorHold(bool on)
{
    return ::SensorHold(*this, kRegHold, on);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::PauseCapture()
{
    return ::PauseCapture(*this);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::ReapplyRegion()
{
    return ::ReapplyRegion(*this);
}

// ===========================================================================
// Hooks (defaults)
// ===========================================================================

template <class TBase>
int CFrameBufferCamera<TBase>::SelectMode(bool highSpeed, bool out16)
{
    return ReadoutMode(*pFamily, HardBinReadout(), highSpeed, this->bHighSpeed, out16);
}

template <class TBase>
ADC_BIT CFrameBufferCamera<TBase>::OutputAdc(bool out16)
{
    return pFamily->aModes[SelectMode(this->bHighSpeed, out16)].bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::CheckResolution(int, int, int, IMAGE_TYPE)
{
    return true;
}

template <class TBase>
int CFrameBufferCamera<TBase>::CapBandwidth(int percent)
{
    return percent;
}

template <class TBase>
int CFrameBufferCamera<TBase>::NoDdrLinePercent(int percent)
{
    if (pFamily->iCap16Pixels <= 0 || !this->bUSB3Host || !this->bOutput16Bits || percent <= kLargeFrame16Percent)
        return percent;
    const long long w = this->iWidth, h = this->iHeight, bin = this->iBin;
    const bool large = this->bHardwareBin ? w * h > pFamily->iCap16PixelsHardBin : w * h * bin * bin > pFamily->iCap16Pixels;
    return large ? kLargeFrame16Percent : percent;
}

template <class TBase>
void CFrameBufferCamera<TBase>::PrepareSensorStreaming()
{
}

// ===========================================================================
// Initialisation and read-out
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::InitCamera()
{
    if (!BeginInitCamera(*this, WorkingFunc, TriggerFunc))
        return false;

    const FrameBufferFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);

        SensorHold(true);
        WriteSensorList(f.startup);
        WriteSensorList(f.afterStartup);
        SensorHold(false);

        this->FPGAReset();
        PauseMs(kFpgaResetPauseMs);
        this->SendCMD(REQ_SENSOR_CLK_START);

        if (pEdition->bFrameBuffer && !this->FPGADDRTest())
            return false;

        this->SetFPGAAsMaster(true);
        this->FPGAStop();
        this->EnableFPGADDR(pEdition->bFrameBuffer && this->bDDREnable);
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGAGain(kUnityChannelGain, kUnityChannelGain, kUnityChannelGain, kUnityChannelGain);
    }

    StartEditionCooler(*this);

    this->SetGamma(this->iGamma);
    SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    SetBrightness(this->iBrightness);

    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->bAutoFPS)
            this->iFPSPerc = this->bUSB3Host ? kAutoBandwidthUSB3 : kAutoBandwidthUSB2;
        SetCMOSClk();
        InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iImageType);
        SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
        SetGain(this->iGain, this->bAutoGain);
        SetExp(this->lExposure, this->bAutoExp);
    }
    StopSensorStreaming();
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    const bool out16 = Is16Bit(type);
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin, out16 ? 1 : 0);

    const FrameBufferMode& mode = pFamily->aModes[SelectMode(highSpeed, out16)];
    SensorHold(true);
    iFPGASkipLine = mode.iSkipLines;
    iBlankLineOffset = mode.iBlankLines;
    iFrameLengthPkgMin = out16 ? mode.iPkgMin16 : mode.iPkgMin;
    WriteSensorList(mode.before);
    this->SetFPGAADCWidthOutputWidth(mode.bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW, mode.bOut16 && out16);
    WriteSensorList(mode.after);
    SensorHold(false);
    return true;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::RegionAccepted(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!BinOffered(*this, bin))
        return false;

    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    if (w > this->iMaxWidth || static_cast<int>(type) > IMAGE_RAW16 || static_cast<int>(type) < 0 ||
        h > this->iMaxHeight || w <= 0 || h <= 0)
        return false;
    if (this->bHardwareBin && (bin == 2 || bin == 4) && (height % 2 != 0 || width % 8 != 0))
        return false;
    if (h % 2 != 0 || w % 8 != 0)
        return false;
    return CheckResolution(width, height, bin, type);
}

template <class TBase>
template <class Flag>
bool CFrameBufferCamera<TBase>::SetFlagForRegion(Flag& flag, bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool old = flag;
    flag = on;
    if (RegionAccepted(this->iWidth, this->iHeight, this->iBin, this->iImageType))
        return true;
    flag = old;
    DbgPrint(-1, "SetResolution", "region %d x %d, bin %d refused with the new mode: mode unchanged\n",
             this->iWidth, this->iHeight, this->iBin);
    return false;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!RegionAccepted(width, height, bin, type))
        return false;

    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iHeight = height;
        this->iWidth = width;
        // The stored high-speed flag, so that the sensor's ADC and the FPGA's
        // (SetOutput16Bits below) agree.
        if (type != this->iImageType || bin != this->iBin)
            InitSensorMode(this->bHardwareBin, bin, this->bHighSpeed, type);
        this->iBin = bin;
        this->iImageType = type;
        DbgPrint(-1, "SetResolution", "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n", this->iStartX,
                 this->iStartY, width, height, bin);
        if (this->iStartX + width > this->iMaxWidth || this->iStartY + height > this->iMaxHeight) {
            this->iStartX = (this->iMaxWidth - bin * width) / 2;
            this->iStartY = (this->iMaxHeight - bin * height) / 2;
        }
        x = this->iStartX;
        y = this->iStartY;
    }
    ApplyRegion(*this, x, y, Is16Bit(type));
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::Cam_SetResolution()
{
    const FrameBufferWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int columns = SoftBin() * this->iWidth;
    const int rows = SoftBin() * this->iHeight;
    if (win.bBinDataLen)
        this->SetFPGABinDataLen(static_cast<unsigned int>(GetRealImageSize() / 4));

    int width, height;
    if (HardBinReadout()) {
        // The sensor window counts unbinned columns and lines.
        width = 2 * columns;
        height = win.iHardBinRowsMul * (rows + iFPGASkipLine);
    } else {
        width = RoundUp(columns, win.iWidthAlign);
        height = RoundUp(rows, win.iHeightAlign) + iFPGASkipLine;
    }
    SensorHold(true);
    WriteSensor16(win.usWidthReg, static_cast<unsigned int>(width));
    WriteSensor16(win.usHeightReg, static_cast<unsigned int>(height));
    SensorHold(false);
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
    if (win.bLogRegion)
        DbgPrint(-1, "Cam_SetResolution", "Cam_SetResolution: %d, %d\n", columns, rows);
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetStartPos(int x, int y)
{
    const FrameBufferWindow& win = pFamily->window;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        x = RoundDown(std::max(x, 0), win.iStartXAlign);
        y = RoundDown(std::max(y, 0), HardBinReadout() ? win.iStartYAlignHardBin : win.iStartYAlign);
        // 64-bit sums: a start near INT_MAX is clamped, not wrapped.
        const long long spanY = static_cast<long long>(this->iBin) * this->iHeight;
        const long long spanX = static_cast<long long>(this->iBin) * this->iWidth;
        this->iStartY = y + spanY > this->iMaxHeight ? static_cast<int>(this->iMaxHeight - spanY) : y;
        this->iStartX = x + spanX > this->iMaxWidth ? static_cast<int>(this->iMaxWidth - spanX) : x;
    }
    FollowRegionMaps(*this);

    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->SetFPGAHBLK(0);
    this->SetFPGAVBLK(static_cast<unsigned short>(iFPGASkipLine));
    WriteSensorList(win.startPosBeforeHold);
    SensorHold(true);
    WriteSensorList(win.startPosInHold);
    WriteSensor16(win.usStartXReg, static_cast<unsigned int>(this->iStartX));
    WriteSensor16(win.usStartYReg, static_cast<unsigned int>(this->iStartY));
    SensorHold(false);
    if (win.bLogRegion)
        DbgPrint(-1, "SetStartPos", "SetStartPos: %ld, %ld\n", static_cast<long>(this->iStartX),
                 static_cast<long>(this->iStartY));
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    this->SetFPGAADCWidthOutputWidth(OutputAdc(on), on);
    iMaxDataSize = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
    return true;
}

template <class TBase>
int CFrameBufferCamera<TBase>::GetRealImageSize()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int s = SoftBin();
    return s * this->iWidth * s * this->iHeight * (this->bOutput16Bits ? 2 : 1);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::IsHardBinRun()
{
    return HardBinReadout();
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::SetCMOSClk(int kHz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", kHz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iCMOSClk = kHz;
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetCMOSClk()
{
    return SetCMOSClk(pFamily->iSensorClkKHz);
}

template <class TBase>
void CFrameBufferCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk <= 0)
        return;
    const int rows = SoftBin() * this->iHeight;
    const long double lineUs = static_cast<long double>(this->usPkg) * 1000 / this->iCMOSClk;
    this->iFrameTimeUs = static_cast<int>(lineUs * (rows + iBlankLineOffset));
    if (this->bDDREnable) {
        const int rate = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
        const long long product = static_cast<long long>(this->iFPSPerc) * rate;
        const double bytesPerUs = product * 10 / 1000000.0;
        this->iXferTimeUs = bytesPerUs > 0 ? static_cast<int>(GetRealImageSize() / bytesPerUs) : 0;
    } else {
        this->iXferTimeUs = 0;
    }
}

template <class TBase>
void CFrameBufferCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure > kMaxFpsExposureUs)
        return;
    const float bytes = static_cast<float>(GetRealImageSize());
    const int rows = SoftBin() * this->iHeight;
    if (bytes <= 0 || this->usPkg == 0)
        return;
    if (!this->bDDREnable) {
        if (this->iFrameTimeUs <= 0)
            return;
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = this->fMaxFPS * bytes / 1000000.0f;
    } else {
        const int rate = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
        const float usbMBps = static_cast<float>(this->iFPSPerc) * rate * 10 / 1000000.0f;
        const float usbFps = usbMBps * 1000000.0f / bytes;
        const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                                (static_cast<float>(rows + iBlankLineOffset) * this->usPkg);
        this->fMaxFPS = std::min(usbFps, sensorFps);
        this->fMaxDataRate = std::min(usbMBps, sensorFps * bytes / 1000000.0f);
    }
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    const FrameBufferFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk < f.iSensorClkKHz)
        return false;

    percent = CapBandwidth(std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax));
    int value = percent;
    if (bAuto && !this->bAutoFPS)
        value = this->bUSB3Host ? kAutoBandwidthUSB3 : kAutoBandwidthUSB2;
    this->iFPSPerc = value;
    this->bAutoFPS = bAuto;

    const bool hardBin = HardBinReadout();
    const int s = SoftBin();
    const long long columns = s * this->iWidth;
    const long long rows = s * this->iHeight;
    const int bytesPerPixel = this->bOutput16Bits ? 2 : 1;
    const int rate = this->bUSB3Host ? f.iUsb3Rate : f.iUsb2Rate;
    const double frameBytes = static_cast<double>(columns * rows * bytesPerPixel);

    BandwidthInput in{};
    in.iPercent = value;
    in.iLinePercent = this->bDDREnable ? value : NoDdrLinePercent(value);
    in.bDdr = this->bDDREnable;
    in.iRate = rate;
    in.iMaxDataSize = iMaxDataSize;
    in.llFrameBytes = columns * rows * bytesPerPixel;
    in.llRows = rows;
    in.iBlankLines = iBlankLineOffset;
    in.bHardBin = hardBin;
    in.iSensorClkKHz = this->iCMOSClk;
    in.iPkgMin = iFrameLengthPkgMin;
    const BandwidthSetting bw = BandwidthLaw(f, in);
    const float fpgaPercent = bw.fFpgaPercent;
    const int line = bw.iLine;

    this->usPkg = static_cast<unsigned short>(line);
    const int hmax = SensorLineLength(f, this->usPkg);
    DbgPrint(-1, "SetFPSPerc", "Sensor HMAX:0X%x \n", hmax);
    SensorHold(true);
    WriteSensor16(f.usHmaxReg, static_cast<unsigned int>(hmax));
    SensorHold(false);
    this->SetFPGAHMAX(this->usPkg);
    if (pEdition->bFrameBuffer)
        this->SetFPGABandWidth(fpgaPercent);

    float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                      (static_cast<float>(rows + iBlankLineOffset) * static_cast<float>(this->usPkg));
    if (hardBin)
        sensorFps /= 2;
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk,
             static_cast<double>(sensorFps), sensorFps * frameBytes / 1000000.0, value, this->usPkg);
    if (this->bDDREnable) {
        const double outMBps = static_cast<double>(value) * rate * 10 / 1000000.0;
        DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", outMBps,
                 frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, static_cast<double>(fpgaPercent));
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
bool CFrameBufferCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const FrameBufferShutter& sh = pFamily->shutter;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                  static_cast<unsigned long long>(this->iExpMax));
    this->lExposure = us;
    // Leaving the long-exposure mode keeps the FPGA's trigger mode on in the
    // trigger camera modes.
    this->SetLongExpMode(us > kLongExposureUs);

    const float lineUs = static_cast<float>(this->usPkg) * 1000.0f / static_cast<float>(std::max(this->iCMOSClk, 1));
    CalcMaxFPS();

    // In long-exposure mode the FPGA and the capture thread time the exposure;
    // the sensor runs frames a little longer than the frame time (cameras with
    // a frame buffer) or as long as the exposure.
    unsigned long long timing = us;
    if (this->bLongExpMode && pEdition->bFrameBuffer)
        timing = static_cast<unsigned long long>(this->iFrameTimeUs) + kLongExposureFrameExtraUs;
    const ShutterSetting shutter = ShutterLaw(
        sh, {timing, lineUs, this->iFrameTimeUs, HardBinReadout(), static_cast<long long>(SoftBin()) * this->iHeight,
             iBlankLineOffset});
    const long long vmax = shutter.llVmax;
    const long long ssh1 = shutter.llSSH1;
    this->iExpLines = shutter.iExpLines;
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
             static_cast<unsigned>(ssh1), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(timing, 0x7FFFFFFF)));
    this->SetFPGAVMAX(static_cast<unsigned int>(vmax));
    DbgPrint(-1, "SetExp", "SSH1:0X%x \n", static_cast<unsigned>(ssh1));
    const unsigned short reg = pFamily->usSSH1Reg;
    SensorHold(true);
    bool ok = true;
    for (const REG_ENTRY& w : SplitLowFirst(reg, static_cast<unsigned long>(ssh1), 3))
        ok = this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const FrameBufferGainLaw& law = pFamily->gain;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    gain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    this->iGain = gain;
    const GainSetting g = GainLaw(law, gain);
    SensorHold(true);
    this->WriteSONYREG(law.usConvReg, g.bHighConversion ? 1 : 0);
    this->WriteSONYREG(law.usCodeReg, static_cast<unsigned char>(g.iCode & 0xFF));
    const bool ok = this->WriteSONYREG(static_cast<unsigned short>(law.usCodeReg + 1), 0);
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
    SensorHold(true);
    const bool ok = WriteSensor16(pFamily->usOffsetReg, static_cast<unsigned int>(this->iBrightness));
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    return SetChannelGains(*this, *pEdition, wbR, wbB, bAuto);
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::SetHardwareBin(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        bin = this->iBin;
        if (bin != 2 && bin != 4) {
            this->bHardwareBin = on;
            return true;
        }
        if (!SetFlagForRegion(this->bHardwareBin, on))
            return false;
        type = this->iImageType;
    }
    const bool running = PauseCapture();
    InitSensorMode(on, bin, this->bHighSpeed, type);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetHighSpeedMode(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!SetFlagForRegion(this->bHighSpeed, on))
            return false;
        bin = this->iBin;
        type = this->iImageType;
        switch (pFamily->eHighSpeedSwitch) {
        case FB_HS_STORE_ONLY:
            return true;
        case FB_HS_REPROGRAM:
            if (this->bOutput16Bits && !HardBinReadout())
                return true; // the high-speed read-out serves 8-bit output only
            break;
        case FB_HS_REPROGRAM_ALWAYS:
            break;
        }
    }
    const bool running = PauseCapture();
    InitSensorMode(this->bHardwareBin, bin, on, type);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
    }
    if (!pEdition->bFrameBuffer)
        return true; // no frame buffer fitted: the flag is only stored
    const bool running = PauseCapture();
    this->EnableFPGADDR(on);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::StartSensorStreaming()
{
    PrepareSensorStreaming();
    this->WriteSONYREG(kRegXmsta, 0);
    this->WriteSONYREG(kRegStandby, 0);
    PauseMs(kStreamStartPauseMs);
    return this->FPGAStart();
}

template <class TBase>
bool CFrameBufferCamera<TBase>::StopSensorStreaming()
{
    this->FPGAStop();
    return this->WriteSONYREG(kRegStandby, 1);
}

// ===========================================================================
// Capture and trigger threads
// ===========================================================================
//
// The threads are the capture engine's (common/CaptureEngine.h), driven by
// the skeleton's capture profile and long-exposure timeline below.


template <class TBase>
void CFrameBufferCamera<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CFrameBufferCamera*>(static_cast<CCameraBase*>(camera))->engine.CaptureLoop(run);
}

template <class TBase>
void CFrameBufferCamera<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CFrameBufferCamera*>(static_cast<CCameraBase*>(camera))->engine.TriggerThread(run);
}

template <class TBase>
int CFrameBufferCamera<TBase>::CaptureFrameBytes()
{
    return GetRealImageSize();
}

template <class TBase>
bool CFrameBufferCamera<TBase>::StartStreaming()
{
    return StartSensorStreaming();
}

template <class TBase>
bool CFrameBufferCamera<TBase>::StopStreaming()
{
    return StopSensorStreaming();
}

// ===========================================================================
// Image read-out
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    return ReadOutCurrentImage(*this, *pEdition, [this] { return SoftBin(); }, buf, len, waitMs);
}

template class CFrameBufferCamera<CCameraBase>;
template class CFrameBufferCamera<CCameraCool>;
