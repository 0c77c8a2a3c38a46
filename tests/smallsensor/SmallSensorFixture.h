// The fixture of the small-sensor family tests: the frame-buffer fixture
// (an edition's simulated camera opened through the public interface, its
// registers) with the layer's FPGA values, the exposure control, simulated
// cameras with a changed profile, and the check of what every edition of a
// 1936 x 1096 family reports.
#ifndef EKR_TESTS_SMALLSENSORFIXTURE_H
#define EKR_TESTS_SMALLSENSORFIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "SimProfiles.h"

// What an edition reports beyond its family's values.
struct SmallEditionCase {
    const char* pszClass;
    const char* pszName;
    bool bColor, bCooled, bUsb3Camera, bDdr, bGuidePort;
};

// The values every edition of a family reports.
struct SmallFamilyFacts {
    double dPixelUm;
    float fElectronsPerADU;
    int iOffsetMax;
    int iPlainClockKHz; // the clock after start-up without the frame buffer (with it: 20000 kHz)
};

class SmallSensorTest : public FrameBufferTest {
protected:
    void Exposure(long us) { SetControl(EKR_EXPOSURE, us); }
    unsigned Vmax() const { return Fpga(sim::kFpgaVmax, 3); }
    unsigned Hmax() const { return Fpga(sim::kFpgaHmax, 2); }
    unsigned Ctrl() const { return Fpga(sim::kFpgaCtrl); }

    // Plugs the simulated camera of a class with its profile changed; null
    // (with a failure) when it cannot.
    sim::Camera* PlugChanged(const char* pszClass, const std::function<void(sim::CameraProfile&)>& change)
    {
        std::optional<sim::CameraProfile> profile = sim::ClassProfile(pszClass);
        if (!profile) {
            ADD_FAILURE() << "no simulator profile for " << pszClass;
            return nullptr;
        }
        change(*profile);
        return Plug(*profile);
    }

    // Opens each edition and checks its properties, controls and clock.
    void ExpectEditions(const std::vector<SmallEditionCase>& editions, const SmallFamilyFacts& family)
    {
        for (const SmallEditionCase& c : editions) {
            SCOPED_TRACE(c.pszClass);
            ASSERT_TRUE(Use(c.pszClass));
            SetControl(EKR_GAIN, 0); // electrons per ADU are reported at the current gain
            _EKR_CAMERA_INFO info;
            ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
            EXPECT_STREQ(info.szName, c.pszName);
            EXPECT_EQ(info.iMaxWidth, 1936);
            EXPECT_EQ(info.iMaxHeight, 1096);
            EXPECT_EQ(info.bColor, c.bColor ? EKR_TRUE : EKR_FALSE);
            EXPECT_EQ(info.iBayerPattern, EKR_BAYER_RGGB);
            EXPECT_EQ(info.aiBins[0], 1);
            EXPECT_EQ(info.aiBins[1], 2);
            EXPECT_EQ(info.aiBins[2], 0);
            EXPECT_DOUBLE_EQ(info.dPixelUm, family.dPixelUm);
            EXPECT_EQ(info.iADCBits, 12);
            EXPECT_FLOAT_EQ(info.fElectronsPerADU, family.fElectronsPerADU);
            EXPECT_EQ(info.bGuidePort, c.bGuidePort ? EKR_TRUE : EKR_FALSE);
            EXPECT_EQ(info.bCooler, c.bCooled ? EKR_TRUE : EKR_FALSE);
            EXPECT_EQ(dynamic_cast<CCameraCool*>(Object()) != nullptr, c.bCooled) << "the cooler layer";
            EXPECT_EQ(info.bDeviceUSB3, c.bUsb3Camera ? EKR_TRUE : EKR_FALSE);
            // A USB 2 camera runs a USB 2 link on a USB 3 port.
            EXPECT_EQ(info.bHostUSB3, c.bUsb3Camera ? EKR_TRUE : EKR_FALSE);
            std::vector<int> types;
            for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
                types.push_back(info.aiImageTypes[i]);
            EXPECT_EQ(types.size(), c.bColor ? 4u : 2u);

            const std::vector<std::string> names = ControlNames(iId);
            EXPECT_TRUE(Has(names, "HighSpeedMode"));
            EXPECT_FALSE(Has(names, "HardwareBin"));
            EXPECT_FALSE(Has(names, "Gamma"));
            EXPECT_EQ(Has(names, "WB_R"), c.bColor);
            EXPECT_EQ(Has(names, "WB_B"), c.bColor);
            std::vector<ControlRange> ranges = {
                {EKR_GAIN, 0, 600, 200, true},
                {EKR_EXPOSURE, 32, 2000000000, 10000, true},
                {EKR_OFFSET, 0, family.iOffsetMax, 1, false},
                {EKR_BANDWIDTH, 40, 100, -1, true},
            };
            if (c.bColor) {
                ranges.push_back({EKR_WB_R, 1, 99, 52, true});
                ranges.push_back({EKR_WB_B, 1, 99, 95, true});
            }
            ExpectRanges(iId, ranges);
            // The frame buffer decides the variant.
            EXPECT_EQ(Object()->iCMOSClk, c.bDdr ? 20000 : family.iPlainClockKHz);
            EXPECT_EQ(Object()->bDDREnable, c.bDdr);
        }
    }
};

#endif // EKR_TESTS_SMALLSENSORFIXTURE_H
