// CCaptureEngine: the capture and trigger threads of every skeleton (see
// CaptureEngine.h for what a skeleton brings as data and hooks).
//
// The capture thread (camera mode 0) receives every frame from the bulk
// endpoint with one transfer set prepared at its start, checks the frame's
// marks and hands it to the ring. When two frames fit in the transfer buffer,
// the set alternates between its two halves: the next frame's transfers run
// into one half while the ring's copier copies the frame in the other, and a
// half is used again only after the ring has said its frame is copied. With
// one half, each transfer of the next frame is submitted as soon as the
// copier has passed the part of the buffer it writes. It times long
// exposures itself through the FPGA's trigger signal and asks the FPGA to
// send a lost long exposure again from its DDR buffer. Failed passes count as
// bad frames; with automatic bandwidth, bursts of them early in the run lower
// the bandwidth. The trigger thread (camera modes 1 to 6) receives one frame
// per trigger.
#include "common/CaptureEngine.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "CameraBase.h"
#include "CirBuf.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/FrameLayout.h"

static_assert(kFpgaCaptureProfile.ucEndpoint == XFER_ENDPOINT && kFpgaCaptureProfile.iXferBlock == XFER_BLOCK_SIZE,
              "the FPGA cameras' capture rules name the transport's endpoint and transfer size");

int CaptureLogId(const CCameraBase& cam, const CaptureProfile& profile)
{
    return profile.bLogProductId ? cam.iCameraPID : -1;
}

void CaptureThreadLog(CCameraBase& cam, const CaptureProfile& profile, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DbgPrintV(CaptureLogId(cam, profile), "WorkingFunc", format, args);
    va_end(args);
}

unsigned long long PauseLongExposure(CCameraBase& cam, int logId, long long pauseUs, int leadMs,
                                     const std::atomic<bool>* run)
{
    DbgPrint(logId, "WorkingFunc", "Long exp sleep:%lldus lead:%dms\n", std::max(pauseUs, 0LL), leadMs);
    const unsigned long long left =
        pauseUs > 0 ? cam.PauseUntilStopped(static_cast<unsigned long long>(pauseUs), run) : 0;
    if (left > 0)
        DbgPrint(logId, "WorkingFunc", "Long exp sleep ended early:%lluus left\n", left);
    return left;
}

bool CapturePassMayRun(CCameraBase& cam, const std::atomic<bool>* run, bool pastDeadline, int logId,
                       const char* failedFormat, int count)
{
    if (pastDeadline) {
        DbgPrint(logId, "WorkingFunc", failedFormat, count);
        cam.iCaptureStatus = EKR_EXP_FAILED;
        return false;
    }
    return *run && !cam.bDeviceGone;
}

bool LongExposureCutForChange(CCameraBase& cam, const std::atomic<bool>* run, int logId)
{
    if (*run || !cam.bRestartDue)
        return false;
    DbgPrint(logId, "WorkingFunc", "long exposure paused, its frame dropped\n");
    return true;
}

void EndCaptureWithState(CCameraBase& cam, bool keepFrames)
{
    // The state first: the end wakes the reads, and a program that calls for
    // the state once its read has failed finds the capture's result.
    const int status = cam.iCaptureStatus;
    cam.iExpStatus = status == EKR_EXP_WORKING ? EKR_EXP_FAILED : status;
    cam.CaptureEnded(keepFrames);
}

void EndCaptureThread(int logId)
{
    DbgPrint(logId, "WorkingFunc", "working thread exit!\n");
}

void CCaptureEngine::RunAction(const LongExposureAction& a, bool ddr, bool polled)
{
    if ((a.eWhen == LongExposureAction::WithDdr && !ddr) || (a.eWhen == LongExposureAction::WithoutDdr && ddr) ||
        (a.eWhen == LongExposureAction::AfterPolls && !polled))
        return;
    switch (a.eKind) {
    case LongExposureAction::LowPower:
        cam.EnableLowPower(a.iValue != 0);
        break;
    case LongExposureAction::XhsStop:
        cam.EnableFPGAXHSStop(a.iValue != 0);
        break;
    case LongExposureAction::TriggerSignal:
        cam.EnableFPGATriggerSignal(a.iValue != 0);
        break;
    case LongExposureAction::PauseMs:
        PauseMs(static_cast<unsigned int>(a.iValue));
        break;
    case LongExposureAction::SensorWrite:
        cam.WriteSONYREG(a.usReg, static_cast<unsigned char>(a.iValue));
        break;
    case LongExposureAction::Hook:
        hooks.LongExposureStep(a.iValue);
        break;
    case LongExposureAction::LineLength: {
        unsigned short pkg = static_cast<unsigned short>(a.iValue);
        if (a.iValue <= 0) {
            std::lock_guard<CMutex> lock(cam.mtxUsb); // the bandwidth's setters change it under this lock
            pkg = cam.usPkg;
        }
        cam.SetFPGAHMAX(pkg);
        break;
    }
    case LongExposureAction::Log:
        if (a.pszText != nullptr)
            CaptureThreadLog(cam, profile, "%s", a.pszText);
        break;
    }
}

