// Images put together here from the image writers' own pieces (header blocks, drumset definitions, name
// areas) and a MIDI mapping table written out word by word, for the layouts a small compiled bank does
// not reach: a drumset in the long form reaching an instrument on another page, the legacy targets'
// empty-key entry, copyright texts, and an image of samples only.

#include "inspect/ImageInspection.h"
#include "compiler/image/DefinitionLayout.h"
#include "compiler/image/FillWords.h"
#include "compiler/image/ImageHeader.h"
#include "platform/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

constexpr std::uint32_t start = 0x80000;
constexpr std::uint32_t tableAddress = start + 0xE8;

// An image from `start` on: the header, then words placed at given addresses (the rest 0).
class ImageBuilder {
  public:
    ImageBuilder(int targetId, std::uint16_t flags, std::string copyright = "")
        : copyright_(std::move(copyright)) {
        fields_.startAddress = start;
        fields_.blockSize = 0x800000;
        fields_.bankPath = "/banks/test.vtb";
        fields_.flags = flags;
        fields_.targetId = targetId;
    }

    void place(std::uint32_t address, const std::vector<std::uint16_t>& words) {
        const std::size_t index = address - start;
        if (words_.size() < index + words.size())
            words_.resize(index + words.size(), 0);
        std::copy(words.begin(), words.end(), words_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    std::vector<std::uint8_t> bytes() {
        fields_.usedEnd = static_cast<std::uint32_t>(start + words_.size());
        std::vector<std::uint16_t> header = headerFirstBlock(fields_);
        const std::vector<std::uint16_t> second = headerSecondBlock({}, copyright_);
        header.insert(header.end(), second.begin(), second.end());
        place(start, header);
        return wordsToBytes(words_.data(), words_.size());
    }

  private:
    HeaderFields fields_;
    std::string copyright_;
    std::vector<std::uint16_t> words_;
};

// The mapping table's fixed part: word 0, the page table, 128 program pointers all on the empty list that
// follows `drumsets` (three words each) and the drumset list's end.
std::vector<std::uint16_t> fixedTable(int pages, const std::vector<std::uint16_t>& pageTable,
                                      const std::vector<std::uint16_t>& drumsets) {
    const int drumsetList = 1 + pages + 128;
    const int emptyList = drumsetList + static_cast<int>(drumsets.size()) + 1;
    std::vector<std::uint16_t> table{static_cast<std::uint16_t>(emptyList + 2)};
    for (int page = 0; page < pages; ++page)
        table.push_back(static_cast<std::size_t>(page) < pageTable.size()
                            ? pageTable[static_cast<std::size_t>(page)]
                            : std::uint16_t{0});
    for (int program = 0; program < 128; ++program)
        table.push_back(static_cast<std::uint16_t>(tableAddress + static_cast<std::uint32_t>(emptyList)));
    table.insert(table.end(), drumsets.begin(), drumsets.end());
    table.insert(table.end(), 3, 0xFFFF);
    return table;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint16_t>& words) {
    return wordsToBytes(words.data(), words.size());
}

// SNDF, no names. Table: P = 64, one drumset, program 1 with one variation: 64 + 129 + 3 + 3 = 199, + 4 =
// 203 words; the instrument part starts at 0x800E8 + 203 = 0x801B3. The drumset there, keys 36..37 in
// the long form: 2 + 2 * 2 + 2 / 2 (empty group table) + 2 (empty-key entry at 0x801B3 + 7) = 9 words,
// key 36 on the empty instrument definition at 0x90010 (page 9, page index 1), which program 1
// variation 3 also plays.
TEST(ImageInspectionTest, LongFormDrumsetReachesAnInstrumentOnAnotherPage) {
    ImageBuilder image(7200, 2);
    constexpr std::uint32_t drumset = 0x801B3, instrument = 0x90010;
    std::vector<std::uint16_t> table = fixedTable(64, {0x8, 0x9}, {0, 0x0000, drumset & 0xFFFF});
    ASSERT_EQ(table.size(), 199u);
    table[1 + 64 + 1] = static_cast<std::uint16_t>(tableAddress + 199); // program 1's list
    table.insert(table.end(), {0x0103, instrument & 0xFFFF, 0xFFFF, 0xFFFF});
    image.place(tableAddress, table);
    DrumsetLayout layout;
    layout.firstKey = 36;
    layout.lastKey = 37;
    layout.instrumentCount = 1;
    layout.longForm = true;
    layout.instruments = {{36, instrument}};
    layout.groupTable = {0xFF, 0xFF};
    layout.targetId = 7200;
    image.place(drumset, drumsetDefinition(layout, drumset));
    image.place(drumset + 9, std::vector<std::uint16_t>(0x90000 - drumset - 9, fill_words::pageEnd));
    image.place(0x90000, std::vector<std::uint16_t>(0x10, fill_words::blockEnd));
    image.place(instrument, emptyInstrumentDefinition(7200));

    const std::vector<std::uint8_t> bytes = image.bytes();
    const ImageInspection inspection = inspectImage(bytes);
    EXPECT_FALSE(inspection.damaged()) << inspection.problems.at(0).message;
    EXPECT_EQ(inspection.mappingTableWords, 203u);
    EXPECT_EQ(inspection.pageTable, (std::vector<std::uint32_t>{8, 9}));
    ASSERT_EQ(inspection.mappings.size(), 2u);
    EXPECT_EQ(inspection.mappings[1].program, 1);
    EXPECT_EQ(inspection.mappings[1].variation, 3);
    EXPECT_EQ(inspection.mappings[1].pageIndex, 1);
    EXPECT_EQ(inspection.mappings[1].address, instrument);
    ASSERT_EQ(inspection.drumsets.size(), 1u);
    const InspectedDrumset& kit = inspection.drumsets[0];
    EXPECT_TRUE(kit.longForm);
    EXPECT_EQ(kit.words, 9u);
    ASSERT_EQ(kit.slots.size(), 2u);
    EXPECT_EQ(kit.slots[0].address, instrument);
    EXPECT_FALSE(kit.slots[0].empty);
    EXPECT_EQ(kit.slots[1].address, drumset + 7);
    EXPECT_TRUE(kit.slots[1].empty);
    // The instrument is reached twice and listed once; its size ends at the image's end (no samples),
    // and the fill words in front of it belong to nobody.
    ASSERT_EQ(inspection.definitions.size(), 2u);
    EXPECT_EQ(inspection.definitions[1].address, instrument);
    EXPECT_EQ(inspection.definitions[1].words, 1u);
    EXPECT_EQ(inspection.definitions[1].end, DefinitionEnd::ImageEnd);
    EXPECT_EQ(inspection.definitions[0].words, 9u);
}

// SNDA with names and a copyright of 12 bytes: the text takes 6 words, rounded up to 10, so the memory
// table keeps 29 entries. Table: P = 16, one drumset: 16 + 129 + 3 + 3 = 151 words, the instrument part
// from 0x800E8 + 151 = 0x8017F: the name area of "Kit" (2 name words and 0x0200), then the drumset at
// 0x80182 on keys 40..41 with one instrument: 2 + 2 + 1 + 2 = 7 words, its empty-key entry the legacy
// words 0x7F7F, 0xFF7F at 0x80182 + 5; then "Tom" at 0x80189 + 3 = 0x8018C.
TEST(ImageInspectionTest, LegacyTargetWithNamesAndCopyright) {
    ImageBuilder image(12, 2 + 32, "(c) Velto 04");
    constexpr std::uint32_t drumset = 0x80182, tom = 0x8018C;
    const std::vector<std::uint16_t> table = fixedTable(16, {0x8}, {0x0005, 0x0002, drumset & 0xFFFF});
    ASSERT_EQ(table.size(), 151u);
    image.place(tableAddress, table);
    image.place(drumset - 3, nameArea("Kit"));
    DrumsetLayout layout;
    layout.firstKey = 40;
    layout.lastKey = 41;
    layout.instrumentCount = 1;
    layout.instruments = {{41, tom}};
    layout.groupTable = {0xFF, 0xFF};
    layout.targetId = 12;
    image.place(drumset, drumsetDefinition(layout, drumset));
    image.place(tom - 3, nameArea("Tom"));
    image.place(tom, emptyInstrumentDefinition(12));

    const std::vector<std::uint8_t> bytes = image.bytes();
    const ImageInspection inspection = inspectImage(bytes);
    EXPECT_FALSE(inspection.damaged()) << inspection.problems.at(0).message;
    ASSERT_TRUE(inspection.header);
    EXPECT_EQ(inspection.header->target, TargetFormat::SNDA);
    EXPECT_EQ(inspection.header->copyright, "(c) Velto 04");
    EXPECT_EQ(inspection.memoryTableEntries, 29);
    EXPECT_EQ(inspection.pageTableSize, 16);
    EXPECT_EQ(inspection.mappingTableWords, 151u);
    ASSERT_EQ(inspection.drumsets.size(), 1u);
    EXPECT_EQ(inspection.drumsets[0].program, 5);
    EXPECT_EQ(inspection.drumsets[0].variation, 2);
    EXPECT_EQ(inspection.drumsets[0].words, 7u);
    ASSERT_EQ(inspection.drumsets[0].slots.size(), 2u);
    EXPECT_TRUE(inspection.drumsets[0].slots[0].empty);
    EXPECT_EQ(inspection.drumsets[0].slots[1].address, tom);
    ASSERT_EQ(inspection.definitions.size(), 2u);
    EXPECT_EQ(inspection.definitions[0].name, "Kit");
    EXPECT_EQ(inspection.definitions[1].name, "Tom");
    EXPECT_EQ(inspection.definitions[1].words, 2u); // 0x7F7F, 0xFF7F
}

TEST(ImageInspectionTest, CopyrightTextsKeepTheirLengthAndTheTableItsShare) {
    const struct {
        std::string copyright;
        int entries;
    } cases[] = {{"", 31}, {"A", 30}, {"0123456789", 30}, {"01234567890", 29}, {std::string(250, 'x'), 6}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.copyright.size());
        ImageBuilder image(7200, 2, testCase.copyright);
        image.place(tableAddress, fixedTable(64, {0x8}, {}));
        const std::vector<std::uint8_t> bytes = image.bytes();
        const ImageInspection inspection = inspectImage(bytes);
        EXPECT_FALSE(inspection.damaged());
        ASSERT_TRUE(inspection.header);
        EXPECT_EQ(inspection.header->copyright, testCase.copyright);
        EXPECT_EQ(inspection.memoryTableEntries, testCase.entries);
    }
}

TEST(ImageInspectionTest, AnImageOfSamplesOnlyGivesItsSampleHeader) {
    std::vector<std::uint16_t> words = samplePartHeader(0x100000, 0x100200, 0x800000);
    words.resize(0x200, 0x1234);
    const ImageInspection inspection = inspectImage(bytesOf(words));
    EXPECT_FALSE(inspection.damaged());
    EXPECT_FALSE(inspection.header);
    ASSERT_TRUE(inspection.sampleHeader);
    EXPECT_EQ(inspection.sampleHeader->sampleStartAddress, 0x100000u);
    EXPECT_EQ(inspection.sampleHeader->usedEnd, 0x100200u);
    EXPECT_EQ(inspection.sampleHeader->blockSize, 0x800000u);

    words.resize(5);
    const ImageInspection cut = inspectImage(bytesOf(words));
    ASSERT_EQ(cut.problems.size(), 1u);
    EXPECT_EQ(cut.problems[0].offset, 10u);
}

} // namespace
} // namespace vtb::test
