// CStandbyCamera: construction, sensor and FPGA programming, timing, controls
// and mode switches, standby and wake-up, and the capture engine's profile
// and hooks. The template is instantiated here for both bases.
#include "standby/StandbyCamera.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "CameraCool.h"
#include "EKRLog.h"
#include "common/ApplyRecord.h"
#include "common/ImageReadout.h"
#include "common/SensorPort.h"
#include "linuxstubs.h"
#include "standby/StandbyLaws.h"

namespace {

// Exposures above this take the FPGA-timed long-exposure mode, microseconds.
constexpr unsigned long long kLongExposureUs = 999999;
// CalcMaxFPS keeps its values for exposures from here on, microseconds.
constexpr unsigned long long kMaxFpsExposureUs = 100000;
constexpr int kAutoExpMaxMsCap = 2000000;
// Automatic bandwidth starts at these percentages.
constexpr int kAutoBandwidthUSB3 = 100;
constexpr int kAutoBandwidthUSB2 = 80;
// Pauses of the start-up, ms.
constexpr unsigned int kStartupPauseMs = 10;
constexpr unsigned int kFpgaResetPauseMs = 20;
// FPGA channel gain of unity.
constexpr int kUnityChannelGain = 128;

void PauseMs(unsigned int ms)
{
    usleep(ms * 1000);
}

bool Is16Bit(IMAGE_TYPE type)
{
    return type == IMAGE_GREY32 || type == IMAGE_RAW16;
}

// The capture thread of the standby cameras: the frame-buffer cameras' waits
// and recovery, plus the FPGA's synchronisation with the sensor before each
// long exposure (status bit 4, five restarts, 15 ms after the pass starts in
// place of a pause before the trigger signal) and the diagnostic reads after
// a short frame.
constexpr CaptureProfile kCaptureProfile = {
    .ucEndpoint = XFER_ENDPOINT,
    .iXferBlock = XFER_BLOCK_SIZE,
    .uResetPauseMs = 50,
    .uSnapRetryMs = 1000,
    .llInThreadAutoUs = 99999,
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
    .ucStatusInStep = 0x10,
    .iSyncRestarts = 5,
    .uSyncPauseMs = 15,
    .bShortFrameDiagnostics = true,
};

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CStandbyCamera<TBase>::CStandbyCamera(const StandbyFamily& f, const CameraRecord& e)
    : iFrameLengthPkgMin(f.aModes[SB_MODE_FULL].iPkg), iBlankLineOffset(f.iLoadBlankLines),
      iFPGASkipLine(f.iLoadSkipLines), iFPGASkipColumn(f.iLoadSkipColumns), iMaxDataSize(f.iUsb3Rate),
      pFamily(&f), pEdition(&e), profile(kCaptureProfile),
      // The long exposure: 100 ms poll passes for exposures above 1000999 us
      // (one pause below), the streaming register's stopped value, the FPGA's
      // low power and its line-sync stop at the family's passes; at the end
      // low power off, the streaming value back between two 100 ms pauses,
      // then the line-sync stop off.
      timeline{.uRaisePauseMs = 0,
               .ullPolledAboveUs = 1000999,
               .uTickMs = 100,
               .iLeadMs = f.iLongExpLeadMs,
               .iPresencePasses = 10,
               .pTicks = aTicks,
               .iTickCount = 3,
               .pClosing = aClosing,
               .iClosingCount = 5},
      aTicks{{f.iStreamOffPass, LongExposureAction::SensorWrite, f.power.ucStreamOff, f.power.usStreamReg},
             {f.iLowPowerPass, LongExposureAction::LowPower, 1},
             {f.iXhsStopPass, LongExposureAction::XhsStop, 1}},
      aClosing{{-1, LongExposureAction::LowPower, 0},
               {-1, LongExposureAction::PauseMs, 100},
               {-1, LongExposureAction::SensorWrite, f.power.ucStreamOn, f.power.usStreamReg},
               {-1, LongExposureAction::PauseMs, 100},
               {-1, LongExposureAction::XhsStop, 0}},
      engine(*this, *this, e, profile, timeline)
{
    DbgPrint(-1, e.pszClass, "CCAMERA::CCAMERA()\n");

    ApplyCameraRecord(*this, e);
    for (int m = 0; m < SB_MODE_COUNT; m++)
        aiModePkg[m] = f.aModes[m].iPkg;
    this->usPkg = static_cast<unsigned short>(aiModePkg[SB_MODE_FULL]);
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, kAutoExpMaxMsCap);
    this->iCMOSClk = f.iSensorClkKHz;
    this->bFPGABin = false;
    if (this->pHardBinOffsetTable) {
        for (int i = 0; i < f.iBinOffsets; i++) {
            const StandbyBinOffset& o = f.aBinOffsets[i];
            const int at = (o.iBin * 8 + o.iSlot) * 2;
            if (at >= 0 && at + 1 < HARD_BIN_OFFSET_TABLE_SIZE) {
                this->pHardBinOffsetTable[at] = o.cColumn;
                this->pHardBinOffsetTable[at + 1] = o.cRow;
            }
        }
    }

