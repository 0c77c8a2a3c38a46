// Dark files: what the writer puts on disk, what the loader takes back, and
// each result code of the loader.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "DarkTestSupport.h"

using namespace darktest;

namespace {

// Whole-sensor size of the test camera, 128 x 64. The width is a multiple of 4, so BMP rows need
// no padding and a file's pixels can be compared with the dark in one run.
constexpr int kW = CTestCamera::kMaxWidth;
constexpr int kH = CTestCamera::kMaxHeight;

// The i >> 5 term keeps rows apart: i * 7 alone repeats every 256 bytes, which is two rows. With
// seed 3, row 0 starts at 3, row 1 at 135 and row 2 at 11 instead of 3 again, so swapped or
// shifted rows fail the comparison.
Bytes Pattern(size_t n, int seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 5));
    return b;
}

// Copy of the whole-sensor dark, empty when the camera holds none, so that a lost dark fails a
// comparison instead of reading through null.
Bytes DarkOf(const CCameraBase& cam)
{
    if (!cam.pDarkAccum)
        return {};
    return Bytes(cam.pDarkAccum.get(), cam.pDarkAccum.get() + static_cast<size_t>(cam.iMaxWidth) * cam.iMaxHeight);
}

// The top byte is widened to unsigned before the shift, since from 0x80 up it would reach the sign
// bit of an int. Nothing checks the range: the caller makes sure that at + 3 lies inside b.
uint32_t LE32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t LE16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A camera with a dark loaded from a file of this pattern.
std::unique_ptr<CDarkCamera> CameraWithDark(const std::string& dir, const Bytes& dark)
{
    auto cam = std::make_unique<CDarkCamera>();
    const std::string path = dir + "/loaded.bmp";
    // EXPECT, as ASSERT returns without a value and so does not compile in a function that returns
    // the camera.
    EXPECT_TRUE(WriteFile(path, DarkFileBytes(kW, kH, dark)));
    EXPECT_EQ(cam->LoadBMPFromFile(path.c_str()), 1);
    return cam;
}

} // namespace

TEST(DarkFile, WrittenFileHasTheDocumentedLayoutAndLoadsBackUnchanged)
{
    const std::string dir = FreshDir("roundtrip");
    const std::string path = dir + "/dark.bmp";
    const Bytes dark = Pattern(kW * kH, 3);
    {
        CDarkCamera cam;
        EXPECT_FALSE(cam.SaveBMPToFile(path.c_str())) << "no dark to save yet";
        cam.pDarkAccum = NewFrameMemory(kW * kH);
        memcpy(cam.pDarkAccum.get(), dark.data(), dark.size());
        ASSERT_TRUE(cam.SaveBMPToFile(path.c_str()));
        EXPECT_STREQ(cam.szBMPPath, path.c_str());
    }

    const Bytes file = ReadFile(path);
    // 1078 = 14 (file header) + 40 (information header) + 256 * 4 (palette). ASSERT, because the
    // reads below index into these bytes.
    ASSERT_EQ(file.size(), 1078u + kW * kH);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(LE32(file, 2), 1078u + kW * kH);
    EXPECT_EQ(LE32(file, 6), 0u);
    EXPECT_EQ(LE32(file, 10), 1078u);
    EXPECT_EQ(LE32(file, 14), 40u);
    EXPECT_EQ(LE32(file, 18), static_cast<uint32_t>(kW));
    EXPECT_EQ(LE32(file, 22), static_cast<uint32_t>(kH));
    EXPECT_EQ(LE16(file, 26), 1);
    EXPECT_EQ(LE16(file, 28), 8);
    EXPECT_EQ(LE32(file, 30), 0u);
    EXPECT_EQ(LE32(file, 34), static_cast<uint32_t>(kW * kH));
    EXPECT_EQ(LE32(file, 46), 256u);
    EXPECT_EQ(LE32(file, 50), 0u);
    // Grey entry i has blue, green and red equal to i and a zero fourth byte: entry 5 reads
    // 0x00050505.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(LE32(file, 54 + 4 * i), static_cast<uint32_t>(i * 0x010101)) << "palette entry " << i;
    EXPECT_TRUE(std::equal(dark.begin(), dark.end(), file.begin() + 1078)) << "row 0 first, unpadded";

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u) << "not writable by group or others";

    CDarkCamera loader;
    EXPECT_EQ(loader.LoadBMPFromFile(path.c_str()), 1);
    EXPECT_EQ(DarkOf(loader), dark);
    EXPECT_TRUE(loader.bCutDark);
    EXPECT_STREQ(loader.szBMPPath, path.c_str());
    EXPECT_EQ(loader.iDarkWidth, kW);
    EXPECT_EQ(loader.iDarkHeight, kH);
}

