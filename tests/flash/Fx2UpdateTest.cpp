// Firmware update of the USB 2.0 controller cameras, driven through the
// transport against a simulated FX2 controller.
#include "CameraFX3.h"
#include "FX2Loader.h"
#include "FirmwareDir.h"
#include "FlashTestSupport.h"
#include "Sim.h"
#include "SimFirmware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using flashtest::LogCapture;
using flashtest::Only;

namespace {

constexpr uint8_t kOld = 0x20;  // normalised version of an old firmware
constexpr uint8_t kNew = 0x40;  // version the synthetic image carries
constexpr uint8_t kThreshold = 48;

class Fx2Update : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        profile = sim::ProfileFor("CCameraS818MM");
        image = sim::MakeFX2Image(profile.usVendorId, profile.usProductId, kNew, sim::kFX2ImageBytes818MM);
        ASSERT_EQ(image.size(), sim::kFX2ImageBytes818MM);
        ASSERT_TRUE(firmware.WriteLoader());
    }

    // Plugs the camera with an EEPROM that holds a firmware of the given version.
    void Plug(uint8_t eepromVersion, size_t eepromImageBytes = sim::kFX2ImageBytes818MM)
    {
        sim::FX2Controller::Options o;
        o.vEeprom = sim::MakeFX2Image(profile.usVendorId, profile.usProductId, eepromVersion, eepromImageBytes);
        fx2 = std::make_unique<sim::FX2Controller>(o);
        fx2->Install(profile);
        cam = bus.Plug(profile);
        ASSERT_NE(cam, nullptr);
        fx2->Attach(cam);
        oldEeprom = fx2->Eeprom(0, sim::kFX2EepromBytes);
    }

    bool Open(std::vector<uint8_t>& img)
    {
        return fx3.OpenUSB2Camera(profile.usVendorId, profile.usProductId, 1, kThreshold, img.data(),
                                  static_cast<long>(img.size()));
    }

    // Nothing of an update reached the controller: no loader request, no EEPROM access.
    void ExpectNothingWritten()
    {
        EXPECT_TRUE(cam->Requests(REQ_FW_LOAD).empty());
        EXPECT_TRUE(cam->Requests(REQ_EEPROM_RW).empty());
        EXPECT_EQ(fx2->Eeprom(0, sim::kFX2EepromBytes), oldEeprom);
    }

    void TearDown() override
    {
        fx3.CloseDevice();
        fx2.reset(); // before the bus: its worker may still plug the camera
    }

    TempFirmwareDir firmware; // holds the EEPROM loader
    sim::Bus bus;
    sim::CameraProfile profile;
    std::vector<uint8_t> image;
    std::unique_ptr<sim::FX2Controller> fx2;
    sim::Camera* cam = nullptr;
    std::vector<uint8_t> oldEeprom;
    CCameraFX3 fx3;
};

