// compile_large_bank: measures the memory and speed of a full compilation of a bank with a large amount
// of sample data.
//
// In a private temporary directory it generates an SNDF bank: N instruments whose splits play long mono
// WAV files, alternately 16-bit and 24-bit, each with a forward loop over its second half. It then times a
// plain read of every sample file once, compiles the bank through the library's C interface, and prints
// the wall time, the throughput in MiB/s of sample data, the peak resident memory (getrusage ru_maxrss)
// and, per compile stage, the time spent and the largest resident size seen. The sample data is streamed
// by the library, so the peak must stay below a bound made of the library's chunk size plus a fixed
// allowance over the process's size before the compile, whatever the size of the bank.
//
// Exit status: 0 PASS, 1 FAIL (compile failed, output too small or memory above the bound), 2 bad usage or
// a bank that could not be generated.

#include "include/vtblib.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr int sampleRate = 48000;

// The library reads and converts sample data in chunks of at most 0x18000 bytes of 32-bit frames per
// channel (24576 frames); a stereo file doubles that.
constexpr std::uint64_t libraryChunkBytes = 0x18000;

// SNDF addresses are 32-bit word addresses, split in blocks of 0x800000 words; no single sample may be
// longer than a block.
constexpr std::uint64_t sndfBlockWords = 0x800000;
constexpr std::uint64_t sndfLastWord = 0xFFFFFFFF;
constexpr std::uint64_t startAddress = 0x80000;       // the bank's default "StartAddress"
constexpr std::uint64_t longestSampleFrames = 0x7F0000; // below the block size, with room for the prefix

// Splits per instrument: each split plays one sample over a part of the keyboard.
constexpr int maxSplitsPerInstrument = 16;

struct Options {
    double megabytes = 16;       // WAV sample data to generate, in MiB
    int samples = 1000;          // sample files
    int instruments = 250;       // instruments sharing them
    double allowanceMiB = 24;    // fixed allowance of the memory bound
    std::string parent;          // where the temporary directory is made
    bool keep = false;           // keep the generated bank
    bool warm = false;           // leave the page cache alone (default: evict the samples before each pass)
};

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: compile_large_bank [options]\n"
                 "Generates an SNDF bank of long 16-bit and 24-bit WAV samples in a temporary directory,\n"
                 "compiles it through the library's C interface and reports time, throughput and peak memory.\n"
                 "\n"
                 "Options:\n"
                 "  --megabytes N     MiB of WAV sample data to generate (default 16)\n"
                 "  --samples N       number of sample files (default 1000; raised when a sample would be\n"
                 "                    longer than the target's block)\n"
                 "  --instruments N   number of instruments (default 250, at most 16384)\n"
                 "  --allowance MIB   memory allowed over the size before the compile, besides the\n"
                 "                    library's chunk buffers (default 24)\n"
                 "  --dir PATH        directory in which the temporary bank directory is made\n"
                 "                    (default $TMPDIR or /tmp)\n"
                 "  --warm            do not evict the sample files from the page cache before the read\n"
                 "                    and compile passes\n"
                 "  --keep            keep the generated bank and its outputs\n"
                 "  -h, --help        show this help\n"
                 "\n"
                 "Exit status: 0 PASS, 1 FAIL, 2 bad usage or bank not generated.\n");
}

std::optional<double> parseNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value > 0))
        return std::nullopt;
    return value;
}

// Parses the command line; nullopt after printing the reason (or the help, with `helpShown` set).
std::optional<Options> parseOptions(int argc, char** argv, bool& helpShown) {
    Options options;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
        options.parent = tmp;
    else
        options.parent = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "compile_large_bank: %s needs a value\n", argv[i]);
                return nullptr;
            }
            return argv[++i];
        };
        auto number = [&](double limit) -> std::optional<double> {
            const char* text = value();
            if (text == nullptr)
                return std::nullopt;
            const std::optional<double> parsed = parseNumber(text);
            if (!parsed || *parsed > limit) {
                std::fprintf(stderr, "compile_large_bank: bad value '%s' for %.*s\n", text,
                             static_cast<int>(argument.size()), argument.data());
                return std::nullopt;
            }
            return parsed;
        };
        if (argument == "-h" || argument == "--help") {
            printUsage(stdout);
            helpShown = true;
            return std::nullopt;
        }
        if (argument == "--megabytes") {
            const auto parsed = number(1024.0 * 1024.0);
            if (!parsed)
                return std::nullopt;
            options.megabytes = *parsed;
        } else if (argument == "--samples") {
            const auto parsed = number(1000000);
            if (!parsed)
                return std::nullopt;
            options.samples = static_cast<int>(*parsed);
        } else if (argument == "--instruments") {
            const auto parsed = number(16384);
            if (!parsed)
                return std::nullopt;
            options.instruments = static_cast<int>(*parsed);
        } else if (argument == "--allowance") {
            const auto parsed = number(1024.0 * 1024.0);
            if (!parsed)
                return std::nullopt;
            options.allowanceMiB = *parsed;
        } else if (argument == "--dir") {
            const char* text = value();
            if (text == nullptr)
                return std::nullopt;
            options.parent = text;
        } else if (argument == "--warm") {
            options.warm = true;
        } else if (argument == "--keep") {
            options.keep = true;
        } else {
            std::fprintf(stderr, "compile_large_bank: unknown option '%s'\n", argv[i]);
            printUsage(stderr);
            return std::nullopt;
        }
    }
    if (options.samples < 1 || options.instruments < 1) {
        std::fprintf(stderr, "compile_large_bank: --samples and --instruments must be at least 1\n");
        return std::nullopt;
    }
    return options;
}

