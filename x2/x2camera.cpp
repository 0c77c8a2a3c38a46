/*
 * X2Camera: the driver object, its host services, its texts, and the link to
 * one camera (choosing it, opening it, giving it its start values and saved
 * settings, and closing it again).
 */
#include "x2camera.h"

#include <string.h>

#include <string>

#include "EKRLog.h"

namespace {

// This one text answers five of the host's questions: the detailed driver info, both device names,
// the description and the firmware version.
const char kDriverText[] = "KPL X2Camera Driver 19.3.6";
const double kDriverVersion = 3.38;
const int kDriverInterfaceVersion = 6;

// Values every link gives the camera, in this order, with auto off.
const struct {
    EKR_CONTROL_TYPE eControl;
    long lValue;
} kStartValues[] = {
    {EKR_FLIP, 0},      {EKR_GAMMA, 50},    {EKR_HIGH_SPEED_MODE, 0}, {EKR_HARDWARE_BIN, 0},
    {EKR_WB_R, 50},     {EKR_WB_B, 50},     {EKR_OVERCLK, 0},         {EKR_PATTERN_ADJUST, 0},
};

// Value name of this chip's entry in the chooser key of the settings file.
const char* ChooserValueName(enumWhichCCD ccd)
{
    // Each chip remembers its own camera; a value other than CCD_IMAGER reads and writes the
    // guider's entry.
    return ccd == CCD_IMAGER ? "imager_cam" : "guider_cam";
}

// A record that holds no camera.
_EKR_CAMERA_INFO NoCamera()
{
    _EKR_CAMERA_INFO info;
    memset(&info, 0, sizeof info);
    // Zero could pass for a real ID, so an empty record is marked by -1; its zeroed name reads as
    // an empty string.
    info.iCameraID = -1;
    return info;
}

} // namespace

std::string NameOf(const _EKR_CAMERA_INFO& info)
{
    // The length is bounded by the field, so a name that fills szName without a terminating zero
    // is not read past its end.
    return std::string(info.szName, strnlen(info.szName, sizeof info.szName));
}

X2Camera::X2Camera(const char* /*displayName*/, const int& instanceIndex, SerXInterface* serX,
                   TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                   BasicIniUtilInterface* iniUtil, LoggerInterface* logger, MutexInterface* mutex,
                   TickCountInterface* tickCount)
    : pSerX(serX),
      pTheSkyX(facade),
      pSleeper(sleeper),
      pIniUtil(iniUtil),
      pLogger(logger),
      pIOMutex(mutex),
      pTickCount(tickCount),
      iInstanceIndex(instanceIndex),
      CameraInfo(NoCamera())
{
    // setCameraId takes the host lock, so pIOMutex has to be set before this; the initialiser list
    // has done that.
    setCameraId(CI_PLUGIN);
    memset(DialogCtrls, 0, sizeof DialogCtrls);
    memset(SavedCtrls, 0, sizeof SavedCtrls);
    memset(aiImgTypeOfEntry, 0, sizeof aiImgTypeOfEntry);
    memset(szChooserName, 0, sizeof szChooserName);
    DbgPrint(-1, "X2Camera", "Constructor\n");
}

X2Camera::~X2Camera()
{
    // A driver deleted while linked leaves no camera open behind it.
    if (CameraDriverInterface::isLinked()) {
        // The base class versions are named outright because virtual calls in a destructor reach
        // no further derived class anyway. The flag falls before the camera closes, as in
        // CCDisconnect.
        CameraDriverInterface::setLinked(false);
        CloseCam();
    }
    // CloseCam has already freed the buffer of a linked driver; DeleteImgBuf then finds a null
    // pointer and frees nothing twice.
    DeleteImgBuf();
    delete pSerX;
    delete pTheSkyX;
    delete pSleeper;
    delete pIniUtil;
    delete pLogger;
    // The mutex goes with the other services, so the destructor takes no HostLock of its own and
    // no other call may still be using the driver.
    delete pIOMutex;
    delete pTickCount;
    DbgPrint(-1, "~X2Camera", "Destructor\n");
}

