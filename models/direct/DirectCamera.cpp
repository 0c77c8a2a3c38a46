// CDirectCamera: construction, start-up, window, clocks, exposure, gain,
// bandwidth, thermometer and the capture hooks of the direct-register
// cameras. The template is instantiated here for the plain base.
#include "direct/DirectCamera.h"

#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "linuxstubs.h"
#include "direct/DirectCapture.h"
#include "direct/DirectLaws.h"

namespace {

// Construction: the pixel clock reads as this until the first clock is set.
constexpr int kClockBeforeInitMHz = 100;

// Takes the family as an argument because it runs while the base class is being constructed, when
// the camera's own pFamily is not set yet.
SkeletonTiming TimingOf(const DirectFamily& f)
{
    return {.iSensorClkKHz = kClockBeforeInitMHz,
            .iUsb3Rate = 0,
            .iUsb2Rate = 0,
            .iLoadBlankLines = f.pSensor->iBlankLines,
            .iLoadSkipLines = 0,
            .iLoadPkgMin = f.pSensor->iLineMin};
}

} // namespace

// Only a pointer to the family record is kept, so the record and the sensor record it points to
// must outlive the camera. The data budget holds the family's load value until CalcMaxFPS first
// computes one.
template <class TBase>
CDirectCamera<TBase>::CDirectCamera(const DirectFamily& family, const CameraRecord& e, const CaptureProfile& capture)
    : Skeleton(e, TimingOf(family), capture, kDirectLongExposure), pFamily(&family),
      iDataBudget(family.iDataBudgetLoad)
{
    this->bPiecewiseGainFactor = true;
    // The controller sends the high 8 bits of a 16-bit sample first: auto
    // exposure reads them there.
    this->bSample16HighInByte0 = true;
    this->bFPGABin = false;
}

// Registers are 16 bits wide, so only the low half of the value goes out: 0x12345 is sent as
// 0x2345.
template <class TBase>
bool CDirectCamera<TBase>::WriteReg(unsigned short reg, unsigned int value)
{
    return this->WriteCameraRegister(reg, static_cast<unsigned short>(value & 0xFFFF));
}

template <class TBase>
unsigned short CDirectCamera<TBase>::ReadReg(unsigned short reg)
{
    // Starts at 0, which is what the caller gets if the read leaves it untouched; the read's own
    // result is not passed on, so a caller can't tell that case from a register holding 0.
    unsigned short v = 0;
    this->ReadCameraRegister(reg, &v);
    return v;
}

// ===========================================================================
// Start-up
// ===========================================================================