void CCaptureEngine::SleepLongExposure(std::atomic<bool>* run, unsigned long long exposure)
{
    const int hookLead = hooks.HostTimedLeadMs();
    const int leadMs = hookLead >= 0 ? hookLead : timeline.iLeadMs;
    if (timeline.bWaitMessage)
        CaptureThreadLog(cam, profile, "wait:%ld\n", static_cast<long>(leadMs));
    if (exposure <= timeline.ullPolledAboveUs) {
        cam.PauseUntilStopped(exposure / 1000 * 1000, run);
        return;
    }
    const unsigned long long tick = std::max(timeline.uTickMs, 1u);
    const unsigned long long ms = exposure / 1000;
    const unsigned long long lead = static_cast<unsigned long long>(std::max(leadMs, 0));
    const unsigned long long remaining = ms > lead ? ms - lead : 0;
    unsigned long long last = remaining % tick;
    if (timeline.iLastPauseLessMs >= 0) // unsigned on purpose: below the amount it wraps, the pause stays below a tick
        last = (ms - lead - static_cast<unsigned long long>(timeline.iLastPauseLessMs)) % tick;
    for (unsigned long long k = 0; k < remaining / tick; k++) {
        if (!*run || cam.bDeviceGone) {
            CaptureThreadLog(cam, profile, "kzr long break %d\n", static_cast<int>(k));
            break;
        }
        if (cam.lExposure != exposure) {
            CaptureThreadLog(cam, profile, "kzr long break exp\n");
            break;
        }
        PauseMs(static_cast<unsigned int>(tick));
    }
    PauseMs(static_cast<unsigned int>(last));
}

void CCaptureEngine::RunLongExposure(std::atomic<bool>* run, unsigned long long exposure, bool ddr,
                                     unsigned int frameWaitMs)
{
    const unsigned int lead = static_cast<unsigned int>(timeline.iLeadMs);
    if (profile.bLongExpMsUnit)
        CaptureThreadLog(cam, profile, "Begin long exp %dms\n", static_cast<int>(exposure / 1000));
    else
        CaptureThreadLog(cam, profile, "Begin long exp %d\n", static_cast<int>(exposure / 1000));
    if (hooks.OwnLongExposure(run, exposure))
        return;
    if (timeline.bHostTimed) {
        SleepLongExposure(run, exposure);
        hooks.AfterLongExposure();
        return;
    }
    for (int i = 0; i < timeline.iBeforeRaiseCount; i++)
        RunAction(timeline.pBeforeRaise[i], ddr);
    PauseMs(timeline.uRaisePauseMs);
    cam.EnableFPGATriggerSignal(true); // the FPGA starts the exposure
    if (profile.bLogLongFrameWait)
        CaptureThreadLog(cam, profile, "wait:%ld\n", static_cast<long>(frameWaitMs));
    for (int i = 0; i < timeline.iOpeningCount; i++)
        RunAction(timeline.pOpening[i], ddr);

    if (exposure > timeline.ullPolledAboveUs) {
        const unsigned int t0 = GetTickCount();
        const unsigned int target = static_cast<unsigned int>(exposure / 1000) - lead;
        const long long counted =
            static_cast<long long>((exposure / 1000 + static_cast<unsigned long long>(std::max(timeline.iPassAddMs, 0))) /
                                   std::max(timeline.uTickMs, 1u)) -
            timeline.iPassesLess;
        const unsigned long long passes = static_cast<unsigned long long>(std::max(counted, 1LL));
        CaptureThreadLog(cam, profile, "Long exp poll:%dms lead:%dms\n", static_cast<int>(target),
                         static_cast<int>(lead));
        int next = 0;
        int k = 0;
        unsigned int passAt = t0;
        for (;; k++) {
            // The time of this pass (by the elapsed time: its actions and its end).
            passAt = GetTickCount();
            if (timeline.bElapsedTicks) {
                const long long elapsed = static_cast<long long>(passAt - t0); // unsigned: across a wrap
                while (next < timeline.iTickCount && timeline.pTicks[next].iTick < elapsed)
                    RunAction(timeline.pTicks[next++], ddr);
            }
            // A counted wait's last pass only ends it: an action keyed to it
            // does not run (it belongs to longer waits).
            const bool lastCounted = timeline.bCountedPasses && static_cast<unsigned long long>(k) >= passes;
            while (!timeline.bElapsedTicks && !lastCounted && next < timeline.iTickCount &&
                   timeline.pTicks[next].iTick <= k) {
                if (timeline.pTicks[next].iTick == k)
                    RunAction(timeline.pTicks[next], ddr);
                next++;
            }
            // A read now and then, so that a camera that has left the bus
            // ends the exposure instead of being waited for.
            if (timeline.iPresencePasses > 0 && k % timeline.iPresencePasses == timeline.iPresencePasses - 1) {
                unsigned char status = 0;
                cam.ReadFPGAREG(FPGA_REG_STATUS, &status);
            }
            if (!*run || cam.lExposure != exposure || cam.bDeviceGone)
                break;
            if (timeline.bCountedPasses) {
                if (static_cast<unsigned long long>(k) >= passes)
                    break;
                PauseMs(timeline.uTickMs);
                continue;
            }
            const unsigned int now = timeline.bElapsedTicks ? passAt : GetTickCount();
            PauseMs(timeline.uTickMs);
            if (now - t0 >= target) // unsigned: right across a wrap of the tick counter
                break;
        }
        // How far the wait came: the passes begun (each ran the actions keyed
        // to it) and the time of the last one. The clock ends the wait, so a
        // busy machine makes fewer passes; the log tells which actions were due.
        CaptureThreadLog(cam, profile, "Long exp poll end:%d passes %ums\n", k + 1, passAt - t0);
    } else {
        const int pauseLead = timeline.iPauseLeadMs >= 0 ? timeline.iPauseLeadMs : static_cast<int>(lead);
        const long long pauseUs = static_cast<long long>(exposure / 1000) * 1000 - static_cast<long long>(pauseLead) * 1000;
        PauseLongExposure(cam, CaptureLogId(cam, profile), pauseUs, pauseLead, run);
    }

    // The closing actions; those of a polled wait only where it polled.
    const bool polled = exposure > timeline.ullPolledAboveUs;
    for (int i = 0; i < timeline.iClosingCount; i++)
        RunAction(timeline.pClosing[i], ddr, polled);
    cam.EnableFPGATriggerSignal(false); // the FPGA ends the exposure and sends the frame
    for (int i = 0; i < timeline.iAfterFallCount; i++)
        RunAction(timeline.pAfterFall[i], ddr, polled);
    hooks.AfterLongExposure();
}