    this->LoadSetting();
    // Clamps the loaded white balance and writes the channel gains (refused
    // quietly while the device is closed). Without virtual dispatch: a
    // family's override is not constructed yet.
    CStandbyCamera<TBase>::SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
}

template <class TBase>
CStandbyCamera<TBase>::~CStandbyCamera()
{
    char tag[96];
    snprintf(tag, sizeof tag, "~%s", pEdition->pszClass);
    DbgPrint(-1, tag, "CCAMERA::~CCAMERA()\n");
    this->CloseCamera();
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
int CStandbyCamera<TBase>::EffectiveBin() const
{
    return StandbyEffectiveBin(this->bHardwareBin, this->iBin);
}

template <class TBase>
bool CStandbyCamera<TBase>::SensorBins() const
{
    return this->bHardwareBin && this->iBin >= 2 && this->iBin <= 4;
}

template <class TBase>
bool CStandbyCamera<TBase>::Bin3Mode() const
{
    return this->bHardwareBin && this->iBin == 3;
}

template <class TBase>
bool CStandbyCamera<TBase>::WriteSensor16(unsigned short reg, unsigned int value)
{
    bool ok = true;
    for (const REG_ENTRY& w : SplitLowFirst(reg, value, 2))
        ok = this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    return ok;
}

template <class TBase>
bool CStandbyCamera<TBase>::WriteSensorList(const RegList& list)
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

template <class TBase>
bool CStandbyCamera<TBase>::PauseCapture()
{
    const bool running = this->IsCaptureRunning();
    this->StopCapture();
    return running;
}

template <class TBase>
bool CStandbyCamera<TBase>::ReapplyRegion()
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
// Initialisation and read-out modes
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::InitCamera()
{
    const StandbyFamily& f = *pFamily;
    if (!this->bDeviceOpen)
        return false;

    this->thrCapture.InitFuncPt(WorkingFunc);
    this->thrTrigger.InitFuncPt(TriggerFunc);
    if (!this->InitVariable())
        return false;
    this->SetHPCStates(true);

    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        unsigned char board = 0;
        this->ReadFPGAREG(FPGA_REG_BOARD, &board);
        if (board == f.board.iFastBoard) {
            bFastBoard = true;
            for (int m = 0; m < SB_MODE_COUNT; m++)
                aiModePkg[m] = f.aModes[m].iPkgFast;
            iFrameLengthPkgMin = aiModePkg[SB_MODE_FULL];
            this->usPkg = static_cast<unsigned short>(aiModePkg[SB_MODE_FULL]);
        }

        PauseMs(kStartupPauseMs);
        WriteSensorList(f.startup);
        WriteSensorList(f.afterStartup);

        this->FPGAReset();
        PauseMs(kFpgaResetPauseMs);
        this->SendCMD(REQ_SENSOR_CLK_START);
        if (!this->FPGADDRTest())
            return false;

        this->SetFPGAAsMaster(true);
        this->FPGAStop();
        this->EnableFPGADDR(this->bDDREnable);
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGABinMode(FPGA_BIN_MODE_0);
        this->SetFPGAGain(kUnityChannelGain, kUnityChannelGain, kUnityChannelGain, kUnityChannelGain);
    }

    if constexpr (std::is_base_of_v<CCameraCool, TBase>) {
        this->InitCooling(f.iCoolerLowestCode);
        this->StartAutoTempThr();
        this->SetPowerPerc(0);
        this->SetAutoTemp(false, this->iTargetTemp);
    }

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

    // The FPGA stamps the GPS time on the first and the last sensor row.
    if (f.board.bGps && this->GPSCheck()) {
        this->GPSSetLine(0, 0);
        this->GPSSetLine(1, this->iMaxHeight - 1);
    }
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    const bool out16 = Is16Bit(type);
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin, out16 ? 1 : 0);

    WriteSensorList(pFamily->startup);
    const int index = StandbyModeOf(hardwareBin, bin, highSpeed);
    if (index < 0) {
        DbgPrint(-1, "InitSensorMode", "Parameters Error, Camera will die!\n");
        return true;
    }
    const StandbyMode& mode = pFamily->aModes[index];
    iFrameLengthPkgMin = aiModePkg[index];
    iFPGASkipLine = mode.iSkipLines;
    iBlankLineOffset = mode.iBlankLines;
    iFPGASkipColumn = mode.iSkipColumns;
    WriteSensorList(mode.table);
    this->SetFPGAADCWidthOutputWidth(mode.bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW, out16);
    return true;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::RegionAccepted(int width, int height, int bin, IMAGE_TYPE type)
{
    bool binOk = false;
    for (size_t i = 0; i < sizeof this->szSupportedBins && this->szSupportedBins[i] > 0; i++)
        binOk = binOk || this->szSupportedBins[i] == bin;
    if (!binOk)
        return false;
    const long long w = static_cast<long long>(width) * bin;
    const long long h = static_cast<long long>(height) * bin;
    if (w > this->iMaxWidth || static_cast<int>(type) > IMAGE_RAW16 || static_cast<int>(type) < 0 ||
        h > this->iMaxHeight || w <= 0 || h <= 0)
        return false;
    if (this->bHardwareBin && bin >= 2 && bin <= 4 && (height % 2 != 0 || width % 8 != 0))
        return false;
    return h % 2 == 0 && w % 8 == 0;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!RegionAccepted(width, height, bin, type))
        return false;
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iHeight = height;
        this->iWidth = width;
        if (type != this->iImageType || bin != this->iBin)
            InitSensorMode(this->bHardwareBin, bin, this->bHighSpeed, type);
        this->iBin = bin;
        this->iImageType = type;
        DbgPrint(-1, "SetResolution", "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n", this->iStartX,
                 this->iStartY, width, height, bin);
        x = (this->iMaxWidth - bin * width) / 2;
        y = (this->iMaxHeight - bin * height) / 2;
    }
    SetStartPos(x, y);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    SetOutput16Bits(Is16Bit(type));
    Cam_SetResolution();
    SetCMOSClk();
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::Cam_SetResolution()
{
    const StandbyWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    const int rows = EffectiveBin() * this->iHeight;
    const int columns = EffectiveBin() * this->iWidth;
    this->WriteSONYREG(win.usEnableReg, 1);
    this->SetFPGABinDataLen(static_cast<unsigned int>(static_cast<long long>(rows) * columns *
                                                      (this->bOutput16Bits ? 2 : 1) / 4));
    const bool bin3 = Bin3Mode();
    this->WriteSONYREG(win.usRowModeReg, bin3 ? win.ucRowModeBin3 : win.ucRowModeElse);
    WriteSensor16(win.usRowsReg, static_cast<unsigned int>(rows + (bin3 ? win.iRowsExtraBin3 : 0)));
    WriteSensor16(win.usColumnsReg, static_cast<unsigned int>(columns + win.iColumnsExtra));
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetStartPos(int x, int y)
{
    const StandbyWindow& win = pFamily->window;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const StartPos p = StandbyStartLaw(win, x, y, this->bHardwareBin, this->iBin, this->iWidth, this->iHeight,
                                           this->iMaxWidth, this->iMaxHeight);
        this->iStartX = p.iX;
        this->iStartY = p.iY;
    }
    // The dark frame and the hot-pixel map follow the region; their locks are
    // never taken under the register lock.
    if (this->bCutDark)
        this->AdjustDarkBuff();
    if (this->bHPC)
        this->AdjustHPCTable();

    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
    const bool bin3 = Bin3Mode();
    this->SetFPGAVBLK(static_cast<unsigned short>(iFPGASkipLine));
    if (bin3) {
        // In the 3x3 mode the sensor reads whole lines: the FPGA crops the columns.
        this->SetFPGAHBLK(static_cast<unsigned short>(this->iStartX / 3 + iFPGASkipColumn));
        this->WriteSONYREG(win.usColCropReg, 0);
    } else {
        this->SetFPGAHBLK(static_cast<unsigned short>(iFPGASkipColumn));
        this->WriteSONYREG(win.usColCropReg, 1);
    }
    this->WriteSONYREG(win.usEnableReg, 1);
    WriteSensor16(win.usStartColReg, static_cast<unsigned int>(this->iStartX >> 4));
    WriteSensor16(win.usStartRowReg,
                  static_cast<unsigned int>(this->iStartY + (bin3 ? win.iRowOffsetBin3 : win.iRowOffset)));
    return true;
}

