#include "compiler/PendingOperations.h"

#include "bank/Diagnostics.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/stages/CompilerStages.h"

namespace vtb {
namespace {

// Stops the compilation because `operation` is not part of this build. The reason goes into the issue
// log too, where a user of the library can read it.
StageResult stopNotBuilt(PipelineContext& context, std::string_view operation) {
    const std::string reason = "Stopped at stage " + std::to_string(context.job.stage.load()) + ": " +
                               std::string(operation) + " is not available in this build; nothing generated.";
    context.diagnostics.issues.add(reason);
    context.job.messages += reason + "\n";
    return stageNotBuilt;
}

} // namespace

StageResult CompilerStages::readSampleMap(PipelineContext& context) {
    return stopNotBuilt(context, "reading the sample map");
}

StageResult placeFromMap(PipelineContext& context) {
    context.job.messages += "Placing the samples from a sample map is not available in this build.\n";
    return static_cast<StageResult>(1);
}

StageResult CompilerStages::writePartialMap(PipelineContext& context, const std::string&) {
    return stopNotBuilt(context, "the unplaced-sample reports");
}

void CompilerStages::writeSampleMap(PipelineContext& context, const std::string& path) {
    context.job.messages += "The sample map " + path + " is not written by this build.\n";
}

} // namespace vtb
