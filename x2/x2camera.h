/*
 * The camera driver of the host application's plug-in.
 *
 * One X2Camera per host driver instance (the imaging chip and the guiding
 * chip are two instances). It drives one camera through nothing but the
 * public functions of EKRCamera2.h, keeps its own settings file
 * ("X2EKRconfig.xml") in the library's settings store and logs through
 * DbgPrint; it never touches a camera object.
 *
 * Threads and locks: the host calls from its own threads. When it hands the
 * driver a MutexInterface, most operations hold it for their whole run
 * (HostLock); the host's lock must nest. The driver has no thread and no lock
 * of its own; the camera-level locking is the public interface's.
 *
 * Results are the host's error numbers (X2_ERR_*); of the public functions'
 * results only EKR_OK against anything else counts.
 */
#ifndef EKR_X2CAMERA_H
#define EKR_X2CAMERA_H

#include <initializer_list>
#include <string>

#include "EKRCamera2.h"
#include "X2HostInterfaces.h"

// The host's error numbers that the driver returns.
enum {
    X2_ERR_NO_CAMERA = 200,       // no camera connected
    X2_ERR_CMD_FAILED = 206,      // the camera cannot be opened; bad picture type; no tick counter
    X2_ERR_NO_IMAGE = 209,        // nothing to read out
    X2_ERR_NO_DIALOG = 211,       // the host made no dialog
    X2_ERR_NOT_LINKED = 215,      // the operation needs a linked camera
    X2_ERR_BAD_INDEX = 218,       // index outside the list
    X2_ERR_NOT_AVAILABLE = 11000, // the operation is not available
};

