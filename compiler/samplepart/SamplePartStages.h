#pragma once
// The pipeline operations of the sample part, bound to the sample pool and the image of one compilation:
// the consistency check and the missing-sample report (stage 3), the sample space and the large-sample
// report (stage 4), the placement (stage 6), the unplaced-sample report (stage 7) and the sample-path
// report appended to the log.

#include "compiler/image/ImageStages.h"
#include "compiler/image/SampleEncryption.h"
#include "compiler/samplepart/SamplePlacement.h"
#include "sample/SamplePart.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

class CompilationRecord;
class SamplePool;
struct CompileSettings;
struct PipelineContext;
struct PipelineStages;

// The sample side of one compilation.
struct SamplePartSession {
    SamplePart part;
    SampleEncryption encryption;
    // Every placed entry in placement order, for the sample map.
    std::vector<SampleMapItem> mapList;
    // Set once the consistency check has turned the pool into entries.
    bool checked = false;
};

struct SamplePartCollaborators {
    // The record of compiled instruments and samples, told where each sample went. Optional.
    std::function<CompilationRecord*(PipelineContext&)> record;
    // Places the entries from the map of an earlier compilation (parameters-only compilation);
    // 0 success, -1 aborted. Without it such a compilation stops at the sample stage.
    std::function<int(PipelineContext&, SamplePartSession&)> placeFromMap;
    // Writes the partial map when some entries found no room. Without it the stage is left unset.
    std::function<void(PipelineContext&, SamplePartSession&, const std::string& path)> writePartialMap;
    // Whether the sample-path report lists the sample directories.
    bool listSamplePaths = true;
};

// Total sample data, number of entries and the extra words the sample part needs beyond the data (the
// blocks' unused ends and the SNDF prefix words) for the end address of the image.
[[nodiscard]] SampleTotals samplePartTotals(const SamplePartSession& session,
                                            const CompileSettings& settings);

// Sets the stage operations of the sample part; the session it returns is shared with them.
std::shared_ptr<SamplePartSession> addSamplePartStages(PipelineStages& stages, SamplePool& pool,
                                                       const std::shared_ptr<ImageSession>& image,
                                                       const SamplePartCollaborators& collaborators = {});

} // namespace vtb
