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

class CtrlCameraTest : public SimCameraFixture<CtrlTestCamera> {
protected:
    // Plugs a camera with the default profile changed by tweak, and opens it.
    sim::Camera* Open(const std::function<void(sim::CameraProfile&)>& tweak = {})
    {
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        if (tweak)
            tweak(p);
        return PlugAndOpen(p);
    }

    // FPGA register writes logged since the last ClearLog.
    std::vector<sim::RegisterWrite> FpgaWrites() { return simCam->RegisterWrites(sim::kReqWriteFpga); }
};

#endif // EKR_TESTS_CTRL_SIM_FIXTURE_H