// Holds the host's lock (when the host gave one) for the life of the object.
class HostLock {
public:
    explicit HostLock(MutexInterface* mutex) : pMutex(mutex)
    {
        if (pMutex)
            pMutex->lock();
    }
    ~HostLock()
    {
        if (pMutex)
            pMutex->unlock();
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

private:
    MutexInterface* pMutex;
};

// The camera name of a record, which need not be terminated within its field.
std::string NameOf(const _EKR_CAMERA_INFO& info);

// One control the settings dialog shows and the settings file keeps.
struct ShownCtrl {
    _EKR_CONTROL_CAPS Caps;
    int lValue; // the value to show, save or apply
};

class X2Camera : public CameraDriverInterface,
                 public ModalSettingsDialogInterface,
                 public X2GUIEventInterface,
                 public SubframeInterface,
                 public NoShutterInterface,
                 public PixelSizeInterface,
                 public AddFITSKeyInterface,
                 public CameraDependentSettingInterface {
public:
    enum {
        kMaxShownCtrls = 64,
        kChooserNameBytes = 256,
    };

    X2Camera(const char* displayName, const int& instanceIndex, SerXInterface* serX,
             TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper, BasicIniUtilInterface* iniUtil,
             LoggerInterface* logger, MutexInterface* mutex, TickCountInterface* tickCount);
    ~X2Camera() override;
    X2Camera(const X2Camera&) = delete;
    X2Camera& operator=(const X2Camera&) = delete;

    // ---- DriverRootInterface, DriverInfoInterface, HardwareInfoInterface
    int queryAbstraction(const char* identifier, void** out) override;
    void driverInfoDetailedInfo(BasicStringInterface& str) const override;
    double driverInfoVersion(void) const override;
    void deviceInfoNameShort(BasicStringInterface& str) const override;
    void deviceInfoNameLong(BasicStringInterface& str) const override;
    void deviceInfoDetailedDescription(BasicStringInterface& str) const override;
    void deviceInfoFirmwareVersion(BasicStringInterface& str) override;
    void deviceInfoModel(BasicStringInterface& str) override;

    // ---- CameraDriverInterface
    enumCameraIndex cameraId() override;
    void setCameraId(enumCameraIndex camera) override;
    bool isLinked() override;
    void setLinked(const bool& linked) override;
    int readoutMode(void) override;
    int pathTo_rm_FitsOnDisk(char* path, const int& pathSize) override;
    int CCSettings(const enumCameraIndex& camera, const enumWhichCCD& ccd) override;
    int CCEstablishLink(enumLPTPort port, const enumWhichCCD& ccd, enumCameraIndex camera,
                        enumCameraIndex& cameraOut, int desiredBin, int& binUsed) override;
    int CCDisconnect(const bool stopTemperatureRegulation) override;
    int CCGetChipSize(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& binX, const int& binY,
                      const bool& offChipBinning, int& width, int& height, int& third) override;
    int CCGetNumBins(const enumCameraIndex& camera, const enumWhichCCD& ccd, int& count) override;
    int CCGetBinSizeFromIndex(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& index, long& binX,
                              long& binY) override;
    int CCSetBinnedSubFrame(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& left, const int& top,
                            const int& right, const int& bottom) override;
    void CCMakeExposureState(int* state, const enumCameraIndex& camera, const int& binX, const int& binY) override;
    int CCStartExposure(const enumCameraIndex& camera, const enumWhichCCD& ccd, const double& seconds,
                        enumPictureType type, const int& antiBloom, const bool& leaveShutterAlone) override;
    int CCIsExposureComplete(const enumCameraIndex& camera, const enumWhichCCD& ccd, bool* complete,
                             unsigned int* status) override;
    int CCEndExposure(const enumCameraIndex& camera, const enumWhichCCD& ccd, const bool& aborted,
                      const bool& leaveShutterAlone) override;
    int CCReadoutLine(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& line, const int& left,
                      const int& right, const int& lineBytes, unsigned char* mem) override;
    int CCDumpLines(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& lines) override;
    int CCReadoutImage(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& width, const int& height,
                       const int& rowBytes, unsigned char* mem) override;
    int CCRegulateTemp(const bool& on, const double& degrees) override;
    int CCQueryTemperature(double& temperature, double& power, char* label, int labelSize, bool& enabled,
                           double& setPoint) override;
    int CCGetRecommendedSetpoint(double& setPoint) override;
    int CCSetFan(const bool& on) override;
    int CCActivateRelays(const int& xPlus, const int& xMinus, const int& yPlus, const int& yMinus,
                         const bool& synchronous, const bool& abort, const bool& endThread) override;
    int CCPulseOut(unsigned int duration, bool start, const enumCameraIndex& camera) override;
    int CCSetShutter(bool open) override;
    int CCUpdateClock(void) override;
    int CCSetImageProps(const enumCameraIndex& camera, const enumWhichCCD& ccd, void* reserved,
                        const char* fileName) override;
    int CCGetFullDynamicRange(const enumCameraIndex& camera, const enumWhichCCD& ccd, unsigned long& range) override;
    void CCBeforeDownload(const enumCameraIndex& camera, const enumWhichCCD& ccd) override;
    void CCAfterDownload(const enumCameraIndex& camera, const enumWhichCCD& ccd) override;

    virtual int GetVersion(void);

    // ---- SubframeInterface
    int CCSetBinnedSubFrame3(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& left, const int& top,
                             const int& width, const int& height) override;
    // ---- ModalSettingsDialogInterface, X2GUIEventInterface
    int initModalSettingsDialog(void) override;
    int execModalSettingsDialog(void) override;
    void uiEvent(X2GUIExchangeInterface* exchange, const char* event) override;
    // ---- NoShutterInterface, PixelSizeInterface
    int CCHasShutter(const enumCameraIndex& camera, const enumWhichCCD& ccd, bool& hasShutter) override;
    int PixelSize1x1InMicrons(const enumCameraIndex& camera, const enumWhichCCD& ccd, double& x,
                              double& y) override;
    // ---- AddFITSKeyInterface
    int countOfIntegerFields(int& count) override;
    int valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                             int& value) override;
    int countOfDoubleFields(int& count) override;
    int valueForDoubleField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                            double& value) override;
    int countOfStringFields(int& count) override;
    int valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                            BasicStringInterface& value) override;
    // ---- CameraDependentSettingInterface
    int CCGetExtendedSettingName(const enumCameraIndex& camera, const enumWhichCCD& ccd,
                                 BasicStringInterface& name) override;
    int CCGetExtendedValueCount(const enumCameraIndex& camera, const enumWhichCCD& ccd, int& count) override;
    int CCGetExtendedValueName(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int index,
                               BasicStringInterface& name) override;
    int CCStartExposureAdditionalArgInterface(const enumCameraIndex& camera, const enumWhichCCD& ccd,
                                              const double& seconds, enumPictureType type, const int& antiBloom,
                                              const bool& leaveShutterAlone, const int& mode) override;

