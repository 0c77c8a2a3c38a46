/*
 * Loads the plug-in library and plays the host around it, so that tests can drive it through its
 * real entry points. PlugIn() hands out one table of function pointers, which the fixture uses
 * directly and FakeHost uses to make drivers. Each driver gets its own fake services; what these
 * record sits in shared objects that FakeHost keeps after the driver is deleted, so locks and
 * dialogs can be checked afterwards. Settings and log files are read and written straight from
 * disk, beside the plug-in's own access. The fixture puts up a simulated bus before the host, and
 * takes drivers down before the bus.
 */
#include "X2Host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <tinyxml.h>

#include "TestUtil.h"

namespace {

// Settings and log files of the tests go below a fresh home directory, made
// before the library is loaded.
::testing::Environment* const g_pEnv =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment("ekr-x2-home-"));

// Errors are gathered in pError instead of stopping the load: a failed dlopen gives a table of
// null pointers, a missing symbol leaves just its own pointer null. The handle is not kept or
// closed, so the library stays loaded and the pointers stay valid until the process ends.
PlugInLibrary LoadPlugIn(std::string* pError)
{
    PlugInLibrary lib = {};
    // RTLD_NOW makes unresolved functions fail here, with a message, rather than at some later
    // call. RTLD_LOCAL keeps the plug-in's symbols from resolving references in libraries loaded
    // afterwards.
    void* h = dlopen(EKR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        *pError = dlerror();
        return lib;
    }
    auto sym = [&](const char* name) {
        void* p = dlsym(h, name);
        if (!p)
            *pError += std::string("missing ") + name + "; ";
        return p;
    };
    lib.Name2 = reinterpret_cast<sbPlugInName2Fn>(sym("sbPlugInName2"));
    lib.Factory2 = reinterpret_cast<sbPlugInFactory2Fn>(sym("sbPlugInFactory2"));
// The member name gives both the symbol and the type: OpenCamera is looked up as "EKROpenCamera"
// and cast to the type of lib.OpenCamera. A member must therefore be named exactly like the export
// without its prefix.
#define EKR_X2_LOAD(name) lib.name = reinterpret_cast<decltype(lib.name)>(sym("EKR" #name))
    EKR_X2_LOAD(GetNumOfConnectedCameras);
    EKR_X2_LOAD(GetCameraProperty);
    EKR_X2_LOAD(OpenCamera);
    EKR_X2_LOAD(CloseCamera);
    EKR_X2_LOAD(GetNumOfControls);
    EKR_X2_LOAD(GetControlCaps);
    EKR_X2_LOAD(GetControlValue);
    EKR_X2_LOAD(SetControlValue);
    EKR_X2_LOAD(GetROIFormat);
    EKR_X2_LOAD(GetStartPos);
    EKR_X2_LOAD(GetSDKVersion);
    EKR_X2_LOAD(SetROIFormat);
    EKR_X2_LOAD(SetStartPos);
    EKR_X2_LOAD(GetCameraPropertyByID);
    EKR_X2_LOAD(GetVideoData);
    EKR_X2_LOAD(GetDataAfterExp);
    EKR_X2_LOAD(GetExpStatus);
    EKR_X2_LOAD(EnableDebugLog);
    EKR_X2_LOAD(GetDebugLogPath);
#undef EKR_X2_LOAD
    return lib;
}

} // namespace

const PlugInLibrary& PlugIn()
{
    // strError has to come before lib, whose initialiser writes to it. The load runs once, but the
    // expectation below is checked on each call, so a bad load shows up in every test that uses
    // the table and not just in the first.
    static std::string strError;
    static const PlugInLibrary lib = LoadPlugIn(&strError);
    EXPECT_TRUE(strError.empty()) << strError;
    return lib;
}

// ---- Services -----------------------------------------------------------------

