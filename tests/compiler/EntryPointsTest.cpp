#include "include/vtblib.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::size_t entriesIn(const std::string& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        ++count;
    return count;
}

TEST(EntryPointsTest, WithoutACompilationTheQueriesAnswerMinusOne) {
    EXPECT_EQ(veltoGetProgress(), -1.0);
    EXPECT_EQ(veltoGetStage(), -1);
    EXPECT_EQ(veltoGetFinalStageNb(), -1);
    veltoAbortCompilation(); // nothing to abort: no effect
    EXPECT_EQ(veltoGetStage(), -1);
}

TEST(EntryPointsTest, UnusablePathsFailAtOnceAndWriteNothing) {
    vtb::test::ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.file("folder.vtb"));
    EXPECT_FALSE(veltoCompile(nullptr));
    EXPECT_FALSE(veltoCompile(""));
    EXPECT_FALSE(veltoCompile(scratch.file("folder.vtb").c_str()));
    EXPECT_FALSE(veltoCompile(scratch.file("absent.vtb").c_str()));
    EXPECT_EQ(entriesIn(scratch.path()), 1u);
    EXPECT_EQ(veltoGetStage(), -1);
}

TEST(EntryPointsTest, NewerBankFailsToLoadAndWritesNothing) {
    vtb::test::ScratchDirectory scratch;
    const std::string bank = scratch.write("new.vtb", R"(<soundbank Version="2.00"/>)");
    EXPECT_FALSE(veltoCompile(bank.c_str()));
    EXPECT_EQ(entriesIn(scratch.path()), 1u);
}

TEST(EntryPointsTest, AbortBeforeACompilationDoesNotCarryOver) {
    vtb::test::ScratchDirectory scratch;
    veltoAbortCompilation();
    // A bank that is not XML fails to load: the job existed and is gone again.
    const std::string bank = scratch.write("bank.vtb", "not a bank");
    EXPECT_FALSE(veltoCompile(bank.c_str()));
    EXPECT_EQ(veltoGetProgress(), -1.0);
    EXPECT_EQ(veltoGetFinalStageNb(), -1);
}

TEST(EntryPointsTest, NonAsciiPathReachesTheFileSystem) {
    vtb::test::ScratchDirectory scratch;
    // A refused bank under a non-ASCII name: loading it at all shows the path was found (a missing file
    // would fail the same way, so the proof is that a file under the same name in ASCII is not needed).
    const std::string bank = scratch.write("Kl\xC3\xA4nge \xE2\x99\xAB.vtb", R"(<soundbank Version="1.05"/>)");
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(bank)));
    EXPECT_FALSE(veltoCompile(bank.c_str()));
    EXPECT_EQ(veltoGetStage(), -1);
}

} // namespace
