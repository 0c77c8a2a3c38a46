// CLargeSensorCamera: construction, sensor and FPGA programming, window
// geometry, timing model, controls and mode switches, streaming, and the
// hooks of the capture engine. The template is instantiated here for both
// bases.
#include "largesensor/LargeSensorCamera.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "common/RegionStart.h"
#include "framebuffer/FrameBufferLaws.h"
#include "largesensor/LargeSensorLaws.h"
#include "linuxstubs.h"

namespace {

// The link and clock values of a family; the blank lines are the normal
// read-out's (the sensor's frame rate in the bandwidth log line).
SkeletonTiming TimingOf(const LargeSensorFamily& f)
{
    return {f.iSensorClkKHz, f.iUsb3Rate, f.iUsb2Rate, f.aModes[LS_MODE_NORMAL].iExtraLines, 0,
            f.aModes[LS_MODE_NORMAL].iPkgMin};
}

} // namespace

// ---- Construction ----------------------------------------------------------

template <class TBase>
CLargeSensorCamera<TBase>::CLargeSensorCamera(const LargeSensorFamily& family, const CameraRecord& e)
    : Skeleton(e, TimingOf(family), family.capture, family.longExposure), pFamily(&family),
      ullLongExpUs(e.bFrameBuffer ? family.ullLongExpDdrUs : family.ullLongExpUs)
{
    // Full-frame geometry until the first region is set.
    SetGeometry(LargeSensorGeometryOf(family, false, 1, e.iMaxWidth, e.iMaxHeight, 0, e.iMaxHeight));

    // Where the sensor's binned pixels lie against the unbinned ones.
    if (this->pHardBinOffsetTable) {
        for (const LargeSensorBinOffset& o : family.aBinOffsets) {
            if (o.iBin <= 0 || 16 * o.iBin + 3 >= HARD_BIN_OFFSET_TABLE_SIZE)
                continue;
            signed char* slot = this->pHardBinOffsetTable.get() + 16 * o.iBin;
            slot[0] = o.cEvenColumn;
            slot[1] = o.cEvenRow;
            slot[2] = o.cOddColumn;
            slot[3] = o.cOddRow;
        }
    }
}

// ---- Helpers ---------------------------------------------------------------

template <class TBase>
bool CLargeSensorCamera<TBase>::HardBinAt(bool hardwareBin, int bin) const
{
    return hardwareBin && bin >= 2 && bin <= 4 && (pFamily->iHardBinOnly == 0 || bin == pFamily->iHardBinOnly);
}

template <class TBase>
bool CLargeSensorCamera<TBase>::HardBinReadout() const
{
    return HardBinAt(this->bHardwareBin, this->iBin);
}

template <class TBase>
int CLargeSensorCamera<TBase>::SoftBin() const
{
    return LargeSensorSoftBin(*pFamily, HardBinReadout(), this->iBin);
}

template <class TBase>
int CLargeSensorCamera<TBase>::ReadoutMode(bool out16) const
{
    const LargeSensorFamily& f = *pFamily;
    if (f.bOneReadout)
        return LS_MODE_NORMAL;
    const int mode = LargeSensorModeOf(HardBinReadout(), this->iBin, this->bHighSpeed, out16);
    if (mode < 0 || (mode == LS_MODE_HIGH_SPEED && f.aModes[mode].regs.iCount == 0))
        return LS_MODE_NORMAL; // no high-speed read-out: the flag is only stored
    return mode;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::IsLongExposure(unsigned long long us) const
{
    return us >= ullLongExpUs;
}

// ---- Initialisation --------------------------------------------------------

template <class TBase>
bool CLargeSensorCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const LargeSensorFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        this->WriteSensorList(f.startup);
        this->FPGAReset();
        ForEachSentRow(
            f.fpgaStartup,
            [&](unsigned short reg, unsigned short value) {
                this->WriteFPGAREG(static_cast<unsigned char>(reg), static_cast<unsigned char>(value));
            },
            [](unsigned short ms) { PauseMs(ms); });
        PauseMs(FPGA_RESET_PAUSE_MS);
        if (!this->SetUpFpga(f.bFpgaBinModeReset, !f.bGainSetsFpgaGains))
            return false; // the DDR test failed: no sensor clock, no cooler
        AfterFpgaSetUp();
        // Without the DDR buffer a USB 2 link needs longer exposures before
        // the FPGA times them; the threshold belongs to this camera.
        if (!this->Edition().bFrameBuffer)
            ullLongExpUs = this->bUSB3Host ? f.ullLongExpUs : f.ullLongExpUsb2Us;
    }

    this->StartCooler(f.iCoolerLowestCode);
    // Ends with the sensor stopped where the family says so: no frames until a
    // thread starts streaming.
    this->FinishInit(f.startUpEnd);
    return true;
}

