// Controller firmware loading and SPI flash access.
//
// USB 2.0 cameras (FX2 controller) keep their firmware in a boot EEPROM. To
// replace it the library holds the 8051, loads a small EEPROM loader (a file of
// the firmware directory, FirmwareFiles.h: nothing is compiled in) into the
// controller's RAM and releases it; the loader then serves REQ_EEPROM_RW, which
// shares its code with the camera firmware's start-streaming request. The
// image is written in 4096-byte chunks, read back and compared (three tries);
// only a verified image is loaded into RAM and started, after which the device
// re-enumerates with the new firmware. Nothing is sent before the image's
// header, records, end record and USB IDs have been checked, so a bad image
// never leaves the controller running the loader.
//
// FX3 controllers without firmware run Cypress's boot loader; the download
// operations here write its boot image format into RAM, an I2C EEPROM or the
// SPI flash. The SPI flash requests also carry the camera's own records
// (CameraBaseFlash.cpp).
//
// Every transfer goes through SendCMD, so each operation is refused on a
// closed device and serialised with the camera's other control requests.
#include "CameraFX3.h"
#include "EKRLog.h"
#include "FX2Loader.h"
#include "FirmwareFiles.h"
#include "linuxstubs.h"

#include <fcntl.h>
#include <libusb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// After a USB 2.0 camera's firmware update: further looks for the device's
// return after the first second, and the pause between them.
constexpr int kReopenRetries = 12;
constexpr unsigned kReopenRetryMs = 250;

constexpr unsigned short ReadBE16(const unsigned char* p)
{
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
}

