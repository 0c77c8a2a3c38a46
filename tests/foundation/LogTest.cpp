// Diagnostics and the rolling log file.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EKRLog.h"
#include "TestHome.h"
#include "XMLconfig.h"

namespace {

std::string Home()
{
    const char* h = getenv("HOME");
    return h ? h : "";
}

std::string Prefix(const char* func)
{
    return "[" + std::to_string(getpid()) + "," + std::to_string(syscall(SYS_gettid)) + " " +
           func + "]: ";
}

// Switches debug logging on for a scope and back off after it.
struct DebugOn {
    DebugOn() { g_bDebugPrint = true; }
    ~DebugOn() { g_bDebugPrint = false; }
};

std::string LogPath()
{
    char path[256];
    EKRLog::get_instance().getLogPath(path);
    return path;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(DbgPrintTest, DebugOffWritesNothingAnywhere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, in which nothing has logged yet.
    const std::string home = SubHome("debug-off");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            g_bDebugPrint = false;
            DbgPrint(-1, "ResetDevice", "quiet please\n");
            struct stat st;
            exit(stat((home + "/.KPL").c_str(), &st) == 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("quiet please")));
}

TEST(DbgPrintTest, LinesOnStandardErrorAndInTheLogFile)
{
    DebugOn on;
    std::string path = LogPath();
    EXPECT_EQ(path, Home() + "/.KPL/ekrcamerasdk/ekrcamerasdk.log");

    const std::string longMsg(300, 'x');
    struct Case {
        int iCamera;
        const char* func;
        std::string message;     // passed through "%s"
        std::string stderrText;  // what standard error gets after the prefix
        std::string recordText;  // the file record's message after the prefix
        bool bHexPrefix;
    } cases[] = {
        {-1, "ResetDevice", "ResetDevice\n", "ResetDevice\n", "ResetDevice", false},
        {0, "GetImage", "no newline", "no newline", "no newline", false},
        {0x1234, "GetImage", "frame 5 >>\n", "frame 5 >>\n", "frame 5 >>", true},
        {-1, "Twice", "two\n\n", "two\n\n", "two\n", false},
        {-1, "Percent", "100% done %s %d\n", "100% done %s %d\n", "100% done %s %d", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string prefix = c.bHexPrefix ? "[" + std::to_string(getpid()) + "," +
                                                std::to_string(syscall(SYS_gettid)) + " 1234::" +
                                                c.func + "]: "
                                          : Prefix(c.func);
        ::testing::internal::CaptureStderr();
        DbgPrint(c.iCamera, c.func, "%s", c.message.c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), prefix + c.stderrText);
        std::string log = ReadFile(path);
        EXPECT_TRUE(EndsWith(log, ": INFO EKRCamera : " + prefix + c.recordText + "\n"))
            << "log ends: " << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    }

    // A line longer than 255 characters is cut; the cut takes the newline.
    ::testing::internal::CaptureStderr();
    DbgPrint(-1, "Long", "%s\n", longMsg.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string prefix = Prefix("Long");
    EXPECT_EQ(err, prefix + longMsg.substr(0, 255 - prefix.size()));
    EXPECT_TRUE(EndsWith(ReadFile(path), " : " + err + "\n"));
}

TEST(DbgPrintTest, LogFileRollsAtItsSizeLimitWithPrivateModes)
{
    DebugOn on;
    std::string path = LogPath();
    std::string dir = Home() + "/.KPL/ekrcamerasdk";
    // The first backup; log4cpp chooses its exact name (".1" or ".01").
    auto firstBackup = [&]() -> std::string {
        for (const char* suffix : {".1", ".01"}) {
            struct stat st;
            if (stat((path + suffix).c_str(), &st) == 0)
                return path + suffix;
        }
        return "";
    };
    const std::string filler(200, 'r');

    // Standard error would get every line too: send it away meanwhile.
    int saved = dup(STDERR_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    close(devnull);
    struct stat st;
    int i = 0;
    for (; i < 60000 && (i % 100 != 0 || firstBackup().empty()); i++)
        DbgPrint(-1, "Roll", "%06d %s\n", i, filler.c_str());
    dup2(saved, STDERR_FILENO);
    close(saved);

    const std::string backup = firstBackup();
    ASSERT_FALSE(backup.empty()) << "no backup after " << i << " records";
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_GE(st.st_size, 5 * 1024 * 1024);
    EXPECT_LT(st.st_size, 5 * 1024 * 1024 + 1024);
    EXPECT_GT(i, 15000) << "rolled long before 5 MiB";
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 100 * 300);

    EXPECT_EQ(FileMode(Home() + "/.KPL"), 0700);
    EXPECT_EQ(FileMode(dir), 0700);
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_EQ(FileMode(backup), 0600);
}

TEST(DbgPrintTest, ThreadsLoggingWhileTheProcessExitsDoNotCrash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = SubHome("exit");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            // Registered before the log exists, as the camera table's teardown
            // is: it runs after the log was shut down.
            atexit([] { DbgPrint(-1, "teardown", "closing cameras\n"); });
            g_bDebugPrint = true;
            DbgPrint(-1, "main", "first\n");
            for (int t = 0; t < 3; t++) {
                std::thread([] {
                    for (;;)
                        DbgPrint(-1, "worker", "still here\n");
                }).detach();
            }
            usleep(20000);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A user id without a password entry, for running with no home directory.
uid_t UidWithoutHome()
{
    for (uid_t uid = 61000; uid < 65000; uid++)
        if (!getpwuid(uid))
            return uid;
    return 0;
}

// In a child process: becomes a user without a home directory and uses the
// log and the settings store; exits 0 when all of them refused to write.
void RunWithoutHome(uid_t uid, const std::string& cwd, const char* home)
{
    if (chdir(cwd.c_str()) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
        _exit(10);
    if (home)
        setenv("HOME", home, 1);
    else
        unsetenv("HOME");
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    g_bDebugPrint = true;
    DbgPrint(-1, "NoHome", "message\n");
    char path[256] = "x";
    EKRLog::get_instance().getLogPath(path);
    if (path[0] != '\0')
        _exit(11);
    char dir[256];
    if (initConfigSaveDir(dir) || initLogSaveDir(dir))
        _exit(12);
    xmlHandle h = {nullptr, nullptr};
    if (XMLCreateKey("EKRconfig.xml", "software\\x", &h, nullptr) ||
        XMLOpenKey("EKRconfig.xml", "software\\x", &h))
        _exit(13);
    XMLCloseKey(&h);
    _exit(0);
}

TEST(NoHomeTest, NothingIsWrittenAndNothingCrashes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a home directory";
    uid_t uid = UidWithoutHome();
    ASSERT_NE(uid, 0u);
    // The child changes into this directory: anything written relative to it
    // shows up there.
    chmod(getenv("EKR_TEST_ROOT_HOME"), 0711);
    const std::string cwd = SubHome("nohome-cwd");
    chmod(cwd.c_str(), 0777);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* homes[] = {nullptr, "", "relative/home"};
    for (const char* home : homes) {
        SCOPED_TRACE(home ? home : "(unset)");
        EXPECT_EXIT(RunWithoutHome(uid, cwd, home), ::testing::ExitedWithCode(0), "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "something was written relative to the working directory";
}

} // namespace
