// Controller firmware files.
//
// The library carries no controller firmware. What a USB 2.0 (FX2) camera may
// need written to its controller, its firmware image and the EEPROM loader
// that the update runs first, is read from files in the firmware directory:
// the directory named by the environment variable EKR_FIRMWARE_DIR (an
// absolute path; ignored in set-user-ID and set-group-ID programs), else
// share/ekrcamera2/firmware below the prefix the library is installed under
// (or the directory chosen when the library was configured). The project
// ships no files there.
//
// A file is taken only when it is a regular file (a link to one is followed)
// of the expected size, readable, and writable by nobody but its owner: a
// controller image decides what the camera runs, so an image that another
// local user could have replaced is refused. The content is checked by the
// caller (the C2 structure and the camera's IDs) before a byte is sent.
#ifndef EKR_FIRMWAREFILES_H
#define EKR_FIRMWAREFILES_H

#include <string>
#include <vector>

// Environment variable that overrides the firmware directory.
inline constexpr const char* EKR_FIRMWARE_DIR_ENV = "EKR_FIRMWARE_DIR";

// File of the FX2 EEPROM loader: its first part (2048 bytes) is loaded at RAM
// address 0x0000, its second part (1427 bytes) at 0x0800.
inline constexpr const char* FX2_LOADER_FILE = "fx2-eeprom-loader.bin";

enum class FirmwareFileResult {
    Ok,      // read whole
    Missing, // no such file
    Refused, // present, but not a safe regular file of an accepted size, or unreadable
};

// The firmware directory in force (without a trailing slash).
std::string FirmwareDirectory();

// Reads the file `name` (a plain file name, no directory part) of the
// firmware directory into *out. minBytes..maxBytes is the accepted size
// (equal for an exact size). Logs why a file is missing or refused, under
// logTag.
FirmwareFileResult ReadFirmwareFile(const char* name, long minBytes, long maxBytes, std::vector<unsigned char>* out,
                                    const char* logTag);

#endif // EKR_FIRMWAREFILES_H
