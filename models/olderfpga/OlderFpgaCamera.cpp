// COlderFpgaCamera: start-up, sensor and FPGA programming, window, timing,
// controls and mode switches, streaming. The template is instantiated here
// for both bases.
#include "olderfpga/OlderFpgaCamera.h"

#include <algorithm>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "olderfpga/OlderFpgaLaws.h"

namespace {

// Pause between the sensor's wake-up and the FPGA's start of streaming, ms.
constexpr unsigned int kOlderStreamStartPauseMs = 10;
// Sensor standby values.
constexpr unsigned char kSensorOperating = 0;
constexpr unsigned char kSensorStandby = 1;
// The hardware-bin offset table's entries of bin 2 (four per bin).
constexpr int kBin2OffsetSlot = 16 * 2;

// The link and clock values of a family: bandwidth changes are refused below
// the lowest clock; the frame time counts the family's extra lines.
SkeletonTiming TimingOf(const OlderFpgaFamily& f)
{
    // The shortest line given here is the normal mode's; ProgramClock stores the current mode's
    // own value in iFrameLengthPkgMin later on.
    return {OlderFpgaLowestClock(f), f.iUsb3Rate, f.iUsb2Rate, f.iFrameExtraLines, 0,
            f.aModes[OF_MODE_NORMAL].iPkgMin};
}

} // namespace

// ---- Construction ----------------------------------------------------------

template <class TBase>
COlderFpgaCamera<TBase>::COlderFpgaCamera(const OlderFpgaFamily& family, const CameraRecord& e)
    : Skeleton(e, TimingOf(family), family.capture, family.longExposure), pFamily(&family)
{
    // Where the sensor's binned pixels lie against the unbinned ones.
    const signed char* o = family.acBin2Offsets;
    // The OR is non-zero as soon as one of the four offsets is, negative ones included, so a
    // family with four zeros keeps the table's existing entries. The copy fills entries 32 to 35
    // (16 * 2 onwards) and is skipped when no table is allocated.
    if (this->pHardBinOffsetTable && (o[0] | o[1] | o[2] | o[3]) != 0)
        std::copy(o, o + 4, this->pHardBinOffsetTable.get() + kBin2OffsetSlot);
}

// ---- Helpers ---------------------------------------------------------------

template <class TBase>
int COlderFpgaCamera<TBase>::Mode() const
{
    // Worked out afresh from the four members on every call, with nothing cached. A setter must
    // therefore store its new flag before it asks for the mode, as SetOutput16Bits does.
    return OlderFpgaModeOf(this->bHardwareBin, this->iBin, this->bHighSpeed, this->bOutput16Bits);
}

template <class TBase>
void COlderFpgaCamera<TBase>::WriteBlanking(const OlderFpgaMode& m)
{
    // The family decides how many bytes go out. With one byte, a value of 0x123 would reach the
    // FPGA as 0x23, so the mode's blanking values have to fit iBlankingBytes.
    WriteFpgaBytes(kOlderFpgaHblk, static_cast<unsigned int>(m.iHblk), pFamily->iBlankingBytes);
    WriteFpgaBytes(kOlderFpgaVblk, static_cast<unsigned int>(m.iVblk), pFamily->iBlankingBytes);
}

// An override must leave the sensor's hold set: SetExp writes the three shutter bytes after this
// call and releases the hold itself.
template <class TBase>
void COlderFpgaCamera<TBase>::ProgramFrameExtras(const OlderFpgaShutter&, long long)
{
}

template <class TBase>
void COlderFpgaCamera<TBase>::WriteFpgaBytes(unsigned short reg, unsigned int value, int bytes)
{
    // With three bytes, 0x012345 goes out as 0x45 to reg, 0x23 to reg + 1 and 0x01 to reg + 2. The
    // count may be 4 at most, as a shift by 32 bits or more is undefined for the 32-bit value.
    for (int i = 0; i < bytes; i++)
        this->WriteFPGAREG(static_cast<unsigned short>(reg + i), static_cast<unsigned short>((value >> (8 * i)) & 0xFF));
}

