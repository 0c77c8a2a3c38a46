/*
 * Public interface of the camera library: plain C functions, records and enums.
 * Every function returns an EKR_ERROR_CODE unless stated otherwise.
 *
 * Order of calls
 *   1. EKRGetNumOfConnectedCameras: scans USB and binds a camera ID to each
 *      camera; returns how many there are.
 *   2. EKRGetCameraProperty(info, index) for index 0 .. count-1: the camera's
 *      properties, with info.iCameraID, the ID every later call takes.
 *   3. EKROpenCamera(id), then EKRInitCamera(id), which leaves the full sensor
 *      set in RAW8 at bin 1.
 *   4. Controls: EKRGetNumOfControls, EKRGetControlCaps, EKRSetControlValue.
 *   5. EKRSetROIFormat (size, bin, image type), then EKRSetStartPos.
 *   6. Video: EKRStartVideoCapture, EKRGetVideoData again and again,
 *      EKRStopVideoCapture. Or a single exposure: EKRStartExposure, poll
 *      EKRGetExpStatus until it leaves EKR_EXP_WORKING, and on EKR_EXP_SUCCESS
 *      read the image once with EKRGetDataAfterExp.
 *   7. EKRCloseCamera(id).
 *
 * Image buffers
 *   An image is width x height pixels of the last successful EKRSetROIFormat,
 *   one row after another without padding: 1 byte a pixel for RAW8 and Y8,
 *   2 for RAW16 (16-bit samples, little-endian), 3 for RGB24 (blue, green,
 *   red). The image getters refuse a smaller buffer and write exactly that many
 *   bytes. The library buffers two received frames per camera; frames that
 *   arrive while both are unread are dropped (EKRGetDroppedFrames).
 *
 * Threads
 *   Calls for one camera may come from several threads. Each camera has three
 *   locks: the four image getters hold the image lock, EKRStopVideoCapture and
 *   EKRStopExposure the stop lock, EKRCloseCamera all three, and every other
 *   call that takes a camera ID (EKROpenCamera excepted) the control lock.
 *   Calls under the same lock of a camera run one after the other. So one
 *   thread may wait in EKRGetVideoData while another changes controls or the
 *   region and a third stops the video (the waiting call then returns,
 *   EKR_ERROR_NO_IMAGE unless it got a frame). EKRCloseCamera wakes a waiting
 *   image getter and waits for the calls under way. Each camera has locks of
 *   its own: a call for one camera never waits for another camera's locks.
 *
 * Blocking
 *   - EKRGetVideoData and EKRGetVideoDataGPS wait up to their wait time for a
 *     frame (-1: without limit while video runs).
 *   - EKRStopVideoCapture, EKRStopExposure and EKRCloseCamera wait until the
 *     capture thread has ended. The thread looks for the stop between its
 *     waits, so this takes up to one such wait: short while frames stream, on
 *     some cameras the rest of an exposure. EKRSetROIFormat during video,
 *     and on some cameras the controls EKR_HARDWARE_BIN and
 *     EKR_HIGH_SPEED_MODE, stop and restart a running capture and wait
 *     likewise.
 *   - EKRGetNumOfConnectedCameras, EKRGetCameraProperty, EKROpenCamera,
 *     EKRInitCamera and EKRSetID take longer than other calls: they check,
 *     open or program cameras or write a camera's flash (see each call).
 *   - EKRStartVideoCapture and EKRStartExposure start the capture thread and
 *     return. EKRPulseGuideOn and EKRPulseGuideOff switch a guide line and
 *     return: the caller times the pulse.
 *   - Any call may first wait for another thread's call that holds the same
 *     lock of the camera.
 *
 * Waiting for frames
 *   EKRStartVideoCapture returns at once; the capture thread then resets the
 *   camera's USB device and starts the sensor and the stream (about 0.1 s, up
 *   to 0.3 s on some cameras). The first frame follows after one exposure, or
 *   one frame time where that is longer, and its time on the link (a full
 *   RAW16 frame takes a few tenths of a second on USB 3, more on a USB 2
 *   port). Exposures of a second and more are timed frame by frame and may
 *   add a few hundred milliseconds to each frame. EKR818MC and EKR818MM
 *   throw their first frame away: their first image comes after two
 *   exposures. So wait at least 2 x (the exposure or the frame time, the
 *   longer) + 1000 ms for the first frame, or wait with -1, which ends only
 *   when a frame comes, the video stops, the capture ends or the camera
 *   closes. EKR_ERROR_NO_IMAGE after a wait takes nothing away and leaves
 *   the video running: call again, and the frame that was late is delivered
 *   then. The library drops a frame that arrives while both buffered frames
 *   are unread, or broken (both counted by EKRGetDroppedFrames). On the
 *   cameras whose frames carry a USB 2.0 head word (EKR818MC, EKR818MM,
 *   EKR856MM, EKR857MC), video of exposures up to 0.1 s delivers a frame
 *   only once the next one has arrived, and gives up, without counting it, a
 *   frame whose next is late (the wait for it ends within about a second).
 *
 * Regions
 *   EKRSetROIFormat takes a size in output (binned) pixels and checks it in
 *   sensor pixels: the bin is one of aiBins, width x bin and height x bin lie
 *   between 1 and the sensor's size, width x bin is a multiple of 8 and
 *   height x bin is even. While the sensor bins itself (EKR_HARDWARE_BIN on,
 *   at a bin the camera bins in the sensor) the output width must also be a
 *   multiple of 8 and the output height even. So on most cameras 640 x 480
 *   fits at every bin, 644 x 480 and 640 x 481 only at bin 2 or 4 while the
 *   sensor does not bin, and no odd width at bin 3; the smallest region is
 *   8 x 2 at bins 1 and 3, 4 x 1 at bin 2 and 2 x 1 at bin 4. A size is taken
 *   as asked or refused (EKR_ERROR_BAD_SIZE), never rounded; the whole sensor
 *   divided by the bin may itself be refused. Cameras with other rules:
 *   EKR854MC, EKR854MM, EKR855MC and EKR856MM take any size within the sensor;
 *   EKR857MC, EKR818MC and EKR818MM any size whose width x height x bin x bin
 *   is a multiple of 1024; EKR806MM and EKR806MM Pro need a height that is a
 *   multiple of 8; EKR811MC and EKR811MC Pro in hardware bin 2 or 4 a width
 *   that is a multiple of 24; EKR840MC Pro at least 4 sensor rows (6 while the
 *   sensor bins).
 *   EKRSetStartPos takes binned pixels and multiplies them by the bin; the
 *   camera rounds the start down to its step in sensor pixels (2 to 16 by
 *   model and bin) and moves a region that would pass the sensor's edge back
 *   so that it ends there. EKRGetStartPos gives the start kept divided by the
 *   bin, rounded down. A new region may move the start: set the start after
 *   EKRSetROIFormat and read it back.
 *
 * Colour
 *   iBayerPattern is the layout of the sensor's top-left 2 x 2 cell; it never
 *   changes. Every colour camera's start step is even, so a region keeps that
 *   layout at every bin, in RAW8 and in RAW16, with these exceptions.
 *   EKR830MC Pro rounds no start column, and EKR849MC and EKR849MC Pro no
 *   start row at bin 1: an odd start there swaps the layout. EKR854MC,
 *   EKR855MC and EKR857MC centre a new region without rounding, and they and
 *   EKR818MC may pull a region of odd size back to an odd start: use even
 *   sizes and set an even start after EKRSetROIFormat. In hardware bin 3 on
 *   EKR817MC, EKR824MC, EKR834MC and EKR843MC the layout may depend on the
 *   start column. EKR_FLIP mirrors the image after the read-out: a mirrored
 *   even width turns RGGB into GRBG, a mirrored even height RGGB into GBRG
 *   (the library's own RGB24 and Y8 conversion allows for it).
 *   EKR_MONO_BIN on a colour camera bins across the colours: the image is no
 *   mosaic any more.
 *
 * RAW16 values
 *   Each pixel is a little-endian 16-bit word in which the sensor's sample of
 *   iADCBits bits stands at the top: the sample is value >> (16 - iADCBits),
 *   and full scale is near 65535 at every bit depth. Cameras with an FPGA
 *   send their words aligned so, and the library passes them on; for the
 *   cameras without one the library aligns the controller's words itself.
 *   Do not count on the lower 16 - iADCBits bits being zero: software
 *   binning (the mean of the binned samples, never their sum), a gamma other
 *   than 50, hot-pixel and hot-line repair and some cameras' own data put
 *   values there. The words of EKR856MM carry 10 significant bits although
 *   it reports 12. Dark subtraction and the time stamp touch 8-bit images
 *   only; flips only move pixels. A camera whose aiImageTypes does not list
 *   EKR_IMG_RAW16 may still accept it, without these promises (EKR854MM then
 *   delivers values 0 to 1023).
 *
 * What outlives a call
 *   EKROpenCamera starts a camera from the controls saved under its name in
 *   ~/.KPL/EKRconfig.xml (exposure, gain, offset, white balance, bandwidth,
 *   flips, the dark-frame file, the debug switch, ...), and EKRInitCamera
 *   applies them. Stopping a video (also by closing the camera) and closing
 *   a camera after a single exposure save them there again; delete the
 *   camera's section (or the file) while no program has the camera open to
 *   start from the defaults. The log is ~/.KPL/ekrcamerasdk/ekrcamerasdk.log.
 *   With debug lines on (EKREnableDebugLog or the saved switch) each one
 *   goes to standard error as well as to the log. Whether or not they are
 *   on, the library writes a few lines of its own to standard output: where
 *   its settings and log go when the log starts ("the filepath is : ...",
 *   "the log file path is : ...", "the log is : ...") and the sizes of a
 *   dark frame's headers when one loads ("bmpheader size=14",
 *   "bmpinfo size=40").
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

/* Output image formats; EKR_IMG_LIST_END ends a list of them.
 * RAW8: 1 byte a pixel, the sensor's samples (the colour mosaic of a colour
 * camera). RGB24: 3 bytes a pixel in the order blue, green, red. RAW16: 2 bytes
 * a pixel, a 16-bit sample, little-endian. Y8: 1 byte a pixel, grey (the
 * luminance on a colour camera). */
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
    long lMax;                      /* highest value */
    long lMin;                      /* lowest; EKRSetControlValue clamps to lMin..lMax */
    long lDefault;
    EKR_BOOL bAutoCapable;          /* the control has an automatic mode */
    EKR_BOOL bSettable;             /* EKR_FALSE: read only */
    EKR_CONTROL_TYPE eControl;      /* the control type of this list entry */
    char reserved[32];
} _EKR_CONTROL_CAPS;

