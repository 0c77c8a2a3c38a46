// CFrameBufferCamera: construction, sensor and FPGA programming, timing model,
// controls and mode switches, the capture and trigger threads and the image
// read-out. The template is instantiated here for both bases.
#include "setA/FrameBufferCamera.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "CirBuf.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "linuxstubs.h"
#include "CameraCool.h"

namespace {

// Sensor registers common to every family of the skeleton.
constexpr unsigned short kRegStandby = 0x3000;   // 1 stops the sensor, 0 runs it
// SensorHold writes 1 here before a group of sensor writes and 0 after it, so that related
// registers change together.
constexpr unsigned short kRegHold = 0x3001;      // register hold
constexpr unsigned short kRegXmsta = 0x3004;     // written 0 before the sensor runs

// Exposures above this take the FPGA-timed long-exposure mode, microseconds.
constexpr unsigned long long kLongExposureUs = 999999;
// In long-exposure mode the sensor runs frames this much longer than the frame time.
constexpr int kLongExposureFrameExtraUs = 10000;
// CalcMaxFPS keeps its values for exposures above this, microseconds.
constexpr unsigned long long kMaxFpsExposureUs = 99999;
// Most of the auto-exposure ceiling, ms.
constexpr int kAutoExpMaxMsCap = 2000000;
// Automatic bandwidth starts at these percentages.
constexpr int kAutoBandwidthUSB3 = 100;
constexpr int kAutoBandwidthUSB2 = 80;
// Without the DDR buffer, the bandwidth cap for large 16-bit frames.
constexpr int kLargeFrame16Percent = 90;
// Pauses of the start-up and of streaming, ms.
constexpr unsigned int kFpgaResetPauseMs = 20;
constexpr unsigned int kStreamStartPauseMs = 30;
// Largest sensor line length, frame length and shutter line.
constexpr int kMaxLineLength = 0xFFFF;
constexpr long long kMaxVmax = 0xFFFFFF;
// SSH1 goes out as three bytes, but only values up to 17 bits pass; anything larger is replaced by
// the even number below this limit, not by the limit itself.
constexpr long long kMaxSSH1 = 0x1FFFF;
constexpr long long kClampedSSH1 = 0x1FFFE;
// Lines between SSH1 and the end of the frame that do not expose.
constexpr int kExpLinesOffset = 6;
// FPGA channel gain of unity.
constexpr int kUnityChannelGain = 128;

// The product is an unsigned int, so pauses up to 4294967 ms fit; the callers in this file stay
// far below that.
void PauseMs(unsigned int ms)
{
    usleep(ms * 1000);
}

// Gives the next multiple at or above the value: 1001 with multiple 8 becomes 1008 / 8 * 8 = 1008,
// while 1000 stays 1000. A multiple of 0 or 1 returns the value unchanged, which also avoids a
// division by zero.
int RoundUp(int value, int multiple)
{
    if (multiple <= 1)
        return value;
    return (value + multiple - 1) / multiple * multiple;
}

// Integer division drops the remainder, so 1001 with multiple 8 becomes 1000. It rounds towards
// zero, so a negative value would move up; SetStartPos therefore clamps to 0 before calling it.
int RoundDown(int value, int multiple)
{
    if (multiple <= 1)
        return value;
    return value / multiple * multiple;
}

// IMAGE_GREY32 counts as 16-bit because GetImage builds its words from 16-bit samples, so the
// camera has to deliver those.
bool Is16Bit(IMAGE_TYPE type)
{
    return type == IMAGE_GREY32 || type == IMAGE_RAW16;
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CFrameBufferCamera<TBase>::CFrameBufferCamera(const FrameBufferFamily& family, const FrameBufferEdition& e)
    : iMaxDataSize(family.iUsb3Rate), iBlankLineOffset(family.iLoadBlankLines), iFPGASkipLine(family.iLoadSkipLines),
      iFrameLengthPkgMin(family.iLoadPkgMin), pFamily(&family), pEdition(&e)
{
    DbgPrint(-1, e.pszClass, "CCAMERA::CCAMERA()\n");

    this->pszCameraName = e.pszName;
    this->pszShortName = e.pszShortName;
    this->iVID = EKR_VENDOR_ID;
    // The product ID is looked up by the class name string, so pszClass in the edition data must
    // match the name the lookup knows.
    this->iPID = EKRProductOfClass(e.pszClass);
    this->dPixelSize = e.dPixelSize;
    this->iBitDepth = e.iBitDepth;
    this->iBayerPattern = e.iBayerPattern;
    // Entries beyond the edition's table become 0 and the last one is forced to 0. RegionAccepted
    // stops at the first entry that is not positive, so a 0 in the middle would hide the bins
    // after it.
    for (size_t i = 0; i < sizeof this->szSupportedBins; i++)
        this->szSupportedBins[i] = i < sizeof e.acBins ? static_cast<char>(e.acBins[i]) : 0;
    this->szSupportedBins[sizeof this->szSupportedBins - 1] = 0;
    this->iMaxWidth = this->iWidth = e.iMaxWidth;
    this->iMaxHeight = this->iHeight = e.iMaxHeight;
    this->fElecPerADU = e.fElecPerADU;

    this->iExpMin = e.iExpMin;
    this->iExpMax = e.iExpMax;
    this->iExpDefault = e.iExpDefault;
    this->lExposure = static_cast<unsigned long long>(e.iExpDefault);
    this->iGainMin = e.iGainMin;
    this->iGainMax = e.iGainMax;
    this->iGainDefault = this->iGain = e.iGainDefault;
    this->iGammaMin = e.iGammaMin;
    this->iGammaMax = e.iGammaMax;
    this->iGammaDefault = this->iGamma = e.iGammaDefault;
    this->iOffsetMin = e.iOffsetMin;
    this->iOffsetMax = e.iOffsetMax;
    this->iOffsetDefault = this->iBrightness = e.iOffsetDefault;
    this->iBandwidthMin = e.iBandwidthMin;
    this->iBandwidthMax = e.iBandwidthMax;
    // Mono editions leave the white balance range untouched; SetRGBBalance returns for them before
    // it reads these fields.
    if (e.bColor) {
        this->iWBMin = e.iWBMin;
        this->iWBMax = e.iWBMax;
        this->iWB_RDefault = this->iWB_R = e.iWBRDefault;
        this->iWB_BDefault = this->iWB_B = e.iWBBDefault;
    }
    this->iLowGain = e.iLowGain;
    this->iUnityGain = e.iUnityGain;
    this->iHighGain = e.iHighGain;
    this->iOffsetLowGain = e.iOffsetLowGain;
    this->iOffsetUnityGain = e.iOffsetUnityGain;
    this->iOffsetHighGain = e.iOffsetHighGain;

    this->bIsColor = e.bColor;
    this->bSupportRGB24 = this->bSupportY8 = e.bColor;
    this->bCtrlWB_R = this->bCtrlWB_B = e.bColor;
    this->bSupportRAW8 = e.bSupportRAW8;
    this->bSupportRAW16 = e.bSupportRAW16;
    this->bCtrlGain = e.bCtrlGain;
    this->bCtrlExposure = e.bCtrlExposure;
    this->bCtrlOffset = e.bCtrlOffset;
    this->bCtrlBandwidth = e.bCtrlBandwidth;
    this->bCtrlBandwidthAuto = e.bCtrlBandwidthAuto;
    this->bCtrlTemperature = e.bCtrlTemperature;
    this->bCtrlHardwareBin = e.bCtrlHardwareBin;
    this->bCtrlHighSpeed = e.bCtrlHighSpeed;
    this->bST4Port = e.bST4Port;
    this->bUSB3Camera = e.bUSB3Camera;

    this->iAutoGainMax = e.iAutoGainMax;
    // A smaller ceiling already set by the base stays; only a larger one is cut to the cap.
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, kAutoExpMaxMsCap);
    // SetFPSPerc refuses to work while iCMOSClk is below the family's clock, so the clock has to
    // be set before any timing is computed.
    this->iCMOSClk = family.iSensorClkKHz;
    this->iFPSPerc = e.iFPSPerc;
    this->bAutoFPS = e.bAutoFPS;
    this->iFPSPercUSB3Default = e.iFPSPercUSB3Default;
    this->usPkg = e.usPkg;
    this->bDDREnable = e.bFrameBuffer;
    this->iTempSensorType = e.iTempSensorType;
    this->iHeaterType = e.iHeaterType;
    this->bFPGABin = false;

    // A mismatch is only logged. What InitCamera does about the cooler depends on the base class
    // through FrameBufferHasCooler, not on this flag of the edition.
    if (e.bCooled != FrameBufferHasCooler<TBase>::value)
        DbgPrint(-1, e.pszClass, "edition and base class disagree on the cooler\n");

    // Comes after the assignments above, which would otherwise overwrite whatever it sets. The
    // white balance call that follows uses the values as they stand afterwards.
    this->LoadSetting();
    // Writes the channel gains; refused quietly while the device is closed.
    SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

template <class TBase>
CFrameBufferCamera<TBase>::~CFrameBufferCamera()
{
    // snprintf cuts a long class name to the size of the tag instead of writing past it.
    char tag[96];
    snprintf(tag, sizeof tag, "~%s", pEdition->pszClass);
    DbgPrint(-1, tag, "CCAMERA::~CCAMERA()\n");
    // The base's CloseCamera (the cooled layer's stops the cooler first).
    this->CloseCamera();
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::HardBinReadout() const
{
    // The sensor's own binning serves only bins 2 and 4; with bin 1 or 3 the flag may be on
    // without changing the read-out. Most size and timing code asks this method rather than the
    // flag.
    return this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
}

// The binning left for GetImage to do in software. The sensor takes a factor of 2 out of a
// hardware-binned read-out, so bin 4 leaves 2 and bin 2 leaves 1; without hardware binning bin 4
// leaves all 4.
template <class TBase>
int CFrameBufferCamera<TBase>::SoftBin() const
{
    if (HardBinReadout())
        return this->iBin / 2;
    return this->iBin;
}

// Splits a 16-bit value over two neighbouring registers, low byte first: 0x1234 puts 0x34 in reg
// and 0x12 in reg + 1. Bits above 16 are dropped. Callers wrap it in SensorHold so that the sensor
// does not use half of a new value.
template <class TBase>
bool CFrameBufferCamera<TBase>::WriteSensor16(unsigned short reg, unsigned int value)
{
    this->WriteSONYREG(reg, static_cast<unsigned char>(value & 0xFF));
    return this->WriteSONYREG(static_cast<unsigned short>(reg + 1), static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Sends the entries in table order. An entry with REG_PAUSE is a delay in ms and not a register
// write. A failed write does not end the list: the write stands before "&& ok", so it is still
// carried out after an earlier failure, and the result is false if any write failed.
template <class TBase>
bool CFrameBufferCamera<TBase>::WriteSensorList(const RegList& list)
{
    bool ok = true;
    for (const REG_ENTRY& entry : list) {
        if (entry.reg == REG_PAUSE)
            PauseMs(entry.value);
        else
            ok = this->WriteSONYREG(entry.reg, static_cast<unsigned char>(entry.value & 0xFF)) && ok;
    }
    return ok;
}

// Holds do not nest: there is no counter, so the first release ends the hold whoever began it.
// Code that calls another method which holds and releases must not rely on its own hold
// afterwards.
template <class TBase>
bool CFrameBufferCamera<TBase>::SensorHold(bool on)
{
    return this->WriteSONYREG(kRegHold, on ? 1 : 0);
}

// The running state has to be read before StopCapture, which changes it. The caller uses the
// result to decide whether to start the capture again. The callers here drop mtxUsb first, because
// the capture loop takes that lock itself.
template <class TBase>
bool CFrameBufferCamera<TBase>::PauseCapture()
{
    const bool running = this->IsCaptureRunning();
    this->StopCapture();
    return running;
}

// Programs the current region again after a mode change. The start position is saved first because
// SetResolution may centre the region, and SetStartPos then puts the old start back. The lock is
// held only while the values are copied.
template <class TBase>
bool CFrameBufferCamera<TBase>::ReapplyRegion()
{
    int x, y, w, h, bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        x = this->iStartX;
        y = this->iStartY;
        w = this->iWidth;
        h = this->iHeight;
        bin = this->iBin;
        type = this->iImageType;
    }
    if (!SetResolution(w, h, bin, type))
        return false;
    return SetStartPos(x, y);
}

// ===========================================================================
// Hooks (defaults)
// ===========================================================================

template <class TBase>
int CFrameBufferCamera<TBase>::SelectMode(bool highSpeed, bool out16)
{
    // Hardware binning has its own read-out mode and takes precedence over high speed.
    if (HardBinReadout())
        return FB_MODE_HARDWARE_BIN;
    // Some families follow the stored flag and ignore the argument, so a caller should store the
    // flag before relying on the argument alone.
    const bool wanted = pFamily->bHighSpeedFromMember ? this->bHighSpeed : highSpeed;
    // With 16-bit output a request for high speed falls back to the normal mode unless the family
    // allows the combination.
    if (wanted && (!out16 || pFamily->bHighSpeedWith16))
        return FB_MODE_HIGH_SPEED;
    return FB_MODE_NORMAL;
}

// Looks up the ADC width in the same mode table that InitSensorMode programs from, so that the
// FPGA expects the width the sensor delivers.
template <class TBase>
ADC_BIT CFrameBufferCamera<TBase>::OutputAdc(bool out16)
{
    return pFamily->aModes[SelectMode(this->bHighSpeed, out16)].bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW;
}

// Default hook, called last by RegionAccepted: it adds no limit to those already tested there.
template <class TBase>
bool CFrameBufferCamera<TBase>::CheckResolution(int, int, int, IMAGE_TYPE)
{
    return true;
}

// Default hook: the percentage, already clamped to the bandwidth range by SetFPSPerc, passes
// unchanged. What the hook returns is what gets stored when automatic bandwidth does not choose
// the value.
template <class TBase>
int CFrameBufferCamera<TBase>::CapBandwidth(int percent)
{
    return percent;
}

// Applies to USB3 with 16-bit output when the percentage is above 90; a family limit of 0 or less
// turns the cap off. SetFPSPerc divides by the result, so 90 makes the sensor line about 11
// percent longer than 100 does.
template <class TBase>
int CFrameBufferCamera<TBase>::NoDdrLinePercent(int percent)
{
    if (pFamily->iCap16Pixels <= 0 || !this->bUSB3Host || !this->bOutput16Bits || percent <= kLargeFrame16Percent)
        return percent;
    const long long w = this->iWidth, h = this->iHeight, bin = this->iBin;
    // With hardware binning on, the binned size is compared with its own limit; otherwise the size
    // is counted in unbinned pixels: 3000 x 2000 at bin 2 counts as 24,000,000. The products are
    // 64-bit.
    const bool large = this->bHardwareBin ? w * h > pFamily->iCap16PixelsHardBin : w * h * bin * bin > pFamily->iCap16Pixels;
    return large ? kLargeFrame16Percent : percent;
}

// Default hook with nothing to do. StartSensorStreaming calls it while the sensor is still in
// standby, before the registers that set it running.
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
    if (!this->bDeviceOpen)
        return false;

    // Both thread functions are set before the first step that can fail, so the thread objects
    // know their functions even if the start-up ends early.
    this->thrCapture.InitFuncPt(WorkingFunc);
    this->thrTrigger.InitFuncPt(TriggerFunc);
    if (!this->InitVariable())
        return false;
    this->SetHPCStates(true);

    const FrameBufferFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);

        SensorHold(true);
        WriteSensorList(f.startup);
        WriteSensorList(f.afterStartup);
        SensorHold(false);

        // The FPGA gets a pause after its reset before the next command, and the sensor clock is
        // started only then.
        this->FPGAReset();
        PauseMs(kFpgaResetPauseMs);
        this->SendCMD(REQ_SENSOR_CLK_START);

        // The frame buffer is tested before it is switched on below. A failed test ends the
        // start-up with false, leaving the sensor and FPGA without the settings that follow.
        if (pEdition->bFrameBuffer && !this->FPGADDRTest())
            return false;

        this->SetFPGAAsMaster(true);
        // The FPGA stays stopped while its registers are written; StartSensorStreaming starts it
        // again when a capture begins.
        this->FPGAStop();
        this->EnableFPGADDR(pEdition->bFrameBuffer && this->bDDREnable);
        // A starting value: InitSensorMode below replaces it with the width of the chosen mode.
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGAGain(kUnityChannelGain, kUnityChannelGain, kUnityChannelGain, kUnityChannelGain);
    }

    // With if constexpr the cooler calls are not instantiated for the base without a cooler, which
    // need not have these methods. The cooler starts at zero power with automatic control off,
    // whatever target is stored.
    if constexpr (FrameBufferHasCooler<TBase>::value) {
        this->StartAutoTempThr();
        this->SetPowerPerc(0);
        this->SetAutoTemp(false, this->iTargetTemp);
    }

    this->SetGamma(this->iGamma);
    SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    SetBrightness(this->iBrightness);

    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // SetFPSPerc picks an automatic starting value only when automatic mode is being switched
        // on. Here it may already be on from the settings, so the value for the link is chosen
        // beforehand.
        if (this->bAutoFPS)
            this->iFPSPerc = this->bUSB3Host ? kAutoBandwidthUSB3 : kAutoBandwidthUSB2;
        // The order matters. The clock must be valid for SetFPSPerc, InitSensorMode sets the blank
        // lines and shortest line it computes with, and SetExp needs the line length that
        // SetFPSPerc has stored.
        SetCMOSClk();
        InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iImageType);
        SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
        SetGain(this->iGain, this->bAutoGain);
        SetExp(this->lExposure, this->bAutoExp);
    }
    // The start-up ends with the FPGA stopped and the sensor in standby; the capture or trigger
    // loop sets them running.
    StopSensorStreaming();
    return true;
}

