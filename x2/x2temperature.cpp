/*
 * Temperature regulation, the fan, and pulse guiding through the camera's
 * guide port (the host's relays).
 */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "EKRLog.h"
#include "x2camera.h"

namespace {

// Copied by CCQueryTemperature into the host's label buffer, cut when that buffer is too short.
const char kPowerLabel[] = "cooler power percent";

// Value of a control; false (value unchanged) when the camera does not give it.
bool ControlValue(int id, EKR_CONTROL_TYPE control, long* value)
{
    // The camera call also hands back an automatic flag; it is received here and dropped, as the
    // callers need only the value.
    EKR_BOOL bAuto = EKR_FALSE;
    return EKRGetControlValue(id, control, value, &bAuto) == EKR_OK;
}

} // namespace

int X2Camera::CCRegulateTemp(const bool& on, const double& degrees)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    const int id = CameraInfo.iCameraID;
    EKRSetControlValue(id, EKR_COOLER_ON, on ? 1 : 0, EKR_FALSE);
    // A set point that is no number is not sent (the cooler is still
    // switched); one beyond the int range is sent as its end, which the
    // camera takes as its own limit.
    if (isnan(degrees))
        return X2_ERR_CMD_FAILED;
    // The range is checked before the cast because converting a double that does not fit the
    // integer type is undefined. The fraction is cut toward zero, so -10.7 is sent as -10.
    const double dDegrees = degrees < INT_MIN ? INT_MIN : degrees > INT_MAX ? INT_MAX : trunc(degrees);
    EKRSetControlValue(id, EKR_TARGET_TEMP, static_cast<long>(dDegrees), EKR_FALSE);
    return 0;
}

int X2Camera::CCQueryTemperature(double& temperature, double& power, char* label, int labelSize, bool& enabled,
                                 double& setPoint)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    const int id = CameraInfo.iCameraID;
    long lValue = 0;
    ControlValue(id, EKR_TEMPERATURE, &lValue);
    // The camera reports tenths of a degree: -105 becomes -10.5. A failed read leaves lValue at 0
    // and so gives 0.0.
    temperature = lValue / 10.0;
    // Both stay at -100.0 for a camera without a cooler.
    power = setPoint = -100.0;
    if (CameraInfo.bCooler) {
        // Cleared before each read, since ControlValue leaves the variable alone on failure and
        // the previous control's value would otherwise be reported as this one.
        lValue = 0;
        ControlValue(id, EKR_COOL_POWER_PERC, &lValue);
        power = lValue;
        lValue = 0;
        ControlValue(id, EKR_TARGET_TEMP, &lValue);
        setPoint = lValue;
    }
    if (label && labelSize > 0) {
        strncpy(label, kPowerLabel, static_cast<size_t>(labelSize));
        // strncpy writes no terminator when the text fills the buffer. With a labelSize of 7 the
        // result is "cooler".
        label[labelSize - 1] = '\0';
    }
    lValue = 0;
    // A failed read counts as cooler off.
    enabled = ControlValue(id, EKR_COOLER_ON, &lValue) && lValue > 0;
    return 0;
}

int X2Camera::CCGetRecommendedSetpoint(double& setPoint)
{
    HostLock lock(pIOMutex);
    // The set point is written on both paths, so the result code is what tells a real
    // recommendation from the 100.0 given without a cooler.
    if (CameraInfo.bCooler) {
        setPoint = 0.0;
        return 0;
    }
    setPoint = 100.0;
    return X2_ERR_NOT_AVAILABLE;
}

int X2Camera::CCSetFan(const bool&)
{
    HostLock lock(pIOMutex);
    return 0;
}

void X2Camera::waitTicks(int t0, int ms)
{
    if (ms <= 0)
        return;
    // Unsigned subtraction keeps the elapsed time right when the counter wraps: from t0 =
    // 2147483640 to -2147483646 is 10 ticks. Time counts from t0, not from the call, so a wait
    // whose end has passed returns at once.
    while (static_cast<unsigned>(pTickCount->elapsed()) - static_cast<unsigned>(t0) < static_cast<unsigned>(ms)) {
    }
}

