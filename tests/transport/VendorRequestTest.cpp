// Vendor requests and register accessors against a simulated camera: what goes
// on the wire, what a closed object does, versions, bit fields, endpoint and
// device reset, and opening the n-th device of a product ID.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "TransportTest.h"

namespace {

using Call = std::function<bool(CCameraFX3&)>;

struct Encoding {
    const char* name;
    Call call;
    uint8_t bmRequestType, bRequest;
    uint16_t wValue, wIndex, wLength;
};

std::vector<Encoding> Encodings()
{
    static unsigned char big[8];
    return {
        {"short form", [](CCameraFX3& c) { return c.SendCMD(REQ_START_STREAM); }, 0x40, 0xA9, 0, 0, 0},
        {"long form out", [](CCameraFX3& c) { return c.SendCMD(REQ_GUIDE_ON, 2, 0, false, nullptr, 0); }, 0x40,
         0xB0, 2, 0, 0},
        {"long form in", [](CCameraFX3& c) { return c.SendCMD(REQ_GET_SERIAL, 0, 0, true, big, 8); }, 0xC0, 0xC8, 0,
         0, 8},
        {"WriteCameraRegister", [](CCameraFX3& c) { return c.WriteCameraRegister(0x3012, 0xBEEF); }, 0x40, 0xA6,
         0x3012, 0xBEEF, 0},
        {"ReadCameraRegister",
         [](CCameraFX3& c) {
             unsigned short v;
             return c.ReadCameraRegister(0x3012, &v);
         },
         0xC0, 0xA7, 0x3012, 0, 2},
        {"WriteCameraRegisterByte", [](CCameraFX3& c) { return c.WriteCameraRegisterByte(0x30, 0x5A); }, 0x40, 0xB6,
         0x30, 0x5A, 0},
        {"ReadCameraRegisterByte",
         [](CCameraFX3& c) {
             unsigned char v;
             return c.ReadCameraRegisterByte(0x30, &v);
         },
         0xC0, 0xB7, 0x30, 0, 1},
        {"WriteSONYREG", [](CCameraFX3& c) { return c.WriteSONYREG(0x3001, 0x01); }, 0x40, 0xB6, 0x3001, 0x01, 0},
        {"ReadSONYREG",
         [](CCameraFX3& c) {
             unsigned char v;
             return c.ReadSONYREG(0x3001, &v);
         },
         0xC0, 0xB7, 0x3001, 0, 1},
        {"WriteFPGAREG", [](CCameraFX3& c) { return c.WriteFPGAREG(0x22, 0x07); }, 0x40, 0xBD, 0x22, 0x07, 0},
        {"ReadFPGAREG",
         [](CCameraFX3& c) {
             unsigned char v = 0;
             return c.ReadFPGAREG(0x22, &v);
         },
         0xC0, 0xBC, 0x22, 0, 1},
        {"ReadSpecialRegister",
         [](CCameraFX3& c) {
             unsigned short v;
             return c.ReadSpecialRegister(REQ_READ_TEMP, 5, &v);
         },
         0xC0, 0xB3, 5, 0, 2},
        {"EnableGPIF32DQ on", [](CCameraFX3& c) { return c.EnableGPIF32DQ(true); }, 0x40, 0xBE, 1, 0, 0},
        {"EnableGPIF32DQ off", [](CCameraFX3& c) { return c.EnableGPIF32DQ(false); }, 0x40, 0xBE, 0, 0, 0},
        {"GetGPIFStatus",
         [](CCameraFX3& c) {
             unsigned char v;
             return c.GetGPIFStatus(&v);
         },
         0xC0, 0xFD, 0, 0, 1},
        {"GetMainBoardType",
         [](CCameraFX3& c) {
             unsigned char v = 0;
             return c.GetMainBoardType(&v);
         },
         0xC0, 0xBC, 0x1C, 0, 1},
        {"IsUSB3Host", [](CCameraFX3& c) { return c.IsUSB3Host(); }, 0xC0, 0xB4, 0, 0, 1},
        {"GetFirmwareVer",
         [](CCameraFX3& c) {
             unsigned char v;
             return c.GetFirmwareVer(&v);
         },
         0xC0, 0xAD, 0, 0, 2},
    };
}

class VendorRequestTest : public TransportOnSimTest {};

TEST_F(VendorRequestTest, EachAccessorSendsItsRequest)
{
    for (const Encoding& e : Encodings()) {
        SCOPED_TRACE(e.name);
        cam->ClearLog();
        EXPECT_TRUE(e.call(*fx3));
        std::vector<sim::RequestRecord> log = cam->Requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].bmRequestType, e.bmRequestType);
        EXPECT_EQ(log[0].bRequest, e.bRequest);
        EXPECT_EQ(log[0].wValue, e.wValue);
        EXPECT_EQ(log[0].wIndex, e.wIndex);
        EXPECT_EQ(log[0].wLength, e.wLength);
    }
}

