// Controls of the camera object without a device: the offered list per
// capability set, the caps rows, clamping, result codes, the exposure cache,
// gamma tables and the camera property record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CtrlTestCamera.h"

namespace {

// Rebuilds the list through GetNumOfControls, then copies its first n entries. The capability
// flags must be set before this call, because the list reflects them as they stand at the rebuild.
// The returned vector is a copy, so a later rebuild doesn't change it.
std::vector<int> ListOf(CtrlTestCamera& cam)
{
    int n = cam.GetNumOfControls();
    return std::vector<int>(cam.iCtrlList, cam.iCtrlList + n);
}

// One capability set: setup switches flags on a fresh camera, and expected is compared as a
// vector, so a right set of controls in the wrong order fails too.
struct ListCase {
    const char* name;
    std::function<void(CtrlTestCamera&)> setup;
    std::vector<int> expected;
};

// A closed camera: the GPS and board-control conditions read FPGA registers,
// which fail without a device, so those groups never appear here.
TEST(ControlList, OrderPerCapabilitySet)
{
    // These three entries appear in each case as one block, directly behind flip, or behind
    // overclocking where that is listed.
    const std::vector<int> autoExp = {EKR_AUTO_EXP_MAX_GAIN, EKR_AUTO_EXP_MAX_EXP_MS,
                                      EKR_AUTO_EXP_TARGET_BRIGHTNESS};
    // Takes the first list by value so it can be extended without touching the caller's vector.
    // Nested calls spell out the order: cat(cat({EKR_FLIP}, autoExp), {EKR_MONO_BIN}) gives flip,
    // the three auto parameters, then mono bin, five entries in all.
    auto cat = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const ListCase cases[] = {
        {"no capability: flip and the auto parameters only", [](CtrlTestCamera&) {},
         cat({EKR_FLIP}, autoExp)},
        {"typical colour camera",
         [](CtrlTestCamera& c) {
             // No flag for mono bin is set here; the expected entry comes from bIsColor, and it
             // belongs between hardware bin and temperature, not at the end.
             c.bCtrlGain = c.bCtrlExposure = c.bCtrlOffset = c.bCtrlBandwidth = true;
             c.bIsColor = c.bCtrlWB_R = c.bCtrlWB_B = true;
             c.bCtrlHardwareBin = c.bCtrlTemperature = true;
         },
         cat(cat({EKR_GAIN, EKR_EXPOSURE, EKR_WB_R, EKR_WB_B, EKR_OFFSET, EKR_BANDWIDTH, EKR_FLIP}, autoExp),
             {EKR_HARDWARE_BIN, EKR_MONO_BIN, EKR_TEMPERATURE})},
        {"colour camera without white balance still lists mono bin",
         [](CtrlTestCamera& c) { c.bIsColor = true; },
         cat(cat({EKR_FLIP}, autoExp), {EKR_MONO_BIN})},
        {"mono camera lists neither white balance nor mono bin",
         [](CtrlTestCamera& c) {
             // The white balance flags are set while bIsColor stays false. The expected list omits
             // both components, so the flags alone aren't enough to offer them.
             c.bCtrlWB_R = c.bCtrlWB_B = true;
             c.bCtrlGain = true;
         },
         cat({EKR_GAIN, EKR_FLIP}, autoExp)},
        {"cooled camera with heater",
         [](CtrlTestCamera& c) {
             // bIsCooler brings in cooler power, target temperature and the cooler switch, placed
             // between the temperature and the heater. No fan entry is expected, even on a cooled
             // camera.
             c.bIsCooler = true;
             c.bCtrlAntiDewHeater = true;
             c.bCtrlTemperature = true;
         },
         cat(cat({EKR_FLIP}, autoExp),
             {EKR_TEMPERATURE, EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_ANTI_DEW_HEATER})},
        {"every flag (gamma too): the full order without GPS and board controls",
         [](CtrlTestCamera& c) {
             // With these flags the list has 21 entries: nine up to overclocking, the three auto
             // parameters, and nine from hardware bin to the heater. A new control has to be given
             // its place in this sequence.
             c.bCtrlGain = c.bCtrlExposure = c.bCtrlGamma = c.bCtrlOffset = c.bCtrlBandwidth = true;
             c.bIsColor = c.bCtrlWB_R = c.bCtrlWB_B = c.bCtrlOverCLK = true;
             c.bCtrlHardwareBin = c.bCtrlHighSpeed = c.bCtrlPatternAdjust = c.bCtrlTemperature = true;
             c.bIsCooler = c.bCtrlAntiDewHeater = true;
         },
         cat(cat({EKR_GAIN, EKR_EXPOSURE, EKR_GAMMA, EKR_WB_R, EKR_WB_B, EKR_OFFSET, EKR_BANDWIDTH, EKR_FLIP,
                  EKR_OVERCLK},
                 autoExp),
             {EKR_HARDWARE_BIN, EKR_HIGH_SPEED_MODE, EKR_MONO_BIN, EKR_PATTERN_ADJUST, EKR_TEMPERATURE,
              EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_ANTI_DEW_HEATER})},
    };
    for (const ListCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new camera for each case keeps the flags of one case from leaking into the next.
        CtrlTestCamera cam;
        tc.setup(cam);
        EXPECT_EQ(ListOf(cam), tc.expected);
        // The stored count has to agree with the number GetNumOfControls returned, since the
        // list's length is kept beside it in iCtrlCount.
        EXPECT_EQ(cam.iCtrlCount, int(tc.expected.size()));
    }
}

// GetControlCaps takes a position in the rebuilt list, not a control type. Switching on a
// capability doesn't update the list by itself: even with the gain flag set, index 0 is refused
// until GetNumOfControls has run.
TEST(ControlList, CapsByIndexNeedARebuiltListAndRefuseOutsideIt)
{
    CtrlTestCamera cam;
    cam.bCtrlGain = true;
    _EKR_CONTROL_CAPS caps;
    // A nonzero fill pattern makes a write by a refused call visible; a zero fill would hide a
    // call that clears the record before failing.
    memset(&caps, 0x5A, sizeof(caps));
    EXPECT_FALSE(cam.GetControlCaps(0, &caps)) << "the list is empty until the first rebuild";

    int n = cam.GetNumOfControls();
    // Gain, flip and the three auto parameters make five.
    ASSERT_EQ(n, 5);
    // Valid indexes run from 0 to n - 1, so n itself, here 5, is the first one past the end.
    for (int bad : {-1, n}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(cam.GetControlCaps(bad, &caps));
        for (size_t i = 0; i < sizeof(caps); i++)
            ASSERT_EQ(reinterpret_cast<unsigned char*>(&caps)[i], 0x5A) << "record touched at byte " << i;
    }
    // Gain takes index 0, which puts flip at index 1.
    ASSERT_TRUE(cam.GetControlCaps(1, &caps));
    EXPECT_EQ(caps.eControl, EKR_FLIP);
    EXPECT_STREQ(caps.szName, "Flip");
}

// Expected contents of one caps record. The numbers are ordered max, min, default, so a row
// reading 600, 0, 100 means a range of 0 to 600 with default 100.
struct CapsRow {
    EKR_CONTROL_TYPE type;
    const char* name;
    const char* desc;
    long max, min, def;
    EKR_BOOL autoCapable, settable;
};

// Every row against the test model's limits (gain 0..600 default 100, exposure
// 32..2e9 default 10000, gamma 1..100 default 50, white balance 1..99 defaults
// 52/95, offset 0..255 default 8, bandwidth 40..100, pattern -10..10, height 480).
TEST(ControlCaps, EveryRow)
{
    // Some limits are derived from the model. The default auto maximum gain is the middle of the
    // gain range, (0 + 600) / 2 = 300. The GPS lines end at 479, the last row of a height of 480.
    // The auto maximum exposure stops at 60000 ms although the exposure maximum of 2e9 us would be
    // 2000000 ms.
    const CapsRow rows[] = {
        {EKR_GAIN, "Gain", "Gain", 600, 0, 100, EKR_TRUE, EKR_TRUE},
        {EKR_EXPOSURE, "Exposure", "Exposure Time(us)", 2000000000, 32, 10000, EKR_TRUE, EKR_TRUE},
        {EKR_GAMMA, "Gamma", "Gamma", 100, 1, 50, EKR_FALSE, EKR_TRUE},
        {EKR_WB_R, "WB_R", "White balance: Red component", 99, 1, 52, EKR_TRUE, EKR_TRUE},
        {EKR_WB_B, "WB_B", "White balance: Blue component", 99, 1, 95, EKR_TRUE, EKR_TRUE},
        {EKR_OFFSET, "Offset", "offset", 255, 0, 8, EKR_FALSE, EKR_TRUE},
        {EKR_BANDWIDTH, "BandWidth", "The total data transfer rate percentage", 100, 40, 50, EKR_TRUE, EKR_TRUE},
        {EKR_OVERCLK, "OverCLK", "Over clocking percentage", 30, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_TEMPERATURE, "Temperature", "Sensor temperature(degrees Celsius)", 1000, -500, 20, EKR_FALSE,
         EKR_FALSE},
        {EKR_FLIP, "Flip", "Flip: 0->None 1->Horiz 2->Vert 3->Both", 3, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_AUTO_EXP_MAX_GAIN, "AutoExpMaxGain", "Auto exposure maximum gain value", 600, 0, 300, EKR_FALSE,
         EKR_TRUE},
        {EKR_AUTO_EXP_MAX_EXP_MS, "AutoExpMaxExpMS", "Auto exposure maximum exposure value(unit ms)", 60000, 1,
         100, EKR_FALSE, EKR_TRUE},
        {EKR_AUTO_EXP_TARGET_BRIGHTNESS, "AutoExpTargetBrightness", "Auto exposure target brightness value", 160,
         50, 100, EKR_FALSE, EKR_TRUE},
        {EKR_HARDWARE_BIN, "HardwareBin", "Is hardware bin2:0->No 1->Yes", 1, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_HIGH_SPEED_MODE, "HighSpeedMode", "Is high speed mode:0->No 1->Yes", 1, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_COOL_POWER_PERC, "CoolPowerPerc", "Cooler power percent", 100, 0, 0, EKR_FALSE, EKR_FALSE},
        {EKR_TARGET_TEMP, "TargetTemp", "Target temperature(cool camera only)", 30, -40, 0, EKR_FALSE, EKR_TRUE},
        {EKR_COOLER_ON, "CoolerOn", "turn on/off cooler(cool camera only)", 1, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_MONO_BIN, "MonoBin", "bin R G G B to one pixel for color camera, color will loss", 1, 0, 0,
         EKR_FALSE, EKR_TRUE},
        {EKR_FAN_ON, "FanOn", "turn on/off fan(cool camera only)", 1, 0, 0, EKR_FALSE, EKR_TRUE},
        {EKR_PATTERN_ADJUST, "PatternAdjust", "make brightness accordant", 10, -10, 0, EKR_FALSE, EKR_TRUE},
        {EKR_ANTI_DEW_HEATER, "AntiDewHeater", "turn on/off anti dew heater(cool camera only)", 1, 0, 0,
         EKR_FALSE, EKR_TRUE},
        {EKR_FAN_SPEED_ADJUST, "FanSpeedAdjust", "adjust fan speed(cool camera only)", 255, 0, 255, EKR_FALSE,
         EKR_TRUE},
        {EKR_POWER_LED_BRIGHT, "PowerLedBright", "adjust power led brightness", 255, 0, 255, EKR_FALSE, EKR_TRUE},
        {EKR_USB_HUB_RESET, "UsbHubReset", "reset the power of usb hub", 1, 0, 255, EKR_FALSE, EKR_TRUE},
        {EKR_GPS_SUPPORT, "GPSSupport", "the camera has a GPS or not", 1, 0, 0, EKR_FALSE, EKR_FALSE},
        {EKR_GPS_START_LINE, "GPSStartLine", "set start line number of getting GPS time(GPS camera only)", 479, 0,
         0, EKR_FALSE, EKR_TRUE},
        {EKR_GPS_END_LINE, "GPSEndLine", "set end line number of getting GPS time(GPS camera only)", 479, 0, 0,
         EKR_FALSE, EKR_TRUE},
        {EKR_ROLLING_INTERVAL, "RollingInterval",
         "get the rolling interval of every line(rolling shutter GPS camera only)", 10000, 0, 0, EKR_FALSE,
         EKR_FALSE},
    };
    // Guards against a dropped row. Other tests use 29 as the first value past the valid types, so
    // a new control type means changing this count and those values together.
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 29u);
    CtrlTestCamera cam;
    // The bandwidth row expects auto capability, which depends on this flag. No other capability
    // is switched on: GetCtrllCaps describes a control by its type, whether or not this camera
    // lists it.
    cam.bCtrlBandwidthAuto = true;
    for (const CapsRow& r : rows) {
        SCOPED_TRACE(r.name);
        _EKR_CONTROL_CAPS caps;
        // The pattern shows how far each text was written: the byte just behind its terminator
        // must still hold 0x5A, so the name isn't padded to the end of its field.
        memset(&caps, 0x5A, sizeof(caps));
        ASSERT_TRUE(cam.GetCtrllCaps(r.type, &caps));
        EXPECT_STREQ(caps.szName, r.name);
        EXPECT_STREQ(caps.szDesc, r.desc);
        EXPECT_EQ(caps.lMax, r.max);
        EXPECT_EQ(caps.lMin, r.min);
        EXPECT_EQ(caps.lDefault, r.def);
        EXPECT_EQ(caps.bAutoCapable, r.autoCapable);
        EXPECT_EQ(caps.bSettable, r.settable);
        // Bytes behind the texts and the reserved bytes stay as they were.
        EXPECT_EQ((unsigned char)caps.szName[strlen(r.name) + 1], 0x5A);
        EXPECT_EQ((unsigned char)caps.reserved[0], 0x5A);
    }
}

