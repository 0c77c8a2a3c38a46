/*
 * A fake host application for the camera plug-in.
 *
 * PlugIn() loads the built library with dlopen, once, as the host does, and
 * looks up the entry points and the public functions in that handle. A
 * FakeHost makes driver instances through the factory, handing each one its
 * own set of service objects on the heap (the driver deletes them): a
 * nesting mutex that counts and checks lock and unlock, a tick counter that
 * follows real time and can be moved forward, and four services that only
 * report their deletion. What those objects see stays in the host's records
 * after the driver has deleted them.
 */
#ifndef EKR_TESTS_X2HOST_H
#define EKR_TESTS_X2HOST_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "TestUtil.h"
#include "X2HostInterfaces.h"

// The public functions, from the plug-in's library handle.
struct PlugInLibrary {
    sbPlugInName2Fn Name2;
    sbPlugInFactory2Fn Factory2;
#define EKR_X2_FN(name) decltype(&::EKR##name) name
    EKR_X2_FN(GetNumOfConnectedCameras);
    EKR_X2_FN(GetCameraProperty);
    EKR_X2_FN(OpenCamera);
    EKR_X2_FN(CloseCamera);
    EKR_X2_FN(GetNumOfControls);
    EKR_X2_FN(GetControlCaps);
    EKR_X2_FN(GetControlValue);
    EKR_X2_FN(SetControlValue);
    EKR_X2_FN(GetROIFormat);
    EKR_X2_FN(GetStartPos);
    EKR_X2_FN(GetSDKVersion);
    EKR_X2_FN(SetROIFormat);
    EKR_X2_FN(SetStartPos);
    EKR_X2_FN(GetCameraPropertyByID);
    EKR_X2_FN(GetVideoData);
    EKR_X2_FN(GetDataAfterExp);
    EKR_X2_FN(GetExpStatus);
    EKR_X2_FN(EnableDebugLog);
    EKR_X2_FN(GetDebugLogPath);
#undef EKR_X2_FN
};

// Loads the library on first use; a failure fails the calling test.
const PlugInLibrary& PlugIn();

// A text of the host.
class FakeString : public BasicStringInterface {
public:
    FakeString() = default;
    explicit FakeString(const char* text) : str(text) {}
    BasicStringInterface& operator=(const char* text) override
    {
        str = text;
        iSets++;
        return *this;
    }
    std::string str;
    int iSets = 0;
};

// What one driver's mutex saw.
struct MutexRecord {
    std::mutex mtx;
    int iDepth = 0;     // held now (nesting depth)
    int iMaxDepth = 0;
    int iLocks = 0;
    int iUnlocks = 0;
    std::vector<std::string> vErrors; // unbalanced or refused calls
    bool bDeleted = false;
    int Locks()
    {
        std::lock_guard<std::mutex> g(mtx);
        return iLocks;
    }
};

// A recursive mutex of the host: it nests for its owning thread unless told
// not to, in which case a nested lock is recorded as an error instead of
// deadlocking.
class FakeMutex : public MutexInterface {
public:
    FakeMutex(std::shared_ptr<std::vector<std::string>> log, std::shared_ptr<MutexRecord> record, bool bNests)
        : pLog(std::move(log)), rec(std::move(record)), bAllowNesting(bNests)
    {
    }
    ~FakeMutex() override
    {
        pLog->push_back("mutex");
        std::lock_guard<std::mutex> g(rec->mtx);
        if (rec->iDepth != 0)
            rec->vErrors.push_back("deleted while held");
        rec->bDeleted = true;
    }
    void lock() override;
    void unlock() override;

private:
    std::shared_ptr<std::vector<std::string>> pLog;
    std::shared_ptr<MutexRecord> rec;
    bool bAllowNesting;
    std::recursive_mutex mtxReal;
    std::thread::id owner;
};

// Host time shared by a host's tick counters: real milliseconds plus an
// offset the test moves forward.
struct HostClock {
    std::chrono::steady_clock::time_point tStart = std::chrono::steady_clock::now();
    std::atomic<int> iOffsetMs{0};
    int Now() const
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - tStart)
                                    .count()) +
               iOffsetMs.load();
    }
    void Advance(int ms) { iOffsetMs += ms; }
};

// Records the order in which the driver deletes its services.
using DeletionLog = std::vector<std::string>;

class FakeTickCount : public TickCountInterface {
public:
    FakeTickCount(std::shared_ptr<DeletionLog> log, std::shared_ptr<HostClock> clock)
        : pLog(std::move(log)), pClock(std::move(clock))
    {
    }
    ~FakeTickCount() override { pLog->push_back("tickcount"); }
    int elapsed() override { return pClock->Now(); }

private:
    std::shared_ptr<DeletionLog> pLog;
    std::shared_ptr<HostClock> pClock;
};

