// Exposures through the plug-in: the region the camera gets for the host's
// subframe, single exposures with their time-out and restarts, video mode,
// and the read-out of the subframe.
#include "X2Host.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <thread>

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace exposure_test_file {

namespace {

const enumCameraIndex kCam = CI_PLUGIN;
const enumWhichCCD kCcd = CCD_IMAGER;

// Polls the driver until it reports the exposure complete; false when it
// did not within the time (a hang guard).
bool WaitComplete(CameraDriverInterface* p, int timeoutMs = 60000)
{
    bool bComplete = false;
    WaitFor(
        [&] {
            EXPECT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
            return bComplete;
        },
        timeoutMs);
    return bComplete;
}

void SetSubframe(CameraDriverInterface* p, int bin, int left, int top, int width, int height)
{
    int w = 0, h = 0, third = 0;
    EXPECT_EQ(0, p->CCGetChipSize(kCam, kCcd, bin, bin, false, w, h, third));
    auto* pSub = Query<SubframeInterface>(p, SubframeInterface_Name);
    ASSERT_TRUE(pSub);
    EXPECT_EQ(0, pSub->CCSetBinnedSubFrame3(kCam, kCcd, left, top, width, height));
}

// A single exposure of 1 ms, ended once the driver reports it complete.
void TakeExposure(CameraDriverInterface* p)
{
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    ASSERT_TRUE(WaitComplete(p));
    ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
}

// Ends the exposure; the read-out then finds no image.
void ExpectNoImage(CameraDriverInterface* p)
{
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    std::vector<uint8_t> v(256 * 128 * 2);
    EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, 256, 128, 512, v.data()));
}

int StartMode(CameraDriverInterface* p, double seconds, int mode, enumPictureType type = PT_LIGHT)
{
    auto* pExt = Query<CameraDependentSettingInterface>(p, CameraDependentSettingInterface_Name);
    EXPECT_TRUE(pExt);
    return pExt ? pExt->CCStartExposureAdditionalArgInterface(kCam, kCcd, seconds, type, 0, false, mode) : -1;
}