template <class TBase>
ADC_BIT COlderFpgaCamera<TBase>::OutputAdc(bool out16)
{
    // Takes the depth from the argument instead of bOutput16Bits, so the answer also holds for an
    // output depth that has not been stored yet.
    return OlderFpgaModeOf(this->bHardwareBin, this->iBin, this->bHighSpeed, out16) == OF_MODE_HIGH_SPEED
               ? ADC_BIT_LOW
               : ADC_BIT_HIGH;
}

// ---- Initialisation --------------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const OlderFpgaFamily& f = *pFamily;
    {
        // The lock covers the whole register sequence and ends with this block, before StartCooler
        // and FinishInit run.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        // Both tables go to the sensor ahead of the FPGA's reset; the afterClock table follows
        // only once the reset pause is over.
        this->WriteSensorList(f.startup, false);
        this->WriteSensorList(f.afterStartup, false);
        this->WriteFPGAREG(FPGA_REG_CTRL, kOlderCtrlReset);
        PauseMs(FPGA_RESET_PAUSE_MS);
        // The sensor clock starts at one of two places: here, ahead of the afterClock table, or,
        // with bClockAfterFpga, at the end of the sequence when the FPGA's registers are set and
        // its hold is released.
        if (!f.bClockAfterFpga)
            this->SendCMD(REQ_SENSOR_CLK_START);
        this->WriteSensorList(f.afterClock, false);
        this->WriteFPGAREG(FPGA_REG_CTRL, kOlderCtrlStopped);
        this->WriteFPGAREG(FPGA_REG_FORMAT, f.aModes[OF_MODE_NORMAL].iFpgaFormat8);
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        if (f.bBlankingAtInit)
            WriteBlanking(f.aModes[OF_MODE_NORMAL]);
        // The multiplication repeats the unity byte in all four bytes of the value, so four
        // consecutive gain registers each receive it. A unity of 0x80, for instance, would give
        // 0x80808080.
        WriteFpgaBytes(FPGA_REG_GAIN, FPGA_GAIN_UNITY * 0x01010101u, 4);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
        if (f.bClockAfterFpga)
            this->SendCMD(REQ_SENSOR_CLK_START);
    }

    this->StartCooler(-1);
    this->FinishInit(f.startUpEnd);
    return true;
}

// ---- Region ----------------------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    // The sensor's binning counts only at bin 2. With the flag set and another bin requested, the
    // region is checked as for software binning.
    return this->RegionFits(width, height, bin, type, this->bHardwareBin && bin == 2);
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    // The window is centred; a mode switch puts its start back afterwards.
    return this->SetCentredRegion(width, height, bin, type);
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetStartPos(int x, int y)
{
    // x a multiple of 4, y even.
    this->StoreStart(x, y, 4, 2);

    const OlderFpgaRegisters& r = pFamily->regs;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Column and row are written under one hold so that the sensor takes them together, and no
    // frame combines a new column with an old row. The values come from the members, since
    // StoreStart may have aligned the arguments.
    this->WriteSensor(r.usHold, 1);
    this->WriteSensor16(r.usStartColumn, static_cast<unsigned int>(this->iStartX));
    this->WriteSensor16(r.usStartRow, static_cast<unsigned int>(this->iStartY));
    this->WriteSensor(r.usHold, 0);
    return true;
}

