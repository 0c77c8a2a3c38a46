// The camera's flash records: the ID page and the compressed record, against
// the simulated SPI flash (which refuses flash requests while the GPIF bus is on).
#include "CameraBase.h"
#include "FlashTestSupport.h"
#include "Sim.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using flashtest::LogCapture;
using flashtest::Only;

namespace {

// The least a camera class needs to be: flash records need an open device and
// a sensor size.
class FlashCamera : public CCameraBase {
public:
    // The bare record gives every field a value, and the overwritten name and sensor size go onto
    // the object through ApplyCameraRecord. The codec tests stop here and never open a device; the
    // fixture passes the product ID of the simulated camera it has plugged in.
    FlashCamera(int pid, int width, int height)
    {
        CameraRecord r = kBareRecord;
        r.pszClass = "FlashCamera";
        r.iMaxWidth = width;
        r.iMaxHeight = height;
        ApplyCameraRecord(*this, r, pid);
    }
    // Closes the device while the derived object still exists, so destroying the camera is all a
    // test needs to do to end the session.
    ~FlashCamera() override { CloseDevice(); }
    // These overrides send nothing to the device, so they add no entries to the request log that
    // the flash tests compare.
    bool InitCamera() override { return true; }
    bool SetResolution(int, int, int, IMAGE_TYPE) override { return true; }
    bool ResolutionAccepted(int, int, int, IMAGE_TYPE) const override { return true; }
    bool SetStartPos(int, int) override { return true; }
    bool SetGain(int, bool) override { return true; }
    bool SetRGBBalance(int, int, bool) override { return true; }
    bool SetExp(unsigned long long, bool) override { return true; }
    bool GetImage(unsigned char*, int, int) override { return false; }
};

using Bytes = std::vector<uint8_t>;

// The source is taken by value, so Compress works on a copy and a caller can still compare the
// result with its own untouched map. The returned memory owns the record; its size comes back only
// through len.
FrameMemory Encode(FlashCamera& cam, Bytes src, bool hpc, int* len)
{
    return cam.Compress(src.data(), static_cast<int>(src.size()), len, hpc);
}

// ---- codec (no device needed) ----

TEST(FlashCodec, SingleHotByteInTheSecondBlock)
{
    FlashCamera cam(0x7180, 64, 64); // 512-byte bitmap
    Bytes map(512, 0);
    map[0x123] = 0x80;
    int len = 0;
    auto rec = Encode(cam, map, true, &len);
    ASSERT_TRUE(rec);
    // The header is a four-byte tag and the total length, header included, high byte first. Offset
    // 0x123 lies in the second 256-byte block, so one 0,0 pair steps over the first. Within the
    // block, 0x23 is stored with its nibbles swapped, column 3 then row 2, giving 0x32, followed
    // by the value 0x80. That makes 8 + 2 + 2 = 12 bytes.
    EXPECT_EQ(Bytes(rec.get(), rec.get() + len), (Bytes{'E', 'K', 'R', 'D', 0, 0, 0, 12, 0, 0, 0x32, 0x80}));
}

TEST(FlashCodec, EmptyBitmapIsHeaderAndOneSeparator)
{
    FlashCamera cam(0x7180, 64, 64);
    int len = 0;
    auto rec = Encode(cam, Bytes(512, 0), true, &len);
    ASSERT_TRUE(rec);
    // Separators stand between blocks, not after each one: two blocks need one pair, so the record
    // is 8 + 2 = 10 bytes. A zero byte of the map is never stored, which is why a 0,0 pair can't
    // be mistaken for a value at position 0.
    EXPECT_EQ(Bytes(rec.get(), rec.get() + len), (Bytes{'E', 'K', 'R', 'D', 0, 0, 0, 10, 0, 0}));
}

TEST(FlashCodec, ImageRecordCarriesItsBytes)
{
    FlashCamera cam(0x7180, 64, 64);
    int len = 0;
    auto rec = Encode(cam, Bytes{1, 2, 3}, false, &len);
    ASSERT_TRUE(rec);
    // An image record has the tag letter G and holds its bytes unpacked after the header, so the
    // length is 8 + 3 = 11.
    EXPECT_EQ(Bytes(rec.get(), rec.get() + len), (Bytes{'E', 'K', 'R', 'G', 0, 0, 0, 11, 1, 2, 3}));
    FrameMemory out = cam.Uncompress(rec.get(), len, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(Bytes(out.get(), out.get() + 3), (Bytes{1, 2, 3}));
}

TEST(FlashCodec, BitmapsSurviveTheRoundTrip)
{
    // (sensor width, height, share of non-zero bytes in percent): block edges,
    // a one-block map, and maps too dense for a record no longer than the map.
    struct Case {
        int w, h, percent;
    };
    // In bytes the maps are 1, 256, 256, 288, 1024, 1024 and 1000 long, so some end exactly on a
    // block edge and others inside a block. The full 1024-byte map needs 8 + 2 * 1024 + 3 * 2 =
    // 2062 bytes, about twice its own size, so an output buffer sized after the map would be too
    // small.
    const Case cases[] = {{8, 1, 100}, {64, 32, 0}, {64, 32, 1}, {48, 48, 3}, {128, 64, 50}, {128, 64, 100},
                          {1000, 8, 10}};
    // The fixed seed gives the same maps on every run, so a failing case can be repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.percent << "%");
        FlashCamera cam(0x7180, c.w, c.h);
        Bytes map(static_cast<size_t>(c.w * c.h / 8), 0);
        for (uint8_t& b : map)
            if (static_cast<int>(rng() % 100) < c.percent)
                b = static_cast<uint8_t>(1 + rng() % 255);
        // The value is drawn from 1 to 255 when a byte is hit, so the percentage really is the
        // share of stored values.
        int len = 0;
        auto rec = Encode(cam, map, true, &len);
        ASSERT_TRUE(rec);
        FrameMemory out = cam.Uncompress(rec.get(), len, true);
        ASSERT_TRUE(out);
        EXPECT_EQ(Bytes(out.get(), out.get() + map.size()), map);
    }
}

TEST(FlashCodec, PositionBeyondTheBitmapIsRefused)
{
    FlashCamera cam(0x7180, 64, 64); // 512 bytes: two blocks
    // The two 0,0 pairs move the block start to 256 and then to 512, one past the last valid
    // offset. The position byte 0x10 unpacks to x 1, y 0, the numbers the log message shows.
    Bytes rec{'E', 'K', 'R', 'D', 0, 0, 0, 14, 0, 0, 0, 0, 0x10, 0x01}; // block 512, position 1
    LogCapture log;
    EXPECT_EQ(cam.Uncompress(rec.data(), static_cast<int>(rec.size()), true), nullptr);
    EXPECT_TRUE(log.Has("Uncompress over flow,block512,x1,y0\n"));
}

TEST(FlashCodec, RecordsShorterThanTheirHeaderAreRefused)
{
    FlashCamera cam(0x7180, 64, 64);
    Bytes rec{'E', 'K', 'R', 'D', 0, 0, 0, 7};
    // The length passed in decides here: even 7 is one byte short of the header, for both kinds of
    // record.
    for (int len : {0, 4, 7}) {
        EXPECT_EQ(cam.Uncompress(rec.data(), len, true), nullptr) << len;
        EXPECT_EQ(cam.Uncompress(rec.data(), len, false), nullptr) << len;
    }
    int out = -1;
    EXPECT_EQ(cam.Compress(rec.data(), 0, &out, true), nullptr);
    // Starting from -1 shows that Compress sets the length to 0 itself when it refuses empty
    // input.
    EXPECT_EQ(out, 0);
}

// ---- against the simulated flash ----

class FlashRecords : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        sim = bus.Plug(p);
        ASSERT_NE(sim, nullptr);
        cam = std::make_unique<FlashCamera>(p.usProductId, 512, 256); // 16 KiB bitmap
        ASSERT_TRUE(cam->OpenCamera(1));
        // Opening the camera sends requests of its own. Dropping them makes the first log entry of
        // a test the first request of the flash call, which ExpectBusBracket relies on.
        sim->ClearLog();
    }
    // Closes the camera while the simulated bus still exists. After a skipped SetUp the pointer is
    // empty and this does nothing.
    void TearDown() override { cam.reset(); }

    // The GPIF bus went off before the first flash request and on after the last.
    void ExpectBusBracket()
    {
        // Looks only at the two ends of the log, so clear the log between two flash calls if each
        // one's bracket is to be checked.
        auto log = sim->Requests();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front().bRequest, REQ_GPIF_32BIT);
        EXPECT_EQ(log.front().wValue, 0);
        EXPECT_EQ(log.back().bRequest, REQ_GPIF_32BIT);
        EXPECT_EQ(log.back().wValue, 1);
        EXPECT_TRUE(sim->GpifOn());
    }

    // Declared before cam, so it's destroyed after it.
    sim::Bus bus;
    // The fixture doesn't free this pointer. It shares its name with the namespace, but sim::
    // still finds the namespace, because lookup before :: ignores variables.
    sim::Camera* sim = nullptr;
    std::unique_ptr<FlashCamera> cam;
};