template <class TBase>
bool CDirectCamera<TBase>::InitCamera()
{
    // A controller that feeds the sensor's clock starts it at 48 MHz and 8-bit
    // output; its firmware version was read when it was opened.
    const bool controllerClock = pFamily->bControllerClock;
    // Both branches end with the controller ready for register writes; a false return leaves
    // before any sensor register is touched here.
    if (!controllerClock) {
        if (!this->BeginControllerInit())
            return false;
    } else {
        if (!this->bDeviceOpen || !this->BeginInit())
            return false;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->SendCMD(REQ_SENSOR_CLK_48);
        // Twice the slow clock, to match the 48 MHz just requested when the slow clock is 24. It
        // also makes SlowClock() false, so the first clock change doesn't take the path that
        // leaves the slow mode.
        this->iCMOSClk = 2 * Sensor().iSlowClkMHz;
        this->SendCMD(REQ_OUTPUT_8BIT);
        this->SendCMD(REQ_STOP_STREAM);
    }
    {
        // The lock stays held through the table's pauses too, so no other thread's register access
        // falls between two rows.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        ForEachSentRow(
            Sensor().startup, [&](unsigned short reg, unsigned short value) { WriteReg(reg, value); },
            [](unsigned short ms) { PauseMs(ms); });
    }
    GetSensorTempInside();
    // Does more than clear the flag: it goes through SetCMOSClk(), which programs the PLL and the
    // line length unless the stored exposure belongs to the slow clock.
    if (!controllerClock)
        SetHighSpeedMode(false);
    this->SetGamma(this->iGamma);
    // The channel gains written here use the stored gain; SetGain below writes them once more for
    // colour editions.
    SetRGBBalance(this->iWB_R, this->iWB_B, this->bAutoWB);
    SetBrightness(this->iBrightness);
    // Held until the return so the closing sequence runs as one; the setters take the same lock
    // again, which works because it is recursive.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int autoFps = this->bUSB3Host ? pFamily->iAutoFpsUsb3 : pFamily->iAutoFpsUsb2;
    // The default is put in by hand because SetFPSPerc loads it only when automatic bandwidth is
    // newly switched on, and here bAutoFPS is already true. With a controller-fed clock it is in
    // place before the clock is set, so the bandwidth applied inside SetCMOSClk uses it; otherwise
    // it takes effect at the SetFPSPerc below.
    if (controllerClock && this->bAutoFPS)
        this->iFPSPerc = autoFps;
    SetCMOSClk();
    if (!controllerClock && this->bAutoFPS)
        this->iFPSPerc = autoFps;
    // Bandwidth comes before exposure because it sets the line length that exposure is counted in.
    // If the stored exposure is above the slow threshold, SetCMOSClk() above changed nothing, and
    // it is SetExp that moves the sensor to the slow clock.
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetGain(this->iGain, this->bAutoGain);
    SetExp(this->lExposure, this->bAutoExp);
    return true;
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CDirectCamera<TBase>::StartSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Replaces the whole control word, so a bit added by BeforeSnapPass stays only if the
    // streaming value contains it as well.
    return WriteReg(Sensor().regs.usControl, Sensor().usCtrlStreaming);
}

template <class TBase>
bool CDirectCamera<TBase>::StopSensorStreaming()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return WriteReg(Sensor().regs.usControl, Sensor().usCtrlStopped);
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CDirectCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    // A positive multiple constrains the count of sensor pixels, not output pixels. With a
    // multiple of 1024, 640 x 480 at bin 2 gives 640 * 480 * 4 = 1228800 = 1200 * 1024 and passes,
    // while 100 x 10 at bin 1 gives 1000 and is refused. The product is formed in 64 bits so it
    // can't overflow.
    const int multiple = pFamily->iRegionPixelMultiple;
    return multiple > 0 ? this->RegionWithinSensor(width, height, bin, type) &&
                              static_cast<long long>(width) * height * bin * bin % multiple == 0
                        : this->RegionFits(width, height, bin, type, false);
}

template <class TBase>
bool CDirectCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    // Checked before anything is stored, so a refused size leaves the current region and output
    // width as they were.
    if (!ResolutionAccepted(width, height, bin, type))
        return false;
    // The order matters: Cam_SetResolution computes the transfer count from the stored region and
    // the output width, so both must be up to date first. It writes no window register; those are
    // written by SetStartPos.
    this->StoreCentredRegion(width, height, bin, type);
    SetOutput16Bits(IsOutput16(type));
    std::lock_guard<CMutex> lock(this->mtxUsb);
    Cam_SetResolution();
    return true;
}

template <class TBase>
int CDirectCamera<TBase>::SetOutput16Bits(bool on)
{
    return this->SwitchControllerOutput(on);
}

template <class TBase>
bool CDirectCamera<TBase>::Cam_SetResolution()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The sensor sends the unbinned window, so rows and transfer count are in sensor pixels. For
    // 640 x 480 at bin 2 with 16-bit output that is 960 rows and 640 * 480 * 2 * 2 * 2 = 2457600
    // bytes.
    const int rows = this->iBin * this->iHeight;
    this->SetTransferCount(this->iWidth * this->iHeight * this->iBin * this->iBin * (this->bOutput16Bits ? 2 : 1));
    // A new size or sample width changes the line length the link can carry, so the bandwidth is
    // applied again at the same percentage, and with it the exposure's line count.
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    return WriteReg(Sensor().regs.usFrameLines, static_cast<unsigned int>(rows + Sensor().iBlankLines));
}

