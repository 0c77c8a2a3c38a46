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

/* ---- Records and enums ------------------------------------------------ */

typedef enum EKR_BOOL {
    EKR_FALSE = 0,
    EKR_TRUE = 1
} EKR_BOOL;

/* Colour-filter layout of the top-left 2x2 cell. */
typedef enum BayerPattern {
    EKR_BAYER_RGGB = 0,
    EKR_BAYER_BGGR = 1,
    EKR_BAYER_GRBG = 2,
    EKR_BAYER_GBRG = 3
} BayerPattern;

/* Output image formats; EKR_IMG_LIST_END ends a list of them. */
typedef enum EKR_IMG_TYPE {
    EKR_IMG_RAW8 = 0,
    EKR_IMG_RGB24 = 1,
    EKR_IMG_RAW16 = 2,
    EKR_IMG_Y8 = 3,
    EKR_IMG_LIST_END = -1
} EKR_IMG_TYPE;

/* Guide-port directions (the value is sent to the camera). */
typedef enum GuideD {
    EKR_GUIDE_Y_PLUS = 0,
    EKR_GUIDE_Y_MINUS = 1,
    EKR_GUIDE_X_PLUS = 2,
    EKR_GUIDE_X_MINUS = 3
} GuideD;

/* Controls. Exposure is in microseconds, temperature in tenths of a degree
 * Celsius (read only), target temperature in whole degrees. */
typedef enum EKR_CONTROL_TYPE {
    EKR_GAIN = 0,
    EKR_EXPOSURE = 1,
    EKR_GAMMA = 2,
    EKR_WB_R = 3,
    EKR_WB_B = 4,
    EKR_OFFSET = 5,
    EKR_BANDWIDTH = 6,
    EKR_OVERCLK = 7,
    EKR_TEMPERATURE = 8,
    EKR_FLIP = 9,
    EKR_AUTO_EXP_MAX_GAIN = 10,
    EKR_AUTO_EXP_MAX_EXP_MS = 11,
    EKR_AUTO_EXP_TARGET_BRIGHTNESS = 12,
    EKR_HARDWARE_BIN = 13,
    EKR_HIGH_SPEED_MODE = 14,
    EKR_COOL_POWER_PERC = 15,
    EKR_TARGET_TEMP = 16,
    EKR_COOLER_ON = 17,
    EKR_MONO_BIN = 18,
    EKR_FAN_ON = 19,
    EKR_PATTERN_ADJUST = 20,
    EKR_ANTI_DEW_HEATER = 21,
    EKR_FAN_SPEED_ADJUST = 22,
    EKR_POWER_LED_BRIGHT = 23,
    EKR_USB_HUB_RESET = 24,
    EKR_GPS_SUPPORT = 25,
    EKR_GPS_START_LINE = 26,
    EKR_GPS_END_LINE = 27,
    EKR_ROLLING_INTERVAL = 28
} EKR_CONTROL_TYPE;

/* Capabilities of one control. */
typedef struct _EKR_CONTROL_CAPS {
    char szName[64];                /* zero-terminated control name */
    char szDesc[128];               /* zero-terminated description */
    long lMax;
    long lMin;
    long lDefault;
    EKR_BOOL bAutoCapable;
    EKR_BOOL bSettable;
    EKR_CONTROL_TYPE eControl;      /* the control type of this list entry */
    char reserved[32];
} _EKR_CONTROL_CAPS;

/* Properties of a camera. */
typedef struct _EKR_CAMERA_INFO {
    char szName[64];                /* full model name */
    int iCameraID;
    int iMaxHeight;
    int iMaxWidth;
    EKR_BOOL bColor;
    BayerPattern iBayerPattern;
    int aiBins[16];                 /* supported bins, ends at the first 0 */
    EKR_IMG_TYPE aiImageTypes[8];   /* supported types, ends at EKR_IMG_LIST_END */
    double dPixelUm;                /* pixel size in micrometres */
    EKR_BOOL bShutter;
    EKR_BOOL bGuidePort;
    EKR_BOOL bCooler;
    EKR_BOOL bHostUSB3;
    EKR_BOOL bDeviceUSB3;
    float fElectronsPerADU;         /* at the current gain */
    int iADCBits;
    EKR_BOOL bTriggerCapable;
    char reserved[16];
} _EKR_CAMERA_INFO;