template <class TBase>
int CStandbyCamera<TBase>::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    this->SetFPGAADCWidthOutputWidth(SensorBins() || this->bHighSpeed ? ADC_BIT_LOW : ADC_BIT_HIGH, on);
    iMaxDataSize = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
    return iMaxDataSize;
}

template <class TBase>
int CStandbyCamera<TBase>::GetRealImageSize()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int b = EffectiveBin();
    return b * b * this->iWidth * this->iHeight * (this->bOutput16Bits ? 2 : 1);
}

template <class TBase>
bool CStandbyCamera<TBase>::IsHardBinRun()
{
    return SensorBins();
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetCMOSClk(int kHz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", kHz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iCMOSClk = kHz;
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetCMOSClk()
{
    return SetCMOSClk(pFamily->iSensorClkKHz);
}

template <class TBase>
void CStandbyCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk <= 0)
        return;
    const long long rows = static_cast<long long>(EffectiveBin()) * this->iHeight;
    this->iFrameTimeUs = StandbyFrameTimeUs(this->usPkg, this->iCMOSClk, rows, iBlankLineOffset);
    const int rate = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
    this->iXferTimeUs = this->bDDREnable ? StandbyXferTimeUs(GetRealImageSize(), this->iFPSPerc, rate) : 0;
}

