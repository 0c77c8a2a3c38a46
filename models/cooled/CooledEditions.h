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

namespace cooled {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iBitDepth = 12,
    .iGainMin = 0, .iGainMax = 600, .iGainDefault = 200,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 200, .iOffsetDefault = 1,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 52, .iWBBDefault = 95,
    .iAutoGainMax = 300,
    .iLowGain = 0, .iUnityGain = 100, .iHighGain = 360,
    .iOffsetLowGain = 10, .iOffsetUnityGain = 20, .iOffsetHighGain = 70,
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

} // namespace cooled

#endif // EKR_COOLEDEDITIONS_H