// Whether the bytes are consecutive bytes of the simulator's pixel pattern
// (one frame), leaving out the four bytes at each end of the frame, which
// carry its markers; *pCounter gets the frame counter modulo 256.
::testing::AssertionResult IsPattern(const std::vector<uint8_t>& v, size_t szFrameBytes, int* pCounter = nullptr)
{
    for (int c = 0; c < 256; c++) {
        if (v.size() < 8 || sim::PatternByte(static_cast<uint16_t>(c), 4) != v[4])
            continue;
        size_t szBad = 0;
        for (size_t i = 4; i < v.size() && i + 4 < szFrameBytes; i++)
            szBad += v[i] != sim::PatternByte(static_cast<uint16_t>(c), i);
        if (szBad)
            return ::testing::AssertionFailure() << szBad << " bytes differ from the pattern of counter " << c;
        if (pCounter)
            *pCounter = c;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no frame counter matches";
}


// The byte the host's memory holds before a read-out.
const uint8_t kHostFill = 0xAA;

// The camera's region as "W x H at (x,y)".
std::string RegionText(int id)
{
    int x = -1, y = -1, w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    if (PlugIn().GetStartPos(id, &x, &y) != EKR_OK || PlugIn().GetROIFormat(id, &w, &h, &bin, &eType) != EKR_OK)
        return "no region";
    return std::to_string(w) + " x " + std::to_string(h) + " at (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Whether the host's memory from first holds only kHostFill.
bool Untouched(const std::vector<uint8_t>& v, size_t first = 0)
{
    return std::all_of(v.begin() + static_cast<long>(first), v.end(), [](uint8_t b) { return b == kHostFill; });
}

// Whether every pixel of the host's subframe (left, top, width x height,
// rows of rowBytes) that lies on the chip (chipWidth x chipHeight at this
// bin) is the pixel of the camera's image below it, and every pixel off the
// chip still holds kHostFill: the image is the simulator's frame as sent
// (one frame of its pattern, the four bytes at its end and szHeadBytes at its
// start left out: they carry the frame's markers, and the library puts other
// pixels of the frame there), in the region and at the start the camera
// reports after the read-out. RAW8 pixels come widened to 16 bits. Without
// bValues (an image the library binned in software) only that each pixel on
// the chip lies in the camera's image.
::testing::AssertionResult SubframeIsCameraImage(int id, const std::vector<uint8_t>& vHost, int left, int top,
                                                 int width, int height, int rowBytes, int chipWidth, int chipHeight,
                                                 bool bValues, size_t szHeadBytes)
{
    size_t szWrittenOff = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (top + y < 0 || top + y >= chipHeight || left + x < 0 || left + x >= chipWidth) {
                const uint8_t* pHost = &vHost[static_cast<size_t>(y) * rowBytes + 2 * static_cast<size_t>(x)];
                szWrittenOff += pHost[0] != kHostFill || pHost[1] != kHostFill;
            }
    if (szWrittenOff)
        return ::testing::AssertionFailure() << szWrittenOff << " pixels off the chip were written";
    int cx = -1, cy = -1, cw = 0, ch = 0, bin = 0;
    EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    if (PlugIn().GetStartPos(id, &cx, &cy) != EKR_OK || PlugIn().GetROIFormat(id, &cw, &ch, &bin, &eType) != EKR_OK)
        return ::testing::AssertionFailure() << "the camera's region cannot be read";
    const size_t szSample = eType == EKR_IMG_RAW16 ? 2 : 1;
    const size_t szFrame = static_cast<size_t>(cw) * ch * szSample;
    const std::string strRegion = "region " + RegionText(id);
    size_t szOutside = 0, szChecked = 0; // the most that one scan found (a scan may end early)
    size_t szBest = SIZE_MAX;
    std::string strFirst;
    // Each frame counter twice: the first round looks for the frame's,
    // leaving every other one at its first differing pixel; only when none
    // fits does the second count each one's differences, for the report.
    for (int k = 0; k < (bValues ? 512 : 1) && szBest != 0; k++) {
        const int c = k % 256;
        const size_t szLimit = k < 256 ? 1 : szBest;
        size_t szBad = 0, szOutsideHere = 0, szCheckedHere = 0;
        std::string strBad;
        for (int y = 0; y < height; y++) {
            if (top + y < 0 || top + y >= chipHeight)
                continue;
            for (int x = 0; x < width; x++) {
                if (left + x < 0 || left + x >= chipWidth)
                    continue;
                const long long px = static_cast<long long>(left) + x - cx, py = static_cast<long long>(top) + y - cy;
                if (px < 0 || px >= cw || py < 0 || py >= ch) {
                    szOutsideHere++;
                    continue;
                }
                const size_t szAt = (static_cast<size_t>(py) * cw + static_cast<size_t>(px)) * szSample;
                if (szAt < szHeadBytes || szAt + szSample + 4 > szFrame)
                    continue;
                szCheckedHere++;
                if (!bValues)
                    continue;
                const uint8_t* pHost = &vHost[static_cast<size_t>(y) * rowBytes + 2 * static_cast<size_t>(x)];
                const uint8_t ucHigh = szSample == 2 ? sim::PatternByte(static_cast<uint16_t>(c), szAt + 1) : 0;
                if (pHost[0] != sim::PatternByte(static_cast<uint16_t>(c), szAt) || pHost[1] != ucHigh) {
                    if (szBad++ == 0)
                        strBad = "first at host pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
                    if (szBad >= szLimit)
                        break;
                }
            }
            if (szBad >= szLimit)
                break;
        }
        szOutside = std::max(szOutside, szOutsideHere);
        szChecked = std::max(szChecked, szCheckedHere);
        if (szBad < szBest && (k >= 256 || szBad == 0)) {
            szBest = szBad;
            strFirst = strBad;
        }
    }
    if (szOutside)
        return ::testing::AssertionFailure() << szOutside << " pixels on the chip lie outside the camera's "
                                             << strRegion;
    if (szChecked == 0)
        return ::testing::AssertionFailure() << "no pixel checked";
    if (szBest)
        return ::testing::AssertionFailure() << szBest << " of " << szChecked << " pixels differ from the "
                                             << strRegion << ", " << strFirst;
    return ::testing::AssertionSuccess();
}

} // namespace

// The region the camera is sent for the host's subframe (807: 3840 x 2160).
TEST_F(X2Test, PrepareExposureRounding)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const struct {
        const char* pszCase;
        long lHardwareBin;
        int iBin, iLeft, iTop, iWidth, iHeight;
        const char* pszSent; // the region line of the library's log
    } cases[] = {
        {"narrow", 0, 1, 0, 0, 100, 100, "width:128, height:128, bin:1"},
        {"narrow off the grid", 0, 1, 2, 1, 100, 100, "width:132, height:130, bin:1"},
        {"hardware bin", 1, 2, 6, 3, 1001, 601, "width:1016, height:604, bin:2"},
        {"software bin", 0, 1, 6, 3, 1001, 601, "width:1008, height:604, bin:1"},
        {"too wide", 0, 1, 0, 0, 5000, 2000, "width:3840, height:2000, bin:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, c.lHardwareBin, EKR_FALSE));
        SetSubframe(p, c.iBin, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        LogTail log(id);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
        EXPECT_EQ(1, log.Count(c.pszSent)) << log.Text();
        EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    }
    // 132 columns are refused: the camera gets the smallest region it takes
    // that holds the subframe, not the larger one it had.
    ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, 0, EKR_FALSE));
    SetSubframe(p, 1, 0, 0, 200, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    SetSubframe(p, 1, 2, 0, 100, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    EXPECT_EQ(RoiOf(id).iWidth, 104);
    EXPECT_EQ(RoiOf(id).iHeight, 200);

    // The same subframe again sends neither region nor start position.
    SetSubframe(p, 1, 8, 4, 256, 128);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    LogTail log(id);
    SetSubframe(p, 1, 8, 4, 256, 128);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    EXPECT_EQ(0, log.Count("set camera ID")) << log.Text();
}

// The camera's region for a subframe is the smallest one the camera takes
// that holds it, whatever region the camera had before. The 818 MC takes
// only regions whose width x height is a multiple of 1024 pixels: 984 x 376
// at the origin becomes 984 x 384, right after the link (which leaves the
// full frame) as after a smaller region, and in High Speed Mode too. The
// 807 MC Pro and the 830 MC Pro take widths of a multiple of 8 only, so
// the 132 columns first asked for a narrow subframe at a column off the
// grid of 4 are refused: the region is one of 8-column units around it.
// Both start rows at multiples of 4, so the region's rows begin up to 3
// rows before the subframe's and reach its last row. The 841 MM Pro in
// hardware bin 3 ends every region below its full height of 2916 rows by
// row 2913: the chip's last corner of 17 x 13 gets the narrowest region of
// all 2916 rows that holds it, 24 x 2916 (in place of the full frame). Its
// values are not checked: at the full height the library repairs the
// frame's row 2914.
TEST_F(X2Test, RegionIsTheSmallestTheCameraTakes)
{
    const struct {
        const char* pszClass;
        const char* pszRaw8Section; // as in ReadoutGivesTheWholeSubframe
        bool bSmallerFirst;         // a 256 x 128 subframe at the origin exposed first
        int iMode;                  // the exposure mode
        int iLeft, iTop, iWidth, iHeight;
        const char* pszRegion; // the camera's region
        long lHardwareBin = 0;
        int iBin = 1;
        bool bValues = true; // the pixel values checked
    } cases[] = {
        {"CCameraS818MC", "KPL_EKR818MC", false, 0, 0, 0, 984, 376, "984 x 384 at (0,0)"},
        {"CCameraS818MC", "KPL_EKR818MC", true, 0, 0, 0, 984, 376, "984 x 384 at (0,0)"},
        {"CCameraS818MC", "KPL_EKR818MC", false, 1, 0, 0, 984, 376, "984 x 384 at (0,0)"},
        {"CCameraS807MC_Pro", nullptr, false, 0, 2886, 1717, 85, 307, "88 x 308 at (2886,1716)"},
        {"CCameraS830MC_Pro", nullptr, false, 0, 259, 2535, 24, 412, "24 x 416 at (259,2532)"},
        {"CCameraS841MM_Pro", nullptr, false, 0, 3863, 2903, 17, 13, "24 x 2916 at (3861,0)", 1, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bSmallerFirst ? " after a smaller region" : "") + " mode " +
                     std::to_string(c.iMode));
        int id = -1;
        CameraDriverInterface* p = LinkAlone(c.pszClass, &id, c.pszRaw8Section);
        ASSERT_TRUE(p);
        if (c.lHardwareBin) {
            ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, c.lHardwareBin, EKR_FALSE));
        }
        if (c.bSmallerFirst) {
            SetSubframe(p, c.iBin, 0, 0, 256, 128);
            ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
        }
        SetSubframe(p, c.iBin, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        if (c.iMode == 0) {
            ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
        } else {
            ASSERT_EQ(0, StartMode(p, 0.01, c.iMode));
        }
        std::vector<uint8_t> vHost(static_cast<size_t>(c.iWidth) * 2 * c.iHeight, kHostFill);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, c.iWidth, c.iHeight, 2 * c.iWidth, vHost.data()));
        EXPECT_EQ(RegionText(id), c.pszRegion);
        EXPECT_TRUE(SubframeIsCameraImage(id, vHost, c.iLeft, c.iTop, c.iWidth, c.iHeight, 2 * c.iWidth, INT_MAX,
                                          INT_MAX, c.bValues, 8));
    }
}

