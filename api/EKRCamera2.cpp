// Exported functions: version, product IDs, enumeration, camera properties,
// open, initialise and close.
#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CameraBase.h"
#include "CameraFactory.h"
#include "CameraSlots.h"
#include "EKRCamera2.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "Version.h"
#include "linuxstubs.h"

namespace {

// The enumeration records the same port path that each camera object opens by.
static_assert(EKR_PORT_PATH_LEN == USB_PORT_PATH_LEN, "port paths of the bindings and of the objects");

// First camera ID bound to szPath, -1 when none (caller holds mtxBinding).
int FindDevPathIndex(int iScanIndex, const char* szPath)
{
    for (int id = 0; id < EKR_MAX_CAMERAS; id++) {
        if (DevPathArray[id][0] != '\0' && strcmp(DevPathArray[id], szPath) == 0) {
            DbgPrint(-1, "FindDevPathIndex", "index: %d, %s, ID: %d, %s\n", iScanIndex, szPath, id,
                     DevPathArray[id]);
            return id;
        }
    }
    return -1;
}

// Liveness of an open camera: a firmware-version request answered within three
// tries and a device path among the scanned ones. False means close it.
bool CameraStillThere(int iCameraID, const std::vector<std::string>& vsScanned)
{
    MutexUnlocker lock(&MutexCamPt[iCameraID], MUTEX_CONTROL, ClosingOf(iCameraID));
    CCameraBase* pCam = pCamera[iCameraID].load();
    if (!lock.Held() || !pCam)
        return true; // being closed or closed meanwhile: nothing to do
    bool bAnswered = false;
    for (int iTry = 0; iTry < 3 && !bAnswered; iTry++) {
        if (iTry > 0)
            PauseMs(50);
        unsigned char ucVer = 0;
        bAnswered = pCam->GetFirmwareVer(&ucVer);
    }
    if (!bAnswered) {
        PauseMs(50);
        DbgPrint(-1, "EKRGetNumOfConnectedCameras", "can't get FW version, close\n");
        return false;
    }
    for (const std::string& s : vsScanned)
        if (s == pCam->pszDevicePath)
            return true;
    return false;
}

} // namespace

extern "C" EKR_API const char* EKRGetSDKVersion(void)
{
    return kEKRVersion;
}

extern "C" EKR_API int EKRGetProductIDs(int* piIDs)
{
    if (piIDs)
        for (int i = 0; i < EKR_PID_COUNT; i++)
            piIDs[i] = PID_cameras[i].usPID;
    return EKR_PID_COUNT;
}

extern "C" EKR_API int EKRCameraCheck(int iVendor, int iProduct)
{
    return (iVendor == EKR_VENDOR_ID && EKRProductIndex(iProduct) >= 0) ? 1 : 0;
}

extern "C" EKR_API int EKRGetNumOfConnectedCameras(void)
{
    const char* kTag = "EKRGetNumOfConnectedCameras";
    DbgPrint(-1, kTag, "EKRGetNumOfConnectedCameras >>\n");
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        iConnectedCameras = 0;
    }

    libusb_context* pCtx = nullptr;
    if (libusb_init(&pCtx) < 0) {
        DbgPrint(-1, kTag, "libusb_init fail!\n");
        return 0;
    }
    DbgPrint(-1, kTag, "libusb_init OK\n");
    libusb_device** ppList = nullptr;
    ssize_t lCount = libusb_get_device_list(pCtx, &ppList);
    if (lCount < 0) {
        libusb_exit(pCtx);
        return 0;
    }

    // Scan: record every supported device with its port path.
    std::vector<std::string> vsScanned;
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        for (ssize_t i = 0; i < lCount; i++) {
            libusb_device_descriptor desc;
            if (libusb_get_device_descriptor(ppList[i], &desc) < 0) {
                fprintf(stderr, "failed to get device descriptor\n");
                libusb_free_device_list(ppList, 1);
                libusb_exit(pCtx);
                return 0;
            }
            if (!EKRCameraCheck(desc.idVendor, desc.idProduct))
                continue;
            if (iConnectedCameras >= EKR_MAX_CAMERAS)
                continue;
            char* szPath = DevPathScan[iConnectedCameras];
            MakePortPath(ppList[i], szPath, EKR_PORT_PATH_LEN);
            DbgPrint(-1, kTag, "%04x:%04x %s\n", desc.idVendor, desc.idProduct, szPath);
            ConnectedCameras[iConnectedCameras] = desc.idProduct;
            vsScanned.emplace_back(szPath);
            iConnectedCameras++;
        }
    }
    libusb_free_device_list(ppList, 1);

    // Close open cameras that vanished or stopped answering.
    for (int id = 0; id < EKR_MAX_CAMERAS; id++) {
        if (!pCamera[id].load())
            continue;
        if (!CameraStillThere(id, vsScanned)) {
            DbgPrint(-1, kTag, "EKRGetNumOfConnectedCameras => EKRCloseCamera");
            EKRCloseCamera(id);
        }
    }

    // Keep the IDs of devices still on their ports, free the others and give
    // each new device the lowest free ID.
    int iCount;
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        iCount = iConnectedCameras;
        bool abPresent[EKR_MAX_CAMERAS] = {};
        bool abNew[EKR_MAX_CAMERAS] = {};
        for (int s = 0; s < iCount; s++) {
            int id = FindDevPathIndex(s, DevPathScan[s]);
            if (id >= 0)
                abPresent[id] = true;
            else
                abNew[s] = true;
        }
        for (int id = 0; id < EKR_MAX_CAMERAS; id++) {
            // An ID whose camera is still open (closed by a later scan) stays
            // bound, so the object can always be reached and closed.
            if (!abPresent[id] && !pCamera[id].load())
                DevPathArray[id][0] = '\0';
        }
        for (int s = 0; s < iCount; s++) {
            if (!abNew[s])
                continue;
            for (int id = 0; id < EKR_MAX_CAMERAS; id++) {
                if (DevPathArray[id][0] == '\0') {
                    memcpy(DevPathArray[id], DevPathScan[s], EKR_PORT_PATH_LEN);
                    break;
                }
            }
        }
    }

    libusb_exit(pCtx);
    DbgPrint(-1, kTag, "libusb_exit\n");
    DbgPrint(-1, kTag, "num %d <<\n", iCount);
    return iCount;
}