// A closed object refuses everything without touching USB, also the endpoint
// clear and the reset.
TEST_F(VendorRequestTest, ClosedObjectSendsNothing)
{
    fx3->CloseDevice();
    EXPECT_FALSE(fx3->bDeviceOpen);
    EXPECT_EQ(fx3->pUsbHandle, nullptr);
    for (const Encoding& e : Encodings()) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(e.call(*fx3));
    }
    EXPECT_FALSE(fx3->ResetEndPoint(0x81));
    EXPECT_FALSE(fx3->ResetDevice());
    EXPECT_FALSE(fx3->SetXferSize(1024));
    EXPECT_FALSE(fx3->EnableCfan(true));
    EXPECT_FALSE(fx3->SetFPGAVMAX(100));
    fx3->CloseDevice();  // a second close does nothing
    EXPECT_TRUE(cam->Requests().empty());
    EXPECT_EQ(cam->Resets(), 0);
    EXPECT_EQ(cam->ClearHalts(), 0);

    // Reads leave 0 behind, except the FPGA read, which leaves the caller's value.
    unsigned short v16 = 0xFFFF;
    unsigned char v8 = 0xFF, fpga = 0x77;
    EXPECT_FALSE(fx3->ReadCameraRegister(1, &v16));
    EXPECT_FALSE(fx3->ReadCameraRegisterByte(1, &v8));
    EXPECT_FALSE(fx3->ReadFPGAREG(1, &fpga));
    EXPECT_EQ(v16, 0);
    EXPECT_EQ(v8, 0);
    EXPECT_EQ(fpga, 0x77);

    // It may be opened again.
    ASSERT_TRUE(OpenTransport(*fx3, kPid));
    EXPECT_TRUE(fx3->SendCMD(REQ_STOP_STREAM));
}

// A control request carries at most 65,535 data bytes: a longer (or negative)
// length is a failed request that sends nothing, never a shortened one
// reported as sent.
TEST_F(VendorRequestTest, DataLengthsBeyondSixteenBitsAreRefusedUnsent)
{
    static unsigned char big[0x10008];
    struct Case {
        const char* name;
        bool in;
        long length;
    } cases[] = {
        {"in, 65,536 bytes", true, 0x10000},
        {"in, 65,544 bytes", true, 0x10008},
        {"out, 65,536 bytes", false, 0x10000},
        {"out, 65,544 bytes", false, 0x10008},
        {"in, negative", true, -1},
        {"out, negative", false, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->ClearLog();
        EXPECT_FALSE(fx3->SendCMD(c.in ? REQ_GET_SERIAL : REQ_SPI_FLASH_WRITE, 0, 0, c.in, big, c.length));
        EXPECT_TRUE(cam->Requests().empty());
    }
}

// The short form waits 200 ms for a silent camera, the long form 500 ms:
// neither gives up sooner. (How much later the call returns is a matter of
// the machine's load; only a hang is bounded.)
TEST_F(VendorRequestTest, TimeOutsOfTheTwoForms)
{
    struct Case {
        const char* name;
        uint8_t request;
        Call call;
        long minMs;
    } cases[] = {
        {"short form", REQ_STOP_STREAM, [](CCameraFX3& c) { return c.SendCMD(REQ_STOP_STREAM); }, 190},
        {"long form", REQ_WRITE_FPGA, [](CCameraFX3& c) { return c.WriteFPGAREG(0x22, 1); }, 490},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->FailRequest(c.request, sim::RequestFault::Timeout, 1);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.call(*fx3));
        long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, 30000) << "hangs";
        EXPECT_TRUE(c.call(*fx3));  // one fault only, and no retry by the transport
        EXPECT_EQ(cam->Requests(c.request).size(), 2u);
        cam->ClearLog();
    }
}

