// Family 857: CCameraS857MC, the colour USB 2.0 camera whose sensor is a
// system-on-chip (Family857Data.h), over the synchronous capture layer
// (Usb2SyncCamera.h) and the USB 2.0 controller's open path with its firmware
// update (Usb2Controller.h).
//
// The sensor's protocol (variables, host commands, the state change, the
// start-up table) is CSensor857; its arithmetic the laws of Family857Laws.h.
// What this class adds:
//   - the line length from the bandwidth: the frame's bytes per second near
//     the percent of the 35.5 MB/s budget, never shorter than the pixels of a
//     line and 210 clocks; the line-length register counts pairs of clocks;
//   - regions of whole multiples of 1024 pixels, always centred;
//   - exposures above 599,999 us on the slow speed (24 MHz, the longest
//     line), the bandwidth's line kept for the return; above 0xFFFF rows or
//     60 s the host times the exposure with the sensor clock stopped while the
//     sensor adds 0x2FFF rows of its own;
//   - while capture runs, exposure and gain are only stored: the auto thread
//     programs them every 200 ms (and runs the automatic steps);
//   - gain as four colour gains, white balance in the red and blue gains.
//
// The values the original keeps per class file (the last programmed gain,
// exposure and the bandwidth's line) are members: each camera keeps its own.
// Locking: the register lock (mtxUsb, recursive) covers every register
// sequence and the members it updates; it is never held while a thread is
// joined.

#include <algorithm>
#include <mutex>

#include "CameraFactory.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/EditionClass.h"
#include "usb2sync/families/Family857Laws.h"
#include "usb2sync/families/Sensor857.h"
#include "usb2/Usb2Controller.h"
#include "usb2sync/Usb2SyncCamera.h"

namespace usb2sync857 {

using namespace family857;

// Exposures from which the auto step runs on the capture thread after each
// frame, and up to which a bad-head frame still goes to the ring (its reader
// skips it).
constexpr unsigned long long kShortExposureMaxUs = 99999;

// One bulk read per frame, waited for the exposure plus a second or the
// frame time plus 5 ms; at the third failure in a row the line is
// lengthened, above 50 the device is reset; above 20 bad heads the sensor's
// line lengthened and the device reset (no halt cleared); bad heads at short
// exposures still reach the ring during video; the auto thread loops every
// 200 ms.
// A long exposure: the sensor's rows written, 200 ms, the clock stopped, the
// host's part slept, the clock started, the frame read within the sensor's
// part and a second. The frame time is taken on every pass; 16-bit frames
// get no gamma.
constexpr Usb2SyncProfile kSync857 = [] {
    Usb2SyncProfile p;
    p.bStopBeforeStart = true;
    p.uBeforeStreamStartMs = 100;
    p.uShortWaitAddMs = 5;
    p.uExposureWaitAddMs = 1000;
    p.uReadAddMs = 0;
    p.iFailResetAbove = 50;
    p.bFailLogsError = true;
    p.iBadHeadResetAbove = 20;
    p.bBadHeadCountsFirst = true;
    p.bBadHeadClearsHalt = false;
    p.ullBadHeadToRingMaxUs = kShortExposureMaxUs;
    p.llInThreadAutoAboveUs = static_cast<long long>(kShortExposureMaxUs);
    p.bInThreadAutoIsPass = true;
    p.bAutoLoop = true;
    p.uAutoPeriodMs = 200;
    p.llAutoLoopMaxUs = static_cast<long long>(kFamily.ullSlowAboveUs);
    p.uLongClockStopPauseMs = 200;
    p.uLongReadTimeoutMs = 1000;
    p.bLongStopEndsBeforeRead = true;
    p.bFrameTimeEachPass = true;
    p.bLogReadDetail = true;
    p.bGamma16 = false;
    return p;
}();

// The failed reads in a row after which the line is lengthened.
constexpr int kLowerPkgAtFailure = 3;

class CCamera857 : public CUsb2SyncCamera {
public:
    CCamera857(const Family857& family, const CameraRecord& edition)
        : CUsb2SyncCamera(edition, family.iNormalClkMHz, kSync857), family(family), sensor(*this)
    {
        // 16-bit samples arrive with their high bits in the first byte: auto
        // exposure reads that byte.
        this->bSample16HighInByte0 = true;
        this->bLongExpMode = false;
    }

