// The edition values every camera of set A shares: one skeleton, one sensor
// generation (12-bit ADC, gain 0 to 600, the same exposure, offset and
// bandwidth ranges), the same controls and the same board (thermometer,
// heater, cooler drive, USB 3 controller, FPGA frame marks). A family's
// common record starts from it and sets what it leaves unset (geometry,
// electrons per ADU, defaults, reference gains, line length); the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_SETAEDITIONS_H
#define EKR_SETAEDITIONS_H

#include "common/CameraRecord.h"

namespace setA {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iBitDepth = 12,
    .iGainMin = 0, .iGainMax = 600,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99,
    .iAutoGainMax = 300,
    .iLowGain = 0,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bCtrlTemperature = true, .bCtrlHardwareBin = true, .bCtrlHighSpeed = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .eThermometer = RecordThermometer::TMP100,
    .iHeaterType = 1,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
    .eController = RecordController::FX3,
    .eFrameLayout = RecordFrameLayout::FpgaMarks,
    .eSample16 = RecordSample16::LittleEndian,
};

} // namespace setA

#endif // EKR_SETAEDITIONS_H
