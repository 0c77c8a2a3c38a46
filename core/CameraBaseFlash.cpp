// The camera's flash records: the 256-byte ID page at 0x70000 (sector 7) and one
// compressed record at 0x40000 (sectors 4 to 6, at most 0x30000 bytes).
//
// ID page: "ID" and the 8 bytes of the user ID at offset 0; the rest of the page
// is kept as read. A write is a read-modify-write of the whole page.
//
// Record: a 4-character tag, the total length (header included) big-endian, then
// the body. "EKRG" holds its source bytes unchanged. "EKRD" holds a hot-pixel
// bitmap (one byte per 8 pixels, nearly all zero) as (position, value) pairs:
// the bitmap is cut into blocks of 256 bytes, the position is the index inside
// its block with its two nibbles swapped, and a (0, 0) pair closes every block
// but the last. Values are never 0, so (0, 0) is only ever the separator.
//
// Flash writes are read back and compared, three tries in all, each retry
// logged. The controller's 32-bit GPIF data bus is off during every access.
#include "CameraBase.h"
#include "EKRLog.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

const char kTagHPC[4] = {'E', 'K', 'R', 'D'};
const char kTagImage[4] = {'E', 'K', 'R', 'G'};

// Writes the "EKRD" pairs of the bitmap at out (when given); returns their size.
int64_t EncodeHPCPairs(const unsigned char* src, int len, unsigned char* out)
{
    int64_t n = 0;
    for (int i = 0; i < len; ++i) {
        if (src[i] != 0) {
            if (out) {
                out[n] = static_cast<unsigned char>(((i & 0x0F) << 4) | ((i >> 4) & 0x0F));
                out[n + 1] = src[i];
            }
            n += 2;
        }
        if ((i & 0xFF) == 0xFF && i != len - 1) {
            if (out)
                out[n] = out[n + 1] = 0;
            n += 2;
        }
    }
    return n;
}

// Switches the controller's 32-bit GPIF data bus off for the lifetime of the
// object, so that no return path leaves it off.
class GpifBusOff {
public:
    explicit GpifBusOff(CCameraFX3* cam) : pCam(cam) { pCam->EnableGPIF32DQ(false); }
    ~GpifBusOff() { pCam->EnableGPIF32DQ(true); }
    GpifBusOff(const GpifBusOff&) = delete;
    GpifBusOff& operator=(const GpifBusOff&) = delete;

private:
    CCameraFX3* pCam;
};

// Writes size bytes at address and reads them back, three tries in all;
// onMismatch(attempt) runs after each try that did not verify.
bool WriteVerifySPI(CCameraFX3* cam, const unsigned char* data, unsigned int size, unsigned int address,
                    const std::function<void(int)>& onMismatch)
{
    std::vector<unsigned char> readBack(size);
    for (int attempt = 1; attempt <= FLASH_WRITE_TRIES; ++attempt) {
        cam->WriteToSPIFlash(const_cast<unsigned char*>(data), size, address, REQ_SPI_FLASH_WRITE);
        std::fill(readBack.begin(), readBack.end(), 0);
        if (cam->ReadFromSPIFlash(readBack.data(), size, address, REQ_SPI_FLASH_READ) &&
            std::memcmp(readBack.data(), data, size) == 0)
            return true;
        onMismatch(attempt);
    }
    return false;
}

// Reads one block of the record area, three tries in all.
bool ReadSPIBlock(CCameraFX3* cam, unsigned char* dst, unsigned int size, unsigned int address, unsigned int block)
{
    for (int attempt = 1; attempt <= FLASH_WRITE_TRIES; ++attempt) {
        if (cam->ReadFromSPIFlash(dst, size, address, REQ_SPI_FLASH_READ))
            return true;
        DbgPrint(-1, "ReadFromFLAHAndUnCompress", "fail %d\n", static_cast<int>(block));
    }
    return false;
}

