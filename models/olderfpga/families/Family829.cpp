// Family 829 camera: the older-FPGA layer with the family's record
// (Family829Data.h) and what its board does beyond the layer's scheme:
//   - the FPGA's control register is written whole from the camera's own
//     copy: stopped at start-up with the run bit set in the copy only, the
//     stop bit switched by streaming and pulsed by a start change during
//     capture (so the FPGA restarts with the new window), bits 7..6 while the
//     long-exposure mode holds;
//   - the window lives in the FPGA: its blanking is the window's start plus
//     a fixed offset, its frame size the window; the sensor gets only its ADC
//     mode (with the read-out, inside the FPGA's hold), shutter row, gain and
//     black level;
//   - exposure, shutter row and gain follow the rules of family 843's sensor,
//     whose register map this sensor speaks (the large-sensor laws, with 843's
//     record), over the FPGA's fixed frame length; the gain's ADC trims
//     follow the analog code in the high-speed read-out;
//   - a long exposure whose wait ends early (a stop, a new exposure) tells
//     the sensor so before the trigger signal falls.
#include <atomic>
#include <mutex>

#include "EKRLog.h"
#include "common/RegionStart.h"
#include "linuxstubs.h"
#include "largesensor/LargeSensorLaws.h"
#include "olderfpga/OlderFpgaEdition.h"
#include "olderfpga/families/Family829Data.h"

namespace olderfpga829 {

using namespace family829;

constexpr bool HighSpeed8(bool highSpeed, bool out16)
{
    return highSpeed && !out16;
}

template <class TBase>
class CCamera829 : public COlderFpgaCamera<TBase> {
    using Layer = COlderFpgaCamera<TBase>;

public:
    CCamera829(const OlderFpgaFamily& family, const CameraRecord& edition) : Layer(family, edition) {}

    bool InitCamera() override
    {
        {
            // The layer writes the stopped byte; the run bit reaches the FPGA
            // with the copy's next write.
            std::lock_guard<CMutex> lock(this->mtxUsb);
            ucFPGACtrl = kCtrlAtInit | kCtrlRunBit;
        }
        return Layer::InitCamera();
    }

    // The window's start is the FPGA's blanking; while capture runs the FPGA
    // restarts with it (the stop bit pulsed).
    bool SetStartPos(int x, int y) override
    {
        const int alignedX = StepStart(x, 4), alignedY = StepStart(y, 2);
        this->StoreStart(alignedX, alignedY);
        const bool running = this->IsCaptureRunning();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const OlderFpgaMode& m = this->Family().aModes[OF_MODE_NORMAL];
        const int hblk = this->iStartX + m.iHblk, vblk = this->iStartY + m.iVblk;
        DbgPrint(-1, "SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", alignedX, alignedY, this->iStartX,
                 this->iStartY);
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        this->WriteFpgaBytes(FPGA_REG_HBLK, static_cast<unsigned int>(hblk) & 0xFFFF, 2);
        this->WriteFpgaBytes(FPGA_REG_VBLK, static_cast<unsigned int>(vblk) & 0xFFFF, 2);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
        if (running) {
            WriteCtrl(ucFPGACtrl | kCtrlStopBit);
            WriteCtrl(ucFPGACtrl & ~kCtrlStopBit);
        }
        return true;
    }

    // The frame size, all the FPGA needs of the window besides its start.
    bool Cam_SetResolution() override
    {
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        this->WriteFpgaBytes(FPGA_REG_HEIGHT, static_cast<unsigned int>(this->iBin * this->iHeight), 2);
        this->WriteFpgaBytes(FPGA_REG_WIDTH, static_cast<unsigned int>(this->iBin * this->iWidth), 2);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
        return true;
    }

    // The ADC mode of the read-out the type and flag select, and its shortest
    // line; the gain's trims follow the mode.
    bool InitSensorMode(bool, int bin, bool highSpeed, IMAGE_TYPE type) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBin = bin;
        const bool hs8 = HighSpeed8(highSpeed, IsOutput16(type));
        const OlderFpgaMode& m = this->Family().aModes[hs8 ? OF_MODE_HIGH_SPEED : OF_MODE_NORMAL];
        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        this->WriteSensorList(m.table);
        this->iFrameLengthPkgMin = m.iPkgMin;
        ucFPGACtrl &= static_cast<unsigned char>(~kCtrlLaneBits);
        WriteCtrl(ucFPGACtrl);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
        WriteGainCode(hs8);
        return true;
    }

