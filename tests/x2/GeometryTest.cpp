// Chip geometry, FITS keys and the extended setting through the plug-in.
#include "X2Host.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace geometry_test_file {

namespace {

const enumCameraIndex kCam = CI_PLUGIN;
const enumWhichCCD kCcd = CCD_IMAGER;

struct ChipSize {
    // Both sizes start at -1, so an output the driver never writes differs from the 0 it reports
    // for an unlinked camera or a bin below 1.
    int iWidth = -1, iHeight = -1;
};

// Uses one bin for both axes and expects the return code 0 in every case, including bin 0 and an
// unlinked driver. The call is more than a query: the bin it passes carries over to the next
// exposure, so the order of calls matters to a test that exposes afterwards.
ChipSize GetChipSize(CameraDriverInterface* p, int bin)
{
    ChipSize s;
    int third = 0;
    EXPECT_EQ(0, p->CCGetChipSize(kCam, kCcd, bin, bin, false, s.iWidth, s.iHeight, third));
    return s;
}

// The FITS keys of one kind as the host collects them: "key=value".
std::vector<std::string> IntegerKeys(CameraDriverInterface* p, std::vector<std::string>* pComments = nullptr)
{
    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    int n = -1;
    EXPECT_EQ(0, pFits->countOfIntegerFields(n));
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) {
        FakeString key, comment;
        // The start value ends up in the "key=value" text if the driver leaves the output alone,
        // which makes the caller's comparison fail visibly.
        int value = -999999;
        EXPECT_EQ(0, pFits->valueForIntegerField(i, key, comment, value));
        v.push_back(key.str + "=" + std::to_string(value));
        // Comments are appended in key order without clearing the vector, so the caller passes an
        // empty one to compare it as a whole.
        if (pComments)
            pComments->push_back(comment.str);
    }
    return v;
}

// Every string key must carry the same comment text, so it is checked here and callers compare
// only keys and values. A count of 0 gives an empty list with no further checks.
std::vector<std::string> StringKeys(CameraDriverInterface* p)
{
    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    int n = -1;
    EXPECT_EQ(0, pFits->countOfStringFields(n));
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) {
        FakeString key, comment, value;
        EXPECT_EQ(0, pFits->valueForStringField(i, key, comment, value));
        EXPECT_EQ(comment.str, "sensor BAYER matrix pattern");
        v.push_back(key.str + "=" + value.str);
    }
    return v;
}

// Needs a linked camera, since an unlinked driver answers the count with 215. Each call asks the
// driver again, so a caller can change the gain between two calls and compare.
double GainAdu(CameraDriverInterface* p)
{
    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    int n = -1;
    EXPECT_EQ(0, pFits->countOfDoubleFields(n));
    EXPECT_EQ(n, 1);
    FakeString key, comment;
    double value = -1;
    EXPECT_EQ(0, pFits->valueForDoubleField(0, key, comment, value));
    EXPECT_EQ(key.str, "GAINADU");
    EXPECT_EQ(comment.str, "e/ADU");
    return value;
}

} // namespace

TEST_F(X2Test, ChipGeometryOfALinkedCamera)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    // Each size is the full frame divided by the bin: at bin 3, 3840 / 3 = 1280 and 2160 / 3 =
    // 720.
    const struct {
        int iBin, iWidth, iHeight;
    } sizes[] = {{1, 3840, 2160}, {2, 1920, 1080}, {3, 1280, 720}};
    for (const auto& s : sizes) {
        const ChipSize c = GetChipSize(p, s.iBin);
        EXPECT_EQ(c.iWidth, s.iWidth) << "bin " << s.iBin;
        EXPECT_EQ(c.iHeight, s.iHeight) << "bin " << s.iBin;
    }
    int n = 0;
    EXPECT_EQ(0, p->CCGetNumBins(kCam, kCcd, n));
    EXPECT_EQ(n, 4);
    long x = 0, y = 0;
    // The index counts from 0, so index 2 stands for bin 3.
    EXPECT_EQ(0, p->CCGetBinSizeFromIndex(kCam, kCcd, 2, x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 3);
    double dx = 0, dy = 0;
    EXPECT_EQ(0, Query<PixelSizeInterface>(p, PixelSizeInterface_Name)->PixelSize1x1InMicrons(kCam, kCcd, dx, dy));
    EXPECT_NEAR(dx, 2.9, 1e-6);
    EXPECT_NEAR(dy, 2.9, 1e-6);
    bool bShutter = true;
    EXPECT_EQ(0, Query<NoShutterInterface>(p, NoShutterInterface_Name)->CCHasShutter(kCam, kCcd, bShutter));
    EXPECT_FALSE(bShutter);
    // The preset text shows that a linked driver returns 0 here without writing to the buffer.
    char szPath[16] = "untouched";
    EXPECT_EQ(0, p->pathTo_rm_FitsOnDisk(szPath, sizeof szPath));
    EXPECT_STREQ(szPath, "untouched");
    EXPECT_EQ(p->readoutMode(), 1);

    // A bin below 1 reports nothing and keeps the bin of the next exposure.
    GetChipSize(p, 2);
    // The call with bin 2 has to come first: if bin 0 were stored, the exposure below could not
    // end up with a bin of 2.
    const ChipSize zero = GetChipSize(p, 0);
    EXPECT_EQ(zero.iWidth, 0);
    EXPECT_EQ(zero.iHeight, 0);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    // The region is read by camera ID, not from the driver, so it shows the bin that the exposure
    // really set.
    const Roi roi = RoiOf(id);
    EXPECT_EQ(roi.iBin, 2);
}