TEST_F(VendorRequestTest, RegisterReadsAndFailures)
{
    cam->SetCameraReg(0x40, 0x1234);
    unsigned short v16 = 0;
    EXPECT_TRUE(fx3->ReadCameraRegister(0x40, &v16));
    EXPECT_EQ(v16, 0x1234);  // the bytes 0x12, 0x34 on the wire

    cam->SetSensorReg(0x41, 0x9C);
    unsigned char v8 = 0;
    EXPECT_TRUE(fx3->ReadSONYREG(0x41, &v8));
    EXPECT_EQ(v8, 0x9C);

    cam->FailRequest(REQ_READ_REG16, sim::RequestFault::Stall, 1);
    EXPECT_FALSE(fx3->ReadCameraRegister(0x40, &v16));
    EXPECT_EQ(v16, 0);

    cam->SetFpga(0x22, 0x5A);
    cam->FailRequest(REQ_READ_FPGA, sim::RequestFault::Stall, 1);
    unsigned char fpga = 0x77;
    EXPECT_FALSE(fx3->ReadFPGAREG(0x22, &fpga));
    EXPECT_EQ(fpga, 0x77);
    EXPECT_TRUE(fx3->ReadFPGAREG(0x22, &fpga));
    EXPECT_EQ(fpga, 0x5A);
}

using Reader = std::function<bool(CCameraFX3&, unsigned int*)>;

// A reader of one value: the output starts at preset, is passed to read and
// handed out widened.
template <class T>
Reader ReadInto(T preset, bool (*read)(CCameraFX3&, T*))
{
    return [preset, read](CCameraFX3& c, unsigned int* out) {
        T v = preset;
        bool ok = read(c, &v);
        *out = v;
        return ok;
    };
}

// An answer with fewer bytes than the reader needs is a failed read: the
// reader says so and its output is what a failed read leaves (0, or the
// caller's preset value for the FPGA registers), never a half-filled value.
TEST_F(VendorRequestTest, ShortAnswersAreFailedReads)
{
    cam->SetCameraReg(0x40, 0x1234);
    cam->SetSensorReg(0x41, 0x9C);
    cam->SetFpga(0x22, 0x5A);
    using U16 = unsigned short;
    using U8 = unsigned char;
    struct Case {
        const char* name;
        uint8_t request;
        int answered;  // bytes the camera gives
        Reader read;
        unsigned int failed;  // what the reader leaves on failure
        unsigned int good;    // what it reads when the answer is whole
    };
    const Case cases[] = {
        {"ReadCameraRegister", REQ_READ_REG16, 1,
         ReadInto<U16>(0xFFFF, [](CCameraFX3& c, U16* v) { return c.ReadCameraRegister(0x40, v); }), 0, 0x1234},
        {"ReadSONYREG", REQ_READ_REG8, 0,
         ReadInto<U8>(0xFF, [](CCameraFX3& c, U8* v) { return c.ReadSONYREG(0x41, v); }), 0, 0x9C},
        {"ReadFPGAREG", REQ_READ_FPGA, 0,
         ReadInto<U8>(0x77, [](CCameraFX3& c, U8* v) { return c.ReadFPGAREG(0x22, v); }), 0x77, 0x5A},
        {"ReadSpecialRegister", REQ_READ_REG16, 1,
         ReadInto<U16>(0xFFFF, [](CCameraFX3& c, U16* v) { return c.ReadSpecialRegister(REQ_READ_REG16, 0x40, v); }),
         0, 0x1234},
        {"GetFirmwareVer", REQ_GET_FW_VERSION, 1,
         ReadInto<U8>(0, [](CCameraFX3& c, U8* v) { return c.GetFirmwareVer(v); }), 0x10, 0x30},
        {"IsUSB3Host", REQ_GET_USB3_HOST, 0,
         ReadInto<U8>(0, [](CCameraFX3& c, U8*) { return c.IsUSB3Host(); }), 0, 0},
        {"serial number through the long form", REQ_GET_SERIAL, 7,
         ReadInto<U8>(0,
                      [](CCameraFX3& c, U8* first) {
                          unsigned char b[8] = {};
                          bool ok = c.SendCMD(REQ_GET_SERIAL, 0, 0, true, b, 8);
                          *first = b[0];
                          return ok;
                      }),
         0x12, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->FailRequest(c.request, sim::RequestFault::Short, 1, c.answered);
        unsigned int v = 0;
        EXPECT_FALSE(c.read(*fx3, &v));
        EXPECT_EQ(v, c.failed);
        // The camera did answer, with fewer bytes than asked.
        std::vector<sim::RequestRecord> log = cam->Requests(c.request);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().iResult, c.answered);
        EXPECT_TRUE(c.read(*fx3, &v));
        EXPECT_EQ(v, c.good);
    }
}

