#include "compiler/PipelineDriver.h"

#include "compiler/CompileJob.h"

namespace vtb {

bool runPipeline(CompileJob& job, bool /*withHostProgress*/) {
    // The stages are not built yet: a loaded bank is reported as not compiled.
    job.messages += "The compile pipeline is not available in this build: nothing generated.\n";
    return false;
}

} // namespace vtb