TEST_F(X2Test, UnlinkedAnswers)
{
    CameraDriverInterface* p = pHost->NewDriver();
    const ChipSize c = GetChipSize(p, 1); // no camera known yet
    EXPECT_EQ(c.iWidth, 0);
    EXPECT_EQ(c.iHeight, 0);
    int n = 0;
    EXPECT_EQ(0, p->CCGetNumBins(kCam, kCcd, n));
    EXPECT_EQ(n, 1);
    long x = 0, y = 0;
    EXPECT_EQ(0, p->CCGetBinSizeFromIndex(kCam, kCcd, 0, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    // Starting at -1 proves that the driver writes the 0.0 itself.
    double dx = -1, dy = -1;
    EXPECT_EQ(0, Query<PixelSizeInterface>(p, PixelSizeInterface_Name)->PixelSize1x1InMicrons(kCam, kCcd, dx, dy));
    EXPECT_EQ(dx, 0.0);
    bool bShutter = true;
    EXPECT_EQ(0, Query<NoShutterInterface>(p, NoShutterInterface_Name)->CCHasShutter(kCam, kCcd, bShutter));
    EXPECT_FALSE(bShutter);
    char szPath[16];
    EXPECT_EQ(215, p->pathTo_rm_FitsOnDisk(szPath, sizeof szPath));

    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    FakeString key, comment, value;
    int iValue = 0;
    EXPECT_EQ(215, pFits->countOfIntegerFields(n));
    EXPECT_EQ(215, pFits->countOfDoubleFields(n));
    EXPECT_EQ(215, pFits->countOfStringFields(n));
    EXPECT_EQ(215, pFits->valueForIntegerField(0, key, comment, iValue));
    EXPECT_EQ(215, pFits->valueForStringField(0, key, comment, value));

    // The operations the driver leaves empty.
    EXPECT_EQ(11000, p->CCSettings(kCam, kCcd));
    EXPECT_EQ(0, p->CCUpdateClock());
    EXPECT_EQ(0, p->CCSetShutter(true));
    EXPECT_EQ(0, p->CCPulseOut(10, true, kCam));
    // The odd start value 7 must survive: the call reports success but leaves its output alone.
    unsigned long ulRange = 7;
    EXPECT_EQ(0, p->CCGetFullDynamicRange(kCam, kCcd, ulRange));
    EXPECT_EQ(ulRange, 7u);
}

TEST_F(X2Test, FitsKeysOfAColourCamera)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    std::vector<std::string> vComments;
    // The expected numbers are read from the camera, so the test does not depend on its default
    // settings. The vectors are compared element by element, which also fixes the order of the
    // keys.
    EXPECT_EQ(IntegerKeys(p, &vComments),
              (std::vector<std::string>{"Offset=" + std::to_string(ControlValue(id, EKR_OFFSET)),
                                        "GAINRAW=" + std::to_string(ControlValue(id, EKR_GAIN)),
                                        "Bandwidth setting=" + std::to_string(ControlValue(id, EKR_BANDWIDTH))}));
    EXPECT_EQ(vComments, (std::vector<std::string>{"camera offset", "Your gain value (integer)",
                                                   "Your gain value (integer)"}));

    // Electrons per ADU follow the gain.
    _EKR_CAMERA_INFO info = {};
    ASSERT_EQ(EKR_OK, PlugIn().GetCameraPropertyByID(id, &info));
    EXPECT_FLOAT_EQ(GainAdu(p), info.fElectronsPerADU);
    // The gain is set through the SDK, past the driver, so the new values below show that the
    // driver asks the camera each time and keeps no copy from the link.
    ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_GAIN, 400, EKR_FALSE));
    // The struct holds the values of the earlier call and must be filled again before it is
    // compared with the new gain's result.
    ASSERT_EQ(EKR_OK, PlugIn().GetCameraPropertyByID(id, &info));
    const double dAdu = GainAdu(p);
    EXPECT_FLOAT_EQ(dAdu, info.fElectronsPerADU);
    // Rules out that the two values agree merely because both are 0.
    EXPECT_NE(dAdu, 0.0);
    EXPECT_EQ(IntegerKeys(p)[1], "GAINRAW=400");

    const std::vector<std::string> vBayer = {"DEBAYER=RGGB", "BAYERPAT=RGGB", "COLORTYP=RGGB"};
    EXPECT_EQ(StringKeys(p), vBayer);
    // Binned to grey by MonoBin: no Bayer pattern; at bin 1 it has one.
    ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_MONO_BIN, 1, EKR_FALSE));
    ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, 1920, 1080, 2, EKR_IMG_RAW16));
    EXPECT_TRUE(StringKeys(p).empty());
    // MonoBin stays on here; only the bin goes back to 1. The pattern's return therefore shows
    // that the keys vanish only when both MonoBin and a bin above 1 are set.
    ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, 3840, 2160, 1, EKR_IMG_RAW16));
    EXPECT_EQ(StringKeys(p), vBayer);

    // Indexes outside the lists write nothing.
    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    FakeString key, comment, value;
    int iValue = 0;
    // There are three integer keys, at indexes 0 to 2, so 3 is the first one outside. The return
    // code is still 0, and only the untouched strings tell that nothing was found.
    EXPECT_EQ(0, pFits->valueForIntegerField(3, key, comment, iValue));
    EXPECT_EQ(0, pFits->valueForStringField(-1, key, comment, value));
    EXPECT_EQ(key.iSets + comment.iSets + value.iSets, 0);
}