    bool SetHighSpeedMode(bool on) override
    {
        return this->SwitchHighSpeedAround(on, [this] {
            this->InitSensorMode(false, this->iBin, this->bHighSpeed, this->iImageType);
        });
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        const OlderFpgaFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long e = this->StoreExposure(us, bAuto);

        // The mode is this setter's alone: the capture thread only reads it.
        if (e >= f.ullLongExpUs && !this->bLongExpMode) {
            ucFPGACtrl |= kCtrlLongBits;
            WriteCtrl(ucFPGACtrl);
            this->bLongExpMode = true;
            DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
        } else if (e < f.ullLongExpUs && this->bLongExpMode) {
            DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
            ucFPGACtrl &= static_cast<unsigned char>(~kCtrlLongBits);
            WriteCtrl(ucFPGACtrl);
            this->SetCMOSClk();
            this->bLongExpMode = false;
        }

        const int d = HighSpeed8(this->bHighSpeed, this->bOutput16Bits) ? kStartCorrectionHighSpeed8 : kStartCorrection;
        const float lineUs = LargeSensorLineUs(this->usPkg, this->iCMOSClk);
        this->iFrameTimeUs = LargeSensorFrameTimeUs(kVmaxBase, this->usPkg, this->iCMOSClk);
        this->CalcMaxFPS();
        const unsigned long long frameUs = static_cast<unsigned long long>(std::max(this->iFrameTimeUs, 0));
        const LargeSensorShutter sh =
            LargeSensorShutterLaw(kSensor, {e, e, e > frameUs, kVmaxBase, this->usPkg, this->iCMOSClk, d});
        this->iExpLines = sh.iExpLines;
        DbgPrint(-1, "SetExp", "VMAX:0x%x SHR:0X%x SVR:0X%x SPL:0X%x\n", static_cast<unsigned>(sh.llVmax),
                 static_cast<unsigned>(sh.llShr), 0u, 0u);
        DbgPrint(-1, "SetExp", "1h:%2.2fus 1f:%d mode:%d time:%d(us) \n", static_cast<double>(lineUs),
                 this->iFrameTimeUs, this->bLongExpMode ? 1 : 0,
                 static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF)));

        this->WriteFPGAREG(FPGA_REG_HOLD, 1);
        this->WriteFpgaBytes(FPGA_REG_VMAX, static_cast<unsigned int>(sh.llVmax), 3);
        this->WriteFPGAREG(FPGA_REG_HOLD, 0);
        this->WriteSensor16(kSensor.usShutterReg, static_cast<unsigned int>(sh.llShr));
        bool ok = true;
        for (unsigned short r = 0; r < 4; r++)
            ok = this->WriteSensor(static_cast<unsigned short>(kSensor.usShutterZeroReg + r), 0);
        return ok;
    }

    bool SetGain(int gain, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoGain = bAuto;
        this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
        WriteGainCode(HighSpeed8(this->bHighSpeed, this->bOutput16Bits));
        return true;
    }

    bool StartSensorStreaming() override
    {
        this->WriteSensor(kStandbyReg, 0);
        PauseMs(kStreamPauseMs);
        this->WriteSensor(kStreamReg, kStreamValue);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        ucFPGACtrl &= static_cast<unsigned char>(~kCtrlStopBit);
        return WriteCtrl(ucFPGACtrl);
    }

    bool StopSensorStreaming() override
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            ucFPGACtrl |= kCtrlStopBit;
            WriteCtrl(ucFPGACtrl);
        }
        return this->WriteSensor(kStandbyReg, 1);
    }

protected:
    // The FPGA's frame is kVmaxBase lines whatever the window.
    int FrameLines() const override { return kVmaxBase - 1; }

    // The frame rate the link allows at full bandwidth and the line length written.
    void LogBandwidth(const typename Layer::BandwidthApplied& applied) override
    {
        const double pixels = static_cast<double>(this->iBin * this->iWidth) * (this->iBin * this->iHeight);
        const double bytes = pixels * (this->bOutput16Bits ? 2 : 1);
        const double fps = bytes > 0 ? this->iMaxDataSize * 1000.0 / bytes : 0.0;
        DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f 1H:%dp value:%d pkg:%d \n", this->iCMOSClk, fps,
                 bytes * fps / 1000000.0, 0, applied.iLogged, this->usPkg);
    }

    // ---- Capture hooks: the long exposure ended early ------------------------------
    bool BeforeLongExposure(std::atomic<bool>* run) override
    {
        pLongRun = run;
        ullLongExposure = this->lExposure;
        return true;
    }

    void LongExposureStep(int id) override
    {
        if (id != kStepEndedEarly || pLongRun == nullptr)
            return;
        // Only the polled wait can end early.
        if (ullLongExposure > this->timeline.ullPolledAboveUs && (!*pLongRun || this->lExposure != ullLongExposure))
            this->WriteSensor(kLongEndedEarlyReg, 1);
    }

private:
    bool WriteCtrl(unsigned int value) { return this->WriteFPGAREG(FPGA_REG_CTRL, static_cast<unsigned short>(value & 0xFF)); }

    // Gain code, trims and digital steps of the stored gain (under mtxUsb).
    void WriteGainCode(bool highSpeed8)
    {
        const LargeSensorGain g = LargeSensorGainLaw(kSensor.gain, this->iGain);
        const Trims t = TrimsOf(g.iCode, highSpeed8);
        this->WriteSensor16(kSensor.usGainReg, static_cast<unsigned int>(g.iCode));
        this->WriteSensor16(kTrimReg1, static_cast<unsigned int>(t.iTrim1));
        this->WriteSensor16(kTrimReg2, static_cast<unsigned int>(t.iTrim2));
        this->WriteSensor(kSensor.usDigitalGainReg, static_cast<unsigned char>(g.iDigitalSteps));
    }

    // The FPGA's control register as the camera last composed it.
    unsigned char ucFPGACtrl = kCtrlAtInit | kCtrlRunBit;
    // The long exposure under way (the capture thread's).
    std::atomic<bool>* pLongRun = nullptr;
    unsigned long long ullLongExposure = 0;
};

} // namespace olderfpga829

EKR_OLDERFPGA_EDITION(CCameraS829MC, family829::kFamily, family829::kMC, olderfpga829::CCamera829)
