// Family 819 cameras: one implementation for seven editions on two board
// generations (Family819Data.h). The older-FPGA layer gives the window start,
// gain, offset, the high-speed switch, the centred region and the capture
// engine; this class adds what the family does beyond the layer's scheme:
//   - the board policy: every operation that differs between the boards
//     reads the controller's firmware byte when it runs (IsNewBoard); on the
//     old board the sensor takes line and frame length and the FPGA whole
//     bytes, on the new board the FPGA is the timing master;
//   - the sensor's clock settings, ADC register sets, window and frame
//     length, the shutter line and the long-frame values;
//   - the long-exposure mode, entered and left by SetExp alone: on the old
//     board the slow clock and the line ladder (the sensor times the
//     exposure, the capture thread waits for it), on the new board the
//     FPGA's wait and trigger modes (the capture thread holds the trigger
//     signal through the exposure);
//   - what the editions change, as rules chosen by the edition record
//     (Edition819Rules: clock, shortest lines, ADC sets, bandwidth gap, long
//     mode keeping the line, wait mode below the threshold, start-up writes).
//
// Locking as the layer: the register lock (mtxUsb, recursive) covers every
// multi-register sequence and the members it updates; it is never held while
// capture is paused or a long exposure is waited for.

#include <algorithm>
#include <atomic>
#include <mutex>

#include "EKRLog.h"
#include "linuxstubs.h"
#include "olderfpga/OlderFpgaEdition.h"
#include "olderfpga/families/Family819Data.h"

namespace olderfpga819 {

using namespace family819;

constexpr unsigned int kStreamOnPauseMs = 10;
constexpr unsigned int kOldStreamPauseMs = 50;
constexpr unsigned char kOldStartDelay = 10;
// The old board's long wait: 100 ms polls; after 200 of them the endpoint is
// cleared once for exposures above 29,999,999 us; a single pause ends this
// long before the exposure's time.
constexpr unsigned int kOldPollMs = 100;
constexpr int kOldPollsBeforeReset = 200;
constexpr unsigned long long kOldResetAboveUs = 29999999;
constexpr unsigned long long kSinglePauseUpToUs = 1000999;
constexpr unsigned int kOldPauseLeadMs = 200;

template <class TBase>
class CCamera819 : public COlderFpgaCamera<TBase> {
    using Layer = COlderFpgaCamera<TBase>;
    using Skeleton = CSkeletonCamera<TBase>;

public:
    CCamera819(const OlderFpgaFamily& family, const CameraRecord& edition)
        : Layer(family, edition), rules(RulesOf(edition))
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iCMOSClk = NormalClock(rules, NewBoard());
        this->usPkg = static_cast<unsigned short>(edition.usPkg);
        this->iFrameLengthPkgMin = edition.usPkg;
        iOldPkg = edition.usPkg;
    }

    // ---- Start-up --------------------------------------------------------------

