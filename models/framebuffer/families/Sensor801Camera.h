// The cooled-edition cameras of the 801 sensor (families 801 and 826) on the
// frame-buffer skeleton: the skeleton with the sensor's read-outs
// (Sensor801.h) in place of its own timing, window, gain, shutter and
// streaming rules. Start-up, controls, mode switches, threads and read-out
// are the skeleton's, driven by the family records.
//
// A family names its sensor values once:
//
//     template <class TBase>
//     using CCamera801 = CSensor801Camera<TBase, family801::kSensor>;
//     EKR_FRAMEBUFFER_EDITION(CCameraS801MC, family801::kFamily, family801::kMC, CCamera801)
//
// Read-outs: family 801 has one, two rows per line; family 826 adds its full
// read-out, which runs whenever the skeleton's hardware-bin read-out (bins 2
// and 4 with the flag set) does not.
#ifndef EKR_SENSOR801CAMERA_H
#define EKR_SENSOR801CAMERA_H

#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "common/SensorPort.h"
#include "framebuffer/families/Sensor801.h"
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/FrameBufferLaws.h"

template <class TBase, const sensor801::Family& S>
class CSensor801Camera : public CFrameBufferCamera<TBase> {
    using Base = CFrameBufferCamera<TBase>;
    using Applied = typename CSkeletonCamera<TBase>::BandwidthApplied;

public:
    CSensor801Camera(const FrameBufferFamily& family, const CameraRecord& edition) : Base(family, edition)
    {
        this->bHPCRoundedHardBin = S.bReadoutByBin;
        if (!this->pHardBinOffsetTable)
            return;
        // The table holds 16 bytes a bin; its first four are the offsets.
        for (const sensor801::HardBinOffset& o : S.aHardBinOffsets)
            if (o.iBin > 0 && 16 * o.iBin + 4 <= HARD_BIN_OFFSET_TABLE_SIZE)
                std::copy(o.acOffsets, o.acOffsets + 4, this->pHardBinOffsetTable.get() + 16 * o.iBin);
    }

    bool InitCamera() override
    {
        if (S.bReadoutByBin) {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bHardwareBin = true; // harmless at bin 1: the full read-out
        }
        return Base::InitCamera();
    }

