// scale_bank: how the time and memory of a compilation grow with the number of bank entries, splits or
// samples, and how quickly an abort stops it.
//
// In a private temporary directory it generates an SNDF bank of one of three shapes, each with N of one
// thing:
//   entries  N entries in the bank's instrument list: one per program and variation (at most 128 x 128)
//            active, each playing its own one-split instrument, the others inactive;
//   splits   N splits: instruments of --splits-per-instrument splits each, all playing the same few
//            samples;
//   samples  N distinct tiny WAV files: instruments of --splits-per-instrument splits, each split playing
//            its own file.
// It compiles the bank once through the library's C interface and prints the wall time of every stage (a
// thread polls veltoGetStage) and the peak resident size; then it compiles it again once per --abort-after
// delay and once per --abort-in-stage stage, calls veltoAbortCompilation after that delay (or once the
// stage has run for a tenth of a second) and prints the stage the abort landed in and the time until
// veltoCompile returned.
//
// Exit status: 0 when the full compilation succeeded and every abort stopped a running compilation with a
// false result; 1 otherwise; 2 bad usage or a bank that could not be generated.

#include "bench/ScopedDirectory.h"
#include "bench/StagePoller.h"
#include "include/vtblib.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double mebibyte = 1024.0 * 1024.0;
// Written into each WAV header as its rate and, doubled, as its byte rate; splitElement writes the
// same 48000 as a literal.
constexpr int sampleRate = 48000;
// Frames of every generated sample: long enough that no target rule pads or extends it.
constexpr int sampleFrames = 64;
// Distinct programs and variations a bank can assign.
constexpr long assignableEntries = 128 * 128;
// Samples the splits of the "splits" shape share.
constexpr int sharedSamples = 16;
// Sample files per directory, so that no directory grows beyond what a file system lists quickly.
constexpr long filesPerDirectory = 10000;

// Selects which of the three generated quantities --count sets; generateBank derives the other
// counts from it.
enum class Shape { entries, splits, samples };

// Defaults give the splits shape with 100000 splits in 1000 instruments and three delay-timed
// aborts; parseOptions overwrites fields from the command line and fills parent from TMPDIR.
struct Options {
    Shape shape = Shape::splits;
    long count = 100000;
    // Between 1 and 1000 after parsing; it is used as a divisor for the instrument count, so it
    // must never be zero.
    int splitsPerInstrument = 100;
    std::vector<double> abortDelays{1.0, 3.0, 6.0};
    // Stage numbers, kept as doubles because they share the delay parser; main truncates each one
    // to int.
    std::vector<double> abortStages;
    bool fullCompile = true;
    std::string parent;
    bool keep = false;
};

// The switch covers every enumerator, so the final return is reached only by a value outside the
// enumeration.
const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::entries:
        return "entries";
    case Shape::splits:
        return "splits";
    case Shape::samples:
        return "samples";
    }
    return "?";
}

void printUsage(std::FILE* stream) {
    std::fprintf(
        stream,
        "Usage: scale_bank [options]\n"
        "Generates an SNDF bank with N entries, splits or samples in a temporary directory, compiles\n"
        "it through the library's C interface, prints the time of every stage and the peak memory,\n"
        "then compiles it again once per abort delay and prints how quickly the abort stopped it.\n"
        "\n"
        "Options:\n"
        "  --shape entries|splits|samples   what there are N of (default splits)\n"
        "  --count N                        N (default 100000)\n"
        "  --splits-per-instrument K        splits of one instrument for the splits and samples\n"
        "                                   shapes (default 100, at most 1000)\n"
        "  --abort-after S[,S...]           delays in seconds of the aborted compilations\n"
        "                                   (default 1,3,6; 0 for none)\n"
        "  --abort-in-stage N[,N...]        stages in which to abort further compilations, a\n"
        "                                   tenth of a second after each starts\n"
        "  --no-full                        skip the full compilation (aborts only)\n"
        "  --dir PATH                       where the temporary directory is made\n"
        "                                   (default $TMPDIR or /tmp)\n"
        "  --keep                           keep the generated bank and its outputs\n"
        "  -h, --help                       show this help\n"
        "\n"
        "Exit status: 0 PASS, 1 FAIL, 2 bad usage or bank not generated.\n");
}

