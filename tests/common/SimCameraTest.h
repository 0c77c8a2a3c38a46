// A camera model of a test opened on one simulated camera, and the fixture
// that plugs that camera on its own bus. Tests skip when the program does not
// run under umockdev-wrapper.
#ifndef EKR_TESTS_SIMCAMERATEST_H
#define EKR_TESTS_SIMCAMERATEST_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CameraBase.h"
#include "Sim.h"
#include "TestUtil.h"

// The parts of a test model over Base (CCameraBase or a layer of it) that only
// store: it opens the simulated camera it is given, its region setters keep
// what they get and it delivers no images. The model's destructor closes the
// camera itself (CloseCamera must still see the whole object).
template <class Base>
class CStoringTestCamera : public Base {
public:
    // Opens the simulated camera cam as this object's device.
    bool OpenOn(const sim::Camera* cam)
    {
        this->iVID = cam->Profile().usVendorId;
        this->iPID = cam->Profile().usProductId;
        return this->OpenCamera(1);
    }

    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override
    {
        this->iWidth = width;
        this->iHeight = height;
        this->iBin = bin;
        this->iImageType = type;
        return true;
    }
    bool ResolutionAccepted(int, int, int, IMAGE_TYPE) const override { return true; }
    bool SetStartPos(int x, int y) override
    {
        this->iStartX = x;
        this->iStartY = y;
        return true;
    }
    bool GetImage(unsigned char*, int, int) override { return false; }
};

// A bus of simulated cameras and one camera object of class Cam (which has
// OpenOn) opened on one of them.
template <class Cam>
class SimCameraFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        bus.reset(new sim::Bus());
    }
    void TearDown() override
    {
        cam.reset(); // closes the device before the bus goes
        bus.reset();
    }

    // Plugs a camera of profile p, makes the camera object (prepare may set it
    // up before the open) and opens it; the request log starts empty.
    sim::Camera* PlugAndOpen(const sim::CameraProfile& p, const std::function<void(Cam&)>& prepare = {})
    {
        simCam = bus->Plug(p);
        if (!simCam)
            return nullptr;
        cam.reset(new Cam());
        if (prepare)
            prepare(*cam);
        if (!cam->OpenOn(simCam))
            return nullptr;
        simCam->ClearLog();
        return simCam;
    }

    std::unique_ptr<sim::Bus> bus;
    sim::Camera* simCam = nullptr;
    std::unique_ptr<Cam> cam;
};

#endif // EKR_TESTS_SIMCAMERATEST_H