unsigned int ReadLE32(const unsigned char* p)
{
    return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
           (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

// ---- FX2 "C2" images ----

struct FX2Record {
    long lOffset;          // of the data bytes in the image
    unsigned short usAddr; // RAM address
    unsigned short usLen;  // data bytes
};

// Walks the records of a C2 image within its length. True when the header is
// right, every load record is non-empty, lies inside the image and inside the
// 64 KiB address space without touching the CPU control register, and the
// image ends exactly with the end record (0x80 0x01 0xE6 0x00 and one byte).
bool ParseFX2Image(const unsigned char* image, long length, std::vector<FX2Record>* records)
{
    if (image == nullptr || length < FX2_IMAGE_HEADER + FX2_END_RECORD || length > FX2_IMAGE_MAX)
        return false;
    if (image[0] != 0xC2)
        return false;
    records->clear();
    long off = FX2_IMAGE_HEADER;
    while (off + FX2_RECORD_HEADER <= length) {
        unsigned short len = ReadBE16(image + off);
        unsigned short addr = ReadBE16(image + off + 2);
        if (len & 0x8000) {
            // Only the end record may carry the last-record bit.
            return len == 0x8001 && addr == FX2_CPUCS_ADDR && off + FX2_END_RECORD == length;
        }
        long data = off + FX2_RECORD_HEADER;
        if (len == 0 || data + len > length - FX2_END_RECORD)
            return false;
        unsigned int end = static_cast<unsigned int>(addr) + len;
        if (end > 0x10000 || (addr <= FX2_CPUCS_ADDR && end > FX2_CPUCS_ADDR))
            return false;
        records->push_back({data, addr, len});
        off = data + len;
    }
    return false; // no end record
}

// ---- FX3 boot images ----

struct FX3Section {
    unsigned int uiOffset; // of the data bytes in the image
    unsigned int uiAddr;
    unsigned int uiBytes;
};

// Walks the sections of a FX3 boot image ("CY", control byte, type byte, then
// sections of a 32-bit word count, a 32-bit address and the data; a count of 0
// ends the image and carries the program entry address). Returns FX3_DL_OK
// with the sections and the entry, or the result code of the first fault.
int ParseFX3Image(const unsigned char* image, unsigned int length, std::vector<FX3Section>* sections,
                  unsigned int* entry)
{
    if (image == nullptr || length < 2 || image[0] != 'C' || image[1] != 'Y')
        return FX3_DL_BAD_SIGNATURE;
    sections->clear();
    uint64_t off = 4;
    while (off + 8 <= length) {
        uint64_t bytes = static_cast<uint64_t>(ReadLE32(image + off)) * 4;
        unsigned int addr = ReadLE32(image + off + 4);
        off += 8;
        if (bytes == 0) {
            *entry = addr;
            return FX3_DL_OK;
        }
        if (std::min<uint64_t>(bytes, FX3_BLOCK) > length)
            return FX3_DL_CORRUPT_IMAGE;
        if (off + bytes > length)
            return FX3_DL_BAD_LENGTH;
        sections->push_back({static_cast<unsigned int>(off), addr, static_cast<unsigned int>(bytes)});
        off += bytes;
    }
    return FX3_DL_BAD_LENGTH; // the end section is missing or cut short
}

// FX3_DL_OK when image is a whole FX3 boot image, else the code of its first
// fault (for media that store the image as it is).
int CheckFX3Image(const unsigned char* image, unsigned int length)
{
    std::vector<FX3Section> sections;
    unsigned int entry = 0;
    return ParseFX3Image(image, length, &sections, &entry);
}

} // namespace

// =====================================================================
// USB 2.0 (FX2) controllers
// =====================================================================

namespace {

// The EEPROM loader from the firmware directory; false (logged) without one.
bool ReadEEPROMLoader(std::vector<unsigned char>* loader, const char* logTag)
{
    if (ReadFirmwareFile(FX2_LOADER_FILE, FX2_LOADER_BYTES, FX2_LOADER_BYTES, loader, logTag) ==
        FirmwareFileResult::Ok)
        return true;
    DbgPrint(-1, logTag, "no EEPROM loader, nothing written\n");
    return false;
}

// Holds the 8051, loads the EEPROM loader into its RAM and starts it. The results
// are not tested: a loader that did not arrive fails the read-back that follows.
void LoadEEPROMLoader(CCameraFX3* cam, std::vector<unsigned char>& loader)
{
    unsigned char hold = 1, run = 0;
    cam->SendCMD(REQ_FW_LOAD, FX2_CPUCS_ADDR, 0, false, &hold, 1);
    cam->SendCMD(REQ_FW_LOAD, FX2_LOADER1_ADDR, 0, false, loader.data(), FX2_LOADER1_BYTES);
    cam->SendCMD(REQ_FW_LOAD, FX2_LOADER2_ADDR, 0, false, loader.data() + FX2_LOADER1_BYTES, FX2_LOADER2_BYTES);
    cam->SendCMD(REQ_FW_LOAD, FX2_CPUCS_ADDR, 0, false, &run, 1);
}

// The image's structure is sound and its vendor and product ID are the open
// device's own.
bool FX2ImageFitsDevice(CCameraFX3* cam, unsigned char* image, long length)
{
    std::vector<FX2Record> records;
    if (!ParseFX2Image(image, length, &records)) {
        DbgPrint(-1, "UpdateFW", "firmware image is malformed, length %ld\n", length);
        return false;
    }
    libusb_device_descriptor desc;
    bool haveDesc = false;
    cam->mtxUsb.Lock();
    if (cam->bDeviceOpen && cam->pUsbHandle != nullptr)
        haveDesc = libusb_get_device_descriptor(libusb_get_device(cam->pUsbHandle), &desc) == 0;
    cam->mtxUsb.Unlock();
    if (!haveDesc)
        return false;
    unsigned short vid = static_cast<unsigned short>(image[1] | (image[2] << 8));
    unsigned short pid = static_cast<unsigned short>(image[3] | (image[4] << 8));
    if (vid != desc.idVendor || pid != desc.idProduct) {
        DbgPrint(-1, "UpdateFW", "firmware image is for %04X:%04X, camera is %04X:%04X\n", vid, pid,
                 desc.idVendor, desc.idProduct);
        return false;
    }
    return true;
}

} // namespace

bool CCameraFX3::UpdateFW(unsigned char* image, long length)
{
    if (!bDeviceOpen)
        return false;
    if (!FX2ImageFitsDevice(this, image, length))
        return false;
    std::vector<unsigned char> loader;
    if (!ReadEEPROMLoader(&loader, "UpdateFW"))
        return false;
    return UpdateFWWith(loader, image, length);
}

bool CCameraFX3::UpdateFWWith(std::vector<unsigned char>& loader, unsigned char* image, long length)
{
    LoadEEPROMLoader(this, loader);

    const int chunks = static_cast<int>((length + FX2_EEPROM_CHUNK - 1) / FX2_EEPROM_CHUNK);
    std::vector<unsigned char> readBack(static_cast<size_t>(length));
    bool verified = false;
    for (int attempt = 1; attempt <= 3 && !verified; ++attempt) {
        for (int i = 0; i < chunks; ++i) {
            long off = static_cast<long>(i) * FX2_EEPROM_CHUNK;
            long n = std::min<long>(FX2_EEPROM_CHUNK, length - off);
            SendCMD(REQ_EEPROM_RW, static_cast<unsigned short>(off), 0, false, image + off, n);
        }
        std::fill(readBack.begin(), readBack.end(), 0);
        bool readAll = true;
        for (int i = 0; i < chunks; ++i) {
            long off = static_cast<long>(i) * FX2_EEPROM_CHUNK;
            long n = std::min<long>(FX2_EEPROM_CHUNK, length - off);
            readAll = SendCMD(REQ_EEPROM_RW, static_cast<unsigned short>(off), 0, true, readBack.data() + off, n) &&
                      readAll;
        }
        verified = readAll && std::memcmp(readBack.data(), image, static_cast<size_t>(length)) == 0;
        if (!verified)
            DbgPrint(-1, "UpdateFW", "EEPROM read-back differs, try %d\n", attempt);
    }
    if (!verified) {
        // The controller keeps running the loader; starting an image that is not
        // what the EEPROM holds would hide the fault until the next power-up.
        DbgPrint(-1, "UpdateFW", "firmware not verified, not started\n");
        return false;
    }
    return UpdateFW2RAM(image, length);
}

bool CCameraFX3::UpdateFW2RAM(unsigned char* image, long length)
{
    std::vector<FX2Record> records;
    if (!FX2ImageFitsDevice(this, image, length) || !ParseFX2Image(image, length, &records))
        return false;
    unsigned char hold = 1, run = 0;
    SendCMD(REQ_FW_LOAD, FX2_CPUCS_ADDR, 0, false, &hold, 1);
    for (const FX2Record& r : records)
        SendCMD(REQ_FW_LOAD, r.usAddr, 0, false, image + r.lOffset, r.usLen);
    // Releasing the CPU starts the new firmware, which re-enumerates the device.
    SendCMD(REQ_FW_LOAD, FX2_CPUCS_ADDR, 0, false, &run, 1);
    return true;
}

bool CCameraFX3::EraseFlash()
{
    if (!bDeviceOpen)
        return false;
    std::vector<unsigned char> loader;
    if (!ReadEEPROMLoader(&loader, "EraseFlash"))
        return false;
    std::vector<unsigned char> block(FX2_EEPROM_CHUNK, 0);
    block[0] = 0xC2;
    LoadEEPROMLoader(this, loader);
    std::vector<unsigned char> readBack(FX2_EEPROM_CHUNK);
    bool verified = false;
    for (int attempt = 1; attempt <= 3 && !verified; ++attempt) {
        SendCMD(REQ_EEPROM_RW, 0, 0, false, block.data(), FX2_EEPROM_CHUNK);
        std::fill(readBack.begin(), readBack.end(), 0);
        verified = SendCMD(REQ_EEPROM_RW, 0, 0, true, readBack.data(), FX2_EEPROM_CHUNK) && readBack == block;
    }
    if (verified)
        DbgPrint(-1, "EraseFlash", "erase flash success\n");
    else
        DbgPrint(-1, "EraseFlash", "erase flash false\n");
    return verified;
}

bool CCameraFX3::OpenUSB2Camera(unsigned short vid, unsigned short pid, unsigned char index,
                                unsigned char ucUpdateBelow, unsigned char* image, long length)
{
    return OpenUSB2(vid, pid, index, ucUpdateBelow, [image, length](std::vector<unsigned char>* out) {
        if (image == nullptr || length <= 0)
            return false;
        out->assign(image, image + length);
        return true;
    });
}

bool CCameraFX3::OpenUSB2Camera(unsigned short vid, unsigned short pid, unsigned char index,
                                unsigned char ucUpdateBelow, const char* pszImageFile, long lImageBytes)
{
    return OpenUSB2(vid, pid, index, ucUpdateBelow, [pszImageFile, lImageBytes](std::vector<unsigned char>* out) {
        const long least = lImageBytes > 0 ? lImageBytes : FX2_IMAGE_HEADER + FX2_END_RECORD;
        const long most = lImageBytes > 0 ? lImageBytes : FX2_IMAGE_MAX;
        return ReadFirmwareFile(pszImageFile, least, most, out, "OpenCamera") == FirmwareFileResult::Ok;
    });
}

bool CCameraFX3::OpenUSB2(unsigned short vid, unsigned short pid, unsigned char index, unsigned char ucUpdateBelow,
                          const std::function<bool(std::vector<unsigned char>*)>& fetchImage)
{
    if (bDeviceOpen)
        return true;
    if (!OpenBoundDevice(vid, pid, index)) {
        DbgPrint(-1, "OpenCamera", "open camera fail\n");
        bDeviceOpen = false;
        return false;
    }
    DbgPrint(-1, "OpenCamera", "open camera success\n");
    if (ucUpdateBelow == 0)
        return true; // a model whose firmware the library never writes: no version asked

    if (!GetFirmwareVer(&ucFirmwareVer)) {
        // No camera firmware answers: most likely the EEPROM loader still
        // runs after an update that failed, and it would take the
        // start-streaming request for an EEPROM access. Rewriting the EEPROM
        // of a controller in an unknown state is no cure (and an older
        // camera's threshold would not even ask for it): only power brings
        // the camera back, from its boot EEPROM.
        DbgPrint(-1, "OpenCamera", "no firmware version: unplug the camera and plug it in again\n");
        CloseDevice();
        DbgPrint(-1, "OpenCamera", "open camera fail\n");
        return false;
    }
    if (ucFirmwareVer >= ucUpdateBelow)
        return true;

    // Everything the update needs is read and checked before a byte is sent:
    // without it the camera keeps running the firmware it has.
    std::vector<unsigned char> image, loader;
    if (!fetchImage(&image)) {
        DbgPrint(-1, "OpenCamera", "no firmware image found, firmware left as it is\n");
        return true;
    }
    if (!FX2ImageFitsDevice(this, image.data(), static_cast<long>(image.size()))) {
        DbgPrint(-1, "OpenCamera", "firmware image refused, firmware left as it is\n");
        return true;
    }
    if (!ReadEEPROMLoader(&loader, "OpenCamera")) {
        DbgPrint(-1, "OpenCamera", "firmware left as it is\n");
        return true;
    }
    DbgPrint(-1, "OpenCamera", "firmware version 0x%02X, writing a firmware image of %ld bytes\n", ucFirmwareVer,
             static_cast<long>(image.size()));
    if (!UpdateFWWith(loader, image.data(), static_cast<long>(image.size()))) {
        // The controller runs the EEPROM loader, which would take the start-streaming
        // request for an EEPROM access: the camera is unusable until power-up.
        DbgPrint(-1, "OpenCamera", "firmware update failed: unplug the camera and plug it in again\n");
        CloseDevice();
        DbgPrint(-1, "OpenCamera", "open camera fail\n");
        return false;
    }
    ResetDevice();
    CloseDevice();
    PauseMs(1000);
    // The new firmware comes back on the same port, with a new device number
    // and, in this context's list, quite possibly in another place. A busy
    // host may take in the device's return later than a second after the
    // reset: it is looked for a while longer before the open is given up.
    for (int retry = 0; !OpenBoundDevice(vid, pid, index); ++retry) {
        if (retry == kReopenRetries) {
            DbgPrint(-1, "OpenCamera", "open camera fail\n");
            bDeviceOpen = false;
            return false;
        }
        PauseMs(kReopenRetryMs);
    }
    return true;
}

// =====================================================================
// FX3 boot loader
// =====================================================================

bool CCameraFX3::DownloadBufferToDevice(unsigned int address, unsigned short length, unsigned char* data,
                                        unsigned char request)
{
    return SendCMD(request, static_cast<unsigned short>(address & 0xFFFF),
                   static_cast<unsigned short>(address >> 16), false, data, length);
}

bool CCameraFX3::UploadBufferFromDevice(unsigned int address, unsigned short length, unsigned char* data,
                                        unsigned char request)
{
    return SendCMD(request, static_cast<unsigned short>(address & 0xFFFF),
                   static_cast<unsigned short>(address >> 16), true, data, length);
}

bool CCameraFX3::SetProgramEntry(unsigned char request, unsigned int address)
{
    // Same encoding as a zero-length download: address bits 15..0 in wValue, 31..16 in wIndex.
    return DownloadBufferToDevice(address, 0, nullptr, request);
}

bool CCameraFX3::IsBootLoaderRunning()
{
    unsigned char answer = 0;
    return SendCMD(REQ_FW_LOAD, 0, 0, true, &answer, 1);
}

int CCameraFX3::DownloadFwToRam(unsigned char* image, unsigned int length, unsigned char request)
{
    std::vector<FX3Section> sections;
    unsigned int entry = 0;
    int rc = ParseFX3Image(image, length, &sections, &entry);
    if (rc != FX3_DL_OK)
        return rc;

    unsigned char readBack[FX3_BLOCK];
    for (const FX3Section& s : sections) {
        for (unsigned int done = 0; done < s.uiBytes;) {
            unsigned short n = static_cast<unsigned short>(std::min(FX3_BLOCK, s.uiBytes - done));
            unsigned int addr = s.uiAddr + done;
            unsigned char* block = image + s.uiOffset + done;
            for (int pass = 1;; ++pass) {
                std::memset(readBack, 0, sizeof readBack);
                if (DownloadBufferToDevice(addr, n, block, request) &&
                    UploadBufferFromDevice(addr, n, readBack, request))
                    break;
                if (pass == 3)
                    return FX3_DL_FAILED;
            }
            if (std::memcmp(readBack, block, n) != 0)
                return FX3_DL_FAILED;
            done += n;
        }
    }
    DownloadBufferToDevice(entry, 0, nullptr, request);
    return FX3_DL_OK;
}

int CCameraFX3::DownloadBuftoI2CE2PROM(unsigned char* image, unsigned int length, unsigned char request)
{
    int rc = CheckFX3Image(image, length);
    if (rc != FX3_DL_OK)
        return rc;

    unsigned int sizeCode = (image[2] >> 1) & 0x07;
    if (sizeCode < 2)
        return FX3_DL_EEPROM_SIZE_UNKNOWN;
    const bool rule128K = sizeCode == 7;
    const unsigned int deviceSize = 1u << std::min(sizeCode + 10, 16u); // 2 -> 4 KiB ... 6, 7 -> 64 KiB

    // Device select and address inside the device for a byte offset of the image.
    auto place = [&](unsigned int offset, unsigned short* select, unsigned short* address) {
        unsigned int device = offset / deviceSize;
        *address = static_cast<unsigned short>(offset % deviceSize);
        // With the 128 KiB rule each part holds two 64 KiB halves, the upper one
        // selected by bit 2: 0, 4, 1, 5, 2, 6, 3, 7.
        *select = static_cast<unsigned short>(rule128K ? ((device / 2) % 4) | ((device % 2) * 4) : device % 8);
    };

    unsigned char block[FX3_BLOCK];
    const unsigned int fullBlocks = length / FX3_BLOCK;
    unsigned short select = 0, address = 0;
    for (unsigned int k = 0; k < fullBlocks; ++k) {
        place(k * FX3_BLOCK, &select, &address);
        if (!SendCMD(request, select, address, false, image + k * FX3_BLOCK, FX3_BLOCK))
            return FX3_DL_FAILED;
    }
    unsigned int rest = length % FX3_BLOCK;
    if (rest != 0) {
        unsigned int padded = RoundUpToUnit(rest, FX3_I2C_TAIL_ALIGN);
        std::memset(block, 0, sizeof block);
        std::memcpy(block, image + fullBlocks * FX3_BLOCK, rest);
        place(fullBlocks * FX3_BLOCK, &select, &address);
        if (!SendCMD(request, select, address, false, block, padded))
            return FX3_DL_FAILED;
        // The tail is read back and must be what was written, padding included.
        unsigned char readBack[FX3_BLOCK];
        std::memset(readBack, 0, sizeof readBack);
        if (!SendCMD(REQ_I2C_EEPROM_READ, select, address, true, readBack, padded))
            return FX3_DL_FAILED;
        if (std::memcmp(readBack, block, padded) != 0) {
            DbgPrint(-1, "DownloadBuftoI2CE2PROM", "EEPROM read-back differs at select %d, address 0x%x\n", select,
                     address);
            return FX3_DL_FAILED;
        }
    }
    return FX3_DL_OK;
}

int CCameraFX3::DownloadBuftoSPIFLASH(unsigned char* image, unsigned int length, unsigned char request)
{
    int rc = CheckFX3Image(image, length);
    if (rc != FX3_DL_OK)
        return rc;

    const unsigned int sectors = (length + SPI_FLASH_SECTOR - 1) / SPI_FLASH_SECTOR;
    for (unsigned int s = 0; s < sectors; ++s)
        if (EraseSectorOfSPIFlash(s, request) != 0)
            return FX3_DL_ERASE_FAILED;

    unsigned char block[FX3_BLOCK];
    for (unsigned int address = 0; address < length; address += FX3_BLOCK) {
        unsigned int n = std::min(FX3_BLOCK, length - address);
        unsigned char* data = image + address;
        if (n % SPI_FLASH_PAGE != 0) {
            // The last block is padded to whole pages from a copy, with the value
            // of erased flash.
            std::memset(block, 0xFF, sizeof block);
            std::memcpy(block, data, n);
            data = block;
            n = RoundUpToUnit(n, SPI_FLASH_PAGE);
        }
        if (!WriteToSPIFlash(data, n, address, REQ_SPI_FLASH_WRITE))
            return FX3_DL_FAILED;
    }
    return FX3_DL_OK;
}

int CCameraFX3::DownloadFw(unsigned char* image, unsigned int length, FX3_FWDWNLOAD_MEDIA_TYPE media)
{
    switch (media) {
    case FX3_MEDIA_RAM:
        return DownloadFwToRam(image, length, REQ_FW_LOAD);
    case FX3_MEDIA_I2C_EEPROM:
        return DownloadBuftoI2CE2PROM(image, length, REQ_I2C_EEPROM_WRITE);
    case FX3_MEDIA_SPI_FLASH:
        return DownloadBuftoSPIFLASH(image, length, REQ_SPI_FLASH_ERASE);
    }
    return FX3_DL_BAD_MEDIA;
}

int CCameraFX3::DownloadFw(char* path, FX3_FWDWNLOAD_MEDIA_TYPE media)
{
    // The largest image any medium can take: the SPI flash page index is 16 bits.
    constexpr long kMaxImage = 0x1000000;
    if (path == nullptr)
        return FX3_DL_BAD_FILE;
    FILE* file = OpenRegularStream(path, O_RDONLY, "rb");
    if (file == nullptr)
        return FX3_DL_BAD_FILE;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::vector<unsigned char> image;
    bool ok = size > 0 && size <= kMaxImage && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        image.resize(static_cast<size_t>(size));
        ok = std::fread(image.data(), 1, image.size(), file) == image.size();
    }
    std::fclose(file);
    if (!ok)
        return FX3_DL_BAD_FILE;
    return DownloadFw(image.data(), static_cast<unsigned int>(image.size()), media);
}

