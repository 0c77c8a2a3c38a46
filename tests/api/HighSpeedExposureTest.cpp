// The high-speed mode of the cameras whose sensor clock follows the exposure
// (818 MC, 818 MM, 808 MM Mini): the clock changes only at exposures up to
// 99,999 us, so from 100,000 us on the mode cannot be switched on. One rule
// on all three: switching it on there answers EKR_ERROR_FAILED and leaves it
// off; at 99,999 us it is taken; switching it off is always taken.
#include <gtest/gtest.h>

#include <string>

#include "ModelFixture.h"

namespace high_speed_exposure {

class HighSpeedExposureTest : public ModelTest {};

TEST_F(HighSpeedExposureTest, SwitchedOnOnlyWhereTheClockFollowsTheExposure)
{
    for (const char* pszClass : {"CCameraS818MC", "CCameraS818MM", "CCameraS808MM_Mini"}) {
        SCOPED_TRACE(pszClass);
        FreshBus();
        ASSERT_GE(OpenClass(pszClass), 0);
        SetControl(EKR_EXPOSURE, 100000);
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_ERROR_FAILED);
        EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 0);
        SetControl(EKR_EXPOSURE, 99999);
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 1);
        SetControl(EKR_EXPOSURE, 100000);
        EXPECT_EQ(EKRSetControlValue(iId, EKR_HIGH_SPEED_MODE, 0, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_HIGH_SPEED_MODE), 0);
    }
}

} // namespace high_speed_exposure