bool PageRangeOk(const unsigned char* p, int offset, int len)
{
    return p != nullptr && offset >= 0 && len >= 0 && offset <= static_cast<int>(SPI_FLASH_PAGE) - len;
}

} // namespace

bool CCameraBase::ReadSPI(unsigned char* dst, int offset, int len)
{
    if (!PageRangeOk(dst, offset, len))
        return false;
    unsigned char page[SPI_FLASH_PAGE] = {};
    bool ok;
    {
        GpifBusOff bus(this);
        ok = ReadFromSPIFlash(page, SPI_FLASH_PAGE, FLASH_ID_PAGE_ADDR, REQ_SPI_FLASH_READ);
    }
    if (!ok)
        std::memset(page, 0, sizeof page); // no part of a short answer passes for the page
    std::memcpy(dst, page + offset, static_cast<size_t>(len));
    return ok;
}

bool CCameraBase::WriteSPI(unsigned char* src, int offset, int len)
{
    if (!PageRangeOk(src, offset, len))
        return false;
    GpifBusOff bus(this);
    unsigned char page[SPI_FLASH_PAGE] = {};
    // The rest of the page is written back as read: without the read, erasing
    // would lose it.
    if (!ReadFromSPIFlash(page, SPI_FLASH_PAGE, FLASH_ID_PAGE_ADDR, REQ_SPI_FLASH_READ)) {
        DbgPrint(-1, "WriteSPI", "Read SPI FLASH page failed, nothing written\n");
        return false;
    }
    if (EraseSectorOfSPIFlash(FLASH_ID_SECTOR, REQ_SPI_FLASH_ERASE) != 0) {
        DbgPrint(-1, "WriteSPI", "Erase SPI FLASH sector %d failed :\n", static_cast<int>(FLASH_ID_SECTOR));
        return false;
    }
    std::memcpy(page + offset, src, static_cast<size_t>(len));
    return WriteVerifySPI(this, page, SPI_FLASH_PAGE, FLASH_ID_PAGE_ADDR,
                          [](int attempt) { DbgPrint(-1, "WriteSPI", "fail %d try again\n", attempt); });
}

bool CCameraBase::GetIDFromSPI(_EKR_ID* id)
{
    unsigned char record[2 + sizeof id->abID] = {};
    if (id == nullptr || !ReadSPI(record, 0, sizeof record))
        return false;
    if (record[0] != 'I' || record[1] != 'D')
        return false;
    std::memcpy(id->abID, record + 2, sizeof id->abID);
    return true;
}

bool CCameraBase::SetIDToSPI(_EKR_ID id)
{
    unsigned char record[2 + sizeof id.abID];
    record[0] = 'I';
    record[1] = 'D';
    std::memcpy(record + 2, id.abID, sizeof id.abID);
    return WriteSPI(record, 0, sizeof record);
}

FrameMemory CCameraBase::Compress(unsigned char* src, int len, int* outLen, bool isHPC)
{
    if (outLen != nullptr)
        *outLen = 0;
    if (src == nullptr || outLen == nullptr || len <= 0)
        return nullptr;
    // The record is sized to hold every pair: nothing is cut off. A record too
    // long for the flash is refused by the writer.
    int64_t total = FLASH_RECORD_HEADER + (isHPC ? EncodeHPCPairs(src, len, nullptr) : len);
    if (total > INT_MAX) {
        DbgPrint(-1, "Compress", "record of %lld bytes is too long\n", static_cast<long long>(total));
        return nullptr;
    }
    FrameMemory rec = NewFrameMemory(static_cast<size_t>(total));
    if (!rec)
        return nullptr;
    std::memcpy(rec.get(), isHPC ? kTagHPC : kTagImage, 4);
    rec[4] = static_cast<unsigned char>(total >> 24);
    rec[5] = static_cast<unsigned char>(total >> 16);
    rec[6] = static_cast<unsigned char>(total >> 8);
    rec[7] = static_cast<unsigned char>(total);
    if (isHPC)
        EncodeHPCPairs(src, len, rec.get() + FLASH_RECORD_HEADER);
    else
        std::memcpy(rec.get() + FLASH_RECORD_HEADER, src, static_cast<size_t>(len));
    *outLen = static_cast<int>(total);
    return rec;
}

