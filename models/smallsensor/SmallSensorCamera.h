// CSmallSensorCamera: the skeleton of the small-sensor camera classes.
//
// One implementation of sensor and FPGA programming, timing, exposure,
// controls and image read-out, parametrised by a family record
// (SmallSensorFamily: registers, read-out modes, clocks, timing constants,
// gain law, capture profile) and an edition record (CameraRecord: names,
// product, limits, capabilities). The class is a template over its base:
// CCameraCool for cooled editions, CCameraBase for the others; an edition
// class is one line (SmallSensorEdition.h). The capture and trigger threads
// are the shared capture engine's (common/CaptureEngine.h), run with the
// family's capture profile and long-exposure timeline.
//
// Variants: an edition whose record has the DDR frame buffer runs the DDR
// variant (one sensor clock, FPGA-paced output, trigger exposure time, the
// sensor exposed for one frame in long-exposure mode, a real SetEnableDDR);
// the others the plain variant (clock per read-out mode, the line stretched
// for the USB link).
//
// Geometry used throughout: sensor rows R and columns C are the output size
// with hardware bin on, else the output size times the bin (the read-out bins
// in software); B bytes per pixel.
//
// The mode is re-derived from the hardware-bin flag, the bin, the high-speed
// flag and the output width by SetResolution and SetHighSpeedMode, always in
// the order SetOutput16Bits, SetCMOSClk, SetFPSPerc, SetExp, so that clock,
// line length, frame time and exposure registers match the mode. Hardware
// bin is not offered as a control: only a saved "HardwareBin" turns it on.
//
// Threads and locking: the setters run on application threads and on the
// capture and auto-control threads at once. Every multi-register sequence
// and the members it updates are covered by the camera's register lock
// (CCameraFX3::mtxUsb, recursive); it is never held while a thread is joined
// nor around the dark-frame and hot-pixel adjustments.
#ifndef EKR_SMALLSENSORCAMERA_H
#define EKR_SMALLSENSORCAMERA_H

#include <atomic>

#include "CameraBase.h"
#include "common/CaptureEngine.h"
#include "smallsensor/SmallSensorFamily.h"

template <class TBase>
class CSmallSensorCamera : public TBase, protected CaptureHooks {
public:
    CSmallSensorCamera(const SmallSensorFamily& family, const CameraRecord& edition);
    ~CSmallSensorCamera() override;

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetHardwareBin(bool on) override;
    bool SetEnableDDR(bool on) override;
    bool SetFPSPerc(int percent, bool bAuto) override;
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // ---- Skeleton operations ---------------------------------------------
    bool SetCMOSClk();                // the clock of the current mode; false while the device is closed
    bool SetOutput16Bits(bool sixteen); // the sensor path and the FPGA's ADC and output width
    bool Cam_SetResolution();         // sensor window size and FPGA frame size
    void CalcFrameTime();             // iFrameTimeUs, iXferTimeUs
    void CalcMaxFPS();                // fMaxFPS, fMaxDataRate
    bool StartSensorStreaming();
    bool StopSensorStreaming();

    // Thread bodies installed by InitCamera; camera is the CCameraBase.
    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    const SmallSensorFamily& Family() const { return *pFamily; }
    const CameraRecord& Edition() const { return *pEdition; }

    // ---- Values of the current mode (under mtxUsb) ------------------------
    int iMaxDataSize;        // bytes per millisecond the link takes at 100 %
    int iFrameLengthPkgMin;  // shortest line of the current clock

protected:
    // ---- Hooks -------------------------------------------------------------
    // Runs in SetExp after the long-exposure mode was entered or left (or
    // stayed), under mtxUsb.
    virtual void AfterLongExpMode(bool longMode);

    // ---- Helpers -------------------------------------------------------------
    bool Ddr() const { return pEdition->bFrameBuffer; } // the DDR variant
    bool HardBin2() const { return this->bHardwareBin && this->iBin == 2; }
    long long SensorRows() const;
    long long SensorColumns() const;
    int BytesPerPixel() const { return this->bOutput16Bits ? 2 : 1; }
    bool RegionAccepted(int width, int height, int bin, IMAGE_TYPE type) const;

    // ---- Capture hooks -------------------------------------------------------
    int CaptureFrameBytes() override;
    bool StartStreaming() override;
    bool StopStreaming() override;

private:
    const SmallSensorFamily* pFamily;
    const CameraRecord* pEdition;
    CCaptureEngine engine;
};

extern template class CSmallSensorCamera<CCameraBase>;

#endif // EKR_SMALLSENSORCAMERA_H