// Accepts only a whole decimal string between 1 and limit: "12x" fails on the leftover character,
// an empty string fails because nothing was consumed, and an out-of-range value sets errno to
// ERANGE. The copy gives strtol the terminating null that a string_view lacks.
std::optional<long> parseCount(std::string_view text, long limit) {
    char* end = nullptr;
    const std::string copy(text);
    // Cleared first, since strtol reports overflow only by setting errno.
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0' || errno != 0 || value < 1 || value > limit)
        return std::nullopt;
    return value;
}

// A comma-separated list of numbers; zeros are left out.
std::optional<std::vector<double>> parsePositiveNumbers(std::string_view text) {
    std::vector<double> delays;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string item(text.substr(0, comma));
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        // An empty item, such as the middle of "1,,3", consumes nothing and fails; the negated
        // comparison also rejects NaN, for which every comparison is false.
        if (end == item.c_str() || *end != '\0' || !(value >= 0))
            return std::nullopt;
        // Hence "--abort-after 0" leaves an empty list and no delay-timed aborts, and stage 0 can
        // never be chosen with --abort-in-stage.
        if (value > 0)
            delays.push_back(value);
        // After the last item, npos empties the view and ends the loop, so a trailing comma as in
        // "1,2," is accepted.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return delays;
}

std::optional<Options> parseOptions(int argc, char** argv, bool& helpShown) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; --dir later overrides either.
    options.parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Help returns no options but sets helpShown, which main turns into exit status 0 rather
        // than 2.
        if (argument == "-h" || argument == "--help") {
            printUsage(stdout);
            helpShown = true;
            return std::nullopt;
        }
        if (argument == "--keep") {
            options.keep = true;
            continue;
        }
        if (argument == "--no-full") {
            options.fullCompile = false;
            continue;
        }
        // Every option not handled above takes a value, so one given as the last argument has
        // none. An unknown option that has a following argument instead consumes it and is
        // reported further down.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "scale_bank: unknown option or missing value: %s\n", argv[i]);
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        bool good = true;
        if (argument == "--shape") {
            if (value == "entries")
                options.shape = Shape::entries;
            else if (value == "splits")
                options.shape = Shape::splits;
            else if (value == "samples")
                options.shape = Shape::samples;
            else
                good = false;
        } else if (argument == "--count") {
            const std::optional<long> count = parseCount(value, 10000000);
            good = count.has_value();
            // value_or(0) stores 0 only on failure, and the function then returns before that zero
            // can be used.
            options.count = count.value_or(0);
        } else if (argument == "--splits-per-instrument") {
            const std::optional<long> count = parseCount(value, 1000);
            good = count.has_value();
            options.splitsPerInstrument = static_cast<int>(count.value_or(0));
        } else if (argument == "--abort-after") {
            const std::optional<std::vector<double>> delays = parsePositiveNumbers(value);
            good = delays.has_value();
            options.abortDelays = delays.value_or(std::vector<double>{});
        } else if (argument == "--abort-in-stage") {
            const std::optional<std::vector<double>> stages = parsePositiveNumbers(value);
            good = stages.has_value();
            options.abortStages = stages.value_or(std::vector<double>{});
        } else if (argument == "--dir") {
            options.parent = std::string(value);
        } else {
            // i was already advanced past the value, so the option itself is argv[i - 1].
            std::fprintf(stderr, "scale_bank: unknown option '%s'\n", argv[i - 1]);
            printUsage(stderr);
            return std::nullopt;
        }
        if (!good) {
            std::fprintf(stderr, "scale_bank: bad value '%s' for %s\n", argv[i], argv[i - 1]);
            return std::nullopt;
        }
    }
    // Instruments needed, rounded up: 100000 splits at 100 per instrument give 1000, while
    // 10000000 at 100 give 100000, more than the 16384 slots, and are rejected. The entries shape
    // caps its instruments at 16384, so it always passes.
    const long instruments =
        options.shape == Shape::entries
            ? std::min(options.count, assignableEntries)
            : (options.count + options.splitsPerInstrument - 1) / options.splitsPerInstrument;
    if (instruments > assignableEntries) {
        std::fprintf(stderr,
                     "scale_bank: %ld instruments do not fit %ld programs and variations; raise "
                     "--splits-per-instrument\n",
                     instruments, assignableEntries);
        return std::nullopt;
    }
    return options;
}

