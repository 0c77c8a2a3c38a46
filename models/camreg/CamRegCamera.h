// CCamRegCamera: the skeleton of the camera-register camera classes.
//
// The sensor's registers are 16 bits wide and reached one control transfer
// each through the USB controller; the FPGA behind it is programmed with
// whole bytes, its control register with run, stop and long-exposure words
// that keep the trigger bit the board may have set. One implementation of
// sensor control (start-up, read-out modes, sleep and wake), geometry,
// timing, bandwidth and exposure, parametrised by a family record
// (CamRegFamily: tables, modes, clocks, registers, rules) and an edition
// record (CameraRecord). The class is a template over its base: CCameraCool
// for cooled editions, CCameraBase for the others (see CamRegEdition.h).
//
// The sensor sleeps whenever it does not stream: InitCamera ends with it
// asleep, the capture and trigger threads wake it to stream and put it back
// to sleep, SetResolution wakes it around its reprogramming, and during the
// host-timed wait of a long exposure the capture thread uses the
// long-exposure sleep. Setters called while it sleeps still write their
// registers; starting to stream writes exposure, gain, offset and start
// position again right after the wake.
//
// Values of the current host and read-out that the camera keeps for itself
// (each camera object its own): the shortest line length of the read-out
// mode, the USB budget, the long-exposure threshold and whether the board
// keeps the trigger bit in the control words.
//
// Threads and locking: the setters run on application threads, the capture
// thread (offset and gain after a long exposure, automatic bandwidth) and the
// auto-control thread at once. Every multi-register sequence and the members
// it updates are covered by the camera's register lock (CCameraFX3::mtxUsb,
// recursive); it is never held while a thread is joined or around the dark
// and hot-pixel re-mapping. The capture and trigger threads are the capture
// engine's (common/CaptureEngine.h) with the profile and long-exposure
// timeline of CamRegCamera.cpp.
#ifndef EKR_CAMREGCAMERA_H
#define EKR_CAMREGCAMERA_H

#include <atomic>

#include "CameraBase.h"
#include "camreg/CamRegFamily.h"
#include "common/CaptureEngine.h"

template <class TBase>
class CCamRegCamera : public TBase, protected CaptureHooks {
public:
    CCamRegCamera(const CamRegFamily& family, const CameraRecord& edition);
    ~CCamRegCamera() override;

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
    void SetPattern(int value) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // ---- Skeleton operations ---------------------------------------------
    // Selects and writes the read-out mode for bin (stores iBin = bin first);
    // the result of its last FPGA write.
    bool InitSensorBinning(int bin);
    bool WakeUpSensor();
    bool SleepSensor();
    bool WakeSensorLongExp();
    bool SleepSensorLongExp();
    bool StartSensorStreaming();
    bool StopSensorStreaming();
    bool SetCMOSClk(int kHz);   // false while the device is closed
    bool SetCMOSClk();          // the edition's clock
    void SetOutput16Bits(bool on);
    bool Cam_SetResolution();   // sensor window rows and FPGA frame size
    int GetRealImageSize();     // bytes of one frame as the FPGA sends it
    void CalcFrameTime();       // iFrameTimeUs, iXferTimeUs
    void CalcMaxFPS();          // fMaxFPS, fMaxDataRate

    // Thread bodies installed by InitCamera; camera is the CCameraBase.
    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    const CamRegFamily& Family() const { return *pFamily; }
    const CameraRecord& Edition() const { return *pEdition; }

    // ---- The camera's own values (under mtxUsb) ----------------------------
    int iPkgMin;            // shortest line length of the current read-out mode
    int iMaxDataSize;       // bytes per ms at 100 % bandwidth on this host
    int iLongExpTimeUs;     // exposures from this long on run in long-exposure mode
    bool bRegTriggerBit;    // the board keeps the trigger bit in the control words

protected:
    // ---- Capture hooks -------------------------------------------------------
    int CaptureFrameBytes() override;
    bool StartStreaming() override;
    bool StopStreaming() override;
    void LongExposureStep(int id) override;
    bool BeforeLongExposure(std::atomic<bool>* run) override;
    void AfterLongExposure() override;

private:
    bool HardBinActive() const;
    int SoftBin() const;
    int ClockKHz() const;             // the edition's sensor clock
    int UsbRate() const;              // bytes per ms of this host's link at 100 %
    unsigned char TriggerBit();       // the control register's trigger bit, when kept
    bool WriteCameraList(const RegList& list); // pauses included; the last write's result
    bool WriteFpgaLowFirst(unsigned short reg, unsigned long value, int bytes);
    bool PauseCapture();              // never under mtxUsb; true when capture ran
    bool RegionAccepted(int width, int height, int bin, IMAGE_TYPE type) const;
    // Reprograms the region keeping its start (after a mode switch).
    void ReapplyRegion();

    const CamRegFamily* pFamily;
    const CameraRecord* pEdition;
    int iLongExpGain = 0;              // the gain when the current long exposure began
    const CaptureProfile& profile;
    const LongExposureTimeline& timeline;
    CCaptureEngine engine;
};

#endif // EKR_CAMREGCAMERA_H
