#pragma once

namespace vtb {

class CompileJob;
struct PipelineStages;

// Runs the stages of one compilation of the job's loaded bank with the operations this build
// provides. True when the soundbank was written.
[[nodiscard]] bool runPipeline(CompileJob& job, bool withHostProgress);
// The same with the given stage operations.
[[nodiscard]] bool runPipeline(CompileJob& job, bool withHostProgress, const PipelineStages& stages);

} // namespace vtb