template <class TBase>
bool CDirectCamera<TBase>::SetStartPos(int x, int y)
{
    // Even starts (StoreStart: none below zero, clamped to the sensor).
    this->StoreStart(x, y, 2, 2);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const DirectRegisters& r = Sensor().regs;
    const bool running = this->IsCaptureRunning();
    // The stream is halted while the four window registers change, so no frame is read with old
    // and new bounds mixed. An idle sensor is left idle.
    if (running)
        WriteReg(r.usControl, Sensor().usCtrlStopped);
    // End registers are inclusive, and rows carry an offset of 2 that columns don't. At bin 1 with
    // start (100, 100) and size 640 x 480, rows run from 102 to 581 (480 rows) and columns from
    // 100 to 739 (640 columns).
    WriteReg(r.usRowStart, static_cast<unsigned int>(this->iStartY + 2));
    WriteReg(r.usColStart, static_cast<unsigned int>(this->iStartX));
    WriteReg(r.usRowEnd, static_cast<unsigned int>(this->iBin * this->iHeight + this->iStartY + 1));
    WriteReg(r.usColEnd, static_cast<unsigned int>(this->iBin * this->iWidth + this->iStartX - 1));
    if (running)
        WriteReg(r.usControl, Sensor().usCtrlStreaming);
    return true;
}

// ===========================================================================
// Clocks
// ===========================================================================

template <class TBase>
bool CDirectCamera<TBase>::SetCMOSClk(int mhz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", mhz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const DirectSensor& s = Sensor();
    if (mhz == s.iSlowClkMHz) {
        // The current word is read and the slow bits are added to it, so the gain step held in the
        // same register survives the switch.
        const unsigned short ctrl = static_cast<unsigned short>(ReadReg(s.regs.usGainCtrl) | s.usGainCtrlSlow);
        WriteReg(s.regs.usControl, s.usCtrlStopped);
        PauseMs(s.uSlowSwitchPauseMs);
        WriteReg(s.regs.usGainCtrl, ctrl);
        WriteReg(s.regs.usControl, s.usCtrlStreaming);
        if (pFamily->bControllerClock)
            this->SendCMD(REQ_SENSOR_CLK_24);
        this->iCMOSClk = mhz;
        return true;
    }
    // iCMOSClk still holds the previous clock here, so this tells whether the sensor is leaving
    // the slow mode. A controller-fed clock is raised first, then the gain control word keeps the
    // bits in usGainCtrlKeep and takes its top four from usGainCtrlNormal.
    if (SlowClock()) {
        if (pFamily->bControllerClock)
            this->SendCMD(REQ_SENSOR_CLK_48);
        WriteReg(s.regs.usGainCtrl, (ReadReg(s.regs.usGainCtrl) & s.usGainCtrlKeep) | (s.usGainCtrlNormal & 0xF000));
    }
    // The exposure register counts lines, whose duration depends on the clock, so the stored
    // exposure is converted for the new clock before the switch.
    WriteReg(s.regs.usExposure, static_cast<unsigned int>(DirectExposureLines(s, this->lExposure, mhz, this->usPkg)));
    WriteReg(s.regs.usControl, s.usCtrlClockChange);
    // The frame under way ends before the PLL changes: the long frame's
    // read-out, else twice the exposure in 0.5 ms steps. Capture that stops
    // or a camera that closes needs no frame: their pause ends then.
    if (this->bLongExpMode) {
        // Clocks in the long frame divided by slow-clock ticks per ms. At 24 MHz there are 24000
        // ticks per ms, so a line of 1200 clocks and 1000 lines take 50 ms, leaving
        // iExposureClocksLess aside.
        const int ms = (this->usPkg * pFamily->iLongFrameLines + s.iExposureClocksLess) / (s.iSlowClkMHz * 1000);
        DbgPrint(-1, "SetCMOSClk", "set clk from long exp, sleep %dms!\n", ms);
        PauseForFrameUnderWay(*this, static_cast<unsigned long long>(std::max(ms, 0)));
    } else {
        // An exposure of 10000 us gives a pause of 10000 / 500 = 20 ms.
        PauseTwiceTheExposure(*this);
    }
    if (pFamily->pPll != nullptr) {
        if (const DirectPllRow* row = DirectPllRowOf(*pFamily, mhz)) {
            WriteReg(s.regs.usSysDiv, static_cast<unsigned int>(row->iSysDiv));
            WriteReg(s.regs.usPixDiv, static_cast<unsigned int>(row->iPixDiv));
            WriteReg(s.regs.usPreDiv,
                     static_cast<unsigned int>(this->bHighSpeed ? row->iPreDivHighSpeed : row->iPreDivNormal));
            WriteReg(s.regs.usPllMult, static_cast<unsigned int>(row->iMult));
        } else {
            DbgPrint(-1, "SetCMOSClk", "set clk %d error!\n", mhz);
        }
    } else if (mhz > s.iPllAboveMHz) {
        // Without a table the dividers are fixed and the multiplier is the clock in MHz itself: 80
        // MHz writes 80.
        WriteReg(s.regs.usSysDiv, static_cast<unsigned int>(s.iPllSysDiv));
        WriteReg(s.regs.usPixDiv, static_cast<unsigned int>(s.iPllPixDiv));
        WriteReg(s.regs.usPreDiv, static_cast<unsigned int>(s.iPllPreDiv));
        WriteReg(s.regs.usPllMult, static_cast<unsigned int>(mhz));
    }
    // The PLL gets its settling time before the control word starts the stream on the new clock.
    PauseMs(s.uPllSettleMs);
    WriteReg(s.regs.usControl, s.usCtrlStreaming);
    // A controller-fed PLL runs at half its clock without high speed.
    this->iCMOSClk = pFamily->bControllerClock && !this->bHighSpeed ? mhz / 2 : mhz;
    return true;
}

