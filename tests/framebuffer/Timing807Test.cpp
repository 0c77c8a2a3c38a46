// Family 807 programming through the public interface, checked against the
// simulator's registers and request log: start-up, the worked timing numbers,
// bandwidth without the DDR buffer and on USB 2, exposure, gain, offset, white
// balance, window and start position, refused regions and the mode switches.
#include <cmath>
#include <vector>

#include "CameraFX3.h"
#include "FrameBufferFixture.h"
#include "framebuffer/families/Family807Data.h"

namespace {

// FPGA registers.
constexpr uint8_t kCtrl = 0x00;
constexpr uint8_t kWidth = 0x04;
constexpr uint8_t kHeight = 0x08;
constexpr uint8_t kFormat = 0x0A;
constexpr uint8_t kGain = 0x0C;
constexpr uint8_t kVmax = 0x10;
constexpr uint8_t kHmax = 0x13;
constexpr uint8_t kBandwidth = 0x24;
constexpr uint8_t kBinDataLen = 0x40;
constexpr unsigned kCtrlStop = 0x10, kCtrlWait = 0x40, kCtrlTrigger = 0x80;
constexpr unsigned kFormatAdcFull = 0x01, kFormat16 = 0x10, kFormatDdrBypass = 0x40;

// Sensor registers.
constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kHold = 0x3001;
constexpr uint16_t kReadout = 0x301B;
constexpr uint16_t kAdc = 0x3022;
constexpr uint16_t kHmaxSensor = 0x302C;
constexpr uint16_t kConvGain = 0x3030;
constexpr uint16_t kStartX = 0x303C;
constexpr uint16_t kWinWidth = 0x303E;
constexpr uint16_t kStartY = 0x3044;
constexpr uint16_t kWinHeight = 0x3046;
constexpr uint16_t kSSH1 = 0x3050;
constexpr uint16_t kGainCode = 0x306C;
constexpr uint16_t kOffset = 0x30DC;
constexpr uint16_t kAdcMode = 0x4231;

constexpr uint8_t kReqWriteSensor = 0xB6;

class Timing807Test : public FrameBufferTest {
protected:
    // The sensor writes logged since the last ClearLog, in order.
    std::vector<sim::RegisterWrite> SensorWrites() const { return pSim->RegisterWrites(kReqWriteSensor); }
    bool Wrote(uint16_t reg) const
    {
        for (const sim::RegisterWrite& w : SensorWrites())
            if (w.usReg == reg)
                return true;
        return false;
    }
};

TEST_F(Timing807Test, StartupWritesTheTableInsideOneHoldAndLeavesTheSensorStopped)
{
    ASSERT_GE(OpenEdition("CCameraS807MC_Pro"), 0);
    const std::vector<sim::RegisterWrite> writes = SensorWrites();
    std::vector<REG_ENTRY> expected(std::begin(family807::kStartup), std::end(family807::kStartup));
    expected.insert(expected.end(), std::begin(family807::kAfterStartup), std::end(family807::kAfterStartup));
    ASSERT_EQ(expected.size(), 231u);

    // The first hold encloses exactly the table and the five writes after it.
    ASSERT_GT(writes.size(), expected.size() + 2);
    ASSERT_EQ(writes[0].usReg, kHold);
    ASSERT_EQ(writes[0].usValue, 1);
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(writes[1 + i].usReg, expected[i].reg) << i;
        ASSERT_EQ(writes[1 + i].usValue, expected[i].value) << i;
    }
    EXPECT_EQ(writes[1 + expected.size()].usReg, kHold);
    EXPECT_EQ(writes[1 + expected.size()].usValue, 0);

    EXPECT_EQ(Sensor(kStandby), 1u);
    EXPECT_TRUE(Fpga(kCtrl) & kCtrlStop);
    EXPECT_EQ(Fpga(kFormat) & kFormatDdrBypass, 0u);
    // Every hold that was opened was closed again.
    EXPECT_EQ(Sensor(kHold), 0u);
}