bool CCaptureEngine::SynchroniseFpga(unsigned char& status)
{
    const unsigned char inStep = profile.ucStatusInStep;
    PauseMs(profile.uSyncPauseMs);
    if (profile.bSyncReadsFirst) {
        status = 0;
        cam.ReadFPGAREG(FPGA_REG_STATUS, &status);
        CaptureThreadLog(cam, profile, "Sync status:%x\n", status);
    }
    for (int i = 0; !(status & inStep) && i < profile.iSyncRestarts && !cam.bDeviceGone; i++) {
        cam.FPGAStop();
        PauseMs(5);
        cam.FPGAStart();
        PauseMs(20);
        status = 0;
        cam.ReadFPGAREG(FPGA_REG_STATUS, &status);
        if (profile.bSyncReadsFirst)
            CaptureThreadLog(cam, profile, "Sync status:%x\n", status);
        else if (!(status & inStep))
            CaptureThreadLog(cam, profile, "EC sync status:0x%x\n", status);
    }
    if (status & inStep)
        return true;
    if (profile.bSyncReadsFirst) {
        // Is the camera still there?
        if (cam.GetFirmwareVer())
            CaptureThreadLog(cam, profile, "Long exposure EC sync failed. Buffer status: 0x%x\n", status);
        else
            CaptureThreadLog(cam, profile, "Failed to get data. The USB transmission is disconnected\n");
        return false;
    }
    if (!profile.bSyncProbe) {
        CaptureThreadLog(cam, profile, "Long exposure EC sync failed.\n");
        return false;
    }
    cam.GetFirmwareVer(); // diagnostic reads: is the camera still there?
    cam.GetFPGAVer();
    return false;
}

// The state of one run of the capture thread, from its start to its end.
struct CCaptureEngine::CaptureRun {
    std::atomic<bool>* run = nullptr;
    bool snap = false;
    int frameBytes = 0;
    int transfers = 0;
    int half = 0;
    RecordFrameLayout layout{};
    FrameMarkCheck marks{};
    bool prepared = false;    // the transfer set is ready
    unsigned int snapStart = 0;
    unsigned int windowStart = 0; // automatic bandwidth: the window's start...
    unsigned int lastBad = 0;     // ...and the last burst of bad frames
    // The halves of the transfer buffer (the second one page-aligned, when it fits).
    unsigned char* halves[2] = {nullptr, nullptr};
    unsigned char* frame = nullptr;   // where the set receives
    unsigned char* handed = nullptr;  // handed to the ring, copy not yet confirmed
    long long clearedTo = 0;          // of handed: marks cleared up to here (received into again)
    // With one half, the next frame's transfers follow the ring's copy through
    // the buffer: each is submitted once the copier has passed its part, so
    // the link does not wait for the whole copy.
    std::function<void(long long, long long)> followCopy = {};
    int bad = 0;
    bool firstThrown = false; // the first good video frame (bDropFirstVideoFrame)
    int empty = 0;
    int reloads = 0;
    bool reloadPending = false;
    unsigned char fpgaStatus = 0; // the FPGA status as last read in this run
};

// One pass of the capture thread: what it waits for and what it received.
struct CCaptureEngine::Pass {
    long long period = 0;
    bool ddr = false;
    bool longMode = false;
    unsigned long long exposure = 0;
    unsigned int waitMs = 0;  // the pass's wait value (its log, the bandwidth step)
    unsigned int firstMs = 0; // the read's first wait
    unsigned int xferMs = 0;  // the wait of each further transfer
    int received = 0;
    unsigned int readStart = 0;
};

bool CCaptureEngine::SetUpStopped(const CaptureRun& r) const
{
    return !*r.run || cam.bDeviceGone;
}

void CCaptureEngine::ResetDeviceAtStart(const CaptureRun& r)
{
    cam.ResetDevice();
    if (SetUpStopped(r))
        return;
    PauseMs(profile.uResetPauseMs);
    if (profile.bSnapSetsExposure && cam.bSnap && !SetUpStopped(r))
        cam.SetExp(cam.lExposure, cam.bAutoExp);
    if (profile.bStopBeforeStart && !SetUpStopped(r)) {
        cam.SendCMD(REQ_STOP_STREAM);
        hooks.StopStreaming();
    }
}

void CCaptureEngine::StartCapture(CaptureRun& r)
{
    if (!bOldAutoFPSKnown) {
        bOldAutoFPS = cam.bAutoFPS;
        bOldAutoFPSKnown = true;
    }
    r.windowStart = GetTickCount();
    r.lastBad = r.windowStart;

    if (!profile.bSetUpBeforeReset)
        ResetDeviceAtStart(r);
    CaptureThreadLog(cam, profile, "working thread begin!\n");

    r.snap = cam.bSnap;
    r.frameBytes = hooks.CaptureFrameBytes();
    r.transfers = r.frameBytes / profile.iXferBlock + (r.frameBytes % profile.iXferBlock ? 1 : 0);
    r.half = r.frameBytes / 2;
    r.layout = record.eFrameLayout;
    r.marks = MarkCheckOf(r.layout, r.frameBytes);
    if (!r.snap) {
        cam.iAutoExpCeilingUs = profile.iAutoControlCeilingUs;
        cam.StartAutoControlThr();
    }
    if (profile.bSetUpBeforeReset && !SetUpStopped(r))
        ResetDeviceAtStart(r);
    PauseMs(profile.uStreamStartPauseMs);
    const bool streamed = !SetUpStopped(r);
    if (streamed) {
        if (profile.bSensorClockBeforeStream)
            cam.StartSensorCLK();
        cam.SendCMD(REQ_START_STREAM);
        hooks.StartStreaming();
        cam.ResetEndPoint(profile.ucEndpoint);
    }
    r.prepared = streamed && r.frameBytes >= 8 &&
                 cam.initAsyncXfer(r.frameBytes, r.transfers, profile.iXferBlock, profile.ucEndpoint,
                                   cam.pXferBuf.get());
    if (streamed && !r.prepared)
        CaptureThreadLog(cam, profile, "Do not have enough memory to start the transfer.\n");
    r.snapStart = GetTickCount();

    const size_t secondHalf = (static_cast<size_t>(r.frameBytes) + 4095) / 4096 * 4096;
    const bool twoHalves = secondHalf + r.frameBytes <= cam.FrameBufferBytes();
    r.halves[0] = cam.pXferBuf.get();
    r.halves[1] = twoHalves ? cam.pXferBuf.get() + secondHalf : nullptr;
    r.frame = cam.pXferBuf.get();
    r.followCopy = [this, &r](long long from, long long to) {
        cam.pCirBuf->WaitInsertCopied(to);
        if (profile.bClearMarks)
            ClearFrameMarksIn(r.layout, r.frame, r.frameBytes, from, to);
        r.clearedTo = to;
    };
}

