/*
 * Lets driver tests steer any stage operation with a lambda. Each StageOperations override hands
 * its StageScript field, a member pointer to the same operation, its own name and its arguments to
 * run or runQuietly. run calls the script when one is set and converts its plain result; otherwise
 * it calls the operation on the fallback. runQuietly first handles the case with neither a script
 * nor a fallback, for the few operations that may then pass silently. The script is held by
 * reference, so edits a test makes to its fields apply to the next call.
 */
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
#include <type_traits>

namespace vtb::test {

// An empty field means "not scripted". Fields returning int stand for StageResult or
// NandCheckResult codes, and resultOf converts them.
struct StageScript {
    std::function<bool(std::string_view)> keyBootsFromNand;
    std::function<void(PipelineContext&, std::string_view)> configureSubsystems;
    std::function<void(PipelineContext&)> flushSampleStatistics;
    // Receives the first instrument address the driver passes in.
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
    // Receives the table length; the returned bool goes back to the driver unchanged.
    std::function<bool(PipelineContext&, int)> reserveHeaderRoom;
    std::function<std::uint32_t(PipelineContext&)> computedSampleStart;
    std::function<std::uint32_t(PipelineContext&)> instrumentPartSize;
    std::function<int(PipelineContext&)> buildSamplePart;
    std::function<int(PipelineContext&)> unplacedSampleCount;
    std::function<std::uint64_t(PipelineContext&)> imageFreeSpace;
    std::function<void(PipelineContext&, const std::string&)> writeNotMapped;
    std::function<void(PipelineContext&, const std::string&)> writePartialMap;
    // 0 and 1 map to clean and warning; every other int maps to issue.
    std::function<int(PipelineContext&, const std::string&)> nandPlaybackCheck;
    std::function<void(PipelineContext&, const std::string&)> writeSampleMap;
    std::function<int(PipelineContext&)> buildInstrumentPart;
    std::function<void(PipelineContext&)> writeImageTables;
    std::function<int(PipelineContext&, const std::string&)> writeBinaries;
    // Receives the main file size in words; the returned hints are passed back as they are.
    std::function<std::vector<std::string>(PipelineContext&, std::uint64_t)> outputHints;
    std::function<bool(PipelineContext&, const std::string&)> writeBuildOk;
    std::function<bool(PipelineContext&, const std::string&)> appendAllocationListing;
    std::function<bool(PipelineContext&, const std::string&)> appendSamplePathReport;
    std::function<void(PipelineContext&)> discardBinaries;
    // An empty optional is passed back as it is.
    std::function<std::optional<int>(PipelineContext&, int, int)> compiledSize;
};

class ScriptedStages final : public StageOperations {
  public:
    // Owns neither the script nor the fallback; both must outlive these stages.
    explicit ScriptedStages(const StageScript& script, StageOperations* fallback = nullptr)
        : script_(script), fallback_(fallback) {}

