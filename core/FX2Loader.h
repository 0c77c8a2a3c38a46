// The EEPROM loader that UpdateFW and EraseFlash put into the RAM of a USB 2.0
// (FX2) controller before they touch its boot EEPROM: an 8051 program in two
// parts, the first loaded at RAM address 0x0000, the second at 0x0800. While it
// runs it serves REQ_EEPROM_RW (reads and writes of the EEPROM).
//
// The library does not carry it: it is read from the firmware directory
// (FirmwareFiles.h, FX2_LOADER_FILE), the two parts one after the other in one
// file of exactly FX2_LOADER1_BYTES + FX2_LOADER2_BYTES bytes. Without that
// file no update is made.
#ifndef EKR_FX2LOADER_H
#define EKR_FX2LOADER_H

constexpr unsigned short FX2_LOADER1_ADDR = 0x0000;
constexpr unsigned short FX2_LOADER2_ADDR = 0x0800;
constexpr long FX2_LOADER1_BYTES = 2048;
constexpr long FX2_LOADER2_BYTES = 1427;
constexpr long FX2_LOADER_BYTES = FX2_LOADER1_BYTES + FX2_LOADER2_BYTES;

#endif // EKR_FX2LOADER_H
