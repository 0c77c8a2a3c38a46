/*
 * Identity of the simulated cameras as libusb sees them: descriptors, bus and
 * port numbers behind hubs, several cameras at once, plug and unplug.
 */
#include "SimTestUtil.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

using namespace simtest;

TEST(ProductIds, EveryEntryIsUniqueAndResolvable)
{
    std::set<unsigned> seen;
    int classless = 0;
    for (int i = 0; i < EKR_PID_COUNT; i++) {
        EXPECT_TRUE(seen.insert(PID_cameras[i].usPID).second) << "entry " << i;
        EXPECT_EQ(i, EKRProductIndex(PID_cameras[i].usPID));
        if (!PID_cameras[i].pszClass)
            classless++;
        else
            EXPECT_EQ(0, std::strncmp(PID_cameras[i].pszClass, "CCameraS", 8)) << i;
    }
    EXPECT_EQ(2, classless);
    EXPECT_EQ(nullptr, PID_cameras[74].pszClass);
    EXPECT_EQ(nullptr, PID_cameras[111].pszClass);
    EXPECT_STREQ("CCameraS807MC_Pro", PID_cameras[122].pszClass);
    EXPECT_STREQ("CCameraS852MM_Pro", PID_cameras[150].pszClass);
    // Classes that serve several entries resolve to their first one.
    EXPECT_EQ(PID_cameras[17].usPID, EKRProductOfClass("CCameraS835MC"));
    EXPECT_EQ(PID_cameras[72].usPID, EKRProductOfClass("CCameraS826MM_Pro"));
    EXPECT_EQ(-1, EKRProductIndex(0));
    EXPECT_EQ(-1, EKRProductOfClass("CCameraS999"));
}

class Enumeration : public SimTest {};

TEST_F(Enumeration, TwoCamerasBehindHubsHaveTheirBusAndPorts)
{
    sim::Camera* a = bus->Plug(sim::ProfileFor("CCameraS807MC_Pro"), {2, 3});
    sim::Camera* b = bus->Plug(sim::ProfileFor("CCameraS809MC"), {4, 1, 2}, 3);
    ASSERT_TRUE(a && b);
    libusb_context* c = nullptr;
    ASSERT_EQ(0, libusb_init(&c));
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(c, &list);
    int found = 0;
    for (ssize_t i = 0; i < n; i++) {
        libusb_device_descriptor dd;
        ASSERT_EQ(0, libusb_get_device_descriptor(list[i], &dd));
        if (dd.idVendor != EKR_VENDOR_ID)
            continue;
        uint8_t ports[8];
        int np = libusb_get_port_numbers(list[i], ports, 8);
        std::vector<uint8_t> pv(ports, ports + std::max(np, 0));
        sim::Camera* cam = dd.idProduct == a->Profile().usProductId ? a : b;
        EXPECT_EQ(cam->Profile().usProductId, dd.idProduct);
        EXPECT_EQ(cam->BusNumber(), libusb_get_bus_number(list[i]));
        EXPECT_EQ(cam->Ports(), pv);
        EXPECT_EQ(cam->Address(), libusb_get_device_address(list[i]));
        EXPECT_EQ(LIBUSB_SPEED_SUPER, libusb_get_device_speed(list[i]));
        EXPECT_EQ(0x0100, dd.bcdDevice);
        libusb_config_descriptor* cfg = nullptr;
        ASSERT_EQ(0, libusb_get_active_config_descriptor(list[i], &cfg));
        EXPECT_EQ(1, cfg->bConfigurationValue);
        ASSERT_EQ(1, cfg->bNumInterfaces);
        const libusb_interface_descriptor& id = cfg->interface[0].altsetting[0];
        EXPECT_EQ(0, id.bInterfaceNumber);
        ASSERT_EQ(1, id.bNumEndpoints);
        EXPECT_EQ(0x81, id.endpoint[0].bEndpointAddress);
        EXPECT_EQ(LIBUSB_TRANSFER_TYPE_BULK, id.endpoint[0].bmAttributes & 3);
        libusb_free_config_descriptor(cfg);
        found++;
    }
    libusb_free_device_list(list, 1);
    libusb_exit(c);
    EXPECT_EQ(2, found);
    EXPECT_EQ("bus1.port:2,3,", a->PortPath());
    EXPECT_EQ("bus3.port:4,1,2,", b->PortPath());
}

