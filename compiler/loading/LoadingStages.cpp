/*
 * Binds one shared LoadingSession into the pipeline. addLoadingStages sets three stage callbacks
 * that capture the session. loadingDefinitionCompiler returns a factory that wraps the same
 * session, together with the context's directory and tuning lists, in a DefinitionCompiler. The
 * configure stage runs any earlier callback and then starts the session's compilation, and the
 * load stage builds a LoadingRequest from the context. The definition compiler later reloads
 * single registry entries through that session and compiles each at a given address.
 */
#include "compiler/loading/LoadingStages.h"

#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/PipelineStages.h"
#include "compiler/image/InstrumentPart.h"
#include "report/LogWriters.h"

namespace vtb {
namespace {

class SessionDefinitionCompiler final : public DefinitionCompiler {
  public:
    SessionDefinitionCompiler(std::shared_ptr<LoadingSession> session, const DirectoryList& directories,
                              const TuningList& tunings)
        : session_(std::move(session)), directories_(directories), tunings_(tunings) {}

    bool compileDefinition(const RegistryEntry& entry, std::uint32_t definitionAddress,
                           std::vector<std::uint16_t>& words) override {
        // The output is emptied first, so a refused entry leaves no words from an earlier call.
        words.clear();
        // Drumsets, and entries whose directory index is negative or not below the list size, are
        // refused before the session is touched.
        if (entry.isDrumset() || entry.directoryIndex < 0 || entry.directoryIndex >= directories_.size())
            return false;
        const std::string& directory = directories_.text(entry.directoryIndex);
        if (!session_->loadInstrumentFile(entry.name, directory, directory, false))
            return false;
        // An out-of-range tuning index, such as -1, leaves the instrument untuned instead of
        // failing the entry.
        if (entry.tuningIndex >= 0 && entry.tuningIndex < tunings_.size())
            session_->applyTuning(tunings_.record(entry.tuningIndex));
        (void)session_->compileInstrument(&words, definitionAddress);
        return true;
    }

  private:
    std::shared_ptr<LoadingSession> session_;
    // These are references into the context's lists, so a compiler made by the factory must not
    // outlive the PipelineContext it was built from.
    const DirectoryList& directories_;
    const TuningList& tunings_;
};

} // namespace

void addLoadingStages(PipelineStages& stages, const std::shared_ptr<LoadingSession>& session) {
    // The earlier callback is captured by value before the field is overwritten, so the chain
    // survives the assignment; it runs before the session begins its compilation.
    stages.configureSubsystems = [session, before = stages.configureSubsystems](PipelineContext& context,
                                                                                std::string_view keyword) {
        if (before)
            before(context, keyword);
        session->beginCompilation(keyword);
    };
    stages.loadInstruments = [session](PipelineContext& context, std::uint32_t firstInstrumentAddress) {
        LoadingRequest request;
        request.firstWord = firstInstrumentAddress;
        request.bankMap = &context.bankMap;
        request.record = &session->record;
        request.detailed = false;
        // The callback holds the context by reference and is valid only while that context lives;
        // the store is relaxed because only the progress value itself is published.
        request.progress = [&context](double value) {
            context.job.progress.store(value, std::memory_order_relaxed);
        };
        request.stopRequested = context.stopRequested;
        return session->loadInstruments(context.registry, context.directories, request);
    };
    stages.writeLoadErrors = [](PipelineContext& context, const std::string& logPath) {
        (void)writeLoadErrors(context.registry.loadErrors, logPath);
    };
}

std::function<std::unique_ptr<DefinitionCompiler>(PipelineContext&)>
loadingDefinitionCompiler(const std::shared_ptr<LoadingSession>& session) {
    return [session](PipelineContext& context) -> std::unique_ptr<DefinitionCompiler> {
        return std::make_unique<SessionDefinitionCompiler>(session, context.directories, context.tunings);
    };
}

} // namespace vtb
