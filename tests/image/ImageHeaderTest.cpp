#include "compiler/image/ImageHeader.h"

#include "platform/LittleEndian.h"
#include "compiler/image/MemoryImage.h"

#include "ImageTestSupport.h"
#include "kernel/TargetFormat.h"
#include "platform/Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Little-endian bytes, so byte offsets inside the word block can be checked.
std::vector<std::uint8_t> asBytes(const std::vector<std::uint16_t>& words) {
    return wordsToBytes(words.data(), words.size());
}

TEST(ImageHeader, FirstBlockFields) {
    HeaderFields fields;
    fields.startAddress = 0x100000;
    fields.usedEnd = 0x123456;
    fields.blockSize = 0x1000000;
    fields.bankPath = "C:\\b.vtb";
    fields.bankVersion = "1.0";
    fields.flags = 0x22;
    fields.targetId = targetSNDA;
    fields.samplesCompiled = true;
    const std::vector<std::uint16_t> words = headerFirstBlock(fields);
    ASSERT_EQ(words.size(), 77u);
    EXPECT_EQ(words[0], 0x6142); // "Ba"
    const std::vector<std::uint8_t> bytes = asBytes(words);
    // Bytes 4-15 hold start, used end and block size as little-endian 32-bit values; the path
    // field starts at byte 18.
    const std::vector<std::uint8_t> start(bytes.begin(), bytes.begin() + 20);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{'B',  'a',  'n',  'k',  0x00, 0x00, 0x10, 0x00, 0x56, 0x34,
                                                0x12, 0x00, 0x00, 0x00, 0x00, 0x01, 'C',  'S',  'C',  ':'}));
    EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 26), std::string("C:\\b.vtb"));
    EXPECT_EQ(bytes[26], 0);
    EXPECT_EQ(bytes[135], 0);
    const std::vector<std::uint8_t> tail(bytes.begin() + 136, bytes.end());
    // From byte 136: six version bytes, format bytes 31 and 1, the flags word, four bytes that
    // differ between these two targets, 'I', a byte that is 'S' here and '*' without samples, then
    // the compiler version.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{'1', '.', '0', 0, 0, 0, 31, 1, 0x22, 0x00, '0', '0', '1', '2',
                                               'I', 'S', versionMajor, versionMinor}));

    fields.samplesCompiled = false;
    fields.targetId = targetSNDF;
    fields.bankVersion = "2.0.1-beta";
    const std::vector<std::uint8_t> other = asBytes(headerFirstBlock(fields));
    // A longer version string is cut to its first six bytes.
    EXPECT_EQ(std::string(other.begin() + 136, other.begin() + 142), "2.0.1-");
    EXPECT_EQ(std::string(other.begin() + 146, other.begin() + 152), "7200I*");
}

TEST(ImageHeader, LongPathKeepsItsHeadAndTail) {
    std::string path;
    for (int i = 0; i < 200; ++i)
        path += static_cast<char>('A' + i % 26);
    // A path over 118 bytes keeps its first 41, then "...", then its last 74 (bytes 126 to 199):
    // 41 + 3 + 74 = 118.
    const std::string field = headerPathField(path);
    ASSERT_EQ(field.size(), 118u);
    EXPECT_EQ(field.substr(0, 41), path.substr(0, 41));
    EXPECT_EQ(field.substr(41, 3), "...");
    EXPECT_EQ(field.substr(44), path.substr(126));

    const std::string exact(118, 'x');
    EXPECT_EQ(headerPathField(exact), exact);
    // A shorter path is padded with zero bytes to 118.
    EXPECT_EQ(headerPathField("ab"), std::string("ab") + std::string(116, '\0'));
}

struct CopyrightCase {
    const char* name;
    std::string text;
    std::size_t textWords;
    std::size_t tableEntries;
};

class Copyright : public ::testing::TestWithParam<CopyrightCase> {};

TEST_P(Copyright, TakesWholeGroupsOfFiveWords) {
    const CopyrightCase& c = GetParam();
    // Text words round up to a multiple of five and the entries fill the rest of 155 words: 12
    // bytes make 6 words, rounded to 10, leaving (155 - 10) / 5 = 29 entries. Text past 250 bytes
    // is dropped.
    const CopyrightLayout layout = copyrightLayout(c.text);
    EXPECT_EQ(layout.textWords, c.textWords);
    EXPECT_EQ(layout.tableEntries, c.tableEntries);
    // Entries are marked 0x0101 so the test can see they are copied unchanged to the front of the
    // block.
    const std::vector<std::uint16_t> table(c.tableEntries * 5, 0x0101);
    const std::vector<std::uint16_t> block = headerSecondBlock(table, c.text);
    ASSERT_EQ(block.size(), 155u);
    EXPECT_EQ(
        std::vector<std::uint16_t>(block.begin(), block.begin() + static_cast<long>(c.tableEntries * 5)),
        table);
}

