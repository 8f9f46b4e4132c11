#pragma once
// The stage operations of the sample part, bound to the sample pool and the image of one compilation: the
// consistency check and the missing-sample report (stage 3), the sample space and the large-sample report
// (stage 4), the placement or, in a parameters-only compilation, the map of an earlier compilation
// (stages 3 and 6), the unplaced-sample report and the sample maps (stage 7) and the sample-path report
// appended to the log. Every operation takes the pipeline's context, as the driver's operations do.

#include "compiler/StageOperations.h"
#include "compiler/image/SampleEncryption.h"
#include "compiler/samplepart/MapList.h"
#include "compiler/samplepart/SamplePlacement.h"
#include "compiler/stages/ImageStages.h"
#include "sample/SamplePart.h"

#include <string>
#include <vector>

namespace vtb {

class CompilationRecord;
class SamplePool;
struct CompileSettings;

// The sample side of one compilation.
struct SamplePartSession {
    SamplePart part;
    SampleEncryption encryption;
    // The sample map: filled by the placement, or read from the map of an earlier compilation.
    MapList mapList;
    // Set once the consistency check has turned the pool into entries.
    bool checked = false;
};

// Total sample data, number of entries and the extra words the sample part needs beyond the data (the
// blocks' unused ends and the SNDF prefix words) for the end address of the image.
[[nodiscard]] SampleTotals samplePartTotals(const SamplePartSession& session,
                                            const CompileSettings& settings);

class SamplePartStages {
  public:
    // `record` is told where each sample went; it may be null.
    SamplePartStages(SamplePool& pool, ImageSession& image, CompilationRecord* record)
        : pool_(pool), image_(image), record_(record) {}

    [[nodiscard]] SamplePartSession& session() { return session_; }

    [[nodiscard]] int countMissingSamples(const PipelineContext& context);
    void writeMissingSamples(const PipelineContext& context, const std::string& path) const;
    // Reads the map of a parameters-only compilation and reserves its regions in the image. Lines that
    // cannot be read are issues naming the file and line; the result is then not stageDone.
    [[nodiscard]] StageResult readSampleMap(PipelineContext& context);
    [[nodiscard]] std::uint64_t sampleDataBytes(const PipelineContext& context);
    [[nodiscard]] int oversizeSampleCount(const PipelineContext& context);
    void writeOversizeReport(const PipelineContext& context, const std::string& path) const;
    // Places the samples, or in a parameters-only compilation places them from the map of an earlier
    // one; the entries are checked first in any case.
    [[nodiscard]] StageResult buildSamplePart(PipelineContext& context);
    [[nodiscard]] int unplacedSampleCount(const PipelineContext& context) const;
    void writeNotMapped(const PipelineContext& context, const std::string& path) const;
    // The map of the placed samples, as "_PartialMap.txt" when some found no room or as the ".map". A map
    // that cannot be written is an issue.
    void writeSampleMap(PipelineContext& context, const std::string& path) const;
    [[nodiscard]] bool appendSamplePathReport(const PipelineContext& context, const std::string& logPath) const;

  private:
    // The consistency check runs once per compilation, at the first operation that needs the entries.
    void ensureChecked(const CompileSettings& settings);
    [[nodiscard]] StageResult placeSamples(PipelineContext& context);
    [[nodiscard]] StageResult placeFromMap(PipelineContext& context);

    SamplePool& pool_;
    ImageSession& image_;
    CompilationRecord* record_;
    SamplePartSession session_;
};

} // namespace vtb
