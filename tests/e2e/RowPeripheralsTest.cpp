// The row's cases of the camera's peripherals and life: cooler, fan and
// anti-dew heater, trigger modes, user ID, GPS, close and reopen.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ClassRow.h"

namespace {

std::vector<CAM_MODE> SupportedModes(int id)
{
    _EKR_SUPPORTED_MODE modes;
    std::memset(&modes, 0, sizeof modes);
    EXPECT_EQ(EKRGetCameraSupportMode(id, &modes), EKR_OK);
    std::vector<CAM_MODE> v;
    for (int i = 0; i < 16 && modes.aeModes[i] != EKR_CAM_MODE_LIST_END; i++)
        v.push_back(modes.aeModes[i]);
    return v;
}

bool SoftMode(CAM_MODE eMode)
{
    return eMode == EKR_CAM_MODE_SOFT_EDGE || eMode == EKR_CAM_MODE_SOFT_LEVEL;
}

} // namespace

// Cooled classes: target temperature and cooler on through the control
// calls move the simulated sensor towards the target; the fan and the
// anti-dew heater (where the board has one) switch.
EKR_ROW_CASE(70, Cooler)
{
    const CameraRecord& r = cam.Record();
    if (!r.bCooled) {
        EXPECT_FALSE(cam.Lists(EKR_COOLER_ON)) << "an uncooled class lists the cooler";
        EXPECT_EQ(cam.pSim->CoolerPower(), 0.0);
        return;
    }
    const double dAmbient = cam.pSim->Profile().dAmbientC;
    const long lStart = cam.Control(EKR_TEMPERATURE);
    EXPECT_NEAR(lStart, dAmbient * 10, 10) << "temperature in tenths of a degree at ambient";

    constexpr long kTarget = -10;
    cam.SetControl(EKR_TARGET_TEMP, kTarget);
    EXPECT_EQ(cam.Control(EKR_TARGET_TEMP), kTarget);
    cam.SetControl(EKR_COOLER_ON, 1);
    EXPECT_EQ(cam.Control(EKR_COOLER_ON), 1);
    // The regulation raises the power step by step; the sensor follows.
    EXPECT_TRUE(WaitFor([&] { return cam.pSim->Temperature() < dAmbient - 0.3; }, 30000))
        << "the simulated sensor stays at " << cam.pSim->Temperature() << " degrees with the cooler on";
    EXPECT_GT(cam.pSim->CoolerPower(), 0.0);
    EXPECT_TRUE(WaitFor([&] { return cam.Control(EKR_COOL_POWER_PERC) > 0; })) << "the cooler power reads 0";
    EXPECT_TRUE(WaitFor([&] { return cam.Control(EKR_TEMPERATURE) < lStart - 2; }, 20000))
        << "the temperature control does not follow the sensor";
    EXPECT_GT(cam.pSim->Temperature(), static_cast<double>(kTarget) - 1.0) << "cooled past the target";

    // Fan (not listed, set by number) and anti-dew heater: off and on, and
    // as they were.
    struct Switch {
        EKR_CONTROL_TYPE eControl;
        bool (sim::Camera::*pOn)() const;
        bool bOffered;
    };
    for (const Switch& sw : {Switch{EKR_FAN_ON, &sim::Camera::FanOn, cam.facts.bFanSwitch},
                             Switch{EKR_ANTI_DEW_HEATER, &sim::Camera::HeaterOn, r.iHeaterType != 0}}) {
        if (!sw.bOffered)
            continue;
        SCOPED_TRACE("control " + std::to_string(sw.eControl));
        const long lWas = cam.Control(sw.eControl);
        for (long lValue : {1L - lWas, lWas}) {
            cam.SetControl(sw.eControl, lValue);
            EXPECT_EQ((cam.pSim->*sw.pOn)(), lValue != 0);
            EXPECT_EQ(cam.Control(sw.eControl), lValue);
        }
    }

    cam.SetControl(EKR_COOLER_ON, 0);
    EXPECT_EQ(cam.Control(EKR_COOLER_ON), 0);
    EXPECT_TRUE(WaitFor([&] { return cam.pSim->CoolerPower() == 0.0; })) << "the cooler stays on";
}

