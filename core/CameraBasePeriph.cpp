/*
 * Board peripherals of CCameraBase: thermometers, fan, power LED and USB hub,
 * mono binning, the measured exposure counter, the serial number and the ST4
 * guide port.
 *
 * Thermometers never fail upward: a failed or implausible reading returns the
 * last good value (fTemperature for the chips, fLastThermTemp for the
 * thermistors).
 */
#include "CameraBase.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "EKRLog.h"

namespace {

// One point of the thermistor curve. ThermistorTemp passes pointers to both members to
// TableInterpolate, with dKOhm as the search key and iTemp as the result.
struct RTRow {
    int iTemp;      // degrees Celsius
    double dKOhm;   // thermistor resistance
};

// NTC thermistor of the ADC081/AD7142 boards, 10 kOhm at 25 degrees, one row
// per degree from -50 to 113 in rising temperature (falling resistance).
constexpr RTRow RTlist[] = {
    {-50, 505.7038}, {-49, 480.707}, {-48, 456.5879}, {-47, 433.4778}, {-46, 411.5676}, {-45, 391.0031},
    {-44, 371.782}, {-43, 353.6986}, {-42, 336.584}, {-41, 320.2927}, {-40, 304.7}, {-39, 289.9739},
    {-38, 276.1132}, {-37, 262.7987}, {-36, 249.7657}, {-35, 236.8}, {-34, 223.7185}, {-33, 210.7211},
    {-32, 198.1487}, {-31, 186.2696}, {-30, 175.2876}, {-29, 165.1135}, {-28, 155.5401}, {-27, 146.5492},
    {-26, 138.121}, {-25, 130.2341}, {-24, 122.8635}, {-23, 115.9623}, {-22, 109.4802}, {-21, 103.3734},
    {-20, 97.6037}, {-19, 92.1413}, {-18, 86.98}, {-17, 82.1188}, {-16, 77.554}, {-15, 73.2798},
    {-14, 69.2758}, {-13, 65.5149}, {-12, 61.9808}, {-11, 58.6587}, {-10, 55.5345}, {-9, 52.5954},
    {-8, 49.8294}, {-7, 47.2253}, {-6, 44.7727}, {-5, 42.462}, {-4, 40.2841}, {-3, 38.2307},
    {-2, 36.294}, {-1, 34.4667}, {0, 32.7421}, {1, 31.1138}, {2, 29.5759}, {3, 28.1229},
    {4, 26.7496}, {5, 25.4513}, {6, 24.2234}, {7, 23.0618}, {8, 21.9625}, {9, 20.9219},
    {10, 19.9364}, {11, 19.0029}, {12, 18.1184}, {13, 17.28}, {14, 16.4852}, {15, 15.7313},
    {16, 15.0161}, {17, 14.3375}, {18, 13.6932}, {19, 13.0815}, {20, 12.5005}, {21, 11.9485},
    {22, 11.4239}, {23, 10.9252}, {24, 10.451}, {25, 10.0}, {26, 9.5709}, {27, 9.1625},
    {28, 8.7738}, {29, 8.4037}, {30, 8.0512}, {31, 7.7154}, {32, 7.3954}, {33, 7.0904},
    {34, 6.7996}, {35, 6.5223}, {36, 6.2578}, {37, 6.0054}, {38, 5.7645}, {39, 5.5346},
    {40, 5.315}, {41, 5.1053}, {42, 4.905}, {43, 4.7136}, {44, 4.5307}, {45, 4.3558},
    {46, 4.1886}, {47, 4.0287}, {48, 3.8757}, {49, 3.7294}, {50, 3.5893}, {51, 3.4552},
    {52, 3.3268}, {53, 3.2039}, {54, 3.0861}, {55, 2.9733}, {56, 2.8652}, {57, 2.7615},
    {58, 2.6622}, {59, 2.5669}, {60, 2.4755}, {61, 2.3878}, {62, 2.3038}, {63, 2.223},
    {64, 2.1456}, {65, 2.0712}, {66, 1.9998}, {67, 1.9312}, {68, 1.8653}, {69, 1.8019},
    {70, 1.7411}, {71, 1.6826}, {72, 1.6264}, {73, 1.5723}, {74, 1.5203}, {75, 1.4703},
    {76, 1.4222}, {77, 1.3759}, {78, 1.3313}, {79, 1.2884}, {80, 1.2471}, {81, 1.2073},
    {82, 1.169}, {83, 1.1321}, {84, 1.0966}, {85, 1.0623}, {86, 1.0293}, {87, 0.9974},
    {88, 0.9667}, {89, 0.9371}, {90, 0.9086}, {91, 0.8811}, {92, 0.8545}, {93, 0.8289},
    {94, 0.8042}, {95, 0.7803}, {96, 0.7573}, {97, 0.735}, {98, 0.7135}, {99, 0.6928},
    {100, 0.6727}, {101, 0.6533}, {102, 0.6346}, {103, 0.6165}, {104, 0.599}, {105, 0.5821},
    {106, 0.5658}, {107, 0.55}, {108, 0.5347}, {109, 0.5199}, {110, 0.5056}, {111, 0.4918},
    {112, 0.4784}, {113, 0.4654},
};
const int kRTRows = sizeof(RTlist) / sizeof(RTlist[0]);
static_assert(sizeof(RTlist) / sizeof(RTlist[0]) == 164, "one row per degree, -50..113");
static_assert(RTlist[0].iTemp == THERM_TABLE_MIN_TEMP && RTlist[163].iTemp == THERM_TABLE_MAX_TEMP,
              "the table spans the range the camera object starts with");

// One correction pair. RemedyTemp compares each row with its successor, so the rows must stay in
// falling order of fMeasured.
struct TempFix {
    float fMeasured;
    float fCorrected;
};

// Correction of a board thermometer reading (measured falling, corrected
// falling); used only by RemedyTemp.
const TempFix tempTable[] = {
    {16.94f, 13.1f}, {16.47f, 11.6f}, {16.01f, 10.1f}, {15.54f, 8.6f}, {15.11f, 7.62f}, {14.67f, 6.64f},
    {14.24f, 5.67f}, {13.8f, 4.69f}, {13.37f, 3.71f}, {12.93f, 2.73f}, {12.5f, 1.76f}, {12.06f, 0.78f},
    {11.63f, -0.2f}, {11.2f, -0.6f}, {10.77f, -1.01f}, {10.34f, -1.41f}, {9.91f, -1.81f}, {9.49f, -2.22f},
    {9.06f, -2.62f}, {8.63f, -3.03f}, {8.2f, -3.43f}, {7.77f, -3.83f}, {7.34f, -4.24f}, {6.91f, -4.64f},
    {6.48f, -5.04f}, {6.05f, -5.45f}, {5.63f, -5.85f}, {5.2f, -6.26f}, {4.77f, -6.66f}, {4.34f, -7.06f},
    {3.91f, -7.47f}, {3.48f, -7.87f}, {3.05f, -8.27f}, {2.62f, -8.68f}, {2.19f, -9.08f}, {1.77f, -9.49f},
    {1.34f, -9.89f}, {0.91f, -10.29f}, {0.48f, -10.7f}, {0.05f, -11.1f}, {-0.36f, -11.42f}, {-0.76f, -11.74f},
    {-1.17f, -12.07f}, {-1.57f, -12.39f}, {-1.98f, -12.71f}, {-2.39f, -13.03f}, {-2.79f, -13.35f}, {-3.2f, -13.67f},
    {-3.6f, -14.0f}, {-4.01f, -14.32f}, {-4.42f, -14.64f}, {-4.82f, -14.96f}, {-5.23f, -15.28f}, {-5.63f, -15.61f},
    {-6.04f, -15.93f}, {-6.45f, -16.25f}, {-6.85f, -16.57f}, {-7.26f, -16.89f}, {-7.66f, -17.22f}, {-8.07f, -17.54f},
    {-8.47f, -17.86f}, {-8.88f, -18.18f}, {-9.29f, -18.5f}, {-9.69f, -18.82f}, {-10.1f, -19.15f}, {-10.5f, -19.47f},
    {-10.91f, -19.79f}, {-11.32f, -20.11f}, {-11.72f, -20.43f}, {-12.13f, -20.76f}, {-12.53f, -21.08f}, {-12.94f, -21.4f},
    {-13.55f, -21.9f},
};
static_assert(sizeof(tempTable) / sizeof(tempTable[0]) == 73, "73 correction rows");

} // namespace