    bool OpenCamera(int index) override { return Usb2OpenCamera(*this, usb2::kFirmware857MC, index); }

    bool InitCamera() override
    {
        if (!this->bDeviceOpen || !BeginSyncInit())
            return false;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->iCMOSClk = family.iNormalClkMHz;
            this->SendCMD(REQ_SENSOR_CLK_48);
            this->SendCMD(REQ_OUTPUT_8BIT);
            sensor.WriteStartupTable();
            sensor.changeConfig(); // the camera starts whatever the sensor answers
        }
        SetMisc(this->bFlipRow, this->bFlipColumn);
        SetGain(this->iGain, this->bAutoGain);
        this->SetGamma(this->iGamma);
        SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
        SetBrightness(this->iBrightness);
        SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
        WriteReg(S857_REG_3040, S857_3040_VALUE);
        return true;
    }

    // ---- Region ----------------------------------------------------------------
    // Frames of whole 1024 samples only.
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override
    {
        return FrameSamples(width, height, bin) % 1024 == 0 &&
               CUsb2SyncCamera::ResolutionAccepted(width, height, bin, type);
    }

    bool Cam_SetResolution() override
    {
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
        if (!this->bDeviceOpen)
            return false;
        const bool running = this->IsCaptureRunning();
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            if (running)
                this->SendCMD(REQ_STOP_STREAM);
            WriteReg(S857_REG_ROW_START, static_cast<unsigned>(this->iStartY));
            WriteReg(S857_REG_COL_START, static_cast<unsigned>(this->iStartX));
            WriteReg(S857_REG_FRAME_LINES, static_cast<unsigned>(WindowRows() + family.iFrameExtraRows));
            WriteReg(S857_REG_ROW_END, static_cast<unsigned>(WindowRows() + this->iStartY - 1));
            WriteReg(S857_REG_COL_END, static_cast<unsigned>(WindowColumns() + this->iStartX - 1));
        }
        SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
        SetExp(this->lExposure, this->bAutoExp);
        // The stream stopped above runs again (the capture thread reads on).
        if (running)
            this->SendCMD(REQ_START_STREAM);
        return true;
    }

    // ---- Clock, bandwidth, frame time ---------------------------------------
    // 48 or 24 MHz by request (any other value sends nothing); stored in any case.
    bool SetCMOSClk(int mhz)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (mhz == family.iNormalClkMHz)
            this->SendCMD(REQ_SENSOR_CLK_48);
        else if (mhz == family.iSlowClkMHz)
            this->SendCMD(REQ_SENSOR_CLK_24);
        this->iCMOSClk = mhz;
        return true;
    }
    bool SetCMOSClk() override { return SetCMOSClk(this->iCMOSClk); }

    bool SetFPSPerc(int percent, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // The slow speed's line is not the bandwidth's.
        if (this->lExposure > family.ullSlowAboveUs)
            return false;
        const int clamped = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
        int used = clamped;
        if (bAuto && !this->bAutoFPS)
            used = family.iFpsPercAuto;
        this->iFPSPerc = used;
        this->bAutoFPS = false;
        const int line = LineLengthFor(family, this->iWidth, this->iHeight, this->iBin, this->iCMOSClk,
                                       this->bOutput16Bits, used);
        this->usPkg = static_cast<unsigned short>(line);
        WriteReg(S857_REG_LINE_LENGTH, LineLengthRegister(this->usPkg));
        const double fps = FramesPerSecond(family, this->usPkg, this->iHeight, this->iBin, this->iCMOSClk);
        DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x \n", this->iCMOSClk, fps,
                 fps * static_cast<double>(FrameSamples(this->iWidth, this->iHeight, this->iBin)) *
                     (this->bOutput16Bits ? 2 : 1) / 1e6,
                 clamped, this->usPkg);
        CalcFrameTime();
        // The exposure anew at the new line (the rows the exposure register holds).
        const unsigned long long rows = std::min<unsigned long long>(
            ExposureRows(family, this->lExposure, this->iCMOSClk, this->usPkg), 0xFFFF);
        this->iExpLines = static_cast<int>(rows);
        WriteReg(S857_REG_EXPOSURE, static_cast<unsigned>(rows));
        return true;
    }

    void CalcFrameTime() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        StoreFrameRate(SyncFrameTimeUs(), static_cast<float>(FramesPerSecond(family, this->usPkg, this->iHeight,
                                                                               this->iBin, this->iCMOSClk)));
    }
    void CalcMaxFPS() override { CalcFrameTime(); }

    // ---- Exposure ------------------------------------------------------------------
    bool SetExp(unsigned long long us, bool bAuto) override
    {
        StoreExposure(us, bAuto);
        if (this->IsCaptureRunning())
            return true; // the auto thread programs it
        return SetExp();
    }

    // Programs the stored exposure: the speed for it, then its rows, or the
    // long-exposure mode.
    bool SetExp()
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!bOldPkgSet) {
            usOldPkg = this->usPkg;
            bOldPkgSet = true;
        }
        const unsigned long long us = this->lExposure;
        if ((us == ullOldExp && this->IsCaptureRunning()) || this->bLongExpMode)
            return true;
        if (us > family.ullSlowAboveUs) {
            if (this->usPkg != family.usSlowLine) {
                DbgPrint(-1, "SetExp", "exp > 600ms Set slowest speed\n");
                SetCMOSClk(family.iSlowClkMHz);
                usOldPkg = this->usPkg;
                this->usPkg = family.usSlowLine;
                WriteReg(S857_REG_LINE_LENGTH, LineLengthRegister(this->usPkg));
                CalcFrameTime();
            }
        } else if (this->usPkg == family.usSlowLine) {
            SetCMOSClk(family.iNormalClkMHz);
            SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
            this->usPkg = usOldPkg;
            WriteReg(S857_REG_LINE_LENGTH, LineLengthRegister(this->usPkg));
            CalcFrameTime();
        }
        const unsigned long long rows = ExposureRows(family, us, this->iCMOSClk, this->usPkg);
        this->iExpLines = static_cast<int>(rows);
        DbgPrint(-1, "SetExp", "set exp:0x%x mode:%d timeus:%d\n", static_cast<unsigned>(rows),
                 this->bLongExpMode ? 1 : 0, static_cast<int>(us));
        ullOldExp = us;
        if (!IsLongExposure(family, rows, us))
            return WriteReg(S857_REG_EXPOSURE, static_cast<unsigned>(rows));
        if (!this->bLongExpMode) {
            WriteReg(S857_REG_EXPOSURE, family.usLongRows);
            this->bLongExpMode = true;
            PauseMs(100);
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        }
        return true;
    }

    // ---- Gain, white balance, offset ---------------------------------------------
    bool SetGain(int gain, bool bAuto) override
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bAutoGain = bAuto;
            this->iGain = std::min(std::max(gain, 0), 100);
        }
        if (this->IsCaptureRunning())
            return true; // the auto thread programs it
        return SetGain();
    }

    // Programs the four colour gains from gain and white balance (nothing when
    // the gain is the one last programmed while capture runs).
    bool SetGain()
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->iGain == iOldGain && !this->bLongExpMode && this->IsCaptureRunning())
            return true;
        const ColourGains g = ColourGainsOf(this->iGain, this->iWB_R, this->iWB_B);
        const bool ok = sensor.WriteColourGains(g, true);
        LogGains(g);
        iOldGain = this->iGain;
        return ok;
    }

    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoWB = bAuto;
        this->iWB_R = std::min(std::max(wbR, 1), 100);
        this->iWB_B = std::min(std::max(wbB, 1), 100);
        const ColourGains g = ColourGainsOf(this->iGain, this->iWB_R, this->iWB_B);
        const bool ok = sensor.WriteColourGains(g, false);
        LogGains(g);
        return ok;
    }

    bool SetBrightness(int offset) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBrightness = offset;
        return sensor.WriteOffset(offset);
    }

