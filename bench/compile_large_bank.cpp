// compile_large_bank: measures the speed and memory of full compilations of banks with a large amount
// of sample data, against the floor of reading every sample byte once and writing it once.
//
// In a private temporary directory it generates, for each size asked for, a bank of N instruments whose
// splits play long mono WAV files, alternately 16-bit and 24-bit, each with a forward loop over its second
// half, as three bank documents: SNDF, SNDD (no peak normalisation) and SNDF with a 128-bit key (sample
// encryption). Unless told not to, it also generates a bank shaped like a General MIDI set (128
// instruments, 960 splits, a drumset of 61 keys, about 95 MiB of 16-bit samples). Every bank is compiled
// several times through the library's C interface, each time in a child process right after a floor pass
// (the sample files copied into one file, as `cat` does), with a warm cache; the medians, their ratio and
// the peak resident size of the compiling process are printed as one table.
//
// Exit status: 0 PASS, 1 FAIL (a compile failed, a soundbank is too small or holds wrong sample words, or a
// peak resident size is above the limit), 2 bad usage or a bank that could not be generated.

#include "bench/ScopedDirectory.h"
#include "bench/StagePoller.h"
#include "include/vtblib.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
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

// SNDF addresses are 32-bit word addresses, split in blocks of 0x800000 words; no single sample may be
// longer than a block.
constexpr std::uint64_t sndfBlockWords = 0x800000;
constexpr std::uint64_t sndfLastWord = 0xFFFFFFFF;
constexpr std::uint64_t startAddress = 0x80000;       // the bank's default "StartAddress"
constexpr std::uint64_t longestSampleFrames = 0x7F0000; // below the block size, with room for the prefix

// Splits per instrument: each split plays one sample over a part of the keyboard.
constexpr int maxSplitsPerInstrument = 16;

struct Options {
    std::vector<double> megabytes = {16}; // WAV sample data of each large bank, in MiB
    int samples = 1000;          // sample files
    int instruments = 250;       // instruments sharing them
    int runs = 3;                // timed runs of each measurement (the median is reported)
    double rssLimitMiB = 64;     // the peak resident size allowed to any compilation
    std::string parent;          // where the temporary directory is made
    bool keep = false;           // keep the generated banks
    bool instrumentHeavy = true; // also measure the General-MIDI-shaped bank
    bool hashes = false;         // print the MD5 of every soundbank written
    bool stages = false;         // print the time and resident size per compile stage of every compile
};

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: compile_large_bank [options]\n"
                 "Generates banks of long 16-bit and 24-bit WAV samples in a temporary directory and, warm\n"
                 "cache, times their compilation through the library's C interface against the floor (every\n"
                 "sample byte read once and written once into one file, like cat): SNDF, SNDD and SNDF with a\n"
                 "128-bit key for every size given, and a bank shaped like a General MIDI set; the median of\n"
                 "the runs, each compile alternating with the floor, and the peak resident size.\n"
                 "\n"
                 "Options:\n"
                 "  --megabytes N[,N...]  MiB of WAV sample data of each large bank (default 16)\n"
                 "  --samples N       number of sample files (default 1000; raised when a sample would be\n"
                 "                    longer than the target's block)\n"
                 "  --instruments N   number of instruments (default 250, at most 16384)\n"
                 "  --runs N          timed runs per measurement, the median is reported (default 3)\n"
                 "  --rss-limit MIB   peak resident size allowed to a compilation (default 64)\n"
                 "  --dir PATH        directory in which the temporary bank directory is made\n"
                 "                    (default $TMPDIR or /tmp)\n"
                 "  --no-gm           leave out the General-MIDI-shaped bank\n"
                 "  --hashes          print the MD5 of every soundbank (the bank path in its header zeroed)\n"
                 "  --stages          print time and resident size per compile stage of every compile\n"
                 "  --keep            keep the generated banks and their outputs\n"
                 "  -h, --help        show this help\n"
                 "\n"
                 "Exit status: 0 PASS, 1 FAIL, 2 bad usage or bank not generated.\n");
}