void FakeMutex::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> g(rec->mtx);
        // A second lock by the owner is noted and counted but leaves mtxReal alone, so the test
        // can go on and report it. Lock, lock, unlock, unlock then takes iDepth through 1, 2, 1,
        // 0, and only the last unlock releases mtxReal.
        if (rec->iDepth > 0 && owner == self && !bAllowNesting) {
            rec->vErrors.push_back("nested lock of a mutex that does not nest");
            rec->iLocks++;
            rec->iDepth++;
            return;
        }
    }
    // The guard on rec->mtx must be gone before this wait: the holder needs rec->mtx in unlock(),
    // so waiting here with it held would deadlock both threads.
    mtxReal.lock();
    std::lock_guard<std::mutex> g(rec->mtx);
    owner = self;
    rec->iLocks++;
    rec->iDepth++;
    rec->iMaxDepth = std::max(rec->iMaxDepth, rec->iDepth);
}

void FakeMutex::unlock()
{
    std::lock_guard<std::mutex> g(rec->mtx);
    // owner keeps its old value after the last unlock, which is why the depth is tested too. A
    // refused unlock changes neither the counts nor mtxReal.
    if (rec->iDepth <= 0 || owner != std::this_thread::get_id()) {
        rec->vErrors.push_back("unlock without lock");
        return;
    }
    rec->iUnlocks++;
    rec->iDepth--;
    if (!bAllowNesting && rec->iDepth > 0)
        return; // the refused nested lock took no real lock
    mtxReal.unlock();
}

// ---- Dialogs ------------------------------------------------------------------------

int FakeFacade::doCommand(const int& command, void* in, void* out)
{
    // The result is 0 even when bMakeDialog is off; the null written to out is then the only sign
    // that there is no dialog.
    if (command == X2_CMD_CREATE_MODAL_DIALOG) {
        pDialogs->iCreated++;
        *static_cast<X2ModalDialogInterface**>(out) =
            pDialogs->bMakeDialog ? new FakeDialog(pDialogs.get(), static_cast<X2GUIEventInterface*>(in)) : nullptr;
        return 0;
    }
    if (command == X2_CMD_RELEASE_MODAL_DIALOG) {
        pDialogs->iReleased++;
        // The void pointer was made from an X2ModalDialogInterface pointer, so it has to go back
        // to that type before the downcast to FakeDialog.
        auto* pDialog = static_cast<FakeDialog*>(static_cast<X2ModalDialogInterface*>(in));
        // The exchange dies with the dialog, so the widget states are copied out first for tests
        // to inspect after the release.
        if (pDialog->pExchange)
            pDialogs->mWidgets = pDialog->pExchange->Widgets();
        delete pDialog;
        return 0;
    }
    return 1;
}

namespace {

// The named widgets of a dialog description, by name.
void CollectWidgets(const TiXmlElement* e, std::map<std::string, WidgetState>& widgets)
{
    // Siblings are taken by the loop and children by recursion, so widgets at any depth are found.
    // An element without a name or class is skipped itself, but its children are still searched.
    for (; e; e = e->NextSiblingElement()) {
        if (std::string(e->Value()) == "widget" && e->Attribute("name") && e->Attribute("class"))
            widgets[e->Attribute("name")].strClass = e->Attribute("class");
        CollectWidgets(e->FirstChildElement(), widgets);
    }
}

} // namespace

int FakeDialog::loadUserInterface(const char* fileName, const int& deviceType, const int& instanceIndex)
{
    // The arguments are recorded before anything can fail, so a test can check them after a forced
    // load error as well.
    pHost->strFile = fileName;
    pHost->iDeviceType = deviceType;
    pHost->iInstance = instanceIndex;
    if (pHost->iLoadResult)
        return pHost->iLoadResult;
    // The host finds the file beside the plug-in: here in the source tree.
    TiXmlDocument doc;
    if (!doc.LoadFile((std::string(EKR_X2_UI_DIR) + "/" + fileName).c_str()))
        return 2;
    std::map<std::string, WidgetState> widgets;
    CollectWidgets(doc.RootElement(), widgets);
    // With bExchange off the load still succeeds, but exchange() returns null.
    if (pHost->bExchange)
        pExchange = std::make_unique<FakeExchange>(pHost, pEvents, std::move(widgets));
    return 0;
}

