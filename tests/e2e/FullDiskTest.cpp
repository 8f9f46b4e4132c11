// A compilation on a disk that refuses to grow a file fails cleanly: no soundbank, no partial file, no
// staging left behind, and never a report of success. One child process runs with RLIMIT_FSIZE set low
// and SIGXFSZ ignored, so every write past the limit fails with EFBIG; another (as root) compiles onto a
// small tmpfs mounted in a private mount namespace, so writes fail with ENOSPC.

#include "BankFixture.h"

#include "compiler/CompileService.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

namespace fs = std::filesystem;

class FullDiskTest : public BankFixture {
  protected:
    // Compiles the bank in a child whose files may not grow beyond `limitBytes`; the child's exit status:
    // 0 when the compilation failed, 1 when it reported success.
    int compileWithFileLimit(rlim_t limitBytes) const {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", scratch.file("tmp").c_str(), 1);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(compileBankFile(bankPath().c_str()) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    [[nodiscard]] std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".part-") != std::string::npos || entry.path().parent_path() == scratch.file("tmp"))
                found.push_back(entry.path().string());
        }
        return found;
    }
};

TEST_F(FullDiskTest, WritesThatFailLeaveNoSoundbankAndNoPartialFile) {
    std::vector<std::int16_t> samples(60000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 7);
    writeWav16("big.wav", samples);
    writeInstrument("inst", "Big", {{1, 127, "big.wav", "Mono", 16, "Forward", 100, 59999}});
    writeBank("SNDF", {{"Big", "inst", 0, 0}});
    fs::create_directories(scratch.file("tmp"));

    // The samples alone need about 120 kB in the staging files and in the soundbank.
    for (const rlim_t limit : {rlim_t{4096}, rlim_t{64 * 1024}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(compileWithFileLimit(limit), 0);
        EXPECT_FALSE(outputExists(".bin"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    // With room to spare the same bank builds.
    EXPECT_EQ(compileWithFileLimit(RLIM_INFINITY), 1);
    EXPECT_TRUE(outputExists(".bin"));
}

// Reports that do not fit are absent, never cut short: a write that stops at the file-size limit would
// leave a file of exactly that size, and every report the limited compilation leaves (the log apart,
// whose time stamps differ) is the one a compilation without a limit writes.
TEST_F(FullDiskTest, ReportsThatDoNotFitAreAbsentNotCutShort) {
    // Splits in directories of long names make the instrument and sample reports long.
    std::vector<SplitSetup> splits;
    for (int i = 0; i < 100; ++i) {
        const std::string directory = "samples-in-a-directory-with-a-long-name-" + std::to_string(i);
        writeWav16("x.wav", std::vector<std::int16_t>(16, static_cast<std::int16_t>(i)), 1, directory);
        SplitSetup split(1 + i, 1 + i, "x.wav", "Mono", 16, "One shot", 0, 15);
        split.sampleDirectory = directory;
        splits.push_back(split);
    }
    writeInstrument("inst", "Many", splits);
    writeBank("SNDF", {{"Many", "inst", 0, 0}});
    fs::create_directories(scratch.file("tmp"));

    const auto outputs = [this] {
        std::map<std::string, std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path()))
            if (entry.is_regular_file() && entry.path().filename() != "bank.vtb")
                found[entry.path().filename().string()] = scratch.read(entry.path().filename().string());
        return found;
    };
    const auto removeOutputs = [&outputs, this] {
        for (const auto& [name, content] : outputs())
            fs::remove(scratch.file(name));
    };
    ASSERT_EQ(compileWithFileLimit(RLIM_INFINITY), 1);
    const std::map<std::string, std::string> complete = outputs();
    std::set<std::size_t> sizes;
    for (const auto& [name, content] : complete)
        sizes.insert(content.size());
    ASSERT_GE(sizes.size(), 4u);

    // A limit just below each of the larger outputs.
    for (auto size = std::next(sizes.begin(), 2); size != sizes.end(); ++size) {
        const rlim_t limit = *size - 1;
        SCOPED_TRACE(limit);
        removeOutputs();
        EXPECT_EQ(compileWithFileLimit(limit), 0);
        for (const auto& [name, content] : outputs()) {
            SCOPED_TRACE(name);
            EXPECT_LT(content.size(), limit);
            ASSERT_EQ(complete.count(name), 1u);
            // Compared as a whole: a report is long.
            if (!name.ends_with(".log")) {
                EXPECT_TRUE(content == complete.at(name));
            }
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// ---- A small tmpfs ----------------------------------------------------------------------------------

// What a compilation in a child process left behind: whether it succeeded and the files in the directory
// of its outputs and in its staging parent (TMPDIR), by name.
struct TmpfsOutcome {
    bool mounted = false;
    std::string refusal; // why the tmpfs could not be mounted
    bool compiled = false;
    std::vector<std::string> outputs;
    std::vector<std::string> staging;
};

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// In a forked child: a private mount namespace, a tmpfs of `size` on each directory of `mounts`, then
// `compile`. The child describes what it found on a pipe, one line each, since the mounts vanish with it.
TmpfsOutcome compileOnTmpfs(const std::vector<std::string>& mounts, const std::string& size,
                            const std::string& outputDirectory, const std::string& stagingParent,
                            const std::function<bool()>& compile) {
    int channel[2];
    if (::pipe(channel) != 0) {
        TmpfsOutcome outcome;
        outcome.refusal = std::strerror(errno);
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string said;
        const auto refuse = [&said](const char* step) {
            said = "refused " + std::string(step) + ": " + std::strerror(errno) + "\n";
        };
        if (::unshare(CLONE_NEWNS) != 0)
            refuse("unshare");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refuse("private mounts");
        for (const std::string& directory : mounts) {
            if (said.empty() && ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                        ("size=" + size).c_str()) != 0)
                refuse("mount");
        }
        if (said.empty()) {
            ::setenv("TMPDIR", stagingParent.c_str(), 1);
            said = compile() ? "compiled\n" : "failed\n";
            for (const std::string& name : namesIn(outputDirectory))
                said += "output " + name + "\n";
            for (const std::string& name : namesIn(stagingParent))
                said += "staging " + name + "\n";
        }
        const bool sent = ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(count));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    TmpfsOutcome outcome;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("refused ", 0) == 0) {
            outcome.refusal = line;
            return outcome;
        }
        outcome.mounted = true;
        if (line == "compiled")
            outcome.compiled = true;
        else if (line.rfind("output ", 0) == 0)
            outcome.outputs.push_back(line.substr(7));
        else if (line.rfind("staging ", 0) == 0)
            outcome.staging.push_back(line.substr(8));
    }
    if (!outcome.mounted)
        outcome.refusal = "the child said nothing (status " + std::to_string(status) + ")";
    return outcome;
}

std::uintmax_t pagesOf(std::uintmax_t bytes) {
    constexpr std::uintmax_t page = 4096;
    return (bytes + page - 1) / page;
}

// A bank whose log is larger than its soundbank: one instrument of many splits, each playing a short
// "x.wav" of a directory of its own with a long name. The log then lists every directory twice (the
// sample paths and the same-name warning), while each sample takes a few words of the soundbank.
class TmpfsDiskTest : public BankFixture {
  protected:
    static constexpr int directories = 120; // one layer holds at most 127 splits

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        std::vector<SplitSetup> splits;
        for (int i = 0; i < directories; ++i) {
            const std::string directory = "samples-in-a-directory-with-a-rather-long-name-to-make-the-log-"
                                          "long-" +
                                          std::to_string(i);
            writeWav16("x.wav", std::vector<std::int16_t>(16, static_cast<std::int16_t>(i)), 1, directory);
            SplitSetup split(1 + i % 127, 1 + i % 127, "x.wav", "Mono", 16, "One shot", 0, 15);
            split.sampleDirectory = directory;
            splits.push_back(split);
        }
        writeInstrument("inst", "Many", splits);
        writeBankEndingAt(0);
        fs::create_directories(outputDirectory());
        fs::create_directories(stagingParent());
    }

    [[nodiscard]] std::string outputDirectory() const { return scratch.file("out"); }
    [[nodiscard]] std::string stagingParent() const { return scratch.file("tmp"); }

    // The bank with the given end address, or a computed one for 0. The entry names its directory
    // absolutely, so that the bank file can be compiled from anywhere.
    void writeBankEndingAt(std::uintmax_t endAddress) const {
        std::string settings = standardSettings;
        if (endAddress != 0) {
            std::ostringstream end;
            end << std::hex << std::uppercase << endAddress;
            settings += " EndAddressFlag=\"1\" EndAddress=\"" + end.str() + "\"";
        }
        writeBank("SNDF", {{"Many", scratch.file("inst"), 0, 0}}, {}, settings);
    }

    // Compiles a copy of the bank in the output directory, with a tmpfs of `size` on `mounts`.
    [[nodiscard]] TmpfsOutcome compileCopy(const std::vector<std::string>& mounts,
                                           const std::string& size) const {
        const std::string bank = bankPath();
        const std::string copy = outputDirectory() + "/bank.vtb";
        return compileOnTmpfs(mounts, size, outputDirectory(), stagingParent(), [&bank, &copy] {
            std::error_code error;
            fs::copy_file(bank, copy, fs::copy_options::overwrite_existing, error);
            return !error && compileBankFile(copy.c_str());
        });
    }

    // The tmpfs pages each file of a compilation takes (the bank file and its outputs, by suffix after
    // "bank"): the bank is compiled once where it is, on the ordinary disk.
    [[nodiscard]] std::map<std::string, std::uintmax_t> pagesOfTheOutputs() const {
        std::map<std::string, std::uintmax_t> pages;
        if (!compile())
            return pages;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path()))
            if (entry.is_regular_file())
                pages[entry.path().filename().string().substr(4)] = pagesOf(entry.file_size());
        return pages;
    }
};