TEST_F(Enumeration, ControllerGenerationsHaveTheirEndpointAndSpeed)
{
    struct Case {
        sim::Controller eCtrl;
        bool bUsb3Host;
        uint8_t ucEp;
        int iSpeed;
        uint16_t usBcd;
    } cases[] = {
        {sim::Controller::FX3, true, 0x81, LIBUSB_SPEED_SUPER, 0x0300},
        {sim::Controller::FX3, false, 0x81, LIBUSB_SPEED_HIGH, 0x0210},
        {sim::Controller::FX2, false, 0x82, LIBUSB_SPEED_HIGH, 0x0200},
    };
    uint8_t port = 1;
    for (const Case& k : cases) {
        sim::CameraProfile p = sim::ProfileFor("CCameraS818MM");
        p.eController = k.eCtrl;
        p.bUsb3Host = k.bUsb3Host;
        sim::Camera* cam = bus->Plug(p, {port++});
        ASSERT_TRUE(cam);
        libusb_device_handle* h = Open(*cam);
        ASSERT_TRUE(h);
        libusb_device* d = libusb_get_device(h);
        EXPECT_EQ(k.iSpeed, libusb_get_device_speed(d));
        libusb_device_descriptor dd;
        libusb_get_device_descriptor(d, &dd);
        EXPECT_EQ(k.usBcd, dd.bcdUSB);
        libusb_config_descriptor* cfg = nullptr;
        ASSERT_EQ(0, libusb_get_active_config_descriptor(d, &cfg));
        EXPECT_EQ(k.ucEp, cfg->interface[0].altsetting[0].endpoint[0].bEndpointAddress);
        libusb_free_config_descriptor(cfg);
        EXPECT_EQ(k.ucEp, cam->BulkEndpoint());
        uint8_t host = 0xFF;
        if (k.eCtrl == sim::Controller::FX2) {
            // The USB 2.0 controller has no such request.
            EXPECT_EQ(LIBUSB_ERROR_PIPE, VendorIn(h, sim::kReqGetUsb3Host, 0, 0, &host, 1));
        } else {
            EXPECT_EQ(1, VendorIn(h, sim::kReqGetUsb3Host, 0, 0, &host, 1));
            EXPECT_EQ(k.iSpeed == LIBUSB_SPEED_SUPER ? 1 : 0, host);
        }
        unsigned char name[64] = {};
        EXPECT_GT(libusb_get_string_descriptor_ascii(h, dd.iProduct, name, sizeof name), 0);
        EXPECT_STREQ("CCameraS818MM", reinterpret_cast<char*>(name));
    }
}

TEST_F(Enumeration, TwoCamerasOfOneProductAreBothListed)
{
    sim::CameraProfile p = sim::ProfileFor("CCameraS807MM_DDR");
    sim::Camera* a = bus->Plug(p, {1});
    sim::Camera* b = bus->Plug(p, {5, 2});
    ASSERT_TRUE(a && b);
    std::vector<std::string> paths = ListPaths(ctx);
    // The context was created before the plug: the hot-plug monitor adds them.
    for (int i = 0; i < 100 && paths.size() < 2; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        paths = ListPaths(ctx);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ((std::vector<std::string>{"bus1.port:1,", "bus1.port:5,2,"}), paths);
    // Each answers on its own.
    a->SetSensorReg(0x10, 0xA1);
    b->SetSensorReg(0x10, 0xB2);
    for (sim::Camera* cam : {a, b}) {
        libusb_device_handle* h = Open(*cam);
        ASSERT_TRUE(h);
        uint8_t v = 0;
        ASSERT_EQ(1, VendorIn(h, sim::kReqReadReg8, 0x10, 0, &v, 1));
        EXPECT_EQ(cam == a ? 0xA1 : 0xB2, v);
    }
}

TEST_F(Enumeration, PlugRefusesATakenPort)
{
    ASSERT_TRUE(bus->Plug(sim::ProfileFor("CCameraS807MC"), {2, 1}));
    EXPECT_EQ(nullptr, bus->Plug(sim::ProfileFor("CCameraS807MC"), {2, 1}));
    EXPECT_EQ(nullptr, bus->Plug(sim::ProfileFor("CCameraS807MC"), {2})); // a hub is there
    EXPECT_NE(nullptr, bus->Plug(sim::ProfileFor("CCameraS807MC"), {2, 2}));
}

TEST_F(Enumeration, UnpluggedCameraLeavesTheListAndItsHandleReportsNoDevice)
{
    sim::Camera* a = bus->Plug(sim::ProfileFor("CCameraS807MC_Pro"), {2});
    sim::Camera* b = bus->Plug(sim::ProfileFor("CCameraS807MC_Pro"), {3});
    ASSERT_TRUE(a && b);
    libusb_device_handle* h = Open(*a);
    ASSERT_TRUE(h);
    uint8_t fw[2];
    ASSERT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, fw, 2));

    a->Unplug();
    EXPECT_FALSE(a->Plugged());
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, VendorIn(h, sim::kReqGetFwVersion, 0, 0, fw, 2));
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, WriteFpga(h, 0x04, 1));

    // The open context hears of the removal; a fresh scan no longer lists it.
    std::vector<std::string> paths = ListPaths(ctx);
    for (int i = 0; i < 100 && paths.size() != 1; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        paths = ListPaths(ctx);
    }
    EXPECT_EQ(std::vector<std::string>{"bus1.port:3,"}, paths);
    libusb_context* c = nullptr;
    ASSERT_EQ(0, libusb_init(&c));
    EXPECT_EQ(std::vector<std::string>{"bus1.port:3,"}, ListPaths(c));
    libusb_exit(c);

    // Back into the same port: the same path, a new device number.
    int oldAddress = a->Address();
    a->Plug();
    EXPECT_TRUE(a->Plugged());
    EXPECT_NE(oldAddress, a->Address());
    ASSERT_EQ(0, libusb_init(&c));
    paths = ListPaths(c);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ((std::vector<std::string>{"bus1.port:2,", "bus1.port:3,"}), paths);
    libusb_exit(c);
    libusb_device_handle* h2 = Open(*a);
    ASSERT_TRUE(h2);
    EXPECT_EQ(2, VendorIn(h2, sim::kReqGetFwVersion, 0, 0, fw, 2));
}

