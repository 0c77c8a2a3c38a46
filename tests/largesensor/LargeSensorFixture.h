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
#include "largesensor/LargeSensorCamera.h"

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
