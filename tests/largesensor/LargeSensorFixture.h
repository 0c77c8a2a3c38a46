// Shared set-up of the large-sensor camera tests: the frame-buffer camera
// fixture (fresh home and bus, an edition opened through the public
// interface, the simulator's registers) and readers of the large-sensor
// skeleton's own values.
#ifndef EKR_TESTS_LARGESENSORFIXTURE_H
#define EKR_TESTS_LARGESENSORFIXTURE_H

#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "ProductIds.h"
#include "largesensor/LargeSensorCamera.h"

// FPGA registers of the large-sensor cameras, as the simulator keeps them
// (a test file takes them with `using namespace lsreg;`).
namespace lsreg {
constexpr uint8_t kFpgaCtrl = 0x00;        // bits 2..1 LVDS lanes, 4 stop, 6 wait mode, 7 trigger mode
constexpr unsigned kFpgaCtrlStop = 0x10;
constexpr uint8_t kFpgaHblk = 0x02;        // 16 bit
constexpr uint8_t kFpgaWidth = 0x04;       // 16 bit
constexpr uint8_t kFpgaVblk = 0x06;        // 16 bit
constexpr uint8_t kFpgaHeight = 0x08;      // 16 bit
constexpr uint8_t kFpgaSensorIf = 0x0B;    // bit 0 trigger signal, bit 4 XHS stop
constexpr uint8_t kFpgaGain = 0x0C;        // four channel gains
constexpr uint8_t kFpgaVmax = 0x10;        // 24 bit
constexpr uint8_t kFpgaHmax = 0x13;        // 16 bit
constexpr uint8_t kFpgaBuffer = 0x18;      // bit 0 send the held frame again
constexpr uint8_t kFpgaPower = 0x19;       // bit 0 low power
constexpr uint8_t kFpgaGap = 0x24;         // 16 bit bandwidth gap
constexpr uint8_t kFpgaCoolerPower = 0x26;
constexpr uint8_t kFpgaSyncOut = 0x29;     // bits 0 and 1: trigger outputs A and B
constexpr uint8_t kFpgaTrigExp = 0x2C;     // 32 bit trigger exposure time
} // namespace lsreg

// The skeleton's geometry and per-camera timing values.
struct LargeSensorValues {
    int iHBLK, iVBLK, iFPGAWidth, iFPGAHeight, iVMAXBase;
    int iFrameLengthPkgMin;
    unsigned long long ullLongExpUs;
};

template <class T>
LargeSensorValues ValuesOf(const T& c)
{
    return {c.iHBLK, c.iVBLK, c.iFPGAWidth, c.iFPGAHeight, c.iVMAXBase, c.iFrameLengthPkgMin,
            c.LongExposureThresholdUs()};
}

// The values of a camera object of the skeleton; false when it is not one.
inline bool LargeSensorValuesOf(CCameraBase* pObj, LargeSensorValues* pOut)
{
    if (auto* p = dynamic_cast<CLargeSensorCamera<CCameraBase>*>(pObj)) {
        *pOut = ValuesOf(*p);
        return true;
    }
    if (auto* p = dynamic_cast<CLargeSensorCamera<CCameraCool>*>(pObj)) {
        *pOut = ValuesOf(*p);
        return true;
    }
    return false;
}

class LargeSensorTest : public FrameBufferTest {
protected:
    LargeSensorValues Values() const
    {
        LargeSensorValues v{};
        EXPECT_TRUE(LargeSensorValuesOf(Object(), &v)) << "not a large-sensor camera";
        return v;
    }

