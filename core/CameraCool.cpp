/*
 * CCameraCool: cooler drive, PID regulation with its set-point ramp, the
 * cooler thread, fan, anti-dew heater, humidity and the cooler controls.
 *
 * Regulation in short: every 3.6 s the cooler thread hands the latest sensor
 * reading to AutoTemp. A reading that moves faster than the model's plausible
 * rate (fTempRateLimit) is ignored. The set point walks down from the
 * temperature at switch-on by about 0.95 degrees per begun 15-s period (faster
 * while the sensor is above 6 degrees), stays at least 3 degrees below a
 * sensor above 0 degrees, and never goes below the target. The PID output u
 * is subtracted from the power percent (a negative error, too warm, raises the
 * power) until the DAC code actually changes.
 */
#include "CameraCool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "EKRLog.h"
#include "linuxstubs.h"

namespace {

struct DARow {
    int iCode;     // DAC code
    double dAmps;  // cooler current at that code
};

// Cooler current per DAC code: 255 drives no current, lower codes more.
constexpr DARow DA_IList[] = {
    {255, 0.0}, {220, 1.31}, {200, 1.94}, {180, 2.53}, {160, 3.15}, {140, 3.7},  {120, 4.2},
    {100, 4.7}, {80, 5.2},   {60, 5.6},   {50, 5.85},  {40, 6.01},  {30, 6.18}, {20, 6.4},
};
constexpr int kDARows = sizeof(DA_IList) / sizeof(DA_IList[0]);
static_assert(kDARows == 14, "14 rows of code and current");

// The table's ends: the first row is no current, the last the most.
constexpr int kDACodeNoCurrent = DA_IList[0].iCode;
constexpr int kDACodeMostCurrent = DA_IList[kDARows - 1].iCode;

// Lowest code a cooled camera may drive until its model says otherwise.
constexpr int kDefaultDAMin = 40;

// The FPGA's cooler power register takes (59840 - 220 x code) / 256.
inline int FpgaCoolerValue(int code) { return (59840 - 220 * code) / 256; }

// Regulation constants.
constexpr float kPidKp = 0.2f;
constexpr float kPidKi = 0.0f;
constexpr float kPidKd = 0.6f;
constexpr float kErrorDeadBand = 0.4f;     // |error| at or below: one power change only
constexpr float kFastCoolingRate = -0.2f;  // degrees/s: already cooling fast enough
constexpr float kSetpointMarginAbove0 = 3.0f;
constexpr float kSetpointMarginBelow0 = 2.0f;
constexpr int kMaxPasses = 100;
constexpr int kTargetMin = -40;
constexpr int kTargetMax = 30;

// Cooler thread pacing, in 10-ms sleeps: a step, then twice 200 ms and a
// temperature read and 1590 ms (one step every 3.6 s, a read every 1.8 s).
constexpr int kStartPauses = 20;
constexpr int kPausesBeforeRead = 20;
constexpr int kPausesAfterRead = 159;
constexpr int kReadsPerStep = 2;

// Whole degrees of a temperature, truncated toward zero and kept within a
// range an int holds; fallback for NaN.
int WholeDegrees(float t, int fallback)
{
    if (std::isnan(t))
        return fallback;
    if (t < -1000.0f)
        return -1000;
    if (t > 1000.0f)
        return 1000;
    return int(t);
}

// Sleeps count x 10 ms, leaving early (false) as soon as the run flag clears.
bool Pause(const std::atomic<bool>* run, int count)
{
    for (int i = 0; i < count; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!*run)
            return false;
    }
    return true;
}

} // namespace

CCameraCool::CCameraCool()
    : fDAMin(float(kDACodeMostCurrent)), fDAMax(float(kDACodeNoCurrent)),
      fIMax(float(DA_IList[kDARows - 1].dAmps)), fIMin(float(DA_IList[0].dAmps))
{
    bCoolerOn = false;
    bIsCooler = true;
    iHumidity = 0;
    InitCooling(kDefaultDAMin);
    thrAutoTemp.InitFuncPt(AutoTempFunc);
}

CCameraCool::~CCameraCool()
{
    DbgPrint(-1, "~CCameraCool", "~CCameraCool\n");
    StopAutoTempThr();
}

// ---------------------------------------------------------------------------
// Cooler drive