// Caps are worked out from the model's fields on each call and not cached, so a changed limit
// shows in the next record without a list rebuild.
TEST(ControlCaps, LimitsFollowTheModelAtTheTimeOfTheCall)
{
    CtrlTestCamera cam;
    _EKR_CONTROL_CAPS caps;
    // 5000000 / 1000 = 5000, below the 60000 ms ceiling seen in the table of rows, so here the
    // model's own limit decides.
    cam.iExpMax = 5000000; // 5 s: the auto maximum is the exposure maximum in ms
    ASSERT_TRUE(cam.GetCtrllCaps(EKR_AUTO_EXP_MAX_EXP_MS, &caps));
    EXPECT_EQ(caps.lMax, 5000);
    // (-3 + 0) / 2 is -1 with C++ integer division; rounding down would give -2.
    cam.iGainMin = -3; // the mean of the gain range, truncated toward zero
    cam.iGainMax = 0;
    ASSERT_TRUE(cam.GetCtrllCaps(EKR_AUTO_EXP_MAX_GAIN, &caps));
    EXPECT_EQ(caps.lDefault, -1);
    EXPECT_EQ(caps.bAutoCapable, EKR_FALSE);
    ASSERT_TRUE(cam.GetCtrllCaps(EKR_BANDWIDTH, &caps));
    EXPECT_EQ(caps.bAutoCapable, EKR_FALSE) << "bandwidth is auto-capable only where the model says so";
    // One value below the types, the first one above them, and one far outside. The call must
    // refuse them and leave the start of the name as it was.
    for (int bad : {-1, 29, 1000}) {
        memset(&caps, 0x5A, sizeof(caps));
        EXPECT_FALSE(cam.GetCtrllCaps(EKR_CONTROL_TYPE(bad), &caps));
        EXPECT_EQ((unsigned char)caps.szName[0], 0x5A);
    }
}