X2GUIExchangeInterface* FakeDialog::exchange()
{
    return pExchange.get();
}

int FakeDialog::exec(bool& pressedOK)
{
    // A forced failure leaves pressedOK as the caller set it.
    if (pHost->iExecResult)
        return pHost->iExecResult;
    // fnUser stands in for the user: it works the widgets while exec() is running, and its result
    // is the button pressed. Without it, or without an exchange, OK counts as not pressed.
    pressedOK = pHost->fnUser && pExchange ? pHost->fnUser(*pExchange) : false;
    return 0;
}

WidgetState* FakeExchange::Find(const char* widget)
{
    auto it = mWidgets.find(widget ? widget : "");
    return it == mWidgets.end() ? nullptr : &it->second;
}

// Sends the change event only when the index really changes. The new index is stored first because
// the handler runs inside this call: it may read the widget, and setting the same index again from
// there ends at the first test instead of recursing.
void FakeExchange::SetIndex(const char* widget, WidgetState& w, int index)
{
    if (w.iIndex == index)
        return;
    w.iIndex = index;
    const std::string strEvent = std::string("on_") + widget + "_currentIndexChanged";
    pHost->vEvents.push_back(strEvent);
    pEvents->uiEvent(this, strEvent.c_str());
}

int FakeExchange::setText(const char* widget, const char* text)
{
    // An unknown widget is ignored and still gives 0, unlike text(), which returns 1 for it.
    if (WidgetState* w = Find(widget))
        w->strText = text;
    return 0;
}

int FakeExchange::text(const char* widget, char* text, const int& size)
{
    const WidgetState* w = Find(widget);
    if (!w || size <= 0)
        return 1;
    std::string s = w->strText;
    // A combo box shows its selected entry, not strText; with no selection (-1) the text is empty.
    // The copy below is cut to size - 1 characters plus the terminator.
    if (w->strClass == "QComboBox")
        s = w->iIndex >= 0 ? w->vEntries[w->iIndex] : "";
    snprintf(text, static_cast<size_t>(size), "%s", s.c_str());
    return 0;
}

int FakeExchange::setEnabled(const char* widget, const bool& enabled)
{
    if (WidgetState* w = Find(widget))
        w->bEnabled = enabled;
    return 0;
}

int FakeExchange::setCurrentIndex(const char* widget, const int& index)
{
    WidgetState* w = Find(widget);
    // -1 clears the selection, and other values outside the list are ignored. The cast matters:
    // compared with an unsigned size, -1 would turn into a huge number and be rejected.
    if (w && index >= -1 && index < static_cast<int>(w->vEntries.size()))
        SetIndex(widget, *w, index);
    return 0;
}

int FakeExchange::currentIndex(const char* widget)
{
    const WidgetState* w = Find(widget);
    return w ? w->iIndex : -1;
}

int FakeExchange::comboBoxAppendString(const char* widget, const char* text)
{
    WidgetState* w = Find(widget);
    if (!w)
        return 1;
    w->vEntries.push_back(text);
    // While nothing is selected, an appended entry makes index 0 current and sends the event.
    // Appending "A" and "B" to an empty box therefore gives one event, for "A".
    if (w->iIndex < 0)
        SetIndex(widget, *w, 0);
    return 0;
}

