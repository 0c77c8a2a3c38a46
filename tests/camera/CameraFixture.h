// Shared set-up of the camera-object tests: a simulated bus, the test camera
// model, a private home directory for the settings file, and small helpers.
#ifndef EKR_TESTS_CAMERA_FIXTURE_H
#define EKR_TESTS_CAMERA_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraBase.h"
#include "Sim.h"
#include "TestCamera.h"
#include "TestUtil.h"

// Home directory of this test program (a fresh temporary directory, set as
// HOME before any test runs).
const std::string& TestHome();
// "<home>/.KPL/EKRconfig.xml".
std::string SettingsFilePath();
bool FileExists(const std::string& path);

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs a simulated test camera (board type and host port from the profile).
    sim::Camera* PlugCamera(sim::CameraProfile profile = TestCameraProfile(), std::vector<uint8_t> ports = {});
    // A test camera object, opened (instance 1) and, when init, initialised
    // with the full frame in RAW8.
    std::unique_ptr<CTestCamera> OpenCamera(bool init = true, int instance = 1);

    std::unique_ptr<sim::Bus> pBus;
};

#endif // EKR_TESTS_CAMERA_FIXTURE_H