/* Properties of a camera. */
typedef struct _EKR_CAMERA_INFO {
    char szName[64];                /* full model name */
    int iCameraID;                  /* the ID the other calls take */
    int iMaxHeight;                 /* sensor size in pixels (bin 1) */
    int iMaxWidth;
    EKR_BOOL bColor;
    BayerPattern iBayerPattern;     /* colour-filter layout (colour cameras) */
    int aiBins[16];                 /* supported bins, ends at the first 0 */
    EKR_IMG_TYPE aiImageTypes[8];   /* supported types, ends at EKR_IMG_LIST_END */
    double dPixelUm;                /* pixel size in micrometres */
    EKR_BOOL bShutter;              /* always EKR_FALSE */
    EKR_BOOL bGuidePort;
    EKR_BOOL bCooler;
    EKR_BOOL bHostUSB3;             /* the camera sits on a USB 3 port */
    EKR_BOOL bDeviceUSB3;           /* the camera is a USB 3 device */
    float fElectronsPerADU;         /* at the current gain */
    int iADCBits;                   /* bit depth of the sensor's converter */
    EKR_BOOL bTriggerCapable;       /* trigger camera modes exist */
    char reserved[16];
} _EKR_CAMERA_INFO;

/* Result codes. */
typedef enum EKR_ERROR_CODE {
    EKR_OK = 0,
    EKR_ERROR_BAD_INDEX = 1,        /* scan index outside the last enumeration */
    EKR_ERROR_BAD_ID = 2,           /* camera ID outside 0..255 or not bound to a device */
    EKR_ERROR_BAD_CONTROL = 3,      /* control index or type refused */
    EKR_ERROR_NOT_OPEN = 4,         /* camera not open */
    EKR_ERROR_OPEN_FAILED = 5,      /* the device could not be opened */
    EKR_ERROR_BAD_PATH = 6,         /* dark-frame file cannot be opened */
    EKR_ERROR_BAD_FILE_FORMAT = 7,  /* dark-frame file of the wrong format or size */
    EKR_ERROR_BAD_SIZE = 8,         /* width, height or bin refused */
    EKR_ERROR_BAD_IMAGE_TYPE = 9,   /* image type outside 0..3 */
    EKR_ERROR_BAD_START_POS = 10,   /* start position refused */
    EKR_ERROR_NO_IMAGE = 11,        /* no image within the wait, or none to read */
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
 * argument is a camera ID answers EKR_ERROR_BAD_ID for an ID outside 0..255 or
 * not bound to a port, and then EKR_ERROR_NOT_OPEN when the camera is not
 * open (EKROpenCamera and EKRCloseCamera excepted). After these checks a null
 * output pointer is refused with EKR_ERROR_FAILED.
 * ------------------------------------------------------------------------- */

/* Enumeration, identity, open and close. */

/* Scans USB and returns the number of supported cameras (0 when none, or when
   USB cannot be used). A camera keeps its ID while it stays on its port; a new
   one takes the lowest free ID. An open camera that has left, or does not
   answer three tries 50 ms apart, is closed. Call it before any call that takes
   a scan index or a camera ID. Returns the count, not a result code. */
EKR_API int EKRGetNumOfConnectedCameras(void);
/* Writes the supported USB product IDs into piIDs unless it is NULL and
   returns their number (pass NULL first to size the array). */
EKR_API int EKRGetProductIDs(int* piIDs);
/* 1 when the vendor and product IDs are those of a supported camera, else 0. */
EKR_API int EKRCameraCheck(int iVendor, int iProduct);
/* Properties of the camera at scan index iIndex (0 .. count-1 of the last
   EKRGetNumOfConnectedCameras; not a camera ID), EKR_ERROR_BAD_INDEX outside
   it. pInfo->iCameraID is the ID for the other calls. A camera that is not
   open is opened for this and closed again (its open result is returned on
   failure). */
EKR_API int EKRGetCameraProperty(_EKR_CAMERA_INFO* pInfo, int iIndex);
/* Properties of an open camera; electrons per ADU at the current gain. */
EKR_API int EKRGetCameraPropertyByID(int iCameraID, _EKR_CAMERA_INFO* pInfo);
/* Opens the camera's USB device; does not initialise the camera. EKR_OK also
   when it is open already. EKR_ERROR_BAD_ID when the ID is free or its port was
   not in the last scan, EKR_ERROR_FAILED for a product ID without camera class,
   EKR_ERROR_OPEN_FAILED when the device cannot be opened. A few requests; an
   open that updates a USB 2.0 camera's controller firmware takes more than a
   second. A second open of the same ID waits for the first. */
EKR_API int EKROpenCamera(int iCameraID);
/* Initialises an open camera: programs its sensor and, where it has one, its
   FPGA, then sets the full sensor in RAW8 at bin 1 and reads the serial
   number. EKR_ERROR_FAILED when the camera cannot be initialised.
   Needed before capture: until then EKRStartVideoCapture fails and the image
   getters answer EKR_ERROR_NO_IMAGE. */
EKR_API int EKRInitCamera(int iCameraID);
/* Closes the camera: wakes a call waiting for an image, waits for the calls
   under way, stops the camera's threads and closes the device. The ID stays
   bound. EKR_OK also when the camera is not open. */
EKR_API int EKRCloseCamera(int iCameraID);

/* Controls. */

/* Builds the camera's list of controls and gives its length. Call it before
   EKRGetControlCaps: until then the list is empty. */
EKR_API int EKRGetNumOfControls(int iCameraID, int* piNumberOfControls);
/* Capabilities of the control at position iControlIndex (0 .. count-1) of that
   list, which is not a control type; EKR_ERROR_BAD_CONTROL outside it. */
EKR_API int EKRGetControlCaps(int iCameraID, int iControlIndex, _EKR_CONTROL_CAPS* pControlCaps);
/* Value and auto flag of a control (units: EKR_CONTROL_TYPE).
   EKR_ERROR_BAD_CONTROL (*pbAuto set to EKR_FALSE) for a control the camera
   cannot read; the GPS line and rolling-interval controls may give a GPS code. */
EKR_API int EKRGetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long* plValue, EKR_BOOL* pbAuto);
/* Sets a control; automatic mode only for bAuto == EKR_TRUE. A value outside
   the control's lMin .. lMax is clamped to that range without an error.
   EKR_ERROR_BAD_CONTROL for a control the camera cannot set, EKR_ERROR_FAILED
   when the camera refuses the value, EKR_ERROR_GPS_REGISTER when a GPS line
   cannot be written. See "Blocking" for EKR_HARDWARE_BIN and
   EKR_HIGH_SPEED_MODE. */