// Programs the read-out mode and stores the bin first, since SelectMode reads the member. The
// hardwareBin argument goes to the log only: the choice follows bHardwareBin, so callers must have
// set that flag before.
template <class TBase>
bool CFrameBufferCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    const bool out16 = Is16Bit(type);
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin, out16 ? 1 : 0);

    const FrameBufferMode& mode = pFamily->aModes[SelectMode(highSpeed, out16)];
    SensorHold(true);
    // These three values feed Cam_SetResolution, SetStartPos, SetFPSPerc and SetExp. After a mode
    // change those have to run again, or the sensor window and the timing still belong to the old
    // mode.
    iFPGASkipLine = mode.iSkipLines;
    iBlankLineOffset = mode.iBlankLines;
    iFrameLengthPkgMin = out16 ? mode.iPkgMin16 : mode.iPkgMin;
    WriteSensorList(mode.before);
    // The FPGA's width changes between the two register lists of the mode. 16-bit output needs
    // both a mode that offers it and an image type that wants it.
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
    // Width and height are sizes after binning, so the bin must be known to be supported before it
    // is used to multiply them.
    bool binOk = false;
    for (size_t i = 0; i < sizeof this->szSupportedBins && this->szSupportedBins[i] > 0; i++)
        binOk = binOk || this->szSupportedBins[i] == bin;
    if (!binOk)
        return false;

    // Limits are tested on the unbinned size. The 64-bit products keep a huge width times the bin
    // from wrapping round to a value that would pass.
    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    if (w > this->iMaxWidth || static_cast<int>(type) > IMAGE_RAW16 || static_cast<int>(type) < 0 ||
        h > this->iMaxHeight || w <= 0 || h <= 0)
        return false;
    // With hardware binning the binned size itself must be aligned. Width 1004 at bin 2 gives 2008
    // unbinned, a multiple of 8, and passes in software; with hardware binning it is refused
    // because 1004 leaves 4.
    if (this->bHardwareBin && (bin == 2 || bin == 4) && (height % 2 != 0 || width % 8 != 0))
        return false;
    if (h % 2 != 0 || w % 8 != 0)
        return false;
    return CheckResolution(width, height, bin, type);
}

