// What family 811 adds to the skeleton, through the public interface against
// the simulated cameras: the sensor clamp that video opens and a single
// exposure closes, once per change; the uncooled edition without the DDR
// buffer (no DDR test, no bandwidth writes, the FPGA's buffer bypassed); and
// the bandwidth caps without the buffer.
#include <string>
#include <vector>

#include "FamilyCases.h"

namespace {

constexpr uint8_t kFpgaFormat = 0x0A;    // bit 6 bypasses the DDR buffer
constexpr uint8_t kFpgaBuffer = 0x18;    // DDR re-initialisation and re-send
constexpr uint8_t kFpgaStatus = 0x23;    // read by the DDR test
constexpr uint8_t kFpgaBandwidth = 0x24; // 16 bit
constexpr uint16_t kClampRegs[] = {0x3208, 0x321C, 0x3258};

struct Write {
    uint16_t usReg;
    uint16_t usValue;
    bool operator==(const Write& o) const { return usReg == o.usReg && usValue == o.usValue; }
};

std::ostream& operator<<(std::ostream& os, const Write& w)
{
    return os << std::hex << w.usReg << "=" << w.usValue;
}

bool IsClampReg(uint16_t reg)
{
    for (uint16_t r : kClampRegs)
        if (r == reg)
            return true;
    return false;
}

class Family811Test : public FrameBufferTest {
protected:
    // The clamp writes logged since the last ClearLog, in order.
    std::vector<Write> ClampWrites() const
    {
        std::vector<Write> v;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            if (IsClampReg(w.usReg))
                v.push_back({w.usReg, w.usValue});
        return v;
    }

    void Video()
    {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }

    void SingleExposure()
    {
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        EXPECT_EQ(WaitExposure(30000), EKR_EXP_SUCCESS);
        EXPECT_FALSE(ReadExposure().empty());
    }
};

// The clamp opens for video and closes for a single exposure, each time the
// kind of capture changes and only then; the writes come before the sensor
// leaves standby.
TEST_F(Family811Test, ClampFollowsTheKindOfCapture)
{
    const std::vector<Write> open = {{0x3208, 0x20}, {0x321C, 1}, {0x3258, 1}};
    const std::vector<Write> close = {{0x3208, 0}, {0x321C, 0}, {0x3258, 0}};
    for (const char* pszClass : {"CCameraS811MC_Pro", "CCameraS811MC"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        SetFormat(640, 360, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 2000);
        // The start-up table leaves the clamp closed.
        for (uint16_t reg : kClampRegs)
            EXPECT_EQ(Sensor(reg), 0u) << std::hex << reg;

        struct Step {
            bool bVideo;
            std::vector<Write> vExpected;
        };
        const Step steps[] = {
            {true, open}, {true, {}}, {false, close}, {false, {}}, {true, open}, {false, close},
        };
        EKREnableDebugLog(iId, EKR_TRUE);
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
            SCOPED_TRACE(i);
            pSim->ClearLog();
            testing::internal::CaptureStderr();
            if (steps[i].bVideo)
                Video();
            else
                SingleExposure();
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ClampWrites(), steps[i].vExpected);
            const bool changed = !steps[i].vExpected.empty();
            EXPECT_EQ(log.find("Open Clamp") != std::string::npos, changed && steps[i].bVideo);
            EXPECT_EQ(log.find("Close Clamp") != std::string::npos, changed && !steps[i].bVideo);
            if (changed) {
                // Outside the register hold, before the sensor runs (0x3000 = 0).
                const std::vector<sim::RegisterWrite> w = pSim->RegisterWrites(sim::kReqWriteReg8);
                size_t clamp = w.size(), run = w.size();
                int hold = 0;
                for (size_t k = 0; k < w.size(); k++) {
                    if (w[k].usReg == 0x3001)
                        hold = w[k].usValue;
                    if (w[k].usReg == 0x3208 && clamp == w.size()) {
                        clamp = k;
                        EXPECT_EQ(hold, 0);
                    }
                    if (w[k].usReg == 0x3000 && w[k].usValue == 0 && run == w.size())
                        run = k;
                }
                EXPECT_LT(clamp, run);
            }
        }
        EKREnableDebugLog(iId, EKR_FALSE);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// The uncooled edition has no DDR buffer: no DDR test at start-up, the
// FPGA's buffer bypassed, no bandwidth write whatever is asked, and turning
// the buffer on only stores the flag.
TEST_F(Family811Test, UncooledEditionRunsWithoutTheBuffer)
{
    ASSERT_GE(OpenEdition("CCameraS811MC"), 0);
    EXPECT_FALSE(Object()->bDDREnable);
    EXPECT_NE(Fpga(kFpgaFormat) & 0x40, 0u);

    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 60, false);
    SetControl(EKR_BANDWIDTH, 0, true);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    SetFormat(640, 360, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    Video();
    SingleExposure();
    EXPECT_TRUE(Object()->SetEnableDDR(true));
    EXPECT_TRUE(Object()->bDDREnable);
    EXPECT_NE(Fpga(kFpgaFormat) & 0x40, 0u);

    for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadFpga))
        EXPECT_NE(r.wValue, kFpgaStatus) << "DDR status read";
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga)) {
        EXPECT_NE(w.usReg, kFpgaBuffer) << "DDR buffer written";
        EXPECT_NE(w.usReg, kFpgaBandwidth) << "bandwidth written";
        EXPECT_NE(w.usReg, kFpgaBandwidth + 1) << "bandwidth written";
    }

    // The cooled edition tests its buffer and writes the bandwidth.
    EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    ASSERT_GE(OpenEdition("CCameraS811MC_Pro"), 0);
    EXPECT_TRUE(Object()->bDDREnable);
    EXPECT_EQ(Fpga(kFpgaFormat) & 0x40, 0u);
    bool statusRead = false, bandwidthWritten = false;
    for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadFpga))
        statusRead = statusRead || r.wValue == kFpgaStatus;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        bandwidthWritten = bandwidthWritten || w.usReg == kFpgaBandwidth;
    EXPECT_TRUE(statusRead);
    EXPECT_TRUE(bandwidthWritten);
}

