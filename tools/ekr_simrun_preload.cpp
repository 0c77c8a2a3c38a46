/*
 * Simulated cameras inside the program that ekr_simrun runs.
 *
 * The launcher preloads this library beside umockdev's into the program. The
 * first time the program initialises libusb, the library plugs the cameras
 * named by the launcher's --camera arguments (EKR_SIMRUN_CAMERAS) into a bus of
 * simulated cameras in this very process, then lets libusb start. The cameras
 * then write frame data straight into the program's transfer buffers, so each
 * streams at the rate its timing and link allow, instead of every byte
 * crossing umockdev's socket from another process.
 *
 * Each process under the launcher that initialises libusb gets cameras of its
 * own; a process that never does starts no simulator. The bus lives until the
 * process ends (libusb handles may be open until then); the path of its test
 * bed is left in the launcher's directory (EKR_SIMRUN_STATE) for the launcher
 * to remove once the program has ended.
 */
#include "SimRunCameras.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

namespace {

sim::Bus* g_pBus = nullptr; // never destroyed: the program may use its cameras up to its end

// Leaves the test bed's directory in the launcher's state directory.
void RecordTestBed(const std::string& strRoot)
{
    const char* pszState = std::getenv(simrun::kStateVar);
    if (!pszState || !*pszState)
        return;
    const std::string strFile = std::string(pszState) + "/" + std::to_string(getpid());
    int fd = open(strFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const std::string strLine = strRoot + "\n";
    ssize_t n = write(fd, strLine.data(), strLine.size());
    (void)n;
    close(fd);
}

void PlugCameras()
{
    const char* pszCameras = std::getenv(simrun::kCamerasVar);
    if (!pszCameras || !sim::Bus::Available())
        return;
    std::vector<std::string> vSpecs;
    std::istringstream in(pszCameras);
    for (std::string strSpec; in >> strSpec;)
        vSpecs.push_back(strSpec);
    std::vector<simrun::Placement> vPlaces;
    if (simrun::PlaceAll(vSpecs, &vPlaces) != 0)
        return; // the launcher checked them; it printed why
    g_pBus = new sim::Bus(); // this process is the USB client: frames go straight into its buffers
    const std::string strSys = g_pBus->SysRoot(); // <test bed>/sys
    const size_t szSlash = strSys.rfind('/');
    if (szSlash != std::string::npos && szSlash > 0)
        RecordTestBed(strSys.substr(0, szSlash));
    for (const simrun::Placement& place : vPlaces) {
        sim::Camera* pCam = g_pBus->Plug(place.profile, place.place.vPorts, place.place.iBus);
        if (!pCam) {
            std::fprintf(stderr, "ekr_simrun: could not plug a simulated camera\n");
            continue;
        }
        // Nobody reads these cameras' request logs, and a log would grow by
        // every request for as long as the program runs (megabytes a minute
        // for a program that opens, streams and closes in a loop). The
        // tests, which read theirs, keep them whole rather than a window of
        // the latest requests: they count and index requests over whole runs.
        pCam->SetRequestLog(false);
    }
}

void StartOnce()
{
    static std::once_flag once;
    std::call_once(once, PlugCameras);
}

#if defined(LIBUSB_API_VERSION) && LIBUSB_API_VERSION >= 0x0100010A
using InitOptions = const struct libusb_init_option*;
#else
using InitOptions = const void*; // this libusb has no such call; programs built for a later one may
#endif

template <typename Fn> Fn Next(const char* pszName)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, pszName));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int libusb_init(libusb_context** ppCtx)
{
    StartOnce();
    static auto pfnReal = Next<int (*)(libusb_context**)>("libusb_init");
    return pfnReal ? pfnReal(ppCtx) : LIBUSB_ERROR_OTHER;
}

// libusb 1.0.27 and later also initialise through this one (its options are
// passed on untouched, whatever their layout).
__attribute__((visibility("default"))) int libusb_init_context(libusb_context** ppCtx, InitOptions pOptions,
                                                               int iOptions)
{
    StartOnce();
    static auto pfnReal = Next<int (*)(libusb_context**, InitOptions, int)>("libusb_init_context");
    return pfnReal ? pfnReal(ppCtx, pOptions, iOptions) : LIBUSB_ERROR_OTHER;
}

} // extern "C"
