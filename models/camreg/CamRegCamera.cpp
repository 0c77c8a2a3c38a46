// CCamRegCamera: construction, sensor control (start-up, read-out modes,
// sleep and wake, streaming words), geometry, timing, bandwidth and exposure,
// and the steps of the capture engine's long exposure. The template is
// instantiated here for both bases.
#include "camreg/CamRegCamera.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "CameraCool.h"
#include "EKRLog.h"
#include "camreg/CamRegCapture.h"
#include "camreg/CamRegLaws.h"
#include "common/SensorPort.h"
#include "linuxstubs.h"

namespace {

// Pauses of the start-up, ms: the sensor reset pulse, after the first control
// word, between DDR checks.
constexpr unsigned int kResetPulseMs = 20;
constexpr unsigned int kCtrlSettleMs = 20;
constexpr unsigned int kDdrRetryMs = 20;
// The sensor reset pulse on the FPGA's sensor interface.
constexpr unsigned char kSensorResetPulse = 0x80;
// Re-initialises the DDR buffer.
constexpr unsigned char kDdrReinit = 0x80;
// FPGA format byte at start-up; bit 6 bypasses the DDR buffer.
constexpr unsigned char kFormatStart = 0x01;
constexpr unsigned char kFormatDdrBypass = 0x40;
constexpr unsigned char kStatusDdrReady = 0x01;
// FPGA channel gains 0x0D and 0x0E: pattern adjustment on mono editions,
// white balance on colour editions, from unity (FPGA_GAIN_UNITY).
constexpr unsigned short kFpgaGainA = 0x0D;
constexpr unsigned short kFpgaGainB = 0x0E;

// The shared layer's timing values from the family: the edition's sensor
// clock, the link budgets, the blank lines of a frame and the line length
// the edition starts with.
SkeletonTiming TimingOf(const CamRegFamily& f, const CameraRecord& e)
{
    return {.iSensorClkKHz = f.aiClockKHz[ClockGroupOf(e)],
            .iUsb3Rate = f.aiUsbRate[CR_HOST_USB3],
            .iUsb2Rate = f.aiUsbRate[CR_HOST_USB2],
            .iLoadBlankLines = f.iBlankLines,
            .iLoadSkipLines = 0,
            .iLoadPkgMin = StartLineLength(f, e)};
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CCamRegCamera<TBase>::CCamRegCamera(const CamRegFamily& family, const CameraRecord& e)
    : CSkeletonCamera<TBase>(e, TimingOf(family, e), kCamRegCaptureProfile, kCamRegTimeline),
      iLongExpTimeUs(e.bFrameBuffer ? family.iLongExpUsDdr : family.aiLongExpUs[CR_HOST_USB2]), bRegTriggerBit(false),
      pFamily(&family)
{
    if (this->pHardBinOffsetTable) {
        for (const CamRegHardBinOffset& o : family.aHardBinOffsets) {
            for (int parity = 0; parity < 2; parity++) {
                const int index = (o.iBin * 8 + parity) * 2;
                if (o.iBin <= 0 || index + 1 >= HARD_BIN_OFFSET_TABLE_SIZE)
                    continue;
                this->pHardBinOffsetTable[index] = o.acColumn[parity];
                this->pHardBinOffsetTable[index + 1] = o.acRow[parity];
            }
        }
    }
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::HardBinActive() const
{
    return CamRegHardBinActive(this->bHardwareBin, this->iBin);
}

template <class TBase>
int CCamRegCamera<TBase>::SoftBin() const
{
    return CamRegSoftBin(this->bHardwareBin, this->iBin);
}

template <class TBase>
unsigned char CCamRegCamera<TBase>::TriggerBit()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The long-exposure words (arm, run, stop) carry bit 7 themselves: while
    // one of them stands in the register, the register does not tell the
    // trigger mode, and the bit is the camera mode's (which a switch of
    // camera mode during the long-exposure mode changes). Taken from a
    // long-exposure word, or kept from before such a switch, it would put
    // the next run word into trigger mode, and free-running capture after a
    // long exposure would wait for triggers that never come.
    unsigned char t = this->iCamMode != EKR_CAM_MODE_FREE_RUN ? kCtrlTriggerBit : 0;
    if (!this->bLongExpMode) {
        unsigned char ctrl = 0;
        this->ReadFPGAREG(FPGA_REG_CTRL, &ctrl);
        t = static_cast<unsigned char>(ctrl & kCtrlTriggerBit);
    }
    return bRegTriggerBit ? t : 0;
}

template <class TBase>
bool CCamRegCamera<TBase>::WriteCameraList(const RegList& list)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    bool ok = true;
    ForEachSentRow(
        list, [&](unsigned short reg, unsigned short value) { ok = this->WriteCameraRegister(reg, value); },
        [](unsigned short ms) { PauseMs(ms); });
    return ok;
}

template <class TBase>
bool CCamRegCamera<TBase>::WriteFpgaLowFirst(unsigned short reg, unsigned long value, int bytes)
{
    bool ok = true;
    for (const REG_ENTRY& w : SplitLowFirst(reg, value, bytes))
        ok = this->WriteFPGAREG(w.reg, w.value);
    return ok;
}

template <class TBase>
bool CCamRegCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    return this->RegionWithinSensor(width, height, bin, type) &&
           CamRegRegionAligned(width, height, bin, this->bHardwareBin);
}