// The whole host sequence delivers the simulator's pixels of the subframe:
// RAW16 as they are, RAW8 widened to 16-bit values.
TEST_F(X2Test, HostSequenceDeliversTheSubframe)
{
    for (EKR_IMG_TYPE eType : {EKR_IMG_RAW16, EKR_IMG_RAW8}) {
        SCOPED_TRACE(eType == EKR_IMG_RAW16 ? "RAW16" : "RAW8");
        pBus.reset();
        pBus = std::make_unique<sim::Bus>();
        WriteSettings(SectionXml("KPL_EKR807MC_Pro", ValueXml("ImageType", 4, nullptr, HexInt(eType))));
        ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
        int id = -1;
        CameraDriverInterface* p = LinkedDriver(&id);
        const int W = 256, H = 64;
        SetSubframe(p, 1, 64, 32, W, H);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.0005, PT_LIGHT, 0, false));
        EXPECT_EQ(500, [&] {
            long l = 0;
            EKR_BOOL b;
            PlugIn().GetControlValue(id, EKR_EXPOSURE, &l, &b);
            return l;
        }());
        ASSERT_TRUE(WaitComplete(p));
        ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));

        std::vector<uint8_t> vHost(W * 2 * H + 64, kHostFill);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        EXPECT_TRUE(Untouched(vHost, vHost.size() - 64));
        vHost.resize(W * 2 * H);
        if (eType == EKR_IMG_RAW16) {
            EXPECT_TRUE(IsPattern(vHost, vHost.size()));
        } else {
            std::vector<uint8_t> vLow;
            for (size_t i = 0; i < vHost.size(); i += 2) {
                vLow.push_back(vHost[i]);
                EXPECT_EQ(vHost[i + 1], 0) << "pixel " << i / 2;
            }
            EXPECT_TRUE(IsPattern(vLow, vLow.size()));
        }
        // One image, one read-out.
        EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        EXPECT_EQ(0, p->CCDisconnect(false));
        EXPECT_EQ(215, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        pHost->Delete(p);
    }
}

// The read-out gives every pixel of the host's subframe that lies on the
// chip from the camera's image, at its place in the host's memory, and
// leaves the host's pixels off the chip as they were, whatever start the
// camera makes of the one it is given: each camera aligns the start in
// sensor pixels (807 MC Pro: columns to 2, rows to 4; 827 MC: columns to 12,
// rows to 4; 817 MM Pro: columns to 16, rows to 2, to 4 in hardware bin 2, to
// 6 in hardware bin 3; 856 MM and 818 MC: both to 2), and the start it
// reports is that start over the bin. The 818 MC takes only regions whose
// width x height is a multiple of 1024 pixels; it gets a subframe below a
// region that falls short of it, and random ones. At the bins the sensor
// makes the camera's image is the frame as the simulator sent it, and every
// pixel is checked against it; at one the library makes in software, that
// every pixel lies in the camera's image. The camera's region is never much
// larger than the subframe, whatever region the camera had before.
TEST_F(X2Test, ReadoutGivesTheWholeSubframe)
{
    struct Case {
        const char* pszClass;
        const char* pszRaw8Section; // the model's settings element, to link it in RAW8; null: RAW16
        long lHardwareBin;
        int iBin, iLeft, iTop, iWidth, iHeight;
        size_t szHeadBytes = 4; // the frame's first bytes that the library fills with other pixels
        const char* pszRegion = nullptr; // the camera's region after the read-out, where a later case needs it
    };
    const Case cases[] = {
        {"CCameraS807MC_Pro", nullptr, 0, 1, 64, 1550, 256, 200}, // start row 1548
        {"CCameraS807MC_Pro", nullptr, 0, 1, 64, 274, 256, 200},  // 272
        {"CCameraS807MC_Pro", nullptr, 0, 1, 62, 1699, 200, 300}, // 1696: 2 rows added for the odd row, 3 short
        {"CCameraS807MC_Pro", nullptr, 0, 1, 3, 2030, 300, 130},  // down to the last row
        {"CCameraS807MC_Pro", nullptr, 0, 1, 3637, 1, 203, 100},  // out to the last column, off the grid
        {"CCameraS807MC_Pro", nullptr, 1, 2, 21, 519, 200, 130},
        {"CCameraS807MC_Pro", nullptr, 0, 3, 64, 238, 200, 200},  // software bin: sensor row 714 to 712, 237 binned
        {"CCameraS807MC_Pro", nullptr, 0, 1, -100, -50, 256, 128}, // origin left of and above the chip
        {"CCameraS807MC_Pro", nullptr, 0, 1, -3, 40, 256, 64},
        {"CCameraS807MC_Pro", nullptr, 0, 1, 40, -1, 256, 64},
        {"CCameraS827MC", nullptr, 0, 1, 20, 10, 256, 64},        // start column 12
        {"CCameraS827MC", nullptr, 0, 1, 2500, 1400, 212, 136},   // 2496, to the last row and column
        {"CCameraS827MC", nullptr, 0, 1, -3, 1500, 256, 64},      // past the last row
        {"CCameraS817MM_Pro", nullptr, 0, 1, 20, 1, 256, 64},     // start column 16
        {"CCameraS817MM_Pro", nullptr, 1, 2, 100, 33, 256, 130},  // 96 binned; sensor row 66 to 64
        {"CCameraS817MM_Pro", nullptr, 1, 3, 100, 101, 200, 64},  // sensor column 300 to 288, row 303 to 300
        {"CCameraS856MM", "KPL_EKR856MM", 0, 1, 3, 3, 256, 64},
        {"CCameraS856MM", "KPL_EKR856MM", 0, 1, 1001, 601, 300, 200}, // past the last row and column
        // The first leaves a region short of the second, which lies below it.
        {"CCameraS818MC", "KPL_EKR818MC", 0, 1, 295, 0, 980, 256, 8, "984 x 256 at (294,0)"},
        {"CCameraS818MC", "KPL_EKR818MC", 0, 1, 295, 317, 209, 374, 8},
    };
    std::vector<Case> vCases = CasesToDrive(cases);
    // Six random bin-1 subframes on the 818 MC's 1280 x 960 sensor (a fixed seed).
    std::mt19937 rng(818);
    for (int i = 0; i < 6; i++) {
        const int iWidth = 1 + static_cast<int>(rng() % 1280), iHeight = 1 + static_cast<int>(rng() % 960);
        const int iLeft = static_cast<int>(rng() % static_cast<unsigned>(1280 - iWidth + 1));
        const int iTop = static_cast<int>(rng() % static_cast<unsigned>(960 - iHeight + 1));
        vCases.push_back({"CCameraS818MC", "KPL_EKR818MC", 0, 1, iLeft, iTop, iWidth, iHeight, 8});
    }
    std::string strClass;
    CameraDriverInterface* p = nullptr;
    int id = -1;
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszClass) + " bin " + std::to_string(c.iBin) + " (" + std::to_string(c.iLeft) +
                     "," + std::to_string(c.iTop) + ") " + std::to_string(c.iWidth) + " x " +
                     std::to_string(c.iHeight));
        if (strClass != c.pszClass) {
            if (p) {
                EXPECT_EQ(0, p->CCDisconnect(false));
            }
            strClass = c.pszClass;
            p = LinkAlone(c.pszClass, &id, c.pszRaw8Section);
            ASSERT_TRUE(p);
        }
        if (c.lHardwareBin || HasControl(id, EKR_HARDWARE_BIN)) {
            ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, c.lHardwareBin, EKR_FALSE));
        }
        int iChipWidth = 0, iChipHeight = 0, third = 0;
        ASSERT_EQ(0, p->CCGetChipSize(kCam, kCcd, c.iBin, c.iBin, false, iChipWidth, iChipHeight, third));
        auto* pSub = Query<SubframeInterface>(p, SubframeInterface_Name);
        ASSERT_TRUE(pSub);
        ASSERT_EQ(0, pSub->CCSetBinnedSubFrame3(kCam, kCcd, c.iLeft, c.iTop, c.iWidth, c.iHeight));
        ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
        const int iRowBytes = 2 * c.iWidth;
        const size_t szHost = static_cast<size_t>(iRowBytes) * c.iHeight;
        std::vector<uint8_t> vHost(szHost + 64, kHostFill);
        const int iResult = p->CCReadoutImage(kCam, kCcd, c.iWidth, c.iHeight, iRowBytes, vHost.data());
        EXPECT_EQ(0, iResult);
        if (iResult != 0)
            continue;
        if (c.pszRegion) {
            EXPECT_EQ(RegionText(id), c.pszRegion);
        }
        EXPECT_TRUE(Untouched(vHost, szHost));
        // The region is no larger than it needs to be: at most half again as
        // many pixels as the subframe's part on the chip, each side of which
        // counts as at least 128 pixels (the smallest side first asked).
        const long long llPartWidth = std::min<long long>(static_cast<long long>(c.iLeft) + c.iWidth, iChipWidth) -
                                      std::max(c.iLeft, 0),
                        llPartHeight = std::min<long long>(static_cast<long long>(c.iTop) + c.iHeight, iChipHeight) -
                                       std::max(c.iTop, 0);
        const Roi roi = RoiOf(id);
        EXPECT_LE(2LL * roi.iWidth * roi.iHeight, 3 * std::max(llPartWidth, 128LL) * std::max(llPartHeight, 128LL))
            << RegionText(id);
        // Each hardware bin of the table is one the sensor makes.
        const bool bSensorBins = c.iBin == 1 || c.lHardwareBin != 0;
        EXPECT_TRUE(SubframeIsCameraImage(id, vHost, c.iLeft, c.iTop, c.iWidth, c.iHeight, iRowBytes, iChipWidth,
                                          iChipHeight, bSensorBins, c.szHeadBytes));
    }
    // The 818 MC (linked last) refuses sizes of no multiple of 1024 pixels.
    ASSERT_EQ(strClass, "CCameraS818MC");
    EXPECT_EQ(EKR_ERROR_BAD_SIZE, PlugIn().SetROIFormat(id, 632, 130, 1, EKR_IMG_RAW8));
    EXPECT_EQ(EKR_ERROR_BAD_SIZE, PlugIn().SetROIFormat(id, 1280, 342, 1, EKR_IMG_RAW8));
}

