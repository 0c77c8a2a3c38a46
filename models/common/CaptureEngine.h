// The capture engine: the capture thread (video and single exposures), the
// trigger thread, the host-timed long exposure and the re-send of a frame
// held in the FPGA's DDR buffer, once for every skeleton.
//
// What differs between skeletons and families is data and a few hooks:
//   - CaptureProfile: endpoint and transfer size, the waits and the first-wait
//     rule, start-up pause, the single-exposure deadline, the reload limit, the
//     empty reads before a device reset, the automatic-bandwidth rule, the
//     frame layout (from the edition record);
//   - LongExposureTimeline: the pause before the trigger signal, the tick of
//     the polled wait and when the wait is polled, the lead (the wait ends this
//     long before the exposure's time), the actions keyed by tick and the
//     closing actions; an action may be a hook for the few steps that need
//     code;
//   - CaptureHooks: what the skeleton does itself (frame size, start and stop
//     of sensor streaming, code steps of the timeline, a step before each
//     long exposure).
//
// The engine reads the camera's members under the camera's register lock
// where the setters change them, and never holds that lock while it waits.
#ifndef EKR_CAPTUREENGINE_H
#define EKR_CAPTUREENGINE_H

#include <atomic>

#include "common/CameraRecord.h"

class CCameraBase;

// One step of a long exposure.
struct LongExposureAction {
    enum Kind {
        LowPower,      // EnableLowPower(iValue != 0)
        XhsStop,       // EnableFPGAXHSStop(iValue != 0)
        TriggerSignal, // EnableFPGATriggerSignal(iValue != 0)
        PauseMs,       // pause iValue ms
        SensorWrite,   // sensor register usReg := iValue
        Hook,          // CaptureHooks::LongExposureStep(iValue)
        LineLength,    // the FPGA's line length := iValue (0: the camera's usPkg)
        Log,           // the capture thread logs pszText
    };
    // Whether it runs with the DDR buffer in use, without it, always, or
    // only once a polled wait (an exposure above ullPolledAboveUs) has ended.
    enum When { Always, WithDdr, WithoutDdr, AfterPolls };
    int iTick;         // the poll pass it runs before (-1: an opening or closing action)
    Kind eKind;
    int iValue;
    unsigned short usReg = 0;
    When eWhen = Always;
    const char* pszText = nullptr; // Log: the line
};

struct LongExposureTimeline {
    unsigned int uRaisePauseMs;              // pause before the trigger signal is raised
    unsigned long long ullPolledAboveUs;     // longer exposures wait in polled ticks (else one pause)
    unsigned int uTickMs;                    // one poll pass
    int iLeadMs;                             // the wait ends this long before the exposure's time
    int iPresencePasses;                     // every this many passes the FPGA status is read, so a
                                             // camera that left the bus is noticed (0: never)
    const LongExposureAction* pTicks;        // actions keyed by pass, in order
    int iTickCount;
    const LongExposureAction* pClosing;      // after the wait, before the trigger signal falls
    int iClosingCount;
    const LongExposureAction* pOpening = nullptr; // after the trigger signal rises, before the wait
    int iOpeningCount = 0;                        // (polled or single pause alike)
    int iPauseLeadMs = -1;                   // the single pause ends this long before the exposure's
                                             // time (-1: iLeadMs)
    const LongExposureAction* pBeforeRaise = nullptr; // before the trigger signal rises
    int iBeforeRaiseCount = 0;
    // The polled wait makes at most exposure / uTickMs passes and reads no
    // clock (no lead): boards whose sensor holds the exposure open until the
    // trigger signal falls.
    bool bCountedPasses = false;
    // Counted passes: (exposure in ms + iPassAddMs) / uTickMs - iPassesLess
    // of them, at least one.
    int iPassAddMs = 0;
    int iPassesLess = 0;
    // The sensor exposes on its own (its frame length covers the exposure):
    // no trigger signal and no actions; the host sleeps the exposure up to
    // ullPolledAboveUs, longer ones less iLeadMs in uTickMs steps that a stop
    // or a new exposure ends, and then reads the frame.
    bool bHostTimed = false;
    // The polled wait keys its actions by the milliseconds elapsed since the
    // trigger signal rose (an action of iTick runs at the first pass with more
    // than iTick ms elapsed), not by the pass.
    bool bElapsedTicks = false;
    // Host-timed waits whose last pause is (exposure - lead - this) modulo
    // uTickMs, taken on unsigned 64-bit values (-1: the remainder of the
    // exposure less the lead, as above).
    int iLastPauseLessMs = -1;
    // A host-timed wait logs its lead first ("wait:").
    bool bWaitMessage = true;
    // After the trigger signal fell (before the frame is read).
    const LongExposureAction* pAfterFall = nullptr;
    int iAfterFallCount = 0;
};

