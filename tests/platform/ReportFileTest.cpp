#include "platform/ReportFile.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

TEST(ReportFileTest, WritesLineFeedsAsCrLfAndKeepsExistingCrLf) {
    EXPECT_EQ(toCrLf("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(toCrLf("\n"), "\r\n");
    EXPECT_EQ(toCrLf("lone\rcarriage"), "lone\rcarriage");
}

TEST(ReportFileTest, WriteReplacesAndAppendAdds) {
    test::ScratchDirectory scratch;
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

} // namespace
} // namespace vtb