// ---- Memory and time measurement -------------------------------------------------------------------

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double currentResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / mebibyte;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls the library's stage and the process's resident size while a compilation runs, so that a growth
// of memory can be placed in a stage.
class StageMonitor {
  public:
    struct StageRecord {
        double seconds = 0.0;
        double largestResidentMiB = 0.0;
    };

    void start() {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

    [[nodiscard]] std::map<int, StageRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

  private:
    void run() {
        auto last = Clock::now();
        while (running_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int stage = veltoGetStage();
            const double resident = currentResidentMiB();
            const auto now = Clock::now();
            {
                std::lock_guard lock(mutex_);
                StageRecord& record = records_[stage];
                record.seconds += std::chrono::duration<double>(now - last).count();
                record.largestResidentMiB = std::max(record.largestResidentMiB, resident);
            }
            last = now;
        }
    }

    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<int, StageRecord> records_;
};

// ---- Bank generation -------------------------------------------------------------------------------

struct SamplePlan {
    std::string name;
    int bits = 16;
    std::uint64_t frames = 0;
    int index = 0;
    int unityNote = 60;
    int amplitudePercent = 80; // peak level, so that the 24-bit sources get different scalings

    [[nodiscard]] std::uint64_t dataBytes() const { return frames * static_cast<std::uint64_t>(bits / 8); }
};

struct BankPlan {
    std::vector<SamplePlan> samples;
    int instruments = 0;
    std::uint64_t sampleDataBytes = 0; // WAV data chunks
    std::uint64_t imageSampleWords = 0; // frames stored as 16-bit words
};

// Lengths vary between half and one and a half times the mean, so that placement has to fill blocks.
BankPlan planBank(const Options& options) {
    BankPlan plan;
    const auto target = static_cast<std::uint64_t>(options.megabytes * mebibyte);
    int count = options.samples;
    // More files when the mean file would come close to the longest sample a block can hold.
    const std::uint64_t longestBytes = longestSampleFrames * 2; // 16-bit bound; 24-bit files have fewer frames
    while (static_cast<double>(target) / count * 1.5 > static_cast<double>(longestBytes))
        count *= 2;
    std::vector<double> weights(static_cast<std::size_t>(count));
    double weightSum = 0.0;
    for (int i = 0; i < count; ++i) {
        weights[static_cast<std::size_t>(i)] = 0.5 + static_cast<double>((i * 7919) % 1000) / 1000.0;
        weightSum += weights[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < count; ++i) {
        SamplePlan sample;
        char name[32];
        std::snprintf(name, sizeof name, "smp%05d.wav", i);
        sample.name = name;
        sample.bits = i % 2 == 0 ? 16 : 24;
        const double bytes = static_cast<double>(target) * weights[static_cast<std::size_t>(i)] / weightSum;
        sample.frames = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(bytes) / (sample.bits / 8), 256,
                                                  longestSampleFrames);
        sample.index = i;
        sample.unityNote = 36 + i % 48;
        sample.amplitudePercent = 20 + (i * 37) % 80;
        plan.sampleDataBytes += sample.dataBytes();
        plan.imageSampleWords += sample.frames;
        plan.samples.push_back(std::move(sample));
    }
    // Every sample is played by one split; an instrument holds at most maxSplitsPerInstrument of them.
    const int leastInstruments = (count + maxSplitsPerInstrument - 1) / maxSplitsPerInstrument;
    plan.instruments = std::min(std::max(options.instruments, leastInstruments), count);
    return plan;
}

// The content of a generated sample, frame by frame: a sawtooth with a period of about 100 frames and a
// little noise, peaking at the planned level, different for every sample. Each value is full-scale 32-bit;
// the file keeps its top 16 or 24 bits.
class SampleSynth {
  public:
    explicit SampleSynth(const SamplePlan& sample)
        : step_(0x02580000u + static_cast<std::uint32_t>(sample.unityNote) * 0x1000u),
          noise_(0x1234567u + static_cast<std::uint32_t>(sample.index) * 2654435761u),
          amplitude_(sample.amplitudePercent), bits_(sample.bits) {}

