// The sensor window of the cooled-edition cameras as one rule with each
// family's numbers, and its laws as pure functions.
//
// The sensors of these cameras place their window themselves: a start
// column and a start row (in the sensor's own units: columns from a base,
// two units per row below a fixed top), a second copy of the start row, a
// pair of offsets that the sensor needs for windows starting low enough, a
// window end written with the start, and the window's width and height. In
// the hardware-bin read-out of some families the sensor window stays at the
// top left and the FPGA crops the region out of the binned frame instead.
//
// SetStartPos and Cam_SetResolution both write the window end: after
// SetResolution it holds the value Cam_SetResolution computed (from the start
// row with its two low bits cleared), after a later SetStartPos the one
// SetStartPos computed.
//
// Header only and free of library dependencies.
#ifndef EKR_COOLEDWINDOW_H
#define EKR_COOLEDWINDOW_H

#include "common/CameraRecord.h"

namespace cooled {

// Sensor registers of the window (16-bit values low byte first unless noted).
inline constexpr unsigned short kRegHStart = 0x302C;
inline constexpr unsigned short kRegWidth = 0x302E;
inline constexpr unsigned short kRegVStart = 0x3074;
inline constexpr unsigned short kRegVStartCopyLow = 0x308E;  // low byte of the start row + 1
inline constexpr unsigned short kRegVStartCopyHigh = 0x308F; // high byte of the start row
inline constexpr unsigned short kRegOffset1 = 0x30CE;        // 8-bit value, 0 in the register after it
inline constexpr unsigned short kRegOffset2 = 0x30C6;        // the same
inline constexpr unsigned short kRegEnd = 0x30D8;
inline constexpr unsigned short kRegHeight[] = {0x3076, 0x3090, 0x3308}; // three copies of the height

struct CooledWindow {
    int iWidthAlign = kUnset;     // sensor width = FPGA columns raised to a multiple of this...
    int iAddedColumns = kUnset;   // ...and the width register this more
    int iHStartMin = kUnset;      // start columns below this give this start; others
    int iHStartStep = kUnset;     //   (column / step) x step + base
    int iHStartBase = kUnset;
    int iVStartMin = kUnset;      // start rows below this give this start; others
    int iVStartRowAlign = kUnset; //   2 x (row rounded down to a multiple of this) + iVStartMin
    int iOffsetAbove = kUnset;    // starts above this get the offset pair, others (0, 0)
    int iOffset1 = kUnset;
    int iOffset2 = kUnset;
    int iEndAdd = kUnset;         // window end = start + 2 x output rows + this...
    int iEndCap = kUnset;         // ...at most this
    int iHeightMul = kUnset;      // height registers = FPGA rows x mul + add
    int iHeightAdd = kUnset;
    int iHBlank = kUnset;         // FPGA horizontal blank (plus the start column when the FPGA crops)
    bool bHardBinFpgaCrop = false; // hardware-bin read-out: fixed sensor window, the FPGA crops
};

constexpr bool CheckCooledWindow(const CooledWindow& w)
{
    EKR_REQUIRE_FIELD(w, iWidthAlign, kUnset)
    EKR_REQUIRE_FIELD(w, iAddedColumns, kUnset)
    EKR_REQUIRE_FIELD(w, iHStartMin, kUnset)
    EKR_REQUIRE_FIELD(w, iHStartStep, kUnset)
    EKR_REQUIRE_FIELD(w, iHStartBase, kUnset)
    EKR_REQUIRE_FIELD(w, iVStartMin, kUnset)
    EKR_REQUIRE_FIELD(w, iVStartRowAlign, kUnset)
    EKR_REQUIRE_FIELD(w, iOffsetAbove, kUnset)
    EKR_REQUIRE_FIELD(w, iOffset1, kUnset)
    EKR_REQUIRE_FIELD(w, iOffset2, kUnset)
    EKR_REQUIRE_FIELD(w, iEndAdd, kUnset)
    EKR_REQUIRE_FIELD(w, iEndCap, kUnset)
    EKR_REQUIRE_FIELD(w, iHeightMul, kUnset)
    EKR_REQUIRE_FIELD(w, iHeightAdd, kUnset)
    EKR_REQUIRE_FIELD(w, iHBlank, kUnset)
    return true;
}

// What SetStartPos programs for a stored start (sensor pixels) and the
// output height.
struct CooledStart {
    int iHStart;
    int iVStart;      // the copy register gets iVStart + 1
    int iOffset1, iOffset2;
    int iEnd;
    int iHBlank;      // FPGA horizontal blank
    int iVBlankAdd;   // FPGA vertical blank = skip lines + this
};

constexpr int WindowEnd(const CooledWindow& w, int start, int height)
{
    const long long end = static_cast<long long>(start) + 2LL * height + w.iEndAdd;
    return end > w.iEndCap ? w.iEndCap : static_cast<int>(end);
}

// fpgaCrops: the hardware-bin read-out of a family whose FPGA crops.
constexpr CooledStart CooledStartLaw(const CooledWindow& w, int x, int y, int height, bool fpgaCrops)
{
    if (fpgaCrops)
        return {w.iHStartMin, w.iVStartMin, 0, 0, WindowEnd(w, w.iVStartMin, height), x + w.iHBlank, y};
    const int h = x < w.iHStartMin ? w.iHStartMin : x / w.iHStartStep * w.iHStartStep + w.iHStartBase;
    const int v = y < w.iVStartMin ? w.iVStartMin : 2 * (y / w.iVStartRowAlign * w.iVStartRowAlign) + w.iVStartMin;
    const bool offsets = v > w.iOffsetAbove;
    return {h, v, offsets ? w.iOffset1 : 0, offsets ? w.iOffset2 : 0, WindowEnd(w, v, height), w.iHBlank, 0};
}

// What Cam_SetResolution programs for the FPGA frame (columns x rows), the
// stored start row and the output height.
struct CooledSize {
    int iWidthReg;
    int iHeightReg;
    int iEnd;
};

constexpr CooledSize CooledSizeLaw(const CooledWindow& w, int columns, int rows, int startY, int height,
                                   bool fpgaCrops)
{
    const int width = (columns + w.iWidthAlign - 1) / w.iWidthAlign * w.iWidthAlign;
    const int startRow = fpgaCrops || startY < w.iVStartMin ? w.iVStartMin : startY / 4 * 4;
    return {width + w.iAddedColumns, rows * w.iHeightMul + w.iHeightAdd, WindowEnd(w, startRow, height)};
}

} // namespace cooled

#endif // EKR_COOLEDWINDOW_H
