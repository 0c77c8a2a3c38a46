// Dark files for tests: an 8-bit grey BMP as the dark-frame loader reads it.
#ifndef EKR_TESTS_DARKFILE_H
#define EKR_TESTS_DARKFILE_H

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a dark file of w x h: the 14-byte file header, the 40-byte
// information header, a 256-entry grey palette, then the rows from the top,
// each padded to a multiple of 4 bytes. vPixels holds w x h bytes row by row
// (missing ones are 0).
std::vector<uint8_t> DarkFileBytes8(int w, int h, const std::vector<uint8_t>& vPixels = {});

// Writes that file; false when it could not be written.
bool WriteDarkFile8(const std::string& strPath, int w, int h, const std::vector<uint8_t>& vPixels = {});

#endif // EKR_TESTS_DARKFILE_H
