// CDirectCamera: the skeleton of the direct-register camera classes (cameras
// without FPGA on the current USB controller).
//
// The controller passes 16-bit register writes and reads straight to the
// sensor. The window is the sensor's (row and column start and end), the
// frame size goes to the controller as its transfer count, and the sensor's
// line length sets the frame rate the link can carry (the bandwidth). The
// pixel clock is the over-clocked PLL clock for exposures below the family's
// slow threshold and the sensor's slow 24 MHz mode above it (its own line
// length); exposures above the long threshold (or of more lines than the
// exposure register holds) take the long-exposure path: the sensor's clock is
// stopped while the host waits, then the frame is read. Gain is the sensor's
// (an analog step and a digital code); the colour editions' white balance is
// the sensor's channel gains.
//
// Construction from the records, the start of InitCamera, the capture engine
// (with the direct profile and host-timed timeline, DirectCapture.h) and the
// image read-out (direct marks, 16-bit samples with their high byte first,
// gamma on 16-bit output as the family says) are the shared layer's
// (CSkeletonCamera). iCMOSClk is the pixel clock in MHz here.
//
// Threads and locking: setters run on application threads, the capture
// thread (automatic bandwidth, the long exposure's end) and the auto-control
// thread at once; every multi-register sequence and the members it updates
// are covered by the register lock (mtxUsb, recursive), never held while a
// thread is joined or around the dark and hot-pixel re-mapping.
#ifndef EKR_DIRECTCAMERA_H
#define EKR_DIRECTCAMERA_H

#include "common/SkeletonCamera.h"
#include "direct/DirectCapture.h"
#include "direct/DirectFamily.h"

template <class TBase>
class CDirectCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    // capture: the capture cycle (a controller whose threads differ brings its own).
    CDirectCamera(const DirectFamily& family, const CameraRecord& edition,
                  const CaptureProfile& capture = kDirectCaptureProfile);

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool SetFPSPerc(int percent, bool bAuto) override;
    bool SetOverCLKPerc(int percent) override;
    bool SetHighSpeedMode(bool on) override;
    float GetSensorTempInside() override;

    // ---- Skeleton operations ---------------------------------------------
    int SetOutput16Bits(bool on) override;
    bool Cam_SetResolution() override;   // transfer count and frame lines
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    void CalcFrameTime() override;
    void CalcMaxFPS() override;

    // The pixel clock, MHz: 24 switches to the slow mode, any other value
    // programs the PLL (above the sensor's PLL floor, or from the family's PLL
    // table). False while closed.
    bool SetCMOSClk(int mhz);
    // The fast clock (over-clock percent and bandwidth anew), unless the
    // exposure runs on the slow clock.
    bool SetCMOSClk() override;

    const DirectFamily& Family() const { return *pFamily; }
    const DirectSensor& Sensor() const { return *pFamily->pSensor; }

protected:
    int ReadoutBin() const override { return this->iBin; }
    bool Gamma16() const override { return pFamily->bGamma16; }
    ADC_BIT OutputAdc(bool) override { return ADC_BIT_HIGH; }
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;

    // ---- Capture hooks -------------------------------------------------------
    bool BeforeLongExposure(std::atomic<bool>* run) override;
    void AfterLongExposure() override;
    void AfterLongExposureRead() override;
    int HostTimedLeadMs() override;
    void LowPkgHint() override;
    void BeforeSnapPass() override;

    bool WriteReg(unsigned short reg, unsigned int value);
    unsigned short ReadReg(unsigned short reg);
    bool SlowClock() const { return this->iCMOSClk == Sensor().iSlowClkMHz; }
    bool OnSlowExposure() const { return this->lExposure > pFamily->ullSlowAboveUs; }
    // The exposure register for the stored exposure at the clock and line in force.
    void WriteExposureLines();

private:

    const DirectFamily* pFamily;
    int iDataBudget;          // USB data budget, MB/s (CalcMaxFPS), under mtxUsb
    float fLastTemp = 0;      // the last accepted sensor temperature
    int iLongExpGain = 0;     // the gain when the current long exposure began
};

#endif // EKR_DIRECTCAMERA_H