// Sets the flag, tests the current region under it and puts the old value back on refusal, all
// under one lock. Nothing is written to the camera here, so a refused switch needs no undoing; the
// caller programs the new mode afterwards.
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

// Sets the size, bin and type, then everything that depends on them. The first lock ends before
// SetStartPos, because that call reaches the dark frame and hot-pixel locks, which must not be
// taken under the register lock. A refused region leaves all settings as they were.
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
            // Centres the region in unbinned columns: with a sensor 4000 wide, 1000 columns at bin
            // 2 start at (4000 - 2000) / 2 = 1000. SetStartPos then rounds the start down to the
            // family's alignment.
            this->iStartX = (this->iMaxWidth - bin * width) / 2;
            this->iStartY = (this->iMaxHeight - bin * height) / 2;
        }
        x = this->iStartX;
        y = this->iStartY;
    }
    SetStartPos(x, y);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The output width comes first because GetRealImageSize depends on it, and both the data
    // length in Cam_SetResolution and the line length in SetFPSPerc are worked out from that
    // width.
    SetOutput16Bits(Is16Bit(type));
    Cam_SetResolution();
    SetCMOSClk();
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    return true;
}

// The sensor and the FPGA get different sizes. The FPGA gets exactly the rows and columns of the
// transferred frame; the sensor window also holds the skip lines and any alignment surplus.
template <class TBase>
bool CFrameBufferCamera<TBase>::Cam_SetResolution()
{
    const FrameBufferWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int columns = SoftBin() * this->iWidth;
    const int rows = SoftBin() * this->iHeight;
    // The length is passed in units of 4 bytes, so a frame of 6,400,000 bytes is sent as
    // 1,600,000.
    if (win.bBinDataLen)
        this->SetFPGABinDataLen(static_cast<unsigned int>(GetRealImageSize() / 4));

    int width, height;
    // Width 1000 at bin 4 has SoftBin 2, so the FPGA gets 2000 columns and the sensor window is
    // 4000 wide.
    if (HardBinReadout()) {
        // The sensor window counts unbinned columns and lines.
        width = 2 * columns;
        height = win.iHardBinRowsMul * (rows + iFPGASkipLine);
    } else {
        // Rounds up so that the window is not smaller than the image: 1000 columns with an
        // alignment of 16 give a window of 1008, while the FPGA still gets 1000.
        width = RoundUp(columns, win.iWidthAlign);
        height = RoundUp(rows, win.iHeightAlign) + iFPGASkipLine;
    }
    SensorHold(true);
    WriteSensor16(win.usWidthReg, static_cast<unsigned int>(width));
    WriteSensor16(win.usHeightReg, static_cast<unsigned int>(height));
    SensorHold(false);
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
    return true;
}

// Aligns and clamps the start, lets the dark frame and hot-pixel map follow, then programs it.
// Positions count unbinned sensor pixels. A position out of range is moved, not refused, so the
// stored start may differ from the one asked for.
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
        // Moves the region back when it would pass the edge: with 2000 rows, a height of 500 at
        // bin 2 spans 1000, so a start at 1200 becomes 1000. The result stays at 0 or above
        // because RegionAccepted has limited the span.
        this->iStartY = y + spanY > this->iMaxHeight ? static_cast<int>(this->iMaxHeight - spanY) : y;
        this->iStartX = x + spanX > this->iMaxWidth ? static_cast<int>(this->iMaxWidth - spanX) : x;
    }
    // The dark frame and the hot-pixel map follow the region; their own locks
    // are never taken under the register lock.
    if (this->bCutDark)
        this->AdjustDarkBuff();
    if (this->bHPC)
        this->AdjustHPCTable();

    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->SetFPGAHBLK(0);
    // The FPGA is told the same number of skip lines that Cam_SetResolution adds to the sensor
    // window, so the two must come from the same mode.
    this->SetFPGAVBLK(static_cast<unsigned short>(iFPGASkipLine));
    // The window table holds two lists because some writes come before the register hold and
    // others must take effect together with the new start.
    WriteSensorList(win.startPosBeforeHold);
    SensorHold(true);
    WriteSensorList(win.startPosInHold);
    WriteSensor16(win.usStartXReg, static_cast<unsigned int>(this->iStartX));
    WriteSensor16(win.usStartYReg, static_cast<unsigned int>(this->iStartY));
    SensorHold(false);
    return true;
}

// Stores the output width and gives it to the FPGA along with the ADC width of the matching mode.
// The link's data rate is refreshed here too; SetFPSPerc uses it when it paces the sensor without
// the frame buffer.
template <class TBase>
bool CFrameBufferCamera<TBase>::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    this->SetFPGAADCWidthOutputWidth(OutputAdc(on), on);
    iMaxDataSize = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
    return true;
}

// Bytes in one frame as sent over USB, before software binning. 1000 x 800 at bin 2 with 16-bit
// output is 2000 * 1600 * 2 = 6,400,000 bytes in software and 1000 * 800 * 2 = 1,600,000 with
// hardware binning.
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
    // Only the stored clock changes. Line length, frame time and exposure lines keep their old
    // values until SetFPSPerc runs again.
    this->iCMOSClk = kHz;
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetCMOSClk()
{
    return SetCMOSClk(pFamily->iSensorClkKHz);
}