int FakeExchange::invokeMethod(const char* widget, const char* method)
{
    WidgetState* w = Find(widget);
    if (!w)
        return 1;
    const std::string strMethod = method;
    if (strMethod == "clear") {
        w->vEntries.clear();
        w->strText.clear();
        // The entries are already gone here, but SetIndex stores -1 before it calls the handler,
        // so a text() call from there does not index the empty list. A box without a selection
        // sends no event.
        SetIndex(widget, *w, -1);
    } else if (strMethod == "show" || strMethod == "hide") {
        w->bVisible = strMethod == "show";
    }
    return 0;
}

int FakeExchange::setPropertyDouble(const char* widget, const char* property, const double& value)
{
    WidgetState* w = Find(widget);
    if (!w)
        return 1;
    w->mProperties[property] = value;
    // A spin box's text follows its value with the fraction dropped: 12.7 is kept as the property,
    // while the text becomes "12".
    if (w->strClass == "QSpinBox" && std::string(property) == "value")
        w->strText = std::to_string(static_cast<long>(value));
    return 0;
}

void FakeExchange::Select(const char* combo, const std::string& entry)
{
    // The ASSERT macros leave only this function, so the calling test runs on after a failure. Of
    // equal entries the first is chosen, and choosing the current one sends no event.
    WidgetState* w = Find(combo);
    ASSERT_TRUE(w) << combo;
    auto it = std::find(w->vEntries.begin(), w->vEntries.end(), entry);
    ASSERT_NE(it, w->vEntries.end()) << combo << " has no " << entry;
    SetIndex(combo, *w, static_cast<int>(it - w->vEntries.begin()));
}

void FakeExchange::Type(const char* widget, const std::string& text)
{
    // Unlike Select(), this sends no event to the plug-in; the text is there when it next asks.
    if (WidgetState* w = Find(widget))
        w->strText = text;
}

const WidgetState& FakeExchange::Widget(const char* name)
{
    // Gives callers something valid to refer to after an unknown name, so the test records a
    // failure instead of crashing.
    static const WidgetState none;
    const WidgetState* w = Find(name);
    EXPECT_TRUE(w) << name;
    return w ? *w : none;
}

// ---- Host -----------------------------------------------------------------------

CameraDriverInterface* FakeHost::NewDriver(const DriverOptions& opt)
{
    // A service switched off in opt is passed to the factory as null. The others are handed over
    // as raw pointers that this class does not delete; d.deleted and d.mutex are shared with them,
    // so the records can outlive them.
    Driver d;
    d.deleted = std::make_shared<DeletionLog>();
    MutexInterface* pMutex = nullptr;
    if (opt.bMutex) {
        d.mutex = std::make_shared<MutexRecord>();
        pMutex = new FakeMutex(d.deleted, d.mutex, opt.bMutexNests);
    }
    TickCountInterface* pTicks = nullptr;
    if (opt.bTickCount)
        pTicks = new FakeTickCount(d.deleted, clock);
    SerXInterface* pSerX = nullptr;
    TheSkyXFacadeForDriversInterface* pFacade = nullptr;
    SleeperInterface* pSleeper = nullptr;
    BasicIniUtilInterface* pIni = nullptr;
    LoggerInterface* pLogger = nullptr;
    if (opt.bOtherServices) {
        pSerX = new LoggedService<SerXInterface>(d.deleted, "serx");
        pFacade = new FakeFacade(d.deleted, dialogs);
        pSleeper = new LoggedService<SleeperInterface>(d.deleted, "sleeper");
        pIni = new LoggedService<BasicIniUtilInterface>(d.deleted, "iniutil");
        pLogger = new LoggedService<LoggerInterface>(d.deleted, "logger");
    }
    // Starts as a non-null value, so a null in d.p shows that the factory wrote it rather than
    // left the output untouched.
    void* out = reinterpret_cast<void*>(0x1);
    const int iInstance = opt.iInstance;
    EXPECT_EQ(0, PlugIn().Factory2("EKR camera", iInstance, pSerX, pFacade, pSleeper, pIni, pLogger, pMutex, pTicks,
                                   &out));
    d.p = static_cast<CameraDriverInterface*>(out);
    if (d.p)
        vDrivers.push_back(d);
    return d.p;
}

