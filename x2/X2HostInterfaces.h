/*
 * The host application's side of the camera plug-in: the interface classes
 * the host calls the driver through, the services it hands to the driver,
 * its enums and its dialog objects.
 *
 * The host application is not part of this project. These are our own
 * declarations of what the driver uses of it:
 *
 *  - The host calls the driver by virtual-table slot, so every interface
 *    class below lists its virtual operations, and its bases, in the host's
 *    order. Do not reorder, insert or remove virtual functions.
 *  - Names of operations the driver only calls on host objects (string,
 *    mutex, tick counter, facade, dialog and exchange objects), the argument
 *    lists of the operations the driver does not use, the values of the enums
 *    beyond those the driver relies on, and the identifier texts of the
 *    optional interfaces are this header's choice; they are fixed here once.
 *  - Optional interfaces are found with DriverRootInterface::queryAbstraction
 *    and one identifier text each (the *_Name constants). An identifier
 *    carries its interface version as a suffix ("_v1.0"); a text that differs
 *    in any byte, the suffix included, is another interface.
 *  - Services the driver keeps but never calls (serial port, sleeper,
 *    settings, logger) have only their virtual destructors: the driver owns
 *    and deletes every service object the factory hands it.
 */
#ifndef EKR_X2_HOST_INTERFACES_H
#define EKR_X2_HOST_INTERFACES_H

// ---- Host enums ------------------------------------------------------------

// Which camera the host means. The host gives plug-in drivers the index
// CI_PLUGIN; the driver keeps what it is told.
enum enumCameraIndex {
    CI_NONE = 0,
    CI_PLUGIN = 10000,
};

// Which chip of the camera: the imaging chip or the guiding chip.
enum enumWhichCCD {
    CCD_IMAGER = 0,
    CCD_GUIDER = 1,
};

// Kind of frame the host asks for; 1..5 are the valid kinds.
enum enumPictureType {
    PT_UNKNOWN = 0,
    PT_LIGHT = 1,
    PT_BIAS = 2,
    PT_DARK = 3,
    PT_FLAT = 4,
    PT_AUTODARK = 5,
};

// Parallel port of old cameras; plug-in drivers ignore it.
enum enumLPTPort {
    LPT_UNKNOWN = 0,
    LPT_1 = 1,
    LPT_2 = 2,
    LPT_3 = 3,
};

// Kind of device a driver drives.
enum DeviceType {
    DT_UNKNOWN = 0,
    DT_MOUNT = 1,
    DT_FOCUSER = 2,
    DT_CAMERA = 3,
};

// ---- Host services ---------------------------------------------------------

// A text owned by the host; the driver sets it.
class BasicStringInterface {
public:
    virtual ~BasicStringInterface() {}
    // Replaces the text by a copy of the zero-terminated text.
    virtual BasicStringInterface& operator=(const char* text) = 0;
};

