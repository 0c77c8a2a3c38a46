// The five editions of family 807 through the public interface: properties,
// the controls they offer with their ranges, names and settings keys, and
// what the cooled editions add.
#include <cstring>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "ProductIds.h"

namespace {

// One row drives one run of the parameterised test: pszClass selects the edition to open, and the
// other fields are the answers expected from the camera object and the public interface.
struct EditionCase {
    const char* pszClass;
    const char* pszName;
    // Compared with the object's pszShortName. It can't be derived from pszName by dropping the
    // prefix: the last row pairs "KPL EKR807MM" with "EKR807MM-DDR".
    const char* pszSettingsKey;
    bool bColor;
    bool bCooled;
    bool bST4;
    long lOffsetDefault;
};

// Every pszClass must be unique and begin with the eight characters "CCameraS", because the rest
// of it becomes the test name. In these rows the cooled editions have offset default 3 and no ST4
// port, the uncooled ones offset default 1 and the port.
const EditionCase kEditions[] = {
    {"CCameraS807MC_Pro", "KPL EKR807MC Pro", "EKR807MC Pro", true, true, false, 3},
    {"CCameraS807MC_Skolvar", "KPL EKR807MC Skolvar", "EKR807MC Skolvar", true, true, false, 3},
    {"CCameraS807MC", "KPL EKR807MC", "EKR807MC", true, false, true, 1},
    {"CCameraS807MM_Pro", "KPL EKR807MM Pro", "EKR807MM Pro", false, true, false, 3},
    {"CCameraS807MM_DDR", "KPL EKR807MM", "EKR807MM-DDR", false, false, true, 1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EditionCase& e, std::ostream* os)
{
    *os << e.pszClass;
}

class Edition807Test : public FrameBufferTest, public ::testing::WithParamInterface<EditionCase> {
};

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a function that
// yields a value. If the count call fails and leaves n at 0, the list is empty.
std::vector<std::string> ControlNames(int id)
{
    std::vector<std::string> names;
    int n = 0;
    EXPECT_EQ(EKRGetNumOfControls(id, &n), EKR_OK);
    for (int i = 0; i < n; i++) {
        _EKR_CONTROL_CAPS caps;
        EXPECT_EQ(EKRGetControlCaps(id, i, &caps), EKR_OK);
        names.push_back(caps.szName);
    }
    return names;
}

// Searches by type, since a control's index need not equal its type. Each step overwrites *caps,
// so its content is the wanted control's only when the result is true.
bool FindCaps(int id, EKR_CONTROL_TYPE type, _EKR_CONTROL_CAPS* caps)
{
    int n = 0;
    EKRGetNumOfControls(id, &n);
    for (int i = 0; i < n; i++)
        if (EKRGetControlCaps(id, i, caps) == EKR_OK && caps->eControl == type)
            return true;
    return false;
}

bool Has(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& s : names)
        if (s == name)
            return true;
    return false;
}

TEST_P(Edition807Test, PropertiesControlsAndLimits)
{
    const EditionCase& e = GetParam();
    ASSERT_GE(OpenEdition(e.pszClass), 0);

    // The public interface created the class of the edition's product ID.
    EXPECT_EQ(pSim->Profile().usProductId, EKRProductOfClass(e.pszClass));
    EXPECT_STREQ(Object()->pszShortName, e.pszSettingsKey);

    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_STREQ(info.szName, e.pszName);
    EXPECT_EQ(info.iMaxWidth, 3840);
    EXPECT_EQ(info.iMaxHeight, 2160);
    EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.iBayerPattern, EKR_BAYER_RGGB);
    // The fifth entry compared is the 0 after the last bin, so an additional bin mode would fail
    // here too.
    EXPECT_EQ(std::vector<int>(info.aiBins, info.aiBins + 5), (std::vector<int>{1, 2, 3, 4, 0}));
    std::vector<int> types;
    // The bound of 8 stops the loop even if the end mark is absent. The comparison below is of
    // vectors, so the order of the types counts as well.
    for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        types.push_back(info.aiImageTypes[i]);
    if (e.bColor)
        EXPECT_EQ(types, (std::vector<int>{EKR_IMG_RAW8, EKR_IMG_RGB24, EKR_IMG_Y8, EKR_IMG_RAW16}));
    else
        EXPECT_EQ(types, (std::vector<int>{EKR_IMG_RAW8, EKR_IMG_RAW16}));
    EXPECT_DOUBLE_EQ(info.dPixelUm, 2.9);
    EXPECT_EQ(info.bCooler, e.bCooled ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, e.bST4 ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bDeviceUSB3, EKR_TRUE);
    EXPECT_EQ(info.bHostUSB3, EKR_TRUE);
    EXPECT_EQ(info.iADCBits, 12);
    EXPECT_EQ(info.bTriggerCapable, EKR_TRUE); // the simulated FPGA reports trigger modes