    // The next frame as the file stores it, left-justified in 32 bits (the low bits of a 16-bit or
    // 24-bit frame are 0).
    std::int32_t next() {
        phase_ += step_;
        noise_ = noise_ * 1664525u + 1013904223u;
        const std::int64_t saw = static_cast<std::int32_t>(phase_);
        const std::int64_t hiss = static_cast<std::int32_t>(noise_);
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>((saw / 8 * 7 + hiss / 8) * amplitude_ / 100));
        const std::uint32_t kept = bits_ == 16 ? 0xFFFF0000u : 0xFFFFFF00u;
        return static_cast<std::int32_t>(value & kept);
    }

  private:
    std::uint32_t phase_ = 0;
    std::uint32_t step_;
    std::uint32_t noise_;
    std::int64_t amplitude_;
    int bits_;
};

void putU16(std::string& bytes, unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::string& bytes, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

class FileWriter {
  public:
    explicit FileWriter(const std::string& path)
        : path_(path), descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~FileWriter() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool write(const char* bytes, std::size_t count) {
        if (descriptor_ < 0)
            return false;
        while (count > 0) {
            const ssize_t written = ::write(descriptor_, bytes, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }

    // Flushes to the disk (so that the pages can be dropped from the cache) and closes.
    bool finish() {
        if (descriptor_ < 0)
            return false;
        const bool synced = ::fdatasync(descriptor_) == 0;
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        return synced && closed;
    }

    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
    int descriptor_;
};

// A mono PCM WAV with a "smpl" chunk holding the unity note and one forward loop over the second half,
// written a buffer at a time.
bool writeWave(const std::string& path, const SamplePlan& sample) {
    const unsigned bytesPerFrame = static_cast<unsigned>(sample.bits / 8);
    const std::uint64_t dataBytes = sample.dataBytes();
    const std::uint64_t pad = dataBytes % 2;
    const std::uint64_t loopStart = sample.frames / 2;
    const std::uint64_t loopEnd = sample.frames - 1;

    std::string header;
    header += "RIFF";
    const std::uint64_t riffSize = 4 + (8 + 16) + (8 + 60) + (8 + dataBytes + pad);
    putU32(header, riffSize);
    header += "WAVE";
    header += "fmt ";
    putU32(header, 16);
    putU16(header, 1); // PCM
    putU16(header, 1); // mono
    putU32(header, sampleRate);
    putU32(header, static_cast<std::uint64_t>(sampleRate) * bytesPerFrame);
    putU16(header, bytesPerFrame);
    putU16(header, static_cast<unsigned>(sample.bits));
    header += "smpl";
    putU32(header, 60);
    putU32(header, 0);                                   // manufacturer
    putU32(header, 0);                                   // product
    putU32(header, 1000000000u / sampleRate);            // sample period in ns
    putU32(header, static_cast<std::uint64_t>(sample.unityNote));
    putU32(header, 0);                                   // pitch fraction
    putU32(header, 0);                                   // SMPTE format
    putU32(header, 0);                                   // SMPTE offset
    putU32(header, 1);                                   // loops
    putU32(header, 0);                                   // sampler data
    putU32(header, 0);                                   // cue point id
    putU32(header, 0);                                   // forward loop
    putU32(header, loopStart);
    putU32(header, loopEnd);
    putU32(header, 0);                                   // fraction
    putU32(header, 0);                                   // play count: endless
    header += "data";
    putU32(header, dataBytes);

    FileWriter file(path);
    if (!file.write(header))
        return false;

    constexpr std::size_t framesPerBuffer = 1 << 16;
    std::vector<char> buffer(framesPerBuffer * bytesPerFrame);
    SampleSynth synth(sample);
    for (std::uint64_t done = 0; done < sample.frames;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(framesPerBuffer, sample.frames - done));
        char* out = buffer.data();
        for (std::size_t i = 0; i < count; ++i) {
            const auto word = static_cast<std::uint32_t>(synth.next());
            if (bytesPerFrame == 3)
                *out++ = static_cast<char>((word >> 8) & 0xFF);
            *out++ = static_cast<char>((word >> 16) & 0xFF);
            *out++ = static_cast<char>((word >> 24) & 0xFF);
        }
        if (!file.write(buffer.data(), static_cast<std::size_t>(out - buffer.data())))
            return false;
        done += count;
    }
    if (pad != 0 && !file.write("\0", 1))
        return false;
    return file.finish();
}

std::string splitElement(const SamplePlan& sample, int startNote, int endNote) {
    std::ostringstream xml;
    xml << "    <Split Algorithm=\"Sample\" StartNote=\"" << startNote << "\" EndNote=\"" << endNote
        << "\" MinVel=\"1\" MaxVel=\"127\" RealTimeGroup=\"Off\" Selected=\"0\">\n"
        << "      <Wave SampleName=\"" << sample.name << "\" SamplePath=\"../samples\" SampleRate=\"" << sampleRate
        << "\" UnityNote=\"" << sample.unityNote
        << "\" Channel=\"Mono\" Bits=\"16\" Delay=\"0\" SampleStart=\"0\" LegatoStartOffset=\"40\""
           " LoopType=\"Forward\" LoopStart=\""
        << sample.frames / 2 << "\" LoopEnd=\"" << sample.frames - 1
        << "\" LoopTuning=\"0\" CoarseTune=\"0\" FineTune=\"0\" KbdType=\"Standard\" Env3Amount=\"0\""
           " LFO1Amount=\"0\"/>\n"
           "      <OscAmp Amplitude=\"-5.17\" KbdTable=\"Off\" VelOffset=\"128\" VelSlope=\"0\" VelModAutoX=\"1\""
           " MinVelModX=\"1\" MaxVelModX=\"127\" MinVelModY=\"0\" MaxVelModY=\"0\" VelCurve=\"Straight\"/>\n"
           "      <Filter FilterType=\"Low pass\" FilterSlope=\"24 dB\" SoftClipping=\"0\" Frequency=\"1\""
           " Resonance=\"0\" KbdTable=\"Off\" Env2Amount=\"0\" LFO2Amount=\"0\" FreqOffset=\"0\""
           " FreqVelOffset=\"128\" FreqVelSlope=\"0\" FreqVelModAutoX=\"1\" FreqMinVelModX=\"1\""
           " FreqMaxVelModX=\"127\" FreqMinVelModY=\"1\" FreqMaxVelModY=\"1\" FreqVelCurve=\"Straight\""
           " ResoVelOffset=\"128\" ResoVelSlope=\"0\" ResoVelModAutoX=\"1\" ResoMinVelModX=\"1\""
           " ResoMaxVelModX=\"127\" ResoMinVelModY=\"1\" ResoMaxVelModY=\"1\" ResoVelCurve=\"Straight\"/>\n"
           "      <Amplifier Volume=\"0\" KbdTable=\"Off\" LFO2Amount=\"0\" VelOffset=\"0\" VelSlope=\"1\""
           " VelModAutoX=\"1\" MinVelModX=\"1\" MaxVelModX=\"127\" MinVelModY=\"-96\" MaxVelModY=\"0\""
           " VelCurve=\"Straight\"/>\n"
           "      <Mixer Volume=\"-6\" Pan=\"0\" AutoFx=\"1\" FxSend=\"-6\"/>\n";
    for (int envelope = 1; envelope <= 3; ++envelope) {
        xml << "      <Envelope" << envelope
            << " SustainPoint=\"2\" LoopStart=\"-3\" VelScaling=\"0\" KbdTable=\"Off\" CurrentSegment=\"0\">\n"
               "        <Segment Level=\"1\" Rate=\"1\"/>\n"
               "        <Segment Level=\"1\" Rate=\"0.99\"/>\n"
               "        <Segment Level=\"0.8\" Rate=\"0.99\"/>\n"
               "        <Segment Level=\"0\" Rate=\"0.9\"/>\n"
               "      </Envelope"
            << envelope << ">\n";
    }
    xml << "      <LFO1 Waveform=\"Sine\" Frequency=\"5\" Delay=\"0\" Attack=\"320\"/>\n"
           "      <LFO2 Waveform=\"Sine\" Frequency=\"3\" Delay=\"0\" Attack=\"320\"/>\n"
           "    </Split>\n";
    return xml.str();
}

std::string instrumentDocument(const BankPlan& plan, std::size_t firstSample, std::size_t sampleCount) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
           "<instrument Version=\"2.03\" EditorVersion=\"4.13\" Path=\"\" TargetFormat=\"SNDF\""
           " TargetSampleRate=\"48000\" NoLegato=\"0\" LegatoMode=\"Synthesizer\""
           " AcousticLegatoTransitionSmoothness=\"6\" KillSameNote=\"1\" KeyOffEnvModulation=\"1\""
           " LegacyVelocity=\"0\" Size=\"N/A\" Type=\"Bench\" Style=\"Bench\" Comment=\"\""
           " PublicComment=\"Generated by compile_large_bank\" CurrentLayer=\"-3\" CurrentSplit=\"-3\">\n"
           "  <Layer Trigger=\"Note on\" Listen=\"1\" KeyOffVolModulation=\"1\""
           " KeyOffSplitSelection=\"Note off velocity\" KeyOffIgnored=\"0\" AutoSampleVarGroup=\"Off\">\n";
    // The splits share the keyboard 1..127 in equal ranges.
    const int splits = static_cast<int>(sampleCount);
    for (int split = 0; split < splits; ++split) {
        const int startNote = 1 + split * 127 / splits;
        const int endNote = (split + 1) * 127 / splits;
        xml << splitElement(plan.samples[firstSample + static_cast<std::size_t>(split)], startNote, endNote);
    }
    for (int table = 1; table <= 4; ++table)
        xml << "    <KbdTable" << table
            << " CurrentSegment=\"0\"><Segment Key=\"0\" Value=\"0\"/><Segment Key=\"127\" Value=\"0\"/></KbdTable"
            << table << ">\n";
    xml << "  </Layer>\n"
           "  <TuningTable CurrentSegment=\"0\"><Segment Key=\"0\" Value=\"0\"/><Segment Key=\"127\" Value=\"0\"/>"
           "</TuningTable>\n"
           "  <AutoSampleVariation>\n"
           "    <AutoSampleVarGroup1 Mode=\"Random\"/>\n"
           "    <AutoSampleVarGroup2 Mode=\"Random\"/>\n"
           "    <AutoSampleVarGroup3 Mode=\"Random\"/>\n"
           "  </AutoSampleVariation>\n"
           "  <FXRack Configuration=\"Off\"/>\n"
           "</instrument>\n";
    return xml.str();
}

std::string bankDocument(int instruments, std::uint64_t endAddress) {
    char endText[16];
    std::snprintf(endText, sizeof endText, "%" PRIX64, endAddress);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
           "<soundbank Version=\"1.05\" CompilerVersion=\"4.13\" Path=\"\" TargetFormat=\"SNDF\""
           " TargetMemory=\"Standard\" TargetSampleRate=\"48000\" Relocatable=\"0\" Encryption=\"0\""
           " EncryptionKey=\"\" InstrumentNames=\"0\" StartAddress=\"80000\" EndAddressFlag=\"1\" EndAddress=\""
        << endText
        << "\" SeparateBinaries=\"0\" CompileSamples=\"0\" SampleStartAddress=\"\" CompileParameters=\"0\""
           " MapFile=\"\" Vendor=\"Velto\" Product=\"Benchmark\" Comment=\"Generated by compile_large_bank\""
           " Copyright=\"\" BankVersion=\"bench\" Build=\"Never\">\n"
           "  <InstrumentList MultiSelection=\"0\">\n";
    for (int i = 0; i < instruments; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ins%05d", i);
        xml << "    <Instrument Name=\"" << name << "\" Path=\"instruments\" Program=\"" << i % 128
            << "\" Variation=\"" << i / 128 << "\" Active=\"1\" Volume=\"0\" Type=\"\" Style=\"\" Size=\"N/A\""
            << " Comment=\"[" << name << "]\" Selected=\"0\"/>\n";
    }
    xml << "  </InstrumentList>\n"
           "  <DrumsetList MultiSelection=\"0\">\n"
           "  </DrumsetList>\n"
           "</soundbank>\n";
    return xml.str();
}

bool writeText(const std::string& path, const std::string& text) {
    FileWriter file(path);
    return file.write(text) && file.finish();
}

// The last word address the bank may use: the samples with their two prefix words each, room for the
// header, tables and instrument part, and a margin for the room placement leaves at the end of blocks,
// rounded to whole blocks.
std::uint64_t endAddressFor(const BankPlan& plan) {
    const std::uint64_t samples = plan.imageSampleWords + 2 * plan.samples.size();
    const std::uint64_t parameters = 0x10000 + static_cast<std::uint64_t>(plan.instruments) * 0x1000;
    const std::uint64_t margin = samples / 8 + 2 * sndfBlockWords;
    const std::uint64_t words = startAddress + samples + parameters + margin;
    return (words + sndfBlockWords - 1) / sndfBlockWords * sndfBlockWords - 1;
}

struct GeneratedBank {
    std::string bankPath;
    std::vector<std::string> samplePaths;
};

std::optional<GeneratedBank> generateBank(const std::string& directory, const BankPlan& plan) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(directory + "/samples", error);
    fs::create_directories(directory + "/instruments", error);
    if (error) {
        std::fprintf(stderr, "compile_large_bank: cannot make directories in %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return std::nullopt;
    }
    GeneratedBank bank;
    for (const SamplePlan& sample : plan.samples) {
        const std::string path = directory + "/samples/" + sample.name;
        if (!writeWave(path, sample)) {
            std::fprintf(stderr, "compile_large_bank: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        bank.samplePaths.push_back(path);
    }
    // Samples are dealt to the instruments in consecutive runs, as evenly as possible.
    const std::size_t sampleCount = plan.samples.size();
    const auto instruments = static_cast<std::size_t>(plan.instruments);
    std::size_t next = 0;
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t count = sampleCount / instruments + (i < sampleCount % instruments ? 1 : 0);
        char name[48];
        std::snprintf(name, sizeof name, "/instruments/ins%05zu.vti", i);
        if (!writeText(directory + name, instrumentDocument(plan, next, count))) {
            std::fprintf(stderr, "compile_large_bank: cannot write %s%s\n", directory.c_str(), name);
            return std::nullopt;
        }
        next += count;
    }
    bank.bankPath = directory + "/bench.vtb";
    if (!writeText(bank.bankPath, bankDocument(plan.instruments, endAddressFor(plan)))) {
        std::fprintf(stderr, "compile_large_bank: cannot write %s\n", bank.bankPath.c_str());
        return std::nullopt;
    }
    return bank;
}

// ---- Checking the soundbank's sample words ---------------------------------------------------------

// The words the soundbank holds for a generated sample: a 16-bit source unchanged; a 24-bit source
// shifted left until bit 30 of its peak is set, then its top 16 bits.
class StoredWords {
  public:
    explicit StoredWords(const SamplePlan& sample) : synth_(sample) {
        if (sample.bits == 16)
            return;
        SampleSynth scan(sample);
        std::uint64_t peak = 0;
        for (std::uint64_t frame = 0; frame < sample.frames; ++frame) {
            const std::int64_t value = scan.next();
            peak = std::max<std::uint64_t>(peak, static_cast<std::uint64_t>(value < 0 ? -value : value));
        }
        while (peak != 0 && shift_ < 31 && ((peak << shift_) & 0x40000000u) == 0)
            ++shift_;
    }

    std::uint16_t next() {
        const auto value = static_cast<std::uint32_t>(synth_.next());
        return static_cast<std::uint16_t>((value << shift_) >> 16);
    }

  private:
    SampleSynth synth_;
    int shift_ = 0;
};

class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        struct stat info {};
        if (::fstat(descriptor, &info) == 0 && info.st_size > 0) {
            void* address = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
            if (address != MAP_FAILED) {
                bytes_ = static_cast<const unsigned char*>(address);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(descriptor);
    }
    ~MappedFile() {
        if (bytes_ != nullptr)
            ::munmap(const_cast<unsigned char*>(bytes_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    [[nodiscard]] const unsigned char* bytes() const { return bytes_; }
    [[nodiscard]] std::size_t size() const { return size_; }

  private:
    const unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Finds the sample's words in the soundbank by their first 64 words, then checks all of them and the two
// zero words in front. The word address found, or nullopt after printing what is wrong.
std::optional<std::uint64_t> checkStoredSample(const MappedFile& soundbank, const SamplePlan& sample) {
    if (soundbank.bytes() == nullptr) {
        std::printf("FAIL: the soundbank cannot be read back\n");
        return std::nullopt;
    }
    StoredWords expected(sample);
    const std::size_t needleWords = static_cast<std::size_t>(std::min<std::uint64_t>(64, sample.frames));
    std::vector<unsigned char> needle;
    std::vector<std::uint16_t> firstWords;
    for (std::size_t i = 0; i < needleWords; ++i) {
        firstWords.push_back(expected.next());
        needle.push_back(static_cast<unsigned char>(firstWords.back() & 0xFF));
        needle.push_back(static_cast<unsigned char>(firstWords.back() >> 8));
    }
    const void* found = ::memmem(soundbank.bytes(), soundbank.size(), needle.data(), needle.size());
    if (found == nullptr) {
        std::printf("FAIL: the first words of %s are not in the soundbank\n", sample.name.c_str());
        return std::nullopt;
    }
    const auto offset = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - soundbank.bytes());
    const std::uint64_t address = startAddress + offset / 2;
    if (offset % 2 != 0 || offset < 4 || std::memcmp(soundbank.bytes() + offset - 4, "\0\0\0\0", 4) != 0) {
        std::printf("FAIL: %s at byte 0x%zx is not word-aligned or lacks its two zero prefix words\n",
                    sample.name.c_str(), offset);
        return std::nullopt;
    }
    if (offset + 2 * sample.frames > soundbank.size()) {
        std::printf("FAIL: %s at word 0x%" PRIX64 " runs past the end of the soundbank\n", sample.name.c_str(),
                    address);
        return std::nullopt;
    }
    const unsigned char* at = soundbank.bytes() + offset + 2 * needleWords;
    for (std::uint64_t frame = needleWords; frame < sample.frames; ++frame, at += 2) {
        const std::uint16_t want = expected.next();
        const auto got = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
        if (got != want) {
            std::printf("FAIL: %s frame %" PRIu64 " (word 0x%" PRIX64 ") is 0x%04X, expected 0x%04X\n",
                        sample.name.c_str(), frame, address + frame, got, want);
            return std::nullopt;
        }
    }
    return address;
}

// The longest and the shortest sample of each width: placed first and last, so at both ends of the image.
std::vector<const SamplePlan*> samplesToCheck(const BankPlan& plan) {
    std::vector<const SamplePlan*> chosen;
    for (const int bits : {16, 24}) {
        const SamplePlan* longest = nullptr;
        const SamplePlan* shortest = nullptr;
        for (const SamplePlan& sample : plan.samples) {
            if (sample.bits != bits)
                continue;
            if (longest == nullptr || sample.frames > longest->frames)
                longest = &sample;
            if (shortest == nullptr || sample.frames < shortest->frames)
                shortest = &sample;
        }
        for (const SamplePlan* sample : {longest, shortest})
            if (sample != nullptr && std::find(chosen.begin(), chosen.end(), sample) == chosen.end())
                chosen.push_back(sample);
    }
    return chosen;
}

// ---- Passes over the sample files ------------------------------------------------------------------

// Drops the files' pages from the page cache, so that the next pass reads them from the disk.
void evictFromCache(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
    }
}

// Reads every file once from start to end; the number of bytes read, or nullopt on a read error.
std::optional<std::uint64_t> readOnce(const std::vector<std::string>& paths) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return std::nullopt;
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ::close(descriptor);
                return std::nullopt;
            }
            if (got == 0)
                break;
            total += static_cast<std::uint64_t>(got);
        }
        ::close(descriptor);
    }
    return total;
}

