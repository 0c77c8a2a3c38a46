/*
 * Gives a camera-object test its own simulated bus and a start without a settings file. The home
 * directory is made during static initialisation; SetUp deletes the settings file and builds the
 * bus, and TearDown drops the bus before deleting the file again. PlugCamera needs that bus, and
 * OpenCamera needs a plugged camera.
 */
#include "CameraFixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EKRLog.h"

namespace {

// Set before main runs, so that every settings access of the program uses it.
const std::string g_strHome = MakePrivateHome("ekr_camera_test_");

} // namespace

const std::string& TestHome()
{
    return g_strHome;
}

std::string SettingsFilePath()
{
    return g_strHome + "/.KPL/EKRconfig.xml";
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void CameraTest::SetUp()
{
    // GTEST_SKIP returns from here, so pBus stays null; TearDown still runs and copes with that.
    if (!sim::Bus::Available())
        GTEST_SKIP() << "not running under umockdev-wrapper";
    unlink(SettingsFilePath().c_str());
    g_bDebugPrint = false;
    pBus = std::make_unique<sim::Bus>();
}

void CameraTest::TearDown()
{
    pBus.reset();
    unlink(SettingsFilePath().c_str());
}

sim::Camera* CameraTest::PlugCamera(sim::CameraProfile profile, std::vector<uint8_t> ports)
{
    sim::Camera* cam = pBus->Plug(profile, std::move(ports));
    EXPECT_NE(cam, nullptr);
    return cam;
}

std::unique_ptr<CTestCamera> CameraTest::OpenCamera(bool init, int instance)
{
    auto cam = std::make_unique<CTestCamera>();
    EXPECT_TRUE(cam->OpenCamera(instance));
    if (init) {
        EXPECT_TRUE(cam->InitCamera());
        EXPECT_TRUE(cam->SetResolution(CTestCamera::kMaxWidth, CTestCamera::kMaxHeight, 1, IMAGE_8BIT));
    }
    return cam;
}