template <class TBase>
void CLargeSensorCamera<TBase>::IdleAfterInit()
{
    // The FPGA's set-up stopped it already: only the sensor is stopped here.
    this->WriteSONYREG(pFamily->usStreamReg, static_cast<unsigned char>(pFamily->iStreamStopValue));
}

template <class TBase>
void CLargeSensorCamera<TBase>::AfterFpgaSetUp()
{
    this->SendCMD(REQ_SENSOR_CLK_START);
}

template <class TBase>
int CLargeSensorCamera<TBase>::SensorStartRow() const
{
    const LargeSensorFamily& f = *pFamily;
    const bool hardBin = HardBinReadout() && f.iStartRowAddHardBin != kUnset;
    int row = this->iStartY + (hardBin ? f.iStartRowAddHardBin : f.iStartRowAdd);
    if (f.bStartRowOdd && row % 2 == 0)
        row++;
    return row;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    const int mode = pFamily->bOneReadout ? LS_MODE_NORMAL
                                          : LargeSensorModeOf(HardBinAt(hardwareBin, bin), bin, highSpeed, IsOutput16(type));
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d HighSpeed:%d mode:%d\n", hardwareBin ? 1 : 0, bin,
             highSpeed ? 1 : 0, mode);
    if (mode < 0)
        return true; // no sensor mode for this bin: nothing is written
    const LargeSensorMode& m = pFamily->aModes[mode];
    this->WriteSensorList(m.regs);
    iFrameLengthPkgMin = m.iPkgMin;
    this->SetFPGALVDSChannel(static_cast<LVDS_CHANNEL>(m.iLvdsChannel));
    return true;
}

// ---- Region ----------------------------------------------------------------

template <class TBase>
void CLargeSensorCamera<TBase>::CalcParaVal()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const LargeSensorGeometry g = LargeSensorGeometryOf(*pFamily, HardBinReadout(), this->iBin, this->iWidth,
                                                        this->iHeight, this->iStartX, this->iMaxHeight);
    if (!g.bValid) {
        DbgPrint(-1, "CalcParaVal", "Wrong bin mode!\n");
        return;
    }
    SetGeometry(g);
}

