#include "compiler/PipelineStages.h"

#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/image/ImageStages.h"
#include "compiler/loading/LoadingStages.h"
#include "compiler/samplepart/SamplePartStages.h"
#include "report/InstrumentReport.h"
#include "report/LogWriters.h"

#include <memory>

namespace vtb {
namespace {

// The record of the compilation, kept by the loading session that fills it.
void addReportStages(PipelineStages& stages, const std::shared_ptr<LoadingSession>& loading) {
    stages.writeReports = [loading](PipelineContext& context) {
        (void)writeInstrumentReport(loading->record, context.base, context.directories);
    };
    stages.writeBuildOk = [](PipelineContext& context, const std::string& logPath) {
        (void)writeBuildOk(context.bankMap, logPath, context.beginTime);
    };
    stages.compiledSize = [loading](PipelineContext&, int program, int variation) -> std::optional<int> {
        return static_cast<int>(loading->record.findSize(program, variation));
    };
}

// Outputs whose writers this build does not have yet. Each is skipped with a line in the job's
// messages; the NAND check stops the compilation when the bank needs it.
void addMissingOutputStages(PipelineStages& stages) {
    stages.writeProgramReport = [](PipelineContext& context, const std::string& reportBase) {
        context.job.messages += "The program assignment report " + reportBase +
                                ".txt is not written by this build.\n";
    };
    stages.writeSampleMap = [](PipelineContext& context, const std::string& path) {
        context.job.messages += "The sample map " + path + " is not written by this build.\n";
    };
    stages.nandPlaybackCheck = [](PipelineContext& context, const std::string&) {
        // The check only concerns SNDF soundbanks stored in NAND flash.
        const bool applies = context.settings.nandType != nandNone && context.settings.targetId == targetSNDF;
        return applies ? nandCheckUnavailable : 0;
    };
}

} // namespace

PipelineStages defaultPipelineStages() {
    PipelineStages stages;
    auto loading = std::make_shared<LoadingSession>();
    auto image = std::make_shared<ImageSession>();

    addLoadingStages(stages, loading);
    addReportStages(stages, loading);
    addMissingOutputStages(stages);

    SamplePartCollaborators sampleCollaborators;
    sampleCollaborators.record = [loading](PipelineContext&) { return &loading->record; };
    const std::shared_ptr<SamplePartSession> samples =
        addSamplePartStages(stages, loading->pool, image, sampleCollaborators);

    ImageCollaborators imageCollaborators;
    imageCollaborators.definitionCompiler = loadingDefinitionCompiler(loading);
    imageCollaborators.sampleTotals = [samples](PipelineContext& context) {
        return samplePartTotals(*samples, context.settings);
    };
    addImageStages(stages, image, imageCollaborators);
    return stages;
}

} // namespace vtb