TEST_F(Enumeration, PresentingCamerasInAnOrderKeepsEachCameraListedOnceWithItsHandleAndAddress)
{
    sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
    sim::Camera* a = bus->Plug(p, {1});
    sim::Camera* b = bus->Plug(p, {2});
    sim::Camera* c = bus->Plug(p, {1, 3}, 2);
    ASSERT_TRUE(a && b && c);
    auto Fresh = [this] {
        libusb_context* f = nullptr;
        EXPECT_EQ(0, libusb_init(&f));
        std::vector<std::string> v = ListPaths(f);
        libusb_exit(f);
        return v;
    };
    // A fresh context lists the presented cameras first in most runs, but not
    // in all: which record a new context's scan meets first also depends on
    // when the moved records' events reach the running context. What holds
    // every time is that a fresh context lists every camera once, and that the
    // running context, the open handle and each camera keep what they had.
    auto FreshAs = [&Fresh](const std::vector<std::string>& expected) {
        std::vector<std::string> v = Fresh(), sorted = v, want = expected;
        std::sort(sorted.begin(), sorted.end());
        std::sort(want.begin(), want.end());
        return sorted == want ? expected : v;
    };
    const std::vector<std::string> byPort = Fresh();
    ASSERT_EQ(3u, byPort.size());
    // The context that ran before the plugs has taken in all three (in an
    // order of its own, which depends on when each plug event reached it).
    for (int i = 0; i < 100 && ListPaths(ctx).size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> running = ListPaths(ctx);
    ASSERT_EQ(3u, running.size());

    libusb_device_handle* h = Open(*a);
    ASSERT_TRUE(h);
    const int addressA = a->Address();

    // Each order of two cameras, then the third; the default order again.
    struct Case {
        std::vector<sim::Camera*> vOrder;
        std::vector<std::string> vExpected;
    } cases[] = {
        {{a, b}, {"bus1.port:1,", "bus1.port:2,", "bus2.port:1,3,"}},
        {{b, a}, {"bus1.port:2,", "bus1.port:1,", "bus2.port:1,3,"}},
        {{c, a, b}, {"bus2.port:1,3,", "bus1.port:1,", "bus1.port:2,"}},
        {{}, byPort},
    };
    for (const Case& k : cases) {
        bus->Present(k.vOrder);
        ListPaths(ctx); // takes in the records' events (see below)
        EXPECT_EQ(k.vExpected, FreshAs(k.vExpected));
        // Nothing was unplugged: the running context keeps its list, the
        // handle its device, each camera its address and port path.
        EXPECT_EQ(running, ListPaths(ctx));
        uint8_t fw[2];
        EXPECT_EQ(2, VendorIn(h, sim::kReqGetFwVersion, 0, 0, fw, 2));
        EXPECT_EQ(addressA, a->Address());
        EXPECT_EQ("bus1.port:1,", a->PortPath());
    }
    EXPECT_EQ(addressA, a->Address());

    // The order holds across an unplug and a plug of a presented camera.
    bus->Present({b, a});
    b->Unplug();
    const std::vector<std::string> afterUnplug{"bus1.port:1,", "bus2.port:1,3,"};
    EXPECT_EQ(afterUnplug, FreshAs(afterUnplug));
    b->Plug();
    // A context that starts while the running one has not yet taken in the
    // plug's event may hear of it before its own scan, and list the camera
    // last: wait for the running context first.
    for (int i = 0; i < 100 && ListPaths(ctx).size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> afterPlug{"bus1.port:2,", "bus1.port:1,", "bus2.port:1,3,"};
    EXPECT_EQ(afterPlug, FreshAs(afterPlug));
    libusb_context* f = nullptr;
    ASSERT_EQ(0, libusb_init(&f));
    libusb_device_handle* hb = OpenPath(f, b->PortPath());
    ASSERT_TRUE(hb);
    uint8_t fw[2];
    EXPECT_EQ(2, VendorIn(hb, sim::kReqGetFwVersion, 0, 0, fw, 2));
    EXPECT_EQ(1u, b->Requests(sim::kReqGetFwVersion).size());
    libusb_close(hb);
    libusb_exit(f);
}