// ===========================================================================
// Start-up and sensor control
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const CamRegFamily& f = *pFamily;
    unsigned char r = 0;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);

        this->WriteFPGAREG(FPGA_REG_SENSOR_IF, kSensorResetPulse);
        PauseMs(kResetPulseMs);
        this->WriteFPGAREG(FPGA_REG_SENSOR_IF, 0);
        WriteCameraList(f.startup);

        // The FPGA keeps its registers across a close: a camera closed in a
        // trigger mode still has the trigger bit set. The bit follows the
        // camera mode of this camera object (free run when just opened), or
        // every run word that preserves it would leave the FPGA waiting
        // for triggers that a free-running capture never sends.
        r = this->iCamMode != EKR_CAM_MODE_FREE_RUN ? kCtrlTriggerBit : 0;
        this->WriteFPGAREG(FPGA_REG_CTRL, r);
        PauseMs(kCtrlSettleMs);

        if (this->Edition().bFrameBuffer) {
            bool ready = false;
            for (int i = 0; i < f.iDdrTestAttempts && !ready; i++) {
                unsigned char status = 0;
                this->ReadFPGAREG(FPGA_REG_STATUS, &status);
                ready = (status & kStatusDdrReady) != 0;
                if (!ready) {
                    this->WriteFPGAREG(FPGA_REG_BUFFER, kDdrReinit);
                    PauseMs(kDdrRetryMs);
                }
            }
            if (!ready) {
                DbgPrint(-1, "InitCamera", "DDR ERROR!");
                return false;
            }
        }

        this->WriteFPGAREG(FPGA_REG_CTRL, r | kCtrlStop);
        this->WriteFPGAREG(FPGA_REG_FORMAT, this->Edition().bFrameBuffer && !this->bDDREnable
                                                 ? kFormatStart | kFormatDdrBypass
                                                 : kFormatStart);
    }

    this->StartCooler(-1);
    SetPattern(this->iPattern);
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        iLongExpTimeUs =
            this->Edition().bFrameBuffer ? f.iLongExpUsDdr : f.aiLongExpUs[this->bUSB3Host ? CR_HOST_USB3 : CR_HOST_USB2];
    }
    this->FinishInit();

    unsigned char board = 0;
    if (this->ReadFPGAREG(FPGA_REG_BOARD, &board) && board > f.iBoardTriggerAbove)
        bRegTriggerBit = true;
    return true;
}