int X2Camera::queryAbstraction(const char* identifier, void** out)
{
    HostLock lock(pIOMutex);
    if (!identifier || !out)
        return 0;
    // The host gets a bare void pointer and uses it as the interface it named. Each base class
    // sits at its own address inside the object, so each branch must cast to exactly that
    // interface before storing; storing plain "this" would hand out the wrong virtual table.
    if (!strcmp(identifier, ModalSettingsDialogInterface_Name))
        *out = static_cast<ModalSettingsDialogInterface*>(this);
    else if (!strcmp(identifier, X2GUIEventInterface_Name))
        *out = static_cast<X2GUIEventInterface*>(this);
    else if (!strcmp(identifier, SubframeInterface_Name))
        *out = static_cast<SubframeInterface*>(this);
    else if (!strcmp(identifier, NoShutterInterface_Name))
        *out = static_cast<NoShutterInterface*>(this);
    else if (!strcmp(identifier, PixelSizeInterface_Name))
        *out = static_cast<PixelSizeInterface*>(this);
    else if (!strcmp(identifier, AddFITSKeyInterface_Name))
        *out = static_cast<AddFITSKeyInterface*>(this);
    else if (!strcmp(identifier, CameraDependentSettingInterface_Name))
        *out = static_cast<CameraDependentSettingInterface*>(this);
    // The result is 0 for an unknown identifier too; the host can tell only by *out being
    // unchanged.
    return 0;
}

// ---- Texts and versions ----------------------------------------------------

void X2Camera::driverInfoDetailedInfo(BasicStringInterface& str) const
{
    HostLock lock(pIOMutex);
    str = kDriverText;
}

double X2Camera::driverInfoVersion(void) const
{
    HostLock lock(pIOMutex);
    return kDriverVersion;
}

void X2Camera::deviceInfoNameShort(BasicStringInterface& str) const
{
    HostLock lock(pIOMutex);
    str = kDriverText;
}

void X2Camera::deviceInfoNameLong(BasicStringInterface& str) const
{
    HostLock lock(pIOMutex);
    str = kDriverText;
}

void X2Camera::deviceInfoDetailedDescription(BasicStringInterface& str) const
{
    HostLock lock(pIOMutex);
    str = kDriverText;
}

void X2Camera::deviceInfoFirmwareVersion(BasicStringInterface& str)
{
    HostLock lock(pIOMutex);
    str = kDriverText;
}

void X2Camera::deviceInfoModel(BasicStringInterface& str)
{
    HostLock lock(pIOMutex);
    // The joined string is a temporary that lives until the end of this statement, which is long
    // enough because the host's assignment copies the text.
    str = (std::string("EKR SDK V") + EKRGetSDKVersion()).c_str();
}

int X2Camera::GetVersion(void)
{
    return kDriverInterfaceVersion;
}

int X2Camera::readoutMode(void)
{
    HostLock lock(pIOMutex);
    return 1;
}

// ---- Camera index and linked flag -------------------------------------------

enumCameraIndex X2Camera::cameraId()
{
    HostLock lock(pIOMutex);
    return CameraDriverInterface::cameraId();
}

void X2Camera::setCameraId(enumCameraIndex camera)
{
    HostLock lock(pIOMutex);
    CameraDriverInterface::setCameraId(camera);
}

bool X2Camera::isLinked()
{
    return CameraDriverInterface::isLinked();
}

void X2Camera::setLinked(const bool& linked)
{
    CameraDriverInterface::setLinked(linked);
}

// ---- Link -------------------------------------------------------------------

