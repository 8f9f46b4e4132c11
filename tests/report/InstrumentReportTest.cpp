/*
 * Checks composeInstrumentReport, which lists each instrument of a CompilationRecord with its
 * program, layers, directory index, split samples and note and velocity ranges. A "!!!" line
 * follows each instrument for every coverage hole or overlap. The report ends with the directory
 * list and totals, split between melodic and drum instruments. writeInstrumentReport writes the
 * same text to the base plus "_ins.txt" with carriage returns. SplitCoverage is also checked on
 * its own: it is reset, fed splits through addSplit, then asked for missing notes, missing
 * velocity ranges and overlapping velocities as formatted strings.
 */
#include "report/InstrumentReport.h"

#include "bank/DirectoryList.h"
#include "record/RecordTestSupport.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::entryFor;
using InstrumentReportTest = test::FourInstrumentRecord;

TEST_F(InstrumentReportTest, ReportListsEveryInstrumentWithItsCoverageFindings) {
    // The totals add up: 3 melodic instruments with 5 splits in 4 layers, plus 1 drum instrument
    // with 1 split in 1 layer, give the Total line of 4, 6 and 5. Kick plays only note 36, so
    // every other note from 1 to 127 is reported missing.
    const std::string expected =
        "Input File: B:/banks/demo\n\n"
        "\n shows [Start Note of Split][Forward Loop, Alternate, ...][End Note of Split] [Velocity range]\n"
        "  and (ProgChg, Variation), layers number, {directory} of instruments read in .vtl\n"
        "\nInstru :\t\tSplit(Samples)\n------\t\t\t-----\n"
        // The 32-character name widens the name column from 30 to 35.
        "Piano                               : ( 0  ) - { 1 }\n"
        "\t\t   2 splits  piano_lo.wav    piano_hi.wav    \n"
        "\t\t   <016>   :   0f59            61-127          \n"
        "    !!! Missing split definition for note: 60\n"
        "Strings Ensemble Section Large A    : ( 5, 2  ) - 2 layers [Ensemble] - { 2 }\n"
        "\t\t   1 split   str.wav         \n"
        "\t\t   <008>   :   0a127 .>64      \n"
        "\t\t[EMPTY]\n"
        "    !!! Missing velocity split definition for note: 1-127[65:127]\n"
        "Kick                                : ( 0  Note 36 )\n"
        "\t\t   1 split   [ Noise ]       \n"
        "\t\t    .      :   36-36          \n"
        "    !!! Missing split definition for note: 1-35 37-127\n"
        "Pad                                 : ( 5  )\n"
        "\t\t   2 splits  str.wav         str.wav         \n"
        "\t\t   <016>   :   0f127 .>100     0f127 90>.      \n"
        "    !!! Overlapping velocity split definition for note: 1-127[90:100]\n"
        "\nFrom 2 directories:\n"
        "\t{ 1 } - /lib/a\n"
        "\t{ 2 } - /lib/b\n"
        "\n\n\t   3 instruments\t   5 splits among    4 layers\n"
        "\t   1 DrumIns\t\t   1 splits among    1 layers\n"
        "\nTotal: 4 instruments 6 splits 5 layers";
    // The directory list supplies both the "{ n }" index after each instrument and the "From 2
    // directories" block.
    EXPECT_EQ(composeInstrumentReport(table, "B:/banks/demo", instrumentDirectories), expected);
}

