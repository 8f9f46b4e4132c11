#pragma once
// The operations of the other subsystems that the pipeline driver calls, each behind a narrow
// function. An operation that is not provided makes the driver stop with a message that names it,
// except the few marked optional, whose absence changes nothing in the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class BankMap;
class CompileJob;
class DirectoryList;
class InstrumentRegistry;
class TuningList;
struct CompileSettings;

// What every stage operation may read and change: the driver's per-compilation objects.
struct PipelineContext {
    CompileJob& job;
    // The image may complete the addresses (end address, computed sample start).
    CompileSettings& settings;
    InstrumentRegistry& registry;
    BankMap& bankMap;
    // Directories of the instrument and drumset entries.
    DirectoryList& directories;
    // Directories collected while the instrument part is built.
    DirectoryList& partDirectories;
    TuningList& tunings;
    // Full path of the bank file and the base name of its outputs.
    std::string bankPath;
    std::string base;
    // Start time text handed to the log writers.
    std::string beginTime;
    // Reports are written when the job has no host.
    bool reportsOn = true;
    // The abort poll of the long loops: true when the compilation is to stop.
    std::function<bool()> stopRequested;
};

// Result of the NAND playback check when the bank needs it and this build cannot run it.
inline constexpr int nandCheckUnavailable = -2;

struct PipelineStages {
    // --- stage 0 ---------------------------------------------------------------------------------
    // Tells whether a 128-bit key suits NAND flash boot. Optional: without it the key is used untested.
    std::function<bool(std::string_view key128)> nandBootKeyTest;
    // Tells the instrument compiler context and the instrument document the target keyword and the
    // sample part its NAND type and block size. Optional: nothing to tell when they are absent.
    std::function<void(PipelineContext&, std::string_view targetKeyword)> configureSubsystems;

    // --- stage 3: instruments --------------------------------------------------------------------
    // Flushes the sample pool's usage statistics. Optional.
    std::function<void(PipelineContext&)> flushSampleStatistics;
    // Loads every registered instrument; 0 success, -1 aborted, other values errors.
    std::function<int(PipelineContext&, std::uint32_t firstInstrumentAddress)> loadInstruments;
    // The program assignment report for `bankPath` into `reportBase` + ".txt"/".tsv".
    std::function<void(PipelineContext&, const std::string& reportBase)> writeProgramReport;
    // The load-error log of the registry.
    std::function<void(PipelineContext&, const std::string& logPath)> writeLoadErrors;
    // Runs the sample consistency check; the number of missing samples.
    std::function<int(PipelineContext&)> countMissingSamples;
    std::function<void(PipelineContext&, const std::string& path)> writeMissingSamples;
    // Reads the map file of a parameters-only compilation into the image; 0 success.
    std::function<int(PipelineContext&)> readSampleMap;
    // Instrument, sample and size reports.
    std::function<void(PipelineContext&)> writeReports;
    // Computes the sample start and end addresses of the image.
    std::function<void(PipelineContext&)> computeSampleAddresses;

    // --- stage 4: image and space ----------------------------------------------------------------
    // Sets up the memory image from the settings; 0 success.
    std::function<int(PipelineContext&)> setUpImage;
    // Total sample data and the image's free space, both in bytes.
    std::function<std::uint64_t(PipelineContext&)> sampleDataBytes;
    std::function<std::uint64_t(PipelineContext&)> imageFreeBytes;
    // Number of samples longer than the block size, and their report.
    std::function<int(PipelineContext&)> oversizeSampleCount;
    std::function<void(PipelineContext&, const std::string& path)> writeOversizeReport;

    // --- stage 5: header room --------------------------------------------------------------------
    std::function<bool(PipelineContext&, int tableLength)> reserveHeaderRoom;
    // Sample start computed for SNDF with NAND flash, and the size of the instrument part in words.
    std::function<std::uint32_t(PipelineContext&)> computedSampleStart;
    std::function<std::uint32_t(PipelineContext&)> instrumentPartSize;

    // --- stage 6: samples ------------------------------------------------------------------------
    // Places the samples (or, in a parameters-only compilation, places them from the map);
    // 0 success, -1 aborted.
    std::function<int(PipelineContext&)> buildSamplePart;

    // --- stage 7: sample checks ------------------------------------------------------------------
    std::function<int(PipelineContext&)> unplacedSampleCount;
    std::function<std::uint64_t(PipelineContext&)> imageFreeSpace;
    std::function<void(PipelineContext&, const std::string& path)> writeNotMapped;
    std::function<void(PipelineContext&, const std::string& path)> writePartialMap;
    // NAND playback check: adds its NAND lines and writes the NAND report when it found something;
    // 0 nothing, 1 warning, 2 issue, nandCheckUnavailable when the check applies but is not part of
    // this build.
    std::function<int(PipelineContext&, const std::string& reportPath)> nandPlaybackCheck;
    std::function<void(PipelineContext&, const std::string& path)> writeSampleMap;

    // --- stage 8: instrument part ----------------------------------------------------------------
    // Builds the instrument part (with the NAND parameter-page check); 0 success, -1 aborted, other
    // values error codes.
    std::function<int(PipelineContext&)> buildInstrumentPart;

    // --- stage 9: output -------------------------------------------------------------------------
    // Writes the header, its second block and the MIDI mapping table into the image.
    std::function<void(PipelineContext&)> writeImageTables;
    // Writes the binary files; 0 success, 17 file access, -1 aborted.
    std::function<int(PipelineContext&, const std::string& outputBase)> writeBinaries;
    // Information lines that follow the output of an SNDF bank (relocation hint, NAND fill warning),
    // from the length of the main binary file in words.
    std::function<std::vector<std::string>(PipelineContext&, std::uint64_t mainFileWords)> outputHints;
    std::function<void(PipelineContext&, const std::string& logPath)> writeBuildOk;
    std::function<void(PipelineContext&, const std::string& logPath)> appendAllocationListing;
    // Appends the sample-path report to the log. Before any sample is known it writes nothing, so the
    // issue log of stage 2 is complete without it.
    std::function<void(PipelineContext&, const std::string& logPath)> appendSamplePathReport;

    // --- stage 10: sizes -------------------------------------------------------------------------
    // Compiled size of the instrument or drumset under a program and variation, when there is one.
    std::function<std::optional<int>(PipelineContext&, int program, int variation)> compiledSize;
};

// The operations this build provides. Subsystems that are not built yet are left out, so a
// compilation that reaches them stops with a message naming the missing operation.
[[nodiscard]] PipelineStages defaultPipelineStages();

} // namespace vtb
