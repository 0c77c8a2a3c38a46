// CSkeletonCamera: what the camera classes of every skeleton share, once.
//
// A skeleton (CFrameBufferCamera, CStandbyCamera) derives from it and keeps
// only what its sensors do differently: sensor programming, read-out modes,
// region registers, the exposure, gain and bandwidth rules. This layer holds
//   - construction from the edition record (ApplyCameraRecord, the saved
//     settings, the channel gains) and the destructor;
//   - the per-camera timing values of the current read-out (iMaxDataSize,
//     iBlankLineOffset, iFPGASkipLine, iFrameLengthPkgMin);
//   - frame and transfer time, the highest frame rate, the sensor clock and the
//     link rate; the stored bandwidth percent and its log lines;
//   - the start and end of InitCamera around the skeleton's own programming;
//   - the capture engine with the skeleton's profile and timeline, the thread
//     bodies and the image read-out (GetImage);
//   - helpers: sensor register lists and 16-bit values, pausing capture around
//     a mode switch and re-applying the region afterwards, the region checks
//     every skeleton makes.
//
// Locking as the skeletons describe: the register lock (mtxUsb, recursive)
// covers every multi-register sequence and the members it updates and is never
// held while a thread is joined.
#ifndef EKR_SKELETONCAMERA_H
#define EKR_SKELETONCAMERA_H

#include <atomic>
#include <mutex>

#include "CameraBase.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"
#include "common/StartUpEnd.h"

// The link and clock values a skeleton takes from its family record.
struct SkeletonTiming {
    int iSensorClkKHz;
    int iUsb3Rate, iUsb2Rate;          // bytes per ms at 100 %
    int iLoadBlankLines, iLoadSkipLines, iLoadPkgMin;
    unsigned long long ullFpsEstimateBelowUs = 100000; // CalcMaxFPS keeps its values from this exposure on
    // A region applies the exposure before the bandwidth (else the bandwidth,
    // then the exposure).
    bool bRegionExposureFirst = false;
};

// The FPGA's wait mode around the long-exposure mode (TakeExposure): the
// value written on entering it and on leaving it, whether leaving writes it
// before the trigger mode (else after), and whether leaving logs its line
// after both writes (else before them); whether the FPGA's low power follows
// the mode (on after entering, before the log line; off first on leaving).
struct LongModeWait {
    bool bOnEntry = true;
    bool bOnExit = false;
    bool bFirstOnExit = false;
    bool bLogLastOnExit = false;
    bool bLowPower = false;
};

// 16-bit output formats.
constexpr bool IsOutput16(IMAGE_TYPE type)
{
    return type == IMAGE_GREY32 || type == IMAGE_RAW16;
}

template <class TBase>
class CSkeletonCamera : public TBase, protected CaptureHooks {
public:
    ~CSkeletonCamera() override;

    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;
    // Limits and stores the bandwidth percent, has the skeleton program line
    // length and FPGA output (ProgramBandwidth), then derives frame time,
    // exposure and highest frame rate anew. False while the sensor clock is
    // below the family's.
    bool SetFPSPerc(int percent, bool bAuto) override;
    // The skeleton's checks of a region (RegionFits, the sensor not binning);
    // a skeleton or family with rules of its own overrides it, and its
    // SetResolution refuses what this refuses.
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;

    // ---- What each skeleton programs ---------------------------------------
    // (Default, for sensors whose read-out mode follows from the region's
    // programming: only the bin is stored.)
    virtual bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type);
    virtual bool Cam_SetResolution() = 0;       // window size to sensor and FPGA
    // 8- or 16-bit output with the ADC that OutputAdc names; the new iMaxDataSize.
    virtual int SetOutput16Bits(bool on);
    virtual bool StartSensorStreaming() = 0;
    virtual bool StopSensorStreaming() = 0;

    // ---- Timing ----------------------------------------------------------------
    bool SetCMOSClk(int kHz);       // false while the device is closed
    virtual bool SetCMOSClk();      // the family's clock (a family whose clock follows the mode chooses it)
    virtual void CalcFrameTime();   // iFrameTimeUs, iXferTimeUs
    virtual void CalcMaxFPS();      // fMaxFPS, fMaxDataRate (kept for exposures of 100 ms and more)
    virtual int GetRealImageSize(); // bytes of one frame as it arrives
    int LinkRate() const;           // bytes per ms at 100 % on this host
    float LineUs() const;           // line time, us, in single precision

    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    const CameraRecord& Edition() const { return *pEdition; }

    // ---- Timing values of the current read-out (under mtxUsb) -------------
    int iMaxDataSize;        // bytes per millisecond at 100 % bandwidth
    int iBlankLineOffset;    // lines added to the rows of a frame
    int iFPGASkipLine;       // lines the FPGA drops at the top of each frame
    int iFrameLengthPkgMin;  // shortest line length of the read-out, sensor clocks

