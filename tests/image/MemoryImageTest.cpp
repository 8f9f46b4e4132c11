/*
 * Tests for MemoryImage, which is set up over a word address range and splits it into free blocks
 * wherever the range crosses a multiple of the block size or the sample start, keeping 16 reserved
 * words on each side of such a boundary. The tests then check how header room is taken, how words
 * and single lane bytes are placed in a block, and how the memory table lists file regions and
 * free regions. File regions are added before setUp, and stagedWords reads the staged words back.
 */
#include "compiler/image/MemoryImage.h"

#include "ImageTestSupport.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace vtb {
namespace {

using test::stagedWords;


// The range 0x20000..0x90000 with a block size of 0x40000 crosses the boundaries 0x40000 and
// 0x80000, so it splits into three blocks. Only the sides that touch a boundary are marked
// reserved.
TEST(MemoryImage, FreeBlocksAreCutAtBlockBoundariesWithReservedWords) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x20000, 0x90000, 0x40000, targetSNDA, 0));
    const std::vector<ImageBlock>& blocks = image.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].start, 0x20000u);
    EXPECT_EQ(blocks[0].length, 0x20000u);
    EXPECT_FALSE(blocks[0].reservedAtStart);
    EXPECT_TRUE(blocks[0].reservedAtEnd);
    EXPECT_EQ(blocks[1].start, 0x40000u);
    EXPECT_TRUE(blocks[1].reservedAtStart);
    EXPECT_TRUE(blocks[1].reservedAtEnd);
    EXPECT_EQ(blocks[2].start, 0x80000u);
    EXPECT_EQ(blocks[2].length, 0x10000u);
    EXPECT_TRUE(blocks[2].reservedAtStart);
    EXPECT_FALSE(blocks[2].reservedAtEnd);
    // Each reserved side costs 16 words: the first block loses 16 at its end, the middle block 32
    // in all, and the last block 0x80000..0x90000 loses 16 at its start.
    EXPECT_EQ(image.freeSpaceWords(), (0x20000u - 16) + (0x40000u - 32) + (0x10000u - 16));
    // With nothing written yet, the used end is still the start of the range.
    EXPECT_EQ(image.usedEnd(), 0x20000u);
}

// No block boundary falls inside 0x1000..0x100000, so the only cut is the sample start at 0x8000,
// which gives the blocks 0x1000..0x8000 and 0x8000..0x100000.
TEST(MemoryImage, SampleStartCutsABlockAndLimitsTheSearch) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x100000, 0x1000000, targetSNDD, 0x8000));
    ASSERT_EQ(image.blocks().size(), 2u);
    EXPECT_EQ(image.blocks()[1].start, 0x8000u);
    // The third argument is the lowest start address to accept: with 0x8000 the search skips block
    // 0, and with 0 the first fitting block wins.
    EXPECT_EQ(image.findFreeBlock(16, Lane::Word, 0x8000), std::optional<std::size_t>(1));
    EXPECT_EQ(image.findFreeBlock(16, Lane::Word, 0), std::optional<std::size_t>(0));
    // No block holds 0x100000 words; the larger one has only 0xF8000.
    EXPECT_EQ(image.findFreeBlock(0x100000, Lane::Word, 0), std::nullopt);
}

TEST(MemoryImage, HeaderRoomIsTakenFromTheFirstBlock) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x40000, 0x80000, 0x40000, targetSNDA, 0));
    // Both ends of 0x40000..0x80000 are boundaries, so the whole range is one block that starts
    // reserved.
    ASSERT_TRUE(image.reserveHeaderRoom(0x1E8));
    const std::vector<ImageBlock>& blocks = image.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].type, BlockType::HeaderAndTable);
    EXPECT_EQ(blocks[0].start, 0x40000u);
    EXPECT_EQ(blocks[0].length, 0x1E8u);
    // The free rest starts right after the header, no longer on a boundary.
    EXPECT_EQ(blocks[1].start, 0x401E8u);
    EXPECT_FALSE(blocks[1].reservedAtStart);
    EXPECT_EQ(blocks[1].wordFillAddress(), 0x401E8u);
    // The header counts as used, so the used end moves to its end.
    EXPECT_EQ(image.usedEnd(), 0x401E8u);
    // A second reservation finds no free first block.
    EXPECT_FALSE(image.reserveSampleHeaderRoom());
}

