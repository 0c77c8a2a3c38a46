// Pixel toolbox of the image path (see Algorithm.h).
//
// The image path of a camera runs on one thread, so these loops are written for
// the compiler's vectoriser: plain arrays, no branches in the inner loops, one
// template per sample width. The hottest loops are also built a second time for
// processors with AVX2 and picked when the library is loaded.
#include "Algorithm.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// ThreadSanitizer builds keep the default clone only: the resolver that picks a
// clone runs while the library is relocated, before the sanitizer's run time
// has started, and would crash every instrumented program at load.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__SANITIZE_THREAD__)
#define EKR_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define EKR_WIDE_VECTORS
#endif

namespace {

using u8 = unsigned char;

// Grey and YUV output are converted from three-byte pixels made in pieces of
// this many pixels (plus an odd last column).
constexpr int kChunk = 512;

// ---------------------------------------------------------------------------
// Demosaic kernel
//
// The interior loop reads two neighbouring samples (an even and the following
// odd column) as one little-endian 16-bit word, low byte first, and writes the
// pair's six output bytes as three words. Every load and store then has unit
// stride and the arithmetic runs in 16-bit lanes, which the vectoriser turns
// into plain vector code without shuffles.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sample pairs are read as little-endian words");
typedef unsigned short PairWord __attribute__((aligned(1), may_alias));

// The luminance of the grey output without table look-ups, so that the kernel
// stays vector code: entry i of a table of coefficient milli / 1000 is
// floor(i * milli * 65536 / 1000) = (i * milli * 8192) / 125, computed as
// i * q + (i * r) / 125 with q and r the quotient and remainder of
// milli * 8192 / 125; i * r is below 2^15, where dividing by 125 equals
// multiplying by 33555 and shifting right by 22. The static_assert below
// checks every entry against the tables, so the kernel's grey equals Luma's.
struct Coefficient {
    unsigned q, r;
};

constexpr Coefficient MakeCoefficient(unsigned milli)
{
    return {milli * 8192 / 125, milli * 8192 % 125};
}

constexpr unsigned Product(Coefficient c, unsigned i)
{
    return i * c.q + ((i * c.r * 33555) >> 22);
}

constexpr bool SameAsTable(Coefficient c, const std::array<int, 256>& table)
{
    for (unsigned i = 0; i < 256; ++i)
        if (Product(c, i) != static_cast<unsigned>(table[i]))
            return false;
    return true;
}

constexpr Coefficient k0257 = MakeCoefficient(257), k0504 = MakeCoefficient(504), k0098 = MakeCoefficient(98);
static_assert(SameAsTable(k0257, YUV02990) && SameAsTable(k0504, YUV05870) && SameAsTable(k0098, YUV01140),
              "luminance products differ from the tables");

inline unsigned LumaComputed(unsigned p0, unsigned p1, unsigned p2)
{
    return (Product(k0257, p0) + Product(k0504, p1) + Product(k0098, p2)) >> 16;
}

// Interior pixels of one row, n of them (n even) from an even column x0 on,
// written as three-byte pixels to out, or (Grey) as the luminance byte of each
// such pixel. up, mid and dn point at column x0 of the
// rows above, at and below; columns x0-1 and x0+n are read as neighbours, nothing
// further out. The row's colour sample has code Code (it feeds output byte Code,
// 0 or 2) and lies in the even column when ColourFirst; the colour this row
// lacks feeds byte 2 - Code. Means are truncated.
template <bool ColourFirst, int Code, bool Grey>
inline void InteriorPixels(const u8* __restrict up, const u8* __restrict mid, const u8* __restrict dn,
                           u8* __restrict out, int n)
{
    // Words starting one byte before each pair, at it, and one byte after it.
    auto words = [](const u8* p, int offset) { return reinterpret_cast<const PairWord*>(p + offset); };
    const PairWord *uB = words(up, -1), *u = words(up, 0), *uA = words(up, 1);
    const PairWord *mB = words(mid, -1), *m = words(mid, 0), *mA = words(mid, 1);
    const PairWord *dB = words(dn, -1), *d = words(dn, 0), *dA = words(dn, 1);
    PairWord* o = reinterpret_cast<PairWord*>(out);

    for (int i = 0; i < n / 2; ++i) {
        // Samples of columns x-1 (b), x (0), x+1 (1) and x+2 (a) around the pair at x.
        const unsigned mb = mB[i] & 0xFF, m0 = m[i] & 0xFF, m1 = m[i] >> 8, ma = mA[i] >> 8;
        const unsigned ub = uB[i] & 0xFF, u0 = u[i] & 0xFF, u1 = u[i] >> 8, ua = uA[i] >> 8;
        const unsigned db = dB[i] & 0xFF, d0 = d[i] & 0xFF, d1 = d[i] >> 8, da = dA[i] >> 8;
        // Own colour (c), green (g) and the other colour (k) of the pair's two pixels.
        unsigned c0, g0, k0, c1, g1, k1;
        if constexpr (ColourFirst) {
            c0 = m0;                       // colour sample: its own value,
            g0 = (mb + m1 + u0 + d0) >> 2; // the four greens around it,
            k0 = (ub + u1 + db + d1) >> 2; // the four diagonals;
            c1 = (m0 + ma) >> 1;           // green sample: left and right,
            g1 = m1;                       // its own value,
            k1 = (u1 + d1) >> 1;           // above and below
        } else {
            c0 = (mb + m1) >> 1;
            g0 = m0;
            k0 = (u0 + d0) >> 1;
            c1 = m1;
            g1 = (m0 + ma + u1 + d1) >> 2;
            k1 = (u0 + ua + d0 + da) >> 2;
        }
        const unsigned first0 = Code == 0 ? c0 : k0, last0 = Code == 0 ? k0 : c0;
        const unsigned first1 = Code == 0 ? c1 : k1, last1 = Code == 0 ? k1 : c1;
        if constexpr (Grey) {
            o[i] = static_cast<unsigned short>(LumaComputed(first0, g0, last0) |
                                               LumaComputed(first1, g1, last1) << 8);
        } else {
            o[3 * i] = static_cast<unsigned short>(first0 | g0 << 8);
            o[3 * i + 1] = static_cast<unsigned short>(last0 | first1 << 8);
            o[3 * i + 2] = static_cast<unsigned short>(g1 | last1 << 8);
        }
    }
}

// Inlined into each clone of the two runs below, so that every clone has its
// own vector code.
template <bool Grey>
inline __attribute__((always_inline)) void InteriorLayouts(const u8* __restrict up, const u8* __restrict mid, const u8* __restrict dn,
                            u8* __restrict out, int n, bool colourFirst, int code)
{
    if (colourFirst) {
        if (code == 0)
            InteriorPixels<true, 0, Grey>(up, mid, dn, out, n);
        else
            InteriorPixels<true, 2, Grey>(up, mid, dn, out, n);
    } else {
        if (code == 0)
            InteriorPixels<false, 0, Grey>(up, mid, dn, out, n);
        else
            InteriorPixels<false, 2, Grey>(up, mid, dn, out, n);
    }
}

EKR_WIDE_VECTORS void InteriorRun(const u8* __restrict up, const u8* __restrict mid, const u8* __restrict dn,
                                  u8* __restrict out, int n, bool colourFirst, int code)
{
    InteriorLayouts<false>(up, mid, dn, out, n, colourFirst, code);
}

EKR_WIDE_VECTORS void InteriorGreyRun(const u8* __restrict up, const u8* __restrict mid, const u8* __restrict dn,
                                      u8* __restrict out, int n, bool colourFirst, int code)
{
    InteriorLayouts<true>(up, mid, dn, out, n, colourFirst, code);
}

// Pixels without colour information: the sample in all three bytes.
void GreyRun(const u8* src, u8* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = src[i];
}

// ---------------------------------------------------------------------------
// Colour conversions of one pixel (bytes p0, p1, p2). Right shifts of negative
// sums round toward minus infinity.

inline int Luma(int p0, int p1, int p2)
{
    return (YUV02990[p0] + YUV05870[p1] + YUV01140[p2]) >> 16;
}

inline int ChromaU(int p0, int p1, int p2)
{
    return ((YUV0439[p2] - YUV00813[p0] - YUV04187[p1]) >> 16) + 128;
}

inline int ChromaV(int p0, int p1, int p2)
{
    return ((YUV0439[p0] - YUV01684[p2] - YUV03316[p1]) >> 16) + 128;
}

// Grey bytes of n three-byte pixels. Forward, so that out may equal rgb: pixel
// i is read before byte i is written.
void LumaRow(const u8* rgb, u8* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<u8>(Luma(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
}

// YUV 4:2:2 of n three-byte pixels starting at an even column: the pixel at an
// even column gives the word Y | V << 8, the one after it Y | U << 8 with the U
// of the pixel before. Words are stored little-endian.
void YuvRow(const u8* rgb, u8* out, int n)
{
    int u = 128;
    for (int i = 0; i < n; ++i) {
        const int p0 = rgb[3 * i], p1 = rgb[3 * i + 1], p2 = rgb[3 * i + 2];
        int chroma;
        if (i % 2 == 0) {
            u = ChromaU(p0, p1, p2);
            chroma = ChromaV(p0, p1, p2);
        } else {
            chroma = u;
        }
        out[2 * i] = static_cast<u8>(Luma(p0, p1, p2) + 16);
        out[2 * i + 1] = static_cast<u8>(chroma);
    }
}

// ---------------------------------------------------------------------------
// Binning

// The combined value of `area` samples adding up to sum: 8-bit sums saturate,
// 16-bit samples are averaged.
template <typename T, typename Sum>
inline T BinValue(Sum sum, Sum area)
{
    if constexpr (std::is_same_v<T, u8>)
        return static_cast<T>(sum > 255 ? 255 : sum);
    else
        return static_cast<T>(sum / area); // a mean of 16-bit samples stays below 65536
}

// One output row of a grey bin: out[x] combines rows src .. src + (bin-1)*srcW,
// columns x*bin .. x*bin+bin-1. Bin is a compile-time constant for 2, 3 and 4,
// else Bin = 0 and `bin` is used.
template <typename T, int Bin>
inline void MonoBinRow(const T* src, std::size_t srcW, T* out, int outW, int bin)
{
    const int b = Bin ? Bin : bin;
    for (int x = 0; x < outW; ++x) {
        unsigned long long sum = 0;
        for (int i = 0; i < b; ++i)
            for (int j = 0; j < b; ++j)
                sum += src[i * srcW + static_cast<std::size_t>(x) * b + j];
        out[x] = BinValue<T>(sum, static_cast<unsigned long long>(b * b));
    }
}

// The common 2x2 case, written so that the compiler can vectorise it.
template <typename T>
inline void MonoBin2Row(const T* r0, const T* r1, T* out, int outW)
{
    for (int x = 0; x < outW; ++x) {
        const unsigned sum = r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
        out[x] = BinValue<T>(sum, 4u);
    }
}

template <typename T>
EKR_WIDE_VECTORS void MonoBinFrame(T* buf, int outW, int outH, int bin)
{
    const std::size_t srcW = static_cast<std::size_t>(outW) * bin;
    for (int y = 0; y < outH; ++y) {
        // Output row y lies below the source rows it reads (in place).
        const T* src = buf + static_cast<std::size_t>(y) * bin * srcW;
        T* out = buf + static_cast<std::size_t>(y) * outW;
        switch (bin) {
        case 2: MonoBin2Row(src, src + srcW, out, outW); break;
        case 3: MonoBinRow<T, 3>(src, srcW, out, outW, bin); break;
        case 4: MonoBinRow<T, 4>(src, srcW, out, outW, bin); break;
        default: MonoBinRow<T, 0>(src, srcW, out, outW, bin); break;
        }
    }
}

// First source row (or column) of output row (or column) v of the colour bin.
// Inside the frame an odd output line starts (bin rounded down to even) further
// on; at the edge it does not.
inline int ColourBinFirst(int v, int bin)
{
    return 2 * bin * (v / 2) + (v & 1) + (((v & 1) * bin) & ~1);
}

inline int ColourBinEdgeFirst(int v, int bin)
{
    return 2 * bin * (v / 2) + (v & 1);
}

// Inner pixels of one output row of the colour bin at bin 2: out[x] for x < n
// (n even) from rows r0 and r0 + 2 rows (r1).
template <typename T>
inline void ColourBin2Row(const T* r0, const T* r1, T* out, int n)
{
    for (int x = 0; x < n; x += 2) {
        const int c = 2 * x; // even output column x: source columns 2x and 2x+2
        const unsigned even = r0[c] + r0[c + 2] + r1[c] + r1[c + 2];
        const unsigned odd = r0[c + 3] + r0[c + 5] + r1[c + 3] + r1[c + 5]; // columns 2x+3, 2x+5
        out[x] = BinValue<T>(even, 4u);
        out[x + 1] = BinValue<T>(odd, 4u);
    }
}

template <typename T>
EKR_WIDE_VECTORS void ColourBinFrame(T* buf, int outW, int outH, int bin)
{
    const std::size_t srcW = static_cast<std::size_t>(outW) * bin;
    const std::size_t srcH = static_cast<std::size_t>(outH) * bin;
    const int innerW = 2 * ((outW - 1) / 2);
    const int innerH = 2 * ((outH - 1) / 2);
    const unsigned long long area = static_cast<unsigned long long>(bin) * bin;

    // A pixel of the last row or column pair: its samples are counted only
    // where they lie inside the frame, and their mean stands for all of them.
    auto edgePixel = [&](int x, int y) {
        const std::size_t r = ColourBinEdgeFirst(y, bin), c = ColourBinEdgeFirst(x, bin);
        unsigned long long sum = 0;
        unsigned n = 0;
        for (int i = 0; i < bin && r + 2 * i < srcH; ++i)
            for (int j = 0; j < bin && c + 2 * j < srcW; ++j) {
                sum += buf[(r + 2 * i) * srcW + c + 2 * j];
                ++n;
            }
        if (n == 0)
            return static_cast<T>(0);
        if constexpr (std::is_same_v<T, u8>)
            return static_cast<T>(std::min(area * (sum / n), 255ull));
        else
            return static_cast<T>(sum / n);
    };

    for (int y = 0; y < outH; ++y) {
        // In place: every sample an output pixel reads lies at or after it.
        T* out = buf + static_cast<std::size_t>(y) * outW;
        int x = 0;
        if (y < innerH) {
            const std::size_t r = ColourBinFirst(y, bin);
            if (bin == 2) {
                ColourBin2Row(buf + r * srcW, buf + (r + 2) * srcW, out, innerW);
            } else {
                for (; x < innerW; ++x) {
                    const std::size_t c = ColourBinFirst(x, bin);
                    unsigned long long sum = 0;
                    for (int i = 0; i < bin; ++i)
                        for (int j = 0; j < bin; ++j)
                            sum += buf[(r + 2 * i) * srcW + c + 2 * j];
                    out[x] = BinValue<T>(sum, area);
                }
            }
            x = innerW;
        }
        for (; x < outW; ++x)
            out[x] = edgePixel(x, y);
    }
}

// ---------------------------------------------------------------------------
// Look-ups, dark subtraction, flips

template <typename T>
void ApplyLut(T* buf, const T* lut, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        buf[i] = lut[buf[i]];
}

// img = min(255, max(0, img - dark) + mean), mean at most 255, kept in bytes (a
// subtraction stopping at 0 and an addition stopping at 255) so that it
// vectorises without widening.
EKR_WIDE_VECTORS void SubtractDarkFrame(u8* img, const u8* dark, std::size_t n, u8 mean)
{
    for (std::size_t i = 0; i < n; ++i) {
        const u8 d = img[i] > dark[i] ? static_cast<u8>(img[i] - dark[i]) : u8{0};
        const u8 sum = static_cast<u8>(d + mean);
        img[i] = sum < d ? u8{255} : sum; // wrapped: above 255
    }
}

template <typename T>
EKR_WIDE_VECTORS void Flip(T* buf, int w, int h, bool a, bool b)
{
    const std::size_t rowLen = static_cast<std::size_t>(w);
    if (a && b) {
        std::reverse(buf, buf + rowLen * h);
    } else if (a) {
        for (int i = 0; i < h / 2; ++i)
            std::swap_ranges(buf + i * rowLen, buf + (i + 1) * rowLen, buf + (h - 1 - i) * rowLen);
    } else if (b) {
        for (int i = 0; i < h; ++i)
            std::reverse(buf + i * rowLen, buf + (i + 1) * rowLen);
    }
}

template <typename T>
unsigned SampleAt(const unsigned char* buf, std::size_t index)
{
    return reinterpret_cast<const T*>(buf)[index];
}

std::size_t Pixels(int w, int h)
{
    return w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout and tables

CAlgorithm::CAlgorithm()
    : piPattern{}, piPatternTurned{}, piPatternWork{}, aiCellPos{}, iPattern(0), bLayoutValid(false),
      bWBActive(false), bLastFlipA(false), bLastFlipB(false), m_iWBRTable{}, m_iWBBTable{}
{
    RGBYUV_Init();
    SetBayer(0);
}

void CAlgorithm::RGBYUV_Init()
{
    SetRGBWB(50, 50);
}

void CAlgorithm::SetRGBWB(int a, int b)
{
    a = std::clamp(a, 1, 100);
    b = std::clamp(b, 1, 100);
    bWBActive = !(a == 50 && b == 50);
    for (int i = 0; i < 256; ++i) {
        m_iWBRTable[i] = static_cast<unsigned char>(std::min(255, i * b / 50));
        m_iWBBTable[i] = static_cast<unsigned char>(std::min(255, i * a / 50));
    }
}

void CAlgorithm::SetBayer(int pattern)
{
    static const int kDeclared[4][4] = {
        {0, 1, 1, 2}, // RGGB
        {2, 1, 1, 0}, // BGGR
        {1, 0, 2, 1}, // GRBG
        {1, 2, 0, 1}, // GBRG
    };
    iPattern = pattern;
    const int* declared = kDeclared[pattern >= 1 && pattern <= 3 ? pattern : 0];
    for (int k = 0; k < 4; ++k) {
        piPattern[k] = declared[k];
        piPatternTurned[k] = declared[3 - k];
    }
    bLayoutValid = false; // a new layout, whatever the flips
    FlipBayer(false, false);
}

void CAlgorithm::FlipBayer(bool a, bool b)
{
    if (bLayoutValid && a == bLastFlipA && b == bLastFlipB)
        return;
    bLayoutValid = true;
    bLastFlipA = a;
    bLastFlipB = b;

    // Entries of the turned layout: as is, columns swapped (b), rows swapped (a), both.
    static const int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    const int* order = kOrder[(a ? 2 : 0) + (b ? 1 : 0)];
    for (int k = 0; k < 4; ++k)
        piPatternWork[k] = piPatternTurned[order[k]];

    enum { G2, G0, C0, C2 };
    for (int k = 0; k < 4; ++k) {
        int slot;
        switch (piPatternWork[k]) {
        case 0: slot = C0; break;
        case 2: slot = C2; break;
        default: slot = piPatternWork[k ^ 1] == 2 ? G2 : G0; break; // the other position of the row
        }
        aiCellPos[2 * slot] = k & 1;
        aiCellPos[2 * slot + 1] = k >> 1;
    }
}

// ---------------------------------------------------------------------------
// Demosaic

// Row r (0 or 1) of the border cell with top-left (cx, cy), as two three-byte
// pixels, from the cell's own four samples: greens keep their sample, the colour
// positions get the mean of the two greens, and every pixel takes the cell's
// code-0 sample as byte 0 and its code-2 sample as byte 2, through the
// white-balance tables.
void CAlgorithm::BorderCell(const unsigned char* src, int w, int cx, int cy, int r, unsigned char* out) const
{
    auto sample = [&](int slot) {
        return src[static_cast<std::size_t>(cy + aiCellPos[2 * slot + 1]) * w + cx + aiCellPos[2 * slot]];
    };
    const int g2 = sample(0), g0 = sample(1);
    const unsigned char b0 = m_iWBRTable[sample(2)], b2 = m_iWBBTable[sample(3)];
    const unsigned char* row = src + static_cast<std::size_t>(cy + r) * w + cx;
    for (int px = 0; px < 2; ++px) {
        out[3 * px] = b0;
        out[3 * px + 1] = piPatternWork[2 * r + px] == 1 ? row[px] : static_cast<unsigned char>((g0 + g2) >> 1);
        out[3 * px + 2] = b2;
    }
}

// Pixels xa .. xb-1 of row y (y below h rounded down to even, xa even, w and h
// at least 2) as three-byte pixels from out on, or as their luminance bytes
// (grey; only without white balance, which the grey kernel leaves out).
void CAlgorithm::DemosaicRun(const unsigned char* src, int w, int h, int y, int xa, int xb, unsigned char* out,
                             bool grey) const
{
    const int cy = y & ~1, r = y & 1;
    const int cellEnd = std::min(xb, w & ~1);
    const int bytesPerPixel = grey ? 1 : 3;
    auto border = [&](int from, int to) {
        for (int cx = from; cx < to; cx += 2) {
            if (grey) {
                unsigned char rgb[6];
                BorderCell(src, w, cx, cy, r, rgb);
                LumaRow(rgb, out + (cx - xa), 2);
            } else {
                BorderCell(src, w, cx, cy, r, out + 3 * (cx - xa));
            }
        }
    };

    if (cy == 0 || cy + 2 == h) {
        border(xa, cellEnd);
    } else {
        // Cells at x = 0 and x = w - 2 are border cells; with an odd width the last
        // full cell has its right neighbour column and is interior.
        const int interiorEnd = (w & 1) ? (w & ~1) : w - 2;
        const int ia = std::min(std::max(xa, 2), cellEnd);
        const int ib = std::max(std::min(cellEnd, interiorEnd), ia);
        border(xa, ia);
        if (ia < ib) {
            const int first = piPatternWork[2 * r]; // code at the row's even column
            const bool colourFirst = first != 1;
            const int code = colourFirst ? first : piPatternWork[2 * r + 1];
            const unsigned char* mid = src + static_cast<std::size_t>(y) * w + ia;
            unsigned char* o = out + bytesPerPixel * (ia - xa);
            if (grey)
                InteriorGreyRun(mid - w, mid, mid + w, o, ib - ia, colourFirst, code);
            else
                InteriorRun(mid - w, mid, mid + w, o, ib - ia, colourFirst, code);
            if (bWBActive && !grey) {
                for (int i = 0; i < ib - ia; ++i) {
                    o[3 * i] = m_iWBRTable[o[3 * i]];
                    o[3 * i + 2] = m_iWBBTable[o[3 * i + 2]];
                }
            }
        }
        border(ib, cellEnd);
    }

    if (xb == w && (w & 1)) // the odd last column repeats the one before it
        std::memcpy(out + bytesPerPixel * (w - 1 - xa), out + bytesPerPixel * (w - 2 - xa), bytesPerPixel);
}

void CAlgorithm::BayerConv(unsigned char* src, unsigned char* dst, int w, int h, IMAGE_TYPE kind, bool a, bool b)
{
    int bytesPerPixel;
    switch (kind) {
    case IMAGE_8BIT: bytesPerPixel = 1; break;
    case IMAGE_RGB24: bytesPerPixel = 3; break;
    case IMAGE_YUV422: bytesPerPixel = 2; break;
    default: return;
    }
    if (!src || !dst || w <= 0 || h <= 0)
        return;

    // A flip moves the colour phase only along a side of even length.
    FlipBayer(a && h % 2 == 0, b && w % 2 == 0);

    // Frames without a whole 2x2 cell carry no colour: each pixel is its sample
    // in all three bytes. Otherwise an odd last row repeats the row above.
    const bool cells = w >= 2 && h >= 2;
    const int rows = cells ? (h & ~1) : h;
    auto makeRun = [&](int y, int xa, int xb, unsigned char* out) {
        if (cells)
            DemosaicRun(src, w, h, y, xa, xb, out);
        else
            GreyRun(src + static_cast<std::size_t>(y) * w + xa, out, xb - xa);
    };

    if (kind == IMAGE_RGB24) {
        for (int y = 0; y < rows; ++y)
            makeRun(y, 0, w, dst + static_cast<std::size_t>(y) * w * 3);
    } else if (kind == IMAGE_8BIT && cells && !bWBActive) {
        // Grey straight from the samples, without three-byte pixels in between.
        for (int y = 0; y < rows; ++y)
            DemosaicRun(src, w, h, y, 0, w, dst + static_cast<std::size_t>(y) * w, true);
    } else {
        unsigned char rgb[(kChunk + 1) * 3];
        for (int y = 0; y < rows; ++y) {
            for (int xa = 0; xa < w;) {
                int xb = std::min(xa + kChunk, w);
                if (w - xb == 1)
                    xb = w; // the odd last column goes with the column before it
                makeRun(y, xa, xb, rgb);
                const std::size_t at = static_cast<std::size_t>(y) * w + xa;
                if (kind == IMAGE_8BIT)
                    LumaRow(rgb, dst + at, xb - xa);
                else
                    YuvRow(rgb, dst + 2 * at, xb - xa);
                xa = xb;
            }
        }
    }
    if (cells && (h & 1))
        CopyLastLine(dst, h - 1, w * bytesPerPixel);
}

void CAlgorithm::CopyLastLine(unsigned char* p, int rows, int rowBytes)
{
    if (!p || rows < 1 || rowBytes <= 0)
        return;
    std::memcpy(p + static_cast<std::size_t>(rows) * rowBytes, p + static_cast<std::size_t>(rows - 1) * rowBytes,
                rowBytes);
}

// ---------------------------------------------------------------------------
// Whole-frame conversions of three-byte pixels

void CAlgorithm::RGB2YUV2(unsigned char* src, unsigned char* dst, int w, int h, bool bottomUp)
{
    if (!src || !dst || Pixels(w, h) == 0)
        return;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = src + static_cast<std::size_t>(bottomUp ? h - 1 - y : y) * w * 3;
        YuvRow(row, dst + static_cast<std::size_t>(y) * w * 2, w);
    }
}

void CAlgorithm::RGB2Y8(unsigned char* src, unsigned char* dst, int w, int h)
{
    if (src && dst)
        LumaRow(src, dst, Pixels(w, h));
}

void CAlgorithm::RGB2R8(unsigned char* src, unsigned char* dst, int w, int h)
{
    const std::size_t n = Pixels(w, h);
    if (!src || !dst)
        return;
    // Forward, so that dst may equal src (byte 3i is read before byte i of a later
    // pixel is written).
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[3 * i];
}

// ---------------------------------------------------------------------------
// Binning, look-ups, dark subtraction, flips

void CAlgorithm::MonoBin(unsigned char* p8, unsigned short* p16, int outW, int outH, int bin, bool is16)
{
    if (bin < 2 || !p8 || Pixels(outW, outH) == 0)
        return;
    if (is16) {
        if (p16)
            MonoBinFrame(p16, outW, outH, bin);
    } else {
        MonoBinFrame(p8, outW, outH, bin);
    }
}

void CAlgorithm::ColorRAWBin(unsigned char* p8, unsigned short* p16, int outW, int outH, int bin, bool is16)
{
    if (bin < 2 || !p8 || Pixels(outW, outH) == 0)
        return;
    if (is16) {
        if (p16)
            ColourBinFrame(p16, outW, outH, bin);
    } else {
        ColourBinFrame(p8, outW, outH, bin);
    }
}

void CAlgorithm::Gamma(unsigned char* buf, unsigned char* lut, int w, int h)
{
    if (buf && lut)
        ApplyLut(buf, lut, Pixels(w, h));
}

void CAlgorithm::Gamma(unsigned short* buf, unsigned short* lut, int w, int h)
{
    if (buf && lut)
        ApplyLut(buf, lut, Pixels(w, h));
}

void CAlgorithm::SubtractDark(unsigned char* img, int w, int h, unsigned int mean, unsigned char* dark)
{
    if (img && dark)
        SubtractDarkFrame(img, dark, Pixels(w, h), static_cast<unsigned char>(std::min(mean, 255u)));
}

void CAlgorithm::SoftMisc(unsigned char* buf, int w, int h, bool is16, bool a, bool b)
{
    if (!buf || Pixels(w, h) == 0)
        return;
    if (is16)
        Flip(reinterpret_cast<unsigned short*>(buf), w, h, a, b);
    else
        Flip(buf, w, h, a, b);
}

// ---------------------------------------------------------------------------
// Block statistics

void CAlgorithm::Get_variance_ave_RAW(unsigned char* buf, int x0, int y0, int blockW, int blockH, int width,
                                      int height, int* dev, int* mean, bool is16)
{
    if (!buf || !dev || !mean)
        return;
    auto sample = [&](int row, int col) -> unsigned {
        const std::size_t index = static_cast<std::size_t>(row) * width + col;
        return is16 ? SampleAt<unsigned short>(buf, index) : SampleAt<unsigned char>(buf, index);
    };
    // Grid point (i, j) of the 10 x 10 grid: column x0 + i * blockW / 10, row
    // y0 + j * blockH / 10, each truncated (exactly the value of i times the float
    // step blockW / 10, without the float). Calls f(row, col, code) for the four
    // samples of each grid cell that lies inside the frame.
    auto forEachSample = [&](auto f) {
        for (int j = 0; j < 10; ++j) {
            const int row = y0 + j * blockH / 10;
            for (int i = 0; i < 10; ++i) {
                const int col = x0 + i * blockW / 10;
                if (row < 0 || col < 0 || row + 1 >= height || col + 1 >= width)
                    continue;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        f(row + dy, col + dx, piPattern[((row + dy) % 2) * 2 + (col + dx) % 2]);
            }
        }
    };

    long long sum[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};
    forEachSample([&](int row, int col, int code) {
        sum[code] += sample(row, col);
        ++count[code];
    });
    long long m[3];
    for (int c = 0; c < 3; ++c) {
        if (is16)
            sum[c] >>= 8;
        m[c] = sum[c] / (count[c] + 1);
        mean[c] = static_cast<int>(std::min<long long>(m[c], 255));
    }

    long long spread[3] = {0, 0, 0};
    forEachSample([&](int row, int col, int code) {
        const long long v = is16 ? sample(row, col) >> 8 : sample(row, col);
        spread[code] += v > m[code] ? v - m[code] : m[code] - v;
    });
    for (int c = 0; c < 3; ++c)
        dev[c] = static_cast<int>(10 * spread[c] / (count[c] + 1));
}
