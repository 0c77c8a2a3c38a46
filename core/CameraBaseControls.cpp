/*
 * Controls and camera properties of CCameraBase.
 *
 * Every public control is one row of the descriptor table below: its name and
 * description, how its limits are found (fixed numbers or the model's limit
 * members, read when asked), its flags, when the camera lists it, and how a
 * value is set and read. The rows are kept in the order in which a camera lists
 * its controls, so the list builder is a walk over the table; the setter and
 * getter of SetControlValue/GetControlValue are looked up by control type.
 *
 * Also here: the auto-exposure parameters, the gamma tables and the camera
 * property record with its electrons-per-ADU figure.
 */
#include "CameraBase.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "EKRLog.h"

namespace {

// Result of a model setter as a control result code.
inline int SetterCode(bool ok) { return ok ? EKR_OK : EKR_ERROR_FAILED; }

} // namespace

/*
 * One control. Limits and the auto flag are functions of the camera because
 * most of them are model limits (or derive from them) and are read at the time
 * of the call. A null bListed means "never listed"; a null Set or Get means the
 * control is refused with EKR_ERROR_BAD_CONTROL in that direction.
 */
struct CCameraBase::ControlDesc {
    EKR_CONTROL_TYPE eType;
    const char* szName;
    const char* szDesc;
    long (*lMax)(const CCameraBase&);
    long (*lMin)(const CCameraBase&);
    long (*lDefault)(const CCameraBase&);
    bool (*bAuto)(const CCameraBase&);
    bool bSettable;
    // Consecutive rows with the same condition are decided by one call of it
    // (the GPS and board-control conditions talk to the FPGA).
    bool (*bListed)(CCameraBase&);
    int (*Set)(CCameraBase&, long value, bool bAuto);
    int (*Get)(CCameraBase&, long* value, EKR_BOOL* bAuto);

    // Group conditions, one function each so that a rebuild decides a
    // group once.
    static bool Cooled(CCameraBase& c) { return c.bIsCooler; }
    static bool HasGPS(CCameraBase& c) { return c.GPSCheck(); }
    static bool HasBoardControls(CCameraBase& c) { return c.FanAdjustCheck(); }

    // A gain or an offset the camera did not take (a request that failed)
    // leaves the control as it was: the models' setters store the value
    // before their writes, and what they stored is put back. The register
    // lock is held throughout, as the setters hold it for theirs, so no
    // other thread's value is overwritten.
    static int SetGainOrKeep(CCameraBase& c, long v, bool a)
    {
        std::lock_guard<CMutex> lock(c.mtxUsb);
        const int iGain = c.iGain;
        const bool bAuto = c.bAutoGain;
        if (c.SetGain(int(v), a))
            return EKR_OK;
        c.iGain = iGain;
        c.bAutoGain = bAuto;
        return EKR_ERROR_FAILED;
    }
    static int SetOffsetOrKeep(CCameraBase& c, long v)
    {
        std::lock_guard<CMutex> lock(c.mtxUsb);
        const int iOffset = c.iBrightness;
        if (c.SetBrightness(int(v)))
            return EKR_OK;
        c.iBrightness = iOffset;
        return EKR_ERROR_FAILED;
    }

    static const ControlDesc table[];
    static const int count;
};

#define EKR_FIXED(v) [](const CCameraBase&) -> long { return (v); }
#define EKR_MEMBER(m) [](const CCameraBase& c) -> long { return c.m; }
#define EKR_NO_AUTO [](const CCameraBase&) { return false; }
#define EKR_AUTO [](const CCameraBase&) { return true; }
#define EKR_ALWAYS [](CCameraBase&) { return true; }
#define EKR_WHEN(flag) [](CCameraBase& c) { return bool(c.flag); }