template <class TInterface>
class LoggedService : public TInterface {
public:
    LoggedService(std::shared_ptr<DeletionLog> log, const char* name) : pLog(std::move(log)), pszName(name) {}
    ~LoggedService() override { pLog->push_back(pszName); }

private:
    std::shared_ptr<DeletionLog> pLog;
    const char* pszName;
};

// One widget of a dialog as the fake toolkit keeps it.
struct WidgetState {
    std::string strClass; // "QComboBox", "QSpinBox", "QLabel" ...
    std::string strText;
    bool bEnabled = true;
    bool bVisible = true;
    std::vector<std::string> vEntries; // combo boxes
    int iIndex = -1;                   // combo boxes: current entry, -1 none
    std::map<std::string, double> mProperties;
};

class FakeExchange;

// The host's dialogs: what the facade makes, how the user answers, and what
// the dialogs saw. Shared by the facades of a host.
struct DialogHost {
    bool bMakeDialog = true;   // the facade makes dialog objects
    bool bExchange = true;     // a loaded dialog gives its exchange object
    int iLoadResult = 0;       // forced result of loading (0: load the file)
    int iExecResult = 0;       // result of the modal run
    // The user, while the dialog is shown; returns whether OK was pressed.
    std::function<bool(FakeExchange&)> fnUser;

    int iCreated = 0, iReleased = 0;
    std::string strFile;
    int iDeviceType = -1, iInstance = -1;
    std::vector<std::string> vEvents;             // events reported, in order
    std::map<std::string, WidgetState> mWidgets;  // as the last dialog left them
};

// The widgets of a loaded dialog. Like a real toolkit it reports every
// change of a combo box's current index as "on_<name>_currentIndexChanged",
// also when the box is cleared (index -1) or its first entry is added
// (index 0). A spin box's text is its value.
class FakeExchange : public X2GUIExchangeInterface {
public:
    FakeExchange(DialogHost* host, X2GUIEventInterface* events, std::map<std::string, WidgetState> widgets)
        : pHost(host), pEvents(events), mWidgets(std::move(widgets))
    {
    }
    int setText(const char* widget, const char* text) override;
    int text(const char* widget, char* text, const int& size) override;
    int setEnabled(const char* widget, const bool& enabled) override;
    int setCurrentIndex(const char* widget, const int& index) override;
    int currentIndex(const char* widget) override;
    int comboBoxAppendString(const char* widget, const char* text) override;
    int invokeMethod(const char* widget, const char* method) override;
    int setPropertyDouble(const char* widget, const char* property, const double& value) override;

    // The user's side.
    void Select(const char* combo, const std::string& entry); // fails the test when there is none
    void Type(const char* widget, const std::string& text);
    const WidgetState& Widget(const char* name);

    std::map<std::string, WidgetState>& Widgets() { return mWidgets; }

private:
    WidgetState* Find(const char* widget);
    void SetIndex(const char* widget, WidgetState& w, int index);

    DialogHost* pHost;
    X2GUIEventInterface* pEvents;
    std::map<std::string, WidgetState> mWidgets;
};

class FakeDialog : public X2ModalDialogInterface {
public:
    FakeDialog(DialogHost* host, X2GUIEventInterface* events) : pHost(host), pEvents(events) {}
    int loadUserInterface(const char* fileName, const int& deviceType, const int& instanceIndex) override;
    X2GUIExchangeInterface* exchange() override;
    int exec(bool& pressedOK) override;
    std::unique_ptr<FakeExchange> pExchange;

private:
    DialogHost* pHost;
    X2GUIEventInterface* pEvents;
};

// The facade: makes and releases dialog objects.
class FakeFacade : public TheSkyXFacadeForDriversInterface {
public:
    FakeFacade(std::shared_ptr<DeletionLog> log, std::shared_ptr<DialogHost> dialogs)
        : pLog(std::move(log)), pDialogs(std::move(dialogs))
    {
    }
    ~FakeFacade() override { pLog->push_back("facade"); }
    int doCommand(const int& command, void* in, void* out) override;

private:
    std::shared_ptr<DeletionLog> pLog;
    std::shared_ptr<DialogHost> pDialogs;
};

// Which services a driver instance gets.
struct DriverOptions {
    int iInstance = 0;
    bool bMutex = true;
    bool bMutexNests = true;
    bool bTickCount = true;
    bool bOtherServices = true; // serial port, facade, sleeper, settings, logger
};

// The host: makes driver instances and keeps what their services saw.
class FakeHost {
public:
    // A driver made by the factory; the host deletes it as the host application does.
    struct Driver {
        CameraDriverInterface* p = nullptr;
        std::shared_ptr<MutexRecord> mutex; // null without a mutex
        std::shared_ptr<DeletionLog> deleted;
    };