TEST_F(FlashRecords, IdRoundTripKeepsTheRestOfThePage)
{
    Bytes page(256);
    // The factor 3 is odd, so all 256 bytes differ and a shifted or partly restored page can't
    // pass for the right one.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 3 + 1);
    sim->SetFlash(0x70000, page);

    _EKR_ID id = {{9, 8, 7, 6, 5, 4, 3, 2}};
    ASSERT_TRUE(cam->SetIDToSPI(id));
    ExpectBusBracket();
    Bytes expect = page;
    const uint8_t head[10] = {'I', 'D', 9, 8, 7, 6, 5, 4, 3, 2};
    std::memcpy(expect.data(), head, sizeof head);
    EXPECT_EQ(sim->Flash(0x70000, 256), expect);
    // The erase request takes a sector number: 0x70000 / 0x10000 = 7. An erase clears more than
    // the ten bytes of marker and ID, so the page has to be read first and written back whole.
    EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_ERASE).front().wIndex, 7);

    _EKR_ID back = {};
    sim->ClearLog();
    ASSERT_TRUE(cam->GetIDFromSPI(&back));
    ExpectBusBracket();
    EXPECT_EQ(std::memcmp(back.abID, id.abID, 8), 0);
}

TEST_F(FlashRecords, PageWithoutIdGivesNone)
{
    sim->SetFlash(0x70000, Bytes(256, 0xFF));
    _EKR_ID id = {{1, 1, 1, 1, 1, 1, 1, 1}};
    EXPECT_FALSE(cam->GetIDFromSPI(&id));
    // On failure the caller's ID keeps its old content.
    EXPECT_EQ(id.abID[0], 1);
    ExpectBusBracket();
}

