// Exported functions: controls, region and format, video and single exposures.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "CameraBase.h"
#include "CameraSlots.h"
#include "EKRCamera2.h"
#include "EKRLog.h"
#include "linuxstubs.h"

namespace {

// Public image type -> internal type, raw-output flag and bytes per pixel.
struct ImageFormat {
    IMAGE_TYPE eType;
    bool bRawOutput;
    int iBytesPerPixel;
};
const ImageFormat kImageFormats[4] = {
    {IMAGE_8BIT, true, 1},   // EKR_IMG_RAW8
    {IMAGE_RGB24, false, 3}, // EKR_IMG_RGB24
    {IMAGE_RAW16, true, 2},  // EKR_IMG_RAW16
    {IMAGE_8BIT, false, 1},  // EKR_IMG_Y8
};

// The checks every image getter makes before reading: the caller's buffer
// against the recorded image size (taken once, here, under the image lock),
// and an initialised camera. *piLen receives the size to deliver.
int CheckImageRead(int iCameraID, const unsigned char* pBuffer, long lBuffSize, int* piLen)
{
    long long llLen = data_lenth[iCameraID].load();
    if (static_cast<long long>(lBuffSize) < llLen)
        return EKR_ERROR_SMALL_BUFFER;
    if (!pBuffer || llLen > INT_MAX)
        return EKR_ERROR_FAILED;
    if (!bCameraInited[iCameraID].load())
        return EKR_ERROR_NO_IMAGE;
    *piLen = static_cast<int>(llLen);
    return EKR_OK;
}

// Waits up to iWaitms (-1: without limit) for the oldest frame of the video
// that runs when the call begins. The wait ends as soon as that video brings
// no frame any more and has left none in the ring: it was stopped, its
// capture ended because the camera left the bus, or it was replaced by a
// single exposure (whose frame is EKRGetDataAfterExp's) or by a video in
// another format; and at once, frame or not, when the camera is being closed
// (a read that begins once the close has begun finds the camera closed).
// A restart that keeps the format (a region moved, a control that restarts
// capture) is waited across, and the frames the video left before it are
// still delivered. No frame of another capture is.
bool ReadVideoFrame(int iCameraID, CCameraBase* pCam, unsigned char* pBuffer, int iLen, int iWaitms)
{
    if (iWaitms < -1)
        iWaitms = 0;
    unsigned int uTag;
    {
        // The video and the image size the read checked its buffer against,
        // in one view: EKRSetROIFormat records a new size under this lock
        // before the video in the new format starts. A read that began with
        // the size of one format and would take the frames of another takes
        // none. The lock is held for no request to the camera: a read never
        // waits for a control call talking to it.
        std::lock_guard<CMutex> lock(pCam->mtxFrameView);
        uTag = pCam->VideoReadTag();
        if (uTag == 0)
            return false; // the ring holds the exposure's frame, if any
        if (data_lenth[iCameraID].load() != iLen)
            return false;
    }
    pCam->uiReaderTag = uTag;
    // The whole wait, for the cameras that wait for the next frame's head
    // before they deliver one.
    pCam->iVideoWaitMs = iWaitms;
    return pCam->GetImage(pBuffer, iLen, iWaitms);
}

// A frame into the caller's buffer: the image checks, then read (which gets
// the camera and the size to deliver), then the GPS data when asked for.
template <class Read>
int GetFrame(int iCameraID, unsigned char* pBuffer, long lBuffSize, _EKR_GPS_DATA* pGPSData, bool bWithGPS, Read read)
{
    return KeyedCall(iCameraID, MUTEX_IMAGE, [&](CCameraBase* pCam) -> int {
        int iLen = 0;
        int iCode = CheckImageRead(iCameraID, pBuffer, lBuffSize, &iLen);
        if (iCode != EKR_OK)
            return iCode;
        if (bWithGPS && !pGPSData)
            return EKR_ERROR_FAILED;
        if (!read(pCam, iLen))
            return EKR_ERROR_NO_IMAGE;
        if (bWithGPS)
            pCam->ParseGPSData(pBuffer, iLen, pGPSData);
        return EKR_OK;
    });
}

int GetVideoFrame(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms, _EKR_GPS_DATA* pGPSData,
                  bool bWithGPS)
{
    return GetFrame(iCameraID, pBuffer, lBuffSize, pGPSData, bWithGPS, [&](CCameraBase* pCam, int iLen) {
        return ReadVideoFrame(iCameraID, pCam, pBuffer, iLen, iWaitms);
    });
}

int GetExposureFrame(int iCameraID, unsigned char* pBuffer, long lBuffSize, _EKR_GPS_DATA* pGPSData, bool bWithGPS)
{
    return GetFrame(iCameraID, pBuffer, lBuffSize, pGPSData, bWithGPS,
                    [&](CCameraBase* pCam, int iLen) { return pCam->GetImageAfterExp(pBuffer, iLen); });
}

// A binned coordinate in sensor pixels. A product outside int is clamped to
// the int range; the camera then clamps the position to the sensor.
int SensorPixels(int iBinned, int iBin)
{
    long long llSensor = static_cast<long long>(iBinned) * iBin;
    return static_cast<int>(std::min<long long>(std::max<long long>(llSensor, INT_MIN), INT_MAX));
}

} // namespace

