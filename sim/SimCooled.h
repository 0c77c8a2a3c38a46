/*
 * Simulated cooled-edition cameras (models/framebuffer/families): the
 * frame-buffer camera of the class (SimFrameBuffer.h) whose sensor sends frames
 * only while it is out of standby (sensor register 0x3000 reads 0), as these
 * sensors do. Its builder is one line of the class look-up (SimProfiles.h),
 * ahead of the frame-buffer builder.
 */
#ifndef EKR_SIMCOOLED_H
#define EKR_SIMCOOLED_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a cooled-edition class ("CCameraS812MC_Pro");
// nullopt for a class of no cooled-edition family.
std::optional<CameraProfile> CooledProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMCOOLED_H