// At every bin, with EKR_HARDWARE_BIN off and on, the chip size the host
// gets is the largest region the camera takes by its units: width x bin a
// multiple of 8 sensor columns and height x bin even, and while the camera
// lists the control and it is on, an output width of a multiple of 8 and an
// even height. So it leaves out the sensor's last columns or rows that the
// camera cannot read with the rest (833 MM at bin 3: 2632 of 2637 columns),
// and no more. On every class (one of each family where OneClassPerFamily(),
// as in the plain build's x2_chips), at every bin and hardware bin, the
// camera's region for a subframe at each of the chip's bottom corners
// (200 x 130), of its last row and of its last column holds the subframe and
// has at most 4 times its pixels, a side of fewer than 128 pixels counted as
// 128 (the plug-in asks such a side as 128 or 132): a region search that
// gave up would leave the full frame. Where a camera's rules forbid that,
// the bound is stated: the 841 MM Pro in hardware bin 3 ends every region
// below its full height of 2916 rows by row 2913, so a subframe reaching
// into its last two rows gets all 2916 rows (its height counts as 2916).
// These regions are set by starting an exposure and stopping it. One class
// of each family whose chip left something out of the read-out reads its
// subframes out: the chip's last corners come with every pixel at its
// place, and so does the whole chip where it leaves something out; a
// subframe reaching past such a chip across the whole sensor, which no
// region of the camera holds, is no image: 209, nothing written. The pixel
// values are checked at bin 1 and at the bins the sensor makes whole (the
// header's "Regions"; not the 841 MM Pro's 3 x 3, whose full frame's last
// rows the library repairs), elsewhere that each pixel lies in the camera's
// image.
TEST_F(X2Test, ReadoutGivesTheWholeChipAtEveryBin)
{
    const struct {
        const char* pszClass;
        const char* pszSensorBins; // the bins the sensor makes whole with EKR_HARDWARE_BIN on
        bool bFirstRowFromBelow = false; // the library takes a frame's first row from the next of its colour
    } cameras[] = {
        {"CCameraS801MC_Pro", ""},  {"CCameraS802MC_DDR", "2"}, {"CCameraS804MC_Pro", ""},
        {"CCameraS813MC_C", "2"},   {"CCameraS814MC_Pro", ""},  {"CCameraS817MM_Duo", "23"},
        {"CCameraS821MC_DDR", ""},  {"CCameraS824MC_Pro", "23"}, {"CCameraS825MC_Pro", "3"},
        {"CCameraS826MM_Pro", ""},  {"CCameraS829MC", ""},      {"CCameraS833MM", ""},
        {"CCameraS834MC_Pro", "23"}, {"CCameraS837MC_Pro", "3"}, {"CCameraS839MM_Pro", "23"},
        {"CCameraS840MC_Pro", "2"}, {"CCameraS841MM_Pro", "2"}, {"CCameraS842MM_DDR", "2"},
        {"CCameraS843MM", "23"},    {"CCameraS844MC", "3"},     {"CCameraS847MC", "2", true},
        {"CCameraS849MC_Pro", ""},  {"CCameraS850MC", "2"},     {"CCameraS853MC_Pro", "23"},
    };
    // Chip sizes the sensor's last columns or rows left out of the read-out.
    const struct {
        const char* pszClass;
        int iBin;
        long lHardwareBin;
        int iWidth, iHeight;
    } stated[] = {
        {"CCameraS833MM", 3, 0, 2632, 1812},     {"CCameraS843MM", 2, 1, 2744, 1836},
        {"CCameraS847MC", 2, 1, 1544, 1040},     {"CCameraS847MC", 3, 0, 1032, 692},
        {"CCameraS853MC_Pro", 3, 0, 1552, 1172}, {"CCameraS844MC", 4, 1, 1232, 820},
    };
    // Cameras whose rows from iFirstRow on lie only in a region of the full
    // height iFullHeight.
    const struct {
        const char* pszClass;
        long lHardwareBin;
        int iBin, iFirstRow, iFullHeight;
    } fullHeightRows[] = {{"CCameraS841MM_Pro", 1, 3, 2914, 2916}};
    // The classes read out, then every other class of the product table
    // once, in its order; under OneClassPerFamily() (the plain build's
    // x2_chips too) the classes read out and the first class of each other
    // family.
    std::vector<std::string> vClasses;
    for (const auto& cam : CasesToDrive(cameras))
        vClasses.push_back(cam.pszClass);
    const size_t szReadOut = vClasses.size();
    std::set<std::string> productClasses;
    for (const EKR_PID_ENTRY& entry : PID_cameras)
        if (entry.pszClass && productClasses.insert(entry.pszClass).second &&
            std::find(vClasses.begin(), vClasses.end(), entry.pszClass) == vClasses.end())
            vClasses.push_back(entry.pszClass);
    EXPECT_EQ(productClasses.size(), 144u);
    for (size_t k = 0; k < vClasses.size(); k++) {
        const std::string& strClass = vClasses[k];
        const bool bReadOut = k < szReadOut;
        if (!bReadOut && !DrivesClass(strClass, vClasses))
            continue;
        const auto cam = std::find_if(std::begin(cameras), std::end(cameras),
                                      [&](const auto& c) { return strClass == c.pszClass; });
        SCOPED_TRACE(strClass);
        int id = -1;
        CameraDriverInterface* p = LinkAlone(strClass.c_str(), &id);
        ASSERT_TRUE(p);
        auto* pSub = Query<SubframeInterface>(p, SubframeInterface_Name);
        ASSERT_TRUE(pSub);
        _EKR_CAMERA_INFO info = {};
        ASSERT_EQ(EKR_OK, PlugIn().GetCameraPropertyByID(id, &info));
        const bool bControl = HasControl(id, EKR_HARDWARE_BIN);
        for (long lHardwareBin : {0L, 1L}) {
            if (lHardwareBin && !bControl)
                break;
            // Switched at bin 1: a camera may refuse the switch at a region
            // whose size is not in the units the switch needs.
            const Roi roi = RoiOf(id);
            ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, info.iMaxWidth / 8 * 8, info.iMaxHeight / 2 * 2, 1, roi.eType));
            if (bControl) {
                ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, lHardwareBin, EKR_FALSE));
            }
            for (int i = 0; i < static_cast<int>(sizeof info.aiBins / sizeof info.aiBins[0]) && info.aiBins[i]; i++) {
                const int bin = info.aiBins[i];
                // The control changes nothing at bin 1.
                if (lHardwareBin && bin == 1)
                    continue;
                SCOPED_TRACE("bin " + std::to_string(bin) + (lHardwareBin ? " hardware bin" : ""));
                // The sensor over the bin, and the largest side in the units.
                const int W = info.iMaxWidth / bin, H = info.iMaxHeight / bin;
                const auto inUnits = [&](int n, int unit) {
                    while (n > 0 && (n * bin % unit != 0 || (lHardwareBin && n % unit != 0)))
                        n--;
                    return n;
                };
                int w = 0, h = 0, third = 0;
                ASSERT_EQ(0, p->CCGetChipSize(kCam, kCcd, bin, bin, false, w, h, third));
                EXPECT_EQ(std::to_string(w) + " x " + std::to_string(h),
                          std::to_string(inUnits(W, 8)) + " x " + std::to_string(inUnits(H, 2)));
                for (const auto& st : stated) {
                    if (st.pszClass == strClass && st.iBin == bin && st.lHardwareBin == lHardwareBin) {
                        EXPECT_EQ(std::to_string(w) + " x " + std::to_string(h),
                                  std::to_string(st.iWidth) + " x " + std::to_string(st.iHeight));
                    }
                }
                int iFullRowsFrom = INT_MAX, iFullHeight = 0;
                for (const auto& f : fullHeightRows) {
                    if (f.pszClass == strClass && f.iBin == bin && f.lHardwareBin == lHardwareBin) {
                        iFullRowsFrom = f.iFirstRow;
                        iFullHeight = f.iFullHeight;
                    }
                }
                struct Subframe {
                    int iLeft, iTop, iWidth, iHeight;
                    bool bReadOut;
                };
                // The bottom corners, the last row and the last column (the
                // top corners, at the rows every region can start at, are
                // the plain case of the searches of the bottom ones).
                const int cw = std::min(200, w), ch = std::min(130, h);
                std::vector<Subframe> vSubframes = {
                    {0, h - ch, cw, ch, false}, {w - cw, h - ch, cw, ch, bReadOut},
                    {0, h - 1, w, 1, false},    {w - 1, 0, 1, h, false},
                };
                // Read out: the last corner of 64 x 64; where the units leave
                // columns or rows out, the whole chip (elsewhere the full
                // frame at the bin, whose transfer takes the simulated cameras
                // longest), and the sensor's last 64 rows of all its columns
                // or last 64 columns of all its rows.
                if (bReadOut) {
                    vSubframes.push_back({w - 64, h - 64, 64, 64, true});
                    if (inUnits(W, 8) < W || inUnits(H, 2) < H)
                        vSubframes.insert(vSubframes.begin(), {0, 0, w, h, true});
                    if (inUnits(W, 8) < W)
                        vSubframes.push_back({0, h - 64, W, 64, true});
                    if (inUnits(H, 2) < H)
                        vSubframes.push_back({w - 64, 0, 64, H, true});
                }
                const bool bValues = bin == 1 || (lHardwareBin && cam != std::end(cameras) &&
                                                  strchr(cam->pszSensorBins, '0' + bin) != nullptr);
                for (const Subframe& sub : vSubframes) {
                    const bool bPastChip = sub.iWidth > w || sub.iHeight > h;
                    SCOPED_TRACE("(" + std::to_string(sub.iLeft) + "," + std::to_string(sub.iTop) + ") " +
                                 std::to_string(sub.iWidth) + " x " + std::to_string(sub.iHeight));
                    ASSERT_EQ(0, pSub->CCSetBinnedSubFrame3(kCam, kCcd, sub.iLeft, sub.iTop, sub.iWidth, sub.iHeight));
                    if (!sub.bReadOut) {
                        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
                        EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
                    } else {
                        ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
                        const int iRowBytes = 2 * sub.iWidth;
                        std::vector<uint8_t> vHost(static_cast<size_t>(iRowBytes) * sub.iHeight, kHostFill);
                        const int iResult =
                            p->CCReadoutImage(kCam, kCcd, sub.iWidth, sub.iHeight, iRowBytes, vHost.data());
                        if (bPastChip) {
                            EXPECT_EQ(209, iResult);
                            EXPECT_TRUE(Untouched(vHost));
                            continue;
                        }
                        EXPECT_EQ(0, iResult);
                        const size_t szHead = cam->bFirstRowFromBelow ? static_cast<size_t>(RoiOf(id).iWidth) * 2 : 4;
                        EXPECT_TRUE(SubframeIsCameraImage(id, vHost, sub.iLeft, sub.iTop, sub.iWidth, sub.iHeight,
                                                          iRowBytes, w, h, bValues, szHead));
                    }
                    // The region holds the subframe, within the bound.
                    int x = -1, y = -1;
                    ASSERT_EQ(EKR_OK, PlugIn().GetStartPos(id, &x, &y));
                    const Roi r = RoiOf(id);
                    EXPECT_EQ(r.iBin, bin);
                    EXPECT_TRUE(x <= sub.iLeft && y <= sub.iTop && x + r.iWidth >= sub.iLeft + sub.iWidth &&
                                y + r.iHeight >= sub.iTop + sub.iHeight)
                        << RegionText(id);
                    const long long llHeight = sub.iTop + sub.iHeight > iFullRowsFrom ? iFullHeight : sub.iHeight;
                    EXPECT_LE(static_cast<long long>(r.iWidth) * r.iHeight,
                              4 * std::max(sub.iWidth, 128) * std::max(llHeight, 128LL))
                        << RegionText(id);
                }
            }
        }
    }
}