void FakeHost::Delete(CameraDriverInterface* p)
{
    auto it = std::find_if(vDrivers.begin(), vDrivers.end(), [p](const Driver& d) { return d.p == p; });
    ASSERT_NE(it, vDrivers.end());
    delete it->p;
    // The record moves to vDeleted, where Of() and ExpectLocksBalanced() still find it. Only the
    // driver itself is gone, and p serves from here on as a key that must not be dereferenced.
    vDeleted.push_back(*it);
    vDrivers.erase(it);
}

void FakeHost::DeleteAll()
{
    while (!vDrivers.empty())
        Delete(vDrivers.back().p);
}

const FakeHost::Driver& FakeHost::Of(CameraDriverInterface* p) const
{
    // Live drivers are searched first because a new driver can get the address of a deleted one.
    for (const Driver& d : vDrivers)
        if (d.p == p)
            return d;
    for (const Driver& d : vDeleted)
        if (d.p == p)
            return d;
    static const Driver none;
    ADD_FAILURE() << "not a driver of this host";
    return none;
}

void FakeHost::ExpectLocksBalanced() const
{
    // Deleted drivers are included, so locks taken in their destructors count too. A refused
    // nested lock that is unlocked again balances both counts and shows up only through vErrors.
    for (const auto* v : {&vDrivers, &vDeleted})
        for (const Driver& d : *v) {
            if (!d.mutex)
                continue;
            std::lock_guard<std::mutex> g(d.mutex->mtx);
            EXPECT_EQ(d.mutex->iDepth, 0) << "host mutex still held";
            EXPECT_EQ(d.mutex->iLocks, d.mutex->iUnlocks);
            for (const std::string& e : d.mutex->vErrors)
                ADD_FAILURE() << "host mutex: " << e;
        }
}

int Link(CameraDriverInterface* p, enumWhichCCD ccd)
{
    enumCameraIndex out = CI_PLUGIN;
    int iBinUsed = 1;
    return p->CCEstablishLink(LPT_UNKNOWN, ccd, CI_PLUGIN, out, 1, iBinUsed);
}

// ---- Log ---------------------------------------------------------------------------

LogTail::LogTail(int iCameraID) : id(iCameraID)
{
    EXPECT_EQ(EKR_OK, PlugIn().EnableDebugLog(id, EKR_TRUE));
    char szPath[256] = {0};
    EXPECT_EQ(EKR_OK, PlugIn().GetDebugLogPath(id, szPath));
    strPath = szPath;
    // Opening at the end makes tellg() the current length, which Text() later skips. If the log
    // held 500 bytes and has 620 now, Text() returns the last 120.
    std::ifstream f(strPath, std::ios::ate | std::ios::binary);
    if (f)
        szStart = static_cast<size_t>(f.tellg());
}

LogTail::~LogTail()
{
    PlugIn().EnableDebugLog(id, EKR_FALSE);
}