    FakeHost() : clock(std::make_shared<HostClock>()), dialogs(std::make_shared<DialogHost>()) {}
    ~FakeHost() { DeleteAll(); }

    // Makes a driver; null when the factory gave none.
    CameraDriverInterface* NewDriver(const DriverOptions& opt = DriverOptions());
    // Deletes one driver (and so its services).
    void Delete(CameraDriverInterface* p);
    void DeleteAll();

    const Driver& Of(CameraDriverInterface* p) const;
    // Checks that every mutex the host handed out is balanced and saw no error.
    void ExpectLocksBalanced() const;

    std::shared_ptr<HostClock> clock;
    std::shared_ptr<DialogHost> dialogs;
    std::vector<Driver> vDrivers;
    std::vector<Driver> vDeleted;
};

// Optional interface of a driver, through queryAbstraction; null when none.
template <class T>
T* Query(CameraDriverInterface* p, const char* id)
{
    void* out = nullptr;
    EXPECT_EQ(0, p->queryAbstraction(id, &out));
    return static_cast<T*>(out);
}

// Links the driver for a chip the way the host does.
int Link(CameraDriverInterface* p, enumWhichCCD ccd = CCD_IMAGER);

// The library's debug log while the object lives: debug output is switched
// on (through an open camera) at construction and off at destruction, and
// Text() is what the log file received since construction.
class LogTail {
public:
    explicit LogTail(int iCameraID);
    ~LogTail();
    std::string Text() const;
    // Occurrences of the text in the log since construction.
    int Count(const std::string& text) const;

private:
    int id;
    std::string strPath;
    size_t szStart = 0;
};

// ---- Settings file ----------------------------------------------------------

// "<home>/.KPL/X2EKRconfig.xml".
std::string SettingsPath();
// Writes the settings file (the XML text as given), creating the directory.
void WriteSettings(const std::string& xml);
// The file's text, empty when it does not exist.
std::string ReadSettings();
// Lower-case hexadecimal text of bytes, as the settings store keeps values.
std::string Hex(const void* data, size_t len);
std::string HexInt(int value);
std::string HexText(const std::string& text);
// One value element of the settings text.
std::string ValueXml(const std::string& name, int type, const int* attr, const std::string& hex);
// A chooser entry: app_setting/camera_chooser with these value elements.
std::string ChooserXml(const std::string& values);
// A camera section: camera_settings/<model element> with these value elements.
std::string SectionXml(const std::string& modelElement, const std::string& values);

// A value of the settings file as stored: its attributes and text.
struct StoredValue {
    bool bFound = false;
    std::string strType, strAttr, strText;
};
// The value at path (elements from the document down), read from the file.
StoredValue ReadStored(const std::vector<std::string>& path);

// ---- Fixture ------------------------------------------------------------------

// A fresh simulated bus and settings file for every test; every driver is
// deleted, every camera closed and every camera ID freed after it, and every
// host mutex must be balanced.
class X2Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    sim::Camera* Plug(const char* pszClass, bool bUsb3Host = true);
    sim::Camera* Plug(const sim::CameraProfile& profile);
    // A new driver linked (imaging chip) to the only camera plugged; its
    // camera ID goes to *pId.
    CameraDriverInterface* LinkedDriver(int* pId, const DriverOptions& opt = DriverOptions());
    // Plugs a camera of the class and links a new driver to it (null when
    // either fails); the simulated camera goes to *ppCam when asked for.
    CameraDriverInterface* PlugAndLink(const char* pszClass, int* pId, sim::Camera** ppCam = nullptr,
                                       const DriverOptions& opt = DriverOptions());
    // Deletes every driver and links a new one to a camera of the class on a
    // fresh bus, with a fresh settings file (whose section for the model's
    // settings element pszRaw8Section, when given, links it in RAW8).
    CameraDriverInterface* LinkAlone(const char* pszClass, int* pId, const char* pszRaw8Section = nullptr);
    // Plugs two cameras; their IDs at scan index 0 and 1 (which need not be
    // the order they were plugged in) go to *pId0 and *pId1.
    bool PlugTwo(const char* pszFirst, const char* pszSecond, int* pId0, int* pId1);
    // Camera ID and name at a scan index of a fresh enumeration.
    int IdAtScan(int index);
    std::string NameAtScan(int index);
    // The camera's region as the public interface reports it.
    struct Roi {
        int iWidth = 0, iHeight = 0, iBin = 0;
        EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    };
    Roi RoiOf(int id);
    // Whether the public interface holds the camera open.
    bool IsOpen(int id);
    long ControlValue(int id, EKR_CONTROL_TYPE control);
    bool HasControl(int id, EKR_CONTROL_TYPE control);

    std::unique_ptr<sim::Bus> pBus;
    std::unique_ptr<FakeHost> pHost;
};

#endif // EKR_TESTS_X2HOST_H
