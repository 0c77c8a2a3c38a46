// Families 825, 837 and 844: the four classes of the large-sensor set whose
// colour sensor takes one analog gain per channel, over the large-sensor
// skeleton with one block of code for the three families (their constants
// in Family825Data.h, Family837Data.h, Family844Data.h and the shared
// ChannelGainFamily.h). What these sensors do differently from the skeleton:
//   - the read-out mode is written whole by every region (the table, its
//     shortest line and the FPGA's blanking), with the sensor rows read;
//   - white balance lives in the sensor's channel gains; above the family's
//     threshold the analog gains stay there and the FPGA's first channel gain
//     carries the rest (LargeSensorChannelGainLaw);
//   - the exposure is the FPGA's frame length and the sensor's shutter line
//     SSH1; from 1 s on the FPGA's wait and trigger mode times it, which
//     only SetExp leaves (on a USB 2 host the wait mode stays on). Editions
//     with the DDR buffer then keep a one-frame program in the sensor;
//   - the offset is 16 bits, high register first.
#include <mutex>

#include "EKRLog.h"
#include "largesensor/LargeSensorEdition.h"
#include "largesensor/families/Family825Data.h"
#include "largesensor/families/Family837Data.h"
#include "largesensor/families/Family844Data.h"

namespace channelgain {

// Exposures above this take the FPGA-timed long-exposure mode, us.
constexpr unsigned long long kLongExposureAboveUs = 999999;

template <class TBase>
class CChannelGainCamera : public CLargeSensorCamera<TBase> {
    using Base = CLargeSensorCamera<TBase>;

public:
    using Base::Base;

    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override
    {
        if (!this->SetCentredRegion(width, height, bin, type))
            return false;
        // The threshold may follow the hardware bin.
        this->SetGain(this->iGain, this->bAutoGain);
        return true;
    }