// Full frame 3840 x 2160, bin 1, RAW8, normal read-out, USB 3 host, DDR on,
// 100 %, exposure 10 ms.
TEST_F(Timing807Test, WorkedNumbersOfTheFullFrame)
{
    ASSERT_GE(OpenEdition("CCameraS807MC_Pro"), 0);
    CCameraBase* cam = Object();
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    EXPECT_EQ(Control(EKR_EXPOSURE), 10000);

    const SkeletonValues v = Skeleton();
    EXPECT_EQ(v.iMaxDataSize, 400000);
    EXPECT_EQ(v.iBlankLineOffset, 60);
    EXPECT_EQ(v.iFPGASkipLine, 2);
    EXPECT_EQ(v.iFrameLengthPkgMin, 192);

    EXPECT_EQ(cam->usPkg, 192);
    EXPECT_EQ(cam->iCMOSClk, 20000);
    EXPECT_EQ(Fpga(kHmax, 2), 192u);
    EXPECT_EQ(Sensor16(kHmaxSensor), 0x164u);
    EXPECT_EQ(cam->iFrameTimeUs, 21312);
    EXPECT_EQ(cam->iXferTimeUs, 20736);
    EXPECT_NEAR(cam->fMaxFPS, 46.92, 0.01);
    EXPECT_NEAR(cam->fMaxDataRate, 389.19, 0.01);
    EXPECT_EQ(Fpga(kVmax, 3), 2220u);
    EXPECT_EQ(Sensor24(kSSH1), 1171u);
    EXPECT_EQ(cam->iExpLines, 1043);

    // Window and frame size.
    EXPECT_EQ(Sensor16(kWinWidth), 3840u);
    EXPECT_EQ(Sensor16(kWinHeight), 2162u);
    EXPECT_EQ(Fpga(kWidth, 2), 3840u);
    EXPECT_EQ(Fpga(kHeight, 2), 2160u);
    EXPECT_EQ(Fpga(kBinDataLen, 4), 3840u * 2160u / 4);
    EXPECT_EQ(Fpga(kBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(100.0f)));
    EXPECT_EQ(Sensor(kReadout), 0u);
    EXPECT_EQ(Sensor(kAdc), 2u);
    EXPECT_EQ(Sensor(kAdcMode), 0x18u);
    EXPECT_TRUE(Fpga(kFormat) & kFormatAdcFull);
    EXPECT_FALSE(Fpga(kFormat) & kFormat16);
}

TEST_F(Timing807Test, Usb2HostWithAndWithoutTheDdrBuffer)
{
    ASSERT_GE(OpenEdition("CCameraS807MC", false), 0);
    CCameraBase* cam = Object();
    EXPECT_FALSE(cam->bUSB3Host);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 80); // automatic bandwidth starts at 80 % on USB 2
    EXPECT_EQ(Skeleton().iMaxDataSize, 43272);
    // With the DDR buffer the FPGA limits the stream: 80 % of the USB 2 rate.
    EXPECT_EQ(cam->usPkg, 192);
    EXPECT_EQ(Fpga(kBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(80 * 43272 / 400000.0f)));

    // Without it the sensor line is stretched to the link.
    ASSERT_TRUE(cam->SetEnableDDR(false));
    EXPECT_TRUE(Fpga(kFormat) & kFormatDdrBypass);
    EXPECT_EQ(cam->usPkg, 2157); // needed 1726, at 80 %
    EXPECT_EQ(Fpga(kHmax, 2), 2157u);
    EXPECT_EQ(Sensor16(kHmaxSensor), static_cast<unsigned>(2157 * 1.85625f));
    EXPECT_EQ(Fpga(kBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(100.0f)));
    EXPECT_EQ(cam->iXferTimeUs, 0);
}

TEST_F(Timing807Test, LargeSixteenBitFramesWithoutTheDdrBufferGetTheirLineForNinetyPercent)
{
    ASSERT_GE(OpenEdition("CCameraS807MM_DDR"), 0);
    CCameraBase* cam = Object();
    ASSERT_TRUE(cam->SetEnableDDR(false));
    SetFormat(3840, 2160, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 100);
    // The link needs 373 clocks a line; computed for 90 % it is 414.
    EXPECT_EQ(cam->usPkg, 414);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);

    // The cap follows the percent asked for, not the value stored: automatic
    // bandwidth switched on with 80 % asked starts at 100 % and keeps its line.
    SetControl(EKR_BANDWIDTH, 80, true);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    EXPECT_EQ(cam->usPkg, 373);
    EXPECT_EQ(Fpga(kHmax, 2), 373u);
    EXPECT_EQ(Sensor16(kHmaxSensor), 692u);
    // Asked for above 90 %, it computes with 90 % again.
    SetControl(EKR_BANDWIDTH, 95, true);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 95);
    EXPECT_EQ(cam->usPkg, 414);
    EXPECT_EQ(Sensor16(kHmaxSensor), 768u);
    SetControl(EKR_BANDWIDTH, 100, false);

    // At 8 bits, or for a smaller 16-bit frame, no cap applies.
    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    EXPECT_EQ(cam->usPkg, 192);
    SetFormat(3840, 2160, 1, EKR_IMG_RAW8);
    EXPECT_EQ(cam->usPkg, 192);
}

