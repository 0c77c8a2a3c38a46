// The gain law of a sensor in the MIPI Camera Command Set register layout,
// as a pure function: the gain scale 0..600 is 20 dB per 200 units, that is a
// linear gain x = 10^(gain / 200). The analogue stage takes x up to 64 as the
// code A with 1024 / (1024 - A) = x; above 64 it stays at 64 (A = 1008) and
// the digital gain carries x / 64 as a whole part and hundredths scaled to a
// byte (x 255 / 100).
//
// Header only and free of library dependencies.
#ifndef EKR_CCSGAINLAW_H
#define EKR_CCSGAINLAW_H

#include <cmath>

struct CcsGainSetting {
    int iAnalogue;     // analogue gain code (16 bits: 0x0204 high, 0x0205 low)
    int iDigitalWhole; // digital gain, whole part (0x020E)
    int iDigitalFrac;  // digital gain, fraction byte (0x020F)
};

// The analogue code at which the analogue stage reaches its largest gain, 64.
inline constexpr int kCcsAnalogueMax = 0x3F0;

inline CcsGainSetting CcsGainLaw(int gain)
{
    // Computed in double, kept in single precision as the sensor's tables are.
    const float x = static_cast<float>(std::pow(10.0, gain / 200.0));
    if (x <= 64.0f) {
        const float a = static_cast<float>(1024.0L - 1024.0L / static_cast<long double>(x));
        return {static_cast<int>(a), 1, 0};
    }
    const int y = static_cast<int>(static_cast<float>(x * 100.0f / 64.0f));
    return {kCcsAnalogueMax, y / 100, y % 100 * 255 / 100};
}

#endif // EKR_CCSGAINLAW_H
