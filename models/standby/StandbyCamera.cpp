// CStandbyCamera: sensor and FPGA programming, the read-out modes, region,
// exposure, gain, offset and bandwidth, mode switches, standby and wake-up,
// and the capture engine's profile and timeline. The template is
// instantiated here for both bases.
#include "standby/StandbyCamera.h"

#include <algorithm>
#include <mutex>

#include "CameraCool.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "standby/StandbyLaws.h"

namespace {

// The capture thread of the standby cameras: the frame-buffer cameras' waits
// and recovery, plus the FPGA's synchronisation with the sensor before each
// long exposure (status bit 4, five restarts, 15 ms after the pass starts in
// place of a pause before the trigger signal); the family says how the
// synchronisation starts, what a short frame reads and logs, whether the
// trigger thread receives frames and what it logs, and whether each frame of
// a long exposure is logged.
constexpr CaptureProfile StandbyCaptureProfile(const StandbyFamily& f)
{
    // The copy comes first because the lines below replace single fields: whatever this function
    // leaves unassigned keeps the frame-buffer value, so a change to kFrameBufferCaptureProfile
    // reaches the standby cameras too.
    CaptureProfile p = kFrameBufferCaptureProfile;
    p.bTriggerReadout = f.board.bTriggerReadout;
    p.bLongFrameMessage = !f.bQuietLongExposure;
    // Only the off state is written. A board with the synchronisation output keeps the number
    // inherited from the frame-buffer profile.
    if (!f.board.bTriggerSyncOut)
        p.iTriggerSyncOut = -1;
    p.ucStatusInStep = 0x10;
    p.iSyncRestarts = 5;
    p.uSyncPauseMs = 15;
    p.bShortFrameDiagnostics = f.bShortFrameDiagnostics;
    p.bShortFrameLengths = f.bShortFrameLengths;
    p.bReloadsGpif = f.bReloadsGpif;
    p.bTriggerRetryMessages = f.board.bTriggerRetryMessages;
    // Zero or a negative count in the family record keeps the inherited limit.
    if (f.iEmptyReadsReset > 0)
        p.iEmptyReadsReset = f.iEmptyReadsReset;
    p.uStreamStartPauseMs = f.uBeforeStreamMs;
    p.bStatusEveryFrame = f.bStatusEveryFrame;
    // Exactly one of bStatusEveryFrame and bSyncProbe is set, since both come from the same family
    // flag.
    p.bSyncProbe = !f.bStatusEveryFrame;
    p.bSyncReadsFirst = f.bSyncReadsFirst;
    p.bLogProductId = f.bLogProductId;
    return p;
}

constexpr unsigned long long kPolledAboveUs = 1000999;

// The passes of a family's sensor bit steps during the polls (-1: none),
// each once, in rising order; their count.
int BitStepPasses(const StandbyFamily& f, int* passes)
{
    // The caller's array must hold kStandbyMaxBitPasses entries. Steps at passes 5, 2, 5 and -1
    // give {2, 5} and a count of 2: the second 5 shares the first one's tick and -1 takes none.
    int n = 0;
    for (int i = 0; i < f.iBitSteps; i++) {
        const int pass = f.aBitSteps[i].iPass;
        // A negative pass counts as already seen, which keeps the closing steps out of the ticks.
        bool seen = pass < 0;
        for (int k = 0; k < n; k++)
            seen = seen || passes[k] == pass;
        if (!seen && n < kStandbyMaxBitPasses)
            passes[n++] = pass;
    }
    // The rising order concerns the bit passes alone; the constructor sorts again once they stand
    // beside the three fixed ticks.
    std::sort(passes, passes + n);
    return n;
}

// Tells whether a bit step waits for the end of the exposure. StandbyTimeline uses the answer for
// the number of closing actions and the constructor for filling them, so both must ask this
// function or the count and the array part ways.
bool HasClosingBitSteps(const StandbyFamily& f)
{
    for (int i = 0; i < f.iBitSteps; i++)
        if (f.aBitSteps[i].iPass < 0)
            return true;
    return false;
}

// The long exposure: 100 ms poll passes for exposures above 1000999 us (one
// pause below), the FPGA status read every second; the family's line once
// the trigger signal rose; the actions at the family's passes (the sensor bit
// steps as hooks keyed by their pass); at the end the bit steps that set the
// sensor back after a polled wait (a hook), low power off, the streaming
// value back between two 100 ms pauses, then the line-sync stop off; the
// family's line once the signal fell.
LongExposureTimeline StandbyTimeline(const StandbyFamily& f, const LongExposureAction* ticks,
                                     const LongExposureAction* closing, const LongExposureAction* up,
                                     const LongExposureAction* down)
{
    // A family with its own timeline replaces the whole result; the arrays the constructor fills
    // are then not referred to by it.
    if (f.pLongExposure != nullptr)
        return *f.pLongExposure;
    // Scratch space: just the count is wanted here, the constructor works out the passes again.
    int passes[kStandbyMaxBitPasses];
    // The pointers lead into the camera's own members, which are not yet initialised while the
    // base class is being constructed, so nothing may be read through them here. The counts must
    // match what the constructor fills in later: two distinct bit passes give 3 + 2 = 5 ticks, and
    // a closing bit step makes 6 closing actions out of 5. A log action counts only when the
    // family has a text for it.
    return {.uRaisePauseMs = 0,
            .ullPolledAboveUs = kPolledAboveUs,
            .uTickMs = 100,
            .iLeadMs = f.iLongExpLeadMs,
            .iPresencePasses = 10,
            .pTicks = ticks,
            .iTickCount = 3 + BitStepPasses(f, passes),
            .pClosing = closing,
            .iClosingCount = 5 + (HasClosingBitSteps(f) ? 1 : 0),
            .pOpening = up,
            .iOpeningCount = f.pszSignalUpLog != nullptr ? 1 : 0,
            .iPauseLeadMs = f.iPauseLeadMs,
            .pAfterFall = down,
            .iAfterFallCount = f.pszSignalDownLog != nullptr ? 1 : 0};
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

template <class TBase>
CStandbyCamera<TBase>::CStandbyCamera(const StandbyFamily& f, const CameraRecord& e)
    : CSkeletonCamera<TBase>(e,
                             {f.iSensorClkKHz, f.iUsb3Rate, f.iUsb2Rate, f.iLoadBlankLines, f.iLoadSkipLines,
                              StandbyModePkg(f.aModes[SB_MODE_FULL], f.board.bAlwaysFast)},
                             StandbyCaptureProfile(f), StandbyTimeline(f, aTicks, aClosing, &aSignalUp, &aSignalDown)),
      iFPGASkipColumn(f.iLoadSkipColumns), pFamily(&f),
      aTicks{{f.iStreamOffPass, LongExposureAction::SensorWrite, f.power.ucStreamOff, f.power.usStreamReg},
             {f.iLowPowerPass, LongExposureAction::LowPower, 1},
             {f.iXhsStopPass, LongExposureAction::XhsStop, 1}},
      aClosing{{-1, LongExposureAction::LowPower, 0},
               {-1, LongExposureAction::PauseMs, 100},
               {-1, LongExposureAction::SensorWrite, f.power.ucStreamOn, f.power.usStreamReg},
               {-1, LongExposureAction::PauseMs, 100},
               {-1, LongExposureAction::XhsStop, 0}},
      aSignalUp{-1, LongExposureAction::Log, 0, 0, LongExposureAction::Always, f.pszSignalUpLog},
      aSignalDown{-1, LongExposureAction::Log, 0, 0, LongExposureAction::Always, f.pszSignalDownLog}
{
    // The sensor bit steps: a hook at each of their passes, the ticks in
    // pass order; the steps after the polls before the closing actions.
    int passes[kStandbyMaxBitPasses];
    // The same function sized iTickCount in StandbyTimeline, so n hooks fill exactly the ticks
    // announced there.
    const int n = BitStepPasses(f, passes);
    // The three fixed ticks hold slots 0 to 2, the hooks follow. Each hook carries its pass as its
    // value too, the number LongExposureStep compares with iPass to find the steps to run.
    for (int i = 0; i < n; i++)
        aTicks[3 + i] = {passes[i], LongExposureAction::Hook, passes[i]};
    // Stable, so that actions on the same pass keep their order: stream off, low power, line-sync
    // stop, then the bit steps. With fixed ticks at 3, 5 and 5 and a hook at 4 the order becomes
    // 3, 4, 5, 5, low power still ahead of the line-sync stop.
    std::stable_sort(aTicks, aTicks + 3 + n,
                     [](const LongExposureAction& a, const LongExposureAction& b) { return a.iTick < b.iTick; });
    // Without a streaming register the closing leaves the sensor alone.
    if (f.power.usStreamReg == 0)
        aClosing[2] = {-1, LongExposureAction::PauseMs, 0};
    // The steps that set the sensor back follow a polled wait only (a single
    // pause changed nothing), whether the wait ran to its end or was cut short.
    if (HasClosingBitSteps(f)) {
        // Moves the five actions to slots 1 to 5, working from the back because source and target
        // overlap. The replacement of slot 2 above has to come first, as the streaming write sits
        // in slot 3 afterwards.
        std::move_backward(aClosing, aClosing + 5, aClosing + 6);
        // The hook carries -1 and LongExposureStep compares for equality, so a closing step needs
        // iPass -1 exactly; another negative number would reserve the hook without being run by
        // it.
        aClosing[0] = {-1, LongExposureAction::Hook, -1, 0, LongExposureAction::AfterPolls};
    }
    // The board is not read until InitCamera, so only a family whose boards are always fast starts
    // with the fast line lengths. InitCamera calls this again when it finds the fast board.
    UseBoardLineLengths(f.board.bAlwaysFast);
    this->bTellCaptureMode = f.bTellCaptureMode;
    this->bFanAdjustAlways = f.board.bFanControlsAlways;
    this->bHighSpeedByBoard = f.bHighSpeedFastOnly && e.bCooled;
    // Not every camera has the table, so the pointer is tested before the family's corrections go
    // in.
    if (this->pHardBinOffsetTable) {
        for (int i = 0; i < f.iBinOffsets; i++) {
            const StandbyBinOffset& o = f.aBinOffsets[i];
            // Eight slots for each bin, two bytes for each slot, column before row: bin 2, slot 3
            // lands at (2 * 8 + 3) * 2 = 38, with its row value at 39.
            const int at = (o.iBin * 8 + o.iSlot) * 2;
            // Both bytes must fit. An entry that points outside the table is skipped and the
            // others still go in.
            if (at >= 0 && at + 1 < HARD_BIN_OFFSET_TABLE_SIZE) {
                this->pHardBinOffsetTable[at] = o.cColumn;
                this->pHardBinOffsetTable[at + 1] = o.cRow;
            }
        }
    }
}

// ===========================================================================
// Helpers
// ===========================================================================

template <class TBase>
void CStandbyCamera<TBase>::UseBoardLineLengths(bool fast)
{
    bFastBoard = fast;
    // The lengths of the whole mode table depend on the board, so they are worked out together.
    // The two assignments after the loop put the current line length back to the full mode, which
    // is why this belongs before a mode is chosen: InitSensorMode then sets iFrameLengthPkgMin for
    // the mode it programs.
    for (int m = 0; m < SB_MODE_COUNT; m++)
        aiModePkg[m] = StandbyModePkg(pFamily->aModes[m], fast);
    iFrameLengthPkgMin = aiModePkg[SB_MODE_FULL];
    this->usPkg = static_cast<unsigned short>(aiModePkg[SB_MODE_FULL]);
}

// Whether the sensor sends whole lines and the FPGA cuts the columns. Cam_SetResolution picks the
// row mode and extra rows by it and SetStartPos the column skip and crop register, so both have to
// use this one answer for the same region.
template <class TBase>
bool CStandbyCamera<TBase>::FpgaCropsColumns() const
{
    return StandbyFpgaCrops(pFamily->window, this->bHardwareBin, this->iBin, pFamily->bSensorBin3);
}

// The factor from image size to the rows and columns read out. With a factor of 2, an image 500
// rows high needs 1000 rows from the sensor. It depends on the stored bin and hardware-bin flag,
// so it changes as soon as either does.
template <class TBase>
int CStandbyCamera<TBase>::ReadoutBin() const
{
    return StandbyEffectiveBin(this->bHardwareBin, this->iBin, pFamily->bSensorBin3);
}

// The hardware-bin flag alone does not mean the sensor bins: at bin 1, or at bin 3 without the
// family's 3x3 mode, the answer is false. The ADC width, the offset scale and the start-row offset
// follow this answer, not the flag.
template <class TBase>
bool CStandbyCamera<TBase>::SensorBins() const
{
    return this->bHardwareBin && (this->iBin == 2 || this->iBin == 4 || Bin3Mode());
}

// For a family with high speed on the fast board only, the answer can change from false to true
// during InitCamera, when the board number is read.
template <class TBase>
bool CStandbyCamera<TBase>::HighSpeedExists() const
{
    return !pFamily->bHighSpeedFastOnly || bFastBoard;
}

// Narrower than SensorBins(): the 3x3 mode has its own row offset and, in some families, extra
// window rows that bins 2 and 4 do not get.
template <class TBase>
bool CStandbyCamera<TBase>::Bin3Mode() const
{
    return this->bHardwareBin && this->iBin == 3 && pFamily->bSensorBin3;
}

// ===========================================================================
// Initialisation and read-out modes
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::InitCamera()
{
    const StandbyFamily& f = *pFamily;
    if (!this->BeginInit())
        return false;

    {
        // One lock spans the whole start-up sequence, so no other holder of mtxUsb can put a
        // transfer between the sensor tables, the FPGA reset and the memory test. It ends before
        // the cooler starts.
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
        // A family without a fast board skips the register read and keeps the line lengths from
        // the constructor.
        if (f.board.iFastBoard != kNoFastBoard) {
            unsigned char board = 0;
            this->ReadFPGAREG(FPGA_REG_BOARD, &board);
            if (board == f.board.iFastBoard) {
                // Has to happen before the start-up table is written and the cooler started, since
                // both choose by bFastBoard.
                UseBoardLineLengths(true);
                if (f.iCoolerLowestCodeFast >= 0)
                    this->iCoolerCtrlType = 1; // the FPGA drives the cooler on this board
            }
        }

        PauseMs(f.uBeforeStartupMs);
        // A fast board whose family has no table of its own uses the common one. The second list
        // goes out after either, so its values win where a register appears in both.
        this->WriteSensorList(bFastBoard && f.startupFast.iCount > 0 ? f.startupFast : f.startup);
        this->WriteSensorList(f.afterStartup);

        this->FPGAReset();
        if (f.bTellUsbHost)
            this->TellFpgaUsbHostType(this->bUSB3Host);
        PauseMs(FPGA_RESET_PAUSE_MS);
        this->SendCMD(REQ_SENSOR_CLK_START);
        // A failed memory test ends the initialisation here: the cooler is not started and
        // FinishInit does not run.
        if (!this->FPGADDRTest())
            return false;

        // Leaves the FPGA in a defined idle state: stopped, wide ADC samples, 8-bit output, no
        // binning, gain of one. InitSensorMode sets the widths again for the mode it programs.
        this->SetFPGAAsMaster(true);
        this->FPGAStop();
        this->EnableFPGADDR(this->bDDREnable);
        this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, false);
        this->SetFPGABinMode(FPGA_BIN_MODE_0);
        this->SetFPGAGain(FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY);
    }

    // The same two conditions set iCoolerCtrlType above, so the control type and the lowest code
    // stay a pair.
    this->StartCooler(bFastBoard && f.iCoolerLowestCodeFast >= 0 ? f.iCoolerLowestCodeFast : f.iCoolerLowestCode);
    this->FinishInit();

    // The FPGA stamps the GPS time on the first and the last sensor row.
    if (f.board.bGps && this->GPSCheck()) {
        // Rows count from zero, so the last one is iMaxHeight - 1.
        this->GPSSetLine(0, 0);
        this->GPSSetLine(1, this->iMaxHeight - 1);
    }
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type)
{
    // StartSensorStreaming and CamSetMode below take the same mutex again on this thread, so
    // CMutex must allow nested locking. Only the bin is stored here; helpers such as SensorBins()
    // read bHardwareBin from the member, so a caller has to store that first, as SetHardwareBin
    // does.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->iBin = bin;
    const bool out16 = IsOutput16(type);
    DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin, out16 ? 1 : 0);