void CCaptureEngine::SettleHandedFrame(CaptureRun& r)
{
    // Waits for the ring's copy of the handed-over frame; its stale marks must
    // not pass a later frame's check (those the next frame's transfers write
    // over were cleared before they were submitted).
    if (r.handed == nullptr)
        return;
    cam.pCirBuf->WaitInsertDone();
    if (profile.bClearMarks)
        ClearFrameMarksIn(r.layout, r.handed, r.frameBytes, r.handed == r.frame ? r.clearedTo : 0, r.frameBytes);
    r.handed = nullptr;
}

void CCaptureEngine::ReadFpgaStatus(CaptureRun& r)
{
    r.fpgaStatus = 0;
    cam.ReadFPGAREG(FPGA_REG_STATUS, &r.fpgaStatus);
    if (r.fpgaStatus != 0x15) // not idle
        CaptureThreadLog(cam, profile, "buff status:0x%x\n", r.fpgaStatus);
}

void CCaptureEngine::CountDroppedFrame(bool busy)
{
    const int total = ++cam.iDropFrames;
    if (!profile.bDropMessages)
        return;
    if (busy)
        CaptureThreadLog(cam, profile, "Frame is dropped due to the busy buffer. Total dropped frames: %d\n", total);
    else
        CaptureThreadLog(cam, profile, "Do not reload, the frame is dropped. Total dropped frames: %d\n", total);
}

void CCaptureEngine::AutoStepInThread(unsigned char* good, long long period)
{
    // Frames or exposures the auto-control thread leaves alone.
    if (period <= profile.llInThreadAutoUs && static_cast<long long>(cam.lExposure) <= profile.llInThreadAutoUs)
        return;
    if (cam.bAutoExp || cam.bAutoGain)
        cam.AutoExpGain(good);
    if (cam.bAutoWB && record.bColor)
        cam.AutoWhiBal(good);
}

bool CCaptureEngine::PassMayRun(CaptureRun& r)
{
    if (r.snap)
        hooks.BeforeSnapPass();
    const bool pastDeadline = r.snap && !r.reloadPending && GetTickCount() - r.snapStart > profile.uSnapRetryMs;
    return CapturePassMayRun(cam, r.run, pastDeadline, CaptureLogId(cam, profile), "snap Exp: EXP_FAILED:%d\n", r.bad);
}

bool CCaptureEngine::ExposeAndChooseWaits(CaptureRun& r, Pass& p)
{
    {
        std::lock_guard<CMutex> lock(cam.mtxUsb);
        p.period = static_cast<long long>(cam.iFrameTimeUs) + cam.iXferTimeUs;
        p.ddr = cam.bDDREnable;
    }
    p.longMode = cam.bLongExpMode;
    p.exposure = cam.lExposure;
    unsigned int waitTimes = profile.uFirstWaitTimes; // not after a long exposure
    if (p.longMode) {
        if (profile.bLongPassFpgaModes) {
            cam.EnableFPGAWaitMode(true);
            cam.EnableFPGATriggerMode(true);
        }
        if (r.reloadPending) {
            if (profile.ucReloadByte != 0)
                cam.WriteFPGAREG(FPGA_REG_BUFFER, profile.ucReloadByte);
            else
                cam.FPGABufReload();
            CaptureThreadLog(cam, profile, "Reload long exp data.\n");
        } else {
            waitTimes = 1;
            if (profile.ucStatusInStep && !SynchroniseFpga(r.fpgaStatus))
                return false;
            if (!hooks.BeforeLongExposure(r.run))
                return false;
            RunLongExposure(r.run, p.exposure, p.ddr, LongExposureFrameWaitMs(profile, p.period));
            r.reloads = 0;
        }
        p.waitMs = LongExposureFrameWaitMs(profile, p.period, timeline.bHostTimed ? hooks.HostTimedLeadMs() : -1);
    } else if (static_cast<long long>(p.exposure) >= p.period) {
        p.waitMs =
            static_cast<unsigned int>(p.exposure / 1000) + (p.exposure > profile.ullLongExposureUs ? 2000 : 1000);
    } else {
        const unsigned int add = r.transfers > 1 && profile.uShortWaitAddMultiMs > 0 ? profile.uShortWaitAddMultiMs
                                                                                      : profile.uShortWaitAddMs;
        p.waitMs = static_cast<unsigned int>(p.period / profile.uShortWaitDivisor + add);
    }
    p.xferMs = p.longMode && profile.uLongXferWaitMs > 0 ? profile.uLongXferWaitMs
               : profile.uXferWaitCapMs > 0
                   ? std::min(p.waitMs, profile.uXferWaitCapMs)
                   : static_cast<unsigned int>(std::max(p.period, 0LL) / 1000 / r.transfers + profile.uXferWaitAddMs);
    // The read's first wait; the pass's wait value (its log, the bandwidth
    // step) is waitMs, after a long exposure the profile's named value.
    p.firstMs = p.waitMs * waitTimes;
    if (p.longMode && profile.uLongNamedWaitMs > 0)
        p.waitMs = profile.uLongNamedWaitMs;
    return true;
}