INSTANTIATE_TEST_SUITE_P(Cases, Copyright,
                         ::testing::Values(CopyrightCase{"None", "", 0, 31},
                                           CopyrightCase{"TwelveBytes", "(c) 2026 Vel", 10, 29},
                                           CopyrightCase{"TenBytes", "0123456789", 5, 30},
                                           CopyrightCase{"Exactly250", std::string(250, 'y'), 125, 6},
                                           CopyrightCase{"Over250", std::string(300, 'x'), 125, 6}),
                         [](const ::testing::TestParamInfo<CopyrightCase>& info) { return info.param.name; });

TEST(ImageHeader, CopyrightBytesFollowTheTableAndArePaddedWithFeee) {
    // With an empty table, every unused entry word is 0x1DEF, and words after the text up to the
    // group end are 0xFEEE.
    const std::vector<std::uint16_t> block = headerSecondBlock({}, "(c) 2026 Vel");
    // 29 unused table entries.
    for (std::size_t i = 0; i < 145; ++i)
        ASSERT_EQ(block[i], 0x1DEF) << i;
    const std::vector<std::uint16_t> text(block.begin() + 145, block.end());
    EXPECT_EQ(text, (std::vector<std::uint16_t>{0x6328, 0x2029, 0x3032, 0x3632, 0x5620, 0x6C65, 0xFEEE,
                                                0xFEEE, 0xFEEE, 0xFEEE}));
    // An odd length: the last text byte sits low, 0xFE above it; the whole text is kept.
    const std::vector<std::uint16_t> odd = headerSecondBlock({}, "abc");
    // "abc" takes two words, one group of five, so 30 entries fill words 0 to 149 and the text
    // starts at 150.
    EXPECT_EQ(std::vector<std::uint16_t>(odd.begin() + 150, odd.end()),
              (std::vector<std::uint16_t>{0x6261, 0xFE63, 0xFEEE, 0xFEEE, 0xFEEE}));
    // Over 250 bytes: the first 250 are kept, filling 125 words.
    std::string longText(251, 'a');
    longText[249] = 'z';
    longText[250] = 'q';
    const std::vector<std::uint16_t> cut = headerSecondBlock({}, longText);
    // Six entries fill words 0-29 and text words 30-154; word 154 holds bytes 248 and 249, so 'z'
    // is kept and 'q' at byte 250 is dropped.
    EXPECT_EQ(cut[29], 0x1DEF);
    EXPECT_EQ(cut[30], 0x6161);
    EXPECT_EQ(cut[154], 0x7A61);
}

TEST(ImageHeader, SamplePartHeaderWords) {
    // Two marker words, then start, used end and block size, each low word first, then a closing
    // marker word.
    EXPECT_EQ(
        samplePartHeader(0x400000, 0x412345, 0x800000),
        (std::vector<std::uint16_t>{0x4350, 0x644D, 0x0000, 0x0040, 0x2345, 0x0041, 0x0000, 0x0080, 0x5343}));
}

TEST(ImageHeader, SamplePartHeaderGoesAtTheStartOfTheSamples) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x400000, 0x800000, 0x400000, 27, 0x400000));
    EXPECT_FALSE(writeSamplePartHeader(image, 0x400000, 0x400000));
    ASSERT_TRUE(image.reserveSampleHeaderRoom());
    EXPECT_EQ(image.blocks()[0].type, BlockType::SampleHeader);
    // These staged words move the used end to 0x400000 + 9 + 0x10 = 0x400019, which the header
    // then records.
    ASSERT_TRUE(image.fillWords(1, 0x1234, 0x10));
    ASSERT_TRUE(writeSamplePartHeader(image, 0x400000, 0x400000));
    EXPECT_EQ(
        test::stagedWords(image, 0x400000, 9),
        (std::vector<std::uint16_t>{0x4350, 0x644D, 0x0000, 0x0040, 0x0019, 0x0040, 0x0000, 0x0040, 0x5343}));
}

TEST(ImageHeader, HeaderAndTableGoIntoTheReservedRoom) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x10000, 0x20000, 0x1000000, targetSNDD, 0));
    const std::vector<std::uint16_t> table{0xAAAA, 0xBBBB, 0xCCCC};
    // Room for the header plus three table words; the used end 0x100EB = 0x10000 + 0xE8 + 3 shows
    // headerWords is 0xE8.
    ASSERT_TRUE(image.reserveHeaderRoom(headerWords + table.size()));
    HeaderFields fields;
    fields.startAddress = 0x10000;
    fields.usedEnd = static_cast<std::uint32_t>(image.usedEnd());
    fields.blockSize = 0x1000000;
    ASSERT_TRUE(writeHeaderAndTable(image, fields, "", table));
    const std::vector<std::uint16_t> words = test::stagedWords(image, 0x10000, headerWords + 3);
    EXPECT_EQ(words[0], 0x6142);
    EXPECT_EQ(words[4], 0x00EB); // used end 0x100EB, low word
    // The memory table lists the free rest of the image after the header.
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin() + 77, words.begin() + 82),
              (std::vector<std::uint16_t>{1, 0x00EB, 0x0001, 0xFF15, 0x0000}));
    // The memory table entry is count 1, start 0x100EB and length 0xFF15 = 0x20000 - 0x100EB, each
    // 32-bit value low word first; the passed table fills the last three words.
    EXPECT_EQ(std::vector<std::uint16_t>(words.end() - 3, words.end()), table);
}

} // namespace
} // namespace vtb