// A requested value and what must reach the setter. The kind is the letter under which the test
// camera records that setter's call, used to pick the call out of its log.
struct ClampCase {
    EKR_CONTROL_TYPE type;
    long given;
    char kind;
    long long applied;
};

// A value outside the range is not an error: SetControlValue moves it to the nearest limit, passes
// that on and returns EKR_OK. A caller that needs to know what was applied has to read the value
// back.
TEST(ControlValue, ValuesAreClampedToTheCaps)
{
    // The on/off controls go through the same limits, so a hardware bin value of 7 becomes 1 and a
    // high speed value of -2 becomes 0.
    const ClampCase cases[] = {
        {EKR_GAIN, 10000, 'G', 600},  {EKR_GAIN, -5, 'G', 0},       {EKR_GAIN, 250, 'G', 250},
        {EKR_EXPOSURE, 1, 'E', 32},   {EKR_OFFSET, 300, 'O', 255},  {EKR_BANDWIDTH, 10, 'B', 40},
        {EKR_OVERCLK, 31, 'C', 30},   {EKR_PATTERN_ADJUST, -11, 'P', -10},
        {EKR_HARDWARE_BIN, 7, 'H', 1}, {EKR_HIGH_SPEED_MODE, -2, 'S', 0},
    };
    for (const ClampCase& tc : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << tc.type << " value " << tc.given);
        CtrlTestCamera cam;
        EXPECT_EQ(cam.SetControlValue(tc.type, tc.given, false), EKR_OK);
        auto calls = cam.Calls(tc.kind);
        // Exactly one call is required, so a setter run first with the raw value and then again
        // with the clamped one would fail here.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].llValue, tc.applied);
    }
}

