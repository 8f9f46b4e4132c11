#pragma once
// Stage operations for tests of the driver. A test sets the operations it wants to watch or steer in a
// StageScript (results as the plain codes: 0 done, -1 aborted; for the NAND check 0 clean, 1 warning,
// 2 issue); every other operation runs the fallback given at construction (the compiler's own, for
// instance), or throws without one, which stops the compilation at that point with an internal error.
// Without a fallback, the operations that only inform the subsystems (configureSubsystems,
// flushSampleStatistics) or only add to the log (appendSamplePathReport) do nothing, and every key boots
// from NAND flash.

#include "compiler/StageOperations.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace vtb::test {

struct StageScript {
    std::function<bool(std::string_view)> keyBootsFromNand;
    std::function<void(PipelineContext&, std::string_view)> configureSubsystems;
    std::function<void(PipelineContext&)> flushSampleStatistics;
    std::function<int(PipelineContext&, std::uint32_t)> loadInstruments;
    std::function<void(PipelineContext&, const std::string&)> writeProgramReport;
    std::function<void(PipelineContext&, const std::string&)> writeLoadErrors;
    std::function<int(PipelineContext&)> countMissingSamples;
    std::function<void(PipelineContext&, const std::string&)> writeMissingSamples;
    std::function<int(PipelineContext&)> readSampleMap;
    std::function<void(PipelineContext&)> writeReports;
    std::function<void(PipelineContext&)> computeSampleAddresses;
    std::function<int(PipelineContext&)> setUpImage;
    std::function<std::uint64_t(PipelineContext&)> sampleDataBytes;
    std::function<std::uint64_t(PipelineContext&)> imageFreeBytes;
    std::function<int(PipelineContext&)> oversizeSampleCount;
    std::function<void(PipelineContext&, const std::string&)> writeOversizeReport;
    std::function<bool(PipelineContext&, int)> reserveHeaderRoom;
    std::function<std::uint32_t(PipelineContext&)> computedSampleStart;
    std::function<std::uint32_t(PipelineContext&)> instrumentPartSize;
    std::function<int(PipelineContext&)> buildSamplePart;
    std::function<int(PipelineContext&)> unplacedSampleCount;
    std::function<std::uint64_t(PipelineContext&)> imageFreeSpace;
    std::function<void(PipelineContext&, const std::string&)> writeNotMapped;
    // Writes the partial map; it is always written.
    std::function<void(PipelineContext&, const std::string&)> writePartialMap;
    std::function<int(PipelineContext&, const std::string&)> nandPlaybackCheck;
    std::function<void(PipelineContext&, const std::string&)> writeSampleMap;
    std::function<int(PipelineContext&)> buildInstrumentPart;
    std::function<void(PipelineContext&)> writeImageTables;
    std::function<int(PipelineContext&, const std::string&)> writeBinaries;
    std::function<std::vector<std::string>(PipelineContext&, std::uint64_t)> outputHints;
    std::function<void(PipelineContext&, const std::string&)> writeBuildOk;
    std::function<void(PipelineContext&, const std::string&)> appendAllocationListing;
    std::function<void(PipelineContext&, const std::string&)> appendSamplePathReport;
    std::function<std::optional<int>(PipelineContext&, int, int)> compiledSize;
};

class ScriptedStages final : public StageOperations {
  public:
    explicit ScriptedStages(const StageScript& script, StageOperations* fallback = nullptr)
        : script_(script), fallback_(fallback) {}

    bool keyBootsFromNand(std::string_view key128) override {
        if (script_.keyBootsFromNand)
            return script_.keyBootsFromNand(key128);
        if (fallback_ == nullptr)
            return true;
        return fallback_->keyBootsFromNand(key128);
    }

    void configureSubsystems(PipelineContext& context, std::string_view targetKeyword) override {
        if (script_.configureSubsystems)
            script_.configureSubsystems(context, targetKeyword);
        else if (fallback_ != nullptr)
            fallback_->configureSubsystems(context, targetKeyword);
    }