TEST_F(Fx2Update, OldFirmwareIsWrittenVerifiedStartedAndTheReopenedCameraReportsTheNewVersion)
{
    Plug(kOld >> 4); // the controller answers 'V', 2: normalised to 0x20
    ASSERT_TRUE(Open(image));
    EXPECT_TRUE(fx3.bDeviceOpen);
    EXPECT_EQ(fx3.ucFirmwareVer, kOld); // the version read before the update is kept
    // The controller counts its return once the camera is plugged back; the
    // reopen may find the camera a moment before that count.
    ASSERT_TRUE(fx2->WaitSettled(5000));
    EXPECT_EQ(fx2->Reenumerations(), 1);
    EXPECT_EQ(fx2->Returns(), 1);

    // The loader, then the image: hold, 2048 + 1427 bytes, release.
    auto loads = Only(cam->Requests(), REQ_FW_LOAD, false);
    auto records = sim::FX2Records(image);
    ASSERT_EQ(records.size(), 5u);
    ASSERT_EQ(loads.size(), 4u + 2u + records.size());
    EXPECT_EQ(loads[0].wValue, FX2_CPUCS_ADDR);
    EXPECT_EQ(loads[0].vData, std::vector<uint8_t>{1});
    const std::vector<uint8_t> loader = sim::MakeFX2Loader();
    EXPECT_EQ(loads[1].wValue, 0x0000);
    EXPECT_EQ(loads[1].vData, std::vector<uint8_t>(loader.begin(), loader.begin() + 2048));
    EXPECT_EQ(loads[2].wValue, 0x0800);
    EXPECT_EQ(loads[2].vData, std::vector<uint8_t>(loader.begin() + 2048, loader.end()));
    EXPECT_EQ(loads[3].wValue, FX2_CPUCS_ADDR);
    EXPECT_EQ(loads[3].vData, std::vector<uint8_t>{0});

    // 4238 bytes: chunks of 4096 and 142 at offsets 0 and 4096, written then read back.
    auto writes = Only(cam->Requests(), REQ_EEPROM_RW, false);
    auto reads = Only(cam->Requests(), REQ_EEPROM_RW, true);
    ASSERT_EQ(writes.size(), 2u);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(writes[0].wValue, 0);
    EXPECT_EQ(writes[0].wLength, 4096);
    EXPECT_EQ(writes[1].wValue, 4096);
    EXPECT_EQ(writes[1].wLength, 142);
    EXPECT_EQ(reads[0].wValue, 0);
    EXPECT_EQ(reads[0].wLength, 4096);
    EXPECT_EQ(reads[1].wValue, 4096);
    EXPECT_EQ(reads[1].wLength, 142);
    EXPECT_TRUE(writes[1].tTime < reads[0].tTime);
    EXPECT_EQ(fx2->Eeprom(0, image.size()), image);

    // RAM load: hold, one request per record at its address with its data, release;
    // the end record's data byte is never sent as data.
    EXPECT_EQ(loads[4].wValue, FX2_CPUCS_ADDR);
    EXPECT_EQ(loads[4].vData, std::vector<uint8_t>{1});
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(loads[5 + i].wValue, records[i].usAddr);
        EXPECT_EQ(loads[5 + i].vData, records[i].vData);
    }
    EXPECT_EQ(loads.back().wValue, FX2_CPUCS_ADDR);
    EXPECT_EQ(loads.back().vData, std::vector<uint8_t>{0});

    // The reopened camera runs the new firmware.
    unsigned char ver = 0;
    ASSERT_TRUE(fx3.GetFirmwareVer(&ver));
    EXPECT_EQ(ver, kNew);

    // And keeps it after a power cycle: it boots from the EEPROM.
    fx3.CloseDevice();
    fx2->PowerCycle();
    fx3.ucFirmwareVer = 0;
    ASSERT_TRUE(Open(image));
    EXPECT_EQ(fx3.ucFirmwareVer, kNew);
    EXPECT_EQ(fx2->Reenumerations(), 1); // no second update
}