// The host's lock around driver calls. It must allow the same thread to lock
// it again while it holds it (the driver nests one call in another).
class MutexInterface {
public:
    virtual ~MutexInterface() {}
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Milliseconds since a fixed point of the host's choosing.
class TickCountInterface {
public:
    virtual ~TickCountInterface() {}
    virtual int elapsed() = 0;
};

class SerXInterface {
public:
    virtual ~SerXInterface() {}
};

class SleeperInterface {
public:
    virtual ~SleeperInterface() {}
};

class BasicIniUtilInterface {
public:
    virtual ~BasicIniUtilInterface() {}
};

class LoggerInterface {
public:
    virtual ~LoggerInterface() {}
};

// ---- Host dialogs ----------------------------------------------------------

class X2GUIExchangeInterface;
class X2GUIEventInterface;

// Commands of TheSkyXFacadeForDriversInterface::doCommand.
enum {
    // in: X2GUIEventInterface* (receives the dialog's events);
    // out: X2ModalDialogInterface** (null when no dialog can be made).
    X2_CMD_CREATE_MODAL_DIALOG = 101,
    // in: X2ModalDialogInterface* made by command 101; out: unused.
    X2_CMD_RELEASE_MODAL_DIALOG = 102,
};

// The host application as seen by drivers.
class TheSkyXFacadeForDriversInterface {
public:
    virtual ~TheSkyXFacadeForDriversInterface() {}
    // Runs a host command; 0 when done, else the host's error number.
    virtual int doCommand(const int& command, void* in, void* out) = 0;
};

// A modal dialog of the host, made from a dialog description file.
class X2ModalDialogInterface {
public:
    virtual ~X2ModalDialogInterface() {}
    // Loads the description; 0 when done, else the host's error number.
    virtual int loadUserInterface(const char* fileName, const int& deviceType, const int& instanceIndex) = 0;
    // The dialog's widgets; null before a description is loaded.
    virtual X2GUIExchangeInterface* exchange() = 0;
    // Shows the dialog until the user closes it; 0 when it ran, else the
    // host's error number. pressedOK tells OK from Cancel.
    virtual int exec(bool& pressedOK) = 0;
};

// The widgets of a loaded dialog, by widget name. Operations on an unknown
// widget do nothing; the int results are 0 when done.
class X2GUIExchangeInterface {
public:
    virtual ~X2GUIExchangeInterface() {}
    virtual int setText(const char* widget, const char* text) = 0;
    // Copies the widget's text, cut and zero-terminated, into text (size bytes).
    virtual int text(const char* widget, char* text, const int& size) = 0;
    virtual int setEnabled(const char* widget, const bool& enabled) = 0;
    virtual int setCurrentIndex(const char* widget, const int& index) = 0;
    // Current index of a combo box; -1 when it has no selection.
    virtual int currentIndex(const char* widget) = 0;
    virtual int comboBoxAppendString(const char* widget, const char* text) = 0;
    // Calls a widget method without arguments by name ("clear", "show", "hide").
    virtual int invokeMethod(const char* widget, const char* method) = 0;
    // Sets a floating-point widget property by name ("maximum", "minimum",
    // "singleStep", "value").
    virtual int setPropertyDouble(const char* widget, const char* property, const double& value) = 0;
};

// ---- Driver interfaces -----------------------------------------------------

// Identifier texts of the optional interfaces (queryAbstraction).
#define ModalSettingsDialogInterface_Name "ModalSettingsDialogInterface_v1.0"
#define X2GUIEventInterface_Name "X2GUIEventInterface_v1.0"
#define SubframeInterface_Name "SubframeInterface_v1.0"
#define NoShutterInterface_Name "NoShutterInterface_v1.0"
#define PixelSizeInterface_Name "PixelSizeInterface_v1.0"
#define AddFITSKeyInterface_Name "AddFITSKeyInterface_v1.0"
#define CameraDependentSettingInterface_Name "CameraDependentSettingInterface_v1.0"

class DriverRootInterface {
public:
    virtual ~DriverRootInterface() {}
    virtual DeviceType deviceType() = 0;
    // Stores the address of the optional interface named by the identifier
    // text in *out; leaves *out alone when the driver does not offer it.
    virtual int queryAbstraction(const char* identifier, void** out) = 0;
};

class HardwareInfoInterface {
public:
    virtual ~HardwareInfoInterface() {}
    virtual void deviceInfoNameShort(BasicStringInterface& str) const = 0;
    virtual void deviceInfoNameLong(BasicStringInterface& str) const = 0;
    virtual void deviceInfoDetailedDescription(BasicStringInterface& str) const = 0;
    virtual void deviceInfoFirmwareVersion(BasicStringInterface& str) = 0;
    virtual void deviceInfoModel(BasicStringInterface& str) = 0;
};

class DriverInfoInterface {
public:
    virtual ~DriverInfoInterface() {}
    virtual double driverInfoVersion(void) const = 0;
    virtual void driverInfoDetailedInfo(BasicStringInterface& str) const = 0;
};

// The camera driver: the interface every camera plug-in implements.
class CameraDriverInterface : public DriverRootInterface, public HardwareInfoInterface, public DriverInfoInterface {
public:
    CameraDriverInterface() : bLinkedFlag(false), eCameraIndex(CI_NONE) {}
    virtual ~CameraDriverInterface() {}

