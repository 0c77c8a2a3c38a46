// Types and constants of the controller firmware loaders and of the camera's
// SPI flash records (CameraFX3Flash.cpp). Included by CameraFX3.h.
#ifndef EKR_CAMERAFX3FLASH_H
#define EKR_CAMERAFX3FLASH_H

struct _EKR_ID; // the user ID record of the public interface (8 bytes, abID)

// Where a FX3 boot image is written.
enum FX3_FWDWNLOAD_MEDIA_TYPE {
    FX3_MEDIA_RAM = 1,
    FX3_MEDIA_I2C_EEPROM = 2,
    FX3_MEDIA_SPI_FLASH = 3,
};

// Results of the FX3 download operations (returned as int; 4 is not used).
enum FX3_DOWNLOAD_RESULT {
    FX3_DL_OK = 0,
    FX3_DL_FAILED = 1,
    FX3_DL_BAD_MEDIA = 2,
    FX3_DL_BAD_SIGNATURE = 3,
    FX3_DL_BAD_LENGTH = 5,
    FX3_DL_BAD_FILE = 6,
    FX3_DL_ERASE_FAILED = 7,
    FX3_DL_CORRUPT_IMAGE = 8,
    FX3_DL_EEPROM_SIZE_UNKNOWN = 9,
};

// FX2 ("C2") boot EEPROM images: an 8-byte header (0xC2, vendor ID, product ID,
// device release, configuration byte), load records (2-byte big-endian length,
// 2-byte big-endian RAM address, data) and the 5-byte end record that writes 0
// to the CPU control register.
constexpr unsigned short FX2_CPUCS_ADDR = 0xE600;     // CPU control: 1 holds the 8051, 0 releases it
constexpr int FX2_IMAGE_HEADER = 8;
constexpr int FX2_RECORD_HEADER = 4;
constexpr int FX2_END_RECORD = 5;
constexpr long FX2_IMAGE_MAX = 0x10000;               // the largest boot EEPROM image
constexpr int FX2_EEPROM_CHUNK = 4096;                // bytes per REQ_EEPROM_RW transfer

// FX3 boot-loader transfers.
constexpr unsigned int FX3_BLOCK = 2048;              // RAM, I2C EEPROM and SPI flash blocks
constexpr unsigned int FX3_I2C_TAIL_ALIGN = 64;       // the last I2C EEPROM block is padded to this
constexpr unsigned int SPI_FLASH_PAGE = 256;          // write and read address granularity
constexpr unsigned int SPI_FLASH_SECTOR = 0x10000;    // erase granularity

// The value rounded up to a whole number of units (a block or page above).
constexpr unsigned int RoundUpToUnit(unsigned int value, unsigned int unit)
{
    return (value + unit - 1) / unit * unit;
}

// Erase poll of EraseSectorOfSPIFlash: a 64 KiB sector erase takes well under a
// second on the flash parts in use; a short pause keeps the poll off the bus,
// the deadline stops a flash that never reports ready.
constexpr unsigned int SPI_ERASE_POLL_PAUSE_MS = 5;
constexpr unsigned int SPI_ERASE_DEADLINE_MS = 5000;

// The camera's flash layout used by the library.
constexpr unsigned int FLASH_RECORD_ADDR = 0x40000;   // sectors 4, 5, 6: one compressed record
constexpr unsigned int FLASH_RECORD_SECTOR = 4;
constexpr unsigned int FLASH_RECORD_MAX = 0x30000;
constexpr unsigned int FLASH_ID_PAGE_ADDR = 0x70000;  // sector 7: the ID page
constexpr unsigned int FLASH_ID_SECTOR = 7;
constexpr int FLASH_RECORD_HEADER = 8;                // tag, big-endian total length
constexpr int FLASH_WRITE_TRIES = 3;

#endif // EKR_CAMERAFX3FLASH_H