template <class TBase>
void CCamRegCamera<TBase>::IdleAfterInit()
{
    SleepSensor();
}

template <class TBase>
bool CCamRegCamera<TBase>::InitSensorMode(bool, int bin, bool, IMAGE_TYPE)
{
    return InitSensorBinning(bin);
}

template <class TBase>
ADC_BIT CCamRegCamera<TBase>::OutputAdc(bool out16)
{
    const int m = CamRegModeFor(this->bHardwareBin, this->iBin, out16, this->bHighSpeed);
    return m == CR_MODE_NONE || this->pFamily->aModes[m].bFormat12Bit ? ADC_BIT_HIGH : ADC_BIT_LOW;
}

template <class TBase>
bool CCamRegCamera<TBase>::InitSensorBinning(int bin)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->iBin = bin;
    const int m = CamRegModeFor(this->bHardwareBin, bin, this->bOutput16Bits, this->bHighSpeed);
    if (m != CR_MODE_NONE) {
        const CamRegMode& mode = pFamily->aModes[m];
        WriteCameraList(mode.table);
        auto blanking = [&] {
            this->WriteFPGAREG(FPGA_REG_HBLK, static_cast<unsigned short>(pFamily->iHblkAdd));
            this->WriteFPGAREG(FPGA_REG_VBLK, static_cast<unsigned short>(mode.iVblk));
        };
        if (mode.bBlankingFirst)
            blanking();
        unsigned char format = 0;
        this->ReadFPGAREG(FPGA_REG_FORMAT, &format);
        this->WriteFPGAREG(FPGA_REG_FORMAT, CamRegFormatByte(mode, format, this->bOutput16Bits));
        this->iFrameLengthPkgMin = CamRegPkgMin(mode, ClockGroupOf(this->Edition()), this->bOutput16Bits);
        DbgPrint(-1, "InitSensorBinning", "%s", mode.pszLog);
        if (!mode.bBlankingFirst)
            blanking();
    }
    return this->WriteFPGAREG(FPGA_REG_HOLD, 0);
}

template <class TBase>
bool CCamRegCamera<TBase>::WakeUpSensor()
{
    return WriteCameraList(pFamily->wake);
}

template <class TBase>
bool CCamRegCamera<TBase>::SleepSensor()
{
    return WriteCameraList(pFamily->sleep);
}

template <class TBase>
bool CCamRegCamera<TBase>::WakeSensorLongExp()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    bStreaming = true;
    return WriteCameraList(pFamily->wakeLongExp);
}

template <class TBase>
bool CCamRegCamera<TBase>::SleepSensorLongExp()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    bStreaming = false;
    return WriteCameraList(this->bDDREnable ? pFamily->sleepLongExpDdr : pFamily->sleepLongExpPlain);
}

template <class TBase>
bool CCamRegCamera<TBase>::StartSensorStreaming()
{
    unsigned char t;
    bool longMode;
    int startX, startY; // read under the lock, which a setter on another thread holds to change them
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        t = TriggerBit();
        // The word follows the mode as it was when streaming started.
        longMode = this->bLongExpMode;
        WakeUpSensor();
        bStreaming = true;
        this->SetExp(this->lExposure, this->bAutoExp);
        this->SetGain(this->iGain, this->bAutoGain);
        this->SetBrightness(this->iBrightness);
        startX = this->iStartX;
        startY = this->iStartY;
    }
    // Outside the register lock: the dark and hot-pixel maps may follow.
    this->SetStartPos(startX, startY);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const unsigned char word = longMode ? CtrlLongRunWord(t, HardBinActive())
                                        : CtrlRunWord(t, this->iBusModeBits, HardBinActive());
    return this->WriteFPGAREG(FPGA_REG_CTRL, word);
}