template <class TBase>
bool CDirectCamera<TBase>::SetCMOSClk()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // An exposure above the slow threshold must stay on the slow clock. SetExp calls this again
    // once the exposure drops, and the stored over-clock percentage and high-speed flag take
    // effect then.
    if (OnSlowExposure())
        return true;
    // The clock goes first, because the line length that SetFPSPerc computes depends on iCMOSClk.
    SetOverCLKPerc(this->iOverCLKPerc);
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    return true;
}

template <class TBase>
bool CDirectCamera<TBase>::SetOverCLKPerc(int percent)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (OnSlowExposure())
        return false;
    percent = std::min(std::max(percent, 0), Sensor().iOverClockMaxPerc);
    // This must be the overload with a clock argument; the one without arguments calls
    // SetOverCLKPerc and would recurse without end.
    SetCMOSClk(DirectOverClockMHz(Sensor(), percent, this->bHighSpeed));
    CalcMaxFPS();
    this->iOverCLKPerc = percent;
    return true;
}

template <class TBase>
bool CDirectCamera<TBase>::SetHighSpeedMode(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Switching on is refused during a slow exposure. Switching off is accepted at any time: the
    // flag is stored, and SetCMOSClk() leaves the clock alone until the exposure is short enough.
    if (on && OnSlowExposure())
        return false;
    this->bHighSpeed = on;
    SetCMOSClk();
    return true;
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
void CDirectCamera<TBase>::CalcFrameTime()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Uses the line length and clock in force, so it has to run after either has changed.
    this->iFrameTimeUs = DirectFrameTimeUs(Sensor(), this->iBin * this->iHeight, this->usPkg, this->iCMOSClk);
    this->iXferTimeUs = 0;
}

