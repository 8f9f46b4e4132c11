#include "sample/SamplePart.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vtb {
namespace {

constexpr int mono8 = 0x10;         // 16-bit source, 8-bit output
constexpr int mono16 = 0x10 | 0x02; // 16-bit source, 16-bit output

SampleEntryRequest request(const std::string& name, const std::string& dir, int first, int last, int code,
                           int firstLooped = -1) {
    SampleEntryRequest entry;
    entry.name = name;
    entry.dir = dir;
    entry.poolIndex = 0;
    entry.first = first;
    entry.firstLooped = firstLooped;
    entry.last = last;
    entry.code = code;
    return entry;
}

std::vector<std::string> namesOf(const SamplePart& part) {
    std::vector<std::string> names;
    for (const SampleEntry& entry : part.entries())
        names.push_back(entry.name);
    return names;
}

TEST(SamplePartTest, EntriesAreOrderedSixteenBitFirstThenByDecreasingLength) {
    SamplePart part;
    part.addEntry(request("a16_1000", "/s", 0, 999, mono16));
    part.addEntry(request("b8_5000", "/s", 0, 4999, mono8));
    part.addEntry(request("c16_3000", "/s", 0, 2999, mono16));
    part.addEntry(request("d8_5000", "/s", 0, 4999, mono8));

    EXPECT_EQ(namesOf(part), (std::vector<std::string>{"c16_3000", "a16_1000", "d8_5000", "b8_5000"}));
    EXPECT_EQ(part.entryCount(), 4);
    EXPECT_EQ(part.unplacedCount(), 4);
    // 16-bit entries count twice.
    EXPECT_EQ(part.totalBytes(), 2 * 1000 + 5000 + 2 * 3000 + 5000);
}

TEST(SamplePartTest, EntriesAddedAfterTheListWasReadTakeTheSamePlaces) {
    SamplePart part;
    part.addEntry(request("a16_1000", "/s", 0, 999, mono16));
    part.addEntry(request("b8_5000", "/s", 0, 4999, mono8));
    EXPECT_EQ(namesOf(part), (std::vector<std::string>{"a16_1000", "b8_5000"}));
    // Of equal lengths the entry added last comes first, also before entries of an earlier read; the
    // same-name counts take in the new entries.
    part.addEntry(request("c16_1000", "/s", 0, 999, mono16));
    part.addEntry(request("d8_5000", "/s", 0, 4999, mono8));
    part.addEntry(request("e8_6000", "/s", 0, 5999, mono8));
    part.addEntry(request("A16_1000", "/t", 0, 99, mono16));
    EXPECT_EQ(namesOf(part), (std::vector<std::string>{"c16_1000", "a16_1000", "A16_1000", "e8_6000",
                                                       "d8_5000", "b8_5000"}));
    EXPECT_EQ(part.entries()[1].sameNameCount, 2);
    EXPECT_TRUE(part.entries()[2].sameName);
    EXPECT_FALSE(part.entries()[0].sameName);
}

TEST(SamplePartTest, UnusedFirstFrameStartsAtZero) {
    SamplePart part;
    part.addEntry(request("x.wav", "/s", -1, 9, mono16));
    EXPECT_EQ(part.entries()[0].first, 0);
    EXPECT_EQ(part.entries()[0].length(), 10);
    EXPECT_EQ(part.entries()[0].address, -1);
}

TEST(SamplePartTest, SameFileNameAndCodeFromSeveralDirectoriesIsFlagged) {
    SamplePart part;
    part.addEntry(request("Piano.wav", "/one", 0, 99, mono16));
    part.addEntry(request("piano.WAV", "/two", 0, 99, mono16));
    part.addEntry(request("Piano.wav", "/three", 0, 99, mono8)); // another code: not the same sample
    part.addEntry(request("Organ.wav", "/one", 0, 99, mono16));

    for (const SampleEntry& entry : part.entries()) {
        const bool piano16 = entry.code == mono16 && entry.name != "Organ.wav";
        EXPECT_EQ(entry.sameName, piano16) << entry.dir << "/" << entry.name;
        EXPECT_EQ(entry.sameNameCount, piano16 ? 2 : 1) << entry.dir << "/" << entry.name;
    }
    ASSERT_EQ(part.directories().size(), 3u);
    EXPECT_EQ(part.directories()[0].directory, "/one");
    EXPECT_EQ(part.directories()[0].count, 2);
}

TEST(SamplePartTest, BlockSizeChecksListTheLongerEntries) {
    SamplePart part;
    // Longer than the default block size of 0x1000000 frames already when added.
    part.addEntry(request("huge.wav", "/s", 0, 0x1000000, mono16));
    ASSERT_EQ(part.large().count(), 1);
    EXPECT_EQ(part.large().texts()[0],
              "/s 'huge.wav' has length (0x1000001) more than blocksize (0x1000000)");

    part.addEntry(request("a.wav", "/pkg/Sounds.spk|inner", 0, 0x1FF, mono8));
    part.addEntry(request("b.wav", "/s", 0, 0xFF, mono8));
    EXPECT_EQ(part.checkBlockSize(0x150), 2);
    EXPECT_EQ(
        part.large().texts(),
        (std::vector<std::string>{"/s 'huge.wav' has length (0x1000001) more than BlockSize (0x150)",
                                  "/pkg/Sounds.spk 'a.wav' has length (0x200) more than BlockSize (0x150)"}));
    // The same size again changes nothing.
    EXPECT_EQ(part.checkBlockSize(), 2);
    EXPECT_EQ(part.checkBlockSize(0x2000000), 0);
}

TEST(SamplePartTest, WasteEstimateIsAFirstFitPacking) {
    SamplePart part;
    part.setTarget(targetSNDD);
    (void)part.checkBlockSize(0x100);                   // 512 bytes per block
    part.addEntry(request("a", "/s", 0, 0x7F, mono16)); // 256 bytes
    part.addEntry(request("b", "/s", 0, 0xBF, mono16)); // 384 bytes
    part.addEntry(request("c", "/s", 0, 0xFF, mono8));  // 256 bytes
    // From 0x1080 the first block has 256 bytes: a fills it exactly. b opens a new block (128 bytes left,
    // wasted), c a third one.
    EXPECT_EQ(part.estimateWaste(0x1080), 64);
    // From a block boundary: b (384) then a does not fit the 128 left, c neither: 128 wasted; a and c
    // share the second block.
    EXPECT_EQ(part.estimateWaste(0x1000), 64);
}

struct FillerCase {
    std::int64_t address, first, last, firstLooped, expected;
};

void PrintTo(const FillerCase& c, std::ostream* os) {
    *os << "address " << c.address << ", frames " << c.first << ".." << c.last << ", loop from "
        << c.firstLooped;
}

class NandFillerTest : public ::testing::TestWithParam<FillerCase> {};

TEST_P(NandFillerTest, FillerWordsBeforeTheEntry) {
    const FillerCase& c = GetParam();
    SamplePart part;
    part.setTarget(targetSNDF);
    part.setNandType(nand2k);
    part.addEntry(request("s", "/s", static_cast<int>(c.first), static_cast<int>(c.last), mono16,
                          static_cast<int>(c.firstLooped)));
    EXPECT_EQ(part.nandFiller(part.entries()[0], static_cast<std::uint64_t>(c.address)), c.expected);
    EXPECT_EQ(part.prefixWords(part.entries()[0], static_cast<std::uint64_t>(c.address)), c.expected + 2);
}

// Worked out by hand with a page of 1024 words (NAND 2k).
INSTANTIATE_TEST_SUITE_P(Pages, NandFillerTest,
                         ::testing::Values(
                             // Data of 100 frames ends on the page's last word: 0 + 922 + 2 + 99 = 1023.
                             FillerCase{0, 0, 99, 0, 922},
                             // From 1000: 1000 + 946 + 2 + 99 = 2047.
                             FillerCase{1000, 0, 99, 0, 946},
                             // A loop longer than a page moves the end by half a page.
                             FillerCase{0, 0, 1099, 0, 434},
                             // Data that would start in the last 24 words of a page is moved back.
                             FillerCase{0, 0, 9, 0, 997}));

TEST(SamplePartTest, NoFillerWithoutNandFlash) {
    SamplePart part;
    part.setTarget(targetSNDF);
    part.addEntry(request("s", "/s", 0, 99, mono16));
    EXPECT_EQ(part.nandFiller(part.entries()[0], 0), -1);
    EXPECT_EQ(part.prefixWords(part.entries()[0], 0), 2);
    part.setTarget(targetSNDD);
    EXPECT_EQ(part.prefixWords(part.entries()[0], 0), 0);
}

TEST(SamplePartTest, ReportsAreWrittenOnlyWithContent) {
    test::ScratchDirectory scratch;
    SamplePart part;
    EXPECT_TRUE(part.writeMissingReport(scratch.file("m.txt")));
    EXPECT_TRUE(part.writeLargeReport(scratch.file("l.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("m.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("l.txt")));

    part.addMissing("  'a.wav' \t{'/s'} not found!");
    part.addMissing("Unable to open 'b.wav'  { /s }");
    part.addMissing("Unable to open 'b.wav'  { /s }"); // kept once
    (void)part.checkBlockSize(0x10);
    part.addEntry(request("c.wav", "/s", 0, 0x1F, mono8));
    EXPECT_TRUE(part.writeMissingReport(scratch.file("m.txt")));
    EXPECT_TRUE(part.writeLargeReport(scratch.file("l.txt")));
    EXPECT_EQ(scratch.read("m.txt"), "2 missing sample data:\r\n------\r\n  'a.wav' \t{'/s'} not "
                                     "found!\r\nUnable to open 'b.wav'  { /s }\r\n");
    EXPECT_EQ(scratch.read("l.txt"),
              "Large sample data:\r\n------\r\n/s 'c.wav' has length (0x20) more than blocksize (0x10)\r\n");
}

TEST(SamplePartTest, NotMappedReportListsUnplacedEntriesByDirectory) {
    test::ScratchDirectory scratch;
    SamplePart part;
    part.addEntry(request("long.wav", "/a", 0, 0x2F, mono16));
    part.addEntry(request("short.wav", "/a", 0, 0x0F, mono16));
    part.addEntry(request("left.wav", "/b", 0, 0x1F, 0x10 | 0x04));
    part.addEntry(request("placed.wav", "/b", 0, 0x3F, mono16));
    part.markPlaced(0, 0x1000, mono16 | 1); // placed.wav, the longest 16-bit entry
    ASSERT_EQ(part.entries()[0].name, "placed.wav");
    const std::string path = scratch.file("n.txt");
    EXPECT_TRUE(part.writeNotMappedReport(path));
    // Names are padded to 30 characters.
    EXPECT_EQ(scratch.read("n.txt"),
              path + "\r\n3 unmapped sample data:\r\n------\r\n" + "          {/a}\r\n" +
                  "\t\t{0x30}long.wav" + std::string(22, ' ') + " 16bits\r\n" + "\t\t{0x10}short.wav" +
                  std::string(21, ' ') + " 16bits\r\n" + "          {/b}\r\n" + "\t\t{0x20}left.wav" +
                  std::string(22, ' ') + " Left 8bits\r\n" + "\r\nTotal size: 0xa0 bytes");
}

} // namespace
} // namespace vtb
