// The FX3 boot-loader downloads and the SPI flash requests, against a
// simulated FX3 boot loader and the simulated SPI flash.
#include "CameraFX3.h"
#include "FlashTestSupport.h"
#include "Sim.h"
#include "SimFirmware.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using flashtest::Only;

namespace {

using Bytes = std::vector<uint8_t>;

// One run of bytes to be loaded at an address. The size is kept in bytes here but stored in the
// image as a count of 4-byte words, so a size that is not a multiple of 4 would be rounded down in
// the header and the next header would be read from the wrong place.
struct Section {
    uint32_t addr;
    size_t bytes; // a multiple of 4
};

// Appends x with its low byte first, whatever the byte order of the host: 0x40013000 becomes 00 30
// 01 40.
void PutLE32(Bytes& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A boot image in the controller's published format (test data only): "CY",
// the control byte, the type byte, sections, the end section with the entry
// address and a 4-byte checksum word (not checked by the loaders).
Bytes MakeFX3Image(uint8_t control, const std::vector<Section>& sections, uint32_t entry)
{
    Bytes v{'C', 'Y', control, 0xB0};
    for (const Section& s : sections) {
        PutLE32(v, static_cast<uint32_t>(s.bytes / 4));
        PutLE32(v, s.addr);
        // i * 13 alone repeats after 256 bytes, so blocks of 2048 bytes would look alike. The i >>
        // 9 term shifts the pattern by one every 512 bytes, which lets the comparisons notice
        // swapped neighbouring blocks.
        for (size_t i = 0; i < s.bytes; ++i)
            v.push_back(static_cast<uint8_t>((s.addr >> 4) + i * 13 + (i >> 9)));
    }
    // A word count of zero marks the end section, so a Section of 0 bytes must not be passed in:
    // it would be taken for the end.
    PutLE32(v, 0);
    PutLE32(v, entry);
    PutLE32(v, 0x5AA55AA5);
    return v;
}

// Image of exactly `bytes` bytes with one section (bytes - 24 must be a multiple of 4).
Bytes ImageOfSize(uint8_t control, size_t bytes)
{
    // The 24 bytes are the 4-byte header, 8 bytes of section header, 8 bytes of end section and
    // the 4-byte checksum word. The size must be above 24: at 24 the section is empty and reads as
    // the end section, and below it the unsigned subtraction wraps.
    return MakeFX3Image(control, {{0x40000000, bytes - 24}}, 0x40000000);
}

// Without any device: media and file errors.
TEST(Fx3Download, MediaAndFileErrors)
{
    CCameraFX3 fx3;
    // The image is well formed, so the medium is the one thing left to refuse.
    Bytes img = MakeFX3Image(0, {{0x40000000, 16}}, 0x40000000);
    EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), static_cast<FX3_FWDWNLOAD_MEDIA_TYPE>(4)),
              FX3_DL_BAD_MEDIA);
    char missing[] = "/nonexistent/dir/image.img";
    EXPECT_EQ(fx3.DownloadFw(missing, FX3_MEDIA_RAM), FX3_DL_BAD_FILE);
    // mkstemp writes the chosen name into the template, which is why the path is a writable array
    // and not a string constant.
    char empty[] = "/tmp/ekr-fx3-empty-XXXXXX";
    int fd = mkstemp(empty);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(fx3.DownloadFw(empty, FX3_MEDIA_RAM), FX3_DL_BAD_FILE);
    unlink(empty);
    char dir[] = "/tmp";
    // On Linux a directory can be opened for reading and the error comes with the first read, so a
    // successful open does not prove that there is a file to load.
    EXPECT_EQ(fx3.DownloadFw(dir, FX3_MEDIA_RAM), FX3_DL_BAD_FILE);
    // A FIFO nobody writes is refused at once, not waited on.
    char fifo[] = "/tmp/ekr-fx3-fifo-XXXXXX";
    fd = mkstemp(fifo);
    ASSERT_GE(fd, 0);
    close(fd);
    // mkstemp was used to get a unique name; mkfifo fails on a path that exists, so the plain file
    // has to go first.
    unlink(fifo);
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears. The time limit turns such
    // a wait into a test failure instead of a hung run.
    auto load = RunWithin(std::chrono::seconds(10), "DownloadFw", [&] { return fx3.DownloadFw(fifo, FX3_MEDIA_RAM); });
    EXPECT_EQ(load.get(), FX3_DL_BAD_FILE);
    unlink(fifo);
    EXPECT_EQ(fx3.DownloadFw(static_cast<char*>(nullptr), FX3_MEDIA_RAM), FX3_DL_BAD_FILE);
}

