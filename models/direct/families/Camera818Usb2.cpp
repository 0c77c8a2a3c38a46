// CCamera818Usb2 (see Camera818Usb2.h) and the two 818 USB 2.0 editions.
#include "direct/families/Camera818Usb2.h"

#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "common/EditionClass.h"
#include "direct/DirectLaws.h"
#include "direct/families/Family818Usb2Data.h"
#include "direct/families/Usb2Capture.h"
#include "usb2/Usb2Controller.h"

// Runs an 818 camera whose pixel clock follows the read-out width and output depth, and ends by
// registering a mono and a colour edition. Size and mode changes go through SetCMOSClk(), which
// picks the clock and then has the bandwidth and the exposure worked out again from it. The
// setters share iCMOSClk, usPkg and lExposure under mtxUsb and call each other while holding it,
// so that mutex must allow the same thread to lock it again.
CCamera818Usb2::CCamera818Usb2(const CameraRecord& e) : Direct(family818usb2::kFamily, e, kUsb2DirectCaptureProfile)
{
    this->iCMOSClk = family818usb2::kFamily.pPll[4].iMHz; // 50 MHz: the start-up table's PLL
    this->lExposure = static_cast<unsigned long long>(e.iExpDefault); // a saved exposure is not taken
}

bool CCamera818Usb2::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    SetCMOSClk();
    // SetCMOSClk() returns before its own bandwidth step when the device is closed or the clock is
    // fixed; this call still fits the line length to the new size, unless the exposure is long
    // enough for it to be refused.
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    // Frame length counts sensor rows, not output rows: bin 2 with height 480 gives 960 plus the
    // blank lines. Only this write decides the result.
    return WriteReg(Sensor().regs.usFrameLines, static_cast<unsigned int>(this->iBin * this->iHeight + Sensor().iBlankLines));
}

int CCamera818Usb2::SetOutput16Bits(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Stored before the request and kept even if that fails, so StartSensorStreaming can send it
    // again; clock and line length pick it up at the next SetCMOSClk().
    this->bOutput16Bits = on;
    return this->SendCMD(on ? REQ_OUTPUT_16BIT : REQ_OUTPUT_8BIT) ? 1 : 0;
}

bool CCamera818Usb2::StartSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->bOutput16Bits)
        this->SendCMD(REQ_OUTPUT_16BIT);
    return WriteReg(Sensor().regs.usControl, Sensor().usCtrlStreaming);
}

bool CCamera818Usb2::SetCMOSClk()
{
    if (!this->bDeviceOpen)
        return false;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure > family818usb2::kClockFixedAboveUs)
        return true;
    // Order matters: the line length is computed from iCMOSClk, and the exposure lines from both.
    SetCMOSClk(family818usb2::ClockForWidth(this->iBin * this->iWidth, this->bOutput16Bits));
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    return true;
}

bool CCamera818Usb2::SetHighSpeedMode(bool on)
{
    // While the clock is fixed (long exposures) the mode cannot be switched
    // on; switching it off is taken, as on the other cameras whose clock
    // follows the exposure.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (on && this->lExposure > family818usb2::kClockFixedAboveUs)
        return false;
    // Set ahead of the clock call and kept whatever that returns, so a closed camera also stores
    // the mode.
    this->bHighSpeed = on;
    SetCMOSClk();
    return true;
}

bool CCamera818Usb2::SetOverCLKPerc(int percent)
{
    return CCameraBase::SetOverCLKPerc(percent); // no over-clock on this controller
}

bool CCamera818Usb2::SetFPSPerc(int percent, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Above this exposure the bandwidth is fixed: refused, nothing changes.
    if (this->lExposure > family818usb2::kBandwidthFixedAboveUs)
        return false;
    percent = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
    // Switching automatic on starts from the family's USB 2 default and ignores percent; once it
    // is on, the limited percent is taken.
    if (bAuto && !this->bAutoFPS)
        this->iFPSPerc = family818usb2::kFamily.iAutoFpsUsb2;
    else
        this->iFPSPerc = percent;
    this->bAutoFPS = bAuto;
    const int rows = this->iBin * this->iHeight;
    const int line = family818usb2::Usb2LineLength(Sensor(), this->iWidth, this->iHeight, this->iBin,
                                                   this->iCMOSClk, this->bOutput16Bits, this->iFPSPerc);
    // Must be updated before the frame time and exposure lines below are refreshed.
    this->usPkg = static_cast<unsigned short>(line);
    WriteReg(Sensor().regs.usLineLength, static_cast<unsigned int>(line));
    CalcFrameTime();
    WriteExposureLines();
    // Serves the log line only; widened to 64 bits before multiplying.
    const long long clocks = static_cast<long long>(rows + Sensor().iBlankLines) * this->usPkg - Sensor().iFrameClocksLess;
    const double fps = clocks > 0 ? static_cast<double>(this->iCMOSClk) * 1000000.0 / static_cast<double>(clocks) : 0;
    DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x, regExp:%x \n", this->iCMOSClk, fps,
             fps * rows * this->iBin * this->iWidth * (this->bOutput16Bits ? 2 : 1) / 1000000.0, percent, this->usPkg,
             static_cast<unsigned>(this->iExpLines));
    return true;
}

// ---- The editions -----------------------------------------------------------

template <const CameraRecord& E, const Usb2Firmware& FW>
class CCamera818Usb2Edition : public CUsb2Controller<CCamera818Usb2, FW> {
    // These classes bypass CDirectEdition, so its compile-time family check is repeated here.
    static_assert(CheckDirectFamily(family818usb2::kFamily));

public:
    CCamera818Usb2Edition() : CUsb2Controller<CCamera818Usb2, FW>(E) {}
};

// RECORD and FIRMWARE become reference template arguments, so both must be constants with static
// storage.
#define EKR_818USB2_EDITION(CLASS, RECORD, FIRMWARE)                                                            \
    class CLASS : public CCamera818Usb2Edition<RECORD, FIRMWARE> {};                                             \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                     \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

EKR_818USB2_EDITION(CCameraS818MM, family818usb2::kMM, usb2::kFirmware818MM)
EKR_818USB2_EDITION(CCameraS818MC, family818usb2::kMC, usb2::kFirmware818MC)