protected:
    CSkeletonCamera(const CameraRecord& edition, const SkeletonTiming& timing, const CaptureProfile& profile,
                    const LongExposureTimeline& timeline);

    // The bin at which frames arrive (the rest is binned by the read-out).
    int ReadoutBin() const override = 0;
    // Whether the read-out replaces each frame's first row by the next row of
    // its colour (default: no).
    virtual bool FirstRowFromBelow() const { return false; }
    // Whether a change of the bin alone programs the read-out mode anew
    // (default: yes; a family whose mode follows the output type only says no).
    virtual bool ModeFollowsBin() const { return true; }
    // Whether the read-out applies the gamma to 16-bit output too (default: yes).
    virtual bool Gamma16() const { return true; }
    // Lines of the shortest sensor frame (default: the read-out rows and the
    // blank lines).
    virtual int FrameLines() const;
    // Lines of the shortest sensor frame as the sensor's frame rate counts
    // them in CalcMaxFPS (default: FrameLines; a sensor whose FPGA counts two
    // lines a row in a read-out doubles them there).
    virtual int RateLines() const { return FrameLines(); }
    // The FPGA ADC width for an output width, as the sensor's read-out needs it.
    virtual ADC_BIT OutputAdc(bool out16) = 0;
    // The bandwidth percent stored after limiting (a family's cap; default none).
    virtual int CapBandwidth(int percent);
    // Whether the sensor clock allows a bandwidth change (default: at least
    // the family's clock; a family whose clock depends on its board decides).
    virtual bool ClockAllowsBandwidth() const { return this->iCMOSClk >= timing.iSensorClkKHz; }
    // What a bandwidth change programmed: the FPGA output percent, whether the
    // sensor's frame rate counts half (frames of two sensor frames), the
    // percent the log line names.
    struct BandwidthApplied {
        float fFpgaPercent;
        bool bHalfRate;
        int iLogged;
    };
    // Line length (usPkg) and FPGA output for the stored percent (value) and
    // the limited request (percent); under mtxUsb.
    virtual BandwidthApplied ProgramBandwidth(int value, int percent) = 0;
    // The log lines of a bandwidth change (default: the sensor's frame rate
    // and size, and with the DDR buffer the FPGA's output); under mtxUsb.
    virtual void LogBandwidth(const BandwidthApplied& applied);

    // ---- Helpers -------------------------------------------------------------
    // A run-time sensor write (default: the register as given; a family may
    // send its run-time writes elsewhere).
    virtual bool WriteSensor(unsigned short reg, unsigned char value);
    bool WriteSensor16(unsigned short reg, unsigned int value); // low byte, then bits 8..15, as run-time writes
    // Pauses included; run-time writes (false: the registers as they stand,
    // for a start-up table).
    bool WriteSensorList(const RegList& list, bool bRunTime = true);
    // Re-applies the region keeping its start, after a mode switch; false
    // when the camera refused it.
    bool ReapplyRegion()
    {
        return ReapplyRegion([] {});
    }
    // The same with a step of its own once the region is set (and centred),
    // before the start is put back.
    template <class G>
    bool ReapplyRegion(G beforeStart)
    {
        int x, y, w, h, bin;
        IMAGE_TYPE type;
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            x = this->iStartX;
            y = this->iStartY;
            w = this->iWidth;
            h = this->iHeight;
            bin = this->iBin;
            type = this->iImageType;
        }
        if (!this->SetResolution(w, h, bin, type))
            return false;
        beforeStart();
        return this->SetStartPos(x, y);
    }
    // A mode switch: capture paused, reprogram(), the region re-applied (with
    // beforeStart() before its start is put back), what ran (video or a
    // single exposure) started again; the region's result.
    template <class F, class G>
    bool RestartAround(F reprogram, G beforeStart)
    {
        const bool running = this->PauseCapture();
        reprogram();
        const bool ok = ReapplyRegion(beforeStart);
        if (running)
            this->RestartCapture();
        return ok;
    }
    template <class F>
    bool RestartAround(F reprogram)
    {
        return RestartAround(reprogram, [] {});
    }
    // The FPGA's frame size for the region at the read-out bin, logged with
    // the window's start (the sensor's own window is the skeleton's).
    void ProgramFpgaFrame();
    // The DDR buffer switched on or off around a paused capture (started
    // again when it ran), the region re-applied; true.
    bool SwitchDdrBuffer(bool on)
    {
        RestartAround([&] {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            this->bDDREnable = on;
            this->EnableFPGADDR(on);
        });
        return true;
    }
    // The checks every skeleton makes of a region: a listed bin, within the
    // sensor, a known type, even rows and columns in eights (also of the
    // unbinned size while the sensor bins).
    bool RegionFits(int width, int height, int bin, IMAGE_TYPE type, bool sensorBins) const;
    // The first of those checks: a listed bin, within the sensor, a known type.
    bool RegionWithinSensor(int width, int height, int bin, IMAGE_TYPE type) const;
    // Stores the size, bin and type of a region (the read-out anew when the
    // type changes, or the bin where the mode follows it: the stored
    // high-speed flag, so that the sensor's ADC and the FPGA's agree); with
    // outputFirst the type's output width is set at once, before the start is
    // placed (a family whose SetResolution sets it there).
    void StoreRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst = false);
    // Stores a start of the window (sensor pixels), none below zero, rounded
    // down to the steps and pulled back where the window would pass the
    // sensor's edge (common/RegionStart.h); the dark frame and the hot-pixel
    // map follow (their own locks are never taken under the register lock).
    void StoreStart(int x, int y, int xStep = 1, int yStep = 1);
    // Its two steps, for a family that logs between them.
    void ClampStart(int x, int y, int xStep = 1, int yStep = 1);
    void MapsFollowStart();
    // Stores the exposure, limited to the record's range, and enters or leaves
    // the long-exposure mode, the FPGA's wait mode as wait says; the exposure
    // stored. With modeByThread the capture thread switches the FPGA for each
    // long exposure, so entering the mode only notes that it begins. pszMark
    // starts the mode's log lines. longFromUs: the shortest exposure of the
    // long-exposure mode.
    unsigned long long TakeExposure(unsigned long long us, bool bAuto, bool modeByThread = false,
                                    const char* pszMark = "", unsigned long long longFromUs = 1000000,
                                    const LongModeWait& wait = {});
    // An exposure limited to the record's range, as TakeExposure stores it.
    unsigned long long ClampExposure(unsigned long long us) const;
    // The size, output width (unless the caller set it already), window and
    // timing of a region just stored.
    void ProgramRegion(IMAGE_TYPE type, bool output = true);
    // SetResolution of a skeleton whose region is always centred: the checks
    // (ResolutionAccepted), the region stored, the start centred (the virtual
    // SetStartPos) and the region programmed; false when refused.
    bool SetCentredRegion(int width, int height, int bin, IMAGE_TYPE type);
    // A region that passed the skeleton's checks, centred on the sensor:
    // stored (StoreRegion, with outputFirst the output width set there), its
    // start placed by the camera's SetStartPos, then programmed
    // (ProgramRegion; the output width there unless it was set first, or
    // again with outputAgain).
    void ApplyCentredRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst = false,
                            bool outputAgain = false);
    // The first part of that: stored, its start centred by the camera's
    // SetStartPos (for skeletons that program the rest themselves).
    void StoreCentredRegion(int width, int height, int bin, IMAGE_TYPE type, bool outputFirst = false);
    // The USB controller's 8- or 16-bit output request (cameras without FPGA),
    // a running capture stopped around it and started again as what it was;
    // the result of the endpoint's clearing (1 or 0).
    int SwitchControllerOutput(bool on);

    // InitCamera: false when the device is closed or the buffers are missing;
    // the hot-pixel map loaded from the camera's flash (not on the USB 2.0
    // controller, which has none).
    bool BeginInit();
    // The same for a camera without FPGA: the controller's firmware version
    // read first, its stream stopped after.
    bool BeginControllerInit();
    // The FPGA after its reset: the DDR test (editions with the buffer; false
    // when it fails), master mode, stopped, the buffer on as the camera wants
    // it, full ADC width, with binModeReset its bin mode 0, with unityGains
    // unity channel gains (a camera whose gain setter writes them leaves them
    // to it). Under mtxUsb.
    bool SetUpFpga(bool binModeReset = false, bool unityGains = true);
    // The cooler thread of cooled editions (lowestCode < 0: the cooler's own).
    void StartCooler(int lowestCode);
    // The controls, the clock, the read-out, the bandwidth, gain and exposure,
    // then standby (IdleAfterInit), where and as the family's end says.
    void FinishInit(const StartUpEnd& end = {});
    // The sensor's state at the end of InitCamera (default: streaming stopped).
    virtual void IdleAfterInit();

    // ---- Capture hooks -------------------------------------------------------
    int CaptureFrameBytes() override;
    bool StartStreaming() override;
    bool StopStreaming() override;

    const CameraRecord* pEdition;
    const SkeletonTiming timing;
    const CaptureProfile profile;
    const LongExposureTimeline timeline;

private:
    CCaptureEngine engine;
};

// The capture thread of cameras with an FPGA frame buffer: 1 MiB transfers,
// 50 ms after the device reset, a single exposure given up a second after its
// start, auto functions on the thread for frames or exposures above 99999 us,
// three re-sends of a lost long exposure, a device reset after four empty
// reads, automatic bandwidth lowered by 4 % after bursts of three bad frames
// within 5 s in the first 20 s.
inline constexpr CaptureProfile kFrameBufferCaptureProfile = kFpgaCaptureProfile;

#endif // EKR_SKELETONCAMERA_H