TEST_F(InstrumentReportTest, WritesTheReportWithCarriageReturns) {
    test::ScratchDirectory scratch;
    // The old text is longer than nothing, so the tail check shows the report replaces the file
    // rather than writing over its start.
    scratch.write("demo_ins.txt", "an older report that is much longer than nothing at all");
    // writeInstrumentReport adds "_ins.txt" to this base, as the later read of "demo_ins.txt"
    // shows.
    const std::string base = scratch.file("demo");
    ASSERT_TRUE(writeInstrumentReport(table, base, instrumentDirectories));
    const std::string written = scratch.read("demo_ins.txt");
    EXPECT_EQ(written.rfind("Input File: " + base + "\r\n\r\n\r\n shows", 0), 0u);
    EXPECT_NE(written.find("Piano                               : ( 0  ) - { 1 }\r\n"), std::string::npos);
    // No bare "\n\n" is left, so every line end has become "\r\n".
    EXPECT_EQ(written.find("\n\n"), std::string::npos);
    const std::string tail = "layers\r\n\r\nTotal: 4 instruments 6 splits 5 layers";
    ASSERT_GT(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

TEST(InstrumentReportFormTest, SingleDirectorySingleInstrumentAndEmptyTable) {
    const std::string heading =
        "Input File: /b/x\n\n"
        "\n shows [Start Note of Split][Forward Loop, Alternate, ...][End Note of Split] [Velocity range]\n"
        "  and (ProgChg, Variation), layers number, {directory} of instruments read in .vtl\n"
        "\nInstru :\t\tSplit(Samples)\n------\t\t\t-----\n";
    CompilationRecord table;
    DirectoryList none;
    // With no instruments and no directories, only the heading and two newlines remain: no
    // directory block and no totals.
    EXPECT_EQ(composeInstrumentReport(table, "/b/x", none), heading + "\n\n");

    InstrumentSummary document;
    InstrumentSummarySplit fm;
    fm.startNote = "0";
    fm.endNote = "127";
    fm.minVel = "1";
    fm.maxVel = "127";
    fm.algorithm = "FM";
    // One layer with one FM split over notes 0-127 and velocities 1-127, so no "!!!" line is
    // expected.
    document.layers = {{fm}};
    table.setDocument(&document);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "Solo", 0, 3, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    DirectoryList one;
    one.add("/lib/only");
    // With one directory the name column is 30 wide and no "{ n }" follows the instrument. The
    // directory line has blanks where an index would be, and "directory" and "instrument" are
    // singular.
    EXPECT_EQ(composeInstrumentReport(table, "/b/x", one),
              heading + "Solo                           : ( 3  )\n"
                        "\t\t   1 split   [ FM ]       \n"
                        "\t\t    .      :   0-127       \n"
                        "\nFrom 1 directory:\n\t       - /lib/only\n"
                        "\n\n\t   1 instrument\t   1 splits among    1 layers\n"
                        "\nTotal: 1 instrument 1 splits 1 layers");
}

// One SplitCoverage scenario: the splits to add, and the three strings expected back, each empty
// when nothing is reported.
struct CoverageCase {
    const char* description;
    std::vector<std::array<int, 4>> splits; // startNote, endNote, minVel, maxVel
    const char* missingSplits;
    const char* missingVelocities;
    const char* overlapping;
};

class SplitCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(SplitCoverageTest, DescribesHolesAndOverlaps) {
    const CoverageCase& c = GetParam();
    SplitCoverage coverage;
    coverage.addSplit(60, 70, 1, 127); // leftover of an earlier instrument
    // reset must clear the 60-70 split. Otherwise those notes would show up as covered twice in
    // cases that cover them again.
    coverage.reset();
    for (const auto& split : c.splits) {
        coverage.addSplit(split[0], split[1], split[2], split[3]);
    }
    EXPECT_EQ(coverage.missingSplits(), c.missingSplits);
    EXPECT_EQ(coverage.missingVelocities(), c.missingVelocities);
    EXPECT_EQ(coverage.overlappingVelocities(), c.overlapping);
}

// Missing notes are listed from note 1, single notes or ranges separated by spaces. A velocity gap
// is written as a note or note range followed by [min:max] or [v]. Neighbouring notes with equal
// gaps merge into one range, and further gaps of the same note follow after commas. A reversed,
// oversized split like 200-0 with velocities 127-1 is put in order and clamped, so it covers
// everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCoverageTest,
    ::testing::Values(
        CoverageCase{"note 0 is never reported", {{1, 127, 1, 127}}, "", "", ""},
        CoverageCase{
            "reversed and oversized ranges are put in order and clamped", {{200, 0, 127, 1}}, "", "", ""},
        CoverageCase{"nothing covered", {}, "Missing split definition for note: 1-127", "", ""},
        CoverageCase{"single notes and runs",
                     {{0, 9, 1, 127}, {11, 11, 1, 127}, {13, 126, 1, 127}},
                     "Missing split definition for note: 10 12 127",
                     "",
                     ""},
        CoverageCase{"a note covered twice",
                     {{0, 127, 1, 127}, {64, 64, 1, 127}},
                     "",
                     "",
                     "Overlapping velocity split definition for note: 64[1:127]"},
        CoverageCase{"velocity 0 covered once is neither a hole nor an overlap",
                     {{1, 127, 1, 127}, {5, 5, 0, 0}},
                     "",
                     "",
                     ""},
        CoverageCase{"gaps of neighbouring notes merge when they are equal",
                     {{1, 4, 1, 127}, {5, 6, 1, 64}, {7, 7, 2, 127}, {8, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 5-6[65:127] 7[1]",
                     ""},
        CoverageCase{"several gaps of one note continue with commas",
                     {{1, 4, 1, 127}, {5, 5, 10, 50}, {5, 5, 60, 100}, {6, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 5[51:59],[1:9],[101:127]",
                     ""},
        CoverageCase{"a single overlapping velocity",
                     {{1, 127, 1, 127}, {64, 64, 1, 1}},
                     "",
                     "",
                     "Overlapping velocity split definition for note: 64[1]"},
        CoverageCase{"missing single velocity",
                     {{1, 63, 1, 127}, {64, 64, 1, 63}, {64, 64, 65, 127}, {65, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 64[64]",
                     ""}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace vtb
