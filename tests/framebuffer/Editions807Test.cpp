// What the cooled editions of family 807 add: the cooler thread and the cooler
// off at open and at close. (Properties and controls of the five editions are
// checked with those of the other families, in EditionsTest.cpp.)
#include <cstring>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "ProductIds.h"

namespace {

class Cooled807Test : public FrameBufferTest {
};

// Cooled editions start their cooler thread with the cooler off and stop it at
// close; uncooled editions run no cooler.
TEST_F(Cooled807Test, CoolerRunsOnlyInCooledEditions)
{
    ASSERT_GE(OpenEdition("CCameraS807MC_Pro"), 0);
    CCameraBase* pObj = Object();
    auto* pCool = dynamic_cast<CCameraCool*>(pObj);
    ASSERT_NE(pCool, nullptr);
    EXPECT_TRUE(pCool->thrAutoTemp.IsRunning());
    EXPECT_EQ(Control(EKR_COOLER_ON), 0);
    EXPECT_EQ(Control(EKR_COOL_POWER_PERC), 0);
    EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    EXPECT_EQ(pSim->CoolerPower(), 0.0);

    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(Object()), nullptr);
}

} // namespace
