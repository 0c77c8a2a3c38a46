/*
 * Simulated large-sensor cameras: the profile of a camera class of the
 * large-sensor families (models/largesensor), built from the same edition and
 * family records that the library's classes use.
 */
#ifndef EKR_SIMLARGESENSOR_H
#define EKR_SIMLARGESENSOR_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a large-sensor class ("CCameraS843MC_Pro"): its
// product ID and name, its FPGA with the DDR frame buffer when the edition
// has one, the cooler of the cooled editions (through the FPGA's cooler-power
// register where the record says so), frames paced by the sensor timing the
// class programs, a sensor whose streaming register stops the frames when
// it holds the family's stop value (the long exposure's hold value does
// not), the streaming register answered at its read-back address where the
// family reads it there, and a trigger-capable board where the family reads
// triggered frames. Empty for a
// class of no large-sensor family. Its builder is one line of the class
// look-up (SimProfiles.h).
std::optional<CameraProfile> LargeSensorProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMLARGESENSOR_H