TEST_F(Timing807Test, ExposureRangeAndLongExposureMode)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    CCameraBase* cam = Object();

    ASSERT_TRUE(cam->SetExp(31, false));
    EXPECT_EQ(cam->lExposure, 32u);
    ASSERT_TRUE(cam->SetExp(2000000001ull, false));
    EXPECT_EQ(cam->lExposure, 2000000000u);
    ASSERT_TRUE(cam->SetExp((1ull << 32) | 5, false));
    EXPECT_EQ(cam->lExposure, 2000000000u);

    SetControl(EKR_EXPOSURE, 999999);
    EXPECT_FALSE(cam->bLongExpMode);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), 0u);
    // Beyond the frame time: the frame stretches, SSH1 8.
    const unsigned lines = static_cast<unsigned>(999999.0f / 9.6f);
    EXPECT_EQ(Fpga(kVmax, 3), lines + 8);
    EXPECT_EQ(Sensor24(kSSH1), 8u);

    SetControl(EKR_EXPOSURE, 1000000);
    EXPECT_TRUE(cam->bLongExpMode);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), kCtrlWait | kCtrlTrigger);
    // The sensor runs frames of the frame time plus 10 ms; the FPGA times the exposure.
    EXPECT_EQ(Fpga(kVmax, 3), static_cast<unsigned>((21312 + 10000) / 9.6f) + 8);
    EXPECT_EQ(Sensor24(kSSH1), 8u);
    EXPECT_EQ(Control(EKR_EXPOSURE), 1000000);

    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_FALSE(cam->bLongExpMode);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), 0u);
}

TEST_F(Timing807Test, LeavingLongExposureKeepsTheTriggerModeOfATriggerCameraMode)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    EXPECT_TRUE(Fpga(kCtrl) & kCtrlTrigger);
    SetControl(EKR_EXPOSURE, 1000000);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), kCtrlWait | kCtrlTrigger);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), kCtrlTrigger);

    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_FREE_RUN), EKR_OK);
    SetControl(EKR_EXPOSURE, 1000000);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kCtrl) & (kCtrlWait | kCtrlTrigger), 0u);
}

TEST_F(Timing807Test, BandwidthRangeAndAutomaticStart)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    CCameraBase* cam = Object();
    ASSERT_TRUE(cam->SetFPSPerc(39, false));
    EXPECT_EQ(cam->iFPSPerc, 40);
    ASSERT_TRUE(cam->SetFPSPerc(101, false));
    EXPECT_EQ(cam->iFPSPerc, 100);

    SetControl(EKR_BANDWIDTH, 60);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 60);
    EXPECT_EQ(Fpga(kBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(60.0f)));
    // Switching automatic bandwidth on starts it at 100 % on a USB 3 host...
    SetControl(EKR_BANDWIDTH, 50, true);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 100);
    // ...and while it stays on, the value passed is taken.
    SetControl(EKR_BANDWIDTH, 50, true);
    EXPECT_EQ(Control(EKR_BANDWIDTH), 50);

    // Below the family's sensor clock nothing changes.
    cam->iCMOSClk = 19999;
    EXPECT_FALSE(cam->SetFPSPerc(70, false));
    EXPECT_EQ(cam->iFPSPerc, 50);
}