TEST_F(FlashRecords, IdWriteStopsBeforeTheEraseWhenThePageCannotBeRead)
{
    Bytes page(256, 0x42);
    sim->SetFlash(0x70000, page);
    // The last argument is how many requests fail. With a single stall only the read that saves
    // the page is lost, and the call must end there, since erasing would destroy bytes it has no
    // copy of.
    sim->FailRequest(REQ_SPI_FLASH_READ, sim::RequestFault::Stall, 1);
    _EKR_ID id = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(cam->SetIDToSPI(id));
    EXPECT_TRUE(sim->Requests(REQ_SPI_FLASH_ERASE).empty());
    EXPECT_TRUE(sim->Requests(REQ_SPI_FLASH_WRITE).empty());
    EXPECT_EQ(sim->Flash(0x70000, 256), page);
    ExpectBusBracket();
}

TEST_F(FlashRecords, IdWriteIsRetriedThenVerified)
{
    sim->FailRequest(REQ_SPI_FLASH_WRITE, sim::RequestFault::Stall, 2);
    // Capturing also turns the diagnostics on, so the object must exist before the call whose
    // messages are checked.
    LogCapture log;
    _EKR_ID id = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_TRUE(cam->SetIDToSPI(id));
    EXPECT_TRUE(log.Has("fail 1 try again\n"));
    EXPECT_TRUE(log.Has("fail 2 try again\n"));
    EXPECT_FALSE(log.Has("fail 3 try again\n"));
    EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_WRITE).size(), 3u);
}