TEST(ControlValue, AutoParametersAreClampedStoredAndReadBack)
{
    CtrlTestCamera cam;
    // The three requests break a limit each: 700 is cut to the gain maximum 600, 0 is raised to 1
    // ms, and 200 is cut to 160.
    EXPECT_EQ(cam.SetControlValue(EKR_AUTO_EXP_MAX_GAIN, 700, false), EKR_OK);
    EXPECT_EQ(cam.SetControlValue(EKR_AUTO_EXP_MAX_EXP_MS, 0, false), EKR_OK);
    EXPECT_EQ(cam.SetControlValue(EKR_AUTO_EXP_TARGET_BRIGHTNESS, 200, false), EKR_OK);
    int g, e, t;
    cam.GetAutoPara(&g, &e, &t);
    EXPECT_EQ(g, 600);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(t, 160);
    long v = 0;
    // Starts as true so that the false expected below proves the call wrote the flag.
    EKR_BOOL a = EKR_TRUE;
    EXPECT_EQ(cam.GetControlValue(EKR_AUTO_EXP_MAX_EXP_MS, &v, &a), EKR_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(a, EKR_FALSE);
    // SetAutoPara itself stores what it is given.
    cam.SetAutoPara(-1, 999999, 7);
    // The limits are applied in SetControlValue, so code that calls SetAutoPara directly has to
    // bring values already in range.
    cam.GetAutoPara(&g, &e, &t);
    EXPECT_EQ(g, -1);
    EXPECT_EQ(e, 999999);
    EXPECT_EQ(t, 7);
}

// An unhandled type gives EKR_ERROR_BAD_CONTROL for both setting and reading. On a refused read
// the value keeps what the caller had, while the auto flag is already cleared, so the two outputs
// behave differently on failure.
TEST(ControlValue, TypesTheBaseDoesNotHandleGiveCode3)
{
    CtrlTestCamera cam;
    long v = 1234;
    EKR_BOOL a = EKR_TRUE;
    for (int bad : {-1, 29, 64}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cam.SetControlValue(EKR_CONTROL_TYPE(bad), 1, false), EKR_ERROR_BAD_CONTROL);
        EXPECT_EQ(cam.GetControlValue(EKR_CONTROL_TYPE(bad), &v, &a), EKR_ERROR_BAD_CONTROL);
        EXPECT_EQ(v, 1234) << "value untouched";
        EXPECT_EQ(a, EKR_FALSE) << "auto flag cleared first";
    }
    // The cooler controls belong to the cooled layer; the base refuses them,
    // also on a camera that lists them.
    cam.bIsCooler = true;
    for (EKR_CONTROL_TYPE t : {EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_FAN_ON, EKR_ANTI_DEW_HEATER}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(cam.SetControlValue(t, 1, false), EKR_ERROR_BAD_CONTROL);
        EXPECT_EQ(cam.GetControlValue(t, &v, &a), EKR_ERROR_BAD_CONTROL);
        EXPECT_EQ(v, 1234);
    }
    // Read-only GPS controls cannot be set.
    EXPECT_EQ(cam.SetControlValue(EKR_GPS_SUPPORT, 1, false), EKR_ERROR_BAD_CONTROL);
    EXPECT_EQ(cam.SetControlValue(EKR_ROLLING_INTERVAL, 1, false), EKR_ERROR_BAD_CONTROL);
    // The temperature can be "set": accepted, nothing happens.
    EXPECT_EQ(cam.SetControlValue(EKR_TEMPERATURE, 100, false), EKR_OK);
    // The same camera was used throughout, so this also shows that none of the refused requests
    // above reached a setter.
    EXPECT_TRUE(cam.Calls().empty());
}

