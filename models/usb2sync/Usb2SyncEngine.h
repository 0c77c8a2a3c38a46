// The synchronous capture engine of the USB 2.0 cameras whose controller
// sends each frame whole on endpoint 0x82 (families 854/855, 856 and the
// later system-on-chip camera): one bulk read per frame, once for all of them.
//
// A pass of the capture thread:
//   - a single exposure gives up a second after the thread's start;
//   - in long-exposure mode the host times the exposure: the family's sensor
//     writes (BeforeLongExposure), a pause, the sensor clock stopped, the
//     exposure slept (whole ms up to 1,000,999 us in one pause that a stop
//     or a close ends, else 500 ms steps that a stop or a new exposure
//     ends), the clock started, the frame read with a
//     fixed time-out, then the family's gain and mode steps
//     (AfterLongExposureRead);
//   - otherwise one read waited for the exposure or the frame time;
//   - a failed or short read counts as a failure: above the profile's count
//     the family restarts its sensor (FailureReset);
//   - a frame whose first word is not the USB 2.0 head is counted as dropped
//     (and, during video at short exposures where the profile says, still
//     handed to the ring, whose reader skips it; a single exposure keeps the
//     ring for its good frame); above 20 such failures in a row the family
//     restarts its sensor (BadHeadReset) and, where the profile says, the
//     endpoint is cleared;
//   - a good frame goes to the ring without mark checks; for video the auto
//     step follows: on the capture thread for frames or exposures above the
//     profile's threshold, else on the family's auto thread, which measures
//     the last frame completed (a copy), never the buffer being filled.
//
// The auto thread either makes one pass each time the capture thread has
// seen about 200 ms of frames (bAutoLoop false), or loops every 200 ms for
// the whole video run (bAutoLoop true).
#ifndef EKR_USB2SYNCENGINE_H
#define EKR_USB2SYNCENGINE_H

#include <atomic>

#include "usb2/Usb2Firmware.h"

class CCameraBase;

struct Usb2SyncProfile {
    unsigned char ucEndpoint = kUsb2Endpoint;
    unsigned int uSnapDeadlineMs = 1000;       // a single exposure fails at the first pass after this
    unsigned int uShortWaitAddMs = 0;          // exposure below the frame time: wait = frame ms + this
    unsigned int uReadAddMs = 0;               // read time-out = wait + this
    int iFailResetAbove = 10;                  // failed reads in a row above this restart the sensor
    bool bFailLogsError = false;               // a libusb error is logged ("transfer error:%d")
    bool bFailClearsHalt = false;              // a read that brought some bytes clears the endpoint's halt
    int iBadHeadResetAbove = 20;               // bad heads in a row above this: the sensor's restart
    bool bBadHeadClearsHalt = true;            // the bad-head restart clears the endpoint's halt too
    unsigned long long ullBadHeadToRingMaxUs = 0; // video: bad-head frames still go to the ring up to this exposure (0: never)
    long long llInThreadAutoAboveUs = 0;       // frames or exposures above: auto step on the capture thread
    bool bAutoLoop = false;                    // the auto thread loops for the whole video run
    unsigned int uAutoPeriodMs = 200;          // frames between auto passes, or the loop's period
    unsigned int uLongClockStopPauseMs = 100;  // after the family's long-exposure writes
    unsigned int uLongReadPauseMs = 0;         // after the clock starts again, before the read
    unsigned int uLongReadTimeoutMs = 3000;
    unsigned int uLongFrameWaitMs = 2000;      // the wait a long frame counts as
    unsigned long long ullLongStepsAboveUs = 1000999; // longer exposures are slept in steps
    unsigned int uLongStepMs = 500;
    const char* pszSnapFailed = "snap Exp: EXP_FAILED:%d\n"; // takes the failure count
    const char* pszSnapSuccess = "snap: EXP_SUCCESS\n";
    const char* pszLongBegin = "Begin long exp %d\n"; // takes the exposure in ms; null: not logged
    bool bStopBeforeStart = false;             // a stop request before the thread's first one
    unsigned int uBeforeStreamStartMs = 0;     // pause between the ring's reset and the stream's start
    unsigned int uExposureWaitAddMs = 0;       // exposure at least the frame time: wait = exposure ms + this
    bool bLongStopEndsBeforeRead = false;      // a stop during a long exposure ends the thread before its read
    bool bInThreadAutoIsPass = false;          // the capture thread's auto step is the family's AutoPass
    long long llAutoLoopMaxUs = -1;            // the looping auto thread's passes up to this exposure (-1: llInThreadAutoAboveUs)
    bool bBadHeadCountsFirst = false;          // a bad head is counted before the reset check (the 21st resets)
    bool bFrameTimeEachPass = false;           // the frame time is taken anew on every pass (else once per run)
    bool bLogReadDetail = false;               // a bad head logs its word, a short read the frame time and time-out
    // The read-out (GetImage) of the family's frames:
    bool bHeadWordOnly = false;                // only the head's four bytes are replaced (ReadoutFormat)
    bool bGamma16 = true;                      // 16-bit frames get the gamma too
};

// What the family does for the engine.
class Usb2SyncHooks {
public:
    virtual int SyncFrameBytes() = 0;          // bytes of one frame, for the whole run
    virtual long long SyncFrameTimeUs() = 0;   // frame time, for the whole run
    virtual void BeforeStreamStart() {}        // sensor writes before the stream starts
    virtual void BeforeLongExposure() = 0;     // sensor writes before the clock stops
    // After the long frame's read: the gain again, the mode left when the
    // exposure no longer needs it. gainBefore: the gain when it began.
    virtual void AfterLongExposureRead(int gainBefore) = 0;
    virtual void FailureReset() = 0;           // too many failed reads
    virtual void BadHeadReset() = 0;           // too many bad heads (the sensor's restart)
    virtual bool AutoWanted() = 0;             // an automatic control is on
    virtual void AutoPass(unsigned char* frame) = 0; // one pass of the auto thread
    virtual void AfterGoodFrame(unsigned int /*waitMs*/) {} // each good video frame, last
    // The sensor's own part of a long exposure, ms: the host sleeps the
    // exposure less this, and the frame's read waits this longer.
    virtual unsigned int LongExposureSensorMs() { return 0; }
    virtual void FailureCounted(int /*count*/) {} // a failed read counted (not one that reset)
    // After each pass of the looping auto thread outside long-exposure mode.
    virtual void AutoLoopProgram() {}

protected:
    ~Usb2SyncHooks() = default;
};

class CUsb2SyncEngine {
public:
    CUsb2SyncEngine(CCameraBase& camera, Usb2SyncHooks& hooks, const Usb2SyncProfile& profile)
        : cam(camera), hooks(hooks), profile(profile)
    {
    }

    // The capture thread's body.
    void CaptureLoop(std::atomic<bool>* run);

private:
    // Sleeps a long exposure on the host; ends early when the run flag clears
    // (a stop or a close ends the single pause at once) or the exposure
    // changes (both looked at between the steps).
    // The sensor's own part (sensorMs) is left out of the steps.
    void SleepExposure(std::atomic<bool>* run, unsigned long long exposure, unsigned int sensorMs);
    static void AutoThread(std::atomic<bool>* run, void* engine);

    CCameraBase& cam;
    Usb2SyncHooks& hooks;
    const Usb2SyncProfile& profile;
    int iFramesSinceAuto = 0; // good frames since the one-pass auto thread was last started
};

#endif // EKR_USB2SYNCENGINE_H