template <class TBase>
void CDirectCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // During a slow exposure the last values found for the fast clock are kept.
    if (OnSlowExposure())
        return;
    const int fps = DirectMaxFps(Sensor(), this->iBin * this->iHeight, this->iCMOSClk);
    this->fMaxFPS = static_cast<float>(fps);
    // ProgramBandwidth reads this budget, which is why SetFPSPerc calls CalcMaxFPS before it.
    iDataBudget = this->bUSB3Host ? DirectDataBudgetUsb3(fps, this->iMaxWidth, this->iMaxHeight, this->bOutput16Bits)
                                  : pFamily->iDataBudgetUsb2;
    // Counts millions of sensor pixels per second, whatever the sample width: 30 fps at 1920 x
    // 1080, bin 1, gives 62.2. Starting the product from a double keeps it from overflowing an
    // int.
    this->fMaxDataRate = static_cast<float>(static_cast<double>(fps) * this->iBin * this->iBin * this->iWidth *
                                            this->iHeight / 1000 / 1000);
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:0x%x \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CDirectCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    int line = DirectBandwidthLine(Sensor(), this->iWidth, this->iHeight, this->iBin, this->iCMOSClk,
                                   this->bOutput16Bits, iDataBudget, value);
    // On the slow clock the line length is the family's fixed one, whatever bandwidth was asked
    // for.
    if (OnSlowExposure())
        line = pFamily->iSlowLine;
    // Exposure lines, frame time and the long-exposure wait are worked out from usPkg, so it is
    // stored along with the register write.
    this->usPkg = static_cast<unsigned short>(line);
    WriteReg(Sensor().regs.usLineLength, static_cast<unsigned int>(line));
    return {static_cast<float>(value), false, percent};
}

template <class TBase>
void CDirectCamera<TBase>::WriteExposureLines()
{
    unsigned long long lines = DirectExposureLines(Sensor(), this->lExposure, this->iCMOSClk, this->usPkg);
    // At least one line and at most what the register holds. In long-exposure mode the register
    // gets its fixed value instead, and only iExpLines follows the stored exposure.
    lines = std::min(std::max(lines, 1ull), static_cast<unsigned long long>(Sensor().uExposureMax));
    this->iExpLines = static_cast<int>(lines);
    WriteReg(Sensor().regs.usExposure,
             this->bLongExpMode ? Sensor().usLongExposureValue : static_cast<unsigned int>(lines));
}

template <class TBase>
bool CDirectCamera<TBase>::SetFPSPerc(int percent, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    percent = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
    // Automatic bandwidth newly switched on starts at the host's default.
    if (bAuto && !this->bAutoFPS)
        this->iFPSPerc = this->bUSB3Host ? pFamily->iAutoFpsUsb3 : pFamily->iAutoFpsUsb2;
    else
        this->iFPSPerc = percent;
    CalcMaxFPS();
    this->bAutoFPS = bAuto;
    ProgramBandwidth(this->iFPSPerc, percent);
    const int rows = this->iBin * this->iHeight;
    // Serves the log line only. With 1000 rows, 50 blank lines and a line of 1000 clocks, a frame
    // is 1050000 clocks, about 45.7 fps at 48 MHz, leaving iFrameClocksLess aside.
    const long long clocks = static_cast<long long>(rows + Sensor().iBlankLines) * this->usPkg - Sensor().iFrameClocksLess;
    const double fps = clocks > 0 ? static_cast<double>(this->iCMOSClk) * 1000000.0 / static_cast<double>(clocks) : 0;
    DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x \n", this->iCMOSClk, fps,
             fps * rows * this->iBin * this->iWidth * (this->bOutput16Bits ? 2 : 1) / 1000000.0, this->iFPSPerc,
             this->usPkg);
    // The line length may have changed, so the frame time and the line count for the same exposure
    // time are both renewed.
    CalcFrameTime();
    WriteExposureLines();
    return true;
}

// ===========================================================================
// Exposure, gain, offset, white balance
// ===========================================================================