// A camera on the simulated bus that answers as a boot loader, opened through fx3. The loader is
// installed into the profile before the camera is plugged from it, so later changes to the profile
// belong before Plug.
class Fx3Boot : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_SIM();
        profile = sim::ProfileFor("CCameraS807MC_Pro");
        profile.bFlashNeedsGpifOff = false; // the boot loader knows no GPIF bus
        loader.Install(profile);
        cam = bus.Plug(profile);
        ASSERT_NE(cam, nullptr);
        ASSERT_TRUE(flashtest::OpenRaw(fx3, profile.usVendorId, profile.usProductId));
    }
    // GoogleTest runs this after a skipped or failed SetUp too, so the device may not have been
    // opened.
    void TearDown() override { fx3.CloseDevice(); }

    // Members are destroyed in reverse order, so fx3 goes before the loader and the bus it talks
    // to.
    sim::Bus bus;
    sim::CameraProfile profile;
    sim::FX3BootLoader loader;
    sim::Camera* cam = nullptr;
    CCameraFX3 fx3;
};

TEST_F(Fx3Boot, RamDownloadWritesVerifiesAndJumps)
{
    Bytes img = MakeFX3Image(0, {{0x40000000, 5000}, {0x40013000, 100}}, 0x40000120);
    ASSERT_TRUE(fx3.IsBootLoaderRunning());
    cam->ClearLog();
    ASSERT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_RAM), FX3_DL_OK);

    auto outs = Only(cam->Requests(), REQ_FW_LOAD, false);
    auto ins = Only(cam->Requests(), REQ_FW_LOAD, true);
    // Blocks of at most 2048 bytes: 2048, 2048, 904, then 100; then the jump.
    const struct { uint32_t addr; uint16_t len; } blocks[] = {
        {0x40000000, 2048}, {0x40000800, 2048}, {0x40001000, 904}, {0x40013000, 100}, {0x40000120, 0}};
    // Four data blocks and the jump go out, but four reads come back: a block is read for
    // comparison after it is written, while the jump carries no data to verify.
    ASSERT_EQ(outs.size(), 5u);
    ASSERT_EQ(ins.size(), 4u);
    for (size_t i = 0; i < 5; ++i) {
        // The 32-bit address is split over two 16-bit fields: 0x40013000 travels as wValue 0x3000
        // and wIndex 0x4001.
        EXPECT_EQ(outs[i].wValue, blocks[i].addr & 0xFFFF) << i;
        EXPECT_EQ(outs[i].wIndex, blocks[i].addr >> 16) << i;
        EXPECT_EQ(outs[i].wLength, blocks[i].len) << i;
        if (i < 4) {
            EXPECT_EQ(ins[i].wLength, blocks[i].len) << i;
        }
    }
    // The first section's data starts at offset 12, after the 4-byte image header and the 8-byte
    // section header. The second follows 5000 data bytes and another 8-byte header.
    EXPECT_EQ(loader.Ram(0x40000000, 5000), Bytes(img.begin() + 12, img.begin() + 12 + 5000));
    EXPECT_EQ(loader.Ram(0x40013000, 100), Bytes(img.begin() + 12 + 5000 + 8, img.begin() + 12 + 5000 + 8 + 100));
    ASSERT_TRUE(loader.JumpedTo());
    EXPECT_EQ(*loader.JumpedTo(), 0x40000120u);
}

