// Records of the hand-built test camera classes that describe little more than
// a name and a sensor size: kBareRecord holds the camera object's own start
// values for everything else, so applying it changes nothing a test did not
// ask for.
#ifndef EKR_TESTS_TESTRECORDS_H
#define EKR_TESTS_TESTRECORDS_H

#include "common/ApplyRecord.h"
#include "common/CameraRecord.h"

inline constexpr CameraRecord kBareRecord = {
    .pszClass = "",
    .pszName = "",
    .pszShortName = "",
    .iMaxWidth = 0,
    .iMaxHeight = 0,
    .dPixelSize = 0,
    .iBitDepth = 0,
    .acBins = {1},
    .fElecPerADU = 0,
    .iGainMin = 0, .iGainMax = 0, .iGainDefault = 0,
    .iExpMin = 0, .iExpMax = 0, .iExpDefault = 0,
    .iGammaMin = 0, .iGammaMax = 0, .iGammaDefault = 0,
    .iOffsetMin = 0, .iOffsetMax = 0, .iOffsetDefault = 0,
    .iBandwidthMin = 0, .iBandwidthMax = 0,
    .iAutoGainMax = 50,
    .usPkg = 0,
    .iFPSPerc = 0,
    .iFPSPercUSB3Default = 0,
};
static_assert(CheckCameraRecord(kBareRecord));

#endif // EKR_TESTS_TESTRECORDS_H
