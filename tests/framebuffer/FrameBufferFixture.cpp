/*
 * Brings up simulated frame-buffer cameras for tests and turns what they were sent, report and
 * deliver into values a test can compare. A camera is opened on a simulated bus, its request log
 * is cleared, the test acts, and the log is then flattened into short text entries that the search
 * helpers pick through by index, register or prefix. Clearing the log at the right moment decides
 * what those helpers see. Images are checked the other way round: the expected picture is rebuilt
 * from a frame counter and compared whole.
 */
#include "FrameBufferFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CameraCool.h"
#include "ExpectedImage.h"
#include "TestUtil.h"
#include "framebuffer/FrameBufferCamera.h"

void FrameBufferTest::SetUp()
{
    SKIP_WITHOUT_SIM();
    // Each test starts without saved settings.
    strHome = MakePrivateHome("ekr-models-home-");
    ASSERT_FALSE(strHome.empty());
    ModelTest::SetUp();
}

// gtest calls this even when SetUp ended early, so strHome may still be empty. The directory goes
// only after the base fixture is done, and a failed removal lands in ec, which is ignored, instead
// of throwing.
void FrameBufferTest::TearDown()
{
    ModelTest::TearDown();
    if (!strHome.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(strHome, ec);
    }
}

SkeletonValues FrameBufferTest::Skeleton() const
{
    CCameraBase* pObj = Object();
    // The two instantiations of the template are unrelated types, so each needs its own cast; an
    // object that is neither gives a test failure and four zeros.
    if (auto* p = dynamic_cast<CFrameBufferCamera<CCameraBase>*>(pObj))
        return {p->iMaxDataSize, p->iBlankLineOffset, p->iFPGASkipLine, p->iFrameLengthPkgMin};
    if (auto* p = dynamic_cast<CFrameBufferCamera<CCameraCool>*>(pObj))
        return {p->iMaxDataSize, p->iBlankLineOffset, p->iFPGASkipLine, p->iFrameLengthPkgMin};
    ADD_FAILURE() << "not a frame-buffer camera";
    return {};
}

bool FrameBufferTest::OpenForStartUp(const char* pszClass, bool bUsb3Host)
{
    FreshBus();
    // Cleared before the first return, so even after a failed open Use cannot take the camera in
    // iId for the edition it opened earlier.
    strUsedClass.clear(); // the next Use opens its camera anew
    sim::Camera* pCam = PlugEdition(pszClass, bUsb3Host);
    if (!pCam)
        return false;
    pSim = pCam;
    EXPECT_GE(EKRGetNumOfConnectedCameras(), 1);
    iId = CameraIdOf(pCam);
    if (iId < 0 || EKROpenCamera(iId) != EKR_OK) {
        ADD_FAILURE() << "cannot open " << pszClass;
        return false;
    }
    pSim->ClearLog();
    return true;
}

std::vector<std::string> FrameBufferTest::StartUpWrites(const char* pszClass, bool bUsb3Host, int* pClosing)
{
    if (!OpenForStartUp(pszClass, bUsb3Host))
        return {};
    if (!Object()->InitCamera()) {
        ADD_FAILURE() << "the start-up of " << pszClass << " failed";
        return {};
    }
    // On the failure paths *pClosing is left untouched, so a caller checks for an empty log before
    // using it. On success it may equal the log's size, when the gain write is the last entry.
    std::vector<std::string> log = WriteLog();
    const int gains = IndexOf(log, "FF=80"); // the last of the four unity channel gains
    if (gains < 0) {
        ADD_FAILURE() << "no unity channel gains in the start-up of " << pszClass;
        return {};
    }
    *pClosing = gains + 1;
    return log;
}

