// Whole compilations of SNDF banks stored in NAND flash: they build, and a sample used with different
// loop points is reported in the NAND report with the line the log needs.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class NandFlashBankTest : public BankFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    [[nodiscard]] std::string memory() const { return GetParam(); }
    [[nodiscard]] std::string reportSuffix() const { return memory() == "NAND 2k" ? "_NDF2k.tsv" : "_NDF4k.tsv"; }
    [[nodiscard]] std::string settings() const { return standardSettings + " TargetMemory=\"" + memory() + "\""; }
};

std::vector<std::int16_t> tone(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(0x100 + i));
    return samples;
}

// The filler in front of a sample puts its start and its page-crossing loop where the chip can stream
// them: the start not in the last 24 words of a page, the loop starting in the first half of its page and
// ending in the last 25 words of a half page.
TEST_P(NandFlashBankTest, SamplesAndLoopsSitOnPlayablePagePositions) {
    writeWav16("a.wav", tone(3000));
    writeInstrument("inst", "N", {{1, 127, "a.wav", "Mono", 16, "Forward", 100, 2999}});
    writeBank("SNDF", {{"N", "inst", 0, 0}}, {}, settings());

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    const std::vector<std::uint16_t> firstFrames = {0x100, 0x101, 0x102, 0x103};
    const auto at = std::search(words.begin(), words.end(), firstFrames.begin(), firstFrames.end());
    ASSERT_NE(at, words.end());
    const std::uint64_t start = bankStart + static_cast<std::uint64_t>(at - words.begin());
    const std::uint64_t page = memory() == "NAND 2k" ? 1024 : 2048;
    const std::uint64_t half = page / 2;
    EXPECT_LE(start % page, page - 24) << std::hex << start;
    const std::uint64_t loopStart = start + 100;
    const std::uint64_t loopEnd = start + 2999;
    ASSERT_GT(loopEnd / page, loopStart / page) << "the loop crosses a page";
    EXPECT_LE(loopStart % page, half) << std::hex << loopStart;
    EXPECT_TRUE((loopEnd + 1) % half == 0 || loopEnd % half >= half - 25) << std::hex << loopEnd;
}

TEST_P(NandFlashBankTest, BankWithOneUsePerSampleBuildsWithoutReport) {
    writeWav16("a.wav", tone(3000));
    writeWav16("b.wav", tone(1000));
    writeInstrument("inst", "N",
                    {{1, 60, "a.wav", "Mono", 16, "Forward", 100, 2999}, {61, 127, "b.wav", "Mono", 16, "One shot", 0, 999}});
    writeBank("SNDF", {{"N", "inst", 0, 0}}, {}, settings());

    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_FALSE(outputExists(reportSuffix()));
}

// Two splits play a.wav with different loop ends: the aligned placement suits one of them only. The
// loops stay within one page of either size, so no use breaks a page rule: a warning, and the bank builds.
TEST_P(NandFlashBankTest, SampleUsedWithDifferentLoopsIsReported) {
    writeWav16("a.wav", tone(300));
    writeInstrument("inst", "N",
                    {{1, 60, "a.wav", "Mono", 16, "Forward", 100, 200}, {61, 127, "a.wav", "Mono", 16, "Forward", 100, 250}});
    writeBank("SNDF", {{"N", "inst", 0, 0}}, {}, settings());

    ASSERT_TRUE(compile()) << output(".log");
    const std::string report = output(reportSuffix());
    const std::string size = memory() == "NAND 2k" ? "2k" : "4k";
    const std::string rows = "Checking NandFlash " + size +
                             " playback issue for following instrument using same sample\n"
                             "---------------------------\n"
                             "Wav path\tWav name\tVTI path\tVTI name\tStatus\tWvstart\tLpStart\tLpEnd\tchannel\t"
                             "NoteS\tNoteE\tVelS\tVelE\n" +
                             sampleDirectory() + "\ta.wav\t" + scratch.file("inst") + "\tN\t  <>  \t0\t100\t200\t \t1\t60\n" +
                             sampleDirectory() + "\ta.wav\t" + scratch.file("inst") +
                             "\tN\t  <>  \t0\t100\t250\t \t61\t127\n\nOK.\n";
    EXPECT_NE(report.find(withCrLf("\nInformation about soundbank\n------\n" + rows)), std::string::npos) << report;
    const std::string log = output(".log");
    EXPECT_NE(log.find("Warning about sample with different usages by instruments. Look at _NDF.tsv report file."),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Memories, NandFlashBankTest, ::testing::Values("NAND 2k", "NAND 4k"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

} // namespace
} // namespace vtb::test
