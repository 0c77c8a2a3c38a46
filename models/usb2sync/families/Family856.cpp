// Family 856: CCameraS856MM over the synchronous capture layer, with the
// family's values in Family856Data.h.
//
// The sensor takes its window as start and size - 1 registers; the exposure
// is in rows of a line 244 clocks longer than the window. The clock (24 or
// 48 MHz) follows the bandwidth value (1 or 2) and the high-speed switch; a
// 16-bit output runs at 24 MHz. Above 16383 rows or 10 s the host times the
// exposure with the sensor's clock stopped. With automatic black level, each
// gain change re-arms the sensor's calibration, which the capture thread
// freezes as four manual offsets once the frames' waits pass 800 ms.
#include <cstdlib>
#include <mutex>

#include "CameraFactory.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/EditionClass.h"
#include "usb2sync/families/Family856Data.h"
#include "usb2/Usb2Controller.h"
#include "usb2sync/Usb2SyncCamera.h"

namespace usb2sync856 {

using namespace family856;

// One bulk read per frame waited for the exposure, or the frame time and
// 2 ms, the frame time taken on every pass (the high-speed switch changes
// the clock during video); fifty failed reads in a row reset the device; bad
// heads at short exposures still reach the ring during video (the reader
// skips them); an auto thread looping every 200 ms for exposures up to
// 99,999 us, the capture thread itself above. A long exposure's start is not
// logged.
constexpr Usb2SyncProfile kSync856 = [] {
    Usb2SyncProfile p;
    p.uShortWaitAddMs = 2;
    p.uReadAddMs = 0;
    p.iFailResetAbove = 50;
    p.bFailLogsError = true;
    p.bFailClearsHalt = true;
    p.ullBadHeadToRingMaxUs = 99999;
    p.llInThreadAutoAboveUs = 99999;
    p.bAutoLoop = true;
    p.uLongReadPauseMs = 0;
    p.bFrameTimeEachPass = true;
    p.pszLongBegin = nullptr;
    return p;
}();

// Pauses of the output switch and the device reset's recovery, ms.
constexpr unsigned int kOutputSwitchPauseMs = 200;
constexpr unsigned int kResetPauseMs = 200;

class CCamera856 : public CUsb2SyncCamera {
public:
    CCamera856() : CUsb2SyncCamera(kMM, kStartClockMHz, kSync856)
    {
        // 16-bit samples arrive first byte high: auto exposure reads byte 0.
        this->bSample16HighInByte0 = true;
    }
    // A capture still running ends while the hooks it calls exist.
    ~CCamera856() override { this->StopCapture(); }

    // Opened through the controller layer, which replaces a firmware of
    // version 15 or lower by the class's image from the firmware directory.
    bool OpenCamera(int index) override { return Usb2OpenCamera(*this, usb2::kFirmware856MM, index); }

