/*
 * Drives a simulated camera through the public EKR calls and works out, byte for byte, the image a
 * given frame counter should produce. SetUp creates the bus, OpenEdition plugs a camera and stores
 * its ID in iId, and the control, format and read helpers then act on that ID, so they need an
 * opened camera first. Received images are judged without the camera: RepairedFrame builds the raw
 * frame, ExpectedImage bins and converts it, and MatchingCounter searches for the counter that
 * fits.
 */
#include "FrameBufferFixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Algorithm.h"
#include "CameraCool.h"
#include "CameraSlots.h"
#include "SimSmallSensor.h"
#include "TestUtil.h"
#include "framebuffer/FrameBufferCamera.h"

void FrameBufferTest::SetUp()
{
    SKIP_WITHOUT_SIM();
    // Each test starts without saved settings.
    strHome = MakePrivateHome("ekr-models-home-");
    ASSERT_FALSE(strHome.empty());
    pBus = std::make_unique<sim::Bus>();
}

// Cameras are closed while the bus still exists, and the bus goes before the recount so that the
// recount finds none of its cameras. The error_code overload keeps a failed directory removal from
// throwing out of the teardown.
void FrameBufferTest::TearDown()
{
    for (int id = 0; id < EKR_MAX_CAMERAS; id++)
        if (pCamera[id].load())
            EKRCloseCamera(id);
    pBus.reset();
    EKRGetNumOfConnectedCameras(); // frees every ID for the next test
    if (!strHome.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(strHome, ec);
    }
}

// A failed plug is recorded without ending the test, so callers must check the returned pointer
// for null.
sim::Camera* FrameBufferTest::PlugEdition(const char* pszClass, bool bUsb3Host)
{
    sim::Camera* pCam = pBus->Plug(sim::IsSmallSensorClass(pszClass) ? sim::SmallSensorProfile(pszClass, bUsb3Host)
                                                                      : sim::FrameBufferProfile(pszClass, bUsb3Host));
    EXPECT_NE(pCam, nullptr);
    return pCam;
}

int FrameBufferTest::OpenEdition(const char* pszClass, bool bUsb3Host)
{
    pSim = PlugEdition(pszClass, bUsb3Host);
    if (!pSim)
        return -1;
    EXPECT_GE(EKRGetNumOfConnectedCameras(), 1);
    iId = -1;
    {
        std::lock_guard<std::mutex> guard(mtxBinding);
        // The ID is found by comparing port paths rather than assumed to be 0; the count above has
        // to run first so that the new camera is listed.
        for (int id = 0; id < EKR_MAX_CAMERAS && iId < 0; id++)
            if (DevPathArray[id][0] != '\0' && pSim->PortPath() == DevPathArray[id])
                iId = id;
    }
    EXPECT_GE(iId, 0);
    if (iId < 0)
        return -1;
    // A failed open or init is recorded as a test failure, but the ID is still returned; -1 means
    // only that no camera or no ID was found.
    EXPECT_EQ(EKROpenCamera(iId), EKR_OK);
    EXPECT_EQ(EKRInitCamera(iId), EKR_OK);
    return iId;
}

CCameraBase* FrameBufferTest::Object() const
{
    return iId >= 0 ? pCamera[iId].load() : nullptr;
}

SkeletonValues FrameBufferTest::Skeleton() const
{
    CCameraBase* pObj = Object();
    // The two instantiations are separate types, so each needs its own cast. Without an open
    // camera pObj is null, both casts give null and the failure below is recorded.
    if (auto* p = dynamic_cast<CFrameBufferCamera<CCameraBase>*>(pObj))
        return {p->iMaxDataSize, p->iBlankLineOffset, p->iFPGASkipLine, p->iFrameLengthPkgMin};
    if (auto* p = dynamic_cast<CFrameBufferCamera<CCameraCool>*>(pObj))
        return {p->iMaxDataSize, p->iBlankLineOffset, p->iFPGASkipLine, p->iFrameLengthPkgMin};
    ADD_FAILURE() << "not a frame-buffer camera";
    return {};
}

long FrameBufferTest::Control(EKR_CONTROL_TYPE type) const
{
    long value = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EXPECT_EQ(EKRGetControlValue(iId, type, &value, &bAuto), EKR_OK);
    return value;
}

void FrameBufferTest::SetControl(EKR_CONTROL_TYPE type, long value, bool bAuto)
{
    EXPECT_EQ(EKRSetControlValue(iId, type, value, bAuto ? EKR_TRUE : EKR_FALSE), EKR_OK);
}

// The fatal assertion leaves only this helper; the calling test goes on unless it checks for fatal
// failures itself.
void FrameBufferTest::SetFormat(int width, int height, int bin, EKR_IMG_TYPE type)
{
    ASSERT_EQ(EKRSetROIFormat(iId, width, height, bin, type), EKR_OK)
        << width << " x " << height << " bin " << bin << " type " << type;
}

long FrameBufferTest::ImageBytes() const
{
    int w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE type = EKR_IMG_RAW8;
    EXPECT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &type), EKR_OK);
    // Bytes per pixel, indexed by the numeric value of the image type, so the order must follow
    // the enum. A 64 x 48 image with the 3-byte entry takes 9216 bytes.
    const int bytes[] = {1, 3, 2, 1};
    return static_cast<long>(w) * h * bytes[type];
}

// The buffer is sized from the format in force at the call. An empty vector means that the read
// failed or timed out.
std::vector<uint8_t> FrameBufferTest::ReadVideo(int waitMs)
{
    std::vector<uint8_t> image(static_cast<size_t>(ImageBytes()));
    if (EKRGetVideoData(iId, image.data(), static_cast<long>(image.size()), waitMs) != EKR_OK)
        return {};
    return image;
}

