// The camera slots of the public interface: 256 entries indexed by camera ID,
// each binding the ID to a USB port path and holding the open camera object and
// the three locks that serialise the calls made for that camera.
#ifndef CAMERASLOTS_H
#define CAMERASLOTS_H

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

#include "CameraBase.h"
#include "EKRCamera2.h"
#include "Mutex.h"

#define EKR_MAX_CAMERAS 256
#define EKR_PORT_PATH_LEN 512

// Open camera object of each ID, null when closed; the slot owns the object.
// Written only under all three locks of the slot.
extern std::atomic<CCameraBase*> pCamera[EKR_MAX_CAMERAS];
// The three locks of each slot (control, image, stop).
extern MUTEX MutexCamPt[EKR_MAX_CAMERAS];
// Byte size of one output image, recorded by a successful EKRSetROIFormat and
// kept across close and reopen.
extern std::atomic<long long> data_lenth[EKR_MAX_CAMERAS];
// True once InitCamera succeeded on the slot's current object.
extern std::atomic<bool> bCameraInited[EKR_MAX_CAMERAS];
// 1 while an EKRCloseCamera of the slot runs: a call that begins then, or
// that waits for a lock of the slot meanwhile (the close wakes those waits),
// starts no work on the camera and answers EKR_ERROR_NOT_OPEN, so the close
// waits only for the calls already under way.
extern std::atomic<int> iClosing[EKR_MAX_CAMERAS];
// Serialises the closes of each slot: EKRCloseCamera holds it from its look
// at the slot until it has deleted the object, so the object it ends the
// image waits of before it takes the slot's locks stays alive meanwhile.
// Taken before the slot's three locks and never while one of them is held.
extern std::mutex mtxClosing[EKR_MAX_CAMERAS];
// Serialises the opens of each slot: EKROpenCamera holds it from its look at
// the slot until it has published its object or given up, so a second open of
// the ID waits and then finds the camera open instead of opening the device
// again. Nothing else takes it; it is taken before the slot's three locks and
// never while one of them is held, and no call for an open camera waits for it.
extern std::mutex mtxOpening[EKR_MAX_CAMERAS];

// Port-path bindings and the result of the last enumeration, guarded by
// mtxBinding (held only while the tables are read or rewritten, never while a
// slot lock is taken).
extern std::mutex mtxBinding;
extern char DevPathArray[EKR_MAX_CAMERAS][EKR_PORT_PATH_LEN]; // by camera ID; "" = free
extern char DevPathScan[EKR_MAX_CAMERAS][EKR_PORT_PATH_LEN];  // by scan index
extern int ConnectedCameras[EKR_MAX_CAMERAS];                 // product ID by scan index
extern int iConnectedCameras;                                 // devices of the last scan

// The integer a caller passed for an enum parameter. C callers may pass any
// int, while C++ defines reading an enum object only for values within the
// enum's range; the bits are therefore read as an int.
template <typename Enum>
inline int RawValue(const Enum& eValue)
{
    static_assert(sizeof(Enum) == sizeof(int), "public enums are int-sized");
    int iValue;
    memcpy(&iValue, &eValue, sizeof iValue);
    return iValue;
}

// True when the ID is 0..255 and a port path is bound to it.
bool IsCameraIDBound(int iCameraID);

// Copies the path bound to iCameraID into szPath (EKR_PORT_PATH_LEN bytes);
// false when the ID is outside 0..255 or free.
bool GetBoundPath(int iCameraID, char* szPath);

// What every call under the control lock does before it returns, and the
// call's code from the code its work gave: a capture it paused for a change
// and did not start again has stopped for good, and the video reads waiting
// across the change return; a trigger capture it started (or started again)
// is ready for a trigger: EKR_OK means that. A trigger capture that a stop
// ended before it was ready, or that did not become ready (it is stopped
// then), turns EKR_OK into EKR_ERROR_FAILED, but for a capture a change
// started again that a stop ended: the change is made and the stop holds
// (the code stays); a close that began meanwhile gives EKR_ERROR_NOT_OPEN.
int EndControlCall(CCameraBase* pCam, int iCode);

// The give-up condition of every wait for a lock of the slot: a close of the
// camera has begun (EKRCloseCamera wakes the waits to see it).
inline std::function<bool()> ClosingOf(int iCameraID)
{
    return [iCameraID] { return iClosing[iCameraID].load() > 0; };
}

// The checks of every keyed call, in order: an ID above 255 or without a bound
// path gives EKR_ERROR_BAD_ID with no lock taken; a close under way gives
// EKR_ERROR_NOT_OPEN with no lock taken; then the slot's lock iLock is taken
// and held until the call returns. A close that begins while the call waits
// for the lock sends it away at once with EKR_ERROR_NOT_OPEN, however long
// the call that holds the lock goes on; so does a slot without an open
// camera once the lock is taken. Otherwise fnWork(camera) runs and its code
// is returned, unless a close that began meanwhile cut it short
// (CCameraFX3::CallScope): it then made no request from the close on, gave
// up its waits, and answers EKR_ERROR_NOT_OPEN.
template <typename Work>
int KeyedCall(int iCameraID, int iLock, Work&& fnWork)
{
    if (!IsCameraIDBound(iCameraID))
        return EKR_ERROR_BAD_ID;
    std::atomic<int>& closing = iClosing[iCameraID];
    if (closing.load() > 0)
        return EKR_ERROR_NOT_OPEN;
    MutexUnlocker lock(&MutexCamPt[iCameraID], iLock, ClosingOf(iCameraID));
    if (!lock.Held())
        return EKR_ERROR_NOT_OPEN;
    CCameraBase* pCam = pCamera[iCameraID].load();
    if (!pCam || closing.load() > 0)
        return EKR_ERROR_NOT_OPEN;
    const CCameraFX3::CallScope scope(pCam);
    int iCode = fnWork(pCam);
    if (iLock == MUTEX_CONTROL)
        iCode = EndControlCall(pCam, iCode);
    return scope.Cut() ? EKR_ERROR_NOT_OPEN : iCode;
}

#endif // CAMERASLOTS_H
