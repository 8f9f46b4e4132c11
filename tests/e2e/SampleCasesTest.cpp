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
    // played (forward loop over its last 100 frames), makes one entry of length 0x40010. The sample part
    // is placed explicitly at 0x81000 (parameters and samples compiled in one run, with a sample start
    // address), so that its addresses do not depend on the size of the SNDA instrument in front of it.
    constexpr int frames = 0x40010;
    std::vector<std::uint8_t> bytes(frames);
    for (int i = 0; i < frames; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    writeWav8("long.wav", bytes);
    writeInstrument("inst", "Long", {{1, 127, "long.wav", "Mono", 8, "Forward", frames - 100, frames - 1}});
    writeBank("SNDA", {{"Long", "inst", 0, 0}}, {},
              "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" SeparateBinaries=\"1\" "
              "CompileSamples=\"1\" CompileParameters=\"1\" SampleStartAddress=\"81000\"");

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

    // The entry runs over the block boundary 0xC0000. The 8-bit data starts in the high lane at
    // 0x81000 (no prefix on this target). The block ends with 16 reserved words 0xBFFF0-0xBFFFF, the
    // next one begins with 16 more, and the data goes on at 0xC0010: 0xBFFF0 - 0x81000 = 0x3EFF0 frames
    // before the boundary, the remaining 0x40010 - 0x3EFF0 = 0x1020 frames at 0xC0010-0xC102F. Stored
    // byte: (7 i mod 256) with its top bit inverted.
    const std::vector<std::uint16_t> words = binaryWords();
    EXPECT_EQ(wordAt(words, 0x81000) & 0xFF00, 0x8000); // frame 0
    EXPECT_EQ(wordAt(words, 0x81001) & 0xFF00, 0x8700); // frame 1
    EXPECT_EQ(wordAt(words, 0xBFFEF) & 0xFF00, 0x0900); // frame 0x3EFEF: source byte 0x89
    for (std::uint32_t address = 0xBFFF0; address < 0xC0010; ++address)
        ASSERT_EQ(wordAt(words, address), 0xB0D1) << std::hex << "word at 0x" << address;
    EXPECT_EQ(wordAt(words, 0xC0010) & 0xFF00, 0x1000); // frame 0x3EFF0: source byte 0x90
    EXPECT_EQ(wordAt(words, 0xC102F) & 0xFF00, 0xE900); // frame 0x4000F: source byte 0x69

    // The instrument part lies in front of the sample start, right after the MIDI mapping table:
    // SNDA (P = 16), no drumsets, program 0 with one variation: 16 + 129 + 0 + 3 + 4 = 152 = 0x98
    // words at 0x800E8, so "Long" is defined at 0x800E8 + 0x98 = 0x80180, on page 8. Program 0's list
    // is at index 16 + 129 + 3 = 148 (0x800E8 + 148 = 0x8017C).
    EXPECT_EQ(wordAt(words, 0x800E8), 148);
    EXPECT_EQ(wordAt(words, 0x800E8 + 1), 0x0008);
    EXPECT_EQ(wordAt(words, 0x800E8 + 17), 0x017C);
    const std::vector<std::uint16_t> programList = {0x0000, 0x0180, 0xFFFF, 0xFFFF};
    for (std::uint32_t i = 0; i < programList.size(); ++i)
        EXPECT_EQ(wordAt(words, 0x8017C + i), programList[i]) << "program 0 list word " << i;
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
// One instrument on program 0: MIDI table 64 + 129 + 0 + 3 + 4 = 200 = 0xC8 words, so the instrument
// part starts at 0x80000 + 0xE8 + 0xC8 = 0x801B0. The instrument (flags 1 + layer 1 + split definition
// 3 + area 42 = 47 = 0x2F words) ends at 0x801DE and the samples follow at 0x801DF with the two SNDF
// prefix words, frame 0 at 0x801E1, so the first filled frame (64) is at 0x80221.
TEST_P(ShortSampleTest, FillsBeyondTheEndOfTheFile) {
    const ShortSampleCase& shortCase = GetParam();
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "S",
                    {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 63 + shortCase.framesBeyondEnd}});
    writeBank("SNDF", {{"S", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    EXPECT_EQ(wordAt(words, 0x801E1), 0xF448);
    EXPECT_EQ(wordAt(words, 0x801E1 + 63), 0x0CE4);
    for (int i = 0; i < shortCase.framesBeyondEnd; ++i)
        EXPECT_EQ(wordAt(words, 0x80221 + static_cast<std::uint32_t>(i)), shortCase.fillWord)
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
    // The length of a file without a loop is counted 8 frames past its last frame: 64 + 8 is the first
    // end point beyond it.
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "S", {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 72}});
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
    // comes first. The instrument starts at 0x801B0 (as for a single instrument on program 0): flags,
    // layer and two split definitions (8 words), then the areas of 42 words at 0x801B8 and 0x801E2;
    // 8 + 84 = 92 = 0x5C words. The samples follow at 0x801B0 + 0x5C = 0x8020C:
    // left: prefix 0x8020C-0x8020D, data 0x8020E-0x80235; right: prefix 0x80236-0x80237, data from 0x80238.
    EXPECT_EQ(wordAt(words, 0x8020C), 0x0000);
    EXPECT_EQ(wordAt(words, 0x8020D), 0x0000);
    EXPECT_EQ(wordAt(words, 0x8020E), 0x1000);
    EXPECT_EQ(wordAt(words, 0x80235), 0x1027);
    EXPECT_EQ(wordAt(words, 0x80236), 0x0000);
    EXPECT_EQ(wordAt(words, 0x80237), 0x0000);
    EXPECT_EQ(wordAt(words, 0x80238), 0x2000);
    EXPECT_EQ(wordAt(words, 0x8025F), 0x2027);
    // Each split's MB(Start) (offset 15) holds the address of its channel: low 8 bits in word 1, the
    // next 16 in word 2.
    constexpr std::uint32_t instrument = 0x801B0;
    EXPECT_EQ(wordAt(words, instrument + 4), 0x01BA); // pointer of the left split: 0x801B8 + 2
    EXPECT_EQ(wordAt(words, instrument + 7), 0x01E4); // pointer of the right split: 0x801E2 + 2
    EXPECT_EQ(wordAt(words, 0x801B8 + 15 + 1), 0x000E);
    EXPECT_EQ(wordAt(words, 0x801B8 + 15 + 2), 0x0802);
    EXPECT_EQ(wordAt(words, 0x801E2 + 15 + 1), 0x0038);
    EXPECT_EQ(wordAt(words, 0x801E2 + 15 + 2), 0x0802);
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
    // The instrument from 0x801B0: flags, layer, one split definition (5 words) and an area of 44
    // words, the stereo split's MB(Start) having 5 words: 49 = 0x31 words. The same two entries as for
    // two splits follow at 0x801B0 + 0x31 = 0x801E1: left prefix 0x801E1-0x801E2, data from 0x801E3;
    // right prefix 0x8020B-0x8020C, data from 0x8020D to 0x80234. MB(Start) holds the start address of
    // the left data in words 1 and 2, of the right data in words 3 (low 8 bits, page 0 in the high
    // byte) and 4.
    EXPECT_EQ(wordAt(words, 0x801E3), 0x1000);
    EXPECT_EQ(wordAt(words, 0x8020D), 0x2000);
    constexpr std::uint32_t instrument = 0x801B0;
    EXPECT_EQ(wordAt(words, instrument + 2), 0x8000); // split definition: Stereo (bit 15), notes from 1
    EXPECT_EQ(wordAt(words, instrument + 3), 0xFF7F);
    EXPECT_EQ(wordAt(words, instrument + 4), 0x01B7); // pointer: 0x801B0 + 5 + 2
    constexpr std::uint32_t start = instrument + 5 + 15;
    EXPECT_EQ(wordAt(words, start + 1), 0x00E3);
    EXPECT_EQ(wordAt(words, start + 2), 0x0801);
    EXPECT_EQ(wordAt(words, start + 3), 0x000D);
    EXPECT_EQ(wordAt(words, start + 4), 0x0802);
    EXPECT_EQ(words.size(), 0x80235 - bankStart);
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
    // The instrument (47 words) at 0x801B0, its area at 0x801B5; the sample follows at 0x801DF:
    // prefix 0x801DF-0x801E0, frame 10 (-2000) at 0x801E1, frame 50 (2000) at 0x80209.
    EXPECT_EQ(wordAt(words, 0x801E0), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801E1), 0xF830);
    EXPECT_EQ(wordAt(words, 0x80209), 0x07D0);
    // Frame 0 would lie at A = 0x801E1 - 10 = 0x801D7, so: sample start 10 + A = 0x801E1 in MB(Start)
    // (offset 15); loop start 16 + A = 0x801E7 in MA2(Loop) (offset 13: high 16 bits, then low 8 bits
    // over the type bit); loop end 50 + A = 0x80209 in MB(End|FxMix) (offset 18, after the mix word).
    constexpr std::uint32_t area = 0x801B5;
    EXPECT_EQ(wordAt(words, 0x801B0 + 4), 0x01B7);
    EXPECT_EQ(wordAt(words, area + 15 + 1), 0x00E1);
    EXPECT_EQ(wordAt(words, area + 15 + 2), 0x0801);
    EXPECT_EQ(wordAt(words, area + 13), 0x0801);
    EXPECT_EQ(wordAt(words, area + 13 + 1), 0xE701);
    EXPECT_EQ(wordAt(words, area + 18), 0x0001); // mix, no one-shot
    EXPECT_EQ(wordAt(words, area + 18 + 1), 0x0009);
    EXPECT_EQ(wordAt(words, area + 18 + 2), 0x0802);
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
    // One instrument of 47 words on program 0 at 0x801B0: the sample follows at 0x801DF, data from
    // 0x801E1 after the two prefix words.
    EXPECT_EQ(wordAt(words, 0x801E1), 0xB000);
    EXPECT_EQ(wordAt(words, 0x801E1 + 20), 0x0000);
    EXPECT_EQ(wordAt(words, 0x801E1 + 21), 0x0400);
    EXPECT_EQ(wordAt(words, 0x801E1 + 39), 0x4C00);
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
