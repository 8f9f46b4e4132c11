/*
 * Tests parseLegacyInstrument on byte strings built by the test helpers: a chunk of sample
 * entries, a chunk of keyboard tables and a chunk of signed 16-bit words. The parser returns what
 * it could read as samples, table groups per split and words, and completes each table out to keys
 * 0 and 127. On damaged input it stops at the end of the data rather than trusting a stored
 * length. The last test shows chunks are taken by position and their tags are not compared.
 */
#include "instrument/LegacyInstrumentFile.h"

#include "support/LegacyInstrumentBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::legacyChunk;
using test::legacySampleEntry;
using test::legacyTable;
using test::legacyWords;

// Flattens key points to (key, value) pairs so a whole table compares in one EXPECT.
std::vector<std::pair<int, int>> pointsOf(const std::vector<LegacyKeyPoint>& table) {
    std::vector<std::pair<int, int>> points;
    for (const LegacyKeyPoint& point : table)
        points.emplace_back(point.key, point.value);
    return points;
}

// A negative split number, -2 here, is kept as stored. Tables with the same split number form one
// group, in file order.
TEST(LegacyInstrumentFile, ReadsSamplesTablesAndWords) {
    const std::string bytes =
        legacyChunk("SLIS", legacySampleEntry("PIANO1", "SMP", 0) + legacySampleEntry("STRINGS", "wav", -2)) +
        legacyChunk("KLIS",
              legacyTable(0, 0, {{10, 5}, {100, 20}}) + legacyTable(0, 1, {{0, -3}, {127, 4}}) + legacyTable(1, 0, {{60, 1}})) +
        legacyChunk("MINS", legacyWords({0x1234, -1, 0x7F00}));
    const LegacyInstrumentFile file = parseLegacyInstrument(bytes);

    ASSERT_EQ(file.samples.size(), 2u);
    // Name and extension are joined with a dot, and their case is kept.
    EXPECT_EQ(file.samples[0].fileName, "PIANO1.SMP");
    EXPECT_EQ(file.samples[0].splitNumber, 0);
    EXPECT_EQ(file.samples[1].fileName, "STRINGS.wav");
    EXPECT_EQ(file.samples[1].splitNumber, -2);

    ASSERT_EQ(file.tableGroups.size(), 2u);
    EXPECT_EQ(file.tableGroups[0].splitNumber, 0);
    ASSERT_EQ(file.tableGroups[0].tables.size(), 2u);
    // Completed to both ends of the keyboard with the nearest values.
    EXPECT_EQ(pointsOf(file.tableGroups[0].tables[0]),
              (std::vector<std::pair<int, int>>{{0, 5}, {10, 5}, {100, 20}, {127, 20}}));
    // A table that already spans 0..127 is kept as is, while a single point at 60 becomes a flat
    // table.
    EXPECT_EQ(pointsOf(file.tableGroups[0].tables[1]), (std::vector<std::pair<int, int>>{{0, -3}, {127, 4}}));
    EXPECT_EQ(pointsOf(file.tableGroups[1].tables[0]),
              (std::vector<std::pair<int, int>>{{0, 1}, {60, 1}, {127, 1}}));

    // The words are signed: 0xFFFF reads as -1.
    EXPECT_EQ(file.words, (std::vector<std::int16_t>{0x1234, -1, 0x7F00}));
}

// Damaged files read what they hold: nothing past the end, no length taken as given when it would run past
// the data.
TEST(LegacyInstrumentFile, DamagedFilesNeverReadPastTheirData) {
    // Each chunk has an 8-byte header, a tag followed by a 32-bit length; the replace at offset 4
    // below overwrites that length.
    const std::string whole = legacyChunk("SLIS", legacySampleEntry("A", "wav", 0)) +
                              legacyChunk("KLIS", legacyTable(0, 0, {{0, 1}})) + legacyChunk("MINS", legacyWords({1, 2, 3}));
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t samples;
        std::size_t groups;
        std::size_t words;
    };
    // Cutting 3 of the 6 word bytes leaves one whole word. A sample list claiming 0xFFFFFFFF bytes
    // yields two sample entries and no tables or words. A KBDT record claiming 1000 bytes inside a
    // 12-byte list still yields one group, and the word chunk after it is read.
    const std::vector<Case> cases = {
        {"empty", "", 0, 0, 0},
        {"cut inside the first header", whole.substr(0, 5), 0, 0, 0},
        {"cut inside the sample entry", whole.substr(0, 8 + 20), 0, 0, 0},
        {"cut inside the words", whole.substr(0, whole.size() - 3), 1, 1, 1},
        {"sample list longer than the file", legacyChunk("SLIS", "").replace(4, 4, test::legacyU32(0xFFFFFFFF)) + whole, 2, 0,
         0},
        {"table chunk longer than its list",
         legacyChunk("SLIS", "") + legacyChunk("KLIS", "KBDT" + test::legacyU32(1000) + test::legacyU16(0) + test::legacyU16(0)) + legacyChunk("MINS", legacyWords({7})),
         0, 1, 1},
        {"odd word bytes", legacyChunk("SLIS", "") + legacyChunk("KLIS", "") + legacyChunk("MINS", "\x01\x02\x03"), 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LegacyInstrumentFile file = parseLegacyInstrument(c.bytes);
        EXPECT_EQ(file.samples.size(), c.samples);
        EXPECT_EQ(file.tableGroups.size(), c.groups);
        EXPECT_EQ(file.words.size(), c.words);
    }
}

// Each table goes in at its number; a split keeps only the four tables it can use, which are the ones it
// would have with all of them kept.
TEST(LegacyInstrumentFile, ASplitKeepsTheFourTablesItUses) {
    // Table 0 of split 0 comes first, then 120 tables all numbered 1. Each goes in at position 1
    // and pushes the earlier ones up, so position 1 ends with value 120, position 2 with 119, and
    // everything past legacyTablesPerSplit is dropped.
    std::string tables = legacyTable(0, 0, {{0, 0}});
    for (int value = 1; value <= 120; ++value)
        tables += legacyTable(0, 1, {{0, value}}); // each in front of the one before
    const LegacyInstrumentFile file =
        parseLegacyInstrument(legacyChunk("SLIS", "") + legacyChunk("KLIS", tables) + legacyChunk("MINS", ""));
    ASSERT_EQ(file.tableGroups.size(), 1u);
    const std::vector<std::vector<LegacyKeyPoint>>& kept = file.tableGroups[0].tables;
    ASSERT_EQ(kept.size(), legacyTablesPerSplit);
    for (std::size_t number = 0; number < kept.size(); ++number)
        EXPECT_EQ(pointsOf(kept[number]).front().second, number == 0 ? 0 : 121 - static_cast<int>(number)) << number;
}

// Lowercase and unknown tags are still read by position: the first chunk as samples, the empty
// second one as tables, the third as words.
TEST(LegacyInstrumentFile, TagsAreNotChecked) {
    const LegacyInstrumentFile file = parseLegacyInstrument(legacyChunk("slis", legacySampleEntry("B", "wav", 3)) +
                                                            legacyChunk("XXXX", "") + legacyChunk("mins", legacyWords({9})));
    ASSERT_EQ(file.samples.size(), 1u);
    EXPECT_EQ(file.samples[0].splitNumber, 3);
    EXPECT_EQ(file.words, std::vector<std::int16_t>{9});
}

} // namespace
} // namespace vtb