TEST_F(Fx3Boot, RamDownloadRetriesFailedTransfersAndStopsOnAMismatch)
{
    Bytes img = MakeFX3Image(0, {{0x40000000, 64}}, 0x40000000);
    // Two stalls use up two of the three tries for the block, so the third still succeeds.
    cam->FailRequest(REQ_FW_LOAD, sim::RequestFault::Stall, 2);
    EXPECT_EQ(fx3.DownloadFwToRam(img.data(), static_cast<unsigned>(img.size()), REQ_FW_LOAD), FX3_DL_OK);
    EXPECT_EQ(Only(cam->Requests(), REQ_FW_LOAD, false).size(), 4u); // three tries, then the jump

    cam->ClearLog();
    // A third stall exhausts the tries, and the download gives up.
    cam->FailRequest(REQ_FW_LOAD, sim::RequestFault::Stall, 3);
    EXPECT_EQ(fx3.DownloadFwToRam(img.data(), static_cast<unsigned>(img.size()), REQ_FW_LOAD), FX3_DL_FAILED);

    // This image has its own entry address. The loader still remembers the jump of the first
    // download, so a jump to 0x40100000 could be told apart from it.
    Bytes other = MakeFX3Image(0, {{0x40100000, 64}}, 0x40100000);
    loader.CorruptRamReads(1);
    EXPECT_EQ(fx3.DownloadFwToRam(other.data(), static_cast<unsigned>(other.size()), REQ_FW_LOAD), FX3_DL_FAILED);
    EXPECT_EQ(*loader.JumpedTo(), 0x40000000u); // the second image never started
}

// The cases separate two results. A block that is longer than the whole image is
// FX3_DL_CORRUPT_IMAGE; one that could fit the image size but runs past the bytes left, or a
// missing header, is FX3_DL_BAD_LENGTH.
TEST_F(Fx3Boot, MalformedImagesAreRefusedBeforeAnyTransfer)
{
    struct Case {
        const char* name;
        Bytes image;
        int rc;
    };
    Bytes good = MakeFX3Image(0, {{0x40000000, 64}}, 0x40000000);
    // Drops the last 12 bytes, the end section and the checksum word, leaving 76 of 88 bytes that
    // stop right after the section data.
    Bytes noEnd(good.begin(), good.end() - 12);
    Bytes pastEnd = good;
    pastEnd[4] = 0x40; // 64 words: 256 bytes in an 88-byte image, a block longer than the image
    Bytes longSection = MakeFX3Image(0, {{0x40000000, 4096}}, 0x40000000);
    // The copy is taken before the length word is changed below, so cut still declares 4096 bytes
    // but holds 2988 of them.
    Bytes cut(longSection.begin(), longSection.begin() + 3000);
    longSection[5] = 0x08; // 2048 words: 8 KiB in a 4 KiB image
    Bytes huge = good;
    // Multiplied by 4 in 32 bits this count would wrap to 0xFFFFFFFC, so size checks must not rely
    // on that product.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF; // 2^32 - 1 words
    const Case cases[] = {
        {"signature", Bytes{'C', 'X', 0, 0, 0, 0, 0, 0}, FX3_DL_BAD_SIGNATURE},
        {"too short for a signature", Bytes{'C'}, FX3_DL_BAD_SIGNATURE},
        {"header only", Bytes{'C', 'Y', 0, 0xB0}, FX3_DL_BAD_LENGTH},
        {"end section missing", noEnd, FX3_DL_BAD_LENGTH},
        {"cut inside a section", cut, FX3_DL_BAD_LENGTH},
        {"block longer than the image", pastEnd, FX3_DL_CORRUPT_IMAGE},
        {"section past the end", longSection, FX3_DL_BAD_LENGTH},
        {"word count overflowing", huge, FX3_DL_CORRUPT_IMAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes img = c.image; // exact size: reading past it is caught by the sanitizer build
        cam->ClearLog();
        EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_RAM), c.rc);
        EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_SPI_FLASH), c.rc);
        // The case cut inside a section begins with a complete 2048-byte block. An empty log shows
        // that the image is checked to its end before the first block is sent or the first sector
        // erased.
        EXPECT_TRUE(cam->Requests().empty());
    }
}

