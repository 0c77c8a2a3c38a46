// The edition values every small-sensor camera of this set shares: the
// 12-bit sensor layer of common/EditionBases.h with the high-speed control
// (hardware bin is reached through a saved setting only, so no control). A
// family's common record starts from it and sets what it leaves unset
// (geometry, electrons per ADU, gain and offset ranges and defaults,
// reference gains, line length); the completeness check fails the build for
// a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLSENSOREDITIONS_H
#define EKR_SMALLSENSOREDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace smallsensor {

inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = kSensorEditionBase;
    e.bCtrlHighSpeed = true;
    return e;
}();

} // namespace smallsensor

#endif // EKR_SMALLSENSOREDITIONS_H
