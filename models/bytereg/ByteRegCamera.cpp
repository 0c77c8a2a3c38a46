// CByteRegCamera: construction, start-up, window, exposure, gain and the
// start and stop of streaming of the byte-register sensors. The template is
// instantiated here for both bases.
#include "bytereg/ByteRegCamera.h"

#include <algorithm>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "bytereg/ByteRegLaws.h"
#include "bytereg/ByteRegSensor.h"
#include "camreg/CamRegCapture.h"
#include "common/SensorPort.h"

namespace {

// Pause of a mode's loading before its table, ms.
constexpr unsigned int kStartPauseMs = 10;

// The camera-register skeleton's capture cycle (no stop request before the
// start, 20 ms after the device reset, the device reset at the sixth empty
// read, the frame of a long exposure waited for 2000 ms); these sensors
// deliver no triggered frames, and a held frame is asked for again through
// the FPGA's re-send flag. The family says how many times the rule's first
// wait a read waits.
CaptureProfile ProfileOf(const ByteRegFamily& f)
{
    CaptureProfile p = kCamRegCaptureProfile;
    p.bTriggerReadout = false;
    p.ucReloadByte = 0;
    p.uFirstWaitTimes = f.uFirstWaitTimes;
    return p;
}

// The long exposure: the sensor streams on with a frame length that covers
// the exposure; the host sleeps the exposure (in whole ms) up to 1,000,999 us,
// else the exposure less 1 s in 500 ms steps, ended early by a stop or a new
// exposure, and then reads the frame.
constexpr LongExposureTimeline kByteRegTimeline = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 500,
    .iLeadMs = 1000,
    .iPresencePasses = 0,
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = nullptr,
    .iClosingCount = 0,
    .bHostTimed = true,
};

SkeletonTiming TimingOf(const ByteRegFamily& f)
{
    return {.iSensorClkKHz = f.iSensorClkKHz,
            .iUsb3Rate = f.iUsb3Rate,
            .iUsb2Rate = f.iUsb2Rate,
            .iLoadBlankLines = f.iBlankLines,
            .iLoadSkipLines = 0,
            .iLoadPkgMin = f.iLoadPkgMin};
}

} // namespace

template <class TBase>
CByteRegCamera<TBase>::CByteRegCamera(const ByteRegFamily& family, const CameraRecord& e)
    : CByteRegCamera(family, e, ProfileOf(family), kByteRegTimeline)
{
}

template <class TBase>
CByteRegCamera<TBase>::CByteRegCamera(const ByteRegFamily& family, const CameraRecord& e, const CaptureProfile& profile,
                                      const LongExposureTimeline& timeline)
    : Skeleton(e, TimingOf(family), profile, timeline), pFamily(&family)
{
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, family.iAutoExpMaxMs);
}

template <class TBase>
void CByteRegCamera<TBase>::WriteSensorValue(unsigned short reg, unsigned long value, int bytes)
{
    for (const REG_ENTRY& w : SplitHighAtLower(reg, value, bytes))
        this->WriteSensor(w.reg, static_cast<unsigned char>(w.value));
}

template <class TBase>
void CByteRegCamera<TBase>::ProgramShutter(long long vmax, long long lines)
{
    if (!pFamily->bFpgaTiming)
        WriteSensorValue(SENSOR_REG_FRAME_LENGTH, static_cast<unsigned long>(vmax), 2);
    for (const REG_ENTRY& w : ByteRegExposureWrites(SENSOR_REG_EXPOSURE, lines).aWrites)
        this->WriteSensor(w.reg, static_cast<unsigned char>(w.value));
    if (pFamily->bFpgaTiming)
        this->SetFPGAVMAX(static_cast<unsigned int>(vmax));
}

// ===========================================================================
// Start-up
// ===========================================================================

template <class TBase>
bool CByteRegCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
    }
    if (!LoadSensorMode(this->bHighSpeed))
        return false; // the DDR test failed ("DDR ERROR!")
    this->StartCooler(-1);
    this->SetPattern(this->iPattern);
    this->FinishInit();
    return true;
}

template <class TBase>
bool CByteRegCamera<TBase>::LoadSensorMode(bool highSpeed)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const int mode = highSpeed && ByteRegHasMode(*pFamily, BR_MODE_HIGH_SPEED) ? BR_MODE_HIGH_SPEED : BR_MODE_NORMAL;
        PauseMs(kStartPauseMs);
        DbgPrint(-1, "InitSensorMode", "InitSensorMode, highspeed: %d\n", mode == BR_MODE_HIGH_SPEED ? 1 : 0);
        this->WriteSensorList(pFamily->aModes[mode].table, false);
        this->WriteSensor(SENSOR_REG_STREAM, 0);
        this->WriteSensor(pFamily->afterTable.reg, static_cast<unsigned char>(pFamily->afterTable.value));
        iMode = mode;
        this->FPGAReset();
        PauseMs(FPGA_RESET_PAUSE_MS);
        this->SendCMD(REQ_SENSOR_CLK_START);
    }
    return this->SetUpFpga();
}

