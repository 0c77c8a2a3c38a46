/*
 * Drives simulated cameras through the library's public calls. A profile is plugged into pBus,
 * enumeration binds its port path to a camera ID, CameraIdOf finds the ID by that path, and
 * OpenPlugged keeps the pair in pSim and iId, on which the control, format, capture and register
 * helpers rest. The log helpers run a body with g_bDebugPrint or a LiveLog switched on and return
 * the text, which CountIn, InOrder and NumberAfter then search. TearDown undoes it all in the
 * reverse order, bus after cameras.
 */
#include "ModelFixture.h"

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "CameraSlots.h"
#include "EKRLog.h"
#include "ExpectedImage.h"
#include "TestUtil.h"

int CameraIdOf(const sim::Camera* pCam)
{
    const std::string strPath = pCam->PortPath();
    // The lock keeps the table of bound paths still while it is searched. Slots with an empty path
    // are unbound and are passed over.
    std::lock_guard<std::mutex> guard(mtxBinding);
    for (int id = 0; id < EKR_MAX_CAMERAS; id++)
        if (DevPathArray[id][0] != '\0' && strPath == DevPathArray[id])
            return id;
    return -1;
}

std::vector<uint8_t> ExpectedRaw8(int iCameraID, uint16_t usCounter, int iWidth, int iHeight)
{
    _EKR_CAMERA_INFO info{};
    EXPECT_EQ(EKRGetCameraPropertyByID(iCameraID, &info), EKR_OK);
    ImageRecipe recipe;
    recipe.iWidth = iWidth;
    recipe.iHeight = iHeight;
    recipe.bColor = info.bColor == EKR_TRUE;
    return ExpectedReadout(usCounter, recipe);
}

void ModelTest::SetUp()
{
    SKIP_WITHOUT_SIM();
    pBus = std::make_unique<sim::Bus>();
}

void ModelTest::TearDown()
{
    // The cameras are closed while the bus still exists, so the close still has a device to talk
    // to. Only the enumeration after the bus is gone finds no camera and gives the IDs back.
    for (int id = 0; id < EKR_MAX_CAMERAS; id++)
        if (pCamera[id].load())
            EKRCloseCamera(id);
    pBus.reset();
    pSim = nullptr;
    iId = -1;
    EKRGetNumOfConnectedCameras(); // frees every ID for the next test
}

void ModelTest::FreshBus()
{
    // The qualified name keeps a derived fixture's own TearDown from running in the middle of a
    // test.
    ModelTest::TearDown();
    pBus = std::make_unique<sim::Bus>();
}

sim::Camera* ModelTest::Plug(const sim::CameraProfile& profile, std::vector<uint8_t> vPorts, int iBus)
{
    sim::Camera* pCam = pBus->Plug(profile, std::move(vPorts), iBus);
    EXPECT_NE(pCam, nullptr) << "cannot plug a simulated camera of product 0x" << std::hex << profile.usProductId;
    return pCam;
}

sim::Camera* ModelTest::PlugClass(const std::string& strClass, const sim::ProfileOptions& options,
                                  std::vector<uint8_t> vPorts, int iBus)
{
    std::optional<sim::CameraProfile> profile = ProfileOfClass(strClass, options);
    return profile ? Plug(*profile, std::move(vPorts), iBus) : nullptr;
}

int ModelTest::OpenPlugged(sim::Camera* pCam)
{
    // A null camera passes through as -1 without a new failure: the plugging that returned it has
    // already recorded one.
    if (!pCam)
        return -1;
    pSim = pCam;
    EXPECT_GE(EKRGetNumOfConnectedCameras(), 1);
    iId = CameraIdOf(pCam);
    EXPECT_GE(iId, 0) << "no camera ID bound to " << pCam->PortPath();
    if (iId < 0)
        return -1;
    EXPECT_EQ(EKROpenCamera(iId), EKR_OK);
    EXPECT_EQ(EKRInitCamera(iId), EKR_OK);
    return iId;
}

int ModelTest::OpenClass(const std::string& strClass, const sim::ProfileOptions& options)
{
    return OpenPlugged(PlugClass(strClass, options));
}

// Leaves pSim and iId as they were, so the helpers that use them do not refer to this camera; the
// caller gets it through ppCam. The result of the initialisation is returned unchecked, for the
// test to judge.
int ModelTest::InitWithDeadFrameBuffer(const std::string& strClass, sim::Camera** ppCam)
{
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(strClass.c_str());
    EXPECT_TRUE(profile) << "no simulator profile for " << strClass;
    if (!profile)
        return EKR_ERROR_FAILED;
    profile->bDdr = false; // the buffer never reports ready
    sim::Camera* pCam = Plug(*profile);
    if (ppCam)
        *ppCam = pCam;
    if (!pCam)
        return EKR_ERROR_FAILED;
    EXPECT_GE(EKRGetNumOfConnectedCameras(), 1);
    const int id = CameraIdOf(pCam);
    EXPECT_GE(id, 0) << "no camera ID bound to " << pCam->PortPath();
    if (id < 0)
        return EKR_ERROR_FAILED;
    EXPECT_EQ(EKROpenCamera(id), EKR_OK);
    return EKRInitCamera(id);
}

