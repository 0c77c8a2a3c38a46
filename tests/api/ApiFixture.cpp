#include "ApiFixture.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CameraSlots.h"
#include "TestUtil.h"

namespace {

// Settings and log files of the tests go below a fresh home directory.
class ApiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_FALSE(MakePrivateHome("ekr-api-home-").empty());
    }
};

::testing::Environment* const g_pEnv = ::testing::AddGlobalTestEnvironment(new ApiEnvironment);

} // namespace

void ApiTest::SetUp()
{
    SKIP_WITHOUT_SIM();
    pBus = std::make_unique<sim::Bus>();
}

void ApiTest::TearDown()
{
    for (int id = 0; id < EKR_MAX_CAMERAS; id++)
        EKRCloseCamera(id);
    pBus.reset();
    EKRGetNumOfConnectedCameras(); // frees every ID for the next test
}

sim::Camera* ApiTest::PlugAt(int iPosition, std::vector<uint8_t> vPorts, int iBus)
{
    sim::CameraProfile profile;
    profile.usProductId = static_cast<uint16_t>(PidAt(iPosition));
    return Plug(profile, std::move(vPorts), iBus);
}

sim::Camera* ApiTest::Plug(sim::CameraProfile profile, std::vector<uint8_t> vPorts, int iBus)
{
    sim::Camera* pCam = pBus->Plug(profile, std::move(vPorts), iBus);
    EXPECT_NE(pCam, nullptr);
    return pCam;
}

int ApiTest::IdOf(const sim::Camera* pCam)
{
    std::string strPath = pCam->PortPath();
    std::lock_guard<std::mutex> guard(mtxBinding);
    for (int id = 0; id < EKR_MAX_CAMERAS; id++)
        if (DevPathArray[id][0] != '\0' && strPath == DevPathArray[id])
            return id;
    return -1;
}

std::string ApiTest::ScannedPath(int iScanIndex)
{
    std::lock_guard<std::mutex> guard(mtxBinding);
    return DevPathScan[iScanIndex];
}

bool ApiTest::IsOpen(int iCameraID)
{
    return Object(iCameraID) != nullptr;
}

CCameraBase* ApiTest::Object(int iCameraID)
{
    return pCamera[iCameraID].load();
}