protected:
    // Outside capture the 16-bit request waits 200 ms; a capture stopped for
    // the switch sends it at once.
    bool SwitchOutput(bool on16, bool running) override
    {
        if (on16 && !running)
            PauseMs(200);
        return this->SendCMD(on16 ? REQ_OUTPUT_16BIT : REQ_OUTPUT_8BIT);
    }

    void RestartForWindow() override {}

    void WriteStart() override
    {
        const bool running = this->IsCaptureRunning();
        if (running)
            this->SendCMD(REQ_STOP_STREAM);
        WriteReg(S857_REG_ROW_START, static_cast<unsigned>(this->iStartY));
        WriteReg(S857_REG_COL_START, static_cast<unsigned>(this->iStartX));
        WriteReg(S857_REG_ROW_END, static_cast<unsigned>(WindowRows() + this->iStartY - 1));
        WriteReg(S857_REG_COL_END, static_cast<unsigned>(WindowColumns() + this->iStartX - 1));
        if (this->IsCaptureRunning())
            this->SendCMD(REQ_START_STREAM);
    }

    unsigned long long RowsOf(unsigned long long us) const override
    {
        return ExposureRows(family, us, this->iCMOSClk, this->usPkg);
    }

    // ---- Engine hooks ------------------------------------------------------------
    long long SyncFrameTimeUs() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        return FrameTimeUs(family, this->usPkg, this->iHeight, this->iBin, this->iCMOSClk);
    }

    void BeforeLongExposure() override { WriteReg(S857_REG_EXPOSURE, family.usLongRows); }

    void AfterLongExposureRead(int) override
    {
        SetGain();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long us = this->lExposure;
        const unsigned long long rows = ExposureRows(family, us, this->iCMOSClk, this->usPkg);
        if (rows > family.uLongAboveRows - 1 || us > family.ullLongAboveUs - 1)
            return;
        DbgPrint(-1, "WorkingFunc", "-----Exit long exp mode\n");
        this->SendCMD(REQ_SENSOR_CLK_START);
        PauseMs(100);
        WriteReg(S857_REG_EXPOSURE, static_cast<unsigned>(rows));
        SetExp(this->lExposure, this->bAutoExp); // capture runs: only stored
        this->SendCMD(REQ_START_STREAM);
        this->bLongExpMode = false;
    }

    unsigned int LongExposureSensorMs() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->iCMOSClk <= 0)
            return 0;
        const unsigned long long clocks =
            static_cast<unsigned long long>(this->usPkg) * family.usLongRows + family.iExposureClockLead;
        return static_cast<unsigned int>(clocks / static_cast<unsigned>(this->iCMOSClk) / 1000);
    }

    void FailureCounted(int count) override
    {
        if (count != kLowerPkgAtFailure)
            return;
        DbgPrint(-1, "WorkingFunc", "try lowing pkg!!\n");
        LengthenLine();
        this->ResetEndPoint(kUsb2Endpoint);
    }

    void FailureReset() override
    {
        this->ResetDevice();
        this->SendCMD(REQ_SENSOR_CLK_START);
        this->SendCMD(REQ_START_STREAM);
        PauseMs(200);
    }

    void BadHeadReset() override
    {
        LengthenLine();
        this->ResetDevice();
        this->SendCMD(REQ_START_STREAM);
    }

    bool AutoWanted() override { return this->bAutoExp || this->bAutoGain || this->bAutoWB; }

    void AutoPass(unsigned char* frame) override
    {
        if (this->bAutoExp || this->bAutoGain)
            this->AutoExpGain(frame);
        if (this->bAutoWB)
            this->AutoWhiBal(frame);
    }

    // What the application or the automatic step stored since the last pass.
    void AutoLoopProgram() override
    {
        SetExp();
        SetGain();
    }

private:
    // The line 30 clocks longer in the sensor only (usPkg unchanged): a lower
    // data rate after failed reads.
    void LengthenLine()
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        WriteReg(S857_REG_LINE_LENGTH, LineLengthRegister(this->usPkg + 30u));
    }

    void LogGains(const ColourGains& g)
    {
        DbgPrint(-1, "SetGain", "Gain red:%f blue:%f Gain blue:%f\n", static_cast<double>(g.fRed),
                 static_cast<double>(g.fGreen), static_cast<double>(g.fBlue));
    }

    const Family857& family;
    CSensor857 sensor;
    int iOldGain = -1;                  // the gain last programmed
    unsigned long long ullOldExp = 0;   // the exposure last programmed
    unsigned short usOldPkg = 0;        // the bandwidth's line, kept across the slow speed
    bool bOldPkgSet = false;
};

} // namespace usb2sync857

// The family's one edition.
class CCameraS857MC : public usb2sync857::CCamera857 {
public:
    CCameraS857MC() : CCamera857(family857::kFamily, family857::kMC) {}
};
EKR_EDITION_CLASS_CHECKS(CCameraS857MC, family857::kMC)
EKR_REGISTER_CAMERA_CLASS(CCameraS857MC)
