/*
 * Runs the registered row cases against a simulated camera, one test for each camera class chosen
 * to run that has a record and rules. Registration calls fill two lists, one of case functions and
 * one of facts functions, and FactsOf joins a class's record with the first facts function that
 * accepts it. The test opens the camera once, resets it before each case and hands the same
 * RowCamera to all of them, so the last video frame seen carries over from case to case. RowCamera
 * picks regions, renders the expected image from a frame counter and compares it byte for byte
 * with what the library delivered.
 */
#include "ClassRow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <numeric>

#include "ExpectedImage.h"
#include "ModelRecords.h"

namespace {

// The name is kept as a bare pointer, so it has to outlive the list, as a string literal does.
struct RowCaseEntry {
    int iOrder;
    const char* pszName;
    RowCaseFn fn;
};

// The list is a local static, built on the first call. Registrations made while other translation
// units initialise their globals therefore find it ready, whatever order those units come in.
std::vector<RowCaseEntry>& RowCases()
{
    static std::vector<RowCaseEntry> vCases;
    return vCases;
}

// Built on first use for the same reason as the list of cases.
std::vector<RowFactsFn>& RowFactsFns()
{
    static std::vector<RowFactsFn> vFns;
    return vFns;
}

// The least count of output pixels whose sensor span at this bin is a whole
// number of units.
int OutputUnit(int iUnit, int iBin)
{
    // With a unit of 12 at bin 2 the result is 12 / 2 = 6, and 6 output pixels span 12 sensor
    // pixels. With a unit of 16 at bin 3 nothing cancels: 16 output pixels span 48.
    return iUnit / std::gcd(iUnit, iBin);
}

} // namespace

// A class without a record returns false and leaves pFacts untouched. A class whose record no
// facts function accepts also returns false, but by then pFacts has been reset and holds the
// record.
bool FactsOf(const std::string& strClass, RowFacts* pFacts)
{
    const CameraRecord* pRecord = nullptr;
    // The walk does not stop at a match, so if several records name the class the last one wins.
    // Its address is kept in the facts, so the records must outlive this walk.
    ForEachEditionRecord([&](const CameraRecord& r) {
        if (strClass == r.pszClass)
            pRecord = &r;
    });
    if (!pRecord)
        return false;
    *pFacts = RowFacts();
    // Set after the reset, which would otherwise wipe it, and before the facts functions run.
    pFacts->pRecord = pRecord;
    // The rules of the class's skeleton; a skeleton without them has no row
    // yet (its classes keep the narrow end-to-end test of E2E.cpp).
    for (RowFactsFn fn : RowFactsFns())
        if (fn(strClass, *pRecord, pFacts))
            return true;
    return false;
}

// The result is always true, which lets a namespace-scope variable be initialised by the call and
// so register before main.
bool RegisterRowFacts(RowFactsFn fn)
{
    RowFactsFns().push_back(fn);
    return true;
}

bool RegisterRowCase(int iOrder, const char* pszName, RowCaseFn fn)
{
    RowCases().push_back({iOrder, pszName, fn});
    return true;
}

bool RowCamera::Offers(EKR_IMG_TYPE eType) const
{
    for (EKR_IMG_TYPE t : Types())
        if (t == eType)
            return true;
    return false;
}

std::vector<int> RowCamera::Bins() const
{
    std::vector<int> v;
    // A zero ends the list early; the bound of 16 ends it when all entries are in use and there is
    // no zero.
    for (int i = 0; i < 16 && info.aiBins[i] != 0; i++)
        v.push_back(info.aiBins[i]);
    return v;
}

std::vector<EKR_IMG_TYPE> RowCamera::Types() const
{
    std::vector<EKR_IMG_TYPE> v;
    for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        v.push_back(info.aiImageTypes[i]);
    return v;
}

// pCaps is written only when the control is found. A failed count reads as "not listed" and
// records no test failure.
bool RowCamera::Lists(EKR_CONTROL_TYPE eControl, _EKR_CONTROL_CAPS* pCaps) const
{
    int iCount = 0;
    if (EKRGetNumOfControls(id, &iCount) != EKR_OK)
        return false;
    for (int i = 0; i < iCount; i++) {
        _EKR_CONTROL_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        if (EKRGetControlCaps(id, i, &caps) == EKR_OK && caps.eControl == eControl) {
            if (pCaps)
                *pCaps = caps;
            return true;
        }
    }
    return false;
}

