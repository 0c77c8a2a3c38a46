/*
 * Simulated cameras of the cooled editions' family 820
 * (models/framebuffer/families): the frame-buffer camera of the class
 * (SimFrameBuffer.h) whose sensor sends frames only while bit 0 of its register
 * 0x00 (standby) is clear. Its builder is one line of the class look-up
 * (SimProfiles.h), ahead of the other cooled editions' builder.
 */
#ifndef EKR_SIMCOOLED820_H
#define EKR_SIMCOOLED820_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a family-820 class ("CCameraS820MC_Pro"); nullopt
// for any other class.
std::optional<CameraProfile> Cooled820Profile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMCOOLED820_H
