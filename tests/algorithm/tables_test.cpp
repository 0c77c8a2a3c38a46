// Conversion and white-balance tables, Bayer layouts and their flips.
#include "Algorithm.h"

#include <gtest/gtest.h>

namespace {

struct TableCase {
    const char* name;
    const std::array<int, 256>& table;
    int at1;   // the table's c * 65536, truncated
    int at255; // 255 * c * 65536, truncated
};

TEST(AlgorithmTables, ConversionTablesHoldTruncatedProducts)
{
    const TableCase cases[] = {
        {"YUV02990 (0.257)", YUV02990, 16842, 4294901}, {"YUV05870 (0.504)", YUV05870, 33030, 8422686},
        {"YUV01140 (0.098)", YUV01140, 6422, 1637744},  {"YUV0439 (0.439)", YUV0439, 28770, 7336427},
        {"YUV01684 (0.071)", YUV01684, 4653, 1186529},  {"YUV03316 (0.368)", YUV03316, 24117, 6149898},
        {"YUV04187 (0.291)", YUV04187, 19070, 4863098}, {"YUV00813 (0.148)", YUV00813, 9699, 2473328},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table[0], 0);
        EXPECT_EQ(c.table[1], c.at1);
        EXPECT_EQ(c.table[255], c.at255);
    }
}

TEST(AlgorithmTables, ProductsAreTakenInDouble)
{
    // 125 * 0.071 * 65536 is 581632 exactly in decimal; the double nearest 0.071
    // lies below it, and the product in double rounds back up to 581632. Taken
    // in extended precision (x87 at run time in a 32-bit build) it truncates to
    // 581631. The tables are built by the compiler, so every build has 581632.
    static_assert(YUV01684[125] == 581632);
    static_assert(YUV03316[250] == 6029312);
    static_assert(YUV04187[125] == 2383872);
    static_assert(YUV00813[250] == 2424832);
    EXPECT_EQ(YUV01684[125], 581632);
}

TEST(AlgorithmTables, WhiteBalanceTables)
{
    CAlgorithm alg;
    // Neutral after construction and for (50, 50).
    EXPECT_FALSE(alg.bWBActive);
    alg.SetRGBWB(50, 50);
    EXPECT_FALSE(alg.bWBActive);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(alg.m_iWBRTable[i], i);
        ASSERT_EQ(alg.m_iWBBTable[i], i);
    }

    struct Case {
        int a, b, index, r, bl;
    } cases[] = {
        {100, 50, 200, 200, 255}, // byte 2 doubled and saturated, byte 0 untouched
        {50, 100, 200, 255, 200}, // and the other way round
        {25, 75, 100, 150, 50},
        {1, 1, 255, 5, 5},        // 255 * 1 / 50
        {99, 1, 49, 0, 97},       // integer division truncates
        {0, 500, 100, 200, 2},    // outside 1..100: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetRGBWB(" << c.a << ", " << c.b << ")");
        alg.SetRGBWB(c.a, c.b);
        EXPECT_TRUE(alg.bWBActive);
        EXPECT_EQ(alg.m_iWBRTable[c.index], c.r);
        EXPECT_EQ(alg.m_iWBBTable[c.index], c.bl);
    }

    alg.RGBYUV_Init();
    EXPECT_FALSE(alg.bWBActive);
    EXPECT_EQ(alg.m_iWBBTable[200], 200);
}

TEST(AlgorithmTables, WhiteBalanceIsKeptPerCamera)
{
    CAlgorithm first, second;
    first.SetRGBWB(100, 20);
    CAlgorithm third; // a camera opened later resets nobody else's balance
    EXPECT_TRUE(first.bWBActive);
    EXPECT_EQ(first.m_iWBBTable[100], 200);
    EXPECT_EQ(first.m_iWBRTable[100], 40);
    EXPECT_FALSE(second.bWBActive);
    EXPECT_EQ(second.m_iWBBTable[100], 100);
    EXPECT_EQ(third.m_iWBRTable[100], 100);
}

TEST(AlgorithmTables, BayerLayouts)
{
    struct Case {
        int pattern;
        int declared[4], turned[4];
    } cases[] = {
        {0, {0, 1, 1, 2}, {2, 1, 1, 0}},  // RGGB
        {1, {2, 1, 1, 0}, {0, 1, 1, 2}},  // BGGR
        {2, {1, 0, 2, 1}, {1, 2, 0, 1}},  // GRBG
        {3, {1, 2, 0, 1}, {1, 0, 2, 1}},  // GBRG
        {7, {0, 1, 1, 2}, {2, 1, 1, 0}},  // anything else reads as RGGB
        {-1, {0, 1, 1, 2}, {2, 1, 1, 0}},
    };
    CAlgorithm alg;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern);
        alg.SetBayer(c.pattern);
        EXPECT_EQ(alg.iPattern, c.pattern);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(alg.piPattern[k], c.declared[k]) << k;
            EXPECT_EQ(alg.piPatternTurned[k], c.turned[k]) << k;
            EXPECT_EQ(alg.piPatternWork[k], c.turned[k]) << k; // SetBayer leaves no flips
        }
    }
}

TEST(AlgorithmTables, FlipsRearrangeTheWorkingLayout)
{
    // Declared RGGB, turned 2 1 1 0. Cell positions as (x, y) of G2, G0, C0, C2.
    struct Case {
        bool a, b;
        int work[4];
        int cellPos[8];
    } cases[] = {
        {false, false, {2, 1, 1, 0}, {1, 0, 0, 1, 1, 1, 0, 0}},
        {false, true, {1, 2, 0, 1}, {0, 0, 1, 1, 0, 1, 1, 0}}, // columns swapped
        {true, false, {1, 0, 2, 1}, {1, 1, 0, 0, 1, 0, 0, 1}}, // rows swapped
        {true, true, {0, 1, 1, 2}, {0, 1, 1, 0, 0, 0, 1, 1}},  // reversed: the declared layout
    };
    CAlgorithm alg;
    alg.SetBayer(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flips " << c.a << c.b);
        alg.FlipBayer(c.a, c.b);
        EXPECT_TRUE(alg.bLayoutValid);
        EXPECT_EQ(alg.bLastFlipA, c.a);
        EXPECT_EQ(alg.bLastFlipB, c.b);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(alg.piPatternWork[k], c.work[k]) << k;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(alg.aiCellPos[k], c.cellPos[k]) << k;
    }
}

TEST(AlgorithmTables, NewPatternTakesEffectWithUnchangedFlips)
{
    CAlgorithm alg;
    alg.SetBayer(0);
    alg.FlipBayer(false, false);
    alg.SetBayer(1); // same flips as before, new layout
    const int expected[4] = {0, 1, 1, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(alg.piPatternWork[k], expected[k]);
}

} // namespace