// The FPGA version is known only when every one of its registers was read: a
// board type that answers short (which would select the wrong register
// layout) leaves the caller's cached version alone.
TEST_F(VendorRequestTest, FpgaVersionWithAShortRegisterKeepsTheCache)
{
    unsigned short model = 0xABCD;
    unsigned char v[4] = {9, 9, 9, 9};
    cam->FailRequest(REQ_READ_FPGA, sim::RequestFault::Short, 1, 0);
    EXPECT_FALSE(fx3->GetFPGAVer(&model, v));
    EXPECT_EQ(model, 0xABCD);
    EXPECT_EQ(std::vector<unsigned char>(v, v + 4), (std::vector<unsigned char>{9, 9, 9, 9}));

    cam->FailRequest(REQ_READ_FPGA, sim::RequestFault::Short, 1, 0);
    LogCapture log;
    EXPECT_FALSE(fx3->GetFPGAVer());
    EXPECT_EQ(CountOf(log.Take(), "Failed to get fpga ver.\n"), 1);

    EXPECT_TRUE(fx3->GetFPGAVer(&model, v));
    EXPECT_EQ(model, 0x0807);
}

TEST_F(VendorRequestTest, BitFieldWriteOfACameraRegister)
{
    struct Case {
        unsigned char first, last;
        unsigned short value, before, after;
    } cases[] = {
        {4, 7, 0xA, 0x1234, 0x12A4},
        {8, 3, 0xA, 0x1234, 0x1234},  // empty field: written back unchanged
        {0, 15, 0xBEEF, 0x1234, 0xBEEF},
        {12, 15, 0x1F, 0x1234, 0xF234},  // bits above the field are cut off
        {15, 20, 1, 0x1234, 0x9234},     // the field ends at bit 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.first) << ".." << int(c.last));
        cam->SetCameraReg(0x50, c.before);
        cam->ClearLog();
        EXPECT_TRUE(fx3->WriteCameraRegister_B(0x50, c.first, c.last, c.value));
        EXPECT_EQ(cam->CameraReg(0x50), c.after);
        EXPECT_EQ(cam->Requests(REQ_WRITE_REG16).size(), 1u);
    }
    // A failed read counts as 0.
    cam->SetCameraReg(0x50, 0xFFFF);
    cam->FailRequest(REQ_READ_REG16, sim::RequestFault::Stall, 1);
    EXPECT_TRUE(fx3->WriteCameraRegister_B(0x50, 4, 7, 0xA));
    EXPECT_EQ(cam->CameraReg(0x50), 0x00A0);
}

class VersionTest : public TransportOnSimTest {};

TEST_F(VersionTest, FirmwareVersionIsNormalised)
{
    struct Case {
        uint8_t tag, version;
        bool fail;
        unsigned char expect;
        bool ok;
    } cases[] = {
        {'V', 0x05, false, 0x50, true}, {'V', 0x0F, false, 0xF0, true}, {'V', 0x30, false, 0x30, true},
        {'V', 0x10, false, 0x10, true}, {'V', 0x00, false, 0x00, true}, {'X', 0x30, false, 0x10, true},
        {'V', 0x30, true, 0x10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << char(c.tag) << " " << int(c.version) << (c.fail ? " failing" : ""));
        sim::CameraProfile p = Profile();
        p.ucFirmwareTag = c.tag;
        p.ucFirmwareVersion = c.version;
        Plug(p);
        if (c.fail)
            cam->FailRequest(REQ_GET_FW_VERSION, sim::RequestFault::Stall, 1);
        LogCapture log;
        EXPECT_EQ(fx3->GetFirmwareVer(&fx3->ucFirmwareVer), c.ok);
        std::string text = log.Take();
        EXPECT_EQ(fx3->ucFirmwareVer, c.expect);
        char line[64];
        snprintf(line, sizeof(line), "Ver return %d: 0x%02X\n", c.ok ? 1 : 0, c.expect);
        EXPECT_EQ(CountOf(text, line), 1) << text;
    }
    // The diagnostic form logs and leaves the cache alone.
    fx3->ucFirmwareVer = 0x42;
    cam->ClearRequestFaults();
    LogCapture log;
    EXPECT_TRUE(fx3->GetFirmwareVer());
    EXPECT_EQ(CountOf(log.Take(), "Get firmware ver: 0x30\n"), 1);
    EXPECT_EQ(fx3->ucFirmwareVer, 0x42);
}