    // Where the read-out follows the bin, a change of bin or type sets the
    // hardware-bin flag for even bins and clears it for odd ones; the gain
    // is written anew for the read-out's curve.
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override
    {
        if (!S.bReadoutByBin)
            return Base::SetResolution(width, height, bin, type);
        if (!this->ResolutionAccepted(width, height, bin, type))
            return false;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            if (bin != this->iBin || type != this->iImageType)
                this->bHardwareBin = bin % 2 == 0;
        }
        if (!Base::SetResolution(width, height, bin, type))
            return false;
        return this->SetGain(this->iGain, this->bAutoGain);
    }

    // In the 2 x 2 read-out of a family whose read-out follows the bin the
    // high-speed flag is only stored: the next read-out change applies it.
    bool SetHighSpeedMode(bool on) override
    {
        if (S.bReadoutByBin) {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            if (this->HardBinReadout()) {
                this->bHighSpeed = on;
                return true;
            }
        }
        return Base::SetHighSpeedMode(on);
    }

    // Where the read-out follows the bin the control can only set the flag.
    bool SetHardwareBin(bool on) override
    {
        if (S.bReadoutByBin && !on)
            return true;
        return Base::SetHardwareBin(on);
    }

    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const bool binOnly = !S.bModeFollowsBin && type == this->iImageType && bin != this->iBin;
        this->iBin = bin;
        if (binOnly)
            return true; // the sensor mode follows the type and the high-speed flag only
        const sensor801::Readout& r = ReadoutOf(hardwareBin, bin);
        const bool hs = highSpeed && (r.bHighSpeedAnyType || !IsOutput16(type));
        DbgPrint(-1, "InitSensorMode", "HardwareBin:%d Bin:%d HighSpeed:%d b16Bit:%d\n", hardwareBin ? 1 : 0, bin,
                 hs ? 1 : 0, IsOutput16(type) ? 1 : 0);
        this->SensorHold(true);
        this->WriteSensorList(r.aTable[Ddr()]);
        this->WriteSensorList(hs ? r.modeHighSpeed : r.modeNormal);
        this->SensorHold(false);
        this->iFrameLengthPkgMin = hs ? r.iPkgMinHighSpeed : r.aiPkgMinNormal[Ddr()];
        this->iBlankLineOffset = r.iBlankRows;
        this->iFPGASkipLine = 0;
        if (S.bStandbyAfterMode)
            this->WriteSensor(sensor801::kRegStandby, 1);
        return true;
    }

    bool SetStartPos(int x, int y) override
    {
        using namespace sensor801;
        this->StoreStart(x, y, 12, 4);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const Readout& r = Current();
        const Window w = WindowLaw(r, this->iStartX, this->iStartY, Columns(), Rows());
        DbgPrint(-1, "SetStartPos", "Crop V-Win Cut:%d, Pos:%d.\n", w.iCut, w.iPos);
        DbgPrint(-1, "SetStartPos", "Crop H-Trimming Start:%d, End:%d.\n", w.iStart, w.iEnd);
        if (r.bBlankAtStart)
            ProgramBlanks(r);
        this->SensorHold(true);
        for (unsigned short reg : kRegWindowOn)
            this->WriteSensor(reg, 1);
        if (r.iWindowMode >= 0)
            this->WriteSensor(kRegWindowMode, static_cast<unsigned char>(r.iWindowMode));
        this->WriteSensor16(kRegHStart, static_cast<unsigned int>(w.iStart));
        this->WriteSensor16(kRegHEnd, static_cast<unsigned int>(w.iEnd));
        this->WriteSensor16(kRegVPos, static_cast<unsigned int>(w.iPos));
        if (r.bCutAtStart)
            this->WriteSensor16(kRegVCut, static_cast<unsigned int>(w.iCut));
        this->SensorHold(false);
        CalcFrameTime();
        SetExp(this->lExposure, this->bAutoExp);
        return true;
    }

    bool Cam_SetResolution() override
    {
        using namespace sensor801;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const Readout& r = Current();
        const int rows = Rows();
        const int columns = Columns();
        DbgPrint(-1, "Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n",
                 this->iStartX, this->iStartY, rows, columns);
        DbgPrint(-1, "Cam_SetResolution", "Crop Write_Vsize:%d, Y_Out_Size:%d.\n", rows + kWriteVSizeAdd,
                 rows + kOutVSizeAdd);
        this->SensorHold(true);
        if (r.iCutFullRows > 0) {
            for (unsigned short reg : kRegWindowOn)
                this->WriteSensor(reg, 1);
            if (r.iWindowMode >= 0)
                this->WriteSensor(kRegWindowMode, static_cast<unsigned char>(r.iWindowMode));
            this->WriteSensor16(kRegVCut, static_cast<unsigned int>((r.iCutFullRows - rows) / 4));
        }
        this->WriteSensor16(kRegWriteVSize, static_cast<unsigned int>(rows + kWriteVSizeAdd));
        this->WriteSensor16(kRegOutVSize, static_cast<unsigned int>(rows + kOutVSizeAdd));
        this->SensorHold(false);
        if (!r.bBlankAtStart)
            ProgramBlanks(r);
        this->SetFPGAHeight(rows);
        this->SetFPGAWidth(columns);
        return true;
    }

    void CalcFrameTime() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        Base::CalcFrameTime(); // the transfer time
        if (this->iCMOSClk > 0)
            this->iFrameTimeUs = sensor801::FrameTimeUs(Current(), Rows(), this->usPkg, this->iCMOSClk);
    }

    void CalcMaxFPS() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->lExposure > kMaxFpsExposureUs)
            return;
        const sensor801::Readout& r = Current();
        const float bytes = static_cast<float>(FrameBytes());
        const float sensorFps = SensorFps(r, sensor801::SensorHmax(r, this->usPkg) - r.iHmaxAdd);
        if (bytes <= 0 || sensorFps <= 0)
            return;
        const float dataRate = sensorFps * bytes / 1000000.0f;
        if (this->bDDREnable) {
            const float link = static_cast<float>(this->iFPSPerc) * this->LinkRate() * 10 / 1000000.0f;
            this->fMaxFPS = std::min(sensorFps, link * 1000000.0f / bytes);
            this->fMaxDataRate = std::min(dataRate, link);
        } else if (r.bMaxFpsFromFrameTime) {
            // Before the first frame time (a control set before InitCamera)
            // there is no rate to give.
            if (this->iFrameTimeUs <= 0)
                return;
            this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
            this->fMaxDataRate = dataRate;
        } else {
            this->fMaxFPS = sensorFps;
            this->fMaxDataRate = dataRate;
        }
        DbgPrint(-1, "CalcMaxFPS", "calc fps-clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iCMOSClk,
                 static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        using namespace sensor801;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const bool usb2NoDdr = !this->bUSB3Host && !Ddr();
        // Leaving the long-exposure mode writes the FPGA's wait mode first,
        // then its trigger mode, and logs after both; on a USB 2 host the
        // wait mode stays on.
        LongModeWait wait;
        wait.bOnExit = !this->bUSB3Host;
        wait.bFirstOnExit = true;
        wait.bLogLastOnExit = true;
        us = this->TakeExposure(us, bAuto, true, "",
                                static_cast<unsigned long long>(usb2NoDdr ? S.llLongFromUsb2NoDdr : 1000000), wait);

        const Readout& r = Current();
        const float unit = TimingUnitUs(r, this->usPkg, this->iCMOSClk);
        const int frameUs = this->iFrameTimeUs;
        this->CalcMaxFPS();
        // The cooled edition's sensor runs one frame (and a little) in
        // long-exposure mode; the FPGA and the capture thread time the exposure.
        unsigned long long timing = us;
        if (this->bLongExpMode && Ddr())
            timing = static_cast<unsigned long long>(std::max(frameUs, 0)) + r.iLongFrameExtraUs;
        const Shutter sh = ShutterLaw(r, timing, unit, frameUs, Rows());
        this->iExpLines = sh.iExpLines;
        const int vblk = VblkOf(r, sh.llVmax);
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x VBLK:0X%x pkg:%d \n", static_cast<unsigned>(sh.llVmax),
                 static_cast<unsigned>(sh.llSSH1), this->bLongExpMode ? vblk : kVblkIdle[0], this->usPkg);
        DbgPrint(-1, "SetExp", "1h:%2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<double>(unit), frameUs,
                 this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(us, 0x7FFFFFFF)));
        this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
        this->SensorHold(true);
        this->WriteSensor16(kRegSSH1, static_cast<unsigned int>(sh.llSSH1));
        for (int i = 0; i < static_cast<int>(sizeof kRegVblk / sizeof kRegVblk[0]); i++) {
            const int v = this->bLongExpMode ? vblk - (i == kVblkLowered ? 5 : 0) : kVblkIdle[i];
            this->WriteSensor16(kRegVblk[i], static_cast<unsigned int>(v));
        }
        return this->SensorHold(false);
    }

    bool SetBrightness(int offset) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
        this->SensorHold(true);
        const bool ok = this->WriteSensor(sensor801::kRegOffset, static_cast<unsigned char>(this->iBrightness & 0xFF));
        this->SensorHold(false);
        return ok;
    }

    bool StartSensorStreaming() override
    {
        this->WriteSensorList(S.aStreamStart[Ddr()]);
        return this->FPGAStart();
    }

