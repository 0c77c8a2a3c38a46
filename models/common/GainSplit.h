// The gain split of the sensors whose gain is an analog code on a decibel
// curve with a band of conversion gain and digital 6 dB steps on top, as pure
// functions: the standby families and the cooled editions' 801 sensor share
// them.
//
// Header only and free of library dependencies.
#ifndef EKR_GAINSPLIT_H
#define EKR_GAINSPLIT_H

#include <cmath>

struct GainSplit {
    int iAnalog;   // analog part, 0.1 dB
    int iDigital;  // digital steps
};

// Splits a gain (0.1 dB) into the analog part and digital steps: from
// bandFrom the band registers supply bandUnits, above digitalFrom each
// digital step supplies step units.
constexpr GainSplit SplitGain(int gain, int bandFrom, int bandUnits, int digitalFrom, int step)
{
    if (gain < bandFrom)
        return {gain, 0};
    if (gain <= digitalFrom)
        return {gain - bandUnits, 0};
    const int n = (gain - digitalFrom + step - 1) / step;
    return {gain - bandUnits - step * n, n};
}

// The analog code of x (0.1 dB) on a curve of fullScale steps:
// fullScale x (1 - 10^(-x / 200)), truncated.
inline int AnalogCodeOf(int fullScale, int x)
{
    return static_cast<int>(fullScale - fullScale * std::pow(10.0, -(x / 10.0) / 20.0));
}

#endif // EKR_GAINSPLIT_H