void CCameraCool::InitCooling(int daMin)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    const DARow& row = DA_IList[TableNearest(DA_IList, kDARows, &DARow::iCode, float(daMin))];
    fDAMin = float(row.iCode);
    fIMax = float(row.dAmps);
    DbgPrint(-1, "InitCooling", "DA_Min:%.2f, I_Max:%.2f\n", fDAMin, fIMax);
}

void CCameraCool::SetDA(int code)
{
    // The DAC is 8 bits wide.
    if (code < 0)
        code = 0;
    if (code > 255)
        code = 255;
    std::lock_guard<CMutex> lock(mtxUsb);
    const int v = iCoolerCtrlType == 1 ? FpgaCoolerValue(code) : code;
    if (v == iCachedDA)
        return;
    // Remembered even when the write fails: the same value is not retried
    // until a different one is computed.
    iLastDA = iCachedDA = v;
    if (iCoolerCtrlType == 1)
        SetFPGACoolPower(v);
    else
        SendCMD(REQ_SET_COOLER_DAC, static_cast<unsigned short>(v), 0, false, nullptr, 0);
}

int CCameraCool::CalculDA(float amps)
{
    int code;
    float interpolated = 0;
    if (TableInterpolate(DA_IList, kDARows, &DARow::dAmps, &DARow::iCode, amps, &interpolated))
        code = int(interpolated);
    else
        code = DA_IList[TableNearest(DA_IList, kDARows, &DARow::dAmps, amps)].iCode;
    if (code < int(fDAMin))
        code = int(fDAMin);
    if (code > int(fDAMax))
        code = int(fDAMax);
    return code;
}

int CCameraCool::CalculIPerc(int code)
{
    float amps = 0;
    if (!TableInterpolate(DA_IList, kDARows, &DARow::iCode, &DARow::dAmps, float(code), &amps))
        amps = float(DA_IList[TableNearest(DA_IList, kDARows, &DARow::iCode, float(code))].dAmps);
    if (!(fIMax > 0))
        return 0;  // a range without current (InitCooling(255))
    if (amps < 0)
        amps = 0;
    if (amps > fIMax)
        amps = fIMax;
    return int(amps * 100.0f / fIMax);
}

void CCameraCool::SetPowerPerc(float p)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    if (std::isnan(p))
        p = 0;
    SetFanOn(p > 0);
    const float lowest = fIMax > 0 ? fIMin * 100.0f / fIMax : 0.0f;
    if (p < lowest)
        p = lowest;
    if (p > 100.0f)
        p = 100.0f;
    SetDA(CalculDA(fIMax * p / 100.0f));
    fCoolPowerPctg = p;
}

// ---------------------------------------------------------------------------
// Fan, heater, humidity

void CCameraCool::SetFanOn(bool on)
{
    // Older controller firmware has no fan switch.
    if (bIsCooler && ucFirmwareVer >= 48)
        EnableCfan(on);
}

bool CCameraCool::GetFanOn()
{
    unsigned char v = 0;
    ReadFPGAREG(FPGA_REG_POWER, &v);
    return (v & 0x80) == 0;
}

void CCameraCool::SetLensHeat(long level)
{
    const bool heat = level != 0;
    std::lock_guard<CMutex> lock(mtxUsb);
    if (iHeaterType > 1)
        SetFPGAHeaterPowerPercent(heat ? LENS_HEAT_POWER : 0);
    EnableWarm(heat);
}

long CCameraCool::GetLensHeat()
{
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char v = 0;
    ReadFPGAREG(FPGA_REG_POWER, &v);
    const bool heat = (v & 0x40) != 0;
    if (iHeaterType > 1) {
        unsigned char power = 0;
        ReadFPGAREG(FPGA_REG_HEATER_POWER, &power);
        if ((power == LENS_HEAT_POWER) != heat)
            DbgPrint(-1, "GetLensHeat", "Heater Power Control Conflict with Warm UP.\n");
    }
    return heat ? 1 : 0;
}

int CCameraCool::GetHumidity()
{
    unsigned char b[2] = {0, 0};
    if (!SendCMD(REQ_READ_HUMIDITY, 0xF5, 0, true, b, 2))
        return iHumidity;
    const int raw = b[0] + 256 * b[1];
    if (raw == 0)
        return iHumidity;
    int rh = ((raw * 125) >> 16) - 6;
    if (rh < 0)
        rh = 0;
    if (rh > 100)
        rh = 100;
    iHumidity = rh;
    return rh;
}

// ---------------------------------------------------------------------------
// Regulation