// Line time is clocks per line over the clock in kHz: 1500 clocks at 75000 kHz take 20 us, so 2000
// rows and 50 blank lines take 41000 us. Everything that uses iFrameTimeUs relies on this running
// after a change of line length.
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
        // The rate is in thousands of bytes per second and the product is percent times rate: 80
        // percent of 40000 gives 32 bytes per us, so a 16,000,000-byte frame takes 500,000 us. The
        // 64-bit product avoids overflow.
        const long long product = static_cast<long long>(this->iFPSPerc) * rate;
        const double bytesPerUs = product * 10 / 1000000.0;
        this->iXferTimeUs = bytesPerUs > 0 ? static_cast<int>(GetRealImageSize() / bytesPerUs) : 0;
    } else {
        // Without the buffer the sensor line is already stretched to the speed of the link, so no
        // separate transfer time is added.
        this->iXferTimeUs = 0;
    }
}

// For exposures above 99999 us the last figures stay. Otherwise the slower of link and sensor sets
// the frame rate: at 32 MB per second an 8 MB frame allows 4 frames per second, even if the sensor
// could deliver 24.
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

// Turns a bandwidth percentage into the sensor's line length and the FPGA's output limit, then
// brings frame time, exposure and maximum frame rate into line. It refuses a clock below the
// family's before changing anything.
template <class TBase>
bool CFrameBufferCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    const FrameBufferFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk < f.iSensorClkKHz)
        return false;

    percent = CapBandwidth(std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax));
    int value = percent;
    // Switching automatic mode on starts from the link's default percentage. While it is already
    // on, the passed percentage counts, which is how CaptureLoop lowers the bandwidth step by step
    // and stays in automatic mode.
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

    float fpgaPercent;
    int line;
    if (this->bDDREnable) {
        // With the frame buffer the sensor runs its shortest line and the FPGA limits the output
        // instead. Its percentage is relative to a rate of 400000: 80 percent of a 40000 link
        // becomes 8.
        fpgaPercent = static_cast<float>(value) * rate / 400000.0f;
        line = iFrameLengthPkgMin;
    } else {
        // The FPGA streams at full rate; the sensor line is stretched so that
        // the sensor never outruns the link.
        fpgaPercent = 100;
        // At a rate of 400000 a 16,000,000-byte frame allows 25 frames per second, or 40000 us
        // each. Over 2000 lines that is 20 us a line, and at 75000 kHz with a line factor of 1
        // this needs 1500 clocks.
        const double usbFps = frameBytes > 0 ? iMaxDataSize * 1000.0 / frameBytes : 0;
        // With hardware binning the frame time is spread over twice as many lines, which halves
        // the line time; the logged frame rate is halved to match.
        const long long lines = (rows + iBlankLineOffset) * (hardBin ? 2 : 1);
        double lineUs = usbFps > 0 ? 1000000.0 / usbFps / static_cast<double>(lines) : 0;
        lineUs *= f.fNoDdrLineFactor;
        const int needed = static_cast<int>(static_cast<float>(lineUs) * static_cast<float>(this->iCMOSClk) / 1000.0f);
        const int linePercent = std::max(1, NoDdrLinePercent(value));
        // A percentage below 100 lengthens the line: 1500 clocks at 80 percent become 1875. The
        // divisor is kept at 1 or more, and the mode's shortest line applies before the stretch.
        line = std::max(needed, iFrameLengthPkgMin) * 100 / linePercent;
        // usPkg and the sensor's register hold 16 bits; a longer line would wrap to a short one
        // and outrun the link.
        if (line > kMaxLineLength)
            line = kMaxLineLength;
    }

    this->usPkg = static_cast<unsigned short>(line);
    // The family factor converts the FPGA's line length to the sensor's. Both chips are given the
    // new line here, since they must stay in step.
    const int hmax = static_cast<int>(static_cast<float>(this->usPkg) * f.fHmaxFactor);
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

    // The frame time needs the new line length, and SetExp then turns the same exposure into a new
    // number of lines. Skipping SetExp would change the real exposure whenever the line time
    // changes.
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
    // The exposure is clamped to the edition's range before it is stored, so a request outside it
    // does not fail but gives the nearest limit.
    us = std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                  static_cast<unsigned long long>(this->iExpMax));
    this->lExposure = us;
    // Leaving the long-exposure mode keeps the FPGA's trigger mode on in the
    // trigger camera modes.
    this->SetLongExpMode(us > kLongExposureUs);

    // Time of one line in us; the clock is raised to at least 1 to avoid dividing by zero.
    const float lineUs = static_cast<float>(this->usPkg) * 1000.0f / static_cast<float>(std::max(this->iCMOSClk, 1));
    CalcMaxFPS();

    // In long-exposure mode the FPGA and the capture thread time the exposure;
    // the sensor runs frames a little longer than the frame time (cameras with
    // a frame buffer) or as long as the exposure.
    unsigned long long timing = us;
    // The sensor keeps running short frames here while the exposure itself is timed by
    // RunLongExposure. Because 10000 us is added, this value exceeds the frame time and takes the
    // first case below.
    if (this->bLongExpMode && pEdition->bFrameBuffer)
        timing = static_cast<unsigned long long>(this->iFrameTimeUs) + kLongExposureFrameExtraUs;
    const long long n = lineUs > 0 ? static_cast<long long>(static_cast<float>(timing) / lineUs) : 0;

    const bool hardBin = HardBinReadout();
    const long long rows = SoftBin() * this->iHeight;
    long long vmax, ssh1;
    // When the exposure exceeds the frame time the frame is stretched and the shutter line stays
    // fixed. At 20 us a line, 100000 us is 5000 lines, so without hardware binning vmax is 5000
    // plus iLongAdd.
    if (timing > static_cast<unsigned long long>(std::max(this->iFrameTimeUs, 0))) {
        vmax = hardBin ? n * sh.iLongMulHardBin + sh.iLongAddHardBin : n + sh.iLongAdd;
        ssh1 = hardBin ? sh.iLongSSH1HardBin : sh.iLongSSH1;
    } else {
        const long long base = hardBin ? rows * sh.iBaseRowsHardBin + iBlankLineOffset * sh.iBaseBlankHardBin +
                                             sh.iBaseAddHardBin
                                       : rows + iBlankLineOffset;
        vmax = base;
        // For a shorter exposure the frame stays whole and the shutter opens later. With 2050
        // lines, a margin of 10 and 500 lines to expose, SSH1 is 1540. The clamp keeps it a margin
        // away from both ends, so zero lines give 2040 and more than 2030 lines give 10.
        ssh1 = std::min(std::max(base - n - sh.iMargin, static_cast<long long>(sh.iMargin)), base - sh.iMargin);
    }
    vmax = std::min(vmax, kMaxVmax);
    if (ssh1 > kMaxSSH1)
        ssh1 = kClampedSSH1;

    // With vmax 2050 and SSH1 1540 this is 504 lines, the count that really exposes after the
    // limits above.
    this->iExpLines = static_cast<int>(vmax - ssh1 - kExpLinesOffset);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
             static_cast<unsigned>(ssh1), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(timing, 0x7FFFFFFF)));
    // The frame length goes to the FPGA, which runs as master, while the shutter line goes to the
    // sensor. Both must be written for an exposure to come out right.
    this->SetFPGAVMAX(static_cast<unsigned int>(vmax));
    DbgPrint(-1, "SetExp", "SSH1:0X%x \n", static_cast<unsigned>(ssh1));
    const unsigned short reg = pFamily->usSSH1Reg;
    // The three bytes of SSH1 share one hold; otherwise a frame could start with old and new bytes
    // mixed.
    SensorHold(true);
    this->WriteSONYREG(reg, static_cast<unsigned char>(ssh1 & 0xFF));
    this->WriteSONYREG(static_cast<unsigned short>(reg + 1), static_cast<unsigned char>((ssh1 >> 8) & 0xFF));
    const bool ok = this->WriteSONYREG(static_cast<unsigned short>(reg + 2), static_cast<unsigned char>((ssh1 >> 16) & 0xFF));
    SensorHold(false);
    return ok;
}

