/*
 * Gives the public-interface tests a home directory of their own, registered before main runs, and
 * the fixture helpers that plug a camera by table position and look up its scanned port path.
 */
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

sim::Camera* ApiTest::PlugAt(int iPosition, std::vector<uint8_t> vPorts, int iBus)
{
    sim::CameraProfile profile;
    profile.usProductId = static_cast<uint16_t>(PidAt(iPosition));
    return Plug(profile, std::move(vPorts), iBus);
}

std::string ApiTest::ScannedPath(int iScanIndex)
{
    // Enumeration shares this table, so the entry is copied into the returned string while
    // mtxBinding is still held.
    std::lock_guard<std::mutex> guard(mtxBinding);
    return DevPathScan[iScanIndex];
}
