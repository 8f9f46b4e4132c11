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

void CompilerStages::writeProgramReport(PipelineContext& context, const std::string& reportBase) {
    context.job.messages +=
        "The program assignment report " + reportBase + ".txt is not written by this build.\n";
}

NandCheckResult CompilerStages::nandPlaybackCheck(PipelineContext& context, const std::string&) {
    // The check only concerns SNDF soundbanks stored in NAND flash.
    if (context.settings.nandType == nandNone || context.settings.targetId != targetSNDF)
        return NandCheckResult::clean;
    (void)stopNotBuilt(context, "the NAND flash playback check");
    return NandCheckResult::notBuilt;
}

bool importLegacyInstrument(const std::string& legacyPath, std::string& message) {
    message = "'" + legacyPath + "' - Legacy instruments (.sbi/.sai) cannot be imported yet";
    return false;
}

} // namespace vtb
