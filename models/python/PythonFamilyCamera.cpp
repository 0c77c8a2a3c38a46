// CPythonFamilyCamera: start-up and close, window, exposure, gain, offset,
// bandwidth, the high-speed switch and streaming of the PYTHON-sensor
// cameras.
#include "python/PythonFamilyCamera.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "EKRLog.h"
#include "python/PythonLaws.h"

namespace {

// The FPGA's blanking registers, written 0: the sensor's window is the frame.
constexpr unsigned short kFpgaHblkLow = 0x02;
constexpr unsigned short kFpgaVblkLow = 0x06;
// The longest auto exposure, ms (the sensor's longest exposure is 64 ms).
constexpr int kAutoExpMaxMs = 64;

// The clock the family runs at; the link rates are not used by the family's
// arithmetic (the USB 2 host's budget is the family's own). A region sets
// the exposure, then the frame period.
SkeletonTiming TimingOf(const PythonFamily& f)
{
    SkeletonTiming t{f.iSensorClk, 0, 0, 0, 0, 0};
    t.bRegionExposureFirst = true;
    return t;
}

} // namespace

// ---- Construction ----------------------------------------------------------

CPythonFamilyCamera::CPythonFamilyCamera(const PythonFamily& family, const CameraRecord& e)
    : Skeleton(e, TimingOf(family), family.capture, family.longExposure), pFamily(&family)
{
    this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, kAutoExpMaxMs);
}

CPythonFamilyCamera::~CPythonFamilyCamera()
{
    CloseCamera(); // the sensor powered down before the layers below close the device
}

// ---- Initialisation and close ------------------------------------------------

bool CPythonFamilyCamera::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const PythonFamily& f = *pFamily;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        StartUpSensor();
        InitializeCDSwithNROT();
        RunStage(f.afterProgram);
        this->WriteFPGAREG(FPGA_REG_CTRL, 0);
        PauseMs(FPGA_RESET_PAUSE_MS);
        this->WriteFPGAREG(FPGA_REG_CTRL, f.ucCtrlInit);
        this->WriteFPGAREG(FPGA_REG_FORMAT, static_cast<unsigned short>(f.normal.iFpgaFormat8));
        this->SetFPGAGain(FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY);
        // Only a USB 3 host runs the high-speed program: a saved flag is
        // cleared on a USB 2 host, so timing, gain stages and output format
        // follow the program the sensor has.
        if (!this->bUSB3Host)
            this->bHighSpeed = false;
    }
    // No bandwidth step here: on a USB 3 host the mode's program applies it
    // (IdleAfterInit, before the gain and exposure are set again); on a USB 2
    // host the frame period waits for the region that follows the start-up.
    this->FinishInit({.eBandwidth = SU_BANDWIDTH_NONE, .bStreamStepBeforeGain = true});
    return true;
}

void CPythonFamilyCamera::IdleAfterInit()
{
    if (!this->bUSB3Host)
        return; // the normal program stays loaded, streaming off
    std::lock_guard<CMutex> lock(this->mtxUsb);
    LoadModeProgram(this->bHighSpeed);
    StartSensorStreaming();
}

void CPythonFamilyCamera::CloseCamera()
{
    // A running capture thread is stopped first: its recovery would start the
    // sequencer again on a sensor already powered down.
    this->StopCapture();
    if (this->bDeviceOpen)
        SoftPowerDown();
    Skeleton::CloseCamera();
}

// ---- Region ----------------------------------------------------------------

bool CPythonFamilyCamera::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    return this->SetCentredRegion(width, height, bin, type);
}

void CPythonFamilyCamera::WriteWindow()
{
    const PythonRegisters& r = pFamily->regs;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const PythonWindowWords w =
        PythonWindow(this->iStartX, this->iStartY, static_cast<long long>(this->iWidth) * this->iBin,
                     static_cast<long long>(this->iHeight) * this->iBin);
    this->WriteCameraRegister(r.usWindowColumns, w.usColumns);
    this->WriteCameraRegister(r.usWindowFirstRow, w.usFirstRow);
    this->WriteCameraRegister(r.usWindowLastRow, w.usLastRow);
}

bool CPythonFamilyCamera::SetStartPos(int x, int y)
{
    this->StoreStart(x, y, pFamily->iStartXAlign, pFamily->iStartYAlign);
    WriteWindow();
    return true;
}

bool CPythonFamilyCamera::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    const unsigned width = static_cast<unsigned>(this->iWidth * this->iBin);
    const unsigned height = static_cast<unsigned>(this->iHeight * this->iBin);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->WriteFPGAREG(kFpgaHblkLow, 0);
    this->WriteFPGAREG(kFpgaVblkLow, 0);
    WriteWindow();
    for (const auto& [reg, value] : {std::pair{FPGA_REG_HEIGHT, height}, std::pair{FPGA_REG_WIDTH, width}}) {
        this->WriteFPGAREG(static_cast<unsigned short>(reg), static_cast<unsigned short>(value & 0xFF));
        this->WriteFPGAREG(static_cast<unsigned short>(reg + 1), static_cast<unsigned short>((value >> 8) & 0xFF));
    }
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return true;
}

