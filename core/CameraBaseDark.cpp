// The dark frame of the camera object.
//
// A dark frame is an 8-bit frame of the whole sensor (pDarkAccum), loaded from
// a BMP file or averaged from dark exposures. AdjustDarkBuff cuts it to the
// current region and bin (pDarkROI, iDarkWidth x iDarkHeight), takes its mean
// and lists its hot pixels (more than 30 above the mean); SubtractDark takes
// the region dark from every 8-bit frame and adds the mean back.
//
// Dark file (all fields little-endian): the 14-byte file header, the 40-byte
// information header, a 256-entry grey palette, then the pixels from offset
// 1078, row 0 first (the height is positive all the same), each row padded to
// a multiple of 4 bytes. Files whose width is a multiple of 4 have no padding.
//
// Locks: mtxDarkAccum guards pDarkAccum and the accumulation count,
// mtxDarkFrame guards pDarkROI, its size and iDarkMean, mtxDarkHotList the dark
// hot list. When more than one is held they are taken in that order.
#include "CameraBase.h"
#include "EKRLog.h"
#include "linuxstubs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int kBmpFileHeaderBytes = 14;
constexpr int kBmpInfoHeaderBytes = 40;
constexpr int kBmpPaletteBytes = 1024;
constexpr int kBmpDataOffset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + kBmpPaletteBytes; // 1078
constexpr uint16_t kBmpType = 0x4D42; // "BM"

// A dark pixel this far above the region mean (or further) is a dark hot pixel.
constexpr int kDarkHotMargin = 30;

// Auto exposure shorter than this (microseconds) leaves frames without dark subtraction.
constexpr unsigned long long kDarkAutoExpMinUs = 500000;

// Bytes of one stored row of an 8-bit BMP of width w.
uint64_t BmpRowBytes(int w)
{
    return ((static_cast<uint64_t>(w) * 8 + 31) >> 5) * 4;
}

void PutLE16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLE32(unsigned char* p, uint32_t v)
{
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

uint32_t GetLE16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t GetLE32(const unsigned char* p)
{
    return GetLE16(p) | (GetLE16(p + 2) << 16);
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A path that fits szBMPPath with its terminating zero.
bool DarkPathFits(const char* path, size_t room)
{
    return path != nullptr && strnlen(path, room) < room;
}

// Stores a path that DarkPathFits; the path may be szBMPPath itself (the
// settings file loads the saved dark through it).
void StoreDarkPath(char* dst, const char* path)
{
    memmove(dst, path, strlen(path) + 1);
}

// Frames to average for a dark at this exposure (whole milliseconds).
int DarkFramesFor(unsigned long long ms)
{
    if (ms <= 100)
        return 5;
    if (ms <= 325)
        return 4;
    if (ms <= 550)
        return 3;
    if (ms <= 775)
        return 2;
    return 1;
}

} // namespace

// ===========================================================================
// Hardware-bin helpers (shared with the hot-pixel map)
// ===========================================================================

int CCameraBase::HardBinFactor() const
{
    return (bHardwareBin && iBin == 4) ? 2 : iBin;
}

int CCameraBase::HardBinOffset(int slot, int axis) const
{
    return HardBinOffset(slot, axis, iBin);
}

int CCameraBase::HardBinOffset(int slot, int axis, int bin) const
{
    const int index = (bin * 8 + slot) * 2 + axis;
    if (!pHardBinOffsetTable || index < 0 || index >= HARD_BIN_OFFSET_TABLE_SIZE)
        return HARD_BIN_NO_OFFSET;
    return pHardBinOffsetTable[index];
}

bool CCameraBase::GetRegionMap(RegionMap& m)
{
    m.iCols = iWidth * iBin;
    m.iRows = iHeight * iBin;
    m.bHardBin = IsHardBinRun();
    m.iW = m.iCols;
    m.iH = m.iRows;
    if (m.bHardBin) {
        m.iW = iWidth * (iBin == 4 ? 2 : 1);
        m.iH = iHeight * (iBin == 4 ? 2 : 1);
    }
    return m.iW > 0 && m.iH > 0 && static_cast<int64_t>(m.iW) * m.iH <= static_cast<int64_t>(iMaxWidth) * iMaxHeight;
}

// ===========================================================================
// Dark files
// ===========================================================================

bool CCameraBase::CreateBMP(int w, int h, unsigned char* data, const char* path)
{
    if (data == nullptr || path == nullptr || w <= 0 || h <= 0)
        return false;
    const uint64_t rowBytes = BmpRowBytes(w);
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(h);
    if (imageBytes > UINT32_MAX - kBmpDataOffset)
        return false;

    unsigned char head[kBmpDataOffset] = {};
    PutLE16(head + 0, kBmpType);
    PutLE32(head + 2, static_cast<uint32_t>(imageBytes) + kBmpDataOffset);
    PutLE32(head + 10, kBmpDataOffset);
    unsigned char* info = head + kBmpFileHeaderBytes;
    PutLE32(info + 0, kBmpInfoHeaderBytes);
    PutLE32(info + 4, static_cast<uint32_t>(w));
    PutLE32(info + 8, static_cast<uint32_t>(h));
    PutLE16(info + 12, 1);
    PutLE16(info + 14, 8);
    PutLE32(info + 20, static_cast<uint32_t>(imageBytes));
    PutLE32(info + 32, 256);
    unsigned char* palette = info + kBmpInfoHeaderBytes;
    for (int i = 0; i < 256; ++i)
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);

    // Readable by all, writable by the owner only (the umask may take more away).
    // Only a regular file is written, never through a link.
    FilePtr f(OpenRegularStream(path, O_RDWR | O_CREAT | O_TRUNC, "wb+", 0644));
    if (!f) {
        DbgPrint(-1, "CreateBMP", "Open file %s failed!\n", path);
        return false;
    }
    bool ok = fwrite(head, 1, sizeof head, f.get()) == sizeof head;
    const unsigned char pad[3] = {};
    const size_t padBytes = static_cast<size_t>(rowBytes) - static_cast<size_t>(w);
    for (int r = 0; ok && r < h; ++r) {
        ok = fwrite(data + static_cast<size_t>(r) * static_cast<size_t>(w), 1, static_cast<size_t>(w), f.get()) ==
             static_cast<size_t>(w);
        if (ok && padBytes != 0)
            ok = fwrite(pad, 1, padBytes, f.get()) == padBytes;
    }
    if (fclose(f.release()) != 0)
        ok = false;
    if (!ok)
        DbgPrint(-1, "CreateBMP", "Write file %s failed!\n", path);
    return ok;
}