std::optional<double> parseNumber(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0' || errno != 0 || !(value > 0))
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
        auto bad = [&](const char* text) {
            std::fprintf(stderr, "compile_large_bank: bad value '%s' for %.*s\n", text,
                         static_cast<int>(argument.size()), argument.data());
        };
        auto number = [&](double limit) -> std::optional<double> {
            const char* text = value();
            if (text == nullptr)
                return std::nullopt;
            const std::optional<double> parsed = parseNumber(text);
            if (!parsed || *parsed > limit) {
                bad(text);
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
            const char* text = value();
            if (text == nullptr)
                return std::nullopt;
            options.megabytes.clear();
            std::string_view rest = text;
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                const std::optional<double> parsed = parseNumber(rest.substr(0, comma));
                if (!parsed || *parsed > 1024.0 * 1024.0) {
                    bad(text);
                    return std::nullopt;
                }
                options.megabytes.push_back(*parsed);
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
            if (options.megabytes.empty()) {
                bad(text);
                return std::nullopt;
            }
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
        } else if (argument == "--runs") {
            const auto parsed = number(99);
            if (!parsed)
                return std::nullopt;
            options.runs = static_cast<int>(*parsed);
        } else if (argument == "--rss-limit") {
            const auto parsed = number(1024.0 * 1024.0);
            if (!parsed)
                return std::nullopt;
            options.rssLimitMiB = *parsed;
        } else if (argument == "--dir") {
            const char* text = value();
            if (text == nullptr)
                return std::nullopt;
            options.parent = text;
        } else if (argument == "--no-gm") {
            options.instrumentHeavy = false;
        } else if (argument == "--hashes") {
            options.hashes = true;
        } else if (argument == "--stages") {
            options.stages = true;
        } else if (argument == "--keep") {
            options.keep = true;
        } else {
            std::fprintf(stderr, "compile_large_bank: unknown option '%s'\n", argv[i]);
            printUsage(stderr);
            return std::nullopt;
        }
    }
    if (options.samples < 1 || options.instruments < 1 || options.runs < 1) {
        std::fprintf(stderr, "compile_large_bank: --samples, --instruments and --runs must be at least 1\n");
        return std::nullopt;
    }
    return options;
}

// ---- Memory and time measurement -------------------------------------------------------------------

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}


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
    int drums = 0;                      // the last samples, one per drum of a drumset (keys 35 up)
};

// Lengths vary between half and one and a half times the mean, so that placement has to fill blocks.
// Samples alternate between 16-bit and 24-bit unless `sixteenBitOnly`.
BankPlan planBank(double megabytes, int sampleCount, int instrumentCount, bool sixteenBitOnly) {
    BankPlan plan;
    const auto target = static_cast<std::uint64_t>(megabytes * mebibyte);
    int count = sampleCount;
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
        sample.bits = i % 2 == 0 || sixteenBitOnly ? 16 : 24;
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
    plan.instruments = std::min(std::max(instrumentCount, leastInstruments), count);
    return plan;
}

