/*
 * Simulated small-sensor cameras: the profile of a camera class of the
 * small-sensor layer's families (models/smallsensor), built from the same
 * edition and family records that the library's classes use.
 * Its builder is one line of the class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMSMALLSENSOR_H
#define EKR_SIMSMALLSENSOR_H

#include "SimProfiles.h"

namespace sim {

// Board type of the simulated small-sensor cameras with trigger read-out: its
// FPGA reports the edge trigger modes (the others get the plain board).
constexpr uint8_t kSmallSensorBoardType = 160;

// The simulated camera of a small-sensor class ("CCameraS838MC_Pro"): its
// product ID and name, its FPGA with the DDR frame buffer when the edition
// has one, the cooler of the cooled editions, and frames paced by the VMAX
// and line length the class programs at the sensor clock: 20000 kHz with the
// frame buffer, else the clock that the speed code (and the sensor's own
// binning, where the sensor has it) selects. A USB 2 camera runs a USB 2 link whatever the port.
// Nullopt for a class of no small-sensor family.
std::optional<CameraProfile> SmallSensorProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMSMALLSENSOR_H