TEST_F(VersionTest, FpgaVersionByBoardLayout)
{
    struct Case {
        uint8_t board;
        std::vector<uint16_t> regs;
        unsigned short model;
    } cases[] = {
        {2, {0x1C, 0x1D, 0x1E, 0x1F}, 0x07},
        {5, {0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21}, 0x0807},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "board " << int(c.board));
        sim::CameraProfile p = Profile();
        p.ucBoardType = c.board;
        p.usFpgaModel = 0x0807;
        p.ucFpgaVersion0 = 0x12;
        p.ucFpgaVersion1 = 0x34;
        Plug(p);
        unsigned short model = 0;
        unsigned char v[4] = {};
        EXPECT_TRUE(fx3->GetFPGAVer(&model, v));
        std::vector<uint16_t> regs;
        for (const sim::RequestRecord& r : cam->Requests(REQ_READ_FPGA))
            regs.push_back(r.wValue);
        EXPECT_EQ(regs, c.regs);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(std::vector<unsigned char>(v, v + 4), (std::vector<unsigned char>{1, 2, 3, 4}));

        // The diagnostic form caches the model number, not the version.
        fx3->usFPGAModel = 0;
        LogCapture log;
        EXPECT_TRUE(fx3->GetFPGAVer());
        EXPECT_EQ(fx3->usFPGAModel, c.model);
        EXPECT_EQ(CountOf(log.Take(), "fpga ver: 1.2.3.4\n"), 1);
        unsigned char cached[4];
        fx3->GetFPGAVerVal(&model, cached);
        EXPECT_EQ(cached[0], 0);
    }
}

TEST_F(VersionTest, Usb3HostFlag)
{
    EXPECT_TRUE(fx3->IsUSB3Host());
    sim::CameraProfile p = Profile();
    p.bUsb3Host = false;
    Plug(p);
    EXPECT_FALSE(fx3->IsUSB3Host());
    cam->FailRequest(REQ_GET_USB3_HOST, sim::RequestFault::Stall, 1);
    EXPECT_FALSE(fx3->IsUSB3Host());
}

TEST_F(VendorRequestTest, EndpointClearAndDeviceReset)
{
    LogCapture log;
    EXPECT_TRUE(fx3->ResetEndPoint(0x81));
    EXPECT_EQ(cam->ClearHalts(), 1);
    EXPECT_TRUE(fx3->ResetDevice());
    EXPECT_EQ(cam->Resets(), 1);
    EXPECT_EQ(CountOf(log.Take(), "ResetDevice\n"), 1);
    EXPECT_TRUE(fx3->SetXferSize(1024));
    // The handle stays in use after a reset.
    EXPECT_TRUE(fx3->SendCMD(REQ_STOP_STREAM));
}

TEST_F(VendorRequestTest, VanishedDeviceFailsRequests)
{
    cam->Unplug();
    EXPECT_FALSE(fx3->SendCMD(REQ_STOP_STREAM));
    unsigned char v = 0;
    EXPECT_FALSE(fx3->GetFirmwareVer(&v));
    EXPECT_EQ(v, 0x10);
}