    bool InitCamera() override
    {
        if (!this->BeginInit())
            return false;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
            this->WriteSensorList(kRegList, false);
            this->WriteSensorList(rules.afterRegList, false);
            this->FPGAReset();
            PauseMs(FPGA_RESET_PAUSE_MS);
            if (NewBoard()) {
                this->WriteSensor(kOldStream, 1);
                this->WriteSensor(kStartDelay, 0);
                // The frame-buffer test, master mode, stopped, the buffer as
                // the camera wants it, full ADC width, unity channel gains.
                if (!this->SetUpFpga())
                    return false;
            } else {
                this->WriteFPGAREG(kOldFpgaOutput, 1);
                this->WriteFPGAREG(kOldFpgaFormat, 1);
                this->WriteFpgaBytes(kOldFpgaGain, FPGA_GAIN_UNITY * 0x01010101u, 4);
            }
            // The clock-stop request: this family never sends the start request.
            this->SendCMD(REQ_SENSOR_CLK_STOP);
        }
        this->StartCooler(-1);
        SetOutput16Bits(this->bOutput16Bits);
        this->FinishInit(); // the settings, then the stream stopped
        return true;
    }

    // ---- Clock, output and window -------------------------------------------------

    // Programs the clock setting of clk (kHz; the normal clocks of both boards
    // and the old board's long-exposure clock; any other value is recorded
    // only) and records it.
    bool SetCMOSClk(int clk)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bDeviceOpen)
            return false;
        DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", clk);
        if (clk == kOldLongClockKHz) {
            this->WriteSensor(kClockB, kClockLong);
            this->WriteSensor(kClockC, kClockLong);
        } else if (clk == kOldClockKHz || clk == rules.iNewClockKHz) {
            this->WriteSensor(kClockA, 0);
            this->WriteSensor(kClockB, kClockNormal);
            this->WriteSensor(kClockC, kClockNormal);
        }
        this->iCMOSClk = clk;
        return true;
    }

    // The board's normal clock; on the old board during a long exposure the
    // long-exposure clock stays, so that the sensor keeps timing it.
    bool SetCMOSClk() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!NewBoard() && this->bLongExpMode)
            return SetCMOSClk(kOldLongClockKHz);
        return SetCMOSClk(NormalClock(rules, NewBoard()));
    }

    int SetOutput16Bits(bool on) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bOutput16Bits = on;
        const bool newBoard = NewBoard();
        if (!rules.bAdcSets) {
            this->SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, on);
        } else {
            const bool tenBit = this->bHighSpeed && !on;
            this->iFrameLengthPkgMin = ShortestLine(rules, newBoard, tenBit);
            this->WriteSensorList(tenBit ? RegList(kAdc10) : RegList(kAdc12));
            if (newBoard)
                this->SetFPGAADCWidthOutputWidth(tenBit ? ADC_BIT_LOW : ADC_BIT_HIGH, on);
            else
                this->WriteFPGAREG(kOldFpgaOutput, tenBit ? 0 : on ? kOlderFpgaFormat16 : 1);
            if (!newBoard)
                this->WriteFPGAREG(kOldFpgaFormat, on ? 1 : 0);
        }
        this->iMaxDataSize = this->LinkRate();
        return this->iMaxDataSize;
    }

    // The sensor window, its frame length and the FPGA's frame: the FPGA
    // skips the first 11 lines of each frame and passes the window.
    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
        const unsigned int rows = static_cast<unsigned int>(this->iBin * this->iHeight);
        const unsigned int columns = static_cast<unsigned int>(this->iBin * this->iWidth);
        this->WriteSensor16(kVmax, rows + kBlankLines);
        this->WriteSensor16(kRows, rows);
        this->WriteSensor16(kColumns, columns);
        if (NewBoard()) {
            this->SetFPGAHBLK(0);
            this->SetFPGAVBLK(kFpgaVblk);
            this->SetFPGAHeight(static_cast<int>(rows));
            this->SetFPGAWidth(static_cast<int>(columns));
        } else {
            this->WriteFpgaBytes(kOldFpgaHblk, 0, 2);
            this->WriteFpgaBytes(kOldFpgaVblk, kFpgaVblk, 2);
            this->WriteFpgaBytes(kOldFpgaHeight, rows, 2);
            this->WriteFpgaBytes(kOldFpgaWidth, columns, 2);
        }
        return true;
    }

    bool StartSensorStreaming() override
    {
        this->WriteSensor(kStream, 0);
        PauseMs(kStreamOnPauseMs);
        if (NewBoard())
            return this->FPGAStart();
        this->WriteSensor(kOldStream, 0);
        PauseMs(kOldStreamPauseMs);
        return this->WriteSensor(kStartDelay, kOldStartDelay);
    }

    bool StopSensorStreaming() override
    {
        if (NewBoard())
            this->FPGAStop();
        else
            this->WriteSensor(kOldStream, 1);
        return this->WriteSensor(kStream, 1);
    }

    // ---- White balance --------------------------------------------------------------

    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        if (!this->Edition().bColor)
            return true;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (NewBoard())
            return Skeleton::SetRGBBalance(wbR, wbB, bAuto);
        // The old board takes the two colour gains as whole bytes, no hold.
        this->bAutoWB = bAuto;
        this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
        this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
        this->WriteFPGAREG(kOldFpgaGain, static_cast<unsigned short>(OlderFpgaWhiteBalanceByte(this->iWB_R)));
        return this->WriteFPGAREG(kOldFpgaGain + 3, static_cast<unsigned short>(OlderFpgaWhiteBalanceByte(this->iWB_B)));
    }

    // ---- The frame buffer -------------------------------------------------------------

    // The frame-buffer editions switch the buffer around a paused capture and
    // program the window again; the others only store the flag.
    bool SetEnableDDR(bool on) override
    {
        if (!this->Edition().bFrameBuffer) {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bDDREnable = on;
            return true;
        }
        return this->SwitchDdrBuffer(on);
    }

    // ---- Exposure ---------------------------------------------------------------------

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const bool newBoard = NewBoard();
        const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
        this->bAutoExp = bAuto;
        const unsigned long long t =
            AcceptedExposure(us, static_cast<unsigned long long>(this->iExpMin),
                             static_cast<unsigned long long>(this->iExpMax), newBoard);
        this->lExposure = t;

        if (t >= LongExposureFrom(newBoard))
            EnterLongMode(t, newBoard);
        else
            LeaveLongMode(newBoard);

        const float lineUs = LineUs(this->usPkg, this->iCMOSClk);
        if (!rules.bLongKeepsLine)
            this->iFrameTimeUs = ExposureFrameTimeUs(lineUs, rows);
        this->CalcMaxFPS();
        const Shutter sh = ShutterOf(t, rows, lineUs, this->iFrameTimeUs, newBoard);
        this->iExpLines = static_cast<int>(sh.llVmax - sh.llSsh1);
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
                 static_cast<unsigned>(sh.llSsh1), this->bLongExpMode ? 1 : 0, static_cast<int>(t & 0xFFFFFFFFULL));

        this->WriteSensor(kHold, 1);
        if (newBoard)
            this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
        else
            this->WriteSensor16(kVmax, static_cast<unsigned int>(sh.llVmax));
        WriteLongFrame(t, sh.llVmax);
        this->WriteSensor16(kSsh1, static_cast<unsigned int>(sh.llSsh1));
        return this->WriteSensor(kHold, 0);
    }

    // ---- Bandwidth ---------------------------------------------------------------------

    void CalcMaxFPS() override { Skeleton::CalcMaxFPS(); }

