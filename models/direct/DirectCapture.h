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
// Header only.
#ifndef EKR_DIRECTCAPTURE_H
#define EKR_DIRECTCAPTURE_H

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

#endif // EKR_DIRECTCAPTURE_H
