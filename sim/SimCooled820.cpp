/*
 * Builds the frame-buffer profile of a family-820 class and gives it a stream gate that reads the
 * power register on each call.
 */
#include "SimCooled820.h"

#include "SimFrameBuffer.h"
#include "common/FamilyEditions.h"
#include "framebuffer/families/Family820Data.h"

namespace sim {

std::optional<CameraProfile> Cooled820Profile(const char* pszClass, const ProfileOptions& options)
{
    static constexpr FamilyEditions<FrameBufferFamily> family[] = {
        EditionsOf(family820::kFamily, family820::kEditions)};
    if (!FindEditionIn(family, pszClass))
        return std::nullopt;
    std::optional<CameraProfile> p = FrameBufferProfile(pszClass, options);
    if (p)
        p->fnStreamGate = [](const Camera& cam) {
            // Only the standby bit is masked out, so other bits of the power register do not hold
            // back frames.
            return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) &&
                   !(cam.SensorReg(sensor820::kRegPower) & sensor820::kPowerStandby);
        };
    return p;
}

} // namespace sim
