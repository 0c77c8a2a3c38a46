// The editions of families 807, 809, 831, 848 and 811 (set A) and 802 and
// 805 (set B) through the public interface: properties, names and settings keys, the controls each offers
// with their ranges and defaults, the reference gains, and the cooler of the
// cooled editions.
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FamilyCases.h"
#include "ProductIds.h"

namespace {

// What every edition of a family reports.
struct FamilyValues {
    // Full unbinned frame size, compared with the maximum width and height in the property record;
    // the test sets no image format.
    int iMaxWidth, iMaxHeight;
    double dPixelUm;
    // Compared as a whole list, so the order counts as well as the values.
    std::vector<int> vBins;
    // Checked on the camera object's own field, not through the property record, which holds for
    // the ratio of both sets in split families such as 802.
    float fElecPerADU;
    // Serves twice: as the default in the reported control range and as the value the control
    // holds right after opening.
    long lGainDefault;
    // Only the upper limit belongs to the family; the default offset differs between editions and
    // is kept in EditionCase.
    long lOffsetMax;
    // Defaults of the two white balance controls. Mono rows carry them too, but the test reads
    // them only when bColor is set.
    long lWBR, lWBB;                        // colour editions
    int iLowGain, iUnityGain, iHighGain;    // reference gains
    // Offsets that go with the three gains above, in the same order.
    int iOffsetLow, iOffsetUnity, iOffsetHigh;
    bool bHighSpeedControl;
    bool bTriggerReadout; // the board reports trigger modes (edge and level)
    // This member and the next stay last because the tables fill the struct by position: a row
    // that stops after bTriggerReadout gets 12 bits and a hardware bin control.
    int iADCBits = 12;
    bool bHardwareBinControl = true;
};

// Read by position after the bins: 9.4 electrons per ADU, default gain 200, offset limit 200,
// white balance 55 and 75, gains 0, 252 and 450 with offsets 3, 3 and 15, then the two flags. This
// is the only row with bTriggerReadout true, so the trigger branch of the test is exercised by the
// 807 editions alone.
const FamilyValues k807 = {3840, 2160, 2.9, {1, 2, 3, 4}, 9.4f, 200, 200, 55, 75, 0, 252, 450, 3, 3, 15, true, true};
const FamilyValues k809 = {1920, 1080, 2.9, {1, 2}, 9.45f, 0, 300, 55, 75, 0, 252, 450, 2, 5, 15, true, false};
// Without high speed, yet still with hardware bin, since the omitted last member defaults to true.
const FamilyValues k831 = {3552, 3552, 2.0, {1, 2, 3, 4}, 2.59f, 200, 200, 55, 75, 0, 180, 378, 3, 3, 11, false, false};
const FamilyValues k848 = {3840, 2160, 2.0, {1, 2, 3, 4}, 2.68f, 200, 350, 62, 99, 0, 182, 380, 3, 3, 15, true, false};
const FamilyValues k811 = {3840, 2160, 2.9, {1, 2, 3, 4}, 3.18f, 200, 400, 57, 68, 0, 100, 300, 0, 0, 0, true, false};
// Family 802's cooled and uncooled editions differ in electrons per ADU.
const FamilyValues k802Pro = {2608, 1984, 2.0, {1, 2, 3, 4}, 8.95f, 0, 300, 55, 75, 0, 170, 380, 2, 5, 15, true, false};
const FamilyValues k802DDR = {2608, 1984, 2.0, {1, 2, 3, 4}, 1.5f, 0, 300, 55, 75, 0, 170, 380, 2, 5, 15, true, false};
// Same as k809 except for the frame size and the electrons per ADU.
const FamilyValues k805 = {2704, 1536, 2.9, {1, 2}, 8.95f, 0, 300, 55, 75, 0, 252, 450, 2, 5, 15, true, false};
// Family 842's values go crosswise: the cooled colour and the uncooled mono
// edition share one set, the other two the other.
const FamilyValues k842High = {3864, 2192, 1.45, {1, 2, 3, 4}, 8.95f, 0, 300, 55, 75, 0, 190, 450, 2, 5, 15, true,
                                false};
const FamilyValues k842Low = {3864, 2192, 1.45, {1, 2, 3, 4}, 1.5f, 0, 300, 55, 75, 0, 35, 300, 2, 5, 15, true, false};
// The trailing 10 replaces the default of 12 ADC bits; hardware bin keeps its default.
const FamilyValues k810Pro = {1920, 1080, 2.7, {1, 2, 3, 4}, 8.95f, 0, 300, 55, 75, 0, 190, 450, 2, 5, 15, true, false,
                              10};
const FamilyValues k810DDR = {1920, 1080, 2.7, {1, 2, 3, 4}, 1.5f, 0, 300, 55, 75, 0, 35, 300, 2, 5, 15, true, false,
                              10};
// Family 821 offers neither hardware bin nor high speed.
const FamilyValues k821 = {4000, 3000, 1.6, {1, 2, 3, 4}, 1.5f, 0, 300, 55, 75, 0, 170, 380, 2, 5, 15, false, false,
                          10, false};
const FamilyValues k812 = {3840, 2160, 2.0, {1, 2, 3, 4}, 3.18f, 200, 200, 52, 95, 0, 100, 360, 10, 20, 70, true, false};

// One row per edition: what differs within a family stands here, the rest is reached through
// pFamily. Several rows share one FamilyValues, so changing a family constant changes the
// expectation for each edition pointing at it.
struct EditionCase {
    // Key for both opening the simulated camera and looking up the product ID it must report.
    const char* pszClass;
    const char* pszName;
    // Not always the display name without its prefix: the DDR editions have "-DDR" here and not in
    // pszName.
    const char* pszSettingsKey;
    const FamilyValues* pFamily;
    bool bColor;
    bool bCooled;
    // Kept apart from bCooled because the two are independent: the 807 Pro editions have no guide
    // port, while the 802 Pro editions have both a cooler and a port.
    bool bST4;
    // Varies inside a family: 3 for the cooled 807 editions, 1 for the uncooled ones.
    long lOffsetDefault;
};

const EditionCase kEditions[] = {
    {"CCameraS807MC_Pro", "KPL EKR807MC Pro", "EKR807MC Pro", &k807, true, true, false, 3},
    {"CCameraS807MC_Skolvar", "KPL EKR807MC Skolvar", "EKR807MC Skolvar", &k807, true, true, false, 3},
    {"CCameraS807MC", "KPL EKR807MC", "EKR807MC", &k807, true, false, true, 1},
    {"CCameraS807MM_Pro", "KPL EKR807MM Pro", "EKR807MM Pro", &k807, false, true, false, 3},
    {"CCameraS807MM_DDR", "KPL EKR807MM", "EKR807MM-DDR", &k807, false, false, true, 1},
    {"CCameraS809MC_Pro", "KPL EKR809MC Pro", "EKR809MC Pro", &k809, true, true, false, 15},
    {"CCameraS809MM_Pro", "KPL EKR809MM Pro", "EKR809MM Pro", &k809, false, true, false, 15},
    {"CCameraS809MC", "KPL EKR809MC", "EKR809MC", &k809, true, false, true, 15},
    {"CCameraS809MM_DDR", "KPL EKR809MM", "EKR809MM-DDR", &k809, false, false, true, 15},
    {"CCameraS831MC_DDR", "KPL EKR831MC", "EKR831MC-DDR", &k831, true, false, true, 1},
    {"CCameraS831MM_DDR", "KPL EKR831MM", "EKR831MM-DDR", &k831, false, false, true, 1},
    {"CCameraS831MC_Pro", "KPL EKR831MC Pro", "EKR831MC Pro", &k831, true, true, false, 3},
    {"CCameraS831MM_Pro", "KPL EKR831MM Pro", "EKR831MM Pro", &k831, false, true, false, 3},
    {"CCameraS848MC_Pro", "KPL EKR848MC Pro", "EKR848MC Pro", &k848, true, true, false, 3},
    {"CCameraS848MC", "KPL EKR848MC", "EKR848MC", &k848, true, false, true, 3},
    {"CCameraS848MM", "KPL EKR848MM", "EKR848MM", &k848, false, false, true, 3},
    {"CCameraS811MC_Pro", "KPL EKR811MC Pro", "EKR811MC Pro", &k811, true, true, false, 1},
    {"CCameraS811MC", "KPL EKR811MC", "EKR811MC", &k811, true, false, true, 1},
    {"CCameraS802MM_DDR", "KPL EKR802MM", "EKR802MM-DDR", &k802DDR, false, false, true, 15},
    {"CCameraS802MC_DDR", "KPL EKR802MC", "EKR802MC-DDR", &k802DDR, true, false, true, 15},
    {"CCameraS802MM_Pro", "KPL EKR802MM Pro", "EKR802MM Pro", &k802Pro, false, true, true, 15},
    {"CCameraS802MC_Pro", "KPL EKR802MC Pro", "EKR802MC Pro", &k802Pro, true, true, true, 15},
    {"CCameraS805MM_DDR", "KPL EKR805MM", "EKR805MM-DDR", &k805, false, false, true, 15},
    {"CCameraS805MC_DDR", "KPL EKR805MC", "EKR805MC-DDR", &k805, true, false, true, 15},
    {"CCameraS805MM_Pro", "KPL EKR805MM-Pro", "EKR805MM-Pro", &k805, false, true, true, 15},
    {"CCameraS805MC_Pro", "KPL EKR805MC-Pro", "EKR805MC-Pro", &k805, true, true, true, 15},
    {"CCameraS842MM_DDR", "KPL EKR842MM", "EKR842MM-DDR", &k842High, false, false, true, 15},
    {"CCameraS842MC_DDR", "KPL EKR842MC", "EKR842MC-DDR", &k842Low, true, false, true, 15},
    {"CCameraS842MM_Pro", "KPL EKR842MM-Pro", "EKR842MM-Pro", &k842Low, false, true, true, 15},
    {"CCameraS842MC_Pro", "KPL EKR842MC-Pro", "EKR842MC-Pro", &k842High, true, true, true, 15},
    {"CCameraS810MC_DDR", "KPL EKR810MC", "EKR810MC-DDR", &k810DDR, true, false, true, 15},
    {"CCameraS810MC_Pro", "KPL EKR810MC-Pro", "EKR810MC-Pro", &k810Pro, true, true, true, 15},
    {"CCameraS821MC_DDR", "KPL EKR821MC", "EKR821MC-DDR", &k821, true, false, true, 15},
    {"CCameraS812MC", "KPL EKR812MC", "EKR812MC", &k812, true, false, true, 1},
    {"CCameraS812MC_Pro", "KPL EKR812MC Pro", "EKR812MC Pro", &k812, true, true, false, 1},
};

class EditionTest : public FrameBufferTest, public ::testing::WithParamInterface<EditionCase> {
};

// Runs once per row of kEditions. It opens the edition, then compares properties, modes, controls,
// reference gains and cooler in turn; apart from the camera mode, which is put back to free run,
// it only reads, so the control values seen are those left by opening.
TEST_P(EditionTest, PropertiesControlsAndLimits)
{
    const EditionCase& e = GetParam();
    const FamilyValues& f = *e.pFamily;
    // Fatal on failure, since everything below uses iId or dereferences Object().
    ASSERT_GE(OpenEdition(e.pszClass), 0);

    // The public interface created the class of the edition's product ID,
    // which keeps its settings under the short name.
    EXPECT_EQ(pSim->Profile().usProductId, EKRProductOfClass(e.pszClass));
    EXPECT_EQ(Object()->iPID, EKRProductOfClass(e.pszClass));
    EXPECT_STREQ(Object()->pszShortName, e.pszSettingsKey);

    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_STREQ(info.szName, e.pszName);
    EXPECT_EQ(info.iMaxWidth, f.iMaxWidth);
    EXPECT_EQ(info.iMaxHeight, f.iMaxHeight);
    EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
    // Expected from mono editions too; bColor is what tells the two apart.
    EXPECT_EQ(info.iBayerPattern, EKR_BAYER_RGGB);
    std::vector<int> bins;
    // A 0 ends the list, and the index is tested before the entry is read. For k809 the loop
    // collects 1 and 2 and stops at the third entry.
    for (int i = 0; i < 16 && info.aiBins[i] != 0; i++)
        bins.push_back(info.aiBins[i]);
    EXPECT_EQ(bins, f.vBins);
    std::vector<int> types;
    for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        types.push_back(info.aiImageTypes[i]);
    // Order matters here as well. The extra parentheses around the vector keep the commas in its
    // braces from being taken as separators of macro arguments.
    if (e.bColor)
        EXPECT_EQ(types, (std::vector<int>{EKR_IMG_RAW8, EKR_IMG_RGB24, EKR_IMG_Y8, EKR_IMG_RAW16}));
    else
        EXPECT_EQ(types, (std::vector<int>{EKR_IMG_RAW8, EKR_IMG_RAW16}));
    EXPECT_DOUBLE_EQ(info.dPixelUm, f.dPixelUm);
    EXPECT_EQ(info.bCooler, e.bCooled ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, e.bST4 ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bDeviceUSB3, EKR_TRUE);
    EXPECT_EQ(info.bHostUSB3, EKR_TRUE);
    EXPECT_EQ(info.iADCBits, f.iADCBits);
    // Trigger modes only where the family has a trigger read-out: the board
    // reports them, and the camera offers what the board reports.
    EXPECT_EQ(info.bTriggerCapable, f.bTriggerReadout ? EKR_TRUE : EKR_FALSE);
    _EKR_SUPPORTED_MODE modes;
    ASSERT_EQ(EKRGetCameraSupportMode(iId, &modes), EKR_OK);
    std::vector<int> offered;
    for (int i = 0; i < 16 && modes.aeModes[i] != EKR_CAM_MODE_LIST_END; i++)
        offered.push_back(modes.aeModes[i]);
    // Free run comes first and is expected from every edition, with or without trigger modes.
    std::vector<int> expected = {EKR_CAM_MODE_FREE_RUN};
    // Relies on the mode constants from SOFT_EDGE to EXT_LOW_LEVEL being consecutive and offered
    // in ascending order; a constant inserted between them would become expected too.
    if (f.bTriggerReadout)
        for (int m = EKR_CAM_MODE_SOFT_EDGE; m <= EKR_CAM_MODE_EXT_LOW_LEVEL; m++)
            expected.push_back(m);
    EXPECT_EQ(offered, expected);
    // Checks that the offered list is also enforced: a mode missing from it must be refused with
    // EKR_ERROR_BAD_MODE.
    EXPECT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), f.bTriggerReadout ? EKR_OK : EKR_ERROR_BAD_MODE);
    // Returns to free run, so the remaining checks see the same mode whether the trigger mode was
    // accepted or refused.
    EXPECT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_FREE_RUN), EKR_OK);
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, f.fElecPerADU);

    const std::vector<std::string> names = ControlNames(iId);
    for (const char* name : {"Gain", "Exposure", "Offset", "BandWidth", "Temperature"})
        EXPECT_TRUE(Has(names, name)) << name;
    EXPECT_EQ(Has(names, "HardwareBin"), f.bHardwareBinControl);
    // Controls that none of these editions may offer, whatever its family.
    for (const char* name : {"Gamma", "OverCLK", "PatternAdjust", "AntiDewHeater"})
        EXPECT_FALSE(Has(names, name)) << name;
    EXPECT_EQ(Has(names, "HighSpeedMode"), f.bHighSpeedControl);
    EXPECT_EQ(Has(names, "WB_R"), e.bColor);
    EXPECT_EQ(Has(names, "WB_B"), e.bColor);
    EXPECT_EQ(Has(names, "MonoBin"), e.bColor);
    EXPECT_EQ(Has(names, "TargetTemp"), e.bCooled);
    EXPECT_EQ(Has(names, "CoolerOn"), e.bCooled);

    // Each entry gives the control, its minimum, maximum and default. For the 807MC Pro the offset
    // must run from 0 to 200 with default 3, for the plain 807MC with default 1.
    std::vector<ControlRange> ranges = {
        {EKR_GAIN, 0, 600, f.lGainDefault, true},
        {EKR_EXPOSURE, 32, 2000000000, 10000, true},
        {EKR_OFFSET, 0, f.lOffsetMax, e.lOffsetDefault, false},
        {EKR_BANDWIDTH, 40, 100, -1, true}, // its default is the control table's
    };
    // Added only for colour editions, because mono ones must not list these controls at all. The
    // default may lie on the limit, as k848's 99 for blue does.
    if (e.bColor) {
        ranges.push_back({EKR_WB_R, 1, 99, f.lWBR, true});
        ranges.push_back({EKR_WB_B, 1, 99, f.lWBB, true});
    }
    ExpectRanges(iId, ranges);
    // The ranges above cover the reported defaults; these reads confirm that opening really
    // applied them.
    EXPECT_EQ(Control(EKR_GAIN), f.lGainDefault);
    EXPECT_EQ(Control(EKR_OFFSET), e.lOffsetDefault);
    if (e.bColor) {
        EXPECT_EQ(Control(EKR_WB_R), f.lWBR);
        EXPECT_EQ(Control(EKR_WB_B), f.lWBB);
    }

    // Reference gains and offsets are the family's in every edition.
    int offsetLow = -1, offsetUnity = -1, highGain = -1, offsetHigh = -1;
    // The outputs are not grouped by kind: two offsets, then the high gain, then its offset. They
    // start at -1, which no family expects, so an output left unwritten shows up even where 0 is
    // right, as for k811.
    ASSERT_EQ(EKRGetGainOffset(iId, &offsetLow, &offsetUnity, &highGain, &offsetHigh), EKR_OK);
    EXPECT_EQ(offsetLow, f.iOffsetLow);
    EXPECT_EQ(offsetUnity, f.iOffsetUnity);
    EXPECT_EQ(highGain, f.iHighGain);
    EXPECT_EQ(offsetHigh, f.iOffsetHigh);
    int lowGain = -1, unityGain = -1;
    // Supplies the low and unity gains, which the call above does not return. It also overwrites
    // highGain and offsetHigh, so their comparisons have to come before it.
    ASSERT_EQ(EKRGetLMHGainOffset(iId, &lowGain, &unityGain, &highGain, &offsetHigh), EKR_OK);
    EXPECT_EQ(lowGain, f.iLowGain);
    EXPECT_EQ(unityGain, f.iUnityGain);

    // Cooled editions run their cooler thread, with the cooler off.
    auto* pCool = dynamic_cast<CCameraCool*>(Object());
    // The cast yields null for a class not derived from CCameraCool, so the class hierarchy itself
    // must agree with the table.
    EXPECT_EQ(pCool != nullptr, e.bCooled);
    if (pCool) {
        EXPECT_TRUE(pCool->thrAutoTemp.IsRunning());
        EXPECT_EQ(Control(EKR_COOLER_ON), 0);
    }
}

// TEST_P only defines the test body; without this instantiation no row of kEditions would run. A
// new edition needs just a new row in the table.
EKR_INSTANTIATE_FOR_EDITIONS(EditionTest, kEditions);

} // namespace
