/*
 * Assembles an 8-bit palette BMP in memory; the writer saves exactly those bytes, replacing an
 * existing file. Header numbers are stored low byte first by shifting, so the host's byte order
 * does not matter.
 */
#include "DarkFile.h"

#include <algorithm>
#include <fstream>

std::vector<uint8_t> DarkFileBytes8(int w, int h, const std::vector<uint8_t>& vPixels)
{
    // Rounds up to whole groups of 4 bytes: w = 5 gives 8, w = 8 stays 8.
    const size_t szRow = (static_cast<size_t>(w) + 3) / 4 * 4;
    // The pixels start at 14 + 40 + 4 * 256 = 1078. The zero fill supplies row padding and the
    // header fields not set below.
    std::vector<uint8_t> b(1078 + szRow * static_cast<size_t>(h), 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++)
            b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 1078);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 8;
    put32(34, static_cast<uint32_t>(szRow * static_cast<size_t>(h)));
    put32(46, 256);
    for (int i = 0; i < 256; i++)
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
    for (int y = 0; y < h; y++) {
        const size_t szFrom = static_cast<size_t>(y) * static_cast<size_t>(w);
        if (szFrom >= vPixels.size())
            break;
        // With w = 4 and 6 pixels, the second row copies 2 and keeps zeros after them.
        const size_t szCount = std::min(static_cast<size_t>(w), vPixels.size() - szFrom);
        std::copy_n(vPixels.begin() + static_cast<long>(szFrom), szCount, b.begin() + 1078 + static_cast<long>(szRow * y));
    }
    return b;
}

bool WriteDarkFile8(const std::string& strPath, int w, int h, const std::vector<uint8_t>& vPixels)
{
    const std::vector<uint8_t> b = DarkFileBytes8(w, h, vPixels);
    std::ofstream f(strPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}