// Maps the gain to a sensor code and a conversion switch. From iSwitch on, the switch is set and
// the code starts again lower. With iSwitch 100 and iSubtrahend 90, say, gain 99 gives code 33 and
// gain 120 gives code 10.
template <class TBase>
bool CFrameBufferCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const FrameBufferGainLaw& law = pFamily->gain;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    gain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    this->iGain = gain;
    const bool high = gain >= law.iSwitch;
    // One code step covers three gain steps, so 90, 91 and 92 all give 30 below the switch.
    const int code = high ? (gain - law.iSubtrahend) / 3 : gain / 3;
    SensorHold(true);
    this->WriteSONYREG(law.usConvReg, high ? 1 : 0);
    this->WriteSONYREG(law.usCodeReg, static_cast<unsigned char>(code & 0xFF));
    const bool ok = this->WriteSONYREG(static_cast<unsigned short>(law.usCodeReg + 1), 0);
    SensorHold(false);
    return ok;
}

// Clamps the offset to the edition's range and stores the clamped value, so iBrightness shows what
// was sent to the sensor.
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
    if (!pEdition->bColor)
        return true; // mono editions have no channel gains to set
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
    this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
    // Scales so that 50 gives 128, the unity gain, and 60 gives 153. Only the red and blue
    // channels change; the two middle ones stay at unity.
    return this->SetFPGAGain(this->iWB_R * 256 / 100, kUnityChannelGain, kUnityChannelGain, this->iWB_B * 256 / 100);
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
        // At bins 1 and 3 the read-out mode is the same with or without hardware binning, so the
        // flag is stored and the capture goes on undisturbed.
        if (bin != 2 && bin != 4) {
            this->bHardwareBin = on;
            return true;
        }
        // The region is tested before the capture stops, so a refused switch does not interrupt
        // streaming. CMutex is locked again inside this call, so it must allow the same thread to
        // take it twice.
        if (!SetFlagForRegion(this->bHardwareBin, on))
            return false;
        type = this->iImageType;
    }
    const bool running = PauseCapture();
    // The mode has to be programmed here: ReapplyRegion passes the same bin and type, for which
    // SetResolution does not call InitSensorMode.
    InitSensorMode(on, bin, this->bHighSpeed, type);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

// Stores the flag if the region allows it; the family decides whether the sensor is programmed at
// once. As with hardware binning, the lock is released before the capture is stopped and
// restarted.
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
        // The flag takes effect when InitSensorMode next runs, for example on a change of bin or
        // image type.
        case FB_HS_STORE_ONLY:
            return true;
        case FB_HS_REPROGRAM:
            if (this->bOutput16Bits && !HardBinReadout())
                return true; // the high-speed read-out serves 8-bit output only
            // Reached with 8-bit output or in a hardware-binned read-out.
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
    // The line length, frame time and transfer time all depend on the flag, so the region is
    // applied again after the FPGA has switched. The capture pauses meanwhile and resumes if it
    // was running.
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
    // The sensor leaves standby first and gets 30 ms before the FPGA starts taking frames from it.
    PrepareSensorStreaming();
    this->WriteSONYREG(kRegXmsta, 0);
    this->WriteSONYREG(kRegStandby, 0);
    PauseMs(kStreamStartPauseMs);
    return this->FPGAStart();
}

// Stops in the reverse order: the FPGA first, so that it is not waiting on a sensor already in
// standby.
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
// The capture thread (camera mode 0) receives every frame from bulk endpoint
// 0x81 with one transfer set prepared at its start, checks the frame's marks
// and hands it to the ring. When two frames fit in the transfer buffer, the
// set alternates between its two halves: the next frame's transfers run into
// one half while the ring's copier copies the frame in the other, and a half
// is used again only after the ring has said its frame is copied (with one
// half, the copy is waited for before the next transfers). It times long exposures itself
// through the FPGA's trigger signal and asks the FPGA to send a lost long
// exposure again from its DDR buffer. Failed passes count as bad frames; with
// automatic bandwidth, bursts of them in the first 20 seconds lower the
// bandwidth. The trigger thread (camera modes 1 to 6) receives one frame per
// trigger.

namespace {

constexpr unsigned char kEndpoint = XFER_ENDPOINT;
constexpr int kXferBlock = XFER_BLOCK_SIZE;
// A single exposure is tried again only this long after it began, ms.
constexpr unsigned int kSnapRetryMs = 1000;
// The capture thread runs auto exposure itself for frames or exposures above
// this; shorter ones are left to the auto-control thread, whose ceiling it sets.
constexpr long long kInThreadAutoUs = 99999;
constexpr int kAutoControlCeilingUs = 100000;
// Automatic bandwidth: a window after the start, the longest gap between two
// bursts of bad frames that lowers it, the burst size and the step.
constexpr unsigned int kAutoBandwidthWindowMs = 19999;
// Shorter gaps count as a lasting problem; a burst after a longer gap only restarts the
// measurement.
constexpr unsigned int kAutoBandwidthGapMs = 5000;
// The count must exceed this, so the third bad frame completes a burst.
constexpr int kAutoBandwidthBurst = 2;
constexpr int kAutoBandwidthStep = 4;
constexpr int kLowPkgHintCount = 5;
// Empty reads in a row that restart device and stream.
constexpr int kEmptyReadsReset = 4;
// Re-sends of one long exposure from the DDR buffer.
constexpr int kMaxReloads = 3;
// FPGA status: a frame is held in the DDR buffer.
constexpr unsigned char kStatusFrameHeld = 0x04;
// Long exposures above this poll in 10 ms steps (below, one pause), us.
constexpr unsigned long long kPolledLongExposureUs = 1000999;
constexpr unsigned int kPollMs = 10;
// Pass counts of the 10 ms poll: low power begins about 600 ms into the exposure and the XHS stop
// about 800 ms into it.
constexpr int kLowPowerPass = 60;
constexpr int kXhsStopPass = 80;
// Every this many passes the poll reads the FPGA status, so that a camera that
// has left the bus ends the exposure instead of being waited for.
constexpr int kPresencePasses = 100;
constexpr unsigned int kTriggerRaisePauseMs = 25;
// Wait for the frame after a long exposure or a re-send, ms.
constexpr unsigned int kLongExposureFrameWaitMs = 1000;
// Per-transfer time-out of the trigger thread, ms.
constexpr unsigned int kTriggerXferMs = 1000;

// half is the number of 16-bit words in the frame. Head mark and counter are words 0 and 1,
// counter and tail mark the last two. A frame needs at least 8 bytes for these to be four separate
// words, which both loops check before they receive.
void ClearMarkerWords(unsigned char* buf, int half)
{
    unsigned short* words = reinterpret_cast<unsigned short*>(buf);
    words[half - 1] = 0;
    words[half - 2] = 0;
    words[1] = 0;
    words[0] = 0;
}

} // namespace

// The pointer goes back through CCameraBase before the cast to the derived class. A direct cast
// from void* would skip any adjustment of the address between the two types.
template <class TBase>
void CFrameBufferCamera<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CFrameBufferCamera*>(static_cast<CCameraBase*>(camera))->CaptureLoop(run);
}

template <class TBase>
void CFrameBufferCamera<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    CFrameBufferCamera* cam = static_cast<CFrameBufferCamera*>(static_cast<CCameraBase*>(camera));
    if (cam->pFamily->bTriggerReadout)
        cam->TriggerLoop(run);
    // The trigger thread delivers frames only through the ring. Once it ends
    // nothing works any more: a state still "working" from the start of the
    // capture reads as failed, as after a stopped video.
    int working = EKR_EXP_WORKING;
    // The exchange replaces the status only if it still reads as working, so a result set
    // elsewhere in the meantime is kept.
    cam->iExpStatus.compare_exchange_strong(working, EKR_EXP_FAILED);
}