    void flushSampleStatistics(PipelineContext& context) override {
        if (script_.flushSampleStatistics)
            script_.flushSampleStatistics(context);
        else if (fallback_ != nullptr)
            fallback_->flushSampleStatistics(context);
    }

    StageResult loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) override {
        if (script_.loadInstruments)
            return static_cast<StageResult>(script_.loadInstruments(context, firstInstrumentAddress));
        return fallback("loadInstruments").loadInstruments(context, firstInstrumentAddress);
    }

    void writeProgramReport(PipelineContext& context, const std::string& reportBase) override {
        if (script_.writeProgramReport)
            script_.writeProgramReport(context, reportBase);
        else
            fallback("writeProgramReport").writeProgramReport(context, reportBase);
    }

    void writeLoadErrors(PipelineContext& context, const std::string& logPath) override {
        if (script_.writeLoadErrors)
            script_.writeLoadErrors(context, logPath);
        else
            fallback("writeLoadErrors").writeLoadErrors(context, logPath);
    }

    int countMissingSamples(PipelineContext& context) override {
        if (script_.countMissingSamples)
            return script_.countMissingSamples(context);
        return fallback("countMissingSamples").countMissingSamples(context);
    }

    void writeMissingSamples(PipelineContext& context, const std::string& path) override {
        if (script_.writeMissingSamples)
            script_.writeMissingSamples(context, path);
        else
            fallback("writeMissingSamples").writeMissingSamples(context, path);
    }

    StageResult readSampleMap(PipelineContext& context) override {
        if (script_.readSampleMap)
            return static_cast<StageResult>(script_.readSampleMap(context));
        return fallback("readSampleMap").readSampleMap(context);
    }

    void writeReports(PipelineContext& context) override {
        if (script_.writeReports)
            script_.writeReports(context);
        else
            fallback("writeReports").writeReports(context);
    }

    void computeSampleAddresses(PipelineContext& context) override {
        if (script_.computeSampleAddresses)
            script_.computeSampleAddresses(context);
        else
            fallback("computeSampleAddresses").computeSampleAddresses(context);
    }

    int setUpImage(PipelineContext& context) override {
        if (script_.setUpImage)
            return script_.setUpImage(context);
        return fallback("setUpImage").setUpImage(context);
    }

    std::uint64_t sampleDataBytes(PipelineContext& context) override {
        if (script_.sampleDataBytes)
            return script_.sampleDataBytes(context);
        return fallback("sampleDataBytes").sampleDataBytes(context);
    }

    std::uint64_t imageFreeBytes(PipelineContext& context) override {
        if (script_.imageFreeBytes)
            return script_.imageFreeBytes(context);
        return fallback("imageFreeBytes").imageFreeBytes(context);
    }

    int oversizeSampleCount(PipelineContext& context) override {
        if (script_.oversizeSampleCount)
            return script_.oversizeSampleCount(context);
        return fallback("oversizeSampleCount").oversizeSampleCount(context);
    }

    void writeOversizeReport(PipelineContext& context, const std::string& path) override {
        if (script_.writeOversizeReport)
            script_.writeOversizeReport(context, path);
        else
            fallback("writeOversizeReport").writeOversizeReport(context, path);
    }

    bool reserveHeaderRoom(PipelineContext& context, int tableLength) override {
        if (script_.reserveHeaderRoom)
            return script_.reserveHeaderRoom(context, tableLength);
        return fallback("reserveHeaderRoom").reserveHeaderRoom(context, tableLength);
    }

    std::uint32_t computedSampleStart(PipelineContext& context) override {
        if (script_.computedSampleStart)
            return script_.computedSampleStart(context);
        return fallback("computedSampleStart").computedSampleStart(context);
    }

    std::uint32_t instrumentPartSize(PipelineContext& context) override {
        if (script_.instrumentPartSize)
            return script_.instrumentPartSize(context);
        return fallback("instrumentPartSize").instrumentPartSize(context);
    }

    StageResult buildSamplePart(PipelineContext& context) override {
        if (script_.buildSamplePart)
            return static_cast<StageResult>(script_.buildSamplePart(context));
        return fallback("buildSamplePart").buildSamplePart(context);
    }

    int unplacedSampleCount(PipelineContext& context) override {
        if (script_.unplacedSampleCount)
            return script_.unplacedSampleCount(context);
        return fallback("unplacedSampleCount").unplacedSampleCount(context);
    }

    std::uint64_t imageFreeSpace(PipelineContext& context) override {
        if (script_.imageFreeSpace)
            return script_.imageFreeSpace(context);
        return fallback("imageFreeSpace").imageFreeSpace(context);
    }

    void writeNotMapped(PipelineContext& context, const std::string& path) override {
        if (script_.writeNotMapped)
            script_.writeNotMapped(context, path);
        else
            fallback("writeNotMapped").writeNotMapped(context, path);
    }

    StageResult writePartialMap(PipelineContext& context, const std::string& path) override {
        if (script_.writePartialMap) {
            script_.writePartialMap(context, path);
            return stageDone;
        }
        return fallback("writePartialMap").writePartialMap(context, path);
    }

    NandCheckResult nandPlaybackCheck(PipelineContext& context, const std::string& reportPath) override {
        if (script_.nandPlaybackCheck)
            return nandCheckResultOf(script_.nandPlaybackCheck(context, reportPath));
        return fallback("nandPlaybackCheck").nandPlaybackCheck(context, reportPath);
    }

    void writeSampleMap(PipelineContext& context, const std::string& path) override {
        if (script_.writeSampleMap)
            script_.writeSampleMap(context, path);
        else
            fallback("writeSampleMap").writeSampleMap(context, path);
    }

    StageResult buildInstrumentPart(PipelineContext& context) override {
        if (script_.buildInstrumentPart)
            return static_cast<StageResult>(script_.buildInstrumentPart(context));
        return fallback("buildInstrumentPart").buildInstrumentPart(context);
    }

    void writeImageTables(PipelineContext& context) override {
        if (script_.writeImageTables)
            script_.writeImageTables(context);
        else
            fallback("writeImageTables").writeImageTables(context);
    }

    StageResult writeBinaries(PipelineContext& context, const std::string& outputBase) override {
        if (script_.writeBinaries)
            return static_cast<StageResult>(script_.writeBinaries(context, outputBase));
        return fallback("writeBinaries").writeBinaries(context, outputBase);
    }

    std::vector<std::string> outputHints(PipelineContext& context, std::uint64_t mainFileWords) override {
        if (script_.outputHints)
            return script_.outputHints(context, mainFileWords);
        return fallback("outputHints").outputHints(context, mainFileWords);
    }

    void writeBuildOk(PipelineContext& context, const std::string& logPath) override {
        if (script_.writeBuildOk)
            script_.writeBuildOk(context, logPath);
        else
            fallback("writeBuildOk").writeBuildOk(context, logPath);
    }

    void appendAllocationListing(PipelineContext& context, const std::string& logPath) override {
        if (script_.appendAllocationListing)
            script_.appendAllocationListing(context, logPath);
        else
            fallback("appendAllocationListing").appendAllocationListing(context, logPath);
    }

    void appendSamplePathReport(PipelineContext& context, const std::string& logPath) override {
        if (script_.appendSamplePathReport)
            script_.appendSamplePathReport(context, logPath);
        else if (fallback_ != nullptr)
            fallback_->appendSamplePathReport(context, logPath);
    }

    std::optional<int> compiledSize(PipelineContext& context, int program, int variation) override {
        if (script_.compiledSize)
            return script_.compiledSize(context, program, variation);
        return fallback("compiledSize").compiledSize(context, program, variation);
    }

  private:
    static NandCheckResult nandCheckResultOf(int code) {
        switch (code) {
        case 0:
            return NandCheckResult::clean;
        case 1:
            return NandCheckResult::warning;
        case 2:
            return NandCheckResult::issue;
        default:
            return NandCheckResult::notBuilt;
        }
    }

    StageOperations& fallback(const char* operation) {
        if (fallback_ == nullptr)
            throw std::logic_error(std::string(operation) + " is not scripted in this test");
        return *fallback_;
    }

    const StageScript& script_;
    StageOperations* fallback_;
};

} // namespace vtb::test