template <class TBase>
void CStandbyCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure >= kMaxFpsExposureUs)
        return;
    const float bytes = static_cast<float>(GetRealImageSize());
    const int rows = EffectiveBin() * this->iHeight;
    if (bytes <= 0 || this->usPkg == 0)
        return;
    if (!this->bDDREnable) {
        if (this->iFrameTimeUs <= 0)
            return;
        this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
        this->fMaxDataRate = this->fMaxFPS * bytes / 1000000.0f;
    } else {
        const int rate = this->bUSB3Host ? pFamily->iUsb3Rate : pFamily->iUsb2Rate;
        const float linkMBps = static_cast<float>(this->iFPSPerc) * rate * 10 / 1000000.0f;
        const float linkFps = linkMBps * 1000000.0f / bytes;
        const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                                (static_cast<float>(rows + iBlankLineOffset) * this->usPkg);
        this->fMaxFPS = std::min(linkFps, sensorFps);
        this->fMaxDataRate = std::min(linkMBps, sensorFps * bytes / 1000000.0f);
    }
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

template <class TBase>
bool CStandbyCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    const StandbyFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk < f.iSensorClkKHz)
        return false;
    percent = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
    int value = percent;
    if (bAuto && !this->bAutoFPS)
        value = this->bUSB3Host ? kAutoBandwidthUSB3 : kAutoBandwidthUSB2;
    this->iFPSPerc = value;
    this->bAutoFPS = bAuto;

    const long long rows = static_cast<long long>(EffectiveBin()) * this->iHeight;
    const long long columns = static_cast<long long>(EffectiveBin()) * this->iWidth;
    const int rate = this->bUSB3Host ? f.iUsb3Rate : f.iUsb2Rate;
    const StandbyBandwidth bw =
        StandbyBandwidthLaw(f, {value, this->bDDREnable, rate, iMaxDataSize, this->bOutput16Bits, rows, columns,
                                iBlankLineOffset, this->iCMOSClk, iFrameLengthPkgMin});
    this->usPkg = static_cast<unsigned short>(bw.iPkg);
    this->SetFPGAHMAX(this->usPkg);
    this->SetFPGABandWidth(bw.fFpgaPercent);

    const double frameBytes = static_cast<double>(rows * columns * (this->bOutput16Bits ? 2 : 1));
    const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                            (static_cast<float>(rows + iBlankLineOffset) * static_cast<float>(this->usPkg));
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk,
             static_cast<double>(sensorFps), sensorFps * frameBytes / 1000000.0, percent, this->usPkg);
    if (this->bDDREnable) {
        const double outMBps = static_cast<double>(value) * rate * 10 / 1000000.0;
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
bool CStandbyCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const StandbyShutter& sh = pFamily->shutter;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                  static_cast<unsigned long long>(this->iExpMax));
    this->lExposure = us;
    // Leaving the long-exposure mode keeps the FPGA's trigger mode on in the
    // trigger camera modes.
    const bool wasLong = this->bLongExpMode;
    this->SetLongExpMode(us > kLongExposureUs);
    if (this->bLongExpMode != wasLong)
        DbgPrint(-1, "SetExp", this->bLongExpMode ? "-----Enter long exp mode\n" : "-----Exit long exp mode\n");

    const float lineUs = static_cast<float>(this->usPkg) * 1000.0f / static_cast<float>(std::max(this->iCMOSClk, 1));
    CalcMaxFPS();
    const StandbyShutterSetting s = StandbyShutterLaw(
        sh, {us, this->bLongExpMode, lineUs, this->iFrameTimeUs, static_cast<long long>(EffectiveBin()) * this->iHeight,
             iBlankLineOffset, this->bHardwareBin && (this->iBin == 2 || this->iBin == 4)});
    this->iExpLines = s.iExpLines;
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(s.llVmax),
             static_cast<unsigned>(s.llStart), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(us, 0x7FFFFFFF)));
    this->SetFPGAVMAX(static_cast<unsigned int>(s.llVmax));
    iSHR0 = s.iWritten;
    return WriteSensor16(sh.usStartReg, static_cast<unsigned int>(s.iWritten));
}

