/*
 * Builds the hot-pixel record in two passes, first a bitmap of the sensor, then its non-zero bytes
 * as pairs, and puts it behind erased flash.
 */
#include "SimHotPixels.h"

namespace sim {

std::vector<uint8_t> HotPixelRecord(int iWidth, int iHeight, const std::vector<std::pair<int, int>>& vHot)
{
    const size_t szMap = static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight) / 8;
    std::vector<uint8_t> vMap(szMap, 0);
    for (const auto& xy : vHot) {
        const size_t i = static_cast<size_t>(xy.second) * static_cast<size_t>(iWidth) + static_cast<size_t>(xy.first);
        // The map holds whole bytes only; a pixel beyond the last one is skipped.
        if (i / 8 < szMap)
            vMap[i / 8] = static_cast<uint8_t>(vMap[i / 8] | (1u << (i % 8)));
    }
    std::vector<uint8_t> vRec = {'E', 'K', 'R', 'D', 0, 0, 0, 0};
    for (size_t i = 0; i < szMap; i++) {
        if (vMap[i] != 0) {
            // Index 0x123 gives 0x32: nibble 3 goes high, nibble 2 low.
            vRec.push_back(static_cast<uint8_t>(((i & 0x0F) << 4) | ((i >> 4) & 0x0F)));
            vRec.push_back(vMap[i]);
        }
        // The mark cannot be taken for a pair, whose second byte is non-zero.
        if ((i & 0xFF) == 0xFF && i != szMap - 1) {
            vRec.push_back(0);
            vRec.push_back(0);
        }
    }
    // Known only now: an empty 512-byte map gives 8 + 2 = 10, stored as 0, 0, 0, 10.
    const size_t szLen = vRec.size();
    for (int k = 0; k < 4; k++)
        vRec[4 + k] = static_cast<uint8_t>(szLen >> (24 - 8 * k));
    return vRec;
}

std::vector<uint8_t> HotPixelFlash(int iWidth, int iHeight, const std::vector<std::pair<int, int>>& vHot)
{
    std::vector<uint8_t> vFlash(kFlashRecordAddress, 0xFF);
    const std::vector<uint8_t> vRec = HotPixelRecord(iWidth, iHeight, vHot);
    vFlash.insert(vFlash.end(), vRec.begin(), vRec.end());
    return vFlash;
}

} // namespace sim