TEST_F(Timing807Test, GainOffsetAndWhiteBalanceRegisters)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    CCameraBase* cam = Object();
    struct GainCase {
        int iGain;
        int iStored;
        unsigned uConv;
        unsigned uCode;
    };
    const GainCase cases[] = {{251, 251, 0, 83}, {252, 252, 1, 34}, {700, 600, 1, 150}, {-5, 0, 0, 0}, {600, 600, 1, 150}};
    for (const GainCase& c : cases) {
        pSim->SetSensorReg(kGainCode + 1, 0xFF);
        ASSERT_TRUE(cam->SetGain(c.iGain, false)) << c.iGain;
        EXPECT_EQ(cam->iGain, c.iStored) << c.iGain;
        EXPECT_EQ(Sensor(kConvGain), c.uConv) << c.iGain;
        EXPECT_EQ(Sensor(kGainCode), c.uCode) << c.iGain;
        EXPECT_EQ(Sensor(kGainCode + 1), 0u) << c.iGain;
    }
    SetControl(EKR_GAIN, 300);
    EXPECT_EQ(Sensor(kGainCode), 50u);

    SetControl(EKR_OFFSET, 150);
    EXPECT_EQ(Sensor16(kOffset), 150u);
    ASSERT_TRUE(cam->SetBrightness(250));
    EXPECT_EQ(cam->iBrightness, 200);
    EXPECT_EQ(Sensor16(kOffset), 200u);

    ASSERT_TRUE(cam->SetRGBBalance(0, 100, false));
    EXPECT_EQ(cam->iWB_R, 1);
    EXPECT_EQ(cam->iWB_B, 99);
    EXPECT_EQ(Fpga(kGain, 4), 2u | (128u << 8) | (128u << 16) | (253u << 24));
    SetControl(EKR_WB_R, 55);
    EXPECT_EQ(Fpga(kGain), 140u);
}

TEST_F(Timing807Test, MonoEditionsLeaveTheChannelGainsAtUnity)
{
    ASSERT_GE(OpenEdition("CCameraS807MM_DDR"), 0);
    CCameraBase* cam = Object();
    EXPECT_EQ(Fpga(kGain, 4), 0x80808080u);
    cam->SetRGBBalance(10, 90, false);
    EXPECT_EQ(Fpga(kGain, 4), 0x80808080u);
    EKRSetControlValue(iId, EKR_WB_R, 10, EKR_FALSE);
    EXPECT_EQ(Fpga(kGain, 4), 0x80808080u);
}

TEST_F(Timing807Test, StartPositionIsAlignedAndKeptOnTheSensor)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    struct StartCase {
        int x, y;
        int iX, iY;
    };
    const StartCase cases[] = {
        {-3, 7, 0, 4},         // below zero, and y down to a multiple of 4
        {101, 6, 100, 4},      // x down to even
        {3000, 2000, 1920, 1080}, // pulled back to the sensor's edge
        {1919, 1079, 1918, 1076},
    };
    for (const StartCase& c : cases) {
        pSim->ClearLog();
        ASSERT_EQ(EKRSetStartPos(iId, c.x, c.y), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, c.iX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.iY) << c.x << "," << c.y;
        EXPECT_EQ(Sensor16(kStartX), static_cast<unsigned>(c.iX));
        EXPECT_EQ(Sensor16(kStartY), static_cast<unsigned>(c.iY));
        EXPECT_TRUE(Wrote(0x3018));
        EXPECT_EQ(Sensor(0x3018), 0x14u);
    }
    // Start values are sensor pixels: at bin 2 the interface doubles them.
    SetFormat(960, 540, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 11, 13), EKR_OK);
    EXPECT_EQ(Sensor16(kStartX), 22u);
    EXPECT_EQ(Sensor16(kStartY), 24u);

    // A region that still fits keeps its start; one that does not is centred.
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 1800, 1000), EKR_OK);
    SetFormat(1800, 1000, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kStartX), 1800u);
    EXPECT_EQ(Sensor16(kStartY), 1000u);
    SetFormat(2000, 1200, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kStartX), 920u);
    EXPECT_EQ(Sensor16(kStartY), 480u);
}

TEST_F(Timing807Test, RefusedRegionsChangeNothing)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    SetFormat(1280, 960, 1, EKR_IMG_RAW8);
    struct RegionCase {
        int w, h, bin;
        EKR_IMG_TYPE type;
        bool bHardwareBin;
    };
    const RegionCase refused[] = {
        {3836, 2160, 1, EKR_IMG_RAW8, false}, // width not a multiple of 8
        {640, 480, 5, EKR_IMG_RAW8, false},   // bin not offered
        {3848, 2160, 1, EKR_IMG_RAW8, false}, // wider than the sensor
        {1920, 1081, 2, EKR_IMG_RAW8, false}, // taller than the sensor
        {640, 479, 1, EKR_IMG_RAW8, false},   // odd height
        {0, 480, 1, EKR_IMG_RAW8, false},
        {644, 480, 2, EKR_IMG_RAW8, true},    // hardware bin: width not a multiple of 8
        {640, 241, 2, EKR_IMG_RAW8, true},    // hardware bin: odd height
    };
    for (const RegionCase& r : refused) {
        SetControl(EKR_HARDWARE_BIN, r.bHardwareBin ? 1 : 0);
        EXPECT_EQ(EKRSetROIFormat(iId, r.w, r.h, r.bin, r.type), EKR_ERROR_BAD_SIZE) << r.w << "x" << r.h;
        int w = 0, h = 0, bin = 0;
        EKR_IMG_TYPE type;
        ASSERT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &type), EKR_OK);
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 960);
        EXPECT_EQ(bin, 1);
        EXPECT_EQ(Fpga(kWidth, 2), 1280u);
    }
    // Without hardware bin the same software-binned regions are fine.
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(644, 480, 2, EKR_IMG_RAW8);
    SetFormat(640, 241, 2, EKR_IMG_RAW8);
}