// Polls every 5 ms until the state leaves EKR_EXP_WORKING. Running out of time is no failure here:
// the caller gets EKR_EXP_WORKING back and has to check for it.
EKR_EXPOSURE_STATE FrameBufferTest::WaitExposure(int limitMs)
{
    EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
        if (state != EKR_EXP_WORKING)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return state;
}

EKR_EXPOSURE_STATE FrameBufferTest::ExposeWithLog(std::string& log, int limitMs)
{
    EKREnableDebugLog(iId, EKR_TRUE);
    // GoogleTest allows one stderr capture at a time, so this must not run inside another one. The
    // path has no early return before the capture is ended; a refused start skips the wait and
    // yields EKR_EXP_FAILED.
    testing::internal::CaptureStderr();
    EKR_EXPOSURE_STATE state = EKR_EXP_FAILED;
    const bool started = EKRStartExposure(iId, EKR_FALSE) == EKR_OK;
    if (started)
        state = WaitExposure(limitMs);
    log = testing::internal::GetCapturedStderr();
    EKREnableDebugLog(iId, EKR_FALSE);
    EXPECT_TRUE(started);
    return state;
}

std::vector<uint8_t> FrameBufferTest::ReadExposure()
{
    std::vector<uint8_t> image(static_cast<size_t>(ImageBytes()));
    if (EKRGetDataAfterExp(iId, image.data(), static_cast<long>(image.size())) != EKR_OK)
        return {};
    return image;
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

// Each control tried overwrites *caps, so its content is the wanted control's only when the result
// is true.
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

// A negative lDefault leaves the default unchecked, for values that depend on the set-up. A
// control not offered is recorded and skipped, and the remaining ranges are still compared.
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

// Replaces the first and last four bytes of the simulated frame with those one row away, or two
// rows for colour so that they come from the same Bayer colour. With 64 colour columns of 8 bits
// and 48 rows, bytes 0-3 come from 128-131 and bytes 3068-3071 from 2940-2943.
std::vector<uint8_t> RepairedFrame(uint16_t counter, int columns, int rows, int bytesPerSample, bool colour)
{
    const size_t rowBytes = static_cast<size_t>(columns) * bytesPerSample;
    const size_t total = rowBytes * rows;
    std::vector<uint8_t> f = sim::ExpectedFrame(sim::FrameFormat::Fpga, counter, total);
    const int distance = colour ? 2 : 1;
    // With too few rows to step over, the neighbouring four bytes are used instead, so the frame
    // needs at least eight bytes.
    const size_t step = rows > distance ? rowBytes * distance : 4;
    for (int i = 0; i < 4; i++) {
        f[i] = f[step + i];
        f[total - 4 + i] = f[total - 4 - step + i];
    }
    return f;
}

std::vector<uint8_t> ExpectedImage(uint16_t counter, const ImageGeometry& g)
{
    const int s = g.iSoftBin;
    const bool out16 = g.eType == EKR_IMG_RAW16;
    // The raw frame is larger than the output by the software bin: 64 x 48 at bin 2 starts from
    // 128 x 96. Where the sensor bins, iSoftBin is 1 and the frame already has the output size.
    std::vector<uint8_t> f = RepairedFrame(counter, s * g.iWidth, s * g.iHeight, out16 ? 2 : 1, g.bColor);
    CAlgorithm algo;
    algo.SetBayer(0);
    if (s > 1) {
        // Binning writes back into its source buffer. Afterwards only the leading iWidth * iHeight
        // samples are the image, which is why the copies below stop there instead of taking all of
        // f.
        unsigned short* p16 = reinterpret_cast<unsigned short*>(f.data());
        if (g.bColor)
            algo.ColorRAWBin(f.data(), p16, g.iWidth, g.iHeight, s, out16);
        else
            algo.MonoBin(f.data(), p16, g.iWidth, g.iHeight, s, out16);
    }
    const size_t pixels = static_cast<size_t>(g.iWidth) * g.iHeight;
    std::vector<uint8_t> out;
    switch (g.eType) {
    case EKR_IMG_RAW8:
        out.assign(f.begin(), f.begin() + pixels);
        break;
    case EKR_IMG_RAW16:
        out.assign(f.begin(), f.begin() + 2 * pixels);
        break;
    case EKR_IMG_Y8:
        out.resize(pixels);
        if (g.bColor)
            algo.BayerConv(f.data(), out.data(), g.iWidth, g.iHeight, IMAGE_8BIT, false, false);
        else
            std::copy(f.begin(), f.begin() + pixels, out.begin());
        break;
    case EKR_IMG_RGB24:
        out.resize(3 * pixels);
        if (g.bColor) {
            algo.BayerConv(f.data(), out.data(), g.iWidth, g.iHeight, IMAGE_RGB24, false, false);
        } else {
            for (size_t i = 0; i < pixels; i++)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = f[i];
        }
        break;
    default:
        break;
    }
    return out;
}

// Compares the image with the one expected for each 8-bit counter and returns the match, or -1.
// Every try builds a whole image, so a miss costs 256 of them.
int MatchingCounter(const std::vector<uint8_t>& image, const ImageGeometry& g, int next)
{
    // The most recent counters first: an image read is one of the last frames sent.
    for (int k = 1; k <= 256; k++) {
        // The mask wraps below zero: with next at 3 the order is 2, 1, 0, 255 and so on, ending
        // with 3 itself at k = 256.
        const int c = (next - k) & 0xFF;
        if (ExpectedImage(static_cast<uint16_t>(c), g) == image)
            return c;
    }
    return -1;
}