FrameMemory CCameraBase::Uncompress(unsigned char* rec, int recLen, bool isHPC)
{
    if (rec == nullptr || recLen < FLASH_RECORD_HEADER)
        return nullptr;
    if (!isHPC) {
        FrameMemory out = NewFrameMemory(static_cast<size_t>(recLen - FLASH_RECORD_HEADER));
        if (!out)
            return nullptr;
        std::memcpy(out.get(), rec + FLASH_RECORD_HEADER, static_cast<size_t>(recLen - FLASH_RECORD_HEADER));
        return out;
    }
    const int64_t size = static_cast<int64_t>(iMaxWidth) * iMaxHeight / 8;
    if (size <= 0)
        return nullptr;
    FrameMemory out = NewFrameMemory(static_cast<size_t>(size));
    if (!out)
        return nullptr;
    int64_t base = 0;
    // Only whole pairs: a record of odd length has a lone last byte, which is ignored.
    for (int off = FLASH_RECORD_HEADER; off + 2 <= recLen; off += 2) {
        unsigned char p = rec[off], v = rec[off + 1];
        if (p == 0 && v == 0) {
            base += 256;
            continue;
        }
        int64_t pos = base + (p & 0x0F) * 16 + (p >> 4);
        if (pos >= size) {
            DbgPrint(-1, "Uncompress", "Uncompress over flow,block%d,x%d,y%d\n", static_cast<int>(base), p >> 4,
                     p & 0x0F);
            return nullptr;
        }
        out[pos] = v;
    }
    return out;
}

bool CCameraBase::CompressAndWriteIntoFLASH(unsigned char* src, unsigned int len, bool isHPC)
{
    if (len > static_cast<unsigned int>(INT_MAX))
        return false;
    int recLen = 0;
    const FrameMemory rec = Compress(src, static_cast<int>(len), &recLen, isHPC);
    DbgPrint(-1, "CompressAndWriteIntoFLASH", "SaveHPC: Compressed length: %d :\n", recLen);
    if (!rec)
        return false;
    GpifBusOff bus(this);
    const unsigned int L = static_cast<unsigned int>(recLen);
    if (L > FLASH_RECORD_MAX) {
        DbgPrint(-1, "CompressAndWriteIntoFLASH", "SaveHPC: Compressed length too big\n");
        return false;
    }
    const unsigned int sectors = (L + SPI_FLASH_SECTOR - 1) / SPI_FLASH_SECTOR;
    for (unsigned int s = FLASH_RECORD_SECTOR; s < FLASH_RECORD_SECTOR + sectors; ++s) {
        if (EraseSectorOfSPIFlash(s, REQ_SPI_FLASH_ERASE) != 0) {
            DbgPrint(-1, "CompressAndWriteIntoFLASH", "Erase SPI FLASH sector %d failed :\n", static_cast<int>(s));
            return false;
        }
    }
    const unsigned int fullBlocks = L / FX3_BLOCK;
    for (unsigned int k = 0; k < fullBlocks; ++k) {
        bool ok = WriteVerifySPI(this, rec.get() + k * FX3_BLOCK, FX3_BLOCK, FLASH_RECORD_ADDR + k * FX3_BLOCK,
                                 [k](int attempt) {
                                     DbgPrint(-1, "CompressAndWriteIntoFLASH", "fail %d try again :%d\n", static_cast<int>(k), attempt);
                                 });
        if (!ok)
            return false;
    }
    const unsigned int rest = L % FX3_BLOCK;
    if (rest != 0) {
        // Whole pages, from a zero-padded copy of the record's tail.
        unsigned char block[FX3_BLOCK] = {};
        std::memcpy(block, rec.get() + fullBlocks * FX3_BLOCK, rest);
        bool ok = WriteVerifySPI(this, block, RoundUpToUnit(rest, SPI_FLASH_PAGE),
                                 FLASH_RECORD_ADDR + fullBlocks * FX3_BLOCK,
                                 [fullBlocks](int attempt) {
                                     DbgPrint(-1, "CompressAndWriteIntoFLASH", "last fail %d try again :%d\n",
                                              static_cast<int>(fullBlocks), attempt);
                                 });
        if (!ok)
            return false;
    }
    return true;
}