TEST_F(FlashRecords, IdWriteGivesUpAfterThreeTries)
{
    // Without a count the fault stays, so all three tries fail; the third still logs its message
    // although no fourth write follows.
    sim->FailRequest(REQ_SPI_FLASH_WRITE, sim::RequestFault::Stall);
    LogCapture log;
    _EKR_ID id = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(cam->SetIDToSPI(id));
    EXPECT_TRUE(log.Has("fail 3 try again\n"));
    EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_WRITE).size(), 3u);
}

TEST_F(FlashRecords, IdWriteFailsOnEraseFailure)
{
    sim->FailRequest(REQ_SPI_FLASH_ERASE, sim::RequestFault::Stall);
    LogCapture log;
    _EKR_ID id = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(cam->SetIDToSPI(id));
    EXPECT_TRUE(log.Has("Erase SPI FLASH sector 7 failed :\n"));
    EXPECT_TRUE(sim->Requests(REQ_SPI_FLASH_WRITE).empty());
}

TEST_F(FlashRecords, ReadAndWriteOutsideThePageAreRefused)
{
    unsigned char b[300] = {};
    // Offset and length are checked together: 250 + 10 = 260 passes the end of the 256-byte page.
    // The refusal comes before the bus is switched, so the log stays empty.
    EXPECT_FALSE(cam->ReadSPI(b, 250, 10));
    EXPECT_FALSE(cam->ReadSPI(b, -1, 4));
    EXPECT_FALSE(cam->WriteSPI(b, 0, 257));
    EXPECT_TRUE(sim->Requests().empty());
}

// A sparse bitmap of the camera's size whose record spans several blocks and
// ends inside a page.
Bytes HotMap(size_t bytes, int every)
{
    Bytes map(bytes, 0);
    // The step must be above zero or the loop never ends. Values run from 1 to 255 and start over,
    // never 0, so each visited byte becomes one stored pair.
    for (size_t i = 0; i < bytes; i += static_cast<size_t>(every))
        map[i] = static_cast<uint8_t>(1 + (i / static_cast<size_t>(every)) % 255);
    return map;
}

TEST_F(FlashRecords, HotPixelMapRoundTrip)
{
    // 8 + 2 * 2341 + 2 * 63 = 4816.
    Bytes map = HotMap(512 * 256 / 8, 7); // 2341 values and 63 separators: a record of 4816 bytes
    LogCapture log;
    ASSERT_TRUE(cam->CompressAndWriteIntoFLASH(map.data(), static_cast<unsigned>(map.size()), true));
    EXPECT_TRUE(log.Has("SaveHPC: Compressed length: 4816 :\n"));
    ExpectBusBracket();
    // Sector 4 erased only; two full blocks and a last block of 720 bytes written as 768.
    auto erases = Only(sim->Requests(), REQ_SPI_FLASH_ERASE, false);
    // Only() with false keeps the OUT requests and leaves out IN requests with the same code.
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].wIndex, 4);
    auto writes = sim->Requests(REQ_SPI_FLASH_WRITE);
    ASSERT_EQ(writes.size(), 3u);
    // The index counts 256-byte pages: 0x400 * 256 = 0x40000, and each full block of 2048 bytes
    // moves it on by 8. The remaining 4816 - 4096 = 720 bytes are rounded up to three pages.
    EXPECT_EQ(writes[0].wIndex, 0x400);
    EXPECT_EQ(writes[1].wIndex, 0x408);
    EXPECT_EQ(writes[2].wIndex, 0x410);
    EXPECT_EQ(writes[2].wLength, 768);
    EXPECT_EQ(sim->Flash(0x40000 + 4816, 768 - 720), Bytes(768 - 720, 0)); // padding

    // The map is mostly zeros, so a buffer filled with 0xEE shows that the read writes the zeros
    // too.
    Bytes back(map.size(), 0xEE);
    sim->ClearLog();
    ASSERT_TRUE(cam->ReadFromFLAHAndUnCompress(back.data(), static_cast<unsigned>(back.size()), true));
    EXPECT_TRUE(log.Has("LoadHPC: Compressed length: 4816 :\n"));
    EXPECT_EQ(back, map);
    ExpectBusBracket();
}

