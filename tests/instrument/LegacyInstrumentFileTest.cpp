#include "instrument/LegacyInstrumentFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb {
namespace {

std::string u16(int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

std::string u32(std::uint32_t value) {
    return u16(static_cast<int>(value & 0xFFFF)) + u16(static_cast<int>(value >> 16));
}

std::string chunk(const std::string& tag, const std::string& payload) {
    return tag + u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

// A 36-byte sample entry.
std::string sampleEntry(const std::string& name, const std::string& extension, int split) {
    std::string entry = "SAMP" + std::string(4, '\x7F');
    entry += name + std::string(13 - name.size(), '\0');
    entry += extension;
    entry += std::string(10, '\x55');
    entry += u16(split);
    return entry;
}

std::string table(int split, int number, const std::vector<std::pair<int, int>>& points) {
    std::string payload = u16(split) + u16(number);
    for (const auto& [key, value] : points)
        payload += {static_cast<char>(key), static_cast<char>(value)};
    return chunk("KBDT", payload);
}

std::string words(const std::vector<int>& values) {
    std::string payload;
    for (int value : values)
        payload += u16(value);
    return payload;
}

std::vector<std::pair<int, int>> pointsOf(const std::vector<LegacyKeyPoint>& table) {
    std::vector<std::pair<int, int>> points;
    for (const LegacyKeyPoint& point : table)
        points.emplace_back(point.key, point.value);
    return points;
}

TEST(LegacyInstrumentFile, ReadsSamplesTablesAndWords) {
    const std::string bytes =
        chunk("SLIS", sampleEntry("PIANO1", "SMP", 0) + sampleEntry("STRINGS", "wav", -2)) +
        chunk("KLIS",
              table(0, 0, {{10, 5}, {100, 20}}) + table(0, 1, {{0, -3}, {127, 4}}) + table(1, 0, {{60, 1}})) +
        chunk("MINS", words({0x1234, -1, 0x7F00}));
    const LegacyInstrumentFile file = parseLegacyInstrument(bytes);

    ASSERT_EQ(file.samples.size(), 2u);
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
    EXPECT_EQ(pointsOf(file.tableGroups[0].tables[1]), (std::vector<std::pair<int, int>>{{0, -3}, {127, 4}}));
    EXPECT_EQ(pointsOf(file.tableGroups[1].tables[0]),
              (std::vector<std::pair<int, int>>{{0, 1}, {60, 1}, {127, 1}}));

    EXPECT_EQ(file.words, (std::vector<std::int16_t>{0x1234, -1, 0x7F00}));
}

// Damaged files read what they hold: nothing past the end, no length taken as given when it would run past
// the data.
TEST(LegacyInstrumentFile, DamagedFilesNeverReadPastTheirData) {
    const std::string whole = chunk("SLIS", sampleEntry("A", "wav", 0)) +
                              chunk("KLIS", table(0, 0, {{0, 1}})) + chunk("MINS", words({1, 2, 3}));
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t samples;
        std::size_t groups;
        std::size_t words;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0, 0, 0},
        {"cut inside the first header", whole.substr(0, 5), 0, 0, 0},
        {"cut inside the sample entry", whole.substr(0, 8 + 20), 0, 0, 0},
        {"cut inside the words", whole.substr(0, whole.size() - 3), 1, 1, 1},
        {"sample list longer than the file", chunk("SLIS", "").replace(4, 4, u32(0xFFFFFFFF)) + whole, 2, 0,
         0},
        {"table chunk longer than its list",
         chunk("SLIS", "") + chunk("KLIS", "KBDT" + u32(1000) + u16(0) + u16(0)) + chunk("MINS", words({7})),
         0, 1, 1},
        {"odd word bytes", chunk("SLIS", "") + chunk("KLIS", "") + chunk("MINS", "\x01\x02\x03"), 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LegacyInstrumentFile file = parseLegacyInstrument(c.bytes);
        EXPECT_EQ(file.samples.size(), c.samples);
        EXPECT_EQ(file.tableGroups.size(), c.groups);
        EXPECT_EQ(file.words.size(), c.words);
    }
}

TEST(LegacyInstrumentFile, TagsAreNotChecked) {
    const LegacyInstrumentFile file = parseLegacyInstrument(chunk("slis", sampleEntry("B", "wav", 3)) +
                                                            chunk("XXXX", "") + chunk("mins", words({9})));
    ASSERT_EQ(file.samples.size(), 1u);
    EXPECT_EQ(file.samples[0].splitNumber, 3);
    EXPECT_EQ(file.words, std::vector<std::int16_t>{9});
}

} // namespace
} // namespace vtb