TEST_F(Fx3Boot, I2CEepromDevicesFillInTurn)
{
    // The control byte carries the EEPROM size code from bit 1 upwards. 10000 bytes fill two
    // devices of 4096 and leave 1808 for the third, sent as 1856 bytes, which is 29 times 64.
    Bytes img = ImageOfSize(2 << 1, 10000); // 4 KiB devices
    ASSERT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM), FX3_DL_OK);
    auto writes = cam->Requests(REQ_I2C_EEPROM_WRITE);
    const struct { uint16_t select, addr, len; } expect[] = {
        {0, 0, 2048}, {0, 2048, 2048}, {1, 0, 2048}, {1, 2048, 2048}, {2, 0, 1856}};
    ASSERT_EQ(writes.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(writes[i].wValue, expect[i].select) << i;
        EXPECT_EQ(writes[i].wIndex, expect[i].addr) << i;
        EXPECT_EQ(writes[i].wLength, expect[i].len) << i;
    }
    auto reads = cam->Requests(REQ_I2C_EEPROM_READ);
    // The download reads back the tail block alone; the four full blocks are not compared.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].wValue, 2);
    EXPECT_EQ(reads[0].wLength, 1856);
    EXPECT_EQ(loader.I2CEeprom(1, 0, 4096), Bytes(img.begin() + 4096, img.begin() + 8192));
    EXPECT_EQ(loader.I2CEeprom(2, 0, 1856 - 48), Bytes(img.begin() + 8192, img.end()));
    EXPECT_EQ(loader.I2CEeprom(2, 1808, 48), Bytes(48, 0)); // zero padding
}

// The tail block is read back and compared: a read-back that differs, or that
// answers short, fails the download.
TEST_F(Fx3Boot, I2CEepromTailThatReadsBackWrongFails)
{
    Bytes img = ImageOfSize(2 << 1, 10000);
    loader.CorruptI2CReads(1);
    EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM), FX3_DL_FAILED);
    EXPECT_EQ(cam->Requests(REQ_I2C_EEPROM_READ).size(), 1u);

    // One byte fewer than the 1856 asked for, the smallest short answer.
    cam->FailRequest(REQ_I2C_EEPROM_READ, sim::RequestFault::Short, 1, 1855);
    EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM), FX3_DL_FAILED);

    // The faults were used up by the two downloads before, and a failed download leaves nothing
    // behind that stops the next one.
    EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM), FX3_DL_OK);
}

// wIndex holds 16 bits, so one select value reaches 64 KiB and a 128 KiB device needs two. Adding
// 4 selects the upper half: 200 KiB goes to selects 0, 4, 1 and 5 as 64, 64, 64 and 8 KiB.
TEST_F(Fx3Boot, I2CEepromWith128KiBAddressing)
{
    Bytes img = ImageOfSize(7 << 1, 200 * 1024);
    ASSERT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM), FX3_DL_OK);
    std::vector<uint16_t> selects;
    // Equal neighbours are merged, so a return to an earlier select would show up as an extra
    // entry.
    for (const sim::RequestRecord& r : cam->Requests(REQ_I2C_EEPROM_WRITE))
        if (selects.empty() || selects.back() != r.wValue)
            selects.push_back(r.wValue);
    EXPECT_EQ(selects, (std::vector<uint16_t>{0, 4, 1, 5}));
    EXPECT_EQ(loader.I2CEeprom(5, 0, 8 * 1024), Bytes(img.begin() + 192 * 1024, img.end()));
}

TEST_F(Fx3Boot, I2CEepromOfUnknownSize)
{
    // These size codes name no usable device size, and the download is refused before a request is
    // sent.
    for (uint8_t code : {0, 1}) {
        Bytes img = ImageOfSize(static_cast<uint8_t>(code << 1), 4096);
        EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_I2C_EEPROM),
                  FX3_DL_EEPROM_SIZE_UNKNOWN);
    }
    EXPECT_TRUE(cam->Requests().empty());
}