    bool InitCamera() override
    {
        if (!this->bDeviceOpen || !BeginSyncInit())
            return false;
        SetMisc(this->bFlipRow, this->bFlipColumn);
        this->GetFirmwareVer(&this->ucFirmwareVer);
        if (this->ucFirmwareVer <= 1)
            this->bOutput16Bits = false;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            for (const RegWrite& w : kStartup)
                WriteReg(w.usReg, w.usValue);
        }
        SetBLOffset(this->bAutoBL, this->cEE, this->cOO, this->cEO, this->cOE);
        SetGain(this->iGain, this->bAutoGain);
        SetExp(this->lExposure, this->bAutoExp);
        this->SetGamma(this->iGamma);
        SetCMOSClk(this->iCMOSClk);
        return true;
    }

    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bDeviceOpen)
            return false;
        WriteStart();
        WriteReg(kRegRowSize, static_cast<unsigned int>(WindowRows() - 1));
        WriteReg(kRegColSize, static_cast<unsigned int>(WindowColumns() - 1));
        this->usPkg = static_cast<unsigned short>(LineLength(WindowColumns()));
        CalcFrameTime();
        return WriteReg(kRegRestart, 1);
    }

    bool SetFPSPerc(int value, bool) override
    {
        if (value != 1 && value != 2)
            return false; // refused: nothing changes
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->iFPSPerc = value;
        }
        return SetCMOSClk(value == 1 ? 24 : 48);
    }

    bool SetHighSpeedMode(bool on) override
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb); // a stop saves it under this lock meanwhile
            this->bHighSpeed = on;
        }
        SetCMOSClk(on ? 48 : 24);
        return true;
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long rows = StoreExposure(us, bAuto);
        us = this->lExposure;
        DbgPrint(-1, "SetExp", "set exp:0x%x mode:%d timeus:%d\n", static_cast<unsigned>(rows),
                 this->bLongExpMode ? 1 : 0, static_cast<int>(us));
        if (EntersLongMode(us, rows)) {
            if (!this->bLongExpMode) {
                this->SendCMD(REQ_SENSOR_CLK_24); // iCMOSClk keeps the clock to return to
                this->bLongExpMode = true;
                DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
            }
            return true;
        }
        if (this->bLongExpMode)
            return true; // the capture thread leaves the mode after the frame
        return WriteReg(kRegExposure, static_cast<unsigned int>(rows));
    }

    bool SetGain(int gain, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        gain = std::min(std::max(gain, 0), 100);
        // A gain the camera did not take changes nothing: the gain, its auto
        // flag and the black-level calibration stay as they were.
        if (!WriteReg(kRegGain, GainCode(gain, this->bOutput16Bits)))
            return false;
        this->bAutoGain = bAuto;
        this->iGain = gain;
        if (this->bAutoBL) {
            // The calibration runs again from this gain on.
            iAutoBLTimeMs = 0;
            this->bAutoBLActive = true;
            SetBLOffset(true, 0, 0, 0, 0);
        }
        return true;
    }

    bool SetRGBBalance(int, int, bool bAuto) override
    {
        this->bAutoWB = bAuto; // a mono camera: nothing else
        return true;
    }

    bool SetBLOffset(bool bAuto, signed char ee, signed char oo, signed char eo, signed char oe)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoBL = this->bAutoBLActive = bAuto;
        if (bAuto)
            return WriteReg(kRegBlCtrl, kBlAuto);
        const bool ok = WriteReg(kRegBlCtrl, kBlManual);
        // Each offset sign-extended to 16 bits.
        WriteReg(kRegBlEE, static_cast<unsigned short>(static_cast<short>(ee)));
        WriteReg(kRegBlOO, static_cast<unsigned short>(static_cast<short>(oo)));
        WriteReg(kRegBlEO, static_cast<unsigned short>(static_cast<short>(eo)));
        WriteReg(kRegBlOE, static_cast<unsigned short>(static_cast<short>(oe)));
        this->cEE = ee;
        this->cOO = oo;
        this->cEO = eo;
        this->cOE = oe;
        return ok;
    }

    bool GetBLOffset(bool* bAuto, signed char* ee, signed char* oo, signed char* eo, signed char* oe)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        *bAuto = this->bAutoBL;
        struct Phase {
            unsigned short usReg;
            signed char* pOut;
            signed char cStored;
            const char* pszError;
        } phases[] = {{kRegBlEE, ee, this->cEE, "read ee error!\n"},
                      {kRegBlOO, oo, this->cOO, "read oo error!\n"},
                      {kRegBlEO, eo, this->cEO, "read eo error!\n"},
                      {kRegBlOE, oe, this->cOE, "read oe error!\n"}};
        bool ok = true;
        for (const Phase& p : phases) {
            unsigned short v = 0;
            if (this->ReadCameraRegister(p.usReg, &v)) {
                *p.pOut = static_cast<signed char>(v & 0xFF);
            } else {
                *p.pOut = p.cStored;
                DbgPrint(-1, "GetBLOffset", "%s", p.pszError);
                ok = false;
            }
        }
        return ok;
    }