TEST_F(X2Test, FitsKeysOfAMonoCamera)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MM_Pro", &id);
    ASSERT_TRUE(p);
    // The helper also expects the count call to return 0, so a mono camera answers successfully
    // with no keys, unlike the 215 of an unlinked driver.
    EXPECT_TRUE(StringKeys(p).empty());
}

// The driver is never linked: the names and the count have to be available without a camera.
TEST_F(X2Test, ExtendedSettingNames)
{
    CameraDriverInterface* p = pHost->NewDriver();
    auto* pExt = Query<CameraDependentSettingInterface>(p, CameraDependentSettingInterface_Name);
    ASSERT_TRUE(pExt);
    FakeString name;
    EXPECT_EQ(0, pExt->CCGetExtendedSettingName(kCam, kCcd, name));
    EXPECT_EQ(name.str, "KPL: Exposure Mode");
    int n = 0;
    EXPECT_EQ(0, pExt->CCGetExtendedValueCount(kCam, kCcd, n));
    EXPECT_EQ(n, 2);
    const char* const names[] = {"Long Exposure Mode", "High Speed Mode"};
    for (int i = 0; i < 2; i++) {
        // The same string object is used for each name, so every call has to replace the old text,
        // not add to it.
        EXPECT_EQ(0, pExt->CCGetExtendedValueName(kCam, kCcd, i, name));
        EXPECT_EQ(name.str, names[i]);
    }
    FakeString untouched;
    // With two values, 2 is the first index outside. Unlike the FITS keys, a bad index here gives
    // an error code, 218, and the string is again left alone.
    EXPECT_EQ(218, pExt->CCGetExtendedValueName(kCam, kCcd, 2, untouched));
    EXPECT_EQ(218, pExt->CCGetExtendedValueName(kCam, kCcd, -1, untouched));
    EXPECT_EQ(untouched.iSets, 0);
}

} // namespace geometry_test_file