// A failed read is recorded but does not stop the case, which goes on with whatever lValue holds,
// 0 unless the call wrote to it.
long RowCamera::Control(EKR_CONTROL_TYPE eControl, EKR_BOOL* pbAuto) const
{
    long lValue = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKRGetControlValue(id, eControl, &lValue, &bAuto), EKR_OK) << "reading control " << eControl;
    if (pbAuto)
        *pbAuto = bAuto;
    return lValue;
}

void RowCamera::SetControl(EKR_CONTROL_TYPE eControl, long lValue, bool bAuto) const
{
    EXPECT_EQ(EKRSetControlValue(id, eControl, lValue, bAuto ? EKR_TRUE : EKR_FALSE), EKR_OK)
        << "setting control " << eControl << " to " << lValue;
}

// The ASSERTs return from this method only. A caller that must not go on after a refused format
// has to check HasFatalFailure itself. A negative iStartX leaves the start position alone, and
// iStartY is then ignored.
void RowCamera::SetFormat(const Shot& shot, int iStartX, int iStartY) const
{
    ASSERT_EQ(EKRSetROIFormat(id, shot.iWidth, shot.iHeight, shot.iBin, shot.eType), EKR_OK)
        << shot.iWidth << " x " << shot.iHeight << " bin " << shot.iBin << " format " << shot.eType;
    if (iStartX >= 0) {
        ASSERT_EQ(EKRSetStartPos(id, iStartX, iStartY), EKR_OK) << "start " << iStartX << ", " << iStartY;
    }
}

Shot RowCamera::FullFrame(int iBin, EKR_IMG_TYPE eType) const
{
    const int iUnitX = OutputUnit(facts.iColumnAlign, iBin), iUnitY = OutputUnit(facts.iRowAlign, iBin);
    Shot s;
    s.iBin = iBin;
    s.eType = eType;
    // Rounds down to a whole number of output units. A sensor 1000 wide at bin 3 with a column
    // unit of 8 gives 1000 / 3 = 333, then 41 units of 8 = 328 pixels, which span 984 sensor
    // columns, or 123 units.
    s.iWidth = info.iMaxWidth / iBin / iUnitX * iUnitX;
    s.iHeight = info.iMaxHeight / iBin / iUnitY * iUnitY;
    return s;
}

Shot RowCamera::SmallRegion(int iBin, EKR_IMG_TYPE eType, int* piStartX, int* piStartY) const
{
    // About 40 x 22 output pixels, a width that is no multiple of the larger
    // sensor window units, starting three start units in (in sensor pixels at
    // every bin).
    const int iUnitX = OutputUnit(facts.iColumnAlign, iBin), iUnitY = OutputUnit(facts.iRowAlign, iBin);
    Shot s;
    s.iBin = iBin;
    s.eType = eType;
    // With a column unit of 16 this gives 32 at bin 1, and 40 at bin 2, where the output unit is
    // 8. A unit above 40 would divide to 0, so the max keeps one whole unit.
    s.iWidth = std::max(1, 40 / iUnitX) * iUnitX;
    s.iHeight = std::max(1, 22 / iUnitY) * iUnitY;
    *piStartX = 3 * facts.iStartXAlign;
    *piStartY = 3 * facts.iStartYAlign;
    return s;
}

size_t RowCamera::Bytes(const Shot& shot)
{
    return static_cast<size_t>(ImageBytes(shot.iWidth, shot.iHeight, shot.eType));
}

std::vector<uint8_t> RowCamera::ExpectedImage(uint16_t usCounter, const Shot& shot) const
{
    const CameraRecord& r = Record();
    ImageRecipe recipe;
    recipe.iWidth = shot.iWidth;
    recipe.iHeight = shot.iHeight;
    recipe.iSoftBin = FrameBin(shot.iBin);
    recipe.eType = shot.eType;
    recipe.bColor = r.bColor;
    recipe.iBayerPattern = r.iBayerPattern;
    recipe.eFrameFormat = pSim->Profile().eFrameFormat;
    recipe.eLayout = r.eFrameLayout;
    recipe.eSample16 = r.eSample16;
    recipe.bMonoBin = shot.bMonoBin;
    recipe.iFlip = shot.iFlip;
    recipe.bFirstRowFromBelow = facts.bFirstRowFromBelow;
    recipe.bHeadWordOnly = facts.bHeadWordOnly;
    // The balance is read from the camera at comparison time, not at capture, so a case must not
    // change these two controls between taking an image and checking it.
    if (facts.bSoftwareWB && r.bColor) {
        recipe.iWbR = static_cast<int>(Control(EKR_WB_R));
        recipe.iWbB = static_cast<int>(Control(EKR_WB_B));
    }
    return ExpectedReadout(usCounter, recipe);
}