void CCaptureEngine::ReadFrame(CaptureRun& r, Pass& p)
{
    bool follow = false;
    if (r.frame == r.handed) {
        unsigned char* other = r.frame == r.halves[0] ? r.halves[1] : r.halves[0];
        if (other != nullptr && cam.SetAsyncXferBuffer(other))
            r.frame = other;
        else
            follow = true;
    }
    p.received = 0;
    p.readStart = GetTickCount();
    if (follow)
        cam.startAsyncXfer(p.firstMs, p.xferMs, &p.received, r.run, r.frameBytes, r.followCopy);
    else
        cam.startAsyncXfer(p.firstMs, p.xferMs, &p.received, r.run, r.frameBytes);
    SettleHandedFrame(r); // the previous frame, copied while this one arrived
    if (profile.bStatusEveryFrame)
        ReadFpgaStatus(r);
    if (profile.bXferLengthMessages && p.received != r.frameBytes)
        CaptureThreadLog(cam, profile, "failed to xfer, the length wanted is :%d, the length got is :%d\n",
                         r.frameBytes, p.received);
    if (p.longMode && profile.bLongReadMessages)
        CaptureThreadLog(cam, profile, "long startAsyncXfer, get: %ld\n", static_cast<long>(p.received));
    if (p.longMode)
        hooks.AfterLongExposureRead();
    if (p.longMode && profile.bLongFrameMessage) {
        if (profile.bLongExpMsUnit)
            CaptureThreadLog(cam, profile, "Long exp:Get one Frame %dms\n", static_cast<int>(cam.lExposure / 1000));
        else
            CaptureThreadLog(cam, profile, "Long exp:Get one Frame %d\n", static_cast<int>(cam.lExposure / 1000));
    }
    if (!cam.bAutoFPS)
        bOldAutoFPS = false;
}

CCaptureEngine::PassEnd CCaptureEngine::TakeFrame(CaptureRun& r, Pass& p)
{
    const bool whole = p.received >= r.frameBytes;
    if (whole && r.layout == RecordFrameLayout::Usb2Head && !FrameMarksCorrect(r.layout, r.frame, r.frameBytes))
        return TakeBadHead(r);
    if (whole && profile.bDropFirstVideoFrame && !r.snap && !r.firstThrown) {
        // The first frame of a video run is thrown away.
        r.firstThrown = true;
        cam.ResetEndPoint(profile.ucEndpoint);
        r.bad = 0;
        if (profile.bAutoStepOnEveryGoodFrame)
            AutoStepInThread(r.frame, p.period);
        return PassEnd::Next;
    }
    if (whole)
        return TakeWholeFrame(r, p);
    if (profile.iShortReadsResetAbove > 0)
        return TakeShortReadUsb2(r, p);
    return TakeShortRead(r, p);
}

CCaptureEngine::PassEnd CCaptureEngine::TakeBadHead(CaptureRun& r)
{
    CaptureThreadLog(cam, profile, "bad frame head:0x%x\n",
                     static_cast<unsigned>(FrameWord(r.frame, 0)) | static_cast<unsigned>(FrameWord(r.frame, 1)) << 16);
    // Short video exposures still hand it on: the read-out skips it.
    if (!r.snap && static_cast<long long>(cam.lExposure) <= profile.llInThreadAutoUs &&
        cam.pCirBuf->InsertBuffNoWait(r.frame, r.frameBytes, 0, 0, 0, 0, 0, 0) == CIRBUF_INSERT_OK) {
        r.handed = r.frame;
        r.clearedTo = 0;
    }
    CountDroppedFrame(false);
    r.bad++;
    return PassEnd::Failed;
}

CCaptureEngine::PassEnd CCaptureEngine::TakeWholeFrame(CaptureRun& r, Pass& p)
{
    const FrameMarkCheck& m = r.marks;
    const int result = cam.pCirBuf->InsertBuffNoWait(r.frame, r.frameBytes, m.usHead, m.iHeadIdx, m.usTail, m.iTailIdx,
                                                     m.iCountIdx0, m.iCountIdx1);
    if (profile.bGoodFrameClearsBad && result != CIRBUF_INSERT_INVALID)
        r.bad = 0;
    if (result == CIRBUF_INSERT_OK) {
        r.handed = r.frame;
        r.clearedTo = 0;
        if (r.snap) {
            SettleHandedFrame(r);
            CaptureThreadLog(cam, profile, "snap: EXP_SUCCESS\n");
            cam.iCaptureStatus = EKR_EXP_SUCCESS;
            hooks.AfterSnapDelivered();
            return PassEnd::Stop;
        }
        if (p.longMode && profile.bLongReadMessages)
            CaptureThreadLog(cam, profile, "vido: long EXP_SUCCESS\n");
        cam.KeepAutoFrame(r.frame, static_cast<size_t>(r.frameBytes));
        AutoStepInThread(r.frame, p.period);
        r.reloadPending = false;
        return PassEnd::Next;
    }
    if (result == CIRBUF_INSERT_REFUSED) {
        CountDroppedFrame(true);
        if (profile.bAutoStepOnEveryGoodFrame)
            AutoStepInThread(r.frame, p.period);
        return PassEnd::Next;
    }
    // Marks that do not check out.
    if (m.iCountIdx0 == 0) // a layout without frame counter
        CaptureThreadLog(cam, profile, "head:0x%x tail:0x%x\n", FrameWord(r.frame, 0), FrameWord(r.frame, r.half - 1));
    else
        CaptureThreadLog(cam, profile, "head:0x%x COUNT:%d tail:0x%x count:%d\n", FrameWord(r.frame, 0),
                         FrameWord(r.frame, 1), FrameWord(r.frame, r.half - 1), FrameWord(r.frame, r.half - 2));
    r.bad++;
    if (!r.reloadPending) {
        CountDroppedFrame(false);
    } else if (r.reloads < profile.iMaxReloads) {
        r.reloads++; // a re-sent frame that fails its check counts as one more re-send
    } else {
        CaptureThreadLog(cam, profile, "USB cable has an exception, reload failed!\n");
        r.reloads = 0;
        r.reloadPending = false;
        CountDroppedFrame(false);
    }
    return PassEnd::Failed;
}

