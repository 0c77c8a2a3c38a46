// CByteRegCamera: construction, start-up, window, exposure, gain and the
// start and stop of streaming of the byte-register sensors. The template is
// instantiated here for both bases.
#include "bytereg/ByteRegCamera.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "bytereg/ByteRegLaws.h"
#include "bytereg/ByteRegSensor.h"
#include "camreg/CamRegCapture.h"
#include "common/SensorPort.h"

namespace {

// Pauses of the start-up, ms: before the start-up table, after the FPGA reset.
constexpr unsigned int kStartPauseMs = 10;
constexpr unsigned int kFpgaResetPauseMs = 20;
// Written 1 once after the start-up table.
constexpr unsigned short kRegStartDone = 0x3228;

// The camera-register skeleton's capture cycle (no stop request before the
// start, 20 ms after the device reset, the device reset at the sixth empty
// read); these sensors deliver no triggered frames.
constexpr CaptureProfile kByteRegCaptureProfile = [] {
    CaptureProfile p = kCamRegCaptureProfile;
    p.bTriggerReadout = false;
    return p;
}();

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
    : Skeleton(e, TimingOf(family), kByteRegCaptureProfile, kCamRegTimeline), pFamily(&family)
{
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, family.iAutoExpMaxMs);
}

template <class TBase>
void CByteRegCamera<TBase>::WriteSensorValue(unsigned short reg, unsigned long value, int bytes)
{
    for (const REG_ENTRY& w : SplitHighAtLower(reg, value, bytes))
        this->WriteSensor(w.reg, static_cast<unsigned char>(w.value));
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
        usleep(kStartPauseMs * 1000);
        this->WriteSensorList(pFamily->startup, false);
        this->WriteSensor(SENSOR_REG_STREAM, 0);
        this->WriteSensor(kRegStartDone, 1);
        this->FPGAReset();
        usleep(kFpgaResetPauseMs * 1000);
        this->SendCMD(REQ_SENSOR_CLK_START);
    }
    if (!this->SetUpFpga())
        return false; // the DDR test failed ("DDR ERROR!")
    this->StartCooler(-1);
    this->SetPattern(this->iPattern);
    this->FinishInit();
    return true;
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
    return this->SetCentredRegion(width, height, bin, type, false);
}

template <class TBase>
bool CByteRegCamera<TBase>::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int columns = this->iBin * this->iWidth, rows = this->iBin * this->iHeight;
    DbgPrint(-1, "Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
             this->iStartY, rows, columns);
    WriteSensorValue(SENSOR_REG_WIN_HEIGHT, static_cast<unsigned long>(rows), 2);
    WriteSensorValue(SENSOR_REG_WIN_WIDTH, static_cast<unsigned long>(ByteRegWindowWidth(*pFamily, columns)), 2);
    this->SetFPGAWidth(columns);
    this->SetFPGAHeight(rows);
    return true;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetStartPos(int x, int y)
{
    // Even starts, none below zero; clamped to the sensor by StoreStart.
    this->StoreStart(x < 0 ? 0 : x & ~1, y < 0 ? 0 : y & ~1);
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
    const float lineUs = ByteRegLineUs(*pFamily, this->usPkg);
    this->iFrameTimeUs = ByteRegFrameTimeUs(*pFamily, lineUs, static_cast<long long>(this->iBin) * this->iHeight);
    this->iXferTimeUs = pFamily->iXferTimeUs;
}

template <class TBase>
bool CByteRegCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = std::min(std::max(us, static_cast<unsigned long long>(this->iExpMin)),
                  static_cast<unsigned long long>(this->iExpMax));
    this->lExposure = us;
    // These sensors have no long-exposure mode: the long line's frame length
    // covers every exposure. A mode found set is left.
    if (this->bLongExpMode)
        this->SetLongExpMode(false);

    const ByteRegLine line = ByteRegLineFor(*pFamily, us);
    WriteSensorValue(SENSOR_REG_LINE_LENGTH, static_cast<unsigned long>(line.iRegister), 2);
    this->usPkg = static_cast<unsigned short>(line.iPkg);
    CalcFrameTime();
    this->CalcMaxFPS();

    const float lineUs = ByteRegLineUs(*pFamily, this->usPkg);
    const ByteRegShutter sh = ByteRegShutterLaw(*pFamily, us, lineUs);
    this->iExpLines = static_cast<int>(sh.llLines);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llLines), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(us));
    WriteSensorValue(SENSOR_REG_FRAME_LENGTH, static_cast<unsigned long>(sh.llVmax), 2);
    for (const REG_ENTRY& w : ByteRegExposureWrites(SENSOR_REG_EXPOSURE, sh.llLines).aWrites)
        this->WriteSensor(w.reg, static_cast<unsigned char>(w.value));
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
    // The sensor's black level is its start-up table's; the offset is kept
    // (and saved) for the camera's settings.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    return true;
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CByteRegCamera<TBase>::ProgramBandwidth(int, int percent)
{
    // Nothing reaches the camera: the percent feeds the frame-rate estimate
    // and the capture thread's automatic lowering.
    return {static_cast<float>(this->iFPSPerc), false, percent};
}

template <class TBase>
bool CByteRegCamera<TBase>::SetHighSpeedMode(bool)
{
    return true; // one read-out mode
}

template <class TBase>
bool CByteRegCamera<TBase>::SetHardwareBin(bool)
{
    return true; // the sensor does not bin
}

template <class TBase>
bool CByteRegCamera<TBase>::SetEnableDDR(bool on)
{
    this->RestartAround([&] {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bDDREnable = on;
        this->EnableFPGADDR(on);
    });
    return true;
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
