// Frame layouts as pure functions over exact-size buffers (each case's frame
// lives in a vector of exactly its size, so an over-read or over-write hits
// the sanitizers' red zone): the marks each layout checks, clearing them after
// a frame was taken, putting pixels of the same colour where they were, and
// the 16-bit sample encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/FrameLayout.h"

namespace {

std::vector<unsigned char> Pattern(size_t bytes)
{
    std::vector<unsigned char> v(bytes);
    for (size_t i = 0; i < bytes; i++)
        v[i] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

void PutWord(std::vector<unsigned char>& f, size_t index, uint16_t w)
{
    f[2 * index] = static_cast<unsigned char>(w & 0xFF);
    f[2 * index + 1] = static_cast<unsigned char>(w >> 8);
}

std::vector<unsigned char> Marked(RecordFrameLayout layout, size_t bytes, uint16_t counter = 0x1234)
{
    std::vector<unsigned char> f = Pattern(bytes);
    const size_t words = bytes / 2;
    switch (layout) {
    case RecordFrameLayout::FpgaMarks:
        PutWord(f, 0, kFpgaHeadMark);
        PutWord(f, 1, counter);
        PutWord(f, words - 2, counter);
        PutWord(f, words - 1, kFpgaTailMark);
        break;
    case RecordFrameLayout::DirectMarks:
        PutWord(f, 0, kDirectHeadMark);
        PutWord(f, words - 1, kDirectTailMark);
        break;
    case RecordFrameLayout::Usb2Head:
        PutWord(f, 0, 0xAA11);
        PutWord(f, 1, 0xBB00);
        break;
    case RecordFrameLayout::Unmarked:
        break;
    }
    return f;
}

TEST(FrameLayout, MarksOfEachLayoutAreRecognisedAndWrongOnesRefused)
{
    struct Case {
        const char* pszName;
        RecordFrameLayout eLayout;
        size_t bytes;
        int iSpoilWord; // -1: none
        bool bCorrect;
    } cases[] = {
        {"fpga, smallest", RecordFrameLayout::FpgaMarks, 8, -1, true},
        {"fpga, odd size", RecordFrameLayout::FpgaMarks, 4099, -1, true},
        {"fpga, head spoilt", RecordFrameLayout::FpgaMarks, 64, 0, false},
        {"fpga, counter copy differs", RecordFrameLayout::FpgaMarks, 64, 30, false},
        {"fpga, tail spoilt", RecordFrameLayout::FpgaMarks, 64, 31, false},
        {"fpga, too small for marks", RecordFrameLayout::FpgaMarks, 6, -1, false},
        {"direct", RecordFrameLayout::DirectMarks, 64, -1, true},
        {"direct, counters are pixels", RecordFrameLayout::DirectMarks, 64, 1, true},
        {"direct, tail spoilt", RecordFrameLayout::DirectMarks, 64, 31, false},
        {"usb2 head", RecordFrameLayout::Usb2Head, 4, -1, true},
        {"usb2 head spoilt", RecordFrameLayout::Usb2Head, 64, 1, false},
        {"unmarked", RecordFrameLayout::Unmarked, 2, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<unsigned char> f = Marked(c.eLayout, c.bytes);
        if (c.iSpoilWord >= 0)
            f[2 * c.iSpoilWord] ^= 0x40;
        EXPECT_EQ(FrameMarksCorrect(c.eLayout, f.data(), static_cast<long long>(f.size())), c.bCorrect);
    }
}

TEST(FrameLayout, RingCheckOfEachLayout)
{
    const FrameMarkCheck fpga = MarkCheckOf(RecordFrameLayout::FpgaMarks, 1000);
    EXPECT_EQ(fpga.usHead, 0x5A7E);
    EXPECT_EQ(fpga.iHeadIdx, 0);
    EXPECT_EQ(fpga.usTail, 0x3CF0);
    EXPECT_EQ(fpga.iTailIdx, 499);
    EXPECT_EQ(fpga.iCountIdx0, 1);
    EXPECT_EQ(fpga.iCountIdx1, 498);
    const FrameMarkCheck direct = MarkCheckOf(RecordFrameLayout::DirectMarks, 1000);
    EXPECT_EQ(direct.usHead, 0xAA11);
    EXPECT_EQ(direct.usTail, 0x11AA);
    EXPECT_EQ(direct.iTailIdx, 499);
    EXPECT_EQ(direct.iCountIdx0 | direct.iCountIdx1, 0);
    const FrameMarkCheck usb2 = MarkCheckOf(RecordFrameLayout::Usb2Head, 1000);
    EXPECT_EQ(usb2.usHead | usb2.usTail, 0); // inserted unchecked
    EXPECT_EQ(MarkCheckOf(RecordFrameLayout::FpgaMarks, 6).usHead, 0);
}

TEST(FrameLayout, ClearedMarksNoLongerPass)
{
    for (RecordFrameLayout layout :
         {RecordFrameLayout::FpgaMarks, RecordFrameLayout::DirectMarks, RecordFrameLayout::Usb2Head}) {
        for (size_t bytes : {size_t{8}, size_t{9}, size_t{64}}) {
            std::vector<unsigned char> f = Marked(layout, bytes);
            ASSERT_TRUE(FrameMarksCorrect(layout, f.data(), static_cast<long long>(bytes)));
            ClearFrameMarks(layout, f.data(), static_cast<long long>(bytes));
            EXPECT_FALSE(FrameMarksCorrect(layout, f.data(), static_cast<long long>(bytes)));
        }
    }
    std::vector<unsigned char> tiny = Pattern(7);
    ClearFrameMarks(RecordFrameLayout::FpgaMarks, tiny.data(), 7);
    EXPECT_EQ(tiny, Pattern(7));
}

// Clearing a frame piece by piece (as the transfers of the next frame are
// submitted one after another) clears exactly what clearing it whole does,
// also where a mark straddles two pieces, and writes nothing outside a piece.
TEST(FrameLayout, MarksClearedPieceByPieceAsWhole)
{
    for (RecordFrameLayout layout : {RecordFrameLayout::FpgaMarks, RecordFrameLayout::Usb2Head}) {
        for (long long bytes : {8LL, 9LL, 64LL}) {
            std::vector<unsigned char> whole = Marked(layout, static_cast<size_t>(bytes));
            const std::vector<unsigned char> original = whole;
            ClearFrameMarks(layout, whole.data(), bytes);
            for (long long step : {1LL, 2LL, 3LL, 5LL, 62LL}) {
                std::vector<unsigned char> pieces = original;
                for (long long from = 0; from < bytes; from += step) {
                    const long long to = std::min(from + step, bytes);
                    std::vector<unsigned char> before = pieces;
                    ClearFrameMarksIn(layout, pieces.data(), bytes, from, to);
                    for (long long i = 0; i < bytes; i++) {
                        if (i < from || i >= to) {
                            ASSERT_EQ(pieces[i], before[i]) << "byte " << i << " outside [" << from << ", " << to << ")";
                        }
                    }
                }
                EXPECT_EQ(pieces, whole) << "bytes " << bytes << ", pieces of " << step;
            }
        }
    }
}

// The marks' bytes take the pixels of the same colour: two rows away on colour
// sensors, one row on mono ones, the neighbouring 4 bytes of the same row when
// the frame has too few rows; the USB 2.0 head (8 bytes) likewise, in 8-bit
// frames from a 32-bit word's start.
TEST(FrameLayout, RepairTakesPixelsOfTheSameColour)
{
    struct Case {
        const char* pszName;
        RecordFrameLayout eLayout;
        int iColumns, iRows, iBytesPerSample;
        bool bColor;
        long long llHeadFrom; // byte the head's bytes come from (-1: unchanged)
        long long llTailFrom; // byte the tail's 4 bytes come from (-1: unchanged)
    } cases[] = {
        {"fpga colour", RecordFrameLayout::FpgaMarks, 8, 4, 1, true, 16, 32 - 4 - 16},
        {"fpga mono", RecordFrameLayout::FpgaMarks, 8, 4, 1, false, 8, 32 - 4 - 8},
        {"fpga colour 16-bit", RecordFrameLayout::FpgaMarks, 4, 4, 2, true, 16, 32 - 4 - 16},
        {"fpga colour, two rows", RecordFrameLayout::FpgaMarks, 8, 2, 1, true, 4, 16 - 8},
        {"fpga mono, one row", RecordFrameLayout::FpgaMarks, 12, 1, 1, false, 4, 12 - 4 - 4},
        {"direct mono", RecordFrameLayout::DirectMarks, 8, 2, 1, false, 8, 16 - 4 - 8},
        {"usb2 colour", RecordFrameLayout::Usb2Head, 8, 4, 1, true, 16, -1},
        {"usb2 mono 16-bit", RecordFrameLayout::Usb2Head, 4, 2, 2, false, 8, -1},
        {"usb2 one short row", RecordFrameLayout::Usb2Head, 16, 1, 1, true, 8, -1},
        // 8-bit: the offset with its two low bits cleared, overlapping the
        // head where the row has 4 to 7 bytes; below 4, the next 8 bytes.
        {"usb2 mono, width 10", RecordFrameLayout::Usb2Head, 10, 4, 1, false, 8, -1},
        {"usb2 mono, width 6", RecordFrameLayout::Usb2Head, 6, 4, 1, false, 4, -1},
        {"usb2 colour, width 5", RecordFrameLayout::Usb2Head, 5, 4, 1, true, 8, -1},
        {"usb2 mono, width 3", RecordFrameLayout::Usb2Head, 3, 8, 1, false, 8, -1},
        {"usb2 mono, width 6, two rows", RecordFrameLayout::Usb2Head, 6, 2, 1, false, 4, -1},
        // 16-bit: the row's offset itself.
        {"usb2 mono 16-bit, width 5", RecordFrameLayout::Usb2Head, 5, 2, 2, false, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const size_t bytes = static_cast<size_t>(c.iColumns) * c.iRows * c.iBytesPerSample;
        const std::vector<unsigned char> before = Marked(c.eLayout, bytes);
        std::vector<unsigned char> f = before;
        RepairFrameMarks(c.eLayout, f.data(), c.iColumns, c.iRows, c.iBytesPerSample, c.bColor);
        const size_t head = c.eLayout == RecordFrameLayout::Usb2Head ? 8 : 4;
        for (size_t i = 0; i < head; i++)
            EXPECT_EQ(f[i], before[static_cast<size_t>(c.llHeadFrom) + i]) << "head byte " << i;
        if (c.llTailFrom >= 0) {
            for (size_t i = 0; i < 4; i++)
                EXPECT_EQ(f[bytes - 4 + i], before[static_cast<size_t>(c.llTailFrom) + i]) << "tail byte " << i;
        }
        for (size_t i = head; i + 4 < bytes; i++)
            EXPECT_EQ(f[i], before[i]) << "pixel " << i << " changed";
    }
}

TEST(FrameLayout, RepairOfFramesTooSmallForMarksChangesNothing)
{
    for (int columns = 1; columns <= 3; columns++) {
        std::vector<unsigned char> f = Pattern(static_cast<size_t>(columns) * 2);
        RepairFrameMarks(RecordFrameLayout::FpgaMarks, f.data(), columns, 2, 1, true);
        RepairFrameMarks(RecordFrameLayout::Usb2Head, f.data(), columns, 2, 1, true);
        EXPECT_EQ(f, Pattern(static_cast<size_t>(columns) * 2));
    }
}

TEST(FrameLayout, SixteenBitEncodings)
{
    struct Case {
        RecordSample16 eEncoding;
        uint16_t usIn, usOut;
    } cases[] = {
        {RecordSample16::LittleEndian, 0xABCD, 0xABCD},
        {RecordSample16::SwappedHigh12, 0x0000, 0x0000},
        {RecordSample16::SwappedHigh12, 0x0FFF, 0xFFF0}, // lo 0xFF -> bits 8..15, hi nibble 0xF -> bits 4..7
        {RecordSample16::SwappedHigh12, 0x0A12, 0x12A0},
        {RecordSample16::SwappedHigh12, 0xF012, 0x1200}, // bits 12..15 are not sample bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeSample16(c.eEncoding, c.usIn), c.usOut) << std::hex << c.usIn;
        std::vector<unsigned char> buf = {static_cast<unsigned char>(c.usIn & 0xFF),
                                          static_cast<unsigned char>(c.usIn >> 8)};
        DecodeSamples16(c.eEncoding, buf.data(), 1);
        EXPECT_EQ(buf[0] | buf[1] << 8, c.usOut);
    }
}

} // namespace
