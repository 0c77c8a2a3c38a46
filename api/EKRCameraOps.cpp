// Exported functions: guiding, dark frame, camera modes and trigger outputs,
// IDs and serial number, reference gains, GPS and the debug log.
#include "CameraBase.h"
#include "CameraSlots.h"
#include "EKRCamera2.h"
#include "EKRLog.h"

extern "C" EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath)
{
    // The body is a lambda that captures the parameters by reference, so it must finish before
    // this function returns. KeyedCall supplies the camera for the ID, and the lambda's int is the
    // result code. The calls here use MUTEX_CONTROL, while frame reads use MUTEX_IMAGE and the
    // stop calls MUTEX_STOP.
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        // The loader reports a number, not an EKR code: 1 becomes EKR_OK and 6 a bad path. Any
        // other result, 0 included, is reported as a bad file format.
        switch (pCam->LoadBMPFromFile(pcBMPPath)) {
        case 1:
            return EKR_OK;
        case 6:
            return EKR_ERROR_BAD_PATH;
        default:
            return EKR_ERROR_BAD_FILE_FORMAT;
        }
    });
}

extern "C" EKR_API int EKRDisableDarkSubtract(int iCameraID)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->UsingDark(false);
        return EKR_OK;
    });
}

namespace {

// A guide direction outside 0..3 drives direction 0, as the camera does.
GuideD GuideDirection(const GuideD& direction)
{
    // The range is tested on the integer, before it is cast back to GuideD. A caller passing 7
    // gets EKR_GUIDE_Y_PLUS, while 2 passes through unchanged.
    int iDirection = RawValue(direction);
    return (iDirection >= EKR_GUIDE_Y_PLUS && iDirection <= EKR_GUIDE_X_MINUS) ? static_cast<GuideD>(iDirection)
                                                                              : EKR_GUIDE_Y_PLUS;
}

// A trigger output pin, -1 for a pin other than A or B.
int TriggerPin(const Trig_Output_Pin& pin)
{
    int iPin = RawValue(pin);
    // The -1 lets the callers refuse the pin inside their keyed call, with the other argument
    // checks, instead of returning before KeyedCall has looked at the camera ID.
    return (iPin == EKR_TRIG_OUT_PIN_A || iPin == EKR_TRIG_OUT_PIN_B) ? iPin : -1;
}

} // namespace

extern "C" EKR_API int EKRPulseGuideOn(int iCameraID, GuideD direction)
{
    GuideD eDirection = GuideDirection(direction);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->PulseGuideOn(eDirection);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRPulseGuideOff(int iCameraID, GuideD direction)
{
    // This must map the direction exactly as EKRPulseGuideOn does. A pulse started with direction
    // 9 drives direction 0, and switching off with 9 then stops that same direction.
    GuideD eDirection = GuideDirection(direction);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->PulseGuideOff(eDirection);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetID(int iCameraID, _EKR_ID* pID)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pID)
            return EKR_ERROR_FAILED;
        return pCam->GetIDFromSPI(pID) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRSetID(int iCameraID, _EKR_ID ID)
{
    // The ID arrives by value, so there is no pointer to check as in EKRGetID. A false from the
    // camera becomes EKR_ERROR_FAILED.
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        return pCam->SetIDToSPI(ID) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRGetGainOffset(int iCameraID, int* piOffsetLowGain, int* piOffsetUnityGain,
                                        int* piHighGain, int* piOffsetHighGain)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        // All four pointers are required. One null refuses the call before anything is written, so
        // the caller never gets a partly filled set.
        if (!piOffsetLowGain || !piOffsetUnityGain || !piHighGain || !piOffsetHighGain)
            return EKR_ERROR_FAILED;
        *piOffsetLowGain = pCam->iOffsetLowGain;
        *piOffsetUnityGain = pCam->iOffsetUnityGain;
        *piHighGain = pCam->iHighGain;
        *piOffsetHighGain = pCam->iOffsetHighGain;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetLMHGainOffset(int iCameraID, int* piLowGain, int* piUnityGain, int* piHighGain,
                                           int* piOffsetHighGain)
{
    // The high gain and its offset are the same two fields EKRGetGainOffset reports. This call
    // adds the low and unity gains, where that one gives their offsets.
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!piLowGain || !piUnityGain || !piHighGain || !piOffsetHighGain)
            return EKR_ERROR_FAILED;
        *piLowGain = pCam->iLowGain;
        *piUnityGain = pCam->iUnityGain;
        *piHighGain = pCam->iHighGain;
        *piOffsetHighGain = pCam->iOffsetHighGain;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetCameraSupportMode(int iCameraID, _EKR_SUPPORTED_MODE* pModes)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pModes)
            return EKR_ERROR_FAILED;
        pCam->GetCameraSupportedMode(pModes);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetCameraMode(int iCameraID, CAM_MODE* pMode)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pMode)
            return EKR_ERROR_FAILED;
        // The mode is copied once, so the value tested is the value returned. Modes 1 to 6 are
        // passed on; 0 or 7, for example, reads as EKR_CAM_MODE_FREE_RUN.
        int iMode = pCam->iCamMode;
        *pMode = (iMode >= 1 && iMode <= 6) ? static_cast<CAM_MODE>(iMode) : EKR_CAM_MODE_FREE_RUN;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRSetCameraMode(int iCameraID, CAM_MODE mode)
{
    int iMode = RawValue(mode);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        // The check comes before the cast, so SetCameraMode is only given values from
        // EKR_CAM_MODE_FREE_RUN to EKR_CAM_MODE_EXT_LOW_LEVEL.
        if (iMode < EKR_CAM_MODE_FREE_RUN || iMode > EKR_CAM_MODE_EXT_LOW_LEVEL) {
            // Refused as the camera refuses an unknown mode, capture running first.
            DbgPrint(-1, "SetCameraMode", "set camera mode %d\n", iMode);
            return pCam->IsCaptureRunning() ? EKR_ERROR_CAPTURE_RUNNING : EKR_ERROR_BAD_MODE;
        }
        return pCam->SetCameraMode(static_cast<CAM_MODE>(iMode));
    });
}