TEST(MemoryImage, HeaderRoomIsRefusedWhereItCannotGo) {
    {
        MemoryImage crossing;
        // A reservation of 0x20 words from 0xFFF0 would run past 0x10000 and is refused, while
        // 0x10 words end exactly there and are accepted. The refused call leaves the image able to
        // take the next reservation.
        ASSERT_TRUE(crossing.setUp("bank", 0xFFF0, 0x80000, 0x40000, targetSNDA, 0));
        EXPECT_FALSE(crossing.reserveHeaderRoom(0x20));
        EXPECT_TRUE(crossing.reserveHeaderRoom(0x10));
    }
    {
        MemoryImage tooSmall;
        // The range holds only 0x100 words, so one word more does not fit.
        ASSERT_TRUE(tooSmall.setUp("bank", 0x1000, 0x1100, 0x40000, targetSNDA, 0));
        EXPECT_FALSE(tooSmall.reserveHeaderRoom(0x101));
    }
    {
        MemoryImage fileFirst;
        // The file's path is not needed to exist for the region to be accepted.
        ASSERT_TRUE(fileFirst.addFileRegion(0x1000, 0x100, "/nonexistent"));
        ASSERT_TRUE(fileFirst.setUp("bank", 0x1000, 0x10000, 0x40000, targetSNDA, 0));
        // The file region holds the start of the range, so no free first block is left for the
        // header.
        EXPECT_FALSE(fileFirst.reserveHeaderRoom(0x10));
    }
}

TEST(MemoryImage, FirstWriteIntoAnAlignedBlockPutsTheBoundaryWordsFirst) {
    MemoryImage image;
    // The block starts on a boundary, so the 16 reserved words at its start are written before any
    // data.
    ASSERT_TRUE(image.setUp("bank", 0x40000, 0x80000, 0x40000, targetSNDA, 0));
    const std::vector<std::uint16_t> data{0x1111, 0x2222, 0x3333};
    ASSERT_TRUE(image.writeWords(0, data.data(), data.size()));
    std::vector<std::uint16_t> expected(16, 0xB0D1);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(stagedWords(image, 0x40000, 19), expected);
    // 0x40000 + 16 boundary words + 3 data words = 0x40013.
    EXPECT_EQ(image.usedEnd(), 0x40013u);
    EXPECT_EQ(image.blocks()[0].wordFillAddress(), 0x40013u);
    // Words beyond the room are refused.
    const std::vector<std::uint16_t> tooMany(0x40000, 0);
    EXPECT_FALSE(image.writeWords(0, tooMany.data(), tooMany.size()));
}

TEST(MemoryImage, EightBitDataSharesWordsThroughTheLanes) {
    MemoryImage image;
    // The lanes share words: the high lane fills the upper byte of each word and the low lane the
    // lower byte.
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x2000, 0x1000000, targetSNDD, 0));
    const std::vector<std::uint8_t> high{0xA1, 0xA2, 0xA3};
    const std::vector<std::uint8_t> low{0x51, 0x52};
    ASSERT_TRUE(image.writeLaneBytes(0, Lane::High, high.data(), high.size()));
    ASSERT_TRUE(image.writeLaneBytes(0, Lane::Low, low.data(), low.size()));
    // The third word keeps 0 in its low byte because the low lane got only two bytes.
    EXPECT_EQ(stagedWords(image, 0x1000, 3), (std::vector<std::uint16_t>{0xA151, 0xA252, 0xA300}));
    const ImageBlock& block = image.blocks()[0];
    // The byte fill address follows the emptier lane (low, 2 bytes written), and the word fill
    // address follows the fuller one (high, 3 bytes).
    EXPECT_EQ(block.byteFillAddress(), 0x1002u);
    EXPECT_EQ(block.wordFillAddress(), 0x1003u);
    EXPECT_EQ(image.usedEnd(), 0x1003u);
    // Two bytes per word over 0x1000 words, less the 5 bytes written.
    EXPECT_EQ(image.freeSpaceBytes(), 2u * 0x1000 - 5);
    // Whole words go after the fuller lane.
    const std::uint16_t word = 0x7777;
    ASSERT_TRUE(image.writeWords(0, &word, 1));
    EXPECT_EQ(stagedWords(image, 0x1003, 1), (std::vector<std::uint16_t>{0x7777}));
}

