// The program, sample and size reports of whole compilations, a report that cannot be written, and an
// issue raised in many places of one bank.

#include "BankFixture.h"

#include "bank/Drumset.h"
#include "bank/SoundBank.h"
#include "compiler/CompileJob.h"
#include "compiler/PipelineDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

[[nodiscard]] std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ReportFilesTest : public BankFixture {
  protected:
    // SNDD: the stereo split of Wide is reduced to the left channel of stereo.wav; Click plays the 8-bit
    // s8.wav as 8 bits and shares shared.wav with Pad. Every loop is a forward loop, so no derived file
    // replaces a sample.
    void writeSnddBank() {
        std::vector<std::int16_t> stereo;
        for (int i = 0; i < 64 * 2; ++i)
            stereo.push_back(static_cast<std::int16_t>(50 * i));
        writeWav16("stereo.wav", stereo, 2);
        std::vector<std::int16_t> shared;
        for (int i = 0; i < 64; ++i)
            shared.push_back(static_cast<std::int16_t>(100 * i - 3000));
        writeWav16("shared.wav", shared);
        std::vector<std::uint8_t> eightBit;
        for (int i = 0; i < 48; ++i)
            eightBit.push_back(static_cast<std::uint8_t>(3 * i));
        writeWav8("s8.wav", eightBit);

        writeInstrument("inst", "Wide", {{1, 127, "stereo.wav", "Stereo", 16, "Forward", 16, 63}});
        writeInstrument("inst", "Click",
                        {{1, 60, "s8.wav", "Mono", 8, "Forward", 8, 47},
                         {61, 127, "shared.wav", "Mono", 16, "Forward", 0, 63}});
        writeInstrument("inst", "Pad", {{1, 127, "shared.wav", "Mono", 16, "Forward", 32, 63}});
        writeBank("SNDD", {{"Wide", "inst", 0, 0}, {"Click", "inst", 1, 0}, {"Pad", "inst", 0, 2}});
    }
};

TEST_F(ReportFilesTest, ProgramSampleAndSizeReportsOfACompiledBank) {
    writeSnddBank();
    ASSERT_TRUE(compile()) << output(".log");

    EXPECT_EQ(output("_Midi.txt"), withCrLf("Assignation of Program change for " + bankPath() +
                                            "\n\n"
                                            "2 program changes - 1 variation\n\n"
                                            "  0: Wide - (,2): Pad \n"
                                            "  1: Click \n"));
    EXPECT_EQ(output("_Midi.tsv"), withCrLf("Assignation of Program change for " + bankPath() +
                                            "\n\n"
                                            "2 program changes - 1 variation\n\n"
                                            "  0: Wide\t(,2): Pad\t\n"
                                            "  1: Click\t\n"));

    // s8.wav: frames 0..47 at one byte: 48. shared.wav: frames 0..63 of both uses at two bytes: 128.
    // stereo.wav: its left channel only (the split was reduced), frames 0..63 at two bytes: 128.
    EXPECT_EQ(output("_smp.txt"),
              withCrLf("Input File: " + base() +
                       "\n\n"
                       "\n   Length: shows length of sample file\n"
                       "     .   : shows not integer loop\n\n\n\n\n    <16> : indicate 16bits sample used\n"
                       "\n\n\nSample :\t\tInstrument\t\t\t\t\tLength\n------\n"
                       "s8.wav                        \n"
                       " <08>\tClick               :     0     8    47    \t[Forward]\t     48\n"
                       "shared.wav                    \n"
                       " <16>\tClick               :     0     0    63    \t[Forward]\n"
                       " <16>\tPad                 :     0    32    63    \t[Forward]\t    128\n"
                       "stereo.wav                    \n"
                       " <16 L>\tWide                :     0    16    63    \t[Forward]\t    128\n"
                       "\n\n\t\tTotal length of samples used: 304 bytes\n"
                       // The directory as the splits' "SamplePath" gives it.
                       "\nFrom 1 directory:\n"
                       "\t       - " + sampleDirectory() + "\n"
                       "\n\nTotal: 3 sample files onto 4 splits\n"
                       "\t    4 Forward\n"));

    // Click 48 + 128 = 176, Wide 128, Pad 128; no split has a mixer volume, so every headroom is 0.
    // By program key: Wide (0), Pad (2 x 128), Click (16384).
    const std::string closing =
        "\n3 instruments - 432 bytes for samples (may have duplicate sample data counted "
        "between instruments)\n";
    EXPECT_EQ(output("_size.txt"), withCrLf("Input File: " + base() +
                                            "\n\n"
                                            "Instruments sorted by size of all samples used in it.\n"
                                            "\n  Name       Nb sample    Size (byte)  VolumeHeadroom\n"
                                            "--------         ---       -----       ------\n"
                                            "Click                2\t     176\t0.0\n"
                                            "Wide                 1\t     128\t0.0\n"
                                            "Pad                  1\t     128\t0.0\n" +
                                            closing));
    EXPECT_EQ(
        output("_size.tsv"),
        withCrLf("Input File: " + base() +
                 "\n\n"
                 "Instruments sorted by Program change/bank (and keynote in case of drumset instrument).\n"
                 "\nName\tNb sample\tSize (byte)\tVolumeHeadroom\n--------\t---\t-----\t-------\n"
                 "Wide\t  1\t     128\t0.0\n"
                 "Pad\t  1\t     128\t0.0\n"
                 "Click\t  2\t     176\t0.0\n" +
                 closing));
}

TEST_F(ReportFilesTest, AReportThatCannotBeWrittenIsNamedInTheLogAndTheBankIsStillBuilt) {
    writeSnddBank();
    // Directories in the way of two reports: stage 1 leaves directories alone, and the reports cannot
    // replace them.
    std::filesystem::create_directories(scratch.file("bank_smp.txt"));
    std::filesystem::create_directories(scratch.file("bank_Midi.tsv"));

    Drumset drumset;
    SoundBank bank{drumset};
    CompileJob job{bank, drumset};
    ASSERT_TRUE(bank.load(bankPath()));
    job.takeTargetFormatFromBank();
    ASSERT_TRUE(runPipeline(job, false)) << job.messages.text();

    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_TRUE(outputExists("_size.txt"));
    const std::string smpLine = "The report " + base() + "_smp.txt could not be written.";
    const std::string midiLine = "The report " + base() + "_Midi.tsv could not be written.";
    // The sample report fails in stage 3 and again in stage 8: the log names it once.
    const std::string log = output(".log");
    EXPECT_NE(log.find(withCrLf("\n2 information messages about soundbank\n------\n" + midiLine + "\n" +
                                smpLine + "\n")),
              std::string::npos)
        << log;
    EXPECT_EQ(occurrences(log, smpLine), 1u);
    EXPECT_EQ(occurrences(job.messages.text(), smpLine + "\n"), 2u);
    EXPECT_EQ(occurrences(job.messages.text(), midiLine + "\n"), 1u);
}

TEST_F(ReportFilesTest, AnIssueOfManyEntriesIsLoggedOnceAndCountedOnce) {
    writeBank("SNDD", {{"A", "pkg.spk", 0, 0}, {"B", "pkg.spk", 1, 0}, {"C", "pkg.spk", 2, 0}});
    EXPECT_FALSE(compile());
    const std::string log = output(".log");
    const std::string issue = "Sound packages are not supported by this version of the bank compiler";
    EXPECT_NE(log.find(withCrLf("\n1 error during consistency check process\n------\n" + issue + "\n")),
              std::string::npos)
        << log;
    EXPECT_EQ(occurrences(log, issue), 1u);
}

} // namespace
} // namespace vtb::test