    // Writes of one FPGA register (or of the sensor register) since the last ClearLog.
    std::vector<sim::RegisterWrite> Writes(uint8_t bRequest, uint16_t reg) const
    {
        std::vector<sim::RegisterWrite> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(bRequest))
            if (w.usReg == reg)
                out.push_back(w);
        return out;
    }

    // Runs body with the camera's debug log captured; returns the log.
    template <class Body>
    std::string WithLog(Body body)
    {
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        body();
        std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);
        return log;
    }

    bool LongMode() const { return Object()->bLongExpMode; }

    // The start-up of an edition (InitCamera on the camera opened for it): its
    // sensor writes and FPGA control writes after the last write of the
    // register named (a write log's "S10"), in order (the cooler thread's
    // writes left out). Empty, with a failure, when it did not start up.
    std::vector<std::string> StartUpWritesAfter(const char* pszClass, const std::string& reg)
    {
        if (!OpenForStartUp(pszClass))
            return {};
        if (!Object()->InitCamera()) {
            ADD_FAILURE() << "the start-up of " << pszClass << " failed";
            return {};
        }
        const std::vector<std::string> log = WriteLog();
        int last = -1;
        for (int i = 0; i < static_cast<int>(log.size()); i++)
            if (log[i].rfind(reg + "=", 0) == 0)
                last = i;
        if (last < 0) {
            ADD_FAILURE() << "no write of " << reg << " in the start-up of " << pszClass;
            return {};
        }
        std::vector<std::string> after;
        for (int i = last + 1; i < static_cast<int>(log.size()); i++)
            if (log[i][0] == 'S' || log[i].rfind("F0=", 0) == 0)
                after.push_back(log[i]);
        return after;
    }

    // What the interface reports of an edition; it is opened first (its
    // class at its position of the product table).
    struct EditionFacts {
        const char* pszClass;
        int iPosition;
        const char* pszName;
        int iWidth, iHeight;
        double dPixelUm;
        int iBits;
        bool bColor, bCooled, bST4;
    };
    void OpenAndExpectProperties(const EditionFacts& e)
    {
        EXPECT_STREQ(PID_cameras[e.iPosition].pszClass, e.pszClass);
        ASSERT_GE(OpenEdition(e.pszClass), 0);
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, e.pszName);
        EXPECT_EQ(info.iMaxWidth, e.iWidth);
        EXPECT_EQ(info.iMaxHeight, e.iHeight);
        EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
        EXPECT_DOUBLE_EQ(info.dPixelUm, e.dPixelUm);
        EXPECT_EQ(info.iADCBits, e.iBits);
        EXPECT_EQ(info.bCooler, e.bCooled ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bGuidePort, e.bST4 ? EKR_TRUE : EKR_FALSE);
    }

    // One exposure of a table: the FPGA's frame length, the sensor's shutter
    // line (16 bits at ssh1Reg) and the long-exposure mode with the FPGA's
    // wait and trigger mode.
    struct ExposureCase {
        long lExposure;
        unsigned uVmax, uSsh1;
        bool bLong;
    };
    void ExpectExposures(uint16_t ssh1Reg, const std::vector<ExposureCase>& cases)
    {
        using namespace lsreg;
        for (const ExposureCase& c : cases) {
            SCOPED_TRACE(c.lExposure);
            SetControl(EKR_EXPOSURE, c.lExposure);
            EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uVmax);
            EXPECT_EQ(Sensor16(ssh1Reg), c.uSsh1);
            EXPECT_EQ(LongMode(), c.bLong);
            EXPECT_EQ((Fpga(lsreg::kFpgaCtrl) & 0xC0) == 0xC0, c.bLong) << "wait and trigger mode";
        }
    }

    // The values written to the FPGA's control register since the last ClearLog.
    std::vector<unsigned> FpgaCtrlWrites() const
    {
        std::vector<unsigned> ctrl;
        for (const sim::RegisterWrite& w : Writes(sim::kReqWriteFpga, lsreg::kFpgaCtrl))
            ctrl.push_back(w.usValue);
        return ctrl;
    }

    // Whether, in the simulator's log since the last ClearLog, the FPGA was
    // stopped, then the sensor register written, then the FPGA started.
    ::testing::AssertionResult FpgaStoppedAround(uint16_t sensorReg) const
    {
        using namespace lsreg;
        int stopAt = -1, regAt = -1, startAt = -1, i = 0;
        for (const sim::RequestRecord& r : pSim->Requests()) {
            const bool ctrl = r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaCtrl;
            if (ctrl && (r.wIndex & kFpgaCtrlStop) && regAt < 0)
                stopAt = i;
            if (r.bRequest == sim::kReqWriteReg8 && r.wValue == sensorReg && stopAt >= 0 && regAt < 0)
                regAt = i;
            if (ctrl && !(r.wIndex & kFpgaCtrlStop) && regAt >= 0 && startAt < 0)
                startAt = i;
            i++;
        }
        if (stopAt < 0 || regAt < 0 || startAt < 0)
            return ::testing::AssertionFailure() << "stop at " << stopAt << ", write at " << regAt << ", start at "
                                                 << startAt;
        return ::testing::AssertionSuccess();
    }

    // One single exposure of this length with the simulator's log cleared
    // first; its final state, and the camera's debug log in *pLog.
    EKR_EXPOSURE_STATE ExposeFor(long lExposureUs, std::string* pLog)
    {
        SetControl(EKR_EXPOSURE, lExposureUs);
        pSim->ClearLog();
        return ExposeWithLog(*pLog);
    }

    // Video started, two images read and video stopped; the images (empty
    // where none came).
    std::vector<std::vector<uint8_t>> TwoVideoImages()
    {
        std::vector<std::vector<uint8_t>> images;
        EXPECT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int n = 0; n < 2; n++)
            images.push_back(ReadVideo());
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        return images;
    }
};

#endif // EKR_TESTS_LARGESENSORFIXTURE_H
