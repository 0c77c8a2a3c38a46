// Camera slots, keyed-call checks, enumeration, open and product-ID dispatch.
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "ApiFixture.h"
#include "CameraSlots.h"

namespace {

// Table position where the probe class is installed for these tests.
const int kProbePos = 120;

// Wraps calls of different signatures as a function of the ID alone, so one loop can drive them;
// the name goes into the failure message.
struct KeyedCase {
    const char* pszName;
    std::function<int(int)> fnCall;
};

// Every exported function whose first argument is a camera ID, but open and close.
std::vector<KeyedCase> KeyedCalls()
{
    // The buffers are static so that the lambdas can use them without a capture and after this
    // function has returned. The calls share them and nothing resets them, so their contents mean
    // nothing after a loop; the return code is what counts.
    static unsigned char aucBuf[64];
    static char szPath[256];
    static _EKR_CAMERA_INFO info;
    static _EKR_CONTROL_CAPS caps;
    static _EKR_GPS_DATA gps, gps2;
    static _EKR_ID idRec;
    static _EKR_SUPPORTED_MODE modes;
    static int i1, i2, i3, i4;
    static long l1, l2;
    static EKR_BOOL b1;
    static EKR_IMG_TYPE eType;
    static EKR_EXPOSURE_STATE eState;
    static CAM_MODE eMode;
    static char szDark[] = "/nonexistent/dark.bmp";
    // The dark path names no file, so an ID error from that call, and not a path error, shows that
    // the ID is looked at first.
    return {
        {"EKRInitCamera", [](int id) { return EKRInitCamera(id); }},
        {"EKRGetCameraPropertyByID", [](int id) { return EKRGetCameraPropertyByID(id, &info); }},
        {"EKRGetNumOfControls", [](int id) { return EKRGetNumOfControls(id, &i1); }},
        {"EKRGetControlCaps", [](int id) { return EKRGetControlCaps(id, 0, &caps); }},
        {"EKRGetControlValue", [](int id) { return EKRGetControlValue(id, EKR_GAIN, &l1, &b1); }},
        {"EKRSetControlValue", [](int id) { return EKRSetControlValue(id, EKR_GAIN, 1, EKR_FALSE); }},
        {"EKRSetROIFormat", [](int id) { return EKRSetROIFormat(id, 8, 8, 1, EKR_IMG_RAW8); }},
        {"EKRGetROIFormat", [](int id) { return EKRGetROIFormat(id, &i1, &i2, &i3, &eType); }},
        {"EKRSetStartPos", [](int id) { return EKRSetStartPos(id, 0, 0); }},
        {"EKRGetStartPos", [](int id) { return EKRGetStartPos(id, &i1, &i2); }},
        {"EKRGetDroppedFrames", [](int id) { return EKRGetDroppedFrames(id, &i1); }},
        {"EKREnableDarkSubtract", [](int id) { return EKREnableDarkSubtract(id, szDark); }},
        {"EKRDisableDarkSubtract", [](int id) { return EKRDisableDarkSubtract(id); }},
        {"EKRStartVideoCapture", [](int id) { return EKRStartVideoCapture(id); }},
        {"EKRStopVideoCapture", [](int id) { return EKRStopVideoCapture(id); }},
        {"EKRGetVideoData", [](int id) { return EKRGetVideoData(id, aucBuf, sizeof(aucBuf), 0); }},
        {"EKRGetVideoDataGPS", [](int id) { return EKRGetVideoDataGPS(id, aucBuf, sizeof(aucBuf), 0, &gps); }},
        {"EKRPulseGuideOn", [](int id) { return EKRPulseGuideOn(id, EKR_GUIDE_X_PLUS); }},
        {"EKRPulseGuideOff", [](int id) { return EKRPulseGuideOff(id, EKR_GUIDE_X_PLUS); }},
        {"EKRStartExposure", [](int id) { return EKRStartExposure(id, EKR_FALSE); }},
        {"EKRStopExposure", [](int id) { return EKRStopExposure(id); }},
        {"EKRGetExpStatus", [](int id) { return EKRGetExpStatus(id, &eState); }},
        {"EKRGetDataAfterExp", [](int id) { return EKRGetDataAfterExp(id, aucBuf, sizeof(aucBuf)); }},
        {"EKRGetDataAfterExpGPS", [](int id) { return EKRGetDataAfterExpGPS(id, aucBuf, sizeof(aucBuf), &gps); }},
        {"EKRGetID", [](int id) { return EKRGetID(id, &idRec); }},
        {"EKRSetID", [](int id) { return EKRSetID(id, idRec); }},
        {"EKRGetGainOffset", [](int id) { return EKRGetGainOffset(id, &i1, &i2, &i3, &i4); }},
        {"EKRGetLMHGainOffset", [](int id) { return EKRGetLMHGainOffset(id, &i1, &i2, &i3, &i4); }},
        {"EKRGetCameraSupportMode", [](int id) { return EKRGetCameraSupportMode(id, &modes); }},
        {"EKRGetCameraMode", [](int id) { return EKRGetCameraMode(id, &eMode); }},
        {"EKRSetCameraMode", [](int id) { return EKRSetCameraMode(id, EKR_CAM_MODE_FREE_RUN); }},
        {"EKRSendSoftTrigger", [](int id) { return EKRSendSoftTrigger(id, EKR_TRUE); }},
        {"EKRGetSerialNumber", [](int id) { return EKRGetSerialNumber(id, &idRec); }},
        {"EKRSetTriggerOutputIOConf",
         [](int id) { return EKRSetTriggerOutputIOConf(id, EKR_TRIG_OUT_PIN_A, EKR_TRUE, 0, 0); }},
        {"EKRGetTriggerOutputIOConf",
         [](int id) { return EKRGetTriggerOutputIOConf(id, EKR_TRIG_OUT_PIN_A, &b1, &l1, &l2); }},
        {"EKRGPSGetData", [](int id) { return EKRGPSGetData(id, &gps, &gps2); }},
        {"EKREnableDebugLog", [](int id) { return EKREnableDebugLog(id, EKR_FALSE); }},
        {"EKRGetDebugLogIsEnabled", [](int id) { return EKRGetDebugLogIsEnabled(id, &b1); }},
        {"EKRGetDebugLogPath", [](int id) { return EKRGetDebugLogPath(id, szPath); }},
    };
}

// Unlike the capture tests, this fixture plugs nothing by itself: each test sets up its own
// cameras and enumerates them.
class RegistryTest : public ApiTest {
protected:
    // Built before SetUp and destroyed after TearDown, so the probe class is in the table for the
    // whole test.
    ScopedCameraClass probe{kProbePos, &NewProbeCamera};
};

} // namespace

