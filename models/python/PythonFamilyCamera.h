// CPythonFamilyCamera: the camera classes of the PYTHON-sensor families,
// on the sensor base CCameraPython and the layer every skeleton shares.
//
// One implementation of start-up, close, window, exposure, gain, offset,
// bandwidth, high-speed switch and streaming, parametrised by the family
// record (PythonFamily.h) and the edition record; the capture thread is the
// capture engine with the family's profile (no long-exposure mode: exposures
// stay below the sensor's frame-period register), the image read-out the
// shared one.
//
// The sensor programs: the normal row overhead after start-up; the zero row
// overhead (high-speed mode) only on a USB 3 host. The FPGA takes whole
// bytes: the control register's run and stop bytes, the format byte of the
// output and read-out, window size and channel gains under its hold.
//
// Locking as in the other skeletons: every multi-register sequence and the
// members it updates are under the camera's register lock (mtxUsb,
// recursive), never held while a thread is joined.
#ifndef EKR_PYTHONFAMILYCAMERA_H
#define EKR_PYTHONFAMILYCAMERA_H

#include "common/SkeletonCamera.h"
#include "python/CameraPython.h"
#include "python/PythonFamily.h"

extern template class CSkeletonCamera<CCameraPython>;

class CPythonFamilyCamera : public CSkeletonCamera<CCameraPython> {
    using Skeleton = CSkeletonCamera<CCameraPython>;

public:
    CPythonFamilyCamera(const PythonFamily& family, const CameraRecord& edition);
    ~CPythonFamilyCamera() override;

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    // Stops capture, powers the sensor down, then closes the device.
    void CloseCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    // Loads the sensor program of the mode (USB 3 hosts only; refused on a
    // USB 2 host, the flag unchanged).
    bool SetHighSpeedMode(bool on) override;
    // Stored only: the timing geometry follows at the next exposure or bandwidth.
    bool SetHardwareBin(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;

    // ---- Skeleton operations ---------------------------------------------
    bool Cam_SetResolution() override;
    int SetOutput16Bits(bool on) override;
    bool SetCMOSClk() override; // the clock is fixed: nothing to program
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    void CalcFrameTime() override;
    void CalcMaxFPS() override;

    const PythonFamily& Family() const { return *pFamily; }

protected:
    int ReadoutBin() const override { return this->bHardwareBin ? 1 : this->iBin; }
    ADC_BIT OutputAdc(bool) override { return ADC_BIT_HIGH; }
    BandwidthApplied ProgramBandwidth(int value, int percent) override;
    void LogBandwidth(const BandwidthApplied&) override {} // ProgramBandwidth logs its own line
    // On a USB 3 host the program of the stored mode, streaming on; else
    // nothing (the normal program stays, streaming off).
    void IdleAfterInit() override;

private:
    // The program of the mode loaded between a stop and a start of streaming,
    // exposure, gain and bandwidth applied to it.
    void LoadModeProgram(bool highSpeed);
    void WriteWindow();

    const PythonFamily* pFamily;
};

#endif // EKR_PYTHONFAMILYCAMERA_H
