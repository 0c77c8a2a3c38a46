// Family 818, Mini and S editions: small uncooled cameras on the current USB
// controller with the 818 sensor (Sensor818.h) and no FPGA. Four editions:
// the Mini editions are USB 2 devices, the S editions USB 3 devices with the
// over-clock control; mono and colour of each. Frames arrive framed by the
// direct marks, 16-bit samples with the high 8 bits in the first byte.
//
// Header only (see DirectFamily.h): the library's classes (Family818.cpp) and
// the simulator's cameras read the same constants.
#ifndef EKR_FAMILY818DATA_H
#define EKR_FAMILY818DATA_H

#include "common/EditionOf.h"
#include "direct/DirectFamily.h"
#include "direct/families/Sensor818.h"

namespace family818 {

inline constexpr DirectFamily kFamily = {
    .pszName = "818",
    .pSensor = &sensor818::kSensor,
    .ullSlowAboveUs = 99999,
    .iSlowLine = 2498,
    .ullLongAboveUs = 4000000,
    .iLongFrameLines = 8191,
    .iLongWaitAddMs = 200,
    .uLongClockStopPauseMs = 200,
    .iDataBudgetLoad = 91,
    .iDataBudgetUsb2 = 43,
    .iAutoFpsUsb3 = 100,
    .iAutoFpsUsb2 = 86,
    .iLongLineAdd = 100,
    .bGamma16 = false,
};
static_assert(CheckDirectFamily(kFamily));

// What the four editions share.
inline constexpr CameraRecord kCommon = [] {
    CameraRecord e;
    e.iMaxWidth = 1280;
    e.iMaxHeight = 960;
    e.dPixelSize = 3.75;
    e.iBitDepth = 12;
    e.iBayerPattern = 2; // GRBG
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 3.52f;
    e.bST4Port = true;
    e.iGainMin = 0, e.iGainMax = 100, e.iGainDefault = 50;
    e.iExpMin = 64, e.iExpMax = 2000000000, e.iExpDefault = 14000;
    e.iGammaMin = 1, e.iGammaMax = 100, e.iGammaDefault = 50;
    e.iOffsetMin = 0, e.iOffsetMax = 20, e.iOffsetDefault = 0;
    e.iBandwidthMin = 40, e.iBandwidthMax = 100;
    e.iWBMin = 1, e.iWBMax = 100, e.iWBRDefault = 52, e.iWBBDefault = 95;
    e.iAutoGainMax = 50;
    e.iLowGain = 0, e.iOffsetLowGain = 2;
    e.iUnityGain = 28, e.iOffsetUnityGain = 5;
    e.iHighGain = 48, e.iOffsetHighGain = 9;
    e.usPkg = 1650;
    e.iFPSPerc = 86, e.iFPSPercUSB3Default = 100, e.bAutoFPS = true;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = true;
    e.bCtrlBandwidth = e.bCtrlBandwidthAuto = e.bCtrlTemperature = true;
    e.bSupportRAW8 = e.bSupportRAW16 = true;
    e.eThermometer = RecordThermometer::SensorInside;
    e.eFrameLayout = RecordFrameLayout::DirectMarks;
    e.eSample16 = RecordSample16::SwappedHigh12;
    return e;
}();

// An edition: the common record with its names, colour, USB 3 flag,
// over-clock and high-speed controls.
struct Edition818 {
    const char* pszClass;
    const char* pszName;
    const char* pszShortName;
    bool bColor, bUSB3, bOverClock, bHighSpeed;
};

constexpr CameraRecord Edition(const Edition818& t)
{
    CameraRecord e = EditionOf(kCommon, {.pszClass = t.pszClass, .pszName = t.pszName,
                                         .pszShortName = t.pszShortName, .bCooled = false, .bColor = t.bColor,
                                         .bST4Port = true});
    e.bUSB3Camera = t.bUSB3;
    e.bCtrlOverClock = t.bOverClock;
    e.bCtrlHighSpeed = t.bHighSpeed;
    return e;
}

inline constexpr CameraRecord kMM_Mini = Edition({"CCameraS818MM_Mini", "KPL EKR818MM Mini", "EKR818MM-Mini",
                                                  false, false, false, false});
inline constexpr CameraRecord kMM_S = Edition({"CCameraS818MM_S", "KPL EKR818MM-S", "EKR818MM-S",
                                               false, true, true, true});
inline constexpr CameraRecord kMC_Mini = Edition({"CCameraS818MC_Mini", "KPL EKR818MC Mini", "EKR818MC-Mini",
                                                  true, false, false, true});
inline constexpr CameraRecord kMC_S = Edition({"CCameraS818MC_S", "KPL EKR818MC-S", "EKR818MC-S",
                                               true, true, true, true});

inline constexpr const CameraRecord* kEditions[] = {&kMM_S, &kMC_S, &kMM_Mini, &kMC_Mini};

} // namespace family818

#endif // EKR_FAMILY818DATA_H
