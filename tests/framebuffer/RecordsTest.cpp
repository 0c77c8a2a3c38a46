// Every edition record of every set: registered at its product-table
// position, creatable under its name with its settings key, defaults within
// its limits, a well-formed bin list and white balance exactly in the colour
// editions. And the registry's refusals: a class no table entry names, and a
// second, different class at a position already taken.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "CameraBase.h"
#include "CameraFactory.h"
#include "EKRLog.h"
#include "ModelRecords.h"
#include "ProductIds.h"
#include "TestUtil.h"

namespace {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { MakePrivateHome("records"); }
};

TEST_F(RecordsTest, EveryRecordIsRegisteredCreatableAndConsistent)
{
    std::set<std::string> classes;
    int records = 0;
    ForEachEditionRecord([&](const CameraRecord& r) {
        records++;
        SCOPED_TRACE(r.pszClass);
        EXPECT_TRUE(CheckCameraRecord(r));
        EXPECT_TRUE(classes.insert(r.pszClass).second) << "two records name the class";

        const int pid = EKRProductOfClass(r.pszClass);
        ASSERT_GE(pid, 0) << "no product-table entry";
        const CameraFactory factory = FindCameraClass(EKRProductIndex(pid));
        ASSERT_NE(factory, nullptr) << "not registered";
        std::unique_ptr<CCameraBase> cam(factory());
        EXPECT_EQ(cam->iPID, pid);
        EXPECT_STREQ(cam->pszCameraName, r.pszName);
        EXPECT_STREQ(cam->pszShortName, r.pszShortName);

        EXPECT_TRUE(RecordBinsWellFormed(r));
        EXPECT_GE(r.iGainDefault, r.iGainMin);
        EXPECT_LE(r.iGainDefault, r.iGainMax);
        EXPECT_LE(r.iAutoGainMax, r.iGainMax);
        EXPECT_GE(r.iExpDefault, r.iExpMin);
        EXPECT_LE(r.iExpDefault, r.iExpMax);
        EXPECT_GE(r.iGammaDefault, r.iGammaMin);
        EXPECT_LE(r.iGammaDefault, r.iGammaMax);
        EXPECT_GE(r.iOffsetDefault, r.iOffsetMin);
        EXPECT_LE(r.iOffsetDefault, r.iOffsetMax);
        EXPECT_GE(r.iFPSPerc, r.iBandwidthMin);
        EXPECT_LE(r.iFPSPerc, r.iBandwidthMax);
        EXPECT_GE(r.iFPSPercUSB3Default, r.iBandwidthMin);
        EXPECT_LE(r.iFPSPercUSB3Default, r.iBandwidthMax);
        if (r.bColor) {
            EXPECT_LT(r.iWBMin, r.iWBMax);
            EXPECT_GE(r.iWBRDefault, r.iWBMin);
            EXPECT_LE(r.iWBRDefault, r.iWBMax);
            EXPECT_GE(r.iWBBDefault, r.iWBMin);
            EXPECT_LE(r.iWBBDefault, r.iWBMax);
        } else {
            EXPECT_EQ(r.iWBMin | r.iWBMax | r.iWBRDefault | r.iWBBDefault, 0) << "white balance on a mono edition";
        }
        EXPECT_EQ(cam->bCtrlWB_R, r.bColor);
        EXPECT_EQ(cam->bSupportRGB24, r.bColor);
        EXPECT_EQ(cam->bIsCooler, r.bCooled);
        EXPECT_EQ(cam->bCtrlHardwareBin, r.bCtrlHardwareBin);
    });
    EXPECT_EQ(records, 18     // set A
                           + 15   // set B
                           + 2    // the cooled editions' family 812
                           + 6    // the cooled families 816, 827 and 849
                           + 4    // the cooled editions' families 801 and 826
                           + 7    // the own-register set
                           + 2    // the standby set's family 824
                           + 4    // the standby set's family 817
                           + 1    // the standby set's family 814
                           + 1    // the standby set's family 830
                           + 4    // the standby set's family 834
                           + 2    // the standby set's families 839 and 841
                           + 1    // the standby set's family 840
                           + 5    // the large-sensor set's family 843
                           + 2    // the large-sensor set's family 804
                           + 4    // the large-sensor set's families 825, 837 and 844
                           + 2    // the older-FPGA set's family 813
                           + 2    // the own-register set's family 822
                           + 1    // the own-register set's family 815
                           + 1    // the own-register set's family 833
                           + 2    // the older-FPGA set's family 850
                           + 1    // the older-FPGA set's family 851
                           + 7    // the small-sensor set's family 838
                           + 2    // the PYTHON-sensor set's family 803
                           + 5    // the small-sensor set's family 832
                           + 3    // the small-sensor set's family 845
                           + 6    // the small-sensor set's family 847
                           + 3    // the small-resolution family 823
                           + 7    // the older-FPGA set's family 819
                           + 2    // the cooled editions' family 820
                           + 4    // the small-resolution families 806 and 846
                           + 1    // the older-FPGA set's family 829
                           + 1    // the older-FPGA set's family 835
                           + 4    // the direct-register set's family 818 (Mini and S editions)
                           + 1    // the direct-register set's family 808 (the Mini)
                           + 4    // the small-resolution families 828, 852 and 836
                           + 2    // family 818's USB 2.0 editions
                           + 4    // the USB 2.0 synchronous families 854, 855 and 856
                           + 1);  // the USB 2.0 family 857
}

CCameraBase* OtherClass()
{
    return nullptr;
}

// The registry keeps the class registered first at a position and says why
// it refuses another; a class the product table does not name registers
// nowhere, with a log line.
TEST_F(RecordsTest, RegistryRefusesUnknownClassesAndSecondRegistrations)
{
    g_bDebugPrint = true;
    const int position = EKRProductIndex(EKRProductOfClass("CCameraS807MC"));
    ASSERT_GE(position, 0);
    const CameraFactory registered = FindCameraClass(position);
    ASSERT_NE(registered, nullptr);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegisterCameraClass("CCameraS807MC", &OtherClass), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FindCameraClass(position), registered);
    EXPECT_NE(err.find("CCameraS807MC refused: position " + std::to_string(position)), std::string::npos) << err;

    // The same class again changes nothing and is no error.
    EXPECT_EQ(RegisterCameraClass("CCameraS807MC", registered), 1);
    EXPECT_EQ(FindCameraClass(position), registered);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegisterCameraClass("CCameraS999MC", &OtherClass), 0);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CCameraS999MC not registered: no product-table entry names it"), std::string::npos) << err;
    g_bDebugPrint = false;
}

// A control set on a camera object before its initialisation (no frame time
// computed yet, the device closed) leaves the frame-rate estimate finite: the
// estimate never divides by a zero frame time or line length.
TEST_F(RecordsTest, ControlsBeforeInitialisationKeepTheFrameRateFinite)
{
    ForEachEditionRecord([&](const CameraRecord& r) {
        SCOPED_TRACE(r.pszClass);
        const CameraFactory factory = FindCameraClass(EKRProductIndex(EKRProductOfClass(r.pszClass)));
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<CCameraBase> cam(factory());
        cam->SetExp(10000, false);
        cam->SetGain(r.iGainDefault, false);
        cam->SetFPSPerc(80, false);
        EXPECT_TRUE(std::isfinite(cam->fMaxFPS));
        EXPECT_TRUE(std::isfinite(cam->fMaxDataRate));
    });
}

} // namespace
