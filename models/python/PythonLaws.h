// The laws of the PYTHON-sensor cameras as pure functions: timing geometry,
// row and frame time, the frame-period value for a bandwidth, gain words,
// the window's register values and the start's alignment.
//
// The floating-point steps follow the cameras' own arithmetic: the row time
// in microseconds is a single-precision value, the frame-period value is
// computed, converted to single precision and then truncated. Worked numbers:
// tests/laws/PythonLawsTest.cpp (also run as a 32-bit program).
//
// Header only and free of library dependencies.
#ifndef EKR_PYTHONLAWS_H
#define EKR_PYTHONLAWS_H

#include <algorithm>

#include "python/PythonFamily.h"

// Rows and columns the sensor's timing counts for a window.
struct PythonGeometry {
    long long llRows, llColumns;
};

constexpr PythonGeometry PythonTimingGeometry(const PythonFamily& f, bool hardwareBin, int bin, int width, int height)
{
    if (hardwareBin)
        return {height, width};
    return {static_cast<long long>(height) * bin, static_cast<long long>(width) * bin + f.iColumnExtra};
}

constexpr const PythonReadout& PythonReadoutOf(const PythonFamily& f, bool highSpeed)
{
    return highSpeed ? f.highSpeed : f.normal;
}

// Row time, nanoseconds.
constexpr long long PythonRowTimeNs(const PythonFamily& f, long long columns, bool highSpeed)
{
    const PythonReadout& r = PythonReadoutOf(f, highSpeed);
    return std::max(columns * f.iRowNsNum / f.iRowNsDen + r.iRowAddNs, static_cast<long long>(r.iRowFloorNs));
}

// Frame time, microseconds: rows times the row time in single precision, plus
// the fixed part, truncated.
inline int PythonFrameTimeUs(const PythonFamily& f, long long rows, long long rowNs)
{
    const float rowUs = static_cast<float>(rowNs) / 1000.0f;
    const float us = static_cast<float>(rows) * rowUs + static_cast<float>(f.iFrameExtraUs);
    return static_cast<int>(us);
}

// The highest frame rate of a frame time.
inline float PythonMaxFps(int frameTimeUs)
{
    return frameTimeUs > 0 ? 1000000.0f / static_cast<float>(frameTimeUs) : 0.0f;
}

// The frame rate a USB 2 host carries: the sensor's whole frames per second,
// at most what the link's bytes allow at bytesPerPixel (two integer steps).
inline int PythonUsb2Fps(const PythonFamily& f, float maxFps, long long rows, long long columns, int bytesPerPixel)
{
    const long long link = rows > 0 && columns > 0 ? f.llUsb2BytesPerSec / bytesPerPixel / rows / columns : 0;
    return static_cast<int>(std::min(static_cast<long long>(maxFps), link));
}

// The frame-period register for a frame rate and bandwidth percent: the
// period in microseconds stretched by 100 / percent, less the fixed part,
// converted to single precision and truncated; 0 to 0xFFFF.
inline int PythonFramePeriodValue(const PythonFamily& f, double fps, int percent)
{
    if (!(fps > 0) || percent <= 0)
        return 0xFFFF;
    const float v = static_cast<float>(100000000.0 / fps / percent - f.iFrameExtraUs);
    if (!(v > 0))
        return 0;
    return static_cast<int>(std::min(v, 65535.0f));
}

// The gain's stage and digital words.
struct PythonGainWords {
    int iStage, iDigital;
};

constexpr PythonGainWords PythonGain(const PythonFamily& f, int gain, bool highSpeed)
{
    const PythonReadout& r = PythonReadoutOf(f, highSpeed);
    if (gain < f.iGainSwitch)
        return {r.iStageLow, f.iDigitalBaseLow + f.iDigitalStep * gain};
    return {r.iStageHigh, f.iDigitalStep * gain};
}

// The window registers of a start and a size in sensor pixels (16 bits each).
struct PythonWindowWords {
    unsigned short usColumns, usFirstRow, usLastRow;
};

constexpr PythonWindowWords PythonWindow(int startX, int startY, long long columns, long long rows)
{
    return {static_cast<unsigned short>(startX / 8 + 0x100 * ((startX + columns + 8) / 8)),
            static_cast<unsigned short>(startY), static_cast<unsigned short>(startY + rows - 1)};
}

#endif // EKR_PYTHONLAWS_H