// A bank shaped like a General MIDI set: 128 instruments of 7 or 8 splits (960 in all) and a drumset of
// 61 keys, each drum an instrument of its own, about 95 MiB of 16-bit samples, one per split.
BankPlan planInstrumentHeavyBank() {
    constexpr int instrumentSplits = 960;
    constexpr int drumKeys = 61;
    BankPlan plan = planBank(95, instrumentSplits + drumKeys, 128, true);
    plan.drums = drumKeys;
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

    bool close() {
        const bool closed = descriptor_ >= 0 && ::close(descriptor_) == 0;
        descriptor_ = -1;
        return closed;
    }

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

// The compile settings of one measured bank: its target and, for sample encryption, a 128-bit key.
struct BankVariant {
    const char* label;
    const char* fileName; // of the bank, in the generated directory; the outputs take its base name
    const char* target;
    const char* key;      // empty: no encryption
    bool normalised;      // 24-bit samples are peak-normalised on this target
};

constexpr BankVariant sndfBank{"SNDF", "bench.vtb", "SNDF", "", true};
constexpr BankVariant snddBank{"SNDD", "bench_sndd.vtb", "SNDD", "", false};
constexpr BankVariant keyedBank{"SNDF, 128-bit key", "bench_key.vtb", "SNDF", "2B7E151628AED2A6ABF7158809CF4F3C",
                                true};

std::string bankDocument(const BankPlan& plan, std::uint64_t endAddress, const BankVariant& variant) {
    char endText[16];
    std::snprintf(endText, sizeof endText, "%" PRIX64, endAddress);
    const bool encrypted = variant.key[0] != '\0';
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
           "<soundbank Version=\"1.05\" CompilerVersion=\"4.13\" Path=\"\" TargetFormat=\""
        << variant.target
        << "\" TargetMemory=\"Standard\" TargetSampleRate=\"48000\" Relocatable=\"0\" Encryption=\""
        << (encrypted ? 1 : 0) << "\" EncryptionKey=\"" << variant.key
        << "\" InstrumentNames=\"0\" StartAddress=\"80000\" EndAddressFlag=\"1\" EndAddress=\"" << endText
        << "\" SeparateBinaries=\"0\" CompileSamples=\"0\" SampleStartAddress=\"\" CompileParameters=\"0\""
           " MapFile=\"\" Vendor=\"Velto\" Product=\"Benchmark\" Comment=\"Generated by compile_large_bank\""
           " Copyright=\"\" BankVersion=\"bench\" Build=\"Never\">\n"
           "  <InstrumentList MultiSelection=\"0\">\n";
    for (int i = 0; i < plan.instruments; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ins%05d", i);
        xml << "    <Instrument Name=\"" << name << "\" Path=\"instruments\" Program=\"" << i % 128
            << "\" Variation=\"" << i / 128 << "\" Active=\"1\" Volume=\"0\" Type=\"\" Style=\"\" Size=\"N/A\""
            << " Comment=\"[" << name << "]\" Selected=\"0\"/>\n";
    }
    xml << "  </InstrumentList>\n"
           "  <DrumsetList MultiSelection=\"0\">\n";
    if (plan.drums > 0)
        xml << "    <Instrument Name=\"Standard\" Path=\"drums\" Program=\"0\" Variation=\"0\" Active=\"1\""
               " Volume=\"0\" Comment=\"[Standard]\"/>\n";
    xml << "  </DrumsetList>\n"
           "</soundbank>\n";
    return xml.str();
}

// The drumset: drum k is drums/drumNN.vti on key 35 + k.
std::string drumsetDocument(int drums) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<drumset Version=\"1.02\" EditorVersion=\"4.13\"><InstrumentList MultiSelection=\"0\">\n";
    for (int k = 0; k < drums; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "drum%02d", k);
        xml << "  <Instrument Name=\"" << name << "\" Path=\".\" Active=\"1\" Key=\"" << 35 + k
            << "\" Group=\"\"/>\n";
    }
    xml << "</InstrumentList><Group><Order></Order></Group></drumset>\n";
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
    std::string directory;
    std::vector<std::string> samplePaths;
};

std::optional<GeneratedBank> generateBank(const std::string& directory, const BankPlan& plan,
                                          const std::vector<BankVariant>& variants) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(directory + "/samples", error);
    fs::create_directories(directory + "/instruments", error);
    fs::create_directories(directory + "/drums", error);
    if (error) {
        std::fprintf(stderr, "compile_large_bank: cannot make directories in %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return std::nullopt;
    }
    GeneratedBank bank;
    bank.directory = directory;
    for (const SamplePlan& sample : plan.samples) {
        const std::string path = directory + "/samples/" + sample.name;
        if (!writeWave(path, sample)) {
            std::fprintf(stderr, "compile_large_bank: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        bank.samplePaths.push_back(path);
    }
    auto writeOrComplain = [&](const std::string& path, const std::string& text) {
        if (writeText(path, text))
            return true;
        std::fprintf(stderr, "compile_large_bank: cannot write %s\n", path.c_str());
        return false;
    };
    // Samples are dealt to the instruments in consecutive runs, as evenly as possible; the drums take the
    // last ones.
    const std::size_t sampleCount = plan.samples.size() - static_cast<std::size_t>(plan.drums);
    const auto instruments = static_cast<std::size_t>(plan.instruments);
    std::size_t next = 0;
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t count = sampleCount / instruments + (i < sampleCount % instruments ? 1 : 0);
        char name[48];
        std::snprintf(name, sizeof name, "/instruments/ins%05zu.vti", i);
        if (!writeOrComplain(directory + name, instrumentDocument(plan, next, count)))
            return std::nullopt;
        next += count;
    }
    for (int k = 0; k < plan.drums; ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "/drums/drum%02d.vti", k);
        if (!writeOrComplain(directory + name, instrumentDocument(plan, next++, 1)))
            return std::nullopt;
    }
    if (plan.drums > 0 && !writeOrComplain(directory + "/drums/Standard.vtd", drumsetDocument(plan.drums)))
        return std::nullopt;
    for (const BankVariant& variant : variants)
        if (!writeOrComplain(directory + "/" + variant.fileName, bankDocument(plan, endAddressFor(plan), variant)))
            return std::nullopt;
    return bank;
}

