// Family 820 cameras: the two editions over the frame-buffer skeleton with
// the 820 sensor's rules (Sensor820.h) in place of the skeleton's window,
// mode, shutter, gain, offset and streaming rules; the family's registers,
// tables and long-exposure timeline are in Family820Data.h. Start-up,
// bandwidth, controls, mode switches, threads and read-out are the
// skeleton's.
#include <algorithm>
#include <mutex>

#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/SensorPort.h"
#include "framebuffer/families/Family820Data.h"
#include "framebuffer/FrameBufferEdition.h"

template <class TBase>
class CCamera820 : public CFrameBufferCamera<TBase> {
    using Base = CFrameBufferCamera<TBase>;

public:
    CCamera820(const FrameBufferFamily& family, const CameraRecord& edition) : Base(family, edition) {}

    // The power bits of register 0x00, read, changed and written back so
    // that the mode bits stay. A failed read writes nothing (a byte built
    // on 0 would clear the mode bits) and fails.
    bool CamSetStandby(bool on) { return SetPowerBit(sensor820::kPowerStandby, on); }
    bool CamSetSleep(bool on) { return SetPowerBit(sensor820::kPowerSleep, on); }
    bool CamSetWakeup(bool on) { return SetPowerBit(sensor820::kPowerWakeup, on); }

    // The low-power register set of a long exposure's sleep; true.
    bool CamSetAdditionalRegForSleep(bool on)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensorList(on ? RegList(family820::kLowPowerOn) : RegList(family820::kLowPowerOff));
        return true;
    }

    // The mode table of the hardware-bin geometry or the full one; a change
    // of image type alone keeps the loaded table (and the power bits).
    bool InitSensorMode(bool hardwareBin, int bin, bool, IMAGE_TYPE type) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        if (bin == this->iBin && type != this->iImageType)
            return true;
        const bool bin2 = hardwareBin && bin == 2;
        this->WriteSensorList(bin2 ? RegList(family820::kModeBin2) : RegList(family820::kModeFull));
        this->iFrameLengthPkgMin = sensor820::PkgMinOfMode(bin2, this->bOutput16Bits);
        return true;
    }

    int SetOutput16Bits(bool on) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const int size = Base::SetOutput16Bits(on);
        this->iFrameLengthPkgMin = sensor820::PkgMinOfOutput(this->HardBinReadout(), on);
        return size;
    }

    // Rows in the sensor, columns in the FPGA.
    bool SetStartPos(int x, int y) override
    {
        this->StoreStartPos(x, y);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        DbgPrint(-1, "SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
        const sensor820::Window w = sensor820::WindowLaw(this->iStartX, this->iStartY, this->HardBinReadout());
        this->SetFPGAHBLK(static_cast<unsigned short>(w.iHBlank));
        this->SetFPGAVBLK(static_cast<unsigned short>(w.iVBlank));
        this->WriteSensor16(sensor820::kRegStartRow, static_cast<unsigned int>(w.iStartRow));
        return true;
    }

    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const int columns = this->SoftBin() * this->iWidth;
        const int rows = this->SoftBin() * this->iHeight;
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
        DbgPrint(-1, "Cam_SetResolution", "SetResolution, height:%d  width:%d !\n", rows, columns);
        this->WriteSensor16(sensor820::kRegHeight, static_cast<unsigned int>(rows));
        this->SetFPGAHeight(rows);
        this->SetFPGAWidth(columns);
        return true;
    }

    // Entering the long-exposure mode switches the FPGA's wait and trigger
    // modes on at once, leaving it switches them off. The shutter start goes
    // to the sensor in line pairs; the FPGA's frame length is doubled in the
    // hardware-bin geometry.
    bool SetExp(unsigned long long us, bool bAuto) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        us = this->TakeExposure(us, bAuto, false, "-----");
        const float lineUs = this->LineUs();
        const int frameUs = this->iFrameTimeUs;
        this->CalcMaxFPS();
        // The cooled edition's sensor runs one frame (and a little) in
        // long-exposure mode; the FPGA and the capture thread time the exposure.
        unsigned long long timing = us;
        if (this->bLongExpMode && this->Edition().bFrameBuffer)
            timing = static_cast<unsigned long long>(std::max(frameUs, 0)) + sensor820::kLongFrameExtraUs;
        const sensor820::Shutter sh = sensor820::ShutterLaw(
            timing, lineUs, frameUs, static_cast<long long>(this->SoftBin()) * this->iHeight, this->HardBinReadout());
        this->iExpLines = sh.iExpLines;
        DbgPrint(-1, "SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n",
                 static_cast<unsigned>(sh.llFpgaVmax), static_cast<unsigned>(sh.iShutter), static_cast<double>(lineUs),
                 frameUs, this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<unsigned long long>(us, 0x7FFFFFFF)));
        this->SetFPGAVMAX(static_cast<unsigned int>(sh.llFpgaVmax));
        return this->WriteSensor16(sensor820::kRegShutter, static_cast<unsigned int>(sh.iShutter));
    }

    // The offset x 10 as the black level, as given (the control keeps it
    // within its caps); the result of the high byte's write.
    bool SetBrightness(int offset) override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->iBrightness = offset;
        const unsigned int level = static_cast<unsigned int>(offset * sensor820::kBlackLevelPerOffset) & 0xFFFF;
        return this->WriteSensor16(sensor820::kRegBlackLevel, level);
    }

    bool StartSensorStreaming() override
    {
        this->WriteSensorList(family820::kRunning);
        CamSetWakeup(true);
        PauseMs(10);
        CamSetStandby(false);
        return this->FPGAStart();
    }

    bool StopSensorStreaming() override
    {
        this->FPGAStop();
        return CamSetStandby(true);
    }

