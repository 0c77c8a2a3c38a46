// The camera settings file: when it is written, what it holds, and how the next
// camera object of the model loads it (limits applied, impossible flags kept off).
#include <fstream>
#include <sstream>
#include <string.h>

#include "CameraFactory.h"
#include "CameraFixture.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "StoredSettings.h"
#include "XMLconfig.h"
#include "common/ApplyRecord.h"
#include "framebuffer/families/Family807Data.h"

namespace {

const char* const kFile = "EKRconfig.xml";
const char* const kKey = "software\\EKRTEST";

// Writes values straight into the test camera's key.
class SettingsWriter {
public:
    SettingsWriter() { ok = XMLCreateKey(kFile, kKey, &h, nullptr); }
    ~SettingsWriter()
    {
        if (ok)
            XMLCloseKey(&h);
    }
    void Int(const char* name, int v)
    {
        unsigned char b[4];
        memcpy(b, &v, 4);
        XMLSetValueEx(h, name, nullptr, XML_TYPE_INT, b, 4);
    }
    void Bytes(const char* name, const std::string& bytes)
    {
        XMLSetValueEx(h, name, nullptr, XML_TYPE_BYTES, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
    }
    bool ok;

private:
    xmlHandle h;
};

// A value of the test camera's key, empty when missing.
std::string StoredValue(const char* name)
{
    return StoredSettingBytes(kFile, kKey, name);
}

int StoredInt(const char* name)
{
    std::string v = StoredValue(name);
    int i = -12345;
    if (v.size() == 4)
        memcpy(&i, v.data(), 4);
    return i;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* const kValueOrder[] = {
    "Exposure",     "Gain",           "Brightness", "Fclk",     "FPSPercentageUSB3", "CoolPowerPctg", "TargetTemp",
    "OverCLKPerc",  "Pattern",        "LibusbLogLever", "AutoBL", "OO",              "EE",            "OE",
    "EO",           "DebugPrint",     "AutoGainMax", "AutoExpMaxMs", "DestBrightness", "FlipRow",      "FlipColumn",
    "WB_Red",       "WB_Blue",        "AutoExp",    "AutoGain", "AutoFPS",           "RawOutput",     "HighSpeed",
    "AutoWB",       "HPC",            "HardwareBin", "CutDark", "BMPPATH",
};

} // namespace

TEST_F(CameraTest, SettingsAreSavedWhenVideoStopsAndLoadedByTheNextObject)
{
    PlugCamera();
    {
        auto cam = OpenCamera();
        cam->SetGain(42, false);
        cam->SetExp(5000000, true);
        cam->iBrightness = 7;
        cam->bFlipRow = true;
        cam->cEO = -3;
        strcpy(cam->szBMPPath, "/tmp/dark.bmp");
        ASSERT_TRUE(cam->StartCapture(false));
        EXPECT_FALSE(FileExists(SettingsFilePath())) << "nothing saved while capturing";
        ASSERT_TRUE(cam->StopCapture());
        EXPECT_TRUE(FileExists(SettingsFilePath()));
    }

    // The 33 values in their order (the USB 3 host's bandwidth name).
    const std::string text = ReadFile(SettingsFilePath());
    size_t pos = 0;
    for (const char* name : kValueOrder) {
        const size_t at = text.find(std::string("<") + name + " ", pos);
        ASSERT_NE(at, std::string::npos) << name << " missing or out of order";
        pos = at;
    }
    EXPECT_EQ(text.find("FPSPercentageUSB2"), std::string::npos);

    CTestCamera next;
    EXPECT_EQ(next.iGain, 42);
    EXPECT_EQ(next.lExposure, 100000u) << "a saved 5 s exposure loads as 100 ms";
    EXPECT_TRUE(next.bAutoExp);
    EXPECT_EQ(next.iBrightness, 7);
    EXPECT_TRUE(next.bFlipRow);
    EXPECT_FALSE(next.bFlipColumn);
    EXPECT_EQ(next.cEO, -3);
    EXPECT_STREQ(next.szBMPPath, "/tmp/dark.bmp");
    EXPECT_EQ(next.iFPSPercUSB3Default, 100);
    EXPECT_EQ(next.iFPSPerc, 80) << "no USB 2 value saved";
}

TEST_F(CameraTest, WhenSettingsAreSaved)
{
    sim::Camera* dev = PlugCamera();
    {
        // Stopping when nothing runs saves nothing; neither does closing a
        // camera that never captured.
        auto cam = OpenCamera();
        EXPECT_TRUE(cam->StopCapture());
        cam->CloseCamera();
        EXPECT_FALSE(FileExists(SettingsFilePath()));
    }
    {
        // Closing after a stopped video does not save again.
        auto cam = OpenCamera();
        ASSERT_TRUE(cam->StartCapture(false));
        cam->StopCapture();
        ASSERT_EQ(unlink(SettingsFilePath().c_str()), 0);
        cam->CloseCamera();
        EXPECT_FALSE(FileExists(SettingsFilePath()));
    }
    {
        // Closing after a single exposure saves.
        auto cam = OpenCamera();
        cam->SetGain(33, false);
        ASSERT_TRUE(cam->StartExposure());
        ASSERT_TRUE(WaitFor([&] { return !cam->IsCaptureRunning(); }));
        EXPECT_FALSE(FileExists(SettingsFilePath()));
        cam->CloseCamera();
        EXPECT_TRUE(FileExists(SettingsFilePath()));
        EXPECT_EQ(StoredInt("Gain"), 33);
        unlink(SettingsFilePath().c_str());
    }
    {
        // Closing while video runs saves through the stop.
        dev->SetSilent(true);
        auto cam = OpenCamera();
        cam->SetGain(34, false);
        ASSERT_TRUE(cam->StartCapture(false));
        cam->CloseCamera();
        EXPECT_EQ(StoredInt("Gain"), 34);
    }
}

TEST_F(CameraTest, LoadedValuesAreClampedAndImpossibleFlagsStayOff)
{
    {
        CTestCamera cam;
        cam.iGain = 9999;
        cam.iBrightness = -5;
        cam.iFPSPerc = 5;
        cam.bUSB3Host = false;
        cam.iTargetTemp = 99;
        cam.iOverCLKPerc = 77;
        cam.iAutoGainMax = 5000;
        cam.iAutoExpMaxMs = 10000000;
        cam.iDestBrightness = 999;
        cam.iWB_R = 0;
        cam.iWB_B = 1000;
        cam.ucLibusbLogLevel = 9;
        cam.fCoolPowerPctg = 150;
        cam.lExposure = 10;
        cam.bHardwareBin = true; // the test camera has no hardware bin
        cam.bHighSpeed = true;   // nor a high-speed mode
        cam.bAutoWB = true;      // nor colour
        cam.bAutoFPS = true;     // automatic bandwidth it has
        cam.SaveSetting();
    }
    EXPECT_EQ(StoredInt("Gain"), 9999) << "saved as it was";

    CTestCamera next;
    EXPECT_EQ(next.iGain, next.iGainMax);
    EXPECT_EQ(next.iBrightness, next.iOffsetMin);
    EXPECT_EQ(next.iFPSPerc, next.iBandwidthMin);
    EXPECT_EQ(next.iTargetTemp, 30);
    EXPECT_EQ(next.iOverCLKPerc, 0) << "the test camera has no over-clock control";
    EXPECT_EQ(next.iAutoGainMax, next.iGainMax);
    EXPECT_EQ(next.iAutoExpMaxMs, 60000);
    EXPECT_EQ(next.iDestBrightness, 160);
    EXPECT_EQ(next.iWB_R, next.iWBMin);
    EXPECT_EQ(next.iWB_B, next.iWBMax);
    EXPECT_EQ(next.ucLibusbLogLevel, 4);
    EXPECT_EQ(next.fCoolPowerPctg, 100.0f);
    EXPECT_EQ(next.lExposure, static_cast<unsigned long long>(next.iExpMin));
    EXPECT_FALSE(next.bHardwareBin);
    EXPECT_FALSE(next.bHighSpeed);
    EXPECT_FALSE(next.bAutoWB);
    EXPECT_TRUE(next.bAutoFPS);
}

TEST_F(CameraTest, SavedOverClockIsTakenOnlyByAModelWithTheControl)
{
    {
        CTestCamera cam;
        cam.iOverCLKPerc = 77;
        cam.SaveSetting();
    }
    CTestCamera without;
    without.LoadSetting();
    EXPECT_EQ(without.iOverCLKPerc, 0);
    CTestCamera with;
    with.bCtrlOverCLK = true;
    with.LoadSetting();
    EXPECT_EQ(with.iOverCLKPerc, 30) << "clamped to the control's range";
}

// Whether a saved mode flag is kept follows what the model's record says it
// can run, not whether it lists the control: a model that reaches hardware
// bin only through its saved setting keeps the flag; a mode it cannot run is
// cleared.
TEST_F(CameraTest, SavedModeFlagsFollowWhatTheRecordSaysTheModelCanRun)
{
    CameraRecord r = family807::kMC;
    r.bCtrlHardwareBin = false;
    r.bCtrlHighSpeed = false;
    r.bCanHardwareBin = true;
    r.bCanHighSpeed = false;
    {
        CTestCamera cam;
        ApplyCameraRecord(cam, r);
        cam.bHardwareBin = true;
        cam.bHighSpeed = true;
        cam.SaveSetting();
    }
    CTestCamera next;
    ApplyCameraRecord(next, r);
    next.LoadSetting();
    EXPECT_FALSE(next.bCtrlHardwareBin);
    EXPECT_TRUE(next.bHardwareBin);
    EXPECT_FALSE(next.bHighSpeed);
}

TEST_F(CameraTest, OlderAndPartialSettingsFiles)
{
    {
        SettingsWriter w;
        ASSERT_TRUE(w.ok);
        w.Int("AutoExpMax", 20); // seconds, written by earlier versions
        w.Int("FPSPercentageUSB3", 90);
        w.Int("FPSPercentageUSB2", 60);
        w.Int("CoolPowerPctg", 45);
        w.Bytes("Gain", std::string("\x05\x00", 2)); // malformed: two bytes
        w.Bytes("BMPPATH", std::string(300, 'a'));   // longer than the member
        w.Bytes("FlipColumn", "\x01");
    }
    CTestCamera a;
    EXPECT_EQ(a.iAutoExpMaxMs, 20000);
    EXPECT_EQ(a.iFPSPercUSB3Default, 90);
    EXPECT_EQ(a.iFPSPerc, 60);
    EXPECT_EQ(a.fCoolPowerPctg, 45.0f);
    EXPECT_EQ(a.iGain, 10) << "a malformed value keeps the model's default";
    EXPECT_STREQ(a.szBMPPath, "") << "an over-long path is refused";
    EXPECT_TRUE(a.bFlipColumn);

    {
        SettingsWriter w;
        w.Int("AutoExpMaxMs", 1500);
    }
    CTestCamera b;
    EXPECT_EQ(b.iAutoExpMaxMs, 1500) << "AutoExpMaxMs wins over AutoExpMax";

    // A cooler power of 45.9 is saved as 45; a missing one loads as 0.
    b.fCoolPowerPctg = 45.9f;
    b.SaveSetting();
    EXPECT_EQ(StoredInt("CoolPowerPctg"), 45);
    EXPECT_EQ(StoredInt("FPSPercentageUSB2"), 60) << "a camera not on a USB 3 host saves the USB 2 name";
}

TEST_F(CameraTest, SavedDebugSwitchTurnsTheProcessLogOnButNeverOff)
{
    {
        SettingsWriter w;
        w.Bytes("DebugPrint", std::string("\x00", 1));
    }
    g_bDebugPrint = true;
    {
        CTestCamera cam;
        EXPECT_FALSE(cam.bDebugPrint);
        EXPECT_TRUE(g_bDebugPrint);
    }
    g_bDebugPrint = false;
    {
        SettingsWriter w;
        w.Bytes("DebugPrint", "\x01");
    }
    {
        CTestCamera cam;
        EXPECT_TRUE(cam.bDebugPrint);
        EXPECT_TRUE(g_bDebugPrint);
        EKR_BOOL on = EKR_FALSE;
        EXPECT_TRUE(cam.GetDebugLogIsEnabled(&on));
        EXPECT_EQ(on, EKR_TRUE);
        EXPECT_TRUE(cam.EnableDebugLog(static_cast<EKR_BOOL>(2)));
        EXPECT_FALSE(g_bDebugPrint) << "only EKR_TRUE switches it on";
        EXPECT_FALSE(cam.bDebugPrint);
    }
    g_bDebugPrint = false;
}

TEST_F(CameraTest, SavedDarkSubtractionThatCannotLoadStaysOff)
{
    {
        SettingsWriter w;
        w.Bytes("CutDark", "\x01");
        w.Bytes("BMPPATH", "/nonexistent/dark.bmp");
    }
    CTestCamera cam;
    EXPECT_FALSE(cam.bCutDark);
    EXPECT_EQ(cam.iBin, 1);
    EXPECT_EQ(cam.iWidth, cam.iMaxWidth);
    EXPECT_EQ(cam.iHeight, cam.iMaxHeight);
    EXPECT_STREQ(cam.szBMPPath, "/nonexistent/dark.bmp");
}

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

void WriteSettingsFile(const std::string& text)
{
    std::ofstream(SettingsFilePath(), std::ios::binary | std::ios::trunc) << text;
}

// The settings file as the test camera saves it with gain 42.
std::string SavedWithGain42()
{
    {
        CTestCamera cam;
        cam.iGain = 42;
        cam.SaveSetting();
    }
    return ReadFile(SettingsFilePath());
}

// Constructs a test camera with the debug log on and returns its gain and
// what the log said. The time limit only ends a hang.
std::pair<int, std::string> ConstructWithLog()
{
    g_bDebugPrint = true;
    ::testing::internal::CaptureStderr();
    int gain = RunWithin(std::chrono::seconds(60), "constructing a camera", [] {
                   CTestCamera cam;
                   return cam.iGain;
               }).get();
    g_bDebugPrint = false;
    return {gain, ::testing::internal::GetCapturedStderr()};
}

// n attributes a0="" a1="" ..., each after a space.
std::string Attributes(int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += " a" + std::to_string(i) + "=\"\"";
    return out;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        n++;
    return n;
}

const std::string kSettingsTail = "</software>\n";

// The test camera's section of a settings file as it saves it (empty when
// there is none).
std::string TestCameraSection(const std::string& saved)
{
    const size_t open = saved.find("    <EKRTEST ");
    const size_t close = saved.find("    </EKRTEST>\n");
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return saved.substr(open, close + 15 - open);
}

// The saved file with as many copies of section as fit within bytes before
// its end, each under a model name of its own (EKRM0000, EKRM0001, ...).
std::string WithOtherModels(const std::string& saved, const std::string& section, size_t bytes)
{
    std::string text = saved.substr(0, saved.size() - kSettingsTail.size());
    for (int i = 0; text.size() + section.size() + kSettingsTail.size() <= bytes; i++) {
        std::string other = section;
        char name[16];
        snprintf(name, sizeof name, "EKRM%04d", i);
        other.replace(other.find("EKRTEST"), 7, name);
        other.replace(other.rfind("EKRTEST"), 7, name);
        text += other;
    }
    return text + kSettingsTail;
}

} // namespace

// A settings file larger, deeper or with more attributes on an element than
// the library ever writes is not handed to TinyXML, whose parser recurses per
// level (50,000 levels overflow the stack) and slows down out of proportion,
// nor is one that TinyXML would read past its end (a character cut off by the
// end of the file): it counts as a file that does not load, the camera keeps
// its defaults and one log line says why. The levels are counted where TinyXML
// reads markup: a comment ends at its first "-->", whatever bytes it holds, and
// a character that takes a zero byte with it leads on to what lies behind.
TEST_F(CameraTest, SettingsFileBeyondTheStoresShapeIsTreatedAsAbsent)
{
    const std::string saved = SavedWithGain42();
    ASSERT_NE(saved.find("<Gain "), std::string::npos);
    const std::string deep = "elements nested deeper than 32 levels";
    struct Case {
        const char* pszWhat;
        std::string strAppended; // after the saved settings
        const char* pszWhy;
    };
    const Case cases[] = {
        {"50,000 unclosed levels", Repeat("<a>", 50000), deep.c_str()},
        {"20,000 levels", Repeat("<a>", 20000) + Repeat("</a>", 20000), deep.c_str()},
        {"33 levels", Repeat("<a>", 32) + "<a/>" + Repeat("</a>", 32), deep.c_str()},
        {"1 MiB and one byte", std::string(1048577 - saved.size(), '\n'), "larger than 1048576 bytes"},
        {"17 attributes", "<m" + Attributes(17) + " />", "more than 16 attributes on an element"},
        {"33 levels after a comment ending in a Latin-1 byte",
         "<!-- K\xE4-->" + Repeat("<a>", 32) + "<a/>" + Repeat("</a>", 32), deep.c_str()},
        {"50,000 levels behind a zero byte that a character takes with it",
         "<m>x\xE0" + std::string(1, '\0') + Repeat("<a>", 50000), deep.c_str()},
        {"a character cut off by the end of the file", "<m>x\xE0",
         "a multi-byte character cut off by the end of the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        WriteSettingsFile(saved + c.strAppended);
        const auto [gain, log] = ConstructWithLog();
        EXPECT_EQ(gain, 10) << "the model's default";
        EXPECT_EQ(CountOf(log, "Error='" + std::string(c.pszWhy) + "'"), 1) << log;
        EXPECT_EQ(CountOf(log, "Could not load test file " + SettingsFilePath()), 1) << log;
    }
}

// A file as large, as deep and with as many attributes on an element as the
// limits allow loads: the saved settings of the test camera among many other
// models.
TEST_F(CameraTest, SettingsFileJustInsideTheLimitsLoads)
{
    const std::string saved = SavedWithGain42();
    const std::string section = TestCameraSection(saved);
    ASSERT_FALSE(section.empty());
    ASSERT_EQ(saved.compare(saved.size() - kSettingsTail.size(), kSettingsTail.size(), kSettingsTail), 0);

    std::string extra = "<m" + Attributes(16) + " />\n" + Repeat("<a>", 31) + "<a />" + Repeat("</a>", 31) + "\n";
    std::string text = WithOtherModels(saved, section, 1048576 - extra.size());
    text.insert(text.size() - kSettingsTail.size(), std::string(1048576 - text.size() - extra.size(), ' '));
    text += extra;
    ASSERT_EQ(text.size(), 1048576u);
    WriteSettingsFile(text);

    const auto [gain, log] = ConstructWithLog();
    EXPECT_EQ(gain, 42);
    EXPECT_EQ(CountOf(log, "Could not load"), 0) << log;
}

// A save never makes a file that the next load refuses. A compact file just
// inside the size limit, which TinyXML's layout (every element on a line of
// its own, indented) would take past it, is not rewritten at the load nor at
// the save: it loads again, with the other models' settings.
TEST_F(CameraTest, SavesNeverTakeASettingsFilePastTheSizeLimit)
{
    const std::string saved = SavedWithGain42();
    const std::string section = TestCameraSection(saved);
    ASSERT_FALSE(section.empty());
    // Other models' sections, each on one line.
    std::string compact;
    for (char c : section)
        if (c != '\n' && !(c == ' ' && (compact.empty() || compact.back() == '>')))
            compact += c;
    const std::string text = WithOtherModels(saved, compact, 1040000);

    WriteSettingsFile(text);
    {
        CTestCamera cam; // loads, and so rewrites the file
        EXPECT_EQ(cam.iGain, 42);
        cam.iGain = 43;
        cam.SaveSetting();
    }
    const std::string after = ReadFile(SettingsFilePath());
    EXPECT_TRUE(after == text) << "rewritten: " << text.size() << " bytes became " << after.size();
    {
        const auto [gain, log] = ConstructWithLog();
        EXPECT_EQ(gain, 42);
        EXPECT_EQ(CountOf(log, "Could not load"), 0) << log;
    }
    EXPECT_FALSE(StoredSettingBytes(kFile, "software\\EKRM0000", "Gain").empty());
}

namespace {

// A new object of one of the library's model classes, as the public interface
// makes it (its constructor loads the model's settings).
std::unique_ptr<CCameraBase> NewModel(const char* pszClass)
{
    const CameraFactory make = FindCameraClass(EKRProductIndex(EKRProductOfClass(pszClass)));
    EXPECT_NE(make, nullptr) << pszClass;
    return std::unique_ptr<CCameraBase>(make ? make() : nullptr);
}

int StoredGainOf(const char* pszKey)
{
    const std::string v = StoredSettingBytes(kFile, pszKey, "Gain");
    int i = -12345;
    if (v.size() == 4)
        memcpy(&i, v.data(), 4);
    return i;
}

} // namespace

// A settings file that TinyXML reads in full loads, whatever bytes its
// comments hold, however its text hides markup from a reader that goes byte by
// byte, and wherever it has a zero byte: the 807 MC Pro gets the gain it saved,
// and its saves keep the 856 MM's settings beside its own.
TEST_F(CameraTest, SettingsFileThatTinyXmlReadsLoadsWithEveryModelsSettings)
{
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS856MM"}) {
        std::unique_ptr<CCameraBase> cam = NewModel(pszClass);
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(cam->iGain, 77) << pszClass << ": the default must differ";
        cam->iGain = 77;
        cam->SaveSetting();
    }
    const std::string saved = ReadFile(SettingsFilePath());
    const size_t software = saved.find("<software ");
    ASSERT_NE(software, std::string::npos);
    ASSERT_NE(saved.find("<EKR807MC_Pro "), std::string::npos);
    ASSERT_NE(saved.find("<EKR856MM "), std::string::npos);
    auto before = [&](const std::string& node) { return saved.substr(0, software) + node + saved.substr(software); };
    struct Case {
        const char* pszWhat;
        std::string strText;
    };
    const Case cases[] = {
        {"a Latin-1 byte in a comment", before("<!-- K\xE4lte -->\n")},
        {"\"&#38\" without \";\" in a comment", before("<!-- &#38 -->\n")},
        // TinyXML reads "<a" as part of the character, and the 40 start tags
        // as part of the reference (up to the next ";").
        {"a UTF-8 lead byte before \"<a>\" in a text", saved + "<m>\xE0<a></m>\n"},
        {"a reference over 40 start tags", saved + "<m>&#x" + Repeat("<a>", 40) + "x41;</m>\n"},
        // TinyXML reads the zero byte as part of the character, and "</m>"
        // behind it.
        {"a UTF-8 lead byte before a zero byte in a text",
         saved + "<m>x\xC3" + std::string(1, '\0') + "</m>\n"},
        // A zero byte anywhere else ends the document.
        {"50,000 start tags behind a zero byte in a comment",
         saved + "<!-- " + std::string(1, '\0') + " -->" + Repeat("<a>", 50000)},
        // TinyXML's row and column tracking would halt at the zero byte and
        // walk the text before it again for every element behind (minutes).
        {"80,000 elements behind a long text and a zero byte",
         saved + "<m>" + std::string(500000, 'y') + "\xEF" + std::string(1, '\0') + "x</m>" +
             Repeat("<a/>", 80000) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        WriteSettingsFile(c.strText);
        // The time limit only ends a hang.
        const int gain = RunWithin(std::chrono::seconds(60), "loading and saving the settings", [] {
                             std::unique_ptr<CCameraBase> pro = NewModel("CCameraS807MC_Pro");
                             if (!pro)
                                 return -1;
                             const int loaded = pro->iGain;
                             pro->SaveSetting();
                             return loaded;
                         }).get();
        EXPECT_EQ(gain, 77) << "the saved gain";
        EXPECT_EQ(StoredGainOf("software\\EKR807MC_Pro"), 77);
        EXPECT_EQ(StoredGainOf("software\\EKR856MM"), 77) << "the 856 MM's settings are kept";
    }
}