// The chip size at a bin is one and the same whatever ran before, and every
// subframe within it is read out whole. The 826 MM and 826 MM Pro bin 2 x 2
// in the sensor at bins 2 and 4 whatever EKR_HARDWARE_BIN says; they do not
// list the control, whose value follows the bin (1 after a region at bin 2
// or 4, 0 after one at bin 1 or 3), and they take any count of output rows
// there: at bin 4 their chip is 2072 x 1411 straight after the link and
// after an exposure at any bin, and its last column is read out whole after
// an exposure at bin 4 as after one at bin 3. One class of each skeleton
// beside them (the 826 cameras are the frame-buffer skeleton's), with
// EKR_HARDWARE_BIN as the link leaves it: an exposure of the last column of
// the linked chip at each bin, read out, the bins in their order and then in
// the reverse order (so each bin follows another bin, and itself); after
// each, the chip size at every bin is the one the link gave.
TEST_F(X2Test, ChipSizeAtABinIsOneWhateverRanBefore)
{
    const struct {
        const char* pszClass;
        int iBin = 0, iWidth = 0, iHeight = 0; // a chip size stated (bin 0: none)
        const char* pszRaw8Section = nullptr;  // as in ReadoutGivesTheWholeSubframe
        size_t szHeadBytes = 4;                // the frame's first bytes the library fills with other pixels
        bool bFirstRowFromBelow = false;       // as in ReadoutGivesTheWholeChipAtEveryBin
    } cameras[] = {
        {"CCameraS826MM", 4, 2072, 1411},
        {"CCameraS826MM_Pro", 4, 2072, 1411},
        {"CCameraS817MM_Pro"},
        {"CCameraS825MC_Pro"},
        {"CCameraS847MC", 0, 0, 0, nullptr, 4, true},
        {"CCameraS819MC"},
        {"CCameraS803MC"},
        {"CCameraS853MC"},
        {"CCameraS815MC_Pro"},
        {"CCameraS833MM"},
        {"CCameraS818MM", 0, 0, 0, "KPL_EKR818MM", 8},
        {"CCameraS856MM", 0, 0, 0, "KPL_EKR856MM"},
    };
    for (const auto& cam : CasesToDrive(cameras)) {
        SCOPED_TRACE(cam.pszClass);
        int id = -1;
        CameraDriverInterface* p = LinkAlone(cam.pszClass, &id, cam.pszRaw8Section);
        ASSERT_TRUE(p);
        _EKR_CAMERA_INFO info = {};
        ASSERT_EQ(EKR_OK, PlugIn().GetCameraPropertyByID(id, &info));
        std::vector<int> vBins;
        for (int i = 0; i < static_cast<int>(sizeof info.aiBins / sizeof info.aiBins[0]) && info.aiBins[i]; i++)
            vBins.push_back(info.aiBins[i]);
        const auto chip = [&](int bin) {
            int w = 0, h = 0, third = 0;
            EXPECT_EQ(0, p->CCGetChipSize(kCam, kCcd, bin, bin, false, w, h, third));
            return std::make_pair(w, h);
        };
        std::map<int, std::pair<int, int>> linked;
        for (int bin : vBins)
            linked[bin] = chip(bin);
        if (cam.iBin) {
            EXPECT_EQ(linked[cam.iBin], std::make_pair(cam.iWidth, cam.iHeight));
        }
        std::vector<int> vOrder = vBins;
        vOrder.insert(vOrder.end(), vBins.rbegin(), vBins.rend());
        auto* pSub = Query<SubframeInterface>(p, SubframeInterface_Name);
        ASSERT_TRUE(pSub);
        int before = 0; // the bin of the exposure before, 0: the link
        for (int bin : vOrder) {
            SCOPED_TRACE("bin " + std::to_string(bin) + " after " +
                         (before ? "an exposure at bin " + std::to_string(before) : "the link"));
            const auto [w, h] = linked[bin];
            EXPECT_EQ(chip(bin), linked[bin]);
            ASSERT_EQ(0, pSub->CCSetBinnedSubFrame3(kCam, kCcd, w - 1, 0, 1, h));
            ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
            std::vector<uint8_t> vHost(static_cast<size_t>(2) * h, kHostFill);
            EXPECT_EQ(0, p->CCReadoutImage(kCam, kCcd, 1, h, 2, vHost.data()));
            const size_t szHead = cam.bFirstRowFromBelow ? static_cast<size_t>(RoiOf(id).iWidth) * 2 : cam.szHeadBytes;
            EXPECT_TRUE(SubframeIsCameraImage(id, vHost, w - 1, 0, 1, h, 2, w, h, bin == 1, szHead));
            for (int other : vBins) {
                EXPECT_EQ(chip(other), linked[other]) << "bin " << other << " after an exposure at bin " << bin;
            }
            before = bin;
        }
    }
}

