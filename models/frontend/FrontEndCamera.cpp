// CFrontEndCamera: start-up, front-end fields, window, exposure by camera
// mode, bandwidth and the start and stop of streaming of the
// analog-front-end cameras. The template is instantiated here for both bases.
#include "frontend/FrontEndCamera.h"

#include <algorithm>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "camreg/CamRegCapture.h"
#include "frontend/FrontEndLaws.h"

namespace {

// Pauses of the front end's start-up, ms: after the FPGA reset, after the
// table.
constexpr unsigned int kFrontEndResetPauseMs = 10;
constexpr unsigned int kTablePauseMs = 5;
// The wait between the last extended I/O byte and the status read that decides the attempt.
constexpr unsigned int kReadyPauseMs = 10;

// The camera-register skeleton's capture cycle with a stop request before the
// first start, a held frame asked for again through the FPGA's re-send flag
// and a trigger thread that leaves the sync outputs alone.
constexpr CaptureProfile kFrontEndCaptureProfile = [] {
    CaptureProfile p = kCamRegCaptureProfile;
    p.bStopBeforeStart = true;
    p.ucReloadByte = 0;
    p.iTriggerSyncOut = -1;
    return p;
}();

// The long exposure through the FPGA's trigger signal: after it rises a pause
// that depends on the DDR buffer; the host waits (exposure in ms + 100) / 200
// - 1 passes of 200 ms (at least one), ended by a stop or a new exposure;
// then 50 ms with the DDR buffer, 200 ms and 10 ms without, and the signal
// falls (the FPGA sends the frame).
constexpr LongExposureAction kFrontEndOpening[] = {
    {-1, LongExposureAction::PauseMs, 150, 0, LongExposureAction::WithDdr},
    {-1, LongExposureAction::PauseMs, 10, 0, LongExposureAction::WithoutDdr},
};
constexpr LongExposureAction kFrontEndClosing[] = {
    {-1, LongExposureAction::PauseMs, 50, 0, LongExposureAction::WithDdr},
    {-1, LongExposureAction::PauseMs, 200, 0, LongExposureAction::WithoutDdr},
    {-1, LongExposureAction::PauseMs, 10, 0, LongExposureAction::WithoutDdr},
};
// An exposure of 2000000 us is the first above the polling limit. It takes (2000 + 100) / 200 - 1
// = 9 passes, 1800 ms. With the DDR buffer the 150 ms opening and 50 ms closing bring that to 2000
// ms, so a change to a pause in either list shifts the exposure unless the pass formula follows
// it.
constexpr LongExposureTimeline kFrontEndTimeline = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1999999,
    .uTickMs = 200,
    .iLeadMs = 200,
    .iPresencePasses = 5,
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = kFrontEndClosing,
    .iClosingCount = static_cast<int>(sizeof kFrontEndClosing / sizeof kFrontEndClosing[0]),
    .pOpening = kFrontEndOpening,
    .iOpeningCount = static_cast<int>(sizeof kFrontEndOpening / sizeof kFrontEndOpening[0]),
    .bCountedPasses = true,
    .iPassAddMs = 100,
    .iPassesLess = 1,
};

// Takes the family as an argument because the constructor calls it for the base class, before
// pFamily is set.
SkeletonTiming TimingOf(const FrontEndFamily& f)
{
    return {.iSensorClkKHz = f.iSensorClkKHz,
            .iUsb3Rate = f.iUsb3Rate,
            .iUsb2Rate = f.iUsb2Rate,
            .iLoadBlankLines = f.iBlankLines,
            .iLoadSkipLines = 0,
            .iLoadPkgMin = f.iFpgaHmaxDdr};
}

// Camera modes whose exposure the software sets (the trigger only starts it).
bool ExposureBySoftware(int mode)
{
    return mode >= 1 && mode <= 3;
}

} // namespace

// The camera keeps the address of the family record, not a copy, so the record must outlive the
// camera.
template <class TBase>
CFrontEndCamera<TBase>::CFrontEndCamera(const FrontEndFamily& family, const CameraRecord& e)
    : Skeleton(e, TimingOf(family), kFrontEndCaptureProfile, kFrontEndTimeline), pFamily(&family)
{
}

// ===========================================================================
// Front end
// ===========================================================================

