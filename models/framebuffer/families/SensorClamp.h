// The sensor clamp of the frame-buffer families whose sensor has one (the
// sensor of families 811 and 816): three registers written outside the hold,
// in this order, opened for video and closed for single exposures. A family
// names them in its record (clampOpen, clampClose); the skeleton writes them
// only when the kind of capture changes.
//
// Header only and free of library dependencies.
#ifndef EKR_SENSORCLAMP_H
#define EKR_SENSORCLAMP_H

#include "common/RegEntry.h"

inline constexpr REG_ENTRY kSensorClampOpen[] = {
    {0x3208, 0x20}, {0x321C, 0x01}, {0x3258, 0x01},
};
inline constexpr REG_ENTRY kSensorClampClose[] = {
    {0x3208, 0x00}, {0x321C, 0x00}, {0x3258, 0x00},
};

#endif // EKR_SENSORCLAMP_H
