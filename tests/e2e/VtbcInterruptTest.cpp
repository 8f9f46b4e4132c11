// vtbc and Ctrl-C: the first interrupt asks the compilation to stop and waits for it; a second one ends
// the program at once with exit status 130.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vtb::test {
namespace {

// Whether the process has installed a handler for SIGINT (its "SigCgt" mask in /proc).
bool catchesInterrupt(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (std::uint64_t{1} << (SIGINT - 1))) != 0;
        }
    }
    return false;
}

class VtbcInterruptTest : public BankFixture {};

TEST_F(VtbcInterruptTest, SecondInterruptEndsTheProgramAtOnceWithStatus130) {
    // A sample large enough that the compilation is still running when the interrupts arrive.
    std::vector<std::int16_t> samples(8 * 1024 * 1024);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 13);
    writeWav16("long.wav", samples);
    writeInstrument("inst", "L", {{1, 127, "long.wav", "Mono", 16, "Forward", 100, 8 * 1024 * 1024 - 1}});
    writeBank("SNDD", {{"L", "inst", 0, 0}});

    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        ::close(errors[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        const std::string bank = bankPath();
        ::execl(VTBC_PROGRAM, VTBC_PROGRAM, "-q", bank.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(errors[1]);
    for (int wait = 0; wait < 2000 && !catchesInterrupt(child); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(catchesInterrupt(child));

    ::kill(child, SIGINT);
    // Wait for the first interrupt to be taken: vtbc says it is stopping the compilation.
    std::string said;
    char buffer[256];
    while (said.find("Stopping the compilation") == std::string::npos) {
        const ssize_t count = ::read(errors[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(count));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(errors[0]);
    ASSERT_NE(said.find("Stopping the compilation"), std::string::npos) << said;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(outputExists(".bin"));
}

} // namespace
} // namespace vtb::test
