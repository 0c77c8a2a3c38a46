// The factory hot-pixel map of the camera object and the repair of frames.
//
// The map (one bit per sensor pixel) lives compressed in the camera's flash;
// LoadHPCTable unpacks it into pHPCMapFull, one byte per pixel. For the current
// region and bin AdjustHPCTable derives the region map pHPCMapROI, the hot rows
// and columns (at least half of their pixels hot) and the list of the other hot
// pixels; HandleHotPixels repairs each frame from neighbours of the same colour
// (distance e: 2 on a colour sensor, 1 on a mono sensor), and also the dark hot
// pixels that the dark frame found.
//
// Locks: mtxHPCList guards the list, the line flags and the region map with its
// size; it is never held together with a dark-frame lock. The region map, flags
// and list are rebuilt aside and exchanged in one step, so a frame is repaired
// with either the old or the new set.
#include "CameraBase.h"
#include "EKRLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The region list keeps at most this many hot pixels.
constexpr int kHPCListMax = 100000;

// Replaces the pixel at pos (column col, row row of a w x h region) by the mean
// of its same-colour neighbours above, left, right and below that are not hot
// or come earlier in the list (already repaired); with none, by the pixel
// before it. False (nothing changed) without a region map.
template <typename T>
bool DeNoiseHPCTemp(T* img, int e, int w, int h, const unsigned char* map, int col, int row, unsigned int pos)
{
    const int64_t p = pos;
    if (!map || w <= 0 || h <= 0 || p >= static_cast<int64_t>(w) * h)
        return false;
    const int64_t stride = static_cast<int64_t>(e) * w;
    int64_t sum = 0;
    int n = 0;
    auto take = [&](int64_t q) {
        if (!map[q] || q <= p) {
            sum += img[q];
            ++n;
        }
    };
    if (row - e >= 0)
        take(p - stride);
    if (col - e >= 0)
        take(p - e);
    if (col + e < w)
        take(p + e);
    if (row + e < h)
        take(p + stride);
    if (n != 0)
        img[p] = static_cast<T>(sum / n);
    else if (p > 0)
        img[p] = img[p - 1];
    return true;
}

// Nearest line r - e, r - 2e, ... (step -e) or r + e, ... (step +e) inside
// [0, count) that is not flagged; -1 when there is none.
int NearestGoodLine(const int* flags, int count, int r, int step)
{
    for (int s = r + step; s >= 0 && s < count; s += step)
        if (!flags[s])
            return s;
    return -1;
}

// Every flagged row becomes the mean of the nearest good rows above and below
// (or a copy of the one that exists).
template <typename T>
void RepairHotRows(T* img, int w, int h, const int* flags, int e)
{
    for (int r = 0; r < h; ++r) {
        if (!flags[r])
            continue;
        const int above = NearestGoodLine(flags, h, r, -e);
        const int below = NearestGoodLine(flags, h, r, e);
        T* dst = img + static_cast<size_t>(r) * w;
        if (above >= 0 && below >= 0) {
            const T* a = img + static_cast<size_t>(above) * w;
            const T* b = img + static_cast<size_t>(below) * w;
            for (int c = 0; c < w; ++c)
                dst[c] = static_cast<T>((a[c] + b[c]) >> 1);
        } else if (above >= 0 || below >= 0) {
            memcpy(dst, img + static_cast<size_t>(above >= 0 ? above : below) * w, sizeof(T) * w);
        }
    }
}

// Likewise for flagged columns, in every row.
template <typename T>
void RepairHotCols(T* img, int w, int h, const int* flags, int e)
{
    for (int c = 0; c < w; ++c) {
        if (!flags[c])
            continue;
        const int left = NearestGoodLine(flags, w, c, -e);
        const int right = NearestGoodLine(flags, w, c, e);
        if (left < 0 && right < 0)
            continue;
        for (int r = 0; r < h; ++r) {
            T* row = img + static_cast<size_t>(r) * w;
            if (left >= 0 && right >= 0)
                row[c] = static_cast<T>((row[left] + row[right]) >> 1);
            else
                row[c] = row[left >= 0 ? left : right];
        }
    }
}

// The dark hot pixels of a w x h region dark: the mean of the same-colour
// pixels left and right, or the one on the inner side at the region's edges.
template <typename T>
void RepairDarkHot(T* img, const unsigned int* list, int count, int w, int h, int e)
{
    const int64_t size = static_cast<int64_t>(w) * h;
    for (int k = 0; k < count; ++k) {
        const int64_t p = list[k];
        if (p >= size)
            continue;
        const int64_t row = p / w, col = p % w;
        if (row < e || col < e) {
            if (p + e < size)
                img[p] = img[p + e];
        } else if (col < w - e && row < h - e) {
            img[p] = static_cast<T>((img[p - e] + img[p + e]) >> 1);
        } else {
            img[p] = img[p - e];
        }
    }
}

} // namespace