template <class TBase>
bool CByteRegCamera<TBase>::InitSensorMode(bool, int bin, bool, IMAGE_TYPE)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    return true;
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CByteRegCamera<TBase>::StartSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->WriteSensor(SENSOR_REG_STREAM, 1);
    DbgPrint(-1, "StartSensorStreaming", "FPGA Run!\n");
    return this->FPGAStart();
}

template <class TBase>
bool CByteRegCamera<TBase>::StopSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->FPGAStop();
    DbgPrint(-1, "StopSensorStreaming", "FPGA Stop!\n");
    return this->WriteSensor(SENSOR_REG_STREAM, 0);
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CByteRegCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    return this->SetCentredRegion(width, height, bin, type);
}

template <class TBase>
bool CByteRegCamera<TBase>::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int columns = this->iBin * this->iWidth, rows = this->iBin * this->iHeight;
    WriteSensorValue(SENSOR_REG_WIN_HEIGHT, static_cast<unsigned long>(rows), 2);
    WriteSensorValue(SENSOR_REG_WIN_WIDTH, static_cast<unsigned long>(ByteRegWindowWidth(*pFamily, columns)), 2);
    this->ProgramFpgaFrame();
    return true;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetStartPos(int x, int y)
{
    // Even starts (StoreStart: none below zero, clamped to the sensor).
    this->StoreStart(x, y, 2, 2);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "SetStartPos", "startPos: (%d, %d)\n", this->iStartX, this->iStartY);
    this->SetFPGAHBLK(0);
    this->SetFPGAVBLK(0);
    // The sensor counts the horizontal offset from its right edge.
    const int xOffset = this->iMaxWidth - this->iBin * this->iWidth - this->iStartX + pFamily->iXOffsetAdd;
    WriteSensorValue(SENSOR_REG_X_OFFSET, static_cast<unsigned long>(std::max(xOffset, 0)), 2);
    WriteSensorValue(SENSOR_REG_Y_OFFSET, static_cast<unsigned long>(this->iStartY + pFamily->iYOffsetAdd), 2);
    return true;
}

// ===========================================================================
// Exposure, gain, offset, bandwidth
// ===========================================================================

template <class TBase>
void CByteRegCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const float lineUs = ByteRegLineUs(*pFamily, iMode, this->usPkg);
    this->iFrameTimeUs = ByteRegFrameTimeUs(*pFamily, lineUs, static_cast<long long>(this->iBin) * this->iHeight);
    this->iXferTimeUs = pFamily->iXferTimeUs;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = this->ClampExposure(us);
    this->lExposure = us;
    const bool hasLongMode = pFamily->ullLongExposureAboveUs > 0;
    // Without a long-exposure mode the long line's frame length covers every
    // exposure. A mode found set is left.
    if (!hasLongMode && this->bLongExpMode)
        this->SetLongExpMode(false);

    const ByteRegLine line = ByteRegLineFor(*pFamily, iMode, us, this->bOutput16Bits);
    if (pFamily->bFpgaTiming)
        this->SetFPGAHMAX(static_cast<unsigned short>(line.iFpgaHmax));
    WriteSensorValue(SENSOR_REG_LINE_LENGTH, static_cast<unsigned long>(line.iRegister), 2);
    this->usPkg = static_cast<unsigned short>(line.iPkg);
    CalcFrameTime();
    this->CalcMaxFPS();

    const float lineUs = ByteRegLineUs(*pFamily, iMode, this->usPkg);
    const ByteRegShutter sh = ByteRegShutterLaw(*pFamily, iMode, us, lineUs);
    this->iExpLines = static_cast<int>(sh.llLines);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llLines), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(us));
    if (hasLongMode) {
        const bool longMode = us > pFamily->ullLongExposureAboveUs;
        if (longMode && !this->bLongExpMode) {
            // The sensor streams on; the capture thread times the exposure
            // from the next read on.
            this->bLongExpMode = true;
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
            ProgramShutter(sh.llVmax, sh.llLines);
            this->ResetEndPoint(this->profile.ucEndpoint);
            return true;
        }
        if (!longMode && this->bLongExpMode) {
            this->bLongExpMode = false;
            DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
            this->WriteSensor(SENSOR_REG_STREAM, 0);
            ProgramShutter(sh.llVmax, sh.llLines);
            this->WriteSensor(SENSOR_REG_STREAM, 1);
            return true;
        }
        DbgPrint(-1, "SetExp", longMode ? "-----Normal long exp mode\n" : "-----Already normal exp mode\n");
    }
    ProgramShutter(sh.llVmax, sh.llLines);
    return true;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    const ByteRegGainCodes c = ByteRegGain(pFamily->gain, gain);
    this->iGain = c.iGain;
    this->WriteSensor(SENSOR_REG_AGAIN_COARSE, c.ucAnalogCoarse);
    this->WriteSensor(SENSOR_REG_AGAIN_FINE, c.ucAnalogFine);
    this->WriteSensor(SENSOR_REG_DGAIN_COARSE, c.ucDigitalCoarse);
    this->WriteSensor(SENSOR_REG_DGAIN_FINE, c.ucDigitalFine);
    return true;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Without a black-level register the sensor's black level is its table's:
    // the offset is not taken (the Offset control answers the general failure
    // and keeps its value).
    if (pFamily->usBlackLevelReg == 0)
        return false;
    this->iBrightness = offset;
    this->WriteSensor(static_cast<unsigned short>(pFamily->usBlackLevelReg + 1), static_cast<unsigned char>(offset & 0xFF));
    return this->WriteSensor(pFamily->usBlackLevelReg, static_cast<unsigned char>((offset >> 8) & 0xFF));
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CByteRegCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    // Without the FPGA's timing nothing reaches the camera: the percent feeds
    // the frame-rate estimate and the capture thread's automatic lowering.
    if (!pFamily->bFpgaTiming)
        return {static_cast<float>(value), false, percent};
    const ByteRegBandwidth bw = ByteRegBandwidthLaw(
        *pFamily, iMode, this->bDDREnable, value, this->LinkRate(), this->iCMOSClk,
        static_cast<long long>(this->iBin) * this->iHeight, static_cast<long long>(this->iBin) * this->iWidth,
        this->bOutput16Bits ? 2 : 1);
    this->usPkg = static_cast<unsigned short>(bw.iPkg);
    this->SetFPGAHMAX(static_cast<unsigned short>(pFamily->aModes[iMode].iFpgaHmaxShort));
    this->SetFPGABandWidth(bw.fPercent);
    return {bw.fPercent, false, percent};
}