::testing::AssertionResult RowCamera::IsImageOf(const std::vector<uint8_t>& vImage, const Shot& shot,
                                                uint16_t usFirst, uint16_t usLast, int* piCounter,
                                                uint16_t* pusFrame) const
{
    // Counters wrap at 16 bits, so the range may too: 65534 to 1 gives a difference of 3 after the
    // mask, hence 4 candidates: 65534, 65535, 0 and 1. The mask also limits a range to 256
    // candidates; callers must not pass a wider one, as it would be cut short.
    const int iCount = ((usLast - usFirst) & 0xFF) + 1;
    // The first rows of an image depend only on the first rows of its frame:
    // a frame of a few rows tells the candidates apart at little cost, and
    // only those whose first rows match are compared whole.
    std::vector<uint16_t> vCandidates;
    Shot top = shot;
    top.iHeight = std::min(shot.iHeight, 8);
    // Eight rows are rendered but only the first four compared, since rows near the lower edge of
    // the short frame may depend on rows it lacks. At 64 pixels of one byte each that is 512 / 8 *
    // 4 = 256 bytes.
    const size_t szTopCompared = Bytes(top) / top.iHeight * std::min(top.iHeight, 4);
    for (int k = 0; k < iCount; k++) {
        const uint16_t c = static_cast<uint16_t>(usFirst + k);
        // The shortcut needs the image's top rows to come from the frame's top rows, so it is
        // skipped when bit 2 of the flip is set. The size check keeps std::equal from reading past
        // a short image. When the shortcut is skipped, every counter stays a candidate.
        if ((shot.iFlip & 2) == 0 && top.iHeight < shot.iHeight && vImage.size() >= szTopCompared) {
            const std::vector<uint8_t> vTop = ExpectedImage(c, top);
            if (!std::equal(vTop.begin(), vTop.begin() + szTopCompared, vImage.begin()))
                continue;
        }
        vCandidates.push_back(c);
    }
    if (vCandidates.empty())
        vCandidates.push_back(usFirst); // for the report of the closest frame
    size_t szBestBad = SIZE_MAX, szFirstBad = 0;
    uint16_t usBest = usFirst;
    for (const uint16_t c : vCandidates) {
        const std::vector<uint8_t> vExpected = ExpectedImage(c, shot);
        if (vExpected.size() != vImage.size())
            return ::testing::AssertionFailure() << "an image of " << vImage.size() << " bytes where "
                                                 << vExpected.size() << " are expected";
        // The two outputs are written only on a match: piCounter gets the low 8 bits, pusFrame the
        // full 16-bit counter.
        if (vExpected == vImage) {
            if (piCounter)
                *piCounter = c & 0xFF;
            if (pusFrame)
                *pusFrame = c;
            return ::testing::AssertionSuccess();
        }
        // Counted byte by byte only for the report of the closest frame.
        size_t szBad = 0, szFirst = 0;
        for (size_t i = 0; i < vImage.size(); i++)
            if (vImage[i] != vExpected[i] && szBad++ == 0)
                szFirst = i;
        // On a tie the earlier candidate is kept.
        if (szBad < szBestBad) {
            szBestBad = szBad;
            szFirstBad = szFirst;
            usBest = c;
        }
    }
    // Whether it is some other frame of the pattern (an old one delivered
    // late), or none at all.
    std::string strOther = "no frame of the pattern at all";
    // This search can render 256 whole images, so it is limited to images of at most 1 MiB.
    if (vImage.size() <= (1u << 20)) {
        for (int c = 0; c < 256; c++)
            if (ExpectedImage(static_cast<uint16_t>(c), shot) == vImage) {
                strOther = "the frame with counter " + std::to_string(c) + " (mod 256)";
                break;
            }
    }
    return ::testing::AssertionFailure()
           << "the image is " << strOther << "; the image (" << shot.iWidth << " x " << shot.iHeight << ", bin " << shot.iBin << ", format "
           << shot.eType << ", mono bin " << shot.bMonoBin << ", flip " << shot.iFlip
           << ") is none of the simulator's frames " << usFirst << " to " << usLast << "; closest frame " << usBest
           << " differs in " << szBestBad << " of " << vImage.size() << " bytes, the first at byte " << szFirstBad;
}

