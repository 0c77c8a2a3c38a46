// A control set that answers an error changes nothing: the control reads
// back the value it had, whether the camera refused the value before any
// request (an offset without a register, a bandwidth fixed at long
// exposures, a clock the 856 does not have) or a request to the camera went
// unanswered (gain and offset).
#include <gtest/gtest.h>

#include <string>

#include "EKRCamera2.h"
#include "ModelFixture.h"

namespace control_refusal {

class ControlRefusalTest : public ModelTest {};

// Values the camera refuses, each on a camera that answers.
TEST_F(ControlRefusalTest, ARefusedValueLeavesTheControlAsItWas)
{
    struct Case {
        const char* pszClass;
        EKR_CONTROL_TYPE eControl;
        long lValue;
        long lExposureUs; // set first (0: left as it is)
        const char* pszWhy;
    } const cases[] = {
        {"CCameraS810MC_Pro", EKR_OFFSET, 100, 0, "the sensor has no offset register"},
        {"CCameraS818MM", EKR_BANDWIDTH, 60, 200000, "the bandwidth is fixed above 100 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + ": " + c.pszWhy);
        FreshBus();
        ASSERT_GE(OpenClass(c.pszClass), 0);
        if (c.lExposureUs)
            SetControl(EKR_EXPOSURE, c.lExposureUs);
        const long lBefore = Control(c.eControl);
        ASSERT_NE(lBefore, c.lValue);
        EXPECT_EQ(EKRSetControlValue(iId, c.eControl, c.lValue, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(c.eControl), lBefore);
    }
}

// Gain, offset and exposure on a camera that stops answering: the set fails
// and the control keeps its value; once the camera answers again the same set
// is taken. The long exposures switch the long-exposure mode before the write
// that fails.
TEST_F(ControlRefusalTest, AValueTheCameraDidNotTakeLeavesTheControlAsItWas)
{
    struct Case {
        const char* pszClass;
        EKR_CONTROL_TYPE eControl;
        long lValue;
    } const cases[] = {
        {"CCameraS807MC_Pro", EKR_GAIN, 150},
        {"CCameraS807MC_Pro", EKR_OFFSET, 40},
        {"CCameraS856MM", EKR_GAIN, 60},
        {"CCameraS853MM_Pro", EKR_OFFSET, 40},
        {"CCameraS807MC_Pro", EKR_EXPOSURE, 2000000},
        {"CCameraS853MM_Pro", EKR_EXPOSURE, 2000000},
        {"CCameraS856MM", EKR_EXPOSURE, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + ": control " + std::to_string(c.eControl) + " to " +
                     std::to_string(c.lValue));
        FreshBus();
        ASSERT_GE(OpenClass(c.pszClass), 0);
        const long lBefore = Control(c.eControl);
        ASSERT_NE(lBefore, c.lValue);
        pSim->StopAnswering();
        EXPECT_EQ(EKRSetControlValue(iId, c.eControl, c.lValue, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(c.eControl), lBefore);
        pSim->ClearRequestFaults();
        pSim->SetSilent(false);
        EXPECT_EQ(EKRSetControlValue(iId, c.eControl, c.lValue, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(c.eControl), c.lValue);
    }
}

} // namespace control_refusal
