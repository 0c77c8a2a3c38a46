/* In C an int converts to an enum parameter whatever its value. */
#include "ApiRawCalls.h"

/* iImgType is passed on unchecked and the return code comes back as it is, so a type of 1000 meets
   the range check of EKRSetROIFormat itself. */
int RawSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, int iImgType)
{
    return EKRSetROIFormat(iCameraID, iWidth, iHeight, iBin, iImgType);
}

/* Both iControl and iAuto may lie outside their enums, for example control 29 or an auto value of
   2. */
int RawSetControlValue(int iCameraID, int iControl, long lValue, int iAuto)
{
    return EKRSetControlValue(iCameraID, iControl, lValue, iAuto);
}

int RawGetControlValue(int iCameraID, int iControl, long* plValue, EKR_BOOL* pbAuto)
{
    return EKRGetControlValue(iCameraID, iControl, plValue, pbAuto);
}

int RawSetCameraMode(int iCameraID, int iMode)
{
    return EKRSetCameraMode(iCameraID, iMode);
}

int RawSendSoftTrigger(int iCameraID, int iStart)
{
    return EKRSendSoftTrigger(iCameraID, iStart);
}

/* iHigh is not reduced to 0 or 1 here; a 2 arrives as 2, and the interface has to decide what it
   means. */
int RawSetTriggerOutputIOConf(int iCameraID, int iPin, int iHigh, long lDelay, long lDuration)
{
    return EKRSetTriggerOutputIOConf(iCameraID, iPin, iHigh, lDelay, lDuration);
}

int RawGetTriggerOutputIOConf(int iCameraID, int iPin, EKR_BOOL* pbHigh, long* plDelay, long* plDuration)
{
    return EKRGetTriggerOutputIOConf(iCameraID, iPin, pbHigh, plDelay, plDuration);
}

int RawPulseGuideOn(int iCameraID, int iDirection)
{
    return EKRPulseGuideOn(iCameraID, iDirection);
}

int RawEnableDebugLog(int iCameraID, int iEnable)
{
    return EKREnableDebugLog(iCameraID, iEnable);
}
