/*
 * Simulated PYTHON-sensor cameras: the profile of a camera class of the
 * PYTHON-sensor families (models/python), built from the
 * same edition and family records that the library's classes use.
 */
#ifndef EKR_SIMPYTHON_H
#define EKR_SIMPYTHON_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a PYTHON-sensor class ("CCameraS803MC"): its
// product ID and name, the FPGA without frame buffer whose control register
// stops the frames with bit 4, a board without trigger input, and a sensor of
// 16-bit registers (read back big-endian, so the library's field writes
// modify them) that sends frames while its sequencer runs (bit 0 of register
// 0xC0). The sensor times the frames: one every frame period of its register
// plus the sensor's fixed part, or every exposure of its exposure register
// (microseconds) where that is longer. Empty for a class of no PYTHON-sensor
// family.
// Its builder is one line of the class look-up (SimProfiles.h).
std::optional<CameraProfile> PythonProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMPYTHON_H