template <class TBase>
bool CCamRegCamera<TBase>::StopSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const unsigned char t = TriggerBit();
    this->WriteFPGAREG(FPGA_REG_CTRL, CtrlStopWord(t, this->bLongExpMode));
    bStreaming = false;
    SleepSensor();
    return true;
}

template <class TBase>
int CCamRegCamera<TBase>::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    this->iMaxDataSize = this->LinkRate();
    return this->iMaxDataSize;
}

// ===========================================================================
// Gain, offset, pattern, white balance
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    const CamRegGainSetting g = CamRegGain(pFamily->gain, gain);
    this->iGain = g.iGain;
    this->WriteCameraRegister(pFamily->usGain1Reg, static_cast<unsigned short>(g.iReg1));
    this->WriteCameraRegister(pFamily->usGain2Reg, static_cast<unsigned short>(g.iReg2));
    return true;
}

template <class TBase>
bool CCamRegCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    return this->WriteCameraRegister(pFamily->usOffsetReg, static_cast<unsigned short>(offset & 0xFFFF));
}

template <class TBase>
void CCamRegCamera<TBase>::SetPattern(int value)
{
    if (this->Edition().bColor)
        return; // colour editions use the channel gains for white balance
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iPattern = ClampInt(value, this->iPatternMin, this->iPatternMax);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->WriteFPGAREG(kFpgaGainA, static_cast<unsigned short>(FPGA_GAIN_UNITY + this->iPattern));
    this->WriteFPGAREG(kFpgaGainB, static_cast<unsigned short>(FPGA_GAIN_UNITY + this->iPattern));
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
}

template <class TBase>
bool CCamRegCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    if (!this->Edition().bColor)
        return true; // mono editions have no white balance
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    this->iWB_R = ClampInt(wbR, this->iWBMin, this->iWBMax);
    this->iWB_B = ClampInt(wbB, this->iWBMin, this->iWBMax);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->WriteFPGAREG(kFpgaGainA, static_cast<unsigned short>(WhiteBalanceChannel(this->iWB_R)));
    this->WriteFPGAREG(kFpgaGainB, static_cast<unsigned short>(WhiteBalanceChannel(this->iWB_B)));
    return this->WriteFPGAREG(FPGA_REG_HOLD, 0);
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    int startX, startY;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!ResolutionAccepted(width, height, bin, type))
            return false;
        this->iHeight = height;
        this->iWidth = width;
        WakeUpSensor();
        SetOutput16Bits(IsOutput16(type));
        if ((this->bHardwareBin && this->iBin != bin) || this->iImageType != type)
            InitSensorBinning(bin);
        this->iBin = bin;
        this->iImageType = type;
        this->iStartX = startX = (this->iMaxWidth - width * bin) / 2;
        this->iStartY = startY = (this->iMaxHeight - height * bin) / 2;
    }
    // Outside the register lock: the dark and hot-pixel maps follow the region.
    SetStartPos(startX, startY);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    Cam_SetResolution();
    this->SetCMOSClk();
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    // Back to sleep, unless a capture streams from the sensor: a single
    // exposure goes on across a region set (only video is paused for it),
    // and a sleeping sensor would never bring its frame.
    if (!bStreaming)
        SleepSensor();
    return true;
}

template <class TBase>
bool CCamRegCamera<TBase>::Cam_SetResolution()
{
    const CamRegFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int s = SoftBin();
    const int rows = s * this->iHeight, columns = s * this->iWidth;
    const int sensorRows = this->iHeight * this->iBin;
    DbgPrint(-1, "Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
             this->iStartY, rows, columns);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->WriteCameraRegister(f.usRowStartReg, static_cast<unsigned short>(this->iStartY + f.iRowStartAdd));
    this->WriteCameraRegister(f.usRowEndReg, static_cast<unsigned short>(this->iStartY + sensorRows + f.iRowEndAdd));
    for (const CamRegWindowReg& w : f.aWindowRegs)
        if (w.usReg != kUnsetCamReg)
            this->WriteCameraRegister(w.usReg, static_cast<unsigned short>(sensorRows + w.iAdd));
    WriteFpgaLowFirst(FPGA_REG_HEIGHT, static_cast<unsigned long>(rows), 2);
    WriteFpgaLowFirst(FPGA_REG_WIDTH, static_cast<unsigned long>(columns), 2);
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return true;
}