/* Result codes. */
typedef enum EKR_ERROR_CODE {
    EKR_OK = 0,
    EKR_ERROR_BAD_INDEX = 1,        /* scan index outside the last enumeration */
    EKR_ERROR_BAD_ID = 2,           /* camera ID above 255 or not bound to a device */
    EKR_ERROR_BAD_CONTROL = 3,      /* control index or type refused */
    EKR_ERROR_NOT_OPEN = 4,         /* camera not open */
    EKR_ERROR_OPEN_FAILED = 5,      /* the device could not be opened */
    EKR_ERROR_BAD_PATH = 6,         /* dark-frame file cannot be opened */
    EKR_ERROR_BAD_FILE_FORMAT = 7,  /* dark-frame file of the wrong format or size */
    EKR_ERROR_BAD_SIZE = 8,         /* width, height or bin refused */
    EKR_ERROR_BAD_IMAGE_TYPE = 9,   /* image type outside 0..3 */
    EKR_ERROR_BAD_START_POS = 10,   /* start position refused */
    EKR_ERROR_NO_IMAGE = 11,        /* no image within the wait */
    EKR_ERROR_CAPTURE_RUNNING = 12, /* camera mode change while capture runs */
    EKR_ERROR_SMALL_BUFFER = 13,    /* the caller's buffer is too small */
    EKR_ERROR_VIDEO_RUNNING = 14,   /* single exposure refused during video */
    EKR_ERROR_EXPOSURE_RUNNING = 15,/* video refused during a single exposure */
    EKR_ERROR_FAILED = 16,          /* general failure */
    EKR_ERROR_BAD_MODE = 17,        /* camera mode out of range or not supported */
    EKR_ERROR_GPS_UNSUPPORTED = 18, /* no GPS unit, or no line interval */
    EKR_ERROR_GPS_VERSION = 19,     /* GPS unit older than version 1 */
    EKR_ERROR_GPS_REGISTER = 20,    /* a GPS register access failed */
    EKR_ERROR_GPS_LINE_RANGE = 21,  /* GPS line selector or line out of range */
    EKR_ERROR_GPS_BAD_DATA = 22     /* GPS block invalid */
} EKR_ERROR_CODE;

/* State of a single exposure. */
typedef enum EKR_EXPOSURE_STATE {
    EKR_EXP_IDLE = 0,
    EKR_EXP_WORKING = 1,
    EKR_EXP_SUCCESS = 2,
    EKR_EXP_FAILED = 3
} EKR_EXPOSURE_STATE;

/* The user-settable ID kept in the camera's flash; also the serial number. */
typedef struct _EKR_ID {
    unsigned char abID[8];
} _EKR_ID;

/* Camera modes: free running, or exposures started by a soft trigger or the
 * external trigger input, by edge or by level. */
typedef enum CAM_MODE {
    EKR_CAM_MODE_FREE_RUN = 0,
    EKR_CAM_MODE_SOFT_EDGE = 1,
    EKR_CAM_MODE_EXT_RISING_EDGE = 2,
    EKR_CAM_MODE_EXT_FALLING_EDGE = 3,
    EKR_CAM_MODE_SOFT_LEVEL = 4,
    EKR_CAM_MODE_EXT_HIGH_LEVEL = 5,
    EKR_CAM_MODE_EXT_LOW_LEVEL = 6,
    EKR_CAM_MODE_LIST_END = -1
} CAM_MODE;

/* Supported camera modes; the list ends at the first EKR_CAM_MODE_LIST_END. */
typedef struct _EKR_SUPPORTED_MODE {
    CAM_MODE aeModes[16];
} _EKR_SUPPORTED_MODE;

/* The two trigger outputs. */
typedef enum Trig_Output_Pin {
    EKR_TRIG_OUT_PIN_A = 0,
    EKR_TRIG_OUT_PIN_B = 1
} Trig_Output_Pin;

/* UTC date and time of a GPS-stamped image line (96 bytes). */
typedef struct _EKR_DATE_TIME {
    int iYear;
    int iMonth;                     /* 1..12 */
    int iDay;                       /* 1..31 */
    int iHour;
    int iMinute;
    int iSecond;
    int iMillisecond;               /* 0..999 */
    int iTenthMicrosecond;          /* 0..9999, below the millisecond in 0.1 us */
    char szText[64];                /* the time as text (GPS format version 1) */
} _EKR_DATE_TIME;

/* Time and position of a GPS-stamped image line (184 bytes). */
typedef struct _EKR_GPS_DATA {
    _EKR_DATE_TIME dtTime;
    double dLatitude;               /* degrees, south negative */
    double dLongitude;              /* degrees, west negative */
    int iAltitude;                  /* tenths of a metre */
    int iSatellites;
    char szPosition[64];            /* the position as text (format version 1) */
} _EKR_GPS_DATA;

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

/* Dark frame subtraction (an 8-bit BMP of the sensor's full size). The file
   must be a regular file named without a symbolic link: anything else gives
   EKR_ERROR_BAD_PATH at once. */
EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath);
EKR_API int EKRDisableDarkSubtract(int iCameraID);

/* Video. iWaitms -1 waits without limit while video runs; without running
   video (stopped, a single exposure, the camera gone) the getters return
   EKR_ERROR_NO_IMAGE at once, or as soon as the video ends while they wait. */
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