protected:
    bool ClockAllowsBandwidth() const override { return this->iCMOSClk >= NormalClock(rules, NewBoard()); }

    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const bool newBoard = NewBoard();
        const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
        const long long columns = static_cast<long long>(this->iBin) * this->iWidth;
        float fpgaPercent = 100.0f;
        int pkg;
        if (this->bDDREnable) {
            fpgaPercent = FpgaPercent(value, this->LinkRate());
            pkg = this->iFrameLengthPkgMin;
            fF1hUs = 0;
        } else {
            const BandwidthLine line = LineForBandwidth(this->iMaxDataSize, this->bOutput16Bits, rows, columns,
                                                        this->iCMOSClk, this->iFrameLengthPkgMin, value);
            pkg = line.iPkg;
            fF1hUs = line.fF1hUs;
        }
        this->usPkg = static_cast<unsigned short>(pkg);
        if (newBoard) {
            this->SetFPGAHMAX(this->usPkg);
            if (rules.bFpgaBandwidth)
                this->SetFPGABandWidth(fpgaPercent);
            // A bandwidth accepted during a long exposure is the line that
            // returns when the exposure mode ends.
            if (this->bLongExpMode)
                iOldPkg = pkg;
        } else {
            WriteSensorLine(this->usPkg);
        }
        return {fpgaPercent, false, percent};
    }

    void LogBandwidth(const typename Skeleton::BandwidthApplied& applied) override
    {
        const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
        const long long columns = static_cast<long long>(this->iBin) * this->iWidth;
        const float frameBytes = static_cast<float>(rows * columns * (this->bOutput16Bits ? 2 : 1));
        const float fps = static_cast<float>(this->iCMOSClk) * 1000.0f /
                          (static_cast<float>(rows + kBlankLines) * static_cast<float>(std::max<int>(this->usPkg, 1)));
        DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f f1h:%2.2f size:%2.2f value:%d pkg:%d \n", this->iCMOSClk,
                 static_cast<double>(fps), static_cast<double>(fF1hUs),
                 static_cast<double>(fps * frameBytes / 1000000.0f), applied.iLogged, this->usPkg);
        if (this->bDDREnable) {
            const float out = applied.fFpgaPercent * 4;
            DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", static_cast<double>(out),
                     frameBytes > 0 ? static_cast<double>(out * 1000000.0f / frameBytes) : 0.0,
                     static_cast<double>(applied.fFpgaPercent));
        }
    }

    // ---- Capture hooks -------------------------------------------------------------------

    // Only the new board sends a held frame again; on the old board a long
    // exposure that came short is lost.
    bool CanResendHeldFrame() override { return NewBoard(); }

    // The new board's extra sleep before the trigger signal falls.
    void LongExposureStep(int id) override
    {
        if (id != kStepExtraSleep)
            return;
        const unsigned int ms = ExtraSleepMs(ullLongExposure.load());
        DbgPrint(-1, "WorkingFunc", "extra sleep:%ums\n", ms);
        PauseMs(ms);
    }

    // The old board's sensor times the exposure itself: the thread waits for
    // it (the new board's wait is the timeline's, with the trigger signal).
    bool OwnLongExposure(std::atomic<bool>* run, unsigned long long exposure) override
    {
        ullLongExposure = exposure;
        if (NewBoard())
            return false;
        long long periodUs;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            periodUs = static_cast<long long>(this->iFrameTimeUs) + this->iXferTimeUs;
        }
        // The wait for the frame once the sensor has exposed it.
        DbgPrint(-1, "WorkingFunc", "wait:%ld\n", static_cast<long>(LongExposureFrameWaitMs(this->profile, periodUs)));
        if (exposure <= kSinglePauseUpToUs) {
            // A stop or a close ends the pause, as the timeline's single pause.
            const long long pauseMs = static_cast<long long>(exposure / 1000) - kOldPauseLeadMs;
            const int leadMs = static_cast<int>(kOldPauseLeadMs);
            PauseLongExposure(*this, CaptureLogId(*this, this->profile), pauseMs * 1000, leadMs, run);
            return true;
        }
        bool changed = this->lExposure != exposure;
        unsigned int start = GetTickCount();
        for (int polls = 0; !changed && *run && !this->bDeviceGone; polls++) {
            if (polls == kOldPollsBeforeReset && exposure > kOldResetAboveUs) {
                this->ResetEndPoint(this->profile.ucEndpoint);
                DbgPrint(-1, "WorkingFunc", "reset 3\n");
            }
            const unsigned int now = GetTickCount();
            if (now < start)
                start = 0;
            PauseMs(kOldPollMs);
            if (now - start >= exposure / 1000)
                break;
            changed = this->lExposure != exposure;
        }
        if (changed) {
            StopSensorStreaming();
            StartSensorStreaming();
            DbgPrint(-1, "WorkingFunc", "stop and restarted\n");
        }
        return true;
    }

