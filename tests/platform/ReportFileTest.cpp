/*
 * Tests the report writer. toCrLf converts line endings, writeReportFile replaces a file's
 * contents and appendReportFile adds to them, and both return false when the path cannot be
 * opened. The last test runs the writers in a forked child under a file-size limit, so that writes
 * run out of space, and then checks from the parent what is left on disk.
 */
#include "platform/ReportFile.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtb {
namespace {

TEST(ReportFileTest, WritesLineFeedsAsCrLfAndKeepsExistingCrLf) {
    // Each lone "\n" becomes "\r\n", an existing "\r\n" is not doubled, and a lone "\r" is left
    // alone.
    EXPECT_EQ(toCrLf("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(toCrLf("\n"), "\r\n");
    EXPECT_EQ(toCrLf("lone\rcarriage"), "lone\rcarriage");
}

TEST(ReportFileTest, WriteReplacesAndAppendAdds) {
    test::ScratchDirectory scratch;
    // The longer old text shows that a write truncates instead of overwriting in place.
    const std::string path = scratch.write("bank.log", "an older and much longer text");
    ASSERT_TRUE(writeReportFile(path, "first\n"));
    EXPECT_EQ(scratch.read("bank.log"), "first\r\n");
    ASSERT_TRUE(appendReportFile(path, "second\n"));
    EXPECT_EQ(scratch.read("bank.log"), "first\r\nsecond\r\n");
}

TEST(ReportFileTest, UnwritablePathFails) {
    test::ScratchDirectory scratch;
    EXPECT_FALSE(writeReportFile(scratch.file("missing/dir/x.txt"), "x"));
    EXPECT_FALSE(appendReportFile(scratch.file("missing/dir/x.txt"), "x"));
}

// In a child whose files may not grow beyond 1000 bytes: a report too long for that is absent, and an
// append that does not fit leaves the file as it was; nothing is left beside them.
TEST(ReportFileTest, AWriteThatDoesNotFitLeavesTheFileCompleteOrAbsent) {
    test::ScratchDirectory scratch;
    const std::string report = scratch.write("bank_ins.txt", "an older report");
    const std::string log = scratch.write("bank.log", std::string(600, 'l'));
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the child, so the helpers can return false.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool wrote = writeReportFile(report, std::string(1500, 'r'));
        const bool appended = appendReportFile(log, std::string(500, 'a'));
        const bool appendedSmall = appendReportFile(log, "end\n");
        ::_exit((wrote ? 1 : 0) | (appended ? 2 : 0) | (appendedSmall ? 0 : 4));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_EQ(scratch.read("bank.log"), std::string(600, 'l') + "end\r\n");
    // Only bank.log remains, so no partial or temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);
}

} // namespace
} // namespace vtb
