// instrument_compile_speed: measures how fast instruments compile, in a bank shaped like a General MIDI
// set: 128 instruments of varied shape (one to three layers, about 960 splits in all, with envelopes of
// three to six segments, loops, LFOs, filters, keyboard tables and a few noise and FM splits) and a
// drumset of 61 one-split drum instruments.
//
// In a private temporary directory it writes the bank, its instrument documents (built through the
// instrument document's own editing operations, so they are complete) and short mono WAV samples, then:
//
// 1. times the instrument compiler alone through the loading session: every instrument is loaded once,
//    then compiled repeatedly, each round a measuring compile followed by a compile with words at a base
//    address (what a placement does); it reports the CPU microseconds per split of the two;
// 2. reads every sample file once (the floor) and compiles the whole bank, reporting the compile time
//    (wall and CPU), its ratio to the floor and the time per compile stage (a thread polls the job's stage every
//    millisecond); stages 3 (loading) and 8 (instrument part) are where instruments are compiled, so
//    their sum per split is printed too.
//
// Exit status: 0 when the compile succeeded, 1 when it failed, 2 bad usage or a bank that could not be
// generated.

#include "compiler/CompileService.h"
#include "compiler/loading/LoadingSession.h"
#include "bench/ScopedDirectory.h"
#include "bench/StagePoller.h"
#include "bench/VariedInstrumentBank.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int instrumentCount = 128;
constexpr int drumKeyCount = 61;

struct Options {
    std::string format = "SNDF";
    double megabytes = 2;   // WAV sample data in all
    int samples = 96;       // sample files shared by the splits
    int rounds = 5;         // compile rounds of the compiler-only measurement
    std::string parent;     // where the temporary directory is made
    bool keep = false;
};

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: instrument_compile_speed [options]\n"
                 "Generates an instrument-heavy bank (128 instruments, about 960 splits, a 61-key drumset)\n"
                 "and reports the instrument compile time per split and the whole compile time.\n"
                 "\n"
                 "  --format KEYWORD   target format: SNDF (default), SNDD, SNDC, SNDB, SNDA\n"
                 "  --megabytes N      MiB of 16-bit WAV sample data (default 2)\n"
                 "  --samples N        sample files (default 96)\n"
                 "  --rounds N         rounds of the compiler-only measurement (default 5)\n"
                 "  --dir PATH         where the temporary directory is made (default $TMPDIR or /tmp)\n"
                 "  --keep             keep the generated bank\n"
                 "  --help             show this help\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--help") {
            printUsage(stdout);
            std::exit(0);
        } else if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "--format" && hasValue) {
            options.format = argv[++index];
        } else if (argument == "--megabytes" && hasValue) {
            options.megabytes = std::atof(argv[++index]);
        } else if (argument == "--samples" && hasValue) {
            options.samples = std::atoi(argv[++index]);
        } else if (argument == "--rounds" && hasValue) {
            options.rounds = std::atoi(argv[++index]);
        } else if (argument == "--dir" && hasValue) {
            options.parent = argv[++index];
        } else {
            return false;
        }
    }
    static const std::vector<std::string> formats{"SNDF", "SNDD", "SNDC", "SNDB", "SNDA"};
    return std::find(formats.begin(), formats.end(), options.format) != formats.end() &&
           options.megabytes > 0 && options.samples > 0 && options.rounds > 0;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the calling thread: on a machine shared with other work it moves far less than the wall
// time.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- Measurements ----------------------------------------------------------------------------------

struct CompilerTimes {
    double measureSeconds = 0; // all measuring compiles of all rounds
    double writeSeconds = 0;   // all compiles with words
    int rounds = 0;
    bool ok = true;
};