extern "C" EKR_API int EKRGetNumOfControls(int iCameraID, int* piNumberOfControls)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!piNumberOfControls)
            return EKR_ERROR_FAILED;
        *piNumberOfControls = pCam->GetNumOfControls();
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetControlCaps(int iCameraID, int iControlIndex, _EKR_CONTROL_CAPS* pControlCaps)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pControlCaps)
            return EKR_ERROR_FAILED;
        return pCam->GetControlCaps(iControlIndex, pControlCaps) ? EKR_OK : EKR_ERROR_BAD_CONTROL;
    });
}

extern "C" EKR_API int EKRGetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long* plValue, EKR_BOOL* pbAuto)
{
    int iControl = RawValue(eControl);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!plValue || !pbAuto)
            return EKR_ERROR_FAILED;
        if (iControl < EKR_GAIN || iControl > EKR_ROLLING_INTERVAL) {
            *pbAuto = EKR_FALSE;
            return EKR_ERROR_BAD_CONTROL;
        }
        return pCam->GetControlValue(static_cast<EKR_CONTROL_TYPE>(iControl), plValue, pbAuto);
    });
}

extern "C" EKR_API int EKRSetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long lValue, EKR_BOOL bAuto)
{
    int iControl = RawValue(eControl), iAuto = RawValue(bAuto);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        DbgPrint(-1, "EKRSetControlValue", "set camera ID %d: control %d, val %ld, auto %d\n", iCameraID, iControl,
                 lValue, iAuto);
        if (iControl < EKR_GAIN || iControl > EKR_ROLLING_INTERVAL) {
            DbgPrint(-1, "SetControlValue", "Setting %d is not supported\n", iControl);
            return EKR_ERROR_BAD_CONTROL;
        }
        return pCam->SetControlValue(static_cast<EKR_CONTROL_TYPE>(iControl), lValue, iAuto == EKR_TRUE);
    });
}

