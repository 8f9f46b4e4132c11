#include "include/vtblib.h"

#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::size_t entriesIn(const std::string& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        ++count;
    return count;
}

// A bank of one instrument on a short 16-bit sample, everything beside the bank file named
// `bankName`: it loads and compiles, so a compilation can only fail for the reason a test gives it.
std::string writeCompilableBank(const vtb::test::ScratchDirectory& scratch, const std::string& bankName) {
    std::vector<int> ramp;
    for (int frame = 0; frame < 64; ++frame)
        ramp.push_back(100 * frame - 3000);
    scratch.write("tone.wav", vtb::test::pcmWav(1, 16, ramp, 48000));
    scratch.write("one.vti", R"(<instrument Version="2.03"><Layer><Split Algorithm="Sample" StartNote="1" )"
                             R"(EndNote="127"><Wave SampleName="tone.wav" SamplePath="."/></Split></Layer>)"
                             R"(</instrument>)");
    return scratch.write(bankName,
                         R"(<soundbank Version="1.05" TargetFormat="SNDD" StartAddress="80000">)"
                         R"(<InstrumentList MultiSelection="0"><Instrument Name="one" Path="." )"
                         R"(Active="1"/></InstrumentList><DrumsetList MultiSelection="0"/></soundbank>)");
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

TEST(EntryPointsTest, AbortWithoutACompilationDoesNotStopTheNextOne) {
    vtb::test::ScratchDirectory scratch;
    const std::string bank = writeCompilableBank(scratch, "bank.vtb");
    veltoAbortCompilation();
    EXPECT_TRUE(veltoCompile(bank.c_str()));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("bank.bin")));
    EXPECT_EQ(veltoGetProgress(), -1.0);
    EXPECT_EQ(veltoGetFinalStageNb(), -1);
}

TEST(EntryPointsTest, AbortStopsOnlyTheCompilationItWasAskedFor) {
    vtb::test::ScratchDirectory scratch;
    const std::string bank = writeCompilableBank(scratch, "bank.vtb");
    // Asks for the abort over and over while a compilation runs, until one has stopped; where the
    // requests fall depends on scheduling, so a few attempts are allowed.
    bool stopped = false;
    for (int attempt = 0; attempt < 500 && !stopped; ++attempt) {
        std::atomic<bool> compiling{true};
        std::thread aborter([&compiling] {
            while (compiling.load())
                veltoAbortCompilation();
        });
        stopped = !veltoCompile(bank.c_str());
        compiling = false;
        aborter.join();
    }
    ASSERT_TRUE(stopped) << "no compilation was stopped by the abort requests";

    std::filesystem::remove(scratch.file("bank.bin"));
    EXPECT_TRUE(veltoCompile(bank.c_str()));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("bank.bin")));
}

TEST(EntryPointsTest, AbortWhileTheBankLoadsStopsTheCompilation) {
    vtb::test::ScratchDirectory scratch;
    writeCompilableBank(scratch, "bank.vtb");
    // Many entries whose files are looked for while the bank loads, so that the request below falls
    // into the loading; wherever it falls, the compilation must stop and write no soundbank.
    std::string entries;
    for (int entry = 0; entry < 20000; ++entry)
        entries += "<Instrument Name=\"absent" + std::to_string(entry) + "\" Path=\".\" Active=\"0\"/>";
    const std::string bank = scratch.write(
        "bank.vtb", R"(<soundbank Version="1.05" TargetFormat="SNDD" StartAddress="80000">)"
                    R"(<InstrumentList MultiSelection="0"><Instrument Name="one" Path="." Active="1"/>)" +
                        entries + R"(</InstrumentList><DrumsetList MultiSelection="0"/></soundbank>)");
    std::atomic<bool> compiling{true};
    std::thread aborter([&compiling] {
        while (compiling.load() && veltoGetStage() == -1) {
        }
        veltoAbortCompilation();
    });
    const bool compiled = veltoCompile(bank.c_str());
    compiling = false;
    aborter.join();
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("bank.bin")));
}

TEST(EntryPointsTest, NonAsciiPathReachesTheFileSystem) {
    vtb::test::ScratchDirectory scratch;
    // The bank compiles only when its file is found under this name, and its outputs carry the name.
    const std::string name = "Kl\xC3\xA4nge \xE2\x99\xAB";
    const std::string bank = writeCompilableBank(scratch, name + ".vtb");
    EXPECT_TRUE(veltoCompile(bank.c_str()));
    EXPECT_TRUE(std::filesystem::exists(scratch.file(name + ".bin")));
    EXPECT_EQ(veltoGetStage(), -1);
}

} // namespace