// Raises the trigger signal, waits out the exposure and lowers it again, blocking the capture
// thread meanwhile. The wait is shortened by the family's lead to make room for the steps after
// it: with a lead of 200, a 5 s exposure waits 4800 ms and the two 100 ms pauses fill the rest.
template <class TBase>
void CFrameBufferCamera<TBase>::RunLongExposure(std::atomic<bool>* run, unsigned long long exposure)
{
    const unsigned int lead = static_cast<unsigned int>(pFamily->iLongExpLeadMs);
    DbgPrint(-1, "WorkingFunc", "Begin long exp %d\n", static_cast<int>(exposure / 1000));
    PauseMs(kTriggerRaisePauseMs);
    this->EnableFPGATriggerSignal(true); // the FPGA starts the exposure

    if (exposure > kPolledLongExposureUs) {
        const unsigned int t0 = GetTickCount();
        const unsigned int target = static_cast<unsigned int>(exposure / 1000) - lead;
        DbgPrint(-1, "WorkingFunc", "Long exp poll:%dms lead:%dms\n", static_cast<int>(target), static_cast<int>(lead));
        for (int k = 0;; k++) {
            if (k == kLowPowerPass)
                this->EnableLowPower(true);
            if (k == kXhsStopPass)
                this->EnableFPGAXHSStop(true);
            if (k % kPresencePasses == kPresencePasses - 1) {
                unsigned char status = 0;
                this->ReadFPGAREG(FPGA_REG_STATUS, &status);
            }
            // Ends the wait early when the capture stops, the exposure setting changes or the
            // device is gone. The steps after the loop still run, so the trigger signal does not
            // stay raised.
            if (!*run || this->lExposure != exposure || this->bDeviceGone)
                break;
            // The time is read before the pause, so the pass that finds the target reached has
            // already waited its 10 ms.
            const unsigned int now = GetTickCount();
            PauseMs(kPollMs);
            if (now - t0 >= target) // unsigned: right across a wrap of the tick counter
                break;
        }
    } else {
        // The exposure is cut to whole ms first: 1000500 us with a lead of 200 ms sleeps 800000
        // us. This short wait is one sleep and does not look at the stop flag.
        const long long pauseUs = static_cast<long long>(exposure / 1000) * 1000 - static_cast<long long>(lead) * 1000;
        DbgPrint(-1, "WorkingFunc", "Long exp sleep:%lldus lead:%dms\n", std::max(pauseUs, 0LL), static_cast<int>(lead));
        if (pauseUs > 0)
            usleep(static_cast<useconds_t>(pauseUs));
    }

    // Runs on every way out of the wait, so low power and the XHS stop are undone before the
    // trigger signal falls and the frame is read out.
    this->EnableLowPower(false);
    PauseMs(100);
    PauseMs(100);
    this->EnableFPGAXHSStop(false);
    this->EnableFPGATriggerSignal(false); // the FPGA ends the exposure and sends the frame
}