// One memory table case: the range and block size for setUp, an optional file region (none when
// its length is 0), the number of entries asked for, and the table words expected.
struct TableCase {
    const char* name;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t blockSize;
    std::uint64_t fileStart;
    std::uint64_t fileLength;
    std::size_t entries;
    std::vector<std::uint16_t> expected;
};

class MemoryTable : public ::testing::TestWithParam<TableCase> {};

// The file region has to be added before setUp so that the free blocks are cut around it.
TEST_P(MemoryTable, ListsFileBlocksThenFreeRegionsLargestClassFirst) {
    const TableCase& c = GetParam();
    MemoryImage image;
    if (c.fileLength != 0) {
        ASSERT_TRUE(image.addFileRegion(c.fileStart, c.fileLength, "/nonexistent"));
    }
    ASSERT_TRUE(image.setUp("bank", c.start, c.end, c.blockSize, targetSNDD, 0));
    EXPECT_EQ(image.memoryTable(c.entries), c.expected);
}

// Each entry takes five words: a kind word (2 for the file and 1 for a free region here), then the
// start and the length, each as a low word followed by a high word. For example 0x0100, 0x0002 is
// 0x20100 and 0xFF00, 0x000D is 0xDFF00. Entries with nothing to list are five 0x1DEF words.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryTable,
    ::testing::Values(
        // A file in the middle: its entry, then the region of 0xDFF00 words (class 0x80000 and up),
        // then the one of 0x1F000 words (class 0x8000..0x20000); the fourth entry is unused.
        TableCase{"FileInTheMiddle", 0x1000, 0x100000, 0x1000000, 0x20000, 0x100, 4, {2,      0x0000, 0x0002,
                                                                                      0x0100, 0x0000, 1,
                                                                                      0x0100, 0x0002, 0xFF00,
                                                                                      0x000D, 1,      0x1000,
                                                                                      0x0000, 0xF000, 0x0001,
                                                                                      0x1DEF, 0x1DEF, 0x1DEF,
                                                                                      0x1DEF, 0x1DEF}},
        // Two untouched blocks on either side of a boundary merge into one region (reserved words at
        // both outer ends).
        TableCase{"AdjacentBlocksMerge",
                  0x0,
                  0x80000,
                  0x40000,
                  0,
                  0,
                  2,
                  {1, 0x0010, 0x0000, 0xFFE0, 0x0007, 0x1DEF, 0x1DEF, 0x1DEF, 0x1DEF, 0x1DEF}},
        // 512 words is the smallest region listed.
        TableCase{"SmallestClass",
                  0x100,
                  0x10000,
                  0x1000000,
                  0x300,
                  0xFD00,
                  2,
                  {2, 0x0300, 0x0000, 0xFD00, 0x0000, 1, 0x0100, 0x0000, 0x0200, 0x0000}},
        TableCase{"BelowSmallestClass",
                  0x101,
                  0x10000,
                  0x1000000,
                  0x300,
                  0xFD00,
                  2,
                  {2, 0x0300, 0x0000, 0xFD00, 0x0000, 0x1DEF, 0x1DEF, 0x1DEF, 0x1DEF, 0x1DEF}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// Filling 0x10 words moves the free region to 0x1010 and leaves 0x2000 - 0x1010 = 0xFF0 words.
TEST(MemoryImage, TableRegionsStartAtTheFillAddress) {
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x2000, 0x1000000, targetSNDD, 0));
    ASSERT_TRUE(image.fillWords(0, 0x1234, 0x10));
    EXPECT_EQ(image.memoryTable(1), (std::vector<std::uint16_t>{1, 0x1010, 0x0000, 0x0FF0, 0x0000}));
}

// A region ending at 0x1100 is met by one starting at 0x10FF (overlap of one word) and is refused.
// One starting at 0x1100 only touches it and is accepted, and a region of zero length is refused.
TEST(MemoryImage, OverlappingFileRegionsAreRefused) {
    MemoryImage image;
    ASSERT_TRUE(image.addFileRegion(0x1000, 0x100, "a"));
    EXPECT_FALSE(image.addFileRegion(0x10FF, 0x10, "b"));
    EXPECT_TRUE(image.addFileRegion(0x1100, 0x10, "b"));
    EXPECT_FALSE(image.addFileRegion(0x2000, 0, "c"));
}

} // namespace
} // namespace vtb
