// CFrameBufferCamera: construction, sensor and FPGA programming, timing model,
// controls and mode switches, the capture and trigger threads and the image
// read-out. The template is instantiated here for both bases.
#include "framebuffer/FrameBufferCamera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "CirBuf.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "common/ApplyRecord.h"
#include "common/FrameLayout.h"
#include "common/ImageReadout.h"
#include "common/RegionStart.h"
#include "common/SensorPort.h"
#include "framebuffer/FrameBufferLaws.h"
#include "linuxstubs.h"
#include "CameraCool.h"

namespace {

// Sensor registers common to every family of the skeleton.
constexpr unsigned short kRegStandby = 0x3000;   // 1 stops the sensor, 0 runs it
constexpr unsigned short kRegXmsta = 0x3004;     // written 0 before the sensor runs

// In long-exposure mode the sensor runs frames this much longer than the frame time.
constexpr int kLongExposureFrameExtraUs = 10000;
// Without the DDR buffer, the bandwidth cap for large 16-bit frames.
constexpr int kLargeFrame16Percent = 90;
// Pause between the sensor's wake-up and the FPGA's start of streaming, ms.
constexpr unsigned int kFrameBufferStreamStartPauseMs = 30;

// Rounds up to the next multiple: 1924 with 16 gives 1939 / 16 = 121, times 16 = 1936. A multiple
// of 0 or 1 leaves the value as it is, which also keeps the division from a zero divisor.
int RoundUp(int value, int multiple)
{
    if (multiple <= 1)
        return value;
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

namespace {

// The long exposure: the trigger signal raised 25 ms after the pass starts,
// poll passes (10 ms unless the family says otherwise) for exposures above
// 1000999 us (one pause below), the sensor's low power from pass 60 and the
// FPGA's line-sync stop from pass 80 unless the family keys its own; the FPGA
// status read about once a second (a camera gone from the bus ends the wait);
// at the end both off with 200 ms to settle, then the trigger signal falls.
constexpr LongExposureAction kLongExposureTicks[] = {
    {60, LongExposureAction::LowPower, 1},
    {80, LongExposureAction::XhsStop, 1},
};
constexpr LongExposureAction kLongExposureClosing[] = {
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::XhsStop, 0},
};


// A family's own profile is taken whole, so its bTriggerReadout and iEmptyReadsReset fields have
// no effect here; they are laid over the shared profile when the family brings none.
constexpr CaptureProfile ProfileOf(const FrameBufferFamily& f)
{
    if (f.pCaptureProfile != nullptr)
        return *f.pCaptureProfile;
    CaptureProfile p = kFrameBufferCaptureProfile;
    p.bTriggerReadout = f.bTriggerReadout;
    p.iEmptyReadsReset = f.iEmptyReadsReset;
    return p;
}

// As with the profile, a family's own timeline replaces everything: the tick, lead and pause
// fields of the family are read for the built-in timeline alone.
constexpr LongExposureTimeline TimelineOf(const FrameBufferFamily& f)
{
    if (f.pLongExposure != nullptr)
        return *f.pLongExposure;
    const bool ownTicks = f.pLongExpTicks != nullptr;
    // An unset tick length becomes 10 ms, which also keeps the division for iPresencePasses from a
    // zero divisor. That count is the passes in about a second: 10 ms gives 100, 300 ms gives 3,
    // and a tick above 1000 ms would give 0 and is raised to 1.
    const unsigned int tickMs = f.uLongExpTickMs > 0 ? f.uLongExpTickMs : 10;
    return {.uRaisePauseMs = 25,
            .ullPolledAboveUs = 1000999,
            .uTickMs = tickMs,
            .iLeadMs = f.iLongExpLeadMs,
            .iPresencePasses = static_cast<int>(1000 / tickMs > 0 ? 1000 / tickMs : 1),
            .pTicks = ownTicks ? f.pLongExpTicks : kLongExposureTicks,
            .iTickCount = ownTicks ? f.iLongExpTickCount
                                   : static_cast<int>(sizeof kLongExposureTicks / sizeof kLongExposureTicks[0]),
            .pClosing = kLongExposureClosing,
            .iClosingCount = static_cast<int>(sizeof kLongExposureClosing / sizeof kLongExposureClosing[0]),
            .iPauseLeadMs = f.iLongExpPauseLeadMs != kUnset ? f.iLongExpPauseLeadMs : f.iLongExpLeadMs};
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CFrameBufferCamera<TBase>::CFrameBufferCamera(const FrameBufferFamily& family, const CameraRecord& e)
    : CSkeletonCamera<TBase>(e,
                             {family.iSensorClkKHz, family.iUsb3Rate, family.iUsb2Rate, family.iLoadBlankLines,
                              family.iLoadSkipLines, family.iLoadPkgMin},
                             ProfileOf(family), TimelineOf(family)),
      pFamily(&family)
{
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::HardBinReadout() const
{
    // Bins 2 and 4 are the ones the sensor can take part in. At bin 3 this stays false even with
    // hardware bin on, and SoftBin then returns the whole factor.
    return pFamily->eHardBin == FB_HARDBIN_SENSOR && this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::HardBinMode() const
{
    // Such a family changes its sensor mode at bin 2 and above, but HardBinReadout stays false for
    // it, so the window and the data size are still worked out unbinned.
    if (pFamily->eHardBin == FB_HARDBIN_MODE_ONLY)
        return this->bHardwareBin && this->iBin != 1;
    return HardBinReadout();
}

template <class TBase>
int CFrameBufferCamera<TBase>::FrameLines() const
{
    // With half lines the sensor counts two register units per line; SetExp applies the same
    // factor to VMAX and SSH1, and the two have to agree.
    return Skeleton::FrameLines() * (pFamily->bHalfLines ? 2 : 1);
}

template <class TBase>
int CFrameBufferCamera<TBase>::SoftBin() const
{
    // The sensor has already taken a factor of 2, so bin 2 leaves 1 and bin 4 leaves 2. Window,
    // bandwidth and shutter calculations multiply the image size by this to get what the sensor
    // delivers.
    if (HardBinReadout())
        return this->iBin / 2;
    return this->iBin;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::WriteSensor(unsigned short reg, unsigned char value)
{
    // A family with a redirect register sends each write made through here to that one address,
    // whatever register the caller named.
    return this->WriteSONYREG(pFamily->usRedirectReg != 0 ? pFamily->usRedirectReg : reg, value);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::WriteWindow16(unsigned short reg, unsigned int value)
{
    if (!pFamily->window.bHighByteAtLower)
        return this->WriteSensor16(reg, value);
    bool ok = true;
    for (const REG_ENTRY& w : SplitHighAtLower(reg, value, 2))
        ok = WriteSensor(w.reg, static_cast<unsigned char>(w.value));
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SensorHold(bool on)
{
    // Callers bracket register writes that belong together with true and then false. A family
    // without a hold reports success, so they need not ask first.
    if (pFamily->bNoHold)
        return true;
    return WriteSensor(pFamily->usHoldReg, on ? 1 : 0);
}

// ===========================================================================
// Hooks (defaults)
// ===========================================================================

template <class TBase>
int CFrameBufferCamera<TBase>::SelectMode(bool highSpeed, bool out16)
{
    // The result indexes the family's aModes table. Both the asked speed and the stored flag go
    // in, since InitSensorMode may be called with a speed other than the stored one.
    return ReadoutMode(*pFamily, HardBinMode(), highSpeed, this->bHighSpeed, out16);
}

template <class TBase>
ADC_BIT CFrameBufferCamera<TBase>::OutputAdc(bool out16)
{
    // Uses the same mode row as InitSensorMode, so the ADC width given here and the one programmed
    // into the FPGA come from one table.
    return pFamily->aModes[SelectMode(this->bHighSpeed, out16)].bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::CheckResolution(int, int, int, IMAGE_TYPE) const
{
    // The default has no objection; RegionAccepted combines it with RegionFits, so an override can
    // narrow the accepted regions but not widen them.
    return true;
}

template <class TBase>
int CFrameBufferCamera<TBase>::NoDdrLinePercent(int value, int percent)
{
    // The cap looks at what the caller asked for: automatic bandwidth switched
    // on with a request of 90 % or less keeps its full start value.
    if (pFamily->iCap16Pixels <= 0 || !this->bUSB3Host || !this->bOutput16Bits || percent <= kLargeFrame16Percent)
        return value;
    // With hardware bin on, the output pixels are compared with a limit of their own; otherwise
    // the pixels before binning count, so 1920 x 1080 at bin 2 is 8,294,400. The products are
    // 64-bit.
    const long long w = this->iWidth, h = this->iHeight, bin = this->iBin;
    const bool large = this->bHardwareBin ? w * h > pFamily->iCap16PixelsHardBin : w * h * bin * bin > pFamily->iCap16Pixels;
    return large ? kLargeFrame16Percent : value;
}

template <class TBase>
int CFrameBufferCamera<TBase>::CapBandwidth(int percent)
{
    // The cap lowers a request and never raises one: with a cap of 70, 80 becomes 70 and 60 stays
    // 60. A cap of 0 or less means the family has none.
    const int cap = pFamily->iNoDdrHighSpeed16Cap;
    if (cap > 0 && !this->bDDREnable && this->bHighSpeed && this->bOutput16Bits && percent > cap)
        return cap;
    return percent;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetSensorClamp(bool open)
{
    // Writes the registers but leaves bClampOpen alone; PrepareSensorStreaming changes that flag
    // once the write has succeeded.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool ok = WriteSensorList(open ? pFamily->clampOpen : pFamily->clampClose);
    DbgPrint(-1, "SetSensorClamp", open ? "Open Clamp" : "Close Clamp");
    return ok;
}

template <class TBase>
void CFrameBufferCamera<TBase>::BeforeStartupTable()
{
}

template <class TBase>
void CFrameBufferCamera<TBase>::PrepareSensorStreaming()
{
    // An empty open list marks a family without a clamp.
    if (pFamily->clampOpen.iCount == 0)
        return;
    const bool snap = this->bSnap;
    // Snaps run with the clamp closed and video with it open, and the lists are sent only when the
    // state has to change. After a failed write bClampOpen keeps its old value, so the next start
    // tries again; streaming goes on regardless.
    if (snap && bClampOpen) {
        if (SetSensorClamp(false))
            bClampOpen = false;
        else
            DbgPrint(-1, "StartSensorStreaming", "Failed to close Clamp");
    } else if (!snap && !bClampOpen) {
        if (SetSensorClamp(true))
            bClampOpen = true;
        else
            DbgPrint(-1, "StartSensorStreaming", "Failed to open Clamp");
    }
}

// ===========================================================================
// Initialisation and read-out
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::InitCamera()
{
    if (!this->BeginInit())
        return false;

    const FrameBufferFamily& f = *pFamily;
    {
        // Held from the version query to the end of the FPGA set-up, so that no other holder of
        // the lock can put its own transfers between these steps. The cooler and FinishInit come
        // after its release.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        BeforeStartupTable();

        if (!f.bStartupWithoutHold)
            SensorHold(true);
        // The choice goes by whether the edition has a buffer fitted, not by the bDDREnable
        // switch. A family with an empty startupNoDdr list uses the common table for both kinds.
        const bool ownStartup = !this->pEdition->bFrameBuffer && f.startupNoDdr.iCount > 0;
        WriteSensorList(ownStartup ? f.startupNoDdr : f.startup, false);
        // Sent after either start-up table, and still inside the hold when the family uses one.
        WriteSensorList(f.afterStartup);
        if (!f.bStartupWithoutHold)
            SensorHold(false);
        bClampOpen = false; // the table closes the clamp; the next video opens it again

        this->FPGAReset();
        // Gives the FPGA time to come out of its reset before the clock request and the set-up
        // address the camera again.
        PauseMs(FPGA_RESET_PAUSE_MS);
        if (!f.bNoSensorClockRequest)
            this->SendCMD(REQ_SENSOR_CLK_START);

        // On failure the guard releases the lock, and neither the cooler nor FinishInit is
        // reached.
        if (!this->SetUpFpga())
            return false;
    }

    this->StartCooler(-1);
    this->FinishInit(f.startUpEnd);
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Stored before the mode is looked up, because SelectMode reads iBin through HardBinMode. It
    // reads bHardwareBin the same way, while the hardwareBin argument goes to the log alone, so a
    // caller must have set that flag beforehand.
    this->iBin = bin;
    const bool out16 = IsOutput16(type);
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin, out16 ? 1 : 0);

    const FrameBufferMode& mode = pFamily->aModes[SelectMode(highSpeed, out16)];
    SensorHold(true);
    // These three values of the mode row are kept for later steps: the skip lines for the window
    // and start position, the blank lines for bandwidth and shutter, the shortest line for the
    // bandwidth law. After a mode change those settings have to be worked out again.
    iFPGASkipLine = mode.iSkipLines;
    iBlankLineOffset = mode.iBlankLines;
    iFrameLengthPkgMin = out16 ? mode.iPkgMin16 : mode.iPkgMin;
    WriteSensorList(mode.before);
    // 16-bit output needs both the mode row and the image type to ask for it.
    this->SetFPGAADCWidthOutputWidth(mode.bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW, mode.bOut16 && out16);
    WriteSensorList(mode.after);
    SensorHold(false);
    return true;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::RegionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    // The test of HardBinReadout, but made with the bin being asked for, since iBin still holds
    // the old one at this point. A family can opt out of the stricter region test with
    // bNoHardBinRegionTest.
    const bool sensorBins = pFamily->eHardBin == FB_HARDBIN_SENSOR && this->bHardwareBin && (bin == 2 || bin == 4) &&
                            !pFamily->window.bNoHardBinRegionTest;
    return this->RegionFits(width, height, bin, type, sensorBins) && CheckResolution(width, height, bin, type);
}

template <class TBase>
template <class Flag>
bool CFrameBufferCamera<TBase>::SetFlagForRegion(Flag& flag, bool on)
{
    // SetHardwareBin and SetHighSpeedMode already hold this mutex when they call here, so it has
    // to be one that the same thread can lock again.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool old = flag;
    // The new value goes in before the test because RegionAccepted reads the member flags, not an
    // argument. If the current region does not fit the new mode, the old value is put back and
    // nothing has been sent to the camera.
    flag = on;
    if (RegionAccepted(this->iWidth, this->iHeight, this->iBin, this->iImageType))
        return true;
    flag = old;
    DbgPrint(-1, "SetResolution", "region %d x %d, bin %d refused with the new mode: mode unchanged\n",
             this->iWidth, this->iHeight, this->iBin);
    return false;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    return RegionAccepted(width, height, bin, type);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!ResolutionAccepted(width, height, bin, type))
        return false;

    // StoreRegion gets this flag and ProgramRegion its opposite, so exactly one of the two
    // receives true, either before or after the start position is written.
    const bool outputFirst = pFamily->window.bOutputBeforeStart;
    int x, y;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->StoreRegion(width, height, bin, type, outputFirst);
        if (pFamily->window.bAlwaysCentre || this->iStartX + width > this->iMaxWidth ||
            this->iStartY + height > this->iMaxHeight) {
            // Centres the unbinned area: on a sensor 3840 wide, width 960 at bin 2 covers 1920
            // columns and starts at (3840 - 1920) / 2 = 960. SetStartPos aligns the result
            // afterwards.
            this->iStartX = (this->iMaxWidth - bin * width) / 2;
            this->iStartY = (this->iMaxHeight - bin * height) / 2;
        }
        // Copied under the lock, since SetStartPos is called after its release.
        x = this->iStartX;
        y = this->iStartY;
    }
    // The start position comes before ProgramRegion and must follow StoreRegion, because its limit
    // and alignment use the new size and bin.
    SetStartPos(x, y);
    this->ProgramRegion(type, !outputFirst);
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::Cam_SetResolution()
{
    const FrameBufferWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Columns and rows as the sensor delivers them, before the remaining software binning. These
    // counts go to the FPGA further down.
    const int columns = SoftBin() * this->iWidth;
    const int rows = SoftBin() * this->iHeight;
    if (win.bBinDataLen)
        this->SetFPGABinDataLen(static_cast<unsigned int>(GetRealImageSize() / 4));

    int width, height;
    // For width 960 at bin 4, SoftBin is 2, so columns is 1920 and the sensor window 3840, which
    // is bin x width again. The skipped lines are added before the row multiplier is applied.
    if (HardBinReadout()) {
        // The sensor window counts unbinned columns and lines.
        width = 2 * columns;
        height = win.iHardBinRowsMul * (rows + iFPGASkipLine);
    } else {
        // Alignment comes first and the register multiplier second. The FPGA still gets the
        // unrounded column count, so an aligned window may be wider than the line it is told to
        // expect.
        width = RoundUp(columns, win.iWidthAlign) * win.iWidthMul;
        height = NormalWindowHeight(win, rows, iFPGASkipLine);
    }
    SensorHold(true);
    WriteWindow16(win.usWidthReg, static_cast<unsigned int>(width));
    WriteWindow16(win.usHeightReg, static_cast<unsigned int>(height));
    SensorHold(false);
    // The count leaves out the lines to skip; SetStartPos gives those to the FPGA through
    // SetFPGAVBLK.
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
    if (win.bLogRegion)
        DbgPrint(-1, "Cam_SetResolution", "Cam_SetResolution: %d, %d\n", columns, rows);
    return true;
}

template <class TBase>
void CFrameBufferCamera<TBase>::StoreStartPos(int x, int y)
{
    const FrameBufferWindow& win = pFamily->window;
    int yStep;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (win.bLimitBeforeAlign) {
            // Pulled back into the sensor first, so that the start stays aligned.
            x = StartWithinEdge(x, static_cast<long long>(this->iBin) * this->iWidth, this->iMaxWidth);
            y = StartWithinEdge(y, static_cast<long long>(this->iBin) * this->iHeight, this->iMaxHeight);
        }
        // The row step depends on whether the sensor bins, so a start accepted at bin 1 may be
        // moved when the bin or the hardware-bin flag changes.
        yStep = HardBinReadout() ? win.iStartYAlignHardBin : win.iStartYAlign;
    }
    this->StoreStart(x, y, win.iStartXAlign, yStep);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetStartPos(int x, int y)
{
    const FrameBufferWindow& win = pFamily->window;
    // Comes first because the registers below are written from iStartX and iStartY, which hold the
    // limited and aligned start, not from the arguments.
    StoreStartPos(x, y);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->SetFPGAHBLK(0);
    // iFPGASkipLine is set by InitSensorMode, so the sensor mode must be chosen before the start
    // position is written.
    this->SetFPGAVBLK(static_cast<unsigned short>(iFPGASkipLine));
    WriteSensorList(win.startPosBeforeHold);
    SensorHold(true);
    WriteSensorList(win.startPosInHold);
    // Scales and shifts the stored start to the sensor's own coordinates: with a multiplier of 2
    // and an addend of 16, a start of 100 is written as 216. The stored start itself stays in
    // image coordinates.
    WriteWindow16(win.usStartXReg, static_cast<unsigned int>(this->iStartX * win.iStartXMul + win.iStartXAdd));
    WriteWindow16(win.usStartYReg, static_cast<unsigned int>(this->iStartY * win.iStartYMul + win.iStartYAdd));
    SensorHold(false);
    if (win.bLogRegion)
        DbgPrint(-1, "SetStartPos", "SetStartPos: %ld, %ld\n", static_cast<long>(this->iStartX),
                 static_cast<long>(this->iStartY));
    return true;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::IsHardBinRun()
{
    return HardBinReadout();
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CFrameBufferCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    const FrameBufferFamily& f = *pFamily;
    const bool hardBin = HardBinReadout();
    const int s = SoftBin();
    // Counts what crosses the link, not the final image: 1920 x 1080 at software bin 2 in 16 bits
    // is 3840 x 2160 x 2 = 16,588,800 bytes a frame.
    const long long columns = s * this->iWidth;
    const long long rows = s * this->iHeight;
    const int bytesPerPixel = this->bOutput16Bits ? 2 : 1;
    const int rate = this->LinkRate();

    BandwidthInput in{};
    in.iPercent = value;
    // Without the buffer the percentage for the line length may be held at 90, while iPercent
    // keeps the uncapped value; the two fields can therefore differ.
    in.iLinePercent = this->bDDREnable ? value : NoDdrLinePercent(value, percent);
    in.bDdr = this->bDDREnable;
    in.iRate = rate;
    in.iMaxDataSize = this->iMaxDataSize;
    in.llFrameBytes = columns * rows * bytesPerPixel;
    in.llRows = rows;
    in.iBlankLines = this->iBlankLineOffset;
    in.bHardBin = hardBin;
    in.iSensorClkKHz = this->iCMOSClk;
    in.iPkgMin = this->iFrameLengthPkgMin;
    const BandwidthSetting bw = BandwidthLaw(f, in);
    const float fpgaPercent = bw.fFpgaPercent;
    const int line = bw.iLine;

    // Kept as 16 bits, so the law has to return a line of at most 65535. LineUs and the shutter
    // depend on the line length, so the exposure needs programming again after a change.
    this->usPkg = static_cast<unsigned short>(line);
    if (!f.bNoSensorLineLength) {
        // The sensor's register value is derived from the FPGA's line length and may differ from
        // it; the FPGA gets usPkg itself. A family without the sensor register sets the FPGA's
        // line alone.
        const int hmax = SensorLineLength(f, this->usPkg);
        DbgPrint(-1, "SetFPSPerc", "Sensor HMAX:0X%x \n", hmax);
        SensorHold(true);
        this->WriteSensor16(f.usHmaxReg, static_cast<unsigned int>(hmax));
        SensorHold(false);
    }
    this->SetFPGAHMAX(this->usPkg);
    // Decided by the buffer being fitted, even when its use is switched off. On the other editions
    // the line length alone carries the bandwidth setting.
    if (this->pEdition->bFrameBuffer)
        this->SetFPGABandWidth(fpgaPercent);
    return {fpgaPercent, hardBin || f.bHalfLines, value};
}

// ===========================================================================
// Exposure, gain, offset, white balance
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const FrameBufferShutter& sh = pFamily->shutter;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Everything below works with the exposure TakeExposure returns. For families with
    // bLongModeByThread the FPGA's wait and trigger modes are switched on in BeforeLongExposure,
    // at the start of the exposure itself.
    us = this->TakeExposure(us, bAuto, pFamily->bLongModeByThread);
    const FrameBufferFamily& f = *pFamily;
    const int units = f.bHalfLines ? 2 : 1; // register units per line
    // The time of a full line. With half lines and a LineUs of 7.5 this is 15 us; the law then
    // counts full lines, and a VMAX of 2250 is multiplied back to 4500 register units.
    const float lineUs = this->LineUs() * static_cast<float>(units);
    this->CalcMaxFPS();

    // In long-exposure mode the FPGA and the capture thread time the exposure;
    // the sensor runs frames a little longer than the frame time (cameras with
    // a frame buffer) or as long as the exposure.
    unsigned long long timing = us;
    // With a frame time of 50,000 us the sensor is set for 60,000 us, whether the exposure lasts 2
    // s or 200 s. Without a frame buffer the full exposure goes into the shutter law.
    if (this->bLongExpMode && this->pEdition->bFrameBuffer)
        timing = static_cast<unsigned long long>(this->iFrameTimeUs) + kLongExposureFrameExtraUs;
    const ShutterSetting shutter = ShutterLaw(
        sh, {timing, lineUs, this->iFrameTimeUs, HardBinMode(), static_cast<long long>(SoftBin()) * this->iHeight,
             this->iBlankLineOffset, this->bHighSpeed ? sh.fExpOffsetHighSpeedUs : sh.fExpOffsetUs});
    // The limit applies to the value written to the FPGA and the sensor; iExpLines is worked out
    // from the unlimited one.
    const long long vmax = std::min(shutter.llVmax * units, kMaxVmax);
    const long long ssh1 = shutter.llSSH1 * units;
    // The exposure runs from line SSH1 to the end of the frame: a VMAX of 2250, an SSH1 of 250 and
    // an offset of 1 give 1999.
    this->iExpLines = static_cast<int>(shutter.llVmax * units - ssh1 - sh.iExpLinesOffset);
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
             static_cast<unsigned>(ssh1), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(timing, 0x7FFFFFFF)));
    this->SetFPGAVMAX(static_cast<unsigned int>(vmax));
    DbgPrint(-1, "SetExp", "SSH1:0X%x \n", static_cast<unsigned>(ssh1));
    // Some sensors take the exposure's length in this register instead of the line at which it
    // starts.
    const long long wanted = f.bShutterExpLines ? this->iExpLines : ssh1;
    // Kept between 0 and what the register's bytes can hold. Without this a negative value would
    // turn into a huge unsigned one, and a value too large would lose its upper bits in the split.
    const unsigned long value = static_cast<unsigned long>(
        std::min<long long>(std::max<long long>(wanted, 0), static_cast<long long>(RegisterValueMax(f.iShutterBytes))));
    SensorHold(true);
    bool ok = true;
    // A sensor without a VMAX register leaves the frame length to the FPGA, which was given it
    // above.
    if (f.usVmaxReg != kUnsetReg) {
        for (const REG_ENTRY& w : SplitLowFirst(f.usVmaxReg, static_cast<unsigned long>(vmax), 3))
            ok = this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    }
    for (const REG_ENTRY& w : f.bShutterHighAtLower ? SplitHighAtLower(f.usSSH1Reg, value, f.iShutterBytes)
                                                    : SplitLowFirst(f.usSSH1Reg, value, f.iShutterBytes))
        ok = this->WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    // A gain out of range is brought to the nearest limit, not refused, and iGain keeps the
    // limited value.
    gain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    this->iGain = gain;
    return ProgramGain(gain);
}

template <class TBase>
bool CFrameBufferCamera<TBase>::ProgramGain(int gain)
{
    const FrameBufferGainLaw& law = pFamily->gain;
    const GainSetting g = GainLaw(law, gain);
    SensorHold(true);
    // The conversion gain and the code together make up one gain value, so both are written inside
    // the same hold; applied apart, a frame could show a brightness that belongs to neither
    // setting.
    if (!law.bNoConversionGain)
        this->WriteSONYREG(law.usConvReg, g.bHighConversion ? 1 : 0);
    // The code has to fit one byte: the low eight bits are sent and the register above it is
    // written 0.
    this->WriteSONYREG(law.usCodeReg, static_cast<unsigned char>(g.iCode & 0xFF));
    const bool ok = this->WriteSONYREG(static_cast<unsigned short>(law.usCodeReg + 1), 0);
    SensorHold(false);
    return ok;
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int value = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
    // A sensor without a black-level register gets the hold alone, and the
    // offset is not taken (the Offset control keeps its value).
    SensorHold(true);
    // The missing register is tested first, so no write is attempted for such a sensor and ok is
    // false.
    const bool ok = !pFamily->bNoOffsetRegister && WriteSensor16(pFamily->usOffsetReg, static_cast<unsigned int>(value));
    SensorHold(false);
    // Changes only after a successful write, so the member stays at the last offset the sensor
    // accepted.
    if (ok)
        this->iBrightness = value;
    return ok;
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::SetHardwareBin(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (pFamily->bHardBinFromSettingOnly)
            return true; // the mode follows the saved setting alone
        // The two kinds without hardware bin leave the flag alone and differ in the answer: one
        // reports success, the other refuses.
        switch (pFamily->eHardBin) {
        case FB_HARDBIN_NONE_ACCEPTED:
            return true;
        case FB_HARDBIN_NONE_REFUSED:
            return false;
        case FB_HARDBIN_MODE_ONLY:
            // The sensor mode follows at the next read-out change; the
            // shutter margin at the next exposure.
            this->bHardwareBin = on;
            return true;
        case FB_HARDBIN_SENSOR:
            break;
        }
        bin = this->iBin;
        // At bin 1 or 3 the sensor does not bin either way, so the flag is stored without a region
        // test or a restart and counts from the next change to bin 2 or 4.
        if (bin != 2 && bin != 4) {
            this->bHardwareBin = on;
            return true;
        }
        // At bin 2 or 4 the flag changes which regions are allowed, so the present one is tested
        // under the new mode first.
        if (!SetFlagForRegion(this->bHardwareBin, on))
            return false;
        type = this->iImageType;
    }
    // Runs after the lock's block, with the bin and type copied inside it. InitSensorMode finds
    // the new mode through bHardwareBin, which SetFlagForRegion has already set.
    return this->RestartAround([&] { InitSensorMode(on, bin, this->bHighSpeed, type); });
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetHighSpeedMode(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!SetFlagForRegion(this->bHighSpeed, on))
            return false;
        bin = this->iBin;
        type = this->iImageType;
        // The flag is already stored here, so even without a restart it affects the next
        // exposure's offset and the next mode look-up. What remains to decide is whether the
        // sensor has to be reprogrammed now.
        switch (pFamily->eHighSpeedSwitch) {
        case FB_HS_STORE_ONLY:
            return true;
        case FB_HS_REPROGRAM:
            // When the sensor bins, 16-bit output is reprogrammed as well.
            if (this->bOutput16Bits && !HardBinReadout())
                return true; // the high-speed read-out serves 8-bit output only
            break;
        case FB_HS_REPROGRAM_ALWAYS:
            break;
        }
    }
    return this->RestartAround([&] { InitSensorMode(this->bHardwareBin, bin, on, type); });
}

template <class TBase>
bool CFrameBufferCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // Stored for all editions because ProgramBandwidth and CapBandwidth read it whether or not
        // a buffer is fitted.
        this->bDDREnable = on;
    }
    if (!this->pEdition->bFrameBuffer)
        return true; // no frame buffer fitted: the flag is only stored
    return this->RestartAround([&] { this->EnableFPGADDR(on); });
}

// ===========================================================================
// Streaming
// ===========================================================================

template <class TBase>
bool CFrameBufferCamera<TBase>::StartSensorStreaming()
{
    // The clamp is set while the sensor is still in standby. Then the sensor is started, given its
    // pause, and the FPGA comes last, so that it begins with a sensor already running.
    PrepareSensorStreaming();
    WriteSensor(kRegXmsta, 0);
    WriteSensor(kRegStandby, 0);
    PauseMs(kFrameBufferStreamStartPauseMs);
    // The result is the FPGA's alone; the sensor writes before it are not checked.
    return this->FPGAStart();
}

template <class TBase>
bool CFrameBufferCamera<TBase>::StopSensorStreaming()
{
    // The reverse of the start: the FPGA stops first and so is no longer taking frames when the
    // sensor goes into standby.
    this->FPGAStop();
    bool ok = WriteSensor(kRegStandby, 1);
    if (pFamily->stopAfter.iCount > 0)
        ok = WriteSensorList(pFamily->stopAfter);
    return ok;
}

// ===========================================================================
// Capture and trigger threads
// ===========================================================================
//
// The threads are the capture engine's (common/CaptureEngine.h), driven by
// the skeleton's capture profile and long-exposure timeline below.


template <class TBase>
bool CFrameBufferCamera<TBase>::BeforeLongExposure(std::atomic<bool>*)
{
    // Counterpart of the flag SetExp passes to TakeExposure. Other families do nothing here, and
    // true is returned in either case.
    if (pFamily->bLongModeByThread) {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->EnableFPGAWaitMode(true);
        this->EnableFPGATriggerMode(true);
    }
    return true;
}

// ===========================================================================
// Image read-out
// ===========================================================================

template class CFrameBufferCamera<CCameraBase>;
// The member definitions are in this source file, so a further base class needs its own line here;
// without it, code using that base would not link.
template class CFrameBufferCamera<CCameraCool>;