template <class TBase>
bool COlderFpgaCamera<TBase>::Cam_SetResolution()
{
    const OlderFpgaRegisters& r = pFamily->regs;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const OlderFpgaFamily& f = *pFamily;
    // The sensor window, always in sensor pixels.
    const unsigned int columns = static_cast<unsigned int>(this->iBin * this->iWidth);
    // A region of 1920 x 1080 at bin 2 gives 3840 columns and 2160 rows, whether or not the sensor
    // does the binning. The FPGA's frame size is taken from OlderFpgaFrameOf below, which is also
    // told about hardware binning.
    const unsigned int rows = static_cast<unsigned int>(this->iBin * this->iHeight);
    if (f.bWindowInResolutionLog)
        DbgPrint(-1, "Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
                 this->iStartY, static_cast<int>(rows), static_cast<int>(columns));
    else
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    // Only the binning chooses the record for the read-out mode and blanking values. High speed
    // plays no part here, while the register table further down goes by Mode(), which also weighs
    // speed and output depth.
    const int mode = HardBinReadout() ? OF_MODE_HARDWARE_BIN : OF_MODE_NORMAL;
    const OlderFpgaMode& m = f.aModes[mode];
    const OlderFpgaFrame frame = OlderFpgaFrameOf(this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    // (A board whose sensor times the frames has no FPGA hold.)
    const bool fpgaHold = f.pSensorTiming == nullptr;
    // Stays on until height and width are written at the end, so the FPGA takes blanking and frame
    // size as one set.
    if (fpgaHold)
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    if (f.bWindowUnderHold)
        this->WriteSensor(r.usHold, 1);
    if (r.usReadoutMode != kOfNoRegister)
        this->WriteSensor(r.usReadoutMode, static_cast<unsigned char>(m.iReadoutMode));
    // Families with bBlankingAtInit received the normal mode's blanking in InitCamera and keep it;
    // the others get the blanking of the chosen mode with each region.
    if (!f.bBlankingAtInit)
        WriteBlanking(m);
    // A sensor with a table per mode gets the table of the mode the output
    // runs in (the high-speed one only for 8-bit output).
    this->WriteSensorList(f.aModes[Mode()].table);
    // The sensor window (its height first where the family says so).
    if (f.bWindowRowsFirst)
        this->WriteSensor16(r.usRows, rows);
    // The columns stand between two conditional row writes of which exactly one runs, so the rows
    // are written once in either order.
    this->WriteSensor16(r.usColumns, columns);
    if (!f.bWindowRowsFirst)
        this->WriteSensor16(r.usRows, rows);
    if (f.bWindowUnderHold)
        this->WriteSensor(r.usHold, 0);
    // Two bytes each: height and width have to stay below 65536.
    WriteFpgaBytes(FPGA_REG_HEIGHT, static_cast<unsigned int>(frame.llHeight), 2);
    WriteFpgaBytes(FPGA_REG_WIDTH, static_cast<unsigned int>(frame.llWidth), 2);
    if (fpgaHold)
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    return true;
}

template <class TBase>
int COlderFpgaCamera<TBase>::SetOutput16Bits(bool on)
{
    const OlderFpgaRegisters& r = pFamily->regs;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Must come before Mode(), which reads this flag; otherwise the formats below would be those
    // of the previous depth.
    this->bOutput16Bits = on;
    const OlderFpgaMode& m = pFamily->aModes[Mode()];
    if (r.usOutputFormat != kOfNoRegister)
        this->WriteSensor(r.usOutputFormat, static_cast<unsigned char>(m.iOutputFormat));
    if (r.usPrecision != kOfNoRegister)
        this->WriteSensor(r.usPrecision, static_cast<unsigned char>(m.iPrecision));
    ProgramFpgaOutput(on, m);
    // ProgramBandwidth computes the line length from this budget, so it has to be up to date
    // before the bandwidth is applied.
    iMaxDataSize = this->LinkRate();
    return iMaxDataSize;
}

template <class TBase>
void COlderFpgaCamera<TBase>::ProgramFpgaOutput(bool on, const OlderFpgaMode& m)
{
    const OlderFpgaSensorTiming* t = pFamily->pSensorTiming;
    // On these boards 16-bit output takes precedence: high speed is looked at only for 8-bit
    // output. The format byte is written as well, from the timing record for 16 bits and from the
    // mode for 8 bits.
    if (t) {
        // The output register of the boards whose sensor times the frames.
        const unsigned char out = on ? t->ucOutput16 : Mode() == OF_MODE_HIGH_SPEED ? t->ucOutputHighSpeed : t->ucOutput8;
        this->WriteFPGAREG(t->usFpgaOutput, out);
        this->WriteFPGAREG(FPGA_REG_FORMAT, static_cast<unsigned short>(on ? t->ucFormat16 : m.iFpgaFormat8));
        return;
    }
    // One format byte serves 16-bit output in every mode, while 8-bit output uses the mode's own.
    this->WriteFPGAREG(FPGA_REG_FORMAT, static_cast<unsigned short>(on ? kOlderFpgaFormat16 : m.iFpgaFormat8));
}

// ---- Mode switches ---------------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::SetHardwareBin(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bCanHardwareBin)
            return false; // a sensor without the binning: refused, nothing stored
        if (this->iBin != 2) {
            this->bHardwareBin = on; // takes effect at the next region with bin 2
            return true;
        }
        // The sensor's binning needs an even height and whole eights of
        // output columns; unbinned, the sensor window in whole eights.
        if (!this->RegionFits(this->iWidth, this->iHeight, 2, this->iImageType, on)) {
            DbgPrint(-1, "SetHardwareBin", "region %d x %d refused with the new mode: mode unchanged\n",
                     this->iWidth, this->iHeight);
            return false;
        }
        // Stored only after the region has passed the check, so a refusal leaves the flag in step
        // with the window already programmed.
        this->bHardwareBin = on;
    }
    // Runs after the lock's block has closed, because the lock must not be held while a thread is
    // joined. The step passed in is empty: the region programming reads the new flag from the
    // members.
    return this->RestartAround([] {});
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetHighSpeedMode(bool on)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bHighSpeed = on;
    if (HardBinReadout())
        return true; // takes effect at the next region without the sensor's binning
    // The order matters. The output step sets the link budget, the clock step sets the clock and
    // shortest line, the bandwidth step turns these into a line length, and SetExp then counts the
    // exposure in lines of that length. An earlier SetExp would work with the old line time.
    SetOutput16Bits(this->bOutput16Bits);
    SetCMOSClk();
    this->SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    SetExp(this->lExposure, this->bAutoExp);
    SetBrightness(this->iBrightness);
    return true;
}

