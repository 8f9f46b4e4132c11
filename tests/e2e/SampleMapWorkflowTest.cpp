// Whole compilations around the sample map: the two-step workflow (samples only, then parameters only
// against the map of the first run), samples the map does not hold, a map that cannot be read, and a
// bank whose samples do not all find room.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

std::vector<std::int16_t> ramp(int frames, int step = 100) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(step * i - 3000));
    return samples;
}

std::vector<std::uint16_t> wordsOf(const std::string& bytes) {
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return words;
}

// Where `sequence` first occurs in `words`; -1 when it does not.
std::int64_t find(const std::vector<std::uint16_t>& words, const std::vector<std::uint16_t>& sequence) {
    const auto at = std::search(words.begin(), words.end(), sequence.begin(), sequence.end());
    return at == words.end() ? -1 : at - words.begin();
}

constexpr std::uint32_t pcmStart = 0x100000;
const std::string samplesOnly =
    "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" SeparateBinaries=\"1\" "
    "CompileSamples=\"1\" SampleStartAddress=\"100000\"";
const std::string parametersOnly = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" "
                                   "SeparateBinaries=\"1\" CompileParameters=\"1\"";

class SampleMapWorkflowTest : public BankFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleMapWorkflowTest, ParametersPointAtTheSamplesOfTheFirstRun) {
    const std::string target = GetParam();
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "M", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});

    writeBank(target, {{"M", "inst", 0, 0}}, {}, samplesOnly);
    ASSERT_TRUE(compile()) << output(".log");
    ASSERT_TRUE(outputExists(".map"));
    const std::vector<std::uint16_t> samples = wordsOf(output("_PCM.bin"));
    // The sample's first frames (-3000, -2900) as the first run stored them.
    const std::int64_t index = find(samples, {0xF448, 0xF4AC});
    ASSERT_GE(index, 0);
    const std::uint32_t sampleAddress = pcmStart + static_cast<std::uint32_t>(index);

    writeBank(target, {{"M", "inst", 0, 0}}, {}, parametersOnly);
    ASSERT_TRUE(compile()) << output(".log");
    // The image holds the map's region; its content is the first run's: the parameters are written
    // around it, numbered after it.
    EXPECT_FALSE(outputExists(".bin"));
    const std::vector<std::uint16_t> parameters = wordsOf(output("01.bin"));
    ASSERT_GT(parameters.size(), 0xE8u);
    EXPECT_EQ(parameters[0], 0x6142); // "Ba"
    EXPECT_LT(parameters.size(), pcmStart - bankStart);
    // MB(Start) of the split: the low 8 bits of the address (page 0) and its next 16 bits.
    EXPECT_GE(find(parameters, {static_cast<std::uint16_t>(sampleAddress & 0xFF),
                                static_cast<std::uint16_t>(sampleAddress >> 8)}),
              0)
        << std::hex << "no split points at 0x" << sampleAddress;
    const std::string log = output(".log");
    EXPECT_NE(log.find("'" + base() + "01.bin' belongs to address 0x00080000"), std::string::npos) << log;
    // The map stays for the next parameters-only run.
    EXPECT_TRUE(outputExists(".map"));
}

INSTANTIATE_TEST_SUITE_P(Targets, SampleMapWorkflowTest, ::testing::Values("SNDF", "SNDD"));

// A bank whose samples all lie on one page other than 0: the map names that page in the target's unit,
// and a parameters-only compilation against it points the splits where the samples are, as the
// compilation that placed them did.
struct OnePageCase {
    const char* target;
    const char* startAddress;
    // On page 1 of the target: 0x40000 words for SNDA, 0x400000 for SNDB, 0x1000000 for SNDF.
    const char* sampleStartAddress;
};

class OnePageMapTest : public BankFixture, public ::testing::WithParamInterface<OnePageCase> {};

TEST_P(OnePageMapTest, ParametersOnlyCompilationFindsTheSamplesWhereTheyWerePlaced) {
    const OnePageCase& c = GetParam();
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "M", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    const std::string common = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"" +
                               std::string(c.startAddress) +
                               "\" SeparateBinaries=\"1\" CompileParameters=\"1\"";
    writeBank(c.target, {{"M", "inst", 0, 0}}, {},
              common + " CompileSamples=\"1\" SampleStartAddress=\"" + c.sampleStartAddress + "\"");
    ASSERT_TRUE(compile()) << output(".log");
    const std::string map = output(".map");
    ASSERT_NE(map.find(" 01    "), std::string::npos) << map;
    const std::vector<std::uint16_t> placed = wordsOf(output(".bin"));

    writeBank(c.target, {{"M", "inst", 0, 0}}, {}, common);
    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> parameters = wordsOf(output("01.bin"));
    // The headers differ in what the two compilations hold; the mapping table and the definitions after
    // it are the same.
    constexpr std::size_t headerWords = 0xE8;
    ASSERT_GT(parameters.size(), headerWords);
    ASSERT_GE(placed.size(), parameters.size());
    EXPECT_TRUE(std::equal(parameters.begin() + headerWords, parameters.end(), placed.begin() + headerWords));
}