std::vector<std::string> FrameBufferTest::WriteLog(uint8_t sensorRequest, char sensorMark) const
{
    std::vector<std::string> out;
    char text[32];
    for (const sim::RequestRecord& r : pSim->Requests()) {
        if (r.bRequest == sim::kReqWriteFpga)
            std::snprintf(text, sizeof text, "F%X=%X", r.wValue, r.wIndex);
        else if (r.bRequest == sensorRequest)
            std::snprintf(text, sizeof text, "%c%X=%X", sensorMark, r.wValue, r.wIndex);
        else
            continue;
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> FrameBufferTest::WaitTriggerWrites() const
{
    constexpr unsigned kWaitMode = 0x40, kTriggerMode = 0x80; // bits of sim::kFpgaCtrl
    std::vector<std::string> out;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        if (w.usReg == sim::kFpgaCtrl)
            out.push_back(std::string((w.usValue & kWaitMode) ? "W" : "-") + ((w.usValue & kTriggerMode) ? "T" : "-"));
    return out;
}

int IndexOf(const std::vector<std::string>& log, const std::string& s, int from)
{
    // A negative from starts at 0, so passing on the -1 of a failed search silently searches the
    // whole log.
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); i++)
        if (log[i] == s)
            return i;
    return -1;
}

std::vector<std::string> WrittenInOrder(const std::vector<std::string>& log, int from,
                                        const std::vector<std::string>& regs)
{
    std::vector<std::string> out;
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); i++)
        for (const std::string& reg : regs)
            if (log[i].compare(0, reg.size() + 1, reg + "=") == 0 && (out.empty() || out.back() != reg))
                out.push_back(reg);
    return out;
}

std::vector<std::string> WritesOf(const std::vector<std::string>& log, const std::string& prefix, int from)
{
    std::vector<std::string> out;
    // Plain prefix match: without the closing "=", "F1" also collects "F10=3".
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); i++)
        if (log[i].compare(0, prefix.size(), prefix) == 0)
            out.push_back(log[i]);
    return out;
}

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

void ExpectRanges(int id, const std::vector<ControlRange>& ranges)
{
    for (const ControlRange& r : ranges) {
        _EKR_CONTROL_CAPS caps;
        if (!FindCaps(id, r.type, &caps)) {
            ADD_FAILURE() << "control " << r.type << " not offered";
            continue;
        }
        EXPECT_EQ(caps.lMin, r.lMin) << caps.szName;
        EXPECT_EQ(caps.lMax, r.lMax) << caps.szName;
        if (r.lDefault >= 0) {
            EXPECT_EQ(caps.lDefault, r.lDefault) << caps.szName;
        }
        EXPECT_EQ(caps.bAutoCapable, r.bAuto ? EKR_TRUE : EKR_FALSE) << caps.szName;
    }
}

std::vector<uint8_t> RepairedFrame(uint16_t counter, int columns, int rows, int bytesPerSample, bool colour)
{
    const size_t rowBytes = static_cast<size_t>(columns) * bytesPerSample;
    const size_t total = rowBytes * rows;
    std::vector<uint8_t> f = sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, total);
    const int distance = colour ? 2 : 1;
    // With 320 one-byte colour columns the step is 640, so bytes 0 to 3 come from 640 to 643. Two
    // colour rows or one mono row leave no such source, and the step falls to 4 bytes.
    const size_t step = rows > distance ? rowBytes * distance : 4;
    for (int i = 0; i < 4; i++) {
        f[i] = f[step + i];
        f[total - 4 + i] = f[total - 4 - step + i];
    }
    return f;
}

std::vector<uint8_t> ExpectedImage(uint16_t counter, const ImageGeometry& g)
{
    ImageRecipe recipe;
    recipe.iWidth = g.iWidth;
    recipe.iHeight = g.iHeight;
    recipe.iSoftBin = g.iSoftBin;
    recipe.eType = g.eType;
    recipe.bColor = g.bColor;
    return ExpectedReadout(counter, recipe);
}

int MatchingCounter(const std::vector<uint8_t>& image, const ImageGeometry& g, int next)
{
    // The most recent counters first: an image read is one of the last frames sent.
    for (int k = 1; k <= 256; k++) {
        // The mask wraps below zero: next = 3 tries 2, 1, 0, 255 and so on down to 3 itself. Each
        // try builds a full image, so a close next keeps the search short.
        const int c = (next - k) & 0xFF;
        if (ExpectedImage(static_cast<uint16_t>(c), g) == image)
            return c;
    }
    return -1;
}