int ModelTest::CountIn(const std::string& log, const std::string& what)
{
    int n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" stands twice in
    // "aaa". An empty text would match at every place and counts as 0 instead.
    for (size_t at = log.find(what); !what.empty() && at != std::string::npos; at = log.find(what, at + 1))
        n++;
    return n;
}

bool ModelTest::InOrder(const std::string& log, std::initializer_list<const char*> lines)
{
    size_t at = 0;
    for (const char* line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos)
            return false;
        // Going on behind the match means that a line listed twice must stand in the log twice.
        at += std::string(line).size();
    }
    return true;
}

std::optional<long long> ModelTest::NumberAfter(const std::string& log, const std::string& mark)
{
    const size_t at = log.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    // Reading stops at the first character that is not a digit: "left:1500 us" with the mark
    // "left:" gives 1500. A mark with no number behind it gives 0, not nullopt.
    return std::strtoll(log.c_str() + at + mark.size(), nullptr, 10);
}

std::string ModelTest::ProductIdPrefix() const
{
    // Needs an open camera, as Object() is used without a check. A product ID of 0x1A2B gives "
    // 1A2B::".
    char id[16];
    std::snprintf(id, sizeof id, " %X::", static_cast<unsigned>(Object()->iPID));
    return id;
}

CCameraBase* ModelTest::Object(int iCameraID)
{
    return iCameraID >= 0 && iCameraID < EKR_MAX_CAMERAS ? pCamera[iCameraID].load() : nullptr;
}

long ModelTest::Control(EKR_CONTROL_TYPE eType) const
{
    long lValue = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKRGetControlValue(iId, eType, &lValue, &bAuto), EKR_OK) << "control " << eType;
    return lValue;
}

void ModelTest::SetControl(EKR_CONTROL_TYPE eType, long lValue, bool bAuto)
{
    EXPECT_EQ(EKRSetControlValue(iId, eType, lValue, bAuto ? EKR_TRUE : EKR_FALSE), EKR_OK)
        << "control " << eType << " = " << lValue;
}

void ModelTest::SetFormat(int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eType)
{
    // A failed assertion leaves only this method; a test that must not go on has to ask
    // HasFatalFailure.
    ASSERT_EQ(EKRSetROIFormat(iId, iWidth, iHeight, iBin, eType), EKR_OK)
        << iWidth << " x " << iHeight << " bin " << iBin << " type " << eType;
}

long ModelTest::ImageBytes(int iWidth, int iHeight, EKR_IMG_TYPE eType)
{
    const long lPixels = static_cast<long>(iWidth) * iHeight;
    // 640 x 480 gives 307200 bytes at one byte a pixel, 614400 as RAW16 and 921600 as RGB24.
    return eType == EKR_IMG_RGB24 ? lPixels * 3 : eType == EKR_IMG_RAW16 ? lPixels * 2 : lPixels;
}

long ModelTest::ImageBytes() const
{
    int iWidth = 0, iHeight = 0, iBin = 0;
    EKR_IMG_TYPE eType = EKR_IMG_RAW8;
    EXPECT_EQ(EKRGetROIFormat(iId, &iWidth, &iHeight, &iBin, &eType), EKR_OK);
    return ImageBytes(iWidth, iHeight, eType);
}

std::vector<uint8_t> ModelTest::ReadVideo(int waitMs)
{
    std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes()));
    // A failed read records no test failure, so a caller that expects an image must check for the
    // empty vector.
    if (EKRGetVideoData(iId, vImage.data(), static_cast<long>(vImage.size()), waitMs) != EKR_OK)
        return {};
    return vImage;
}

EKR_EXPOSURE_STATE ModelTest::WaitExposure(int limitMs)
{
    // This start value is also the answer when the time runs out: a result of EKR_EXP_WORKING
    // means that the exposure did not end within limitMs.
    EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        if (eState != EKR_EXP_WORKING)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return eState;
}

std::string ModelTest::WithLog(const std::function<void()>& body)
{
    // The switch and the capture are process-wide, and googletest allows one capture of standard
    // error at a time, so calls must not be nested. A fatal assertion in body returns from body
    // alone; the log is still collected and the switch turned off.
    g_bDebugPrint = true;
    testing::internal::CaptureStderr();
    body();
    std::string log = testing::internal::GetCapturedStderr();
    g_bDebugPrint = false;
    return log;
}

std::string ModelTest::WithLiveLog(const std::function<void(LiveLog&)>& body)
{
    LiveLog live(true);
    body(live);
    // Reopening comes before Finish, so its lines are part of the returned log too. OpenPlugged
    // enumerates again and sets iId anew.
    if (Object() == nullptr)
        OpenPlugged(pSim);
    return live.Finish();
}