template <class TBase>
bool CFrontEndCamera<TBase>::WriteField(unsigned char key, int value)
{
    const FrontEndField* field = FrontEndFieldOf(*pFamily, key);
    // An unknown key ends here, before a register is read or written.
    if (field == nullptr)
        return false;
    // Held from the first read to the last write, so that no other holder of the mutex changes a
    // shared byte in between. SetGain and SetBrightness call in with mtxUsb already locked, so the
    // mutex must let the same thread lock it again.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int bytes = FrontEndFieldBytes(*field);
    // Room for two bytes: a field may span at most two registers, key and key + 1.
    unsigned char old[2] = {0, 0};
    // All bytes are read before the first is written, so a failed read leaves the whole field as
    // it was.
    for (int i = 0; i < bytes; i++) {
        const unsigned short reg = static_cast<unsigned short>(key + i);
        // A byte that cannot be read is not merged into 0: that would clear
        // the other fields that share it.
        if (!this->ReadSONYREG(reg, &old[i]))
            return false;
        DbgPrint(-1, "WriteField", "read 0x%2x: val 0x%2x \n", reg, old[i]);
    }
    bool ok = false;
    for (int i = 0; i < bytes; i++) {
        const unsigned short reg = static_cast<unsigned short>(key + i);
        const unsigned char merged = FrontEndMergeByte(*field, i, old[i], value);
        ok = this->WriteSONYREG(reg, merged);
        DbgPrint(-1, "WriteField", "Write 0x%2x: val 0x%2x \n", reg, merged);
    }
    return ok;
}

template <class TBase>
bool CFrontEndCamera<TBase>::SetFPGAExpTime(unsigned int lines)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The exposure register is three bytes wide. Without the limit 0x1000000 would lose its top
    // bit in the split below and be written as 0.
    lines = std::min(lines, 0xFFFFFFu);
    // The hold spans the three byte writes so that the FPGA does not run a frame on a mix of old
    // and new bytes. The low byte goes first: 0x012345 is written as 0x45, 0x23, 0x01.
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    this->WriteFPGAREG(FPGA_REG_EXPOSURE, static_cast<unsigned short>(lines & 0xFF));
    this->WriteFPGAREG(FPGA_REG_EXPOSURE + 1, static_cast<unsigned short>((lines >> 8) & 0xFF));
    const bool ok = this->WriteFPGAREG(FPGA_REG_EXPOSURE + 2, static_cast<unsigned short>((lines >> 16) & 0xFF));
    // Released whether or not the writes succeeded; otherwise the hold would stay on after a
    // failure.
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return ok;
}

// ===========================================================================
// Start-up
// ===========================================================================

template <class TBase>
bool CFrontEndCamera<TBase>::StartFrontEnd()
{
    // Held through all attempts and their pauses, so other threads that need mtxUsb wait until the
    // front end is ready or given up.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Each attempt repeats the whole sequence from the FPGA reset, as the reset undoes what the
    // last attempt set up. With an attempt count of zero nothing is sent and the result is false.
    for (int attempt = 0; attempt < pFamily->iReadyAttempts; attempt++) {
        this->FPGAReset();
        PauseMs(kFrontEndResetPauseMs);
        for (int i = 0; i < 2; i++) {
            this->SetExtendIOValue(pFamily->aucExtIoBefore[i]);
            PauseMs(pFamily->auExtIoBeforePauseMs[i]);
        }
        this->WriteSensorList(pFamily->startup, false);
        PauseMs(kTablePauseMs);
        for (unsigned char v : pFamily->aucExtIoAfter)
            this->SetExtendIOValue(v);
        PauseMs(kReadyPauseMs);
        unsigned char status = 0;
        // A status read that fails counts as not ready and leads to the next attempt.
        if (this->ReadFPGAREG(FPGA_REG_STATUS, &status) && (status & pFamily->ucStatusReady))
            return true;
    }
    return false;
}

template <class TBase>
bool CFrontEndCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;
    {
        // Locked for the version read alone; StartFrontEnd takes the mutex for itself.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
    }
    if (!StartFrontEnd()) {
        DbgPrint(-1, "InitCamera", "DDR ERROR!");
        return false;
    }
    // The running value goes out once StartFrontEnd has seen the ready bit, replacing the last
    // byte of its start-up sequence.
    this->SetExtendIOValue(pFamily->ucExtIoRunning);
    if (!this->SetUpFpga())
        return false; // the DDR test failed ("DDR ERROR!")
    this->SendCMD(REQ_SENSOR_CLK_START);
    PauseMs(pFamily->uSettleMs);
    // Sends the stored pattern through the setter, which limits it to its range and writes the
    // FPGA gains that belong to it.
    this->SetPattern(this->iPattern);
    this->FinishInit();
    return true;
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CFrontEndCamera<TBase>::StartSensorStreaming()
{
    // Start and stop act through the FPGA; no sensor register is written here.
    return this->FPGAStart();
}

