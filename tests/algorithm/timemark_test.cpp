// Date and time stamp: text, placement, glyphs and the colour choice.
#include "Algorithm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The digit font as given for the stamp: rows 0..15 of '0'..'9' and ':'.
const unsigned char kFont[11][16] = {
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

std::tm FixedTime()
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return t;
}

// Reads the eight characters drawn from column `left` of rows 7..22: a pixel
// counts as set when it differs from the background. '?' where no glyph matches.
std::string ReadText(const Bytes& img, int width, int bytesPerPixel, int left, unsigned char background)
{
    std::string text;
    for (int i = 0; i < 8; ++i) {
        unsigned char rows[16];
        for (int j = 0; j < 16; ++j) {
            rows[j] = 0;
            for (int k = 0; k < 8; ++k) {
                const unsigned char* p = &img[((7 + j) * width + left + 8 * i + k) * bytesPerPixel];
                if (p[0] != background)
                    rows[j] |= static_cast<unsigned char>(1u << k);
            }
        }
        char c = '?';
        for (int g = 0; g < 11; ++g)
            if (std::equal(rows, rows + 16, kFont[g]))
                c = static_cast<char>('0' + g);
        text += c;
    }
    return text;
}

TEST(TimeMark, DrawsDateAndTimeWithTheFont)
{
    const int w = 320, h = 40;
    Bytes img(w * h, 0);
    DrawTimeMark(img.data(), w, h, IMAGE_8BIT, FixedTime());
    EXPECT_EQ(ReadText(img, w, 1, w - 200, 0), "20240105");
    EXPECT_EQ(ReadText(img, w, 1, w - 128, 0), "07:08:09");

    // Bit 1 of row 2 of '2' (0xfe) is the pixel one column right of the glyph's
    // left edge, on row 7 + 2; bit 0 is clear.
    EXPECT_EQ(img[9 * w + (w - 200) + 1], 180);
    EXPECT_EQ(img[9 * w + (w - 200)], 0);

    // Nothing outside rows 7..22 and columns w-200 .. w-65.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < 7 || y > 22 || x < w - 200 || x >= w - 64) {
                ASSERT_EQ(img[y * w + x], 0) << x << ", " << y;
            }
}

TEST(TimeMark, ColourFollowsTheBrightnessUnderTheText)
{
    struct Case {
        int background, colour;
    } cases[] = {
        {0, 180}, {129, 180}, {130, 220}, {150, 220}, {179, 220}, {180, 120}, {200, 120}, {255, 120},
    };
    for (const Case& c : cases) {
        const int w = 256, h = 24;
        Bytes img(w * h, static_cast<unsigned char>(c.background));
        DrawTimeMark(img.data(), w, h, IMAGE_8BIT, FixedTime());
        EXPECT_EQ(ReadText(img, w, 1, w - 200, static_cast<unsigned char>(c.background)), "20240105");
        EXPECT_EQ(img[9 * w + (w - 200) + 1], c.colour) << "background " << c.background;
    }

    // Only the band under the text counts: a bright rest of the frame does not.
    const int w = 256, h = 40;
    Bytes img(w * h, 255);
    for (int y = 7; y < 23; ++y)
        for (int x = w - 200; x < w - 72; ++x)
            img[y * w + x] = 10;
    DrawTimeMark(img.data(), w, h, IMAGE_8BIT, FixedTime());
    EXPECT_EQ(img[9 * w + (w - 200) + 1], 180);
}

TEST(TimeMark, Rgb24PaintsAllThreeBytesAndAveragesThem)
{
    const int w = 300, h = 30;
    Bytes img(w * h * 3);
    for (int i = 0; i < w * h; ++i) {
        img[3 * i] = 100; // (100 + 160 + 131) / 3 = 130: the middle colour
        img[3 * i + 1] = 160;
        img[3 * i + 2] = 131;
    }
    DrawTimeMark(img.data(), w, h, IMAGE_RGB24, FixedTime());
    const unsigned char* p = &img[3 * (9 * w + (w - 200) + 1)];
    EXPECT_EQ(p[0], 220);
    EXPECT_EQ(p[1], 220);
    EXPECT_EQ(p[2], 220);
    EXPECT_EQ(ReadText(img, w, 3, w - 128, 100), "07:08:09");
}

TEST(TimeMark, OtherTypesAreLeftUnchanged)
{
    for (IMAGE_TYPE t : {IMAGE_RAW16, IMAGE_YUV422, IMAGE_GREY32}) {
        Bytes img(256 * 24 * 4, 0);
        DrawTimeMark(img.data(), 256, 24, t, FixedTime());
        EXPECT_EQ(img, Bytes(256 * 24 * 4, 0)) << t;
    }
}

TEST(TimeMark, SmallImagesAreClippedToTheImage)
{
    // Narrow images cut the text at the left edge; low ones at the bottom. The
    // buffers are exactly the image (the sanitizer build catches any access
    // outside it).
    const int sizes[][2] = {{1, 1}, {2, 2}, {24, 1}, {100, 30}, {199, 8}, {256, 7}, {256, 15}, {64, 64}};
    for (const auto& s : sizes) {
        for (int bpp : {1, 3}) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " bytes " << bpp);
            Bytes img(static_cast<size_t>(s[0]) * s[1] * bpp, 0);
            DrawTimeMark(img.data(), s[0], s[1], bpp == 1 ? IMAGE_8BIT : IMAGE_RGB24, FixedTime());
        }
    }
    // Width 100: the time starts at column -28, so its last four characters
    // ("8:09", from column 4) are whole inside the image.
    const int w = 100, h = 30;
    Bytes img(w * h, 0);
    DrawTimeMark(img.data(), w, h, IMAGE_8BIT, FixedTime());
    EXPECT_EQ(ReadText(img, w, 1, w - 128 + 32, 0).substr(0, 4), "8:09");
}

TEST(TimeMark, LocalTimeNow)
{
    const int w = 256, h = 32;
    Bytes img(w * h, 0);
    DrawTimeMark(img.data(), w, h, IMAGE_8BIT);
    const std::string date = ReadText(img, w, 1, w - 200, 0);
    EXPECT_EQ(date.find('?'), std::string::npos) << date;
    EXPECT_EQ(ReadText(img, w, 1, w - 128, 0)[2], ':');
}

} // namespace
