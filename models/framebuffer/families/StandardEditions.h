// The standard editions on the frame-buffer skeleton (families 807, 809, 811,
// 831 and 848; namespace standard): the edition values every one of their cameras
// shares, one sensor generation (12-bit ADC, gain 0 to 600, the same exposure,
// offset and bandwidth ranges), the same controls and the same board
// (thermometer, heater, cooler drive, USB 3 controller, FPGA frame marks). A
// family's common record starts from it and sets what it leaves unset
// (geometry, electrons per ADU, defaults, reference gains, line length); the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_STANDARDEDITIONS_H
#define EKR_STANDARDEDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace standard {

inline constexpr CameraRecord kEditionBase = kGain600EditionBase;

} // namespace standard

#endif // EKR_STANDARDEDITIONS_H
