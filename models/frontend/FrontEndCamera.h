// CFrontEndCamera: the skeleton of the analog-front-end camera classes.
//
// The FPGA runs the sensor timing as master on a fixed line, counts the
// exposure in lines (FPGA_REG_EXPOSURE) and frames every image; the analog
// front end behind the controller takes the gain and offset as bit fields of
// its 8-bit registers, written by read-modify-write (WriteField). Streaming is
// the FPGA's start and stop alone. Exposures above the family's threshold run
// in the FPGA's long-exposure mode, timed by the capture thread through the
// trigger signal; the trigger camera modes are served by the engine's trigger
// thread. The pattern adjustment moves the FPGA's two middle channel gains.
//
// Construction from the records, the bandwidth setter, the end of InitCamera,
// the capture engine and the image read-out are the shared layer's
// (CSkeletonCamera).
//
// Threads and locking: setters run on application threads, the capture thread
// (automatic bandwidth) and the auto-control thread at once; every
// multi-register sequence and the members it updates are covered by the
// camera's register lock (mtxUsb, recursive), never held while a thread is
// joined or around the dark and hot-pixel re-mapping.
#ifndef EKR_FRONTENDCAMERA_H
#define EKR_FRONTENDCAMERA_H

#include "common/SkeletonCamera.h"
#include "frontend/FrontEndFamily.h"

template <class TBase>
class CFrontEndCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    CFrontEndCamera(const FrontEndFamily& family, const CameraRecord& edition);

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool) override { return true; } // one read-out mode
    bool SetHardwareBin(bool) override { return true; }   // the sensor does not bin
    bool SetEnableDDR(bool on) override;
    bool SetRGBBalance(int, int, bool) override { return true; } // mono: no white balance
    void SetPattern(int pattern) override;
    bool SetExp(unsigned long long us, bool bAuto) override;

    // ---- Skeleton operations ---------------------------------------------
    bool Cam_SetResolution() override; // FPGA frame size
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    void CalcFrameTime() override;     // iFrameTimeUs from the fixed line; iXferTimeUs from the link

    // One front-end field by read-modify-write of its registers; false for a
    // key the family has no field for, and (writing nothing) when a register
    // cannot be read.
    bool WriteField(unsigned char key, int value);
    // The FPGA's exposure counter, lines (at most 0xFFFFFF), under its hold.
    bool SetFPGAExpTime(unsigned int lines);

    const FrontEndFamily& Family() const { return *pFamily; }

protected:
    int ReadoutBin() const override { return this->iBin; }
    ADC_BIT OutputAdc(bool out16) override { return this->bHighSpeed && !out16 ? ADC_BIT_LOW : ADC_BIT_HIGH; }
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    void LogBandwidth(const typename Skeleton::BandwidthApplied& applied) override;

private:
    // The front end's start-up: the EXT_IO steps around its table until it
    // reports ready; false after the family's attempts.
    bool StartFrontEnd();

    const FrontEndFamily* pFamily;
};

#endif // EKR_FRONTENDCAMERA_H
