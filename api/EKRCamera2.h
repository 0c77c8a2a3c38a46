/*
 * Public interface of the camera library: plain C functions, records and enums.
 * Every function returns an EKR_ERROR_CODE unless stated otherwise.
 */
#ifndef EKRCAMERA2_H
#define EKRCAMERA2_H

#if defined(EKR_BUILDING_LIBRARY)
#define EKR_API __attribute__((visibility("default")))
#else
#define EKR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Exported functions.
 *
 * A camera ID is 0..255 and stays bound to the USB port its camera sits on;
 * EKRGetNumOfConnectedCameras binds and frees IDs. Every function whose first
 * argument is a camera ID answers EKR_ERROR_BAD_ID for an ID above 255 or
 * without a camera, and EKR_ERROR_NOT_OPEN when the camera is not open
 * (EKROpenCamera and EKRCloseCamera excepted). A null output pointer is
 * refused with EKR_ERROR_FAILED.
 * ------------------------------------------------------------------------- */

/* Enumeration, identity, open and close. */
EKR_API int EKRGetNumOfConnectedCameras(void);
EKR_API int EKRGetProductIDs(int* piIDs);
EKR_API int EKRCameraCheck(int iVendor, int iProduct);
EKR_API int EKRGetCameraProperty(_EKR_CAMERA_INFO* pInfo, int iIndex);
EKR_API int EKRGetCameraPropertyByID(int iCameraID, _EKR_CAMERA_INFO* pInfo);
EKR_API int EKROpenCamera(int iCameraID);
EKR_API int EKRInitCamera(int iCameraID);
EKR_API int EKRCloseCamera(int iCameraID);

/* Controls. */
EKR_API int EKRGetNumOfControls(int iCameraID, int* piNumberOfControls);
EKR_API int EKRGetControlCaps(int iCameraID, int iControlIndex, _EKR_CONTROL_CAPS* pControlCaps);
EKR_API int EKRGetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long* plValue, EKR_BOOL* pbAuto);
EKR_API int EKRSetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long lValue, EKR_BOOL bAuto);

/* Region, bin and image format; start position in binned pixels. */
EKR_API int EKRSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eImgType);
EKR_API int EKRGetROIFormat(int iCameraID, int* piWidth, int* piHeight, int* piBin, EKR_IMG_TYPE* peImgType);
EKR_API int EKRSetStartPos(int iCameraID, int iStartX, int iStartY);
EKR_API int EKRGetStartPos(int iCameraID, int* piStartX, int* piStartY);
EKR_API int EKRGetDroppedFrames(int iCameraID, int* piDropFrames);

/* Dark frame subtraction (an 8-bit BMP of the sensor's full size). */
EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath);
EKR_API int EKRDisableDarkSubtract(int iCameraID);

/* Video. iWaitms -1 waits without limit. */
EKR_API int EKRStartVideoCapture(int iCameraID);
EKR_API int EKRStopVideoCapture(int iCameraID);
EKR_API int EKRGetVideoData(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms);
EKR_API int EKRGetVideoDataGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms,
                               _EKR_GPS_DATA* pGPSData);

/* Guide port. */
EKR_API int EKRPulseGuideOn(int iCameraID, GuideD direction);
EKR_API int EKRPulseGuideOff(int iCameraID, GuideD direction);

/* Single exposures. */
EKR_API int EKRStartExposure(int iCameraID, EKR_BOOL bIsDark);
EKR_API int EKRStopExposure(int iCameraID);
EKR_API int EKRGetExpStatus(int iCameraID, EKR_EXPOSURE_STATE* pExpStatus);
EKR_API int EKRGetDataAfterExp(int iCameraID, unsigned char* pBuffer, long lBuffSize);
EKR_API int EKRGetDataAfterExpGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, _EKR_GPS_DATA* pGPSData);

/* User ID, reference gains and offsets. */
EKR_API int EKRGetID(int iCameraID, _EKR_ID* pID);
EKR_API int EKRSetID(int iCameraID, _EKR_ID ID);
EKR_API int EKRGetGainOffset(int iCameraID, int* piOffsetLowGain, int* piOffsetUnityGain, int* piHighGain,
                             int* piOffsetHighGain);
EKR_API int EKRGetLMHGainOffset(int iCameraID, int* piLowGain, int* piUnityGain, int* piHighGain,
                                int* piOffsetHighGain);

/* Version text of the library, "1, 38, 0, 0". */
EKR_API const char* EKRGetSDKVersion(void);

/* Camera modes, triggers and serial number. */
EKR_API int EKRGetCameraSupportMode(int iCameraID, _EKR_SUPPORTED_MODE* pModes);
EKR_API int EKRGetCameraMode(int iCameraID, CAM_MODE* pMode);
EKR_API int EKRSetCameraMode(int iCameraID, CAM_MODE mode);
EKR_API int EKRSendSoftTrigger(int iCameraID, EKR_BOOL bStart);
EKR_API int EKRGetSerialNumber(int iCameraID, _EKR_ID* pSN);
EKR_API int EKRSetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL bPinHigh, long lDelay,
                                      long lDuration);
EKR_API int EKRGetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL* pbPinHigh, long* plDelay,
                                      long* plDuration);

/* GPS and debug log. EKRGetDebugLogPath writes 256 bytes. */
EKR_API int EKRGPSGetData(int iCameraID, _EKR_GPS_DATA* pStartLine, _EKR_GPS_DATA* pEndLine);
EKR_API int EKREnableDebugLog(int iCameraID, EKR_BOOL bEnable);
EKR_API int EKRGetDebugLogIsEnabled(int iCameraID, EKR_BOOL* pbEnabled);
EKR_API int EKRGetDebugLogPath(int iCameraID, char* pcPath);

#ifdef __cplusplus
}
#endif

#endif /* EKRCAMERA2_H */