// The rows in list order. Gamma is offered only by a model that sets
// bCtrlGamma (none does), FanOn is never listed; both can still be set and
// read by number.
const CCameraBase::ControlDesc CCameraBase::ControlDesc::table[] = {
    {EKR_GAIN, "Gain", "Gain",
     EKR_MEMBER(iGainMax), EKR_MEMBER(iGainMin), EKR_MEMBER(iGainDefault), EKR_AUTO, true,
     EKR_WHEN(bCtrlGain),
     [](CCameraBase& c, long v, bool a) { return SetGainOrKeep(c, v, a); },
     [](CCameraBase& c, long* v, EKR_BOOL* a) {
         bool bAuto = false;
         *v = c.GetGain(&bAuto);
         *a = bAuto ? EKR_TRUE : EKR_FALSE;
         return int(EKR_OK);
     }},
    {EKR_EXPOSURE, "Exposure", "Exposure Time(us)",
     EKR_MEMBER(iExpMax), EKR_MEMBER(iExpMin), EKR_MEMBER(iExpDefault), EKR_AUTO, true,
     EKR_WHEN(bCtrlExposure),
     [](CCameraBase& c, long v, bool a) { return c.SetExposureControl(v, a); },
     [](CCameraBase& c, long* v, EKR_BOOL* a) {
         // The control is a 32-bit quantity: report the low 32 bits.
         *v = long(uint32_t(c.lExposure));
         *a = c.bAutoExp ? EKR_TRUE : EKR_FALSE;
         return int(EKR_OK);
     }},
    {EKR_GAMMA, "Gamma", "Gamma",
     EKR_MEMBER(iGammaMax), EKR_MEMBER(iGammaMin), EKR_MEMBER(iGammaDefault), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlGamma),
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetGamma(int(v))); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GetGamma(); return int(EKR_OK); }},
    {EKR_WB_R, "WB_R", "White balance: Red component",
     EKR_MEMBER(iWBMax), EKR_MEMBER(iWBMin), EKR_MEMBER(iWB_RDefault), EKR_AUTO, true,
     [](CCameraBase& c) { return c.bIsColor && c.bCtrlWB_R; },
     [](CCameraBase& c, long v, bool a) {
         // The other component as the automatic white balance, which sets
         // both under the register lock, left it.
         std::lock_guard<CMutex> lock(c.mtxUsb);
         c.SetRGBBalance(int(v), c.iWB_B, a);
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL* a) {
         *v = c.iWB_R;
         *a = c.bAutoWB ? EKR_TRUE : EKR_FALSE;
         return int(EKR_OK);
     }},
    {EKR_WB_B, "WB_B", "White balance: Blue component",
     EKR_MEMBER(iWBMax), EKR_MEMBER(iWBMin), EKR_MEMBER(iWB_BDefault), EKR_AUTO, true,
     [](CCameraBase& c) { return c.bIsColor && c.bCtrlWB_B; },
     [](CCameraBase& c, long v, bool a) {
         std::lock_guard<CMutex> lock(c.mtxUsb); // as for WB_R
         c.SetRGBBalance(c.iWB_R, int(v), a);
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL* a) {
         *v = c.iWB_B;
         *a = c.bAutoWB ? EKR_TRUE : EKR_FALSE;
         return int(EKR_OK);
     }},
    {EKR_OFFSET, "Offset", "offset",
     EKR_MEMBER(iOffsetMax), EKR_MEMBER(iOffsetMin), EKR_MEMBER(iOffsetDefault), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlOffset),
     [](CCameraBase& c, long v, bool) { return SetOffsetOrKeep(c, v); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.iBrightness; return int(EKR_OK); }},
    {EKR_BANDWIDTH, "BandWidth", "The total data transfer rate percentage",
     EKR_MEMBER(iBandwidthMax), EKR_MEMBER(iBandwidthMin), EKR_FIXED(50),
     [](const CCameraBase& c) { return bool(c.bCtrlBandwidthAuto); }, true,
     EKR_WHEN(bCtrlBandwidth),
     [](CCameraBase& c, long v, bool a) { return SetterCode(c.SetFPSPerc(int(v), a)); },
     [](CCameraBase& c, long* v, EKR_BOOL* a) {
         *v = c.iFPSPerc;
         *a = c.bAutoFPS ? EKR_TRUE : EKR_FALSE;
         return int(EKR_OK);
     }},
    {EKR_FLIP, "Flip", "Flip: 0->None 1->Horiz 2->Vert 3->Both",
     EKR_FIXED(3), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_ALWAYS,
     [](CCameraBase& c, long v, bool) {
         // The read-out takes the flips with the rest of the format.
         std::lock_guard<CMutex> lock(c.mtxUsb);
         std::lock_guard<CMutex> view(c.mtxFrameView);
         c.bFlipRow = (v & 1) != 0;
         c.bFlipColumn = (v & 2) != 0;
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         *v = long(c.bFlipRow ? 1 : 0) + 2 * long(c.bFlipColumn ? 1 : 0);
         return int(EKR_OK);
     }},
    {EKR_OVERCLK, "OverCLK", "Over clocking percentage",
     EKR_FIXED(30), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlOverCLK),
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetOverCLKPerc(int(v))); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.iOverCLKPerc; return int(EKR_OK); }},
    {EKR_AUTO_EXP_MAX_GAIN, "AutoExpMaxGain", "Auto exposure maximum gain value",
     EKR_MEMBER(iGainMax), EKR_MEMBER(iGainMin),
     [](const CCameraBase& c) -> long { return (long(c.iGainMax) + c.iGainMin) / 2; }, EKR_NO_AUTO, true,
     EKR_ALWAYS,
     [](CCameraBase& c, long v, bool) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         c.SetAutoPara(int(v), expMs, target);
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         *v = gain;
         return int(EKR_OK);
     }},
    {EKR_AUTO_EXP_MAX_EXP_MS, "AutoExpMaxExpMS", "Auto exposure maximum exposure value(unit ms)",
     [](const CCameraBase& c) -> long { return c.iExpMax > 59999999 ? 60000 : c.iExpMax / 1000; },
     EKR_FIXED(1), EKR_FIXED(100), EKR_NO_AUTO, true,
     EKR_ALWAYS,
     [](CCameraBase& c, long v, bool) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         c.SetAutoPara(gain, int(v), target);
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         *v = expMs;
         return int(EKR_OK);
     }},
    {EKR_AUTO_EXP_TARGET_BRIGHTNESS, "AutoExpTargetBrightness", "Auto exposure target brightness value",
     EKR_FIXED(160), EKR_FIXED(50), EKR_FIXED(100), EKR_NO_AUTO, true,
     EKR_ALWAYS,
     [](CCameraBase& c, long v, bool) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         c.SetAutoPara(gain, expMs, int(v));
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int gain, expMs, target;
         c.GetAutoPara(&gain, &expMs, &target);
         *v = target;
         return int(EKR_OK);
     }},
    {EKR_HARDWARE_BIN, "HardwareBin", "Is hardware bin2:0->No 1->Yes",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlHardwareBin),
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetHardwareBin(v > 0)); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.bHardwareBin ? 1 : 0; return int(EKR_OK); }},
    {EKR_HIGH_SPEED_MODE, "HighSpeedMode", "Is high speed mode:0->No 1->Yes",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     [](CCameraBase& c) { return c.HighSpeedOffered(); },
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetHighSpeedMode(v > 0)); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.bHighSpeed ? 1 : 0; return int(EKR_OK); }},
    {EKR_MONO_BIN, "MonoBin", "bin R G G B to one pixel for color camera, color will loss",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_WHEN(bIsColor),
     [](CCameraBase& c, long v, bool) {
         c.SetMonoBin(v > 0);
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GetMonoBin() ? 1 : 0; return int(EKR_OK); }},
    {EKR_PATTERN_ADJUST, "PatternAdjust", "make brightness accordant",
     EKR_MEMBER(iPatternMax), EKR_MEMBER(iPatternMin), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlPatternAdjust),
     [](CCameraBase& c, long v, bool) {
         c.SetPattern(int(v));
         return int(EKR_OK);
     },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.iPattern; return int(EKR_OK); }},
    {EKR_TEMPERATURE, "Temperature", "Sensor temperature(degrees Celsius)",
     EKR_FIXED(1000), EKR_FIXED(-500), EKR_FIXED(20), EKR_NO_AUTO, false,
     EKR_WHEN(bCtrlTemperature),
     // Read only, but setting it is accepted and does nothing.
     [](CCameraBase&, long, bool) { return int(EKR_OK); },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         float fTenths = c.GetTemp() * 10.0f;
         *v = long(fTenths);
         return int(EKR_OK);
     }},
    // The cooler controls are answered by the cooled-camera layer; the base
    // lists them for a cooled camera but refuses them itself.
    {EKR_COOL_POWER_PERC, "CoolPowerPerc", "Cooler power percent",
     EKR_FIXED(100), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, false,
     Cooled, nullptr, nullptr},
    {EKR_TARGET_TEMP, "TargetTemp", "Target temperature(cool camera only)",
     EKR_FIXED(30), EKR_FIXED(-40), EKR_FIXED(0), EKR_NO_AUTO, true,
     Cooled, nullptr, nullptr},
    {EKR_COOLER_ON, "CoolerOn", "turn on/off cooler(cool camera only)",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     Cooled, nullptr, nullptr},
    {EKR_ANTI_DEW_HEATER, "AntiDewHeater", "turn on/off anti dew heater(cool camera only)",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     EKR_WHEN(bCtrlAntiDewHeater), nullptr, nullptr},
    {EKR_GPS_SUPPORT, "GPSSupport", "the camera has a GPS or not",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, false,
     HasGPS,
     nullptr,
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GPSCheck() ? 1 : 0; return int(EKR_OK); }},
    {EKR_GPS_START_LINE, "GPSStartLine", "set start line number of getting GPS time(GPS camera only)",
     [](const CCameraBase& c) -> long { return c.iMaxHeight - 1; }, EKR_FIXED(0), EKR_FIXED(0),
     EKR_NO_AUTO, true,
     HasGPS,
     [](CCameraBase& c, long v, bool) { return c.GPSSetLine(0, int(v)); },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int line = 0;
         int code = c.GPSGetLine(0, line);
         *v = code == EKR_OK ? line : 0;
         return code;
     }},
    {EKR_GPS_END_LINE, "GPSEndLine", "set end line number of getting GPS time(GPS camera only)",
     [](const CCameraBase& c) -> long { return c.iMaxHeight - 1; }, EKR_FIXED(0), EKR_FIXED(0),
     EKR_NO_AUTO, true,
     HasGPS,
     [](CCameraBase& c, long v, bool) { return c.GPSSetLine(1, int(v)); },
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int line = 0;
         int code = c.GPSGetLine(1, line);
         *v = code == EKR_OK ? line : 0;
         return code;
     }},
    {EKR_ROLLING_INTERVAL, "RollingInterval",
     "get the rolling interval of every line(rolling shutter GPS camera only)",
     EKR_FIXED(10000), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, false,
     HasGPS,
     nullptr,
     [](CCameraBase& c, long* v, EKR_BOOL*) {
         int interval = 0;
         bool ok = c.GetRollingInterval(interval);
         *v = interval;
         return ok ? int(EKR_OK) : int(EKR_ERROR_GPS_UNSUPPORTED);
     }},
    {EKR_FAN_SPEED_ADJUST, "FanSpeedAdjust", "adjust fan speed(cool camera only)",
     EKR_FIXED(255), EKR_FIXED(0), EKR_FIXED(255), EKR_NO_AUTO, true,
     HasBoardControls,
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetFanSpeed(int(v))); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GetFanSpeed(); return int(EKR_OK); }},
    {EKR_POWER_LED_BRIGHT, "PowerLedBright", "adjust power led brightness",
     EKR_FIXED(255), EKR_FIXED(0), EKR_FIXED(255), EKR_NO_AUTO, true,
     HasBoardControls,
     [](CCameraBase& c, long v, bool) { return SetterCode(c.SetPowerLedBrightness(int(v))); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GetPowerLedBrightness(); return int(EKR_OK); }},
    // The default 255 lies outside the range on purpose: it is what the
    // control has always reported.
    {EKR_USB_HUB_RESET, "UsbHubReset", "reset the power of usb hub",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(255), EKR_NO_AUTO, true,
     HasBoardControls,
     [](CCameraBase& c, long, bool) { return c.ResetUSBHub() ? int(EKR_OK) : int(EKR_ERROR_FAILED); },
     [](CCameraBase& c, long* v, EKR_BOOL*) { *v = c.GetUSBHubOn() ? 1 : 0; return int(EKR_OK); }},
    {EKR_FAN_ON, "FanOn", "turn on/off fan(cool camera only)",
     EKR_FIXED(1), EKR_FIXED(0), EKR_FIXED(0), EKR_NO_AUTO, true,
     nullptr, nullptr, nullptr},
};
const int CCameraBase::ControlDesc::count = sizeof(table) / sizeof(table[0]);