protected:
    // InitCamera ends with the sensor in standby; the FPGA stays stopped from
    // its set-up (no second stop).
    void IdleAfterInit() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensor(sensor801::kRegStandby, 1);
    }

    // Constants of the skeleton's rules kept here.
    static constexpr unsigned long long kMaxFpsExposureUs = 99999;

    int Ddr() const { return this->Edition().bFrameBuffer ? 1 : 0; }

    const sensor801::Readout& ReadoutOf(bool hardwareBin, int bin) const
    {
        const bool twoRows = S.iReadouts == 1 || (hardwareBin && (bin == 2 || bin == 4));
        return S.aReadouts[twoRows ? 0 : 1];
    }
    const sensor801::Readout& Current() const { return ReadoutOf(this->bHardwareBin, this->iBin); }
    bool FullReadout() const { return &Current() != &S.aReadouts[0]; }

    int Rows() const { return this->SoftBin() * this->iHeight; }
    int Columns() const { return this->SoftBin() * this->iWidth; }
    long long FrameBytes() const
    {
        return static_cast<long long>(Rows()) * Columns() * (this->bOutput16Bits ? 2 : 1);
    }

    // The sensor's frame rate at a sensor line length (without its addend).
    float SensorFps(const sensor801::Readout& r, int hmax) const
    {
        const long long lines = r.iFpsFrameAdd > 0 ? Rows() + r.iFpsFrameAdd : sensor801::ShortestFrame(r, Rows());
        const float clocks = static_cast<float>(hmax) * static_cast<float>(lines);
        return clocks > 0 ? sensor801::kSensorCyclesPerSecond / clocks : 0.0f;
    }

    void ProgramBlanks(const sensor801::Readout& r)
    {
        this->SetFPGAHBLK(sensor801::kHBlank);
        this->SetFPGAVBLK(static_cast<unsigned short>(r.iVBlank));
    }

    ADC_BIT OutputAdc(bool out16) override
    {
        const bool hs = this->bHighSpeed;
        if (Current().bLowAdcUnlessNormal8)
            return !hs && !out16 ? ADC_BIT_HIGH : ADC_BIT_LOW;
        return hs && !out16 ? ADC_BIT_LOW : ADC_BIT_HIGH;
    }

    int NoDdrLinePercent(int percent, int) override
    {
        const sensor801::NoDdrCaps& c = S.caps;
        if (!c.bOn)
            return percent;
        const bool binned = this->iBin == 2 || this->iBin == 4;
        int cap = percent;
        if (!this->bUSB3Host && binned)
            cap = c.iUsb2Binned;
        else if (this->bUSB3Host && static_cast<long long>(this->iWidth) * this->iHeight * this->iBin * this->iBin >
                                        c.llUsb3Pixels)
            cap = binned ? c.iUsb3Binned : c.iUsb3Full;
        return std::min(percent, cap);
    }

    Applied ProgramBandwidth(int value, int) override
    {
        using namespace sensor801;
        const Readout& r = Current();
        const int pkgMin = r.bBandwidthAtNormalMin ? r.aiPkgMinNormal[Ddr()] : this->iFrameLengthPkgMin;
        BandwidthInput in{};
        in.iPercent = value;
        in.iLinePercent = this->bDDREnable ? value : NoDdrLinePercent(value, value);
        in.bDdr = this->bDDREnable;
        in.iRate = this->LinkRate();
        in.iMaxDataSize = this->iMaxDataSize;
        in.llFrameBytes = FrameBytes();
        in.llRows = Rows();
        in.iBlankLines = r.iBlankRows;
        in.bHardBin = false;
        in.iSensorClkKHz = this->iCMOSClk;
        in.iPkgMin = pkgMin;
        const BandwidthSetting bw = BandwidthLawFor(r.fNoDdrLineFactor, in, false);
        this->usPkg = static_cast<unsigned short>(bw.iLine);
        iSensorHmax = SensorHmax(r, this->usPkg);
        this->SensorHold(true);
        for (unsigned short reg : kRegHmax)
            this->WriteSensor16(reg, static_cast<unsigned int>(iSensorHmax));
        this->SensorHold(false);
        this->SetFPGAHMAX(this->usPkg);
        if (this->Edition().bFrameBuffer)
            this->SetFPGABandWidth(bw.fFpgaPercent);
        return {bw.fFpgaPercent, false, in.iLinePercent};
    }

    void LogBandwidth(const Applied& applied) override
    {
        const sensor801::Readout& r = Current();
        const float fps = SensorFps(r, iSensorHmax);
        const double bytes = static_cast<double>(FrameBytes());
        DbgPrint(-1, "SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d, SensorPkg:%d \n",
                 this->iCMOSClk, static_cast<double>(fps), fps * bytes / 1000000.0, applied.iLogged, this->usPkg,
                 iSensorHmax);
        if (this->bDDREnable) {
            const double out = static_cast<double>(applied.fFpgaPercent) * 4;
            DbgPrint(-1, "SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", out,
                     bytes > 0 ? out * 1000000.0 / bytes : 0.0, static_cast<double>(applied.fFpgaPercent));
        }
    }

    bool ProgramGain(int gain) override
    {
        using namespace sensor801;
        const sensor801::Gain g = GainLaw(Current(), gain);
        this->SensorHold(true);
        this->WriteSensor(kRegConversionGain, g.bHighConversion ? 1 : 0);
        this->WriteSensor16(kRegGainCode, static_cast<unsigned int>(g.iCode));
        this->WriteSensor(kRegDigitalGain, static_cast<unsigned char>(g.iDigital));
        this->SensorHold(false);
        DbgPrint(-1, "SetGain", "Gain digital:%d Analog:%d \n", g.iDigital, g.iCode);
        return true;
    }

    bool BeforeLongExposure(std::atomic<bool>*) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (S.bTriggerModeFirst) {
            this->EnableFPGATriggerMode(true);
            this->EnableFPGAWaitMode(true);
        } else {
            this->EnableFPGAWaitMode(true);
            this->EnableFPGATriggerMode(true);
        }
        return true;
    }

    // The long exposure's line-sync stop (step 1 on, 0 off): only with the
    // frame buffer in use or on a USB 3 host.
    void LongExposureStep(int id) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (this->bDDREnable || this->bUSB3Host)
            this->EnableFPGAXHSStop(id != 0);
    }

private:
    int iSensorHmax = 0; // the sensor HMAX last written
};

#endif // EKR_SENSOR801CAMERA_H
