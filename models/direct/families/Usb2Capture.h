// The capture cycle of the 818 USB 2.0 editions (the capture engine's direct
// variant on the USB 2.0 controller): frames with the USB 2.0 head from
// endpoint 0x82 in transfers of 307,200 bytes, the head checked by the thread
// (a whole frame without it is counted as dropped and, in short video
// exposures, still handed on for the read-out to skip), the first good frame
// of a video run thrown away, a good frame clearing the bad count, the
// in-thread automatic step on every good frame (the thrown and the refused
// ones too), short reads counted (the line lengthened at the fourth, the
// device reset above fifty), failed passes outside the automatic-bandwidth
// window resetting the device above twenty (the endpoint cleared first),
// one line per bandwidth burst with the line length (automatic bandwidth
// switched on during the run opens its window with the bad count cleared),
// per-transfer waits of at most 200 ms (500 ms after a long exposure), the
// endpoint left as it is at the thread's exit, and long exposures timed on
// the host with the sensor's clock stopped (direct/DirectCapture.h).
//
// Header only.
#ifndef EKR_USB2CAPTURE_H
#define EKR_USB2CAPTURE_H

#include "direct/DirectCapture.h"
#include "usb2/Usb2Firmware.h"

inline constexpr int kUsb2XferBytes = 307200;

inline constexpr CaptureProfile kUsb2DirectCaptureProfile = [] {
    CaptureProfile p = kDirectCaptureProfile;
    p.ucEndpoint = kUsb2Endpoint;
    p.iXferBlock = kUsb2XferBytes;
    p.uResetPauseMs = 20;
    p.uShortWaitDivisor = 1000;
    p.uShortWaitAddMs = 2;
    p.uShortWaitAddMultiMs = 10;
    p.uLongXferWaitMs = 500;
    p.iLowPkgHintCount = -1;  // the hint comes with the short reads
    p.iEmptyReadsReset = 1 << 30;
    p.bDropFirstVideoFrame = true;
    p.bGoodFrameClearsBad = true;
    p.iShortReadsResetAbove = 50;
    p.iShortReadsLowPkgAt = 4;
    p.uShortReadsResetPauseMs = 200;
    p.iBadFramesResetAbove = 20;
    p.bAutoBandwidthOnClearsBad = true;
    p.bAutoStepOnEveryGoodFrame = true;
    p.bBurstLineWithPkg = true;
    p.bExitClearsEndpoint = false;
    return p;
}();

#endif // EKR_USB2CAPTURE_H
