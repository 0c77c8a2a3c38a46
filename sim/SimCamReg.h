/*
 * Simulated cameras of the camera-register skeleton: the profile of a camera
 * class on the camera-register skeleton (models/camreg), built from the same
 * edition and family records that the library's classes use.
 * Its builder is one line of the class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMCAMREG_H
#define EKR_SIMCAMREG_H

#include "SimProfiles.h"

namespace sim {

// Board type of the simulated camera-register cameras (and of the
// analog-front-end ones, SimFrontEnd.h): its FPGA reports edge and level
// trigger modes (and so keeps the trigger bit in the control words).
constexpr uint8_t kOwnRegisterBoardType = 0xC0;

// The simulated camera of a camera-register class ("CCameraS853MM_Pro"):
// its product ID and name, the FPGA with the DDR frame buffer of the editions
// that have one, the cooler of the cooled editions (on the FPGA on the GT),
// the board thermometer, frames paced by the VMAX and line length the class
// programs at the edition's sensor clock, and the link of a USB 3 or USB 2
// host port. Frames flow only while the stream is started, the FPGA runs and
// the sensor is awake (its state register at the running value). Nullopt for
// a class of no family of the skeleton.
std::optional<CameraProfile> OwnRegisterProfile(const char* pszClass, const ProfileOptions& options = {});

// Makes the DDR of a profile report ready only after iReinits
// re-initialisations (0x80 written to the buffer register); a negative
// value: never. A profile of a camera without DDR is left as it is.
void DdrReadyAfterReinits(CameraProfile& profile, int iReinits);

} // namespace sim

#endif // EKR_SIMCAMREG_H
