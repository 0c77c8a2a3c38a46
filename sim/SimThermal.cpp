/*
 * Peripherals of a simulated camera: the thermometer chips' encodings, the NTC
 * thermistor curve, the cooler drive and the humidity and ADC readings.
 */
#include "SimInternal.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace thermal {

namespace {

// NTC curve of the thermistor every 5 degrees (degrees Celsius, kOhm); between
// rows the logarithm of the resistance is interpolated linearly.
const struct {
    double dTemp, dKOhm;
} kNtc[] = {
    {-50, 505.7038}, {-45, 391.0031}, {-40, 304.7}, {-35, 236.8}, {-30, 175.2876}, {-25, 130.2341},
    {-20, 97.6037},  {-15, 73.2798},  {-10, 55.5345}, {-5, 42.462}, {0, 32.7421},    {5, 25.4513},
    {10, 19.9364},   {15, 15.7313},   {20, 12.5005}, {25, 10.0},  {30, 8.0512},     {35, 6.5223},
    {40, 5.315},     {45, 4.3558},    {50, 3.5893},  {55, 2.9733}, {60, 2.4755},    {65, 2.0712},
    {70, 1.7411},    {75, 1.4703},    {80, 1.2471},  {85, 1.0623}, {90, 0.9086},    {95, 0.7803},
    {100, 0.6727},   {105, 0.5821},   {110, 0.5056}, {113, 0.4654},
};

// Cooler current per DAC code (code 255 no current, lower codes more).
const struct {
    int iCode;
    double dAmp;
} kDac[] = {
    {255, 0.0}, {220, 1.31}, {200, 1.94}, {180, 2.53}, {160, 3.15}, {140, 3.7},  {120, 4.2},
    {100, 4.7}, {80, 5.2},   {60, 5.6},   {50, 5.85},  {40, 6.01},  {30, 6.18}, {20, 6.4},
};

template <typename T> T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Split12(int v, uint8_t out[2])
{
    // A reading r is read back as (b0 >> 4) | (b1 << 4).
    out[0] = static_cast<uint8_t>((v & 0x0F) << 4);
    out[1] = static_cast<uint8_t>((v >> 4) & 0xFF);
}

} // namespace

double NtcKOhm(double t)
{
    const int n = sizeof(kNtc) / sizeof(kNtc[0]);
    if (t <= kNtc[0].dTemp)
        return kNtc[0].dKOhm;
    for (int i = 1; i < n; i++) {
        if (t <= kNtc[i].dTemp) {
            double f = (t - kNtc[i - 1].dTemp) / (kNtc[i].dTemp - kNtc[i - 1].dTemp);
            return std::exp(std::log(kNtc[i - 1].dKOhm) + f * (std::log(kNtc[i].dKOhm) - std::log(kNtc[i - 1].dKOhm)));
        }
    }
    return kNtc[n - 1].dKOhm;
}

double DacPower(int code)
{
    const int n = sizeof(kDac) / sizeof(kDac[0]);
    code = Clamp(code, 0, 255);
    if (code <= kDac[n - 1].iCode)
        return 1.0;
    for (int i = 1; i < n; i++) {
        if (code >= kDac[i].iCode) {
            double f = double(kDac[i - 1].iCode - code) / (kDac[i - 1].iCode - kDac[i].iCode);
            double amp = kDac[i - 1].dAmp + f * (kDac[i].dAmp - kDac[i - 1].dAmp);
            return amp / kDac[n - 1].dAmp;
        }
    }
    return 0.0;
}

double FpgaCoolerPower(int v)
{
    // The register takes (59840 - 220 x code) / 256: 14 for code 255, 216 for code 20.
    return Clamp((v - 14) / 202.0, 0.0, 1.0);
}

bool Encode(Thermometer eType, double t, uint8_t out[2])
{
    switch (eType) {
    case Thermometer::TMP100: {
        long raw = Clamp(std::lround(t * 16.0), -2048L, 2047L);
        Split12(static_cast<int>(raw & 0xFFF), out);
        return true;
    }
    case Thermometer::TMP451: {
        // Unsigned whole degrees: the chip's range starts at 0 here.
        double c = Clamp(t, 0.0, 255.9375);
        int whole = static_cast<int>(std::floor(c));
        int frac = static_cast<int>(std::lround((c - whole) * 16.0));
        if (frac == 16) {
            whole = std::min(whole + 1, 255);
            frac = whole == 255 ? 15 : 0;
        }
        out[0] = static_cast<uint8_t>(frac);
        out[1] = static_cast<uint8_t>(whole);
        return true;
    }
    case Thermometer::ADC081: {
        double r = NtcKOhm(t);
        Split12(static_cast<int>(Clamp(std::lround(256.0 * r / (r + 10.0)), 1L, 255L)), out);
        return true;
    }
    case Thermometer::AD7142: {
        double r = NtcKOhm(t);
        Split12(static_cast<int>(Clamp(std::lround(4096.0 * r / (r + 10.0)), 1L, 4095L)), out);
        return true;
    }
    case Thermometer::None:
        break;
    }
    return false;
}

void EncodeHumidity(double pct, uint8_t out[2])
{
    // Read back as (raw x 125 >> 16) - 6.
    long raw = Clamp(std::lround((Clamp(pct, 0.0, 100.0) + 6.0 + 0.5) * 65536.0 / 125.0), 1L, 65535L);
    out[0] = static_cast<uint8_t>(raw & 0xFF);
    out[1] = static_cast<uint8_t>(raw >> 8);
}

void EncodeAds1014(double v, uint8_t out[2])
{
    // Read back as (((b1 << 8) | b0) >> 4) x 6.148 x 2 / 4096 volts.
    long c = Clamp(std::lround(v * 4096.0 / (6.148 * 2.0)), 0L, 4095L);
    long raw = c << 4;
    out[0] = static_cast<uint8_t>(raw & 0xFF);
    out[1] = static_cast<uint8_t>(raw >> 8);
}

} // namespace thermal
} // namespace sim