TEST_F(RegistryTest, KeyedCallsCheckTheIdBeforeTheCamera)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int idBound = IdOf(pCam);
    ASSERT_GE(idBound, 0);
    // Only one camera is bound, so 200 is free unless it is that camera's ID, in which case 201
    // is.
    int idFree = idBound == 200 ? 201 : 200;
    // Cleared after the enumeration, so any request in the log afterwards was caused by one of the
    // refused calls.
    pCam->ClearLog();

    struct Case {
        const char* pszWhat;
        int iCameraID;
        int iExpected;
    };
    // The first three rows fail on the ID itself; the last has a valid ID but no open camera
    // behind it, which must give a different code.
    const Case aCases[] = {
        {"ID -1", -1, EKR_ERROR_BAD_ID},
        {"ID 256", 256, EKR_ERROR_BAD_ID},
        {"unbound ID", idFree, EKR_ERROR_BAD_ID},
        {"bound but closed ID", idBound, EKR_ERROR_NOT_OPEN},
    };
    for (const Case& c : aCases) {
        for (const KeyedCase& call : KeyedCalls())
            EXPECT_EQ(call.fnCall(c.iCameraID), c.iExpected) << call.pszName << " with " << c.pszWhat;
        // Closing is the exception among the calls: for a bound ID that is not open it succeeds,
        // while the others answer EKR_ERROR_NOT_OPEN.
        int iCloseExpected = c.iExpected == EKR_ERROR_NOT_OPEN ? EKR_OK : c.iExpected;
        EXPECT_EQ(EKRCloseCamera(c.iCameraID), iCloseExpected) << "EKRCloseCamera with " << c.pszWhat;
        // The open is left out for the bound ID, where it would succeed and spoil the checks after
        // the loop.
        if (c.iExpected == EKR_ERROR_BAD_ID) {
            EXPECT_EQ(EKROpenCamera(c.iCameraID), EKR_ERROR_BAD_ID) << "EKROpenCamera with " << c.pszWhat;
        }
    }
    // None of the refused calls reached the device.
    EXPECT_TRUE(pCam->Requests().empty());
    EXPECT_FALSE(IsOpen(idBound));

    // The bound ID opens.
    EXPECT_EQ(EKROpenCamera(idBound), EKR_OK);
    EXPECT_TRUE(IsOpen(idBound));
}

