// Pixel toolbox of the image path: demosaic and colour conversion, software
// binning, gamma, dark subtraction, flips, block statistics for the automatic
// white balance, and the time stamp overlay.
//
// Every operation works on caller-owned buffers, most of them in place, never
// allocates per frame, takes no lock and stays inside the buffer for every frame
// size, one- and two-row or -column frames included. 16-bit buffers hold
// little-endian unsigned samples.
#ifndef ALGORITHM_H
#define ALGORITHM_H

#include <array>
#include <ctime>

// Output format the camera classes convert a frame to.
enum IMAGE_TYPE {
    IMAGE_8BIT = 0,   // raw mosaic or luminance (Y8), one byte a pixel
    IMAGE_RGB24 = 1,  // three bytes a pixel: blue, green, red
    IMAGE_YUV422 = 2, // packed 4:2:2, two bytes a pixel
    IMAGE_GREY32 = 3, // one 32-bit word per 16-bit sample
    IMAGE_RAW16 = 4   // the raw 16-bit sample
};

// 16.16 fixed-point products i * c of the colour conversions. Each table holds
// the coefficient of its row (0.257 in YUV02990, not 0.299). The products are
// taken in double and truncated; they are evaluated by the compiler, so a 32-bit
// build, whose run-time floating point may carry extra precision, gets the same
// entries (YUV01684[125] is 581632, not 581631).
namespace AlgorithmTables {
constexpr std::array<int, 256> Make(double c)
{
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<int>(i * c * 65536);
    return t;
}
} // namespace AlgorithmTables

inline constexpr std::array<int, 256> YUV02990 = AlgorithmTables::Make(0.257);
inline constexpr std::array<int, 256> YUV05870 = AlgorithmTables::Make(0.504);
inline constexpr std::array<int, 256> YUV01140 = AlgorithmTables::Make(0.098);
inline constexpr std::array<int, 256> YUV0439 = AlgorithmTables::Make(0.439);
inline constexpr std::array<int, 256> YUV01684 = AlgorithmTables::Make(0.071);
inline constexpr std::array<int, 256> YUV03316 = AlgorithmTables::Make(0.368);
inline constexpr std::array<int, 256> YUV04187 = AlgorithmTables::Make(0.291);
inline constexpr std::array<int, 256> YUV00813 = AlgorithmTables::Make(0.148);

class CAlgorithm
{
public:
    CAlgorithm();
    CAlgorithm(const CAlgorithm&) = delete;
    CAlgorithm& operator=(const CAlgorithm&) = delete;

    // Resets this object's white balance to neutral (the conversion tables
    // above are constants).
    void RGBYUV_Init();
    // a and b 1..100 (clamped), 50 neutral: b scales output byte 0, a byte 2.
    void SetRGBWB(int a, int b);
    // A BayerPattern value (0 RGGB, 1 BGGR, 2 GRBG, 3 GBRG; others read as RGGB).
    void SetBayer(int pattern);
    // Working layout for a frame flipped by SoftMisc with the same flags
    // (a: rows top to bottom, b: each row left to right).
    void FlipBayer(bool a, bool b);

    // Bilinear demosaic of an 8-bit Bayer frame of w x h into grey bytes
    // (IMAGE_8BIT), three-byte pixels (IMAGE_RGB24) or YUV 4:2:2 (IMAGE_YUV422).
    // Other kinds and null buffers do nothing.
    void BayerConv(unsigned char* src, unsigned char* dst, int w, int h, IMAGE_TYPE kind, bool a, bool b);

    // Whole-frame conversions of three-byte pixels; dst may equal src for the
    // one-byte results.
    void RGB2YUV2(unsigned char* src, unsigned char* dst, int w, int h, bool bottomUp);
    void RGB2Y8(unsigned char* src, unsigned char* dst, int w, int h);
    void RGB2R8(unsigned char* src, unsigned char* dst, int w, int h);

    // Software binning in place: reads (outW*bin) x (outH*bin) samples and
    // leaves outW x outH at the start of the buffer. Nothing when bin < 2 or p8 is
    // null; the 16-bit samples are p16 (the same buffer).
    void MonoBin(unsigned char* p8, unsigned short* p16, int outW, int outH, int bin, bool is16);
    void ColorRAWBin(unsigned char* p8, unsigned short* p16, int outW, int outH, int bin, bool is16);

    // buf[i] = lut[buf[i]] over w*h samples (the 16-bit table has 65536 entries).
    void Gamma(unsigned char* buf, unsigned char* lut, int w, int h);
    void Gamma(unsigned short* buf, unsigned short* lut, int w, int h);

    // img[i] = min(255, max(0, img[i] - dark[i]) + mean) over w*h bytes.
    void SubtractDark(unsigned char* img, int w, int h, unsigned int mean, unsigned char* dark);

    // Flips in place: a and b turn by 180 degrees, a alone swaps rows top to
    // bottom, b alone reverses every row.
    void SoftMisc(unsigned char* buf, int w, int h, bool is16, bool a, bool b);

    // Mean and mean deviation per colour (0 red, 1 green, 2 blue of the declared
    // layout) of a block sampled on a 10 x 10 grid of 2x2 cells; grid cells that
    // would leave the width x height frame are skipped.
    void Get_variance_ave_RAW(unsigned char* buf, int x0, int y0, int blockW, int blockH, int width, int height,
                              int* dev, int* mean, bool is16);

    // Copies rowBytes bytes of row rows-1 to row rows (nothing when rows < 1).
    static void CopyLastLine(unsigned char* p, int rows, int rowBytes);

    // Colour codes (0 red, 1 green, 2 blue) of cell positions (0,0) (1,0) (0,1) (1,1).
    int piPattern[4];       // declared layout
    int piPatternTurned[4]; // declared layout turned by 180 degrees
    int piPatternWork[4];   // turned layout after the flips of FlipBayer
    // x and y within the cell of G2 (green beside code 2), G0, C0 and C2 in the
    // working layout.
    int aiCellPos[8];
    int iPattern;
    bool bLayoutValid;
    bool bWBActive;
    bool bLastFlipA;
    bool bLastFlipB;
    // White balance of output byte 0 and output byte 2; kept per camera, so one
    // camera's balance never reaches another's frames.
    unsigned char m_iWBRTable[256];
    unsigned char m_iWBBTable[256];

private:
    void DemosaicRun(const unsigned char* src, int w, int h, int y, int xa, int xb, unsigned char* out,
                     bool grey = false) const;
    void BorderCell(const unsigned char* src, int w, int cx, int cy, int r, unsigned char* out) const;
};

// Burns the date ("%4d%02d%02d") and time ("%02d:%02d:%02d") of `when` into an
// 8-bit or RGB24 image of width x height pixels, on rows 7..22 from column
// width - 200, in a grey level chosen from the brightness under the text. Other
// types are left unchanged; pixels outside the image are skipped.
void DrawTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type, const std::tm& when);
// The same with the local time now.
void DrawTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type);

#endif // ALGORITHM_H
