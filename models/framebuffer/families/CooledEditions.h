// The edition values every cooled-edition camera shares: a 12-bit sensor
// with gain 0 to 600 (default 200), exposure 32 us to 2000 s, offset 0 to 200
// (default 1), bandwidth 40 to 100 % (80, automatic, 100 on a USB 3 host),
// white balance 52 / 95, the same controls, reference gains and board
// (thermometer, on/off heater, cooler drive by vendor request, USB 3
// controller, FPGA frame marks). Every family has a plain edition (guide
// port, no frame buffer) and a cooled one (frame buffer, no guide port). A
// family's common record starts from it and sets what it leaves unset
// (geometry, electrons per ADU, line length); the completeness check fails
// the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_COOLEDEDITIONS_H
#define EKR_COOLEDEDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace cooled {

inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = kGain600EditionBase;
    e.iGainDefault = 200;
    e.iOffsetMax = 200;
    e.iOffsetDefault = 1;
    e.iWBRDefault = 52;
    e.iWBBDefault = 95;
    e.iUnityGain = 100;
    e.iHighGain = 360;
    e.iOffsetLowGain = 10;
    e.iOffsetUnityGain = 20;
    e.iOffsetHighGain = 70;
    return e;
}();

} // namespace cooled

#endif // EKR_COOLEDEDITIONS_H
