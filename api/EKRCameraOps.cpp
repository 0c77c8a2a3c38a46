// Exported functions: guiding, dark frame, camera modes and trigger outputs,
// IDs and serial number, reference gains, GPS and the debug log.
#include "CameraBase.h"
#include "CameraSlots.h"
#include "EKRCamera2.h"

extern "C" EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pcBMPPath)
            return EKR_ERROR_BAD_PATH;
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

extern "C" EKR_API int EKRPulseGuideOn(int iCameraID, GuideD direction)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->PulseGuideOn(direction);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRPulseGuideOff(int iCameraID, GuideD direction)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->PulseGuideOff(direction);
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
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        return pCam->SetIDToSPI(ID) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRGetGainOffset(int iCameraID, int* piOffsetLowGain, int* piOffsetUnityGain,
                                        int* piHighGain, int* piOffsetHighGain)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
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
        int iMode = pCam->iCamMode;
        *pMode = (iMode >= 1 && iMode <= 6) ? static_cast<CAM_MODE>(iMode) : EKR_CAM_MODE_FREE_RUN;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRSetCameraMode(int iCameraID, CAM_MODE mode)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int { return pCam->SetCameraMode(mode); });
}

extern "C" EKR_API int EKRSendSoftTrigger(int iCameraID, EKR_BOOL bStart)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        return pCam->EnableFPGATriggerSignal(bStart == EKR_TRUE) ? EKR_OK : EKR_ERROR_FAILED;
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
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        return pCam->SetTrigOutPinConf(pin, bPinHigh != 0, lDelay, lDuration);
    });
}

extern "C" EKR_API int EKRGetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL* pbPinHigh,
                                                 long* plDelay, long* plDuration)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pbPinHigh || !plDelay || !plDuration)
            return EKR_ERROR_FAILED;
        return pCam->GetTrigOutPinConf(pin, pbPinHigh, plDelay, plDuration);
    });
}

extern "C" EKR_API int EKRGPSGetData(int iCameraID, _EKR_GPS_DATA* pStartLine, _EKR_GPS_DATA* pEndLine)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pStartLine || !pEndLine)
            return EKR_ERROR_FAILED;
        return pCam->GPSGetData(pStartLine, pEndLine);
    });
}

extern "C" EKR_API int EKREnableDebugLog(int iCameraID, EKR_BOOL bEnable)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        pCam->EnableDebugLog(bEnable);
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