CCaptureEngine::PassEnd CCaptureEngine::TakeShortReadUsb2(CaptureRun& r, Pass& p)
{
    if (r.bad > profile.iShortReadsResetAbove) {
        CaptureThreadLog(cam, profile, "DropCount more than %d, reset!\n", profile.iShortReadsResetAbove);
        cam.ResetDevice();
        if (!SetUpStopped(r)) {
            cam.StartSensorCLK();
            cam.SendCMD(REQ_START_STREAM);
            PauseMs(profile.uShortReadsResetPauseMs);
        }
        r.bad = 0;
    } else if (++r.bad == profile.iShortReadsLowPkgAt) {
        CaptureThreadLog(cam, profile, "try lowing pkg!!\n");
        hooks.LowPkgHint();
        cam.ResetEndPoint(profile.ucEndpoint);
    }
    if (p.received == 0)
        return PassEnd::Next;
    CaptureThreadLog(cam, profile, "get len:0x%x drop:%d reset! frametime:%d waittime:%d\n", p.received, r.bad,
                     static_cast<int>(p.period), p.waitMs);
    return PassEnd::Failed;
}

CCaptureEngine::PassEnd CCaptureEngine::TakeShortRead(CaptureRun& r, Pass& p)
{
    if (profile.bShortFrameDiagnostics && !profile.bStatusEveryFrame) // else read just now
        ReadFpgaStatus(r);
    if (profile.bShortFrameLengths || profile.bXferLengthMessages)
        CaptureThreadLog(cam, profile, "data length wanted: %d, data length got: %d\n", r.frameBytes, p.received);
    if (p.longMode && p.ddr && hooks.CanResendHeldFrame() && ResendHeldFrame(r))
        return PassEnd::Failed;

    r.bad++;
    CaptureThreadLog(cam, profile, "get len:0x%x drop:%d  frametime:%dus waittime:%dms\n", p.received, r.bad,
                     static_cast<int>(p.period), p.waitMs);
    if (profile.bShortFrameDiagnostics) {
        cam.GetFirmwareVer();
        cam.GetFPGAVer();
    }
    const bool longSnap = p.longMode && r.snap;
    if (profile.bShortReadsEndPass && !longSnap) {
        if (p.received == 0 && GetTickCount() - p.readStart < p.firstMs) {
            cam.ResetEndPoint(profile.ucEndpoint);
            PauseMs(profile.uTriggerFailPauseMs);
        }
        return PassEnd::Next;
    }
    if (p.received == 0 && !longSnap) {
        // Nothing at all: no drop, no endpoint reset, no bandwidth step.
        CountEmptyRead(r);
        return PassEnd::Next;
    }
    if (profile.bShortLengthTwice)
        CaptureThreadLog(cam, profile, "get len:0x%x drop:%d  frametime:%d waittime:%d\n", p.received, r.bad,
                         static_cast<int>(p.period), p.waitMs);
    if (!r.reloadPending)
        CountDroppedFrame(false);
    return PassEnd::Failed;
}

bool CCaptureEngine::ResendHeldFrame(CaptureRun& r)
{
    unsigned char status = 0;
    cam.ReadFPGAREG(FPGA_REG_STATUS, &status);
    r.fpgaStatus = status;
    CaptureThreadLog(cam, profile, "Buffer status:%x\n", status);
    if (r.reloads < profile.iMaxReloads && (status & profile.ucStatusFrameHeld)) {
        r.reloads++;
        r.reloadPending = true;
        return true;
    }
    if (r.reloads >= profile.iMaxReloads) {
        CaptureThreadLog(cam, profile, "USB cable has an exception, reload failed!\n");
        if (profile.bReloadsGpif) {
            unsigned char gpif = 0;
            if (cam.GetGPIFStatus(&gpif))
                CaptureThreadLog(cam, profile, "GPIF Status: 0x%x\n", gpif);
            else
                CaptureThreadLog(cam, profile, "Get GPIF error, GPIF Status: 0x%x\n", gpif);
        }
    } else {
        CaptureThreadLog(cam, profile, "Data in cache is invalid, could not reload!\n");
    }
    r.reloads = 0;
    r.reloadPending = false;
    return false;
}

void CCaptureEngine::CountEmptyRead(CaptureRun& r)
{
    r.empty++;
    CaptureThreadLog(cam, profile, "nothing get count:%d\n", r.empty);
    if (r.empty < profile.iEmptyReadsReset)
        return;
    CaptureThreadLog(cam, profile, "no frame more than 5, reset!\n");
    // A stop ends this set-up again between its requests too (see
    // StartCapture).
    cam.ResetDevice();
    if (!SetUpStopped(r)) {
        PauseMs(profile.uEmptyResetPauseMs);
        if (!profile.bEmptyResetKeepsSensor)
            hooks.StopStreaming();
    }
    if (!SetUpStopped(r)) {
        cam.SendCMD(REQ_STOP_STREAM);
        PauseMs(10);
        cam.SendCMD(REQ_START_STREAM);
        if (!profile.bEmptyResetKeepsSensor && !SetUpStopped(r))
            hooks.StartStreaming();
    }
    r.reloadPending = false;
    r.empty = 0;
    r.bad = 0;
}