template <class TBase>
bool CDirectCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    us = this->ClampExposure(us);
    this->lExposure = us;
    if (this->bLongExpMode)
        return true; // the capture thread takes the new exposure after the current frame
    // Rounded for the log: a threshold of 999999 us prints as 1000 ms. The decision itself uses
    // OnSlowExposure().
    const int slowThresholdMs = static_cast<int>((pFamily->ullSlowAboveUs + 1) / 1000);
    // lExposure is already the new value while iCMOSClk is still the old clock, so comparing the
    // two shows whether the threshold was crossed. On the same side of it, the clock is not
    // touched.
    if (OnSlowExposure() && !SlowClock()) {
        DbgPrint(-1, "SetExp", "exp > %dms Set slowest speed\n", slowThresholdMs);
        SetCMOSClk(Sensor().iSlowClkMHz);
    } else if (!OnSlowExposure() && SlowClock()) {
        DbgPrint(-1, "SetExp", "exp < %dms recover speed\n", slowThresholdMs);
        SetCMOSClk();
    }
    // Computed after any clock switch, since the count depends on the clock and line length now in
    // force.
    unsigned long long lines = DirectExposureLines(Sensor(), us, this->iCMOSClk, this->usPkg);
    if (lines == 0)
        lines = 1;
    // iExpLines is an int, so the 64-bit count is capped at its maximum; the unclipped count still
    // decides below whether this is a long exposure.
    this->iExpLines = static_cast<int>(std::min(lines, static_cast<unsigned long long>(0x7FFFFFFF)));
    DbgPrint(-1, "SetExp", "set exp:0x%x mode:%d timeus:%d clk:%d\n", static_cast<unsigned>(lines),
             this->bLongExpMode ? 1 : 0, static_cast<int>(us), this->iCMOSClk);
    CalcFrameTime();
    // The register takes a fixed value because the host times the exposure. Once the flag is set,
    // SetExp only stores new exposures, and AfterLongExposureRead clears it when a shorter one is
    // due.
    if (DirectLongExposure(*pFamily, us, lines)) {
        WriteReg(Sensor().regs.usExposure, Sensor().usLongExposureValue);
        this->bLongExpMode = true;
        DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        return true;
    }
    return WriteReg(Sensor().regs.usExposure, static_cast<unsigned int>(lines));
}

template <class TBase>
bool CDirectCamera<TBase>::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool colour = this->Edition().bColor;
    // SlowClock() is passed in because the control word written below holds both the gain step and
    // the slow-mode bits. The gain stored is the one DirectGain returns, which need not equal the
    // argument.
    const DirectGainCodes c = DirectGain(Sensor(), gain, colour, SlowClock());
    this->bAutoGain = bAuto;
    this->iGain = c.iGain;
    const DirectRegisters& r = Sensor().regs;
    WriteReg(r.usGainCtrl, c.usCtrl);
    if (!colour)
        return WriteReg(r.usGainGlobal, static_cast<unsigned int>(c.iCode));
    // Both greens take the plain code, while red and blue are scaled by the white balance, so a
    // gain change keeps the colour ratio.
    WriteReg(r.usGainG1, static_cast<unsigned int>(c.iCode));
    WriteReg(r.usGainG2, static_cast<unsigned int>(c.iCode));
    WriteReg(r.usGainRed, DirectChannelGain(Sensor(), c.iCode, this->iWB_R));
    return WriteReg(r.usGainBlue, DirectChannelGain(Sensor(), c.iCode, this->iWB_B));
}

template <class TBase>
bool CDirectCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = offset;
    return WriteReg(Sensor().regs.usOffset, static_cast<unsigned int>(offset * Sensor().iOffsetScale));
}

template <class TBase>
bool CDirectCamera<TBase>::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    if (!this->Edition().bColor)
        return true; // mono editions have no channel gains
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoWB = bAuto;
    this->iWB_R = std::min(std::max(wbR, 1), this->iWBMax);
    this->iWB_B = std::min(std::max(wbB, 1), this->iWBMax);
    // The balance is stored before this check, so values set while the camera is closed are
    // applied by InitCamera.
    if (!this->bDeviceOpen)
        return false;
    // Derived from the stored gain, so red and blue match the greens that SetGain wrote; the
    // greens need no change here.
    const int code = DirectColourCode(Sensor(), this->iGain);
    WriteReg(Sensor().regs.usGainRed, DirectChannelGain(Sensor(), code, this->iWB_R));
    return WriteReg(Sensor().regs.usGainBlue, DirectChannelGain(Sensor(), code, this->iWB_B));
}

