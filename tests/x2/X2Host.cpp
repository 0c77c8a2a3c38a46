#include "X2Host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <tinyxml.h>

#include "SimFrameBuffer.h"

namespace {

// Settings and log files of the tests go below a fresh home directory, made
// before the library is loaded.
::testing::Environment* const g_pEnv =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment("ekr-x2-home-"));

PlugInLibrary LoadPlugIn(std::string* pError)
{
    PlugInLibrary lib = {};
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
    EKR_X2_LOAD(GetVideoData);
    EKR_X2_LOAD(GetExpStatus);
    EKR_X2_LOAD(EnableDebugLog);
    EKR_X2_LOAD(GetDebugLogPath);
#undef EKR_X2_LOAD
    return lib;
}

} // namespace

const PlugInLibrary& PlugIn()
{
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
        if (rec->iDepth > 0 && owner == self && !bAllowNesting) {
            rec->vErrors.push_back("nested lock of a mutex that does not nest");
            rec->iLocks++;
            rec->iDepth++;
            return;
        }
    }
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

int FakeFacade::doCommand(const int& /*command*/, void* /*in*/, void* out)
{
    if (out)
        *static_cast<void**>(out) = nullptr;
    return 1;
}

// ---- Host -----------------------------------------------------------------------

CameraDriverInterface* FakeHost::NewDriver(const DriverOptions& opt)
{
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
        pFacade = new FakeFacade(d.deleted);
        pSleeper = new LoggedService<SleeperInterface>(d.deleted, "sleeper");
        pIni = new LoggedService<BasicIniUtilInterface>(d.deleted, "iniutil");
        pLogger = new LoggedService<LoggerInterface>(d.deleted, "logger");
    }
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
    if (!pBus)
        return;
    pHost->DeleteAll();
    pHost->ExpectLocksBalanced();
    pHost.reset();
    for (int id = 0; id < 256; id++)
        PlugIn().CloseCamera(id);
    pBus.reset();
    PlugIn().GetNumOfConnectedCameras(); // frees every ID for the next test
}

sim::Camera* X2Test::Plug(const char* pszClass, bool bUsb3Host)
{
    sim::Camera* pCam = pBus->Plug(sim::FrameBufferProfile(pszClass, bUsb3Host));
    EXPECT_TRUE(pCam) << pszClass;
    return pCam;
}

sim::Camera* X2Test::Plug(const sim::CameraProfile& profile)
{
    sim::Camera* pCam = pBus->Plug(profile);
    EXPECT_TRUE(pCam) << profile.strName;
    return pCam;
}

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

int X2Test::IdAtScan(int index)
{
    _EKR_CAMERA_INFO info = {};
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

bool X2Test::IsOpen(int id)
{
    int n = 0;
    return PlugIn().GetNumOfControls(id, &n) == EKR_OK;
}

long X2Test::ControlValue(int id, EKR_CONTROL_TYPE control)
{
    long lValue = -12345;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKR_OK, PlugIn().GetControlValue(id, control, &lValue, &bAuto)) << "control " << control;
    return lValue;
}

bool X2Test::HasControl(int id, EKR_CONTROL_TYPE control)
{
    int n = 0;
    if (PlugIn().GetNumOfControls(id, &n) != EKR_OK)
        return false;
    for (int i = 0; i < n; i++) {
        _EKR_CONTROL_CAPS caps;
        if (PlugIn().GetControlCaps(id, i, &caps) == EKR_OK && caps.eControl == control)
            return true;
    }
    return false;
}
