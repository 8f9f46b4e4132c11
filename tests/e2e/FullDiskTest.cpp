// A compilation on a disk that refuses to grow a file fails cleanly: no soundbank, no partial file, no
// staging left behind, and never a report of success. The child process runs with RLIMIT_FSIZE set low
// and SIGXFSZ ignored, so every write past the limit fails with EFBIG.

#include "BankFixture.h"

#include "compiler/CompileService.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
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

} // namespace
} // namespace vtb::test