// Trigger modes: a class whose board delivers triggered frames offers them,
// and a soft trigger (or an edge of the trigger input) brings one frame in
// each; a class without that read-out offers free run only.
EKR_ROW_CASE(80, Trigger)
{
    const std::vector<CAM_MODE> vModes = SupportedModes(cam.id);
    ASSERT_FALSE(vModes.empty());
    EXPECT_EQ(vModes[0], EKR_CAM_MODE_FREE_RUN);
    if (!cam.facts.bTriggerReadout) {
        EXPECT_EQ(vModes.size(), 1u) << "trigger modes offered by a class whose board has no trigger read-out";
        EXPECT_EQ(cam.info.bTriggerCapable, EKR_FALSE) << "a class without trigger read-out reports triggers";
        return;
    }
    EXPECT_EQ(cam.info.bTriggerCapable, EKR_TRUE);
    EXPECT_GT(vModes.size(), 1u) << "a trigger class offers no trigger mode";
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    for (size_t i = 1; i < vModes.size(); i++) {
        const CAM_MODE eMode = vModes[i];
        SCOPED_TRACE("camera mode " + std::to_string(eMode));
        ASSERT_EQ(EKRSetCameraMode(cam.id, eMode), EKR_OK);
        CAM_MODE eGot = EKR_CAM_MODE_FREE_RUN;
        ASSERT_EQ(EKRGetCameraMode(cam.id, &eGot), EKR_OK);
        EXPECT_EQ(eGot, eMode);
        ASSERT_EQ(EKRStartVideoCapture(cam.id), EKR_OK);
        // The trigger counts once the capture waits for it.
        ASSERT_TRUE(WaitFor([&] { return cam.pSim->StreamOpen(); })) << "the stream never opened";
        const uint64_t u64Before = cam.pSim->FramesSent();
        if (SoftMode(eMode)) {
            ASSERT_EQ(EKRSendSoftTrigger(cam.id, EKR_TRUE), EKR_OK);
            ASSERT_EQ(EKRSendSoftTrigger(cam.id, EKR_FALSE), EKR_OK);
        } else {
            cam.pSim->ExternalTrigger();
        }
        EXPECT_TRUE(cam.NextVideoImage(shot, nullptr, nullptr)) << "no frame for the trigger";
        EXPECT_EQ(cam.pSim->FramesSent() - u64Before, 1u) << "one trigger, one frame";
        EXPECT_EQ(EKRStopVideoCapture(cam.id), EKR_OK);
    }
    EXPECT_EQ(EKRSetCameraMode(cam.id, EKR_CAM_MODE_FREE_RUN), EKR_OK);
}

// The user ID goes into the camera's flash and reads back; a camera on the
// USB 2.0 controller has no flash, and both calls fail.
EKR_ROW_CASE(130, UserId)
{
    _EKR_ID written = {{'R', 'o', 'w', ' ', 'I', 'D', 0x5A, 0xA5}};
    _EKR_ID read;
    std::memset(&read, 0, sizeof read);
    if (cam.Record().eController == RecordController::FX2) {
        EXPECT_EQ(EKRSetID(cam.id, written), EKR_ERROR_FAILED);
        EXPECT_EQ(EKRGetID(cam.id, &read), EKR_ERROR_FAILED);
        return;
    }
    ASSERT_EQ(EKRSetID(cam.id, written), EKR_OK);
    ASSERT_EQ(EKRGetID(cam.id, &read), EKR_OK);
    EXPECT_EQ(0, std::memcmp(read.abID, written.abID, 8));
    const std::vector<uint8_t> vPage = cam.pSim->Flash(0x70000, 10);
    ASSERT_EQ(vPage.size(), 10u);
    EXPECT_EQ(vPage[0], 'I');
    EXPECT_EQ(vPage[1], 'D');
    EXPECT_EQ(0, std::memcmp(vPage.data() + 2, written.abID, 8)) << "the ID is not in the flash";
}

// GPS: the data of a class with a GPS unit, the refusal of one without.
EKR_ROW_CASE(140, Gps)
{
    _EKR_GPS_DATA start, end;
    std::memset(&start, 0, sizeof start);
    std::memset(&end, 0, sizeof end);
    if (!cam.Lists(EKR_GPS_SUPPORT)) {
        EXPECT_EQ(EKRGPSGetData(cam.id, &start, &end), EKR_ERROR_GPS_UNSUPPORTED);
        return;
    }
    EXPECT_EQ(cam.Control(EKR_GPS_SUPPORT), 1);
    EXPECT_EQ(EKRGPSGetData(cam.id, &start, &end), EKR_OK);
}

// Close and reopen: the camera comes back with the same properties, its user
// ID and working capture.
EKR_ROW_CASE(150, CloseAndReopen)
{
    _EKR_ID before;
    std::memset(&before, 0, sizeof before);
    const bool bHadId = EKRGetID(cam.id, &before) == EKR_OK;
    ASSERT_EQ(EKRCloseCamera(cam.id), EKR_OK);
    int iControls = 0;
    EXPECT_EQ(EKRGetNumOfControls(cam.id, &iControls), EKR_ERROR_NOT_OPEN);
    EXPECT_FALSE(cam.pSim->StreamStarted());
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
    EXPECT_EQ(CameraIdOf(cam.pSim), cam.id) << "the ID moved";

    ASSERT_EQ(EKROpenCamera(cam.id), EKR_OK);
    ASSERT_EQ(EKRInitCamera(cam.id), EKR_OK);
    _EKR_CAMERA_INFO info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(EKRGetCameraPropertyByID(cam.id, &info), EKR_OK);
    EXPECT_STREQ(info.szName, cam.info.szName);
    EXPECT_EQ(0, std::memcmp(info.aiBins, cam.info.aiBins, sizeof info.aiBins));
    EXPECT_EQ(0, std::memcmp(info.aiImageTypes, cam.info.aiImageTypes, sizeof info.aiImageTypes));
    if (bHadId) {
        _EKR_ID after;
        std::memset(&after, 0, sizeof after);
        ASSERT_EQ(EKRGetID(cam.id, &after), EKR_OK);
        EXPECT_EQ(0, std::memcmp(after.abID, before.abID, 8)) << "the user ID changed";
    }
    int iX = 0, iY = 0;
    const Shot shot = cam.SmallRegion(1, EKR_IMG_RAW8, &iX, &iY);
    ASSERT_NO_FATAL_FAILURE(cam.SetFormat(shot, iX, iY));
    cam.SetControl(EKR_EXPOSURE, 1000);
    EXPECT_TRUE(cam.Expose(shot)) << "after reopening";
}
