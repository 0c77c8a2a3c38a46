/*
 * Simulated older-FPGA cameras: the profile of a camera class of the
 * older-FPGA families (models/olderfpga), built from the
 * same edition and family records that the library's classes use.
 */
#ifndef EKR_SIMOLDERFPGA_H
#define EKR_SIMOLDERFPGA_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of an older-FPGA class ("CCameraS813MC"): its product
// ID and name, the FPGA without frame buffer whose whole-byte control
// register stops the frames with bit 4 and sends one frame per falling edge
// of the trigger signal with bit 7, the cooler of the cooled editions, a
// board without trigger input, and a sensor that sends frames only out of
// standby (its standby register at 0). Frames are paced by the FPGA's VMAX
// and line length at the sensor clock of the read-out mode the sensor's
// registers select (the sensor's binning, else the speed bits; one clock for
// a sensor without speed register). A family with an on-chip thermometer
// gets it: latched, its registers read the camera's temperature by the
// thermometer's law. A board whose sensor times the frames (the family's
// pSensorTiming) is paced by the sensor's frame length and line length at
// its line clock, sends frames only while the sensor is also master-started,
// and sends 16-bit pixels when the FPGA's output register says so. Empty for
// a class of no older-FPGA family. Its builder is one line of the class
// look-up (SimProfiles.h).
std::optional<CameraProfile> OlderFpgaProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMOLDERFPGA_H
