/*
 * Looks a class up among the 854 editions, then the 856 ones, and completes a common base profile
 * with callbacks for frame size and frame interval. The callbacks read the camera's registers at
 * each call, so a changed window or exposure counts from the next call. The sensor clock is kept
 * beside the camera: the vendor hook stores it and the interval callback divides by it.
 */
#include "SimUsb2Sync.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "SimFirmware.h"
#include "SimFrameBuffer.h"
#include "SimDirect.h"
#include "SimUsb2.h"
#include "usb2sync/families/Usb2SyncFamilies.h"

namespace sim {

namespace {

// The sensor clock in MHz as the last clock request chose it (24 at power-on).
using ClockState = std::shared_ptr<std::atomic<int>>;

// Watches the clock requests, then lets the camera (and a hook installed
// before, such as a controller's firmware) answer them.
void WatchClock(CameraProfile& p, const ClockState& clock)
{
    // Taken before the next line replaces it, so WatchClock must run after whatever installs a
    // hook that is to stay in the chain.
    auto before = p.fnVendorHook;
    p.fnVendorHook = [clock, before](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        if (setup[1] == kReqSensorClk24)
            clock->store(24);
        else if (setup[1] == kReqSensorClk48)
            clock->store(48);
        return before ? before(cam, setup, data, result) : false;
    };
}

CameraProfile BaseProfile(const CameraRecord& edition, const ProfileOptions& options)
{
    CameraProfile p = NoFpgaRecordProfile(edition, options);
    p.dLinkBytesPerSec = -1; // a frame is there when the sensor has read it out
    p.fnStreamGate = [](const Camera& cam) { return cam.StreamStarted() && cam.SensorClockOn(); };
    return p;
}

} // namespace

std::optional<CameraProfile> Usb2SyncCameraProfile(const char* pszClass, const ProfileOptions& options)
{
    const family854::Family854* f854 = nullptr;
    if (const CameraRecord* e = FindEditionIn(kFamilies854, pszClass, &f854); e && f854) {
        CameraProfile p = BaseProfile(*e, options);
        // The callbacks copy the pointer, not the value, so copies of this profile share one
        // clock.
        auto clock = std::make_shared<std::atomic<int>>(24);
        WatchClock(p, clock);
        using namespace family854;
        p.fnFrameBytes = [](const Camera& cam) {
            return static_cast<size_t>(cam.CameraReg(kRegWinWidth)) * cam.CameraReg(kRegWinHeight) *
                   (cam.Output16() ? 2 : 1);
        };
        p.fnFrameIntervalUs = [clock](const Camera& cam) {
            const int line = cam.CameraReg(kRegWinWidth) + cam.CameraReg(kRegHBlank);
            const int rows = std::max<int>(cam.CameraReg(kRegWinHeight) + kFrameRowsAdd, cam.CameraReg(kRegExposure));
            // Clocks divided by MHz give microseconds: 1000 clocks by 480 rows take 20000 at 24
            // MHz, 10000 at 48.
            return static_cast<double>(line) * rows / clock->load();
        };
        return p;
    }
    const family856::Family856* f856 = nullptr;
    if (const CameraRecord* e = FindEditionIn(kFamilies856, pszClass, &f856); e && f856) {
        CameraProfile p = BaseProfile(*e, options);
        // Its controller takes firmware from the library: a current one.
        p.ucFirmwareVersion = kUsb2CurrentFirmware;
        AddExtension<FX2Controller>(p, FX2Controller::Options{});
        // Until the first clock request, frames are paced at 48 MHz here, against 24 for the 854
        // table.
        auto clock = std::make_shared<std::atomic<int>>(48);
        WatchClock(p, clock);
        using namespace family856;
        p.fnFrameBytes = [](const Camera& cam) {
            // The registers hold the size less one: 1279 and 1023 give 1280 x 1024, 1310720 bytes,
            // or twice that with 16-bit output.
            return (static_cast<size_t>(cam.CameraReg(kRegColSize)) + 1) * (cam.CameraReg(kRegRowSize) + 1u) *
                   (cam.Output16() ? 2 : 1);
        };
        p.fnFrameIntervalUs = [clock](const Camera& cam) {
            const int line = LineLength(cam.CameraReg(kRegColSize) + 1);
            const int rows = std::max<int>(cam.CameraReg(kRegRowSize) + 1 + kFrameRowsAdd, cam.CameraReg(kRegExposure));
            return static_cast<double>(line) * rows / clock->load();
        };
        return p;
    }
    return std::nullopt;
}

} // namespace sim
