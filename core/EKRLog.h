/*
 * Diagnostics of the camera library.
 *
 * DbgPrint is silent while the process-wide switch g_bDebugPrint is off (one
 * atomic load, nothing else). When it is on, each message becomes one line,
 * prefixed "[pid,tid func]: " (or "[pid,tid ID::func]: " with a camera
 * number of 1 or more, in upper-case hexadecimal), on standard error, and one
 * record in the rolling log file "<home>/.KPL/ekrcamerasdk/ekrcamerasdk.log"
 * (5 MiB, 10 backups). A line holds at most 255 characters.
 *
 * The log singleton EKRLog is created on first use and is never destroyed:
 * an exit handler shuts log4cpp down, after which messages still reach
 * standard error, so threads that log while the process exits are safe.
 *
 * The log directory is created 0700 and the file 0600; with no usable home
 * directory nothing is written to disk.
 */
#ifndef EKR_EKRLOG_H
#define EKR_EKRLOG_H

#include <cstdarg>
#include <stddef.h>

#include <atomic>

namespace log4cpp {
class Category;
}

// Process-wide debug switch, off at load.
extern std::atomic<bool> g_bDebugPrint;

// Full path of the log file; empty until the log singleton exists, and empty
// when no home directory could be found.
extern char g_szLogFilePath[256];

void DbgPrint(int cameraId, const char* func, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// DbgPrint with the format's arguments as a va_list.
void DbgPrintV(int cameraId, const char* func, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Fills out (256 bytes) with "<home>/.KPL" and creates the directory (0700)
// when missing. False when no home directory can be found or the directory
// cannot be created or made safe. Messages go to standard output.
bool initLogSaveDir(char* out);

// The common part of initLogSaveDir and the settings store's
// initConfigSaveDir: "<home>/.KPL" (with a trailing slash when asked) into
// out (outSize bytes), the directory created 0700 when missing. An existing
// directory (or a link to one) must be owned by this user; group and world write
// permission is taken away from it. Messages go through DbgPrint under
// logTag, or to standard output when logTag is null.
bool makeBaseSaveDir(char* out, size_t outSize, bool bTrailingSlash, const char* logTag);

// Checks that path is a directory owned by this user (a symbolic link to one
// only when bFollowLink) and takes group and world write permission away from
// it. False when it is none of these or cannot be fixed.
bool makeDirSafe(const char* path, bool bFollowLink);

class EKRLog {
public:
    static EKRLog& get_instance();

    void setPriority(int priority); // log4cpp priority value (700 = DEBUG)
    void info(const char* text);
    void warn(const char* text);
    void error(const char* text);
    // Copies all 256 bytes of the log file's path to dst.
    void getLogPath(char* dst);

    log4cpp::Category* pCategory;

private:
    EKRLog();
    ~EKRLog() = delete; // lives until the process ends
    void write(int priority, const char* text);
};

#endif // EKR_EKRLOG_H
