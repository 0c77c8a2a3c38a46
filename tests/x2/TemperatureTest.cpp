// Temperature, cooler and guide relays through the plug-in.
#include "X2Host.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "TestUtil.h"

namespace {

using Ms = std::chrono::milliseconds;

struct GuideEvent {
    bool bOn;
    int iLine; // GuideD value
    sim::TimePoint tTime;
};

// The guide-port requests the camera received, in order.
std::vector<GuideEvent> GuideLog(const sim::Camera& cam)
{
    std::vector<GuideEvent> v;
    for (const sim::RequestRecord& r : cam.Requests())
        if (r.bRequest == sim::kReqGuideOn || r.bRequest == sim::kReqGuideOff)
            v.push_back({r.bRequest == sim::kReqGuideOn, r.wValue, r.tTime});
    return v;
}

// Compact form of a guide log: "+2 -3 ..." (on or off, line).
std::string Lines(const std::vector<GuideEvent>& v)
{
    std::string s;
    for (const GuideEvent& e : v)
        s += std::string(s.empty() ? "" : " ") + (e.bOn ? "+" : "-") + std::to_string(e.iLine);
    return s;
}

} // namespace

// Synchronous pulses end on the host's tick counter: the shorter pair first.
TEST_F(X2Test, SynchronousRelays)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    const struct {
        int xPlus, xMinus, yPlus, yMinus;
        const char* pszLines; // set (+Y, -Y, +X, -X), then the ends
        int iFirstEnd, iFirstEndMs, iSecondEndMs; // first end: index into the log
    } cases[] = {
        // +X 50, -Y 20: -Y and +Y off after 200 ms, +X and -X after 500 ms.
        {50, 0, 0, 20, "-0 +1 +2 -3 -1 -0 -2 -3", 4, 200, 500},
        // +X 30 alone: all four off after 300 ms.
        {30, 0, 0, 0, "-0 -1 +2 -3 -2 -3 -1 -0", 4, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLines);
        pCam->ClearLog();
        ASSERT_EQ(0, p->CCActivateRelays(c.xPlus, c.xMinus, c.yPlus, c.yMinus, true, false, false));
        const std::vector<GuideEvent> v = GuideLog(*pCam);
        ASSERT_EQ(Lines(v), c.pszLines);
        const sim::TimePoint tSet = v[3].tTime;
        EXPECT_GE(v[c.iFirstEnd].tTime - tSet, Ms(c.iFirstEndMs - 2));
        EXPECT_GE(v[7].tTime - tSet, Ms(c.iSecondEndMs - 2));
        EXPECT_GE(v[7].tTime, v[c.iFirstEnd + 1].tTime);
    }
}

// Asynchronous calls leave the lines as set until the next call; an abort
// switches all four off; a synchronous call without tick counter cannot wait.
TEST_F(X2Test, RelaysWithoutWaiting)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    DriverOptions opt;
    opt.bTickCount = false;
    CameraDriverInterface* pNoTicks = LinkedDriver(&id, opt); // the same camera

    const struct {
        CameraDriverInterface* pDriver;
        bool bSynchronous, bAbort;
        int iResult;
        const char* pszLines;
    } cases[] = {
        {p, false, false, 0, "-0 +1 +2 -3"},
        {p, false, true, 0, "-2 -3 -1 -0"},
        {pNoTicks, true, false, 206, "-0 +1 +2 -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLines);
        pCam->ClearLog();
        EXPECT_EQ(c.iResult, c.pDriver->CCActivateRelays(10, 0, 0, 10, c.bSynchronous, c.bAbort, false));
        EXPECT_EQ(Lines(GuideLog(*pCam)), c.pszLines);
    }
}

// An unlinked driver has no camera (ID -1): its relays reach no camera, not
// even one that is open.
TEST_F(X2Test, UnlinkedRelaysReachNoCamera)
{
    sim::Camera* pCam = Plug("CCameraS807MC_Pro");
    ASSERT_TRUE(pCam);
    const int id = IdAtScan(0);
    ASSERT_EQ(EKR_OK, PlugIn().OpenCamera(id));
    CameraDriverInterface* p = pHost->NewDriver();
    pCam->ClearLog();
    EXPECT_EQ(0, p->CCActivateRelays(10, 0, 0, 0, false, false, false));
    EXPECT_EQ(Lines(GuideLog(*pCam)), "");
}