TEST_F(X2Test, StartRefusesUnlinkedAndBadPictureTypes)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    CameraDriverInterface* p = pHost->NewDriver();
    EXPECT_EQ(215, p->CCStartExposure(kCam, kCcd, 0.01, PT_LIGHT, 0, false));
    bool bComplete = false;
    EXPECT_EQ(215, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
    EXPECT_EQ(215, p->CCEndExposure(kCam, kCcd, false, false));
    ASSERT_EQ(0, Link(p));
    for (int t : {0, 6, -1})
        EXPECT_EQ(206, p->CCStartExposure(kCam, kCcd, 0.01, static_cast<enumPictureType>(t), 0, false)) << t;
    EXPECT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.01, PT_FLAT, 0, false));
}

// Every exposure the control can take is set, to the nearest microsecond of
// the host's seconds, also one that differs from the camera's by less than a
// millisecond or only below one. Each case starts, aborts and starts again;
// the range of microseconds starts one exposure after the other without
// ending them (a start while one runs still sets the time). The camera's
// value is read after each start.
TEST_F(X2Test, ExposureIsSetToTheMicrosecond)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    SetSubframe(p, 1, 0, 0, 256, 64);
    const struct {
        double dBefore, dSeconds;
        long lUs;
    } cases[] = {
        {0.0015, 0.001, 1000},
        {0.001, 0.0015, 1500},
        {0.0005, 0.0009, 900},
        {2.0004, 2.0, 2000000},
        {0.25, 0.2500001, 250000},
        // Seconds whose product with 10^6 falls just below the whole microsecond.
        {0.001, 0.001001, 1001},
        {0.001, 1.001, 1001000},
        {0.001, 2.002, 2002000},
        {0.001, 0.000035, 35},
        {0.001, 0.000137, 137},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dSeconds);
        for (double d : {c.dBefore, c.dSeconds}) {
            ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, d, PT_LIGHT, 0, false));
            EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
        }
        EXPECT_EQ(ControlValue(id, EKR_EXPOSURE), c.lUs);
    }
    // A range of whole microseconds as a host gives them, in seconds.
    for (long lUs = 1000; lUs < 1100; lUs++) {
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, static_cast<double>(lUs) / 1e6, PT_LIGHT, 0, false));
        EXPECT_EQ(ControlValue(id, EKR_EXPOSURE), lUs);
    }
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
}

