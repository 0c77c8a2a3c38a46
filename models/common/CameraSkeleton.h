// CCameraSkeleton: what every camera skeleton (frame-buffer, large-sensor,
// ...) does the same way, once.
//
//   - construction from the edition record (ApplyCameraRecord, the saved
//     settings, the loaded white balance clamped), and the close that each
//     skeleton's destructor runs while its own members still exist;
//   - the first and the last steps of InitCamera: thread bodies, buffers and
//     hot-pixel map; the cooler of cooled editions, gamma, white balance and
//     offset re-applied;
//   - the sensor register port (16-bit values low byte first, tables with
//     pauses), the pause of capture around a mode switch, the region
//     re-applied with its start afterwards, the sensor clock;
//   - white balance in the FPGA's channel gains (colour editions);
//   - the capture and trigger threads of the capture engine, with the
//     skeleton's frame size and sensor streaming as the engine's hooks;
//   - GetImage: the shared read-out, with the bin the sensor left over.
//
// A skeleton derives from it (over CCameraCool or CCameraBase) and brings its
// frame size, sensor streaming and software bin.
#ifndef EKR_CAMERASKELETON_H
#define EKR_CAMERASKELETON_H

#include <atomic>
#include <type_traits>

#include "CameraBase.h"
#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"

// Whether a camera base class is the cooled layer (it runs a cooler thread).
template <class T, class = void>
struct SkeletonHasCooler : std::false_type {
};
template <class T>
struct SkeletonHasCooler<T, std::void_t<decltype(&T::StartAutoTempThr)>> : std::true_type {
};

template <class TBase>
class CCameraSkeleton : public TBase, protected CaptureHooks {
public:
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    bool SetCMOSClk(int kHz); // false while the device is closed
    bool SetCMOSClk();        // the family's clock

    virtual int GetRealImageSize() = 0; // bytes of one frame as the FPGA sends it
    virtual bool StartSensorStreaming() = 0;
    virtual bool StopSensorStreaming() = 0;

    // Thread bodies installed by InitCamera; camera is the CCameraBase.
    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    // Automatic bandwidth starts at these percentages.
    static constexpr int kAutoBandwidthUSB3 = 100;
    static constexpr int kAutoBandwidthUSB2 = 80;
    // FPGA channel gain of unity.
    static constexpr int kUnityChannelGain = 0x80;

protected:
    CCameraSkeleton(const CameraRecord& edition, int sensorClkKHz, const CaptureProfile& profile,
                    const LongExposureTimeline& timeline);
    ~CCameraSkeleton() override = default;

    // The bin the image read-out does (the rest the sensor did).
    virtual int SoftBin() const = 0;

    // Run by each skeleton's destructor, while the members its threads use
    // still exist: stops capture and closes the device (the cooled layer's
    // close stops the cooler first).
    void CloseForDestruction();
    // First steps of InitCamera; false when the device is not open or the
    // buffers cannot be made.
    bool BeginInit();
    // After sensor and FPGA set-up: the cooler of cooled editions starts
    // (switched off, with the saved target), gamma, white balance and offset
    // are applied again.
    void StartCoolerAndReapplySettings();
    // The bandwidth automatic bandwidth starts at on this host.
    int AutoBandwidthStart() const;

    bool WriteSensor16(unsigned short reg, unsigned int value); // low byte, then bits 8..15
    bool WriteSensorList(const RegList& list);                  // pauses included
    // Stops capture for a mode switch (never under mtxUsb); true when it ran.
    bool PauseCapture();
    // Re-applies the region keeping its start, after a mode switch; false
    // when the camera refused it.
    bool ReapplyRegion();

    // ---- Capture hooks -------------------------------------------------------
    int CaptureFrameBytes() override;
    bool StartStreaming() override;
    bool StopStreaming() override;

    const CameraRecord* pRecord;
    const int iSensorClkKHz;
    const CaptureProfile profile;
    const LongExposureTimeline timeline;
    CCaptureEngine engine;
};

#endif // EKR_CAMERASKELETON_H