extern "C" EKR_API int EKRGetCameraProperty(_EKR_CAMERA_INFO* pInfo, int iIndex)
{
    const char* kTag = "EKRGetCameraProperty";
    int iCameraID;
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        if (iIndex < 0 || iIndex >= iConnectedCameras)
            return EKR_ERROR_BAD_INDEX;
        DbgPrint(-1, kTag, "EKRGetCameraProperty idx%d >>\n", iIndex);
        iCameraID = FindDevPathIndex(iIndex, DevPathScan[iIndex]);
    }
    if (iCameraID < 0)
        return EKR_ERROR_BAD_INDEX;
    if (!pInfo)
        return EKR_ERROR_FAILED;

    pInfo->iCameraID = iCameraID;
    bool bWasOpen = pCamera[iCameraID].load() != nullptr;
    DbgPrint(-1, kTag, "EKRGetCameraProperty => EKROpenCamera");
    int iOpenCode = EKROpenCamera(iCameraID);

    MutexUnlocker lock(&MutexCamPt[iCameraID], MUTEX_CONTROL, ClosingOf(iCameraID));
    CCameraBase* pCam = lock.Held() ? pCamera[iCameraID].load() : nullptr;
    if (!pCam) {
        lock.Unlock();
        return iOpenCode == EKR_OK ? EKR_ERROR_NOT_OPEN : iOpenCode;
    }
    pCam->GetCameraProperty(pInfo);
    lock.Unlock();
    if (!bWasOpen)
        EKRCloseCamera(iCameraID);
    DbgPrint(-1, kTag, "EKRGetCameraProperty idx%d <<\n", iIndex);
    return EKR_OK;
}

extern "C" EKR_API int EKRGetCameraPropertyByID(int iCameraID, _EKR_CAMERA_INFO* pInfo)
{
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        if (!pInfo)
            return EKR_ERROR_FAILED;
        pCam->GetCameraProperty(pInfo);
        pInfo->iCameraID = iCameraID;
        return EKR_OK;
    });
}

