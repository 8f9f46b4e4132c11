/*
 * Checks the smaller report writers. composeBuildOk makes the success log: a stamp, the version
 * line and any conversion details. composeNandReport makes the nandLines report, whose heading
 * depends on its last argument and the line count. composeLoadErrors lists load errors under an
 * underlined heading. composeSamplePathReport builds text appended to an existing log: remarks,
 * the directories samples came from, and sample names shared across directories. Each compose
 * function is paired with a write function that uses carriage-return line ends.
 */
#include "report/LogWriters.h"
#include "platform/Version.h"
#include "report/SamplePathReport.h"

#include "bank/Diagnostics.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vtb {
namespace {

// The current and begin times passed as stamp text to the compose calls.
const std::string now = "5 Mar 2026 9:04:05am";
const std::string begin = "5 Mar 2026 9:03:00am";

TEST(BuildOkLogTest, StampVersionAndConversionDetails) {
    Diagnostics bankMap;
    // With no begin time and no conversion details, the log is just the success line and the
    // version line; three tabs separate the message from the stamp.
    EXPECT_EQ(composeBuildOk(bankMap, now, ""),
              "Soundbank build OK. \t\t\t[5 Mar 2026 9:04:05am]\n{version " + std::string(vtb::versionText) + " }\n");

    bankMap.conversionDetails.add("Piano: loop moved");
    bankMap.conversionDetails.add("Piano: bits reduced");
    bankMap.conversionDetailInstruments = 1;
    EXPECT_EQ(composeBuildOk(bankMap, now, begin),
              "Soundbank build OK. \t\t\t[5 Mar 2026 9:04:05am ; begin at 5 Mar 2026 9:03:00am]\n"
              "{version " + std::string(vtb::versionText) + " }\n"
              "\n\nDetailed information for instrument format conversion found in 1 instrument\n------\n"
              "Piano: loop moved\nPiano: bits reduced\n");

    // Only the instrument count decides the wording: the same two details under 2 instruments read
    // "instruments".
    bankMap.conversionDetailInstruments = 2;
    EXPECT_NE(composeBuildOk(bankMap, now, begin).find("conversion found in 2 instruments\n------\n"),
              std::string::npos);
}

TEST(BuildOkLogTest, ReplacesTheLogWithTheCurrentTime) {
    test::ScratchDirectory scratch;
    scratch.write("bank.log", "an issue log of an earlier run that was a good deal longer");
    Diagnostics bankMap;
    // writeBuildOk receives no current time, so only the start and the tail can be compared. The
    // tail check also shows that nothing of the longer earlier text is left.
    ASSERT_TRUE(writeBuildOk(bankMap, scratch.file("bank.log"), begin));
    const std::string written = scratch.read("bank.log");
    const std::string tail = " ; begin at 5 Mar 2026 9:03:00am]\r\n{version " + std::string(vtb::versionText) + " }\r\n";
    ASSERT_GT(written.size(), tail.size());
    EXPECT_EQ(written.rfind("Soundbank build OK. \t\t\t[", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

TEST(NandReportTest, HeadingDependsOnTheResultAndTheLineCount) {
    Diagnostics bankMap;
    // Without nand lines there is no report, whatever the last argument.
    EXPECT_FALSE(composeNandReport(bankMap, now, begin, 2).has_value());

    const std::string heading =
        "\t\t\t\t\t[5 Mar 2026 9:04:05am ; begin at 5 Mar 2026 9:03:00am]\n{version " + std::string(vtb::versionText) + " }\n";
    bankMap.nandLines.add("first report");
    // With one line the last argument picks the heading: 1 gives "Information about soundbank", 2
    // gives "Issue about soundbank". Two lines with 2 give "2 Issues about soundbank".
    EXPECT_EQ(composeNandReport(bankMap, now, begin, 1),
              heading + "\nInformation about soundbank\n------\nfirst report\n");
    EXPECT_EQ(composeNandReport(bankMap, now, begin, 2),
              heading + "\nIssue about soundbank\n------\nfirst report\n");
    bankMap.nandLines.add("second report");
    EXPECT_EQ(composeNandReport(bankMap, now, "", 2),
              "\t\t\t\t\t[5 Mar 2026 9:04:05am]\n{version " + std::string(vtb::versionText) + " }\n"
              "\n2 Issues about soundbank\n------\nfirst report\nsecond report\n");
}

TEST(NandReportTest, NoLinesLeavesTheFileAlone) {
    test::ScratchDirectory scratch;
    scratch.write("bank_NDF2k.tsv", "kept");
    Diagnostics bankMap;
    // With no lines it returns true and does not touch the existing file.
    EXPECT_TRUE(writeNandReport(bankMap, scratch.file("bank_NDF2k.tsv"), begin, 1));
    EXPECT_EQ(scratch.read("bank_NDF2k.tsv"), "kept");
}

TEST(LoadErrorLogTest, SingularAndPluralHeadings) {
    // An empty error list gives no text.
    EXPECT_FALSE(composeLoadErrors({}).has_value());
    // The dash underline is as long as the heading: 36 characters for "thing to modify", 37 for
    // "things to modify".
    EXPECT_EQ(composeLoadErrors({"'a/b' - Error while loading instrument .vti"}),
              "Instrument parsing - thing to modify\n" + std::string(36, '-') +
                  "\n'a/b' - Error while loading instrument .vti\n");
    EXPECT_EQ(composeLoadErrors({"one", "two"}),
              "Instrument parsing - things to modify\n" + std::string(37, '-') + "\none\ntwo\n");
}

TEST(LoadErrorLogTest, WritesWithCarriageReturns) {
    test::ScratchDirectory scratch;
    ASSERT_TRUE(writeLoadErrors({"one"}, scratch.file("bank.log")));
    EXPECT_EQ(scratch.read("bank.log"),
              "Instrument parsing - thing to modify\r\n" + std::string(36, '-') + "\r\none\r\n");
}

// One composeSamplePathReport scenario. withPaths and fileHasText are passed straight through, and
// expected is std::nullopt when nothing should be appended.
struct SamplePathCase {
    const char* description;
    SamplePathReport report;
    bool withPaths;
    bool fileHasText;
    std::optional<std::string> expected;
};

class SamplePathReportTest : public ::testing::TestWithParam<SamplePathCase> {};

TEST_P(SamplePathReportTest, ComposesTheAppendedText) {
    const SamplePathCase& c = GetParam();
    EXPECT_EQ(composeSamplePathReport(c.report, c.withPaths, c.fileHasText), c.expected);
}

// The expected text shows that names are matched without regard to case ("KICK.wav" joins
// "kick.wav"). It also shows that the part of a directory after '|' is dropped, and that each
// stereo side of pad.wav is reported separately.
SamplePathReport twoDirectoriesWithSharedNames() {
    SamplePathReport report;
    report.directories = {{"/a", 3}, {"/b", 1}};
    // Codes: 0x13 placed 16-bit mono; 0x12 the same unplaced; 0x17/0x1F placed left/right of a stereo file.
    report.entries = {{"kick.wav", "/a", 0x13, 2, true},     {"snare.wav", "/a", 0x12, 1, false},
                      {"pad.wav", "/a", 0x17, 2, true},      {"pad.wav", "/a", 0x1F, 2, true},
                      {"KICK.wav", "/b|pkg", 0x12, 2, true}, {"pad.wav", "/b", 0x16, 2, true},
                      {"pad.wav", "/b", 0x1E, 2, true}};
    return report;
}

// After existing text the appended block starts with three newlines; in an empty file it does not.
// Paths are listed only when withPaths is set and more than one directory exists, and a count of
// one reads "one sample comes". The same-name warning appears only alongside remarks or a path
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamplePathReportTest,
    ::testing::Values(
        SamplePathCase{"nothing to say", SamplePathReport{{}, {{"/a", 4}, {"/b", 2}}, {}}, false, true,
                       std::nullopt},
        SamplePathCase{"a single directory never lists paths", SamplePathReport{{}, {{"/a", 4}}, {}}, true,
                       false, std::nullopt},
        SamplePathCase{"remarks into an empty file",
                       SamplePathReport{{"Warning! one", "Warning! two"}, {{"/a", 4}}, {}}, true, false,
                       std::string("Remark:\n------\nWarning! one\nWarning! two\n")},
        SamplePathCase{"remarks after earlier text", SamplePathReport{{"Warning! one"}, {}, {}}, false, true,
                       std::string("\n\n\nRemark:\n------\nWarning! one\n")},
        SamplePathCase{"paths and the same-name warning", twoDirectoriesWithSharedNames(), true, false,
                       std::string("\nInformation: 2 different paths for sample files:\n----------\n"
                                   "    3 samples come from '/a'\n"
                                   "  one sample comes from '/b'\n"
                                   "\nWarning! => Same name for samples from different directories:\n"
                                   "\tkick.wav comes from 2 directories\n"
                                   "\t\t/a\n"
                                   "\t\t/b\n"
                                   "\tpad.wav[left] comes from 2 directories\n"
                                   "\t\t/a\n"
                                   "\t\t/b\n"
                                   "\tpad.wav[right] comes from 2 directories\n"
                                   "\t\t/a\n"
                                   "\t\t/b\n")},
        SamplePathCase{"the warning needs remarks or listed paths", twoDirectoriesWithSharedNames(), false,
                       false, std::nullopt}),
    [](const ::testing::TestParamInfo<SamplePathCase>& info) { return "case" + std::to_string(info.index); });

// A missing file and an empty file are treated alike, with no leading newlines; after existing
// text the three-newline separator is added, all with carriage returns.
TEST(SamplePathReportFileTest, AppendsAfterExistingTextOnly) {
    test::ScratchDirectory scratch;
    SamplePathReport report;
    report.remarks = {"Warning! r"};

    ASSERT_TRUE(writeSamplePathReport(report, scratch.file("missing.log"), false));
    EXPECT_EQ(scratch.read("missing.log"), "Remark:\r\n------\r\nWarning! r\r\n");

    scratch.write("empty.log", "");
    ASSERT_TRUE(writeSamplePathReport(report, scratch.file("empty.log"), false));
    EXPECT_EQ(scratch.read("empty.log"), "Remark:\r\n------\r\nWarning! r\r\n");

    scratch.write("full.log", "Soundbank build OK.\r\n");
    ASSERT_TRUE(writeSamplePathReport(report, scratch.file("full.log"), false));
    EXPECT_EQ(scratch.read("full.log"),
              "Soundbank build OK.\r\n\r\n\r\n\r\nRemark:\r\n------\r\nWarning! r\r\n");
}

} // namespace
} // namespace vtb