EKR_API int EKRSetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long lValue, EKR_BOOL bAuto);

/* Region, bin and image format; start position in binned pixels. */

/* Sets the region size in binned (output) pixels, the bin and the image type;
   take the bin from aiBins and the type from aiImageTypes. A type outside
   0..3: EKR_ERROR_BAD_IMAGE_TYPE. EKR_ERROR_BAD_SIZE when the camera refuses
   the size: a bin it does not list, width x bin or height x bin beyond the
   sensor or below 1, or a size that misses the camera's alignment rules, which
   differ between models. A refused call keeps the old region and image size
   (only the choice between RAW8 and Y8 follows the type asked for). See
   "Regions" above for the rules. On success the image getters require
   width x height x bytes per pixel, and the start may have moved (some
   cameras centre a new region, others keep the start where the region still
   fits): set it afterwards. A
   running video is stopped around the change and started again;
   EKR_ERROR_FAILED when it cannot restart (the region is set). */
EKR_API int EKRSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eImgType);
/* The current region size (binned pixels), bin and image type. */
EKR_API int EKRGetROIFormat(int iCameraID, int* piWidth, int* piHeight, int* piBin, EKR_IMG_TYPE* peImgType);
/* Moves the region to start at this column and row, in binned pixels (the
   camera takes them times the bin). Never refused for its value: a negative
   coordinate counts as 0, the camera rounds the start down to its alignment
   and pulls a region that would pass the sensor's edge back inside;
   EKRGetStartPos tells the start kept. EKR_ERROR_BAD_START_POS only when the
   camera fails to take it. */