// Reads the thermometer chosen by iTempSensorType; a type without a case of its own is read as a
// TMP100. CCameraCool calls this with mtxUsb already held, so CMutex has to let its owner lock it
// again.
float CCameraBase::GetSensorTemp()
{
    // The application, the capture thread (after a long exposure) and the
    // cooler thread all read the thermometer: the last values are kept under
    // the register lock.
    std::lock_guard<CMutex> lock(mtxUsb);
    float t;
    switch (iTempSensorType) {
    case TEMP_SENSOR_ADC081: t = GetADC081Temp(); break;
    case TEMP_SENSOR_AD7142: t = GetAD7142Temp(); break;
    case TEMP_SENSOR_TMP451: t = GetTMP451Temp(); break;
    case TEMP_SENSOR_INSIDE: t = GetSensorTempInside(); break;
    default: t = GetTMP100Temp(); break;
    }
    // The thermistor readers update only fLastThermTemp, so this store is what carries their
    // result into fTemperature, the value the cooler thread hands to AutoTemp.
    fTemperature = t;
    return t;
}

// This version goes to the sensor on every call; the override in CCameraCool answers from
// fTemperature while its thread runs.
float CCameraBase::GetTemp()
{
    return GetSensorTemp();
}

// TMP100: 12-bit two's complement in 1/16 degree, left-aligned in two bytes.
float CCameraBase::GetTMP100Temp()
{
    unsigned char b[2] = {0, 0};
    if (!SendCMD(REQ_READ_TEMP, 0, 0, true, b, 2))
        return fTemperature;
    // Byte 1 holds the upper eight bits and the high nibble of byte 0 the lower four: 0x19 and
    // 0x10 give 0x191 = 401, which is 25.0625 degrees.
    int raw = (b[0] >> 4) + (b[1] << 4);
    // A raw value of zero counts as no reading, so the previous temperature stands.
    if (raw == 0)
        return fTemperature;
    // Codes above 0x7FF are negative: 0xF60 = 3936 is 160 steps below 4096, which gives -10
    // degrees.
    float t = raw > 0x7FF ? -(4096 - raw) * 0.0625f : raw * 0.0625f;
    fTemperature = t;
    return t;
}