// =====================================================================
// SPI flash
// =====================================================================

int CCameraFX3::EraseSectorOfSPIFlash(unsigned int sector, unsigned char request)
{
    if (!SendCMD(request, 1, static_cast<unsigned short>(sector), false, nullptr, 0))
        return 1;
    const unsigned int start = GetTickCount();
    for (;;) {
        unsigned char busy = 0xFF;
        if (!SendCMD(request, 0, static_cast<unsigned short>(sector), true, &busy, 1))
            return 1;
        if (busy == 0)
            return 0;
        if (GetTickCount() - start >= SPI_ERASE_DEADLINE_MS) {
            DbgPrint(-1, "EraseSectorOfSPIFlash", "sector %u still busy after %u ms\n", sector,
                     SPI_ERASE_DEADLINE_MS);
            return 1;
        }
        PauseMs(SPI_ERASE_POLL_PAUSE_MS);
    }
}

bool CCameraFX3::WriteToSPIFlash(unsigned char* data, unsigned int length, unsigned int address,
                                 unsigned char request)
{
    return SendCMD(request, 0, static_cast<unsigned short>(address >> 8), false, data, length);
}

bool CCameraFX3::ReadFromSPIFlash(unsigned char* data, unsigned int length, unsigned int address,
                                  unsigned char request)
{
    return SendCMD(request, 0, static_cast<unsigned short>(address >> 8), true, data, length);
}
