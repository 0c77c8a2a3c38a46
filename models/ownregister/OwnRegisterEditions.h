// The edition values every FPGA camera of the own-register set shares: a USB 3
// device with the FPGA's frame marks on the link and little-endian 16-bit
// samples, a board thermometer, the usual exposure, gamma and bandwidth
// ranges and automatic bandwidth at start. A family's common record starts
// from it and sets what it leaves unset (geometry, gains, offsets, defaults,
// line length, controls); the completeness check fails the build for a value
// left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_OWNREGISTEREDITIONS_H
#define EKR_OWNREGISTEREDITIONS_H

#include "common/CameraRecord.h"

namespace ownregister {

inline constexpr CameraRecord kEditionBase = {
    .bUSB3Camera = true,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .eThermometer = RecordThermometer::TMP100,
    .eController = RecordController::FX3,
    .eFrameLayout = RecordFrameLayout::FpgaMarks,
    .eSample16 = RecordSample16::LittleEndian,
};

} // namespace ownregister

#endif // EKR_OWNREGISTEREDITIONS_H
