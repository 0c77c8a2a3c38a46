// Family 803: a 640 x 480 camera with a 12-bit PYTHON-family sensor behind an
// FPGA without frame buffer, bin 1 only, in two editions: mono (RAW8 and
// RAW16) and colour. Exposures of 16 to 64,000 us in the sensor's own
// register; no long-exposure mode.
//
// Header only (see PythonFamily.h): the library's classes (Family803.cpp)
// and the simulator's cameras read the same constants.
#ifndef EKR_FAMILY803DATA_H
#define EKR_FAMILY803DATA_H

#include "common/EditionBases.h"
#include "common/EditionOf.h"
#include "olderfpga/OlderFpgaFamily.h"
#include "python/PythonFamily.h"

namespace family803 {

// After the sensor program at start-up: register 0xC7 at 72, the bits
// 0xC2[2] and 0x60[0] set.
inline constexpr PythonWrite kAfterProgram[] = {PyWhole(0xC7, 0x48), PyBit(0xC2, 2, 1), PyBit(0x60, 0, 1)};

inline constexpr PythonFamily kFamily = {
    .pszName = "803",
    .afterProgram = kAfterProgram,
    // Normal row overhead: rows of columns x 125 / 36 + 1000 ns, at least
    // 1000 ns; gain stage 3 below the switch (as the program loads it), 1
    // from it; 8-bit output format 1.
    .normal = {.iRowAddNs = 1000, .iRowFloorNs = 1000, .iStageLow = 0x1E3, .iStageHigh = 0x1E1, .iFpgaFormat8 = 1},
    // Zero row overhead: + 56 ns, at least 1260 ns; stages 1 and 4; format 0.
    .highSpeed = {.iRowAddNs = 56, .iRowFloorNs = 1260, .iStageLow = 0x1E1, .iStageHigh = 0x1E4, .iFpgaFormat8 = 0},
    .regs = {.usOffset = 0x80,
             .usFramePeriod = 0xC8,
             .usExposure = 0xC9,
             .usGainStage = 0xCC,
             .usDigitalGain = 0xCD,
             .usWindowColumns = 0x100,
             .usWindowFirstRow = 0x101,
             .usWindowLastRow = 0x102},
    .iSensorClk = 72,
    .iColumnExtra = 16,
    .iRowNsNum = 125,
    .iRowNsDen = 36,
    .iFrameExtraUs = 50,
    .llUsb2BytesPerSec = 43000000,
    // Digital gain 0x80 + 8 x gain below 16, 8 x gain from it.
    .iGainSwitch = 16,
    .iDigitalBaseLow = 0x80,
    .iDigitalStep = 8,
    // The window starts at a multiple of 16 columns and an even row.
    .iStartXAlign = 16,
    .iStartYAlign = 2,
    .ucCtrlInit = 0x10,
    .ucCtrlRun = 0x01,
    .ucCtrlStop = 0x11,
    .ucFormat16 = 0x11,
    // The capture thread of the older FPGA cameras (a device reset at the
    // sixth empty read, no frames in the trigger camera modes); exposures
    // never reach its long-exposure path.
    .capture = kOlderFpgaCaptureProfile,
    .longExposure = kOlderFpgaLongExposure,
};
static_assert(CheckPythonFamily(kFamily));

inline constexpr CameraRecord kCommon = [] {
    CameraRecord r = kUsb3EditionBase;
    r.iMaxWidth = 640;
    r.iMaxHeight = 480;
    r.dPixelSize = 4.8;
    r.iBitDepth = 12;
    SetRecordBins(r, {1});
    r.fElecPerADU = 0.0f; // none published
    r.iGainMin = 0;
    r.iGainMax = 100;
    r.iGainDefault = 50;
    r.iAutoGainMax = 50;
    r.iExpMin = 16;
    r.iExpMax = 64000;
    r.iExpDefault = 10000;
    r.iOffsetMin = 0;
    r.iOffsetMax = 240;
    r.iOffsetDefault = 1;
    r.iWBMin = 1;
    r.iWBMax = 99;
    r.iWBRDefault = 52;
    r.iWBBDefault = 95;
    r.iBayerPattern = 0; // RGGB
    r.usPkg = 4500;
    r.bCtrlGain = r.bCtrlExposure = r.bCtrlOffset = true;
    r.bCtrlHardwareBin = r.bCtrlHighSpeed = true;
    r.iHeaterType = 1;
    return r;
}();

inline constexpr CameraRecord kMM = EditionOf(kCommon, {
    .pszClass = "CCameraS803MM", .pszName = "KPL EKR803MM", .pszShortName = "EKR803MM",
    .bCooled = false, .bColor = false, .bST4Port = true, .bFrameBuffer = false});
inline constexpr CameraRecord kMC = EditionOf(kCommon, {
    .pszClass = "CCameraS803MC", .pszName = "KPL EKR803MC", .pszShortName = "EKR803MC",
    .bCooled = false, .bColor = true, .bST4Port = true, .bFrameBuffer = false});

inline constexpr const CameraRecord* kEditions[] = {&kMM, &kMC};

} // namespace family803

#endif // EKR_FAMILY803DATA_H