template <class TBase>
bool CFrontEndCamera<TBase>::StopSensorStreaming()
{
    return this->FPGAStop();
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CFrontEndCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    return this->SetCentredRegion(width, height, bin, type);
}

template <class TBase>
bool CFrontEndCamera<TBase>::Cam_SetResolution()
{
    this->ProgramFpgaFrame();
    return true;
}

template <class TBase>
bool CFrontEndCamera<TBase>::SetStartPos(int x, int y)
{
    int bin;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        bin = this->iBin;
    }
    // The column alignment depends on the bin, the row alignment is fixed by the family.
    const int xAlign = FrontEndStartXAlign(*pFamily, bin), yAlign = pFamily->iStartYAlign;
    // The stored start may differ from x and y after alignment, so the code below works from
    // iStartX and iStartY.
    this->StoreStart(x, y, xAlign, yAlign);
    // Read once, so that the stop and the restart below always go together and an idle camera is
    // not started.
    const bool running = this->IsCaptureRunning();
    std::lock_guard<CMutex> lock(this->mtxUsb);
    DbgPrint(-1, "SetStartPos", "startPos: (%d, %d)\n", this->iStartX, this->iStartY);
    // The blanking changes while the FPGA stands.
    if (running)
        this->FPGAStop();
    // The window is placed by the FPGA's blanking: the stored start plus a constant of the family.
    // With an add of 20, for example, start column 100 gives a blank of 120.
    this->SetFPGAHBLK(static_cast<unsigned short>(this->iStartX + pFamily->iHblkAdd));
    this->SetFPGAVBLK(static_cast<unsigned short>(this->iStartY + pFamily->iVblkAdd));
    if (running)
        this->FPGAStart();
    return true;
}

// ===========================================================================
// Timing, exposure, bandwidth
// ===========================================================================

template <class TBase>
void CFrontEndCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Rows are counted at full resolution, as the sensor reads them: 1000 rows at bin 2 take the
    // time of 2000.
    const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
    this->iFrameTimeUs =
        static_cast<int>(static_cast<float>(rows + pFamily->iBlankLines) * static_cast<float>(pFamily->dLineUs));
    // Bytes per microsecond: a percentage of 100 and a link rate of 390000 give 100 * 390000 * 10
    // / 1000000 = 390.
    const double bytesPerUs = static_cast<double>(this->iFPSPerc) * this->LinkRate() * 10 / 1000 / 1000;
    // The size before binning, since both sides are multiplied by the bin: 1000 x 800 at bin 2 in
    // 8 bits counts as 1600 * 2 * 1000 = 3200000 bytes.
    const double frameBytes = static_cast<double>(rows * this->iBin * this->iWidth * (this->bOutput16Bits ? 2 : 1));
    // Zero without the DDR buffer, and also at a rate of zero, which would otherwise be a divisor.
    this->iXferTimeUs = this->bDDREnable && bytesPerUs > 0 ? static_cast<int>(frameBytes / bytesPerUs) : 0;
}