::testing::AssertionResult RowCamera::Expose(const Shot& shot, std::vector<uint8_t>* pvImage, int* piCounter) const
{
    std::vector<uint8_t> vImage(Bytes(shot), 0);
    // Read before the exposure, and again after it, to bracket the frames the image can come from.
    // With 10 before and 12 after, frames 8 to 12 are accepted; the subtraction of 2 wraps
    // correctly through 0.
    const uint16_t usBefore = pSim->NextFrameCounter();
    EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
    const int iCode = TakeExposure(id, vImage, &eState);
    if (iCode != EKR_OK)
        return ::testing::AssertionFailure() << "single exposure: code " << iCode << ", state " << eState;
    const uint16_t usAfter = pSim->NextFrameCounter();
    ::testing::AssertionResult result =
        IsImageOf(vImage, shot, static_cast<uint16_t>(usBefore - 2), usAfter, piCounter);
    // Moved out only after the comparison is done. The caller gets the image even when it did not
    // match, but not when the exposure itself failed.
    if (pvImage)
        *pvImage = std::move(vImage);
    return result;
}

::testing::AssertionResult RowCamera::NextVideoImage(const Shot& shot, std::vector<uint8_t>* pvImage,
                                                     int* piCounter) const
{
    std::vector<uint8_t> vImage(Bytes(shot), 0);
    const int iCode = EKRGetVideoData(id, vImage.data(), static_cast<long>(vImage.size()), 20000);
    if (iCode != EKR_OK)
        return ::testing::AssertionFailure() << "no video image: code " << iCode;
    const uint16_t usNext = pSim->NextFrameCounter();
    // The ring hands frames out in order and, when full, keeps the frames it
    // has and drops new ones: a slow reader gets a frame from well before its
    // previous read, however far the camera has gone on since (small frames
    // come by the hundred). What is certain is that it comes after the frame
    // that read returned. Otherwise any frame of the pattern's 256 counters.
    uint16_t usFirst = static_cast<uint16_t>(usNext - 255);
    // If the last matched frame was 100 and the next counter is 110, the span is 9 and frames 101
    // to 110 are tried. If the next is 500, the span of 399 is too wide and the range becomes 245
    // to 500. Without that cap IsImageOf would mask 399 to 143 and try only 144 frames.
    if (bVideoReadMark) {
        const uint16_t usAfterLast = static_cast<uint16_t>(usVideoLastFrame + 1);
        const uint16_t usSpan = static_cast<uint16_t>(usNext - usAfterLast);
        usFirst = usSpan < 255 ? usAfterLast : static_cast<uint16_t>(usNext - 255);
    }
    ::testing::AssertionResult result = IsImageOf(vImage, shot, usFirst, usNext, nullptr, &usVideoLastFrame);
    // After a mismatch the position in the stream is unknown, so the next read goes back to the
    // full 256 counters. usVideoLastFrame then still holds the last frame that matched, and so
    // does the counter handed out below.
    bVideoReadMark = static_cast<bool>(result);
    if (piCounter)
        *piCounter = usVideoLastFrame & 0xFF;
    if (pvImage)
        *pvImage = std::move(vImage);
    return result;
}

// Return codes are ignored on purpose of going through the whole list: a call that one class
// refuses does not keep the later ones from running. Capture is stopped first, before the mode,
// controls and format are changed. The video read mark is not cleared.
void RowCamera::Reset() const
{
    EKRStopVideoCapture(id);
    EKRStopExposure(id);
    EKRSetCameraMode(id, EKR_CAM_MODE_FREE_RUN);
    EKRSetControlValue(id, EKR_FLIP, 0, EKR_FALSE);
    EKRSetControlValue(id, EKR_GAMMA, 50, EKR_FALSE);
    if (Record().bColor)
        EKRSetControlValue(id, EKR_MONO_BIN, 0, EKR_FALSE);
    EKRSetControlValue(id, EKR_EXPOSURE, 1000, EKR_FALSE);
    EKRSetControlValue(id, EKR_GAIN, Record().iGainDefault, EKR_FALSE);
    EKRSetROIFormat(id, info.iMaxWidth, info.iMaxHeight, 1, EKR_IMG_RAW8);
}

