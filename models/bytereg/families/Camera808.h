// CDirect808Camera: the byte-register sensor of families 822 and 815 on the
// direct controller, without FPGA (family 808, the Mini).
//
// The sensor is the byte-register skeleton's (CByteRegCamera): its lines,
// frame length and 1/16-line exposure, the long-exposure mode above 1 s in
// which the sensor streams on and the host sleeps, its black level and its
// decibel gain law. What the missing FPGA changes is here: the USB
// controller writes the sensor's registers and streams its pixels framed by
// the direct marks; the frame size goes to the controller as its transfer
// count and the read-out window is the sensor's, 8 pixels wider and higher
// than the output; streaming is the sensor's stream register alone. The
// bandwidth is the sensor's line length until the next exposure sets the
// exposure's line again; the clock (over-clock percent, high-speed flag) is
// only the timing's bookkeeping. Each gain band forces its offset. The board
// thermometer (TMP100) is not asked while a single exposure runs.
//
// The capture cycle is the direct controller's (DirectCapture.h) with the
// host-timed long exposure of the byte-register sensors: the host sleeps the
// exposure less 1 s in 500 ms steps, then reads the frame with 2000 ms for
// the first transfer and 500 ms for each further one, and writes the offset
// (and a gain changed meanwhile) again.
//
// 16-bit frames carry 12-bit samples with their high 8 bits in byte 0; the
// read-out left-justifies them, applies no gamma to them and, below gain
// 100, dithers their lowest bit with the camera's own generator.
//
// Threads and locking: setters run on application threads, the capture
// thread (automatic bandwidth, the long exposure's end) and the auto-control
// thread at once; every multi-register sequence and the members it updates
// are covered by the register lock (mtxUsb, recursive), never held while a
// thread is joined.
#ifndef EKR_CAMERA808_H
#define EKR_CAMERA808_H

#include <atomic>

#include "bytereg/ByteRegCamera.h"
#include "bytereg/families/Family808Data.h"

extern template class CByteRegCamera<CCameraBase>;

class CDirect808Camera : public CByteRegCamera<CCameraBase> {
    using ByteReg = CByteRegCamera<CCameraBase>;

public:
    CDirect808Camera(const Direct808Family& family, const CameraRecord& edition);

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetEnableDDR(bool on) override;
    bool SetFPSPerc(int percent, bool bAuto) override;
    bool SetOverCLKPerc(int percent) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;
    float GetSensorTempInside() override;

    // ---- Skeleton operations ---------------------------------------------
    int SetOutput16Bits(bool on) override;
    bool Cam_SetResolution() override; // the region is programmed by SetResolution and SetStartPos
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    void CalcMaxFPS() override;

    // The clock the timing counts with, MHz (no request): after a pause of
    // twice the exposure; false while closed.
    bool SetCMOSClk(int mhz);
    // The over-clocked clock and the bandwidth anew, unless the exposure is
    // beyond the clock's range.
    bool SetCMOSClk() override;

    const Direct808Family& Family808() const { return *pFamily; }

protected:
    void IdleAfterInit() override {} // the sensor streams after start-up

    // ---- Capture hooks -------------------------------------------------------
    bool BeforeLongExposure(std::atomic<bool>* run) override;
    void AfterLongExposureRead() override;

private:
    const Direct808Family* pFamily;
    int iDataBudget;                     // USB data budget, MB/s (CalcMaxFPS), under mtxUsb
    int iLongExpGain = 0;                // the gain when the current long exposure began
    std::atomic<unsigned> uDitherSeed;   // the dither's generator: a new stream each frame
    // Whether 16-bit frames are dithered (gains below 100): kept by the gain's
    // setter, so that the read-out need not wait for the register lock.
    std::atomic<bool> bDither{false};
};

#endif // EKR_CAMERA808_H