private:
    // ---- camera link (x2camera.cpp)
    bool setCamROI(int width, int height, int bin, EKR_IMG_TYPE type);
    static bool getControlRange(int cameraID, EKR_CONTROL_TYPE control, int* pMin, int* pMax);
    static int getDefaultUSBValue(_EKR_CAMERA_INFO info);
    static bool isImgTypeSupported(const _EKR_CAMERA_INFO* info, EKR_IMG_TYPE type);
    // The image type of a camera without saved settings: RAW16 when listed, else RAW8.
    static EKR_IMG_TYPE defaultImgType(const _EKR_CAMERA_INFO* info);
    // Chooses the camera of this chip among the attached ones into CameraInfo.
    void chooseCamera(int count);
    void CloseCam();
    void DeleteImgBuf();
    static bool isShow(EKR_CONTROL_TYPE control);

    // ---- exposure and read-out (x2exposure.cpp)
    // The camera's region as it reports it.
    struct CamRegion {
        int iX = 0, iY = 0, iWidth = 0, iHeight = 0, iBin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
        bool operator==(const CamRegion&) const = default;
    };
    // The subframe a region was last prepared for.
    struct PreparedSubframe {
        int iLeft = 0, iTop = 0, iWidth = -1, iHeight = -1, iBin = -1;
        bool bHardwareBin = false;
        int iType = -1;
        bool bCovered = false; // the camera's region held all of it that lies on the sensor
        bool operator==(const PreparedSubframe&) const = default;
    };
    // The largest region the camera takes by its units at this bin (the
    // sensor's size over the bin rounded down to them, also to the output
    // units while they apply, see usesHardwareBinUnits): the chip size the host
    // gets.
    void fullFrame(int binX, int binY, bool bHardwareBin, int* pWidth, int* pHeight) const;
    // Whether the output units of the sensor's bin apply to the camera's
    // sizes: it lists EKR_HARDWARE_BIN among its controls and the control
    // reads on. A camera that does not list it takes its sizes without them,
    // whatever the control reads: on some the value follows the bin of the
    // last region (or the camera's saved settings) while the sensor bins as
    // it always does.
    bool usesHardwareBinUnits();
    // Gives the camera a region holding the host's subframe that it accepts;
    // PreparedRegion becomes the camera's region.
    void prepareExposure();
    // Reads the camera's region; false when it cannot be read.
    bool readCamRegion(CamRegion* pRegion);
    // Whether the region holds every pixel of the host's subframe at (iLeft,
    // iTop), width x height, that lies on the sensor at the region's bin.
    bool regionHolds(const CamRegion& region, long long width, long long height) const;
    // Gives the camera the region size at the bin iRoiBin (unless it has it)
    // and the start (x, y) (unless it has it); *pRegion gets the camera's
    // region. False when the camera refused the size.
    bool setRegion(int width, int height, int x, int y, EKR_IMG_TYPE type, CamRegion* pRegion);
    // Gives the camera a region at the bin iRoiBin that holds the host's
    // subframe: the size its part on the sensor rounds to when that does,
    // else the smallest, by pixel count, that the camera takes and that
    // holds it, up to the full frame (iFullWidth x iFullHeight); true when
    // one does.
    bool fitRegion(bool bHardwareBin, EKR_IMG_TYPE type);
    // Sets the exposure time when it changed; iExpMs follows the camera's.
    void setExposureTime(double seconds);
    // CCStartExposure's steps, inside the caller's host lock.
    int startExposure(double seconds, enumPictureType type);
    // Bytes of one image of the camera's current region and type.
    int GetBufLen();
    // Makes pImgBuf hold at least GetBufLen() bytes.
    void ensureImgBuf();
    // Copies the overlap of the host's subframe with the camera's image,
    // which is of PreparedRegion; false, with nothing copied, when that does
    // not hold every pixel of the subframe that lies on the sensor, the
    // camera's region is no longer it, or the buffer holds less than it.
    bool copyOverlap(int width, int height, int rowBytes, unsigned char* mem);
    // Leaves video mode ("High Speed Mode"): stops the stream when it runs.
    void leaveVideoMode();

    // ---- guide relays (x2temperature.cpp)
    // Waits until ms milliseconds have passed on the host's tick counter since t0.
    void waitTicks(int t0, int ms);
    // Switches the guide lines off, in the order given.
    void guideOff(std::initializer_list<GuideD> lines);

    // ---- settings dialog (x2dialog.cpp)
    // Fills DialogCtrls with the shown controls of CameraInfo's camera and
    // their current values.
    void ReadShownCtrlCaps();
    void setShownCtrlVal(EKR_CONTROL_TYPE control, int value);
    void refreshImgType(X2GUIExchangeInterface* dx, EKR_IMG_TYPE type);
    void refreshControl(X2GUIExchangeInterface* dx);
    void refreshControlVal(X2GUIExchangeInterface* dx, _EKR_CONTROL_CAPS caps, int index);
    // The value box's number into DialogCtrls entry iSelCtrl.
    void storeValueBox(X2GUIExchangeInterface* dx);
    // Another camera chosen in the camera list (or the first choice).
    void onCameraChosen(X2GUIExchangeInterface* dx);
    // Closes the camera the dialog opened, if any.
    void closeDialogCamera();
    // Runs the loaded dialog; the part of execModalSettingsDialog between
    // making and releasing the dialog object.
    int runDialog(X2ModalDialogInterface* dialog, X2GUIExchangeInterface* dx, int cameraCount);

    // ---- settings file (x2settings.cpp)
    static bool strSplit(const char* begin, const char* end, char* text);
    // Key of a camera model's section: the name cut before a "(" that is not
    // its first character.
    static std::string cameraSectionKey(const _EKR_CAMERA_INFO& info);
    void saveXMLSetting(_EKR_CAMERA_INFO info);
    bool loadXMLSetting(_EKR_CAMERA_INFO info);
    static void saveXMLAppSetting(const char* section, const char* valueName, const char* text, const int* attr);
    // buf holds bufSize bytes: a stored text of bufSize - 1 bytes or more is not taken.
    static bool loadXMLAppSetting(const char* section, const char* valueName, unsigned char* buf, int bufSize,
                                  int* attr);

    SerXInterface* pSerX;
    TheSkyXFacadeForDriversInterface* pTheSkyX;
    SleeperInterface* pSleeper;
    BasicIniUtilInterface* pIniUtil;
    LoggerInterface* pLogger;
    MutexInterface* pIOMutex;
    TickCountInterface* pTickCount;
    int iInstanceIndex;
    ShownCtrl DialogCtrls[kMaxShownCtrls];
    ShownCtrl SavedCtrls[kMaxShownCtrls];
    int iShownCtrlNum = 0;
    int iSavedCameraID = -1;
    int iDialogCameraID = -1;
    int iImgType = -1;
    int iRoiWidth = 0, iRoiHeight = 0;
    int iRoiBin = 1;
    int iSubWidth = 0, iSubHeight = 0; // the host's subframe size (iRoiWidth and iRoiHeight change)
    unsigned char* pImgBuf = nullptr;
    int iImgBufLen = 0;
    _EKR_CAMERA_INFO CameraInfo;
    int aiImgTypeOfEntry[8];
    int iExpStartTick = 0;
    int iExpMs = 0;
    int iVideoWaitMs = 0;
    int iLeft = 0, iTop = 0;
    int iSelCtrl = -1;
    int iCamStartX = 0, iCamStartY = 0;
    int iRetryCount = 0;
    char szChooserName[kChooserNameBytes];
    bool bImageReady = false;
    int iDialogOpenedID = -1;
    bool bVideoMode = false;
    int iFullWidth = 0, iFullHeight = 0;
    int iLastExpMs = -1;
    PreparedSubframe Prepared;
    CamRegion PreparedRegion; // the camera's region after prepareExposure: the image's
};

#endif // EKR_X2CAMERA_H
