// The edition values every camera on the camera-register skeleton shares
// (namespace camreg): a USB 3 device with the FPGA's frame marks on the
// link and little-endian 16-bit samples, a board thermometer, the usual
// exposure, gamma and bandwidth ranges and automatic bandwidth at start. A
// family's common record starts from it and sets what it leaves unset
// (geometry, gains, offsets, defaults, line length, controls); the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_CAMREGEDITIONS_H
#define EKR_CAMREGEDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"

namespace camreg {

inline constexpr CameraRecord kEditionBase = kUsb3EditionBase;

} // namespace camreg

#endif // EKR_CAMREGEDITIONS_H