    const StandbyFamily& f = *pFamily;
    if (f.bStartupOnModeChange)
        this->WriteSensorList(f.startup);
    // The tables run from general to special: start-up, common, fast board, then the mode's own.
    // Where two of them set the same register the later one wins, so the order is part of the
    // result.
    this->WriteSensorList(f.modeCommon);
    if (bFastBoard)
        this->WriteSensorList(f.modeCommonFast);
    if (f.modeRun.usReg != 0) {
        // The sensor runs briefly with the register set; it stays set until
        // the next start-up table.
        StartSensorStreaming();
        this->WriteSONYREG(f.modeRun.usReg, f.modeRun.ucValue);
        PauseMs(f.modeRun.uPauseMs);
        StopSensorStreaming();
    }
    if (hardwareBin && bin != 1 && f.iHardBinSkipColumns >= 0)
        iFPGASkipColumn = f.iHardBinSkipColumns;
    // High speed falls back to the normal mode instead of failing: asked for with 16-bit output in
    // a family that has it for 8 bits only, fast is false. OutputAdc repeats this test and must
    // change with it.
    const bool fast = highSpeed && HighSpeedExists() && !(f.bHighSpeed8BitOnly && out16);
    const int index = StandbyModeOf(hardwareBin, bin, fast, f.bSensorBin3, f.bBin3AsFullReadout);
    if (index < 0) {
        DbgPrint(-1, "InitSensorMode", "Parameters Error, Camera will die!\n");
        return true;
    }
    const StandbyMode& mode = f.aModes[index];
    // These values are only stored here. SetStartPos takes the skip values to the FPGA,
    // ProgramBandwidth uses the line length and blank lines, and SetExp the blank lines, so a new
    // mode is complete only after the start position, bandwidth and exposure have been set again.
    iFrameLengthPkgMin = aiModePkg[index];
    iFPGASkipLine = mode.iSkipLines;
    iBlankLineOffset = mode.iBlankLines;
    iFPGASkipColumn = mode.iSkipColumns;
    this->WriteSensorList(mode.table);
    this->WriteSensorList(mode.afterTable);
    // The mode and AD fields are merged into a register that is read back first, so they follow
    // the tables, which could otherwise overwrite them. A negative value in the mode record leaves
    // the field as the tables set it.
    if (mode.iModeField >= 0)
        CamSetMode(static_cast<unsigned char>(mode.iModeField));
    if (mode.iAdField >= 0)
        CamSetADBit(static_cast<unsigned char>(mode.iAdField));
    this->SetFPGAADCWidthOutputWidth(mode.bAdcFull ? ADC_BIT_HIGH : ADC_BIT_LOW, out16);
    return true;
}