// A single exposure after High Speed Mode is one: the stream stops, the
// exposure's image is read out once, also when the camera was linked again
// in between.
TEST_F(X2Test, SingleExposureAfterHighSpeedMode)
{
    for (bool bRelink : {true, false}) {
        SCOPED_TRACE(bRelink ? "linked again" : "same link");
        pHost->DeleteAll();
        int id = -1;
        CameraDriverInterface* p = bRelink ? PlugAndLink("CCameraS807MC_Pro", &id) : LinkedDriver(&id);
        ASSERT_TRUE(p);
        const int W = 256, H = 64;
        SetSubframe(p, 1, 0, 0, W, H);
        std::vector<uint8_t> v(W * H * 2);
        ASSERT_EQ(0, StartMode(p, 0.01, 1));
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
        if (bRelink) {
            ASSERT_EQ(0, p->CCDisconnect(false));
            ASSERT_EQ(0, Link(p));
            SetSubframe(p, 1, 0, 0, W, H);
        }
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.01, PT_LIGHT, 0, false));
        ASSERT_TRUE(WaitComplete(p));
        ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
        EXPECT_TRUE(IsPattern(v, v.size()));
        // One image, one read-out: no frame of a stream follows.
        EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
    }
}

// The start with an exposure mode gives what it did: the plain start's
// result in Long Exposure Mode, the plain start's codes for an unlinked
// camera (215) and an unknown mode (206).
TEST_F(X2Test, StartWithModeReportsItsResult)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    CameraDriverInterface* p = pHost->NewDriver();
    for (int mode : {0, 1, 2, -1})
        EXPECT_EQ(215, StartMode(p, 0.01, mode)) << "mode " << mode;
    ASSERT_EQ(0, Link(p));
    SetSubframe(p, 1, 0, 0, 256, 64);
    const struct {
        int iMode;
        int iType;
        int iResult;
    } cases[] = {
        {0, PT_LIGHT, 0}, {0, 0, 206}, {0, 6, 206}, {2, PT_LIGHT, 206}, {-1, PT_LIGHT, 206}, {1, PT_LIGHT, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.iResult, StartMode(p, 0.01, c.iMode, static_cast<enumPictureType>(c.iType)))
            << "mode " << c.iMode << ", picture type " << c.iType;
        EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    }
}

// Without an end from the camera the exposure is called complete after 10 s,
// or three times its length when that is longer, on the host's clock.
TEST_F(X2Test, WatchdogEndsExposuresOnTheHostClock)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    pCam->SetSilent(true);
    const struct {
        double dSeconds;
        int iBeforeMs, iAfterMs;
    } cases[] = {{2.0, 9000, 10500}, {60.0, 170000, 181000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dSeconds);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, c.dSeconds, PT_LIGHT, 0, false));
        bool bComplete = true;
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_FALSE(bComplete);
        pHost->clock->Advance(c.iBeforeMs);
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_FALSE(bComplete);
        pHost->clock->Advance(c.iAfterMs - c.iBeforeMs);
        ASSERT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_TRUE(bComplete);
        ExpectNoImage(p);
    }
}

// A failing exposure is restarted three times, then complete without image.
TEST_F(X2Test, FailingExposureIsRestartedThreeTimes)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    SetSubframe(p, 1, 0, 0, 256, 64);
    pCam->SetSilent(true);
    LogTail log(id);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.01, PT_LIGHT, 0, false));
    ASSERT_TRUE(WaitComplete(p));
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(1, log.Count("snap image failed, Retry " + std::to_string(i) + "!")) << i;
    EXPECT_EQ(0, log.Count("Retry 4"));
    ExpectNoImage(p);
}

// High Speed Mode: each read-out takes the next frame of the stream; a
// silent camera gives no image after the wait; Long Exposure Mode stops the
// stream.
TEST_F(X2Test, VideoMode)
{
    sim::Camera* pCam = nullptr;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, &pCam);
    ASSERT_TRUE(p);
    const int W = 512, H = 128;
    SetSubframe(p, 1, 0, 0, W, H);
    EXPECT_EQ(0, StartMode(p, 0.01, 1));
    std::vector<uint8_t> v(W * H * 2);
    int aiCounter[2] = {-1, -1};
    for (int& c : aiCounter) {
        bool bComplete = false;
        EXPECT_EQ(0, p->CCIsExposureComplete(kCam, kCcd, &bComplete, nullptr));
        EXPECT_TRUE(bComplete);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
        EXPECT_TRUE(IsPattern(v, v.size(), &c));
    }
    EXPECT_NE(aiCounter[0], aiCounter[1]);

    pCam->SetSilent(true);
    EXPECT_EQ(0, StartMode(p, 0.5, 1));
    const auto t0 = std::chrono::steady_clock::now();
    // Frames already in the ring go first.
    int iResult = 0;
    for (int i = 0; i < 10 && iResult == 0; i++)
        iResult = p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data());
    EXPECT_EQ(209, iResult);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1400));
    pCam->SetSilent(false);

    // Single exposures again: the stream is stopped, so the exposure runs.
    EXPECT_EQ(0, StartMode(p, 0.01, 0));
    ASSERT_TRUE(WaitComplete(p));
    ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
    EXPECT_TRUE(IsPattern(v, v.size()));
}

// Mode 0 takes the host lock once: a host mutex that does not nest works.
TEST_F(X2Test, LongExposureModeWithMutexThatDoesNotNest)
{
    DriverOptions opt;
    opt.bMutexNests = false;
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id, nullptr, opt);
    ASSERT_TRUE(p);
    SetSubframe(p, 1, 0, 0, 256, 64);
    EXPECT_EQ(0, StartMode(p, 0.01, 0));
    ASSERT_TRUE(WaitComplete(p));
    ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
    std::vector<uint8_t> v(256 * 64 * 2);
    EXPECT_EQ(0, p->CCReadoutImage(kCam, kCcd, 256, 64, 512, v.data()));
    EXPECT_EQ(1, pHost->Of(p).mutex->iMaxDepth);
}

