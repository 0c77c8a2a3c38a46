// The edition values every older-FPGA camera shares: 12-bit colour sensors
// behind the older FPGA without frame buffer, the same exposure, gamma,
// white-balance and bandwidth ranges, the same controls (hardware bin and
// high speed included), the guide port, the heater and the USB 3 controller
// with FPGA frame marks. A family's common record starts from it and sets
// what it leaves unset (geometry, gain and offset ranges, electrons per ADU,
// defaults, reference gains, line length); the completeness check fails the
// build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_OLDERFPGAEDITIONS_H
#define EKR_OLDERFPGAEDITIONS_H

#include "common/CameraRecord.h"

namespace setOlder {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB
    .bUSB3Camera = true,
    .iBitDepth = 12,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99,
    .iFPSPerc = 80, .bAutoFPS = true,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bCtrlTemperature = true, .bCtrlHardwareBin = true, .bCtrlHighSpeed = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    .iHeaterType = 1,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
    // TMP100 thermometer, USB 3 controller, FPGA frame marks, little-endian
    // 16-bit samples: the record's defaults.
};

} // namespace setOlder

#endif // EKR_OLDERFPGAEDITIONS_H
