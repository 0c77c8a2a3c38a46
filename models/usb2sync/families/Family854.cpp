// Families 854 and 855: CCameraS854MC, CCameraS854MM and CCameraS855MC as
// one class (CCamera854) over the synchronous capture layer, with the
// families' and editions' values in Family854Data.h.
//
// The sensor takes its window as size registers and a blanking that keeps
// every line at least 660 clocks; the exposure is in rows of that line. Gain
// is 60 states: 48 analog codes, then 12 digital ones with the analog gain at
// its highest (a change between the ranges first writes the other range's
// register to its edge). Above 0x7FFF rows or 10 s the host times the
// exposure with the sensor's clock stopped. The colour editions balance
// colour in software: the values become the demosaic's red and blue tables,
// and the automatic step measures the frame through them (Usb2SoftWB.h).
#include <mutex>

#include "CameraFactory.h"
#include "EKRLog.h"
#include "FrameMemory.h"
#include "common/EditionClass.h"
#include "usb2sync/families/Family854Data.h"
#include "usb2/Usb2Controller.h"
#include "usb2sync/families/Usb2SoftWB.h"
#include "usb2sync/Usb2SyncCamera.h"

namespace usb2sync854 {

using namespace family854;

// One bulk read per frame waited for the exposure or the frame time plus a
// second; ten failed reads in a row restart the sensor; one auto pass per
// 200 ms of frames up to 500 ms exposures, on the capture thread above. The
// read-out puts back only the head's four bytes (the next four are pixels).
constexpr Usb2SyncProfile kSync854 = [] {
    Usb2SyncProfile p;
    p.bHeadWordOnly = true;
    p.uShortWaitAddMs = 0;
    p.uReadAddMs = 1000;
    p.iFailResetAbove = 10;
    p.llInThreadAutoAboveUs = 500000;
    p.bAutoLoop = false;
    p.uLongReadPauseMs = 100;
    p.pszSnapFailed = "Long Exp: EXP_FAILED\n";
    p.pszSnapSuccess = "Long Exp: EXP_SUCCESS\n";
    return p;
}();

class CCamera854 : public CUsb2SyncCamera {
public:
    CCamera854(const Family854& family, const CameraRecord& edition)
        : CUsb2SyncCamera(edition, kStartClockMHz, kSync854), family(family), bColour(edition.bColor),
          pFirmware(usb2::FindFirmware(edition.pszClass))
    {
        // A camera whose 16-bit samples carry the pixel first byte high: auto
        // exposure reads that byte.
        this->bSample16HighInByte0 = edition.eSample16 == RecordSample16::HighFirst10;
        if (bColour && !family.bWbTablesAtInit)
            SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    }
    // A capture still running ends while the hooks it calls exist.
    ~CCamera854() override { this->StopCapture(); }

    // Opened through the controller layer; these cameras ask no firmware version.
    bool OpenCamera(int index) override { return Usb2OpenCamera(*this, *pFirmware, index); }

    bool InitCamera() override
    {
        if (!this->bDeviceOpen || !BeginSyncInit())
            return false;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            for (const RegWrite& w : kStartup)
                WriteReg(w.usReg, w.usValue);
            if (family.bReg70)
                WriteReg(0x70, 0);
        }
        SetMisc(this->bFlipRow, this->bFlipColumn);
        this->GetFirmwareVer(&this->ucFirmwareVer);
        SetGain(this->iGain, this->bAutoGain);
        SetExp(this->lExposure, this->bAutoExp);
        this->SetGamma(this->iGamma);
        SetCMOSClk(this->iCMOSClk);
        if (bColour && family.bWbTablesAtInit)
            SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
        return true;
    }

    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bDeviceOpen)
            return false;
        const int w = WindowColumns(), h = WindowRows();
        WriteReg(kRegRowStart, static_cast<unsigned int>(this->iStartY + kRowStartAdd));
        WriteReg(kRegColStart, static_cast<unsigned int>(this->iStartX + kColStartAdd));
        WriteReg(kRegWinHeight, static_cast<unsigned int>(h));
        WriteReg(kRegWinWidth, static_cast<unsigned int>(w));
        WriteReg(kRegHBlank, static_cast<unsigned int>(HBlank(family, w)));
        this->usPkg = static_cast<unsigned short>(LineLength(family, w));
        CalcFrameTime();
        return WriteReg(kRegRestart, 1);
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long rows = StoreExposure(us, bAuto);
        us = this->lExposure;
        DbgPrint(-1, "SetExp", "set exp:0x%x mode:%d\n", static_cast<unsigned>(rows), this->bLongExpMode ? 1 : 0);
        if (!EntersLongMode(us, rows))
            return this->bLongExpMode ? true : WriteReg(kRegExposure, static_cast<unsigned int>(rows));
        if (!this->bLongExpMode) {
            this->bLongExpMode = true;
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        }
        return true;
    }

    bool SetGain(int gain, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoGain = bAuto;
        const GainState g = GainStateOf(gain);
        bool ok;
        if (g.iState < kAnalogStates) {
            if (iGainState > kAnalogStates) // state 48 leaves the digital register at its lowest already
                WriteReg(kRegDigitalGain, DigitalGainCode(kAnalogStates));
            ok = WriteReg(kRegAnalogGain, AnalogGainCode(g.iState));
        } else {
            if (iGainState < kAnalogStates)
                WriteReg(kRegAnalogGain, kAnalogMax);
            ok = WriteReg(kRegDigitalGain, DigitalGainCode(g.iState));
        }
        this->iGain = g.iGain;
        iGainState = g.iState;
        return ok;
    }

    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoWB = bAuto;
        if (!bColour)
            return true;
        this->iWB_R = std::min(std::max(wbR, 1), this->iWBMax);
        this->iWB_B = std::min(std::max(wbB, 1), this->iWBMax);
        std::lock_guard<CMutex> tables(this->mtxPixelTables); // the read-out converts with them
        this->m_Algorithm.SetRGBWB(this->iWB_R, this->iWB_B);
        return true;
    }

    // One automatic white-balance step on a raw 8-bit frame of the window:
    // demosaiced through the tables in force, then measured.
    void AutoWhiBal(unsigned char* raw)
    {
        int w, h;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            if (this->bOutput16Bits)
                return; // no white balance on 16-bit frames
            w = WindowColumns();
            h = WindowRows();
        }
        const FrameMemory rgb = NewFrameMemory(static_cast<size_t>(w) * h * 3);
        if (!rgb)
            return;
        {
            // The tables in force, and the layout the read-out sets for its flips.
            std::lock_guard<CMutex> tables(this->mtxPixelTables);
            this->m_Algorithm.BayerConv(raw, rgb.get(), w, h, IMAGE_RGB24, false, false);
        }
        if (this->bAutoWB)
            AutoWB(rgb.get(), w, h);
    }

    void AutoWB(const unsigned char* rgb, int w, int h)
    {
        const usb2wb::Levels l = usb2wb::MeasureLevels(rgb, w, h);
        if (!l.bMeasured)
            return; // a window narrower or lower than the grid has empty blocks
        DbgPrint(-1, "AutoWB", "R:%d G:%d B:%d\n", l.iBlue, l.iGreen, l.iRed);
        int wbR, wbB;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            wbR = this->iWB_R;
            wbB = this->iWB_B;
        }
        const usb2wb::Step s = usb2wb::CorrectionStep(l, wbR, wbB, this->bAutoExp || this->bAutoGain);
        if (!s.bChange)
            return;
        DbgPrint(-1, "AutoWB", "New IR:%d IB:%d\n", s.iRed, s.iBlue);
        SetRGBBalance(s.iRed, s.iBlue, this->bAutoWB);
    }