#undef EKR_FIXED
#undef EKR_MEMBER
#undef EKR_NO_AUTO
#undef EKR_AUTO
#undef EKR_ALWAYS
#undef EKR_WHEN

static_assert(sizeof(CCameraBase::ControlDesc::table) / sizeof(CCameraBase::ControlDesc::table[0]) ==
                  EKR_ROLLING_INTERVAL + 1,
              "one descriptor per control type");

const CCameraBase::ControlDesc* CCameraBase::FindControl(int type)
{
    for (int i = 0; i < ControlDesc::count; i++)
        if (ControlDesc::table[i].eType == type)
            return &ControlDesc::table[i];
    return nullptr;
}

// Some boards offer high-speed read-out only on main board type 6: on such a
// model the control appears (for the life of the object) once the board
// reports that type.
bool CCameraBase::HighSpeedOffered()
{
    if (bCtrlHighSpeed)
        return true;
    if (!bHighSpeedByBoard)
        return false;
    unsigned char board = 0;
    ReadFPGAREG(FPGA_REG_BOARD, &board);
    if (board == 6)
        bCtrlHighSpeed = true;
    return bCtrlHighSpeed;
}

int CCameraBase::GetNumOfControls()
{
    int count = 0;
    bool (*lastCond)(CCameraBase&) = nullptr;
    bool lastResult = false;
    for (int i = 0; i < ControlDesc::count; i++) {
        const ControlDesc& d = ControlDesc::table[i];
        if (!d.bListed)
            continue;
        if (d.bListed != lastCond) {
            lastCond = d.bListed;
            lastResult = d.bListed(*this);
        }
        if (lastResult && count < int(sizeof(iCtrlList) / sizeof(iCtrlList[0])))
            iCtrlList[count++] = d.eType;
    }
    iCtrlCount = count;
    return count;
}

