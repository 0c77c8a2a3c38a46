// The edition values whole sets of cameras share, layered: every USB 3
// camera with an FPGA on the link; those of them with a 12-bit sensor and the
// usual controls and board; and those of them whose gain runs 0 to 600. A
// set's edition base starts from the layer it belongs to and sets what
// differs; a family's common record then sets what is left unset (geometry,
// electrons per ADU, defaults, reference gains, line length), and the
// completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_EDITIONBASES_H
#define EKR_EDITIONBASES_H

#include "common/CameraRecord.h"

// A USB 3 device with the FPGA's frame marks on the link and little-endian
// 16-bit samples, a board thermometer, the usual exposure, gamma and
// bandwidth ranges and automatic bandwidth at start.
inline constexpr CameraRecord kUsb3EditionBase = {
    .bUSB3Camera = true,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iFPSPerc = 80, .iFPSPercUSB3Default = 100, .bAutoFPS = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
    // TMP100 thermometer, USB 3 controller, FPGA frame marks, little-endian
    // 16-bit samples: the record's defaults.
};

// With a 12-bit sensor (RGGB in the colour editions), white balance 1 to 99,
// gain, exposure, offset and temperature controls, the on/off heater and the
// cooler driven by vendor request.
inline constexpr CameraRecord kSensorEditionBase = [] {
    CameraRecord e = kUsb3EditionBase;
    e.iBayerPattern = 0; // RGGB
    e.iBitDepth = 12;
    e.iWBMin = 1;
    e.iWBMax = 99;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = e.bCtrlTemperature = true;
    e.iHeaterType = 1;
    e.eCoolerDrive = RecordCoolerDrive::VendorRequest;
    return e;
}();

// With gain 0 to 600 (automatic to 300, the low reference at 0), offsets from
// 0, hardware bin and high-speed controls.
inline constexpr CameraRecord kGain600EditionBase = [] {
    CameraRecord e = kSensorEditionBase;
    e.iGainMin = 0;
    e.iGainMax = 600;
    e.iAutoGainMax = 300;
    e.iLowGain = 0;
    e.iOffsetMin = 0;
    e.bCtrlHardwareBin = e.bCtrlHighSpeed = true;
    return e;
}();

#endif // EKR_EDITIONBASES_H