extern "C" EKR_API int EKRSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eImgType)
{
    int iImgType = RawValue(eImgType);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        DbgPrint(-1, "EKRSetROIFormat", "set camera ID %d: width:%d, height:%d, bin:%d, ImgType:%d\n", iCameraID,
                 iWidth, iHeight, iBin, iImgType);
        if (iImgType < EKR_IMG_RAW8 || iImgType > EKR_IMG_Y8)
            return EKR_ERROR_BAD_IMAGE_TYPE;
        const ImageFormat& fmt = kImageFormats[iImgType];
        // A size the camera refuses changes nothing: it is judged before any
        // capture is paused or the raw flag is touched.
        if (!pCam->ResolutionAccepted(iWidth, iHeight, iBin, fmt.eType))
            return EKR_ERROR_BAD_SIZE;

        // A running video is paused around the change and started again, so
        // no frame of the old geometry meets the new one. A read waiting
        // across it goes on when the image keeps its size and type, and
        // takes the frames the video left before the change too; it returns
        // when the image changes (its frames are of the old capture).
        // A single exposure under way, or one whose image waits to be read,
        // is paused when the format changes and taken again in the new one:
        // its image could not be read in the new format. A set that keeps
        // the format leaves it alone.
        // The stop lock is waited for as every lock of the slot is: a close
        // that begins meanwhile sends the call away before it changes
        // anything.
        bool bRestart = false;
        if (pCam->bSnap) {
            std::lock_guard<CMutex> lock(pCam->mtxUsb);
            const bool bNewFormat = iWidth != pCam->iWidth || iHeight != pCam->iHeight || iBin != pCam->iBin ||
                                    fmt.eType != pCam->iImageType || fmt.bRawOutput != pCam->bRawOutput;
            bRestart = bNewFormat && (pCam->IsCaptureRunning() || pCam->iExpStatus == EKR_EXP_SUCCESS);
        } else {
            bRestart = pCam->IsCaptureRunning();
        }
        if (bRestart) {
            MutexUnlocker lockStop(&MutexCamPt[iCameraID], MUTEX_STOP, ClosingOf(iCameraID));
            if (!lockStop.Held())
                return EKR_ERROR_NOT_OPEN;
            bRestart = pCam->PauseCapture();
        }
        bool bOldRaw = false;
        {
            // The format's setters take the raw flag with the rest of it.
            std::lock_guard<CMutex> lock(pCam->mtxUsb);
            bOldRaw = pCam->bRawOutput;
            pCam->bRawOutput = fmt.bRawOutput;
        }
        bool bDone = pCam->SetResolution(iWidth, iHeight, iBin, fmt.eType);
        if (!bDone) {
            std::lock_guard<CMutex> lock(pCam->mtxUsb);
            pCam->bRawOutput = bOldRaw;
        }
        {
            // The size a read checks its buffer against is the new one before
            // the first frame of the new format can be taken; a read takes it
            // with the video's tag under the same lock. Frames left in
            // another format (a trigger capture's, after a stop) go now.
            std::lock_guard<CMutex> lock(pCam->mtxUsb);
            std::lock_guard<CMutex> view(pCam->mtxFrameView);
            if (bDone)
                data_lenth[iCameraID] = static_cast<long long>(iWidth) * iHeight * fmt.iBytesPerPixel;
            pCam->FormatSet();
        }
        // A stop that came meanwhile holds: the video stays stopped.
        const bool bRestarted = !bRestart || pCam->RestartCapture();
        if (!bDone)
            return EKR_ERROR_BAD_SIZE;
        // The new region stays set; the video is stopped, and a later
        // EKRStartVideoCapture may try again.
        if (!bRestarted) {
            DbgPrint(-1, "EKRSetROIFormat", "video could not be started again after the change\n");
            return EKR_ERROR_FAILED;
        }
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetROIFormat(int iCameraID, int* piWidth, int* piHeight, int* piBin,
                                       EKR_IMG_TYPE* peImgType)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!piWidth || !piHeight || !piBin || !peImgType)
            return EKR_ERROR_FAILED;
        std::lock_guard<CMutex> lock(pCam->mtxUsb);
        *piWidth = pCam->iWidth;
        *piHeight = pCam->iHeight;
        *piBin = pCam->iBin;
        switch (pCam->iImageType) {
        case IMAGE_RGB24:
            *peImgType = EKR_IMG_RGB24;
            break;
        case IMAGE_RAW16:
            *peImgType = EKR_IMG_RAW16;
            break;
        case IMAGE_8BIT:
            *peImgType = pCam->bRawOutput ? EKR_IMG_RAW8 : EKR_IMG_Y8;
            break;
        default:
            *peImgType = EKR_IMG_Y8;
            break;
        }
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRSetStartPos(int iCameraID, int iStartX, int iStartY)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        DbgPrint(-1, "EKRSetStartPos", "set camera ID %d: StartPos: (%d,%d)\n", iCameraID, iStartX, iStartY);
        return pCam->SetStartPos(SensorPixels(iStartX, pCam->iBin), SensorPixels(iStartY, pCam->iBin))
                   ? EKR_OK
                   : EKR_ERROR_BAD_START_POS;
    });
}

