/*
 * Tests how SamplePlacer writes sample entries into a memory image. The fixture writes WAV files
 * under a scratch directory, enters them in a SamplePool and adds matching entries to a
 * SamplePart. It then sets up the MemoryImage and runs the placer. Calls must come in this order:
 * addSample first, to get the pool index; then addEntry; then setUpImage; then place. The checks
 * cover entry addresses and lane codes, the pool's mapping records, the words staged in the image,
 * and the remark and missing lists. SampleTailTest reuses the same fixture through a parameter
 * interface.
 */
#include "compiler/samplepart/SamplePlacement.h"

#include "compiler/image/SampleEncryption.h"
#include "sample/SamplePart.h"
#include "sample/SamplePool.h"

#include "image/ImageTestSupport.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Format codes of entries.
constexpr int src8out8 = 0x00;
// Bit 0x02 asks for 16-bit output and 0x10 marks a 16-bit source, so 0x12 combines both; 0x04
// marks stereo.
constexpr int src8out16 = 0x02;
constexpr int src16out16 = 0x12;
constexpr int stereoSrc16out16 = 0x16;
// OR-ed into a stereo code to make the right channel's entry.
constexpr int rightChannel = 0x08;

// Consecutive values from `from`; for example, ramp(3, 0x101) gives 0x101, 0x102, 0x103. Staged
// words then show which frame landed where.
std::vector<int> ramp(int count, int from = 0) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + i);
    return values;
}

class SamplePlacementTest : public ::testing::Test {
  protected:
    // Writes the file into the sample directory and enters it in the pool; its pool index.
    int addSample(const std::string& name, const std::string& content) {
        // The pool is keyed by the full written path, and the entries name the same file through
        // sampleDir(). A failed add is reported but still returns findSample's result.
        const std::string path = scratch.write("samples/" + name, content);
        EXPECT_TRUE(pool.addSample(path));
        return pool.findSample(path);
    }

    // A firstLooped of -1 leaves the entry without a loop start.
    void addEntry(const std::string& name, int poolIndex, int first, int last, int code,
                  int firstLooped = -1) {
        SampleEntryRequest request;
        request.name = name;
        request.dir = sampleDir();
        request.poolIndex = poolIndex;
        request.first = first;
        request.firstLooped = firstLooped;
        request.last = last;
        request.code = code;
        part.addEntry(request);
    }

    // The part gets the target and block size before the image is set up. checkBlockSize lists
    // entries already added that are longer than a block, so entries should be added before this
    // call.
    void setUpImage(int target, std::uint64_t start, std::uint64_t end, std::uint64_t blockSize) {
        part.setTarget(target);
        (void)part.checkBlockSize(static_cast<std::int64_t>(blockSize));
        ASSERT_TRUE(image.setUp("bank", start, end, blockSize, target, 0));
    }

    // Returns placeSamples' result with no limit: 0 once all entries have been handled, -1 after a
    // stop request.
    [[nodiscard]] int place() {
        SamplePlacer placer(part, pool, image);
        placer.setEncryption(&encryption);
        return placer.placeSamples(0);
    }

    // A linear search by name; it throws when the name is absent, which fails the test rather than
    // returning a dangling reference.
    const SampleEntry& entryNamed(const std::string& name) const {
        for (const SampleEntry& entry : part.entries())
            if (entry.name == name)
                return entry;
        throw std::runtime_error("no entry " + name);
    }

    [[nodiscard]] std::string sampleDir() const { return scratch.file("samples"); }

    // Members are destroyed in reverse order, so the scratch directory outlives the pool, part and
    // image.
    test::ScratchDirectory scratch;
    SamplePool pool;
    SamplePart part;
    MemoryImage image;
    SampleEncryption encryption;
};