TEST_F(RegistryTest, EnumerationRecordsCamerasOnNestedHubPortsWithTheirPaths)
{
    // The list is the chain of ports from the root hub to the camera, so {2, 4, 1} on bus 1 is a
    // camera behind two hubs and is recorded as "bus1.port:2,4,1,".
    std::vector<sim::Camera*> vCams = {
        PlugAt(kProbePos, {1}, 1),
        PlugAt(kProbePos, {2, 3}, 1),
        PlugAt(kProbePos, {2, 4, 1}, 1),
        PlugAt(kProbePos, {5}, 2),
    };
    // Devices that are not supported cameras are not counted.
    sim::CameraProfile foreign;
    // The XOR flips bits, so the result always differs from the real vendor ID. The product ID is
    // a supported one, which leaves the vendor as the only reason to skip this device.
    foreign.usVendorId = EKR_VENDOR_ID ^ 0x1111;
    foreign.usProductId = static_cast<uint16_t>(PidAt(kProbePos));
    Plug(foreign, {3}, 1);
    sim::CameraProfile unsupported;
    // The reverse case: the vendor stays at the profile's default and the product ID is not in the
    // table.
    unsupported.usProductId = 0x0001;
    Plug(unsupported, {4}, 1);

    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 4);
    // Compared as a set, because the test does not rely on the order in which the bus is scanned.
    std::set<std::string> setScanned;
    for (int s = 0; s < 4; s++)
        setScanned.insert(ScannedPath(s));
    EXPECT_EQ(setScanned, (std::set<std::string>{"bus1.port:1,", "bus1.port:2,3,", "bus1.port:2,4,1,",
                                                 "bus2.port:5,"}));
    // A set also catches a shared ID: if two cameras had the same one, fewer than four entries
    // would remain.
    std::set<int> setIds;
    for (sim::Camera* pCam : vCams) {
        int id = IdOf(pCam);
        EXPECT_GE(id, 0) << pCam->PortPath();
        setIds.insert(id);
    }
    EXPECT_EQ(setIds, (std::set<int>{0, 1, 2, 3}));
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(ConnectedCameras[s], PidAt(kProbePos));

    // IDs stay with their ports across enumerations.
    std::vector<int> vBefore;
    for (sim::Camera* pCam : vCams)
        vBefore.push_back(IdOf(pCam));
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 4);
    for (size_t i = 0; i < vCams.size(); i++)
        EXPECT_EQ(IdOf(vCams[i]), vBefore[i]);
}

TEST_F(RegistryTest, TwoDevicesOfOneProductIdAreInstancesOneAndTwoInScanOrder)
{
    sim::Camera* pA = PlugAt(kProbePos, {1});
    sim::Camera* pB = PlugAt(kProbePos, {2});
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 2);
    sim::Camera* apByScan[2];
    // Finds out by port path which camera was listed at which scan index, since the scan order
    // need not be the order of plugging.
    for (int s = 0; s < 2; s++)
        apByScan[s] = ScannedPath(s) == pA->PortPath() ? pA : pB;
    // If no scanned path matched the first camera, or both did, the two entries would be equal and
    // the rest of the test would prove nothing.
    ASSERT_NE(apByScan[0], apByScan[1]);

    // Open the second-listed camera first: the instance follows the scan
    // order, not the order of opening, and the device opened is the right one.
    for (int s : {1, 0}) {
        // Both logs are cleared in each round, so a version request marks the device that this
        // open reached and an empty log the one it left alone.
        pA->ClearLog();
        pB->ClearLog();
        int id = IdOf(apByScan[s]);
        ASSERT_EQ(EKROpenCamera(id), EKR_OK);
        // The instance number counts from one: scan index 1 opens as instance 2 and scan index 0
        // as instance 1.
        EXPECT_EQ(Object(id)->iOpenIndex, s + 1);
        EXPECT_FALSE(apByScan[s]->Requests(sim::kReqGetFwVersion).empty());
        EXPECT_TRUE(apByScan[1 - s]->Requests(sim::kReqGetFwVersion).empty());
    }
}