std::uint64_t freeBytes(const std::string& directory) {
    struct statvfs info {};
    if (::statvfs(directory.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool fileContains(const std::string& path, std::string_view text) {
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

const char* stageName(int stage) {
    static const char* const names[] = {"settings",           "cleanup, bank entries", "registry, assignment",
                                        "instrument loading", "sample space",          "image set-up",
                                        "sample placement",   "unplaced, NAND, map",   "instrument part",
                                        "binary output, log", "sizes, done"};
    if (stage >= 0 && stage <= 10)
        return names[stage];
    return "outside the compile";
}

class ScopedDirectory {
  public:
    ScopedDirectory(std::string path, bool keep) : path_(std::move(path)), keep_(keep) {}
    ~ScopedDirectory() {
        if (keep_ || path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

  private:
    std::string path_;
    bool keep_;
};

} // namespace

int main(int argc, char** argv) {
    bool helpShown = false;
    const std::optional<Options> parsed = parseOptions(argc, argv, helpShown);
    if (!parsed)
        return helpShown ? 0 : 2;
    const Options& options = *parsed;

    const BankPlan plan = planBank(options);
    const std::uint64_t endAddress = endAddressFor(plan);
    if (endAddress > sndfLastWord) {
        std::fprintf(stderr,
                     "compile_large_bank: %.0f MiB of samples do not fit the SNDF address range (end 0x%" PRIX64
                     " words)\n",
                     options.megabytes, endAddress);
        return 2;
    }
    // Samples, the staging files of the image (sample words) and the soundbank, with 10% to spare.
    const std::uint64_t imageBytes = plan.imageSampleWords * 2;
    const std::uint64_t diskNeeded = (plan.sampleDataBytes + 2 * imageBytes) / 10 * 11 + (64u << 20);
    const std::uint64_t diskFree = freeBytes(options.parent);
    if (diskFree < diskNeeded) {
        std::fprintf(stderr, "compile_large_bank: %s has %.0f MiB free, the run needs about %.0f MiB\n",
                     options.parent.c_str(), diskFree / mebibyte, diskNeeded / mebibyte);
        return 2;
    }

    std::string pattern = options.parent + "/vtb-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "compile_large_bank: cannot make a directory in %s: %s\n", options.parent.c_str(),
                     std::strerror(errno));
        return 2;
    }
    const std::string directory = pattern;
    ScopedDirectory cleanup(directory, options.keep);

    std::printf("Bank: %zu samples (%zu 16-bit, %zu 24-bit), %d instruments, %.1f MiB of WAV sample data,\n"
                "      %.1f MiB of sample words in the image, end address 0x%" PRIX64 "\n",
                plan.samples.size(), (plan.samples.size() + 1) / 2, plan.samples.size() / 2, plan.instruments,
                plan.sampleDataBytes / mebibyte, imageBytes / mebibyte, endAddress);
    std::printf("Directory: %s%s\n", directory.c_str(), options.keep ? " (kept)" : "");
    std::fflush(stdout);

    auto generationStart = Clock::now();
    const std::optional<GeneratedBank> bank = generateBank(directory, plan);
    if (!bank)
        return 2;
    std::printf("Generated in %.1f s\n", secondsSince(generationStart));

    if (!options.warm)
        evictFromCache(bank->samplePaths);
    const auto readStart = Clock::now();
    const std::optional<std::uint64_t> readBytes = readOnce(bank->samplePaths);
    const double readSeconds = secondsSince(readStart);
    if (!readBytes) {
        std::fprintf(stderr, "compile_large_bank: cannot read the generated samples back\n");
        return 2;
    }
    if (!options.warm)
        evictFromCache(bank->samplePaths);

    const double residentBefore = currentResidentMiB();
    const double peakBefore = peakResidentMiB();
    StageMonitor monitor;
    monitor.start();
    const auto compileStart = Clock::now();
    const bool compiled = veltoCompile(bank->bankPath.c_str());
    const double compileSeconds = secondsSince(compileStart);
    monitor.stop();
    const double peakAfter = peakResidentMiB();

    const std::string base = directory + "/bench";
    const std::uint64_t outputBytes = std::filesystem::exists(base + ".bin")
                                          ? static_cast<std::uint64_t>(std::filesystem::file_size(base + ".bin"))
                                          : 0;
    const bool logOk = fileContains(base + ".log", "Soundbank build OK.");

    const double dataMiB = static_cast<double>(*readBytes) / mebibyte;
    std::printf("\nRead every sample file once: %8.2f s  %8.1f MiB/s (%s cache)\n", readSeconds,
                dataMiB / readSeconds, options.warm ? "warm" : "cold");
    std::printf("Compile (veltoCompile):      %8.2f s  %8.1f MiB/s of sample files, %.2f x the read time\n",
                compileSeconds, dataMiB / compileSeconds, compileSeconds / readSeconds);
    std::printf("Result: %s, log %s, soundbank %.1f MiB\n", compiled ? "compiled" : "FAILED",
                logOk ? "says \"Soundbank build OK.\"" : "WITHOUT \"Soundbank build OK.\"", outputBytes / mebibyte);

    std::printf("\nStage                       time (s)   largest RSS (MiB)\n");
    for (const auto& [stage, record] : monitor.records())
        std::printf("%2d %-24s %9.2f   %9.1f\n", stage, stageName(stage), record.seconds, record.largestResidentMiB);

    // The bound: what the process held before the compile, the library's chunk buffers (read, converted
    // and staged copies for two channels, with slack) and the fixed allowance.
    const double chunkMiB = 8.0 * libraryChunkBytes / mebibyte;
    const double boundMiB = std::max(residentBefore, peakBefore) + chunkMiB + options.allowanceMiB;
    std::printf("\nPeak RSS: %.1f MiB (before the compile %.1f MiB resident, %.1f MiB peak)\n", peakAfter,
                residentBefore, peakBefore);
    std::printf("Bound:    %.1f MiB = %.1f before + %.1f chunk buffers + %.1f allowance\n", boundMiB,
                std::max(residentBefore, peakBefore), chunkMiB, options.allowanceMiB);

    bool pass = true;
    if (compiled) {
        // After the measurements: mapping the soundbank adds its pages to the resident size.
        const MappedFile soundbank(base + ".bin");
        for (const SamplePlan* sample : samplesToCheck(plan)) {
            const std::optional<std::uint64_t> address = checkStoredSample(soundbank, *sample);
            if (!address) {
                pass = false;
                continue;
            }
            std::printf("Sample words checked: %s (%d-bit, 0x%" PRIX64 " frames) at word 0x%" PRIX64 "\n",
                        sample->name.c_str(), sample->bits, sample->frames, *address);
        }
    }
    if (!compiled || !logOk) {
        std::printf("FAIL: the compilation did not succeed (see %s.log)\n", base.c_str());
        pass = false;
    }
    if (outputBytes < imageBytes) {
        std::printf("FAIL: the soundbank (%" PRIu64 " bytes) is smaller than its sample words (%" PRIu64 " bytes)\n",
                    outputBytes, imageBytes);
        pass = false;
    }
    if (peakAfter > boundMiB) {
        std::printf("FAIL: peak RSS %.1f MiB above the bound %.1f MiB\n", peakAfter, boundMiB);
        pass = false;
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    if (!pass && !options.keep)
        std::printf("(rerun with --keep to inspect the bank and its reports)\n");
    return pass ? 0 : 1;
}