INSTANTIATE_TEST_SUITE_P(Targets, OnePageMapTest,
                         ::testing::Values(OnePageCase{"SNDA", "10000", "40100"},
                                           OnePageCase{"SNDB", "80000", "400100"},
                                           OnePageCase{"SNDF", "80000", "1000100"}),
                         [](const ::testing::TestParamInfo<OnePageCase>& info) {
                             return std::string(info.param.target);
                         });

class SampleMapCasesTest : public BankFixture {};

TEST_F(SampleMapCasesTest, SampleMissingFromTheMapIsListed) {
    writeWav16("s16.wav", ramp(64));
    writeWav16("other.wav", ramp(64, 50));
    writeInstrument("inst", "M", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDD", {{"M", "inst", 0, 0}}, {}, samplesOnly);
    ASSERT_TRUE(compile()) << output(".log");

    writeInstrument("inst", "M",
                    {{1, 60, "s16.wav", "Mono", 16, "One shot", 31, 63},
                     {61, 127, "other.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDD", {{"M", "inst", 0, 0}}, {}, parametersOnly);
    EXPECT_FALSE(compile());
    EXPECT_FALSE(outputExists("01.bin"));
    // The one-shot entry stores its 64 frames and the 8 frames of silence the chip plays after them.
    const std::string notMapped = base() + "_NotMapped.txt";
    EXPECT_EQ(output("_NotMapped.txt"),
              withCrLf(notMapped + "\n1 unmapped sample data:\n------\n          {" + sampleDirectory() +
                       "}\n\t\t{0x48}other.wav                      16bits\n\nTotal size: 0x90 bytes"));
    const std::string log = output(".log");
    EXPECT_NE(log.find(withCrLf("Some of the samples (1) could not be found in the map file\n  (check file " +
                                notMapped + ")")),
              std::string::npos)
        << log;
    // No partial map in a parameters-only run, and the map read stays.
    EXPECT_FALSE(outputExists("_PartialMap.txt"));
    EXPECT_TRUE(outputExists(".map"));
}

TEST_F(SampleMapCasesTest, MalformedMapStopsWithTheLineInTheLog) {
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "M", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    scratch.write("bank.map", "; map\ns16.wav 00 100009 FFFFFFFFFFFF 0 2 0.1\t" + sampleDirectory() + "\n");
    writeBank("SNDD", {{"M", "inst", 0, 0}}, {}, parametersOnly);
    EXPECT_FALSE(compile());
    EXPECT_FALSE(outputExists("01.bin"));
    EXPECT_FALSE(outputExists(".bin"));
    const std::string log = output(".log");
    EXPECT_NE(log.find("Map file '" + base() +
                       ".map', line 2: the end field 'FFFFFFFFFFFF' is not a "
                       "hexadecimal number below 0x100000000"),
              std::string::npos)
        << log;
}

TEST_F(SampleMapCasesTest, SamplesWithoutRoomLeaveAPartialMap) {
    // One SNDD instrument of two 16-bit splits: its part ends at 0x8020B (as in the small SNDD bank),
    // where the samples follow, and the image ends at 0x80400. a.wav (420 frames) takes 0x8020B-0x803AE;
    // the 0x51 words left cannot take b.wav (400 frames), although the image had room for both when
    // its free space was first measured.
    writeWav16("a.wav", ramp(420, 10));
    writeWav16("b.wav", ramp(400, 10));
    writeInstrument("inst", "L",
                    {{1, 60, "a.wav", "Mono", 16, "Forward", 16, 419},
                     {61, 127, "b.wav", "Mono", 16, "Forward", 16, 399}});
    writeBank("SNDD", {{"L", "inst", 0, 0}});
    std::string bank = scratch.read("bank.vtb");
    const std::string endFlag = "EndAddressFlag=\"0\"";
    bank.replace(bank.find(endFlag), endFlag.size(), "EndAddressFlag=\"1\" EndAddress=\"80400\"");
    scratch.write("bank.vtb", bank);
    scratch.write("bank.map", "stale");

    EXPECT_FALSE(compile());
    EXPECT_FALSE(outputExists(".bin"));
    EXPECT_FALSE(outputExists(".map"));
    const std::string notMapped = base() + "_NotMapped.txt";
    const std::string log = output(".log");
    // Free words: 0x5B in front of the samples (the instrument part is not built yet) and 0x51 after a.wav.
    EXPECT_NE(
        log.find(withCrLf("Not enough free space (0xac left) - some samples (1) are not mapped!\n  (check "
                          "file " +
                          notMapped + ")")),
        std::string::npos)
        << log;
    EXPECT_EQ(output("_NotMapped.txt"),
              withCrLf(notMapped + "\n1 unmapped sample data:\n------\n          {" + sampleDirectory() +
                       "}\n\t\t{0x190}b.wav                          16bits\n\nTotal size: 0x320 bytes"));
    EXPECT_EQ(output("_PartialMap.txt"),
              "; sample name                 page    start  end   removed    h/l  size(kB)\t; " + base() +
                  "_PartialMap.txt\na.wav                          00    08020B 0803AE  0000       2     0.8 "
                  "     \t" +
                  sampleDirectory() + "\n");
}

} // namespace
} // namespace vtb::test
