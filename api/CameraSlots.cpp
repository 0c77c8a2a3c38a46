// The camera slots of the public interface.
#include "CameraSlots.h"

#include <cstring>

#include "CameraBase.h"
#include "EKRLog.h"

// Constructed at load in index order and destroyed at exit from the last slot
// to the first. Camera objects still open at exit are left alone.
MUTEX MutexCamPt[EKR_MAX_CAMERAS];

std::atomic<CCameraBase*> pCamera[EKR_MAX_CAMERAS];
std::atomic<long long> data_lenth[EKR_MAX_CAMERAS];
std::atomic<bool> bCameraInited[EKR_MAX_CAMERAS];
std::atomic<int> iClosing[EKR_MAX_CAMERAS];
std::mutex mtxOpening[EKR_MAX_CAMERAS];
std::mutex mtxClosing[EKR_MAX_CAMERAS];

std::mutex mtxBinding;
char DevPathArray[EKR_MAX_CAMERAS][EKR_PORT_PATH_LEN];
char DevPathScan[EKR_MAX_CAMERAS][EKR_PORT_PATH_LEN];
int ConnectedCameras[EKR_MAX_CAMERAS];
int iConnectedCameras;

bool IsCameraIDBound(int iCameraID)
{
    if (static_cast<unsigned>(iCameraID) >= EKR_MAX_CAMERAS)
        return false;
    std::lock_guard<std::mutex> guard(mtxBinding);
    return DevPathArray[iCameraID][0] != '\0';
}

bool GetBoundPath(int iCameraID, char* szPath)
{
    if (static_cast<unsigned>(iCameraID) >= EKR_MAX_CAMERAS)
        return false;
    std::lock_guard<std::mutex> guard(mtxBinding);
    if (DevPathArray[iCameraID][0] == '\0')
        return false;
    memcpy(szPath, DevPathArray[iCameraID], EKR_PORT_PATH_LEN);
    return true;
}

int EndControlCall(CCameraBase* pCam, int iCode)
{
    pCam->EndCapturePause();
    switch (pCam->AwaitTriggerSetUp()) {
    case CCameraBase::TriggerSetUp::Closing:
        return EKR_ERROR_NOT_OPEN;
    case CCameraBase::TriggerSetUp::NotReady:
        // Nothing is left running that could not take a trigger.
        DbgPrint(-1, "EndControlCall", "the trigger capture did not become ready, stopped\n");
        pCam->StopCapture();
        return iCode == EKR_OK ? EKR_ERROR_FAILED : iCode;
    case CCameraBase::TriggerSetUp::Stopped:
        // The stop under way ends the capture, which never became ready.
        return iCode == EKR_OK ? EKR_ERROR_FAILED : iCode;
    case CCameraBase::TriggerSetUp::RestartStopped:
        // A change whose restarted capture a stop ended is made, as when the
        // stop comes before the restart: the stop holds.
        return iCode;
    default:
        return iCode;
    }
}