    bool keyBootsFromNand(std::string_view key128) override {
        // The name string only labels the logic_error thrown when a needed operation has neither a
        // script nor a fallback.
        return runQuietly<bool>(script_.keyBootsFromNand, &StageOperations::keyBootsFromNand,
                                "keyBootsFromNand", key128);
    }
    void configureSubsystems(PipelineContext& context, std::string_view targetKeyword) override {
        // Quiet path: with no script and no fallback the call returns without effect.
        runQuietly<void>(script_.configureSubsystems, &StageOperations::configureSubsystems,
                         "configureSubsystems", context, targetKeyword);
    }
    void flushSampleStatistics(PipelineContext& context) override {
        runQuietly<void>(script_.flushSampleStatistics, &StageOperations::flushSampleStatistics,
                         "flushSampleStatistics", context);
    }
    StageResult loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) override {
        // Uses run, so an unscripted call without a fallback throws logic_error naming
        // loadInstruments; a scripted int is cast to StageResult.
        return run<StageResult>(script_.loadInstruments, &StageOperations::loadInstruments, "loadInstruments",
                                context, firstInstrumentAddress);
    }
    void writeProgramReport(PipelineContext& context, const std::string& reportBase) override {
        run<void>(script_.writeProgramReport, &StageOperations::writeProgramReport, "writeProgramReport",
                  context, reportBase);
    }
    void writeLoadErrors(PipelineContext& context, const std::string& logPath) override {
        run<void>(script_.writeLoadErrors, &StageOperations::writeLoadErrors, "writeLoadErrors", context,
                  logPath);
    }
    int countMissingSamples(PipelineContext& context) override {
        // A scripted count is returned as it is, since run casts int to int.
        return run<int>(script_.countMissingSamples, &StageOperations::countMissingSamples,
                        "countMissingSamples", context);
    }
    void writeMissingSamples(PipelineContext& context, const std::string& path) override {
        run<void>(script_.writeMissingSamples, &StageOperations::writeMissingSamples, "writeMissingSamples",
                  context, path);
    }
    StageResult readSampleMap(PipelineContext& context) override {
        // Same pattern as loadInstruments: the int code is cast to StageResult.
        return run<StageResult>(script_.readSampleMap, &StageOperations::readSampleMap, "readSampleMap",
                                context);
    }
    void writeReports(PipelineContext& context) override {
        run<void>(script_.writeReports, &StageOperations::writeReports, "writeReports", context);
    }
    void computeSampleAddresses(PipelineContext& context) override {
        run<void>(script_.computeSampleAddresses, &StageOperations::computeSampleAddresses,
                  "computeSampleAddresses", context);
    }
    int setUpImage(PipelineContext& context) override {
        return run<int>(script_.setUpImage, &StageOperations::setUpImage, "setUpImage", context);
    }
    std::uint64_t sampleDataBytes(PipelineContext& context) override {
        // A scripted uint64_t passes through the cast unchanged.
        return run<std::uint64_t>(script_.sampleDataBytes, &StageOperations::sampleDataBytes,
                                  "sampleDataBytes", context);
    }
    std::uint64_t imageFreeBytes(PipelineContext& context) override {
        return run<std::uint64_t>(script_.imageFreeBytes, &StageOperations::imageFreeBytes, "imageFreeBytes",
                                  context);
    }
    int oversizeSampleCount(PipelineContext& context) override {
        return run<int>(script_.oversizeSampleCount, &StageOperations::oversizeSampleCount,
                        "oversizeSampleCount", context);
    }
    void writeOversizeReport(PipelineContext& context, const std::string& path) override {
        run<void>(script_.writeOversizeReport, &StageOperations::writeOversizeReport, "writeOversizeReport",
                  context, path);
    }
    bool reserveHeaderRoom(PipelineContext& context, int tableLength) override {
        // Needs a script or a fallback; unlike the quiet operations, it has no default of true.
        return run<bool>(script_.reserveHeaderRoom, &StageOperations::reserveHeaderRoom, "reserveHeaderRoom",
                         context, tableLength);
    }
    std::uint32_t computedSampleStart(PipelineContext& context) override {
        return run<std::uint32_t>(script_.computedSampleStart, &StageOperations::computedSampleStart,
                                  "computedSampleStart", context);
    }
    std::uint32_t instrumentPartSize(PipelineContext& context) override {
        return run<std::uint32_t>(script_.instrumentPartSize, &StageOperations::instrumentPartSize,
                                  "instrumentPartSize", context);
    }
    StageResult buildSamplePart(PipelineContext& context) override {
        return run<StageResult>(script_.buildSamplePart, &StageOperations::buildSamplePart, "buildSamplePart",
                                context);
    }
    int unplacedSampleCount(PipelineContext& context) override {
        return run<int>(script_.unplacedSampleCount, &StageOperations::unplacedSampleCount,
                        "unplacedSampleCount", context);
    }
    std::uint64_t imageFreeSpace(PipelineContext& context) override {
        return run<std::uint64_t>(script_.imageFreeSpace, &StageOperations::imageFreeSpace, "imageFreeSpace",
                                  context);
    }
    void writeNotMapped(PipelineContext& context, const std::string& path) override {
        run<void>(script_.writeNotMapped, &StageOperations::writeNotMapped, "writeNotMapped", context, path);
    }
    void writePartialMap(PipelineContext& context, const std::string& path) override {
        run<void>(script_.writePartialMap, &StageOperations::writePartialMap, "writePartialMap", context, path);
    }
    NandCheckResult nandPlaybackCheck(PipelineContext& context, const std::string& reportPath) override {
        // The only operation whose scripted int goes through resultOf's mapping instead of a cast.
        return run<NandCheckResult>(script_.nandPlaybackCheck, &StageOperations::nandPlaybackCheck,
                                    "nandPlaybackCheck", context, reportPath);
    }
    void writeSampleMap(PipelineContext& context, const std::string& path) override {
        run<void>(script_.writeSampleMap, &StageOperations::writeSampleMap, "writeSampleMap", context, path);
    }
    StageResult buildInstrumentPart(PipelineContext& context) override {
        return run<StageResult>(script_.buildInstrumentPart, &StageOperations::buildInstrumentPart,
                                "buildInstrumentPart", context);
    }
    void writeImageTables(PipelineContext& context) override {
        run<void>(script_.writeImageTables, &StageOperations::writeImageTables, "writeImageTables", context);
    }
    StageResult writeBinaries(PipelineContext& context, const std::string& outputBase) override {
        return run<StageResult>(script_.writeBinaries, &StageOperations::writeBinaries, "writeBinaries",
                                context, outputBase);
    }
    std::vector<std::string> outputHints(PipelineContext& context, std::uint64_t mainFileWords) override {
        // The scripted vector is cast to its own type, so it is returned as the script produced
        // it.
        return run<std::vector<std::string>>(script_.outputHints, &StageOperations::outputHints,
                                             "outputHints", context, mainFileWords);
    }
    bool writeBuildOk(PipelineContext& context, const std::string& logPath) override {
        return run<bool>(script_.writeBuildOk, &StageOperations::writeBuildOk, "writeBuildOk", context, logPath);
    }
    bool appendAllocationListing(PipelineContext& context, const std::string& logPath) override {
        return run<bool>(script_.appendAllocationListing, &StageOperations::appendAllocationListing,
                         "appendAllocationListing", context, logPath);
    }
    bool appendSamplePathReport(PipelineContext& context, const std::string& logPath) override {
        // Quiet path: with no script and no fallback it reports success, true, without writing to
        // the log.
        return runQuietly<bool>(script_.appendSamplePathReport, &StageOperations::appendSamplePathReport,
                                "appendSamplePathReport", context, logPath);
    }
    void discardBinaries(PipelineContext& context) override {
        run<void>(script_.discardBinaries, &StageOperations::discardBinaries, "discardBinaries", context);
    }
    std::optional<int> compiledSize(PipelineContext& context, int program, int variation) override {
        // Both ints are forwarded in the order program, variation.
        return run<std::optional<int>>(script_.compiledSize, &StageOperations::compiledSize, "compiledSize",
                                       context, program, variation);
    }

