// The example program, linked against the shipped library, run by the
// launcher under a simulated camera: what a newcomer's first command does.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "ProductIds.h"
#include "SimProfiles.h"

namespace {

// Joins the pieces of a command line.
template <class... T>
std::string Join(const T&... parts)
{
    std::string s;
    (s.append(parts), ...);
    return s;
}

// Runs a shell command line and returns its standard output; the exit status
// goes to *piStatus (-1 when it did not end normally).
std::string RunCommand(const std::string& strCommand, int* piStatus)
{
    std::string strOut;
    *piStatus = -1;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return strOut;
    char acBuf[4096];
    size_t n;
    while ((n = fread(acBuf, 1, sizeof acBuf, pPipe)) > 0)
        strOut.append(acBuf, n);
    int iStatus = pclose(pPipe);
    if (iStatus != -1 && WIFEXITED(iStatus))
        *piStatus = WEXITSTATUS(iStatus);
    return strOut;
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& strText)
{
    std::vector<std::string> vLines;
    std::istringstream in(strText);
    for (std::string strLine; std::getline(in, strLine);)
        vLines.push_back(strLine);
    return vLines;
}

// Reads a binary PGM of 8-bit samples.
bool ReadPgm(const std::string& strPath, int* piWidth, int* piHeight, std::vector<uint8_t>* pvPixels)
{
    std::ifstream in(strPath, std::ios::binary);
    std::string strMagic;
    int iMax = 0;
    if (!(in >> strMagic >> *piWidth >> *piHeight >> iMax) || strMagic != "P5" || iMax != 255)
        return false;
    in.get(); // the single white-space character before the samples
    pvPixels->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return pvPixels->size() == static_cast<size_t>(*piWidth) * static_cast<size_t>(*piHeight);
}

// The shipped class that the demo uses, else the first shipped class built.
const CameraClassRow* DemoClass(const std::vector<CameraClassRow>& vRows)
{
    for (const CameraClassRow& row : vRows)
        if (row.strClass == "CCameraS807MC_Pro")
            return &row;
    for (const CameraClassRow& row : vRows)
        if (!row.bTestModel)
            return &row;
    return nullptr;
}

TEST(FirstLight, ExampleUnderLauncherListsCapturesAndWritesThePattern)
{
    if (!sim::Bus::Available())
        GTEST_SKIP() << "simulated cameras need umockdev-wrapper";
    const std::vector<CameraClassRow> vRows = BuiltCameraClasses();
    const CameraClassRow* pRow = DemoClass(vRows);
    if (!pRow)
        GTEST_SKIP() << "the library is built without a camera class";

    const std::string strImage = std::string(std::getenv("HOME")) + "/first_light.pgm";
    std::remove(strImage.c_str());
    // Two cameras, so that the list shows more than the one opened.
    const std::string strCommand = Join(EKR_SIMRUN_PATH, " --camera ", pRow->strClass, " --camera ", pRow->strClass, "@2-1 -- ", EKR_EXAMPLE_PATH,
         " --frames 5 --width 64 --height 32 --exposure 1000 --output ", strImage, " 2>&1");
    int iStatus = -1;
    const std::string strOut = RunCommand(strCommand, &iStatus);
    ASSERT_EQ(iStatus, 0) << strOut;
    EXPECT_NE(strOut.find("2 camera(s) found"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("Controls:"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("frame 5/5"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("frames per second"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("Image written to " + strImage), std::string::npos) << strOut;

    int iWidth = 0, iHeight = 0;
    std::vector<uint8_t> vPixels;
    ASSERT_TRUE(ReadPgm(strImage, &iWidth, &iHeight, &vPixels));
    EXPECT_EQ(iWidth, 64);
    EXPECT_EQ(iHeight, 32);
    EXPECT_TRUE(IsClassPatternFrame(pRow->strClass, vPixels.data(), vPixels.size(), iWidth));
}

TEST(FirstLight, LauncherReportsTheProgramsExitStatus)
{
    if (!sim::Bus::Available())
        GTEST_SKIP() << "simulated cameras need umockdev-wrapper";
    int iStatus = -1;
    RunCommand(Join(EKR_SIMRUN_PATH, " -- sh -c 'exit 7'"), &iStatus);
    EXPECT_EQ(iStatus, 7);
    RunCommand(Join(EKR_SIMRUN_PATH, " -- sh -c 'kill -TERM $$'"), &iStatus);
    EXPECT_EQ(iStatus, 128 + 15);
    std::string strRefused = RunCommand(Join(EKR_SIMRUN_PATH, " --camera NoSuchModel -- true 2>&1"), &iStatus);
    EXPECT_EQ(iStatus, 2);
    EXPECT_NE(strRefused.find("ekr_simrun: no camera class CCameraSNoSuchModel"), std::string::npos) << strRefused;
    EXPECT_NE(strRefused.find("PID_cameras of core/ProductIds.h"), std::string::npos) << strRefused;
    EXPECT_NE(strRefused.find("ekr_simrun --list"), std::string::npos) << strRefused;
    // --help: the usage on standard output, with the camera plugged by default.
    strRefused = RunCommand(Join(EKR_SIMRUN_PATH, " --help 2>/dev/null"), &iStatus);
    EXPECT_EQ(iStatus, 0);
    EXPECT_NE(strRefused.find("usage: ekr_simrun"), std::string::npos) << strRefused;
    EXPECT_NE(strRefused.find("Without --camera one 807MC_Pro is plugged."), std::string::npos) << strRefused;
    EXPECT_NE(strRefused.find("ekr_simrun --list"), std::string::npos) << strRefused;
    // A class of the product table that the simulator cannot present is refused by name.
    for (int i = 0; i < EKR_PID_COUNT; i++) {
        const char* pszClass = PID_cameras[i].pszClass;
        if (!pszClass || sim::HasClassProfile(pszClass))
            continue;
        const std::string strOut =
            RunCommand(Join(EKR_SIMRUN_PATH, " --camera ", pszClass, " -- true 2>&1"), &iStatus);
        EXPECT_EQ(iStatus, 2);
        EXPECT_NE(strOut.find(std::string("no simulator profile for ") + pszClass), std::string::npos) << strOut;
        break;
    }
    // Without a program it lists what it plugged, where it was asked to.
    std::string strOut = RunCommand(Join(EKR_SIMRUN_PATH, " --camera 0x714a@1-4.2 --camera 809MC"), &iStatus);
    EXPECT_EQ(iStatus, 0);
    EXPECT_NE(strOut.find("3e7c:714a bus1.port:4,2,"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("CCameraS809MC"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("2 simulated camera(s)"), std::string::npos) << strOut;
    // Ports that collide are refused before the program runs.
    RunCommand(Join(EKR_SIMRUN_PATH, " --camera 809MC@1-2 --camera 809MC@1-2.1 -- true 2>/dev/null"), &iStatus);
    EXPECT_EQ(iStatus, 1);
    // A program in the child process sees the same cameras through the library.
    strOut = RunCommand(Join(EKR_SIMRUN_PATH, " --camera 0x714a@1-4.2 --camera 809MC@3-1 -- ", EKR_EXAMPLE_PATH, " --list"),
                        &iStatus);
    EXPECT_EQ(iStatus, 0);
    EXPECT_NE(strOut.find("2 camera(s) found"), std::string::npos) << strOut;
}

// --list names every class of the product table once, in the short form that
// --camera takes, and --camera plugs each name listed. A product ID plugs a
// camera that presents that very ID on USB, also where one class serves
// several IDs.
TEST(FirstLight, LauncherListsItsClassesAndPlugsTheProductIdAsked)
{
    if (!sim::Bus::Available())
        GTEST_SKIP() << "simulated cameras need umockdev-wrapper";
    int iStatus = -1;
    const std::string strList = RunCommand(Join(EKR_SIMRUN_PATH, " --list"), &iStatus);
    ASSERT_EQ(iStatus, 0) << strList;
    std::vector<std::string> vListed = Lines(strList);
    std::vector<std::string> vClasses; // each class of the table once
    for (const EKR_PID_ENTRY& entry : PID_cameras)
        if (entry.pszClass && std::find(vClasses.begin(), vClasses.end(), entry.pszClass) == vClasses.end())
            vClasses.push_back(entry.pszClass);
    std::vector<std::string> vExpected;
    for (const std::string& strClass : vClasses)
        vExpected.push_back(strClass.substr(std::string("CCameraS").size()));
    std::sort(vListed.begin(), vListed.end());
    std::sort(vExpected.begin(), vExpected.end());
    EXPECT_EQ(vListed, vExpected);

    // All of them at once, 100 root ports of a bus each, listed by class.
    std::string strArgs;
    for (size_t i = 0; i < vListed.size(); i++)
        strArgs += Join(" --camera ", vListed[i], "@", std::to_string(1 + i / 100), "-", std::to_string(1 + i % 100));
    // The listing alone: what goes to standard error (a sanitizer's report,
    // say) could break its lines.
    const std::string strPlugged = RunCommand(Join(EKR_SIMRUN_PATH, strArgs), &iStatus);
    ASSERT_EQ(iStatus, 0) << strPlugged;
    std::vector<std::string> vPluggedClasses;
    for (const std::string& strLine : Lines(strPlugged))
        if (strLine.rfind("3e7c:", 0) == 0)
            vPluggedClasses.push_back(strLine.substr(strLine.rfind(' ') + 1));
    std::sort(vPluggedClasses.begin(), vPluggedClasses.end());
    std::sort(vClasses.begin(), vClasses.end());
    EXPECT_EQ(vPluggedClasses, vClasses);

    // Each product ID asked for, with the class it selects.
    const struct {
        const char* pszId;
        const char* pszClass;
    } aIds[] = {
        {"7148", "CCameraS826MM_Pro"}, {"7170", "CCameraS826MM_Pro"}, // the cooled 826's two IDs
        {"7113", "CCameraS835MC"},     {"7136", "CCameraS813MC"},     // the third of their classes
    };
    strArgs.clear();
    for (const auto& id : aIds)
        strArgs += Join(" --camera 0x", id.pszId);
    const std::string strIds = RunCommand(Join(EKR_SIMRUN_PATH, strArgs), &iStatus);
    ASSERT_EQ(iStatus, 0) << strIds;
    std::map<std::string, std::string> mClassOfId; // "3e7c:7170 bus1.port:2, CCameraS826MM_Pro"
    for (const std::string& strLine : Lines(strIds))
        if (strLine.rfind("3e7c:", 0) == 0)
            mClassOfId[strLine.substr(5, 4)] = strLine.substr(strLine.rfind(' ') + 1);
    for (const auto& id : aIds)
        EXPECT_EQ(mClassOfId[id.pszId], id.pszClass) << id.pszId << " in\n" << strIds;
}

// The cameras are served inside each process that initialises libusb (here the
// example program, not the shell that runs it), and the launcher removes their
// test beds once the program has ended.
TEST(FirstLight, LauncherServesInsideTheProgramAndCleansUp)
{
    if (!sim::Bus::Available())
        GTEST_SKIP() << "simulated cameras need umockdev-wrapper";
    char szTmp[] = "/tmp/ekr-simrun-tmpXXXXXX";
    ASSERT_NE(mkdtemp(szTmp), nullptr);
    const std::string strTmp = szTmp;
    int iStatus = -1;
    const std::string strOut =
        RunCommand(Join("TMPDIR=", strTmp, " ", EKR_SIMRUN_PATH, " --camera 807MC_Pro -- sh -c '", EKR_EXAMPLE_PATH,
                        " --list | grep -c \"camera ID\"; ls \"$EKR_SIMRUN_STATE\" | wc -l; ls \"$TMPDIR\" | grep -c umockdev'"),
                   &iStatus);
    EXPECT_EQ(iStatus, 0);
    // One camera listed; one process (the example) started a simulator, in a test bed of its own.
    EXPECT_EQ(strOut, "1\n1\n1\n");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(strTmp, ec)) << "left behind in " << strTmp;
    std::filesystem::remove_all(strTmp, ec);
}

} // namespace