void CCameraCool::PID_init(float kp, float ki, float kd)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    fPIDError = 0;
    fPIDPrevError = PID_NO_PREV_ERROR;
    fPIDOutput = 0;
    fPIDErrorSum = 0;
    fPIDMax = 20;
    fPIDMin = -20;
    fKp = kp;
    fKi = ki;
    fKd = kd;
    DbgPrint(-1, "PID_init", "p%.2f d%.2f\n", fKp, fKd);
}

void CCameraCool::SetAutoTemp(bool on, float target)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    bCoolerOn = on;
    if (target < kTargetMin)
        iTargetTemp = kTargetMin;
    else if (target > kTargetMax)
        iTargetTemp = kTargetMax;
    else if (!std::isnan(target))
        iTargetTemp = int(target);
    PID_init(kPidKp, kPidKi, kPidKd);
    if (!on)
        return;  // the power stays as it is

    const float t = GetSensorTemp();
    bRampActive = true;
    iRampTarget = iTargetTemp;
    iRampStartTemp = WholeDegrees(t, iTargetTemp);
    lRampStartTick = lRampLastTick = GetTickCount();
    iRampDegrees = 35;
    iRampSeconds = 550;
    iRampStepSeconds = 15;
    fRampSetpoint = float(iRampStartTemp);
    DbgPrint(-1, "Init", "Start Temp: %d, Target Temp: %d\n", iRampStartTemp, iRampTarget);
    bTargetReached = false;
}

void CCameraCool::AutoTemp(std::atomic<bool>* run, float t)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    const unsigned int now = GetTickCount();

    // 1. Plausibility against the last accepted reading.
    if (!std::isfinite(t))
        return;
    float rate = 0;
    if (iLastTempTick != 0 && fLastTemp != 0.0f) {
        const unsigned int dt = now - iLastTempTick;
        if (dt == 0) {
            if (t != fLastTemp)
                return;  // a change within no time at all
        } else {
            rate = (t - fLastTemp) * 1000.0f / float(dt);
            if (std::fabs(rate) >= fTempRateLimit)
                return;
        }
    }
    fLastTemp = t;
    iLastTempTick = now;

    // 2.
    if (!bCoolerOn)
        return;

    // 3. Set point on the ramp.
    const unsigned int stepMs = iRampStepSeconds > 0 ? unsigned(iRampStepSeconds) * 1000u : 1u;
    const unsigned int elapsed = now - static_cast<unsigned int>(lRampStartTick);
    const float periods = float(elapsed / stepMs + 1);
    const float perPeriod = iRampSeconds != 0 ? float(iRampDegrees) * float(iRampStepSeconds) / float(iRampSeconds) : 0.0f;
    const float speed = std::max(1.0f, t / 6.0f);
    float s = float(iRampStartTemp) - periods * perPeriod * speed;
    if (t > 0 && t - s < kSetpointMarginAbove0)
        s = t - kSetpointMarginAbove0;
    if (s > t)
        s = t - kSetpointMarginBelow0;
    if (s < float(iRampTarget))
        s = float(iRampTarget);
    if (t <= float(iRampTarget))
        bTargetReached = true;
    fRampSetpoint = s;
    lRampLastTick = now;

    // 4. Too warm but already cooling fast: leave the power alone.
    const float e = s - t;
    fPIDError = e;
    if (e < 0 && rate < kFastCoolingRate)
        return;

    // 5. PID output.
    fPIDErrorSum += e;
    float u = fKp * e + fKi * fPIDErrorSum;
    if (fPIDPrevError != PID_NO_PREV_ERROR)
        u += fKd * (e - fPIDPrevError);
    fPIDOutput = u;
    fPIDPrevError = e;

    // 6. Small errors: one change of the power.
    float p = fCoolPowerPctg;
    if (u == 0 || std::fabs(e) <= kErrorDeadBand) {
        SetPowerPerc(p - u);
        return;
    }

    // 7. Larger ones: apply the output again until the DAC code moves.
    const int before = iLastDA;
    for (int pass = 1;; pass++) {
        if ((p >= 100.0f && u <= 0) || (p <= 0 && u >= 0))
            break;  // saturated
        SetPowerPerc(p - u);
        if (!*run || pass >= kMaxPasses || iLastDA != before)
            break;
        p = p - u;
    }
}

bool CCameraCool::StartAutoTempThr()
{
    // While the thread runs, GetTemp answers from its cache: fill the cache first,
    // or the temperature reads 0 until the thread's first reading 1.8 s later.
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        GetSensorTemp();
    }
    return thrAutoTemp.Start(this);
}