TEST_F(Fx2Update, TwoCamerasOfOneModelAreEachReopenedOnTheirOwnPortAfterTheUpdate)
{
    // The re-enumerated camera comes back first in the list of the object's
    // libusb context, which saw it leave and return: the camera listed second
    // is the one whose reopen once went astray.
    sim::FX2Controller::Options o;
    o.vEeprom = sim::MakeFX2Image(profile.usVendorId, profile.usProductId, kOld >> 4, sim::kFX2ImageBytes818MM);
    sim::FX2Controller fx2a(o), fx2b(o);
    sim::CameraProfile pa = profile, pb = profile;
    fx2a.Install(pa);
    fx2b.Install(pb);
    sim::Camera* a = bus.Plug(pa, {1});
    sim::Camera* b = bus.Plug(pb, {2});
    ASSERT_TRUE(a && b);
    fx2a.Attach(a);
    fx2b.Attach(b);

    // The instance (list place in a context that starts now) of a camera. The
    // running context (the fixture's) takes in the plug events first: a
    // context that starts while one is on its way may list that camera last.
    auto Instance = [&](sim::Camera* cam) {
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(fx3.pUsbContext, &list);
        if (n >= 0)
            libusb_free_device_list(list, 1);
        CCameraFX3 probe;
        for (unsigned char i = 1; i <= 2; i++) {
            libusb_device_handle* h =
                libusb_open_device_with_vid_pid_index(probe.pUsbContext, profile.usVendorId, profile.usProductId, i);
            if (!h)
                continue;
            int address = libusb_get_device_address(libusb_get_device(h));
            libusb_close(h);
            if (address == cam->Address())
                return i;
        }
        return static_cast<unsigned char>(0);
    };

    // The camera listed second first, then the other.
    sim::Camera* order[2] = {nullptr, nullptr};
    order[0] = Instance(a) == 2 ? a : b;
    order[1] = order[0] == a ? b : a;
    for (sim::Camera* own : order) {
        sim::Camera* other = own == a ? b : a;
        SCOPED_TRACE("camera on " + own->PortPath());
        ASSERT_TRUE(fx2a.WaitSettled(5000) && fx2b.WaitSettled(5000));
        const unsigned char instance = Instance(own);
        ASSERT_NE(instance, 0);
        a->ClearLog();
        b->ClearLog();
        CCameraFX3 obj;
        ASSERT_TRUE(obj.OpenUSB2Camera(profile.usVendorId, profile.usProductId, instance, kThreshold,
                                       image.data(), static_cast<long>(image.size())));
        EXPECT_FALSE(own->Requests(REQ_FW_LOAD).empty());
        EXPECT_EQ(std::string(obj.pszDevicePath), own->PortPath());
        unsigned char ver = 0;
        ASSERT_TRUE(obj.GetFirmwareVer(&ver));
        EXPECT_EQ(ver, kNew);
        EXPECT_EQ(own->Requests(REQ_GET_FW_VERSION).size(), 2u) << "before the update, and now";
        EXPECT_TRUE(other->Requests().empty()) << "the object reached the other camera";
        obj.CloseDevice();
    }
    // Each controller counts its return once its camera is plugged back; the
    // reopen may find the camera a moment before that count.
    ASSERT_TRUE(fx2a.WaitSettled(5000) && fx2b.WaitSettled(5000));
    EXPECT_EQ(fx2a.Reenumerations(), 1);
    EXPECT_EQ(fx2b.Reenumerations(), 1);
    EXPECT_EQ(fx2a.Returns(), 1);
    EXPECT_EQ(fx2b.Returns(), 1);
}

TEST_F(Fx2Update, CurrentFirmwareUpdatesNothing)
{
    Plug(kNew);
    ASSERT_TRUE(Open(image));
    EXPECT_EQ(fx3.ucFirmwareVer, kNew);
    ExpectNothingWritten();
    EXPECT_EQ(cam->Resets(), 0);
    EXPECT_EQ(fx2->Reenumerations(), 0);
}

// A camera that answers no version request runs no camera firmware the
// library can use (after a failed update, the EEPROM loader): the open fails
// and nothing is written.
TEST_F(Fx2Update, FailedVersionReadDoesNotRewriteTheEeprom)
{
    Plug(kOld >> 4);
    cam->FailRequest(REQ_GET_FW_VERSION, sim::RequestFault::Stall);
    LogCapture log;
    EXPECT_FALSE(Open(image));
    EXPECT_FALSE(fx3.bDeviceOpen);
    EXPECT_TRUE(log.Has("open camera fail\n"));
    ExpectNothingWritten();
}

TEST_F(Fx2Update, MismatchOnTheFirstReadBackIsRetried)
{
    Plug(kOld >> 4);
    fx2->CorruptEepromReads(1);
    ASSERT_TRUE(Open(image));
    EXPECT_EQ(Only(cam->Requests(), REQ_EEPROM_RW, false).size(), 4u); // two attempts of two chunks
    EXPECT_EQ(Only(cam->Requests(), REQ_EEPROM_RW, true).size(), 4u);
    EXPECT_EQ(fx2->Eeprom(0, image.size()), image);
    unsigned char ver = 0;
    fx3.GetFirmwareVer(&ver);
    EXPECT_EQ(ver, kNew);
}