TEST_F(RegistryTest, UnpluggingClosesTheCameraAndFreesItsIdForTheNextDevice)
{
    sim::Camera* pA = PlugAt(kProbePos, {1});
    sim::Camera* pB = PlugAt(kProbePos, {2});
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 2);
    int idA = IdOf(pA), idB = IdOf(pB);
    ASSERT_EQ(EKROpenCamera(idA), EKR_OK);
    ASSERT_EQ(EKROpenCamera(idB), EKR_OK);

    pA->Unplug();
    // This enumeration notices that the device is gone; it closes the open object and drops the
    // binding, while the other camera stays open under its ID.
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
    EXPECT_FALSE(IsOpen(idA));
    EXPECT_TRUE(IsOpen(idB));
    EXPECT_EQ(IdOf(pB), idB);
    EXPECT_EQ(EKROpenCamera(idA), EKR_ERROR_BAD_ID);
    // The null pointer is not reached, because the ID is checked first.
    EXPECT_EQ(EKRGetNumOfControls(idA, nullptr), EKR_ERROR_BAD_ID);

    // A new device takes the lowest free ID, which is the one just freed.
    sim::Camera* pC = PlugAt(kProbePos, {3});
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 2);
    EXPECT_EQ(IdOf(pC), idA);

    // Plugged back into its port, the first camera has its old path again.
    std::string strOldPath = pA->PortPath();
    pA->Plug();
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 3);
    EXPECT_EQ(pA->PortPath(), strOldPath);
    // IDs 0 and 1 now belong to the other two cameras, so the returning one gets 2: its old path
    // does not bring its old ID back.
    EXPECT_EQ(IdOf(pA), 2);
    EXPECT_EQ(EKROpenCamera(2), EKR_OK);
}

TEST_F(RegistryTest, CameraThatStopsAnsweringIsClosedByTheNextEnumeration)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    ASSERT_EQ(EKROpenCamera(id), EKR_OK);

    // A camera that answers stays open: one version request.
    pCam->ClearLog();
    // The enumeration asks an open camera for its firmware version to see whether it still
    // answers.
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
    EXPECT_TRUE(IsOpen(id));
    EXPECT_EQ(pCam->Requests(sim::kReqGetFwVersion).size(), 1u);

    // Three unanswered tries close it; the ID stays with the listed device.
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
    pCam->ClearLog();
    EXPECT_EQ(EKRGetNumOfConnectedCameras(), 1);
    EXPECT_FALSE(IsOpen(id));
    EXPECT_EQ(pCam->Requests(sim::kReqGetFwVersion).size(), 3u);
    EXPECT_EQ(IdOf(pCam), id);

    pCam->ClearRequestFaults();
    // Opens with the old ID and without another enumeration, as the binding was kept.
    EXPECT_EQ(EKROpenCamera(id), EKR_OK);
}

TEST_F(RegistryTest, ClasslessAndUnbuiltPositionsGiveTheGeneralError)
{
    const int kUnbuiltPos = 5;
    // A null creator stands for a position whose class is not built in; positions 74 and 111 have
    // a product ID but no class.
    ScopedCameraClass unbuilt(kUnbuiltPos, nullptr);
    std::vector<sim::Camera*> vCams = {PlugAt(74, {1}), PlugAt(111, {2}), PlugAt(kUnbuiltPos, {3})};
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 3);
    for (sim::Camera* pCam : vCams) {
        int pid = pCam->Profile().usProductId;
        // Being listed as a supported product does not depend on a class being there to open it.
        EXPECT_EQ(EKRCameraCheck(EKR_VENDOR_ID, pid), 1);
        int id = IdOf(pCam);
        ASSERT_GE(id, 0);
        // EKR_ERROR_FAILED and not EKR_ERROR_OPEN_FAILED: no class can be created, so the device
        // is not contacted at all, as its empty log shows below.
        EXPECT_EQ(EKROpenCamera(id), EKR_ERROR_FAILED) << std::hex << pid;
        EXPECT_FALSE(IsOpen(id));
        EXPECT_EQ(EKRInitCamera(id), EKR_ERROR_NOT_OPEN);
        EXPECT_TRUE(pCam->Requests().empty());
    }
}