// With a = 5, -3, 100, -128 and b = 7, -7, the high bytes carry a and the low bytes carry b. That
// gives 0x0507 and 0xFDF9; once b ends, the low byte is 0, giving 0x6400 and 0x8000.
TEST_F(SamplePlacementTest, EightBitEntriesShareWordsHighLaneFirst) {
    const int a = addSample("a.wav", test::pcmWav(1, 8, {5, -3, 100, -128}));
    const int b = addSample("b.wav", test::pcmWav(1, 8, {7, -7}));
    addEntry("a.wav", a, 0, 3, src8out8);
    addEntry("b.wav", b, 0, 1, src8out8);
    setUpImage(targetSNDD, 0x1000, 0x2000, 0x1000000);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(part.unplacedCount(), 0);
    // The longer entry takes the high bytes of a fresh block, the next one the low bytes of the same words.
    EXPECT_EQ(entryNamed("a.wav").address, 0x1000);
    // Placement sets the code's low bit for the high lane: 0x00 becomes 0x01 for a, and b keeps
    // 0x00.
    EXPECT_EQ(entryNamed("a.wav").code, 0x01);
    EXPECT_EQ(entryNamed("b.wav").address, 0x1000);
    EXPECT_EQ(entryNamed("b.wav").code, 0x00);
    EXPECT_TRUE(pool.record(a).mapping.highByte);
    EXPECT_FALSE(pool.record(b).mapping.highByte);
    EXPECT_TRUE(pool.record(b).mapping.mapped);
    EXPECT_EQ(test::stagedWords(image, 0x1000, 5),
              (std::vector<std::uint16_t>{0x0507, 0xFDF9, 0x6400, 0x8000, 0}));
}

// The 16-bit entry goes first. Its two zero words sit at 0x1000–0x1001 and its four frames at
// 0x1002–0x1005. The 8-bit entry's prefix is at 0x1006–0x1007, and its frames 16, -16, 1 are at
// 0x1008, as 0x1000, 0xF000, 0x0100.
TEST_F(SamplePlacementTest, SndfEntriesArePrecededByTwoZeroWords) {
    const int wide = addSample("wide.wav", test::pcmWav(1, 16, {0x1234, 0x5678, -2, 1}));
    const int narrow = addSample("narrow.wav", test::pcmWav(1, 8, {16, -16, 1}));
    addEntry("narrow.wav", narrow, 0, 2, src8out8);
    addEntry("wide.wav", wide, 0, 3, src16out16);
    setUpImage(targetSNDF, 0x1000, 0x2000, 0x800000);

    ASSERT_EQ(place(), 0);
    // 16-bit data takes whole words and always reads as high byte; 8-bit data follows in the high lane.
    EXPECT_EQ(entryNamed("wide.wav").address, 0x1002);
    EXPECT_TRUE(pool.record(wide).mapping.highByte);
    EXPECT_EQ(entryNamed("narrow.wav").address, 0x1008);
    EXPECT_TRUE(pool.record(narrow).mapping.highByte);
    EXPECT_EQ(pool.record(wide).mapping.bitScaling, 0);
    EXPECT_EQ(
        test::stagedWords(image, 0x1000, 11),
        (std::vector<std::uint16_t>{0, 0, 0x1234, 0x5678, 0xFFFE, 0x0001, 0, 0, 0x1000, 0xF000, 0x0100}));
}

// Same layout as the previous test, but with a key set.
TEST_F(SamplePlacementTest, EncryptedSndfWordsAreTheKeystreamOfTheirAddresses) {
    const std::string key = "0123456789ABCDEF0011223344556677";
    ASSERT_TRUE(encryption.setKey(key));
    const int wide = addSample("wide.wav", test::pcmWav(1, 16, {0x1234, 0x5678, -2, 1}));
    const int narrow = addSample("narrow.wav", test::pcmWav(1, 8, {16, -16, 1}));
    addEntry("narrow.wav", narrow, 0, 2, src8out8);
    addEntry("wide.wav", wide, 0, 3, src16out16);
    setUpImage(targetSNDF, 0x1000, 0x2000, 0x800000);
    ASSERT_EQ(place(), 0);

    std::vector<std::uint16_t> expected = {0, 0, 0x1234, 0x5678, 0xFFFE, 0x0001,
                                           0, 0, 0x1000, 0xF000, 0x0100};
    // The plain words are encrypted from the same start address in one call, so each word gets the
    // keystream of the address it is staged at, prefix words included.
    ASSERT_TRUE(encryption.encryptWords(0x1000, expected.data(), expected.size()));
    // The 8-bit data only touches the high bytes of its words; the low lane stays unwritten.
    for (std::size_t i = 8; i < 11; ++i)
        expected[i] &= 0xFF00;
    EXPECT_EQ(test::stagedWords(image, 0x1000, 11), expected);
}