void X2Camera::guideOff(std::initializer_list<GuideD> lines)
{
    for (GuideD d : lines)
        EKRPulseGuideOff(CameraInfo.iCameraID, d);
}

int X2Camera::CCActivateRelays(const int& xPlus, const int& xMinus, const int& yPlus, const int& yMinus,
                               const bool& synchronous, const bool& abort, const bool& endThread)
{
    HostLock lock(pIOMutex);
    DbgPrint(-1, "CCActivateRelays", "nXPlus%d, nXMinus%d, nYPlus%d, nYMinus%d, bSynchronous%d,  bAbort%d, bEndThread%d\n",
             xPlus, xMinus, yPlus, yMinus, synchronous, abort, endThread);
    const int id = CameraInfo.iCameraID;
    // An abort switches off all four lines and ignores the durations.
    if (abort) {
        guideOff({EKR_GUIDE_X_PLUS, EKR_GUIDE_X_MINUS, EKR_GUIDE_Y_MINUS, EKR_GUIDE_Y_PLUS});
        return 0;
    }
    const struct {
        int iDuration;
        GuideD eLine;
    } lines[] = {{yPlus, EKR_GUIDE_Y_PLUS}, {yMinus, EKR_GUIDE_Y_MINUS}, {xPlus, EKR_GUIDE_X_PLUS},
                 {xMinus, EKR_GUIDE_X_MINUS}};
    for (const auto& l : lines) {
        // A zero duration actively switches its line off, which also ends a pulse left on by an
        // earlier asynchronous call.
        if (l.iDuration != 0)
            EKRPulseGuideOn(id, l.eLine);
        else
            EKRPulseGuideOff(id, l.eLine);
    }
    // The lines stay as just set; their durations are not timed here, and a later call has to
    // switch them off.
    if (!synchronous)
        return 0;
    if (!pTickCount)
        return X2_ERR_CMD_FAILED;

    // Durations are hundredths of a second; the longer pair ends last.
    const int t0 = pTickCount->elapsed();
    // With one direction of each pair at zero, the sum is that axis's pulse length: xPlus 30 and
    // xMinus 0 give 30, or 300 ms.
    const int X = xPlus + xMinus, Y = yPlus + yMinus;
    const int dx = xPlus > xMinus ? xPlus - xMinus : xMinus - xPlus;
    const int dy = yPlus > yMinus ? yPlus - yMinus : yMinus - yPlus;
    // One wait is enough when an axis is idle or both pulses are equally long. With both x values
    // 0 and yPlus 50, all lines go off after 500 ms.
    if (xPlus == xMinus || yPlus == yMinus || dy == dx) {
        waitTicks(t0, (xPlus == xMinus ? Y : X) * 10);
        guideOff({EKR_GUIDE_X_PLUS, EKR_GUIDE_X_MINUS, EKR_GUIDE_Y_MINUS, EKR_GUIDE_Y_PLUS});
    } else if (dy > dx) {
        // Both waits share t0, so they overlap. For xPlus 20 and yMinus 50, the x lines go off at
        // 200 ms and the y lines at 500 ms, not 700.
        waitTicks(t0, X * 10);
        guideOff({EKR_GUIDE_X_PLUS, EKR_GUIDE_X_MINUS});
        waitTicks(t0, Y * 10);
        guideOff({EKR_GUIDE_Y_MINUS, EKR_GUIDE_Y_PLUS});
    } else {
        waitTicks(t0, Y * 10);
        guideOff({EKR_GUIDE_Y_MINUS, EKR_GUIDE_Y_PLUS});
        waitTicks(t0, X * 10);
        guideOff({EKR_GUIDE_X_PLUS, EKR_GUIDE_X_MINUS});
    }
    return 0;
}
