// CLargeSensorCamera: the skeleton of the large-sensor camera classes.
//
// One implementation of sensor and FPGA programming, window geometry, timing
// model, controls, capture and image read-out, parametrised by a family
// record (LargeSensorFamily: register map, read-out modes, rules) and an
// edition record (CameraRecord). The class is a template over its base:
// CCameraCool for cooled editions, CCameraBase for the others; an edition
// class is a thin class that passes its two records (LargeSensorEdition.h).
//
// Sensor and FPGA programming:
//   - The sensor's 8-bit registers sit at 16-bit addresses; 16-bit values go
//     low byte first into two registers.
//   - The FPGA cuts the sensor's data to the window: the horizontal start is
//     applied only in the FPGA (HBLK), the vertical start only in the sensor.
//     CalcParaVal derives the five geometry members (iHBLK, iVBLK,
//     iFPGAWidth, iFPGAHeight, iVMAXBase) from bHardwareBin, iBin, the size
//     and the start; they hold full-frame values from construction.
//   - InitCamera leaves the sensor stopped and the FPGA stopped; only the
//     capture and trigger threads start streaming.
//
// Editions: the editions with the DDR frame buffer (the Pro editions) enter
// the long-exposure mode above 999,999 us, write the FPGA's trigger exposure
// time and its bandwidth gap; the others compare with their own long-
// exposure threshold (raised on a USB 2 host by InitCamera, per camera) and
// write neither.
//
// The layer every skeleton shares (common/SkeletonCamera.h) holds
// construction, the start and end of InitCamera, the timing values, the
// thread bodies and the image read-out; this class brings the rest.
//
// Threads and locking as in the frame-buffer skeleton: every multi-register
// sequence and the members it updates are under the camera's register lock
// (CCameraFX3::mtxUsb, recursive), never held while a thread is joined; the
// capture engine reads what it needs under it.
#ifndef EKR_LARGESENSORCAMERA_H
#define EKR_LARGESENSORCAMERA_H

#include <atomic>
#include <type_traits>

#include "CameraBase.h"
#include "common/SkeletonCamera.h"
#include "largesensor/LargeSensorFamily.h"
#include "largesensor/LargeSensorLaws.h"

template <class TBase>
class CLargeSensorCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    CLargeSensorCamera(const LargeSensorFamily& family, const CameraRecord& edition);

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
    bool SetEnableDDR(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    // The sensor bins: bHardwareBin with a bin it bins (the dark frame and
    // hot-pixel map follow).
    bool IsHardBinRun() override { return HardBinReadout(); }

    // ---- Skeleton operations ---------------------------------------------
    // Writes the read-out mode's table and sets its shortest line and LVDS
    // lanes; stores iBin = bin first.
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    // The five geometry members from the current window.
    void CalcParaVal();
    // Rows outside the window to the sensor, frame size to the FPGA.
    bool Cam_SetResolution() override;
    void CalcFrameTime() override;   // iFrameTimeUs, iXferTimeUs
    int GetRealImageSize() override; // bytes of one frame as the FPGA sends it
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;

    const LargeSensorFamily& Family() const { return *pFamily; }
    // Exposures from this one take the long-exposure mode, microseconds.
    unsigned long long LongExposureThresholdUs() const { return ullLongExpUs; }

    // ---- Geometry of the current window (under mtxUsb) --------------------
    int iHBLK;       // read-out pixels the FPGA drops at the start of each line
    int iVBLK;       // lines the FPGA drops at the top of each frame
    int iFPGAHeight; // rows of the frame the FPGA sends
    int iFPGAWidth;  // columns of the frame the FPGA sends
    int iVMAXBase;   // shortest frame length, lines

protected:
    // The start of the long-exposure mode's log lines ("-----Enter long exp
    // mode", "-----Exit long exp mode").
    static constexpr const char* kLongModeMark = "-----";

    // ---- Helpers -------------------------------------------------------------
    bool HardBinReadout() const;    // bHardwareBin with a bin the sensor bins (2 to 4)
    // Whether the sensor bins with this flag and bin (2 to 4, or the family's
    // only hardware bin).
    bool HardBinAt(bool hardwareBin, int bin) const;
    int SoftBin() const;            // the bin left to the image read-out
    // The read-out mode the members select for this output width (the
    // normal one where the sensor lacks the selected one); under mtxUsb.
    int ReadoutMode(bool out16) const;
    bool RegionAccepted(int width, int height, int bin, IMAGE_TYPE type, bool hardwareBin) const;

    // ---- Skeleton hooks --------------------------------------------------------
    int ReadoutBin() const override { return SoftBin(); }
    int FrameLines() const override { return iVMAXBase; }
    // The high-speed read-out runs the ADC narrow for 8-bit output only.
    ADC_BIT OutputAdc(bool out16) override;
    // Line length and FPGA output gap for the stored percent.
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;

    // ---- Family hooks ----------------------------------------------------------
    // Runs in InitCamera once the FPGA is set up, under mtxUsb (default: the
    // sensor clock started by its vendor request).
    virtual void AfterFpgaSetUp();
    // The end of InitCamera: the sensor's streaming register at its stop
    // value, the FPGA left as its set-up stopped it.
    void IdleAfterInit() override;
    // The value of the start row register for the stored start (iStartY,
    // moved and made odd where the family says so).
    int SensorStartRow() const;

    // ---- Capture hooks -------------------------------------------------------
    void LongExposureStep(int id) override;
    void AfterLongExposureRead() override;

private:
    bool IsLongExposure(unsigned long long us) const;
    void SetGeometry(const LargeSensorGeometry& g);

    const LargeSensorFamily* pFamily;
    unsigned long long ullLongExpUs; // long-exposure threshold of this camera
    int iRowsOutside = 0;            // half the sensor rows outside the window (CalcParaVal)
    unsigned char ucModeHeld = 0;    // the streaming register as read before a long exposure
};

extern template class CLargeSensorCamera<CCameraBase>;

#endif // EKR_LARGESENSORCAMERA_H