// ---- Timing and bandwidth --------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::ProgramClock(int mode)
{
    const OlderFpgaMode& m = pFamily->aModes[mode];
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // With the device closed nothing is stored either: clock and shortest line keep their previous
    // values.
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", m.iClockKHz);
    // The gain is passed in because SetGain keeps its conversion switch in this same register; a
    // byte built from the mode alone would overwrite that switch.
    if (pFamily->regs.usSpeed != kOfNoRegister)
        this->WriteSensor(pFamily->regs.usSpeed, OlderFpgaSpeedByte(*pFamily, mode, this->iGain));
    // Line length and shutter are derived from these two values, so bandwidth and exposure have to
    // be applied again after a change of clock.
    iFrameLengthPkgMin = m.iPkgMin;
    this->iCMOSClk = m.iClockKHz;
    return true;
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetCMOSClk()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    return ProgramClock(Mode());
}

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied COlderFpgaCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const OlderFpgaFrame frame = OlderFpgaFrameOf(this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    // The line length depends on output depth, frame size and clock as well as on the bandwidth
    // value. SetExp has to follow a change, since its frame length and shutter start are counted
    // in these lines.
    this->usPkg = static_cast<unsigned short>(OlderFpgaLineLength(iMaxDataSize, this->bOutput16Bits, frame.llWidth,
                                                                  frame.llHeight, pFamily->iLineExtraLines,
                                                                  this->iCMOSClk, iFrameLengthPkgMin, value));
    this->SetFPGAHMAX(this->usPkg);
    return {FPGA_NO_GAP_PERCENT, false, percent};
}

template <class TBase>
void COlderFpgaCamera<TBase>::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The second test also guards the division below; in both cases the earlier maxima stay as
    // they are.
    if (this->lExposure > pFamily->ullMaxFpsExposureUs || this->iFrameTimeUs <= 0)
        return;
    const OlderFpgaFrame frame = OlderFpgaFrameOf(this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    // For a 1920 x 1080 frame and a frame time of 20000 us the rate is 50 frames per second. The
    // data rate is then 103.68 million pixels per second, or 207.36 million bytes with 16-bit
    // output in a family that counts bytes.
    const long long perPixel = pFamily->bMaxRateInBytes && this->bOutput16Bits ? 2 : 1;
    this->fMaxFPS = 1000000.0f / static_cast<float>(static_cast<unsigned>(this->iFrameTimeUs));
    this->fMaxDataRate = static_cast<float>(frame.llWidth * frame.llHeight * perPixel) * this->fMaxFPS / 1000000.0f;
    if (pFamily->bMaxRateInBytes)
        DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n", this->iCMOSClk,
                 static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS),
                 this->iFrameTimeUs / 1000, this->usPkg);
    else
        DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
                 static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