protected:
    // Back to 8 bits while capture ran, the sensor settles at its clock
    // before the capture thread starts again.
    bool SwitchOutput(bool on16, bool running) override
    {
        if (on16) {
            SetCMOSClk(24);
            PauseMs(kOutputSwitchPauseMs);
            return this->SendCMD(REQ_OUTPUT_16BIT);
        }
        this->SendCMD(REQ_OUTPUT_8BIT);
        const bool ok = SetCMOSClk(this->iCMOSClk);
        if (running)
            PauseMs(kOutputSwitchPauseMs);
        return ok;
    }

    void RestartForWindow() override
    {
        WriteReg(kRegRestart, 1);
        WriteReg(kRegMode, kModeNormal);
    }

    void WriteStart() override
    {
        WriteReg(kRegRowStart, static_cast<unsigned int>(this->iStartY + kRowStartAdd));
        WriteReg(kRegColStart, static_cast<unsigned int>(this->iStartX + kColStartAdd));
    }

    unsigned long long RowsOf(unsigned long long us) const override
    {
        return ExposureRows(us, this->iCMOSClk, WindowColumns());
    }

    // ---- Engine hooks ------------------------------------------------------------
    long long SyncFrameTimeUs() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        return FrameTimeUs(WindowColumns(), WindowRows(), this->iCMOSClk);
    }

    void BeforeStreamStart() override { WriteReg(kRegMode, this->bLongExpMode ? kModeLong : kModeNormal); }

    void BeforeLongExposure() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        WriteReg(kRegExposure, kLongExposureRows);
        WriteReg(kRegMode, kModeLong);
        WriteReg(kRegRestart, 1);
    }

    void AfterLongExposureRead(int) override
    {
        unsigned long long us, rows;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            SetGain(this->iGain, this->bAutoGain); // re-arms the black-level calibration
            us = this->lExposure;
            rows = RowsOf(us);
            if (!LeavesLongMode(us, rows))
                return;
            DbgPrint(-1, "WorkingFunc", "-----Exit long exp mode\n");
        }
        SetCMOSClk(this->iCMOSClk); // the clock back; its exposure writes nothing while the mode holds
        std::lock_guard<CMutex> lock(this->mtxUsb);
        WriteReg(kRegMode, kModeNormal);
        WriteReg(kRegExposure, static_cast<unsigned int>(RowsOf(this->lExposure)));
        this->bLongExpMode = false;
    }

    void FailureReset() override
    {
        this->ResetDevice();
        this->SendCMD(REQ_SENSOR_CLK_START);
        PauseMs(kResetPauseMs);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        RestartForWindow();
    }

    void BadHeadReset() override { WriteReg(kRegRestart, 1); }

    bool AutoWanted() override { return this->bAutoExp || this->bAutoGain; }

    void AutoPass(unsigned char* frame) override { this->AutoExpGain(frame); }

    // The black-level calibration: each good frame's wait is summed; the
    // first good frame after the sum passed 800 ms freezes the offsets.
    void AfterGoodFrame(unsigned int waitMs) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bAutoBLActive)
            return;
        if (iAutoBLTimeMs <= kBlFreezeAfterMs) {
            iAutoBLTimeMs += static_cast<int>(waitMs);
            return;
        }
        bool bAuto;
        signed char ee = 0, oo = 0, eo = 0, oe = 0;
        GetBLOffset(&bAuto, &ee, &oo, &eo, &oe);
        DbgPrint(-1, "WorkingFunc", "Get BL EE:%d OO:%d EO %d OE:%d\n", ee, oo, eo, oe);
        const signed char m1 = std::max(ee, oo), m2 = std::max(eo, oe);
        SetBLOffset(false, m1, m1, m2, m2);
        this->bAutoBL = true; // the next gain change calibrates again
        DbgPrint(-1, "WorkingFunc", "Set BL OO:%d OE %d d1 %d d2 %d\n", oo, oe, std::abs(oo - oe), std::abs(ee - eo));
    }

private:
    int iAutoBLTimeMs = 0; // the frames' waits summed since the calibration was armed
};

} // namespace usb2sync856

class CCameraS856MM : public usb2sync856::CCamera856 {};
EKR_EDITION_CLASS_CHECKS(CCameraS856MM, family856::kMM)
EKR_REGISTER_CAMERA_CLASS(CCameraS856MM)
