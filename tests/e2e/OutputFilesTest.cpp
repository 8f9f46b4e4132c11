// Whole compilations that change how the output is written: a relocatable bank, encrypted sample
// data, a second run after a failed one, and an output name that cannot be written.

#include "BankFixture.h"

#include "platform/Version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

std::vector<std::int16_t> ramp(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(100 * i - 3000));
    return samples;
}

class OutputFilesTest : public BankFixture {
  protected:
    // One instrument, one split on a 64-frame 16-bit sample, on program 0.
    void writeSingleInstrumentBank(const std::string& settings = standardSettings) {
        writeWav16("s16.wav", ramp(64));
        writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
        writeBank("SNDF", {{"B", "inst", 0, 0}}, {}, settings);
    }
};

// The header reserved at a block boundary needs room for the boundary words it replaces, also when the
// instrument part in front of the samples is shorter than they are.
TEST_F(OutputFilesTest, HeaderFitsAtAndOffBlockBoundariesWhateverTheInstrumentPartsSize) {
    writeWav16("s16.wav", ramp(64));
    struct Case {
        const char* name;
        const char* settings;
        int splits;
    };
    const Case cases[] = {
        {"relocatable, instrument without splits", "Relocatable=\"1\" Encryption=\"0\"", 0},
        {"relocatable, instrument of three splits", "Relocatable=\"1\" Encryption=\"0\"", 3},
        {"start 0, instrument without splits", "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"0\"", 0},
        {"start 0x10, instrument without splits", "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"10\"", 0},
        {"start on the second block, no splits", "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"800000\"", 0},
        {"start on the second block, three splits", "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"800000\"", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SplitSetup> splits;
        for (int split = 0; split < c.splits; ++split)
            splits.push_back({40 * split + 1, 40 * split + 40, "s16.wav", "Mono", 16, "One shot", 31, 63});
        writeInstrument("inst", "B", splits);
        writeBank("SNDF", {{"B", "inst", 0, 0}}, {}, c.settings);
        EXPECT_TRUE(compile()) << output(".log");
    }
}

TEST_F(OutputFilesTest, RelocatableBankStartsAtZeroAndTellsWhereItMayGo) {
    writeSingleInstrumentBank("Relocatable=\"1\" Encryption=\"0\" StartAddress=\"80000\"");

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    // From address 0: header 0xE8, MIDI table 64 + 129 + 0 + 3 + 4 = 0xC8 words, the instrument
    // (5 + 42 = 47 words) 0x1B0-0x1DE, the sample with its two prefix words 0x1DF-0x220; W = 0x221 words.
    ASSERT_EQ(words.size(), 0x221u);
    const std::vector<std::uint16_t> header = {
        0x6142, 0x6B6E, // "Bank"
        0x0000, 0x0000, // start address 0 (the start address attribute is not read)
        0x0221, 0x0000, // end of the used image
        0x0000, 0x0080, // block size
    };
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(words[i], header[i]) << "header word " << i;
    EXPECT_EQ(words[72], 0x0003);       // flags: relocatable 1 + no 32-bit key 2
    EXPECT_EQ(words[0xE8 + 1], 0x0000); // page table: page 0
    EXPECT_EQ(words[0x1E1], 0xF448);
    EXPECT_EQ(words[0x1B0 + 4], 0x01B7); // split pointer: 0x1B0 + 5 + 2
    // MB(Start) of the split (area 0x1B5, offset 15): Par = 0x1E1, low 8 bits in word 1 and the next
    // 16 bits in word 2.
    EXPECT_EQ(words[0x1B5 + 15 + 1], 0x00E1);
    EXPECT_EQ(words[0x1B5 + 15 + 2], 0x0001);

    // (0x800000 - 0x221) / 0x10000 = 0x7F. An information line makes the log the issue log.
    const std::string log = output(".log");
    ASSERT_EQ(log.rfind("\t\t\t\t\t[", 0), 0u) << log;
    EXPECT_EQ(
        log.substr(log.find("\r\n") + 2),
        withCrLf("{version " + std::string(versionText) + " }\n\n1 information message about soundbank\n------\n"
                 "Info: This relocatable soundbank can be used at address equal to 'multiple of 0x80:0000 + "
                 "N * 0x1:0000' where N is 0-0x7f\n\n\n\nMemory allocation\n------\n\n"));
}

TEST_F(OutputFilesTest, EncryptionChangesOnlyTheSampleWords) {
    writeSingleInstrumentBank();
    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> plain = binaryWords();

    const std::string key = "00112233445566778899AABBCCDDEEFF";
    writeSingleInstrumentBank("Relocatable=\"0\" Encryption=\"1\" EncryptionKey=\"" + key +
                              "\" StartAddress=\"80000\"");
    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> encrypted = binaryWords();

    ASSERT_EQ(encrypted.size(), plain.size());
    // Samples at 0x801DF (after the 0xE8 + 0xC8 words of header and table and the instrument of 47
    // words): two prefix words and 64 data words, 0x801DF-0x80220, are encrypted; everything else is
    // the same but the flags word.
    for (std::uint32_t address = 0x80000; address < 0x80000 + plain.size(); ++address) {
        const std::size_t i = address - bankStart;
        if (i == 72)
            EXPECT_EQ(encrypted[i], 0x0006); // flags: encryption 4 + no 32-bit key 2
        else if (address >= 0x801DF && address <= 0x80220)
            EXPECT_NE(encrypted[i], plain[i]) << std::hex << "sample word at 0x" << address;
        else
            EXPECT_EQ(encrypted[i], plain[i]) << std::hex << "word at 0x" << address;
    }
    const std::string log = output(".log");
    EXPECT_NE(log.find(withCrLf("------\nEncryption key used: 0x" + key + "\n")), std::string::npos) << log;
}

TEST_F(OutputFilesTest, SecondRunRemovesTheStaleMissingReport) {
    writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{"B", "inst", 0, 0}});
    EXPECT_FALSE(compile());
    ASSERT_TRUE(outputExists("_Missing.txt"));

    writeWav16("s16.wav", ramp(64));
    EXPECT_TRUE(compile()) << output(".log");
    EXPECT_FALSE(outputExists("_Missing.txt"));
    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_EQ(output(".log").rfind("Soundbank build OK.", 0), 0u);
}

TEST_F(OutputFilesTest, UnwritableOutputFails) {
    writeSingleInstrumentBank();
    // A directory in the place of the binary file: the cleanup leaves directories alone and the file
    // cannot be created.
    std::filesystem::create_directory(scratch.file("bank.bin"));

    EXPECT_FALSE(compile());
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("bank.bin")));
}

} // namespace
} // namespace vtb::test