extern "C" EKR_API int EKRSendSoftTrigger(int iCameraID, EKR_BOOL bStart)
{
    // Only EKR_TRUE switches the signal on; every other value switches it off.
    bool bOn = RawValue(bStart) == EKR_TRUE;
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        return pCam->EnableFPGATriggerSignal(bOn) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRGetSerialNumber(int iCameraID, _EKR_ID* pSN)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pSN)
            return EKR_ERROR_FAILED;
        return pCam->GetSerialNumber(pSN) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRSetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL bPinHigh,
                                                 long lDelay, long lDuration)
{
    int iPin = TriggerPin(pin);
    // Here any nonzero value means high, unlike bStart in EKRSendSoftTrigger, which must equal
    // EKR_TRUE.
    bool bHigh = RawValue(bPinHigh) != 0;
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (iPin < 0)
            return EKR_ERROR_FAILED;
        // Delay and duration go to the camera as given, and its own result code is returned
        // unchanged.
        return pCam->SetTrigOutPinConf(static_cast<Trig_Output_Pin>(iPin), bHigh, lDelay, lDuration);
    });
}

extern "C" EKR_API int EKRGetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL* pbPinHigh,
                                                 long* plDelay, long* plDuration)
{
    int iPin = TriggerPin(pin);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        // The outputs and the pin are checked together, so a refused pin leaves the caller's three
        // variables untouched.
        if (!pbPinHigh || !plDelay || !plDuration || iPin < 0)
            return EKR_ERROR_FAILED;
        return pCam->GetTrigOutPinConf(static_cast<Trig_Output_Pin>(iPin), pbPinHigh, plDelay, plDuration);
    });
}

extern "C" EKR_API int EKRGPSGetData(int iCameraID, _EKR_GPS_DATA* pStartLine, _EKR_GPS_DATA* pEndLine)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        // Both line records are required, even if the caller wants only one of them.
        if (!pStartLine || !pEndLine)
            return EKR_ERROR_FAILED;
        return pCam->GPSGetData(pStartLine, pEndLine);
    });
}

extern "C" EKR_API int EKREnableDebugLog(int iCameraID, EKR_BOOL bEnable)
{
    // The flag is reduced to exactly EKR_TRUE or EKR_FALSE before the camera sees it; anything but
    // EKR_TRUE disables the log.
    EKR_BOOL eOn = RawValue(bEnable) == EKR_TRUE ? EKR_TRUE : EKR_FALSE;
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->EnableDebugLog(eOn);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetDebugLogIsEnabled(int iCameraID, EKR_BOOL* pbEnabled)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pbEnabled)
            return EKR_ERROR_FAILED;
        pCam->GetDebugLogIsEnabled(pbEnabled);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetDebugLogPath(int iCameraID, char* pcPath)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pcPath)
            return EKR_ERROR_FAILED;
        pCam->EKRGetDebugLogPath(pcPath);
        return EKR_OK;
    });
}
