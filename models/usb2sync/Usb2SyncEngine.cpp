// CUsb2SyncEngine: the capture and auto threads of the USB 2.0 cameras that
// read each frame with one synchronous bulk read (see Usb2SyncEngine.h).
#include "usb2sync/Usb2SyncEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "CameraBase.h"
#include "CirBuf.h"
#include "EKRLog.h"
#include "ThreadCtrl.h"
#include "linuxstubs.h"
#include "common/CaptureEngine.h"
#include "usb2/Usb2Controller.h"

void CUsb2SyncEngine::SleepExposure(std::atomic<bool>* run, unsigned long long exposure, unsigned int sensorMs)
{
    if (exposure <= profile.ullLongStepsAboveUs) {
        // Whole ms in one pause, which a stop or a close ends.
        PauseLongExposure(cam, -1, static_cast<long long>(exposure / 1000) * 1000, 0, run);
        return;
    }
    // The steps of the exposure less those of the sensor's own part; a stop
    // or a close ends the step under way too.
    const long long steps = static_cast<long long>(exposure / (profile.uLongStepMs * 1000ull)) -
                            static_cast<long long>(sensorMs / profile.uLongStepMs);
    for (long long k = 0; k < steps; k++) {
        if (!*run || cam.bDeviceGone || cam.lExposure != exposure)
            break;
        if (cam.PauseUntilStopped(profile.uLongStepMs * 1000ull, run) > 0)
            break;
    }
}