void CCaptureEngine::EndFailedPass(CaptureRun& r, const Pass& p)
{
    bool endpointCleared = false;
    CaptureThreadLog(cam, profile, "drop frames:%d\n", r.bad);
    if (profile.bAutoBandwidth) // automatic bandwidth, or the hint without it
        endpointCleared = LowerBandwidthOnBadFrames(r, p);
    if (!endpointCleared)
        cam.ResetEndPoint(profile.ucEndpoint);
    r.empty = 0;
}

bool CCaptureEngine::LowerBandwidthOnBadFrames(CaptureRun& r, const Pass& p)
{
    if (cam.bAutoFPS) {
        if (!bOldAutoFPS) {
            r.windowStart = GetTickCount();
            if (profile.bAutoBandwidthOnClearsBad) {
                r.lastBad = r.windowStart;
                r.bad = 0;
            }
        }
        bOldAutoFPS = true;
    } else {
        bOldAutoFPS = false;
    }
    const bool waitFits = profile.uAutoBandwidthMaxWaitMs == 0 || p.waitMs <= profile.uAutoBandwidthMaxWaitMs;
    if (cam.bAutoFPS && GetTickCount() - r.windowStart <= profile.uAutoBandwidthWindowMs && waitFits) {
        if (r.bad > profile.iAutoBandwidthBurst) {
            const unsigned int delta = GetTickCount() - r.lastBad;
            r.lastBad = GetTickCount();
            std::lock_guard<CMutex> lock(cam.mtxUsb);
            if (profile.bBurstLineWithPkg) {
                if (delta < profile.uAutoBandwidthGapMs)
                    cam.SetFPSPerc(cam.iFPSPerc - profile.iAutoBandwidthStep, cam.bAutoFPS);
                CaptureThreadLog(cam, profile, "time from start:%d   time_delta:%d pkg:%x\n",
                                 static_cast<int>(GetTickCount() - r.windowStart), static_cast<int>(delta), cam.usPkg);
            } else {
                if (delta < profile.uAutoBandwidthGapMs) {
                    CaptureThreadLog(cam, profile, "time from start:%d   time_delta:%d \n",
                                     static_cast<int>(GetTickCount() - r.windowStart), static_cast<int>(delta));
                    cam.SetFPSPerc(cam.iFPSPerc - profile.iAutoBandwidthStep, cam.bAutoFPS);
                }
                CaptureThreadLog(cam, profile, "BAD delta time:%d pkg:%x\n", static_cast<int>(delta), cam.usPkg);
            }
            r.bad = 0;
        }
    } else if (r.bad == profile.iLowPkgHintCount) {
        CaptureThreadLog(cam, profile, "try lowing pkg!!\n");
        hooks.LowPkgHint();
    } else if (profile.iBadFramesResetAbove > 0 && r.bad > profile.iBadFramesResetAbove) {
        // The endpoint is cleared before the device is reset and the
        // stream started again, not after.
        cam.ResetEndPoint(profile.ucEndpoint);
        CaptureThreadLog(cam, profile, "bad frame than %d, reset!\n", profile.iBadFramesResetAbove);
        hooks.LowPkgHint();
        cam.ResetDevice();
        if (!SetUpStopped(r))
            cam.SendCMD(REQ_START_STREAM);
        r.bad = 0;
        return true;
    }
    return false;
}

void CCaptureEngine::FinishCapture(CaptureRun& r)
{
    SettleHandedFrame(r); // the copier is done with the transfer buffer before the thread ends
    if (profile.bDropMessages && !cam.bCapturePaused)
        CaptureThreadLog(cam, profile, "Reset dropped frames to 0\n");
    hooks.StopStreaming();
    cam.SendCMD(REQ_STOP_STREAM);
    if (profile.bExitClearsEndpoint)
        cam.ResetEndPoint(profile.ucEndpoint);
    EndCaptureWithState(cam, r.snap); // a single exposure's frame stays for GetImageAfterExp
    cam.releaseAsyncXfer();
    if (!r.snap)
        cam.StopAutoControlThr();
    EndCaptureThread(CaptureLogId(cam, profile));
}

void CCaptureEngine::CaptureLoop(std::atomic<bool>* run)
{
    CaptureRun r{.run = run};
    StartCapture(r);
    while (r.prepared && PassMayRun(r)) {
        Pass p;
        if (!ExposeAndChooseWaits(r, p))
            break;
        ReadFrame(r, p);
        if (p.longMode && LongExposureCutForChange(cam, run, CaptureLogId(cam, profile)))
            break;
        const PassEnd end = TakeFrame(r, p);
        if (end == PassEnd::Stop)
            break;
        if (end == PassEnd::Failed)
            EndFailedPass(r, p);
    }
    FinishCapture(r);
}

void CCaptureEngine::TriggerThread(std::atomic<bool>* run)
{
    const bool snap = cam.bSnap;
    // A family without a trigger read-out ends its trigger capture at once:
    // there is no set-up whose end its start could wait for.
    if (profile.bTriggerReadout)
        TriggerLoop(run, snap);
    else
        cam.TriggerSetUpDone(CCameraBase::TriggerSetUp::None);
    // A triggered frame does not come again: the frames stay to be read (a
    // single exposure's by GetImageAfterExp). A single exposure succeeded
    // with its frame; anything still "working" from the start of the capture
    // (a video, an exposure stopped before a trigger brought its frame) reads
    // as failed, as after a stopped video.
    EndCaptureWithState(cam, true);
}

