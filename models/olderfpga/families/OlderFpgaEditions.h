// The edition values every older-FPGA camera shares: the layer of USB 3
// cameras with a 12-bit sensor and gain 0 to 600 (common/EditionBases.h);
// a family of another gain range sets its own. A family's common record
// starts from it and sets what differs and what is left unset (geometry,
// offset range, electrons per ADU, defaults, reference gains, line length);
// the completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_OLDERFPGAEDITIONS_H
#define EKR_OLDERFPGAEDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace olderFpga {

inline constexpr CameraRecord kEditionBase = kGain600EditionBase;

} // namespace olderFpga

#endif // EKR_OLDERFPGAEDITIONS_H