void CUsb2SyncEngine::AutoThread(std::atomic<bool>* run, void* arg)
{
    CUsb2SyncEngine& e = *static_cast<CUsb2SyncEngine*>(arg);
    CCameraBase& cam = e.cam;
    if (!e.profile.bAutoLoop) {
        // One pass on the frame the capture thread copied when it started it.
        if (unsigned char* frame = cam.TakeAutoFrame())
            e.hooks.AutoPass(frame);
        cam.iAutoFrameState.store(CCameraBase::AUTO_FRAME_IDLE);
        return;
    }
    // Sleeps up to ms in 10 ms slices; false once the run flag clears.
    auto sleepWhileRunning = [run](unsigned int ms) {
        for (unsigned int t = 0; t < ms; t += 10) {
            if (!run->load())
                return false;
            PauseMs(10);
        }
        return run->load();
    };
    cam.iAutoFrameState.store(CCameraBase::AUTO_FRAME_IDLE);
    cam.WantAutoFrame();
    if (sleepWhileRunning(e.profile.uAutoPeriodMs)) {
        while (run->load()) {
            const long long maxUs =
                e.profile.llAutoLoopMaxUs >= 0 ? e.profile.llAutoLoopMaxUs : e.profile.llInThreadAutoAboveUs;
            const bool works = !cam.bLongExpMode && e.hooks.AutoWanted() &&
                               static_cast<long long>(cam.lExposure.load()) <= maxUs;
            if (unsigned char* frame = works ? cam.TakeAutoFrame() : nullptr)
                e.hooks.AutoPass(frame);
            if (!cam.bLongExpMode)
                e.hooks.AutoLoopProgram();
            int ready = CCameraBase::AUTO_FRAME_READY;
            cam.iAutoFrameState.compare_exchange_strong(ready, CCameraBase::AUTO_FRAME_IDLE);
            cam.WantAutoFrame(); // the next frame completed is copied for the next pass
            if (!sleepWhileRunning(e.profile.uAutoPeriodMs))
                break;
        }
    }
    int wanted = CCameraBase::AUTO_FRAME_WANTED;
    cam.iAutoFrameState.compare_exchange_strong(wanted, CCameraBase::AUTO_FRAME_IDLE);
    DbgPrint(-1, "SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}

void CUsb2SyncEngine::CaptureLoop(std::atomic<bool>* run)
{
    if (profile.bStopBeforeStart)
        cam.SendCMD(REQ_STOP_STREAM);
    DbgPrint(-1, "WorkingFunc", "working thread begin!\n");
    cam.StartSensorCLK();
    const bool snap = cam.bSnap;
    const int frameBytes = hooks.SyncFrameBytes();
    long long frameUs = hooks.SyncFrameTimeUs();
    PauseMs(profile.uBeforeStreamStartMs);
    hooks.BeforeStreamStart();
    cam.SendCMD(REQ_START_STREAM);

    ThreadCtrl autoThread(AutoThread);
    iFramesSinceAuto = 0;
    if (!snap && profile.bAutoLoop)
        autoThread.Start(this);
    const unsigned int snapStart = GetTickCount();
    unsigned char* const frame = cam.pXferBuf.get();
    const bool sized = frame != nullptr && frameBytes >= 8 && static_cast<size_t>(frameBytes) <= cam.FrameBufferBytes();
    if (!sized)
        DbgPrint(-1, "WorkingFunc", "no transfer buffer for a frame of %d bytes\n", frameBytes);
    int failures = 0;

    while (sized && CapturePassMayRun(cam, run, snap && GetTickCount() - snapStart > profile.uSnapDeadlineMs, -1,
                                      profile.pszSnapFailed, failures)) {
        // A bandwidth or region change during video changes the frame time.
        if (profile.bFrameTimeEachPass)
            frameUs = hooks.SyncFrameTimeUs();
        const unsigned int frameMs = static_cast<unsigned int>(std::max(frameUs, 0LL) / 1000);

        int got = 0;
        int rc;
        unsigned int waitMs;
        unsigned int timeoutMs;
        const unsigned long long exposure = cam.lExposure;
        if (cam.bLongExpMode) {
            if (profile.pszLongBegin)
                DbgPrint(-1, "WorkingFunc", profile.pszLongBegin, static_cast<int>(exposure / 1000));
            int gainBefore;
            {
                std::lock_guard<CMutex> lock(cam.mtxUsb); // the gain's setters change it under this lock
                gainBefore = cam.iGain;
            }
            hooks.BeforeLongExposure();
            PauseMs(profile.uLongClockStopPauseMs);
            cam.StopSensorCLK();
            const unsigned int sensorMs = hooks.LongExposureSensorMs();
            if (sensorMs != 0)
                DbgPrint(-1, "WorkingFunc", "wait:%ld\n", static_cast<long>(sensorMs));
            SleepExposure(run, exposure, sensorMs);
            cam.StartSensorCLK();
            if (profile.bLongStopEndsBeforeRead && !*run)
                break;
            PauseMs(profile.uLongReadPauseMs);
            timeoutMs = sensorMs + profile.uLongReadTimeoutMs;
            rc = cam.ReadBulkSync(profile.ucEndpoint, frame, frameBytes, &got, timeoutMs);
            DbgPrint(-1, "WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(cam.lExposure / 1000));
            hooks.AfterLongExposureRead(gainBefore);
            waitMs = profile.uLongFrameWaitMs;
            if (LongExposureCutForChange(cam, run, -1))
                break;
        } else {
            waitMs = static_cast<long long>(exposure) < frameUs
                         ? frameMs + profile.uShortWaitAddMs
                         : static_cast<unsigned int>(exposure / 1000) + profile.uExposureWaitAddMs;
            timeoutMs = waitMs + profile.uReadAddMs;
            rc = cam.ReadBulkSync(profile.ucEndpoint, frame, frameBytes, &got, timeoutMs);
        }

        if (rc != 0 || got != frameBytes) {
            // The failure step: above the profile's count the family restarts
            // its sensor; a read that brought bytes is logged.
            if (rc != 0 && profile.bFailLogsError)
                DbgPrint(-1, "WorkingFunc", "transfer error:%d\n", rc);
            if (failures > profile.iFailResetAbove) {
                DbgPrint(-1, "WorkingFunc", "DropCount more than %d, reset!\n", profile.iFailResetAbove);
                hooks.FailureReset();
                failures = 0;
            } else {
                failures++;
                hooks.FailureCounted(failures);
            }
            if (got != 0) {
                if (profile.bLogReadDetail)
                    DbgPrint(-1, "WorkingFunc", "get len:0x%x drop:%d reset! frametime:%d waittime:%d\n", got, failures,
                             static_cast<int>(frameUs), static_cast<int>(timeoutMs));
                else
                    DbgPrint(-1, "WorkingFunc", "get len:0x%x drop:%d\n", got, failures);
                if (profile.bFailClearsHalt)
                    cam.ResetEndPoint(profile.ucEndpoint);
            }
            continue;
        }

        if (!Usb2FrameHeadOk(frame, frameBytes)) {
            if (profile.bLogReadDetail) {
                uint32_t head; // the first word, as the head check reads it
                std::memcpy(&head, frame, sizeof head);
                DbgPrint(-1, "WorkingFunc", "bad frame head:0x%x\n", head);
            } else {
                DbgPrint(-1, "WorkingFunc", "bad frame\n");
            }
            // Video only: a single exposure's ring holds its good frame, which
            // bad frames would keep out.
            if (!snap && exposure <= profile.ullBadHeadToRingMaxUs)
                cam.pCirBuf->InsertBuff(frame, frameBytes, 0, 0, 0, 0, 0, 0); // the reader skips it
            cam.iDropFrames++;
            if (profile.bBadHeadCountsFirst)
                failures++;
            if (failures > profile.iBadHeadResetAbove) {
                DbgPrint(-1, "WorkingFunc", "bad frame than %d, reset!\n", profile.iBadHeadResetAbove);
                hooks.BadHeadReset();
                if (profile.bBadHeadClearsHalt)
                    cam.ResetEndPoint(profile.ucEndpoint);
                failures = 0;
            } else if (!profile.bBadHeadCountsFirst) {
                failures++;
            }
            continue;
        }

        const int r = cam.pCirBuf->InsertBuff(frame, frameBytes, 0, 0, 0, 0, 0, 0);
        if (snap) {
            if (r != CIRBUF_INSERT_OK)
                continue; // refused (the ring was emptied meanwhile): the next pass reads again
            DbgPrint(-1, "WorkingFunc", "%s", profile.pszSnapSuccess);
            cam.iCaptureStatus = EKR_EXP_SUCCESS;
            break;
        }
        if (r == CIRBUF_INSERT_REFUSED)
            cam.iDropFrames++;
        failures = 0;
        if (hooks.AutoWanted()) {
            if (std::max(frameUs, static_cast<long long>(cam.lExposure.load())) > profile.llInThreadAutoAboveUs) {
                // Long frames: on this thread, after each one.
                if (profile.bInThreadAutoIsPass)
                    hooks.AutoPass(frame);
                else
                    cam.AutoExpGain(frame);
            } else if (profile.bAutoLoop) {
                cam.KeepAutoFrame(frame, static_cast<size_t>(frameBytes));
            } else if (++iFramesSinceAuto * static_cast<long long>(waitMs) > profile.uAutoPeriodMs) {
                // A pass on a copy of this frame; a pass still running keeps
                // its own copy, and this start is refused.
                iFramesSinceAuto = 0;
                if (!autoThread.IsRunning()) {
                    cam.WantAutoFrame();
                    cam.KeepAutoFrame(frame, static_cast<size_t>(frameBytes));
                }
                autoThread.Start(this);
            }
        }
        hooks.AfterGoodFrame(waitMs);
    }

    cam.SendCMD(REQ_STOP_STREAM);
    EndCaptureWithState(cam, snap); // a single exposure's frame stays for GetImageAfterExp
    autoThread.Stop();
    EndCaptureThread(-1);
}