private:
    bool NewBoard() const { return IsNewBoard(this->ucFirmwareVer); }

    // The line length in the sensor's registers (old board), under its hold.
    void WriteSensorLine(unsigned short pkg)
    {
        this->WriteSensor(kHold, 1);
        this->WriteSensor16(kHmax, pkg);
        this->WriteSensor(kHold, 0);
    }

    void EnterLongMode(unsigned long long t, bool newBoard)
    {
        if (!this->bLongExpMode) {
            iOldPkg = this->usPkg;
            this->bLongExpMode = true;
            if (newBoard) {
                this->EnableFPGAWaitMode(true);
                this->EnableFPGATriggerMode(true);
            } else {
                SetCMOSClk(kOldLongClockKHz);
            }
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        }
        if (!newBoard) {
            this->usPkg = static_cast<unsigned short>(OldLongLine(t));
            WriteSensorLine(this->usPkg);
        } else if (!rules.bLongKeepsLine) {
            this->usPkg = kNewLongLine;
            this->SetFPGAHMAX(this->usPkg);
        }
    }

    void LeaveLongMode(bool newBoard)
    {
        if (this->bLongExpMode) {
            DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
            this->bLongExpMode = false;
            this->usPkg = static_cast<unsigned short>(iOldPkg);
            if (!newBoard) {
                WriteSensorLine(this->usPkg);
                SetCMOSClk(kOldClockKHz);
            } else {
                this->EnableFPGATriggerMode(false);
                this->EnableFPGAWaitMode(false);
                if (!rules.bLongKeepsLine)
                    this->SetFPGAHMAX(this->usPkg);
            }
        }
        if (rules.bWaitModeBelowLong)
            this->EnableFPGAWaitMode(true);
    }

    // The long-frame values of an exposure much longer than the frame, else
    // their flag off (inside the sensor's hold).
    void WriteLongFrame(unsigned long long t, long long vmax)
    {
        if (t <= static_cast<unsigned long long>(std::max(this->iFrameTimeUs, 0)) + kLongFrameMarginUs) {
            this->WriteSensor(kLongFrame, 0);
            return;
        }
        const unsigned int preU = static_cast<unsigned int>(this->iBin * this->iHeight + kBlankLines);
        const unsigned int preE = static_cast<unsigned int>(std::min(std::max(vmax - kPreEBelowVmax, 0LL), kPreEMax));
        WriteSensor24(kPreU1, preU);
        WriteSensor24(kPreE1, preE);
        WriteSensor24(kPreU2, preU);
        WriteSensor24(kPreE2, preE);
        this->WriteSensor(kPreEnable, 0xFF);
        this->WriteSensor(kLongFrame, 1);
        DbgPrint(-1, "SetExp", "PreU:0x%x PreE:0x%x\n", preU, preE);
    }

    void WriteSensor24(unsigned short reg, unsigned int value)
    {
        for (int i = 0; i < 3; i++)
            this->WriteSensor(static_cast<unsigned short>(reg + i), static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }

    const Edition819Rules& rules;
    int iOldPkg;                                    // the line in force when the long mode began
    float fF1hUs = 0;                               // the last bandwidth's line time, for its log
    std::atomic<unsigned long long> ullLongExposure{0}; // the exposure the capture thread is timing
};

} // namespace olderfpga819

EKR_OLDERFPGA_EDITION(CCameraS819MM, family819::kFamily, family819::kMM, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MC, family819::kFamily, family819::kMC, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MM_C, family819::kFamily, family819::kMM_C, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MC_C, family819::kFamily, family819::kMC_C, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MM_Pro, family819::kFamily, family819::kMM_Pro, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MC_Pro, family819::kFamily, family819::kMC_Pro, olderfpga819::CCamera819)
EKR_OLDERFPGA_EDITION(CCameraS819MM_Mini, family819::kFamily, family819::kMM_Mini, olderfpga819::CCamera819)