    DeviceType deviceType() override { return DT_CAMERA; }
    int queryAbstraction(const char* identifier, void** out) override = 0;

    void driverInfoDetailedInfo(BasicStringInterface& str) const override = 0;
    double driverInfoVersion(void) const override = 0;
    void deviceInfoNameShort(BasicStringInterface& str) const override = 0;
    void deviceInfoNameLong(BasicStringInterface& str) const override = 0;
    void deviceInfoDetailedDescription(BasicStringInterface& str) const override = 0;
    void deviceInfoFirmwareVersion(BasicStringInterface& str) override = 0;
    void deviceInfoModel(BasicStringInterface& str) override = 0;

    virtual enumCameraIndex cameraId() { return eCameraIndex; }
    virtual void setCameraId(enumCameraIndex camera) { eCameraIndex = camera; }
    virtual bool isLinked() { return bLinkedFlag; }
    virtual void setLinked(const bool& linked) { bLinkedFlag = linked; }
    virtual int cameraDriverInterfaceVersion(void) { return 6; }
    // 1: the image comes whole through CCReadoutImage.
    virtual int readoutMode(void) = 0;
    virtual int pathTo_rm_FitsOnDisk(char* path, const int& pathSize) = 0;

    virtual int CCSettings(const enumCameraIndex& camera, const enumWhichCCD& ccd) = 0;
    virtual int CCEstablishLink(enumLPTPort port, const enumWhichCCD& ccd, enumCameraIndex camera,
                                enumCameraIndex& cameraOut, int desiredBin, int& binUsed) = 0;
    virtual int CCDisconnect(const bool stopTemperatureRegulation) = 0;
    virtual int CCGetChipSize(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& binX,
                              const int& binY, const bool& offChipBinning, int& width, int& height,
                              int& third) = 0;
    virtual int CCGetNumBins(const enumCameraIndex& camera, const enumWhichCCD& ccd, int& count) = 0;
    virtual int CCGetBinSizeFromIndex(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& index,
                                      long& binX, long& binY) = 0;
    virtual int CCSetBinnedSubFrame(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& left,
                                    const int& top, const int& right, const int& bottom) = 0;
    virtual void CCMakeExposureState(int* state, const enumCameraIndex& camera, const int& binX, const int& binY) = 0;
    virtual int CCStartExposure(const enumCameraIndex& camera, const enumWhichCCD& ccd, const double& seconds,
                                enumPictureType type, const int& antiBloom, const bool& leaveShutterAlone) = 0;
    virtual int CCIsExposureComplete(const enumCameraIndex& camera, const enumWhichCCD& ccd, bool* complete,
                                     unsigned int* status) = 0;
    virtual int CCEndExposure(const enumCameraIndex& camera, const enumWhichCCD& ccd, const bool& aborted,
                              const bool& leaveShutterAlone) = 0;
    virtual int CCReadoutLine(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& line,
                              const int& left, const int& right, const int& lineBytes, unsigned char* mem) = 0;
    virtual int CCDumpLines(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& lines) = 0;
    virtual int CCReadoutImage(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& width,
                               const int& height, const int& rowBytes, unsigned char* mem) = 0;
    virtual int CCRegulateTemp(const bool& on, const double& degrees) = 0;
    virtual int CCQueryTemperature(double& temperature, double& power, char* label, int labelSize, bool& enabled,
                                   double& setPoint) = 0;
    virtual int CCGetRecommendedSetpoint(double& setPoint) = 0;
    virtual int CCSetFan(const bool& on) = 0;
    virtual int CCActivateRelays(const int& xPlus, const int& xMinus, const int& yPlus, const int& yMinus,
                                 const bool& synchronous, const bool& abort, const bool& endThread) = 0;
    virtual int CCPulseOut(unsigned int duration, bool start, const enumCameraIndex& camera) = 0;
    virtual int CCSetShutter(bool open) = 0;
    virtual int CCUpdateClock(void) = 0;
    virtual int CCSetImageProps(const enumCameraIndex& camera, const enumWhichCCD& ccd, void* reserved,
                                const char* fileName) = 0;
    virtual int CCGetFullDynamicRange(const enumCameraIndex& camera, const enumWhichCCD& ccd,
                                      unsigned long& range) = 0;
    virtual void CCBeforeDownload(const enumCameraIndex& camera, const enumWhichCCD& ccd) = 0;
    virtual void CCAfterDownload(const enumCameraIndex& camera, const enumWhichCCD& ccd) = 0;

private:
    bool bLinkedFlag;
    enumCameraIndex eCameraIndex;
};

// A driver with a settings dialog of its own.
class ModalSettingsDialogInterface {
public:
    virtual ~ModalSettingsDialogInterface() {}
    virtual int initModalSettingsDialog(void) = 0;
    virtual int execModalSettingsDialog(void) = 0;
};

// Receives the events of the driver's dialog (no destructor slot).
class X2GUIEventInterface {
public:
    virtual void uiEvent(X2GUIExchangeInterface* exchange, const char* event) = 0;

protected:
    ~X2GUIEventInterface() {}
};

// Subframe given by origin and size.
class SubframeInterface {
public:
    virtual ~SubframeInterface() {}
    virtual int CCSetBinnedSubFrame3(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int& left,
                                     const int& top, const int& width, const int& height) = 0;
};

class NoShutterInterface {
public:
    virtual ~NoShutterInterface() {}
    virtual int CCHasShutter(const enumCameraIndex& camera, const enumWhichCCD& ccd, bool& hasShutter) = 0;
};

class PixelSizeInterface {
public:
    virtual ~PixelSizeInterface() {}
    virtual int PixelSize1x1InMicrons(const enumCameraIndex& camera, const enumWhichCCD& ccd, double& x,
                                      double& y) = 0;
};

// Extra keys for the FITS header of each image (destructor slot last).
class AddFITSKeyInterface {
public:
    virtual int countOfIntegerFields(int& count) = 0;
    virtual int valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                     int& value) = 0;
    virtual int countOfDoubleFields(int& count) = 0;
    virtual int valueForDoubleField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                    double& value) = 0;
    virtual int countOfStringFields(int& count) = 0;
    virtual int valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                    BasicStringInterface& value) = 0;
    virtual ~AddFITSKeyInterface() {}
};

