// Register tables: what the one table walker sends (writes and pauses, never
// a placeholder row, a real row that writes 0 all the same), how tables made
// from others carry placeholders, and the tables of the families whose rows
// are only partly given: their lengths, the given rows at their places and
// placeholders elsewhere, typed from the sensors' descriptions.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framebuffer/families/Family812Data.h"
#include "framebuffer/families/Family816Data.h"
#include "framebuffer/families/Family827Data.h"
#include "framebuffer/families/Family849Data.h"
#include "largesensor/families/Family804Data.h"

namespace reg_entry_test {

using Row = std::pair<unsigned short, unsigned short>;

struct Sent {
    std::vector<Row> vWrites;
    std::vector<unsigned short> vPauses;
};

Sent SendTable(const RegList& list)
{
    Sent s;
    ForEachSentRow(
        list, [&](unsigned short reg, unsigned short value) { s.vWrites.emplace_back(reg, value); },
        [&](unsigned short ms) { s.vPauses.push_back(ms); });
    return s;
}

// A placeholder row sends nothing, not even a pause where its register is
// the pause register; a real row that writes 0 is sent.
TEST(RegEntry, PlaceholderRowsAreNeverSent)
{
    static constexpr REG_ENTRY kTable[] = {
        {0x3000, 0x00}, RegPlaceholder(0x3001), {REG_PAUSE, 20}, RegPlaceholder(REG_PAUSE), {0x3002, 0x14},
        RegPlaceholder(0x3002),
    };
    const Sent s = SendTable(kTable);
    EXPECT_EQ(s.vWrites, (std::vector<Row>{{0x3000, 0x00}, {0x3002, 0x14}}));
    EXPECT_EQ(s.vPauses, (std::vector<unsigned short>{20}));
    EXPECT_TRUE(RegRowSent(kTable[0]));
    EXPECT_FALSE(RegRowSent(kTable[1]));
}

// A change of RegTableWith is a whole row: a known value makes a placeholder
// row known, a placeholder change makes a known row a placeholder. The
// value a table gives for a register is that of its last sent row.
TEST(RegEntry, TablesMadeFromOthersCarryPlaceholders)
{
    static constexpr REG_ENTRY kBase[] = {{0x10, 1}, RegPlaceholder(0x11), {0x12, 3}};
    static constexpr RegTable<3> kChanged = RegTableWith(kBase, {{0x11, 0}, RegPlaceholder(0x12)});
    EXPECT_EQ(SendTable(kChanged).vWrites, (std::vector<Row>{{0x10, 1}, {0x11, 0}}));
    static constexpr RegTable<6> kJoined = RegTableJoin<6>({kBase, kChanged});
    EXPECT_EQ(SendTable(kJoined).vWrites, (std::vector<Row>{{0x10, 1}, {0x12, 3}, {0x10, 1}, {0x11, 0}}));
    unsigned short usValue = 0xFFFF;
    EXPECT_FALSE(RegTableValue(kBase, 0x11, &usValue)) << "a placeholder gives no value";
    EXPECT_TRUE(RegTableValue(kChanged, 0x11, &usValue));
    EXPECT_EQ(usValue, 0);
    EXPECT_TRUE(RegTableValue(kJoined, 0x12, &usValue)) << "the last sent row of the register";
    EXPECT_EQ(usValue, 3);
}

// A start-up table whose rows are given only in part: its length, the rows
// given at their places (pauses as REG_PAUSE rows), and the range of rows
// that are placeholders.
struct PartlyGivenCase {
    const char* pszName;
    RegList table;
    int iLength;
    std::vector<std::pair<int, Row>> vGiven; // row index, row
    int iPlaceholdersFrom, iPlaceholdersTo;   // rows of this range that are not given are placeholders
};

const PartlyGivenCase kPartlyGiven[] = {
    // Rows 8 to 92 from 0x30E8 upward: only 0x30E8 = 0x14 (a gain code of 20) given.
    {"812",
     family812::kStartup,
     96,
     {{7, {0x3059, 0x03}}, {8, {0x30E8, 0x14}}, {93, {REG_PAUSE, 20}}, {94, {0x3000, 0x00}}, {95, {REG_PAUSE, 20}}},
     9,
     92},
    // Rows 16 to 141 but 20, 29 and the last, 0x3921 = 0x0E.
    {"816",
     family816::kStartup,
     142,
     {{15, {0x3032, 0x01}}, {20, {0x321C, 0x00}}, {29, {0x3258, 0x00}}, {141, {0x3921, 0x0E}}},
     16,
     140},
    // Rows 9 to 102 between 0x3110 and 0x3A28 (row 103 is 0x3A28 = 0x2F).
    {"827", family827::kStartup, 105, {{8, {0x30E8, 0x14}}, {103, {0x3A28, 0x2F}}, {104, {0x3000, 0x00}}}, 9, 102},
    // Rows 10 to 98 hold five given rows, at places not given.
    {"849",
     family849::kStartup,
     102,
     {{9, {0x30E8, 0x14}}, {99, {REG_PAUSE, 20}}, {100, {0x3000, 0x00}}, {101, {REG_PAUSE, 20}}},
     10,
     98},
    // A pause, 73 writes of which 22 are given, then 0x25A and 0x202.
    {"804",
     family804::kStartup,
     76,
     {{0, {REG_PAUSE, 20}}, {1, {0x0200, 0x04}}, {2, {0x0201, 0x01}}, {72, {0x050C, 0x0E}}, {73, {0x050D, 0x11}},
      {74, {0x025A, 0x07}}, {75, {0x0202, 0x81}}},
     3,
     71},
};

TEST(RegEntry, PartlyGivenTablesKeepTheirLengthAndGivenRows)
{
    for (const PartlyGivenCase& c : kPartlyGiven) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(c.table.iCount, c.iLength);
        std::vector<bool> vGiven(static_cast<size_t>(c.iLength), false);
        for (const auto& [i, row] : c.vGiven) {
            const REG_ENTRY& e = c.table.pEntries[i];
            EXPECT_TRUE(RegRowSent(e)) << "row " << i;
            EXPECT_EQ(Row(e.reg, e.value), row) << "row " << i;
            vGiven[static_cast<size_t>(i)] = true;
        }
        int iPlaceholders = 0;
        for (int i = c.iPlaceholdersFrom; i <= c.iPlaceholdersTo; i++)
            iPlaceholders += !RegRowSent(c.table.pEntries[i]);
        EXPECT_GT(iPlaceholders, 0);
        for (int i = 0; i < c.iLength; i++) {
            if (i < c.iPlaceholdersFrom || i > c.iPlaceholdersTo) {
                EXPECT_TRUE(RegRowSent(c.table.pEntries[i])) << "row " << i << " outside the open rows";
            }
        }
    }
}

// Family 804: 51 of the 73 writes are not given; the 22 given ones are
// written in table order and nothing else.
TEST(RegEntry, Family804SendsTheGivenWritesOnly)
{
    const Sent s = SendTable(family804::kStartup);
    const std::vector<Row> vGiven = {
        {0x200, 0x04}, {0x201, 0x01}, {0x234, 0xF9}, {0x23B, 0x10}, {0x23C, 0x03}, {0x24F, 0x02}, {0x251, 0xF2},
        {0x252, 0x04}, {0x25A, 0x42}, {0x260, 0x0A}, {0x263, 0x04}, {0x266, 0x02}, {0x4A0, 0x01}, {0x4A1, 0x0F},
        {0x4A2, 0xFF}, {0x4A3, 0x07}, {0x500, 0x4D}, {0x502, 0xAD}, {0x50A, 0x86}, {0x50B, 0x10}, {0x50C, 0x0E},
        {0x50D, 0x11}, {0x25A, 0x07}, {0x202, 0x81}};
    EXPECT_EQ(s.vWrites, vGiven);
    EXPECT_EQ(s.vPauses, (std::vector<unsigned short>{20}));
}

} // namespace reg_entry_test