TEST_F(Timing807Test, HardwareBinReadout)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    CCameraBase* cam = Object();

    // At bin 1 or 3 the flag is only stored.
    pSim->ClearLog();
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_EQ(Control(EKR_HARDWARE_BIN), 1);
    EXPECT_FALSE(cam->IsHardBinRun());
    EXPECT_FALSE(Wrote(kReadout));
    SetFormat(640, 480, 3, EKR_IMG_RAW8);
    EXPECT_FALSE(cam->IsHardBinRun());
    EXPECT_EQ(Sensor(kReadout), 0u);
    EXPECT_EQ(Fpga(kWidth, 2), 1920u); // software bin 3 over the unbinned frame

    // Bin 2: the sensor bins; the FPGA sends the output size.
    SetFormat(1920, 1080, 2, EKR_IMG_RAW8);
    EXPECT_TRUE(cam->IsHardBinRun());
    EXPECT_EQ(Sensor(kReadout), 1u);
    EXPECT_EQ(Sensor(kAdc), 0u);
    EXPECT_EQ(Sensor(0x30D5), 2u);
    EXPECT_EQ(Sensor(kAdcMode), 8u);
    EXPECT_FALSE(Fpga(kFormat) & kFormatAdcFull);
    const SkeletonValues v = Skeleton();
    EXPECT_EQ(v.iBlankLineOffset, 30);
    EXPECT_EQ(v.iFrameLengthPkgMin, 166);
    EXPECT_EQ(cam->usPkg, 166);
    EXPECT_EQ(Fpga(kWidth, 2), 1920u);
    EXPECT_EQ(Fpga(kHeight, 2), 1080u);
    EXPECT_EQ(Sensor16(kWinWidth), 3840u);
    EXPECT_EQ(Sensor16(kWinHeight), 2u * (1080 + 2));
    EXPECT_EQ(cam->iFrameTimeUs, static_cast<int>(8.3 * (1080 + 30)));

    // Bin 4: the sensor's 2x2 and a software bin of 2.
    SetFormat(960, 540, 4, EKR_IMG_RAW8);
    EXPECT_EQ(Fpga(kWidth, 2), 1920u);
    EXPECT_EQ(Fpga(kHeight, 2), 1080u);

    // Switching it off at bin 2 reprograms the normal read-out in place.
    SetFormat(1920, 1080, 2, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 0, 0), EKR_OK);
    SetControl(EKR_HARDWARE_BIN, 0);
    EXPECT_FALSE(cam->IsHardBinRun());
    EXPECT_EQ(Sensor(kReadout), 0u);
    EXPECT_EQ(Fpga(kWidth, 2), 3840u);
    EXPECT_EQ(Sensor16(kStartX), 0u);
}

TEST_F(Timing807Test, HighSpeedModeAndTheAdcWidthOfSensorAndFpgaAgree)
{
    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    auto agree = [this](bool highSpeed) {
        EXPECT_EQ(Sensor(kAdc), highSpeed ? 0u : 2u);
        EXPECT_EQ(Sensor(kAdcMode), highSpeed ? 8u : 0x18u);
        EXPECT_EQ((Fpga(kFormat) & kFormatAdcFull) != 0, !highSpeed);
    };

    // With 16-bit output in the normal read-out the flag changes nothing.
    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    pSim->ClearLog();
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
    EXPECT_TRUE(SensorWrites().empty());
    agree(false);

    // 8-bit output takes the high-speed ADC in sensor and FPGA alike, also
    // after a format change.
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    agree(true);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW16);
    agree(false);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    agree(true);
    SetFormat(960, 540, 2, EKR_IMG_RAW8);
    agree(true);
    EXPECT_EQ(Object()->usPkg, 192);

    SetControl(EKR_HIGH_SPEED_MODE, 0);
    agree(false);
}

} // namespace