// ---- Exposure, gain, offset ------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const OlderFpgaFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // From here on the limited value decides, not the argument. An exposure equal to the threshold
    // already counts as long, and the control register is written only when the mode changes.
    const unsigned long long e = StoreExposure(us, bAuto);

    // The mode is this setter's alone: the capture thread only reads it.
    if (e >= f.ullLongExpUs && !this->bLongExpMode) {
        this->WriteFPGAREG(FPGA_REG_CTRL, kOlderCtrlLongRun);
        this->bLongExpMode = true;
        if (f.bLongModeLogged)
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        if (f.bLowPowerInLongMode)
            this->EnableLowPower(true);
    } else if (e < f.ullLongExpUs && this->bLongExpMode) {
        if (f.bLongModeLogged)
            DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
        // Leaving mirrors entering: low power was switched on after the long-exposure run byte, so
        // it goes off before the normal run byte is written.
        if (f.bLowPowerInLongMode)
            this->EnableLowPower(false);
        this->WriteFPGAREG(FPGA_REG_CTRL, kOlderCtrlRun);
        if (f.bClockOnLongModeExit)
            SetCMOSClk();
        this->bLongExpMode = false;
    }

    const OlderFpgaFrame frame = OlderFpgaFrameOf(this->bHardwareBin, this->iBin, this->iWidth, this->iHeight);
    // Needs the current line length and clock, because the law turns microseconds into lines. The
    // frame time it yields is what CalcMaxFPS later divides by.
    const OlderFpgaShutter sh = OlderFpgaShutterLaw(f, e, frame.llHeight, this->usPkg, this->iCMOSClk);
    this->iFrameTimeUs = sh.iFrameTimeUs;
    this->iExpLines = sh.iExpLines;
    // The exposure is capped for the log alone: above 0x7FFFFFFF us, nearly 36 minutes, the line
    // prints that limit instead of a wrapped int.
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
             static_cast<unsigned>(sh.llSsh1), static_cast<double>(OlderFpgaLineUs(this->usPkg, this->iCMOSClk)),
             sh.iFrameTimeUs, this->bLongExpMode ? 1 : 0, static_cast<int>(std::min(e, 0x7FFFFFFFULL)));

    const OlderFpgaRegisters& r = f.regs;
    // The sensor's hold spans the FPGA's frame length, the extra writes and all three shutter
    // bytes, so the sensor does not act on a half-written shutter value. The FPGA's own hold
    // covers just the three bytes of its frame length.
    this->WriteSensor(r.usHold, 1);
    this->WriteFPGAREG(FPGA_REG_HOLD, 1);
    WriteFpgaBytes(FPGA_REG_VMAX, static_cast<unsigned int>(sh.llVmax), 3);
    this->WriteFPGAREG(FPGA_REG_HOLD, 0);
    ProgramFrameExtras(sh, frame.llHeight);
    // Low byte first, as for the FPGA: 0x012345 puts 0x45 in usSsh1, 0x23 in the next register and
    // 0x01 in the one after.
    for (int i = 0; i < 3; i++)
        this->WriteSensor(static_cast<unsigned short>(r.usSsh1 + i),
                          static_cast<unsigned char>((static_cast<unsigned long long>(sh.llSsh1) >> (8 * i)) & 0xFF));
    return this->WriteSensor(r.usHold, 0);
}

template <class TBase>
unsigned long long COlderFpgaCamera<TBase>::StoreExposure(unsigned long long us, bool bAuto)
{
    // The lock is recursive, so SetExp can call this while already holding it.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoExp = bAuto;
    this->lExposure = this->ClampExposure(us);
    return this->lExposure;
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const OlderFpgaFamily& f = *pFamily;
    const OlderFpgaGainLaw& law = f.gain;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    // A gain outside the range is limited, not refused: with a range of 0 to 500, a request for
    // 600 is stored and programmed as 500.
    this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    const OlderFpgaGain g = OlderFpgaGainCode(law, this->iGain);
    // Where the family asks for it, one hold covers both the conversion switch and the gain code,
    // so that a frame does not get one without the other.
    if (law.bUnderHold)
        this->WriteSensor(f.regs.usHold, 1);
    // Only families with a switch point have two conversion gains. Their switch shares a register
    // with the clock's speed bits, hence the read, change and write back. Setting and clearing use
    // separate masks: with both at 0x10, 0x02 becomes 0x12 for high conversion and 0x12 returns to
    // 0x02.
    if (law.iSwitchAbove != kUnset) {
        unsigned char speed = 0;
        this->ReadSONYREG(f.regs.usSpeed, &speed);
        speed = g.bHighConversion ? static_cast<unsigned char>(speed | law.ucSwitchBit)
                                  : static_cast<unsigned char>(speed & ~law.ucSwitchClear);
        this->WriteSensor(f.regs.usSpeed, speed);
    }
    if (law.bTwoBytes)
        this->WriteSensor16(f.regs.usGain, static_cast<unsigned int>(g.iCode));
    else
        this->WriteSensor(f.regs.usGain, static_cast<unsigned char>(g.iCode));
    if (law.bUnderHold)
        this->WriteSensor(f.regs.usHold, 0);
    return true;
}

