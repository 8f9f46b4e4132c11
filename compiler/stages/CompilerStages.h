/*
 * Declares the final StageOperations implementation for one compilation. It owns the three stage
 * objects and overrides every driver operation, grouped by pipeline stage. The accessors give
 * direct access to the stage objects and their sessions. The constructor takes no arguments: all
 * wiring between the objects happens inside, so the order in which the members are declared is
 * part of what is correct.
 */
#pragma once
// The compiler's stage operations: every operation the driver calls, bound to the loading session, the
// memory image and the sample part of one compilation. Each concern's glue lives in its own file
// (LoadingStages, ImageStages, SamplePartStages).

#include "compiler/StageOperations.h"
#include "compiler/stages/ImageStages.h"
#include "compiler/stages/LoadingStages.h"
#include "compiler/stages/SamplePartStages.h"

namespace vtb {

class CompilerStages final : public StageOperations {
  public:
    // Builds the loading, image and sample-part objects and links them to each other; no settings
    // are needed until the stages run.
    CompilerStages();

    // The returned references stay valid for as long as this object lives. Callers can reach
    // session state that the overrides do not expose.
    [[nodiscard]] LoadingStages& loading() { return loading_; }
    [[nodiscard]] ImageStages& image() { return image_; }
    [[nodiscard]] SamplePartStages& samples() { return samples_; }

    // The key is passed through unchanged to the namespace function of the same name.
    bool keyBootsFromNand(std::string_view key128) override;
    void configureSubsystems(PipelineContext& context, std::string_view targetKeyword) override;

    void flushSampleStatistics(PipelineContext& context) override;
    StageResult loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) override;
    void writeProgramReport(PipelineContext& context, const std::string& reportBase) override;
    void writeLoadErrors(PipelineContext& context, const std::string& logPath) override;
    int countMissingSamples(PipelineContext& context) override;
    void writeMissingSamples(PipelineContext& context, const std::string& path) override;
    StageResult readSampleMap(PipelineContext& context) override;
    void writeReports(PipelineContext& context) override;
    void computeSampleAddresses(PipelineContext& context) override;

    int setUpImage(PipelineContext& context) override;
    std::uint64_t sampleDataBytes(PipelineContext& context) override;
    std::uint64_t imageFreeBytes(PipelineContext& context) override;
    int oversizeSampleCount(PipelineContext& context) override;
    void writeOversizeReport(PipelineContext& context, const std::string& path) override;

    bool reserveHeaderRoom(PipelineContext& context, int tableLength) override;
    std::uint32_t computedSampleStart(PipelineContext& context) override;
    std::uint32_t instrumentPartSize(PipelineContext& context) override;

    StageResult buildSamplePart(PipelineContext& context) override;

    // Stage 7 covers the NAND check and the map outputs, which need placement to be finished.
    int unplacedSampleCount(PipelineContext& context) override;
    std::uint64_t imageFreeSpace(PipelineContext& context) override;
    void writeNotMapped(PipelineContext& context, const std::string& path) override;
    void writePartialMap(PipelineContext& context, const std::string& path) override;
    NandCheckResult nandPlaybackCheck(PipelineContext& context, const std::string& reportPath) override;
    void writeSampleMap(PipelineContext& context, const std::string& path) override;

    StageResult buildInstrumentPart(PipelineContext& context) override;

    void writeImageTables(PipelineContext& context) override;
    StageResult writeBinaries(PipelineContext& context, const std::string& outputBase) override;
    std::vector<std::string> outputHints(PipelineContext& context, std::uint64_t mainFileWords) override;
    bool writeBuildOk(PipelineContext& context, const std::string& logPath) override;
    bool appendAllocationListing(PipelineContext& context, const std::string& logPath) override;
    bool appendSamplePathReport(PipelineContext& context, const std::string& logPath) override;
    void discardBinaries(PipelineContext& context) override;

    std::optional<int> compiledSize(PipelineContext& context, int program, int variation) override;

  private:
    // loading_ must stay declared before samples_, because the samples_ initializer takes the
    // loading session's pool and record.
    LoadingStages loading_;
    // image_ must stay declared before samples_, which receives its session when it is built. It
    // must also stay after loading_, which its callback uses.
    ImageStages image_;
    SamplePartStages samples_;
};

} // namespace vtb