// ===========================================================================
// Region
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::RowsAccepted(bool hardwareBin, int bin, int height) const
{
    const StandbyFamily& f = *pFamily;
    // The setting comes in as a parameter and not from SensorBins(), because SetHardwareBin asks
    // about a state it has not stored yet.
    const bool binned = hardwareBin && (bin == 2 || bin == 4 || (bin == 3 && f.bSensorBin3));
    // The limit applies to rows read from the sensor, not to image rows: a height of 100 at an
    // effective bin of 2 counts as 200. The wide type keeps a huge requested height from
    // overflowing the product.
    const long long rows = static_cast<long long>(StandbyEffectiveBin(hardwareBin, bin, f.bSensorBin3)) * height;
    const int least = binned ? f.window.iMinRowsBinned : f.window.iMinRows;
    if (rows >= least)
        return true;
    DbgPrint(-1, "SetResolution", "%lld rows read out, the sensor reads at least %d\n", rows, least);
    return false;
}

template <class TBase>
void CStandbyCamera<TBase>::LogResolutionType(IMAGE_TYPE type) const
{
    if (pFamily->bLogResolutionType)
        DbgPrint(-1, "SetResolution", "kzr SetResolution IType, %d", static_cast<int>(type));
}

// Decides without changing anything. The row minimum comes first, so a region that is too low gets
// that message and no type line.
template <class TBase>
bool CStandbyCamera<TBase>::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    const bool hardwareBin = this->bHardwareBin;
    if (!RowsAccepted(hardwareBin, bin, height))
        return false;
    if (this->RegionFits(width, height, bin, type, hardwareBin && bin >= 2 && bin <= 4))
        return true; // SetResolution logs the type of a region it takes
    // A region that lies within the sensor but fails another rule of RegionFits still has its type
    // logged; one that reaches beyond the sensor does not.
    if (this->RegionWithinSensor(width, height, bin, type))
        LogResolutionType(type);
    return false;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    // Refusal comes before the first change, so the region in use stays valid after a false.
    if (!ResolutionAccepted(width, height, bin, type))
        return false;
    LogResolutionType(type);
    this->ApplyCentredRegion(width, height, bin, type);
    return true;
}

