// The edition values every large-sensor camera shares: one skeleton, 12-bit
// sensors, the same exposure, gamma and bandwidth ranges, the same controls,
// heater and USB 3 controller with FPGA frame marks. A family's common record
// starts from it and sets what it leaves unset (geometry, gain and offset
// ranges, electrons per ADU, defaults, reference gains, line length); the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_SETLARGEEDITIONS_H
#define EKR_SETLARGEEDITIONS_H

#include "common/CameraRecord.h"

namespace setLarge {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iBitDepth = 12,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bCtrlTemperature = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .iHeaterType = 1,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
    // TMP100 thermometer, USB 3 controller, FPGA frame marks, little-endian
    // 16-bit samples: the record's defaults.
};

} // namespace setLarge

#endif // EKR_SETLARGEEDITIONS_H
