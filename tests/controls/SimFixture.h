/*
 * A simulated camera on its own bus, opened by a CtrlTestCamera.
 * Tests skip when the process does not run under umockdev-wrapper.
 */
#ifndef EKR_TESTS_CTRL_SIM_FIXTURE_H
#define EKR_TESTS_CTRL_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CtrlTestCamera.h"
#include "Sim.h"

class SimCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!sim::Bus::Available())
            GTEST_SKIP() << "needs umockdev-wrapper";
        bus.reset(new sim::Bus());
    }
    void TearDown() override
    {
        cam.reset();  // closes the device before the bus goes
        bus.reset();
    }

    // Plugs a camera with the default profile changed by tweak, and opens it.
    sim::Camera* Open(const std::function<void(sim::CameraProfile&)>& tweak = {})
    {
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        if (tweak)
            tweak(p);
        simCam = bus->Plug(p);
        if (!simCam)
            return nullptr;
        cam.reset(new CtrlTestCamera());
        if (!cam->OpenOn(simCam))
            return nullptr;
        simCam->ClearLog();
        return simCam;
    }

    // FPGA register writes logged since the last ClearLog.
    std::vector<sim::RegisterWrite> FpgaWrites() { return simCam->RegisterWrites(sim::kReqWriteFpga); }

    std::unique_ptr<sim::Bus> bus;
    sim::Camera* simCam = nullptr;
    std::unique_ptr<CtrlTestCamera> cam;
};

#endif // EKR_TESTS_CTRL_SIM_FIXTURE_H
