#pragma once
// The object that carries one compilation from start to end.

#include "compiler/JobMessages.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb {

class Drumset;
class SoundBank;
class HostProgress;
class HostDocument;

// Scratch buffers of sample conversion, created empty and released with the job.
struct ConversionBuffers {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output;
    struct Record {
        std::int64_t frames = 0;
        int channels = 0;
        int bitsPerSample = 0;
    } record;
};

class CompileJob {
public:
    static constexpr int finalStage = 10;

    CompileJob(SoundBank& bank, Drumset& drumset);
    CompileJob(const CompileJob&) = delete;
    CompileJob& operator=(const CompileJob&) = delete;

    // Progress window of an interactive host; never present for a compilation of veltoCompile.
    HostProgress* hostProgress = nullptr;
    // Every stage and error message of the driver, for an interactive host.
    JobMessages messages;
    ConversionBuffers conversionBuffers;
    Drumset* drumset = nullptr;
    HostDocument* hostDocument = nullptr;
    SoundBank* soundBank = nullptr;
    // 1 when the job assembles a single drumset for a host.
    int drumsetMode = 0;
    // The bank's "TargetFormat" text.
    std::string targetFormat;

    // Read by other threads while the compilation runs.
    std::atomic<double> progress{0.0};
    std::atomic<int> stage{0};
    std::atomic<bool> abortRequested{false};

    // What the log of a finished compilation holds: warnings ask the designer to look at something
    // (issues that did not stop the compilation, instruments to work on), notes only inform
    // (information lines, adaptations to the target).
    struct LogCounts {
        int warnings = 0;
        int notes = 0;
    };
    LogCounts logCounts;

    // Reads "TargetFormat" from the bank and hands it on to the parts of the job that need it.
    void takeTargetFormatFromBank();
};

} // namespace vtb
