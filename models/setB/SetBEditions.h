// The edition values every camera of set B shares: one sensor generation
// (12-bit ADC, gain 0 to 600 with the default 0, offset 0 to 300 with the
// default 15), the same exposure and bandwidth ranges, white balance 55 / 75
// in the colour editions, the same controls, a guide port on every edition,
// and the same board (thermometer, on/off heater, cooler drive, USB 3
// controller, FPGA frame marks, the DDR frame buffer). A family's common
// record starts from it and sets what it leaves unset (geometry, electrons
// per ADU, reference gains, line length); the completeness check fails the
// build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_SETBEDITIONS_H
#define EKR_SETBEDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionOf.h"

namespace setB {

inline constexpr CameraRecord kEditionBase = {
    .iBayerPattern = 0, // RGGB, kept by the mono editions as well
    .bST4Port = true,
    .bFrameBuffer = true,
    .bUSB3Camera = true,
    .iBitDepth = 12,
    .iGainMin = 0, .iGainMax = 600, .iGainDefault = 0,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 300, .iOffsetDefault = 15,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 55, .iWBBDefault = 75,
    .iAutoGainMax = 300,
    .iLowGain = 0,
    .iOffsetLowGain = 2, .iOffsetUnityGain = 5, .iOffsetHighGain = 15,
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

// Where the editions of a family differ beyond EditionOf's traits (cooled and
// uncooled editions of one sensor): electrons per ADU and the medium and high
// reference gains.
struct EditionReference {
    float fElecPerADU = static_cast<float>(kUnsetReal);
    int iUnityGain = kUnset;
    int iHighGain = kUnset;
};

// The edition of `common` with the traits of t and the reference values of r.
constexpr CameraRecord EditionWith(const CameraRecord& common, const EditionTraits& t, const EditionReference& r)
{
    CameraRecord e = EditionOf(common, t);
    e.fElecPerADU = r.fElecPerADU;
    e.iUnityGain = r.iUnityGain;
    e.iHighGain = r.iHighGain;
    return e;
}

} // namespace setB

#endif // EKR_SETBEDITIONS_H
