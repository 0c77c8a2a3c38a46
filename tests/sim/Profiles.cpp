// The simulator's profile look-up by class, the extensions a profile carries
// and the frame interval a profile derives from the sensor registers.
#include "ModelRecords.h"
#include "SimFirmware.h"
#include "SimFrameBuffer.h"
#include "SimProfiles.h"
#include "SimTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest-spi.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace {

using simtest::SimTest;

// A class of the product table that no profile builder knows, null when every
// class has a builder.
const char* ClassWithoutProfile()
{
    for (int i = 0; i < EKR_PID_COUNT; i++)
        if (PID_cameras[i].pszClass && !sim::HasClassProfile(PID_cameras[i].pszClass))
            return PID_cameras[i].pszClass;
    return nullptr;
}

// Every edition record of every set has its simulated camera: the product ID
// of its class, its name, its DDR buffer and USB controller, and a board that
// reports trigger modes exactly when the family has a trigger read-out (the
// library offers the modes the board reports).
TEST(ClassProfiles, EveryEditionHasItsCameraWithTheBoardOfItsTriggerReadout)
{
    int iEditions = 0;
    ForEachEditionRecord([&](const CameraRecord& r) {
        SCOPED_TRACE(r.pszClass);
        iEditions++;
        std::optional<sim::CameraProfile> p = sim::ClassProfile(r.pszClass);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->usProductId, EKRProductOfClass(r.pszClass));
        EXPECT_EQ(p->strName, r.pszName);
        EXPECT_EQ(p->bDdr, r.bFrameBuffer);
        EXPECT_EQ(p->eController == sim::Controller::FX2, r.eController == RecordController::FX2);
        EXPECT_EQ(p->eCooler != sim::CoolerDrive::None, r.eCoolerDrive != RecordCoolerDrive::None);
        const FrameBufferFamily* pFamily = nullptr;
        if (FindFrameBufferEdition(r.pszClass, &pFamily)) {
            EXPECT_EQ(p->ucBoardType >= 160, pFamily->bTriggerReadout) << "board type " << int(p->ucBoardType);
            EXPECT_EQ(p->uSensorClockKHz, static_cast<unsigned>(pFamily->iSensorClkKHz));
        }
    });
    EXPECT_GE(iEditions, 18);
    // The option chooses the host port.
    std::optional<sim::CameraProfile> usb2 = sim::ClassProfile("CCameraS807MC_Pro", {.bUsb3Host = false});
    ASSERT_TRUE(usb2);
    EXPECT_FALSE(usb2->bUsb3Host);
}

// A class that no builder knows gets no profile (never a default camera),
// and the tests' look-up says so by name.
TEST(ClassProfiles, AClassWithoutBuilderHasNoProfile)
{
    EXPECT_FALSE(sim::ClassProfile(nullptr));
    EXPECT_FALSE(sim::ClassProfile("CCameraSNoSuchClass"));
    EXPECT_NONFATAL_FAILURE(ProfileOfClass("CCameraSNoSuchClass"), "no simulator profile for CCameraSNoSuchClass");
    const char* pszClass = ClassWithoutProfile();
    if (!pszClass)
        GTEST_SKIP() << "every class of the product table has a profile builder";
    EXPECT_FALSE(sim::ClassProfile(pszClass));
    EXPECT_NONFATAL_FAILURE(ProfileOfClass(pszClass), "no simulator profile for");
}

class ExtensionTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        if (IsSkipped())
            return;
        profile = sim::ProfileFor("CCameraS818MM");
        sim::FX2Controller::Options o;
        o.uGoneMs = 0;
        o.uBackMs = 200;
        fx2 = sim::AddExtension<sim::FX2Controller>(profile, o);
    }

    // Loads a synthetic camera firmware into the controller's RAM with the
    // built-in loader and releases the 8051: the firmware re-enumerates.
    void StartFirmware(libusb_device_handle* h)
    {
        uint8_t hold = 1, run = 0;
        ASSERT_EQ(1, VendorOut(h, 0xA0, sim::kFX2CpuCs, 0, &hold, 1));
        const std::vector<uint8_t> image =
            sim::MakeFX2Image(profile.usVendorId, profile.usProductId, 0x40, sim::kFX2ImageBytes818MM);
        for (sim::FX2LoadRecord& r : sim::FX2Records(image))
            ASSERT_EQ(static_cast<int>(r.vData.size()),
                      VendorOut(h, 0xA0, r.usAddr, 0, r.vData.data(), static_cast<uint16_t>(r.vData.size())));
        ASSERT_EQ(1, VendorOut(h, 0xA0, sim::kFX2CpuCs, 0, &run, 1));
    }

    sim::CameraProfile profile;
    std::shared_ptr<sim::FX2Controller> fx2;
};

