#pragma once

namespace vtb {

class CompileJob;
class StageOperations;

// Runs the stages of one compilation of the job's loaded bank with the compiler's stage operations.
// True when the soundbank was written.
[[nodiscard]] bool runPipeline(CompileJob& job, bool withHostProgress);
// The same with the given stage operations.
[[nodiscard]] bool runPipeline(CompileJob& job, bool withHostProgress, StageOperations& stages);

} // namespace vtb