extern "C" EKR_API int EKROpenCamera(int iCameraID)
{
    const char* kTag = "EKROpenCamera";
    DbgPrint(-1, kTag, "camera ID:%d >>\n", iCameraID);
    char szPath[EKR_PORT_PATH_LEN];
    if (!GetBoundPath(iCameraID, szPath))
        return EKR_ERROR_BAD_ID;
    // One open of an ID at a time: a caller that comes while another opens
    // the device waits here and then finds the camera open.
    std::lock_guard<std::mutex> opening(mtxOpening[iCameraID]);
    if (pCamera[iCameraID].load()) {
        DbgPrint(-1, kTag, "camera of ID%d is already opened\n", iCameraID);
        return EKR_OK;
    }

    // The scanned device on the bound port, and its instance number among the
    // scanned devices of the same product ID. The object opens the device on
    // the bound port; the instance number is only recorded (another libusb
    // context may list the devices in another order).
    int iProductID = -1, iInstance = 1;
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        int iScan = -1;
        for (int s = 0; s < iConnectedCameras && iScan < 0; s++)
            if (strcmp(DevPathScan[s], szPath) == 0)
                iScan = s;
        if (iScan < 0)
            return EKR_ERROR_BAD_ID;
        iProductID = ConnectedCameras[iScan];
        for (int s = 0; s < iScan; s++)
            if (ConnectedCameras[s] == iProductID)
                iInstance++;
    }

    CameraFactory pFactory = FindCameraClass(EKRProductIndex(iProductID));
    if (!pFactory) {
        DbgPrint(-1, "mallocCamera", "memory fail\n");
        return EKR_ERROR_FAILED;
    }
    CCameraBase* pCam = pFactory();
    memcpy(pCam->pszDevicePath, szPath, EKR_PORT_PATH_LEN);
    // A class may serve several product IDs: open the device that was scanned,
    // on its port: an ID whose camera has left fails to open rather than
    // reaching another camera of the model.
    pCam->iPID = iProductID;

    // The object is published only once its device is open, so no other call
    // can reach an object that is then deleted again. The device is opened
    // without the slot's locks: calls for other cameras, and a close of this
    // ID, do not wait for it.
    if (!pCam->OpenCamera(iInstance)) {
        delete pCam;
        DbgPrint(-1, kTag, "pCamera iCameraID=%d deleted\n", iCameraID);
        return EKR_ERROR_OPEN_FAILED;
    }
    {
        MutexUnlocker lockControl(&MutexCamPt[iCameraID], MUTEX_CONTROL);
        MutexUnlocker lockImage(&MutexCamPt[iCameraID], MUTEX_IMAGE);
        MutexUnlocker lockStop(&MutexCamPt[iCameraID], MUTEX_STOP);
        bCameraInited[iCameraID] = false;
        pCamera[iCameraID] = pCam;
    }
    DbgPrint(-1, kTag, "iPtIndex%d: %s\n", iCameraID, szPath);
    DbgPrint(-1, kTag, "pCamera iCameraID=%d is opened\n", iCameraID);
    return EKR_OK;
}

extern "C" EKR_API int EKRInitCamera(int iCameraID)
{
    DbgPrint(-1, "EKRInitCamera", "camera ID:%d >>\n", iCameraID);
    return KeyedCall(iCameraID, MUTEX_CONTROL, [&](CCameraBase* pCam) -> int {
        bool bInited = pCam->InitCamera();
        bCameraInited[iCameraID] = bInited;
        if (!bInited)
            return EKR_ERROR_FAILED;
        EKRSetROIFormat(iCameraID, pCam->iMaxWidth, pCam->iMaxHeight, 1, EKR_IMG_RAW8);
        _EKR_ID sn;
        memset(&sn, 0, sizeof(sn));
        EKRGetSerialNumber(iCameraID, &sn);
        char szSN[17];
        for (int i = 0; i < 8; i++)
            snprintf(szSN + 2 * i, 3, "%02x", sn.abID[i]);
        DbgPrint(-1, "EKRInitCamera", "SN:%s\n", szSN);
        return EKR_OK;
    });
}

extern "C" EKR_API int EKRCloseCamera(int iCameraID)
{
    const char* kTag = "EKRCloseCamera";
    DbgPrint(-1, kTag, "camera ID:%d >>\n", iCameraID);
    if (!IsCameraIDBound(iCameraID))
        return EKR_ERROR_BAD_ID;
    // One close of an ID at a time: the object this close finds stays alive
    // until this close deletes it.
    std::lock_guard<std::mutex> closing(mtxClosing[iCameraID]);
    CCameraBase* pShut = pCamera[iCameraID].load();
    if (!pShut)
        return EKR_OK;

    // From now on every call for the camera that begins, or that still
    // waits for a lock of the slot, finds it closed (the waits are woken to
    // see it, whoever holds the lock), and the calls under way make no
    // further request and give up their waits; every wait for an image
    // ends now, and capture stops, before the close waits for the calls
    // under way: one of them that paused capture for a change finishes it
    // without starting capture again, as after a stop.
    iClosing[iCameraID]++;
    MutexCamPt[iCameraID].WakeWaiters();
    pShut->CutCalls();
    pShut->ShutImageReaders();
    DbgPrint(-1, kTag, "calls under way cut short, waits for an image ended\n");
    pShut->StopCapture();
    MUTEX* pMutex = &MutexCamPt[iCameraID];
    MutexUnlocker lockControl(pMutex, MUTEX_CONTROL);
    MutexUnlocker lockImage(pMutex, MUTEX_IMAGE);
    MutexUnlocker lockStop(pMutex, MUTEX_STOP);
    CCameraBase* pCam = pCamera[iCameraID].load();
    if (pCam) {
        pCam->CloseCamera();
        pCamera[iCameraID] = nullptr;
        bCameraInited[iCameraID] = false;
        delete pCam;
        DbgPrint(-1, kTag, "pCamera iCameraID=%d deleted\n", iCameraID);
        DbgPrint(-1, kTag, "->\n");
    }
    lockControl.Unlock();
    lockImage.Unlock();
    lockStop.Unlock();
    iClosing[iCameraID]--;
    DbgPrint(-1, kTag, "<-\n");
    return EKR_OK;
}
