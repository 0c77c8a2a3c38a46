// CSmallSensorCamera: the skeleton of the small-sensor camera classes.
//
// One implementation of sensor and FPGA programming, timing, exposure,
// controls and image read-out, parametrised by a family record
// (SmallSensorFamily: registers, read-out modes, clocks, timing constants,
// gain law, capture profile) and an edition record (CameraRecord: names,
// product, limits, capabilities). The class is a template over its base:
// CCameraCool for cooled editions, CCameraBase for the others; an edition
// class is one line (SmallSensorEdition.h). The layer every skeleton shares
// (common/SkeletonCamera.h) holds construction, the start and end of
// InitCamera, the bandwidth store, the frame-rate estimate, white balance,
// the thread bodies (the capture engine run with the family's capture
// profile and long-exposure timeline) and the image read-out; this class
// brings the sensor's programming.
//
// Variants: an edition whose record has the DDR frame buffer runs the DDR
// variant (one sensor clock, FPGA-paced output, trigger exposure time, the
// sensor exposed for one frame in long-exposure mode, a real SetEnableDDR);
// the others the plain variant (clock per read-out mode, the line stretched
// for the USB link).
//
// Geometry used throughout: sensor rows R and columns C are the frame the
// FPGA delivers: the output size times the bin, halved while the sensor bins
// 2x2 itself (hardware bin at bin 2, and at bin 4 where the family says; the
// read-out bins the rest in software); B bytes per pixel.
//
// The mode is re-derived from the hardware-bin flag, the bin, the high-speed
// flag and the output width by SetResolution and SetHighSpeedMode, always in
// the order SetOutput16Bits, SetCMOSClk, SetFPSPerc, SetExp, so that clock,
// line length, frame time and exposure registers match the mode. Where the
// edition offers no HardwareBin control only a saved "HardwareBin" turns
// hardware bin on; where it does, SetHardwareBin restarts capture around it.
//
// Threads and locking: the setters run on application threads and on the
// capture and auto-control threads at once. Every multi-register sequence
// and the members it updates are covered by the camera's register lock
// (CCameraFX3::mtxUsb, recursive); it is never held while a thread is joined
// nor around the dark-frame and hot-pixel adjustments.
#ifndef EKR_SMALLSENSORCAMERA_H
#define EKR_SMALLSENSORCAMERA_H

#include "CameraBase.h"
#include "common/SkeletonCamera.h"
#include "smallsensor/SmallSensorFamily.h"

template <class TBase>
class CSmallSensorCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    CSmallSensorCamera(const SmallSensorFamily& family, const CameraRecord& edition);

    using Skeleton::iFrameLengthPkgMin;
    using Skeleton::iMaxDataSize;
    using Skeleton::SetCMOSClk;

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetHardwareBin(bool on) override;
    bool SetEnableDDR(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool IsHardBinRun() override { return HardBinOn(); }

    // ---- Skeleton operations ---------------------------------------------
    // The read-out mode follows from the flags and the output width: a family
    // switching by path programs it in SetOutput16Bits, SetCMOSClk and
    // Cam_SetResolution (InitSensorMode only stores the bin); one switching by
    // sensor mode in InitSensorMode (SmallSensorFamily::eModeSwitch).
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    bool SetCMOSClk() override;                 // the clock of the current mode; false while the device is closed
    int SetOutput16Bits(bool sixteen) override; // the sensor path and the FPGA's ADC and output width
    bool Cam_SetResolution() override;          // sensor window size and FPGA frame size
    void CalcFrameTime() override;              // iFrameTimeUs, iXferTimeUs
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;

    const SmallSensorFamily& Family() const { return *pFamily; }

protected:
    // ---- Skeleton hooks ------------------------------------------------------
    // In hardware bin the sensor has binned 2x2 already.
    int ReadoutBin() const override { return HardBinOn() ? this->iBin / 2 : this->iBin; }
    bool FirstRowFromBelow() const override { return pFamily->bFirstRowFromBelow; }
    bool ModeFollowsBin() const override { return pFamily->bModeOnBinChange; }
    void LongExposureStep(int id) override;
    // A start-up that ends idle (StartUpEnd) puts the sensor in standby; the
    // FPGA stays stopped as its set-up left it.
    void IdleAfterInit() override;
    ADC_BIT OutputAdc(bool out16) override;
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;

    // ---- Helpers -------------------------------------------------------------
    bool Ddr() const { return this->Edition().bFrameBuffer; } // the DDR variant
    bool ModeBySensor() const { return pFamily->eModeSwitch == SS_SWITCH_BY_SENSOR_MODE; }
    // A bin at which the sensor bins 2x2 itself while the hardware-bin flag is set.
    bool IsHardBinBin(int bin) const { return bin == 2 || (pFamily->bHardBin4 && bin == 4); }
    bool HardBinOn() const { return this->bHardwareBin && IsHardBinBin(this->iBin); }
    long long SensorRows() const;    // the rows and columns of a frame as the FPGA delivers it
    long long SensorColumns() const;
    long long ShutterRows() const;   // the rows the shutter counts
    int BytesPerPixel() const { return this->bOutput16Bits ? 2 : 1; }
    bool SensorHold(bool on);

private:
    const SmallSensorFamily* pFamily;
};

extern template class CSmallSensorCamera<CCameraBase>;

#endif // EKR_SMALLSENSORCAMERA_H
