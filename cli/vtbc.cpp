// vtbc: compiles a bank definition file from the terminal through the library's C interface, on a
// worker thread, as the GUI does.

#include "cli/InspectCommand.h"
#include "include/vtblib.h"
#include "platform/Version.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::string_view version = vtb::versionText;

volatile std::sig_atomic_t interruptRequested = 0;

// The first interrupt asks the compilation to stop and lets it clean up; a second one ends the program at
// once, as a shell expects of a program interrupted by SIGINT.
void onInterrupt(int) {
    if (interruptRequested != 0)
        ::_exit(130);
    interruptRequested = 1;
}

void printUsage(std::ostream& stream) {
    stream << "Usage: vtbc [options] BANK\n"
              "       vtbc inspect [--json] BANK.bin   print what a compiled image holds\n"
              "Compiles the bank definition file BANK (.vtb) into a soundbank next to it.\n"
              "\n"
              "Options:\n"
              "  -q, --quiet    no progress bar\n"
              "  -h, --help     show this help and exit\n"
              "  -V, --version  show the compiler version and exit\n"
              "\n"
              "Exit status: 0 compiled, 1 compilation failed, 2 bad usage.\n"
              "Ctrl-C asks the compilation to stop; vtbc waits until the library has returned.\n";
}

// The directory + "/" + file name without its last extension, the name every report starts with.
std::string outputBase(const std::string& bankPath) {
    const std::size_t slash = bankPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = bankPath.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart)
        return bankPath;
    return bankPath.substr(0, dot);
}

void drawProgress(int stage, double progress) {
    constexpr int width = 40;
    std::string bar(width, ' ');
    int percent = -1;
    if (progress >= 0.0 && progress <= 1.0) {
        const int filled = static_cast<int>(progress * width + 0.5);
        for (int i = 0; i < filled; ++i)
            bar[static_cast<std::size_t>(i)] = '#';
        percent = static_cast<int>(progress * 100.0 + 0.5);
    }
    char line[128];
    if (percent < 0)
        std::snprintf(line, sizeof line, "\r[%s] stage -/10    ", bar.c_str());
    else
        std::snprintf(line, sizeof line, "\r[%s] stage %d/10 %3d%%", bar.c_str(), stage < 0 ? 0 : stage, percent);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void clearProgress() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "inspect")
        return vtb::runInspectCommand(argc - 2, argv + 2);
    bool quiet = false;
    std::string bankPath;
    bool bankGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            printUsage(std::cout);
            return 0;
        }
        if (argument == "-V" || argument == "--version") {
            std::cout << "vtbc " << version << '\n';
            return 0;
        }
        if (argument == "-q" || argument == "--quiet") {
            quiet = true;
            continue;
        }
        if (argument == "--") {
            if (i + 2 != argc || bankGiven) {
                printUsage(std::cerr);
                return 2;
            }
            bankPath = argv[i + 1];
            bankGiven = true;
            break;
        }
        if (argument.size() > 1 && argument.front() == '-') {
            std::cerr << "vtbc: unknown option '" << argument << "'\n";
            printUsage(std::cerr);
            return 2;
        }
        if (bankGiven) {
            std::cerr << "vtbc: only one bank file can be compiled at a time\n";
            printUsage(std::cerr);
            return 2;
        }
        bankPath = std::string(argument);
        bankGiven = true;
    }
    if (!bankGiven || bankPath.empty()) {
        printUsage(std::cerr);
        return 2;
    }
    if (!isRegularFile(bankPath))
        std::cerr << "vtbc: '" << bankPath << "' is not a readable file\n";

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    std::atomic<bool> finished{false};
    bool compiled = false;
    std::thread worker([&] {
        compiled = veltoCompile(bankPath.c_str());
        finished.store(true);
    });

    const bool showProgress = !quiet && ::isatty(STDERR_FILENO) == 1;
    bool abortSent = false;
    while (!finished.load()) {
        if (interruptRequested != 0 && !abortSent) {
            veltoAbortCompilation();
            abortSent = true;
            if (showProgress)
                clearProgress();
            std::fputs("Stopping the compilation...\n", stderr);
        }
        if (showProgress && !abortSent)
            drawProgress(veltoGetStage(), veltoGetProgress());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    if (showProgress && !abortSent)
        clearProgress();

    if (compiled) {
        std::cout << "Compilation completed successfully\n";
        return 0;
    }
    std::cout << "Compilation failed\n";
    const std::string logPath = outputBase(bankPath) + ".log";
    std::ifstream log(logPath, std::ios::binary);
    if (log) {
        std::ostringstream text;
        text << log.rdbuf();
        std::string content = text.str();
        std::string plain;
        for (char c : content)
            if (c != '\r')
                plain += c;
        std::cout << "Log: " << logPath << '\n' << plain;
        if (!plain.empty() && plain.back() != '\n')
            std::cout << '\n';
    }
    return 1;
}