TEST_F(Fx3Boot, SpiFlashDownloadPadsTheLastBlockFromACopy)
{
    // The buffer ends with the image. Sending the padded 512-byte tail straight from it would read
    // 144 bytes past its end, so the tail has to be copied first.
    Bytes img = ImageOfSize(0, 70000); // exact size
    ASSERT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_SPI_FLASH), FX3_DL_OK);
    auto erases = Only(cam->Requests(), REQ_SPI_FLASH_ERASE, false);
    // 70000 bytes reach past 65536 and so touch two 64 KiB sectors, numbered in wIndex.
    ASSERT_EQ(erases.size(), 2u);
    EXPECT_EQ(erases[0].wIndex, 0);
    EXPECT_EQ(erases[1].wIndex, 1);
    auto writes = cam->Requests(REQ_SPI_FLASH_WRITE);
    ASSERT_EQ(writes.size(), 35u); // 34 blocks of 2048 and one of 368 bytes, padded to 512
    // Write addresses are given in units of 256 bytes: the second block at 2048 has wIndex 8, the
    // last at 69632 has 272.
    EXPECT_EQ(writes[1].wIndex, 2048 >> 8);
    EXPECT_EQ(writes.back().wIndex, (34 * 2048) >> 8);
    EXPECT_EQ(writes.back().wLength, 512);
    // 0xFF is the erased state of NOR flash, so the padding leaves those cells as the erase left
    // them.
    EXPECT_EQ(Bytes(writes.back().vData.begin() + 368, writes.back().vData.end()), Bytes(144, 0xFF));
    EXPECT_EQ(cam->Flash(0, img.size()), img);
}

TEST_F(Fx3Boot, SpiFlashDownloadStopsWhenAnEraseFails)
{
    Bytes img = ImageOfSize(0, 1024);
    cam->FailRequest(REQ_SPI_FLASH_ERASE, sim::RequestFault::Stall);
    EXPECT_EQ(fx3.DownloadFw(img.data(), static_cast<unsigned>(img.size()), FX3_MEDIA_SPI_FLASH), FX3_DL_ERASE_FAILED);
    // Programming can clear bits but not set them, so nothing may be written to a sector whose
    // erase failed.
    EXPECT_TRUE(cam->Requests(REQ_SPI_FLASH_WRITE).empty());
}

TEST_F(Fx3Boot, ProgramEntryAndBootLoaderProbe)
{
    // A jump is a write with no data: the entry address is split into wValue and wIndex in the
    // same way as a block address.
    ASSERT_TRUE(fx3.SetProgramEntry(REQ_FW_LOAD, 0x12345678));
    auto outs = Only(cam->Requests(), REQ_FW_LOAD, false);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].wValue, 0x5678);
    EXPECT_EQ(outs[0].wIndex, 0x1234);
    EXPECT_EQ(outs[0].wLength, 0);
    EXPECT_EQ(*loader.JumpedTo(), 0x12345678u);
    EXPECT_TRUE(fx3.IsBootLoaderRunning());
    fx3.CloseDevice();
    // With the device closed there is nothing to ask, and the probe answers false.
    EXPECT_FALSE(fx3.IsBootLoaderRunning());
}

// Tests of the sector erase on its own. The busy time differs from test to test, so the camera is
// plugged by the test body through Plug and not in SetUp, and the skip check stands in the test
// bodies.
class SpiErase : public testing::Test {
protected:
    // busyPolls is the number of status reads that report a busy flash before one reads zero: 3
    // gives four polls, 0 gives one.
    void Plug(int busyPolls)
    {
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        p.bFlashNeedsGpifOff = false;
        p.iErasePolls = busyPolls;
        cam = bus.Plug(p);
        ASSERT_NE(cam, nullptr);
        ASSERT_TRUE(flashtest::OpenRaw(fx3, p.usVendorId, p.usProductId));
    }
    void TearDown() override { fx3.CloseDevice(); }
    // Start and status share one request code; the direction tells them apart, and the reads are
    // the polls.
    std::vector<sim::RequestRecord> Polls() { return Only(cam->Requests(), REQ_SPI_FLASH_ERASE, true); }

