// The sample report and the two size reports of a small recorded bank: a stereo sample, an 8-bit sample
// and a sample shared by two instruments. The expected texts are worked out by hand from the splits.

#include "report/SampleReport.h"
#include "report/SizeReports.h"

#include "record/RecordTestSupport.h"
#include "support/CrLf.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace vtb {
namespace {

using test::entryFor;
using test::sampleSplit;
using test::withCrLf;

class SampleAndSizeReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string allNotes[2] = {"0", "127"};
        std::string lowNotes[2] = {"0", "59"};
        std::string highNotes[2] = {"60", "127"};
        std::string allVelocities[2] = {"1", "127"};
        // Piano: one stereo split, 16 bits, forward loop 1000..4999.
        piano.layers = {{sampleSplit(allNotes, allVelocities, "piano.wav", "/s/a", "Stereo", "16", "Forward",
                                     "0", "1000", "4999", "-6")}};
        // Lead: the shared sample with a fractional loop start, and an 8-bit click whose loop of 8
        // frames plays as a one-shot.
        lead.layers = {{sampleSplit(lowNotes, allVelocities, "shared.wav", "/s/a", "Mono", "16", "Forward",
                                    "0", "1000.5", "5000", "0"),
                        sampleSplit(highNotes, allVelocities, "click.wav", "/s/b", "Mono", "8", "Forward",
                                    "10", "20", "28", "0")}};
        // Pad: the shared sample again, as a one-shot to frame 6000.
        pad.layers = {{sampleSplit(allNotes, allVelocities, "shared.wav", "/s/a", "Mono", "16", "One shot",
                                   "0", "2000", "6000", "-3")}};

        pianoEntry = entryFor(&pianoEntry, "Piano", 0, 0, 0);
        leadEntry = entryFor(&leadEntry, "Lead", 0, 1, 0);
        padEntry = entryFor(&padEntry, "Pad", 0, 0, 3);
        add(pianoEntry, piano);
        add(leadEntry, lead);
        add(padEntry, pad);
    }

    void add(const RecordedEntry& entry, const InstrumentSummary& document) {
        record.setDocument(&document);
        ASSERT_EQ(record.addInstrument(&entry, false), 0);
    }

    InstrumentSummary piano, lead, pad;
    RecordedEntry pianoEntry, leadEntry, padEntry;
    CompilationRecord record;
};

TEST_F(SampleAndSizeReportTest, SampleReport) {
    // Samples by name: click.wav, piano.wav (left and right records), shared.wav.
    // click.wav: 8 bits, factor 1, frames 10..28: 19 bytes.
    // piano.wav: the stereo use of the left record, factor 2 x 2, frames 0..4999: 20000 bytes; the right
    //            record shares the heading and prints nothing.
    // shared.wav: factor 2, frames 0..6000 over both uses: 12002 bytes.
    const std::string expected =
        "Input File: /b/bank\n\n"
        "\n   Length: shows length of sample file\n"
        "     .   : shows not integer loop\n\n\n\n\n    <16> : indicate 16bits sample used\n"
        "\n\n\nSample :\t\tInstrument\t\t\t\t\tLength\n------\n"
        "click.wav                       {  2 }\n"
        " <08>\tLead                :    10    20    28    \t[One Shot]\t     19\n"
        "piano.wav                       {  1 }\n"
        " <16 S>\tPiano               :     0  1000  4999    \t[Forward]\t  20000\n"
        "shared.wav                      {  1 }\n"
        " <16>\tLead                :     0  1000  5000   .\t[Forward]\n"
        " <16>\tPad                 :     0   x    6000    \t[One Shot]\t  12002\n"
        "\n\n\t\tTotal length of samples used: 32021 bytes\n"
        "\nFrom 2 directories:\n"
        "\t{  1 } - /s/a\n"
        "\t{  2 } - /s/b\n"
        "\n\nTotal: 3 sample files onto 4 splits\n"
        "\t    2 Forward\n"
        "\t    2 One Shot\n";
    EXPECT_EQ(composeSampleReport(record, "/b/bank"), expected);
}