template <class TBase>
bool CCamRegCamera<TBase>::SetStartPos(int x, int y)
{
    const CamRegFamily& f = *pFamily;
    bool remap = false;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const CamRegStart s = CamRegStartPos(f, x, y, this->iWidth, this->iHeight, this->iBin, this->iMaxWidth,
                                             this->iMaxHeight);
        this->iStartX = s.iStartX;
        this->iStartY = s.iStartY;
        DbgPrint(-1, "SetStartPos", "startPos: (%d, %d)\n", this->iStartX, this->iStartY);
        const int hardBin = this->bHardwareBin ? 1 : 0;
        if (s.iAlignedX != this->iPrevStartX || s.iAlignedY != this->iPrevStartY || this->iWidth != this->iPrevWidth ||
            this->iHeight != this->iPrevHeight || this->iBin != this->iPrevBin || hardBin != this->iPrevHardBin) {
            remap = true;
            this->iPrevStartX = s.iAlignedX;
            this->iPrevStartY = s.iAlignedY;
            this->iPrevWidth = this->iWidth;
            this->iPrevHeight = this->iHeight;
            this->iPrevBin = this->iBin;
            this->iPrevHardBin = hardBin;
        }
    }
    // The dark frame and the hot-pixel map follow the region; their own locks
    // are never taken under the register lock.
    if (remap && this->bCutDark)
        this->AdjustDarkBuff();
    if (remap && this->bHPC)
        this->AdjustHPCTable();

    std::lock_guard<CMutex> lock(this->mtxUsb);
    const unsigned char t = TriggerBit();
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    WriteFpgaLowFirst(FPGA_REG_HBLK,
                      static_cast<unsigned long>(CamRegHblk(f, this->iStartX, this->bHardwareBin, this->iBin)), 2);
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    const bool running = this->IsCaptureRunning();
    if (running)
        this->WriteFPGAREG(FPGA_REG_CTRL, CtrlStopWord(t, this->bLongExpMode));
    const int sensorRows = this->iHeight * this->iBin;
    this->WriteCameraRegister(f.usRowStartReg, static_cast<unsigned short>(this->iStartY + f.iRowStartAdd));
    this->WriteCameraRegister(f.usRowEndReg, static_cast<unsigned short>(this->iStartY + sensorRows + f.iRowEndAdd));
    if (!running)
        return true;
    return this->WriteFPGAREG(FPGA_REG_CTRL, this->bLongExpMode
                                                 ? CtrlLongRunWord(t, HardBinActive())
                                                 : CtrlRunWord(t, this->iBusModeBits, HardBinActive()));
}

// ===========================================================================
// Timing, bandwidth and exposure
// ===========================================================================

template <class TBase>
void CCamRegCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const long long rows = static_cast<long long>(SoftBin()) * this->iHeight;
    this->iFrameTimeUs = CamRegFrameTimeUs(*pFamily, this->usPkg, this->iCMOSClk, rows);
    this->iXferTimeUs =
        this->bDDREnable ? CamRegXferTimeUs(this->GetRealImageSize(), this->iFPSPerc, this->LinkRate()) : 0;
}