void CCaptureEngine::TriggerLoop(std::atomic<bool>* run, bool snap)
{
    // The set-up, step by step. A stop ends it between two requests, and so
    // does a request the camera does not take: a camera that does not answer
    // its set-up is not ready for a trigger, and going on would only wait
    // out the time-out of every request left. The end of the capture stops
    // the stream again only where the set-up started it and the camera
    // answered: a stop that comes before costs no request, and a camera that
    // does not answer gets none of the end's requests.
    bool setUp = true, answered = true, started = false;
    const auto step = [&](bool done) {
        if (setUp && !done) {
            DbgPrint(-1, "TriggerFunc", "the camera did not take the trigger set-up\n");
            answered = false;
        }
        setUp = setUp && done && *run && !cam.bDeviceGone;
        return setUp;
    };
    if (step(cam.ResetDevice())) {
        PauseMs(profile.uTriggerResetPauseMs != 0 ? profile.uTriggerResetPauseMs : profile.uResetPauseMs);
        if (profile.iTriggerSyncOut >= 0)
            step(cam.WriteFPGAREG(FPGA_REG_SYNC_OUT, static_cast<unsigned short>(profile.iTriggerSyncOut)));
    }
    if (step(setUp && cam.SendCMD(REQ_STOP_STREAM))) {
        hooks.StopStreaming();
        if (profile.bTriggerResetEndpointFirst)
            step(cam.ResetEndPoint(profile.ucEndpoint));
    }
    DbgPrint(-1, "TriggerFunc", "Trigger working thread begin!\n");

    const int frameBytes = hooks.CaptureFrameBytes();
    const FrameMarkCheck marks = MarkCheckOf(record.eFrameLayout, frameBytes);
    const RecordFrameLayout layout = record.eFrameLayout;
    if (setUp && profile.bTriggerSignalOffFirst)
        step(cam.EnableFPGATriggerSignal(false));
    if (setUp)
        started = true;
    if (step(setUp && cam.SendCMD(REQ_START_STREAM))) {
        hooks.StartStreaming();
        if (!profile.bTriggerResetEndpointFirst)
            step(cam.ResetEndPoint(profile.ucEndpoint));
    }

    int m = 0;
    if (setUp) {
        m = frameBytes >= 8 ? cam.beginAsyncXfer(profile.ucEndpoint, cam.pXferBuf.get(), frameBytes,
                                                 profile.uTriggerXferMs)
                            : LIBUSB_ERROR_NO_MEM;
        if (m < 0)
            DbgPrint(-1, "TriggerFunc", "Do not have enough memory to start the transfer.\n");
        else
            DbgPrint(-1, "TriggerFunc", "Begin trigger async transfer %d times!\n", m);
    }
    // The stream runs and the transfers wait: a trigger from now on brings
    // its frame. The call that started the capture returns now.
    if (m > 0)
        cam.TriggerSetUpDone(CCameraBase::TriggerSetUp::Ready);
    else
        cam.TriggerSetUpDone(*run ? CCameraBase::TriggerSetUp::NotReady : CCameraBase::TriggerSetUp::Stopped);
    bool reloadPending = false;

    while (m > 0) {
        int received = 0;
        int rc = cam.waitForAsyncXfer(0, &received);
        long long sum = received;
        while (rc != 0) {
            DbgPrint(-1, "TriggerFunc", "wait result is %d!\n", rc);
            if (rc != LIBUSB_ERROR_TIMEOUT || !*run)
                break;
            rc = cam.waitForAsyncXfer(0, &received); // no trigger yet
            sum += received;
        }
        if (rc == 0) {
            for (int i = 1; i < m; i++) {
                cam.waitForAsyncXfer(i, &received);
                sum += received;
            }
            DbgPrint(-1, "TriggerFunc", "wait result is %d!\n", 0);
        }

        bool good = false;
        if (rc == 0 && sum == frameBytes) {
            DbgPrint(-1, "TriggerFunc", "Ext Trig:Get one Frame.\n");
            if (cam.pCirBuf->InsertBuff(cam.pXferBuf.get(), frameBytes, marks.usHead, marks.iHeadIdx, marks.usTail,
                                          marks.iTailIdx, marks.iCountIdx0, marks.iCountIdx1) == CIRBUF_INSERT_OK) {
                ClearFrameMarks(layout, cam.pXferBuf.get(), frameBytes);
                reloadPending = false;
                good = true;
            }
        }
        if (good && snap) {
            // A single exposure ends with the first whole frame a trigger
            // brings, copied into the ring by now.
            cam.iCaptureStatus = EKR_EXP_SUCCESS;
            break;
        }
        if (!good && rc != 0 && !*run)
            break; // the stop ended the wait for a trigger: no frame was lost
        if (!good) {
            // A read that failed says so; a refused or invalid frame takes
            // the same decision silently.
            const bool say =
                (profile.bXferLengthMessages || profile.bTriggerRetryMessages) && !(rc == 0 && sum == frameBytes);
            if (say)
                DbgPrint(-1, "TriggerFunc", "Data wanted lenth:%d, data got lenth:%d\n", frameBytes,
                         static_cast<int>(sum));
            unsigned char status = 0;
            cam.ReadFPGAREG(FPGA_REG_STATUS, &status);
            DbgPrint(-1, "TriggerFunc", "Buffer status:%x\n", status);
            if ((status & profile.ucStatusFrameHeld) && !reloadPending) {
                reloadPending = true;
                if (say)
                    DbgPrint(-1, "TriggerFunc", "Cache is effective, ready to retry\n");
            } else {
                reloadPending = false;
                cam.iDropFrames++;
                if (say)
                    DbgPrint(-1, "TriggerFunc", "Do not retry\n");
            }
        }
        if (!*run || cam.bDeviceGone)
            break;
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) {
            // A transfer that fails at once would fail again at once: clear a
            // halted endpoint and pause before the next one.
            if (rc == LIBUSB_ERROR_PIPE)
                cam.ResetEndPoint(profile.ucEndpoint);
            PauseMs(profile.uTriggerFailPauseMs);
        }
        if (reloadPending)
            cam.FPGABufReload(); // the FPGA sends the held frame again
    }

    if (started && answered) {
        hooks.StopStreaming();
        cam.SendCMD(REQ_STOP_STREAM);
        cam.ResetEndPoint(profile.ucEndpoint);
    }
    if (m > 0)
        cam.finishAsyncXfer(m);
    DbgPrint(-1, "TriggerFunc", "Trig working thread exit!\n");
}

