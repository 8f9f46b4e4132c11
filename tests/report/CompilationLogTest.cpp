#include "report/CompilationLog.h"
#include "platform/Version.h"

#include "bank/BankMap.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

constexpr const char* now = "12 Dec 2026 5:07:09pm";
const std::string heading =
    "\t\t\t\t\t[12 Dec 2026 5:07:09pm ; begin at 12 Dec 2026 5:07:01pm]\n{version " + std::string(vtb::versionText) + " }\n";

std::string logOf(const BankMap& map) {
    return composeLog(map, now, "12 Dec 2026 5:07:01pm").value_or("<none>");
}

TEST(CompilationLogTest, NothingToReportLeavesNoLog) {
    BankMap map;
    EXPECT_FALSE(composeLog(map, now, "").has_value());
    // Conversion details alone do not make an issue log.
    map.conversionDetails.push_back("detail");
    map.conversionDetailsInstrumentCount = 1;
    EXPECT_FALSE(composeLog(map, now, "").has_value());

    test::ScratchDirectory scratch;
    const std::string path = scratch.write("bank.log", "earlier");
    EXPECT_TRUE(writeLog(map, path, ""));
    EXPECT_EQ(scratch.read("bank.log"), "earlier");
}

TEST(CompilationLogTest, HeadingWithoutBeginTime) {
    EXPECT_EQ(logHeading(now, ""), "\t\t\t\t\t[12 Dec 2026 5:07:09pm]\n");
}

TEST(CompilationLogTest, SingularHeadings) {
    BankMap map;
    map.addInformation("Encryption key used: 0xabcd");
    map.addIssue("Prog 128 Var 0 is not allowed.");
    map.nonCompatibilityReports.push_back("report A");
    map.formatCompatibilityIssues.push_back("format A");
    map.formatCompatibilityInstrumentCount = 1;
    map.conversionDetails.push_back("conversion A");
    map.conversionDetailsInstrumentCount = 1;
    EXPECT_EQ(logOf(map),
              heading + "\n1 information message about soundbank\n------\nEncryption key used: 0xabcd\n"
                        "\n1 error during consistency check process\n------\nProg 128 Var 0 is not allowed.\n"
                        "\n\n1 \"non-compatibility issue\" reports for instrument use\n------\nreport A\n"
                        "\n\n1 \"format compatibility\" issue found in 1 instrument\n------\nformat A\n"
                        "\n\nDetailed information for instrument format conversion found in 1 instrument\n"
                        "------\nconversion A\n");
}

TEST(CompilationLogTest, PluralHeadings) {
    BankMap map;
    map.addInformation("i1");
    map.addInformation("i2");
    map.addIssue("e1");
    map.addIssue("e2");
    map.nonCompatibilityReports = {"r1", "r2"};
    map.formatCompatibilityIssues = {"f1", "f2", "f3"};
    map.formatCompatibilityInstrumentCount = 2;
    map.conversionDetails = {"c1"};
    map.conversionDetailsInstrumentCount = 2;
    EXPECT_EQ(logOf(map),
              heading + "\n2 information messages about soundbank\n------\ni1\ni2\n"
                        "\n2 errors during consistency check process\n------\ne1\ne2\n"
                        "\n\n2 \"non-compatibility issues\" report for instrument use\n------\nr1\nr2\n"
                        "\n\n3 \"format compatibility\" issues found in 2 instruments\n------\nf1\nf2\nf3\n"
                        "\n\nDetailed information for instrument format conversion found in 2 instruments\n"
                        "------\nc1\n");
}

TEST(CompilationLogTest, WrittenWithCarriageReturns) {
    BankMap map;
    map.addIssue("only one");
    test::ScratchDirectory scratch;
    ASSERT_TRUE(writeLog(map, scratch.file("bank.log"), ""));
    const std::string text = scratch.read("bank.log");
    const std::string expectedEnd =
        "{version " + std::string(vtb::versionText) + " }\r\n\r\n1 error during consistency check process\r\n------\r\nonly one\r\n";
    ASSERT_GE(text.size(), expectedEnd.size());
    EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(text.rfind("\t\t\t\t\t[", 0), 0u);
}

} // namespace
} // namespace vtb