// Hardware bin needs a region whose FPGA width is a multiple of 12: switched
// on under a region it cannot take, the switch is refused as a whole (flag,
// sensor window and frame size stay as they were, video goes on), and a
// region it takes lets it through.
TEST_F(Family811Test, HardwareBinRefusedByTheRegionChangesNothing)
{
    constexpr uint16_t kWindowWidth = 0x303E, kWindowHeight = 0x3046;
    ASSERT_GE(OpenEdition("CCameraS811MC_Pro"), 0);
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(1000, 500, 2, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 2000);
    ASSERT_EQ(Sensor16(kWindowWidth), 2000u);
    ASSERT_EQ(Sensor16(kWindowHeight), 1022u);

    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "during video" : "idle");
        if (video) {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        }
        pSim->ClearLog();
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(EKR_HARDWARE_BIN), 0);
        EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteReg8).empty()) << "sensor reprogrammed";
        EXPECT_EQ(Sensor16(kWindowWidth), 2000u);
        EXPECT_EQ(Sensor16(kWindowHeight), 1022u);
        EXPECT_EQ(pSim->FrameBytes(), 2000u * 1000u);
        EXPECT_EQ(Object()->IsCaptureRunning(), video);
        if (video) {
            EXPECT_FALSE(ReadVideo().empty());
            EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        }
    }

    SetFormat(1920, 1080, 2, EKR_IMG_RAW8);
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_EQ(Control(EKR_HARDWARE_BIN), 1);
    EXPECT_EQ(Sensor16(kWindowWidth), 3840u);
    EXPECT_EQ(Sensor16(kWindowHeight), 2184u);
    EXPECT_EQ(pSim->FrameBytes(), 1920u * 1080u);
}

class Family811CaseTest : public FamilyCaseTest {
};

// Bandwidth without the DDR buffer: the caps are stored and bound the asked
// percent; switching automatic bandwidth on starts at 100 % on a USB 3 host
// whatever the cap, and the caps do not apply with the buffer on.
TEST_F(Family811CaseTest, BandwidthCapsWithoutTheBuffer)
{
    struct Case {
        const char* pszName;
        bool bUsb3;
        bool bDdrOff;
        EKR_IMG_TYPE eType;
        bool bHighSpeed;
        long lAsked, lStored;
    };
    const Case cases[] = {
        {"usb3 8-bit full precision", true, true, EKR_IMG_RAW8, false, 100, 100},
        {"usb3 8-bit high speed", true, true, EKR_IMG_RAW8, true, 100, 93},
        {"usb3 8-bit high speed below the cap", true, true, EKR_IMG_RAW8, true, 60, 60},
        {"usb3 16-bit", true, true, EKR_IMG_RAW16, false, 100, 70},
        {"usb3 16-bit high speed", true, true, EKR_IMG_RAW16, true, 90, 70},
        {"usb3 16-bit with the buffer", true, false, EKR_IMG_RAW16, false, 100, 100},
        {"usb2 8-bit", false, true, EKR_IMG_RAW8, false, 80, 52},
        {"usb2 16-bit", false, true, EKR_IMG_RAW16, false, 45, 45},
        {"usb2 8-bit with the buffer", false, false, EKR_IMG_RAW8, false, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use("CCameraS811MC_Pro", c.bUsb3));
        ASSERT_TRUE(Object()->SetEnableDDR(!c.bDdrOff));
        SetReadout(false, c.bHighSpeed, 3840, 2160, 1, c.eType);
        SetControl(EKR_BANDWIDTH, c.lAsked, false);
        EXPECT_EQ(Control(EKR_BANDWIDTH), c.lStored);
        SetControl(EKR_BANDWIDTH, c.lAsked, true);
        EXPECT_EQ(Control(EKR_BANDWIDTH), c.bUsb3 ? 100 : 80);
    }
}

} // namespace