TEST_F(RegistryTest, AClassOfSeveralProductIdsOpensTheScannedOne)
{
    // Positions 17 to 19 select one class.
    ScopedCameraClass a(17, &NewProbeCamera), b(18, &NewProbeCamera), c(19, &NewProbeCamera);
    // The middle one of the three, so an open that always took the first or the last product ID of
    // the class would fail.
    sim::Camera* pCam = PlugAt(18);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    ASSERT_EQ(EKROpenCamera(id), EKR_OK);
    // The probe class sets itself up with product ID 0x0001, so the scanned ID found here must
    // have been put in by the interface.
    EXPECT_EQ(Object(id)->iPID, PidAt(18));
    EXPECT_STREQ(Object(id)->pszDevicePath, pCam->PortPath().c_str());
}

TEST_F(RegistryTest, OpenTwiceKeepsTheFirstObjectAndCloseIsRepeatable)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    ASSERT_EQ(EKROpenCamera(id), EKR_OK);
    // The address is kept to show that the second open returns success without replacing the
    // object, which would leave other users with a dead pointer.
    CCameraBase* pFirst = Object(id);
    EXPECT_EQ(EKROpenCamera(id), EKR_OK);
    EXPECT_EQ(Object(id), pFirst);
    EXPECT_EQ(EKRCloseCamera(id), EKR_OK);
    EXPECT_FALSE(IsOpen(id));
    EXPECT_EQ(EKRCloseCamera(id), EKR_OK);
    EXPECT_EQ(IdOf(pCam), id); // closing keeps the binding
}

TEST_F(RegistryTest, FailedOpenLeavesTheSlotEmptyAndCanBeRetried)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    // The probe's open asks for the firmware version, so a stall there makes the open fail after
    // the device has been reached.
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
    EXPECT_EQ(EKROpenCamera(id), EKR_ERROR_OPEN_FAILED);
    EXPECT_FALSE(IsOpen(id));
    // The null pointer does no harm because "not open" is decided before it is used.
    EXPECT_EQ(EKRGetExpStatus(id, nullptr), EKR_ERROR_NOT_OPEN);
    pCam->ClearRequestFaults();
    // Works without a new enumeration, so a failed open leaves the binding in place.
    EXPECT_EQ(EKROpenCamera(id), EKR_OK);
}

TEST_F(RegistryTest, ConcurrentCallsNeverReachAnObjectWhoseOpenFails)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);

    std::atomic<bool> bStop{false};
    std::atomic<int> iReached{0};
    std::thread caller([&] {
        while (!bStop) {
            int iWidth, iHeight, iBin;
            EKR_IMG_TYPE eType;
            // Any code other than EKR_ERROR_NOT_OPEN means that the call got through to an object
            // that was still being opened or already being thrown away.
            if (EKRGetROIFormat(id, &iWidth, &iHeight, &iBin, &eType) != EKR_ERROR_NOT_OPEN)
                iReached++;
        }
    });
    // EXPECT and not ASSERT: returning from here with the thread still joinable would end the
    // whole program.
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(EKROpenCamera(id), EKR_ERROR_OPEN_FAILED);
    // Must come before the join, as the caller loops until it sees the flag.
    bStop = true;
    caller.join();
    EXPECT_EQ(iReached.load(), 0);
}

