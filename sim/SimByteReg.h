/*
 * Simulated cameras of the byte-register skeleton: the profile of a camera
 * class on the byte-register skeleton (models/bytereg), built from the same
 * edition and family records that the library's classes use. Its builder is
 * one line of the class look-up (SimProfiles.h). (Family 808, the
 * byte-register sensor without FPGA, has its own: SimDirect808.h.)
 */
#ifndef EKR_SIMBYTEREG_H
#define EKR_SIMBYTEREG_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a byte-register class ("CCameraS822MC"): the
// record's camera without trigger read-out, paced by the sensor's frame and
// line length, its frames gated by the sensor's stream register. Nullopt for
// a class of no family of the skeleton.
std::optional<CameraProfile> ByteRegProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMBYTEREG_H