struct CaptureProfile {
    unsigned char ucEndpoint;                // bulk IN endpoint of the frames
    int iXferBlock;                          // bytes per transfer of the streaming set
    unsigned int uResetPauseMs;              // after the device reset at thread start
    unsigned int uSnapRetryMs;               // a single exposure gives up this long after its start
    long long llInThreadAutoUs;              // frames or exposures above: auto functions run on this thread
    int iAutoControlCeilingUs;               // the auto-control thread's ceiling during video
    unsigned long long ullLongExposureUs;    // first wait: exposure / 1000 + 2000 ms above, + 1000 ms below
    unsigned int uShortWaitDivisor;          // frames shorter than the exposure: period / this + uShortWaitAddMs
    unsigned int uShortWaitAddMs;
    unsigned int uXferWaitAddMs;             // per-transfer wait: period / 1000 / transfers + this
    unsigned int uLongExposureFrameWaitMs;   // wait for the frame after a long exposure or a re-send
    int iMaxReloads;                         // re-sends of one long exposure from the DDR buffer
    unsigned char ucStatusFrameHeld;         // FPGA status bit: a frame is held in the DDR buffer
    int iEmptyReadsReset;                    // empty reads in a row that restart device and stream
    unsigned int uAutoBandwidthWindowMs;     // automatic bandwidth: window after the start...
    unsigned int uAutoBandwidthGapMs;        // ...longest gap between two bursts that lowers it...
    int iAutoBandwidthBurst;                 // ...burst size (bad frames above this)...
    int iAutoBandwidthStep;                  // ...and the step, percent
    int iLowPkgHintCount;                    // bad frames outside the window that log the hint
    unsigned int uTriggerXferMs;             // per-transfer time-out of the trigger thread
    bool bTriggerReadout;                    // the trigger thread receives frames (false: none)
    bool bStopBeforeStart = true;            // a stop request (and stream stop) before the first start
    bool bLongWaitFollowsFrame = false;      // the wait after a long exposure is at least one frame period
    unsigned int uTriggerResetPauseMs = 0;   // the trigger thread's pause after the device reset (0: uResetPauseMs)
    unsigned char ucReloadByte = 0;          // a re-send writes this byte to the buffer register (0: sets bit 0)
    // Synchronisation of the FPGA with a free-running sensor before each long
    // exposure (skeletons whose FPGA times the exposure against the sensor's
    // frames): after a pause, the FPGA is restarted until its status shows
    // this bit, at most iSyncRestarts times; then the thread ends. A status
    // read earlier in the run that had the bit spares the restarts. 0: none.
    unsigned char ucStatusInStep = 0;
    int iSyncRestarts = 0;
    unsigned int uSyncPauseMs = 0;
    // Diagnostics of a short frame: the FPGA status is read (and logged when
    // it is not the idle value) and the firmware and FPGA versions after a
    // lost frame.
    bool bShortFrameDiagnostics = false;
    // A short frame logs the lengths wanted and got.
    bool bShortFrameLengths = false;
    // The controller's GPIF status is read when the re-sends of a long
    // exposure are used up.
    bool bReloadsGpif = false;
    // A message for each frame received in long-exposure mode.
    bool bLongFrameMessage = true;
    // A short read that brought data logs its length a second time, in the
    // older boards' form (times without units).
    bool bShortLengthTwice = false;
    // A long exposure on the trigger signal logs the first wait for its frame
    // ("wait:%ld", ms, LongExposureFrameWaitMs) once the signal has risen,
    // before its wait. (A skeleton that times the exposure itself,
    // OwnLongExposure, logs its own.)
    bool bLogLongFrameWait = false;
    unsigned int uXferWaitCapMs = 0;         // non-zero: per-transfer wait = min(first wait, this)
    unsigned int uEmptyResetPauseMs = 100;   // after the device reset of the empty-read recovery
    int iTriggerSyncOut = 3;                 // the trigger thread writes the sync outputs (-1: it does not)
    unsigned int uTriggerFailPauseMs = 10;   // after a trigger transfer that failed at once
    bool bAutoBandwidth = true;              // bad frames early in a run lower the bandwidth (automatic bandwidth)
    // The frame size, ring, drop count and auto-control thread are set up
    // before the device reset at thread start (else after it).
    bool bSetUpBeforeReset = false;
    // The trigger thread's start: the endpoint reset before streaming starts
    // (else after), the FPGA's trigger signal lowered before it.
    bool bTriggerResetEndpointFirst = false;
    bool bTriggerSignalOffFirst = false;
    // The long exposure's begin and frame messages give the exposure with
    // its unit ("ms").
    bool bLongExpMsUnit = false;
    // A message for each frame the capture thread drops, with the new count
    // (a busy ring said apart), and one when the count is cleared at its end.
    bool bDropMessages = false;
    // The first wait of a read (not the one after a long exposure) is this
    // many times the rule's; the log names the rule's.
    unsigned int uFirstWaitTimes = 1;
    unsigned int uStreamStartPauseMs = 0;    // pause before the capture thread starts the stream
    // The sensor's clock is started (REQ_SENSOR_CLK_START) right before the
    // capture thread's start-streaming request (cameras without FPGA).
    bool bSensorClockBeforeStream = false;
    // The FPGA status is read after every transfer of a frame (logged when it
    // is not the idle value 0x15); the synchronisation before a long exposure
    // starts from it.
    bool bStatusEveryFrame = false;
    // A failed synchronisation reads firmware and FPGA versions (else it only
    // logs the failure).
    bool bSyncProbe = true;
    // The synchronisation reads the FPGA status anew before it tests it (no
    // earlier read spares the restarts), logs every read, and a failure asks
    // the firmware version only to tell a lost link from an FPGA out of step.
    bool bSyncReadsFirst = false;
    // A single exposure programs its exposure again (the camera's SetExp)
    // right after the device reset, so that the exposure setter's frame for
    // single exposures is in force.
    bool bSnapSetsExposure = false;
    // Each long-exposure pass (a re-send too) switches the FPGA's wait and
    // trigger modes on first.
    bool bLongPassFpgaModes = false;
    // The lengths of a read that did not bring the whole frame are logged
    // (capture and trigger threads), and the trigger thread says whether it
    // asks for a re-send.
    bool bXferLengthMessages = false;
    // The same messages of the trigger thread alone.
    bool bTriggerRetryMessages = false;
    // Short and empty reads (but those of a long single exposure) end the
    // pass without being counted: no dropped frame, no endpoint or device
    // reset, no bandwidth step. A read that failed at once (nothing received
    // before its wait ran out: a halted endpoint) has its endpoint cleared and
    // is followed by a pause of uTriggerFailPauseMs, so the thread neither
    // spins nor stays stalled.
    bool bShortReadsEndPass = false;
    unsigned int uLongXferWaitMs = 0;        // per-transfer wait of the read after a long exposure (0: as any read)
    // The marks of a frame handed to the ring are zeroed before its buffer
    // receives again (false: left; a complete read overwrites them anyway).
    bool bClearMarks = true;
    // Automatic bandwidth is lowered only for reads whose first wait is at
    // most this long (0: whatever the wait).
    unsigned int uAutoBandwidthMaxWaitMs = 0;
    // Automatic bandwidth switched on during a run opens its window with the
    // bad count cleared and the last burst's time set to now (else only the
    // window starts anew).
    bool bAutoBandwidthOnClearsBad = false;
    // The empty-read recovery restarts only the controller's stream (the
    // sensor keeps streaming).
    bool bEmptyResetKeepsSensor = false;
    // The read after a long exposure logs what it received, and each video
    // frame of the long-exposure mode that reaches the ring says so.
    bool bLongReadMessages = false;
    // The first wait of a read of a frame shorter than the exposure adds this
    // instead of uShortWaitAddMs when the frame takes more than one transfer
    // (0: uShortWaitAddMs whatever the transfers).
    unsigned int uShortWaitAddMultiMs = 0;
    // USB 2.0 controller rules (frames with the USB 2.0 head, checked by the
    // thread; the others are off while these are 0 or false):
    //  - the first good frame of a video run is thrown away (its endpoint
    //    cleared; not counted as dropped);
    //  - a good frame, handed to the ring or refused, clears the bad count;
    //  - a whole frame without the head is logged, counted as dropped and bad,
    //    and still handed to the ring in video of exposures up to
    //    llInThreadAutoUs (the read-out skips it);
    //  - short and empty reads: above iShortReadsResetAbove bad reads the
    //    device is reset with sensor clock and stream restarted; else the bad
    //    count grows and at iShortReadsLowPkgAt the line is lengthened
    //    (LowPkgHint) and the endpoint cleared; an empty read ends the pass,
    //    one with data goes on as a failed pass (not counted as dropped);
    //  - a failed pass outside the automatic-bandwidth window with more than
    //    iBadFramesResetAbove bad reads clears the endpoint, then lengthens
    //    the line, resets the device and starts the stream;
    //  - the first good video frame, thrown away, and a good frame the ring
    //    refuses still take the in-thread automatic step
    //    (bAutoStepOnEveryGoodFrame);
    //  - a burst of the automatic bandwidth logs one line with the line
    //    length, "time from start:%d   time_delta:%d pkg:%x"
    //    (bBurstLineWithPkg; else a line when it lowers the bandwidth and
    //    "BAD delta time");
    //  - the thread's exit leaves the endpoint as it is (bExitClearsEndpoint
    //    false).
    bool bDropFirstVideoFrame = false;
    bool bGoodFrameClearsBad = false;
    int iShortReadsResetAbove = 0;
    int iShortReadsLowPkgAt = 0;
    unsigned int uShortReadsResetPauseMs = 0;
    int iBadFramesResetAbove = 0;
    bool bAutoStepOnEveryGoodFrame = false;
    bool bBurstLineWithPkg = false;
    bool bExitClearsEndpoint = true;
    // The wait value of a pass that reads after a long exposure (its failed
    // read's log, the bandwidth step), where it is not the read's first wait
    // (0: the first wait).
    unsigned int uLongNamedWaitMs = 0;
    // The capture thread's lines carry the camera's product ID in their
    // prefix (CCameraBase::DbgPrint2) in place of camera number -1; InitCamera
    // stores the ID for them (CCameraFX3::CameraPID) first of all.
    bool bLogProductId = false;
};

