// The capture cycle of the cameras without FPGA on the current controller
// (the capture engine's direct variant): the sensor's clock started before
// the stream, frames framed by the direct marks
// from endpoint 0x81 in 1 MiB transfers, the marks left in the transfer
// buffer, per-transfer waits of at most 200 ms, short frames waited for one
// frame time and 100 ms, the device reset at the sixth empty read (which
// restarts only the controller's stream), automatic bandwidth lowered only
// for reads waited for at most 499 ms, and long exposures timed on the host
// with the sensor's clock stopped: the skeleton stops the clock before the
// wait (BeforeLongExposure), gives the wait (HostTimedLeadMs: the read-out of
// the long frame), and starts the clock again after it (AfterLongExposure).
//
// The steps the direct controller's cameras share around a clock change and
// a long exposure (the 818 skeleton and the 808) follow the profiles.
//
// Header only.
#ifndef EKR_DIRECTCAPTURE_H
#define EKR_DIRECTCAPTURE_H

#include <mutex>

#include "CameraBase.h"
#include "EKRLog.h"
#include "common/CaptureEngine.h"

inline constexpr CaptureProfile kDirectCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.uShortWaitDivisor = 1000;
    p.uShortWaitAddMs = 100;
    p.uXferWaitCapMs = 200;
    p.iMaxReloads = 0;            // no frame buffer to send a frame again
    p.iEmptyReadsReset = 6;
    p.uEmptyResetPauseMs = 100;
    p.bTriggerReadout = false;
    p.iTriggerSyncOut = -1;
    p.bClearMarks = false;
    p.uAutoBandwidthMaxWaitMs = 499;
    p.bEmptyResetKeepsSensor = true;
    p.bSensorClockBeforeStream = true;
    return p;
}();

// Host-timed: exposures up to 1,000,999 us sleep whole ms; longer ones the
// exposure less the wait in 500 ms steps that a stop or a new exposure ends,
// then (the rest less 200 ms) modulo 500 ms.
inline constexpr LongExposureTimeline kDirectLongExposure = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1000999,
    .uTickMs = 500,
    .iLeadMs = 0,
    .iPresencePasses = 0,
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = nullptr,
    .iClosingCount = 0,
    .bHostTimed = true,
    .iLastPauseLessMs = 200,
};

// Before a clock change, the pause for the frame under way (pauseMs): a stop
// or a close ends it (the capture then needs no frame), and the log says
// what was left.
inline void PauseForFrameUnderWay(const CCameraBase& cam, unsigned long long pauseMs)
{
    const unsigned long long left = cam.PauseUntilStopped(pauseMs * 1000);
    if (left > 0)
        DbgPrint(-1, "SetCMOSClk", "set clk sleep ended early:%lluus left\n", left);
}

// That pause below the clock's range of exposures: twice the exposure, in
// whole ms (at most a fifth of a second).
inline void PauseTwiceTheExposure(const CCameraBase& cam)
{
    const unsigned long long pauseMs = cam.lExposure / 500;
    DbgPrint(-1, "SetCMOSClk", "set clk, sleep %llums!\n", pauseMs);
    PauseForFrameUnderWay(cam, pauseMs);
}

// The gain as a long exposure begins (its setters hold the register lock).
inline int GainAtLongExposure(CCameraBase& cam)
{
    std::lock_guard<CMutex> lock(cam.mtxUsb);
    return cam.iGain;
}

// After the read of a long exposure: the offset and the gain as the setters,
// which hold the lock, left them (the gain written again only where it
// changed since gainBefore), and the thermometer read.
inline void RestoreAfterLongExposureRead(CCameraBase& cam, int gainBefore)
{
    std::lock_guard<CMutex> lock(cam.mtxUsb);
    cam.SetBrightness(cam.iBrightness);
    if (cam.iGain != gainBefore)
        cam.SetGain(cam.iGain, cam.bAutoGain);
    cam.GetSensorTemp();
}

// The capture thread leaves the long-exposure mode (the sensor's clock
// started again where startClock says), and says which speed the exposure
// takes now: the slowest above slowAboveUs (slow), else the one recovered.
inline void LeaveLongExposureMode(CCameraBase& cam, bool startClock, unsigned long long slowAboveUs, bool slow)
{
    DbgPrint(-1, "WorkingFunc", "-----Exit long exp mode\n");
    if (startClock)
        cam.StartSensorCLK();
    cam.bLongExpMode = false;
    const int thresholdMs = static_cast<int>((slowAboveUs + 1) / 1000);
    if (slow)
        DbgPrint(-1, "WorkingFunc", "exp > %dms Set slowest speed\n", thresholdMs);
    else
        DbgPrint(-1, "WorkingFunc", "exp < %dms recover speed\n", thresholdMs);
}

#endif // EKR_DIRECTCAPTURE_H