template <class TBase>
void CByteRegCamera<TBase>::LogBandwidth(const typename Skeleton::BandwidthApplied& applied)
{
    if (!pFamily->bFpgaTiming)
        return;
    const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
    const double frameBytes = static_cast<double>(rows * this->iBin * this->iWidth * (this->bOutput16Bits ? 2 : 1));
    const float sensorFps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                            (static_cast<float>(rows + pFamily->iBlankLines) * static_cast<float>(this->usPkg));
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f  value:%d pkg:%d \n", this->iCMOSClk,
             static_cast<double>(sensorFps), applied.iLogged, this->usPkg);
    if (!this->bDDREnable)
        return;
    const int gap = CCameraFX3::FPGABandWidthGap(applied.fFpgaPercent);
    const double fPercent = 25600.0 / (gap + 256);
    const double outMBps = fPercent * 400000 * 10 / 1000000.0;
    DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f, usbBandWidthREG:%d \n", outMBps,
             frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, fPercent, gap);
}

template <class TBase>
bool CByteRegCamera<TBase>::SetHighSpeedMode(bool on)
{
    if (!ByteRegHasMode(*pFamily, BR_MODE_HIGH_SPEED))
        return true; // one read-out mode
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHighSpeed = on;
        // With 16-bit output the mode is only stored: it takes effect at the
        // next loading of the sensor's mode.
        if (this->bOutput16Bits)
            return true;
    }
    const bool running = this->PauseCapture();
    // A failed DDR test leaves the camera without its frame buffer: the
    // switch fails and capture stays stopped.
    if (!LoadSensorMode(on))
        return false;
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        Cam_SetResolution();
        x = this->iStartX;
        y = this->iStartY;
    }
    this->SetStartPos(x, y);
    this->SetExp(this->lExposure, this->bAutoExp);
    this->SetGain(this->iGain, this->bAutoGain);
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    // The new table reset the sensor's black level and the FPGA's set-up its
    // channel gains: the stored offset and white balance are written again.
    this->SetBrightness(this->iBrightness);
    this->SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    return running ? this->RestartCapture() : true;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetHardwareBin(bool)
{
    return true; // the sensor does not bin
}

template <class TBase>
bool CByteRegCamera<TBase>::SetEnableDDR(bool on)
{
    return this->SwitchDdrBuffer(on);
}

template <class TBase>
float CByteRegCamera<TBase>::GetSensorTempInside()
{
    unsigned char low = 0, high = 0;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->ReadCameraRegisterByte(SENSOR_REG_TEMP + 1, &low);
        this->ReadCameraRegisterByte(SENSOR_REG_TEMP, &high);
    }
    DbgPrint(-1, "GetSensorTempInside", "tL:0x%x tH:0X%x\n", low, high);
    return 0.0f; // the raw reading has no published scale; the board thermometer serves the control
}

template class CByteRegCamera<CCameraBase>;
template class CByteRegCamera<CCameraCool>;
