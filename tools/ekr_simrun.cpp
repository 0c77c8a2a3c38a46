/*
 * ekr_simrun: plugs simulated cameras and runs a program that sees them as USB
 * devices, or lists them when no program is given.
 *
 *   ekr_simrun [--camera CAMERA[@PORT][,firmware=VERSION]]... [-- PROGRAM ARGS...]
 *   ekr_simrun --list
 *
 * CAMERA is a camera class ("CCameraS807MC_Pro"), its short form ("807MC_Pro";
 * --list prints these, one a line) or a supported product ID in hexadecimal
 * ("0x717a"; the camera presents that ID, also where its class serves several
 * IDs). PORT places it on a bus and port path in the kernel's notation: "2-1"
 * is port 1 of bus 2, "1-3.2" port 2 of a hub on port 3 of bus 1; without it
 * the camera takes the next free port of bus 1. VERSION (0 to 255, "0x20" in
 * hexadecimal) is the controller firmware version the camera reports instead
 * of its own: an old one makes the library of a USB 2.0 camera look for a
 * firmware update.
 * Without --camera one 807MC Pro is plugged.
 *
 * The program, a child process, runs with umockdev's library and the tool's own
 * (libekr_simrun_preload.so, beside the tool) preloaded: the simulated cameras
 * start inside the program when it initialises libusb, so frames reach its
 * transfer buffers without crossing a socket. Listing serves the cameras in
 * this process (the tool restarts itself under umockdev-wrapper for it).
 * Ctrl-C reaches the program (which sees it from the terminal) and the tool
 * waits for it; SIGTERM and SIGHUP are passed on to it. The program's exit
 * status is the tool's, 128 + the signal number when a signal ended it.
 */
#include "SimRunCameras.h"

#include <libusb-1.0/libusb.h>

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_iChild = 0;

void PassOn(int iSignal)
{
    if (g_iChild > 0)
        kill(static_cast<pid_t>(g_iChild), iSignal);
}

// The usage text: on standard output with status 0 when asked for (--help),
// else on standard error with status 2.
int Usage(bool bAsked = false)
{
    std::fprintf(bAsked ? stdout : stderr,
                 "usage: ekr_simrun [--camera CAMERA[@PORT][,firmware=VERSION]]... [-- PROGRAM ARGS...]\n"
                 "       ekr_simrun --list\n"
                 "  CAMERA   a camera class (CCameraS807MC_Pro), its short form (807MC_Pro;\n"
                 "           ekr_simrun --list prints them) or a supported product ID in\n"
                 "           hexadecimal (0x717a; the camera presents that very ID)\n"
                 "  PORT     bus and port path, e.g. 1-2 or 1-3.2 (default: next free port of bus 1)\n"
                 "  VERSION  controller firmware version the camera reports, 0 to 255 (e.g. 0x20)\n"
                 "Without --camera one 807MC_Pro is plugged.\n"
                 "Without a program the plugged cameras are listed.\n");
    return bAsked ? 0 : 2;
}

// The directory of this program ("" when unknown).
std::string SelfDir()
{
    char szSelf[4096];
    ssize_t n = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (n <= 0)
        return "";
    szSelf[n] = '\0';
    std::string strSelf = szSelf;
    return strSelf.substr(0, strSelf.rfind('/'));
}

// Prints the camera classes that --camera can name, one a line.
int ListClasses()
{
    for (const std::string& strName : simrun::ClassNames())
        std::printf("%s\n", strName.c_str());
    return 0;
}

int List()
{
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) {
        std::fprintf(stderr, "ekr_simrun: libusb_init failed\n");
        return 1;
    }
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    int count = 0;
    for (ssize_t i = 0; i < n; i++) {
        libusb_device_descriptor dd;
        if (libusb_get_device_descriptor(list[i], &dd) != 0 || dd.idVendor != EKR_VENDOR_ID)
            continue;
        uint8_t ports[8];
        int np = libusb_get_port_numbers(list[i], ports, 8);
        std::string path = "bus" + std::to_string(libusb_get_bus_number(list[i])) + ".port:";
        for (int k = 0; k < np; k++)
            path += std::to_string(ports[k]) + ",";
        const char* cls = EKRProductClass(dd.idProduct);
        std::printf("%04x:%04x %-16s %s\n", dd.idVendor, dd.idProduct, path.c_str(), cls ? cls : "(no class)");
        count++;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    std::printf("%d simulated camera(s)\n", count);
    return 0;
}

int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
{
    remove(pszPath);
    return 0;
}