// The camera number of the capture thread's lines: the camera's product ID
// where the profile says so, else -1.
int CaptureLogId(const CCameraBase& cam, const CaptureProfile& profile);

// One line of the capture thread (function name "WorkingFunc"), with the
// camera's product ID where the profile says so.
void CaptureThreadLog(CCameraBase& cam, const CaptureProfile& profile, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// One pause of a long exposure timed on the host, pauseUs long (none at 0 or
// below), after the capture thread's line "Long exp sleep:<us>us
// lead:<ms>ms" (leadMs: how long before the exposure's time it ends), with
// the camera number logId: a stop, a close or the run flag cleared ends it
// (CCameraBase::PauseUntilStopped), and a pause ended early logs what was
// left. Returns what was left, us (0: the whole pause passed).
unsigned long long PauseLongExposure(CCameraBase& cam, int logId, long long pauseUs, int leadMs,
                                     const std::atomic<bool>* run);

// What the capture threads of this engine and of the USB 2.0 one
// (CUsb2SyncEngine) do alike, their lines with the camera number logId:
//  - before each pass, whether it runs: a single exposure past its deadline
//    fails (its line failedFormat takes count); a stop, a close or a camera
//    gone from the bus ends the thread too;
//  - after the read of a long exposure, whether a pause for a change
//    (PauseCapture) cut its wait short: the frame read since (which empties
//    the camera) holds less than the exposure asked for, so it is dropped
//    (logged) and the capture is taken again; a stop keeps the shortened
//    image;
//  - at the capture's end, the exposure's state (one still working, a video
//    or an exposure stopped, reads as failed), set before the end of the
//    capture's frames (CCameraBase::CaptureEnded) wakes the reads;
//  - at the thread's end, its line.
bool CapturePassMayRun(CCameraBase& cam, const std::atomic<bool>* run, bool pastDeadline, int logId,
                       const char* failedFormat, int count);
bool LongExposureCutForChange(CCameraBase& cam, const std::atomic<bool>* run, int logId);
void EndCaptureWithState(CCameraBase& cam, bool keepFrames);
void EndCaptureThread(int logId);

// The capture rules of the FPGA cameras with 1 MiB transfers from endpoint
// 0x81: a family starts from these and changes what differs.
inline constexpr CaptureProfile kFpgaCaptureProfile = {
    .ucEndpoint = 0x81,
    .iXferBlock = 0x100000,
    .uResetPauseMs = 50,
    .uSnapRetryMs = 1000,
    .llInThreadAutoUs = 99999,      // shorter frames and exposures: the auto-control thread
    .iAutoControlCeilingUs = 100000,
    .ullLongExposureUs = 999999,
    .uShortWaitDivisor = 500,
    .uShortWaitAddMs = 50,
    .uXferWaitAddMs = 100,
    .uLongExposureFrameWaitMs = 1000,
    .iMaxReloads = 3,
    .ucStatusFrameHeld = 0x04,
    .iEmptyReadsReset = 4,
    .uAutoBandwidthWindowMs = 19999,
    .uAutoBandwidthGapMs = 5000,
    .iAutoBandwidthBurst = 2,
    .iAutoBandwidthStep = 4,
    .iLowPkgHintCount = 5,
    .uTriggerXferMs = 1000,
    .bTriggerReadout = true,
};

// The first wait for the frame of a long exposure (or a re-send of it), ms:
// the profile's, or hostLeadMs where a host-timed skeleton gives its own
// (-1: none), at least one frame period of periodUs where the profile says so.
constexpr unsigned int LongExposureFrameWaitMs(const CaptureProfile& p, long long periodUs, int hostLeadMs = -1)
{
    unsigned int ms = hostLeadMs >= 0 ? static_cast<unsigned int>(hostLeadMs) : p.uLongExposureFrameWaitMs;
    if (p.bLongWaitFollowsFrame && periodUs / 1000 > static_cast<long long>(ms))
        ms = static_cast<unsigned int>(periodUs / 1000);
    return ms;
}

// What the skeleton does for the engine.
class CaptureHooks {
public:
    virtual int CaptureFrameBytes() = 0;     // the frame as it arrives, bytes
    virtual bool StartStreaming() = 0;
    virtual bool StopStreaming() = 0;
    // A timeline action of kind Hook.
    virtual void LongExposureStep(int /*id*/) {}
    // Runs before each long exposure; false ends the capture thread.
    virtual bool BeforeLongExposure(std::atomic<bool>* /*run*/) { return true; }
    // Runs after each read in long-exposure mode (a family whose thread
    // leaves the mode itself once the exposure is below its threshold).
    virtual void AfterLongExposureRead() {}
    // Runs after each long exposure, once the trigger signal has fallen.
    virtual void AfterLongExposure() {}
    // Runs once a single exposure's frame is in the ring.
    virtual void AfterSnapDelivered() {}
    // Whether a long exposure's frame that came short may be asked again from
    // the FPGA's DDR buffer (with the buffer in use); a board without the
    // re-send counts it lost.
    virtual bool CanResendHeldFrame() { return true; }
    // Times a long exposure itself in place of the timeline (a family whose
    // boards time it differently); true when it did.
    virtual bool OwnLongExposure(std::atomic<bool>* /*run*/, unsigned long long /*exposure*/) { return false; }
    // Runs at the start of each pass of a single exposure.
    virtual void BeforeSnapPass() {}
    // A host-timed long exposure whose lead the skeleton computes: the lead
    // in ms, also the first wait for the frame after it (-1: the timeline's
    // lead and the profile's wait).
    virtual int HostTimedLeadMs() { return -1; }
    // The bad-frame count reached the profile's hint count outside the
    // automatic-bandwidth window (after the hint is logged).
    virtual void LowPkgHint() {}

protected:
    ~CaptureHooks() = default;
};

class CCaptureEngine {
public:
    CCaptureEngine(CCameraBase& camera, CaptureHooks& hooks, const CameraRecord& record,
                   const CaptureProfile& profile, const LongExposureTimeline& timeline)
        : cam(camera), hooks(hooks), record(record), profile(profile), timeline(timeline)
    {
    }

    void CaptureLoop(std::atomic<bool>* run);
    // Receives the frames triggers bring until the stop; a single exposure
    // (snap) ends with its first whole frame.
    void TriggerLoop(std::atomic<bool>* run, bool snap);
    // The trigger thread's body: TriggerLoop where the profile receives
    // frames; once it ends, a single exposure that got its frame has
    // succeeded and any other state still "working" reads as failed.
    void TriggerThread(std::atomic<bool>* run);

private:
    struct CaptureRun;
    struct Pass;
    // How a pass ends: the next pass, the failed pass's steps first, or the
    // thread's end.
    enum class PassEnd { Next, Failed, Stop };

    // The capture thread's steps (CaptureLoop), in the order they run.
    // A stop (or a close, or the camera leaving) that comes during a set-up
    // ends it: the thread makes no further request of it, so that on a
    // camera that has stopped answering the stop waits for the request under
    // way only, not for the time-out of every request left. (The end still
    // stops the stream: on a camera that answers that costs little, and one
    // that does not answer gets no more than one request once told to stop,
    // see CCameraFX3::CaptureThreadScope.)
    bool SetUpStopped(const CaptureRun& r) const;
    // The device reset at the start (before or after the set-up, as the
    // profile says).
    void ResetDeviceAtStart(const CaptureRun& r);
    // The set-up: auto-control thread, stream, transfer set, buffer halves.
    void StartCapture(CaptureRun& r);
    // Whether the next pass runs (a single exposure's deadline, a stop).
    bool PassMayRun(CaptureRun& r);
    // The pass's exposure (a long one timed here, or a re-send of its held
    // frame asked) and its waits; false ends the thread.
    bool ExposeAndChooseWaits(CaptureRun& r, Pass& p);
    // The read of the frame into a free half of the buffer, and what is
    // logged and done after each read.
    void ReadFrame(CaptureRun& r, Pass& p);
    // What the frame read becomes.
    PassEnd TakeFrame(CaptureRun& r, Pass& p);
    PassEnd TakeBadHead(CaptureRun& r);
    PassEnd TakeWholeFrame(CaptureRun& r, Pass& p);
    PassEnd TakeShortReadUsb2(CaptureRun& r, Pass& p); // the USB 2.0 controller's rules
    PassEnd TakeShortRead(CaptureRun& r, Pass& p);
    // A long exposure's frame that came short: true when the FPGA is asked
    // to send it again from its buffer.
    bool ResendHeldFrame(CaptureRun& r);
    // An empty read counted; enough in a row restart device and stream.
    void CountEmptyRead(CaptureRun& r);
    // The end of a failed pass: the bandwidth steps, the endpoint cleared.
    void EndFailedPass(CaptureRun& r, const Pass& p);
    // Automatic bandwidth on a failed pass; true when it cleared the endpoint.
    bool LowerBandwidthOnBadFrames(CaptureRun& r, const Pass& p);
    // The end of the thread: stream stopped, the state of the exposure.
    void FinishCapture(CaptureRun& r);
    // Waits until the ring has copied the frame handed to it.
    void SettleHandedFrame(CaptureRun& r);
    // The FPGA status read into the run's, logged when it is not the idle one.
    void ReadFpgaStatus(CaptureRun& r);
    // One more dropped frame (busy: the ring refused it).
    void CountDroppedFrame(bool busy);
    // The in-thread automatic exposure, gain and white balance of a good frame.
    void AutoStepInThread(unsigned char* good, long long period);

    // frameWaitMs: the first wait for the exposure's frame (its log line).
    void RunLongExposure(std::atomic<bool>* run, unsigned long long exposure, bool ddr, unsigned int frameWaitMs);
    // The host-timed long exposure (LongExposureTimeline::bHostTimed).
    void SleepLongExposure(std::atomic<bool>* run, unsigned long long exposure);
    bool SynchroniseFpga(unsigned char& status);
    void RunAction(const LongExposureAction& a, bool ddr, bool polled = false);

    CCameraBase& cam;
    CaptureHooks& hooks;
    const CameraRecord& record;
    const CaptureProfile& profile;
    const LongExposureTimeline& timeline;
    bool bOldAutoFPS = false;      // automatic bandwidth as the capture thread last saw it
    bool bOldAutoFPSKnown = false; // set on the first capture of this camera
};

#endif // EKR_CAPTUREENGINE_H