// Writes the current iWidth and iHeight to the sensor window and the FPGA. Families differ in
// register order: either row mode and columns go before the rows, or the enable register and row
// mode go before and the columns after. A register address of zero means the family has none.
template <class TBase>
bool CStandbyCamera<TBase>::Cam_SetResolution()
{
    const StandbyWindow& win = pFamily->window;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (!pFamily->bQuietWindow)
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    const int rows = ReadoutBin() * this->iHeight;
    const int columns = ReadoutBin() * this->iWidth;
    // After a single exposure the sensor takes its window in standby.
    const bool standby = win.bStandbyForSnapWindow && this->bSnap;
    // The window registers up to the matching call below are written in standby; the FPGA sizes
    // need no standby and follow after it.
    if (standby)
        CamSetStandby(true);
    const bool binned = FpgaCropsColumns();
    const auto sizeColumns = [&] {
        if (win.usRowModeReg != 0)
            this->WriteSONYREG(win.usRowModeReg, binned ? win.ucRowModeBin3 : win.ucRowModeElse);
        if (win.usColumnsReg != 0)
            this->WriteSensor16(win.usColumnsReg, static_cast<unsigned int>(columns + win.iColumnsExtra));
    };
    // With the columns first, the enable register is not written here; SetStartPos writes it for
    // both orders.
    if (win.bColumnsFirst)
        sizeColumns();
    else
        this->WriteSONYREG(win.usEnableReg, 1);
    // The length counts units of four bytes. 1936 x 1096 at 8 bits gives 2121856 / 4 = 530464, at
    // 16 bits 1060928. The multiplication is done in 64 bits and before the division, so neither
    // overflow nor early rounding spoils it.
    this->SetFPGABinDataLen(static_cast<unsigned int>(static_cast<long long>(rows) * columns *
                                                      (this->bOutput16Bits ? 2 : 1) / 4));
    const bool extraRows = binned && (!win.bRowsExtraBin3Only || Bin3Mode());
    // The extra rows widen the sensor window only. The FPGA height further down is set from rows
    // without them.
    const int windowRows = rows + (extraRows ? win.iRowsExtraBin3 : 0);
    if (!win.bColumnsFirst && win.usRowModeReg != 0)
        this->WriteSONYREG(win.usRowModeReg, binned ? win.ucRowModeBin3 : win.ucRowModeElse);
    // The register takes a scaled count: 1000 rows with a divisor of 2 and an addend of 3 give
    // 503.
    this->WriteSensor16(win.usRowsReg, static_cast<unsigned int>(windowRows / win.iRowsDivisor + win.iRowsAdd));
    if (!win.bColumnsFirst && win.usColumnsReg != 0)
        this->WriteSensor16(win.usColumnsReg, static_cast<unsigned int>(columns + win.iColumnsExtra));
    if (standby)
        CamSetStandby(false);
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetStartPos(int x, int y)
{
    const StandbyWindow& win = pFamily->window;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // The law takes the bin and the image size as well as the request, so the region must be
        // set before the start. The stored start is the law's result and can differ from x and y;
        // code that needs the real position reads iStartX and iStartY.
        const StartPos p = StandbyStartLaw(win, x, y, this->bHardwareBin, this->iBin, this->iWidth, this->iHeight,
                                           this->iMaxWidth, this->iMaxHeight);
        this->iStartX = p.iX;
        this->iStartY = p.iY;
    }
    // Runs between the two locked sections: the new start is already stored, and this method does
    // not hold the mutex during the call.
    this->MapsFollowStart();

    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (pFamily->bStartLogComma)
        DbgPrint(-1, "SetStartPos", "SetStartPos X:%d, Y:%d\n", this->iStartX, this->iStartY);
    else
        DbgPrint(-1, "SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
    const bool rowOffsetBinned = win.bRowOffsetAllBinned ? SensorBins() : Bin3Mode();
    this->SetFPGAVBLK(static_cast<unsigned short>(iFPGASkipLine));
    const bool crops = FpgaCropsColumns();
    if (crops) {
        // The sensor reads whole lines (in the 3x3 mode, or in every binned
        // mode where the family says so): the FPGA crops the columns.
        const int by = win.bHblkBySensorBin ? this->iBin / ReadoutBin() : this->iBin;
        // With iBin 4, ReadoutBin() 2 and a start column of 640, the divisor is 4 / 2 = 2 when
        // bHblkBySensorBin is set and 4 otherwise, so 320 or 160 columns are skipped, plus the
        // mode's own.
        this->SetFPGAHBLK(static_cast<unsigned short>(this->iStartX / by + iFPGASkipColumn));
    } else if (win.bFpgaCropsAlways) {
        // The lines arrive unbinned in columns here, so the start goes in undivided.
        this->SetFPGAHBLK(static_cast<unsigned short>(this->iStartX + iFPGASkipColumn));
    } else {
        // The FPGA drops just the mode's fixed columns; the start column is not part of its skip.
        this->SetFPGAHBLK(static_cast<unsigned short>(iFPGASkipColumn));
    }
    // The crop register is the reverse of the FPGA's part: 0 where the FPGA cuts the columns, 1
    // where it does not.
    if (win.usColCropReg != 0)
        this->WriteSONYREG(win.usColCropReg, crops ? 0 : 1);
    this->WriteSONYREG(win.usEnableReg, 1);
    if (win.usEnableReg2 != 0)
        this->WriteSONYREG(win.usEnableReg2, 1);
    // The register counts in steps of 16 columns: 640 becomes 40, and so does 650, since the low
    // four bits are dropped.
    if (win.usStartColReg != 0)
        this->WriteSensor16(win.usStartColReg, static_cast<unsigned int>(this->iStartX >> 4));
    // The offset differs between normal and binned read-out, and rowOffsetBinned says which one
    // applies: in the 3x3 mode alone, or in each mode the sensor bins.
    this->WriteSensor16(win.usStartRowReg,
                  static_cast<unsigned int>(this->iStartY + (rowOffsetBinned ? win.iRowOffsetBin3 : win.iRowOffset)));
    return true;
}

// Sensor binning and high speed both use the narrow ADC width. The high-speed test is the one in
// InitSensorMode, so a request that fell back to the normal mode reports the wide one.
template <class TBase>
ADC_BIT CStandbyCamera<TBase>::OutputAdc(bool out16)
{
    const bool fast = this->bHighSpeed && HighSpeedExists() && !(pFamily->bHighSpeed8BitOnly && out16);
    return SensorBins() || fast ? ADC_BIT_LOW : ADC_BIT_HIGH;
}

template <class TBase>
bool CStandbyCamera<TBase>::IsHardBinRun()
{
    return SensorBins();
}

// ===========================================================================
// Timing and bandwidth
// ===========================================================================

template <class TBase>
int CStandbyCamera<TBase>::CapBandwidth(int percent)
{
    // The family's floor for this host, output and high-speed flag.
    return std::max(percent, StandbyBandwidthFloor(*pFamily, this->bUSB3Host, this->bOutput16Bits, this->bHighSpeed));
}

// Turns the bandwidth value, the link rate and the rows and columns read out into a line length
// and an FPGA percentage. The mode's shortest line and its blank lines go in too, so
// InitSensorMode must have run for the current mode.
template <class TBase>
typename CSkeletonCamera<TBase>::BandwidthApplied CStandbyCamera<TBase>::ProgramBandwidth(int value, int percent)
{
    const StandbyFamily& f = *pFamily;
    const long long rows = static_cast<long long>(ReadoutBin()) * this->iHeight;
    const long long columns = static_cast<long long>(ReadoutBin()) * this->iWidth;
    const StandbyBandwidth bw =
        StandbyBandwidthLaw(f, {value, this->bDDREnable, this->LinkRate(), iMaxDataSize, this->bOutput16Bits, rows,
                                columns, iBlankLineOffset, this->iCMOSClk, iFrameLengthPkgMin});
    // The line length is held in 16 bits. CalcFrameTime, GetRollingInterval and GetSHR0Time
    // compute with this copy, so it is stored together with the write to the FPGA.
    this->usPkg = static_cast<unsigned short>(bw.iPkg);
    this->SetFPGAHMAX(this->usPkg);
    this->SetFPGABandWidth(bw.fFpgaPercent);
    return {bw.fFpgaPercent, false, percent};
}

// ===========================================================================
// Exposure, gain, offset, white balance
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetExp(unsigned long long us, bool bAuto)
{
    const StandbyShutter& sh = pFamily->shutter;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    LongModeWait wait;
    wait.bLogLastOnExit = pFamily->bExitLoggedLast;
    // The returned time replaces the request, and the shutter law and the log line below work with
    // it.
    us = this->TakeExposure(us, bAuto, false, pFamily->bPlainLongModeLog ? "" : "-----", 1000000, wait);
    const int rowsPerLine = pFamily->iRowsPerLine;
    // Where a line carries several rows, the unit becomes one row: a 20 us line with two rows
    // counts as 10 us.
    const float lineUs = this->LineUs() / static_cast<float>(rowsPerLine);
    this->CalcMaxFPS();
    // The last field covers bins 2 and 4 only. SensorBins() would add the 3x3 mode and is no
    // substitute here.
    const StandbyShutterInput in = {us, this->bLongExpMode, lineUs, this->iFrameTimeUs,
                                    static_cast<long long>(ReadoutBin()) * this->iHeight, iBlankLineOffset,
                                    this->bHardwareBin && (this->iBin == 2 || this->iBin == 4)};
    const StandbyShutterSetting s =
        rowsPerLine > 1 ? StandbyRowsShutterLaw(sh, rowsPerLine, in) : StandbyShutterLaw(sh, in);
    this->iExpLines = s.iExpLines;
    // The exposure is limited to the largest int before the cast, so 3000000000 us is logged as
    // 2147483647 and not as a negative number. This affects the log alone.
    DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(s.llVmax),
             static_cast<unsigned>(s.llStart), static_cast<double>(lineUs), this->iFrameTimeUs,
             this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(us, 0x7FFFFFFF)));
    this->SetFPGAVMAX(static_cast<unsigned int>(s.llVmax));
    if (sh.bLogWritten)
        DbgPrint(-1, "SetExp", "SSH1:0X%x \n", static_cast<unsigned>(s.iWritten));
    // Keeps the number as written to the sensor, which is what GetSHR0Time converts back into a
    // time.
    iSHR0 = s.iWritten;
    return this->WriteSensor16(sh.usStartReg, static_cast<unsigned int>(s.iWritten));
}