TEST(DarkFile, RowsOfAnOddWidthArePaddedAndLoadBack)
{
    // Five pixels a row: each row is stored in 8 bytes. The source buffer is
    // exactly w * h bytes, so a writer that read past it would be caught by
    // the address sanitizer.
    const std::string path = FreshDir("odd") + "/dark.bmp";
    const int w = 5, h = 3;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[w * h]);
    for (int i = 0; i < w * h; ++i)
        pixels[i] = static_cast<unsigned char>(10 + i);

    // The sensor is made 5 x 3 too, since the loader refuses a file whose size differs from the
    // sensor's.
    auto cam = std::make_unique<CDarkCamera>(CTestCamera::DefaultPID(), TestCameraRecord(w, h));
    ASSERT_TRUE(cam->CreateBMP(w, h, pixels.get(), path.c_str()));

    const Bytes file = ReadFile(path);
    // Padding counts in both size fields: 1078 + 24 = 1102 for the file, 24 for the pixels.
    ASSERT_EQ(file.size(), 1078u + 8 * h);
    EXPECT_EQ(LE32(file, 2), 1078u + 8 * h);
    EXPECT_EQ(LE32(file, 34), 8u * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c)
            EXPECT_EQ(file[1078 + 8 * r + c], 10 + r * w + c);
        for (int c = w; c < 8; ++c)
            EXPECT_EQ(file[1078 + 8 * r + c], 0) << "padding of row " << r;
    }

    EXPECT_EQ(cam->LoadBMPFromFile(path.c_str()), 1);
    // The dark in memory is packed again: 15 bytes, without the padding.
    EXPECT_EQ(DarkOf(*cam), Bytes(pixels.get(), pixels.get() + w * h));
}

TEST(DarkFile, WriterRefusesWhatItCannotWrite)
{
    CDarkCamera cam;
    unsigned char px[4] = {};
    const std::string dir = FreshDir("refuse");
    EXPECT_FALSE(cam.CreateBMP(2, 2, px, (dir + "/missing/dark.bmp").c_str()));
    EXPECT_FALSE(cam.CreateBMP(0, 2, px, (dir + "/a.bmp").c_str()));
    EXPECT_FALSE(cam.CreateBMP(2, 2, nullptr, (dir + "/b.bmp").c_str()));

    // Only a regular file is written: not a FIFO (whose open would wait for
    // a reader), not a device, not through a symbolic link.
    const std::string fifo = dir + "/fifo.bmp", target = dir + "/target", link = dir + "/link.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The target does not exist, so a writer that followed the link would create it and the lstat
    // below would find it.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    for (const std::string& path : {fifo, link, std::string("/dev/null")}) {
        // An open of the FIFO for writing would block for good without a reader, hence the time
        // limit.
        auto write = RunWithin(std::chrono::seconds(10), "CreateBMP", [&] { return cam.CreateBMP(2, 2, px, path.c_str()); });
        EXPECT_FALSE(write.get()) << path;
    }
    struct stat st;
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "nothing created through the link";

    // With a dark in memory, only the path can make these saves fail.
    cam.pDarkAccum = NewFrameMemory(kW * kH);
    strcpy(cam.szBMPPath, "/kept");
    EXPECT_FALSE(cam.SaveBMPToFile((dir + "/missing/dark.bmp").c_str()));
    EXPECT_STREQ(cam.szBMPPath, "/kept") << "a failed save keeps the old path";
    EXPECT_FALSE(cam.SaveBMPToFile(std::string(300, 'a').c_str()));
    EXPECT_STREQ(cam.szBMPPath, "/kept");
}

