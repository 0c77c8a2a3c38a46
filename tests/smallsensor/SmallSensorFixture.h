// The fixture of the small-sensor family tests: the frame-buffer fixture
// (an edition's simulated camera opened through the public interface, its
// registers) with the layer's FPGA values, the exposure control, simulated
// cameras with a changed profile, and the check of what every edition of a
// 1936 x 1096 family reports.
#ifndef EKR_TESTS_SMALLSENSORFIXTURE_H
#define EKR_TESTS_SMALLSENSORFIXTURE_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "SimProfiles.h"
#include "TestUtil.h"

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

// What an edition of the small-resolution protocol reports.
struct ReportedEdition {
    const char* pszName;
    int iWidth, iHeight;
    bool bColor;
    double dPixelUm;
    float fElectronsPerADU; // at gain 0
    bool bGuidePort, bCooler, bTrigger;
};

// One step of a long exposure as the simulated camera saw it.
struct LongStep {
    std::string strName;
    sim::TimePoint tTime;
};

class SmallSensorTest : public FrameBufferTest {
protected:
    // The steps of long exposures in the request log, in order: "signal up"
    // and "signal down" (the FPGA's trigger signal rising and falling), other
    // writes of the sensor interface as "line-sync stop" or "line-sync runs",
    // "low power" or "full power", and "sensor=V" for writes of sensorReg.
    std::vector<LongStep> LongExposureSteps(uint16_t sensorReg) const
    {
        constexpr unsigned kTriggerSignal = 0x01, kXhsStop = 0x10; // bits of sim::kFpgaSensorIf
        constexpr unsigned kLowPower = 0x01;                       // bit of sim::kFpgaPower
        std::vector<LongStep> steps;
        bool up = false;
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (r.bRequest == sim::kReqWriteReg8 && r.wValue == sensorReg)
                steps.push_back({"sensor=" + std::to_string(r.wIndex), r.tTime});
            if (r.bRequest != sim::kReqWriteFpga)
                continue;
            if (r.wValue == sim::kFpgaPower)
                steps.push_back({(r.wIndex & kLowPower) ? "low power" : "full power", r.tTime});
            if (r.wValue != sim::kFpgaSensorIf)
                continue;
            const bool signal = (r.wIndex & kTriggerSignal) != 0;
            if (signal != up)
                steps.push_back({signal ? "signal up" : "signal down", r.tTime});
            else
                steps.push_back({(r.wIndex & kXhsStop) ? "line-sync stop" : "line-sync runs", r.tTime});
            up = signal;
        }
        return steps;
    }
    static std::vector<std::string> StepNames(const std::vector<LongStep>& steps)
    {
        std::vector<std::string> names;
        for (const LongStep& s : steps)
            names.push_back(s.strName);
        return names;
    }
    // Milliseconds from the first step named from to the n-th named to (0
    // when either is missing).
    static long long MsBetween(const std::vector<LongStep>& steps, const std::string& from, const std::string& to,
                               int n = 1)
    {
        const sim::TimePoint none{};
        sim::TimePoint a = none, b = none;
        for (const LongStep& s : steps) {
            if (s.strName == from && a == none)
                a = s.tTime;
            if (s.strName == to && --n == 0)
                b = s.tTime;
        }
        if (a == none || b == none)
            return 0;
        return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
    }

    // A single long exposure of us on a 320 x 240 region of the class,
    // delivered; its steps (LongExposureSteps) and its log (*pLog).
    std::vector<LongStep> LongExposureOf(const char* pszClass, long us, uint16_t sensorReg,
                                         std::string* pLog = nullptr)
    {
        if (!Use(pszClass)) {
            ADD_FAILURE() << "cannot open " << pszClass;
            return {};
        }
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        Exposure(us);
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
        EXPECT_EQ(ReadExposure().size(), 320u * 240u);
        if (pLog)
            *pLog = log;
        return LongExposureSteps(sensorReg);
    }

    // The open camera reports the edition's properties, bins 1 and 2.
    void ExpectReported(const ReportedEdition& e)
    {
        SetControl(EKR_GAIN, 0); // electrons per ADU are reported at the current gain
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, e.pszName);
        EXPECT_EQ(info.iMaxWidth, e.iWidth);
        EXPECT_EQ(info.iMaxHeight, e.iHeight);
        EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
        EXPECT_DOUBLE_EQ(info.dPixelUm, e.dPixelUm);
        EXPECT_FLOAT_EQ(info.fElectronsPerADU, e.fElectronsPerADU);
        EXPECT_EQ(info.bGuidePort, e.bGuidePort ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bCooler, e.bCooler ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bTriggerCapable, e.bTrigger ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.aiBins[0], 1);
        EXPECT_EQ(info.aiBins[1], 2);
        EXPECT_EQ(info.aiBins[2], 0);
    }

    // Video of a small region of the class: a stalled endpoint is cleared
    // and video goes on; the failed reads are not counted as dropped frames.
    // Frames come every 100 ms, so that a frame that finds both buffered
    // frames unread (also counted as dropped) needs the test to pause for
    // more than 200 ms between its reads, far beyond a loaded machine's.
    void ExpectStalledEndpointCleared(const char* pszClass)
    {
        ASSERT_TRUE(Use(pszClass));
        SetFormat(320, 240, 1, EKR_IMG_RAW8);
        Exposure(100000);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_FALSE(ReadVideo().empty());
        const int halts = pSim->ClearHalts();
        pSim->InjectFrameFault({sim::FrameFault::Stall, 1000});
        ASSERT_TRUE(WaitFor([&] { return pSim->ClearHalts() > halts; }));
        std::vector<uint8_t> image;
        for (int i = 0; i < 3; i++) // frames from before the stall may still be in the ring
            image = ReadVideo();
        EXPECT_EQ(image.size(), 320u * 240u) << "frames flow again";
        int dropped = -1;
        EXPECT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }

    // Exposure us on the class at full frame (8-bit, 80 %): the line, frame
    // length and start line (24 bits from ssh1Reg) it programs.
    void ExpectExposureRegisters(const char* pszClass, long us, unsigned hmax, unsigned vmax, unsigned ssh1,
                                 uint16_t ssh1Reg)
    {
        ASSERT_TRUE(Use(pszClass));
        Exposure(us);
        EXPECT_EQ(Hmax(), hmax);
        EXPECT_EQ(Vmax(), vmax);
        EXPECT_EQ(Sensor24(ssh1Reg), ssh1);
    }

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