    sim::Bus bus;
    sim::Camera* cam = nullptr;
    CCameraFX3 fx3;
};

TEST_F(SpiErase, DoneAtTheFirstPollThatReadsZero)
{
    SKIP_WITHOUT_SIM();
    Plug(0);
    EXPECT_EQ(fx3.EraseSectorOfSPIFlash(5, REQ_SPI_FLASH_ERASE), 0);
    auto start = Only(cam->Requests(), REQ_SPI_FLASH_ERASE, false);
    ASSERT_EQ(start.size(), 1u);
    // wValue 1 starts the erase and wValue 0 asks for its state, both with the sector number in
    // wIndex. EraseSectorOfSPIFlash returns 0 on success and 1 on failure.
    EXPECT_EQ(start[0].wValue, 1);
    EXPECT_EQ(start[0].wIndex, 5);
    ASSERT_EQ(Polls().size(), 1u);
    EXPECT_EQ(Polls()[0].wValue, 0);
    EXPECT_EQ(Polls()[0].wIndex, 5);
}

TEST_F(SpiErase, PollsPauseBetweenTries)
{
    SKIP_WITHOUT_SIM();
    Plug(3);
    EXPECT_EQ(fx3.EraseSectorOfSPIFlash(2, REQ_SPI_FLASH_ERASE), 0);
    auto polls = Polls();
    ASSERT_EQ(polls.size(), 4u);
    for (size_t i = 1; i < polls.size(); ++i)
        EXPECT_GE(polls[i].tTime - polls[i - 1].tTime, std::chrono::milliseconds(SPI_ERASE_POLL_PAUSE_MS));
}

TEST_F(SpiErase, FailsWhenAPollFails)
{
    SKIP_WITHOUT_SIM();
    Plug(3);
    cam->FailRequest(REQ_SPI_FLASH_ERASE, sim::RequestFault::Stall);
    EXPECT_EQ(fx3.EraseSectorOfSPIFlash(2, REQ_SPI_FLASH_ERASE), 1);
}

TEST_F(SpiErase, GivesUpAfterTheDeadline)
{
    SKIP_WITHOUT_SIM();
    // The flash stays busy for longer than the test can run, so the deadline is what ends the
    // polling.
    Plug(INT_MAX);
    auto t0 = std::chrono::steady_clock::now();
    flashtest::LogCapture log;
    EXPECT_EQ(fx3.EraseSectorOfSPIFlash(2, REQ_SPI_FLASH_ERASE), 1);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(log.Has("sector 2 still busy after 5000 ms\n")) << log.Text();
    // The erase gives up only once the deadline has passed (kept on the
    // millisecond tick, so allow for its rounding), and the polls pause
    // between them; a busy machine only makes them fewer and later.
    const std::vector<sim::RequestRecord> polls = Polls();
    ASSERT_FALSE(polls.empty());
    const std::vector<sim::RequestRecord> start = Only(cam->Requests(), REQ_SPI_FLASH_ERASE, false);
    // The erase command is sent once; waiting repeats the status read and does not start the erase
    // again.
    ASSERT_EQ(start.size(), 1u);
    EXPECT_GE(took, std::chrono::milliseconds(SPI_ERASE_DEADLINE_MS - 2));
    // The first poll needs no pause before it, hence the one added to the number of pauses that
    // fit into the deadline.
    EXPECT_LE(polls.size(), SPI_ERASE_DEADLINE_MS / SPI_ERASE_POLL_PAUSE_MS + 1);
    EXPECT_LT(took, std::chrono::milliseconds(10 * SPI_ERASE_DEADLINE_MS)) << "the polls went on";
}

} // namespace