// TMP451: whole degrees in byte 1, sixteenths in the high nibble of byte 0.
float CCameraBase::GetTMP451Temp()
{
    unsigned char b[2] = {0, 0};
    if (!SendCMD(REQ_READ_TEMP, 0, 0, true, b, 2))
        return fTemperature;
    float t = b[1] + b[0] * 0.0625f;
    fTemperature = t;
    DbgPrint(-1, "GetTMP451Temp", "Temp:%2.2f.\n", t);
    return t;
}

float CCameraBase::GetAD7142Temp()
{
    unsigned char b[2] = {0, 0};
    if (!SendCMD(REQ_READ_ADC_TEMP, 0, 0, true, b, 2))
        return fLastThermTemp; // no (whole) reading: the last valid thermistor value
    // Joins a 12-bit count, at most 4095. Bytes 0x80 (high) and 0x00 give 2048, half of the scale,
    // so the thermistor equals the 10 kOhm reference and the result is 25 degrees.
    int adc = (b[0] >> 4) | (b[1] << 4);
    return CalculTempuature(adc, 10);
}

float CCameraBase::GetADC081Temp()
{
    unsigned char b[2] = {0, 0};
    if (!SendCMD(REQ_READ_ADC_TEMP, 0, 0, true, b, 2))
        return fLastThermTemp;
    // Keeps eight bits: the low nibble of byte 1 above the high nibble of byte 0, so 0x08 and 0x00
    // give 128. The unsigned char type also selects the 8-bit overload of CalculTempuature; an int
    // here would be scaled against 4096 instead of 256.
    unsigned char adc = (unsigned char)(((b[0] >> 4) | (b[1] << 4)) & 0xFF);
    return CalculTempuature(adc, 10);
}

