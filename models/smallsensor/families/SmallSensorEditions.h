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

// The 1936 x 1096 sensors (families 838, 832 and 845): bins 1 and 2, gain 0
// to 600 (200 at start, automatic to 300, the low reference at 0), offsets
// from 0 (1 at start), white balance 52 / 95. A family sets its pixel size,
// electrons per ADU, highest offset, reference points and line length.
inline constexpr CameraRecord k1936EditionBase = [] {
    CameraRecord e = kEditionBase;
    e.iMaxWidth = 1936;
    e.iMaxHeight = 1096;
    SetRecordBins(e, {1, 2});
    e.iGainMin = 0;
    e.iGainMax = 600;
    e.iGainDefault = 200;
    e.iAutoGainMax = 300;
    e.iLowGain = 0;
    e.iOffsetMin = 0;
    e.iOffsetDefault = 1;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    return e;
}();

} // namespace smallsensor

#endif // EKR_SMALLSENSOREDITIONS_H