// ---- Checking the soundbank's sample words ---------------------------------------------------------

// The words the soundbank holds for a generated sample: a 16-bit source unchanged; a 24-bit source
// shifted left until bit 30 of its peak is set (where the target normalises), then its top 16 bits.
class StoredWords {
  public:
    StoredWords(const SamplePlan& sample, bool normalised) : synth_(sample) {
        if (sample.bits == 16 || !normalised)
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

// Finds the sample's words in the soundbank by their first 64 words, then checks all of them and (SNDF)
// the two zero words in front. The word address found, or nullopt after printing what is wrong.
std::optional<std::uint64_t> checkStoredSample(const MappedFile& soundbank, const SamplePlan& sample,
                                               bool normalised, bool prefixed) {
    if (soundbank.bytes() == nullptr) {
        std::printf("FAIL: the soundbank cannot be read back\n");
        return std::nullopt;
    }
    StoredWords expected(sample, normalised);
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
    if (offset % 2 != 0 || (prefixed && (offset < 4 || std::memcmp(soundbank.bytes() + offset - 4, "\0\0\0\0", 4) != 0))) {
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

// Writes out what earlier passes left in the page cache, outside the time measured, so that neither the
// floor nor the compile pays for the other's writeback.
void settleWrites() {
    ::sync();
}

// The floor: reads every file once from start to end and writes the bytes into one file, as `cat` does.
// The time taken, or nullopt on an error. The copy is removed afterwards (not timed).
std::optional<double> copyOnce(const std::vector<std::string>& paths, const std::string& copyPath) {
    std::vector<char> buffer(1 << 20);
    settleWrites();
    const auto start = Clock::now();
    FileWriter copy(copyPath);
    for (const std::string& path : paths) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return std::nullopt;
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || (got > 0 && !copy.write(buffer.data(), static_cast<std::size_t>(got)))) {
                ::close(descriptor);
                return std::nullopt;
            }
            if (got == 0)
                break;
        }
        ::close(descriptor);
    }
    if (!copy.close())
        return std::nullopt;
    const double seconds = secondsSince(start);
    std::filesystem::remove(copyPath);
    return seconds;
}

std::uint64_t freeBytes(const std::string& directory) {
    struct statvfs info {};
    if (::statvfs(directory.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// ---- Measurements ----------------------------------------------------------------------------------

// The MD5 of a soundbank with the bank path of its header (bytes 18..135) zeroed: the path names the
// temporary directory, the rest of the image must not change from one build of the compiler to the next.
std::string imageHash(const std::string& path) {
    const MappedFile file(path);
    if (file.bytes() == nullptr)
        return "(unreadable)";
    constexpr std::size_t pathOffset = 18;
    constexpr std::size_t pathBytes = 118;
    const std::vector<unsigned char> zeros(pathBytes, 0);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    if (file.size() >= pathOffset + pathBytes) {
        EVP_DigestUpdate(context, file.bytes(), pathOffset);
        EVP_DigestUpdate(context, zeros.data(), pathBytes);
        EVP_DigestUpdate(context, file.bytes() + pathOffset + pathBytes, file.size() - pathOffset - pathBytes);
    } else {
        EVP_DigestUpdate(context, file.bytes(), file.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

struct CompileRun {
    bool compiled = false;
    double seconds = 0.0;
    double peakResidentMiB = 0.0;
};

// Compiles the bank in a child process, so that its peak resident size (the child's ru_maxrss) belongs
// to this compilation alone.
CompileRun compileInChild(const std::string& bankPath, bool stages) {
    std::fflush(stdout);
    CompileRun run;
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        return run;
    if (child == 0) {
        vtb::bench::StagePoller monitor(veltoGetStage, std::chrono::milliseconds(10));
        if (stages)
            monitor.start();
        const bool compiled = veltoCompile(bankPath.c_str());
        if (stages) {
            monitor.stop();
            std::printf("    stage                       time (s)   largest RSS (MiB)\n");
            for (const auto& [stage, record] : monitor.records())
                std::printf("    %2d %-24s %9.2f   %9.1f\n", stage, vtb::bench::stageName(stage), record.seconds,
                            record.largestResidentMiB);
            std::fflush(stdout);
        }
        std::_Exit(compiled ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = secondsSince(start);
    run.compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakResidentMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct TableRow {
    std::string bank;
    double dataMiB = 0.0;
    double floorSeconds = 0.0;
    double compileSeconds = 0.0;
    // The fastest run of each: on a machine whose disk writeback comes and goes, the least disturbed.
    double bestFloorSeconds = 0.0;
    double bestCompileSeconds = 0.0;
    double peakResidentMiB = 0.0;
    bool pass = true;
};

// Times `runs` compilations of one bank, each after a floor pass (warm cache: the first floor pass reads
// the files into the cache), checks the soundbank of the last one, and removes the outputs.
TableRow measureBank(const GeneratedBank& bank, const BankPlan& plan, const BankVariant& variant,
                     const std::string& label, const Options& options) {
    TableRow row;
    row.bank = label;
    row.dataMiB = static_cast<double>(plan.sampleDataBytes) / mebibyte;
    const std::string bankPath = bank.directory + "/" + variant.fileName;
    const std::string base = bankPath.substr(0, bankPath.size() - 4);
    const std::string copyPath = bank.directory + "/floor.copy";
    std::vector<double> floors;
    std::vector<double> compiles;
    bool compiled = true;
    for (int run = 0; run < options.runs; ++run) {
        const std::optional<double> floor = copyOnce(bank.samplePaths, copyPath);
        if (!floor) {
            std::printf("FAIL: the floor pass could not copy the samples of %s\n", label.c_str());
            row.pass = false;
            return row;
        }
        floors.push_back(*floor);
        // The soundbank of the previous run is removed here, outside the time measured.
        std::filesystem::remove(base + ".bin");
        settleWrites();
        const CompileRun compile = compileInChild(bankPath, options.stages);
        compiles.push_back(compile.seconds);
        row.peakResidentMiB = std::max(row.peakResidentMiB, compile.peakResidentMiB);
        compiled = compiled && compile.compiled;
        std::printf("  %-28s run %d: floor %7.2f s, compile %7.2f s, peak RSS %6.1f MiB\n", label.c_str(), run + 1,
                    *floor, compile.seconds, compile.peakResidentMiB);
        std::fflush(stdout);
    }
    row.floorSeconds = median(floors);
    row.compileSeconds = median(compiles);
    row.bestFloorSeconds = *std::min_element(floors.begin(), floors.end());
    row.bestCompileSeconds = *std::min_element(compiles.begin(), compiles.end());

    if (!compiled) {
        std::printf("FAIL: %s did not compile (see %s.log)\n", label.c_str(), base.c_str());
        row.pass = false;
    }
    const std::uint64_t outputBytes =
        std::filesystem::exists(base + ".bin") ? std::filesystem::file_size(base + ".bin") : 0;
    if (outputBytes < plan.imageSampleWords * 2) {
        std::printf("FAIL: the soundbank of %s (%" PRIu64 " bytes) is smaller than its sample words\n", label.c_str(),
                    outputBytes);
        row.pass = false;
    }
    // Encrypted words differ from the source: only plain soundbanks are checked word by word.
    if (row.pass && variant.key[0] == '\0') {
        const MappedFile soundbank(base + ".bin");
        for (const SamplePlan* sample : samplesToCheck(plan))
            if (!checkStoredSample(soundbank, *sample, variant.normalised, std::string_view(variant.target) == "SNDF"))
                row.pass = false;
    }
    if (options.hashes)
        std::printf("  %-28s soundbank MD5 (bank path zeroed): %s\n", label.c_str(), imageHash(base + ".bin").c_str());
    if (row.peakResidentMiB > options.rssLimitMiB) {
        std::printf("FAIL: peak RSS of %s %.1f MiB above %.1f MiB\n", label.c_str(), row.peakResidentMiB,
                    options.rssLimitMiB);
        row.pass = false;
    }
    if (!options.keep)
        std::filesystem::remove(base + ".bin");
    return row;
}

// Makes the bank's directory, generates it and measures every variant; false when it could not be made.
bool measurePlan(const BankPlan& plan, const std::string& name, const std::vector<BankVariant>& variants,
                 const Options& options, std::vector<TableRow>& rows) {
    const std::uint64_t endAddress = endAddressFor(plan);
    if (endAddress > sndfLastWord) {
        std::fprintf(stderr, "compile_large_bank: %s does not fit the SNDF address range (end 0x%" PRIX64 " words)\n",
                     name.c_str(), endAddress);
        return false;
    }
    // The samples, their floor copy, the image's staging files and one soundbank, with 10% to spare.
    const std::uint64_t imageBytes = plan.imageSampleWords * 2;
    const std::uint64_t diskNeeded = (2 * plan.sampleDataBytes + 2 * imageBytes) / 10 * 11 + (64u << 20);
    const std::uint64_t diskFree = freeBytes(options.parent);
    if (diskFree < diskNeeded) {
        std::fprintf(stderr, "compile_large_bank: %s has %.0f MiB free, %s needs about %.0f MiB\n",
                     options.parent.c_str(), diskFree / mebibyte, name.c_str(), diskNeeded / mebibyte);
        return false;
    }
    std::string pattern = options.parent + "/vtb-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "compile_large_bank: cannot make a directory in %s: %s\n", options.parent.c_str(),
                     std::strerror(errno));
        return false;
    }
    const std::string directory = pattern;
    vtb::bench::ScopedDirectory cleanup(directory, options.keep);
    std::printf("\n%s: %zu samples, %d instruments%s, %.1f MiB of WAV sample data, %.1f MiB of sample words,\n"
                "  end address 0x%" PRIX64 ", directory %s%s\n",
                name.c_str(), plan.samples.size(), plan.instruments,
                plan.drums > 0 ? (", a drumset of " + std::to_string(plan.drums) + " keys").c_str() : "",
                plan.sampleDataBytes / mebibyte, imageBytes / mebibyte, endAddress, directory.c_str(),
                options.keep ? " (kept)" : "");
    std::fflush(stdout);
    const auto generationStart = Clock::now();
    const std::optional<GeneratedBank> bank = generateBank(directory, plan, variants);
    if (!bank)
        return false;
    std::printf("  generated in %.1f s\n", secondsSince(generationStart));
    for (const BankVariant& variant : variants)
        rows.push_back(measureBank(*bank, plan, variant, name + " " + variant.label, options));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool helpShown = false;
    const std::optional<Options> parsed = parseOptions(argc, argv, helpShown);
    if (!parsed)
        return helpShown ? 0 : 2;
    const Options& options = *parsed;

    std::vector<TableRow> rows;
    for (const double megabytes : options.megabytes) {
        char name[32];
        std::snprintf(name, sizeof name, "%.0f MiB", megabytes);
        if (!measurePlan(planBank(megabytes, options.samples, options.instruments, false), name,
                         {sndfBank, snddBank, keyedBank}, options, rows))
            return 2;
    }
    if (options.instrumentHeavy && !measurePlan(planInstrumentHeavyBank(), "GM-shaped", {sndfBank}, options, rows))
        return 2;

    std::printf("\nMedian and fastest of %d runs, warm cache, each compile after a floor pass (cat of the sample "
                "files)\n\n",
                options.runs);
    std::printf("| bank | WAV data (MiB) | floor (s) | compile (s) | compile / floor | best floor (s) | "
                "best compile (s) | best / best | peak RSS (MiB) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool pass = true;
    for (const TableRow& row : rows) {
        std::printf("| %s | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f |\n", row.bank.c_str(), row.dataMiB,
                    row.floorSeconds, row.compileSeconds, row.compileSeconds / row.floorSeconds,
                    row.bestFloorSeconds, row.bestCompileSeconds, row.bestCompileSeconds / row.bestFloorSeconds,
                    row.peakResidentMiB);
        pass = pass && row.pass;
    }
    // Growth with the data, and the cost of encryption, per size.
    auto find = [&](const std::string& bank) -> const TableRow* {
        for (const TableRow& row : rows)
            if (row.bank == bank)
                return &row;
        return nullptr;
    };
    std::printf("\n");
    for (std::size_t i = 0; i < options.megabytes.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%.0f MiB", options.megabytes[i]);
        const TableRow* plain = find(std::string(name) + " " + sndfBank.label);
        const TableRow* keyed = find(std::string(name) + " " + keyedBank.label);
        if (plain && keyed)
            std::printf("%s: the 128-bit key adds %.1f %% to the SNDF compile time\n", name,
                        100.0 * (keyed->compileSeconds / plain->compileSeconds - 1.0));
        if (i == 0)
            continue;
        char firstName[32];
        std::snprintf(firstName, sizeof firstName, "%.0f MiB", options.megabytes[0]);
        const TableRow* first = find(std::string(firstName) + " " + sndfBank.label);
        if (plain && first)
            std::printf("SNDF %s takes %.2f x the time of %s (%.2f x the data)\n", name,
                        plain->compileSeconds / first->compileSeconds, firstName,
                        plain->dataMiB / first->dataMiB);
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
