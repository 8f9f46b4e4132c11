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
#include <iterator>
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
    // Many inactive entries (their instruments do not exist) keep the bank loading for a good while after
    // vtbc has installed its handler, however fast the compiler itself is.
    writeBank("SNDD", {{"L", "inst", 0, 0}});
    std::ifstream bankFile(bankPath());
    std::string xml((std::istreambuf_iterator<char>(bankFile)), std::istreambuf_iterator<char>());
    std::string inactive;
    for (int entry = 0; entry < 100000; ++entry)
        inactive += "<Instrument Name=\"I" + std::to_string(entry) + "\" Path=\"none/I" + std::to_string(entry) +
                    ".vti\" Program=\"1\" Variation=\"0\" Active=\"0\" Volume=\"0\" Comment=\"\"/>";
    xml.insert(xml.find("</InstrumentList>"), inactive);
    std::ofstream(bankPath(), std::ios::trunc) << xml;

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