template <class TBase>
bool CStandbyCamera<TBase>::SetGain(int gain, bool bAuto)
{
    const StandbyGain& g = pFamily->gain;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->bAutoGain = bAuto;
    // A request outside the range is pulled to its nearest end: with a range of 0 to 600, 700
    // becomes 600. The stored gain is the limited one, and the register values are derived from
    // it.
    this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
    const StandbyGainSetting s = StandbyGainLaw(g, this->iGain);
    if (g.bLogged) {
        DbgPrint(-1, "SetGain", "iRegDigital:%d\n", s.iDigital);
        DbgPrint(-1, "SetGain", "Value:%d\n", this->iGain);
        DbgPrint(-1, "SetGain", "iRegAnalog:%d\n", s.iCode);
    }
    if (g.usLowGainReg != 0) {
        // Low gain is switched off first and on again only if the new setting needs it, so a
        // change from low to normal gain cannot leave the bit behind.
        this->WriteSONYREG(g.usLowGainReg, 0);
        if (s.bLowGain)
            this->WriteSONYREG(g.usLowGainReg, g.ucLowGainOn);
    }
    // Writes the register values of the gain band the law chose. It is a lambda because the family
    // decides whether the band goes out before or after the gain code; exactly one of the two
    // calls runs.
    const auto writeBands = [&] {
        for (int i = 0; i < g.iBandRegs; i++)
            this->WriteSONYREG(g.ausBandRegs[i], g.aaucBandValues[s.iBand][i]);
    };
    if (!g.bBandsAfterCode)
        writeBands();
    this->WriteSensor16(g.usCodeRegA, static_cast<unsigned int>(s.iCode));
    if (g.usCodeRegB != 0)
        this->WriteSensor16(g.usCodeRegB, static_cast<unsigned int>(s.iCode));
    if (g.bBandsAfterCode)
        writeBands();
    if (g.usDigitalReg != 0)
        this->WriteSONYREG(g.usDigitalReg, s.ucDigitalReg);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // Stores the offset as the user gave it, before scaling. The scale depends on whether the
    // sensor bins now, so the register value is right for the present mode only and must be
    // written again after a switch.
    this->iBrightness = offset;
    const StandbyFamily& f = *pFamily;
    const bool scaled = SensorBins() && f.bOffsetBinnedScale;
    const unsigned int value =
        static_cast<unsigned int>(StandbyOffsetValue(offset, scaled, f.iOffsetScale, f.iOffsetFloor)) & 0xFFFF;
    const bool ok = this->WriteSensor16(f.usOffsetRegA, value);
    return f.usOffsetRegB != 0 ? this->WriteSensor16(f.usOffsetRegB, value) : ok;
}

