// CUsb2SyncCamera: what the camera classes on the synchronous capture engine
// share (families 854/855 and 856), on the shared layer (CSkeletonCamera):
//   - the capture thread is the synchronous engine (Usb2SyncEngine.h) with
//     the family's profile; the trigger thread ends at once (no trigger
//     modes);
//   - the sensor clock of 24 or 48 MHz by vendor request (a saved "Fclk" of
//     any other value is replaced by the class's start clock when loaded: it
//     would stay in use unrefused, and 0 would divide the frame time by zero);
//   - the region: the checks, the centred start, the 16-bit switch (which
//     restarts a running capture) and, in long-exposure mode, the window
//     programmed with the clock running and the mode kept;
//   - the start position: the full frame keeps it, else an even start
//     clamped to the sensor, the dark frame and hot-pixel map following;
//   - the flips, refused in long-exposure mode;
//   - the image read-out of the shared layer (the USB 2.0 head repaired, 16-bit
//     samples decoded by the edition's encoding).
// The family brings the sensor's window and start writes, the exposure and
// gain rules and the engine's hooks.
//
// iCMOSClk is the sensor clock in MHz here. Locking as the shared layer: the
// register lock (mtxUsb, recursive) covers each register sequence and the
// members it updates, and is never held while a thread is joined.
#ifndef EKR_USB2SYNCCAMERA_H
#define EKR_USB2SYNCCAMERA_H

#include "common/SkeletonCamera.h"
#include "usb2sync/Usb2SyncEngine.h"

class CUsb2SyncCamera : public CSkeletonCamera<CCameraBase>, protected Usb2SyncHooks {
    using Skeleton = CSkeletonCamera<CCameraBase>;

public:
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetExp(unsigned long long us, bool bAuto) override = 0;
    // The shared read-out; where the capture thread lets no frame with a bad
    // head into the ring, a frame is delivered without waiting for the next.
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // 24 or 48 MHz (then the exposure anew); false, nothing sent, otherwise.
    bool SetCMOSClk(int mhz);
    bool SetCMOSClk() override { return SetCMOSClk(this->iCMOSClk); }
    // Stores the flips; false (nothing stored) in long-exposure mode.
    bool SetMisc(bool flipRow, bool flipColumn);
    bool GetStartPos(int* x, int* y);
    bool StartSensorStreaming() override { return true; } // the engine starts the stream
    bool StopSensorStreaming() override { return true; }
    int GetRealImageSize() override;
    // Frame time and highest frame rate of the current window and clock.
    void CalcFrameTime() override;
    void CalcMaxFPS() override { CalcFrameTime(); }

    // The sensor window's size, columns and rows, at the current region.
    int WindowColumns() const { return this->iWidth * this->iBin; }
    int WindowRows() const { return this->iHeight * this->iBin; }

protected:
    CUsb2SyncCamera(const CameraRecord& edition, int startClockMHz, const Usb2SyncProfile& syncProfile);

    // InitCamera's first steps: false while closed; the thread bodies and
    // the buffers.
    bool BeginSyncInit();
    bool WriteReg(unsigned short reg, unsigned int value);
    // Stores a frame time (us) and frame rate, and the window's data rate at
    // that rate (no transfer time: no frame buffer). Under mtxUsb.
    void StoreFrameRate(long long frameUs, float fps);
    // The stream's output width request; 854/855 only send it, 856 changes
    // the clock around it. running: a capture was stopped for it and starts
    // again after it. Under no lock (it may stop and start capture).
    virtual bool SwitchOutput(bool on16, bool running) = 0;
    // The window with the clock running in long-exposure mode: the family's
    // restart writes before Cam_SetResolution.
    virtual void RestartForWindow() = 0;
    // The family's start registers for the stored start.
    virtual void WriteStart() = 0;
    // The exposure, clamped, in rows at the current clock and line.
    virtual unsigned long long RowsOf(unsigned long long us) const = 0;
    // SetExp's first steps (takes mtxUsb): the auto flag, the exposure clamped
    // to the record's range and stored, its rows into iExpLines; the rows.
    unsigned long long StoreExposure(unsigned long long us, bool bAuto);

    // 16-bit output: the request, a running capture restarted around it.
    int SetOutput16Bits(bool on) override;

    int ReadoutBin() const override { return this->iBin; }
    ADC_BIT OutputAdc(bool) override { return ADC_BIT_HIGH; }
    BandwidthApplied ProgramBandwidth(int value, int percent) override { return {static_cast<float>(value), false, percent}; }

    // ---- Engine hooks shared by the families ------------------------------------
    int SyncFrameBytes() override { return GetRealImageSize(); }

    const int iStartClockMHz;

private:
    static void SyncWorkingFunc(std::atomic<bool>* run, void* camera);

    const Usb2SyncProfile syncProfile;
    CUsb2SyncEngine syncEngine;
};

#endif // EKR_USB2SYNCCAMERA_H