bool CCameraBase::GetCtrllCaps(EKR_CONTROL_TYPE type, _EKR_CONTROL_CAPS* caps)
{
    const ControlDesc* d = FindControl(type);
    if (!d || !caps)
        return false;
    // Only the terminated text is written; the bytes behind it stay as they are.
    memcpy(caps->szName, d->szName, strlen(d->szName) + 1);
    memcpy(caps->szDesc, d->szDesc, strlen(d->szDesc) + 1);
    caps->lMax = d->lMax(*this);
    caps->lMin = d->lMin(*this);
    caps->lDefault = d->lDefault(*this);
    caps->bAutoCapable = d->bAuto(*this) ? EKR_TRUE : EKR_FALSE;
    caps->bSettable = d->bSettable ? EKR_TRUE : EKR_FALSE;
    return true;
}

bool CCameraBase::GetControlCaps(int index, _EKR_CONTROL_CAPS* caps)
{
    if (index < 0 || index >= iCtrlCount || !caps)
        return false;
    caps->eControl = EKR_CONTROL_TYPE(iCtrlList[index]);
    return GetCtrllCaps(caps->eControl, caps);
}

// The older control numbering, kept for the query helpers below.
EKR_CONTROL_TYPE CCameraBase::ControlConv(Control_TYPE type)
{
    static const EKR_CONTROL_TYPE ControlTypeMap[] = {
        EKR_GAIN, EKR_EXPOSURE, EKR_GAMMA, EKR_WB_R, EKR_WB_B, EKR_OFFSET,
        EKR_BANDWIDTH, EKR_OVERCLK, EKR_TEMPERATURE, EKR_HARDWARE_BIN,
        EKR_HIGH_SPEED_MODE, EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON,
        EKR_MONO_BIN, EKR_FAN_ON, EKR_PATTERN_ADJUST, EKR_ANTI_DEW_HEATER,
        EKR_GPS_SUPPORT, EKR_FAN_SPEED_ADJUST, EKR_POWER_LED_BRIGHT, EKR_USB_HUB_RESET,
    };
    unsigned idx = unsigned(type);
    if (idx >= sizeof(ControlTypeMap) / sizeof(ControlTypeMap[0]))
        return EKR_GAIN;
    return ControlTypeMap[idx];
}

