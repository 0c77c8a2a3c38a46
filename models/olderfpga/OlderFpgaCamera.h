// COlderFpgaCamera: the layer of the camera classes with a Sony-register
// sensor behind the older register-mapped FPGA without DDR frame buffer.
//
// One implementation of sensor and FPGA programming, window, timing,
// controls and streaming, parametrised by a family record (OlderFpgaFamily:
// read-out modes with their clocks, registers, rules) and an edition record
// (CameraRecord). The class is a template over its base: CCameraCool for
// cooled editions, CCameraBase for the others (OlderFpgaEdition.h).
//
// Programming:
//   - The FPGA is written in whole bytes (OlderFpgaFamily.h): the control
//     register's run and stop bytes, the format byte, the blanking bytes, and
//     the frame size, frame length and line length under its hold register.
//   - The sensor window: start under the sensor's hold register, size inside
//     the FPGA's hold; its sensor clock follows the read-out mode, with the
//     speed bits in the speed register.
//   - Long-exposure mode belongs to SetExp: from the family's threshold on it
//     writes the long-exposure run byte (and, where the family says, the low
//     power), below it the run byte and the clock again. The streaming calls
//     write the run and stop bytes of the mode that holds.
//   - InitCamera leaves the FPGA stopped; the sensor in standby where the
//     family's end of start-up says so. Only the capture thread starts
//     streaming.
//
// The layer every skeleton shares (common/SkeletonCamera.h) holds
// construction, the start and end of InitCamera, the bandwidth step, frame
// time, the thread bodies and the image read-out; the capture engine runs
// with the family's profile and long-exposure timeline.
//
// Locking as in the other skeletons: every multi-register sequence and the
// members it updates are under the camera's register lock (mtxUsb,
// recursive), never held while a thread is joined.
#ifndef EKR_OLDERFPGACAMERA_H
#define EKR_OLDERFPGACAMERA_H

#include "CameraBase.h"
#include "common/SkeletonCamera.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "olderfpga/OlderFpgaLaws.h"

template <class TBase>
class COlderFpgaCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    COlderFpgaCamera(const OlderFpgaFamily& family, const CameraRecord& edition);

    using Skeleton::iFrameLengthPkgMin;
    using Skeleton::iMaxDataSize;

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetHardwareBin(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    // The sensor's own thermometer where the family has one (else the base's 0).
    float GetSensorTempInside() override;

    // ---- Skeleton operations ---------------------------------------------
    // (InitSensorMode: the shared one. The mode follows the members:
    // Cam_SetResolution, SetOutput16Bits and SetCMOSClk program it.)
    // Blanking and read-out mode, sensor window size and FPGA frame size.
    bool Cam_SetResolution() override;
    // Output format of sensor and FPGA; the USB budget of the host.
    int SetOutput16Bits(bool on) override;
    // The clock of the current read-out mode, its speed bits and shortest line.
    bool SetCMOSClk() override;
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    // The highest frame rate and pixel rate of the frame time, kept for
    // exposures above the family's limit.
    void CalcMaxFPS() override;

    const OlderFpgaFamily& Family() const { return *pFamily; }
    // The read-out mode the members select (OF_MODE_*).
    int Mode() const;

protected:
    bool HardBinReadout() const { return this->bHardwareBin && this->iBin == 2; }

    // ---- Skeleton hooks --------------------------------------------------------
    int ReadoutBin() const override { return HardBinReadout() ? 1 : this->iBin; }
    ADC_BIT OutputAdc(bool out16) override;
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    // Sensor writes of an exposure beside its frame length and start line,
    // inside the sensor's hold, after the FPGA's frame length (default none).
    virtual void ProgramFrameExtras(const OlderFpgaShutter& shutter, long long rows);
    // The FPGA's output format for 8- or 16-bit output in mode m (the format
    // byte; on boards whose sensor times the frames also the output register).
    void ProgramFpgaOutput(bool on, const OlderFpgaMode& m);

    // A high-speed switch whose read-out takes a new region (another sensor
    // table): with 16-bit output only the flag is stored (16-bit output always
    // runs the full-precision read-out), else capture restarts around
    // reprogram() and the region, with beforeStart() between the region and
    // its start put back; true.
    template <class F, class G>
    bool SwitchHighSpeedAround(bool on, F reprogram, G beforeStart)
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bHighSpeed = on;
            if (this->bOutput16Bits)
                return true;
        }
        this->RestartAround(reprogram, beforeStart);
        return true;
    }
    template <class F>
    bool SwitchHighSpeedAround(bool on, F reprogram)
    {
        return SwitchHighSpeedAround(on, reprogram, [] {});
    }

    // Stores the exposure limited to the record's range, and the auto flag;
    // the exposure stored.
    unsigned long long StoreExposure(unsigned long long us, bool bAuto);

    // A value of `bytes` bytes into consecutive FPGA registers, low byte
    // first (inside the FPGA hold the caller opened).
    void WriteFpgaBytes(unsigned short reg, unsigned int value, int bytes);

private:
    // Writes the clock's speed byte and stores its shortest line and the clock.
    bool ProgramClock(int mode);
    // The mode's blanking bytes (inside the FPGA hold the caller opened).
    void WriteBlanking(const OlderFpgaMode& m);

    const OlderFpgaFamily* pFamily;
};

extern template class COlderFpgaCamera<CCameraBase>;

#endif // EKR_OLDERFPGACAMERA_H
