// The edition values every small-sensor camera of this set shares: one
// generation of small sensors on the small-sensor layer (the same exposure
// and bandwidth ranges, automatic bandwidth, the same controls, board and
// USB 3 controller with FPGA frame marks). A family's common record starts
// from it and sets what it leaves unset (geometry, bit depth, electrons per
// ADU, gain and offset ranges and defaults, reference gains, line length);
// the completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLSENSOREDITIONS_H
#define EKR_SMALLSENSOREDITIONS_H

#include "common/CameraRecord.h"

namespace smallsensor {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bCtrlTemperature = true, .bCtrlHighSpeed = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .eThermometer = RecordThermometer::TMP100,
    .iHeaterType = 1,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
    .eController = RecordController::FX3,
    .eFrameLayout = RecordFrameLayout::FpgaMarks,
    .eSample16 = RecordSample16::LittleEndian,
};

} // namespace smallsensor

#endif // EKR_SMALLSENSOREDITIONS_H