CompilerTimes timeCompiler(const vtb::bench::VariedBank& bank, const Options& options) {
    CompilerTimes times;
    times.rounds = options.rounds;
    vtb::LoadingSession session;
    session.beginCompilation(options.format);
    std::vector<std::uint16_t> words;
    for (const auto& [name, directory] : bank.instruments) {
        if (!session.loadInstrumentFile(name, directory, directory, false)) {
            std::fprintf(stderr, "cannot load %s: %s\n", name.c_str(), session.lastLoadMessage().c_str());
            times.ok = false;
            return times;
        }
        for (int round = 0; round < options.rounds; ++round) {
            const double measureStart = threadCpuSeconds();
            const int measured = session.compileInstrument(nullptr, 0);
            times.measureSeconds += threadCpuSeconds() - measureStart;
            const double writeStart = threadCpuSeconds();
            const int written = session.compileInstrument(&words, 0x1234u + static_cast<std::uint32_t>(round));
            times.writeSeconds += threadCpuSeconds() - writeStart;
            if (measured <= 0 || written != measured || words.size() != static_cast<std::size_t>(written))
                times.ok = false;
        }
    }
    return times;
}

double readAllOnce(const std::vector<fs::path>& files) {
    std::vector<char> buffer(1 << 20);
    const auto start = Clock::now();
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
    return secondsSince(start);
}


} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage(stderr);
        return 2;
    }
    const fs::path parent = !options.parent.empty() ? fs::path(options.parent)
                            : std::getenv("TMPDIR") != nullptr ? fs::path(std::getenv("TMPDIR"))
                                                               : fs::path("/tmp");
    std::string pattern = (parent / "instrument_speed_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary directory in %s\n", parent.c_str());
        return 2;
    }
    const fs::path root = pattern;
    const vtb::bench::ScopedDirectory cleanup(pattern, options.keep);
    vtb::bench::VariedBank bank;
    try {
        vtb::bench::VariedBankShape shape;
        shape.format = options.format;
        shape.instruments = instrumentCount;
        shape.drumKeys = drumKeyCount;
        shape.samples = options.samples;
        shape.sampleBytes = static_cast<std::uint64_t>(options.megabytes * 1024 * 1024);
        bank = vtb::bench::writeVariedBank(root, shape);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bank generation failed: %s\n", error.what());
        return 2;
    }
    std::printf("bank: %s, %d instruments + %d drum instruments, %d splits, %zu samples, %.1f MiB\n",
                options.format.c_str(), instrumentCount, drumKeyCount, bank.splits, bank.sampleFiles.size(),
                options.megabytes);

    const CompilerTimes compiler = timeCompiler(bank, options);
    const double compiles = static_cast<double>(bank.splits) * compiler.rounds;
    std::printf("instrument compiler (CPU time), %d rounds: measure %.1f us/split, compile with words %.1f us/split%s\n",
                compiler.rounds, 1e6 * compiler.measureSeconds / compiles, 1e6 * compiler.writeSeconds / compiles,
                compiler.ok ? "" : "  (SIZE MISMATCH)");

    const double floor = readAllOnce(bank.sampleFiles);
    vtb::bench::StagePoller stages(vtb::currentJobStage, std::chrono::milliseconds(1));
    stages.start();
    const auto compileStart = Clock::now();
    const double compileCpuStart = threadCpuSeconds();
    const bool compiled = vtb::compileBankFile(bank.bankFile.string().c_str());
    const double compileSeconds = secondsSince(compileStart);
    const double compileCpuSeconds = threadCpuSeconds() - compileCpuStart;
    stages.stop();
    const std::map<int, vtb::bench::StagePoller::StageRecord> stageSeconds = stages.records();

    std::printf("read samples once: %.3f s\n", floor);
    std::printf("compile: %.3f s (%.1f x the read), CPU %.3f s, %s\n", compileSeconds, compileSeconds / floor,
                compileCpuSeconds, compiled ? "succeeded" : "FAILED");
    std::printf("stages:");
    for (const auto& [stage, record] : stageSeconds)
        if (stage >= 0 && record.seconds >= 0.0005)
            std::printf(" %d: %.3f s", stage, record.seconds);
    std::printf("\n");
    const auto stage = [&stageSeconds](int number) {
        const auto found = stageSeconds.find(number);
        return found == stageSeconds.end() ? 0.0 : found->second.seconds;
    };
    std::printf("stages 3 + 8 per split: %.1f us\n", 1e6 * (stage(3) + stage(8)) / bank.splits);

    if (options.keep)
        std::printf("kept in %s\n", root.c_str());
    return compiled && compiler.ok ? 0 : 1;
}