TEST_F(Fx2Update, ReadBackThatMatchesOnlyAtTheThirdAttemptStillSucceeds)
{
    Plug(kOld >> 4);
    ASSERT_TRUE(flashtest::OpenRaw(fx3, profile.usVendorId, profile.usProductId));
    fx2->CorruptEepromReads(3); // both chunks of attempt 1, the first of attempt 2
    EXPECT_TRUE(fx3.UpdateFW(image.data(), static_cast<long>(image.size())));
    EXPECT_EQ(Only(cam->Requests(), REQ_EEPROM_RW, false).size(), 6u);
    EXPECT_TRUE(fx2->WaitSettled(5000));
    EXPECT_EQ(fx2->Returns(), 1);
}

TEST_F(Fx2Update, ThreeFailedVerificationsReportFailureAndStartNothing)
{
    Plug(kOld >> 4);
    ASSERT_TRUE(flashtest::OpenRaw(fx3, profile.usVendorId, profile.usProductId));
    fx2->CorruptEepromReads(1000);
    EXPECT_FALSE(fx3.UpdateFW(image.data(), static_cast<long>(image.size())));
    EXPECT_EQ(Only(cam->Requests(), REQ_EEPROM_RW, false).size(), 6u);
    EXPECT_EQ(Only(cam->Requests(), REQ_FW_LOAD, false).size(), 4u); // the loader only, no image load
    EXPECT_TRUE(fx2->LoaderRunning());
    EXPECT_EQ(fx2->Reenumerations(), 0);
}

TEST_F(Fx2Update, FailedUpdateLeavesTheCameraClosed)
{
    Plug(kOld >> 4);
    fx2->CorruptEepromReads(1000);
    LogCapture log;
    EXPECT_FALSE(Open(image));
    EXPECT_FALSE(fx3.bDeviceOpen);
    EXPECT_TRUE(log.Has("open camera fail\n"));
}

TEST_F(Fx2Update, DeviceThatNeverComesBackLeavesTheCameraClosed)
{
    Plug(kOld >> 4);
    fx2->SetNeverComesBack(true);
    LogCapture log;
    EXPECT_FALSE(Open(image));
    EXPECT_FALSE(fx3.bDeviceOpen);
    EXPECT_EQ(fx3.pUsbHandle, nullptr);
    EXPECT_TRUE(log.Has("open camera success\n"));
    EXPECT_TRUE(log.Has("open camera fail\n"));
    EXPECT_EQ(fx2->Reenumerations(), 1);
    EXPECT_EQ(fx2->Returns(), 0);
}

TEST_F(Fx2Update, ImageOfTwoFullChunks)
{
    Plug(kOld >> 4);
    std::vector<uint8_t> img = sim::MakeFX2Image(profile.usVendorId, profile.usProductId, kNew, 8192);
    ASSERT_EQ(img.size(), 8192u);
    ASSERT_TRUE(Open(img));
    auto writes = Only(cam->Requests(), REQ_EEPROM_RW, false);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].wLength, 4096);
    EXPECT_EQ(writes[1].wValue, 4096);
    EXPECT_EQ(writes[1].wLength, 4096);
    EXPECT_EQ(fx2->Eeprom(0, img.size()), img);
}

TEST_F(Fx2Update, ClosedDeviceSendsNothing)
{
    Plug(kOld >> 4);
    EXPECT_FALSE(fx3.UpdateFW(image.data(), static_cast<long>(image.size())));
    EXPECT_FALSE(fx3.EraseFlash());
    EXPECT_FALSE(fx3.UpdateFW2RAM(image.data(), static_cast<long>(image.size())));
    EXPECT_TRUE(cam->Requests().empty());
}