TEST_F(FlashRecords, BlockWriteIsRetriedThenVerified)
{
    Bytes map = HotMap(512 * 256 / 8, 7);
    sim->FailRequest(REQ_SPI_FLASH_WRITE, sim::RequestFault::Stall, 1);
    LogCapture log;
    ASSERT_TRUE(cam->CompressAndWriteIntoFLASH(map.data(), static_cast<unsigned>(map.size()), true));
    EXPECT_TRUE(log.Has("fail 0 try again :1\n"));
    EXPECT_FALSE(log.Has("try again :2"));
    // Three blocks plus one repeat: only the failed block is sent again, not the whole record.
    EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_WRITE).size(), 4u);
}

TEST_F(FlashRecords, LastBlockRetriesAreLoggedAsSuch)
{
    Bytes map(512 * 256 / 8, 0);
    map[5] = 1; // one value and 63 separators: a record of 136 bytes, only a last block
    sim->FailRequest(REQ_SPI_FLASH_WRITE, sim::RequestFault::Stall);
    LogCapture log;
    EXPECT_FALSE(cam->CompressAndWriteIntoFLASH(map.data(), static_cast<unsigned>(map.size()), true));
    EXPECT_TRUE(log.Has("last fail 0 try again :1\n"));
    EXPECT_TRUE(log.Has("last fail 0 try again :2\n"));
    EXPECT_TRUE(log.Has("last fail 0 try again :3\n"));
    EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_WRITE).size(), 3u);
    ExpectBusBracket();
}

TEST_F(FlashRecords, RecordLengthLimits)
{
    LogCapture log;
    // Writing: a record of 0x30001 bytes is refused before any erase.
    Bytes big(0x30001 - 8, 0x11);
    EXPECT_FALSE(cam->CompressAndWriteIntoFLASH(big.data(), static_cast<unsigned>(big.size()), false));
    EXPECT_TRUE(log.Has("SaveHPC: Compressed length too big\n"));
    EXPECT_TRUE(sim->Requests(REQ_SPI_FLASH_ERASE).empty());

    // Reading: a stored length above the area, below the header, or a wrong tag.
    struct Stored {
        Bytes head;
        bool hpc;
        const char* message;
    };
    // The last two cases have an acceptable length, 64, so only the tag that doesn't match the
    // requested kind can refuse them.
    const Stored cases[] = {
        {{'E', 'K', 'R', 'D', 0, 3, 0, 1}, true, "LoadHPCTable: HPC data length too big\n"},
        {{'E', 'K', 'R', 'D', 0, 0, 0, 0}, true, "LoadHPCTable: HPC data length too small\n"},
        {{'E', 'K', 'R', 'G', 0, 0, 0, 7}, false, "LoadHPCTable: HPC data length too small\n"},
        {{'E', 'K', 'R', 'G', 0, 0, 0, 64}, true, "Read SPI Flash get a HPC fail \n"},
        {{'E', 'K', 'R', 'D', 0, 0, 0, 64}, false, "Read SPI Flash get a image fail \n"},
    };
    Bytes dst(512 * 256 / 8);
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.message);
        sim->SetFlash(0x40000, c.head);
        sim->ClearLog();
        EXPECT_FALSE(cam->ReadFromFLAHAndUnCompress(dst.data(), static_cast<unsigned>(dst.size()), c.hpc));
        EXPECT_EQ(sim->Requests(REQ_SPI_FLASH_READ).size(), 1u); // nothing read beyond the first block
    }
    for (const Stored& c : cases)
        EXPECT_TRUE(log.Has(c.message)) << c.message;
}