// Resistance of the divider's thermistor to temperature, by linear
// interpolation in the table; outside the table the last valid temperature.
float CCameraBase::ThermistorTemp(float r)
{
    float t = 0;
    // A result must pass two gates, the resistance range of the table and the limits iThermMinTemp
    // to iThermMaxTemp, before it replaces fLastThermTemp. For example, 9.78545 kOhm lies midway
    // between the rows for 25 and 26 degrees and gives 25.5.
    if (TableInterpolate(RTlist, kRTRows, &RTRow::dKOhm, &RTRow::iTemp, r, &t) && t >= iThermMinTemp &&
        t <= iThermMaxTemp)
        fLastThermTemp = t;
    return fLastThermTemp;
}

float CCameraBase::CalculTempuature(int adc, int rRefKOhm)
{
    // A count of 4096 would make the divisor below zero, and a larger one would make the
    // resistance negative.
    if (adc < 0 || adc >= 4096)
        return fLastThermTemp;
    // The divider solved for the thermistor: a count of 1024 with 10 kOhm gives 10240 / 3072 =
    // 3.33 kOhm, just under 52 degrees. A count of 0 gives 0 kOhm, which is outside the table, so
    // the last valid value is returned.
    return ThermistorTemp(float(double(adc) * rRefKOhm / (4096 - adc)));
}

// The 8-bit variant needs no range check, because an unsigned char leaves a divisor of at least 1.
// A count of 255 gives 2550 kOhm, beyond the table, and so yields the last valid temperature.
float CCameraBase::CalculTempuature(unsigned char adc, int rRefKOhm)
{
    return ThermistorTemp(float(double(adc) * rRefKOhm / (256 - adc)));
}

// Maps a measured board temperature to a corrected one in steps, without interpolating: near a row
// it takes that row's value, between two rows their mean, and beyond the ends a fixed offset.
float CCameraBase::RemedyTemp(float x)
{
    const int n = sizeof(tempTable) / sizeof(tempTable[0]);
    // The offset continues the first row: 16.94 - 3.84 = 13.1.
    if (x > tempTable[0].fMeasured)
        return x - 3.84f;
    if (x < -12.94f)
        return x - 8.35f;
    for (int i = 1; i < n; i++) {
        const TempFix& prev = tempTable[i - 1];
        const TempFix& cur = tempTable[i];
        if (fabsf(x - prev.fMeasured) <= 0.2f)
            return prev.fCorrected;
        // Reached when x is more than 0.2 from the upper row. 16.7 is 0.24 below 16.94 and 0.23
        // above 16.47, so it gets (13.1 + 11.6) / 2 = 12.35. A reading within 0.1 of the lower row
        // is left to the next pass, where that row is prev.
        if (x - prev.fMeasured < 0.1f && x - cur.fMeasured > 0.1f)
            return (prev.fCorrected + cur.fCorrected) / 2.0f;
    }
    // A number within the span has matched a row or a gap by now; NaN fails every comparison above
    // and comes back unchanged.
    return x;
}

float CCameraBase::GetADS1014ADC()
{
    unsigned char b[2] = {0, 0};
    // Unlike the thermometers, a failed read here reports 0.0 and not an earlier value.
    if (!SendCMD(REQ_READ_ADS1014, 0, 0, true, b, 2))
        return 0.0f;
    DbgPrint(-1, "GetADS1014ADC", "kzr dbg 1 GetADS1014ADC, %x, %x\n", b[0], b[1]);
    // Byte 1 is the high byte and the low four bits are dropped: 0x40 and 0x00 give 1024, which
    // the next line scales to 3.074.
    int c = ((b[1] << 8) | b[0]) >> 4;
    float v = c * 6.148f * 2 / 4096;
    DbgPrint(-1, "GetADS1014ADC", "kzr dbg 1 GetADS1014ADC, %d, %f\n", c, v);
    return v;
}