template <class TBase>
bool COlderFpgaCamera<TBase>::SetBrightness(int offset)
{
    const OlderFpgaRegisters& r = pFamily->regs;
    const bool hold = pFamily->bOffsetUnderHold;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
    if (hold)
        this->WriteSensor(r.usHold, 1);
    // The high byte goes first, to the register after usOffset. An offset of 300 (0x012C) is sent
    // as 0x01, then 0x2C. One-byte families get only the low byte, so their offset range has to
    // end at 255.
    if (!pFamily->bOffsetOneByte)
        this->WriteSensor(static_cast<unsigned short>(r.usOffset + 1),
                          static_cast<unsigned char>((this->iBrightness >> 8) & 0xFF));
    const bool ok = this->WriteSensor(r.usOffset, static_cast<unsigned char>(this->iBrightness & 0xFF));
    if (hold)
        this->WriteSensor(r.usHold, 0);
    return ok;
}

// ---- Thermometer -----------------------------------------------------------

template <class TBase>
float COlderFpgaCamera<TBase>::GetSensorTempInside()
{
    const OlderFpgaThermometer* t = pFamily->pThermometer;
    if (!t)
        return TBase::GetSensorTempInside();
    unsigned char low = 0, high = 0;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->WriteSensor(pFamily->regs.usHold, 1);
    // The latch is set before the two reads and cleared after them, so that low and high byte
    // belong to the same measurement.
    this->WriteSensor(t->usLatch, 1);
    if (!this->ReadSONYREG(t->usLow, &low))
        low = 0; // a failed read counts as 0
    if (!this->ReadSONYREG(t->usHigh, &high))
        high = 0;
    this->WriteSensor(t->usLatch, 0);
    this->WriteSensor(pFamily->regs.usHold, 0);
    // Only the two lowest bits of the high byte count, which gives a raw value of 0 to 1023. A
    // high byte of 0x06 and a low byte of 0x10 make 2 * 256 + 16 = 528.
    const int raw = (high & 0x03) * 256 + low;
    this->fTemperature = static_cast<float>(OlderFpgaSensorTemperature(*t, raw));
    return this->fTemperature;
}

// ---- Streaming -------------------------------------------------------------

template <class TBase>
bool COlderFpgaCamera<TBase>::StartSensorStreaming()
{
    // The sensor leaves standby first and gets its pause before the FPGA runs. The register lock
    // is taken only after the pause, so this method does not hold up other register users
    // meanwhile.
    this->WriteSensor(pFamily->regs.usStandby, kSensorOperating);
    PauseMs(kOlderStreamStartPauseMs);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The run byte follows the mode SetExp left, so starting a stream does not undo long-exposure
    // mode.
    return this->WriteFPGAREG(FPGA_REG_CTRL, this->bLongExpMode ? kOlderCtrlLongRun : kOlderCtrlRun);
}

template <class TBase>
bool COlderFpgaCamera<TBase>::StopSensorStreaming()
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // The reverse of the start: the FPGA is stopped first, with the stop byte of the current
        // mode, and only then does the sensor go into standby.
        this->WriteFPGAREG(FPGA_REG_CTRL, this->bLongExpMode ? kOlderCtrlLongStopped : kOlderCtrlRunStopped);
    }
    return this->WriteSensor(pFamily->regs.usStandby, kSensorStandby);
}

// The member definitions live in this source file, so a further base class needs its own line
// here; without it, its users would fail to link.
template class COlderFpgaCamera<CCameraBase>;
template class COlderFpgaCamera<CCameraCool>;
