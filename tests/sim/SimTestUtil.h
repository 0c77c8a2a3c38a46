/*
 * Helpers of the simulator's own tests: a libusb context, device lookup by
 * port path and plain synchronous transfers. No library code is involved.
 */
#ifndef EKR_SIM_TEST_UTIL_H
#define EKR_SIM_TEST_UTIL_H

#include "Sim.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <string>
#include <vector>

namespace simtest {

// A test with a bus of simulated cameras and a libusb context.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!sim::Bus::Available())
            GTEST_SKIP() << "not running under umockdev-wrapper";
        bus.reset(new sim::Bus);
        ASSERT_EQ(0, libusb_init(&ctx));
    }
    void TearDown() override
    {
        for (auto* h : handles)
            libusb_close(h);
        handles.clear();
        if (ctx)
            libusb_exit(ctx);
        ctx = nullptr;
        bus.reset();
    }

    // Opens the device at the camera's port path, sets configuration 1 and claims interface 0.
    libusb_device_handle* Open(const sim::Camera& cam)
    {
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(ctx, &list);
        libusb_device_handle* h = nullptr;
        for (ssize_t i = 0; i < n && !h; i++) {
            if (PortPathOf(list[i]) == cam.PortPath() && libusb_open(list[i], &h) != 0)
                h = nullptr;
        }
        libusb_free_device_list(list, 1);
        if (h) {
            EXPECT_EQ(0, libusb_set_configuration(h, 1));
            EXPECT_EQ(0, libusb_claim_interface(h, 0));
            handles.push_back(h);
        }
        return h;
    }
    void Close(libusb_device_handle* h)
    {
        for (auto it = handles.begin(); it != handles.end(); ++it)
            if (*it == h) {
                handles.erase(it);
                break;
            }
        libusb_close(h);
    }

    static std::string PortPathOf(libusb_device* d)
    {
        uint8_t ports[8];
        int n = libusb_get_port_numbers(d, ports, 8);
        std::string s = "bus" + std::to_string(libusb_get_bus_number(d)) + ".port:";
        for (int i = 0; i < n; i++)
            s += std::to_string(ports[i]) + ",";
        return s;
    }

    // Port paths of the devices with this vendor ID, in list order.
    std::vector<std::string> ListPaths(libusb_context* c, uint16_t vid = EKR_VENDOR_ID)
    {
        std::vector<std::string> v;
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(c, &list);
        for (ssize_t i = 0; i < n; i++) {
            libusb_device_descriptor dd;
            if (libusb_get_device_descriptor(list[i], &dd) == 0 && dd.idVendor == vid)
                v.push_back(PortPathOf(list[i]));
        }
        if (n >= 0)
            libusb_free_device_list(list, 1);
        return v;
    }

    static int VendorIn(libusb_device_handle* h, uint8_t req, uint16_t value, uint16_t index, uint8_t* data,
                        uint16_t len, unsigned timeout = 500)
    {
        return libusb_control_transfer(h, 0xC0, req, value, index, data, len, timeout);
    }
    static int VendorOut(libusb_device_handle* h, uint8_t req, uint16_t value, uint16_t index,
                         uint8_t* data = nullptr, uint16_t len = 0, unsigned timeout = 500)
    {
        return libusb_control_transfer(h, 0x40, req, value, index, data, len, timeout);
    }
    static int WriteFpga(libusb_device_handle* h, uint8_t reg, uint8_t value)
    {
        return VendorOut(h, sim::kReqWriteFpga, reg, value);
    }
    static int ReadFpga(libusb_device_handle* h, uint8_t reg)
    {
        uint8_t b = 0;
        int r = VendorIn(h, sim::kReqReadFpga, reg, 0, &b, 1);
        return r == 1 ? b : -1000 + r;
    }

    std::unique_ptr<sim::Bus> bus;
    libusb_context* ctx = nullptr;
    std::vector<libusb_device_handle*> handles;
};

} // namespace simtest

#endif