// The n-th device of a product ID, in the order of libusb's device list.
TEST_F(VendorRequestTest, OpenByIndexFollowsListOrder)
{
    ASSERT_NE(bus->Plug(Profile(), {7}), nullptr);
    ASSERT_NE(bus->Plug(Profile(), {8, 2}), nullptr);
    libusb_context* ctx = fx3->pUsbContext;

    std::vector<std::vector<uint8_t>> order;  // port paths of the matches in list order
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    ASSERT_GE(n, 0);
    for (ssize_t i = 0; i < n; i++) {
        libusb_device_descriptor d;
        ASSERT_EQ(libusb_get_device_descriptor(list[i], &d), 0);
        if (d.idVendor == EKR_VENDOR_ID && d.idProduct == kPid) {
            uint8_t ports[8];
            int np = libusb_get_port_numbers(list[i], ports, 8);
            order.emplace_back(ports, ports + np);
        }
    }
    libusb_free_device_list(list, 1);
    ASSERT_EQ(order.size(), 3u);

    for (unsigned char index = 1; index <= 3; index++) {
        SCOPED_TRACE(::testing::Message() << "index " << int(index));
        libusb_device_handle* h = libusb_open_device_with_vid_pid_index(ctx, EKR_VENDOR_ID, kPid, index);
        ASSERT_NE(h, nullptr);
        uint8_t ports[8];
        int np = libusb_get_port_numbers(libusb_get_device(h), ports, 8);
        EXPECT_EQ(std::vector<uint8_t>(ports, ports + np), order[index - 1]);
        libusb_close(h);
    }
    EXPECT_EQ(libusb_open_device_with_vid_pid_index(ctx, EKR_VENDOR_ID, kPid, 0), nullptr);
    EXPECT_EQ(libusb_open_device_with_vid_pid_index(ctx, EKR_VENDOR_ID, kPid, 4), nullptr);
    EXPECT_EQ(libusb_open_device_with_vid_pid_index(ctx, EKR_VENDOR_ID, kPid + 1, 1), nullptr);
    EXPECT_EQ(libusb_open_device_with_vid_pid_index(ctx, EKR_VENDOR_ID + 1, kPid, 1), nullptr);
}

// The device on a port path, whatever its place in the list; nothing else.
TEST_F(VendorRequestTest, OpenByPortPathOpensTheDeviceOnThatPortOnly)
{
    sim::Camera* onHub = bus->Plug(Profile(), {8, 2}, 2);
    sim::Camera* onRoot = bus->Plug(Profile(), {7});
    ASSERT_TRUE(onHub && onRoot);
    libusb_context* ctx = fx3->pUsbContext;
    for (sim::Camera* sim : {cam, onHub, onRoot}) {
        SCOPED_TRACE(sim->PortPath());
        libusb_device_handle* h =
            libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid, sim->PortPath().c_str());
        ASSERT_NE(h, nullptr);
        char path[USB_PORT_PATH_LEN];
        MakePortPath(libusb_get_device(h), path, USB_PORT_PATH_LEN);
        EXPECT_EQ(std::string(path), sim->PortPath());
        EXPECT_EQ(libusb_get_device_address(libusb_get_device(h)), sim->Address());
        libusb_close(h);
    }
    EXPECT_EQ(onHub->PortPath(), "bus2.port:8,2,");

    for (const char* path : {"", "bus1.port:7", "bus1.port:9,", "bus2.port:8,", "bus1.port:8,2,"})
        EXPECT_EQ(libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid, path), nullptr) << path;
    EXPECT_EQ(libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid, nullptr), nullptr);
    const std::string strPath = onRoot->PortPath();
    EXPECT_EQ(libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid + 1, strPath.c_str()), nullptr);
    EXPECT_EQ(libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID + 1, kPid, strPath.c_str()), nullptr);
    onRoot->Unplug();
    EXPECT_EQ(libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid, strPath.c_str()), nullptr);

    // A short buffer keeps the start of the path, terminated.
    libusb_device_handle* h = libusb_open_device_with_vid_pid_port(ctx, EKR_VENDOR_ID, kPid, "bus2.port:8,2,");
    ASSERT_NE(h, nullptr);
    char shortPath[8];
    std::memset(shortPath, 'x', sizeof shortPath);
    MakePortPath(libusb_get_device(h), shortPath, sizeof shortPath);
    EXPECT_STREQ(shortPath, "bus2.po");
    libusb_close(h);
}

TEST(PlatformFunctions, TickIsMillisecondsOfTheMonotonicClock)
{
    // The clock's interval encloses the tick's, whatever the machine's load.
    const auto c0 = std::chrono::steady_clock::now();
    const unsigned int t0 = GetTickCount();
    usleep(30000);
    const unsigned int dt = GetTickCount() - t0;
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c0).count();
    EXPECT_GE(dt, 29u);
    EXPECT_LE(dt, static_cast<unsigned int>(ms) + 1);
}

}  // namespace