int CPythonFamilyCamera::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bOutput16Bits = on;
    const int format = on ? pFamily->ucFormat16 : PythonReadoutOf(*pFamily, this->bHighSpeed).iFpgaFormat8;
    this->WriteFPGAREG(FPGA_REG_FORMAT, static_cast<unsigned short>(format));
    return this->iMaxDataSize;
}

// ---- Mode switches ---------------------------------------------------------

void CPythonFamilyCamera::LoadModeProgram(bool highSpeed)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    StopSensorStreaming();
    if (highSpeed)
        InitializeCDSwithZROT();
    else
        InitializeCDSwithNROT();
    // The FPGA's 8-bit format follows the program at once.
    SetOutput16Bits(this->bOutput16Bits);
    SetExp(this->lExposure, this->bAutoExp);
    SetGain(this->iGain, this->bAutoGain);
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
}

bool CPythonFamilyCamera::SetHighSpeedMode(bool on)
{
    if (!this->bUSB3Host) {
        DbgPrint(-1, "SetHighSpeedMode", "high speed needs a USB 3 host: refused\n");
        return false;
    }
    const bool running = this->PauseCapture();
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bHighSpeed = on;
        LoadModeProgram(on);
        if (!running)
            StartSensorStreaming();
    }
    if (running)
        this->RestartCapture();
    return true;
}

bool CPythonFamilyCamera::SetHardwareBin(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bHardwareBin = on;
    return true;
}

// ---- Timing and bandwidth --------------------------------------------------

bool CPythonFamilyCamera::SetCMOSClk()
{
    return true;
}

void CPythonFamilyCamera::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const PythonGeometry g =
        PythonTimingGeometry(*pFamily, this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    this->iFrameTimeUs = PythonFrameTimeUs(*pFamily, g.llRows, PythonRowTimeNs(*pFamily, g.llColumns, this->bHighSpeed));
    this->iXferTimeUs = 0;
}

void CPythonFamilyCamera::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const PythonGeometry g =
        PythonTimingGeometry(*pFamily, this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    this->fMaxFPS = PythonMaxFps(this->iFrameTimeUs);
    this->fMaxDataRate = this->fMaxFPS * static_cast<float>(g.llRows * g.llColumns) / 1000000.0f;
}

typename CPythonFamilyCamera::BandwidthApplied CPythonFamilyCamera::ProgramBandwidth(int, int percent)
{
    const PythonFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    CalcFrameTime();
    CalcMaxFPS();
    this->usPkg = 0;
    const PythonGeometry g = PythonTimingGeometry(f, this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    const int bytesPerPixel = this->bOutput16Bits ? 2 : 1;
    // A USB 2 host carries at most its budget's frames, two bytes a pixel of
    // 16-bit output.
    const double fps = this->bUSB3Host ? static_cast<double>(this->fMaxFPS)
                                       : PythonUsb2Fps(f, this->fMaxFPS, g.llRows, g.llColumns, bytesPerPixel);
    const int value = PythonFramePeriodValue(f, fps, percent);
    this->WriteCameraRegister(f.regs.usFramePeriod, static_cast<unsigned short>(value));
    DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f 1H:%dp value:%d pkg:%d \n", this->iCMOSClk, fps,
             static_cast<double>(g.llRows * g.llColumns * bytesPerPixel) * fps / 1000000.0, 0, percent, value);
    return {FPGA_NO_GAP_PERCENT, false, percent};
}

// ---- Exposure, gain, offset ------------------------------------------------

bool CPythonFamilyCamera::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    // No long-exposure mode: the sensor's register holds every exposure.
    this->lExposure = this->ClampExposure(us);
    CalcFrameTime();
    // Taken whatever the write returns: the exposure stands as stored.
    this->WriteCameraRegister(pFamily->regs.usExposure, static_cast<unsigned short>(this->lExposure));
    return true;
}

bool CPythonFamilyCamera::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    const PythonGainWords w = PythonGain(*pFamily, this->iGain, this->bHighSpeed);
    this->WriteCameraRegister(pFamily->regs.usGainStage, static_cast<unsigned short>(w.iStage));
    return this->WriteCameraRegister(pFamily->regs.usDigitalGain, static_cast<unsigned short>(w.iDigital));
}

bool CPythonFamilyCamera::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    return this->WriteCameraRegister(pFamily->regs.usOffset, static_cast<unsigned short>(offset));
}

// ---- Streaming -------------------------------------------------------------

bool CPythonFamilyCamera::StartSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    StartPYTHONStreaming();
    this->WriteFPGAREG(FPGA_REG_CTRL, pFamily->ucCtrlRun);
    return true;
}

bool CPythonFamilyCamera::StopSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    StopPYTHONStreaming();
    return this->WriteFPGAREG(FPGA_REG_CTRL, pFamily->ucCtrlStop);
}