template <class TBase>
void CLargeSensorCamera<TBase>::SetGeometry(const LargeSensorGeometry& g)
{
    iHBLK = g.iHBLK;
    iVBLK = g.iVBLK;
    iFPGAWidth = g.iFPGAWidth;
    iFPGAHeight = g.iFPGAHeight;
    iVMAXBase = g.iVMAXBase;
    iRowsOutside = g.iRowsOutside;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::RegionAccepted(int width, int height, int bin, IMAGE_TYPE type, bool hardwareBin) const
{
    return this->RegionFits(width, height, bin, type, HardBinAt(hardwareBin, bin));
}

template <class TBase>
bool CLargeSensorCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    return RegionAccepted(width, height, bin, type, this->bHardwareBin);
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!ResolutionAccepted(width, height, bin, type))
            return false;
        this->iWidth = width;
        this->iHeight = height;
        if ((this->bHardwareBin && bin != this->iBin) || type != this->iImageType)
            InitSensorMode(this->bHardwareBin, bin, this->bHighSpeed, type);
        this->iImageType = type;
        this->iBin = bin;
        this->SetOutput16Bits(IsOutput16(type));
        // The window is centred; a mode switch puts its start back afterwards.
        this->iStartX = (this->iMaxWidth - width * bin) / 2;
        this->iStartY = (this->iMaxHeight - height * bin) / 2;
        x = this->iStartX;
        y = this->iStartY;
    }
    SetStartPos(x, y);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    Cam_SetResolution();
    this->SetCMOSClk();
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    return true;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    if (pFamily->iWindowRowsReg >= 0)
        this->WriteSensor16(static_cast<unsigned short>(pFamily->iWindowRowsReg),
                            static_cast<unsigned int>(this->iBin * this->iHeight));
    else
        this->WriteSensor16(pFamily->usRowsOutsideReg, static_cast<unsigned int>(iRowsOutside));
    this->SetFPGAHeight(iFPGAHeight);
    this->SetFPGAWidth(iFPGAWidth);
    return true;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetStartPos(int x, int y)
{
    // x a multiple of 4 (the FPGA's blanking; of the family's step at bin 3
    // where it has one), y even (the sensor's start row).
    const int alignBin3 = pFamily->iStartXAlignBin3;
    x = StepStart(x, this->iBin == 3 && alignBin3 > 0 ? alignBin3 : 4);
    y = StepStart(y, 2);
    this->ClampStart(x, y);
    if (pFamily->bStartLogAligned)
        DbgPrint(-1, "SetStartPos", "SetStartPos: x:%d y:%d\n", x, y);
    this->MapsFollowStart();

    std::lock_guard<CMutex> lock(this->mtxUsb);
    CalcParaVal();
    if (!pFamily->bStartLogAligned)
        DbgPrint(-1, "SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", x, y, this->iStartX,
                 this->iStartY);
    if (!pFamily->bStartPosOnly)
        SetExp(this->lExposure, this->bAutoExp); // the frame length follows the window
    this->SetFPGAHBLK(static_cast<unsigned short>(iHBLK));
    if (!pFamily->bStartPosOnly)
        this->SetFPGAVBLK(static_cast<unsigned short>(iVBLK));
    // The start row is the sensor's: the FPGA pauses around it while streaming.
    const bool streaming = this->IsCaptureRunning();
    if (streaming)
        this->FPGAStop();
    this->WriteSensor16(pFamily->usStartRowReg, static_cast<unsigned int>(SensorStartRow()));
    if (streaming)
        this->FPGAStart();
    return true;
}

template <class TBase>
ADC_BIT CLargeSensorCamera<TBase>::OutputAdc(bool out16)
{
    return pFamily->bOneReadout || HardBinReadout() || !this->bHighSpeed || out16 ? ADC_BIT_HIGH : ADC_BIT_LOW;
}

template <class TBase>
int CLargeSensorCamera<TBase>::GetRealImageSize()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return iFPGAWidth * iFPGAHeight * (this->bOutput16Bits ? 2 : 1);
}

// ---- Mode switches ---------------------------------------------------------

template <class TBase>
bool CLargeSensorCamera<TBase>::SetHardwareBin(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (pFamily->bOneReadout)
            return true; // the sensor does not bin: nothing to store
        bin = this->iBin;
        if (!HardBinAt(true, bin)) {
            this->bHardwareBin = on; // takes effect at the next region with a bin the sensor bins
            return true;
        }
        if (!RegionAccepted(this->iWidth, this->iHeight, bin, this->iImageType, on)) {
            DbgPrint(-1, "SetHardwareBin", "region %d x %d, bin %d refused with the new mode: mode unchanged\n",
                     this->iWidth, this->iHeight, bin);
            return false;
        }
        this->bHardwareBin = on;
        type = this->iImageType;
    }
    // The switch is done once the mode is written: the region re-applied
    // with it does not decide the result.
    this->RestartAround([&] { InitSensorMode(on, bin, this->bHighSpeed, type); });
    return true;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetHighSpeedMode(bool on)
{
    bool hardwareBin;
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHighSpeed = on;
        if (pFamily->bOneReadout || pFamily->aModes[LS_MODE_HIGH_SPEED].regs.iCount == 0 || HardBinReadout() ||
            this->bOutput16Bits)
            return true; // takes effect when the read-out mode is next chosen
        hardwareBin = this->bHardwareBin;
        bin = this->iBin;
        type = this->iImageType;
    }
    this->RestartAround([&] { InitSensorMode(hardwareBin, bin, on, type); });
    return true; // as the hardware-bin switch: the region re-applied does not decide it
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
    }
    if (!this->Edition().bFrameBuffer)
        return true; // no frame buffer fitted: the flag is only stored
    // True once the FPGA is switched, whatever the region re-applied answers.
    this->RestartAround([&] { this->EnableFPGADDR(on); });
    return true;
}

