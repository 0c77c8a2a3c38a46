// Date and time stamp burnt into delivered 8-bit and RGB24 images.
#include "Algorithm.h"

#include <cstddef>
#include <cstdio>
#include <ctime>

namespace {

// 8 x 16 digit font: glyph g is '0' + g for g = 0..9 and ':' for g = 10. Byte j
// of a glyph is drawn on the j-th row of the text band, bit k (least significant
// first) is the pixel k columns right of the glyph's left edge. The glyphs are
// stored bottom row first: they read upright on frames shown bottom-up.
const unsigned char TimeMarkFont[11][16] = {
    {0x00, 0x00, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x7e, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1e, 0x18, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xfe, 0xc6, 0x0c, 0x18, 0x30, 0x60, 0x60, 0xc6, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x66, 0xc6, 0xc0, 0xc0, 0x60, 0x38, 0x60, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xf8, 0x60, 0x60, 0xfe, 0x66, 0x66, 0x6c, 0x6c, 0x78, 0x70, 0x60, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x66, 0xc6, 0xc0, 0xc0, 0x6e, 0x3e, 0x06, 0x06, 0x06, 0xfe, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x6e, 0x3e, 0x06, 0x06, 0x6c, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x30, 0x30, 0x66, 0x66, 0xfe, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x7c, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x6c, 0xc0, 0xc0, 0xf8, 0xec, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

constexpr int kGlyphW = 8;
constexpr int kGlyphH = 16;
constexpr int kTopRow = 7;         // first row of the text band
constexpr int kDateFromRight = 200; // the date starts this many columns left of the right edge
constexpr int kTimeFromRight = 128; // the time likewise
constexpr int kSampleW = 128;       // width of the brightness sample under the text

struct Image {
    unsigned char* buf;
    int width, height, bytesPerPixel;

    bool Inside(int row, int col) const { return row >= 0 && row < height && col >= 0 && col < width; }
    unsigned char* At(int row, int col) const
    {
        return buf + (static_cast<std::size_t>(row) * width + col) * bytesPerPixel;
    }
};

// Grey level of the text: light on dark images, dark on bright ones.
unsigned char TextColour(const Image& img)
{
    unsigned long long sum = 0;
    unsigned count = 0;
    for (int r = 0; r < kGlyphH; ++r) {
        for (int x = 0; x < kSampleW; ++x) {
            const int row = kTopRow + r, col = img.width - kDateFromRight + x;
            if (!img.Inside(row, col))
                continue;
            const unsigned char* p = img.At(row, col);
            sum += img.bytesPerPixel == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3;
            ++count;
        }
    }
    // The whole sample is 2048 pixels; a clipped one is averaged over what is left.
    const unsigned long long mean = count ? sum / count : 0;
    if (mean < 130)
        return 180;
    if (mean < 180)
        return 220;
    return 120;
}

void DrawText(const Image& img, const char* text, int fromRight, unsigned char colour)
{
    for (int i = 0; i < 8 && text[i]; ++i) {
        const int glyph = text[i] - '0'; // '0'..'9' and ':' follow each other
        if (glyph < 0 || glyph > 10)
            continue;
        for (int j = 0; j < kGlyphH; ++j) {
            const unsigned bits = TimeMarkFont[glyph][j];
            for (int k = 0; k < kGlyphW; ++k) {
                const int row = kTopRow + j, col = img.width - fromRight + kGlyphW * i + k;
                if (!(bits >> k & 1) || !img.Inside(row, col))
                    continue;
                unsigned char* p = img.At(row, col);
                for (int c = 0; c < img.bytesPerPixel; ++c)
                    p[c] = colour;
            }
        }
    }
}

} // namespace

void DrawTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type, const std::tm& when)
{
    int bytesPerPixel;
    switch (type) {
    case IMAGE_8BIT: bytesPerPixel = 1; break;
    case IMAGE_RGB24: bytesPerPixel = 3; break;
    default: return;
    }
    if (!buf || width <= 0 || height <= 0)
        return;
    const Image img{buf, width, height, bytesPerPixel};

    char date[32], time[32];
    std::snprintf(date, sizeof date, "%4d%02d%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);

    const unsigned char colour = TextColour(img);
    DrawText(img, date, kDateFromRight, colour);
    DrawText(img, time, kTimeFromRight, colour);
}

void DrawTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        DrawTimeMark(buf, width, height, type, local);
}