protected:
    // After InitCamera the sensor stays out of standby (the FPGA is stopped)
    // until the capture thread's first stop.
    void IdleAfterInit() override {}

    // The start-up's one pause ahead of the sensor's power sequence, then
    // the FPGA's register 0xD4 (the table begins with the sequence).
    void BeforeStartupTable() override
    {
        PauseMs(5);
        this->WriteFPGAREG(sensor820::kFpgaStartupReg, sensor820::kFpgaStartupValue);
    }

    ADC_BIT OutputAdc(bool) override { return this->HardBinReadout() ? ADC_BIT_LOW : ADC_BIT_HIGH; }

    // The FPGA counts two lines a frame row in the hardware-bin geometry.
    int RateLines() const override { return this->FrameLines() * (this->HardBinReadout() ? 2 : 1); }

    bool ProgramGain(int gain) override
    {
        const sensor820::Gain g = sensor820::GainLaw(gain);
        for (unsigned short reg : sensor820::kRegGainCode)
            this->WriteSensor16(reg, static_cast<unsigned int>(g.iCode));
        this->WriteSensor(sensor820::kRegGainZero, 0);
        this->WriteSensor(sensor820::kRegDigital, static_cast<unsigned char>((g.iDigital * 16) & 0xFF));
        return true;
    }

    void LongExposureStep(int id) override
    {
        using namespace family820;
        switch (id) {
        case kStepLowPowerOn:
        case kStepLowPowerOff:
            CamSetAdditionalRegForSleep(id == kStepLowPowerOn);
            break;
        case kStepAsleep: {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            CamSetSleep(true);
            this->WriteSensorList(kAsleep);
            DbgPrint(-1, "WorkingFunc", "wait:%ld\n", 1000L);
            break;
        }
        case kStepWake:
            CamSetSleep(false);
            break;
        case kStepRunning: {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->WriteSensorList(kRunning);
            break;
        }
        case kStepExtIoAsleep:
        case kStepExtIoAwake:
            this->SetExtendIOValue(id == kStepExtIoAsleep ? sensor820::kExtIoAsleep : sensor820::kExtIoAwake);
            break;
        default:
            break;
        }
    }

private:
    bool SetPowerBit(unsigned char bit, bool on)
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        unsigned char reg = 0;
        if (!this->ReadSONYREG(sensor820::kRegPower, &reg)) {
            DbgPrint(-1, "SetPowerBit", "power register unread: bit 0x%x not %s\n", bit, on ? "set" : "cleared");
            return false;
        }
        return this->WriteSONYREG(sensor820::kRegPower, PowerBits(reg, bit, on));
    }
};

EKR_FRAMEBUFFER_EDITION(CCameraS820MC, family820::kFamily, family820::kMC, CCamera820)
EKR_FRAMEBUFFER_EDITION(CCameraS820MC_Pro, family820::kFamily, family820::kMC_Pro, CCamera820)