// Each damaged file is refused with its code and log line, and the dark that
// was loaded before stays in use.
TEST(DarkFile, EachFormatErrorHasItsCodeAndKeepsTheLoadedDark)
{
    const std::string dir = FreshDir("errors");
    const Bytes good = Pattern(kW * kH, 1);
    const Bytes valid = DarkFileBytes(kW, kH, Pattern(kW * kH, 9));

    struct Case {
        const char* name;
        Bytes file;
        int code;
        const char* log;
    };
    std::vector<Case> cases;
    cases.push_back({"short file header", Bytes(valid.begin(), valid.begin() + 10), 0, "Read bmp header failed!"});
    {
        Bytes b = valid;
        b[0] = 'X';
        cases.push_back({"wrong type", b, 0, "bmp header err"});
    }
    cases.push_back({"short information header", Bytes(valid.begin(), valid.begin() + 40), 0,
                     "Read bmp information failed!"});
    {
        Bytes b = DarkFileBytes(kW + 1, kH, Pattern((kW + 1) * kH, 0));
        cases.push_back({"one pixel too wide", b, 7, "bmp width err: iMaxWidth=128 Wbmp=129"});
    }
    {
        Bytes b = valid;
        // The pixels stay as they were; the header alone no longer matches the sensor, and sizes
        // must match exactly, not just fit.
        PutLE32(b, 22, kH - 1);
        cases.push_back({"wrong height", b, 7, "bmp height err"});
    }
    {
        Bytes b = valid;
        // A negative height is BMP's mark for rows stored from the top. The loader does not take
        // its absolute value, so -64 is not accepted for 64.
        PutLE32(b, 22, static_cast<uint32_t>(-kH));
        cases.push_back({"top-down height", b, 7, "bmp height err"});
    }
    {
        // Twice the pixel bytes, enough for 16 bits each, so that the bit count and not a short
        // file causes the refusal.
        Bytes b = DarkFileBytes(kW, kH, Pattern(2 * kW * kH, 0));
        PutLE16(b, 28, 16);
        cases.push_back({"16 bits per pixel", b, 0, "bmp biBitCount err"});
    }
    cases.push_back({"pixels cut short", Bytes(valid.begin(), valid.end() - 1), 0, "bmp size err"});
    {
        Bytes b = valid;
        // One byte too far: 1079 + 8192 = 9271, while the file has 9270 bytes.
        PutLE32(b, 10, 1079);
        cases.push_back({"pixel offset past the data", b, 0, "bmp size err"});
    }
    {
        Bytes b = valid;
        // Added in 32 bits, 0xFFFFFFF0 + 8192 wraps to 8176, which would seem to fit in 9270
        // bytes. The bounds check has to hold without that wrap.
        PutLE32(b, 10, 0xFFFFFFF0u);
        cases.push_back({"pixel offset far beyond the file", b, 0, "bmp size err"});
    }

    auto cam = CameraWithDark(dir, good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/bad.bmp";
        ASSERT_TRUE(WriteFile(path, c.file));
        // A capture per case, so that a line logged by an earlier case cannot satisfy this one.
        LogCapture log;
        EXPECT_EQ(cam->LoadBMPFromFile(path.c_str()), c.code);
        EXPECT_TRUE(log.Has(c.log)) << log.Text();
        EXPECT_TRUE(cam->bCutDark);
        EXPECT_EQ(DarkOf(*cam), good);
        EXPECT_STREQ(cam->szBMPPath, (dir + "/loaded.bmp").c_str());
    }
}

TEST(DarkFile, FileThatCannotBeOpenedTurnsSubtractionOff)
{
    const std::string dir = FreshDir("open");
    // Unlike a damaged file, one that cannot be opened costs the camera the dark it had, both the
    // sensor copy and the region copy.
    auto cam = CameraWithDark(dir, Pattern(kW * kH, 2));
    LogCapture log;
    const std::string missing = dir + "/missing.bmp";
    EXPECT_EQ(cam->LoadBMPFromFile(missing.c_str()), 6);
    EXPECT_TRUE(log.Has("Open file " + missing + " failed!"));
    EXPECT_FALSE(cam->bCutDark);
    EXPECT_EQ(cam->pDarkAccum.get(), nullptr);
    EXPECT_EQ(cam->pDarkROI.get(), nullptr);
}

