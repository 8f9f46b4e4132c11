#pragma once
// The operations of the other subsystems that the pipeline driver calls, one typed operation each. The
// driver knows only this interface; the compiler's own implementation is CompilerStages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class BankMap;
class CompileJob;
class MidiMappingTable;
class DirectoryList;
class InstrumentRegistry;
class TuningList;
struct CompileSettings;
struct Diagnostics;

// What every stage operation may read and change: the driver's per-compilation objects.
struct PipelineContext {
    CompileJob& job;
    // The image may complete the addresses (end address, computed sample start).
    CompileSettings& settings;
    InstrumentRegistry& registry;
    BankMap& bankMap;
    // The compilation's issue, information and NAND message lists.
    Diagnostics& diagnostics;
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

    // The MIDI mapping table of the bank map for the settings' target and key.
    [[nodiscard]] MidiMappingTable mappingTable() const;
};

// Result of the long operations. Values other than these are error codes of the operation (0xBAD2,
// 0xBAD3, 0xFA1D of the instrument part), which the driver prints.
enum StageResult : int {
    stageDone = 0,
    stageAborted = -1,
    stageOutputAccessIssue = 17,
};

enum class NandCheckResult {
    clean,
    // Samples used in different ways: an information line.
    warning,
    // Samples that NAND flash cannot play: the compilation stops.
    issue,
};

class StageOperations {
  public:
    virtual ~StageOperations() = default;

    // --- stage 0 ---------------------------------------------------------------------------------
    // Tells whether a 128-bit key suits NAND flash boot.
    [[nodiscard]] virtual bool keyBootsFromNand(std::string_view key128) = 0;
    // Tells the instrument compiler and the instrument document the target keyword.
    virtual void configureSubsystems(PipelineContext& context, std::string_view targetKeyword) = 0;

    // --- stage 3: instruments --------------------------------------------------------------------
    // Flushes the sample pool's usage statistics.
    virtual void flushSampleStatistics(PipelineContext& context) = 0;
    // Loads every registered instrument.
    [[nodiscard]] virtual StageResult loadInstruments(PipelineContext& context,
                                                      std::uint32_t firstInstrumentAddress) = 0;
    // The program assignment report into `reportBase` + ".txt"/".tsv".
    virtual void writeProgramReport(PipelineContext& context, const std::string& reportBase) = 0;
    // The load-error log of the registry.
    virtual void writeLoadErrors(PipelineContext& context, const std::string& logPath) = 0;
    // Runs the sample consistency check; the number of missing samples.
    [[nodiscard]] virtual int countMissingSamples(PipelineContext& context) = 0;
    virtual void writeMissingSamples(PipelineContext& context, const std::string& path) = 0;
    // Reads the map file of a parameters-only compilation into the image. Any other result than
    // stageDone has recorded its issues; the driver then stops with the issue log.
    [[nodiscard]] virtual StageResult readSampleMap(PipelineContext& context) = 0;
    // Instrument, sample and size reports.
    virtual void writeReports(PipelineContext& context) = 0;
    // Computes the sample start and end addresses of the image.
    virtual void computeSampleAddresses(PipelineContext& context) = 0;

    // --- stage 4: image and space ----------------------------------------------------------------
    // Sets up the memory image from the settings; 0 success.
    [[nodiscard]] virtual int setUpImage(PipelineContext& context) = 0;
    // Total sample data and the image's free space, both in bytes.
    [[nodiscard]] virtual std::uint64_t sampleDataBytes(PipelineContext& context) = 0;
    [[nodiscard]] virtual std::uint64_t imageFreeBytes(PipelineContext& context) = 0;
    // Number of samples longer than the block size, and their report.
    [[nodiscard]] virtual int oversizeSampleCount(PipelineContext& context) = 0;
    virtual void writeOversizeReport(PipelineContext& context, const std::string& path) = 0;

    // --- stage 5: header room --------------------------------------------------------------------
    [[nodiscard]] virtual bool reserveHeaderRoom(PipelineContext& context, int tableLength) = 0;
    // Sample start computed for SNDF with NAND flash, and the size of the instrument part in words.
    [[nodiscard]] virtual std::uint32_t computedSampleStart(PipelineContext& context) = 0;
    [[nodiscard]] virtual std::uint32_t instrumentPartSize(PipelineContext& context) = 0;

    // --- stage 6: samples ------------------------------------------------------------------------
    // Places the samples (or, in a parameters-only compilation, places them from the map).
    [[nodiscard]] virtual StageResult buildSamplePart(PipelineContext& context) = 0;

    // --- stage 7: sample checks ------------------------------------------------------------------
    [[nodiscard]] virtual int unplacedSampleCount(PipelineContext& context) = 0;
    [[nodiscard]] virtual std::uint64_t imageFreeSpace(PipelineContext& context) = 0;
    virtual void writeNotMapped(PipelineContext& context, const std::string& path) = 0;
    // The map of the samples placed before the image ran out of room.
    virtual void writePartialMap(PipelineContext& context, const std::string& path) = 0;
    // Adds its NAND lines and writes the NAND report when it found something.
    [[nodiscard]] virtual NandCheckResult nandPlaybackCheck(PipelineContext& context,
                                                            const std::string& reportPath) = 0;
    virtual void writeSampleMap(PipelineContext& context, const std::string& path) = 0;

    // --- stage 8: instrument part ----------------------------------------------------------------
    // Builds the instrument part (with the NAND parameter-page check).
    [[nodiscard]] virtual StageResult buildInstrumentPart(PipelineContext& context) = 0;

    // --- stage 9: output -------------------------------------------------------------------------
    // Writes the header, its second block and the MIDI mapping table into the image.
    virtual void writeImageTables(PipelineContext& context) = 0;
    // Writes the binary files.
    [[nodiscard]] virtual StageResult writeBinaries(PipelineContext& context,
                                                    const std::string& outputBase) = 0;
    // Information lines that follow the output of an SNDF bank (relocation hint, NAND fill warning),
    // from the length of the main binary file in words.
    [[nodiscard]] virtual std::vector<std::string> outputHints(PipelineContext& context,
                                                               std::uint64_t mainFileWords) = 0;
    // The log writers of the end of a compilation: false when the log could not be written.
    [[nodiscard]] virtual bool writeBuildOk(PipelineContext& context, const std::string& logPath) = 0;
    [[nodiscard]] virtual bool appendAllocationListing(PipelineContext& context, const std::string& logPath) = 0;
    // Appends the sample-path report to the log. Before any sample is known it writes nothing, so the
    // issue log of stage 2 is complete without it.
    [[nodiscard]] virtual bool appendSamplePathReport(PipelineContext& context, const std::string& logPath) = 0;
    // Removes the binary files writeBinaries completed, for a compilation that fails after writing them.
    virtual void discardBinaries(PipelineContext& context) = 0;

    // --- stage 10: sizes -------------------------------------------------------------------------
    // Compiled size of the instrument or drumset under a program and variation, when there is one.
    [[nodiscard]] virtual std::optional<int> compiledSize(PipelineContext& context, int program,
                                                          int variation) = 0;
};

} // namespace vtb