// The bus attaches the profile's controller to the camera and keeps it as
// long as the camera: the test's handle may go first.
TEST_F(ExtensionTest, TheCameraKeepsItsControllerAndTheBusAttachesIt)
{
    EXPECT_EQ(profile.eController, sim::Controller::FX2);
    sim::Camera* cam = bus->Plug(profile);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->BulkEndpoint(), 0x82);
    std::weak_ptr<sim::FX2Controller> weak = fx2;
    fx2.reset();
    profile = sim::CameraProfile();
    ASSERT_FALSE(weak.expired()) << "the camera holds its controller";

    // Attached: a power cycle through the controller replugs the camera.
    const int iAddress = cam->Address();
    weak.lock()->PowerCycle();
    EXPECT_TRUE(cam->Plugged());
    EXPECT_NE(cam->Address(), iAddress);

    bus.reset();
    EXPECT_TRUE(weak.expired()) << "the controller goes with its camera";
}

// A bus removed while the controller's firmware re-enumerates the camera:
// the controller lets go of the camera first, nothing hangs or touches a
// camera that is gone.
TEST_F(ExtensionTest, ABusRemovedDuringAReenumerationDetachesItsController)
{
    sim::Camera* cam = bus->Plug(profile);
    ASSERT_TRUE(cam);
    libusb_device_handle* h = Open(*cam);
    ASSERT_TRUE(h);
    StartFirmware(h);
    ASSERT_TRUE(WaitFor([&] { return fx2->Reenumerations() == 1; }, 20000));
    Close(h);
    libusb_exit(ctx);
    ctx = nullptr;
    bus.reset(); // meanwhile the controller's worker waits to plug the camera back
    EXPECT_TRUE(fx2->WaitSettled(20000));
    EXPECT_EQ(fx2->Returns(), 1);
}

// A family that times frames by its sensor: the profile derives the frame
// interval from the sensor registers the host wrote, and frames keep that pace.
TEST_F(SimTest, FrameIntervalFollowsTheSensorRegistersOfTheProfileHook)
{
    // Frame length in lines (registers 0x3000 low, 0x3001 high) at 20 us a line.
    sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
    p.fnFrameIntervalUs = [](const sim::Camera& c) {
        return 20.0 * (c.SensorReg(0x3000) | (c.SensorReg(0x3001) << 8));
    };
    sim::Camera* cam = bus->Plug(p);
    ASSERT_TRUE(cam);
    libusb_device_handle* h = Open(*cam);
    ASSERT_TRUE(h);
    EXPECT_EQ(cam->FrameIntervalUs(), 0.0);
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg8, 0x3000, 0xE8)); // 1000 lines: 20 ms
    ASSERT_EQ(0, VendorOut(h, sim::kReqWriteReg8, 0x3001, 0x03));
    EXPECT_EQ(cam->FrameIntervalUs(), 20000.0);

    StartStream(h, 64, 16, false);
    std::vector<uint8_t> frame;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(64u * 16u, ReadFrame(h, frame, 64 * 16)) << "frame " << i;
    // The first frame comes one interval after the stream opened, each next one interval later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * 20 - 1));
    EXPECT_EQ(cam->FramesSent(), 4u);

    // A fixed interval in the profile still wins over the hook.
    p.dFrameIntervalUs = 1234;
    sim::Camera* fixed = bus->Plug(p);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->FrameIntervalUs(), 1234.0);
}

} // namespace