    // The high-speed read-out (837) is a region's mode table: the region
    // programmed anew, the offset written again after it, the start kept;
    // while capture ran, whether it started again.
    bool SetHighSpeedMode(bool on) override
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bHighSpeed = on;
            if (this->Family().aModes[LS_MODE_HIGH_SPEED].regs.iCount == 0 || this->HardBinReadout() ||
                this->bOutput16Bits)
                return true; // takes effect when the read-out mode is next chosen
        }
        const bool running = this->PauseCapture();
        this->ReapplyRegion([&] { this->SetBrightness(this->iBrightness); });
        return running ? this->RestartCapture() : true;
    }

    // The mode's table is written by Cam_SetResolution with every region.
    bool InitSensorMode(bool, int bin, bool, IMAGE_TYPE) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBin = bin;
        return true;
    }

    bool Cam_SetResolution() override
    {
        const LargeSensorChannelGain& cg = this->Family().channelGain;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        DbgPrint(-1, "Cam_SetResolution", "SetResolution %d * %d!\n", this->iFPGAWidth, this->iFPGAHeight);
        const LargeSensorMode& m = this->Family().aModes[this->ReadoutMode(this->bOutput16Bits)];
        this->iFrameLengthPkgMin = m.iPkgMin;
        this->SetFPGAVBLK(static_cast<unsigned short>(m.iVblk));
        this->WriteSensorList(m.regs);
        this->WriteSensor16(cg.usWindowRowsReg, static_cast<unsigned int>(this->iFPGAHeight + cg.iWindowRowsAdd));
        if (cg.bWidthFirst)
            this->SetFPGAWidth(this->iFPGAWidth);
        this->SetFPGAHeight(this->iFPGAHeight);
        if (!cg.bWidthFirst)
            this->SetFPGAWidth(this->iFPGAWidth);
        return true;
    }

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        const LargeSensorFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoExp = bAuto;
        const unsigned long long e = this->ClampExposure(us);
        this->lExposure = e;
        if (e > kLongExposureAboveUs) {
            if (!this->bLongExpMode) {
                if (f.channelGain.bTriggerBeforeWait) {
                    this->EnableFPGATriggerMode(true);
                    this->EnableFPGAWaitMode(true);
                } else {
                    this->EnableFPGAWaitMode(true);
                    this->EnableFPGATriggerMode(true);
                }
                this->bLongExpMode = true;
                DbgPrint(-1, "SetExp", "-----Enter long exp mode\n");
            }
        } else if (this->bLongExpMode) {
            DbgPrint(-1, "SetExp", "-----Exit long exp mode\n");
            // A USB 2 host keeps the FPGA's wait mode for the short exposures.
            this->EnableFPGAWaitMode(!this->bUSB3Host);
            this->EnableFPGATriggerMode(false);
            this->bLongExpMode = false;
        }

        const float lineUs = LargeSensorLineUs(this->usPkg, this->iCMOSClk);
        const int frameUs = this->iFrameTimeUs;
        this->CalcMaxFPS();
        // With the DDR buffer a long exposure keeps one full frame in the
        // sensor; the FPGA times the exposure itself.
        const bool oneFrame = this->bLongExpMode && this->Edition().bFrameBuffer;
        const unsigned long long t = oneFrame ? static_cast<unsigned long long>(std::max(frameUs, 0)) : e;
        const LargeSensorSsh1 sh = LargeSensorSsh1ShutterLaw(f.ssh1, t, lineUs, frameUs, this->iVMAXBase,
                                                            this->iVMAXBase);
        this->iExpLines = sh.iExpLines;
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x mode:%d timeus:%d\n", static_cast<unsigned>(sh.llVmax),
                 static_cast<unsigned>(sh.llSsh1), this->bLongExpMode ? 1 : 0,
                 static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF)));
        if (f.channelGain.bSecondExpLog)
            DbgPrint(-1, "SetExp", "1f:%ld xfer:%ld pkg:%d \n", static_cast<long>(frameUs),
                     static_cast<long>(this->iXferTimeUs), this->usPkg);
        this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
        this->WriteSensor16(f.usShutterReg, static_cast<unsigned int>(sh.llSsh1));
        return true;
    }

    bool SetGain(int gain, bool bAuto) override
    {
        const LargeSensorChannelGain& cg = this->Family().channelGain;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoGain = bAuto;
        this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
        const int threshold = this->HardBinReadout() ? cg.iThresholdHardBin3 : cg.iThreshold;
        const LargeSensorChannelGains g =
            LargeSensorChannelGainLaw(cg, this->iGain, threshold, this->iWB_R, this->iWB_B);
        // The other three FPGA channel gains stay at unity.
        this->SetFPGAGain(g.iDigital, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY, FPGA_GAIN_UNITY);
        this->WriteSensor16(cg.usBlueReg, static_cast<unsigned int>(g.iBlue));
        this->WriteSensor16(cg.usRedReg, static_cast<unsigned int>(g.iRed) << cg.iRedShift);
        this->WriteSensor16(cg.usGreenReg, static_cast<unsigned int>(g.iGreen));
        this->WriteSensor16(cg.usGreenReg2, static_cast<unsigned int>(g.iGreen));
        DbgPrint(-1, "SetGain", "Gain digital:%d R:%3.2f B:%3.2f G:%d R:%d B:%d\n", g.iDigital,
                 static_cast<double>(g.fRedDb), static_cast<double>(g.fBlueDb), g.iGreen, g.iRed, g.iBlue);
        return true;
    }

    // White balance is the sensor's: the gain applied again with it.
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoWB = bAuto;
        this->iWB_R = std::min(std::max(wbR, this->iWBMin), this->iWBMax);
        this->iWB_B = std::min(std::max(wbB, this->iWBMin), this->iWBMax);
        return this->SetGain(this->iGain, this->bAutoGain);
    }

    bool SetBrightness(int offset) override
    {
        const LargeSensorChannelGain& cg = this->Family().channelGain;
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
        this->WriteSONYREG(cg.usOffsetHighReg, static_cast<unsigned char>((this->iBrightness >> 8) & 0xFF));
        return this->WriteSONYREG(cg.usOffsetLowReg, static_cast<unsigned char>(this->iBrightness & 0xFF));
    }

protected:
    // The 14-bit read-out runs the ADC wide, the others narrow.
    ADC_BIT OutputAdc(bool out16) override
    {
        return this->ReadoutMode(out16) == LS_MODE_NORMAL ? ADC_BIT_HIGH : ADC_BIT_LOW;
    }

    // No sensor clock request: the sensor runs from the FPGA's clock.
    void AfterFpgaSetUp() override {}
};

} // namespace channelgain

EKR_LARGESENSOR_EDITION(CCameraS825MC_Pro, family825::kFamily, family825::kMC_Pro, channelgain::CChannelGainCamera)
EKR_LARGESENSOR_EDITION(CCameraS837MC_Pro, family837::kFamily, family837::kMC_Pro, channelgain::CChannelGainCamera)
EKR_LARGESENSOR_EDITION(CCameraS844MC, family844::kFamilyMC, family844::kMC, channelgain::CChannelGainCamera)
EKR_LARGESENSOR_EDITION(CCameraS844MC_Pro, family844::kFamilyPro, family844::kMC_Pro, channelgain::CChannelGainCamera)
