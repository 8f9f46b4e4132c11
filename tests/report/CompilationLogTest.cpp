#include "report/CompilationLog.h"
#include "platform/Version.h"

#include "bank/Diagnostics.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

// The current time handed to every composeLog call, so expected headings can be written out
// literally.
constexpr const char* now = "12 Dec 2026 5:07:09pm";
// Expected first two lines when a begin time is given: the current and begin times joined by " ;
// begin at " inside brackets, then the version line.
const std::string heading =
    "\t\t\t\t\t[12 Dec 2026 5:07:09pm ; begin at 12 Dec 2026 5:07:01pm]\n{version " + std::string(vtb::versionText) + " }\n";

std::string logOf(const Diagnostics& diagnostics) {
    return composeLog(diagnostics, now, "12 Dec 2026 5:07:01pm").value_or("<none>");
}

TEST(CompilationLogTest, NothingToReportLeavesNoLog) {
    Diagnostics diagnostics;
    // An empty Diagnostics yields std::nullopt, not an empty string.
    EXPECT_FALSE(composeLog(diagnostics, now, "").has_value());
    // Conversion details alone do not make an issue log.
    diagnostics.conversionDetails.add("detail");
    diagnostics.conversionDetailInstruments = 1;
    EXPECT_FALSE(composeLog(diagnostics, now, "").has_value());

    test::ScratchDirectory scratch;
    const std::string path = scratch.write("bank.log", "earlier");
    // writeLog still reports success when there is nothing to write, and the next check shows the
    // earlier contents stay as they were.
    EXPECT_TRUE(writeLog(diagnostics, path, ""));
    EXPECT_EQ(scratch.read("bank.log"), "earlier");
}

TEST(CompilationLogTest, HeadingWithoutBeginTime) {
    // With an empty begin time the bracket holds only the current time, and no version line
    // follows.
    EXPECT_EQ(logHeading(now, ""), "\t\t\t\t\t[12 Dec 2026 5:07:09pm]\n");
}

TEST(CompilationLogTest, SingularHeadings) {
    Diagnostics diagnostics;
    diagnostics.information.add("Encryption key used: 0xabcd");
    diagnostics.issues.add("Prog 128 Var 0 is not allowed.");
    diagnostics.compatibilityIssues.add("report A");
    diagnostics.formatNotes.add("format A");
    diagnostics.formatNoteInstruments = 1;
    diagnostics.conversionDetails.add("conversion A");
    diagnostics.conversionDetailInstruments = 1;
    // Every count here is 1, which selects the singular wording. In the compatibility heading the
    // singular form reads "issue ... reports" while the plural form reads "issues ... report".
    // Every section after the first two starts with an extra blank line.
    EXPECT_EQ(logOf(diagnostics),
              heading + "\n1 information message about soundbank\n------\nEncryption key used: 0xabcd\n"
                        "\n1 error during consistency check process\n------\nProg 128 Var 0 is not allowed.\n"
                        "\n\n1 \"non-compatibility issue\" reports for instrument use\n------\nreport A\n"
                        "\n\n1 \"format compatibility\" issue found in 1 instrument\n------\nformat A\n"
                        "\n\nDetailed information for instrument format conversion found in 1 instrument\n"
                        "------\nconversion A\n");
}

TEST(CompilationLogTest, PluralHeadings) {
    Diagnostics diagnostics;
    diagnostics.information.add("i1");
    diagnostics.information.add("i2");
    diagnostics.issues.add("e1");
    diagnostics.issues.add("e2");
    diagnostics.compatibilityIssues.add("r1");
    diagnostics.compatibilityIssues.add("r2");
    diagnostics.formatNotes.add("f1");
    diagnostics.formatNotes.add("f2");
    diagnostics.formatNotes.add("f3");
    // The instrument count is set on its own, apart from the number of notes: three notes in two
    // instruments give "3 ... issues found in 2 instruments".
    diagnostics.formatNoteInstruments = 2;
    diagnostics.conversionDetails.add("c1");
    // The conversion heading shows only the instrument count, so a single detail in two
    // instruments still reads "2 instruments".
    diagnostics.conversionDetailInstruments = 2;
    EXPECT_EQ(logOf(diagnostics),
              heading + "\n2 information messages about soundbank\n------\ni1\ni2\n"
                        "\n2 errors during consistency check process\n------\ne1\ne2\n"
                        "\n\n2 \"non-compatibility issues\" report for instrument use\n------\nr1\nr2\n"
                        "\n\n3 \"format compatibility\" issues found in 2 instruments\n------\nf1\nf2\nf3\n"
                        "\n\nDetailed information for instrument format conversion found in 2 instruments\n"
                        "------\nc1\n");
}

TEST(CompilationLogTest, RepeatedMessagesArePrintedOnceAndCountedOnce) {
    Diagnostics diagnostics;
    for (int entry = 0; entry < 3; ++entry)
        diagnostics.issues.add("Sound packages are not supported by this version of the bank compiler");
    diagnostics.issues.add("Prog 128 Var 0 is not allowed.");
    diagnostics.information.add("i1");
    diagnostics.information.add("i1");
    // Adaptation notes are blocks under an instrument's name: the same indented line of two instruments
    // stays in both blocks.
    diagnostics.formatNotes.add("Piano      - Wave: unsupported 8 bit mode");
    diagnostics.formatNotes.add("           - Wave: loop rounded");
    diagnostics.formatNotes.add("Organ      - Wave: unsupported 8 bit mode");
    diagnostics.formatNotes.add("           - Wave: loop rounded");
    diagnostics.formatNoteInstruments = 2;

    // count() gives the number of distinct messages, and additions(i) how often message i was
    // added: 3 for the first text, 1 for the second.
    EXPECT_EQ(diagnostics.issues.count(), 2);
    EXPECT_EQ(diagnostics.issues.additions(0), 3);
    EXPECT_EQ(diagnostics.issues.additions(1), 1);
    // The duplicate "i1" prints once and counts as 1. All four format notes print and count as 4,
    // because each indented line sits in a different instrument's block.
    EXPECT_EQ(logOf(diagnostics),
              heading + "\n1 information message about soundbank\n------\ni1\n"
                        "\n2 errors during consistency check process\n------\n"
                        "Sound packages are not supported by this version of the bank compiler\n"
                        "Prog 128 Var 0 is not allowed.\n"
                        "\n\n4 \"format compatibility\" issues found in 2 instruments\n------\n"
                        "Piano      - Wave: unsupported 8 bit mode\n           - Wave: loop rounded\n"
                        "Organ      - Wave: unsupported 8 bit mode\n           - Wave: loop rounded\n");
}

TEST(CompilationLogTest, WrittenWithCarriageReturns) {
    Diagnostics diagnostics;
    diagnostics.issues.add("only one");
    test::ScratchDirectory scratch;
    // The begin time is empty, so the heading carries only the current time.
    ASSERT_TRUE(writeLog(diagnostics, scratch.file("bank.log"), ""));
    const std::string text = scratch.read("bank.log");
    const std::string expectedEnd =
        "{version " + std::string(vtb::versionText) +
        " }\r\n\r\n1 error during consistency check process\r\n------\r\nonly one\r\n";
    ASSERT_GE(text.size(), expectedEnd.size());
    // Only the tail is compared, because the heading holds the real time of writing, which the
    // test cannot fix.
    EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd);
    // rfind from position 0 checks that the text starts with the five tabs and the bracket.
    EXPECT_EQ(text.rfind("\t\t\t\t\t[", 0), 0u);
}

} // namespace
} // namespace vtb