bool CCameraBase::IsAvailable(Control_TYPE type)
{
    int n = GetNumOfControls();
    EKR_CONTROL_TYPE t = ControlConv(type);
    for (int i = 0; i < n; i++)
        if (iCtrlList[i] == t)
            return true;
    return false;
}

long CCameraBase::GetValue(Control_TYPE type, bool* isAuto)
{
    long value = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    GetControlValue(ControlConv(type), &value, &bAuto);
    if (isAuto)
        *isAuto = bAuto == EKR_TRUE;
    return value;
}

bool CCameraBase::IsAutoSupported(Control_TYPE type)
{
    _EKR_CONTROL_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    GetCtrllCaps(ControlConv(type), &caps);
    return caps.bAutoCapable == EKR_TRUE;
}

long CCameraBase::GetMin(Control_TYPE type)
{
    _EKR_CONTROL_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    GetCtrllCaps(ControlConv(type), &caps);
    return caps.lMin;
}

long CCameraBase::GetMax(Control_TYPE type)
{
    _EKR_CONTROL_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    GetCtrllCaps(ControlConv(type), &caps);
    return caps.lMax;
}

bool CCameraBase::IsImgTypeSupported(EKR_IMG_TYPE type)
{
    switch (type) {
    case EKR_IMG_RAW8: return bSupportRAW8;
    case EKR_IMG_RGB24: return bIsColor && bSupportRGB24;
    case EKR_IMG_RAW16: return bSupportRAW16;
    case EKR_IMG_Y8: return bIsColor && bSupportY8;
    default: return false;
    }
}