template <class TBase>
void CCamRegCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int s = SoftBin();
    const CamRegMaxFps r = CamRegMaxRate(*pFamily, this->bDDREnable, this->iCMOSClk, this->usPkg,
                                         static_cast<long long>(s) * this->iHeight,
                                         static_cast<long long>(s) * this->iWidth, this->bOutput16Bits ? 2 : 1,
                                         this->iFPSPerc, this->LinkRate(), this->iFrameTimeUs);
    this->fMaxFPS = r.fFps;
    this->fMaxDataRate = r.fDataRate;
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->iFrameTimeUs / 1000,
             this->usPkg);
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CCamRegCamera<TBase>::ProgramBandwidth(int, int percent)
{
    const int s = SoftBin();
    const long long rows = static_cast<long long>(s) * this->iHeight;
    const long long columns = static_cast<long long>(s) * this->iWidth;
    int value = 1;
    if (this->bDDREnable) {
        // With the frame buffer the sensor runs at the mode's shortest line;
        // the percentage acts through the FPGA's bandwidth value only.
        value = CamRegBandwidthValue(this->iFPSPerc, this->LinkRate());
        this->usPkg = static_cast<unsigned short>(this->iFrameLengthPkgMin);
    } else {
        this->usPkg = static_cast<unsigned short>(
            CamRegNoDdrLine(*pFamily, rows * columns * (this->bOutput16Bits ? 2 : 1), this->iMaxDataSize, rows,
                            this->iCMOSClk, this->iFrameLengthPkgMin, this->iFPSPerc));
    }
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    WriteFpgaLowFirst(FPGA_REG_HMAX, this->usPkg, 2);
    if (this->Edition().bFrameBuffer)
        WriteFpgaLowFirst(FPGA_REG_BANDWIDTH, static_cast<unsigned long>(value), 2);
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return {static_cast<float>(25600.0 / (value + 256)), false, percent};
}

template <class TBase>
void CCamRegCamera<TBase>::LogBandwidth(const typename CSkeletonCamera<TBase>::BandwidthApplied& applied)
{
    const int s = SoftBin();
    const long long rows = static_cast<long long>(s) * this->iHeight;
    const long long columns = static_cast<long long>(s) * this->iWidth;
    const int bytesPerPixel = this->bOutput16Bits ? 2 : 1;
    const double lines = static_cast<double>(rows + pFamily->iBlankLines);
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f  value:%d pkg:%d \n", this->iCMOSClk,
             this->usPkg > 0 ? this->iCMOSClk * 1000.0 / (this->usPkg * lines) : 0.0, applied.iLogged, this->usPkg);
    if (this->bDDREnable) {
        const int value = CamRegBandwidthValue(this->iFPSPerc, this->LinkRate());
        const double fPercent = 25600.0 / (value + 256);
        const double size = fPercent * 400000 * 10 / 1000000.0;
        DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f, usbBandWidthREG:%d \n", size,
                 rows * columns > 0 ? size * 1000000.0 / bytesPerPixel / static_cast<double>(rows) / columns : 0.0,
                 fPercent, value);
    }
}