// A path of 256 bytes is refused whole (never cut to one that names another
// file) and, like a path that cannot be opened, turns subtraction off.
TEST(DarkFile, PathOf256BytesIsRefusedWholeAndTurnsSubtractionOff)
{
    const std::string dir = FreshDir("paths");
    const Bytes dark = Pattern(kW * kH, 4);
    auto cam = CameraWithDark(dir, dark);
    const std::string loaded = cam->szBMPPath;
    const Bytes other = Pattern(kW * kH, 77);
    ASSERT_TRUE(WriteFile(dir + "/d.bmp", DarkFileBytes(kW, kH, other)));

    // Paths of the same file, 255 and 256 bytes long.
    const std::string p255 = PathOfLength(dir, "d.bmp", 255), p256 = PathOfLength(dir, "d.bmp", 256);
    ASSERT_EQ(p255.size(), 255u);
    ASSERT_EQ(p256.size(), 256u);

    // The path names a readable file, so its length alone is the reason for the refusal.
    EXPECT_EQ(cam->LoadBMPFromFile(p256.c_str()), 6);
    EXPECT_FALSE(cam->bCutDark);
    EXPECT_EQ(cam->pDarkAccum.get(), nullptr);
    EXPECT_EQ(cam->pDarkROI.get(), nullptr);
    EXPECT_EQ(std::string(cam->szBMPPath), loaded) << "the refused path is not stored";

    EXPECT_EQ(cam->LoadBMPFromFile(p255.c_str()), 1);
    EXPECT_TRUE(cam->bCutDark);
    EXPECT_EQ(DarkOf(*cam), other);
    EXPECT_EQ(std::string(cam->szBMPPath), p255);

    // A null path counts as one that cannot be opened; the stored path remains that of the last
    // successful load.
    EXPECT_EQ(cam->LoadBMPFromFile(nullptr), 6);
    EXPECT_FALSE(cam->bCutDark);
    EXPECT_EQ(std::string(cam->szBMPPath), p255);
}

TEST(DarkFile, UsingDarkOffFreesTheDarkButKeepsTheHotList)
{
    const std::string dir = FreshDir("off");
    Bytes dark(kW * kH, 10);
    // The mean is 82110 / 8192 = 10, and 200 is far over the limit of 30 above it, so pixel 500 is
    // listed as hot.
    dark[500] = 200;
    auto cam = CameraWithDark(dir, dark);
    EXPECT_EQ(DarkHotList(*cam), (std::vector<unsigned int>{500}));
    cam->UsingDark(false);
    EXPECT_FALSE(cam->bCutDark);
    EXPECT_EQ(cam->pDarkAccum.get(), nullptr);
    EXPECT_EQ(cam->pDarkROI.get(), nullptr);
    // The list outlives the dark it was made from: switching off frees the two buffers and leaves
    // the list alone.
    EXPECT_EQ(DarkHotList(*cam), (std::vector<unsigned int>{500}));
}

TEST(DarkFile, SavedDarkIsLoadedAgainByTheNextCamera)
{
    const std::string dir = FreshDir("settings");
    const Bytes dark = Pattern(kW * kH, 5);
    const std::string settings = SettingsFile();
    {
        auto cam = CameraWithDark(dir, dark);
        cam->SaveSetting();
    }
    {
        CDarkCamera next; // the constructor loads the settings and, through the saved path, the dark
        EXPECT_TRUE(next.bCutDark);
        EXPECT_EQ(DarkOf(next), dark);
        EXPECT_STREQ(next.szBMPPath, (dir + "/loaded.bmp").c_str());
    }
    // The camera constructor reads the settings, so a file left here would hand this dark to later
    // tests.
    unlink(settings.c_str());
}
