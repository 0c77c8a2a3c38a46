// CFrameBufferCamera: the skeleton of the FPGA frame-buffer camera classes.
//
// One implementation of sensor and FPGA programming, timing model and controls
// on the layer every skeleton shares (common/SkeletonCamera.h: construction,
// timing, the capture and trigger threads and image read-out), parametrised by a family
// record (FrameBufferFamily: registers, read-out modes, rules) and an edition
// record (CameraRecord: names, product, limits, capabilities). The class
// is a template over its base: CCameraCool for cooled editions, CCameraBase
// for the others; an edition class is a thin class that passes its two
// records (see FrameBufferEdition.h).
//
// Sensor and FPGA programming:
//   - Sensor registers are 8 bits wide; 16-bit values go low byte first into
//     two consecutive registers. Groups of timing registers are written
//     between 1 and 0 written to the register hold (0x3001), so that the
//     sensor takes them together.
//   - InitCamera leaves the sensor in standby and the FPGA stopped; only the
//     capture and trigger threads start streaming.
//   - Every setter that changes geometry, bandwidth or exposure re-derives line
//     length, frame length (VMAX) and shutter line (SSH1) from the members, so
//     the members are the only state to keep.
//
// Derived quantities used throughout:
//   - hardware-bin read-out: bHardwareBin set and iBin 2 or 4 (the sensor bins
//     2x2 itself); everything else is the normal read-out.
//   - software bin s: iBin, except in the hardware-bin read-out (1 for bin 2,
//     2 for bin 4). The FPGA delivers (s x iWidth) columns by (s x iHeight)
//     rows; "rows" and "columns" below mean these.
//   - line time (us) = usPkg x 1000 / iCMOSClk (kHz).
//
// Timing values of the current read-out (iMaxDataSize, iBlankLineOffset,
// iFPGASkipLine, iFrameLengthPkgMin) and the capture thread's memory of the
// automatic-bandwidth flag belong to each camera object.
//
// Threads and locking: the setters run on application threads (under the
// public interface's control lock) and on the capture and auto-control
// threads at the same time. Every multi-register sequence and the members it
// updates are covered by the camera's register lock (CCameraFX3::mtxUsb,
// recursive); it is never held while a thread is joined, so the mode switches
// release it around StopCapture. The capture thread reads what it needs once
// per pass under the same lock. GetImage takes a consistent snapshot of the
// geometry under it and never reads or writes outside its buffers, whatever
// format change happens meanwhile.
//
// Hooks: families whose behaviour the records cannot express override the
// protected virtual operations below (read-out selection, window programming,
// output ADC, bandwidth caps, an extra resolution check, a step before the
// sensor starts streaming).
#ifndef EKR_FRAMEBUFFERCAMERA_H
#define EKR_FRAMEBUFFERCAMERA_H

#include "common/SkeletonCamera.h"
#include "framebuffer/FrameBufferFamily.h"

template <class TBase>
class CFrameBufferCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    using Skeleton::CalcFrameTime;
    using Skeleton::CalcMaxFPS;
    using Skeleton::GetRealImageSize;
    using Skeleton::iBlankLineOffset;
    using Skeleton::iFPGASkipLine;
    using Skeleton::iFrameLengthPkgMin;
    using Skeleton::iMaxDataSize;
    using Skeleton::SetCMOSClk;

    CFrameBufferCamera(const FrameBufferFamily& family, const CameraRecord& edition);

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
    bool IsHardBinRun() override;

    // Opens or closes the sensor clamp of a family that has one; true only
    // when every write succeeded.
    bool SetSensorClamp(bool open);

    // ---- Skeleton operations ---------------------------------------------
    // Selects the read-out (from bHardwareBin and bin) and the ADC, and sets
    // the timing values of that read-out. Stores iBin = bin first.
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    // Writes the window size to sensor and FPGA.
    bool Cam_SetResolution() override;
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;

    const FrameBufferFamily& Family() const { return *pFamily; }

protected:
    // ---- Hooks -------------------------------------------------------------
    // The read-out mode for the current members, a high-speed request and an
    // output width (FB_MODE_...).
    virtual int SelectMode(bool highSpeed, bool out16);
    // The FPGA ADC width that SetOutput16Bits programs: the ADC of the
    // read-out that the members select, so that sensor and FPGA agree.
    ADC_BIT OutputAdc(bool out16) override;
    // A family's own refusal of a region, after the skeleton's checks.
    virtual bool CheckResolution(int width, int height, int bin, IMAGE_TYPE type) const;
    // Line length (sensor HMAX and FPGA) and FPGA output.
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    // The percent the line length is computed with when the DDR buffer is off,
    // from the value SetFPSPerc stores and the percent the caller asked for
    // (after clamping; the two differ when automatic bandwidth starts).
    virtual int NoDdrLinePercent(int value, int percent);
    // Runs first in StartSensorStreaming (default: the clamp open for video,
    // closed for single exposures, written only when the kind changes).
    virtual void PrepareSensorStreaming();
    // Runs in InitCamera before the start-up table, under mtxUsb (default:
    // nothing).
    virtual void BeforeStartupTable();
    // The bandwidth percent stored (default: the family's high-speed 16-bit
    // cap without the DDR buffer).
    int CapBandwidth(int percent) override;
    // Programs the gain SetGain has clamped and stored (under mtxUsb); the
    // result is SetGain's. Default: the family's gain law under the hold.
    virtual bool ProgramGain(int gain);

    // ---- Helpers -------------------------------------------------------------
    using Skeleton::ReapplyRegion;
    using Skeleton::WriteSensor16;
    using Skeleton::WriteSensorList;
    bool HardBinReadout() const;
    // The sensor runs its hardware-bin mode (the hardware-bin read-out, or
    // the mode alone where the family's frames stay unbinned).
    bool HardBinMode() const;
    // Lines of the shortest frame in line lengths (doubled for half lines).
    int FrameLines() const override;
    int SoftBin() const;
    int ReadoutBin() const override { return SoftBin(); }
    // A run-time sensor write: to the family's redirect register when it has one.
    bool WriteSensor(unsigned short reg, unsigned char value) override;
    bool WriteWindow16(unsigned short reg, unsigned int value); // a start or size pair in the family's order
    bool SensorHold(bool on);
    // Whether the camera takes this region with the current read-out flags
    // (the checks of SetResolution, the family's own included).
    bool RegionAccepted(int width, int height, int bin, IMAGE_TYPE type) const;
    // Sets a read-out flag (bHardwareBin, bHighSpeed) only when the camera
    // takes its current region with the new value; otherwise the flag stays
    // as it was and the change is refused (false). Under mtxUsb.
    template <class Flag>
    bool SetFlagForRegion(Flag& flag, bool on);
    // The first step of SetStartPos: clamps the start into the sensor (after
    // the window's alignment), stores it and lets the dark frame and the
    // hot-pixel map follow it.
    void StoreStartPos(int x, int y);

    // ---- Capture hooks -------------------------------------------------------
    // Switches the FPGA's wait and trigger modes on for families whose
    // capture thread does so at each long exposure.
    bool BeforeLongExposure(std::atomic<bool>* run) override;

private:
    const FrameBufferFamily* pFamily;
    // The clamp was opened and not closed since (only the thread that starts
    // the sensor and InitCamera, whose table closes it, change it).
    std::atomic<bool> bClampOpen{false};
};

extern template class CFrameBufferCamera<CCameraBase>;

#endif // EKR_FRAMEBUFFERCAMERA_H