EKR_API int EKRSetStartPos(int iCameraID, int iStartX, int iStartY);
/* The start kept, in binned pixels (rounded down). */
EKR_API int EKRGetStartPos(int iCameraID, int* piStartX, int* piStartY);
/* Frames the running capture received but could not deliver (e.g. both
   buffered frames unread, or a broken frame); 0 again once it has ended. */
EKR_API int EKRGetDroppedFrames(int iCameraID, int* piDropFrames);

/* Dark frame subtraction. */

/* Subtracts a dark frame, an 8-bit BMP of the sensor's full size, from every
   8-bit image (RAW8, Y8, RGB24; not RAW16). The file is read with the
   caller's rights and must be a regular file, named directly or through a
   symbolic link: anything else (a FIFO, a directory, a device, a missing
   file, or NULL) gives EKR_ERROR_BAD_PATH at once; a file of the wrong format
   or size EKR_ERROR_BAD_FILE_FORMAT. The path is saved with the camera's
   settings, and the next open loads the file again. */
EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath);
/* Stops dark frame subtraction. */
EKR_API int EKRDisableDarkSubtract(int iCameraID);

/* Video. */

/* Starts video (in a trigger camera mode: the trigger capture) and returns.
   EKR_OK also when capture runs already; EKR_ERROR_EXPOSURE_RUNNING during a
   single exposure; EKR_ERROR_FAILED when it cannot start (e.g. before
   EKRInitCamera, or when the camera has left). */