int X2Camera::CCEstablishLink(enumLPTPort /*port*/, const enumWhichCCD& ccd, enumCameraIndex /*camera*/,
                              enumCameraIndex& /*cameraOut*/, int /*desiredBin*/, int& /*binUsed*/)
{
    HostLock lock(pIOMutex);
    const int iCount = EKRGetNumOfConnectedCameras();
    if (iCount < 1)
        return X2_ERR_NO_CAMERA;
    const char* pszValueName = ChooserValueName(ccd);

    // The settings file is consulted only while no camera name is held; a name already in
    // szChooserName wins over the file.
    if (szChooserName[0] == '\0') {
        // Loading into a local buffer keeps the held name and ID untouched when the load fails.
        // The buffer must be at least as large as szChooserName, since the copy below takes that
        // many bytes.
        unsigned char aucName[kChooserNameBytes] = {0};
        int iID = -1; // an entry without its ID matches no camera by ID
        if (loadXMLAppSetting("camera_chooser", pszValueName, aucName, sizeof aucName, &iID)) {
            memcpy(szChooserName, aucName, sizeof szChooserName);
            iSavedCameraID = iID;
        }
    }
    chooseCamera(iCount);

    const int iID = CameraInfo.iCameraID;
    // A failed open returns before anything is saved or the linked flag is set, so the stored
    // camera choice survives.
    if (EKROpenCamera(iID) != EKR_OK) {
        DbgPrint(-1, "CCEstablishLink", "open camera ID %d failed\n", iID);
        return X2_ERR_CMD_FAILED;
    }
    EKRInitCamera(iID);
    // These come before the saved controls, so a saved value wins where both set the same control.
    for (const auto& v : kStartValues)
        EKRSetControlValue(iID, v.eControl, v.lValue, EKR_FALSE);

    EKR_IMG_TYPE eType;
    if (loadXMLSetting(CameraInfo)) {
        // A section without a usable image type (none saved, or one the
        // camera does not offer) gets the type of a camera without settings.
        const EKR_IMG_TYPE eSaved = static_cast<EKR_IMG_TYPE>(iImgType);
        // A type outside these three is refused even if the camera lists it, and one of the three
        // is refused if the camera does not.
        const bool bUsable = (eSaved == EKR_IMG_RAW8 || eSaved == EKR_IMG_RAW16 || eSaved == EKR_IMG_Y8) &&
                             isImgTypeSupported(&CameraInfo, eSaved);
        if (!bUsable)
            iImgType = defaultImgType(&CameraInfo);
        eType = static_cast<EKR_IMG_TYPE>(iImgType);
        // Saved controls are restored as fixed values, with auto off. iShownCtrlNum must not
        // exceed the number of entries in SavedCtrls.
        for (int i = 0; i < iShownCtrlNum; i++)
            EKRSetControlValue(iID, SavedCtrls[i].Caps.eControl, SavedCtrls[i].lValue, EKR_FALSE);
    } else {
        eType = defaultImgType(&CameraInfo);
        iImgType = eType;
        // Only a camera without saved settings gets a bandwidth derived from its USB link.
        EKRSetControlValue(iID, EKR_BANDWIDTH, getDefaultUSBValue(CameraInfo), EKR_FALSE);
        EKRSetControlValue(iID, EKR_ANTI_DEW_HEATER, 1, EKR_FALSE);
    }

    // What was given to a camera before is unknown to this one.
    iFullWidth = iFullHeight = 0;
    Prepared = PreparedSubframe();
    PreparedRegion = CamRegion();
    bImageReady = false;

    // Integer division rounds the full frame down to a width divisible by 8 and an even height,
    // never beyond the chip: 1236 x 823 becomes 1232 x 822.
    iSubWidth = iRoiWidth = CameraInfo.iMaxWidth / 8 * 8;
    iSubHeight = iRoiHeight = CameraInfo.iMaxHeight / 2 * 2;
    setCamROI(iRoiWidth, iRoiHeight, 1, eType);

    // Stores the camera really linked, which after a fallback in chooseCamera differs from the one
    // named in szChooserName; that name stays as it is.
    saveXMLAppSetting("camera_chooser", pszValueName, NameOf(CameraInfo).c_str(), &CameraInfo.iCameraID);
    // The flag is set last, so an early return above never leaves the driver marked as linked.
    setLinked(true);
    DbgPrint(-1, "CCEstablishLink", "linked camera ID %d: %s\n", iID, NameOf(CameraInfo).c_str());
    return 0;
}

// Leaves its choice in CameraInfo and needs iCount to be at least 1. Take cameras A, B, B with IDs
// 0, 1, 2: a saved B with ID 1 stops the scan at the second, a saved B with ID 7 gives the third
// as the last match by name, and a saved C also gives the third, as the last one scanned.
void X2Camera::chooseCamera(int iCount)
{
    // Without a saved name the first camera, index 0, is taken.
    if (szChooserName[0] == '\0') {
        EKRGetCameraProperty(&CameraInfo, 0);
        return;
    }
    _EKR_CAMERA_INFO lastMatch = NoCamera();
    bool bNameMatched = false;
    for (int i = 0; i < iCount; i++) {
        // A camera whose properties cannot be read keeps nothing of the one before.
        CameraInfo = NoCamera();
        EKRGetCameraProperty(&CameraInfo, i);
        // The name is compared before the ID, so an ID alone never selects a camera. A record left
        // empty cannot match either, because the saved name is not empty here.
        if (NameOf(CameraInfo) != szChooserName)
            continue;
        lastMatch = CameraInfo;
        bNameMatched = true;
        if (CameraInfo.iCameraID == iSavedCameraID)
            return;
    }
    // No camera with both name and ID: the last one with the name, else the
    // camera scanned last (still in CameraInfo).
    if (bNameMatched)
        CameraInfo = lastMatch;
}