namespace {

// The facts are only scratch here; what counts is whether FactsOf succeeds, so the test body can
// rely on it for each row.
std::vector<CameraClassRow> ClassesWithRecords()
{
    std::vector<CameraClassRow> v;
    RowFacts facts;
    for (const CameraClassRow& row : BuiltCameraClasses())
        if (!row.bTestModel && FactsOf(row.strClass, &facts))
            v.push_back(row);
    return v;
}

} // namespace

// Walks the same list the tests are instantiated from, so the class found is one that is driven.
// If the predicate holds for the second and third class, only the second gets true. This lets a
// case run once instead of for every class.
bool IsFirstClassWhere(const RowCamera& cam, bool (*pred)(const RowFacts&))
{
    RowFacts facts;
    for (const CameraClassRow& row : RowsToDrive(ClassesWithRecords()))
        if (FactsOf(row.strClass, &facts) && pred(facts))
            return row.strClass == cam.row.strClass;
    return false;
}

namespace {

class ClassRowTest : public E2ETest, public ::testing::WithParamInterface<CameraClassRow> {};

// Full frames of the larger sensors are tens of megabytes, allocated and
// freed for every image; kept in the heap instead of being mapped afresh
// each time, they cost no page faults.
const bool g_bHeapKept = mallopt(M_MMAP_THRESHOLD, 64 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;

// std::clock counts the processor time of the whole process, so with several threads at work the
// CPU figure can exceed the wall time.
double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

TEST_P(ClassRowTest, Row)
{
    RowCamera cam;
    cam.row = GetParam();
    ASSERT_TRUE(FactsOf(cam.row.strClass, &cam.facts));
    const auto tStart = std::chrono::steady_clock::now();
    const double dCpuStart = CpuSeconds();

    // A copy for this test, which must be adjusted before Plug builds the camera from it.
    sim::CameraProfile profile = cam.row.Profile();
    profile.dThermalTauS = 2.0; // the cooler shows its effect within seconds
    cam.pBus = pBus.get();
    cam.pSim = Plug(profile);
    ASSERT_NE(cam.pSim, nullptr);
    ASSERT_EQ(EKRGetNumOfConnectedCameras(), 1);
    cam.id = CameraIdOf(cam.pSim);
    ASSERT_GE(cam.id, 0);
    ASSERT_EQ(EKROpenCamera(cam.id), EKR_OK);
    ASSERT_EQ(EKRInitCamera(cam.id), EKR_OK);
    ASSERT_EQ(EKRGetCameraPropertyByID(cam.id, &cam.info), EKR_OK);

    // Sorting a copy leaves the registry as it was. Cases with equal iOrder stay in registration
    // order, which across translation units is not fixed, so cases that depend on order need
    // different numbers.
    std::vector<RowCaseEntry> vCases = RowCases();
    std::stable_sort(vCases.begin(), vCases.end(),
                     [](const RowCaseEntry& a, const RowCaseEntry& b) { return a.iOrder < b.iOrder; });
    std::string strTimes;
    for (const RowCaseEntry& c : vCases) {
        SCOPED_TRACE("class " + cam.row.strClass + ", case " + c.pszName);
        const auto t0 = std::chrono::steady_clock::now();
        const double dCpu0 = CpuSeconds();
        // A fatal failure inside a case returns from that case only and the loop goes on, so each
        // case needs this reset to start from a known state.
        cam.Reset();
        c.fn(cam);
        const double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        char szTime[96];
        // snprintf cuts an overlong entry to 95 characters, so a long case name cannot overrun the
        // buffer.
        std::snprintf(szTime, sizeof szTime, " %s %.0f ms (%.0f ms CPU)", c.pszName, dMs,
                      (CpuSeconds() - dCpu0) * 1000.0);
        strTimes += szTime;
    }
    cam.Reset();
    const double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    std::printf("[ row ] %s: %.2f s wall, %.2f s CPU;%s\n", cam.row.strClass.c_str(), dWall,
                CpuSeconds() - dCpuStart, strTimes.c_str());
}

// GoogleTest evaluates the parameter list when it is initialised from main, after global
// initialisers have run, so facts functions registered by such initialisers are already in place
// when the classes are filtered.
INSTANTIATE_TEST_SUITE_P(Classes, ClassRowTest, ::testing::ValuesIn(RowsToDrive(ClassesWithRecords())),
                         [](const ::testing::TestParamInfo<CameraClassRow>& info) { return info.param.Label(); });

} // namespace
