// CCamRegCamera: the skeleton of the camera-register camera classes.
//
// The sensor's registers are 16 bits wide and reached one control transfer
// each through the USB controller; the FPGA behind it is programmed with
// whole bytes, its control register with run, stop and long-exposure words
// that keep the trigger-mode bit of the camera mode. One implementation of
// sensor control (start-up, read-out modes, sleep and wake), geometry,
// timing, bandwidth and exposure, parametrised by a family record
// (CamRegFamily: tables, modes, clocks, registers, rules) and an edition
// record (CameraRecord). The class is a template over its base: CCameraCool
// for cooled editions, CCameraBase for the others (see CamRegEdition.h).
//
// The sensor sleeps whenever it does not stream: InitCamera ends with it
// asleep, the capture and trigger threads wake it to stream and put it back
// to sleep, SetResolution wakes it around its reprogramming (and leaves it
// awake while a capture streams), and during the host-timed wait of a long
// exposure the capture thread uses the long-exposure sleep. Setters called
// while it sleeps still write their registers; starting to stream writes
// exposure, gain, offset and start position again right after the wake.
//
// Values of the current host and read-out that the camera keeps for itself
// (each camera object its own): the shortest line length of the read-out
// mode, the USB budget, the long-exposure threshold and whether the board
// keeps the trigger bit in the control words.
//
// Construction from the records, the timing values of the read-out, the
// bandwidth setter, the start and end of InitCamera, the capture engine with
// the profile and timeline of CamRegCapture.h and the image read-out are the
// shared layer's (CSkeletonCamera); this class keeps what the camera-register
// sensors do differently.
//
// Threads and locking: the setters run on application threads, the capture
// thread (offset and gain after a long exposure, automatic bandwidth) and the
// auto-control thread at once. Every multi-register sequence and the members
// it updates are covered by the camera's register lock (CCameraFX3::mtxUsb,
// recursive); it is never held while a thread is joined or around the dark
// and hot-pixel re-mapping.
#ifndef EKR_CAMREGCAMERA_H
#define EKR_CAMREGCAMERA_H

#include <atomic>

#include "camreg/CamRegFamily.h"
#include "common/SkeletonCamera.h"

template <class TBase>
class CCamRegCamera : public CSkeletonCamera<TBase> {
public:
    CCamRegCamera(const CamRegFamily& family, const CameraRecord& edition);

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
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    void SetPattern(int value) override;
    bool SetExp(unsigned long long us, bool bAuto) override;

    // ---- Skeleton operations ---------------------------------------------
    // Selects and writes the read-out mode for bin (stores iBin = bin first);
    // the result of its last FPGA write.
    bool InitSensorBinning(int bin);
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    bool WakeUpSensor();
    bool SleepSensor();
    bool WakeSensorLongExp();
    bool SleepSensorLongExp();
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;
    // The output width; the FPGA's format byte follows the read-out mode
    // (InitSensorBinning), so only the link budget is taken anew.
    int SetOutput16Bits(bool on) override;
    bool Cam_SetResolution() override;   // sensor window rows and FPGA frame size
    void CalcFrameTime() override;       // iFrameTimeUs, iXferTimeUs
    void CalcMaxFPS() override;          // fMaxFPS, fMaxDataRate

    const CamRegFamily& Family() const { return *pFamily; }

    // ---- The camera's own values (under mtxUsb) ----------------------------
    // (with iFrameLengthPkgMin, the shortest line of the read-out mode, and
    // iMaxDataSize, the link budget, of the shared layer)
    int iLongExpTimeUs;     // exposures from this long on run in long-exposure mode
    bool bRegTriggerBit;    // the board keeps the trigger bit in the control words

protected:
    int ReadoutBin() const override { return SoftBin(); }
    ADC_BIT OutputAdc(bool out16) override;
    typename CSkeletonCamera<TBase>::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    void LogBandwidth(const typename CSkeletonCamera<TBase>::BandwidthApplied& applied) override;
    void IdleAfterInit() override;

    // ---- Capture hooks -------------------------------------------------------
    void LongExposureStep(int id) override;
    bool BeforeLongExposure(std::atomic<bool>* run) override;
    void AfterLongExposure() override;

private:
    bool HardBinActive() const;
    int SoftBin() const;
    unsigned char TriggerBit();       // the trigger bit the words keep (the register's; in long-exposure mode the camera mode's)
    bool WriteCameraList(const RegList& list); // pauses included; the last write's result
    bool WriteFpgaLowFirst(unsigned short reg, unsigned long value, int bytes);

    const CamRegFamily* pFamily;
    // A capture streams from the sensor: woken by StartSensorStreaming (or
    // the long exposure's wake), not yet put to sleep by StopSensorStreaming
    // (or the long exposure's sleep). SetResolution leaves it awake then.
    bool bStreaming = false;           // under mtxUsb
    int iLongExpGain = 0;              // the gain when the current long exposure began
};

#endif // EKR_CAMREGCAMERA_H