bool CCameraBase::SaveBMPToFile(const char* path)
{
    if (!DarkPathFits(path, sizeof szBMPPath)) {
        DbgPrint(-1, "SaveBMPToFile", "dark file path missing or too long\n");
        return false;
    }
    {
        std::lock_guard<CMutex> accum(mtxDarkAccum);
        if (pDarkAccum == nullptr) {
            DbgPrint(-1, "SaveBMPToFile", "no dark frame to save\n");
            return false;
        }
        if (!CreateBMP(iMaxWidth, iMaxHeight, pDarkAccum.get(), path))
            return false;
    }
    {
        // The path is saved with the settings at a stop, under the register
        // lock (never taken with a dark-frame lock held).
        std::lock_guard<CMutex> lock(mtxUsb);
        StoreDarkPath(szBMPPath, path);
    }
    DbgPrint(-1, "SaveBMPToFile", "Save file %s --> succeed!\n", path);
    return true;
}

int CCameraBase::LoadBMPFromFile(const char* path)
{
    // A path that szBMPPath cannot hold is refused whole, never cut, and,
    // like any path that cannot be opened, turns dark subtraction off.
    if (!DarkPathFits(path, sizeof szBMPPath)) {
        UsingDark(false);
        DbgPrint(-1, "LoadBMPFromFile", "dark file path missing or %d bytes or longer\n",
                 static_cast<int>(sizeof szBMPPath));
        return 6;
    }
    // The caller's file is read with the caller's rights, through a link too
    // (darks kept on another disk and linked), but only when it leads to a
    // regular file; the open never blocks (a FIFO that nobody writes is
    // refused at once).
    FilePtr f(OpenRegularStream(path, O_RDONLY, "rb", 0, FileLinks::Follow));
    if (!f) {
        UsingDark(false);
        DbgPrint(-1, "LoadBMPFromFile", "Open file %s failed!\n", path);
        return 6;
    }

    printf("bmpheader size=%d\n", kBmpFileHeaderBytes);
    unsigned char fileHeader[kBmpFileHeaderBytes];
    if (fread(fileHeader, 1, sizeof fileHeader, f.get()) != sizeof fileHeader) {
        DbgPrint(-1, "LoadBMPFromFile", "Read bmp header failed!\n");
        return 0;
    }
    if (GetLE16(fileHeader) != kBmpType) {
        DbgPrint(-1, "LoadBMPFromFile", "bmp header err\n");
        return 0;
    }
    printf("bmpinfo size=%d\n", kBmpInfoHeaderBytes);
    unsigned char info[kBmpInfoHeaderBytes];
    if (fread(info, 1, sizeof info, f.get()) != sizeof info) {
        DbgPrint(-1, "LoadBMPFromFile", "Read bmp information failed!\n");
        return 0;
    }
    const int width = static_cast<int32_t>(GetLE32(info + 4));
    const int height = static_cast<int32_t>(GetLE32(info + 8));
    if (width != iMaxWidth) {
        DbgPrint(-1, "LoadBMPFromFile", "bmp width err: iMaxWidth=%d Wbmp=%d\n", iMaxWidth, width);
        return 7;
    }
    if (height != iMaxHeight) {
        DbgPrint(-1, "LoadBMPFromFile", "bmp height err\n");
        return 7;
    }
    if (GetLE16(info + 14) != 8) {
        DbgPrint(-1, "LoadBMPFromFile", "bmp biBitCount err\n");
        return 0;
    }
    if (width <= 0 || height <= 0)
        return 0;

    // The pixel rows the header announces must lie inside the file.
    const uint64_t dataOffset = GetLE32(fileHeader + 10);
    const uint64_t rowBytes = BmpRowBytes(width);
    const uint64_t dataEnd = dataOffset + rowBytes * static_cast<uint64_t>(height);
    struct stat st = {};
    if (fstat(fileno(f.get()), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < dataEnd) {
        DbgPrint(-1, "LoadBMPFromFile", "bmp size err: pixels end at %llu, file has %lld bytes\n",
                 static_cast<unsigned long long>(dataEnd), static_cast<long long>(st.st_size));
        return 0;
    }

    {
        std::lock_guard<CMutex> accum(mtxDarkAccum);
        std::lock_guard<CMutex> frame(mtxDarkFrame);
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (!pDarkAccum)
            pDarkAccum = NewFrameMemory(pixels);
        if (!pDarkROI)
            pDarkROI = NewFrameMemory(pixels);
        if (!pDarkAccum || !pDarkROI) {
            DbgPrint(-1, "LoadBMPFromFile", "not enough memory for the dark frame\n");
            return 0;
        }
        // A read that comes short leaves the rest of the dark as it was.
        if (fseeko(f.get(), static_cast<off_t>(dataOffset), SEEK_SET) == 0) {
            const off_t padBytes = static_cast<off_t>(rowBytes) - width;
            for (int r = 0; r < height; ++r) {
                if (fread(pDarkAccum.get() + static_cast<size_t>(r) * static_cast<size_t>(width), 1,
                          static_cast<size_t>(width), f.get()) != static_cast<size_t>(width))
                    break;
                if (padBytes != 0 && fseeko(f.get(), padBytes, SEEK_CUR) != 0)
                    break;
            }
        }
    }

    AdjustDarkBuff();
    {
        // Dark subtraction and its file as a stop saves them, under the
        // register lock (switching on takes none of the dark-frame locks).
        std::lock_guard<CMutex> lock(mtxUsb);
        UsingDark(true);
        StoreDarkPath(szBMPPath, path);
    }
    f.reset();
    DbgPrint(-1, "LoadBMPFromFile", "Open file %s --> succeed!\n", path);
    return 1;
}

void CCameraBase::UsingDark(bool on)
{
    bCutDark = on;
    if (on)
        return;
    std::lock_guard<CMutex> accum(mtxDarkAccum);
    std::lock_guard<CMutex> frame(mtxDarkFrame);
    pDarkAccum.reset();
    pDarkROI.reset();
}

// ===========================================================================
// Taking a dark
// ===========================================================================

int CCameraBase::GettingDark(bool on, unsigned long long)
{
    const int frames = DarkFramesFor(lExposure / 1000);
    std::lock_guard<CMutex> accum(mtxDarkAccum);
    iDarkFrames = frames;
    bGetDark = on;
    return frames;
}

void CCameraBase::DoGetDark()
{
    if (!bGetDark)
        return;
    bool done = false;
    {
        std::lock_guard<CMutex> accum(mtxDarkAccum);
        std::lock_guard<CMutex> frame(mtxDarkFrame);
        if (!pImgBuf || iMaxWidth <= 0 || iMaxHeight <= 0)
            return;
        const size_t pixels = static_cast<size_t>(iMaxWidth) * static_cast<size_t>(iMaxHeight);
        // A dark freed meanwhile starts the average anew.
        if (iDarkFrameCount == 0 || !pDarkAccum) {
            if (!pDarkAccum)
                pDarkAccum = NewFrameMemory(pixels);
            if (!pDarkROI)
                pDarkROI = NewFrameMemory(pixels);
            if (!pDarkAccum || !pDarkROI) {
                DbgPrint(-1, "DoGetDark", "not enough memory for the dark frame\n");
                bGetDark = false;
                return;
            }
            memset(pDarkAccum.get(), 0, pixels);
            iDarkFrameCount = 0;
        }
        ++iDarkFrameCount;
        const int n = std::max(1, iDarkFrames);
        for (size_t i = 0; i < pixels; ++i)
            pDarkAccum[i] = static_cast<unsigned char>(std::min(255, pDarkAccum[i] + pImgBuf[i] / n));
        if (iDarkFrameCount >= iDarkFrames) {
            iDarkFrameCount = 0;
            done = true;
        }
    }
    if (done) {
        AdjustDarkBuff();
        bGetDark = false;
    }
}

// ===========================================================================
// The dark of the region
// ===========================================================================

void CCameraBase::AdjustDarkBuff()
{
    // The region as its setters left it, taken under the register lock before
    // the dark-frame locks (never held together): a dark capture also ends
    // here, on the thread that reads the frames.
    RegionMap m;
    bool fits;
    int startX, startY, bin, b;
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        fits = GetRegionMap(m);
        startX = iStartX;
        startY = iStartY;
        bin = iBin;
        b = HardBinFactor();
    }

    std::unique_lock<CMutex> accum(mtxDarkAccum);
    std::lock_guard<CMutex> frame(mtxDarkFrame);
    if (!pDarkAccum || !pDarkROI)
        return;

    const int64_t pixels = static_cast<int64_t>(iMaxWidth) * iMaxHeight;
    const auto [cols, rows, w, h, hardBin] = m;
    if (!fits) {
        // No region dark for a geometry the sensor cannot have.
        DbgPrint(-1, "AdjustDarkBuff", "region %d x %d does not fit the sensor\n", w, h);
        iDarkWidth = iDarkHeight = 0;
        iDarkMean = 0;
        std::lock_guard<CMutex> hot(mtxDarkHotList);
        pDarkHotList.reset();
        iDarkHotCount = 0;
        return;
    }
    iDarkWidth = w;
    iDarkHeight = h;
    memset(pDarkROI.get(), 0, static_cast<size_t>(w) * static_cast<size_t>(h));

    for (int i = 0; i < rows; ++i) {
        int yOff = 0;
        if (hardBin) {
            yOff = HardBinOffset(i & 1, 1, bin);
            if (yOff == HARD_BIN_NO_OFFSET)
                yOff = 0;
        }
        const int64_t rowStart = static_cast<int64_t>(i + startY) * iMaxWidth + startX;
        for (int j = 0; j < cols; ++j) {
            const int64_t src = rowStart + j;
            if (src < 0 || src >= pixels)
                continue;
            const unsigned char v = pDarkAccum[src];
            if (!hardBin) {
                pDarkROI[static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j)] = v;
                continue;
            }
            int xOff = HardBinOffset(j & 1, 0, bin);
            if (xOff == HARD_BIN_NO_OFFSET)
                xOff = 0;
            const int col = (j & 1) + 2 * ((j + xOff) / (2 * b));
            const int row = (i & 1) + 2 * ((i + yOff) / (2 * b));
            if (col < 0 || col >= w || row < 0 || row >= h)
                continue;
            const int add = bHardBinSum ? v : v / b / b;
            unsigned char& t = pDarkROI[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
            t = static_cast<unsigned char>(std::min(255, t + add));
        }
    }
    accum.unlock();

    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += pDarkROI[i];
    iDarkMean = static_cast<int>(sum / count);
    DbgPrint(-1, "AdjustDarkBuff", "avarage:%d\n", iDarkMean);

    size_t hot = 0;
    for (size_t i = 0; i < count; ++i)
        if (pDarkROI[i] > iDarkMean && pDarkROI[i] - iDarkMean > kDarkHotMargin)
            ++hot;
    std::unique_ptr<unsigned int[]> list;
    if (hot != 0) {
        list.reset(new (std::nothrow) unsigned int[hot]);
        if (!list) {
            DbgPrint(-1, "AdjustDarkBuff", "not enough memory for the dark hot list\n");
            hot = 0;
        }
    }
    for (size_t i = 0, n = 0; n < hot; ++i)
        if (pDarkROI[i] > iDarkMean && pDarkROI[i] - iDarkMean > kDarkHotMargin)
            list[n++] = static_cast<unsigned int>(i);
    {
        std::lock_guard<CMutex> hotLock(mtxDarkHotList);
        pDarkHotList.swap(list); // the old list is freed after the lock
        iDarkHotCount = static_cast<int>(hot);
    }
    DbgPrint(-1, "AdjustDarkBuff", "Dead pixel:%d\n", static_cast<int>(hot));
}

void CCameraBase::SubtractDark()
{
    if (!bCutDark)
        return;
    if (bAutoExp && lExposure < kDarkAutoExpMinUs)
        return;
    std::lock_guard<CMutex> frame(mtxDarkFrame);
    if (!pDarkROI || !pImgBuf)
        return;
    m_Algorithm.SubtractDark(pImgBuf.get(), iDarkWidth, iDarkHeight, static_cast<unsigned int>(iDarkMean), pDarkROI.get());
}