// ===========================================================================
// Mode switches
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetHardwareBin(bool on)
{
    if (pFamily->bStoredModeSwitches || pFamily->bNoHardwareBinSwitch)
        return true; // the family offers no hardware bin
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        bin = this->iBin;
        // Where the sensor does not bin, the read-out stays as it is.
        if (bin < 2 || bin > 4 || (bin == 3 && !pFamily->bSensorBin3 && pFamily->bBin3AsFullReadout)) {
            // Only the flag changes; no restart is needed.
            this->bHardwareBin = on;
            return true;
        }
        // Switching on needs an even height, a width in multiples of 8 and enough rows for the
        // binned mode. A width of 960 passes, 964 leaves 4 and is refused.
        if (on && (this->iHeight % 2 != 0 || this->iWidth % 8 != 0 || !RowsAccepted(true, bin, this->iHeight)))
            return false;
        // Matters when switching off, since sizes that pass the test above pass this one too. It
        // looks at the unbinned region: 101 rows at bin 3 make 303, an odd number, and the switch
        // is refused with the old flag kept.
        if ((this->iHeight * bin) % 2 != 0 || (this->iWidth * bin) % 8 != 0)
            return false;
        this->bHardwareBin = on;
        type = this->iImageType;
    }
    // Bin and type were copied under the lock, which is released before the restart begins.
    return this->RestartAround([&] { InitSensorMode(on, bin, this->bHighSpeed, type); });
}