TEST_F(X2Test, TemperatureOfACooledCamera)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass("CCameraS807MC_Pro");
    ASSERT_TRUE(profile);
    profile->dAmbientC = 23.5;
    ASSERT_TRUE(Plug(*profile));
    int id = -1;
    CameraDriverInterface* p = LinkedDriver(&id);

    // Cooler off: the temperature is the ambient one, exactly.
    double t = 0, power = -1, setPoint = 0;
    bool bEnabled = true;
    char szLabel[64];
    ASSERT_EQ(0, p->CCQueryTemperature(t, power, szLabel, sizeof szLabel, bEnabled, setPoint));
    EXPECT_DOUBLE_EQ(t, 23.5);
    EXPECT_DOUBLE_EQ(power, ControlValue(id, EKR_COOL_POWER_PERC));
    EXPECT_DOUBLE_EQ(setPoint, ControlValue(id, EKR_TARGET_TEMP));
    EXPECT_FALSE(bEnabled);
    EXPECT_STREQ(szLabel, "cooler power percent");

    EXPECT_EQ(0, p->CCRegulateTemp(true, -10.7));
    EXPECT_EQ(ControlValue(id, EKR_COOLER_ON), 1);
    EXPECT_EQ(ControlValue(id, EKR_TARGET_TEMP), -10);
    ASSERT_EQ(0, p->CCQueryTemperature(t, power, szLabel, sizeof szLabel, bEnabled, setPoint));
    EXPECT_DOUBLE_EQ(setPoint, -10.0);
    EXPECT_TRUE(bEnabled);
    EXPECT_GE(power, 0.0);
    EXPECT_LE(power, 100.0);

    // A short label buffer gets the text cut and terminated within it.
    char aLabel[9];
    memset(aLabel, 'z', sizeof aLabel);
    ASSERT_EQ(0, p->CCQueryTemperature(t, power, aLabel, 8, bEnabled, setPoint));
    EXPECT_STREQ(aLabel, "cooler ");
    EXPECT_EQ(aLabel[8], 'z');

    double dRecommended = -1;
    EXPECT_EQ(0, p->CCGetRecommendedSetpoint(dRecommended));
    EXPECT_EQ(dRecommended, 0.0);
    EXPECT_EQ(0, p->CCSetFan(true));
}

// Set points the host may pass that are no degrees an int holds: one that
// is no number is refused (206) and leaves the camera's set point, while
// the cooler is still switched; one beyond the int range is the camera's
// limit on its side.
TEST_F(X2Test, SetPointsBeyondTheNumbers)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    long lMin = 0, lMax = 0;
    int n = 0;
    ASSERT_EQ(EKR_OK, PlugIn().GetNumOfControls(id, &n));
    for (int i = 0; i < n; i++) {
        _EKR_CONTROL_CAPS caps;
        if (PlugIn().GetControlCaps(id, i, &caps) == EKR_OK && caps.eControl == EKR_TARGET_TEMP) {
            lMin = caps.lMin;
            lMax = caps.lMax;
        }
    }
    ASSERT_LT(lMin, -5);
    ASSERT_GT(lMax, -5);
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    const long kBefore = -5;
    const struct {
        bool bOn;
        double dDegrees;
        int iResult;
        long lTarget; // kBefore: unchanged
    } cases[] = {
        {true, -10.7, 0, -10}, {true, dNaN, 206, kBefore}, {false, -dNaN, 206, kBefore},
        {true, dInf, 0, lMax}, {true, -dInf, 0, lMin},     {true, 1e300, 0, lMax},
        {true, -1e300, 0, lMin}, {true, 3e9, 0, lMax},      {true, -3e9, 0, lMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dDegrees);
        ASSERT_EQ(0, p->CCRegulateTemp(!c.bOn, static_cast<double>(kBefore)));
        EXPECT_EQ(c.iResult, p->CCRegulateTemp(c.bOn, c.dDegrees));
        EXPECT_EQ(ControlValue(id, EKR_COOLER_ON), c.bOn ? 1 : 0);
        EXPECT_EQ(ControlValue(id, EKR_TARGET_TEMP), c.lTarget);
    }
}

TEST_F(X2Test, TemperatureOfAnUncooledCamera)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS811MC", &id);
    ASSERT_TRUE(p);
    EXPECT_EQ(0, p->CCRegulateTemp(true, -10.0)); // refused by the camera, not reported
    double t = 0, power = 0, setPoint = 0;
    bool bEnabled = true;
    char szLabel[64];
    ASSERT_EQ(0, p->CCQueryTemperature(t, power, szLabel, sizeof szLabel, bEnabled, setPoint));
    EXPECT_EQ(power, -100.0);
    EXPECT_EQ(setPoint, -100.0);
    EXPECT_FALSE(bEnabled);
    double dRecommended = -1;
    EXPECT_EQ(11000, p->CCGetRecommendedSetpoint(dRecommended));
    EXPECT_EQ(dRecommended, 100.0);

    EXPECT_EQ(0, p->CCDisconnect(false));
    EXPECT_EQ(215, p->CCRegulateTemp(true, -10.0));
    EXPECT_EQ(215, p->CCQueryTemperature(t, power, szLabel, sizeof szLabel, bEnabled, setPoint));
}