template <class TBase>
bool CFrontEndCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    // In free run the exposure may change during a capture. In the other modes the call is refused
    // before a field or register has changed.
    const int mode = this->iCamMode;
    // A trigger-mode capture keeps its exposure.
    if (mode != EKR_CAM_MODE_FREE_RUN && this->IsCaptureRunning())
        return false;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The shutter laws build on this value, so CalcFrameTime must have run for the current window
    // and bin first.
    const int frameTimeUs = this->iFrameTimeUs;
    this->bAutoExp = bAuto;
    // The limited value is the one stored, compared with the long-exposure threshold and turned
    // into lines.
    us = this->ClampExposure(us);
    this->lExposure = us;
    const bool longMode = us > pFamily->ullLongExposureAboveUs;
    // Read before SetLongExpMode changes it; the sensor clock is set again just on the way out of
    // long mode.
    const bool wasLong = this->bLongExpMode;
    this->SetLongExpMode(longMode, "-----", longMode, pFamily->bWaitModeFirstOnExit);
    if (wasLong && !longMode)
        this->SetCMOSClk();
    this->CalcMaxFPS();

    const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
    FrontEndShutter sh;
    if (mode == EKR_CAM_MODE_FREE_RUN) {
        this->SelectExtTrigExp(true);
        sh = FrontEndFreeRunShutter(*pFamily, us, frameTimeUs, rows, longMode);
    } else {
        if (mode <= 6)
            this->EnableFPGATriggerMode(true);
        else
            DbgPrint(-1, "SetExp", "Do not have this mode!\n");
        sh = FrontEndTriggerShutter(*pFamily, us, frameTimeUs, ExposureBySoftware(mode));
    }
    // Limited before iExpLines is derived, so that the stored count matches the frame length sent
    // to the FPGA. A frame of 1000 lines with a start at 200 and a gap of 4 gives 796 exposure
    // lines.
    sh.llVmax = std::min(sh.llVmax, 0xFFFFFFLL);
    this->iExpLines = static_cast<int>(sh.llVmax - sh.llLines - pFamily->iExpLinesGap);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llLines), pFamily->dLineUs, frameTimeUs, this->bLongExpMode ? 1 : 0,
             static_cast<int>(us));
    this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
    // What goes to the exposure register is the line at which the exposure starts, not its length:
    // a larger value means a shorter exposure within the same frame.
    return SetFPGAExpTime(static_cast<unsigned int>(std::min(sh.llLines, 0xFFFFFFLL)));
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CFrontEndCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    // The line length follows from the DDR buffer and the sensor clock; the bandwidth value does
    // not change it, which is why CalcFrameTime can use the family's fixed line time.
    const int hmax = FrontEndHmax(*pFamily, this->bDDREnable, this->iCMOSClk);
    // The value is scaled by the link rate against 400000: 80 at a rate of 200000 gives 40.
    // Without the DDR buffer the value is ignored.
    const float f =
        this->bDDREnable ? static_cast<float>(value) * static_cast<float>(this->LinkRate()) / 400000.0f : 1.0f;
    this->usPkg = static_cast<unsigned short>(hmax);
    this->SetFPGAHMAX(static_cast<unsigned short>(hmax));
    this->SetFPGABandWidth(f);
    return {f, false, percent};
}

template <class TBase>
void CFrontEndCamera<TBase>::LogBandwidth(const typename Skeleton::BandwidthApplied& applied)
{
    const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
    // The rate the sensor reaches by itself: 2000 rows plus 100 blank lines of 10 us take 21 ms,
    // about 47.6 frames a second.
    const double sensorFps = 1000000.0 / static_cast<double>(rows + pFamily->iBlankLines) / pFamily->dLineUs;
    DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f  value:%d pkg:%d \n", this->iCMOSClk, sensorFps,
             applied.iLogged, this->usPkg);
    if (!this->bDDREnable)
        return;
    // Same frame size and output rate as in CalcFrameTime; keep the two in step, or the log will
    // disagree with the transfer time.
    const double frameBytes = static_cast<double>(rows * this->iBin * this->iWidth * (this->bOutput16Bits ? 2 : 1));
    const double outMBps = static_cast<double>(this->iFPSPerc) * this->LinkRate() * 10 / 1000000.0;
    DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n", outMBps,
             frameBytes > 0 ? outMBps * 1000000.0 / frameBytes : 0.0, static_cast<double>(applied.fFpgaPercent));
}

// ===========================================================================
// Gain, offset, pattern, DDR buffer
// ===========================================================================

template <class TBase>
bool CFrontEndCamera<TBase>::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    gain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    this->bAutoGain = bAuto;
    this->iGain = gain;
    // Both gain fields take the same value, the limited gain plus the family's add; iGain keeps
    // the gain without the add.
    WriteField(pFamily->aucGainKeys[0], gain + pFamily->iGainAdd);
    return WriteField(pFamily->aucGainKeys[1], gain + pFamily->iGainAdd);
}

template <class TBase>
bool CFrontEndCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    offset = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
    this->iBrightness = offset;
    // An offset below the family's zero point becomes negative and is sent as the low byte of its
    // two's complement: 10 with a zero point of 16 is -6, sent as 0xFA.
    return WriteField(pFamily->ucOffsetKey, (offset - pFamily->iOffsetZero) & 0xFF);
}

template <class TBase>
void CFrontEndCamera<TBase>::SetPattern(int pattern)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    pattern = std::min(std::max(pattern, this->iPatternMin), this->iPatternMax);
    this->iPattern = pattern;
    // The pattern raises the two middle gains of the four above unity and leaves the outer two, so
    // pattern 0 makes all four equal.
    this->SetFPGAGain(FPGA_GAIN_UNITY, FPGA_GAIN_UNITY + pattern, FPGA_GAIN_UNITY + pattern, FPGA_GAIN_UNITY);
}

template <class TBase>
bool CFrontEndCamera<TBase>::SetEnableDDR(bool on)
{
    return this->SwitchDdrBuffer(on);
}

// The member definitions live in this source file, so a further base class needs its own line here
// or its users will not link.
template class CFrontEndCamera<CCameraBase>;
template class CFrontEndCamera<CCameraCool>;
