#include "EKRLog.h"

#include <errno.h>
#include <pwd.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/RollingFileAppender.hh>

std::atomic<bool> g_bDebugPrint{false};
char g_szLogFilePath[256];

namespace {

const size_t kLogFileMaxSize = 5 * 1024 * 1024;
const unsigned int kLogFileBackups = 10;
const int kPriorityDebug = 700;

// Serialises records with the shutdown at exit. Never destroyed, so it is
// usable from exit handlers and from threads still running then.
std::mutex& RecordMutex()
{
    static std::mutex* pMutex = new std::mutex;
    return *pMutex;
}

// Set once log4cpp has been shut down; records are then dropped.
bool s_bLogClosed = false;

void ShutdownLog()
{
    std::lock_guard<std::mutex> lock(RecordMutex());
    s_bLogClosed = true;
    try {
        log4cpp::Category::shutdown();
    } catch (...) {
    }
}

// Formats like printf; to standard output when tag is null, else DbgPrint.
void Report(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(const char* tag, const char* format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (tag)
        DbgPrint(-1, tag, "%s", text);
    else
        fputs(text, stdout);
}

// The home directory: HOME when it is an absolute path, else the password
// database's entry for this user. False when there is none.
bool GetHomeDir(std::string& home)
{
    const char* env = getenv("HOME");
    if (env && env[0] == '/') {
        home = env;
        return true;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 16384;
    std::vector<char> buf(size);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] != '/')
        return false;
    home = result->pw_dir;
    return true;
}

} // namespace

bool makeDirSafe(const char* path, bool bFollowLink)
{
    struct stat st;
    int rc = bFollowLink ? stat(path, &st) : lstat(path, &st);
    if (rc != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        if (chmod(path, st.st_mode & 07755) != 0)
            return false;
    }
    return true;
}

bool makeBaseSaveDir(char* out, size_t outSize, bool bTrailingSlash, const char* logTag)
{
    std::string home;
    if (!GetHomeDir(home)) {
        Report(logTag, "get home path err\n");
        return false;
    }
    // Strip trailing slashes of the home directory ("/" stays "/").
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    std::string dir = (home == "/" ? "" : home) + "/.KPL";
    // Leave room for the names that the callers append.
    if (dir.size() + 64 >= outSize) {
        Report(logTag, "get home path err\n");
        return false;
    }

    struct stat st;
    if (stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Report(logTag, "get home path err\n");
        return false;
    }
    if (lstat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            Report(logTag, "mkdir err\n");
            return false;
        }
    }
    if (!makeDirSafe(dir.c_str(), true)) {
        Report(logTag, "chmod error: %s\n", dir.c_str());
        return false;
    }
    snprintf(out, outSize, "%s%s", dir.c_str(), bTrailingSlash ? "/" : "");
    return true;
}

bool initLogSaveDir(char* out)
{
    return makeBaseSaveDir(out, 256, false, nullptr);
}

EKRLog& EKRLog::get_instance()
{
    // Created on first use under the static-initialisation guard and never
    // destroyed (see ShutdownLog).
    static EKRLog* pInstance = new EKRLog();
    return *pInstance;
}

EKRLog::EKRLog() : pCategory(nullptr)
{
    try {
        log4cpp::Category::getRoot();
        pCategory = &log4cpp::Category::getInstance("EKRCamera");
        pCategory->setPriority(kPriorityDebug);

        char base[256] = {0};
        if (initLogSaveDir(base)) {
            char path[256];
            memcpy(path, base, sizeof path);
            printf("the filepath is : %s\n", path);
            strcat(path, "/ekrcamerasdk"); // initLogSaveDir leaves room for both names
            printf("the log file path is : %s\n", path);
            if (mkdir(path, 0700) != 0)
                printf("failed to create directory\n");
            bool bDirSafe = makeDirSafe(path, false);
            strcat(path, "/ekrcamerasdk.log");
            printf("the log is : %s\n", path);
            memcpy(g_szLogFilePath, path, sizeof g_szLogFilePath);

            // Write only into a directory of ours, and never through a
            // symbolic link or into another user's file.
            struct stat st;
            bool bFileSafe = true;
            if (lstat(path, &st) == 0) {
                bFileSafe = S_ISREG(st.st_mode) && st.st_uid == getuid();
                if (bFileSafe && (st.st_mode & 077))
                    bFileSafe = chmod(path, 0600) == 0;
            }
            if (bDirSafe && bFileSafe) {
                log4cpp::PatternLayout* pLayout = new log4cpp::PatternLayout();
                pLayout->setConversionPattern("%d: %p %c %x: %m%n");
                log4cpp::Appender* pAppender = new log4cpp::RollingFileAppender(
                    "rollfileAppender", path, kLogFileMaxSize, kLogFileBackups, true, 0600);
                pAppender->setLayout(pLayout);
                pCategory->addAppender(pAppender);
            } else {
                printf("the log file is not safe to write: %s\n", path);
            }
        }
    } catch (...) {
        // No failure of the log reaches its callers.
    }
    // Registered after log4cpp's own clean-up, so it runs before it.
    atexit(ShutdownLog);
}

void EKRLog::write(int priority, const char* text)
{
    std::lock_guard<std::mutex> lock(RecordMutex());
    if (s_bLogClosed || !pCategory)
        return;
    try {
        pCategory->log(static_cast<log4cpp::Priority::Value>(priority), std::string(text));
    } catch (...) {
    }
}

void EKRLog::setPriority(int priority)
{
    std::lock_guard<std::mutex> lock(RecordMutex());
    if (s_bLogClosed || !pCategory)
        return;
    try {
        pCategory->setPriority(static_cast<log4cpp::Priority::Value>(priority));
    } catch (...) {
    }
}

void EKRLog::info(const char* text)
{
    write(log4cpp::Priority::INFO, text);
}

void EKRLog::warn(const char* text)
{
    write(log4cpp::Priority::WARN, text);
}

void EKRLog::error(const char* text)
{
    write(log4cpp::Priority::ERROR, text);
}

void EKRLog::getLogPath(char* dst)
{
    memcpy(dst, g_szLogFilePath, sizeof g_szLogFilePath);
}

void DbgPrint(int cameraId, const char* func, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DbgPrintV(cameraId, func, format, args);
    va_end(args);
}

void DbgPrintV(int cameraId, const char* func, const char* format, va_list args)
{
    if (!g_bDebugPrint.load(std::memory_order_relaxed))
        return;

    char line[256] = {0};
    int pid = static_cast<int>(getpid());
    int tid = static_cast<int>(syscall(SYS_gettid));
    if (!func)
        func = "";
    int n;
    if (cameraId >= 1)
        n = snprintf(line, sizeof line, "[%d,%d %X::%s]: ", pid, tid, cameraId, func);
    else
        n = snprintf(line, sizeof line, "[%d,%d %s]: ", pid, tid, func);
    if (n < 0)
        n = 0;
    if (n < static_cast<int>(sizeof line) - 1 && format)
        vsnprintf(line + n, sizeof line - n, format, args);

    size_t len = strlen(line);
    // One write keeps lines of several threads apart.
    ssize_t w = write(STDERR_FILENO, line, len);
    (void)w;

    if (len > 0 && line[len - 1] == '\n')
        line[len - 1] = '\0';

    EKRLog& log = EKRLog::get_instance();
    log.setPriority(kPriorityDebug);
    log.info(line);
}