// A failed compilation, no soundbank and no partial file among the outputs, no staging directory left.
void expectCleanFailure(const TmpfsOutcome& outcome) {
    EXPECT_FALSE(outcome.compiled);
    const auto partialOrBinary = [](const std::string& name) {
        return name.find(".part-") != std::string::npos || name.ends_with(".bin");
    };
    EXPECT_EQ(std::count_if(outcome.outputs.begin(), outcome.outputs.end(), partialOrBinary), 0)
        << ::testing::PrintToString(outcome.outputs);
    EXPECT_EQ(outcome.staging, std::vector<std::string>{});
}

TEST_F(TmpfsDiskTest, OutputsThatDoNotFitFailTheCompilationAndLeaveNoSoundbank) {
    // The compilation asks for free space for the whole address range before it writes anything of the
    // image; a computed end address lies on a 16 Mword boundary, far beyond the data of this bank.
    ASSERT_TRUE(compile());
    const std::uintmax_t soundbankWords = fs::file_size(base() + ".bin") / 2;
    writeBankEndingAt(bankStart + soundbankWords + 0x100);
    std::map<std::string, std::uintmax_t> pages = pagesOfTheOutputs();
    ASSERT_EQ(pages.count(".bin"), 1u);
    ASSERT_EQ(pages.count(".log"), 1u);
    std::uintmax_t allButLog = 0;
    for (const auto& [suffix, count] : pages)
        allButLog += suffix == ".log" ? 0 : count;
    // Before it writes anything of the image the compilation asks for twice the soundbank's size in free
    // space; the last case is one where that is there, the soundbank fits and the log does not.
    ASSERT_GE(pages[".log"] - 1 + pages[".map"], pages[".bin"] + 1) << "the log is not long enough";

    struct Case {
        const char* what;
        std::uintmax_t pages;
    };
    const Case cases[] = {
        {"not even the reports fit", 2},
        {"all but the soundbank and the log fit", allButLog - pages[".bin"]},
        {"all but the last page of the log fit", allButLog + pages[".log"] - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TmpfsOutcome outcome = compileCopy({outputDirectory()}, std::to_string(c.pages * 4) + "k");
        if (!outcome.mounted)
            GTEST_SKIP() << outcome.refusal;
        expectCleanFailure(outcome);
    }
    // With room to spare the same bank builds there.
    const TmpfsOutcome roomy = compileCopy({outputDirectory()}, "4m");
    ASSERT_TRUE(roomy.mounted) << roomy.refusal;
    EXPECT_TRUE(roomy.compiled) << ::testing::PrintToString(roomy.outputs);
    EXPECT_EQ(std::count(roomy.outputs.begin(), roomy.outputs.end(), "bank.bin"), 1);
    EXPECT_EQ(std::count(roomy.outputs.begin(), roomy.outputs.end(), "bank.log"), 1);
    EXPECT_EQ(roomy.staging, std::vector<std::string>{});
}

TEST_F(TmpfsDiskTest, AFullTemporaryDirectoryDoesNotStopTheImage) {
    // The image is written beside the soundbank, not in the temporary directory: with TMPDIR on a
    // one-page tmpfs the bank still builds, and nothing is left there.
    const TmpfsOutcome outcome = compileCopy({stagingParent()}, "4k");
    if (!outcome.mounted)
        GTEST_SKIP() << outcome.refusal;
    EXPECT_TRUE(outcome.compiled) << ::testing::PrintToString(outcome.outputs);
    EXPECT_EQ(std::count(outcome.outputs.begin(), outcome.outputs.end(), "bank.bin"), 1);
    EXPECT_EQ(outcome.staging, std::vector<std::string>{});
}

} // namespace
} // namespace vtb::test