// The 8-bit values 3 and -1 are moved into the high byte (0x0300, 0xFF00), and the mismatch
// between source width and use yields one remark.
TEST_F(SamplePlacementTest, PageAndEightBitSourceUsedAsSixteenBits) {
    const int index = addSample("low.wav", test::pcmWav(1, 8, {3, -1}));
    addEntry("low.wav", index, 0, 1, src8out16);
    setUpImage(targetSNDA, 0x123456, 0x123556, 0x40000);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(pool.record(index).mapping.address, 0x123456);
    EXPECT_EQ(pool.record(index).mapping.page, 4); // 0x123456 >> 18
    EXPECT_EQ(test::stagedWords(image, 0x123456, 2), (std::vector<std::uint16_t>{0x0300, 0xFF00}));
    ASSERT_EQ(part.remarks().count(), 1);
    EXPECT_EQ(part.remarks().texts()[0],
              "Warning! 'low.wav' {" + sampleDir() +
                  "} is 8 bits definition data, used in instrument as 16 bits: Check this point!");
}

// The file interleaves left 1000, 1001, 1002 with right -1000, -1001, -1002. The left entry, added
// last, takes 0x1000–0x1002, and the right one follows at 0x1003; -1000 is staged as 0xFC18.
TEST_F(SamplePlacementTest, StereoFileUsedAsLeftAndRight) {
    const int index = addSample("st.wav", test::pcmWav(2, 16, {1000, -1000, 1001, -1001, 1002, -1002}));
    // The consistency check adds the right channel first.
    addEntry("st.wav", index, 0, 2, stereoSrc16out16 | rightChannel);
    addEntry("st.wav", index, 0, 2, stereoSrc16out16);
    setUpImage(targetSNDD, 0x1000, 0x2000, 0x1000000);

    ASSERT_EQ(place(), 0);
    const SampleMapping& mapping = pool.record(index).mapping;
    // Entries of equal length: the one added last comes first.
    EXPECT_EQ(mapping.address, 0x1000);
    EXPECT_EQ(mapping.addressRight, 0x1003);
    EXPECT_TRUE(mapping.highByte);
    EXPECT_TRUE(mapping.highByteRight);
    EXPECT_EQ(test::stagedWords(image, 0x1000, 6),
              (std::vector<std::uint16_t>{1000, 1001, 1002, 0xFC18, 0xFC17, 0xFC16}));
}

// One case of an entry that asks for more frames than the file holds.
struct TailCase {
    const char* label;
    int target;
    int extraFrames;
    // Words from the file's last frame on.
    std::vector<std::uint16_t> tail;
    // Expected remark; empty for none.
    std::string remark;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.label;
}

class SampleTailTest : public SamplePlacementTest, public ::testing::WithParamInterface<TailCase> {};

// The file holds 10 frames, 100 to 109, and the entry ends `extraFrames` frames later. Words are
// read from 0x1000 + 9, the file's last frame, onward. SNDA gets a smaller block size than the
// other targets.
TEST_P(SampleTailTest, FramesBeyondTheFileAreFilled) {
    const TailCase& c = GetParam();
    const int index = addSample("short.wav", test::pcmWav(1, 16, ramp(10, 100)));
    addEntry("short.wav", index, 0, 9 + c.extraFrames, src16out16);
    setUpImage(c.target, 0x1000, 0x2000, c.target == targetSNDA ? 0x40000 : 0x400000);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(test::stagedWords(image, 0x1000 + 9, c.tail.size()), c.tail);
    if (c.remark.empty()) {
        EXPECT_EQ(part.remarks().count(), 0);
    } else {
        ASSERT_EQ(part.remarks().count(), 1);
        EXPECT_EQ(part.remarks().texts()[0], c.remark + " for 'short.wav' {" + sampleDir() + "}");
    }
}