template <class TBase>
float CDirectCamera<TBase>::GetSensorTempInside()
{
    unsigned short raw = 0;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->ReadCameraRegister(Sensor().regs.usTemp, &raw);
        // A rejected reading leaves fLastTemp alone, so callers get the last accepted temperature,
        // or 0 before the first one.
        const DirectTemperature t = DirectTemperatureOf(Sensor(), raw);
        if (t.bAccepted)
            fLastTemp = t.fCelsius;
        this->fTemperature = fLastTemp;
    }
    return fLastTemp;
}

// ===========================================================================
// Capture hooks
// ===========================================================================

template <class TBase>
void CDirectCamera<TBase>::BeforeSnapPass()
{
    if (Sensor().usCtrlSnapBit == 0)
        return; // a controller whose single exposures leave the control word alone
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const unsigned short reg = Sensor().regs.usControl;
    // The bit is added to the word as read, so the sensor's current streaming state is kept.
    WriteReg(reg, ReadReg(reg) | Sensor().usCtrlSnapBit);
}

template <class TBase>
bool CDirectCamera<TBase>::BeforeLongExposure(std::atomic<bool>* run)
{
    // Noted before the pause, so that a gain change made during the pause or the exposure is
    // noticed by AfterLongExposureRead and written again.
    iLongExpGain = GainAtLongExposure(*this);
    // A stop or a close during the pause ends the thread with the sensor's
    // clock running.
    if (this->PauseUntilStopped(static_cast<unsigned long long>(pFamily->uLongClockStopPauseMs) * 1000, run) > 0)
        return false;
    // Reached only when the pause ran its full length; AfterLongExposure starts the clock again.
    this->StopSensorCLK();
    return true;
}

template <class TBase>
int CDirectCamera<TBase>::HostTimedLeadMs()
{
    // The lock keeps line length and clock a matching pair while another thread may be changing
    // them.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return DirectLongWaitMs(*pFamily, this->usPkg, this->iCMOSClk);
}

template <class TBase>
void CDirectCamera<TBase>::AfterLongExposure()
{
    this->StartSensorCLK();
}

template <class TBase>
void CDirectCamera<TBase>::AfterLongExposureRead()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    RestoreAfterLongExposureRead(*this, iLongExpGain);

    const unsigned long long us = this->lExposure;
    // Counted at the slow clock, to decide whether the exposure, which SetExp may have changed
    // meanwhile, still needs the long path.
    const unsigned long long lines = DirectExposureLines(Sensor(), us, Sensor().iSlowClkMHz, this->usPkg);
    if (lines >= Sensor().uExposureMax || us >= pFamily->ullLongAboveUs)
        return; // the next pass is a long exposure again
    const bool slow = OnSlowExposure();
    // The mode flag must be cleared before the two calls below: while it is set, SetCMOSClk(int)
    // waits for a long frame and WriteExposureLines writes the fixed long-exposure value.
    LeaveLongExposureMode(*this, true, pFamily->ullSlowAboveUs, slow);
    if (!slow)
        SetCMOSClk();
    // Last, because the line count depends on the clock just recovered; when the sensor stays
    // slow, this write alone replaces the long-exposure value.
    WriteExposureLines();
}

template <class TBase>
void CDirectCamera<TBase>::LowPkgHint()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The sensor's line only: usPkg stays, so the next bandwidth change
    // writes the computed line again.
    WriteReg(Sensor().regs.usLineLength, static_cast<unsigned int>(this->usPkg + pFamily->iLongLineAdd));
}

// The member bodies are in this source file, so another base class needs its own instantiation
// line here or its users won't link.
template class CDirectCamera<CCameraBase>;
