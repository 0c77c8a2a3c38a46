// CByteRegCamera: the skeleton of the byte-register camera classes.
//
// The sensor's registers are single bytes at 16-bit addresses, reached one
// control transfer each through the USB controller; the FPGA behind it takes
// the window, the DDR buffer and the channel gains through the shared FPGA
// register map. The exposure is set only through the sensor's line length,
// frame length and exposure registers: exposures up to the family's switch
// run on the short line, longer ones on the long line, whose frame length
// covers the whole exposure range; the FPGA's own line length, frame length
// and bandwidth are not programmed, so the bandwidth percent feeds only the
// frame-rate estimate and the capture thread's automatic lowering.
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

    const ByteRegFamily& Family() const { return *pFamily; }

protected:
    int ReadoutBin() const override { return this->iBin; }
    ADC_BIT OutputAdc(bool) override { return ADC_BIT_HIGH; }
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    void LogBandwidth(const typename Skeleton::BandwidthApplied&) override {}

private:
    // A value over the sensor's registers from reg, most significant byte at
    // reg, written least significant byte first.
    void WriteSensorValue(unsigned short reg, unsigned long value, int bytes);

    const ByteRegFamily* pFamily;
};

#endif // EKR_BYTEREGCAMERA_H