    const std::vector<std::string> names = ControlNames(iId);
    for (const char* name : {"Gain", "Exposure", "Offset", "BandWidth", "Temperature", "HardwareBin", "HighSpeedMode"})
        EXPECT_TRUE(Has(names, name)) << name;
    for (const char* name : {"Gamma", "OverCLK", "PatternAdjust"})
        EXPECT_FALSE(Has(names, name)) << name;
    // Equality checks both directions: the control must be present in colour editions and absent
    // in mono ones.
    EXPECT_EQ(Has(names, "WB_R"), e.bColor);
    EXPECT_EQ(Has(names, "WB_B"), e.bColor);
    EXPECT_EQ(Has(names, "TargetTemp"), e.bCooled);
    EXPECT_EQ(Has(names, "CoolerOn"), e.bCooled);

    struct Range {
        EKR_CONTROL_TYPE type;
        long lMin, lMax, lDefault;
        bool bAuto;
    };
    std::vector<Range> ranges = {
        {EKR_GAIN, 0, 600, 200, true},
        {EKR_EXPOSURE, 32, 2000000000, 10000, true},
        {EKR_OFFSET, 0, 200, e.lOffsetDefault, false},
        {EKR_BANDWIDTH, 40, 100, -1, true}, // its default is the control table's
    };
    if (e.bColor) {
        ranges.push_back({EKR_WB_R, 1, 99, 55, true});
        ranges.push_back({EKR_WB_B, 1, 99, 75, true});
    }
    for (const Range& r : ranges) {
        _EKR_CONTROL_CAPS caps;
        // Fatal on purpose: caps has no initial value, so the comparisons below need a successful
        // search.
        ASSERT_TRUE(FindCaps(iId, r.type, &caps)) << r.type;
        EXPECT_EQ(caps.lMin, r.lMin) << caps.szName;
        EXPECT_EQ(caps.lMax, r.lMax) << caps.szName;
        // A negative lDefault means "not compared"; for the bandwidth row only the limits and the
        // auto flag are checked.
        if (r.lDefault >= 0) {
            EXPECT_EQ(caps.lDefault, r.lDefault) << caps.szName;
        }
        EXPECT_EQ(caps.bAutoCapable, r.bAuto ? EKR_TRUE : EKR_FALSE) << caps.szName;
    }
    // This is the control's current value after opening, whereas the loop compared the default
    // reported in its caps.
    EXPECT_EQ(Control(EKR_OFFSET), e.lOffsetDefault);

    // Reference gains and offsets are the family's in every edition.
    int offsetLow = 0, offsetUnity = 0, highGain = 0, offsetHigh = 0;
    ASSERT_EQ(EKRGetGainOffset(iId, &offsetLow, &offsetUnity, &highGain, &offsetHigh), EKR_OK);
    EXPECT_EQ(offsetLow, 3);
    EXPECT_EQ(offsetUnity, 3);
    EXPECT_EQ(highGain, 450);
    EXPECT_EQ(offsetHigh, 15);
    // Starting at -1 makes the expected low gain of 0 meaningful: a call that left the variable
    // untouched would fail.
    int lowGain = -1, unityGain = -1;
    ASSERT_EQ(EKRGetLMHGainOffset(iId, &lowGain, &unityGain, &highGain, &offsetHigh), EKR_OK);
    EXPECT_EQ(lowGain, 0);
    EXPECT_EQ(unityGain, 252);
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, 9.4f);
}

INSTANTIATE_TEST_SUITE_P(Family807, Edition807Test, ::testing::ValuesIn(kEditions),
                         [](const ::testing::TestParamInfo<EditionCase>& info) {
                             // Skips "CCameraS", so "CCameraS807MC_Pro" yields the test name
                             // "807MC_Pro". GoogleTest requires unique names for the instances.
                             return std::string(info.param.pszClass + 8);
                         });

// Separate from the parameterised fixture, so its test picks its own editions and runs once
// instead of once per row.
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
    // Read through the simulator, as the camera has been closed by now; pCool isn't used after the
    // close.
    EXPECT_EQ(pSim->CoolerPower(), 0.0);

    ASSERT_GE(OpenEdition("CCameraS807MC"), 0);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(Object()), nullptr);
}

} // namespace