TEST_F(SampleAndSizeReportTest, SizeReports) {
    // Piano 20000 bytes (headroom 6), Lead 10002 + 19 = 10021 (volume 0: headroom 0.0, not -0.0), Pad
    // 12002 (headroom 3). Program keys: Piano 0, Pad 3 x 128, Lead 16384.
    const std::string closing = "\n3 instruments - 42023 bytes for samples (may have duplicate sample data "
                                "counted between instruments)\n";
    EXPECT_EQ(composeSizeReport(record, "/b/bank"),
              "Input File: /b/bank\n\n"
              "Instruments sorted by size of all samples used in it.\n"
              "\n  Name       Nb sample    Size (byte)  VolumeHeadroom\n"
              "--------         ---       -----       ------\n"
              "Piano                1\t   20000\t6.0\n"
              "Pad                  1\t   12002\t3.0\n"
              "Lead                 2\t   10021\t0.0\n" +
                  closing);
    EXPECT_EQ(composeSizeTable(record, "/b/bank"),
              "Input File: /b/bank\n\n"
              "Instruments sorted by Program change/bank (and keynote in case of drumset instrument).\n"
              "\nName\tNb sample\tSize (byte)\tVolumeHeadroom\n--------\t---\t-----\t-------\n"
              "Piano\t  1\t   20000\t6.0\n"
              "Pad\t  1\t   12002\t3.0\n"
              "Lead\t  2\t   10021\t0.0\n" +
                  closing);
}

TEST(SampleReportFormTest, FiveUsesAreCountedInTheHeadingAndChannelsAreMarked) {
    std::string notes[2] = {"0", "127"};
    std::string velocities[2] = {"1", "127"};
    InstrumentSummary document;
    for (const char* channel : {"Left", "Right", "Mono", "Mono", "Mono"})
        document.layers.push_back(
            {sampleSplit(notes, velocities, "s.wav", "/s", channel, "16", "Off", "0", "0", "99", "0")});
    const RecordedEntry entry = entryFor(&document, "Multi", 0, 0, 0);
    CompilationRecord record;
    record.setDocument(&document);
    ASSERT_EQ(record.addInstrument(&entry, false), 0);

    const std::string report = composeSampleReport(record, "/b/x");
    // Records by channel text in the order added: "Left", "Right" and "Mono", one heading for all three;
    // the heading counts the uses of the first record only.
    const std::string body = "s.wav                         \n"
                             " <16 L>\tMulti               :     0     0    99    \t[Off]\t    200\n"
                             " <16 R>\tMulti               :     0     0    99    \t[Off]\t    200\n"
                             " <16>\tMulti               :     0     0    99    \t[Off]\n"
                             " <16>\tMulti               :     0     0    99    \t[Off]\n"
                             " <16>\tMulti               :     0     0    99    \t[Off]\t    200\n";
    EXPECT_NE(report.find("------\n" + body + "\n\n\t\tTotal length of samples used: 600 bytes\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n\nTotal: 3 sample files onto 5 splits\n\t    5 others\n"), std::string::npos);

    InstrumentSummary five;
    five.layers.push_back({});
    for (int use = 0; use < 5; ++use)
        five.layers[0].push_back(
            sampleSplit(notes, velocities, "s.wav", "/s", "Mono", "16", "Off", "0", "0", "99", "0"));
    const RecordedEntry fiveEntry = entryFor(&five, "Five", 0, 0, 0);
    CompilationRecord fiveRecord;
    fiveRecord.setDocument(&five);
    ASSERT_EQ(fiveRecord.addInstrument(&fiveEntry, false), 0);
    EXPECT_NE(
        composeSampleReport(fiveRecord, "/b/x").find("s.wav                          - used by 5 splits\n"),
        std::string::npos);
}

TEST(SizeReportFormTest, NoSampleSplitsGiveTheSingularClosingLine) {
    CompilationRecord record;
    const std::string closing = "\n0 instrument - 0 bytes for samples\n";
    const std::string sizeReport = composeSizeReport(record, "/b/x");
    const std::string sizeTable = composeSizeTable(record, "/b/x");
    EXPECT_EQ(sizeReport.substr(sizeReport.size() - closing.size() - 7), "------\n" + closing);
    EXPECT_EQ(sizeTable.substr(sizeTable.size() - closing.size() - 8), "-------\n" + closing);
}

TEST_F(SampleAndSizeReportTest, WritesTheThreeFilesWithCarriageReturns) {
    test::ScratchDirectory scratch;
    scratch.write("bank_smp.txt", "an older and much longer sample report of an earlier compilation");
    const std::string base = scratch.file("bank");
    ASSERT_TRUE(writeSampleReport(record, base));
    ASSERT_TRUE(writeSizeReport(record, base));
    ASSERT_TRUE(writeSizeTable(record, base));
    EXPECT_EQ(scratch.read("bank_smp.txt"), withCrLf(composeSampleReport(record, base)));
    EXPECT_EQ(scratch.read("bank_size.txt"), withCrLf(composeSizeReport(record, base)));
    EXPECT_EQ(scratch.read("bank_size.tsv"), withCrLf(composeSizeTable(record, base)));
    EXPECT_FALSE(writeSampleReport(record, scratch.file("missing/bank")));
}

} // namespace
} // namespace vtb