template <class TBase>
bool CStandbyCamera<TBase>::SetHighSpeedMode(bool on)
{
    int bin;
    IMAGE_TYPE type;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // The wish is stored before the early returns, so a switch that cannot act now is still
        // known to the next InitSensorMode made with this flag.
        this->bHighSpeed = on;
        if (pFamily->bStoredModeSwitches)
            return true; // applied at the next mode change
        if (pFamily->bHighSpeedFastOnly && (!HighSpeedExists() || this->bOutput16Bits))
            return true; // no such read-out here, or applied at the next mode change
        if (pFamily->bHighSpeed8BitOnly && this->bOutput16Bits && !SensorBins())
            return true; // 16-bit output keeps the full mode
        bin = this->iBin;
        type = this->iImageType;
    }
    return this->RestartAround([&] { InitSensorMode(this->bHardwareBin, bin, on, type); });
}

template <class TBase>
bool CStandbyCamera<TBase>::SetEnableDDR(bool on)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // ProgramBandwidth reads this flag as well, so it is stored before the restart in which
        // the FPGA is switched.
        this->bDDREnable = on;
    }
    return this->RestartAround([&] { this->EnableFPGADDR(on); });
}

// ===========================================================================
// Standby, wake-up and streaming
// ===========================================================================

template <class TBase>
bool CStandbyCamera<TBase>::SetPowerBit(unsigned char bit, bool on)
{
    const StandbyPower& p = pFamily->power;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // These families write the whole register: the given bit alone, or 0. A bit of 0 means the
    // family has none, and the call succeeds without a write.
    if (p.bWholeWrites)
        return bit == 0 || this->WriteSONYREG(p.usReg, on ? bit : 0);
    unsigned char reg = 0;
    // Elsewhere the other bits are read and kept. Whether a failed read stops the write is up to
    // the family.
    if (!this->ReadSONYREG(p.usReg, &reg) && p.bNoWriteOnFailedRead)
        return false; // the other bits are unknown
    return this->WriteSONYREG(p.usReg, PowerBits(reg, bit, on));
}

