// Exposures through the plug-in: the region the camera gets for the host's
// subframe, single exposures with their time-out and restarts, video mode,
// and the read-out of the subframe.
#include "X2Host.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <random>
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
    const std::string strRegion = "region " + std::to_string(cw) + " x " + std::to_string(ch) + " at (" +
                                  std::to_string(cx) + "," + std::to_string(cy) + ")";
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
    // 132 columns are refused: the camera keeps its region.
    ASSERT_EQ(EKR_OK, PlugIn().SetControlValue(id, EKR_HARDWARE_BIN, 0, EKR_FALSE));
    SetSubframe(p, 1, 0, 0, 200, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    SetSubframe(p, 1, 2, 0, 100, 200);
    ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, 0.001, PT_LIGHT, 0, false));
    EXPECT_EQ(0, p->CCEndExposure(kCam, kCcd, true, false));
    EXPECT_EQ(RoiOf(id).iWidth, 200);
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

        std::vector<uint8_t> vHost(W * 2 * H + 64, 0xAA);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, vHost.data()));
        EXPECT_TRUE(std::all_of(vHost.end() - 64, vHost.end(), [](uint8_t b) { return b == 0xAA; }));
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
// every pixel lies in the camera's image.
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
                pHost->Delete(p);
            }
            pBus.reset();
            pBus = std::make_unique<sim::Bus>();
            std::remove(SettingsPath().c_str());
            if (c.pszRaw8Section)
                WriteSettings(SectionXml(c.pszRaw8Section, ValueXml("ImageType", 4, nullptr, HexInt(EKR_IMG_RAW8))));
            strClass = c.pszClass;
            p = PlugAndLink(c.pszClass, &id);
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
            int x = -1, y = -1;
            ASSERT_EQ(EKR_OK, PlugIn().GetStartPos(id, &x, &y));
            const Roi roi = RoiOf(id);
            EXPECT_EQ(std::to_string(roi.iWidth) + " x " + std::to_string(roi.iHeight) + " at (" + std::to_string(x) +
                          "," + std::to_string(y) + ")",
                      c.pszRegion);
        }
        EXPECT_TRUE(std::all_of(vHost.begin() + static_cast<long>(szHost), vHost.end(),
                                [](uint8_t b) { return b == kHostFill; }));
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
// millisecond or only below one. The exposures are not ended in between: a
// start while one runs still sets the time, and the camera's value is read
// after each start.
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
        for (double d : {c.dBefore, c.dSeconds})
            ASSERT_EQ(0, p->CCStartExposure(kCam, kCcd, d, PT_LIGHT, 0, false));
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
        std::vector<uint8_t> v(szHost + 4096, 0xAA);
        ASSERT_EQ(0, p->CCReadoutImage(kCam, kCcd, iWidth, iHeight, c.iRowBytes, v.data()));
        EXPECT_TRUE(std::all_of(v.begin() + szHost, v.end(), [](uint8_t b) { return b == 0xAA; }));
    }
}

// A camera image that does not hold the whole subframe (the camera's
// region moved, or changed its bin, after the exposure) is no image for the
// host: 209, not a subframe with pixels left as they were.
TEST_F(X2Test, ReadoutRefusesAnImageShortOfTheSubframe)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    const int W = 256, H = 64;
    const struct {
        const char* pszCase;
        int iStartX, iStartY, iBin; // given to the camera after the exposure
    } cases[] = {
        {"start moved", 1000, 1000, 1},
        {"start moved by a row", 64, 36, 1},
        {"another bin", 32, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        SetSubframe(p, 1, 64, 32, W, H);
        ASSERT_NO_FATAL_FAILURE(TakeExposure(p));
        const Roi roi = RoiOf(id);
        ASSERT_EQ(EKR_OK, PlugIn().SetROIFormat(id, roi.iWidth, roi.iHeight, c.iBin, roi.eType));
        ASSERT_EQ(EKR_OK, PlugIn().SetStartPos(id, c.iStartX, c.iStartY));
        std::vector<uint8_t> v(W * H * 2);
        EXPECT_EQ(209, p->CCReadoutImage(kCam, kCcd, W, H, W * 2, v.data()));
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
