// Shared pieces of the transport tests: a camera transport opened on a simulated
// camera the way the camera's open path does it, and a capture of the
// diagnostic log.
#ifndef EKR_TRANSPORT_TEST_H
#define EKR_TRANSPORT_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CameraFX3.h"
#include "EKRLog.h"
#include "Sim.h"
#include "linuxstubs.h"

// Turns the diagnostic log on and collects what it writes to standard error.
class LogCapture {
public:
    LogCapture()
    {
        g_bDebugPrint = true;
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture()
    {
        if (!bTaken)
            Take();
    }
    std::string Take()
    {
        bTaken = true;
        g_bDebugPrint = false;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool bTaken = false;
};

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        n++;
    return n;
}

// Opens the index-th simulated camera of a product ID on a transport object:
// configuration 1, interface 0, then marked open.
inline bool OpenTransport(CCameraFX3& fx3, unsigned short pid, unsigned char index = 1)
{
    libusb_device_handle* h = libusb_open_device_with_vid_pid_index(fx3.pUsbContext, EKR_VENDOR_ID, pid, index);
    if (h == nullptr)
        return false;
    if (libusb_set_configuration(h, 1) < 0 || libusb_claim_interface(h, 0) < 0) {
        libusb_close(h);
        return false;
    }
    fx3.pUsbHandle = h;
    fx3.bDeviceOpen = true;
    return true;
}

// A bus with one simulated camera plugged in and a transport opened on it.
class TransportOnSimTest : public ::testing::Test {
protected:
    static constexpr unsigned short kPid = 0x717A;

    void SetUp() override
    {
        if (!sim::Bus::Available())
            GTEST_SKIP() << "needs umockdev-wrapper";
        bus = std::make_unique<sim::Bus>();
        Plug(Profile());
    }

    void TearDown() override
    {
        if (fx3)
            fx3->CloseDevice();
        fx3.reset();
        bus.reset();
    }

    virtual sim::CameraProfile Profile()
    {
        sim::CameraProfile p;
        p.usProductId = kPid;
        return p;
    }

    // (Re)plugs the camera with a profile and opens a fresh transport on it.
    void Plug(const sim::CameraProfile& p)
    {
        if (fx3)
            fx3->CloseDevice();
        fx3.reset();
        if (cam)
            cam->Unplug();
        cam = bus->Plug(p, {static_cast<uint8_t>(++iPort)});
        ASSERT_NE(cam, nullptr);
        fx3 = std::make_unique<CCameraFX3>();
        ASSERT_TRUE(OpenTransport(*fx3, p.usProductId));
        cam->ClearLog();
    }

    std::unique_ptr<sim::Bus> bus;
    sim::Camera* cam = nullptr;
    std::unique_ptr<CCameraFX3> fx3;
    int iPort = 0;
};

#endif // EKR_TRANSPORT_TEST_H