std::string LogTail::Text() const
{
    std::ifstream f(strPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string s = ss.str();
    return s.size() > szStart ? s.substr(szStart) : std::string();
}

int LogTail::Count(const std::string& text) const
{
    const std::string s = Text();
    int n = 0;
    // The search goes on one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + 1))
        n++;
    return n;
}

// ---- Settings file ------------------------------------------------------------

std::string SettingsPath()
{
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.KPL/X2EKRconfig.xml";
}

void WriteSettings(const std::string& xml)
{
    const std::string strDir = std::string(getenv("HOME")) + "/.KPL";
    // The result is ignored because the directory may exist already; if it could not be made, the
    // stream check below fails.
    mkdir(strDir.c_str(), 0700);
    std::ofstream f(SettingsPath(), std::ios::trunc);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" << xml << "\n";
    ASSERT_TRUE(f.good());
    f.close();
    chmod(SettingsPath().c_str(), 0600);
}

std::string ReadSettings()
{
    std::ifstream f(SettingsPath());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Two lower-case digits per byte, in memory order. HexInt(1) thus gives "01000000" on a
// little-endian machine, and HexText("Ab") gives "4162" without a terminator.
std::string Hex(const void* data, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = static_cast<const unsigned char*>(data)[i];
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string HexInt(int value)
{
    return Hex(&value, sizeof value);
}

std::string HexText(const std::string& text)
{
    return Hex(text.data(), text.size());
}

// A null attr leaves the attribute out altogether, which differs from writing 0. Name and text go
// in unescaped, so they must be free of XML special characters.
std::string ValueXml(const std::string& name, int type, const int* attr, const std::string& hex)
{
    std::string s = "<" + name + " type=\"" + std::to_string(type) + "\"";
    if (attr)
        s += " attr=\"" + std::to_string(*attr) + "\"";
    return s + ">" + hex + "</" + name + ">";
}

std::string ChooserXml(const std::string& values)
{
    return "<app_setting><camera_chooser>" + values + "</camera_chooser></app_setting>";
}

std::string SectionXml(const std::string& modelElement, const std::string& values)
{
    return "<camera_settings><" + modelElement + ">" + values + "</" + modelElement + "></camera_settings>";
}

// Follows the names downwards from the document, so the path starts with the root element and
// needs at least one name, since the document itself is no element. An unreadable file or a
// missing step returns with bFound unset.
StoredValue ReadStored(const std::vector<std::string>& path)
{
    StoredValue v;
    TiXmlDocument doc;
    if (!doc.LoadFile(SettingsPath().c_str()))
        return v;
    TiXmlNode* node = &doc;
    for (const std::string& name : path) {
        node = node->FirstChildElement(name.c_str());
        if (!node)
            return v;
    }
    const TiXmlElement* e = node->ToElement();
    v.bFound = true;
    if (const char* t = e->Attribute("type"))
        v.strType = t;
    if (const char* a = e->Attribute("attr"))
        v.strAttr = a;
    if (const char* x = e->GetText())
        v.strText = x;
    return v;
}

// ---- Fixture ------------------------------------------------------------------

void X2Test::SetUp()
{
    SKIP_WITHOUT_SIM();
    ASSERT_TRUE(PlugIn().Factory2);
    pBus = std::make_unique<sim::Bus>();
    pHost = std::make_unique<FakeHost>();
    std::remove(SettingsPath().c_str());
}

void X2Test::TearDown()
{
    // TearDown also runs after a skipped or failed SetUp, when there may be no bus and no host to
    // clean up.
    if (!pBus)
        return;
    // Drivers go first, so that locks in their destructors are part of the check, and while the
    // bus they use still exists.
    pHost->DeleteAll();
    pHost->ExpectLocksBalanced();
    pHost.reset();
    // Tests also open cameras directly, without a driver, so each ID from 0 to 255 is closed;
    // results for IDs that are not open do not matter.
    for (int id = 0; id < 256; id++)
        PlugIn().CloseCamera(id);
    pBus.reset();
    PlugIn().GetNumOfConnectedCameras(); // frees every ID for the next test
}

sim::Camera* X2Test::Plug(const char* pszClass, bool bUsb3Host)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass(pszClass, {bUsb3Host});
    sim::Camera* pCam = profile ? pBus->Plug(*profile) : nullptr;
    EXPECT_TRUE(pCam) << pszClass;
    return pCam;
}

sim::Camera* X2Test::Plug(const sim::CameraProfile& profile)
{
    sim::Camera* pCam = pBus->Plug(profile);
    EXPECT_TRUE(pCam) << profile.strName;
    return pCam;
}

// The ID comes from scan index 0, so it belongs to the linked camera only if that one is first on
// the bus. Failed expectations do not stop the function: the driver is returned even if the link
// failed.
CameraDriverInterface* X2Test::LinkedDriver(int* pId, const DriverOptions& opt)
{
    CameraDriverInterface* p = pHost->NewDriver(opt);
    EXPECT_EQ(0, Link(p));
    *pId = IdAtScan(0);
    EXPECT_TRUE(IsOpen(*pId));
    return p;
}

CameraDriverInterface* X2Test::PlugAndLink(const char* pszClass, int* pId, sim::Camera** ppCam,
                                           const DriverOptions& opt)
{
    sim::Camera* pCam = Plug(pszClass);
    if (ppCam)
        *ppCam = pCam;
    return pCam ? LinkedDriver(pId, opt) : nullptr;
}

CameraDriverInterface* X2Test::LinkAlone(const char* pszClass, int* pId, const char* pszRaw8Section)
{
    // The old drivers must go before their bus. The new bus holds just the one camera, which makes
    // index 0 in LinkedDriver() the right one, and the settings are in place before the driver is
    // created.
    pHost->DeleteAll();
    pBus.reset();
    pBus = std::make_unique<sim::Bus>();
    std::remove(SettingsPath().c_str());
    if (pszRaw8Section)
        WriteSettings(SectionXml(pszRaw8Section, ValueXml("ImageType", 4, nullptr, HexInt(EKR_IMG_RAW8))));
    return PlugAndLink(pszClass, pId);
}

bool X2Test::PlugTwo(const char* pszFirst, const char* pszSecond, int* pId0, int* pId1)
{
    if (!Plug(pszFirst) || !Plug(pszSecond))
        return false;
    *pId0 = IdAtScan(0);
    *pId1 = IdAtScan(1);
    return *pId0 >= 0 && *pId1 >= 0 && *pId0 != *pId1;
}

int X2Test::IdAtScan(int index)
{
    _EKR_CAMERA_INFO info = {};
    // The scan brings the plug-in's camera list in line with the bus before the index is used. If
    // the query fails, the test goes on with the zeroed info.
    PlugIn().GetNumOfConnectedCameras();
    EXPECT_EQ(EKR_OK, PlugIn().GetCameraProperty(&info, index));
    return info.iCameraID;
}

std::string X2Test::NameAtScan(int index)
{
    _EKR_CAMERA_INFO info = {};
    PlugIn().GetNumOfConnectedCameras();
    EXPECT_EQ(EKR_OK, PlugIn().GetCameraProperty(&info, index));
    return info.szName;
}

X2Test::Roi X2Test::RoiOf(int id)
{
    Roi roi;
    EXPECT_EQ(EKR_OK, PlugIn().GetROIFormat(id, &roi.iWidth, &roi.iHeight, &roi.iBin, &roi.eType));
    return roi;
}

bool X2Test::IsOpen(int id)
{
    int n = 0;
    // Reading the number of controls changes nothing on the camera, so its success serves as the
    // test for an open ID.
    return PlugIn().GetNumOfControls(id, &n) == EKR_OK;
}

long X2Test::ControlValue(int id, EKR_CONTROL_TYPE control)
{
    // An unlikely start value, so that a call which leaves the output unwritten stands out in the
    // failure message.
    long lValue = -12345;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKR_OK, PlugIn().GetControlValue(id, control, &lValue, &bAuto)) << "control " << control;
    return lValue;
}

bool X2Test::HasControl(int id, EKR_CONTROL_TYPE control)
{
    int n = 0;
    // A camera that is not open also gives false, so false alone does not prove that an open
    // camera lacks the control.
    if (PlugIn().GetNumOfControls(id, &n) != EKR_OK)
        return false;
    for (int i = 0; i < n; i++) {
        _EKR_CONTROL_CAPS caps;
        if (PlugIn().GetControlCaps(id, i, &caps) == EKR_OK && caps.eControl == control)
            return true;
    }
    return false;
}