protected:
    bool SwitchOutput(bool on16, bool) override { return this->SendCMD(on16 ? REQ_OUTPUT_16BIT : REQ_OUTPUT_8BIT); }

    void RestartForWindow() override
    {
        WriteReg(kRegRestart, 1);
        WriteReg(kRegControl, kControlRestart);
    }

    void WriteStart() override
    {
        WriteReg(kRegRowStart, static_cast<unsigned int>(this->iStartY + kRowStartAdd));
        WriteReg(kRegColStart, static_cast<unsigned int>(this->iMaxWidth - this->iStartX - this->iWidth + kColStartAdd));
    }

    unsigned long long RowsOf(unsigned long long us) const override
    {
        return ExposureRows(us, this->iCMOSClk, LineLength(family, WindowColumns()));
    }

    // ---- Engine hooks ------------------------------------------------------------
    long long SyncFrameTimeUs() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        return FrameTimeUs(LineLength(family, WindowColumns()), WindowRows(), this->iCMOSClk);
    }

    void BeforeLongExposure() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        WriteReg(kRegExposure, kLongExposureRows);
    }

    void AfterLongExposureRead(int gainBefore) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->iGain != gainBefore)
            SetGain(this->iGain, this->bAutoGain);
        const unsigned long long us = this->lExposure;
        const unsigned long long rows = RowsOf(us);
        if (!LeavesLongMode(us, rows))
            return;
        DbgPrint(-1, "WorkingFunc", "-----Exit long exp mode\n");
        WriteReg(kRegRestart, 1);
        WriteReg(kRegExposure, static_cast<unsigned int>(rows));
        this->bLongExpMode = false;
    }

    void FailureReset() override
    {
        this->SendCMD(REQ_SENSOR_CLK_START);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        RestartForWindow();
    }

    void BadHeadReset() override { WriteReg(kRegRestart, 1); }

    bool AutoWanted() override { return this->bAutoExp || this->bAutoGain || (bColour && this->bAutoWB); }

    void AutoPass(unsigned char* frame) override
    {
        this->AutoExpGain(frame);
        if (bColour && this->bAutoWB)
            AutoWhiBal(frame);
    }

private:
    const Family854& family;
    const bool bColour;
    const Usb2Firmware* pFirmware; // the controller layer's rule of the class
    int iGainState = 0; // the gain state of the last SetGain
};

template <const Family854& F, const CameraRecord& E>
class CEdition854 : public CCamera854 {
    static_assert(CheckFamily854(F));

public:
    CEdition854() : CCamera854(F, E) {}
};

} // namespace usb2sync854

#define EKR_USB2SYNC854_EDITION(CLASS, FAMILY, RECORD)                                                          \
    class CLASS : public usb2sync854::CEdition854<FAMILY, RECORD> {};                                                        \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                     \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

EKR_USB2SYNC854_EDITION(CCameraS854MC, family854::kFamily854, family854::kMC)
EKR_USB2SYNC854_EDITION(CCameraS854MM, family854::kFamily854, family854::kMM)
EKR_USB2SYNC854_EDITION(CCameraS855MC, family854::kFamily855, family854::kMC855)