// Exposure: the model's SetExp is called only for a changed value or auto
// flag. The remembered pair is updated only when SetExp succeeded, so that a
// failed request is tried again rather than later skipped as already done.
int CCameraBase::SetExposureControl(long value, bool bAuto)
{
    if (value == iLastExpSet && bAuto == bLastExpAuto)
        return EKR_OK;
    DbgPrint(-1, "SetControlValue", "SetExp-> %d, auto: %d\n", int(value), int(bAuto));
    // Under the register lock, so that the auto exposure sets nothing between
    // the new value and the old one put back.
    std::lock_guard<CMutex> lock(mtxUsb);
    const unsigned long long lOld = lExposure;
    const bool bOldAuto = bAutoExp;
    if (!SetExp(uint64_t(value), bAuto)) {
        // A setter stores the exposure and switches its modes before the
        // request that failed: the old exposure is set again, so that the
        // camera object (and the capture thread that reads it) is back where
        // it was. A refusal stored nothing and needs none.
        if (lExposure != lOld || bAutoExp != bOldAuto) {
            DbgPrint(-1, "SetControlValue", "SetExp failed, the old exposure %llu is set again\n", lOld);
            SetExp(lOld, bOldAuto);
            lExposure = lOld;
            bAutoExp = bOldAuto;
        }
        return EKR_ERROR_FAILED;
    }
    iLastExpSet = int(value);
    bLastExpAuto = bAuto;
    return EKR_OK;
}

int CCameraBase::SetControlValue(EKR_CONTROL_TYPE type, long value, bool bAuto)
{
    const ControlDesc* d = FindControl(type);
    if (!d || !d->Set) {
        DbgPrint(-1, "SetControlValue", "Setting %d is not supported\n", int(type));
        return EKR_ERROR_BAD_CONTROL;
    }
    long lMin = d->lMin(*this), lMax = d->lMax(*this);
    if (value < lMin)
        value = lMin;
    if (value > lMax)
        value = lMax;
    return d->Set(*this, value, bAuto);
}

int CCameraBase::GetControlValue(EKR_CONTROL_TYPE type, long* value, EKR_BOOL* bAuto)
{
    EKR_BOOL bDummy = EKR_FALSE;
    long lDummy = 0;
    if (!bAuto)
        bAuto = &bDummy;
    if (!value)
        value = &lDummy;
    *bAuto = EKR_FALSE;
    const ControlDesc* d = FindControl(type);
    if (!d || !d->Get)
        return EKR_ERROR_BAD_CONTROL;
    // The capture, auto-control and cooler threads change these values under
    // the register lock; a value and its auto flag are read together under it.
    std::lock_guard<CMutex> lock(mtxUsb);
    return d->Get(*this, value, bAuto);
}

void CCameraBase::SetAutoPara(int maxGain, int maxExpMs, int targetBrightness)
{
    std::lock_guard<CMutex> lock(mtxUsb); // the auto step reads them under it
    iAutoGainMax = maxGain;
    iAutoExpMaxMs = maxExpMs;
    iDestBrightness = targetBrightness;
}