void ModelTest::ExpectAStopOrACloseCutsThePause(const PauseCut& c)
{
    for (const bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "close" : "stop");
        for (int attempt = 0; attempt < 5; attempt++) {
            SCOPED_TRACE(attempt);
            c.prepare();
            if (HasFatalFailure())
                return;
            bool began = false;
            int ended = EKR_OK;
            const std::string log = WithLiveLog([&](LiveLog& live) {
                c.begin();
                began = live.WaitFor(c.pszBegins);
                // The pause counts whole milliseconds: one has passed before
                // the stop, so that what it leaves is less than the whole.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ended = bClose ? EKRCloseCamera(iId) : c.bVideo ? EKRStopVideoCapture(iId) : EKRStopExposure(iId);
                // What paused must end before the log is closed, or its line about the rest of the
                // pause could be missing.
                if (c.settle)
                    c.settle();
            });
            // A pause that never began is a failure at once; only a stop that came too late is
            // tried again.
            ASSERT_TRUE(began) << "the pause began\n" << log;
            EXPECT_EQ(ended, EKR_OK);
            const std::optional<long long> left = NumberAfter(log, c.pszCut);
            // With a pause of 500000, a rest of 480000 is taken at once, while a missing rest
            // leads to another try. The fifth try is judged whatever it brought, so that a pause
            // that is never cut fails the test.
            if ((left && *left < c.llPauseUs) || attempt == 4) {
                ASSERT_TRUE(left.has_value()) << "the pause ends at the " << (bClose ? "close" : "stop") << "\n" << log;
                EXPECT_GT(*left, 0);
                EXPECT_LT(*left, c.llPauseUs);
                if (c.check)
                    c.check(bClose);
                break;
            }
        }
    }
}

void ModelTest::MarkFpgaWritesInLog(sim::CameraProfile& profile, uint8_t reg)
{
    // Copied before the member is replaced, and captured by value, since the lambda outlives this
    // call.
    auto next = profile.fnVendorHook; // a controller's own hook still sees every request
    profile.fnVendorHook = [next, reg](const sim::Camera& cam, const uint8_t* setup, uint8_t* data,
                                       sim::ControlResult* result) {
        // A USB setup packet carries its 16-bit fields low byte first. Here wValue is the register
        // and wIndex the value written; the top bit of byte 0 is clear for a transfer to the
        // device.
        const unsigned wValue = setup[2] | (setup[3] << 8), wIndex = setup[4] | (setup[5] << 8);
        if ((setup[0] & 0x80) == 0 && setup[1] == sim::kReqWriteFpga && wValue == reg)
            DbgPrint(-1, "sim", "<sim> FPGA 0x%02X := 0x%X\n", wValue, wIndex);
        return next ? next(cam, setup, data, result) : false;
    };
}

void ModelTest::ExpectSixthEmptyReadResets()
{
    // Silent before the start, so that the very first read already comes back empty.
    pSim->SetSilent(true);
    const int before = pSim->Resets();
    bool resumed = false;
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        // Two resets are awaited, the start's own and the one after the sixth empty read; only
        // then may frames flow again.
        EXPECT_TRUE(WaitFor([&] { return pSim->Resets() >= before + 2; }, 60000)); // only against a hang
        pSim->SetSilent(false);
        resumed = !ReadVideo().empty();
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    EXPECT_TRUE(resumed) << "frames flow again without a new start";
    EXPECT_EQ(pSim->Resets(), before + 2) << "the start and one restart";
    size_t last = 0;
    for (int n = 1; n <= 6; n++) {
        // Each search starts at the line found before, which proves the order, and the newline
        // keeps count 1 from matching a 10.
        const size_t at = log.find("nothing get count:" + std::to_string(n) + "\n", last);
        ASSERT_NE(at, std::string::npos) << "empty read " << n << "\n" << log;
        last = at;
    }
    EXPECT_NE(log.find("no frame more than 5, reset!", last), std::string::npos) << log;
    EXPECT_EQ(log.find("nothing get count:7\n"), std::string::npos) << log;
    int dropped = -1;
    EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
    EXPECT_EQ(dropped, 0);
}

EKR_EXPOSURE_STATE ModelTest::ExposeWithLog(std::string& log, int limitMs)
{
    // Stays the answer when the start is refused, as no state is then asked for.
    EKR_EXPOSURE_STATE eState = EKR_EXP_FAILED;
    bool bStarted = false;
    log = WithLog([&] {
        bStarted = EKRStartExposure(iId, EKR_FALSE) == EKR_OK;
        if (bStarted)
            eState = WaitExposure(limitMs);
    });
    EXPECT_TRUE(bStarted);
    return eState;
}

std::vector<uint8_t> ModelTest::ReadExposure()
{
    // The size comes from the format set now, so the format must not change between the exposure
    // and this read.
    std::vector<uint8_t> vImage(static_cast<size_t>(ImageBytes()));
    if (EKRGetDataAfterExp(iId, vImage.data(), static_cast<long>(vImage.size())) != EKR_OK)
        return {};
    return vImage;
}