// Removes the test beds that the program's processes left in the state
// directory (each file holds one path), then the directory itself.
void RemoveTestBeds(const std::string& strState)
{
    DIR* pDir = opendir(strState.c_str());
    if (!pDir)
        return;
    std::vector<std::string> vFiles;
    while (dirent* pEntry = readdir(pDir))
        if (pEntry->d_name[0] != '.')
            vFiles.push_back(strState + "/" + pEntry->d_name);
    closedir(pDir);
    for (const std::string& strFile : vFiles) {
        char szBed[4096] = "";
        if (FILE* pFile = std::fopen(strFile.c_str(), "r")) {
            if (!std::fgets(szBed, sizeof szBed, pFile))
                szBed[0] = '\0';
            std::fclose(pFile);
        }
        std::string strBed = szBed;
        if (!strBed.empty() && strBed.back() == '\n')
            strBed.pop_back();
        // Only a test bed of umockdev's that this user owns.
        struct stat st;
        const size_t szSlash = strBed.rfind('/');
        if (szSlash != std::string::npos && strBed.compare(szSlash + 1, 9, "umockdev.") == 0 &&
            lstat(strBed.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            nftw(strBed.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        std::remove(strFile.c_str());
    }
    rmdir(strState.c_str());
}

// Prepares the program's environment: umockdev's library and ours preloaded,
// the cameras to plug and the state directory. Prints why and returns false
// when it cannot.
bool PrepareEnvironment(const std::vector<std::string>& vSpecs, const std::string& strState)
{
    const std::string strPreload = SelfDir() + "/libekr_simrun_preload.so";
    if (access(strPreload.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "ekr_simrun: cannot find %s\n", strPreload.c_str());
        return false;
    }
    if (strPreload.find_first_of(" :\t\n") != std::string::npos) {
        std::fprintf(stderr, "ekr_simrun: %s cannot be preloaded from a path with spaces or colons\n",
                     strPreload.c_str());
        return false;
    }
    std::string strList = "libumockdev-preload.so.0:" + strPreload;
    const char* pszOld = std::getenv("LD_PRELOAD");
    if (pszOld && *pszOld)
        strList += std::string(":") + pszOld;
    std::string strCameras;
    for (const std::string& strSpec : vSpecs)
        strCameras += (strCameras.empty() ? "" : " ") + strSpec;
    if (strCameras.empty())
        strCameras = "807MC_Pro";
    // Nothing but the program's own cameras: no test bed of a caller's.
    unsetenv("UMOCKDEV_DIR");
    return setenv("LD_PRELOAD", strList.c_str(), 1) == 0 && setenv(simrun::kCamerasVar, strCameras.c_str(), 1) == 0 &&
           setenv(simrun::kStateVar, strState.c_str(), 1) == 0;
}

// Runs the program as a child and returns its exit status.
int RunChild(char** argv)
{
    // Signals stay blocked until the parent's handling is in place, so none is
    // lost between fork and sigaction; the child restores the defaults.
    sigset_t all, old;
    sigemptyset(&all);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&all, s);
    sigprocmask(SIG_BLOCK, &all, &old);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("ekr_simrun: fork");
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return 1;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execvp(argv[0], argv);
        std::fprintf(stderr, "ekr_simrun: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    g_iChild = pid;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN; // the terminal delivers these to the program too
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    sa.sa_handler = PassOn;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_iChild = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// Runs the program with the simulated cameras inside it; returns its exit status.
int RunProgram(char** argv, const std::vector<std::string>& vSpecs)
{
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strState = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/ekr_simrun.XXXXXX";
    if (!mkdtemp(&strState[0])) {
        std::fprintf(stderr, "ekr_simrun: cannot create %s: %s\n", strState.c_str(), std::strerror(errno));
        return 1;
    }
    int iStatus = PrepareEnvironment(vSpecs, strState) ? RunChild(argv) : 1;
    RemoveTestBeds(strState);
    return iStatus;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> vSpecs;
    int cmd = argc;
    bool bProgram = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            cmd = i + 1;
            bProgram = true;
            break;
        }
        if (a == "--help" || a == "-h")
            return Usage(true);
        if (a == "--list")
            return ListClasses();
        if (a == "--camera" && i + 1 < argc)
            vSpecs.push_back(argv[++i]);
        else
            return Usage();
    }
    if (bProgram && cmd >= argc)
        return Usage(); // "--" without a program
    std::vector<simrun::Placement> vPlaces;
    if (int iError = simrun::PlaceAll(vSpecs, &vPlaces))
        return iError;
    if (bProgram)
        return RunProgram(argv + cmd, vSpecs);

    // Listing: the cameras are served here, under umockdev-wrapper.
    if (!sim::Bus::Available()) {
        std::vector<char*> args;
        args.push_back(const_cast<char*>("umockdev-wrapper"));
        // /proc/self/exe names this program even when it was found through PATH.
        std::string strSelf = argv[0];
        char szSelf[4096];
        ssize_t n = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
        if (n > 0) {
            szSelf[n] = '\0';
            strSelf = szSelf;
        }
        args.push_back(&strSelf[0]);
        for (int i = 1; i < argc; i++)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("umockdev-wrapper", args.data());
        std::fprintf(stderr, "ekr_simrun: cannot run umockdev-wrapper: %s (scripts/setup installs it)\n",
                     std::strerror(errno));
        return 1;
    }
    sim::Bus bus;
    for (const simrun::Placement& place : vPlaces)
        if (!bus.Plug(place.profile, place.place.vPorts, place.place.iBus))
            return 1;
    return List();
}
