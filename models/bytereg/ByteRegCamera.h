// CByteRegCamera: the skeleton of the byte-register camera classes.
//
// The sensor's registers are single bytes at 16-bit addresses, reached one
// control transfer each through the USB controller; the FPGA behind it takes
// the window, the DDR buffer and the channel gains through the shared FPGA
// register map. The exposure is set through the line length and frame length
// and the sensor's exposure register: exposures up to the family's switch run
// on the short line, longer ones on the long line, whose frame length covers
// the whole exposure range. A family's frames are timed either by the
// sensor's frame length (the FPGA's own line length, frame length and
// bandwidth are then not programmed, so the bandwidth percent feeds only the
// frame-rate estimate and the capture thread's automatic lowering) or by the
// FPGA's, with the bandwidth gap programmed (bFpgaTiming). A family with a
// long-exposure threshold runs longer exposures in the long-exposure mode:
// the sensor streams on and the capture thread sleeps on the host before it
// reads the frame. A family with a high-speed mode loads that mode's table
// when it is chosen with 8-bit output.
//
// Construction from the records, the bandwidth setter, the start and end of
// InitCamera, white balance through the FPGA's channel gains, the capture
// engine (with the camera-register skeleton's profile, no trigger read-out)
// and the image read-out are the shared layer's (CSkeletonCamera).
//
// Threads and locking: setters run on application threads, the capture thread
// (automatic bandwidth) and the auto-control thread at once; every
// multi-register sequence and the members it updates are covered by the
// camera's register lock (mtxUsb, recursive), never held while a thread is
// joined or around the dark and hot-pixel re-mapping.
#ifndef EKR_BYTEREGCAMERA_H
#define EKR_BYTEREGCAMERA_H

#include "bytereg/ByteRegFamily.h"
#include "common/SkeletonCamera.h"

template <class TBase>
class CByteRegCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    CByteRegCamera(const ByteRegFamily& family, const CameraRecord& edition);

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetHardwareBin(bool on) override;
    bool SetEnableDDR(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    float GetSensorTempInside() override;

    // ---- Skeleton operations ---------------------------------------------
    // One read-out mode: stores the bin only.
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    bool Cam_SetResolution() override;   // sensor window and FPGA frame size
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    void CalcFrameTime() override;       // iFrameTimeUs from the sensor's line; iXferTimeUs the family's allowance

    // Loads the sensor's read-out mode (high speed where the sensor has one):
    // its table, standby, the FPGA reset and set-up; false when the DDR test
    // fails.
    bool LoadSensorMode(bool highSpeed);

    const ByteRegFamily& Family() const { return *pFamily; }

protected:
    // A sensor of the family on another controller: its own capture cycle and
    // long-exposure timeline.
    CByteRegCamera(const ByteRegFamily& family, const CameraRecord& edition, const CaptureProfile& profile,
                   const LongExposureTimeline& timeline);

    int ReadoutBin() const override { return this->iBin; }
    ADC_BIT OutputAdc(bool) override { return ADC_BIT_HIGH; }
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    void LogBandwidth(const typename Skeleton::BandwidthApplied& applied) override;

    // A value over the sensor's registers from reg, most significant byte at
    // reg, written least significant byte first.
    void WriteSensorValue(unsigned short reg, unsigned long value, int bytes);

private:
    // The frame length and the exposure lines, in the family's order.
    void ProgramShutter(long long vmax, long long lines);

    const ByteRegFamily* pFamily;
    int iMode = BR_MODE_NORMAL; // the sensor's read-out mode (ByteRegModeIndex), under mtxUsb
};

#endif // EKR_BYTEREGCAMERA_H
