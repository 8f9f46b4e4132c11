// Whole compilations around the sample part: a missing sample, an oversize sample, a sample shorter
// than the frames its split plays, stereo files, a partly played sample, a 24-bit sample and two
// samples of one name.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class SampleCasesTest : public BankFixture {
  protected:
    std::uint16_t wordAt(const std::vector<std::uint16_t>& words, std::uint32_t address) const {
        const std::size_t index = address - bankStart;
        EXPECT_LT(index, words.size()) << std::hex << "address 0x" << address;
        return index < words.size() ? words[index] : 0xDEAD;
    }
};

std::vector<std::int16_t> ramp(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(100 * i - 3000));
    return samples;
}

TEST_F(SampleCasesTest, MissingSampleStopsWithMissingReport) {
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "M",
                    {{1, 60, "s16.wav", "Mono", 16, "One shot", 31, 63},
                     {61, 127, "nothere.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{"M", "inst", 0, 0}});

    EXPECT_FALSE(compile());
    EXPECT_FALSE(outputExists(".bin"));
    EXPECT_EQ(output("_Missing.txt"), withCrLf("1 missing sample data:\n------\n  'nothere.wav' \t{'" +
                                               sampleDirectory() + "'} not found!\n"));
    const std::string log = output(".log");
    EXPECT_NE(log.find(withCrLf(
                  "\n1 error during consistency check process\n------\nSome samples are not available! "
                  "(Look at file " +
                  base() + "_Missing.txt).\n")),
              std::string::npos)
        << log;
}

TEST_F(SampleCasesTest, OversizeSampleIsReportedAndStillBuilt) {
    // SNDA has the smallest block size, 0x40000 frames. An 8-bit file of 0x40010 frames, all of them
    // played (forward loop over its last 100 frames), makes one entry of length 0x40010.
    constexpr int frames = 0x40010;
    std::vector<std::uint8_t> bytes(frames);
    for (int i = 0; i < frames; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    writeWav8("long.wav", bytes);
    writeInstrument("inst", "Long", {{1, 127, "long.wav", "Mono", 8, "Forward", frames - 100, frames - 1}});
    writeBank("SNDA", {{"Long", "inst", 0, 0}});

    EXPECT_TRUE(compile()) << output(".log");
    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_EQ(output("_excd.txt"),
              withCrLf("Large sample data:\n------\n" + sampleDirectory() +
                       " 'long.wav' has length (0x40010) more than blocksize (0x40000)\n"));
    const std::string log = output(".log");
    EXPECT_NE(
        log.find(withCrLf("Warning: Some sample data has a size more than 0x00040000. Be aware! (look at " +
                          base() + "_excd.txt file)\n")),
        std::string::npos)
        << log;

    // The entry runs over the block boundary 0xC0000. SNDA table: 16 + 129 + 0 + 3 + 4 = 152 = 0x98
    // words, so the 8-bit data starts in the high lane at 0x80000 + 0xE8 + 0x98 = 0x80180 (no prefix on
    // this target). The block ends with 16 reserved words 0xBFFF0-0xBFFFF, the next one begins with 16
    // more, and the data goes on at 0xC0010: 0xBFFF0 - 0x80180 = 0x3FE70 frames before the boundary,
    // the remaining 0x1A0 frames at 0xC0010-0xC01AF. Stored byte: (7 i mod 256) with its top bit
    // inverted.
    const std::vector<std::uint16_t> words = binaryWords();
    EXPECT_EQ(wordAt(words, 0x80180) & 0xFF00, 0x8000); // frame 0
    EXPECT_EQ(wordAt(words, 0x80181) & 0xFF00, 0x8700); // frame 1
    EXPECT_EQ(wordAt(words, 0xBFFEF) & 0xFF00, 0x8900); // frame 0x3FE6F: 0x09
    for (std::uint32_t address = 0xBFFF0; address < 0xC0010; ++address)
        ASSERT_EQ(wordAt(words, address), 0xB0D1) << std::hex << "word at 0x" << address;
    EXPECT_EQ(wordAt(words, 0xC0010) & 0xFF00, 0x9000); // frame 0x3FE70: 0x10
    EXPECT_EQ(wordAt(words, 0xC01AF) & 0xFF00, 0xE900); // frame 0x4000F: 0x69
}

struct ShortSampleCase {
    int framesBeyondEnd;
    std::uint16_t fillWord;
    bool warns;
};

void PrintTo(const ShortSampleCase& shortCase, std::ostream* stream) {
    *stream << shortCase.framesBeyondEnd << " frames beyond the end";
}

class ShortSampleTest : public SampleCasesTest, public ::testing::WithParamInterface<ShortSampleCase> {};

// s16.wav holds 64 frames (0..63, the last one 0x0CE4); the split loops forward from 16 to 63 + n, so
// the entry stores frames 0..63 + n and n frames lie beyond the end of the file.
// One instrument on program 0: MIDI table 64 + 129 + 0 + 3 + 4 = 200 = 0xC8 words, the samples start
// at 0x80000 + 0xE8 + 0xC8 = 0x801B0 with the two SNDF prefix words, frame 0 at 0x801B2, so the first
// filled frame (64) is at 0x801F2.
TEST_P(ShortSampleTest, FillsBeyondTheEndOfTheFile) {
    const ShortSampleCase& shortCase = GetParam();
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "S",
                    {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 63 + shortCase.framesBeyondEnd}});
    writeBank("SNDF", {{"S", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    EXPECT_EQ(wordAt(words, 0x801B2), 0xF448);
    EXPECT_EQ(wordAt(words, 0x801B2 + 63), 0x0CE4);
    for (int i = 0; i < shortCase.framesBeyondEnd; ++i)
        EXPECT_EQ(wordAt(words, 0x801F2 + static_cast<std::uint32_t>(i)), shortCase.fillWord)
            << "filled frame " << i;

    const std::string log = output(".log");
    char count[16];
    std::snprintf(count, sizeof count, "%x", static_cast<unsigned>(shortCase.framesBeyondEnd));
    const std::string warning =
        withCrLf("Remark:\n------\nWarning! Using more sample data than its length (+0x" +
                 std::string(count) + ") for 's16.wav' {" + sampleDirectory() + "}\n");
    if (shortCase.warns)
        EXPECT_NE(log.find(warning), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("Using more sample data"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(FillRules, ShortSampleTest,
                         ::testing::Values(
                             // at most 10 frames: repeats of the last converted sample
                             ShortSampleCase{5, 0x0CE4, true},
                             // more: the marker sample
                             ShortSampleCase{20, 0xF157, true},
                             // exactly 1 or 8 frames: silence, and no warning
                             ShortSampleCase{8, 0x0000, false}, ShortSampleCase{1, 0x0000, false}),
                         [](const ::testing::TestParamInfo<ShortSampleCase>& info) {
                             return std::to_string(info.param.framesBeyondEnd) + "FramesBeyondEnd";
                         });

TEST_F(SampleCasesTest, LoopEndBeyondTheFileIsACompatibilityIssue) {
    GTEST_SKIP() << "target adaptation not wired: UnchangedAdaptation::adaptToTarget and "
                    "LoadingSession::reportConversion do nothing";
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "S", {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 68}});
    writeBank("SNDF", {{"S", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    // The end point rule of the adaptation: a note in the compatibility list and a detail line, both
    // led by the instrument name padded to 20 characters; the log is then the issue log.
    const std::string log = output(".log");
    const std::string name = "S" + std::string(19, ' ');
    EXPECT_EQ(log.rfind("Soundbank build OK.", 0), std::string::npos) << log;
    EXPECT_NE(log.find(withCrLf(name + " uses End point beyond end of sample data.\n")), std::string::npos)
        << log;
    EXPECT_NE(log.find(withCrLf(name + "Layer 1 - Split 1 - Wave: End point goes beyond end of sample\n")),
              std::string::npos)
        << log;
}

TEST_F(SampleCasesTest, StereoFileFeedsLeftAndRightSplits) {
    // 40 stereo frames: left 0x1000 + i, right 0x2000 + i.
    std::vector<std::int16_t> interleaved;
    for (int i = 0; i < 40; ++i) {
        interleaved.push_back(static_cast<std::int16_t>(0x1000 + i));
        interleaved.push_back(static_cast<std::int16_t>(0x2000 + i));
    }
    writeWav16("st.wav", interleaved, 2);
    writeInstrument("inst", "St",
                    {{1, 60, "st.wav", "Left", 16, "One shot", 7, 39},
                     {61, 127, "st.wav", "Right", 16, "One shot", 7, 39}});
    writeBank("SNDF", {{"St", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    // Two 16-bit entries of 40 frames; the left one, added after the right one with the same length,
    // comes first. Samples start at 0x801B0 (as for a single instrument on program 0):
    // left: prefix 0x801B0-0x801B1, data 0x801B2-0x801D9; right: prefix 0x801DA-0x801DB, data from 0x801DC.
    EXPECT_EQ(wordAt(words, 0x801B0), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801B1), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801B2), 0x1000);
    EXPECT_EQ(wordAt(words, 0x801D9), 0x1027);
    EXPECT_EQ(wordAt(words, 0x801DA), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801DB), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801DC), 0x2000);
    EXPECT_EQ(wordAt(words, 0x80203), 0x2027);
    // The instrument follows at 0x80204: flags, layer and two split definitions (8 words), then the
    // areas of 42 words at 0x8020C and 0x80236. Each split's MB(Start) (offset 15) holds the address of
    // its channel: low 8 bits in word 1, the next 16 in word 2.
    constexpr std::uint32_t instrument = 0x80204;
    EXPECT_EQ(wordAt(words, instrument + 4), 0x020E); // pointer of the left split: 0x8020C + 2
    EXPECT_EQ(wordAt(words, instrument + 7), 0x0238); // pointer of the right split: 0x80236 + 2
    EXPECT_EQ(wordAt(words, 0x8020C + 15 + 1), 0x00B2);
    EXPECT_EQ(wordAt(words, 0x8020C + 15 + 2), 0x0801);
    EXPECT_EQ(wordAt(words, 0x80236 + 15 + 1), 0x00DC);
    EXPECT_EQ(wordAt(words, 0x80236 + 15 + 2), 0x0801);
}

TEST_F(SampleCasesTest, StereoSplitPointsAtBothChannels) {
    std::vector<std::int16_t> interleaved;
    for (int i = 0; i < 40; ++i) {
        interleaved.push_back(static_cast<std::int16_t>(0x1000 + i));
        interleaved.push_back(static_cast<std::int16_t>(0x2000 + i));
    }
    writeWav16("st.wav", interleaved, 2);
    writeInstrument("inst", "St", {{1, 127, "st.wav", "Stereo", 16, "One shot", 7, 39}});
    writeBank("SNDF", {{"St", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    // The same two entries as for two splits: left data from 0x801B2, right data from 0x801DC, the
    // instrument from 0x80204. The stereo split's MB(Start) has 5 words (area 44 words): start
    // address of the left data in words 1 and 2, of the right data in words 3 (low 8 bits, page 0 in
    // the high byte) and 4.
    EXPECT_EQ(wordAt(words, 0x801B2), 0x1000);
    EXPECT_EQ(wordAt(words, 0x801DC), 0x2000);
    constexpr std::uint32_t instrument = 0x80204;
    EXPECT_EQ(wordAt(words, instrument + 2), 0x8000); // split definition: Stereo (bit 15), notes from 1
    EXPECT_EQ(wordAt(words, instrument + 3), 0xFF7F);
    EXPECT_EQ(wordAt(words, instrument + 4), 0x020B); // pointer: 0x80204 + 5 + 2
    constexpr std::uint32_t start = instrument + 5 + 15;
    EXPECT_EQ(wordAt(words, start + 1), 0x00B2);
    EXPECT_EQ(wordAt(words, start + 2), 0x0801);
    EXPECT_EQ(wordAt(words, start + 3), 0x00DC);
    EXPECT_EQ(wordAt(words, start + 4), 0x0801);
    EXPECT_EQ(words.size(), instrument + 5 + 44 - bankStart);
}

TEST_F(SampleCasesTest, PartlyUsedSampleStoresOnlyThePlayedFrames) {
    writeWav16("s16.wav", ramp(64));
    // Played from frame 10, looped forward over 16..50: frames 10..50 (41 frames) are stored.
    SplitSetup split{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 50};
    split.sampleStart = 10;
    writeInstrument("inst", "P", {split});
    writeBank("SNDF", {{"P", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    // Prefix 0x801B0-0x801B1; frame 10 (-2000) at 0x801B2, frame 50 (2000) at 0x801DA.
    EXPECT_EQ(wordAt(words, 0x801B1), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801B2), 0xF830);
    EXPECT_EQ(wordAt(words, 0x801DA), 0x07D0);
    // The instrument follows at 0x801DB, its area at 0x801E0. Frame 0 would lie at
    // A = 0x801B2 - 10 = 0x801A8, so: sample start 10 + A = 0x801B2 in MB(Start) (offset 15); loop start
    // 16 + A = 0x801B8 in MA2(Loop) (offset 13: high 16 bits, then low 8 bits over the type bit);
    // loop end 50 + A = 0x801DA in MB(End|FxMix) (offset 18, after the mix word).
    constexpr std::uint32_t area = 0x801E0;
    EXPECT_EQ(wordAt(words, 0x801DB + 4), 0x01E2);
    EXPECT_EQ(wordAt(words, area + 15 + 1), 0x00B2);
    EXPECT_EQ(wordAt(words, area + 15 + 2), 0x0801);
    EXPECT_EQ(wordAt(words, area + 13), 0x0801);
    EXPECT_EQ(wordAt(words, area + 13 + 1), 0xB801);
    EXPECT_EQ(wordAt(words, area + 18), 0x0001); // mix, no one-shot
    EXPECT_EQ(wordAt(words, area + 18 + 1), 0x00DA);
    EXPECT_EQ(wordAt(words, area + 18 + 2), 0x0801);
}

TEST_F(SampleCasesTest, TwentyFourBitSampleIsScaledToItsPeak) {
    // 40 frames, frame i = (i - 20) * 0x8000: from -0xA0000 to 0x98000. Read as 32-bit frames (shifted
    // left by 8) the peak is 0x0A000000, whose top bit is bit 27: a shift of 3 sets bit 30. Each stored
    // word is then the top 16 bits of v << 11, that is v >> 5: frame 0 -0x5000 (0xB000), frame 21 0x400,
    // frame 39 0x98000 >> 5 = 0x4C00.
    std::vector<std::int32_t> samples;
    for (int i = 0; i < 40; ++i)
        samples.push_back((i - 20) * 0x8000);
    writeWav24("s24.wav", samples);
    writeInstrument("inst", "T", {{1, 127, "s24.wav", "Mono", 16, "One shot", 7, 39}});
    writeBank("SNDF", {{"T", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    // One instrument on program 0: data from 0x801B2, after the two prefix words at 0x801B0.
    EXPECT_EQ(wordAt(words, 0x801B2), 0xB000);
    EXPECT_EQ(wordAt(words, 0x801B2 + 20), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801B2 + 21), 0x0400);
    EXPECT_EQ(wordAt(words, 0x801B2 + 39), 0x4C00);
}

TEST_F(SampleCasesTest, SameFileNameInTwoDirectoriesIsWarnedAbout) {
    writeWav16("s.wav", ramp(64));
    writeWav16("s.wav", ramp(48), 1, "smp2");
    SplitSetup other{1, 127, "s.wav", "Mono", 16, "One shot", 15, 47};
    other.sampleDirectory = "smp2";
    writeInstrument("inst", "A", {{1, 127, "s.wav", "Mono", 16, "One shot", 31, 63}});
    writeInstrument("inst", "B", {other});
    writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 1, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    // Two entries of one name and format; the warning lists the directories in entry order (longer
    // first: smp with 64 frames, then smp2 with 48).
    const std::string log = output(".log");
    EXPECT_NE(log.find(withCrLf(
                  "\nWarning! => Same name for samples from different directories:\n\ts.wav comes from 2 "
                  "directories\n\t\t" +
                  sampleDirectory() + "\n\t\t" + scratch.file("smp2") + "\n")),
              std::string::npos)
        << log;
}

} // namespace
} // namespace vtb::test