// A setter's failure becomes EKR_ERROR_FAILED for gain, offset, bandwidth and hardware bin, and a
// failed gain or offset leaves the earlier value readable.
TEST(ControlValue, FailingSetterGives16AndLeavesTheValue)
{
    CtrlTestCamera cam;
    // Makes the test camera's setters report failure. The exposure has a switch of its own,
    // bExpOk.
    cam.bSetterOk = false;
    EXPECT_EQ(cam.SetControlValue(EKR_GAIN, 200, true), EKR_ERROR_FAILED);
    EXPECT_EQ(cam.SetControlValue(EKR_OFFSET, 20, false), EKR_ERROR_FAILED);
    EXPECT_EQ(cam.SetControlValue(EKR_BANDWIDTH, 60, true), EKR_ERROR_FAILED);
    EXPECT_EQ(cam.SetControlValue(EKR_HARDWARE_BIN, 1, false), EKR_ERROR_FAILED);
    // White balance and pattern results are not reported.
    EXPECT_EQ(cam.SetControlValue(EKR_WB_R, 60, false), EKR_OK);
    long v = 0;
    EKR_BOOL a;
    cam.GetControlValue(EKR_GAIN, &v, &a);
    // The camera was never set successfully, so the values must still be the defaults of the model
    // record.
    EXPECT_EQ(v, kCtrlTestCameraRecord.iGainDefault);
    cam.GetControlValue(EKR_OFFSET, &v, &a);
    EXPECT_EQ(v, kCtrlTestCameraRecord.iOffsetDefault);
}