// ---- Measurement -----------------------------------------------------------------------------------

double peakResidentMiB() {
    // ru_maxrss is the peak of the whole process so far, so it never decreases and includes the
    // memory used to generate the bank.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the 1, 5 and 15 minute load averages; if the file is missing or unreadable, the zeros set
// below are printed.
std::string loadText() {
    std::ifstream loadavg("/proc/loadavg");
    double one = 0;
    double five = 0;
    double fifteen = 0;
    loadavg >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}


// ---- Bank generation -------------------------------------------------------------------------------

void putU16(std::string& bytes, unsigned value) {
    // Little-endian byte order, as the WAV header fields require; putU32 follows the same order.
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool writeFile(const std::string& path, const std::string& bytes) {
    // Truncates any existing file. A single write must take every byte, so a short write counts as
    // failure, and a failed close also fails the call.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written =
        ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(descriptor) == 0 && written;
}

// A mono 16-bit WAV of sampleFrames frames whose content depends on `index`, so that no two are alike.
std::string waveBytes(long index) {
    std::string bytes;
    // 44 header bytes plus two bytes for each 16-bit mono frame.
    bytes.reserve(44 + 2 * sampleFrames);
    bytes += "RIFF";
    // RIFF chunk size counts everything after its own 8 bytes: the remaining 36 header bytes plus
    // the data.
    putU32(bytes, 36 + 2 * sampleFrames);
    bytes += "WAVEfmt ";
    putU32(bytes, 16);
    putU16(bytes, 1); // PCM
    putU16(bytes, 1); // mono
    putU32(bytes, sampleRate);
    // Byte rate is the rate times 2 bytes per frame; the next field is the matching block align of
    // 2 bytes.
    putU32(bytes, sampleRate * 2);
    putU16(bytes, 2);
    putU16(bytes, 16);
    bytes += "data";
    putU32(bytes, 2 * sampleFrames);
    for (int frame = 0; frame < sampleFrames; ++frame)
        putU16(bytes, static_cast<unsigned>((index * 7919 + frame * 1031) & 0x7FFF));
    return bytes;
}

// The sample file `index` relative to the bank: smp/<directory>/s<index>.wav.
std::string numbered(const char* prefix, long number, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%ld%s", prefix, number, suffix);
    return text;
}

std::string sampleDirectory(long index) {
    // With 10000 files per directory, index 23456 lands in smp/2.
    return numbered("smp/", index / filesPerDirectory, "");
}
std::string sampleName(long index) {
    return numbered("s", index, ".wav");
}

// One split on a single key, playing the whole sample once. The fixed keyboard and the flat envelope keep
// the target rules from changing anything.
std::string splitElement(long sample, int key) {
    // The sample path starts with ../ because instrument files live in inst/, a sibling of smp/.
    // LoopEnd is the last frame, 63.
    return "<Split Algorithm=\"Sample\" StartNote=\"" + std::to_string(key) + "\" EndNote=\"" +
           std::to_string(key) + "\" MinVel=\"1\" MaxVel=\"127\"><Wave SampleName=\"" + sampleName(sample) +
           "\" SamplePath=\"../" + sampleDirectory(sample) +
           "\" SampleRate=\"48000\" UnityNote=\"60\" Channel=\"Mono\" Bits=\"16\" SampleStart=\"0\""
           " LoopType=\"One shot\" LoopStart=\"0\" LoopEnd=\"" +
           std::to_string(sampleFrames - 1) +
           "\" KbdType=\"Fixed\" Env3Amount=\"0\" LFO1Amount=\"0\"/><Amplifier LFO2Amount=\"0\"/>"
           "<Envelope1 SustainPoint=\"2\" LoopStart=\"-3\"><Segment Level=\"1\" Rate=\"1\"/>"
           "<Segment Level=\"1\" Rate=\"0.99\"/><Segment Level=\"1\" Rate=\"0.99\"/>"
           "<Segment Level=\"0\" Rate=\"0.9\"/></Envelope1></Split>\n";
}

// Two points at keys 0 and 127, both with value 0, so the table maps every key to zero.
std::string flatTable(const char* tag) {
    return std::string("<") + tag + "><Segment Key=\"0\" Value=\"0\"/><Segment Key=\"127\" Value=\"0\"/></" +
           tag + ">";
}

// An instrument whose splits play the given samples, one key each, round the keyboard.
std::string instrumentDocument(const std::vector<long>& samples) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<instrument Version=\"2.03\" EditorVersion=\"4.13\" TargetSampleRate=\"48000\""
        " NoLegato=\"0\" KillSameNote=\"1\"><Layer Trigger=\"Note on\" AutoSampleVarGroup=\"Off\">\n";
    for (std::size_t split = 0; split < samples.size(); ++split)
        xml += splitElement(samples[split], static_cast<int>(1 + split % 127));
    for (const char* table : {"KbdTable1", "KbdTable2", "KbdTable3", "KbdTable4"})
        xml += flatTable(table);
    xml += "</Layer>" + flatTable("TuningTable") +
           "<AutoSampleVariation><AutoSampleVarGroup1 Mode=\"Random\"/><AutoSampleVarGroup2 Mode=\"Random\"/>"
           "<AutoSampleVarGroup3 Mode=\"Random\"/></AutoSampleVariation><FXRack Configuration=\"Off\"/>"
           "</instrument>\n";
    return xml;
}

std::string instrumentName(long index) {
    return numbered("i", index, "");
}

std::string entryElement(long entry, long instrument, bool active) {
    // Entries fold into 16384 slots: entry 16500 gives slot 116, program 116, variation 0. Only
    // entries below the instrument count are active, and that count is at most 16384, so active
    // entries never share a slot; inactive ones reuse the slots of earlier entries.
    const long slot = entry % assignableEntries;
    return "<Instrument Name=\"" + instrumentName(instrument) + "\" Path=\"inst\" Program=\"" +
           std::to_string(slot % 128) + "\" Variation=\"" + std::to_string(slot / 128) + "\" Active=\"" +
           (active ? "1" : "0") + "\" Volume=\"0\" Size=\"N/A\" Comment=\"\"/>\n";
}

// Counts as actually generated, printed by main. bankPath is the bank file that every compilation
// reads.
struct GeneratedBank {
    std::string bankPath;
    long instruments = 0;
    long splits = 0;
    long samples = 0;
    long entries = 0;
};

std::optional<GeneratedBank> generateBank(const std::string& directory, const Options& options) {
    GeneratedBank bank;
    const long count = options.count;
    // The entries shape gives each instrument one split, so --splits-per-instrument is ignored
    // there.
    const int perInstrument = options.shape == Shape::entries ? 1 : options.splitsPerInstrument;
    switch (options.shape) {
    case Shape::entries:
        bank.entries = count;
        bank.instruments = std::min(count, assignableEntries);
        bank.splits = bank.instruments;
        bank.samples = bank.instruments;
        break;
    case Shape::splits:
        bank.splits = count;
        bank.instruments = (count + perInstrument - 1) / perInstrument;
        // At most 16 files; a bank with fewer splits than that gets one file per split.
        bank.samples = std::min<long>(count, sharedSamples);
        bank.entries = bank.instruments;
        break;
    case Shape::samples:
        bank.splits = count;
        bank.instruments = (count + perInstrument - 1) / perInstrument;
        bank.samples = count;
        bank.entries = bank.instruments;
        break;
    }

    std::error_code error;
    std::filesystem::create_directories(directory + "/inst", error);
    // Makes one directory per block of 10000 sample indices, named from the first index of each
    // block. The loop stops at the first error, which is reported below.
    for (long first = 0; first < bank.samples && !error; first += filesPerDirectory)
        std::filesystem::create_directories(directory + "/" + sampleDirectory(first), error);
    if (error) {
        std::fprintf(stderr, "scale_bank: cannot make the bank's directories: %s\n", error.message().c_str());
        return std::nullopt;
    }
    for (long sample = 0; sample < bank.samples; ++sample) {
        const std::string path = directory + "/" + sampleDirectory(sample) + "/" + sampleName(sample);
        if (!writeFile(path, waveBytes(sample))) {
            std::fprintf(stderr, "scale_bank: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
    }
    long split = 0;
    for (long instrument = 0; instrument < bank.instruments; ++instrument) {
        std::vector<long> samples;
        for (int i = 0; i < perInstrument && split < bank.splits; ++i, ++split)
            samples.push_back(bank.samples == bank.splits ? split : split % bank.samples);
        const std::string path = directory + "/inst/" + instrumentName(instrument) + ".vti";
        if (!writeFile(path, instrumentDocument(samples))) {
            std::fprintf(stderr, "scale_bank: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<soundbank Version=\"1.05\" CompilerVersion=\"4.13\" TargetFormat=\"SNDF\""
                      " TargetMemory=\"Standard\" Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\""
                      " EndAddressFlag=\"0\"><InstrumentList MultiSelection=\"0\">\n";
    // Reserves an estimated 140 bytes per entry so that large counts avoid repeated reallocation
    // while appending.
    xml.reserve(static_cast<std::size_t>(bank.entries) * 140);
    for (long entry = 0; entry < bank.entries; ++entry)
        xml += entryElement(entry, entry % bank.instruments, entry < bank.instruments);
    xml += "</InstrumentList><DrumsetList MultiSelection=\"0\"></DrumsetList></soundbank>\n";
    // The stem matches the base path main passes to measureFullCompile, which looks for bench.log
    // beside the bank.
    bank.bankPath = directory + "/bench.vtb";
    if (!writeFile(bank.bankPath, xml)) {
        std::fprintf(stderr, "scale_bank: cannot write %s: %s\n", bank.bankPath.c_str(),
                     std::strerror(errno));
        return std::nullopt;
    }
    return bank;
}

// A missing or unreadable file reads as empty and so gives false.
bool fileContains(const std::string& path, std::string_view text) {
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

// The full compilation: time per stage and peak memory. True when it succeeded.
bool measureFullCompile(const GeneratedBank& bank, const std::string& base) {
    const double peakBefore = peakResidentMiB();
    std::printf("\nFull compilation (load %s)\n", loadText().c_str());
    // The poller samples veltoGetStage once a millisecond on its own thread. It is started before
    // the timer and stopped only after veltoCompile returns, so every stage falls inside its
    // recording.
    vtb::bench::StagePoller clock(veltoGetStage, std::chrono::milliseconds(1));
    clock.start();
    const auto start = Clock::now();
    const bool compiled = veltoCompile(bank.bankPath.c_str());
    const double seconds = secondsSince(start);
    clock.stop();
    // Success needs both a true return and this line in the log; either one alone fails the run.
    const bool logOk = fileContains(base + ".log", "Soundbank build OK.");
    std::printf("Result: %s, log %s, %.2f s, peak RSS %.1f MiB (%.1f MiB before)\n",
                compiled ? "compiled" : "FAILED",
                logOk ? "says \"Soundbank build OK.\"" : "without \"Soundbank build OK.\"", seconds,
                peakResidentMiB(), peakBefore);
    std::printf("Stage                       time (s)\n");
    for (const auto& [stage, record] : clock.records())
        std::printf("%2d %-24s %9.3f\n", stage, vtb::bench::stageName(stage), record.seconds);
    std::printf("(load after: %s)\n", loadText().c_str());
    return compiled && logOk;
}

// When an aborted compilation gets its abort: `delay` seconds after its start, or, with a stage, `delay`
// seconds after that stage is first seen.
struct AbortMoment {
    double delay = 0;
    int stage = -1;
};

// A compilation aborted at `moment`. True when the abort found it running and it returned false.
bool measureAbort(const GeneratedBank& bank, AbortMoment moment) {
    // Only done is atomic, because it is polled while the worker runs. compiled and returned are
    // read only after join, which orders their writes before those reads.
    std::atomic<bool> done{false};
    bool compiled = false;
    Clock::time_point returned;
    std::thread worker([&] {
        compiled = veltoCompile(bank.bankPath.c_str());
        returned = Clock::now();
        done = true;
    });
    auto start = Clock::now();
    // With a stage, wait until the library reports that stage or a later one, or the compilation
    // finishes, then restart the delay from that moment.
    if (moment.stage >= 0) {
        while (!done && veltoGetStage() < moment.stage)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        start = Clock::now();
    }
    while (!done && secondsSince(start) < moment.delay)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stage is read just before the abort so that the printout shows where the abort landed.
    const int stage = veltoGetStage();
    const auto sent = Clock::now();
    veltoAbortCompilation();
    worker.join();
    char when[64];
    if (moment.stage >= 0)
        std::snprintf(when, sizeof when, "%.2f s into stage %d", moment.delay, moment.stage);
    else
        std::snprintf(when, sizeof when, "%.2f s after the start", moment.delay);
    // A return time before the abort was sent means the compilation had already finished, and a
    // negative stage is taken as no compilation running. Either way the abort proved nothing, so
    // the run counts as a failure.
    if (returned < sent || stage < 0) {
        std::printf("abort %s: the compilation had ended (%s) before the abort\n", when,
                    compiled ? "compiled" : "failed");
        return false;
    }
    const double stopSeconds = std::chrono::duration<double>(returned - sent).count();
    std::printf("abort %s: sent in stage %2d (%s), veltoCompile returned %s %.3f s later (load %s)\n", when,
                stage, vtb::bench::stageName(stage), compiled ? "TRUE" : "false", stopSeconds, loadText().c_str());
    // Passes only when the aborted compilation returned false; a true result means the abort did
    // not stop it.
    return !compiled;
}

} // namespace

int main(int argc, char** argv) {
    bool helpShown = false;
    const std::optional<Options> parsed = parseOptions(argc, argv, helpShown);
    if (!parsed)
        return helpShown ? 0 : 2;
    const Options& options = *parsed;

    // mkdtemp replaces the six X characters in place, so after the call pattern holds the path it
    // created.
    std::string pattern = options.parent + "/vtb-scale-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "scale_bank: cannot make a directory in %s: %s\n", options.parent.c_str(),
                     std::strerror(errno));
        return 2;
    }
    const std::string directory = pattern;
    // Made right after the directory exists, so it is in scope for every later return, including
    // status 2 after a failed generation.
    vtb::bench::ScopedDirectory cleanup(directory, options.keep);

    const auto generationStart = Clock::now();
    const std::optional<GeneratedBank> bank = generateBank(directory, options);
    if (!bank)
        return 2;
    std::printf("Shape %s, N = %ld: %ld entries, %ld instruments, %ld splits, %ld sample files\n",
                shapeName(options.shape), options.count, bank->entries, bank->instruments, bank->splits,
                bank->samples);
    std::printf("Directory: %s%s, generated in %.1f s\n", directory.c_str(), options.keep ? " (kept)" : "",
                secondsSince(generationStart));
    std::fflush(stdout);

    // With --no-full, the full compilation is skipped and counts as passed.
    bool pass = !options.fullCompile || measureFullCompile(*bank, directory + "/bench");
    std::vector<AbortMoment> moments;
    for (const double delay : options.abortDelays)
        moments.push_back({delay, -1});
    for (const double stage : options.abortStages)
        moments.push_back({0.1, static_cast<int>(stage)});
    if (!moments.empty())
        std::printf("\nAborted compilations\n");
    for (const AbortMoment& moment : moments) {
        // Flushed so that earlier lines reach a pipe or file before the long compilation starts.
        std::fflush(stdout);
        // measureAbort comes first so it still runs after an earlier failure; with pass written
        // first, short-circuiting would skip the remaining aborts.
        pass = measureAbort(*bank, moment) && pass;
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