  private:
    // The scripted function's result as the operation's result.
    template <typename Result, typename Value> static Result resultOf(Value value) {
        // NandCheckResult is mapped case by case rather than cast, e.g. 2 and 7 both become issue.
        if constexpr (std::is_same_v<Result, NandCheckResult>) {
            switch (value) {
            case 0:
                return NandCheckResult::clean;
            case 1:
                return NandCheckResult::warning;
            default:
                return NandCheckResult::issue;
            }
        } else {
            // Every other result is a plain cast, e.g. a scripted loadInstruments returning -1 is
            // cast to StageResult.
            return static_cast<Result>(value);
        }
    }

    // Runs the scripted function when there is one, else the fallback's operation.
    template <typename Result, typename Script, typename Operation, typename... Arguments>
    Result run(const Script& scripted, Operation operation, const char* name, Arguments&&... arguments) {
        // With no script, fallback(name) throws if there is no fallback; otherwise the member
        // pointer calls the same operation on the fallback, dispatching virtually to its override.
        if (!scripted)
            return (fallback(name).*operation)(std::forward<Arguments>(arguments)...);
        // The test is on the script's own return type: a script that returns nothing for an
        // operation with a result still makes the operation report stageDone.
        if constexpr (std::is_void_v<std::invoke_result_t<const Script&, Arguments...>>) {
            scripted(std::forward<Arguments>(arguments)...);
            if constexpr (!std::is_void_v<Result>)
                return stageDone;
        } else {
            // A script with a result has it converted to the operation's result type.
            return resultOf<Result>(scripted(std::forward<Arguments>(arguments)...));
        }
    }

    // The same, but without a fallback the operation does nothing (every key boots).
    template <typename Result, typename Script, typename Operation, typename... Arguments>
    Result runQuietly(const Script& scripted, Operation operation, const char* name,
                      Arguments&&... arguments) {
        // Only the case with neither a script nor a fallback differs from run; with a fallback, an
        // unscripted call still reaches it.
        if (!scripted && fallback_ == nullptr) {
            if constexpr (!std::is_void_v<Result>)
                return Result{true};
            else
                return;
        }
        return run<Result>(scripted, operation, name, std::forward<Arguments>(arguments)...);
    }

    // The message names the operation, e.g. "writeReports is not scripted in this test".
    StageOperations& fallback(const char* operation) {
        if (fallback_ == nullptr)
            throw std::logic_error(std::string(operation) + " is not scripted in this test");
        return *fallback_;
    }

    // A reference, not a copy: the StageScript must outlive these stages.
    const StageScript& script_;
    // May be null; never owned.
    StageOperations* fallback_;
};

} // namespace vtb::test