// The auto request is passed through for gain, white balance and bandwidth, but dropped for
// offset, which is not auto-capable: it was asked with true and its setter still receives false.
TEST(ControlValue, AutoFlagReachesOnlyTheAutoCapableSetters)
{
    CtrlTestCamera cam;
    // The order of these four requests matters, as the checks below index the recorded calls: gain
    // 0, white balance 1, bandwidth 2, offset 3.
    cam.SetControlValue(EKR_GAIN, 10, true);
    // Both white balance components travel in one setter call. Setting blue to 40 therefore sends
    // the current red, 52, along with it; otherwise red would be lost.
    cam.SetControlValue(EKR_WB_B, 40, true);
    cam.SetControlValue(EKR_BANDWIDTH, 70, true);
    cam.SetControlValue(EKR_OFFSET, 5, true);
    auto calls = cam.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].bAuto);
    EXPECT_EQ(calls[1].cKind, 'W');
    EXPECT_EQ(calls[1].llValue, 52) << "red stays";
    EXPECT_EQ(calls[1].llValue2, 40);
    EXPECT_TRUE(calls[1].bAuto);
    EXPECT_TRUE(calls[2].bAuto);
    EXPECT_FALSE(calls[3].bAuto);

    long v;
    EKR_BOOL a;
    EXPECT_EQ(cam.GetControlValue(EKR_GAIN, &v, &a), EKR_OK);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(a, EKR_TRUE);
    // Only blue was requested with auto, yet red reads back as auto too: the two components report
    // the same auto state.
    EXPECT_EQ(cam.GetControlValue(EKR_WB_R, &v, &a), EKR_OK);
    EXPECT_EQ(v, 52);
    EXPECT_EQ(a, EKR_TRUE);
    EXPECT_EQ(cam.GetControlValue(EKR_BANDWIDTH, &v, &a), EKR_OK);
    EXPECT_EQ(v, 70);
    EXPECT_EQ(a, EKR_TRUE);
}

// The flip value works as two bits: 1 flips rows, 2 flips columns, and 3 does both. Reading must
// rebuild the same number from the two flags.
TEST(ControlValue, FlipRoundTrip)
{
    CtrlTestCamera cam;
    // Both arrays are indexed by the flip value, so f = 2 expects row false and column true.
    const bool row[] = {false, true, false, true};
    const bool col[] = {false, false, true, true};
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(cam.SetControlValue(EKR_FLIP, f, false), EKR_OK);
        EXPECT_EQ(cam.bFlipRow, row[f]);
        EXPECT_EQ(cam.bFlipColumn, col[f]);
        long v = -1;
        EKR_BOOL a;
        EXPECT_EQ(cam.GetControlValue(EKR_FLIP, &v, &a), EKR_OK);
        EXPECT_EQ(v, f);
    }
}

// The model's SetExp runs only for a changed value or auto flag; a failed
// request is not remembered, so asking again tries again.
TEST(ControlValue, ExposureIsPassedOnOnlyWhenChangedOrNotYetDone)
{
    // The last successful request is kept in iLastExpSet and bLastExpAuto, and a new one is
    // compared with both. The second identical request below returns EKR_OK without a call.
    CtrlTestCamera cam;
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 20000, false), EKR_OK);
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 20000, false), EKR_OK);
    EXPECT_EQ(cam.Calls('E').size(), 1u);
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 20000, true), EKR_OK);
    EXPECT_EQ(cam.Calls('E').size(), 2u) << "a changed auto flag is passed on";

    cam.bExpOk = false;
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 30000, true), EKR_ERROR_FAILED);
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 30000, true), EKR_ERROR_FAILED)
        << "a failed exposure must not be reported as done later";
    // Two calls came from the successful part and two from the failures. A count of 3 would mean
    // the failed request had been remembered and the repeat skipped.
    EXPECT_EQ(cam.Calls('E').size(), 4u);
    cam.bExpOk = true;
    // The same request as the two failed ones now goes through, and only then do the exposure and
    // the remembered pair take its value.
    EXPECT_EQ(cam.SetControlValue(EKR_EXPOSURE, 30000, true), EKR_OK);
    EXPECT_EQ(cam.lExposure.load(), 30000u);
    EXPECT_EQ(cam.iLastExpSet, 30000);
    EXPECT_TRUE(cam.bLastExpAuto);

    long v;
    EKR_BOOL a;
    EXPECT_EQ(cam.GetControlValue(EKR_EXPOSURE, &v, &a), EKR_OK);
    EXPECT_EQ(v, 30000);
    EXPECT_EQ(a, EKR_TRUE);
}