// Two threads open one camera at the same moment, many times: both calls
// succeed, and the device is opened once (the second caller waits for the
// first and finds the camera open), as the firmware-version requests of the
// open show.
TEST_F(RegistryTest, TwoThreadsOpeningOneCameraOpenTheDeviceOnce)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);
    pCam->ClearLog();
    ASSERT_EQ(EKROpenCamera(id), EKR_OK);
    // Measured from one plain open and not written as a number, so the test holds whatever number
    // of version requests an open makes.
    const size_t uPerOpen = pCam->Requests(sim::kReqGetFwVersion).size();
    ASSERT_GT(uPerOpen, 0u);
    for (int iRound = 0; iRound < 40; iRound++) {
        SCOPED_TRACE("round " + std::to_string(iRound));
        ASSERT_EQ(EKRCloseCamera(id), EKR_OK);
        // Cleared after the close, so the log covers just the two competing opens.
        pCam->ClearLog();
        std::atomic<int> iReady{0};
        // Each thread writes its own element, and both are read after the joins, so no lock is
        // needed.
        int aiCode[2] = {-1, -1};
        auto fnOpen = [&](int k) {
            // Each thread announces itself and spins until both have done so, which brings the two
            // opens as close together as possible.
            iReady++;
            while (iReady.load() < 2)
                std::this_thread::yield();
            aiCode[k] = EKROpenCamera(id);
        };
        std::thread first(fnOpen, 0), second(fnOpen, 1);
        first.join();
        second.join();
        EXPECT_EQ(aiCode[0], EKR_OK);
        EXPECT_EQ(aiCode[1], EKR_OK);
        EXPECT_TRUE(IsOpen(id));
        // A second real open would show as twice uPerOpen, even though both calls returned EKR_OK.
        ASSERT_EQ(pCam->Requests(sim::kReqGetFwVersion).size(), uPerOpen) << "the device was opened twice";
    }
    EXPECT_EQ(EKRCloseCamera(id), EKR_OK);
}

TEST_F(RegistryTest, CameraPropertyByScanIndexOpensReadsAndClosesAgain)
{
    sim::Camera* pCam = PlugAt(kProbePos);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    int id = IdOf(pCam);

    _EKR_CAMERA_INFO info;
    // With every byte 0x5A the 4-byte camera ID reads 0x5A5A5A5A, so a refused call that wrote to
    // the record would be seen.
    memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(EKRGetCameraProperty(&info, -1), EKR_ERROR_BAD_INDEX);
    // One camera is listed, so index 0 is the only valid one and 1 is the first past the end.
    EXPECT_EQ(EKRGetCameraProperty(&info, 1), EKR_ERROR_BAD_INDEX);
    EXPECT_EQ(info.iCameraID, 0x5A5A5A5A); // untouched

    pCam->ClearLog();
    ASSERT_EQ(EKRGetCameraProperty(&info, 0), EKR_OK);
    EXPECT_EQ(info.iCameraID, id);
    EXPECT_STREQ(info.szName, "EKR probe");
    EXPECT_EQ(info.iMaxWidth, 64);
    EXPECT_EQ(info.iMaxHeight, 32);
    EXPECT_FALSE(IsOpen(id));                                      // closed again
    EXPECT_FALSE(pCam->Requests(sim::kReqGetFwVersion).empty());  // but it was opened

    ASSERT_EQ(EKROpenCamera(id), EKR_OK);
    // The call must use the object that is already open and must not close it afterwards, or it
    // would pull the camera away from its user.
    CCameraBase* pObject = Object(id);
    ASSERT_EQ(EKRGetCameraProperty(&info, 0), EKR_OK);
    EXPECT_EQ(Object(id), pObject); // an open camera stays open

    // A camera that cannot be opened passes the open's code on.
    EXPECT_EQ(EKRCloseCamera(id), EKR_OK);
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
    EXPECT_EQ(EKRGetCameraProperty(&info, 0), EKR_ERROR_OPEN_FAILED);
}

