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
#include <mutex>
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

    // Selects the read-out mode and writes it; stores iBin = bin first.
    virtual bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) = 0;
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
    // First steps of InitCamera (thread bodies, buffers, hot-pixel map, the
    // FPGA's version); false when the device is not open or the buffers
    // cannot be made.
    bool BeginInit();
    // The FPGA after its reset: the DDR test (editions with the buffer; false
    // when it fails), master mode, stopped, the buffer on as the camera
    // wants it, full ADC width, unity channel gains. Under mtxUsb.
    bool SetUpFpga();
    // The end of InitCamera: automatic bandwidth's start value, the sensor
    // clock, the read-out mode, then bandwidth, gain and exposure through the
    // camera's setters. Under mtxUsb.
    void ApplyModeAndControls();
    // After sensor and FPGA set-up: the cooler of cooled editions starts
    // (switched off, with the saved target), gamma, white balance and offset
    // are applied again.
    void StartCoolerAndReapplySettings();
    // The bandwidth automatic bandwidth starts at on this host.
    int AutoBandwidthStart() const;
    // Of two link rates (bytes per ms at 100 %), the one of this host.
    int HostRate(int usb3Rate, int usb2Rate) const { return this->bUSB3Host ? usb3Rate : usb2Rate; }
    // The sensor clock is set (the bandwidth setter refuses before).
    bool ClockReady() const { return this->iCMOSClk >= iSensorClkKHz; }
    // Stores the bandwidth percent (already clamped and capped) or, when
    // automatic bandwidth is being switched on, its start value; returns it.
    int StoreBandwidth(int percent, bool bAuto);
    // fMaxFPS and fMaxDataRate for a frame of these bytes and sensor lines
    // (kept for exposures above 99,999 us): the sensor's frame rate, and with
    // the DDR buffer the link's at its bandwidth of rate bytes per ms at 100 %.
    void StoreMaxFps(float bytes, float frameLines, int rate);
    // The log lines of SetFPSPerc: the sensor's frame rate at the line length
    // it got, and with the DDR buffer the FPGA's output to the link.
    void LogSensorRate(double sensorFps, double frameBytes, int percent) const;
    void LogFpgaOutput(double outMBps, double frameBytes, float fpgaPercent) const;

    bool WriteSensor16(unsigned short reg, unsigned int value); // low byte, then bits 8..15
    bool WriteSensorList(const RegList& list);                  // pauses included
    // Stores the start of the window: round(x, y) aligns it under the
    // register lock, then it is pulled back where the window would pass the
    // sensor's edge; the dark frame and the hot-pixel map follow (their own
    // locks are never taken under the register lock).
    template <class Round>
    void PlaceStart(int x, int y, Round round);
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

template <class TBase>
template <class Round>
void CCameraSkeleton<TBase>::PlaceStart(int x, int y, Round round)
{
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        round(x, y);
        // 64-bit sums: a start near INT_MAX is clamped, not wrapped.
        const long long spanY = static_cast<long long>(this->iBin) * this->iHeight;
        const long long spanX = static_cast<long long>(this->iBin) * this->iWidth;
        this->iStartY = y + spanY > this->iMaxHeight ? static_cast<int>(this->iMaxHeight - spanY) : y;
        this->iStartX = x + spanX > this->iMaxWidth ? static_cast<int>(this->iMaxWidth - spanX) : x;
    }
    if (this->bCutDark)
        this->AdjustDarkBuff();
    if (this->bHPC)
        this->AdjustHPCTable();
}

#endif // EKR_CAMERASKELETON_H