// The older CONTROL_ numbers are translated by ControlConv, and the query methods answer in terms
// of the translated control.
TEST(ControlValue, OldNumberingQueries)
{
    CtrlTestCamera cam;
    cam.bCtrlGain = true;
    cam.bIsColor = true;
    EXPECT_EQ(cam.ControlConv(CONTROL_HARDWARE_BIN), EKR_HARDWARE_BIN);
    EXPECT_EQ(cam.ControlConv(CONTROL_GPS_SUPPORT), EKR_GPS_SUPPORT);
    EXPECT_EQ(cam.ControlConv(CONTROL_USB_HUB_RESET), EKR_USB_HUB_RESET);
    // An old number without a counterpart falls back to gain instead of reporting an error, so the
    // result alone can't tell an unknown number from CONTROL_GAIN.
    EXPECT_EQ(cam.ControlConv(Control_TYPE(22)), EKR_GAIN);
    EXPECT_EQ(cam.GetMax(CONTROL_GAIN), 600);
    EXPECT_EQ(cam.GetMin(CONTROL_PATTERN_ADJUST), -10);
    EXPECT_TRUE(cam.IsAutoSupported(CONTROL_WB_B));
    EXPECT_FALSE(cam.IsAutoSupported(CONTROL_OFFSET));
    // Availability follows the capability flags, and the caller needs no GetNumOfControls first.
    // Mono bin is available through bIsColor, while exposure is not, because its flag was left
    // off.
    EXPECT_TRUE(cam.IsAvailable(CONTROL_GAIN));
    EXPECT_TRUE(cam.IsAvailable(CONTROL_MONO_BIN));
    EXPECT_FALSE(cam.IsAvailable(CONTROL_EXPOSURE));
    // Starts as true so that the false written by GetValue can be seen.
    bool isAuto = true;
    cam.SetControlValue(EKR_GAIN, 42, false);
    EXPECT_EQ(cam.GetValue(CONTROL_GAIN, &isAuto), 42);
    EXPECT_FALSE(isAuto);
}

// SetGamma fills an 8-bit and a 16-bit lookup table from one gamma value. It fails until
// InitCamera has run, and SetControlValue then reports EKR_ERROR_FAILED.
TEST(Gamma, TablesNeedTheBuffersAnd50IsTheIdentity)
{
    CtrlTestCamera cam;
    EXPECT_FALSE(cam.SetGamma(50)) << "no table before the buffers exist";
    EXPECT_EQ(cam.SetControlValue(EKR_GAMMA, 50, false), EKR_ERROR_FAILED);
    ASSERT_TRUE(cam.InitCamera());

    ASSERT_TRUE(cam.SetGamma(50));
    // An entry may be one below its index, because a computed value that lands just under i loses
    // its fraction when stored as an integer. The last entry is checked exactly, so full white
    // stays full white.
    for (int i = 0; i < 256; i++)
        ASSERT_TRUE(cam.ucGammaLUT8[i] == i || cam.ucGammaLUT8[i] == i - 1) << i;
    for (int i = 0; i < 65536; i++)
        ASSERT_TRUE(cam.pGammaLUT16[i] == i || cam.pGammaLUT16[i] == i - 1) << i;
    EXPECT_EQ(cam.ucGammaLUT8[255], 255);
    EXPECT_EQ(cam.pGammaLUT16[65535], 65535);

    // Below 50 darkens, above brightens; the ends stay fixed.
    ASSERT_EQ(cam.SetControlValue(EKR_GAMMA, 1, false), EKR_OK);
    EXPECT_LT(cam.ucGammaLUT8[128], 128);
    EXPECT_EQ(cam.ucGammaLUT8[0], 0);
    EXPECT_EQ(cam.ucGammaLUT8[255], 255);
    ASSERT_TRUE(cam.SetGamma(100));
    // A copy is needed because the next SetGamma call is compared with these values after it has
    // filled the camera's table again.
    std::vector<unsigned short> at100(cam.pGammaLUT16.get(), cam.pGammaLUT16.get() + 65536);
    // The exact result is about 127.75, so the expected 127 shows that entries are truncated;
    // rounding would give 128.
    EXPECT_EQ(cam.ucGammaLUT8[64], 127) << "exponent 0.5: sqrt(64/255) * 255";
    // Called directly, without the clamping of SetControlValue: SetGamma limits the upper end
    // itself and stores 100, not the 150 it was given.
    ASSERT_TRUE(cam.SetGamma(150));
    EXPECT_EQ(cam.iGamma, 100) << "gamma above 100 is taken as 100";
    EXPECT_TRUE(std::equal(at100.begin(), at100.end(), cam.pGammaLUT16.get()));
    long v;
    EKR_BOOL a;
    EXPECT_EQ(cam.GetControlValue(EKR_GAMMA, &v, &a), EKR_OK);
    EXPECT_EQ(v, 100);
}

