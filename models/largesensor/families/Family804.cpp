// Family 804 cameras: the two editions over the large-sensor skeleton, with
// the family's registers and rules in Family804Data.h. The skeleton does the
// window, bandwidth, streaming and capture from the record; what the 804's
// sensor does in code of its own is here:
//   - the exposure: the shortest frame with the shutter line SSH1, or a
//     frame stretched to the exposure (LargeSensorSsh1ShutterLaw), the FPGA's
//     wait and trigger mode from 1 s on;
//   - the gain: one analog code (single precision) into two register pairs;
//   - the offset, scaled, as 16 bits;
//   - no sensor clock request after the FPGA's set-up.
#include <mutex>

#include "EKRLog.h"
#include "largesensor/LargeSensorEdition.h"
#include "largesensor/families/Family804Data.h"

namespace largesensor804 {

template <class TBase>
class CFamily804Camera : public CLargeSensorCamera<TBase> {
public:
    using CLargeSensorCamera<TBase>::CLargeSensorCamera;

    bool SetExp(unsigned long long us, bool bAuto) override
    {
        const LargeSensorFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const unsigned long long e = this->TakeExposure(us, bAuto, false, this->kLongModeMark);
        const float lineUs = LargeSensorLineUs(this->usPkg, this->iCMOSClk);
        this->CalcMaxFPS();
        const LargeSensorSsh1 sh = LargeSensorSsh1ShutterLaw(f.ssh1, e, lineUs, this->iFrameTimeUs,
                                                            this->iBin * this->iHeight, this->iVMAXBase);
        this->iExpLines = sh.iExpLines;
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n",
                 static_cast<unsigned>(sh.llVmax), static_cast<unsigned>(sh.llSsh1), static_cast<double>(lineUs),
                 this->iFrameTimeUs, this->bLongExpMode ? 1 : 0,
                 static_cast<int>(std::min<unsigned long long>(e, 0x7FFFFFFF)));
        this->SetFPGAVMAX(static_cast<unsigned int>(sh.llVmax));
        DbgPrint(-1, "SetExp", "SSH1:0X%x \n", static_cast<unsigned>(sh.llSsh1));
        return this->WriteSensor16(f.usShutterReg, static_cast<unsigned int>(sh.llSsh1));
    }

    bool SetGain(int gain, bool bAuto) override
    {
        const LargeSensorFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->bAutoGain = bAuto;
        this->iGain = std::min(std::max(gain, this->iGainMin), this->iGainMax);
        const unsigned int code = static_cast<unsigned int>(LargeSensorGainCodeSingle(f.gain.iCodeFull, this->iGain));
        this->WriteSensor16(f.usGainReg, code);
        this->WriteSensor16(static_cast<unsigned short>(f.iGainReg2), code);
        return true;
    }

    bool SetBrightness(int offset) override
    {
        const LargeSensorFamily& f = this->Family();
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBrightness = std::min(std::max(offset, this->iOffsetMin), this->iOffsetMax);
        return this->WriteSensor16(f.usOffsetReg, static_cast<unsigned int>(this->iBrightness * f.iOffsetScale));
    }

protected:
    void AfterFpgaSetUp() override {} // the sensor runs from the FPGA's clock
};

} // namespace largesensor804

EKR_LARGESENSOR_EDITION(CCameraS804MC, family804::kFamily, family804::kMC, largesensor804::CFamily804Camera)
EKR_LARGESENSOR_EDITION(CCameraS804MC_Pro, family804::kFamily, family804::kMC_Pro, largesensor804::CFamily804Camera)
