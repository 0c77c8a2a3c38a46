// The analog-front-end skeleton's laws with the worked numbers of family
// 833, without a camera: the merge of a field into the front end's bytes,
// frame length and exposure counter by camera mode, the FPGA line length and
// the start unit. The same numbers are checked end to end through the
// simulator in tests/frontend.
#include <gtest/gtest.h>

#include "frontend/FrontEndLaws.h"
#include "frontend/families/Family833Data.h"

namespace {

const FrontEndFamily& k833 = family833::kFamily;

// A field's bits of each byte take the value, the other bits stay.
TEST(FrontEndLaws, FieldMergesIntoItsBytesAndLeavesTheRest)
{
    struct Case {
        unsigned char ucKey;
        unsigned char aucOld[2];
        int iValue;
        int iBytes;
        unsigned char aucNew[2];
    } cases[] = {
        {0x3D, {0x41, 0}, 4, 1, {0x11, 0}},        // gain 0 into bits 7..2
        {0x3E, {0x10, 0}, 4, 1, {0x04, 0}},        // gain 0 into bits 5..0
        {0x3E, {0xC0, 0}, 54, 1, {0xF6, 0}},       // the top bits stay
        {0x2C, {0xF3, 0x5C}, 0xE5, 2, {0xB3, 0x5C}}, // offset 1: 0x2C bits 7..5, 0x2D bits 4..0
        {0x2C, {0xF3, 0x5C}, 0x00, 2, {0x13, 0x40}}, // offset 28
        {0x3A, {0x3B, 0xF4}, 0x3F, 2, {0xBB, 0xFF}}, // 0x3A bit 7, 0x3B bits 4..0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.ucKey) << " := " << c.iValue);
        const FrontEndField* field = FrontEndFieldOf(k833, c.ucKey);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(FrontEndFieldBytes(*field), c.iBytes);
        for (int i = 0; i < c.iBytes; i++)
            EXPECT_EQ(FrontEndMergeByte(*field, i, c.aucOld[i], c.iValue), c.aucNew[i]) << "byte " << i;
    }
    EXPECT_EQ(FrontEndFieldOf(k833, 0x2D), nullptr) << "a key without a field";
}

// Full frame at bin 1: 5464 lines, 98,352 us.
TEST(FrontEndLaws, FrameLengthAndExposureLinesByCameraMode)
{
    const int frameUs = 98352;
    const long long rows = 5436;
    struct Case {
        const char* pszName;
        FrontEndShutter sh;
        long long llVmax, llLines;
    } cases[] = {
        {"free run, 10 ms", FrontEndFreeRunShutter(k833, 10000, frameUs, rows, false), 5464, 555},
        {"free run, longer than the frame", FrontEndFreeRunShutter(k833, 200000, frameUs, rows, false), 11116, 11111},
        {"free run, long-exposure mode", FrontEndFreeRunShutter(k833, 3000000, frameUs, rows, true), 5464, 5464},
        {"software exposure (modes 1 to 3)", FrontEndTriggerShutter(k833, 10000, frameUs, true), 5469, 555},
        {"trigger-timed exposure (modes 4 to 6)", FrontEndTriggerShutter(k833, 10000, frameUs, false), 5469, 5464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.sh.llVmax, c.llVmax);
        EXPECT_EQ(c.sh.llLines, c.llLines);
    }
}

TEST(FrontEndLaws, FpgaLineAndStartUnit)
{
    EXPECT_EQ(FrontEndHmax(k833, true, 20000), 240);
    EXPECT_EQ(FrontEndHmax(k833, false, 20000), 360);
    EXPECT_EQ(FrontEndHmax(k833, false, 5000), 240) << "at least the DDR line";
    EXPECT_EQ(FrontEndHmax(k833, false, 5000000), 0xFFFF);
    EXPECT_EQ(FrontEndStartXAlign(k833, 2), 4);
    EXPECT_EQ(FrontEndStartXAlign(k833, 3), 6);
}

} // namespace