// ---- Mends --------------------------------------------------------------------

// Before any subframe call the host's subframe is the full frame at the origin.
TEST_F(X2Test, ExposureWithoutSubframeStartsAtTheOrigin)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, 1920, 1080, 1, EKR_IMG_RAW16));
    ASSERT_EQ(EKR_OK, PlugIn().SetStartPos(id, 100, 50));
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    int x = -1, y = -1;
    ASSERT_EQ(EKR_OK, PlugIn().GetStartPos(id, &x, &y));
    const Roi roi = RoiOf(id);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(roi.iWidth, 3840);
    EXPECT_EQ(roi.iHeight, 2160);
}

// The read-out writes no more than the host's rows hold and reads only the
// fetched image, whatever the camera's region.
TEST_F(X2Test, ReadoutStaysInBounds)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const int W = 256, H = 64;
    const struct {
        const char* pszCase;
        int iLeft, iTop, iWidth, iHeight; // host subframe
        int iRowBytes;
        int iReadWidth = 0, iReadHeight = 0; // the read-out's size; 0: the subframe's
        bool bCorners = false; // given as corners: right iWidth, bottom iHeight
    } cases[] = {
        {"rows shorter than RAW16 needs", 64, 32, W, H, W},
        {"subframe larger than the frame", 0, 0, 5000, 3000, 5000 * 2},
        {"refused region", 2, 0, 100, H, 100 * 2},
        {"origin near the end of int", INT_MAX - 100, INT_MAX - 50, W, H, W * 2},
        {"origin at the start of int", INT_MIN, INT_MIN, W, H, W * 2},
        {"size at the end of int, off the grid", 2, 1, INT_MAX, INT_MAX, W * 2, W, H},
        {"corners at the ends of int", INT_MIN, INT_MIN, INT_MAX, INT_MAX, W * 2, W, H, true},
        {"corners the wrong way round", INT_MAX, INT_MAX, INT_MIN, INT_MIN, W * 2, W, H, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        if (c.bCorners) {
            int w = 0, h = 0, third = 0;
            EXPECT_EQ(0, p->CCGetChipSize(kCam, kCcd, 1, 1, false, w, h, third));
            EXPECT_EQ(0, p->CCSetBinnedSubFrame(kCam, kCcd, c.iLeft, c.iTop, c.iWidth, c.iHeight));
        } else {
            SetSubframe(p, 1, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        }
        ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
        const int iWidth = c.iReadWidth ? c.iReadWidth : c.iWidth, iHeight = c.iReadHeight ? c.iReadHeight : c.iHeight;
        const size_t szHost = static_cast<size_t>(c.iRowBytes) * iHeight;
        std::vector<uint8_t> v(szHost + 4096, kHostFill);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, iWidth, iHeight, c.iRowBytes, v.data()));
        EXPECT_TRUE(Untouched(v, szHost));
    }
}

// An image is placed by the region it was taken with. A camera whose region
// differs at the read-out (moved, or given another bin or size, by a program
// beside the host after the exposure, before or after the plug-in fetched the
// image) may have taken it with either: the read-out answers 209 and writes
// nothing, also where the new region still holds the subframe (64 columns
// wider; the 818 MC's 1152 x 896 at the origin) and where the plug-in's buffer
// holds more than the image (a full frame read out before).
TEST_F(X2Test, ReadoutRefusesAnImageOfAnotherRegion)
{
    const struct {
        const char* pszCase;
        const char* pszClass;
        int iLeft, iTop, iWidth, iHeight;                        // the host's subframe
        int iStartX, iStartY, iRegionWidth, iRegionHeight, iBin; // given to the camera
        bool bBeforeFetch = false;    // after the exposure's end, before CCEndExposure
        bool bFullFrameFirst = false; // a full frame read out first
    } cases[] = {
        {"start moved", "CCameraS807MC_Pro", 64, 32, 256, 64, 1000, 1000, 256, 64, 1},
        {"start moved by a row", "CCameraS807MC_Pro", 64, 32, 256, 64, 64, 36, 256, 64, 1},
        {"another bin", "CCameraS807MC_Pro", 64, 32, 256, 64, 32, 16, 256, 64, 2},
        {"64 columns wider", "CCameraS807MC_Pro", 64, 32, 256, 64, 64, 32, 320, 64, 1},
        {"64 columns wider, a large buffer", "CCameraS807MC_Pro", 64, 32, 256, 64, 64, 32, 320, 64, 1, false, true},
        {"start moved by a row before the fetch", "CCameraS807MC_Pro", 64, 32, 256, 64, 64, 36, 256, 64, 1, true},
        {"64 columns wider before the fetch", "CCameraS807MC_Pro", 64, 32, 256, 64, 64, 32, 320, 64, 1, true},
        {"1152 x 896 at the origin", "CCameraS818MC", 100, 100, 300, 200, 0, 0, 1152, 896, 1},
    };
    std::string strClass;
    CameraDriverInterface* p = nullptr;
    int id = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        if (strClass != c.pszClass) {
            strClass = c.pszClass;
            p = LinkAlone(c.pszClass, &id);
            ASSERT_TRUE(p);
        }
        if (c.bFullFrameFirst) {
            SetSubframe(p, 1, 0, 0, INT_MAX, INT_MAX);
            ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
            std::vector<uint8_t> v(256 * 2);
            ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, 256, 1, 256 * 2, v.data()));
        }
        SetSubframe(p, 1, c.iLeft, c.iTop, c.iWidth, c.iHeight);
        ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
        ASSERT_TRUE(WaitComplete(p));
        const auto change = [&] {
            ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, c.iRegionWidth, c.iRegionHeight, c.iBin, RoiOf(id).eType));
            ASSERT_EQ(EKR_OK, PlugIn().SetStartPos(id, c.iStartX, c.iStartY));
        };
        if (c.bBeforeFetch) {
            ASSERT_NO_FATAL_FAILURE(change());
        }
        ASSERT_EQ(0, p->CCEndExposure(kCam, kCcd, false, false));
        if (!c.bBeforeFetch) {
            ASSERT_NO_FATAL_FAILURE(change());
        }
        std::vector<uint8_t> v(static_cast<size_t>(c.iWidth) * 2 * c.iHeight, kHostFill);
        EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, c.iWidth, c.iHeight, c.iWidth * 2, v.data()));
        EXPECT_TRUE(Untouched(v));
    }
}

// A fetch that gives no image leaves nothing to read out.
TEST_F(X2Test, FailedFetchLeavesNoImage)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const int W = 256, H = 128;
    SetSubframe(p, 1, 0, 0, W, H);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    ASSERT_TRUE(WaitComplete(p));
    // Another reader takes the exposure's image first: the driver's fetch finds none.
    std::vector<uint8_t> v(W * H * 2);
    ASSERT_EQ(EKR_OK, PlugIn().GetDataAfterExp(id, v.data(), static_cast<long>(v.size())));
    ExpectNoImage(p);
}


} // namespace exposure_test_file