template <class TBase>
bool CStandbyCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const StandbyGain& g = pFamily->gain;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    const StandbyGainSetting s = StandbyGainLaw(g, this->iGain);
    for (int i = 0; i < g.iBandRegs; i++)
        this->WriteSONYREG(g.ausBandRegs[i], g.aaucBandValues[s.iBand][i]);
    WriteSensor16(g.usCodeRegA, static_cast<unsigned int>(s.iCode));
    WriteSensor16(g.usCodeRegB, static_cast<unsigned int>(s.iCode));
    this->WriteSONYREG(g.usDigitalReg, s.ucDigitalReg);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    const unsigned int value = static_cast<unsigned int>(StandbyOffsetValue(offset, SensorBins())) & 0xFFFF;
    WriteSensor16(pFamily->usOffsetRegA, value);
    return WriteSensor16(pFamily->usOffsetRegB, value);
}

template <class TBase>
bool CStandbyCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    if (!pEdition->bColor)
        return true; // mono editions have no channel gains to set
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
    this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
    return this->SetFPGAGain(this->iWB_R * 256 / 100, kUnityChannelGain, kUnityChannelGain, this->iWB_B * 256 / 100);
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetHardwareBin(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        bin = this->iBin;
        if (bin < 2 || bin > 4) {
            this->bHardwareBin = on;
            return true;
        }
        if (on && (this->iHeight % 2 != 0 || this->iWidth % 8 != 0))
            return false;
        if ((this->iHeight * bin) % 2 != 0 || (this->iWidth * bin) % 8 != 0)
            return false;
        this->bHardwareBin = on;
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
bool CStandbyCamera<TBase>::SetHighSpeedMode(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHighSpeed = on;
        bin = this->iBin;
        type = this->iImageType;
    }
    const bool running = PauseCapture();
    InitSensorMode(this->bHardwareBin, bin, on, type);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
    }
    const bool running = PauseCapture();
    this->EnableFPGADDR(on);
    const bool ok = ReapplyRegion();
    if (running)
        this->StartCapture(false);
    return ok;
}

