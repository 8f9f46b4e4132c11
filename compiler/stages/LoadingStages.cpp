/*
 * Forwards each loading stage to the one LoadingSession this object owns, turning the pipeline
 * context into the session's request types. configure has to start the compilation before anything
 * else. loadInstruments fills session_.record, which writeReports and compiledSize then read.
 * definitionCompiler hands out a compiler that holds a reference to the same session, so this
 * object must outlive it.
 */
#include "compiler/stages/LoadingStages.h"

#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/image/InstrumentPart.h"
#include "compiler/stages/SessionDefinitionCompiler.h"
#include "report/InstrumentReport.h"
#include "report/LogWriters.h"
#include "report/SampleReport.h"
#include "report/SizeReports.h"

namespace vtb {

void LoadingStages::configure(std::string_view targetKeyword) {
    session_.beginCompilation(targetKeyword);
}

StageResult LoadingStages::loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) {
    LoadingRequest request;
    request.firstWord = firstInstrumentAddress;
    request.diagnostics = &context.diagnostics;
    request.record = &session_.record;
    request.detailed = false;
    // The lambda captures the context by reference, so the context must outlive the loading call;
    // progress is published with relaxed ordering only.
    request.progress = [&context](double value) {
        context.job.progress.store(value, std::memory_order_relaxed);
    };
    request.stopRequested = context.stopRequested;
    // The session's integer result becomes the stage result unchanged.
    return static_cast<StageResult>(session_.loadInstruments(context.registry, context.directories, request));
}

void LoadingStages::writeLoadErrors(const PipelineContext& context, const std::string& logPath) {
    (void)vtb::writeLoadErrors(context.registry.loadErrors, logPath);
}

std::vector<std::string> LoadingStages::writeReports(const PipelineContext& context) const {
    const CompilationRecord& record = session_.record;
    const std::string& base = context.base;
    std::vector<std::string> unwritten;
    // Collects the path of each report whose writer returned false, built as base plus that
    // report's suffix. For example, base "song" with a failed size table gives "song_size.tsv".
    const auto keep = [&unwritten, &base](bool written, const char* suffix) {
        if (!written)
            unwritten.push_back(base + suffix);
    };
    keep(writeInstrumentReport(record, base, context.directories), "_ins.txt");
    keep(writeSampleReport(record, base), "_smp.txt");
    keep(writeSizeReport(record, base), "_size.txt");
    keep(writeSizeTable(record, base), "_size.tsv");
    return unwritten;
}

std::optional<int> LoadingStages::compiledSize(int program, int variation) const {
    // The optional is always engaged; whatever findSize returns is narrowed to int.
    return static_cast<int>(session_.record.findSize(program, variation));
}

std::unique_ptr<DefinitionCompiler> LoadingStages::definitionCompiler(const PipelineContext& context) {
    return std::make_unique<SessionDefinitionCompiler>(session_, context.registry, context.directories,
                                                       context.tunings, context.stopRequested);
}

} // namespace vtb
