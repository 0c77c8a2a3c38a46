/*
 * Builds the class's frame-buffer profile and replaces its stream gate with one that reads the
 * FPGA and sensor registers on each call, so leaving standby needs no new profile.
 */
#include "SimCooled.h"

#include "SimFrameBuffer.h"
#include "framebuffer/families/CooledFamilies.h"

namespace sim {

namespace {

constexpr uint16_t kSensorStandby = 0x3000; // 1 standby, 0 operating

} // namespace

std::optional<CameraProfile> CooledProfile(const char* pszClass, const ProfileOptions& options)
{
    // Refused here, because FrameBufferProfile is not limited to cooled editions.
    if (!FindEditionIn(cooled::kFamilies, pszClass))
        return std::nullopt;
    std::optional<CameraProfile> p = FrameBufferProfile(pszClass, options);
    if (p)
        p->fnStreamGate = [](const Camera& cam) {
            return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && cam.SensorReg(kSensorStandby) == 0;
        };
    return p;
}

} // namespace sim