// Taken together, the cases show that one or eight extra frames on SNDD stay silent without a
// remark, while five extra frames repeat 109 and add a remark. On SNDB, twelve extra frames are
// filled with 0xF157, and on SNDA even frame 9 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTailTest,
    ::testing::Values(
        TailCase{"OneFrameSilent", targetSNDD, 1, {109, 0}, ""},
        TailCase{"EightFramesSilent", targetSNDD, 8, {109, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        TailCase{"FewFramesRepeatTheLast",
                 targetSNDD,
                 5,
                 {109, 109, 109, 109, 109, 109},
                 "Warning! Using more sample data than its length (+0x5)"},
        TailCase{"ManyFramesGetTheMarker",
                 targetSNDB,
                 12,
                 {109, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157, 0xF157,
                  0xF157},
                 "Warning! Using more sample data than its length (+0xc)"},
        // A one-shot on these targets ends in silence from the file's last frame.
        TailCase{"OneShotEndsSilent", targetSNDA, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.label); });

// Each entry fails in a different way: a file that does not exist, a file that is not a wave, a
// wave with no data, and an entry inside a sound package. Each gets its own text in the missing
// list.
TEST_F(SamplePlacementTest, UnreadableSamplesAreListedAsMissing) {
    addEntry("gone.wav", -1, 0, 9, src16out16);
    scratch.write("samples/text.wav", "not a wave file at all");
    addEntry("text.wav", -1, 0, 8, src16out16);
    scratch.write("samples/empty.wav", test::pcmWav(1, 16, {}));
    addEntry("empty.wav", -1, 0, 7, src16out16);
    // For a package directory, the text names only the part before '|'.
    SampleEntryRequest packaged;
    packaged.name = "p.wav";
    packaged.dir = "/banks/Sounds.SPK|drums";
    packaged.last = 6;
    packaged.code = src16out16;
    part.addEntry(packaged);
    setUpImage(targetSNDD, 0x1000, 0x2000, 0x1000000);

    ASSERT_EQ(place(), 0);
    // Entries whose data could not be read are still counted as placed.
    EXPECT_EQ(part.unplacedCount(), 0);
    EXPECT_EQ(part.missing().texts(),
              (std::vector<std::string>{"Unable to open 'gone.wav'  { " + sampleDir() + " }",
                                        "Unable to open 'text.wav'  { " + sampleDir() + " }",
                                        "Error ! No DATA chunk found in file 'empty.wav'. Missing!",
                                        "Unable to open 'p.wav' inside /banks/Sounds.SPK"}));
}

// 40 frames of 16-bit data need 40 words, but 0x1000..0x1020 holds only 0x20 = 32. The entry stays
// unplaced and unmapped, yet the placement still returns 0.
TEST_F(SamplePlacementTest, EntryWithoutRoomStaysUnplaced) {
    const int index = addSample("big.wav", test::pcmWav(1, 16, ramp(40)));
    addEntry("big.wav", index, 0, 39, src16out16);
    setUpImage(targetSNDD, 0x1000, 0x1020, 0x1000000);
    ASSERT_EQ(place(), 0);
    EXPECT_EQ(part.unplacedCount(), 1);
    EXPECT_FALSE(pool.record(index).mapping.mapped);
}

// 0x500 frames exceed a 0x400 block, so the entry is listed as large and spans two blocks.
TEST_F(SamplePlacementTest, EntryLongerThanTheBlockSizeRunsIntoTheNextBlock) {
    const int index = addSample("long.wav", test::pcmWav(1, 16, ramp(0x500)));
    addEntry("long.wav", index, 0, 0x4FF, src16out16);
    // Two blocks of 0x400 words with 16 reserved words at each boundary.
    setUpImage(targetSNDD, 0x1000, 0x1800, 0x400);
    EXPECT_EQ(part.large().count(), 1);

    ASSERT_EQ(place(), 0);
    // Frame 0 follows the first block's 16 reserved words. Frame 0x3DF lands at 0x13EF, the first
    // block's last data word. After 32 reserved words, frame 0x3E0 sits at 0x1410 and frame 0x4FF
    // at 0x1410 + 0x11F = 0x152F.
    EXPECT_EQ(entryNamed("long.wav").address, 0x1010);
    EXPECT_EQ(test::stagedWords(image, 0x1010, 1), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(test::stagedWords(image, 0x13EF, 1), (std::vector<std::uint16_t>{0x3DF}));
    EXPECT_EQ(test::stagedWords(image, 0x140F, 2), (std::vector<std::uint16_t>{0xB0D1, 0x3E0}));
    EXPECT_EQ(test::stagedWords(image, 0x152F, 1), (std::vector<std::uint16_t>{0x4FF}));
}

// On SNDF an entry starts with its two zero words in the block it starts in: a long entry that runs on
// through blocks does not start in a block that has no room left for them.
TEST_F(SamplePlacementTest, SndfEntryLongerThanTheBlockSizeStartsWhereItsPrefixFits) {
    // Blocks of 0x400 words hold 0x3E0 words of data each. The first entry, with its prefix, fills one
    // block and all but one word of the next.
    const int first = addSample("first.wav", test::pcmWav(1, 16, ramp(2 * 0x3E0 - 3)));
    // 2 * 0x3E0 - 3 frames plus the two prefix words make 2 * 0x3E0 - 1 words. Starting at 0x1012
    // (0x10 reserved plus the prefix), they leave one word of room in block 1.
    addEntry("first.wav", first, 0, 2 * 0x3E0 - 4, src16out16);
    const int second = addSample("second.wav", test::pcmWav(1, 16, ramp(0x500)));
    addEntry("second.wav", second, 0, 0x4FF, src16out16);
    setUpImage(targetSNDF, 0x1000, 0x2400, 0x400);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(entryNamed("first.wav").address, 0x1012);
    EXPECT_EQ(image.blocks()[1].wordRoom(), 1u);
    // One word cannot hold the two-word prefix, so the second entry starts in block 2. That block
    // begins at 0x1800; after 0x10 reserved words, the prefix is at 0x1810–0x1811, and the data at
    // 0x1812 starts with frame value 0.
    EXPECT_EQ(entryNamed("second.wav").address, 0x1812);
    EXPECT_EQ(test::stagedWords(image, 0x1810, 3), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(part.unplacedCount(), 0);
}

TEST_F(SamplePlacementTest, NandFlashDataEndsOnTheLastWordOfAPage) {
    const int index = addSample("n.wav", test::pcmWav(1, 16, ramp(100, 1)));
    // The loop starts at frame 0, so the page-end rule applies to the whole 100 frames (0 + 922 +
    // 2 + 99 = 1023).
    addEntry("n.wav", index, 0, 99, src16out16, 0);
    part.setNandType(nand2k);
    setUpImage(targetSNDF, 0x1000, 0x2000, 0x800000);

    ASSERT_EQ(place(), 0);
    // 922 filler words, two words of 0, then the 100 frames: the last at 0x1000 + 1023.
    const std::vector<std::uint16_t> words = test::stagedWords(image, 0x1000, 1025);
    EXPECT_EQ(words[0], 0xADEF);
    EXPECT_EQ(words[921], 0xADEF);
    EXPECT_EQ(words[922], 0);
    EXPECT_EQ(words[923], 0);
    EXPECT_EQ(words[924], 1);
    EXPECT_EQ(words[1023], 100);
    EXPECT_EQ(words[1024], 0);
    EXPECT_EQ(entryNamed("n.wav").address, 0x1000 + 924);
}

// Here the 16-bit pair is placed before any 8-bit entry, whatever the order of adding.
TEST_F(SamplePlacementTest, SixteenBitEntriesFillTheBlockBeforeEightBitOnes) {
    // 16-bit 6 and 3 frames, 8-bit 5 and 5 frames: the 16-bit ones take whole words one after another;
    // the 8-bit ones then share the following words, high lane first.
    const int a = addSample("a.wav", test::pcmWav(1, 16, ramp(6, 1)));
    const int b = addSample("b.wav", test::pcmWav(1, 16, ramp(3, 0x101)));
    const int c = addSample("c.wav", test::pcmWav(1, 8, ramp(5, 1)));
    const int d = addSample("d.wav", test::pcmWav(1, 8, ramp(5, 0x11)));
    addEntry("b.wav", b, 0, 2, src16out16);
    addEntry("c.wav", c, 0, 4, src8out8);
    addEntry("a.wav", a, 0, 5, src16out16);
    addEntry("d.wav", d, 0, 4, src8out8);
    setUpImage(targetSNDD, 0x1000, 0x2000, 0x1000000);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(entryNamed("a.wav").address, 0x1000);
    EXPECT_EQ(entryNamed("b.wav").address, 0x1006);
    EXPECT_EQ(entryNamed("d.wav").address, 0x1009); // added last: before c
    EXPECT_EQ(entryNamed("c.wav").address, 0x1009);
    EXPECT_TRUE(pool.record(d).mapping.highByte);
    EXPECT_FALSE(pool.record(c).mapping.highByte);
    // d's values 0x11, 0x12 fill the high bytes and c's values 1, 2 fill the low bytes, giving
    // 0x1101 and 0x1202.
    EXPECT_EQ(test::stagedWords(image, 0x1009, 2), (std::vector<std::uint16_t>{0x1101, 0x1202}));
}

TEST_F(SamplePlacementTest, StopRequestEndsThePlacementAfterTheCurrentEntry) {
    const int a = addSample("a.wav", test::pcmWav(1, 16, ramp(4)));
    const int b = addSample("b.wav", test::pcmWav(1, 16, ramp(3)));
    addEntry("a.wav", a, 0, 3, src16out16);
    addEntry("b.wav", b, 0, 2, src16out16);
    setUpImage(targetSNDD, 0x1000, 0x2000, 0x1000000);

    SamplePlacer placer(part, pool, image);
    int polls = 0;
    // Stop is requested from the first poll on, so only a.wav, the longer entry placed first, goes
    // in. b.wav stays unplaced, and a single progress value of 0.7 is reported.
    placer.setStopRequested([&polls] { return ++polls >= 1; });
    std::vector<double> progress;
    placer.setProgress([&progress](double value) { progress.push_back(value); });
    EXPECT_EQ(placer.placeSamples(0), -1);
    EXPECT_EQ(part.unplacedCount(), 1);
    EXPECT_EQ(progress, (std::vector<double>{(1.0 / 2.0 + 3.0) / 5.0}));
}

TEST_F(SamplePlacementTest, SndfPeakNormalisationAppliesAcrossChunks) {
    // 24-bit frames -256..255 repeating: the peak 256 << 8 (as 32-bit frames) is 2^16, so every sample is
    // shifted left by 14 and a 16-bit word holds the source value times 64.
    std::vector<int> values;
    // The frame at index f holds f % 512 - 256; for example, frame 24575 holds 255 and frame 29999
    // holds 47.
    for (int frame = 0; frame < 30000; ++frame)
        values.push_back(frame % 512 - 256);
    const int index = addSample("deep.wav", test::pcmWav(1, 24, values));
    // 0x20 in the source-width bits marks the 24-bit source; 0x02 keeps 16-bit output.
    addEntry("deep.wav", index, 0, 29999, 0x20 | 0x02);
    setUpImage(targetSNDF, 0x10000, 0x20000, 0x800000);

    ASSERT_EQ(place(), 0);
    EXPECT_EQ(pool.record(index).mapping.bitScaling, 14);
    const std::uint64_t address = 0x10002;
    EXPECT_EQ(entryNamed("deep.wav").address, static_cast<std::int64_t>(address));
    // With every value scaled by 64, frame 0 (-256) becomes 0xC000 and frame 1 (-255) becomes
    // 0xC040. Frame 24575 (255) gives 0x3FC0, and frame 29999 (47) gives 0x0BC0, followed by an
    // unwritten 0.
    EXPECT_EQ(test::stagedWords(image, address, 2), (std::vector<std::uint16_t>{0xC000, 0xC040}));
    // The second chunk starts at frame 24576, whose value is -256 again.
    EXPECT_EQ(test::stagedWords(image, address + 24575, 3),
              (std::vector<std::uint16_t>{0x3FC0, 0xC000, 0xC040}));
    // Frame 29999 holds 47.
    EXPECT_EQ(test::stagedWords(image, address + 29999, 2), (std::vector<std::uint16_t>{0x0BC0, 0}));
    EXPECT_EQ(part.remarks().count(), 0);
}

} // namespace
} // namespace vtb