// ---- Timing and bandwidth --------------------------------------------------

template <class TBase>
void CLargeSensorCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iFrameTimeUs = LargeSensorFrameTimeUs(iVMAXBase + (pFamily->bFrameTimeWholeFrame ? 1 : 0), this->usPkg,
                                                this->iCMOSClk);
    const int rate = this->LinkRate();
    this->iXferTimeUs = this->bDDREnable ? TransferTimeUs(GetRealImageSize(), this->iFPSPerc, rate) : 0;
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CLargeSensorCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    const LargeSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int mode = std::max(LargeSensorGeometryMode(HardBinReadout(), this->iBin), 0);
    BandwidthInput in{};
    in.iPercent = value;
    in.iLinePercent = value;
    in.bDdr = this->bDDREnable;
    in.iRate = this->LinkRate();
    in.iMaxDataSize = iMaxDataSize;
    in.llFrameBytes = static_cast<long long>(iFPGAWidth) * iFPGAHeight * (this->bOutput16Bits ? 2 : 1);
    in.llRows = f.bBandwidthOverFrame ? iVMAXBase : iFPGAHeight;
    in.iBlankLines = f.bBandwidthOverFrame ? 0 : f.aModes[mode].iExtraLines;
    in.bHardBin = false; // the FPGA rows are the sensor's read-out rows
    in.iSensorClkKHz = this->iCMOSClk;
    in.iPkgMin = iFrameLengthPkgMin;
    const BandwidthSetting bw = BandwidthLawFor(1.0, in);

    this->usPkg = static_cast<unsigned short>(bw.iLine);
    this->SetFPGAHMAX(this->usPkg);
    // Only the editions with the DDR buffer pace the FPGA's output with a gap.
    if (this->Edition().bFrameBuffer)
        this->SetFPGABandWidth(this->bDDREnable ? bw.fFpgaPercent : FPGA_NO_GAP_PERCENT);
    return {bw.fFpgaPercent, false, percent};
}

// ---- Exposure, gain, offset, white balance ---------------------------------

template <class TBase>
bool CLargeSensorCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const LargeSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool running = this->IsCaptureRunning();
    const int camMode = this->iCamMode;
    if (running && camMode != EKR_CAM_MODE_FREE_RUN)
        return false; // a trigger exposure keeps the values it started with

    this->bAutoExp = bAuto;
    const unsigned long long e = this->ClampExposure(us);
    this->lExposure = e;
    // Entering the long-exposure mode is immediate; leaving it waits for the
    // capture thread while one runs (it leaves the mode after its frame).
    // Leaving keeps the FPGA's trigger mode on in the trigger camera modes.
    if (IsLongExposure(e))
        this->SetLongExpMode(true, kLongModeMark);
    else if (this->bLongExpMode && !running)
        this->SetLongExpMode(false, kLongModeMark);

    const int d = LargeSensorStartCorrection(f, this->bHardwareBin, this->iBin, this->bHighSpeed,
                                             this->bOutput16Bits);
    const float lineUs = LargeSensorLineUs(this->usPkg, this->iCMOSClk);
    this->CalcMaxFPS();
    if (this->Edition().bFrameBuffer)
        this->SetExtTrigExpTime(LargeSensorTriggerTimeUs(f, e, lineUs));

    // The exposure source: longer than one sensor frame, the FPGA's trigger
    // exposure time and a whole-frame shutter; else the shutter row.
    const unsigned long long frameUs = static_cast<unsigned long long>(std::max(this->iFrameTimeUs, 0));
    LargeSensorShutterInput in{e, e, e > frameUs, iVMAXBase, this->usPkg, this->iCMOSClk, d};
    switch (camMode) {
    case EKR_CAM_MODE_FREE_RUN:
        this->SelectExtTrigExp(!this->bLongExpMode);
        if (this->bLongExpMode)
            in = {e, frameUs, false, iVMAXBase, this->usPkg, this->iCMOSClk, d};
        break;
    case 1:
    case 2:
    case 3:
        this->EnableFPGATriggerMode(true);
        this->SelectExtTrigExp(e <= frameUs);
        in = {e, std::min(e, frameUs), false, iVMAXBase, this->usPkg, this->iCMOSClk, d};
        break;
    default:
        DbgPrint(-1, "SetExp", "Do not have this mode!\n");
        break;
    }
    const LargeSensorShutter sh = LargeSensorShutterLaw(f, in);
    this->iExpLines = sh.iExpLines;
    DbgPrint(-1, "SetExp", "VMAX:0x%x SHR:0X%x SVR:0X%x SPL:0X%x\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llShr), 0u, 0u);
    DbgPrint(-1, "SetExp", "1h:%2.2fus 1f:%d mode:%d time:%d(us) \n", static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF)));
    this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
    this->WriteSensor16(f.usShutterReg, static_cast<unsigned int>(sh.llShr));
    bool ok = true;
    for (unsigned short r = 0; r < 4; r++)
        ok = this->WriteSONYREG(static_cast<unsigned short>(f.usShutterZeroReg + r), 0);
    return ok;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const LargeSensorFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    const LargeSensorGain g = LargeSensorGainLaw(f.gain, this->iGain);
    this->WriteSensor16(f.usGainReg, static_cast<unsigned int>(g.iCode));
    this->WriteSONYREG(f.usDigitalGainReg, static_cast<unsigned char>(g.iDigitalSteps));
    return true;
}