// Each corruption of an otherwise good image, and what it breaks.
struct Corruption {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

TEST_F(Fx2Update, CorruptImagesAreRefusedBeforeAnythingIsWritten)
{
    const size_t n = sim::kFX2ImageBytes818MM;
    const Corruption cases[] = {
        {"wrong first byte", [](std::vector<uint8_t>& v) { v[0] = 0xC0; }},
        {"other vendor ID", [](std::vector<uint8_t>& v) { v[1] ^= 1; }},
        {"other product ID", [](std::vector<uint8_t>& v) { v[4] ^= 1; }},
        {"record longer than the image", [](std::vector<uint8_t>& v) { v[8] = 0x7F; }},
        {"record of length 0", [](std::vector<uint8_t>& v) { v[8] = 0; v[9] = 0; }},
        {"end record missing", [n](std::vector<uint8_t>& v) { v.resize(n - 5); }},
        {"end record cut short", [n](std::vector<uint8_t>& v) { v.resize(n - 1); }},
        {"end record at another address", [n](std::vector<uint8_t>& v) { v[n - 3] = 0xE5; }},
        {"end record not last", [](std::vector<uint8_t>& v) { v.push_back(0); }},
        {"last-record bit on a load record", [](std::vector<uint8_t>& v) { v[8] |= 0x80; }},
        {"record over the CPU control register", [](std::vector<uint8_t>& v) { v[10] = 0xE6; v[11] = 0x00; }},
        {"header only", [](std::vector<uint8_t>& v) { v.resize(8); }},
        {"larger than 64 KiB", [](std::vector<uint8_t>& v) { v.resize(0x10001, 0); }},
    };
    Plug(kOld >> 4);
    ASSERT_TRUE(flashtest::OpenRaw(fx3, profile.usVendorId, profile.usProductId));
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = image;
        c.apply(bad);
        EXPECT_FALSE(fx3.UpdateFW(bad.data(), static_cast<long>(bad.size())));
        EXPECT_FALSE(fx3.UpdateFW2RAM(bad.data(), static_cast<long>(bad.size())));
        ExpectNothingWritten();
    }
    EXPECT_FALSE(fx3.UpdateFW(nullptr, 4238));
    ExpectNothingWritten();
}

TEST_F(Fx2Update, CorruptImageAtOpenKeepsTheOldFirmwareRunning)
{
    Plug(kOld >> 4);
    std::vector<uint8_t> bad = image;
    bad.resize(bad.size() - 5);
    EXPECT_TRUE(Open(bad));
    EXPECT_TRUE(fx3.bDeviceOpen);
    ExpectNothingWritten();
    unsigned char ver = 0;
    EXPECT_TRUE(fx3.GetFirmwareVer(&ver));
    EXPECT_EQ(ver, kOld);
}

// The EEPROM loader is a file too: without it, or with one that is not
// exactly the loader's size or that others could have written, nothing is
// sent and the camera opens with the firmware it has.
TEST_F(Fx2Update, WithoutAUsableLoaderFileNothingIsWrittenAndTheOldFirmwareRuns)
{
    struct Case {
        const char* name;
        std::function<void(TempFirmwareDir&)> apply;
    } cases[] = {
        {"no loader", [](TempFirmwareDir& d) { d.Remove(FX2_LOADER_FILE); }},
        {"loader one byte short",
         [](TempFirmwareDir& d) {
             auto l = sim::MakeFX2Loader();
             l.pop_back();
             d.Write(FX2_LOADER_FILE, l);
         }},
        {"loader writable by others",
         [](TempFirmwareDir& d) { d.Write(FX2_LOADER_FILE, sim::MakeFX2Loader(), 0666); }},
    };
    Plug(kOld >> 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware.WriteLoader();
        c.apply(firmware);
        LogCapture log;
        EXPECT_TRUE(Open(image));
        EXPECT_TRUE(fx3.bDeviceOpen);
        EXPECT_TRUE(log.Has("no EEPROM loader, nothing written\n"));
        ExpectNothingWritten();
        EXPECT_EQ(fx2->RunningFirmwareVersion(), std::optional<uint8_t>(kOld >> 4));
        EXPECT_FALSE(fx3.UpdateFW(image.data(), static_cast<long>(image.size())));
        EXPECT_FALSE(fx3.EraseFlash());
        ExpectNothingWritten();
        fx3.CloseDevice();
    }
}

TEST_F(Fx2Update, EraseFlashLeavesAnEmptyImageHeader)
{
    Plug(kOld >> 4);
    ASSERT_TRUE(flashtest::OpenRaw(fx3, profile.usVendorId, profile.usProductId));
    LogCapture log;
    EXPECT_TRUE(fx3.EraseFlash());
    EXPECT_TRUE(log.Has("erase flash success\n"));
    std::vector<uint8_t> expect(4096, 0);
    expect[0] = 0xC2;
    EXPECT_EQ(fx2->Eeprom(0, 4096), expect);
}

} // namespace