TEST(ProductIds, TableAndCameraCheck)
{
    // With a null pointer the call just returns the count, so a caller can size its array first.
    EXPECT_EQ(EKRGetProductIDs(nullptr), 151);
    // One element more than the table has: the -7 in the last one survives only if exactly 151
    // entries are written.
    int aiIDs[152];
    aiIDs[151] = -7;
    ASSERT_EQ(EKRGetProductIDs(aiIDs), 151);
    EXPECT_EQ(aiIDs[151], -7);
    for (int i = 0; i < 151; i++) {
        EXPECT_EQ(aiIDs[i], PidAt(i));
        EXPECT_EQ(EKRCameraCheck(EKR_VENDOR_ID, aiIDs[i]), 1);
        // The right product ID with a neighbouring vendor ID must not count as a camera.
        EXPECT_EQ(EKRCameraCheck(EKR_VENDOR_ID + 1, aiIDs[i]), 0);
    }
    EXPECT_EQ(EKRCameraCheck(EKR_VENDOR_ID, 0x0001), 0);
    EXPECT_STREQ(EKRGetSDKVersion(), "1, 38, 0, 0");
}

TEST(Exports, SharedLibraryExportsExactlyThePublicFunctions)
{
    const std::set<std::string> setPublic = {
        "EKRCameraCheck", "EKRCloseCamera", "EKRDisableDarkSubtract", "EKREnableDarkSubtract",
        "EKREnableDebugLog", "EKRGPSGetData", "EKRGetCameraMode", "EKRGetCameraProperty",
        "EKRGetCameraPropertyByID", "EKRGetCameraSupportMode", "EKRGetControlCaps", "EKRGetControlValue",
        "EKRGetDataAfterExp", "EKRGetDataAfterExpGPS", "EKRGetDebugLogIsEnabled", "EKRGetDebugLogPath",
        "EKRGetDroppedFrames", "EKRGetExpStatus", "EKRGetGainOffset", "EKRGetID", "EKRGetLMHGainOffset",
        "EKRGetNumOfConnectedCameras", "EKRGetNumOfControls", "EKRGetProductIDs", "EKRGetROIFormat",
        "EKRGetSDKVersion", "EKRGetSerialNumber", "EKRGetStartPos", "EKRGetTriggerOutputIOConf",
        "EKRGetVideoData", "EKRGetVideoDataGPS", "EKRInitCamera", "EKROpenCamera", "EKRPulseGuideOff",
        "EKRPulseGuideOn", "EKRSendSoftTrigger", "EKRSetCameraMode", "EKRSetControlValue", "EKRSetID",
        "EKRSetROIFormat", "EKRSetStartPos", "EKRSetTriggerOutputIOConf", "EKRStartExposure",
        "EKRStartVideoCapture", "EKRStopExposure", "EKRStopVideoCapture",
    };
    // A set drops duplicates, so a name listed twice by mistake would make this count fall short.
    ASSERT_EQ(setPublic.size(), 46u);
    // These two names may appear without being required; they are kept out of the list of
    // unexpected exports.
    const std::set<std::string> setPlugIn = {"sbPlugInName2", "sbPlugInFactory2"};

    // -D lists the dynamic symbols, the ones a program linking the library can see, and
    // --defined-only leaves out those the library imports.
    std::string strCommand = std::string(EKR_NM_PROGRAM) + " -D --defined-only " + EKR_SHARED_LIBRARY_PATH;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::set<std::string> setEkr, setOther;
    char szLine[512];
    while (fgets(szLine, sizeof(szLine), pPipe)) {
        char szAddr[64], szType[8], szName[400];
        // The widths are one less than the buffers, 63 of 64, 7 of 8 and 399 of 400, to leave room
        // for the terminator. Lines without three fields are no symbol entries and are skipped.
        if (sscanf(szLine, "%63s %7s %399s", szAddr, szType, szName) != 3)
            continue;
        std::string strName = szName;
        // Without an '@' find returns npos, and substr then keeps the whole name.
        strName = strName.substr(0, strName.find('@')); // version suffix, if any
        // True just when the name begins with "EKR". Such names are compared with the public list
        // in both directions, so an added and a forgotten function both fail the test.
        if (strName.rfind("EKR", 0) == 0)
            setEkr.insert(strName);
        else if (!setPlugIn.count(strName))
            setOther.insert(strName);
    }
    // A non-zero status means that the listing program failed, so its output cannot be relied on.
    EXPECT_EQ(pclose(pPipe), 0);
    EXPECT_EQ(setEkr, setPublic);
    // The message is built only when the check fails; the set then has at least one element, so
    // begin can be dereferenced.
    EXPECT_TRUE(setOther.empty()) << "unexpected export: " << *setOther.begin();
}