// ===========================================================================
// The map in the flash
// ===========================================================================

bool CCameraBase::SetHPCStates(bool on)
{
    bHPC = on;
    if (!on)
        return true;
    if (LoadHPCTable()) {
        DbgPrint(-1, "SetHPCStates", "Load HPC table success\n");
        return true;
    }
    DbgPrint(-1, "SetHPCStates", "Load HPC table error\n");
    bHPC = false;
    return false;
}

bool CCameraBase::MakeHPCMapFull()
{
    if (pHPCMapFull)
        return true;
    if (iMaxWidth <= 0 || iMaxHeight <= 0)
        return false;
    // Loads and saves write the map's first pixels / 8 * 8 entries: only a
    // remainder after them is zeroed here.
    const size_t pixels = static_cast<size_t>(iMaxWidth) * static_cast<size_t>(iMaxHeight);
    pHPCMapFull = NewFrameMemory(pixels);
    if (!pHPCMapFull) {
        DbgPrint(-1, "MakeHPCMapFull", "not enough memory for the hot-pixel map\n");
        return false;
    }
    memset(pHPCMapFull.get() + pixels / 8 * 8, 0, pixels % 8);
    return true;
}

bool CCameraBase::LoadHPCTable()
{
    if (iMaxWidth <= 0 || iMaxHeight <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(iMaxWidth) * static_cast<size_t>(iMaxHeight) / 8;
    FrameMemory packed = NewFrameMemory(bytes);
    if (bytes == 0 || !packed ||
        !ReadFromFLAHAndUnCompress(packed.get(), static_cast<unsigned int>(bytes), true) || !MakeHPCMapFull())
        return false;
    for (size_t k = 0; k < bytes; ++k)
        for (int bit = 0; bit < 8; ++bit)
            pHPCMapFull[8 * k + bit] = static_cast<unsigned char>((packed[k] >> bit) & 1);
    bHPCForceRebuild = true;
    AdjustHPCTable();
    return true;
}

bool CCameraBase::SaveHPCTable()
{
    if (iMaxWidth <= 0 || iMaxHeight <= 0 || !MakeHPCMapFull())
        return false;
    const size_t bytes = static_cast<size_t>(iMaxWidth) * static_cast<size_t>(iMaxHeight) / 8;
    FrameMemory packed = NewFrameMemory(bytes);
    if (bytes == 0 || !packed)
        return false;
    int mean;
    {
        std::lock_guard<CMutex> frame(mtxDarkFrame);
        mean = iDarkMean;
    }
    {
        std::lock_guard<CMutex> accum(mtxDarkAccum);
        if (!pDarkAccum) {
            DbgPrint(-1, "SaveHPCTable", "no dark frame to take the map from\n");
            return false;
        }
        for (size_t i = 0; i < 8 * bytes; ++i) {
            const int v = pDarkAccum[i];
            pHPCMapFull[i] = (v > mean && v - mean > 30) ? 1 : 0;
            if (pHPCMapFull[i])
                packed[i / 8] = static_cast<unsigned char>(packed[i / 8] | (1u << (i % 8)));
        }
    }
    return CompressAndWriteIntoFLASH(packed.get(), static_cast<unsigned int>(bytes), true);
}

// ===========================================================================
// The map of the region
// ===========================================================================

bool CCameraBase::IsHPCChange()
{
    if (bHPCForceRebuild || iBin != iHPCSnapBin || bHardwareBin != bHPCSnapHardBin || iWidth != iHPCSnapWidth ||
        iHeight != iHPCSnapHeight || iStartX != iHPCSnapStartX || iStartY != iHPCSnapStartY)
        return true;
    DbgPrint(-1, "IsHPCChange", "not changed, return\n");
    return false;
}

void CCameraBase::AdjustHPCTable()
{
    if (!pHPCMapFull || !IsHPCChange())
        return;
    DbgPrint(-1, "AdjustHPCTable", "AdjustHPCTable >\n");

    RegionMap m;
    const bool fits = GetRegionMap(m);
    const auto [cols, rows, w, h, hardBin] = m;
    if (!fits) {
        DbgPrint(-1, "AdjustHPCTable", "region %d x %d does not fit the sensor\n", w, h);
        return;
    }
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The region map is w x h (every index below is row * w + col inside it).
    FrameMemory map = NewFrameMemory(size);
    if (!map) {
        DbgPrint(-1, "AdjustHPCTable", "not enough memory for the region map\n");
        return;
    }

    // 1. The region map.
    if (hardBin) {
        const int b = HardBinFactor();
        for (int i = 0; i < rows; ++i) {
            const int sy = iStartY + i;
            if (sy < 0 || sy >= iMaxHeight)
                continue;
            for (int j = 0; j < cols; ++j) {
                const int sx = iStartX + j;
                if (sx < 0 || sx >= iMaxWidth)
                    continue;
                const unsigned char v = pHPCMapFull[static_cast<size_t>(sy) * iMaxWidth + sx];
                if (!v)
                    continue;
                // Slots of one axis: (j & 1), +2, +4, +6, up to the first without an
                // offset; the first slot is always taken (offset 0 when it has none).
                for (int ks = 0; ks < 4; ++ks) {
                    int xOff = HardBinOffset((j & 1) + 2 * ks, 0);
                    if (xOff == HARD_BIN_NO_OFFSET) {
                        if (ks != 0)
                            break;
                        xOff = 0;
                    }
                    for (int ls = 0; ls < 4; ++ls) {
                        int yOff = HardBinOffset((i & 1) + 2 * ls, 1);
                        if (yOff == HARD_BIN_NO_OFFSET) {
                            if (ls != 0)
                                break;
                            yOff = 0;
                        }
                        int col, row;
                        if (bHPCRoundedHardBin) {
                            col = xOff + static_cast<int>(static_cast<float>(2 * j) / static_cast<float>(2 * b));
                            row = yOff + static_cast<int>(static_cast<float>(2 * i) / static_cast<float>(2 * b) + 0.5f);
                        } else {
                            col = (j & 1) + 2 * ((j + xOff) / (2 * b));
                            row = (i & 1) + 2 * ((i + yOff) / (2 * b));
                        }
                        if (col >= 0 && col < w && row >= 0 && row < h)
                            map[static_cast<size_t>(row) * w + col] = v;
                    }
                }
            }
        }
    } else {
        const int x0 = std::max(0, iStartX);
        const int x1 = std::min(iMaxWidth, iStartX + cols);
        for (int i = 0; i < rows && x0 < x1; ++i) {
            const int sy = iStartY + i;
            if (sy < 0 || sy >= iMaxHeight)
                continue;
            memcpy(map.get() + static_cast<size_t>(i) * w + (x0 - iStartX),
                   pHPCMapFull.get() + static_cast<size_t>(sy) * iMaxWidth + x0, static_cast<size_t>(x1 - x0));
        }
    }

    // 2. Hot lines: rows first, then columns, with at least half of their
    // pixels hot; their pixels leave the map.
    std::unique_ptr<int[]> hotRows, hotCols;
    for (int r = 0; r < h; ++r) {
        unsigned char* line = map.get() + static_cast<size_t>(r) * w;
        int sum = 0;
        for (int c = 0; c < w; ++c)
            sum += line[c];
        if (sum == 0 || sum < w / 2)
            continue;
        if (!hotRows)
            hotRows.reset(new (std::nothrow) int[h]());
        if (!hotRows)
            break;
        hotRows[r] = 1;
        memset(line, 0, static_cast<size_t>(w));
    }
    for (int c = 0; c < w; ++c) {
        int n = 0;
        for (int r = 0; r < h; ++r)
            n += map[static_cast<size_t>(r) * w + c] != 0;
        if (n == 0 || n < h / 2)
            continue;
        if (!hotCols)
            hotCols.reset(new (std::nothrow) int[w]());
        if (!hotCols)
            break;
        hotCols[c] = 1;
        for (int r = 0; r < h; ++r)
            map[static_cast<size_t>(r) * w + c] = 0;
    }

    // 3. The list of the remaining hot pixels, in increasing order.
    int count = 0;
    for (size_t i = 0; i < size && count < kHPCListMax; ++i)
        count += map[i] != 0;
    std::unique_ptr<unsigned int[]> list;
    if (count != 0) {
        list.reset(new (std::nothrow) unsigned int[count]);
        if (!list) {
            DbgPrint(-1, "AdjustHPCTable", "not enough memory for the hot-pixel list\n");
            count = 0;
        }
    }
    for (size_t i = 0, n = 0; n < static_cast<size_t>(count); ++i)
        if (map[i])
            list[n++] = static_cast<unsigned int>(i);
    if (count == kHPCListMax)
        DbgPrint(-1, "AdjustHPCTable", "HPC number over %d, quit!\n", kHPCListMax);

    // 4. Exchange in one step; the old set is freed after the lock.
    {
        std::lock_guard<CMutex> lock(mtxHPCList);
        pHPCMapROI.swap(map);
        iHPCWidth = w;
        iHPCHeight = h;
        pHotRows.swap(hotRows);
        pHotCols.swap(hotCols);
        pHPCList.swap(list);
        iHPCCount = count;
    }
    DbgPrint(-1, "AdjustHPCTable", "HPC Dead pixel:%d\n", count);

    iHPCSnapBin = iBin;
    bHPCSnapHardBin = bHardwareBin;
    iHPCSnapWidth = iWidth;
    iHPCSnapHeight = iHeight;
    iHPCSnapStartX = iStartX;
    iHPCSnapStartY = iStartY;
    bHPCForceRebuild = false;
}

// ===========================================================================
// Repairing a frame
// ===========================================================================

void CCameraBase::DeNoiseHPC(int col, int row, unsigned int pos, bool is16)
{
    if (!pImgBuf)
        return;
    const int e = bIsColor ? 2 : 1;
    std::lock_guard<CMutex> lock(mtxHPCList);
    if (!is16) {
        DeNoiseHPCTemp(pImgBuf.get(), e, iHPCWidth, iHPCHeight, pHPCMapROI.get(), col, row, pos);
        return;
    }
    unsigned short* img = reinterpret_cast<unsigned short*>(pImgBuf.get());
    // A mean can have bits below the ADC's resolution: they are cleared.
    if (DeNoiseHPCTemp(img, e, iHPCWidth, iHPCHeight, pHPCMapROI.get(), col, row, pos) && iBitDepth != 16)
        img[pos] = static_cast<unsigned short>(img[pos] & (iBitDepth == 14 ? 0xFFFC : 0xFFF0));
}

unsigned int CCameraBase::GetSuitableReplacePos(int k, unsigned int* list, int e, int w, int h, bool nearEnd)
{
    const int64_t last = static_cast<int64_t>(w) * h - 1;
    const int64_t v = list[k];
    if (nearEnd)
        return static_cast<unsigned int>(std::max<int64_t>(0, v - e));
    // Right neighbour, unless it is the next hot pixel.
    const int64_t c = std::min(v + e, last);
    if (k + 1 >= iHPCCount || list[k + 1] != c)
        return static_cast<unsigned int>(c);
    // The neighbour above.
    const int64_t stride = static_cast<int64_t>(w) * e;
    if (v - stride >= 0)
        return static_cast<unsigned int>(v - stride);
    // The one below, or right of that when it is hot too.
    const int64_t d = v + stride;
    for (int m = k + 1; m < iHPCCount && list[m] <= d; ++m)
        if (list[m] == d)
            return static_cast<unsigned int>(std::min(d + e, last));
    return static_cast<unsigned int>(std::min(d, last));
}

void CCameraBase::HandleHotPixels()
{
    bool is16;
    {
        std::lock_guard<CMutex> lock(mtxUsb); // the region's setters hold it; never with an HPC or dark lock
        is16 = bOutput16Bits;
    }
    HandleHotPixels(is16);
}

void CCameraBase::HandleHotPixels(bool is16)
{
    if (!pImgBuf)
        return;
    const int e = bIsColor ? 2 : 1;
    unsigned char* img8 = pImgBuf.get();
    unsigned short* img16 = reinterpret_cast<unsigned short*>(pImgBuf.get());

    if (bHPC) {
        std::lock_guard<CMutex> lock(mtxHPCList);
        const int w = iHPCWidth, h = iHPCHeight;
        const int64_t size = static_cast<int64_t>(w) * h;
        for (int k = 0; pHPCList && k < iHPCCount; ++k) {
            const int64_t p = pHPCList[k];
            if (p >= size)
                continue;
            const int row = static_cast<int>(p / w), col = static_cast<int>(p % w);
            int64_t src;
            if (row < e || col < e) {
                src = is16 ? GetSuitableReplacePos(k, pHPCList.get(), e, w, h, false) : p + e;
            } else if (col < w - e && row < h - e) {
                DeNoiseHPC(col, row, static_cast<unsigned int>(p), is16);
                continue;
            } else {
                src = is16 ? GetSuitableReplacePos(k, pHPCList.get(), e, w, h, true) : p - e;
            }
            if (src < 0 || src >= size)
                continue;
            if (is16)
                img16[p] = img16[src];
            else
                img8[p] = img8[src];
        }
        if (pHotRows) {
            if (is16)
                RepairHotRows(img16, w, h, pHotRows.get(), e);
            else
                RepairHotRows(img8, w, h, pHotRows.get(), e);
        }
        if (pHotCols) {
            if (is16)
                RepairHotCols(img16, w, h, pHotCols.get(), e);
            else
                RepairHotCols(img8, w, h, pHotCols.get(), e);
        }
    }

    if (bCutDark) {
        // The dark hot list belongs to the region dark: its size is read under
        // the region dark's lock.
        std::lock_guard<CMutex> frame(mtxDarkFrame);
        std::lock_guard<CMutex> hot(mtxDarkHotList);
        if (pDarkHotList) {
            if (is16)
                RepairDarkHot(img16, pDarkHotList.get(), iDarkHotCount, iDarkWidth, iDarkHeight, e);
            else
                RepairDarkHot(img8, pDarkHotList.get(), iDarkHotCount, iDarkWidth, iDarkHeight, e);
        }
    }
}
