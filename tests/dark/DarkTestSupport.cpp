/*
 * Gives the dark tests a private home directory, a camera and the byte-level files they feed it.
 * The home is made during static initialisation and removed once the tests are over; settings and
 * test directories live under it. CDarkCamera reads a frame, keeps a raw copy, then runs dark
 * collection, subtraction and hot-pixel handling in that order. The byte helpers build
 * little-endian BMP files and compressed hot-pixel records, so that a test can damage a single
 * field.
 */
#include "DarkTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CirBuf.h"
#include "EKRLog.h"

namespace darktest {

namespace {

// Set before main runs, so that every settings access of the program uses it.
const std::string g_strHome = MakePrivateHome("ekr_dark_test_");

class HomeCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        if (!g_strHome.empty())
            std::filesystem::remove_all(g_strHome, ec);
    }
};

// googletest takes ownership of the registered object, so nothing here deletes it.
const ::testing::Environment* const g_pCleanup = ::testing::AddGlobalTestEnvironment(new HomeCleanup);

} // namespace

const std::string& Home()
{
    return g_strHome;
}

std::string SettingsFile()
{
    return g_strHome + "/.KPL/EKRconfig.xml";
}

// Wiped first, so nothing from an earlier use of the name remains. Errors are dropped here and
// show up as failed writes later.
std::string FreshDir(const std::string& name)
{
    std::string dir = g_strHome + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// googletest allows one stderr capture at a time, so two LogCapture objects must not overlap.
LogCapture::LogCapture()
{
    g_bDebugPrint = true;
    testing::internal::CaptureStderr();
}

LogCapture::~LogCapture()
{
    testing::internal::GetCapturedStderr();
    g_bDebugPrint = false;
}

// Reading ends the capture, so it is started again at once; the text adds up over calls.
const std::string& LogCapture::Text()
{
    strText += testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    return strText;
}

bool CDarkCamera::InitCamera()
{
    if (!CTestCamera::InitCamera())
        return false;
    SetHPCStates(true);
    return true;
}

bool CDarkCamera::SetStartPos(int x, int y)
{
    // Move first: both cuts below depend on the start position. They run even when the move is
    // refused.
    const bool ok = CTestCamera::SetStartPos(x, y);
    if (bCutDark)
        AdjustDarkBuff();
    if (bHPC)
        AdjustHPCTable();
    return ok;
}

bool CDarkCamera::GetImage(unsigned char* buf, int len, int waitMs)
{
    if (!pCirBuf || !buf || len < 0)
        return false;
    const int bytes = FrameBytes();
    if (!pCirBuf->ReadBuff(pImgBuf.get(), bytes, waitMs, nullptr, ReaderTagOrCurrent()))
        return false;
    // Kept before any correction. Collection comes before subtraction below, so a dark is averaged
    // from uncorrected pixels.
    vRaw.assign(pImgBuf.get(), pImgBuf.get() + bytes);
    // A dark holds one byte per pixel, so 16-bit frames skip it.
    if (!bOutput16Bits) {
        DoGetDark();
        SubtractDark();
    }
    HandleHotPixels();
    // A short buffer gets the start of the frame and the call still succeeds.
    memcpy(buf, pImgBuf.get(), static_cast<size_t>(std::min(len, bytes)));
    return true;
}

std::unique_ptr<CDarkCamera> SyntheticCamera(int w, int h)
{
    auto cam = std::make_unique<CDarkCamera>(CTestCamera::DefaultPID(), TestCameraRecord(w, h));
    EXPECT_TRUE(cam->InitVariable());
    // The sensor's hot-pixel map, which the tests fill themselves (a camera
    // makes it when it loads its map from the flash).
    EXPECT_TRUE(cam->MakeHPCMapFull());
    return cam;
}

// Sets the fields without checks or a new cut, so impossible regions can be made too;
// AdjustDarkBuff has to follow for the region dark to match.
void SetRegion(CCameraBase& cam, int startX, int startY, int width, int height, int bin)
{
    cam.iStartX = startX;
    cam.iStartY = startY;
    cam.iWidth = width;
    cam.iHeight = height;
    cam.iBin = bin;
}

void PutLE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    PutLE16(b, at, static_cast<uint16_t>(v));
    PutLE16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Pixels are appended as given, without padding or a length check, so w must be a multiple of 4
// for a valid file.
Bytes DarkFileBytes(int w, int h, const Bytes& pixels)
{
    Bytes b(1078, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(b, 2, static_cast<uint32_t>(w * h + 1078));
    PutLE32(b, 10, 1078);
    PutLE32(b, 14, 40);
    PutLE32(b, 18, static_cast<uint32_t>(w));
    PutLE32(b, 22, static_cast<uint32_t>(h));
    PutLE16(b, 26, 1);
    PutLE16(b, 28, 8);
    PutLE32(b, 34, static_cast<uint32_t>(w * h));
    PutLE32(b, 46, 256);
    for (int i = 0; i < 256; ++i)
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::string PathOfLength(const std::string& dir, const std::string& file, size_t n)
{
    std::string p = dir + "/";
    // Steps of two, then one slash if a byte is left. For /t, d.bmp and 13: /t/ grows to /t/././
    // (7 + 5 = 12), then a slash makes 13.
    while (p.size() + 2 + file.size() <= n)
        p += "./";
    while (p.size() + file.size() < n)
        p += "/";
    return p + file;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes HotPixelRecord(int w, int h, const std::vector<std::pair<int, int>>& hot)
{
    Bytes bitmap(static_cast<size_t>(w) * h / 8, 0);
    for (const auto& xy : hot) {
        // One bit per pixel, lowest bit first: with w = 128, pixel (3, 1) is index 131, so byte
        // 16, bit 3.
        const size_t i = static_cast<size_t>(xy.second) * w + xy.first;
        bitmap[i / 8] = static_cast<uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
    }
    CTestCamera encoder;
    int len = 0;
    FrameMemory rec = encoder.Compress(bitmap.data(), static_cast<int>(bitmap.size()), &len, true);
    return rec ? Bytes(rec.get(), rec.get() + len) : Bytes();
}

std::vector<unsigned int> HPCList(const CCameraBase& cam)
{
    if (!cam.pHPCList)
        return {};
    return std::vector<unsigned int>(cam.pHPCList.get(), cam.pHPCList.get() + cam.iHPCCount);
}

std::vector<unsigned int> DarkHotList(const CCameraBase& cam)
{
    if (!cam.pDarkHotList)
        return {};
    return std::vector<unsigned int>(cam.pDarkHotList.get(), cam.pDarkHotList.get() + cam.iDarkHotCount);
}

} // namespace darktest