EKR_API int EKRStartVideoCapture(int iCameraID);
/* Stops any running capture (a single exposure too) and waits until its thread
   has ended (see "Blocking"); a call waiting for a frame returns.
   EKR_ERROR_NOT_OPEN also when the USB device was no longer open. */
EKR_API int EKRStopVideoCapture(int iCameraID);
/* Copies the oldest frame, corrected and converted to the current format, into
   pBuffer: EKR_ERROR_SMALL_BUFFER when lBuffSize is below the image size.
   Waits up to iWaitms ms (-1: no limit) for it; EKR_ERROR_NO_IMAGE when none
   came. Without running video (stopped, a single exposure, the camera gone, or
   before EKRInitCamera) it does not wait, and a wait ends when the video stops
   or the camera closes: EKR_ERROR_NO_IMAGE unless a frame was still buffered.
   On cameras whose frames carry a USB 2.0 head word, short-exposure video also
   waits up to about a second for the next frame's head (see "Waiting for
   frames" above for how long to wait and what a time-out means). */
EKR_API int EKRGetVideoData(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms);
/* EKRGetVideoData, then fills *pGPSData with the time and position of the
   frame (from the frame or the camera's registers, by the GPS unit's format).
   The record may stay unchanged or partly filled without valid GPS data: the
   result does not tell. */