bool CCameraBase::ReadFromFLAHAndUnCompress(unsigned char* dst, unsigned int len, bool isHPC)
{
    if (dst == nullptr || len == 0)
        return false;
    GpifBusOff bus(this);
    unsigned char first[FX3_BLOCK] = {};
    // A failed (or short) read of the first block is a record without its tag.
    if (!ReadFromSPIFlash(first, FX3_BLOCK, FLASH_RECORD_ADDR, REQ_SPI_FLASH_READ))
        std::memset(first, 0, sizeof first);
    if (std::memcmp(first, isHPC ? kTagHPC : kTagImage, 4) != 0) {
        if (isHPC)
            DbgPrint(-1, "ReadFromFLAHAndUnCompress", "Read SPI Flash get a HPC fail \n");
        else
            DbgPrint(-1, "ReadFromFLAHAndUnCompress", "Read SPI Flash get a image fail \n");
        return false;
    }
    const unsigned int L = (static_cast<unsigned int>(first[4]) << 24) | (static_cast<unsigned int>(first[5]) << 16) |
                           (static_cast<unsigned int>(first[6]) << 8) | first[7];
    if (L > FLASH_RECORD_MAX) {
        DbgPrint(-1, "ReadFromFLAHAndUnCompress", "LoadHPCTable: HPC data length too big\n");
        return false;
    }
    if (L < static_cast<unsigned int>(FLASH_RECORD_HEADER)) {
        DbgPrint(-1, "ReadFromFLAHAndUnCompress", "LoadHPCTable: HPC data length too small\n");
        return false;
    }
    DbgPrint(-1, "ReadFromFLAHAndUnCompress", "LoadHPC: Compressed length: %d :\n", static_cast<int>(L));

    std::vector<unsigned char> buf(RoundUpToUnit(L, FX3_BLOCK), 0);
    std::memcpy(buf.data(), first, FX3_BLOCK);
    const unsigned int fullBlocks = L / FX3_BLOCK;
    for (unsigned int k = 1; k < fullBlocks; ++k)
        if (!ReadSPIBlock(this, buf.data() + k * FX3_BLOCK, FX3_BLOCK, FLASH_RECORD_ADDR + k * FX3_BLOCK, k))
            return false;
    const unsigned int rest = L % FX3_BLOCK;
    if (rest != 0 && !ReadSPIBlock(this, buf.data() + fullBlocks * FX3_BLOCK, RoundUpToUnit(rest, SPI_FLASH_PAGE),
                                   FLASH_RECORD_ADDR + fullBlocks * FX3_BLOCK, fullBlocks))
        return false;

    // What the record decodes to must cover what the caller asks for.
    const uint64_t decoded = isHPC ? static_cast<uint64_t>(std::max(0, iMaxWidth)) * std::max(0, iMaxHeight) / 8
                                   : L - FLASH_RECORD_HEADER;
    if (len > decoded) {
        DbgPrint(-1, "ReadFromFLAHAndUnCompress", "record holds %llu bytes, %u asked\n",
                 static_cast<unsigned long long>(decoded), len);
        return false;
    }
    const FrameMemory out = Uncompress(buf.data(), static_cast<int>(L), isHPC);
    if (!out)
        return false;
    std::memcpy(dst, out.get(), len);
    return true;
}
