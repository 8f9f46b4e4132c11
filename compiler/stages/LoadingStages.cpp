#include "compiler/stages/LoadingStages.h"

#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/image/InstrumentPart.h"
#include "report/InstrumentReport.h"
#include "report/LogWriters.h"
#include "report/SampleReport.h"
#include "report/SizeReports.h"

namespace vtb {
namespace {

class SessionDefinitionCompiler final : public DefinitionCompiler {
  public:
    SessionDefinitionCompiler(LoadingSession& session, const DirectoryList& directories,
                              const TuningList& tunings, std::function<bool()> stopRequested)
        : session_(session), directories_(directories), tunings_(tunings),
          stopPoll_(session, std::move(stopRequested)) {}

    DefinitionOutcome compileDefinition(const RegistryEntry& entry, std::uint32_t definitionAddress,
                                        std::vector<std::uint16_t>& words) override {
        words.clear();
        // The placement measures an instrument where it might go and then compiles it where it goes:
        // the second time only the addresses differ, so the compiled instrument is written again.
        if (&entry == compiledEntry_) {
            (void)session_.writeCompiledInstrument(words, definitionAddress);
            return DefinitionOutcome::compiled;
        }
        compiledEntry_ = nullptr;
        if (entry.isDrumset() || entry.directoryIndex < 0 || entry.directoryIndex >= directories_.size())
            return DefinitionOutcome::notLoaded;
        const std::string& directory = directories_.text(entry.directoryIndex);
        if (!session_.loadInstrumentFile(entry.name, directory, directory, false))
            return DefinitionOutcome::notLoaded;
        if (entry.tuningIndex >= 0 && entry.tuningIndex < tunings_.size())
            session_.applyTuning(tunings_.record(entry.tuningIndex));
        (void)session_.compileInstrument(&words, definitionAddress);
        if (session_.compileStopped())
            return DefinitionOutcome::stopped;
        compiledEntry_ = &entry;
        return DefinitionOutcome::compiled;
    }

  private:
    LoadingSession& session_;
    const DirectoryList& directories_;
    const TuningList& tunings_;
    const LoadingSession::StopPollScope stopPoll_;
    // The entry whose instrument the session's compiler holds, compiled with its tuning.
    const RegistryEntry* compiledEntry_ = nullptr;
};

} // namespace

void LoadingStages::configure(std::string_view targetKeyword) {
    session_.beginCompilation(targetKeyword);
}

StageResult LoadingStages::loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) {
    LoadingRequest request;
    request.firstWord = firstInstrumentAddress;
    request.diagnostics = &context.diagnostics;
    request.record = &session_.record;
    request.detailed = false;
    request.progress = [&context](double value) {
        context.job.progress.store(value, std::memory_order_relaxed);
    };
    request.stopRequested = context.stopRequested;
    return static_cast<StageResult>(session_.loadInstruments(context.registry, context.directories, request));
}

void LoadingStages::writeLoadErrors(const PipelineContext& context, const std::string& logPath) {
    (void)vtb::writeLoadErrors(context.registry.loadErrors, logPath);
}

std::vector<std::string> LoadingStages::writeReports(const PipelineContext& context) const {
    const CompilationRecord& record = session_.record;
    const std::string& base = context.base;
    std::vector<std::string> unwritten;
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
    return static_cast<int>(session_.record.findSize(program, variation));
}

std::unique_ptr<DefinitionCompiler> LoadingStages::definitionCompiler(const PipelineContext& context) {
    return std::make_unique<SessionDefinitionCompiler>(session_, context.directories, context.tunings,
                                                       context.stopRequested);
}

} // namespace vtb
