// The capture profile and long-exposure timeline of the camera-register
// skeleton, for the capture engine (common/CaptureEngine.h). The set's other
// FPGA families whose threads follow the same cycle start from these and
// change what differs (a stop request before the start, other waits, pauses
// or steps).
//
// The timeline's two code steps (the sensor's long-exposure sleep and wake)
// are served by the skeleton's LongExposureStep.
#ifndef EKR_CAMREGCAPTURE_H
#define EKR_CAMREGCAPTURE_H

#include "CameraFX3.h"
#include "common/CaptureEngine.h"

// Code steps of the long-exposure timeline.
enum CamRegLongExposureStep { kCamRegStepSleepSensor, kCamRegStepWakeSensor };

// The long exposure: the trigger signal rises (the FPGA starts the
// exposure), a pause that depends on the DDR buffer, the sensor's
// long-exposure sleep; the host waits in 100 ms passes (reading the FPGA
// status once a second, so that a camera gone from the bus ends the wait),
// 200 ms more without the DDR buffer; then the sensor wakes, a pause, and the
// trigger signal falls (the FPGA ends the exposure and sends the frame).
inline constexpr LongExposureAction kCamRegLongExposureOpening[] = {
    {-1, LongExposureAction::PauseMs, 150, 0, LongExposureAction::WithDdr},
    {-1, LongExposureAction::PauseMs, 10, 0, LongExposureAction::WithoutDdr},
    {-1, LongExposureAction::Hook, kCamRegStepSleepSensor},
};
inline constexpr LongExposureAction kCamRegLongExposureClosing[] = {
    {-1, LongExposureAction::PauseMs, 200, 0, LongExposureAction::WithoutDdr},
    {-1, LongExposureAction::Hook, kCamRegStepWakeSensor},
    {-1, LongExposureAction::PauseMs, 50, 0, LongExposureAction::WithDdr},
    {-1, LongExposureAction::PauseMs, 10, 0, LongExposureAction::WithoutDdr},
};

inline constexpr LongExposureTimeline kCamRegTimeline = {
    .uRaisePauseMs = 0,
    .ullPolledAboveUs = 1999999,
    .uTickMs = 100,
    .iLeadMs = 0,
    .iPresencePasses = 10,
    .pTicks = nullptr,
    .iTickCount = 0,
    .pClosing = kCamRegLongExposureClosing,
    .iClosingCount = static_cast<int>(sizeof kCamRegLongExposureClosing / sizeof kCamRegLongExposureClosing[0]),
    .pOpening = kCamRegLongExposureOpening,
    .iOpeningCount = static_cast<int>(sizeof kCamRegLongExposureOpening / sizeof kCamRegLongExposureOpening[0]),
};

// The threads: no stop request before the first start, 20 ms after the
// device reset (50 ms in the trigger thread), the frame of a long exposure
// waited for at least 2000 ms or one frame period, up to three re-sends of a
// long exposure from the DDR buffer (bit 2 of the status: a frame is held,
// re-sent by writing 1 to the buffer register), the device reset at the sixth
// empty read in a row.
inline constexpr CaptureProfile kCamRegCaptureProfile = [] {
    CaptureProfile p = kFpgaCaptureProfile;
    p.ucEndpoint = XFER_ENDPOINT;
    p.iXferBlock = XFER_BLOCK_SIZE;
    p.uResetPauseMs = 20;
    p.uLongExposureFrameWaitMs = 2000;
    p.iEmptyReadsReset = 6;
    p.bStopBeforeStart = false;
    p.bLongWaitFollowsFrame = true;
    p.uTriggerResetPauseMs = 50;
    p.ucReloadByte = 0x01;
    return p;
}();

#endif // EKR_CAMREGCAPTURE_H