void CCameraBase::GetAutoPara(int* maxGain, int* maxExpMs, int* targetBrightness)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    if (maxGain)
        *maxGain = iAutoGainMax;
    if (maxExpMs)
        *maxExpMs = iAutoExpMaxMs;
    if (targetBrightness)
        *targetBrightness = iDestBrightness;
}

/*
 * Gamma 1..100 with 50 neutral. Below 50 the curve darkens (exponent up to
 * 1.98 at 1), above 50 it brightens (down to 0.5 at 100).
 */
bool CCameraBase::SetGamma(int gamma)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!pGammaLUT16)
        return false;
    if (gamma > 100)
        gamma = 100;
    {
        std::lock_guard<CMutex> view(mtxFrameView); // the read-out takes it
        iGamma = gamma;
    }
    std::lock_guard<CMutex> tables(mtxPixelTables); // the read-out applies them meanwhile
    double e = gamma <= 50 ? (200.0 - 2.0 * gamma) / 100.0 : (150.0 - gamma) / 100.0;
    for (int i = 0; i < 65536; i++) {
        float p = float(pow(i / 65535.0, e));
        float v = p * 65535.0f;
        pGammaLUT16[i] = (unsigned short)(v >= 65535.0f ? 65535 : int(v));
    }
    for (int i = 0; i < 256; i++) {
        double v = pow(i / 255.0, e) * 255.0;
        ucGammaLUT8[i] = (unsigned char)(v >= 255.0 ? 255 : int(v));
    }
    return true;
}

// Amplification at the current gain, for the electrons-per-ADU figure.
float CCameraBase::GainFactor() const
{
    int g = iGain;
    if (bPiecewiseGainFactor) {
        // Doubling every 16 steps, linear within each step of the ladder.
        if (g < 16) return 1.0f + g / 16.0f;
        if (g < 32) return 2.0f + (g - 16) / 8.0f;
        if (g < 48) return 4.0f + (g - 32) / 4.0f;
        if (g < 64) return 8.0f + (g - 48) / 2.0f;
        if (g < 80) return 16.0f + (g - 64);
        return 32.0f + (g - 80) * 32.0f / 20.0f;
    }
    // Gain in tenths of a decibel.
    return float(pow(10.0, g / 200.0));
}

void CCameraBase::GetCameraProperty(_EKR_CAMERA_INFO* info)
{
    if (!info)
        return;
    const char* name = pszCameraName ? pszCameraName : "";
    size_t len = strnlen(name, sizeof(info->szName) - 1);
    memcpy(info->szName, name, len);
    info->szName[len] = 0;
    info->iMaxHeight = iMaxHeight;
    info->iMaxWidth = iMaxWidth;
    info->bColor = bIsColor ? EKR_TRUE : EKR_FALSE;
    info->iBayerPattern = BayerPattern(iBayerPattern);
    for (int i = 0; i < 16; i++)
        info->aiBins[i] = (signed char)szSupportedBins[i];
    static const EKR_IMG_TYPE order[] = {EKR_IMG_RAW8, EKR_IMG_RGB24, EKR_IMG_Y8, EKR_IMG_RAW16};
    int n = 0;
    for (EKR_IMG_TYPE t : order)
        if (IsImgTypeSupported(t))
            info->aiImageTypes[n++] = t;
    info->aiImageTypes[n] = EKR_IMG_LIST_END;
    info->dPixelUm = dPixelSize;
    info->bShutter = EKR_FALSE;
    info->bGuidePort = bST4Port ? EKR_TRUE : EKR_FALSE;
    info->bCooler = bIsCooler ? EKR_TRUE : EKR_FALSE;
    info->bHostUSB3 = bUSB3Host ? EKR_TRUE : EKR_FALSE;
    info->bDeviceUSB3 = bUSB3Camera ? EKR_TRUE : EKR_FALSE;
    {
        // The gain, which the automatic passes change under the register lock.
        std::lock_guard<CMutex> lock(mtxUsb);
        info->fElectronsPerADU = fElecPerADU / GainFactor();
    }
    info->iADCBits = iBitDepth;
    info->bTriggerCapable = bIsTriggerCam ? EKR_TRUE : EKR_FALSE;
}