// Each pass receives at most one frame, offers it to the ring and sorts the outcome: delivered,
// refused by the ring, damaged, short or empty. The single-exposure flag and the frame size are
// read once before the loop, so the transfers and the buffer halves fit only that size.
template <class TBase>
void CFrameBufferCamera<TBase>::CaptureLoop(std::atomic<bool>* run)
{
    // bOldAutoFPS remembers whether automatic bandwidth was on, so that switching it on during a
    // capture can open a new window. It is taken from the setting only the first time the loop
    // runs.
    if (!bOldAutoFPSKnown) {
        bOldAutoFPS = this->bAutoFPS;
        bOldAutoFPSKnown = true;
    }
    unsigned int windowStart = GetTickCount();
    // Starting from the thread's begin means that a first burst within 5 seconds already lowers
    // the bandwidth.
    unsigned int lastBad = windowStart;

    // Brings device, stream and sensor to a stopped state first, whatever the previous capture
    // left behind.
    this->ResetDevice();
    PauseMs(50);
    this->SendCMD(REQ_STOP_STREAM);
    StopSensorStreaming();
    DbgPrint(-1, "WorkingFunc", "working thread begin!\n");

    const bool snap = this->bSnap;
    const int frameBytes = GetRealImageSize();
    // The last block may be partly filled, so a remainder adds one more transfer.
    const int transfers = frameBytes / kXferBlock + (frameBytes % kXferBlock ? 1 : 0);
    const int half = frameBytes / 2;
    this->iDropFrames = 0;
    this->pCirBuf->ResetCirBuff();
    if (!snap) {
        this->iAutoExpCeilingUs = kAutoControlCeilingUs;
        this->StartAutoControlThr();
    }
    this->SendCMD(REQ_START_STREAM);
    StartSensorStreaming();
    this->ResetEndPoint(kEndpoint);
    // The 8 bytes are the four marker words. The test also ensures at least one transfer, by which
    // the time-out below is divided.
    const bool prepared = frameBytes >= 8 &&
                          this->initAsyncXfer(frameBytes, transfers, kXferBlock, kEndpoint, this->pXferBuf);
    if (!prepared)
        DbgPrint(-1, "WorkingFunc", "Do not have enough memory to start the transfer.\n");
    const unsigned int snapStart = GetTickCount();

    // The halves of the transfer buffer (the second one page-aligned, when it fits).
    const size_t secondHalf = (static_cast<size_t>(frameBytes) + 4095) / 4096 * 4096;
    // A frame of 10,000 bytes puts the second half at 12,288, the next multiple of 4096. If both
    // halves do not fit, the single buffer is used and each copy must finish before the next
    // transfer.
    const bool twoHalves = secondHalf + frameBytes <= this->FrameBufferBytes();
    unsigned char* const halves[2] = {this->pXferBuf, twoHalves ? this->pXferBuf + secondHalf : nullptr};
    unsigned char* frame = this->pXferBuf; // where the set receives
    unsigned char* handed = nullptr;       // handed to the ring, copy not yet confirmed
    // Waits for the ring's copy of the handed-over frame; its stale marks must
    // not pass a later frame's check.
    auto settle = [&] {
        if (handed == nullptr)
            return;
        // The marks may be cleared only after the copy is confirmed, or the ring could store a
        // frame without them.
        this->pCirBuf->WaitInsertDone();
        ClearMarkerWords(handed, half);
        handed = nullptr;
    };

    int bad = 0;
    int empty = 0;
    int reloads = 0;
    bool reloadPending = false;

    while (prepared) {
        // Only starting another attempt is refused. A frame waiting to be sent again still gets
        // its pass, because its exposure is already done.
        if (snap && !reloadPending && GetTickCount() - snapStart > kSnapRetryMs) {
            DbgPrint(-1, "WorkingFunc", "snap Exp: EXP_FAILED:%d\n", bad);
            this->iCaptureStatus = EKR_EXP_FAILED;
            break;
        }
        if (!*run || this->bDeviceGone)
            break;

        long long period;
        bool ddr;
        {
            // Frame and transfer time are read under one lock, so both belong to the same setting.
            std::lock_guard<CMutex> lock(this->mtxUsb);
            period = static_cast<long long>(this->iFrameTimeUs) + this->iXferTimeUs;
            ddr = this->bDDREnable;
        }
        const bool longMode = this->bLongExpMode;
        // The local copy lets RunLongExposure notice a change of the setting while it waits.
        const unsigned long long exposure = this->lExposure;
        unsigned int waitMs;
        if (longMode) {
            if (reloadPending) {
                this->FPGABufReload();
                DbgPrint(-1, "WorkingFunc", "Reload long exp data.\n");
            } else {
                RunLongExposure(run, exposure);
                // A new exposure gets the full number of re-sends.
                reloads = 0;
            }
            waitMs = kLongExposureFrameWaitMs;
        } else if (static_cast<long long>(exposure) >= period) {
            // An exposure of 200,000 us waits 1200 ms: the exposure itself plus a second to spare.
            waitMs = static_cast<unsigned int>(exposure / 1000) + (exposure > kLongExposureUs ? 2000 : 1000);
        } else {
            // Twice the period in ms plus 50: 41000 us gives 82 + 50 = 132 ms.
            waitMs = static_cast<unsigned int>(period / 500 + 50);
        }
        const unsigned int xferMs = static_cast<unsigned int>(std::max(period, 0LL) / 1000 / transfers + 100);

        // The buffer to be filled may still be read by the ring's copier. The loop moves to the
        // other half if it can; if there is none or the switch fails, it waits for the copy.
        if (frame == handed) {
            unsigned char* other = frame == halves[0] ? halves[1] : halves[0];
            if (other != nullptr && this->SetAsyncXferBuffer(other))
                frame = other;
            else
                settle();
        }
        int received = 0;
        this->startAsyncXfer(waitMs, xferMs, &received, run, frameBytes);
        settle(); // the previous frame, copied while this one arrived
        if (longMode)
            DbgPrint(-1, "WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(this->lExposure / 1000));
        // Noted on each pass, so that switching automatic bandwidth off and on again counts as a
        // new start even without a bad frame in between.
        if (!this->bAutoFPS)
            bOldAutoFPS = false;

        bool failed = true; // the pass ends in the bad-frame steps
        if (received >= frameBytes) {
            // The ring checks the marks at words 0 and half - 1 and the counters at words 1 and
            // half - 2. The copy may still be running on return.
            const int r = this->pCirBuf->InsertBuffNoWait(frame, frameBytes, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK,
                                                          half - 1, 1, half - 2);
            if (r == CIRBUF_INSERT_OK) {
                handed = frame;
                if (snap) {
                    // The status may turn to success only when the frame is completely in the
                    // ring, since a reader may fetch it at once.
                    settle();
                    DbgPrint(-1, "WorkingFunc", "snap: EXP_SUCCESS\n");
                    this->iCaptureStatus = EKR_EXP_SUCCESS;
                    break;
                }
                this->KeepAutoFrame(frame, static_cast<size_t>(frameBytes));
                // Either a long period or a long exposure is enough to run the automatic controls
                // here.
                if (period > kInThreadAutoUs || static_cast<long long>(this->lExposure) > kInThreadAutoUs) {
                    if (this->bAutoExp || this->bAutoGain)
                        this->AutoExpGain(frame);
                    if (this->bAutoWB && pEdition->bColor)
                        this->AutoWhiBal(frame);
                }
                reloadPending = false;
                continue;
            }
            if (r == CIRBUF_INSERT_REFUSED) {
                // A refusal is a drop but not a bad frame: the endpoint is not reset and the
                // bandwidth stays. Nothing was handed over, so the same buffer can receive again.
                this->iDropFrames++;
                continue;
            }
            const unsigned short* words = reinterpret_cast<const unsigned short*>(frame);
            DbgPrint(-1, "WorkingFunc", "head:0x%x COUNT:%d tail:0x%x count:%d\n", words[0], words[1],
                     words[half - 1], words[half - 2]);
            // All bytes came but the ring's checks failed. A damaged frame that was itself a
            // re-send is not counted as a drop.
            bad++;
            if (!reloadPending)
                this->iDropFrames++;
        } else {
            bool toEnd = false;
            if (longMode && ddr) {
                unsigned char status = 0;
                this->ReadFPGAREG(FPGA_REG_STATUS, &status);
                DbgPrint(-1, "WorkingFunc", "Buffer status:%x\n", status);
                // The exposure need not be repeated while the FPGA still holds its frame. A
                // re-send skips the bad-frame and drop counts but still resets the endpoint below.
                // After three of them, or if no frame is held, the next pass exposes anew.
                if (reloads < kMaxReloads && (status & kStatusFrameHeld)) {
                    reloads++;
                    reloadPending = true;
                    toEnd = true;
                } else {
                    if (reloads >= kMaxReloads)
                        DbgPrint(-1, "WorkingFunc", "USB cable has an exception, reload failed!\n");
                    else
                        DbgPrint(-1, "WorkingFunc", "Data in cache is invalid, could not reload!\n");
                    reloads = 0;
                    reloadPending = false;
                }
            }
            if (!toEnd) {
                bad++;
                DbgPrint(-1, "WorkingFunc", "get len:0x%x drop:%d  frametime:%dus waittime:%dms\n", received, bad,
                         static_cast<int>(period), waitMs);
                if (received == 0 && !(longMode && snap)) {
                    // Nothing at all: no drop, no endpoint reset, no bandwidth step.
                    empty++;
                    DbgPrint(-1, "WorkingFunc", "nothing get count:%d\n", empty);
                    if (empty >= kEmptyReadsReset) {
                        DbgPrint(-1, "WorkingFunc", "no frame more than 5, reset!\n");
                        // Restarts the device and the stream in full. A pending re-send is
                        // forgotten, so the next pass begins a fresh exposure.
                        this->ResetDevice();
                        PauseMs(100);
                        StopSensorStreaming();
                        this->SendCMD(REQ_STOP_STREAM);
                        PauseMs(10);
                        this->SendCMD(REQ_START_STREAM);
                        StartSensorStreaming();
                        reloadPending = false;
                        empty = 0;
                        bad = 0;
                    }
                    failed = false;
                } else if (!reloadPending) {
                    this->iDropFrames++;
                }
            }
        }
        if (!failed)
            continue;

        // End of a failed pass.
        DbgPrint(-1, "WorkingFunc", "drop frames:%d\n", bad);
        if (this->bAutoFPS) {
            if (!bOldAutoFPS)
                windowStart = GetTickCount();
            bOldAutoFPS = true;
        } else {
            bOldAutoFPS = false;
        }
        // The window is measured from the start of the thread or from the moment automatic mode
        // was found newly on. Later bursts do not lower the bandwidth.
        if (this->bAutoFPS && GetTickCount() - windowStart <= kAutoBandwidthWindowMs) {
            if (bad > kAutoBandwidthBurst) {
                const unsigned int delta = GetTickCount() - lastBad;
                lastBad = GetTickCount();
                std::lock_guard<CMutex> lock(this->mtxUsb);
                if (delta < kAutoBandwidthGapMs) {
                    DbgPrint(-1, "WorkingFunc", "time from start:%d   time_delta:%d \n",
                             static_cast<int>(GetTickCount() - windowStart), static_cast<int>(delta));
                    // Two bursts 3 seconds apart take the bandwidth from 100 to 96; 6 seconds
                    // apart they leave it. SetFPSPerc clamps the result, so repeated steps end at
                    // the minimum.
                    SetFPSPerc(this->iFPSPerc - kAutoBandwidthStep, this->bAutoFPS);
                }
                DbgPrint(-1, "WorkingFunc", "BAD delta time:%d pkg:%x\n", static_cast<int>(delta), this->usPkg);
                bad = 0;
            }
        } else if (bad == kLowPkgHintCount) {
            DbgPrint(-1, "WorkingFunc", "try lowing pkg!!\n");
        }
        // Clears the endpoint so that remains of the failed frame do not run into the next one.
        this->ResetEndPoint(kEndpoint);
        empty = 0;
    }

    settle(); // the copier is done with the transfer buffer before the thread ends
    this->iDropFrames = 0;
    StopSensorStreaming();
    this->SendCMD(REQ_STOP_STREAM);
    this->ResetEndPoint(kEndpoint);
    if (!snap)
        this->pCirBuf->ResetCirBuff(); // a single exposure's frame stays for GetImageAfterExp
    // The transfers are released only after the stream has stopped and the endpoint is reset.
    this->releaseAsyncXfer();
    if (!snap)
        this->StopAutoControlThr();
    DbgPrint(-1, "WorkingFunc", "working thread exit!\n");
    const int status = this->iCaptureStatus;
    // A loop that ended without a result, for example because it was stopped, reports a failure,
    // so nobody waits on a state that can no longer change.
    this->iExpStatus = status == EKR_EXP_WORKING ? EKR_EXP_FAILED : status;
}

// Waits for externally triggered frames with transfers that stay submitted. A frame that does not
// arrive whole is requested once more from the FPGA if it still holds one, and counts as dropped
// if that fails too.
template <class TBase>
void CFrameBufferCamera<TBase>::TriggerLoop(std::atomic<bool>* run)
{
    this->ResetDevice();
    PauseMs(50);
    this->WriteFPGAREG(FPGA_REG_SYNC_OUT, 3); // both trigger outputs
    this->SendCMD(REQ_STOP_STREAM);
    StopSensorStreaming();
    DbgPrint(-1, "TriggerFunc", "Trigger working thread begin!\n");

    const int frameBytes = GetRealImageSize();
    const int half = frameBytes / 2;
    this->iDropFrames = 0;
    this->pCirBuf->ResetCirBuff();
    this->SendCMD(REQ_START_STREAM);
    StartSensorStreaming();
    this->ResetEndPoint(kEndpoint);

    // A positive m is the number of transfers. Frames below 8 bytes have no room for the marks and
    // take the error path, on which the loop does not run.
    const int m = frameBytes >= 8 ? this->beginAsyncXfer(kEndpoint, this->pXferBuf, frameBytes, kTriggerXferMs)
                                  : LIBUSB_ERROR_NO_MEM;
    if (m < 0)
        DbgPrint(-1, "TriggerFunc", "Do not have enough memory to start the transfer.\n");
    else
        DbgPrint(-1, "TriggerFunc", "Begin trigger async transfer %d times!\n", m);
    bool reloadPending = false;

    while (m > 0) {
        int received = 0;
        int rc = this->waitForAsyncXfer(0, &received);
        long long sum = received;
        while (rc != 0) {
            DbgPrint(-1, "TriggerFunc", "wait result is %d!\n", rc);
            // A time-out just means that no trigger has come, so the wait repeats while the thread
            // should run. Any other error leaves at once and is handled as a failed frame.
            if (rc != LIBUSB_ERROR_TIMEOUT || !*run)
                break;
            rc = this->waitForAsyncXfer(0, &received); // no trigger yet
            sum += received;
        }
        if (rc == 0) {
            // Once the first transfer is complete, the others belong to the same frame and are
            // collected in order; their bytes must add up to exactly one frame.
            for (int i = 1; i < m; i++) {
                this->waitForAsyncXfer(i, &received);
                sum += received;
            }
            DbgPrint(-1, "TriggerFunc", "wait result is %d!\n", 0);
        }

        bool good = false;
        if (rc == 0 && sum == frameBytes) {
            DbgPrint(-1, "TriggerFunc", "Ext Trig:Get one Frame.\n");
            if (this->pCirBuf->InsertBuff(this->pXferBuf, frameBytes, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, half - 1,
                                          1, half - 2) == CIRBUF_INSERT_OK) {
                // Old marks left in the buffer could make an incomplete next frame look whole.
                ClearMarkerWords(this->pXferBuf, half);
                reloadPending = false;
                good = true;
            }
        }
        if (!good) {
            unsigned char status = 0;
            this->ReadFPGAREG(FPGA_REG_STATUS, &status);
            DbgPrint(-1, "TriggerFunc", "Buffer status:%x\n", status);
            // A second failure in a row does not ask again; it drops the frame, which keeps a
            // frame that cannot be sent from being requested without end.
            if ((status & kStatusFrameHeld) && !reloadPending) {
                reloadPending = true;
            } else {
                reloadPending = false;
                this->iDropFrames++;
            }
        }
        // Tested before the re-send, so that no frame is requested from the FPGA when the thread
        // is about to end.
        if (!*run || this->bDeviceGone)
            break;
        if (reloadPending)
            this->FPGABufReload(); // the FPGA sends the held frame again
    }

    this->iDropFrames = 0;
    StopSensorStreaming();
    this->SendCMD(REQ_STOP_STREAM);
    this->ResetEndPoint(kEndpoint);
    if (m > 0)
        this->finishAsyncXfer(m);
    DbgPrint(-1, "TriggerFunc", "Trig working thread exit!\n");
}

// ===========================================================================
// Image read-out
// ===========================================================================

template <class TBase>
void CFrameBufferCamera<TBase>::RepairMarkers(unsigned char* frame, int columns, int rows, int bytesPerSample)
{
    // The first and last 4 bytes (head mark and counter, counter and tail mark)
    // take the pixels at the same place in another row of the same colour:
    // two rows further in on colour sensors, the adjacent row on mono ones.
    // A frame with too few rows for that takes the 4 bytes next to them in
    // the same row, which keep the colour as well.
    const long long rowBytes = static_cast<long long>(columns) * bytesPerSample;
    const long long total = rowBytes * rows;
    // With fewer than 8 bytes the first and last 4 would overlap.
    if (total < 8)
        return;
    const int distance = pEdition->bColor ? 2 : 1;
    // For 1000 columns of 16-bit colour this is 2 * 2000 = 4000 bytes; for 8-bit mono it is 1000.
    const long long step = rows > distance ? rowBytes * distance : 4;
    memcpy(frame, frame + step, 4);
    memcpy(frame + total - 4, frame + total - 4 - step, 4);
}

// Takes one frame from the ring and processes it in place in the work buffer before converting it
// into the caller's buffer. It returns false for a bad argument, a size that does not fit the
// sensor, no frame from SwapBuff, or a buffer too small for the 8-bit, RGB24 and YUV422 types.
template <class TBase>
bool CFrameBufferCamera<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    if (!buf || len <= 0 || !this->pCirBuf || !this->pImgBuf)
        return false;

    // One consistent view of the format: a change made meanwhile (under the
    // control lock, not the image lock) cannot mix old and new values.
    int w, h, s, gamma;
    bool out16, raw, flipColumn, flipRow, monoBin, timeMark;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        w = this->iWidth;
        h = this->iHeight;
        s = SoftBin();
        out16 = this->bOutput16Bits;
        type = this->iImageType;
        raw = this->bRawOutput;
        flipColumn = this->bFlipColumn;
        flipRow = this->bFlipRow;
        monoBin = this->bMonoBin;
        gamma = this->iGamma;
        timeMark = this->bTimeMark;
    }
    if (w <= 0 || h <= 0 || s <= 0 || s * w > this->iMaxWidth || s * h > this->iMaxHeight)
        return false;
    const int columns = s * w;
    const int rows = s * h;
    const int bytesPerSample = out16 ? 2 : 1;

    // The oldest frame's slot becomes the work buffer (no copy); the former
    // work buffer serves the ring as that slot.
    if (!this->pCirBuf->SwapBuff(&this->pImgBuf, static_cast<long>(this->FrameBufferBytes()), waitMs))
        return false;
    unsigned char* img = this->pImgBuf;
    unsigned short* img16 = reinterpret_cast<unsigned short*>(img);
    CAlgorithm& algo = this->m_Algorithm;

    // Must come first: gamma and binning would otherwise work the marker values into the
    // neighbouring pixels.
    RepairMarkers(img, columns, rows, bytesPerSample);

    if (out16) {
        // A gamma of 50 leaves the image as it is, so the table is skipped.
        if (gamma != 50)
            algo.Gamma(img16, this->pGammaLUT16, columns, rows);
    } else {
        this->DoGetDark();
        this->SubtractDark();
        if (gamma != 50)
            algo.Gamma(img, this->ucGammaLUT8, columns, rows);
    }
    // Hot pixels are handled at full resolution; after binning each would be spread into a larger
    // pixel.
    this->HandleHotPixels();

    // w and h are the size after this step, s the factor still to apply. Colour frames keep their
    // Bayer pattern unless mono binning is on.
    if (s > 1) {
        if (pEdition->bColor && !monoBin)
            algo.ColorRAWBin(img, img16, w, h, s, out16);
        else
            algo.MonoBin(img, img16, w, h, s, out16);
    }
    algo.SoftMisc(img, w, h, out16, flipColumn, flipRow);

    const long long pixels = static_cast<long long>(w) * h;
    switch (type) {
    case IMAGE_8BIT:
        // The frame has already left the ring at this point, so a refused call loses it.
        if (len < pixels)
            return false;
        if (pEdition->bColor && !raw)
            algo.BayerConv(img, buf, w, h, IMAGE_8BIT, flipColumn, flipRow);
        else
            memcpy(buf, img, static_cast<size_t>(pixels));
        if (timeMark)
            this->AddTimeMark(buf, w, h, type);
        break;
    case IMAGE_RGB24:
        if (len < pixels * 3)
            return false;
        if (pEdition->bColor) {
            // The flip flags are needed again because a mirrored Bayer frame begins with a
            // different colour.
            algo.BayerConv(img, buf, w, h, IMAGE_RGB24, flipColumn, flipRow);
        } else {
            // Mono frames get the same value in all three channels.
            for (long long i = 0; i < pixels; i++)
                buf[3 * i] = buf[3 * i + 1] = buf[3 * i + 2] = img[i];
        }
        if (timeMark)
            this->AddTimeMark(buf, w, h, type);
        break;
    case IMAGE_YUV422:
        if (len < pixels * 2)
            return false;
        if (pEdition->bColor)
            algo.BayerConv(img, buf, w, h, IMAGE_YUV422, flipColumn, flipRow);
        break;
    case IMAGE_GREY32: {
        // A buffer that is too small gets as many whole 4-byte words as fit, and the call still
        // succeeds.
        const long long words = std::min<long long>(len / 4, pixels);
        unsigned int* out = reinterpret_cast<unsigned int*>(buf);
        for (long long i = 0; i < words; i++) {
            // The multiplier adds the sample to itself shifted by 10 and by 20 bits, so a sample
            // of 0x3FF becomes 0x3FFFFFFF. memcpy stores the word without needing an aligned
            // buffer.
            const unsigned int v = static_cast<unsigned int>(img16[i]) * 0x100401u;
            memcpy(out + i, &v, sizeof v);
        }
        break;
    }
    case IMAGE_RAW16:
        // Copies as much as the buffer holds; a short buffer gets the beginning of the image and
        // no error.
        memcpy(buf, img, static_cast<size_t>(std::min<long long>(len, pixels * 2)));
        break;
    default:
        break;
    }
    return true;
}

// The member definitions are in this file, so code elsewhere links only against the bases listed
// here. A new base class needs its own line.
template class CFrameBufferCamera<CCameraBase>;
template class CFrameBufferCamera<CCameraCool>;
