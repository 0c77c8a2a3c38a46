/*
 * The factory hot-pixel map a camera keeps in its SPI flash, for simulated
 * cameras that carry one.
 *
 * The map has one bit per sensor pixel (pixel i = y x width + x is bit i % 8,
 * least significant first, of byte i / 8). It is stored as one record at
 * 0x40000: the tag "EKRD", the record's length (header included) big-endian,
 * then for every non-zero map byte at index i a pair (p, v), p the position
 * within its block of 256 bytes with its two nibbles swapped, v the byte, and
 * after the last byte of every block but the last the pair (0, 0).
 */
#ifndef EKR_SIMHOTPIXELS_H
#define EKR_SIMHOTPIXELS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

// Byte address of the record area of the flash.
constexpr size_t kFlashRecordAddress = 0x40000;

// The "EKRD" record of the map of a width x height sensor with the pixels
// (x, y) of vHot hot.
std::vector<uint8_t> HotPixelRecord(int iWidth, int iHeight, const std::vector<std::pair<int, int>>& vHot);

// Flash content at power-on (for CameraProfile::vFlash) that holds the map:
// erased bytes up to the record area, then the record.
std::vector<uint8_t> HotPixelFlash(int iWidth, int iHeight, const std::vector<std::pair<int, int>>& vHot);

} // namespace sim

#endif // EKR_SIMHOTPIXELS_H