extern "C" EKR_API int EKRGetStartPos(int iCameraID, int* piStartX, int* piStartY)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!piStartX || !piStartY)
            return EKR_ERROR_FAILED;
        int iBin = pCam->iBin > 0 ? pCam->iBin : 1;
        *piStartX = pCam->iStartX / iBin;
        *piStartY = pCam->iStartY / iBin;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetDroppedFrames(int iCameraID, int* piDropFrames)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!piDropFrames)
            return EKR_ERROR_FAILED;
        *piDropFrames = pCam->iDropFrames;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRStartVideoCapture(int iCameraID)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (pCam->bSnap && pCam->iExpStatus == EKR_EXP_WORKING)
            return EKR_ERROR_EXPOSURE_RUNNING;
        return pCam->StartCapture(false) ? EKR_OK : EKR_ERROR_FAILED;
    });
}

extern "C" EKR_API int EKRStopVideoCapture(int iCameraID)
{
    return KeyedCall(iCameraID, MUTEX_STOP, [&](CCameraBase* pCam) -> int {
        return pCam->StopCapture() ? EKR_OK : EKR_ERROR_NOT_OPEN;
    });
}

extern "C" EKR_API int EKRGetVideoData(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms)
{
    return GetVideoFrame(iCameraID, pBuffer, lBuffSize, iWaitms, nullptr, false);
}

extern "C" EKR_API int EKRGetVideoDataGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms,
                                          _EKR_GPS_DATA* pGPSData)
{
    return GetVideoFrame(iCameraID, pBuffer, lBuffSize, iWaitms, pGPSData, true);
}

extern "C" EKR_API int EKRStartExposure(int iCameraID, EKR_BOOL /* bIsDark: not used */)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pCam->bSnap && pCam->IsCaptureRunning())
            return EKR_ERROR_VIDEO_RUNNING;
        pCam->StartExposure();
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRStopExposure(int iCameraID)
{
    return KeyedCall(iCameraID, MUTEX_STOP, [&](CCameraBase* pCam) -> int {
        pCam->StopCapture();
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetExpStatus(int iCameraID, EKR_EXPOSURE_STATE* pExpStatus)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pExpStatus)
            return EKR_ERROR_FAILED;
        int iStatus = pCam->iExpStatus;
        if (pCam->bSnap && pCam->IsCaptureRunning())
            *pExpStatus = EKR_EXP_WORKING;
        else if (iStatus == EKR_EXP_WORKING || iStatus == EKR_EXP_SUCCESS || iStatus == EKR_EXP_FAILED)
            *pExpStatus = static_cast<EKR_EXPOSURE_STATE>(iStatus);
        else
            *pExpStatus = EKR_EXP_IDLE;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRGetDataAfterExp(int iCameraID, unsigned char* pBuffer, long lBuffSize)
{
    return GetExposureFrame(iCameraID, pBuffer, lBuffSize, nullptr, false);
}

extern "C" EKR_API int EKRGetDataAfterExpGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize,
                                             _EKR_GPS_DATA* pGPSData)
{
    return GetExposureFrame(iCameraID, pBuffer, lBuffSize, pGPSData, true);
}
