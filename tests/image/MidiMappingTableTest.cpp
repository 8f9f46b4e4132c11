/*
 * Tests MidiMappingTable as built from a BankMap for a target. The table is word 0, the page
 * table, 128 program pointers, the drumset list with its 0xFFFF terminator, and then the variation
 * lists of the programs. The fixture fills the map once, and the tests check the length with and
 * without the program lists and the words that build writes at a given base address.
 */
#include "compiler/image/MidiMappingTable.h"

#include "bank/BankMap.h"
#include "bank/RegistryEntry.h"
#include "kernel/TargetFormat.h"

#include "support/RegistryEntries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vtb {
namespace {

// A small bank on an SNDA target (16 page entries): one drumset and two variations of program 2.
class MappingTableTest : public ::testing::Test, protected test::RegistryEntries {
  protected:
    // Definition addresses are split into a page index and the low 16 bits. The kit at 0x12345 on
    // page index 1 appears in the table as 0x0100, 0x2345.
    void SetUp() override {
        RegistryEntry& kit = entry("Kit");
        kit.pageIndex = 1;
        kit.definitionAddress = 0x12345;
        RegistryEntry& a = entry("A");
        a.pageIndex = 0;
        a.definitionAddress = 0x100;
        RegistryEntry& b = entry("B");
        b.pageIndex = 1;
        b.definitionAddress = 0x10200;
        ASSERT_TRUE(map.assignDrumset("Kit", 0, 0, -1, -1));
        ASSERT_TRUE(map.addDrumInstrument(a, 36, -1));
        map.closeDrumset();
        map.attachDrumsetEntry(kit);
        ASSERT_TRUE(map.assignInstrument(2, 5, a));
        ASSERT_TRUE(map.assignInstrument(2, 1, b));
    }

    Diagnostics diagnostics;
    BankMap map{diagnostics};
};

TEST_F(MappingTableTest, WordsOfTheTable) {
    const MidiMappingTable mappingTable(map, targetSNDA, false);
    // 151 = 1 + 16 page words + 128 program pointers + 3 drumset words + 3 terminator words.
    // Program 2's list adds two entries of two words plus two end words, giving 157.
    EXPECT_EQ(mappingTable.length(false), 151);
    ASSERT_EQ(mappingTable.length(true), 157);
    const MidiMappingTable::Words built = mappingTable.build({0x0008, 0x0009}, 0x1000);
    const std::vector<std::uint16_t>& table = built.words;
    ASSERT_EQ(table.size(), 157u);
    // Word 0 holds the length without the program lists.
    EXPECT_EQ(table[0], 151);
    EXPECT_EQ(table[1], 0x0008);
    EXPECT_EQ(table[2], 0x0009);
    EXPECT_EQ(table[3], 0);
    // Program 2 points to its list right after the drumset terminator; the others to the empty list.
    EXPECT_EQ(table[17 + 0], 0x1000 + 149);
    EXPECT_EQ(table[17 + 2], 0x1000 + 151);
    EXPECT_EQ(table[17 + 127], 0x1000 + 149);
    const std::vector<std::uint16_t> tail(table.begin() + 145, table.end());
    // The drumset entry packs the page index into the high byte of its second word. Program 2
    // lists variation 1 (B, page 1, 0x0200) before variation 5 (A, page 0, 0x0100), although
    // variation 5 was assigned first.
    EXPECT_EQ(tail, (std::vector<std::uint16_t>{0, 0x0100, 0x2345, 0xFFFF, 0xFFFF, 0xFFFF, 0x0101, 0x0200,
                                                0x0005, 0x0100, 0xFFFF, 0xFFFF}));
    EXPECT_FALSE(built.mismatch);
}

TEST_F(MappingTableTest, A32BitKeyKeepsOneFreeWordCountedInTheLength) {
    const MidiMappingTable mappingTable(map, targetSNDD, true);
    // 64 page entries on this target.
    ASSERT_EQ(mappingTable.length(true), 64 + 129 + 3 + 3 + 1 + 6);
    const std::vector<std::uint16_t> table = mappingTable.build({}, 0).words;
    ASSERT_EQ(table.size(), 206u);
    // 1 + 64 + 128 + 3 + 3 = 199 words, plus the one free word that the 32-bit key keeps, gives
    // 200. That free word is table[199], and program 2's list starts right after it.
    EXPECT_EQ(table[0], 200);
    EXPECT_EQ(table[65 + 2], 200);
    EXPECT_EQ(table[199], 0);
    EXPECT_EQ(table[200], 0x0101);
    EXPECT_EQ(table[205], 0xFFFF);
}

} // namespace
} // namespace vtb
