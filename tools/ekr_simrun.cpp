/*
 * ekr_simrun: plugs simulated cameras and runs a program that sees them as USB
 * devices, or lists them when no program is given.
 *
 *   ekr_simrun [--camera CAMERA[@PORT]]... [-- PROGRAM ARGS...]
 *
 * CAMERA is a camera class ("CCameraS807MC_Pro"), its short form ("807MC_Pro")
 * or a supported product ID in hexadecimal ("0x717a"). PORT places it on a bus
 * and port path in the kernel's notation: "2-1" is port 1 of bus 2, "1-3.2"
 * port 2 of a hub on port 3 of bus 1; without it the camera takes the next
 * free port of bus 1. Without --camera one 807MC Pro is plugged.
 *
 * The simulator runs in this process and serves the program, a child process,
 * through umockdev; the tool restarts itself under umockdev-wrapper when
 * needed. Ctrl-C reaches the program (which sees it from the terminal) and the
 * tool waits for it; SIGTERM and SIGHUP are passed on to it. The program's exit
 * status is the tool's, 128 + the signal number when a signal ended it.
 */
#include "Sim.h"
#include "SimFrameBuffer.h"

#include <libusb-1.0/libusb.h>

#include <signal.h>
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

int Usage()
{
    std::fprintf(stderr,
                 "usage: ekr_simrun [--camera CAMERA[@PORT]]... [-- PROGRAM ARGS...]\n"
                 "  CAMERA  a camera class (CCameraS807MC_Pro), its short form (807MC_Pro)\n"
                 "          or a supported product ID in hexadecimal (0x717a)\n"
                 "  PORT    bus and port path, e.g. 1-2 or 1-3.2 (default: next free port of bus 1)\n"
                 "Without a program the plugged cameras are listed.\n");
    return 2;
}

struct Placement {
    sim::CameraProfile profile;
    std::vector<uint8_t> vPorts; // empty: the next free root port
    int iBus = 1;
};

// Parses a whole number of [iMin, iMax] from the start of *ppsz, moving past it.
bool ParseNumber(const char** ppsz, int iBase, long lMin, long lMax, long* plValue)
{
    char* pszEnd = nullptr;
    errno = 0;
    long lValue = std::strtol(*ppsz, &pszEnd, iBase);
    if (errno != 0 || pszEnd == *ppsz || lValue < lMin || lValue > lMax || **ppsz == '-' || **ppsz == '+')
        return false;
    *ppsz = pszEnd;
    *plValue = lValue;
    return true;
}

// "B-P[.P]...": bus number, then port numbers from the root hub.
bool ParsePort(const char* psz, Placement* pPlace)
{
    long lValue = 0;
    if (!ParseNumber(&psz, 10, 1, 255, &lValue) || *psz++ != '-')
        return false;
    pPlace->iBus = static_cast<int>(lValue);
    for (;;) {
        if (pPlace->vPorts.size() == 7 || !ParseNumber(&psz, 10, 1, 127, &lValue))
            return false;
        pPlace->vPorts.push_back(static_cast<uint8_t>(lValue));
        if (*psz == '\0')
            return true;
        if (*psz++ != '.')
            return false;
    }
}

// The profile of a camera named by class, short class name or product ID.
bool ParseCamera(const std::string& strName, sim::CameraProfile* pProfile)
{
    if (strName.rfind("0x", 0) == 0 || strName.rfind("0X", 0) == 0) {
        const char* psz = strName.c_str() + 2;
        long lPid = 0;
        if (!ParseNumber(&psz, 16, 0, 0xFFFF, &lPid) || *psz != '\0' || EKRProductIndex(static_cast<int>(lPid)) < 0) {
            std::fprintf(stderr, "ekr_simrun: %s is not a supported product ID\n", strName.c_str());
            return false;
        }
        const char* pszClass = EKRProductClass(static_cast<int>(lPid));
        if (pszClass) {
            *pProfile = sim::FrameBufferProfile(pszClass);
        } else {
            *pProfile = sim::CameraProfile(); // supported, but no class drives it
            pProfile->usProductId = static_cast<uint16_t>(lPid);
        }
        return true;
    }
    std::string strClass = strName.rfind("CCameraS", 0) == 0 ? strName : "CCameraS" + strName;
    if (EKRProductOfClass(strClass.c_str()) < 0) {
        std::fprintf(stderr, "ekr_simrun: no camera class %s\n", strClass.c_str());
        return false;
    }
    *pProfile = sim::FrameBufferProfile(strClass.c_str());
    return true;
}

bool ParsePlacement(const std::string& strSpec, Placement* pPlace)
{
    size_t szAt = strSpec.find('@');
    if (!ParseCamera(strSpec.substr(0, szAt), &pPlace->profile))
        return false;
    if (szAt != std::string::npos && !ParsePort(strSpec.c_str() + szAt + 1, pPlace)) {
        std::fprintf(stderr, "ekr_simrun: bad port %s (bus-port[.port]..., e.g. 1-3.2)\n",
                     strSpec.c_str() + szAt + 1);
        return false;
    }
    return true;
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

} // namespace

int main(int argc, char** argv)
{
    if (!sim::Bus::Available()) {
        std::vector<char*> args;
        args.push_back(const_cast<char*>("umockdev-wrapper"));
        args.push_back(const_cast<char*>("/proc/self/exe"));
        for (int i = 1; i < argc; i++)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        // /proc/self/exe names this program even when it was found through PATH.
        char szSelf[4096];
        ssize_t n = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
        if (n > 0) {
            szSelf[n] = '\0';
            args[1] = szSelf;
        } else {
            args[1] = argv[0];
        }
        execvp("umockdev-wrapper", args.data());
        std::fprintf(stderr, "ekr_simrun: cannot run umockdev-wrapper: %s (scripts/setup installs it)\n",
                     std::strerror(errno));
        return 1;
    }
    std::vector<Placement> vPlaces;
    int cmd = argc;
    bool bProgram = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            cmd = i + 1;
            bProgram = true;
            break;
        }
        if (a == "--camera" && i + 1 < argc) {
            Placement place;
            if (!ParsePlacement(argv[++i], &place))
                return 2;
            vPlaces.push_back(place);
        } else {
            return Usage();
        }
    }
    if (bProgram && cmd >= argc)
        return Usage(); // "--" without a program
    if (vPlaces.empty()) {
        Placement place;
        ParsePlacement("807MC_Pro", &place);
        vPlaces.push_back(place);
    }

    sim::Bus::Options options;
    options.bInProcess = !bProgram; // a child process cannot take direct writes
    sim::Bus bus(options);
    for (const Placement& place : vPlaces)
        if (!bus.Plug(place.profile, place.vPorts, place.iBus))
            return 1;
    if (!bProgram)
        return List();
    return RunChild(argv + cmd);
}