EKR_API int EKRGetVideoDataGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms,
                               _EKR_GPS_DATA* pGPSData);

/* Guide port. */

/* Switches the guide line of a direction on (off); a direction outside 0..3
   drives direction 0. Sends one request and returns: the caller times the
   pulse. Always EKR_OK for an open camera. */
EKR_API int EKRPulseGuideOn(int iCameraID, GuideD direction);
EKR_API int EKRPulseGuideOff(int iCameraID, GuideD direction);

/* Single exposures. */

/* Starts a single exposure of the EKR_EXPOSURE time and returns EKR_OK; the
   state becomes EKR_EXP_WORKING, or EKR_EXP_FAILED when it cannot start
   (e.g. before EKRInitCamera). EKR_ERROR_VIDEO_RUNNING while video runs;
   during an exposure nothing new starts. An unread earlier image is dropped.
   bIsDark is not used. */
EKR_API int EKRStartExposure(int iCameraID, EKR_BOOL bIsDark);
/* Stops a single exposure (or any running capture, video too) and waits until
   its thread has ended; an exposure stopped before its image arrived reports
   EKR_EXP_FAILED. EKR_OK for an open camera. */
EKR_API int EKRStopExposure(int iCameraID);
/* The exposure state, at once: EKR_EXP_WORKING while a single exposure (or a
   video) runs, then EKR_EXP_SUCCESS (image ready) or EKR_EXP_FAILED (also after
   a video); EKR_EXP_IDLE before any and once the image has been read. */
EKR_API int EKRGetExpStatus(int iCameraID, EKR_EXPOSURE_STATE* pExpStatus);
/* The image of the finished exposure, once: in state EKR_EXP_SUCCESS it is
   read into pBuffer (waiting up to 10 s for it) and the state returns to
   EKR_EXP_IDLE; in any other state EKR_ERROR_NO_IMAGE at once. Buffer size as
   for EKRGetVideoData. */
EKR_API int EKRGetDataAfterExp(int iCameraID, unsigned char* pBuffer, long lBuffSize);
/* EKRGetDataAfterExp, then the GPS record as EKRGetVideoDataGPS fills it. */
EKR_API int EKRGetDataAfterExpGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, _EKR_GPS_DATA* pGPSData);

/* User ID, reference gains and offsets. */