// Read, merge, write for a register that holds more than one field. The merge function gets the
// value just read, so CamSetMode and CamSetADBit can each change their own field, and the lock
// keeps another thread from writing between the read and the write.
template <class TBase>
bool CStandbyCamera<TBase>::SetModeRegister(unsigned char (*merge)(unsigned char, int), int value)
{
    const StandbyFamily& f = *pFamily;
    std::lock_guard<CMutex> lock(this->mtxUsb);
    unsigned char reg = 0;
    if (!this->ReadSONYREG(f.usModeReg, &reg) && f.power.bNoWriteOnFailedRead)
        return false; // the other fields are unknown
    return this->WriteSONYREG(f.usModeReg, merge(reg, value));
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetMode(unsigned char mode)
{
    return SetModeRegister(ModeFieldBits, mode);
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetADBit(unsigned char bits)
{
    return SetModeRegister(AdFieldBits, bits);
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetStandby(bool on)
{
    return SetPowerBit(pFamily->power.ucStandbyBit, on);
}

template <class TBase>
bool CStandbyCamera<TBase>::CamSetWakeup(bool on)
{
    return SetPowerBit(pFamily->power.ucWakeupBit, on);
}

template <class TBase>
bool CStandbyCamera<TBase>::StartSensorStreaming()
{
    const StandbyPower& p = pFamily->power;
    if (p.bStopBeforeStart)
        this->FPGAStop();
    // A wake table stands in for the whole register sequence below, including the streaming value
    // and the pauses. Stopping has its own table, tested separately.
    if (p.wake.iCount > 0) {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensorList(p.wake);
        return this->FPGAStart();
    }
    if (p.usStreamReg != 0)
        this->WriteSONYREG(p.usStreamReg, p.ucStreamOn);
    // Wake-up comes before leaving standby, each with its pause, and the FPGA starts last, when
    // the sensor has had its settling time.
    CamSetWakeup(true);
    PauseMs(p.uWakePauseMs);
    CamSetStandby(false);
    PauseMs(p.uStartPauseMs);
    return this->FPGAStart();
}

template <class TBase>
bool CStandbyCamera<TBase>::StopSensorStreaming()
{
    const StandbyPower& p = pFamily->power;
    // With a sleep table the sensor is put to sleep before the FPGA stops; without one the FPGA
    // stops first and the sensor follows.
    if (p.sleep.iCount > 0) {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensorList(p.sleep);
        return this->FPGAStop();
    }
    this->FPGAStop();
    if (p.usStreamReg != 0 && p.bStreamOffOnStop)
        this->WriteSONYREG(p.usStreamReg, p.ucStreamOff);
    return CamSetStandby(true);
}

// ===========================================================================
// Long exposure and single exposure
// ===========================================================================

template <class TBase>
void CStandbyCamera<TBase>::LongExposureStep(int pass)
{
    // Two reserved pass values select whole register sets and never reach the bit steps, so a
    // family's steps cannot use these numbers.
    if (pass == kStandbyLowPowerSetOn || pass == kStandbyLowPowerSetOff) {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensorList(pass == kStandbyLowPowerSetOn ? pFamily->lowPowerOn : pFamily->lowPowerOff);
        return;
    }
    const StandbyFamily& f = *pFamily;
    // Several steps may share a pass; they run in table order, each followed by its own pause. The
    // lock is dropped before the pause, leaving the USB link to other threads meanwhile.
    for (int i = 0; i < f.iBitSteps; i++) {
        const StandbyBitStep& step = f.aBitSteps[i];
        if (step.iPass != pass)
            continue;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            unsigned char value = 0;
            bool known = this->ReadSONYREG(step.usReg, &value);
            if (!known) {
                // Build on the register's start-up value where the table has
                // one; with none, leave the register alone.
                unsigned short startValue = 0;
                known = RegTableValue(f.startup, step.usReg, &startValue);
                value = static_cast<unsigned char>(startValue);
            }
            if (known) {
                // Bit 0 alone changes: 0x06 becomes 0x07 when set, and 0x07 becomes 0x06 when
                // cleared.
                value = static_cast<unsigned char>(step.bSet ? (value | 1) : (value & ~1));
                this->WriteSONYREG(step.usReg, value);
                CaptureThreadLog(*this, this->profile, "kzr dbg 1 step %d, val: %02x\n", step.iLogStep, value);
            } else {
                CaptureThreadLog(*this, this->profile, "kzr dbg 1 step %d, 0x%04x not read, left alone\n",
                                 step.iLogStep, step.usReg);
            }
        }
        PauseMs(step.uPauseAfterMs);
    }
}

template <class TBase>
void CStandbyCamera<TBase>::AfterSnapDelivered()
{
    if (!pFamily->bReadRealExposure)
        return;
    // The FPGA measures the exposure in 20 MHz ticks (five bytes, the last unused).
    unsigned long value = 0;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // The lowest byte comes first: byte i is shifted by 8 * i bits. The fifth is read but not
        // added.
        for (int i = 0; i < 5; i++) {
            unsigned char b = 0;
            this->ReadFPGAREG(static_cast<unsigned short>(FPGA_REG_REAL_EXP + i), &b);
            if (i < 4)
                value |= static_cast<unsigned long>(b) << (8 * i);
        }
    }
    // At 20 MHz a millisecond has 20000 ticks, so 10000000 ticks are logged as 500. The division
    // drops fractions of a millisecond.
    CaptureThreadLog(*this, this->profile, "REAL EXP_TIME: %ld\n", static_cast<long>(value / 20000));
}

template <class TBase>
void CStandbyCamera<TBase>::CalcFrameTime()
{
    // The base result stands for a family with one row per line, and also when the clock is not
    // set and the division below is impossible.
    Skeleton::CalcFrameTime();
    const int rowsPerLine = pFamily->iRowsPerLine;
    if (rowsPerLine <= 1)
        return;
    // The sensor reads several rows per line: the frame lasts that fraction.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->iCMOSClk <= 0)
        return;
    const long double rowUs = static_cast<long double>(this->usPkg) * 1000 / this->iCMOSClk / rowsPerLine;
    this->iFrameTimeUs = static_cast<int>(rowUs * this->FrameLines());
}

// ===========================================================================
// Queries
// ===========================================================================

template <class TBase>
float CStandbyCamera<TBase>::GetSensorTempInside()
{
    // Returns the stored temperature without a transfer to the camera, so it is as old as the last
    // update.
    return this->fTemperature;
}

template <class TBase>
bool CStandbyCamera<TBase>::GetRollingInterval(int& interval)
{
    // Only boards with GPS get the interval from the line length and clock; the others leave the
    // answer to the base class.
    if (!pFamily->board.bGps)
        return TBase::GetRollingInterval(interval);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    interval = StandbyRollingInterval(this->usPkg, this->iCMOSClk);
    return true;
}

template <class TBase>
bool CStandbyCamera<TBase>::GetSHR0Time(float& us)
{
    if (!pFamily->board.bGps)
        return TBase::GetSHR0Time(us);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // A start written in whole lines counts one line per unit.
    us = StandbyShutterTimeUs(iSHR0, this->usPkg, this->iCMOSClk, pFamily->shutter.bWholeLines ? 1 : 2);
    // The raw register value is logged beside the time, so the two can be compared with the start
    // SetExp logged.
    DbgPrint(-1, "GetSHR0Time", "SHR: %d, PKG: %d, Time: %f\n", iSHR0, this->usPkg, static_cast<double>(us));
    return true;
}

// The member bodies are in this source file, so another base class needs its own line here;
// without it, code using that camera fails to link.
template class CStandbyCamera<CCameraBase>;
template class CStandbyCamera<CCameraCool>;