int X2Camera::CCDisconnect(const bool /*stopTemperatureRegulation*/)
{
    HostLock lock(pIOMutex);
    // Disconnecting again does nothing and still reports success.
    if (isLinked()) {
        setLinked(false);
        CloseCam();
        // The ID is cleared only after CloseCam, which needs it to close the right camera.
        CameraInfo.iCameraID = -1;
    }
    return 0;
}

// Leaves the linked flag alone; callers clear it first.
void X2Camera::CloseCam()
{
    EKRCloseCamera(CameraInfo.iCameraID);
    DeleteImgBuf();
}

void X2Camera::DeleteImgBuf()
{
    if (pImgBuf) {
        // The buffer must come from new[] to match this delete[].
        delete[] pImgBuf;
        pImgBuf = nullptr;
    }
    iImgBufLen = 0;
    DbgPrint(-1, "DeleteImgBuf", "clr\n");
}

bool X2Camera::setCamROI(int width, int height, int bin, EKR_IMG_TYPE type)
{
    // A running capture is stopped before the format changes.
    if (bVideoMode)
        EKRStopVideoCapture(CameraInfo.iCameraID);
    return EKRSetROIFormat(CameraInfo.iCameraID, width, height, bin, type) == EKR_OK;
}

// Capabilities are read by list position, not by control type, so the list is searched. When the
// control is not found, both limits are 0 and the result is false.
bool X2Camera::getControlRange(int cameraID, EKR_CONTROL_TYPE control, int* pMin, int* pMax)
{
    *pMin = 0;
    *pMax = 0;
    int iNum = 0;
    if (EKRGetNumOfControls(cameraID, &iNum) != EKR_OK)
        return false;
    for (int i = 0; i < iNum; i++) {
        _EKR_CONTROL_CAPS caps;
        // The caps record is uninitialised until the call succeeds, so the result is tested first;
        // an unreadable entry is skipped.
        if (EKRGetControlCaps(cameraID, i, &caps) == EKR_OK && caps.eControl == control) {
            *pMin = static_cast<int>(caps.lMin);
            *pMax = static_cast<int>(caps.lMax);
            return true;
        }
    }
    return false;
}

int X2Camera::getDefaultUSBValue(_EKR_CAMERA_INFO info)
{
    int iMin = 0, iMax = 0;
    if (!getControlRange(info.iCameraID, EKR_BANDWIDTH, &iMin, &iMax))
        return 0;
    // A USB 3 camera on a slower host port gets 80 percent of the maximum, other links the
    // minimum: with a range of 40 to 95 that is 76 or 40. Multiplying before dividing keeps the
    // precision; 95 / 10 * 8 would give 72.
    if (info.bDeviceUSB3 == EKR_TRUE && info.bHostUSB3 == EKR_FALSE)
        return iMax * 8 / 10;
    return iMin;
}

bool X2Camera::isImgTypeSupported(const _EKR_CAMERA_INFO* info, EKR_IMG_TYPE type)
{
    const int n = sizeof info->aiImageTypes / sizeof info->aiImageTypes[0];
    // The list ends at its end marker or at the array's size, so a completely filled array needs
    // no marker.
    for (int i = 0; i < n && info->aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        if (info->aiImageTypes[i] == type)
            return true;
    return false;
}

EKR_IMG_TYPE X2Camera::defaultImgType(const _EKR_CAMERA_INFO* info)
{
    // RAW8 is the fallback without a look at the camera's list.
    return isImgTypeSupported(info, EKR_IMG_RAW16) ? EKR_IMG_RAW16 : EKR_IMG_RAW8;
}