void CCameraCool::StopAutoTempThr()
{
    DbgPrint(-1, "StopAutoTempThr", "AutoTempThr wait >\n");
    thrAutoTemp.Stop();
    DbgPrint(-1, "StopAutoTempThr", "AutoTempThr wait <\n");
}

void CCameraCool::AutoTempFunc(std::atomic<bool>* run, void* camera)
{
    CCameraCool* cam = static_cast<CCameraCool*>(camera);
    DbgPrint(-1, "AutoTempFunc", "Thread AutoTemp start!\n");
    if (Pause(run, kStartPauses)) {
        bool go = true;
        while (go && *run) {
            {
                std::lock_guard<CMutex> lock(cam->mtxUsb);
                cam->AutoTemp(run, cam->fTemperature);
            }
            for (int i = 0; go && i < kReadsPerStep; i++) {
                go = Pause(run, kPausesBeforeRead);
                if (!go)
                    break;
                {
                    std::lock_guard<CMutex> lock(cam->mtxUsb);
                    cam->GetSensorTemp();
                }
                go = Pause(run, kPausesAfterRead);
            }
        }
    }
    cam->SetPowerPerc(0);
    DbgPrint(-1, "AutoTempFunc", "Thread AutoTemp Exit! Cooler is turned off\n");
}

// ---------------------------------------------------------------------------
// Overrides

float CCameraCool::GetTemp()
{
    std::lock_guard<CMutex> lock(mtxUsb);
    // The cooler thread keeps the reading fresh while it runs.
    if (thrAutoTemp.IsRunning())
        return fTemperature;
    return GetSensorTemp();
}

int CCameraCool::SetControlValue(EKR_CONTROL_TYPE type, long value, bool bAuto)
{
    _EKR_CONTROL_CAPS caps;
    if (GetCtrllCaps(type, &caps)) {
        if (value < caps.lMin)
            value = caps.lMin;
        if (value > caps.lMax)
            value = caps.lMax;
    }
    switch (type) {
    case EKR_TARGET_TEMP:
        SetAutoTemp(bCoolerOn, float(value));
        return EKR_OK;
    case EKR_COOLER_ON: {
        std::lock_guard<CMutex> lock(mtxUsb);
        SetAutoTemp(value > 0, float(iTargetTemp));
        if (value <= 0)
            SetPowerPerc(0);
        return EKR_OK;
    }
    case EKR_FAN_ON:
        SetFanOn(value > 0);
        return EKR_OK;
    case EKR_ANTI_DEW_HEATER:
        SetLensHeat(value > 0 ? 1 : 0);
        return EKR_OK;
    default:
        return CCameraBase::SetControlValue(type, value, bAuto);
    }
}

int CCameraCool::GetControlValue(EKR_CONTROL_TYPE type, long* value, EKR_BOOL* pbAuto)
{
    long lDummy = 0;
    if (!value)
        value = &lDummy;
    switch (type) {
    case EKR_COOL_POWER_PERC: {
        std::lock_guard<CMutex> lock(mtxUsb);
        *value = long(fCoolPowerPctg);
        break;
    }
    case EKR_TARGET_TEMP: {
        std::lock_guard<CMutex> lock(mtxUsb);
        *value = iTargetTemp;
        break;
    }
    case EKR_COOLER_ON:
        *value = bCoolerOn ? 1 : 0;
        break;
    case EKR_FAN_ON:
        *value = GetFanOn() ? 1 : 0;
        break;
    case EKR_ANTI_DEW_HEATER:
        *value = GetLensHeat();
        break;
    default:
        return CCameraBase::GetControlValue(type, value, pbAuto);
    }
    if (pbAuto)
        *pbAuto = EKR_FALSE;
    return EKR_OK;
}

bool CCameraCool::OpenCamera(int index)
{
    const bool wasOpen = bDeviceOpen;
    if (!CCameraBase::OpenCamera(index))
        return false;
    if (!wasOpen) {
        // Forgotten only once the device is open: a value the cooler thread
        // tried while it was closed never reached the camera. A value that
        // reached it since the open is merely sent once more.
        std::lock_guard<CMutex> lock(mtxUsb);
        iLastDA = iCachedDA = -1;
    }
    return true;
}

void CCameraCool::CloseCamera()
{
    // The thread switches the cooler off on its way out, while the device is
    // still open.
    StopAutoTempThr();
    CCameraBase::CloseCamera();
}