// The value is 4 electrons per ADU at gain 0, divided by a factor that grows with the gain. The
// piecewise flag chooses between two curves for that factor.
TEST(CameraProperty, ElectronsPerADUAtTheCurrentGain)
{
    struct Case {
        bool piecewise;
        int gain;
        float expected;
    };
    // Without the flag the factor is 10^(gain / 200): 10 at gain 200, giving 0.4, and 1.99526 at
    // gain 60. With it, the factors up to gain 80 fit a curve that doubles every 16 steps and is
    // linear in between: gain 40 lies halfway between 32 (factor 4) and 48 (factor 8), so 6. At
    // gain 100 the factor is 64, not the 80 that this pattern would give.
    const Case cases[] = {
        {false, 0, 4.0f},   {false, 200, 0.4f},  {false, 60, 4.0f / 1.99526f},
        {true, 0, 4.0f},    {true, 8, 4.0f / 1.5f}, {true, 20, 1.6f},     {true, 40, 4.0f / 6.0f},
        {true, 50, 4.0f / 9.0f}, {true, 70, 4.0f / 22.0f}, {true, 80, 0.125f}, {true, 100, 0.0625f},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(::testing::Message() << "piecewise " << tc.piecewise << " gain " << tc.gain);
        CtrlTestCamera cam;
        cam.bPiecewiseGainFactor = tc.piecewise;
        // Written straight into the field, so no setter or clamping takes part and
        // GetCameraProperty sees exactly this gain.
        cam.iGain = tc.gain;
        _EKR_CAMERA_INFO info;
        memset(&info, 0, sizeof(info));
        cam.GetCameraProperty(&info);
        EXPECT_NEAR(info.fElectronsPerADU, tc.expected, 1e-4f);
    }
}

// Checks which fields GetCameraProperty fills, which it leaves to its caller, and how its two
// lists end: the bins with 0, the image types with EKR_IMG_LIST_END.
TEST(CameraProperty, RecordFields)
{
    CtrlTestCamera cam;
    // All four formats are switched on while the sensor is still mono, so RGB24 and Y8 must be
    // filtered out by the colour flag.
    cam.bSupportRAW8 = cam.bSupportRGB24 = cam.bSupportY8 = cam.bSupportRAW16 = true;
    // Index 0 isn't set here; bin 1 is already present in the test camera.
    cam.szSupportedBins[1] = 2;
    cam.szSupportedBins[2] = 4;
    cam.bST4Port = true;
    _EKR_CAMERA_INFO info;
    memset(&info, 0x5A, sizeof(info));
    cam.GetCameraProperty(&info);
    EXPECT_STREQ(info.szName, "KPL EKR900MC Test");
    EXPECT_EQ(info.iMaxWidth, 640);
    EXPECT_EQ(info.iMaxHeight, 480);
    EXPECT_EQ(info.bColor, EKR_FALSE);
    EXPECT_EQ(info.aiBins[0], 1);
    EXPECT_EQ(info.aiBins[1], 2);
    EXPECT_EQ(info.aiBins[2], 4);
    EXPECT_EQ(info.aiBins[3], 0);
    // A mono sensor offers RAW8 and RAW16 only, whatever the model's flags say.
    EXPECT_EQ(info.aiImageTypes[0], EKR_IMG_RAW8);
    EXPECT_EQ(info.aiImageTypes[1], EKR_IMG_RAW16);
    EXPECT_EQ(info.aiImageTypes[2], EKR_IMG_LIST_END);
    int behind;
    // Copies the raw bytes into an int, since the fill pattern is not one of the image type
    // values.
    memcpy(&behind, &info.aiImageTypes[3], sizeof(behind));
    EXPECT_EQ(behind, 0x5A5A5A5A) << "entries behind the end stay";
    EXPECT_DOUBLE_EQ(info.dPixelUm, 3.76);
    EXPECT_EQ(info.bShutter, EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, EKR_TRUE);
    EXPECT_EQ(info.iADCBits, 12);
    EXPECT_EQ(info.iCameraID, 0x5A5A5A5A) << "the public interface fills the ID";

    // The same record is filled a second time. The colour list is longer, four types and the end
    // mark, so it overwrites entries the mono call had left alone.
    cam.bIsColor = true;
    cam.GetCameraProperty(&info);
    EXPECT_EQ(info.bColor, EKR_TRUE);
    const EKR_IMG_TYPE colour[] = {EKR_IMG_RAW8, EKR_IMG_RGB24, EKR_IMG_Y8, EKR_IMG_RAW16, EKR_IMG_LIST_END};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(info.aiImageTypes[i], colour[i]) << i;
}

} // namespace
