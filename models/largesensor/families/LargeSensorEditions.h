// The edition values every large-sensor camera shares: one skeleton, 12-bit
// sensors, the same exposure, gamma and bandwidth ranges, the same controls,
// heater and USB 3 controller with FPGA frame marks. A family's common record
// starts from it and sets what it leaves unset (geometry, gain and offset
// ranges, electrons per ADU, defaults, reference gains, line length); the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_LARGESENSOREDITIONS_H
#define EKR_LARGESENSOREDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace largeSensor {

inline constexpr CameraRecord kEditionBase = kSensorEditionBase;

} // namespace largeSensor

#endif // EKR_LARGESENSOREDITIONS_H