// ===========================================================================
// Standby, wake-up and streaming
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetPowerBit(unsigned char bit, bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    unsigned char reg = 0;
    this->ReadSONYREG(pFamily->power.usReg, &reg);
    return this->WriteSONYREG(pFamily->power.usReg, PowerBits(reg, bit, on));
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetStandby(bool on)
{
    return SetPowerBit(pFamily->power.ucStandbyBit, on);
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetWakeup(bool on)
{
    return SetPowerBit(pFamily->power.ucWakeupBit, on);
}

template <class TBase>
bool CStandbyCamera<TBase>::StartSensorStreaming()
{
    const StandbyPower& p = pFamily->power;
    this->FPGAStop();
    if (p.usStreamReg != 0)
        this->WriteSONYREG(p.usStreamReg, p.ucStreamOn);
    CamSetWakeup(true);
    PauseMs(p.uWakePauseMs);
    CamSetStandby(false);
    return this->FPGAStart();
}

template <class TBase>
bool CStandbyCamera<TBase>::StopSensorStreaming()
{
    const StandbyPower& p = pFamily->power;
    this->FPGAStop();
    if (p.usStreamReg != 0)
        this->WriteSONYREG(p.usStreamReg, p.ucStreamOff);
    return CamSetStandby(true);
}

// ===========================================================================
// Queries
// ===========================================================================

template <class TBase>
float CStandbyCamera<TBase>::GetSensorTempInside()
{
    return this->fTemperature;
}

template <class TBase>
bool CStandbyCamera<TBase>::GetRollingInterval(int& interval)
{
    if (!pFamily->board.bGps)
        return TBase::GetRollingInterval(interval);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    interval = StandbyRollingInterval(this->usPkg, this->iCMOSClk);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::GetSHR0Time(float& us)
{
    if (!pFamily->board.bGps)
        return TBase::GetSHR0Time(us);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    us = StandbyShutterTimeUs(iSHR0, this->usPkg, this->iCMOSClk);
    DbgPrint(-1, "GetSHR0Time", "SHR: %d, PKG: %d, Time: %f\n", iSHR0, this->usPkg, static_cast<double>(us));
    return true;
}

// ===========================================================================
// Capture and trigger threads, image read-out
// ===========================================================================

template <class TBase>
void CStandbyCamera<TBase>::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    static_cast<CStandbyCamera*>(static_cast<CCameraBase*>(camera))->engine.CaptureLoop(run);
}

template <class TBase>
void CStandbyCamera<TBase>::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    CStandbyCamera* cam = static_cast<CStandbyCamera*>(static_cast<CCameraBase*>(camera));
    if (cam->profile.bTriggerReadout)
        cam->engine.TriggerLoop(run);
    // Frames of a trigger capture arrive only through the ring: once the
    // thread ends, a state still "working" reads as failed.
    int working = EKR_EXP_WORKING;
    cam->iExpStatus.compare_exchange_strong(working, EKR_EXP_FAILED);
}

template <class TBase>
int CStandbyCamera<TBase>::CaptureFrameBytes()
{
    return GetRealImageSize();
}

template <class TBase>
bool CStandbyCamera<TBase>::StartStreaming()
{
    return StartSensorStreaming();
}

template <class TBase>
bool CStandbyCamera<TBase>::StopStreaming()
{
    return StopSensorStreaming();
}

template <class TBase>
bool CStandbyCamera<TBase>::GetImage(unsigned char* buf, int len, int waitMs)
{
    ReadoutFormat format;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        format = ReadoutFormatOf(*this, EffectiveBin());
    }
    return ReadOutImage(*this, *pEdition, format, buf, len, waitMs);
}

template class CStandbyCamera<CCameraBase>;
template class CStandbyCamera<CCameraCool>;
