// Family 835 camera: the older-FPGA layer with the family's record
// (Family835Data.h) on a board whose sensor times the frames:
//   - start-up: the sensor's reset, the FPGA's control register 0 (never
//     written again), its output register and format, unity colour gains,
//     all without the FPGA's hold (register 0x01 is the output register here);
//   - the sensor clock follows the read-out and drops to the slowest clock
//     for exposures from 500 ms (the line length and the highest frame rate
//     anew at every switch);
//   - frame length, line length and start line are the sensor's, inside its
//     hold; the capture thread's frame period is the sensor's frame at the
//     current line, kept current by SetExp, which every change of window,
//     line or clock runs;
//   - white balance in two of the FPGA's colour gains, without hold;
//   - streaming by the sensor's standby and master start alone.
// A bandwidth change (the control's or the capture thread's automatic
// lowering) re-applies the exposure, so that frame length and start line
// follow the new line length and the exposure time stays what was set.
#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "common/SensorPort.h"
#include "olderfpga/OlderFpgaEdition.h"
#include "olderfpga/families/Family835Data.h"

namespace olderfpga835 {

using namespace family835;

template <class TBase>
class CCamera835 : public COlderFpgaCamera<TBase> {
    using Layer = COlderFpgaCamera<TBase>;

public:
    CCamera835(const OlderFpgaFamily& family, const CameraRecord& edition) : Layer(family, edition)
    {
        // Auto exposure goes no further than the longest exposure.
        this->iAutoExpMaxMs = std::min(this->iAutoExpMaxMs, this->iExpMax / 1000);
    }

    bool InitCamera() override
    {
        if (!this->BeginInit())
            return false;
        const OlderFpgaFamily& f = this->Family();
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->GetFPGAVer(&this->usFPGAModel, this->ucFPGAVer);
            this->WriteSensorList(f.startup, false);
            this->WriteFPGAREG(FPGA_REG_CTRL, kOlderCtrlReset);
            PauseMs(FPGA_RESET_PAUSE_MS);
            this->WriteFPGAREG(kSensorTiming.usFpgaOutput, kFpgaOutputAtInit);
            this->WriteFPGAREG(FPGA_REG_FORMAT, kFpgaFormatAtInit);
            this->WriteFpgaBytes(FPGA_REG_GAIN, FPGA_GAIN_UNITY * 0x01010101u, 4);
            this->WriteSensorList(f.afterStartup, false);
        }
        this->FinishInit(f.startUpEnd);
        return true;
    }

    // The mode's clock.
    bool SetCMOSClk() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        return SetCMOSClk(this->Family().aModes[this->Mode()].iClockKHz);
    }

    // A clock of the modes with its speed bits and shortest line; any other
    // clock is the slowest one's setting.
    bool SetCMOSClk(int kHz)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (!this->bDeviceOpen)
            return false;
        DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", kHz);
        int bits = kSensorTiming.iSlowSpeedBits, pkgMin = kSensorTiming.iSlowPkgMin;
        for (const OlderFpgaMode& m : this->Family().aModes)
            if (m.iClockKHz == kHz) {
                bits = m.iSpeedBits;
                pkgMin = m.iPkgMin;
            }
        this->WriteSensor(this->Family().regs.usSpeed, static_cast<unsigned char>(bits));
        this->iFrameLengthPkgMin = pkgMin;
        this->iCMOSClk = kHz;
        return true;
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        const OlderFpgaFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long e = this->StoreExposure(us, bAuto);

        // The slowest clock from 500 ms on, the mode's below; the line length
        // and the highest frame rate anew for the clock, as a bandwidth
        // change gives them (the exposure follows here, and with it the
        // frame time that rate is taken from).
        const bool slow = e >= kSensorTiming.ullSlowFromUs;
        const bool switched = slow != (this->iCMOSClk == kSensorTiming.iSlowClockKHz);
        if (switched) {
            if (slow) {
                DbgPrint(-1, "SetExp", "exp > 500ms Set slowest speed\n");
                SetCMOSClk(kSensorTiming.iSlowClockKHz);
            } else {
                DbgPrint(-1, "SetExp", "exp < 500ms recover speed\n");
                SetCMOSClk();
            }
            this->LogBandwidth(ProgramBandwidth(this->iFPSPerc, this->iFPSPerc));
        }

        const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
        const int perClock = kSensorTiming.iLineClockKHz / std::max(this->iCMOSClk, 1);
        const int line = this->usPkg / std::max(perClock, 1); // in sensor clocks
        const OlderFpgaShutter sh = OlderFpgaShutterLaw(f, e, rows, line, this->iCMOSClk,
                                                        this->bHighSpeed ? kConstantHighSpeedUs : kConstantUs);
        this->iFrameTimeUs = CaptureFrameUs(rows, this->usPkg, this->iCMOSClk);
        if (switched)
            this->CalcMaxFPS();
        this->iExpLines = sh.iExpLines;
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x 1h:%dp %2.2fus 1f:%d mode:%d timeus:%d\n",
                 static_cast<unsigned>(sh.llVmax), static_cast<unsigned>(sh.llSsh1), line * 2,
                 static_cast<double>(OlderFpgaLineUs(line, this->iCMOSClk)), sh.iFrameTimeUs,
                 this->bLongExpMode ? 1 : 0, static_cast<int>(std::min(e, 0x7FFFFFFFULL)));

        const OlderFpgaRegisters& r = f.regs;
        this->WriteSensor(r.usHold, 1);
        WriteSensorBytes(kSensorTiming.usVmax, static_cast<unsigned long long>(sh.llVmax), 3);
        WriteSensorBytes(r.usSsh1, static_cast<unsigned long long>(sh.llSsh1), 3);
        return this->WriteSensor(r.usHold, 0);
    }

    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoWB = bAuto;
        this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
        this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
        this->WriteFPGAREG(kFpgaGainRed, static_cast<unsigned short>(OlderFpgaWhiteBalanceByte(this->iWB_R)));
        return this->WriteFPGAREG(kFpgaGainBlue, static_cast<unsigned short>(OlderFpgaWhiteBalanceByte(this->iWB_B)));
    }

    bool StartSensorStreaming() override { return this->WriteSensorList(kStreamStart); }
    bool StopSensorStreaming() override { return this->WriteSensorList(kStreamStop); }

protected:
    // The sensor's line length for the stored percent, inside its hold.
    typename Layer::BandwidthApplied ProgramBandwidth(int value, int percent) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const long long rows = static_cast<long long>(this->iBin) * this->iHeight;
        const long long columns = static_cast<long long>(this->iBin) * this->iWidth;
        this->usPkg = static_cast<unsigned short>(LineLength(this->iMaxDataSize, value, this->bOutput16Bits, rows,
                                                             columns, this->iCMOSClk, this->iFrameLengthPkgMin));
        const unsigned short hold = this->Family().regs.usHold;
        this->WriteSensor(hold, 1);
        WriteSensorBytes(kSensorTiming.usHmax, this->usPkg, 2);
        this->WriteSensor(hold, 0);
        return {FPGA_NO_GAP_PERCENT, false, percent};
    }

private:
    // A value of `bytes` bytes into consecutive sensor registers, low byte first.
    void WriteSensorBytes(unsigned short reg, unsigned long long value, int bytes)
    {
        for (const REG_ENTRY& w : SplitLowFirst(reg, value, bytes))
            this->WriteSensor(w.reg, static_cast<unsigned char>(w.value));
    }
};

} // namespace olderfpga835

EKR_OLDERFPGA_EDITION(CCameraS835MC, family835::kFamily, family835::kMC, olderfpga835::CCamera835)