/* The user ID from the camera's flash; EKR_ERROR_FAILED when it cannot be
   read or none was stored. */
EKR_API int EKRGetID(int iCameraID, _EKR_ID* pID);
/* Stores the user ID in the camera's flash (reads, erases and rewrites a flash
   sector); EKR_ERROR_FAILED when that fails. */
EKR_API int EKRSetID(int iCameraID, _EKR_ID ID);
/* The model's reference values: offsets at low, unity and high gain and the
   high gain; -1 where the model gives none. */
EKR_API int EKRGetGainOffset(int iCameraID, int* piOffsetLowGain, int* piOffsetUnityGain, int* piHighGain,
                             int* piOffsetHighGain);
/* The model's low, unity and high gains and the offset at high gain; -1 where
   the model gives none. */
EKR_API int EKRGetLMHGainOffset(int iCameraID, int* piLowGain, int* piUnityGain, int* piHighGain,
                                int* piOffsetHighGain);

/* Version text of the library, "1, 38, 0, 0"; needs no camera. */
EKR_API const char* EKRGetSDKVersion(void);

/* Camera modes, triggers and serial number. */

/* The modes the camera supports: EKR_CAM_MODE_FREE_RUN first, then the
   trigger modes its board reports, ended by EKR_CAM_MODE_LIST_END. */
EKR_API int EKRGetCameraSupportMode(int iCameraID, _EKR_SUPPORTED_MODE* pModes);
/* The current camera mode. */
EKR_API int EKRGetCameraMode(int iCameraID, CAM_MODE* pMode);
/* Sets the camera mode. EKR_ERROR_CAPTURE_RUNNING while any capture runs
   (checked first), EKR_ERROR_BAD_MODE for a mode outside 0..6 or not
   supported. */
EKR_API int EKRSetCameraMode(int iCameraID, CAM_MODE mode);
/* The soft trigger signal: raised for EKR_TRUE, lowered for any other value;
   EKR_ERROR_FAILED when the camera does not take the request. */
EKR_API int EKRSendSoftTrigger(int iCameraID, EKR_BOOL bStart);
/* The camera's serial number; EKR_ERROR_FAILED when it cannot be read or is
   all zero. */
EKR_API int EKRGetSerialNumber(int iCameraID, _EKR_ID* pSN);
/* Configures trigger output A or B (else EKR_ERROR_FAILED): active high for
   any non-zero bPinHigh, delay and duration in the camera's FPGA units; a
   duration of 0 or less switches the output off. The values are kept. */
EKR_API int EKRSetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL bPinHigh, long lDelay,
                                      long lDuration);
/* The values last set for trigger output A or B (else EKR_ERROR_FAILED);
   nothing is read from the camera. */
EKR_API int EKRGetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL* pbPinHigh, long* plDelay,
                                      long* plDuration);

/* GPS and debug log. */

/* Time and position of the GPS start and end lines, read from the camera.
   EKR_ERROR_GPS_UNSUPPORTED without a GPS unit, EKR_ERROR_GPS_VERSION for a
   unit older than version 1, EKR_ERROR_GPS_REGISTER when a read fails,
   EKR_ERROR_GPS_BAD_DATA for invalid data. */
EKR_API int EKRGPSGetData(int iCameraID, _EKR_GPS_DATA* pStartLine, _EKR_GPS_DATA* pEndLine);
/* Switches the library's debug log on (EKR_TRUE) or off (any other value) for
   the whole process, and records the choice for this camera. */
EKR_API int EKREnableDebugLog(int iCameraID, EKR_BOOL bEnable);
/* The debug-log choice recorded for this camera (by EKREnableDebugLog or in
   its saved settings). */
EKR_API int EKRGetDebugLogIsEnabled(int iCameraID, EKR_BOOL* pbEnabled);
/* The log file's path; writes 256 bytes to pcPath. */
EKR_API int EKRGetDebugLogPath(int iCameraID, char* pcPath);

#ifdef __cplusplus
}
#endif

#endif /* EKRCAMERA2_H */