// Fan speed, power LED and hub registers exist when the FPGA says so and the
// board is of a type that carries them (or the model always has them).
bool CCameraBase::FanAdjustCheck()
{
    unsigned char adjust = 0;
    // This register must read exactly 1 in every case; bFanAdjustAlways replaces only the board
    // type test, not this one.
    if (!ReadFPGAREG(FPGA_REG_FAN_ADJUST, &adjust) || adjust != 1)
        return false;
    unsigned char board = 0;
    // A failure is only logged. If board is still 0 afterwards, only bFanAdjustAlways can make the
    // check succeed.
    if (!GetMainBoardType(&board))
        DbgPrint(-1, "FanAdjustCheck", "Failed to read main board type");
    return bFanAdjustAlways || board == 5 || board == 6;
}

bool CCameraBase::SetFanSpeed(int speed)
{
    if (!FanAdjustCheck()) {
        DbgPrint(-1, "SetFanSpeed", "not support");
        return false;
    }
    // Held across both steps so that no other holder of the lock comes between switching the fan
    // on and setting its speed. The result reports only the speed write.
    std::lock_guard<CMutex> lock(mtxUsb);
    EnableCfan(true); // fan on
    return WriteFPGAREG(FPGA_REG_FAN_SPEED, (unsigned short)speed);
}

// A return of 0 can also mean that the board has no adjustable fan.
int CCameraBase::GetFanSpeed()
{
    if (!FanAdjustCheck()) {
        DbgPrint(-1, "GetFanSpeed", "not support");
        return 0;
    }
    unsigned char v = 0;
    ReadFPGAREG(FPGA_REG_FAN_SPEED, &v);
    return v;
}

bool CCameraBase::SetPowerLedBrightness(int brightness)
{
    if (!FanAdjustCheck()) {
        DbgPrint(-1, "SetPowerLedBrightness", "not support");
        return false;
    }
    return WriteFPGAREG(FPGA_REG_LED, (unsigned short)brightness);
}

int CCameraBase::GetPowerLedBrightness()
{
    if (!FanAdjustCheck()) {
        DbgPrint(-1, "GetPowerLedBrightness", "not support");
        return 0;
    }
    unsigned char v = 0;
    ReadFPGAREG(FPGA_REG_LED, &v);
    return v;
}

// Power-cycles the built-in hub: command 2, then the hub-on bit cleared.
bool CCameraBase::ResetUSBHub()
{
    // Keeps the read, change and write of the hub register together; another writer in between
    // would have its bits overwritten.
    std::lock_guard<CMutex> lock(mtxUsb);
    WriteFPGAREG(FPGA_REG_USB_HUB_CMD, 2);
    unsigned char v = 2;
    ReadFPGAREG(FPGA_REG_USB_HUB, &v);
    // Clears only the bit that GetUSBHubOn tests; the other bits go back as they were read.
    v &= ~0x04;
    return WriteFPGAREG(FPGA_REG_USB_HUB, v);
}

bool CCameraBase::GetUSBHubOn()
{
    unsigned char v = 0;
    ReadFPGAREG(FPGA_REG_USB_HUB, &v);
    return (v & 0x04) != 0;
}

// Locks are taken in the order mtxUsb, then mtxFrameView, as in GetMonoBin; the opposite order in
// one place could deadlock. The inner lock ends before the register write, so the read-out does
// not wait for the transfer.
void CCameraBase::SetMonoBin(bool on)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    {
        std::lock_guard<CMutex> view(mtxFrameView); // the read-out takes it
        bMonoBin = on;
    }
    if (bFPGABin)
        SetFPGABinType(on);
}

bool CCameraBase::GetMonoBin()
{
    if (bFPGABin) {
        std::lock_guard<CMutex> lock(mtxUsb);
        unsigned char v = 0;
        if (ReadFPGAREG(FPGA_REG_BIN, &v)) {
            std::lock_guard<CMutex> view(mtxFrameView);
            // The register's top bit is inverted: clear means mono binning. A successful read
            // refreshes the flag, and after a failed one the remembered flag is returned.
            bMonoBin = !(v & 0x80);
        }
    }
    std::lock_guard<CMutex> view(mtxFrameView);
    return bMonoBin;
}

