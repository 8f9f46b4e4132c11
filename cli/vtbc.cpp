// vtbc: compiles a bank definition file from the terminal on a worker thread, as the GUI does, and tells
// the user what happened. It links the compiler's core rather than the shared library so that it can say
// why a bank could not be loaded and show the compilation's messages as they come.

#include "cli/InspectCommand.h"
#include "cli/OverallProgress.h"
#include "compiler/CompileService.h"
#include "platform/FileQueries.h"
#include "platform/Version.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
              "  -v, --verbose  print the compilation's messages as they come\n"
              "  -h, --help     show this help and exit\n"
              "  -V, --version  show the compiler version and exit\n"
              "\n"
              "Exit status: 0 compiled, 1 compilation failed, 2 bad usage.\n"
              "Ctrl-C asks the compilation to stop; vtbc waits until the compiler has returned.\n";
}

struct Options {
    bool quiet = false;
    bool verbose = false;
    std::string bankPath;
};

// The options, or the exit status when the program ends here (help, version, bad usage).
struct ParsedCommandLine {
    Options options;
    std::optional<int> exitStatus;
};

ParsedCommandLine parseCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    bool bankGiven = false;
    const auto usageError = [&parsed](std::string_view message) {
        if (!message.empty())
            std::cerr << "vtbc: " << message << '\n';
        printUsage(std::cerr);
        parsed.exitStatus = 2;
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            printUsage(std::cout);
            parsed.exitStatus = 0;
            return parsed;
        }
        if (argument == "-V" || argument == "--version") {
            std::cout << "vtbc " << version << '\n';
            parsed.exitStatus = 0;
            return parsed;
        }
        if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (argument == "-v" || argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (argument == "--") {
            if (i + 2 != argc || bankGiven)
                return usageError({});
            options.bankPath = argv[i + 1];
            bankGiven = true;
            break;
        }
        if (argument.size() > 1 && argument.front() == '-')
            return usageError("unknown option '" + std::string(argument) + "'");
        if (bankGiven)
            return usageError("only one bank file can be compiled at a time");
        options.bankPath = std::string(argument);
        bankGiven = true;
    }
    if (!bankGiven || options.bankPath.empty())
        return usageError({});
    return parsed;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds) {
    const long total = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Report text with its carriage returns dropped, for the terminal.
std::string withoutCarriageReturns(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text)
        if (c != '\r')
            plain += c;
    return plain;
}

// "1 warning", "3 notes".
std::string counted(int count, std::string_view noun) {
    std::string text = std::to_string(count) + " ";
    text += noun;
    if (count != 1)
        text += 's';
    return text;
}

// The progress line on stderr and the messages on stdout share the terminal: whoever writes takes the
// guard, and a message first clears the line, which the next poll draws again.
class Console {
  public:
    explicit Console(bool showProgress) : showProgress_(showProgress) {}

    void drawProgress(double fraction, int stage, double elapsedSeconds) {
        constexpr int barWidth = 20;
        const int filled = static_cast<int>(fraction * barWidth);
        std::string bar(static_cast<std::size_t>(barWidth), '.');
        bar.replace(0, static_cast<std::size_t>(std::clamp(filled, 0, barWidth)),
                    static_cast<std::size_t>(std::clamp(filled, 0, barWidth)), '#');
        const std::optional<double> left = vtb::cli::secondsLeft(fraction, elapsedSeconds);
        const std::string description(vtb::cli::stageDescription(stage));
        char line[160];
        std::snprintf(line, sizeof line, "\r[%s] %3d%%  %-28s %s elapsed, %s left\033[K", bar.c_str(),
                      static_cast<int>(fraction * 100.0), description.c_str(), clockText(elapsedSeconds).c_str(),
                      left ? clockText(*left).c_str() : "--");
        std::lock_guard lock(guard_);
        if (!showProgress_)
            return;
        std::fputs(line, stderr);
        std::fflush(stderr);
        lineShown_ = true;
    }

    // Clears the progress line for good (before the result, or once the compilation is asked to stop).
    void endProgress() {
        std::lock_guard lock(guard_);
        clearLine();
        showProgress_ = false;
    }

    void printMessage(std::string_view message) {
        std::lock_guard lock(guard_);
        clearLine();
        std::cout << withoutCarriageReturns(message) << std::flush;
        if (!message.empty())
            midLine_ = message.back() != '\n';
    }

    // Ends the line of a last message that did not end its own, so that what follows starts a line.
    void endMessages() {
        std::lock_guard lock(guard_);
        if (midLine_)
            std::cout << '\n';
        midLine_ = false;
    }

  private:
    void clearLine() {
        if (!lineShown_)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        lineShown_ = false;
    }

    std::mutex guard_;
    bool showProgress_;
    bool lineShown_ = false;
    bool midLine_ = false;
};

void printOutcome(const vtb::CompileOutcome& outcome, bool verbose) {
    if (outcome.generated) {
        std::cout << "Compilation completed successfully\n";
        if (vtb::isFile(outcome.logPath))
            std::cout << counted(outcome.logCounts.warnings, "warning") << ", "
                      << counted(outcome.logCounts.notes, "note") << ": see " << outcome.logPath << '\n';
        return;
    }
    if (!outcome.loadFailure.empty())
        std::cerr << "vtbc: " << outcome.loadFailure << '\n';
    std::cout << "Compilation failed\n";
    // With --verbose the messages have been printed as they came.
    if (!verbose && !outcome.messages.empty()) {
        const std::string messages = withoutCarriageReturns(outcome.messages);
        std::cout << messages;
        if (messages.back() != '\n')
            std::cout << '\n';
    }
    if (!outcome.logPath.empty() && vtb::isFile(outcome.logPath))
        std::cout << "Log: " << outcome.logPath << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "inspect")
        return vtb::runInspectCommand(argc - 2, argv + 2);
    const ParsedCommandLine commandLine = parseCommandLine(argc, argv);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    const Options& options = commandLine.options;

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    Console console(!options.quiet && ::isatty(STDERR_FILENO) == 1);
    vtb::JobMessages::Listener listener;
    if (options.verbose)
        listener = [&console](std::string_view message) { console.printMessage(message); };

    std::atomic<bool> finished{false};
    vtb::CompileOutcome outcome;
    std::thread worker([&] {
        outcome = vtb::compileBankFileForHost(options.bankPath.c_str(), listener);
        finished.store(true);
    });

    const auto start = std::chrono::steady_clock::now();
    vtb::cli::OverallProgress progress;
    bool abortSent = false;
    while (!finished.load()) {
        if (interruptRequested != 0 && !abortSent) {
            vtb::requestAbortOfCurrentJob();
            abortSent = true;
            console.endProgress();
            std::fputs("Stopping the compilation...\n", stderr);
        }
        // The stage before its value: a stage is never paired with the value of the stage before it.
        const int stage = vtb::currentJobStage();
        const double fraction = progress.update(stage, vtb::currentJobProgress());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        console.drawProgress(fraction, stage, elapsed.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    console.endProgress();
    console.endMessages();
    printOutcome(outcome, options.verbose);
    return outcome.generated ? 0 : 1;
}