template <class TBase>
bool CLargeSensorCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
    return this->WriteSONYREG(pFamily->usOffsetReg, static_cast<unsigned char>(this->iBrightness & 0xFF));
}

// ---- Streaming -------------------------------------------------------------

template <class TBase>
bool CLargeSensorCamera<TBase>::StartSensorStreaming()
{
    const LargeSensorFamily& f = *pFamily;
    int run = f.iStreamRunValue;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const int modeRun = f.aModes[ReadoutMode(this->bOutput16Bits)].iRunValue;
        if (modeRun != kUnset)
            run = modeRun; // the sensor streams in the mode's own state
    }
    this->WriteSONYREG(f.usStreamReg, static_cast<unsigned char>(run));
    PauseMs(static_cast<unsigned int>(f.iStreamPauseMs));
    if (f.iStreamStartValue >= 0)
        this->WriteSONYREG(f.usStreamStartReg, static_cast<unsigned char>(f.iStreamStartValue));
    return this->FPGAStart();
}

template <class TBase>
bool CLargeSensorCamera<TBase>::StopSensorStreaming()
{
    this->FPGAStop();
    return this->WriteSONYREG(pFamily->usStreamReg, static_cast<unsigned char>(pFamily->iStreamStopValue));
}

// ---- Capture hooks ---------------------------------------------------------

template <class TBase>
void CLargeSensorCamera<TBase>::LongExposureStep(int id)
{
    const LargeSensorFamily& f = *pFamily;
    if (id == LS_STEP_MODE_HOLD) {
        // The streaming register as the sensor holds it, with bit 1 set for
        // the exposure; written back as it was afterwards.
        unsigned char mode = 0;
        this->ReadSONYREG(f.usModeReadReg, &mode);
        ucModeHeld = mode;
        this->WriteSONYREG(f.usStreamReg, static_cast<unsigned char>(mode | 0x02));
        return;
    }
    if (id == LS_STEP_MODE_RESTORE) {
        this->WriteSONYREG(f.usStreamReg, ucModeHeld);
        return;
    }
    bool ddr;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        ddr = this->bDDREnable;
    }
    // The line-sync stop serves the buffered or fast links only.
    if (ddr || this->bUSB3Host)
        this->EnableFPGAXHSStop(id == LS_STEP_XHS_STOP_ON);
}

template <class TBase>
void CLargeSensorCamera<TBase>::AfterLongExposureRead()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->bLongExpMode && !IsLongExposure(this->lExposure)) {
        // One line, the thread's: the FPGA's trigger mode (kept on in a
        // trigger camera mode), then its wait mode off.
        CaptureThreadLog(*this, pFamily->capture, "%sExit long exp mode\n", kLongModeMark);
        this->EnableFPGATriggerMode(this->iCamMode != EKR_CAM_MODE_FREE_RUN);
        this->EnableFPGAWaitMode(false);
        this->bLongExpMode = false;
    }
}

template class CLargeSensorCamera<CCameraBase>;
template class CLargeSensorCamera<CCameraCool>;