// Measured exposure in ms. Short exposures are answered from the set value;
// longer ones from the FPGA's 40-bit tick counter.
int CCameraBase::GetRealExpTime(int ticksPerMs)
{
    if (ticksPerMs < 0)
        return -1;
    long long ms;
    // The exposure is in microseconds: 999999 is answered as 999 ms without touching the camera. A
    // ticksPerMs of 0 is therefore accepted below one second and refused from there on.
    if (lExposure < 1000000) {
        ms = (long long)(lExposure / 1000);
    } else {
        if (ticksPerMs == 0)
            return -1;
        uint64_t ticks = 0;
        // Held over all five reads, so no other holder of the lock uses the registers between two
        // bytes of one count.
        std::lock_guard<CMutex> lock(mtxUsb);
        for (int i = 0; i < 5; i++) {
            unsigned char v = 0;
            if (!ReadFPGAREG(FPGA_REG_REAL_EXP + i, &v)) {
                DbgPrint(-1, "GetRealExpTime", "Failed to read the exposure counter\n");
                return -1;
            }
            // The lowest byte comes first: 0x40, 0x0D, 0x03, 0, 0 make 200000 ticks, or 2000 ms at
            // 100 ticks per ms. The 64-bit cast is needed because the last byte is shifted by 32.
            ticks |= uint64_t(v) << (8 * i);
        }
        ms = (long long)(ticks / uint64_t(ticksPerMs));
    }
    DbgPrint(-1, "GetRealExpTime", "REAL EXP_TIME: %lld ms\n", ms);
    return int(ms);
}

bool CCameraBase::GetSerialNumber(_EKR_ID* id)
{
    unsigned char b[8];
    memset(b, 0, sizeof(b));
    // The null test comes first, so a missing id sends no request.
    if (!id || !SendCMD(REQ_GET_SERIAL, 0, 0, true, b, 8))
        return false;
    static const unsigned char zero[8] = {0};
    // Eight zero bytes count as no serial number. The caller's id is written only when the method
    // returns true.
    if (memcmp(b, zero, sizeof(b)) == 0)
        return false;
    memcpy(id->abID, b, sizeof(b));
    return true;
}

namespace {
// Turns a direction into the request value; anything outside 1 to 3 is sent as 0. The on and off
// requests share this mapping, so both name the same direction.
unsigned short GuideValue(GuideD d)
{
    int v = int(d);
    return (v >= 1 && v <= 3) ? (unsigned short)v : 0;
}
} // namespace

// Guide requests are not examined: the guide port has no answer to give.
bool CCameraBase::PulseGuideOn(GuideD d)
{
    DbgPrint(-1, "PulseGuideOn", "PulseGuide Direction On:%d", int(d));
    SendCMD(REQ_GUIDE_ON, GuideValue(d), 0, false, nullptr, 0);
    return true;
}

bool CCameraBase::PulseGuideOff(GuideD d)
{
    DbgPrint(-1, "PulseGuideOff", "PulseGuide Direction Off:%d", int(d));
    SendCMD(REQ_GUIDE_OFF, GuideValue(d), 0, false, nullptr, 0);
    return true;
}

// Blocks the caller for at least ms milliseconds between the on and off requests. It takes no lock
// itself, so mtxUsb is not held through the sleep unless the caller holds it. With ms at zero or
// below, off follows on at once.
bool CCameraBase::pulseGuide(GuideD d, int ms)
{
    DbgPrint(-1, "pulseGuide", "PulseGuide Direction:%d time:%d\n", int(d), ms);
    SendCMD(REQ_GUIDE_ON, GuideValue(d), 0, false, nullptr, 0);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    SendCMD(REQ_GUIDE_OFF, GuideValue(d), 0, false, nullptr, 0);
    return true;
}
