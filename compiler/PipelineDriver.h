#pragma once

namespace vtb {

class CompileJob;

// Runs the stages of one compilation of the job's loaded bank. True when the soundbank was written.
[[nodiscard]] bool runPipeline(CompileJob& job, bool withHostProgress);

} // namespace vtb