template <class TBase>
bool CCamRegCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const unsigned char t = TriggerBit();
    this->bAutoExp = bAuto;
    us = this->ClampExposure(us);
    this->lExposure = us;
    const bool hardBin = HardBinActive();
    if (us >= static_cast<unsigned long long>(iLongExpTimeUs)) {
        if (!this->bLongExpMode) {
            this->WriteFPGAREG(FPGA_REG_CTRL, CtrlArmWord(t, hardBin));
            this->bLongExpMode = true;
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        }
    } else if (this->bLongExpMode) {
        DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
        this->WriteFPGAREG(FPGA_REG_CTRL, CtrlRunWord(t, this->iBusModeBits, hardBin));
        this->SetCMOSClk();
        this->bLongExpMode = false;
    }

    const float lineUs = CamRegLineUs(this->usPkg, this->iCMOSClk);
    CalcMaxFPS();
    // With the frame buffer the sensor runs normal frames in long-exposure
    // mode and the capture thread times the exposure.
    const unsigned long long e =
        this->Edition().bFrameBuffer && this->bLongExpMode ? static_cast<unsigned long long>(std::max(this->iFrameTimeUs, 0))
                                                     : us;
    const CamRegShutter sh = CamRegShutterLaw(*pFamily, e, lineUs, this->iFrameTimeUs,
                                              static_cast<long long>(SoftBin()) * this->iHeight);
    this->iExpLines = sh.iExpLines;
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llSSH1), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(us & 0xFFFFFFFFu));
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    WriteFpgaLowFirst(FPGA_REG_VMAX, static_cast<unsigned long>(sh.llVmax), 3);
    if (hardBin)
        this->WriteFPGAREG(FPGA_REG_VBLK,
                           static_cast<unsigned short>(CamRegHardBinVblk(this->iBin, sh.llVmax, this->iHeight)));
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return this->WriteCameraRegister(pFamily->usSSH1Reg, static_cast<unsigned short>(sh.llSSH1 & 0xFFFF));
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::SetHardwareBin(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const int bin = this->iBin;
        if (bin < 2 || bin > 4) {
            this->bHardwareBin = on; // takes effect with the next region
            return true;
        }
        if (!CamRegRegionAligned(this->iWidth, this->iHeight, bin, on))
            return false;
    }
    // Capture stops before the read-out mode changes under it.
    const bool running = this->PauseCapture();
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (on != this->bHardwareBin) {
            this->bHardwareBin = on;
            InitSensorBinning(this->iBin);
        }
    }
    this->ReapplyRegion();
    return running ? this->RestartCapture() : true;
}

template <class TBase>
bool CCamRegCamera<TBase>::SetHighSpeedMode(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHighSpeed = on;
        // The 10-bit read-out serves 8-bit output without hardware bin only;
        // otherwise the flag waits for the next mode change.
        if (HardBinActive() || this->bOutput16Bits)
            return true;
    }
    const bool running = this->PauseCapture();
    int startX, startY;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        InitSensorBinning(this->iBin);
        Cam_SetResolution();
        startX = this->iStartX;
        startY = this->iStartY;
    }
    SetStartPos(startX, startY);
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        SetExp(this->lExposure, this->bAutoExp);
        SetGain(this->iGain, this->bAutoGain);
        this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    }
    return running ? this->RestartCapture() : true;
}

template <class TBase>
bool CCamRegCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
    }
    if (!this->Edition().bFrameBuffer)
        return true; // no frame buffer fitted: the timing follows the flag, no register changes
    unsigned char format = 0;
    this->ReadFPGAREG(FPGA_REG_FORMAT, &format);
    const bool running = this->PauseCapture();
    this->WriteFPGAREG(FPGA_REG_FORMAT, on ? (format & ~kFormatDdrBypass) : (format | kFormatDdrBypass));
    this->ReapplyRegion();
    if (running)
        this->RestartCapture();
    return true;
}

// ===========================================================================
// Long-exposure steps of the capture engine (CamRegCapture.h)
// ===========================================================================

template <class TBase>
bool CCamRegCamera<TBase>::BeforeLongExposure(std::atomic<bool>*)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    iLongExpGain = this->iGain;
    if (!this->bDDREnable)
        WriteCameraList(pFamily->longExpPrepPlain);
    return true;
}

template <class TBase>
void CCamRegCamera<TBase>::LongExposureStep(int id)
{
    if (id == kCamRegStepSleepSensor)
        SleepSensorLongExp();
    else if (id == kCamRegStepWakeSensor)
        WakeSensorLongExp();
}

template <class TBase>
void CCamRegCamera<TBase>::AfterLongExposure()
{
    // The offset is written again after every long exposure, the gain when
    // it changed during it (both as the setters, which hold the lock, left them).
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->SetBrightness(this->iBrightness);
    if (this->iGain != iLongExpGain)
        this->SetGain(this->iGain, this->bAutoGain);
}

template class CCamRegCamera<CCameraBase>;
template class CCamRegCamera<CCameraCool>;