TEST_F(FlashRecords, RecordShorterThanTheCallerAsksIsRefused)
{
    Bytes img{1, 2, 3, 4};
    ASSERT_TRUE(cam->CompressAndWriteIntoFLASH(img.data(), 4, false));
    Bytes dst(16, 0xEE);
    EXPECT_FALSE(cam->ReadFromFLAHAndUnCompress(dst.data(), 16, false));
    // The record holds 4 bytes and 16 are asked for; nothing is copied, not even the part that
    // exists.
    EXPECT_EQ(dst, Bytes(16, 0xEE));
    ASSERT_TRUE(cam->ReadFromFLAHAndUnCompress(dst.data(), 4, false));
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 4), img);
}

// A flash read that answers fewer bytes than asked is a failed read: the ID page
// (whose first bytes may well hold the marker) gives no ID, ReadSPI gives what
// a failed read gives, and a record whose first block comes short is no record.
TEST_F(FlashRecords, ShortFlashReadsAreFailedReads)
{
    Bytes page(256, 0x33);
    const uint8_t head[10] = {'I', 'D', 9, 8, 7, 6, 5, 4, 3, 2};
    std::memcpy(page.data(), head, sizeof head);
    sim->SetFlash(0x70000, page);

    _EKR_ID id = {{1, 1, 1, 1, 1, 1, 1, 1}};
    // Ten bytes are exactly the marker and the whole ID, so the answer looks complete and only its
    // length gives the failure away.
    sim->FailRequest(REQ_SPI_FLASH_READ, sim::RequestFault::Short, 1, 10);
    EXPECT_FALSE(cam->GetIDFromSPI(&id));
    EXPECT_EQ(id.abID[0], 1);
    ExpectBusBracket();

    unsigned char b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The wanted bytes 100 to 103 lie within the 200 delivered, yet the read fails. Unlike
    // GetIDFromSPI, ReadSPI then zeroes the caller's buffer.
    sim->FailRequest(REQ_SPI_FLASH_READ, sim::RequestFault::Short, 1, 200);
    EXPECT_FALSE(cam->ReadSPI(b, 100, 4));
    EXPECT_EQ(Bytes(b, b + 4), Bytes(4, 0));
    ASSERT_TRUE(cam->ReadSPI(b, 100, 4));
    EXPECT_EQ(Bytes(b, b + 4), Bytes(4, 0x33));

    Bytes map = HotMap(512 * 256 / 8, 7);
    ASSERT_TRUE(cam->CompressAndWriteIntoFLASH(map.data(), static_cast<unsigned>(map.size()), true));
    Bytes back(map.size(), 0xEE);
    sim->FailRequest(REQ_SPI_FLASH_READ, sim::RequestFault::Short, 1, 8); // the tag and the length only
    LogCapture log;
    EXPECT_FALSE(cam->ReadFromFLAHAndUnCompress(back.data(), static_cast<unsigned>(back.size()), true));
    EXPECT_TRUE(log.Has("Read SPI Flash get a HPC fail \n"));
    EXPECT_EQ(back, Bytes(map.size(), 0xEE));
    // The fault was used up by the read before, so the same stored record now loads, which shows
    // the failure left the flash unchanged.
    ASSERT_TRUE(cam->ReadFromFLAHAndUnCompress(back.data(), static_cast<unsigned>(back.size()), true));
    EXPECT_EQ(back, map);
}

} // namespace
