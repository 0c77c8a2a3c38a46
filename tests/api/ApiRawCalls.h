// Calls of the public functions with plain ints for their enum parameters, as a
// C program makes them: any int, also values outside the enums.
#ifndef EKR_TESTS_API_RAWCALLS_H
#define EKR_TESTS_API_RAWCALLS_H

#include "EKRCamera2.h"

#ifdef __cplusplus
extern "C" {
#endif

int RawSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, int iImgType);
int RawSetControlValue(int iCameraID, int iControl, long lValue, int iAuto);
int RawGetControlValue(int iCameraID, int iControl, long* plValue, EKR_BOOL* pbAuto);
int RawSetCameraMode(int iCameraID, int iMode);
int RawSendSoftTrigger(int iCameraID, int iStart);
int RawSetTriggerOutputIOConf(int iCameraID, int iPin, int iHigh, long lDelay, long lDuration);
int RawGetTriggerOutputIOConf(int iCameraID, int iPin, EKR_BOOL* pbHigh, long* plDelay, long* plDuration);
int RawPulseGuideOn(int iCameraID, int iDirection);
int RawEnableDebugLog(int iCameraID, int iEnable);

#ifdef __cplusplus
}
#endif

#endif /* EKR_TESTS_API_RAWCALLS_H */