// One setting of the driver's own that the host offers in its camera window,
// with a list of named values; the chosen value comes with each exposure.
class CameraDependentSettingInterface {
public:
    virtual ~CameraDependentSettingInterface() {}
    virtual int CCGetExtendedSettingName(const enumCameraIndex& camera, const enumWhichCCD& ccd,
                                         BasicStringInterface& name) = 0;
    virtual int CCGetExtendedValueCount(const enumCameraIndex& camera, const enumWhichCCD& ccd, int& count) = 0;
    virtual int CCGetExtendedValueName(const enumCameraIndex& camera, const enumWhichCCD& ccd, const int index,
                                       BasicStringInterface& name) = 0;
    virtual int CCStartExposureAdditionalArgInterface(const enumCameraIndex& camera, const enumWhichCCD& ccd,
                                                      const double& seconds, enumPictureType type,
                                                      const int& antiBloom, const bool& leaveShutterAlone,
                                                      const int& mode) = 0;
};

// ---- Entry points ----------------------------------------------------------

// Exported by every plug-in; the host looks them up by name.
extern "C" {
typedef int (*sbPlugInName2Fn)(BasicStringInterface& name);
typedef int (*sbPlugInFactory2Fn)(const char* displayName, const int& instanceIndex, SerXInterface* serX,
                                  TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                                  BasicIniUtilInterface* iniUtil, LoggerInterface* logger, MutexInterface* mutex,
                                  TickCountInterface* tickCount, void** driver);
}

#endif // EKR_X2_HOST_INTERFACES_H
