/*
 * Helpers of the simulator's own tests: a libusb context, device lookup by
 * port path and plain synchronous transfers. No library code is involved.
 */
#ifndef EKR_SIM_TEST_UTIL_H
#define EKR_SIM_TEST_UTIL_H

#include "Sim.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

// A test with a bus of simulated cameras and a libusb context.
class SimTest : public ::testing::Test {
public:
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

    // Opens the device of context c at port path, nullptr when none opens.
    static libusb_device_handle* OpenPath(libusb_context* c, const std::string& path)
    {
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(c, &list);
        libusb_device_handle* h = nullptr;
        for (ssize_t i = 0; i < n && !h; i++) {
            if (PortPathOf(list[i]) == path && libusb_open(list[i], &h) != 0)
                h = nullptr;
        }
        if (n >= 0)
            libusb_free_device_list(list, 1);
        return h;
    }

    // Opens the device at the camera's port path, sets configuration 1 and claims interface 0.
    libusb_device_handle* Open(const sim::Camera& cam)
    {
        libusb_device_handle* h = OpenPath(ctx, cam.PortPath());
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

    static int Write16(libusb_device_handle* h, uint8_t reg, unsigned value, int bytes = 2)
    {
        int r = WriteFpga(h, 0x01, 1);
        for (int i = 0; i < bytes && r == 0; i++)
            r = WriteFpga(h, static_cast<uint8_t>(reg + i), static_cast<uint8_t>(value >> (8 * i)));
        WriteFpga(h, 0x01, 0);
        return r;
    }

    // Programs the frame size and sample width and starts the stream.
    static void StartStream(libusb_device_handle* h, unsigned width, unsigned height, bool b16, bool ddr = true)
    {
        ASSERT_EQ(0, Write16(h, sim::kFpgaWidth, width));
        ASSERT_EQ(0, Write16(h, sim::kFpgaHeight, height));
        ASSERT_EQ(0, WriteFpga(h, sim::kFpgaFormat, static_cast<uint8_t>((b16 ? 0x10 : 0) | (ddr ? 0 : 0x40))));
        ASSERT_EQ(0, WriteFpga(h, sim::kFpgaCtrl, 0x20)); // master, stop bit clear
        ASSERT_EQ(0, VendorOut(h, sim::kReqStartStream, 0, 0));
    }

    // Reads one frame the way the library does: 1 MiB transfers until one
    // ends short or `expected` bytes are in. Returns the bytes received; *rc
    // gets the result of the last transfer.
    static size_t ReadFrame(libusb_device_handle* h, std::vector<uint8_t>& out, size_t expected,
                            unsigned timeoutMs = 10000, int* rc = nullptr, uint8_t ep = 0x81)
    {
        const size_t step = 1 << 20;
        out.assign(expected + step, 0);
        size_t got = 0;
        int r = 0;
        while (got < expected) {
            int n = 0;
            size_t want = std::min(step, expected - got);
            r = libusb_bulk_transfer(h, ep, out.data() + got, static_cast<int>(want), &n, timeoutMs);
            got += static_cast<size_t>(n);
            if (r != 0 || static_cast<size_t>(n) < want)
                break;
        }
        out.resize(got);
        if (rc)
            *rc = r;
        return got;
    }

    static uint16_t Word(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[2 * i] | (f[2 * i + 1] << 8)); }

    std::unique_ptr<sim::Bus> bus;
    libusb_context* ctx = nullptr;
    std::vector<libusb_device_handle*> handles;
};

// A SimTest of one camera: tests change `profile` (family 807 by default),
// then plug and open it.
class OneCameraTest : public SimTest {
public:
    void SetUp() override
    {
        SimTest::SetUp();
        if (IsSkipped())
            return;
        profile = sim::ProfileFor("CCameraS807MC_Pro");
    }
    libusb_device_handle* PlugAndOpen()
    {
        cam = bus->Plug(profile);
        EXPECT_TRUE(cam);
        return cam ? Open(*cam) : nullptr;
    }
    sim::CameraProfile profile;
    sim::Camera* cam = nullptr;
};

} // namespace simtest

#endif
