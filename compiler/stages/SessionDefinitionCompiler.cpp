/*
 * Compiles each registry entry's instrument in the loading session at the address the instrument
 * part asks for, with two caches and an optional helper thread. compileDefinition returns the last
 * words again for the same entry and address. compileOrWrite rewrites the session's
 * already-compiled instrument when only the address changed. keepHelperAhead keeps a second
 * LoadingSession compiling the next entry of order_ on a BackgroundTask, and the held result is
 * rewritten at the requested address. The constructor turns off sample entering in the session;
 * the destructor restores it and tells the helper to stop.
 */
#include "compiler/stages/SessionDefinitionCompiler.h"

#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace vtb {

SessionDefinitionCompiler::SessionDefinitionCompiler(LoadingSession& session, const InstrumentRegistry& registry,
                                                     const DirectoryList& directories, const TuningList& tunings,
                                                     std::function<bool()> stopRequested, bool helper)
    : session_(session), directories_(directories), tunings_(tunings), stopRequested_(std::move(stopRequested)),
      stopPoll_(session, stopRequested_), sessionEnteredSamples_(session.entersSamples()) {
    // The samples are placed: loading an instrument again only reads the pool, which the helper reads too.
    session_.setEntersSamples(false);
    // order_ holds, in registry index order, only loaded entries for which jobFor yields a job;
    // positions_ maps each one back to its index in order_.
    for (int index = 0; index < registry.count(); ++index) {
        const RegistryEntry& entry = registry.entry(index);
        if (entry.loaded && jobFor(entry)) {
            positions_.emplace(&entry, order_.size());
            order_.push_back(&entry);
        }
    }
    // The helper is made only when requested, with at least two instruments, and when
    // hardware_concurrency reports two or more; its "unknown" value of 0 also counts as too few.
    if (!helper || order_.size() < 2 || std::thread::hardware_concurrency() < 2)
        return;
    helper_ = std::make_unique<LoadingSession>(session_);
    // The helper polls only helperStop_, never stopRequested_, so the caller's callback stays on
    // the calling thread.
    helperStopPoll_.emplace(*helper_, [this] { return helperStop_.load(std::memory_order_relaxed); });
}

SessionDefinitionCompiler::~SessionDefinitionCompiler() {
    // An instrument the helper is still compiling is no longer wanted.
    helperStop_.store(true, std::memory_order_relaxed);
    session_.setEntersSamples(sessionEnteredSamples_);
}

std::optional<SessionDefinitionCompiler::Job> SessionDefinitionCompiler::jobFor(const RegistryEntry& entry) const {
    // Drumsets and out-of-range directory indexes give no job, which callers report as notLoaded.
    if (entry.isDrumset() || entry.directoryIndex < 0 || entry.directoryIndex >= directories_.size())
        return std::nullopt;
    Job job{&entry, entry.name, directories_.text(entry.directoryIndex), nullptr};
    // A tuning index out of range simply means no tuning is applied, not a failure.
    if (entry.tuningIndex >= 0 && entry.tuningIndex < tunings_.size())
        job.tuning = &tunings_.record(entry.tuningIndex);
    return job;
}

DefinitionOutcome SessionDefinitionCompiler::compileIn(LoadingSession& session, const Job& job,
                                                       std::uint32_t address, std::vector<std::uint16_t>& words) {
    // Cleared first, so a notLoaded outcome returns the words empty.
    words.clear();
    if (!session.loadInstrumentFile(job.name, job.directory, job.directory, false))
        return DefinitionOutcome::notLoaded;
    if (job.tuning != nullptr)
        session.applyTuning(*job.tuning);
    (void)session.compileInstrument(&words, address);
    return session.compileStopped() ? DefinitionOutcome::stopped : DefinitionOutcome::compiled;
}

DefinitionOutcome SessionDefinitionCompiler::compileDefinition(const RegistryEntry& entry,
                                                               std::uint32_t definitionAddress,
                                                               std::vector<std::uint16_t>& words) {
    // Cache hit: entry E asked for at 0x2000 twice gets the stored words the second time without
    // compiling.
    if (&entry == givenEntry_ && definitionAddress == givenAddress_) {
        words = givenWords_;
        return DefinitionOutcome::compiled;
    }
    // Cleared before compiling, so a failed or stopped outcome leaves nothing cached.
    givenEntry_ = nullptr;
    const DefinitionOutcome outcome = compileOrWrite(entry, definitionAddress, words);
    if (outcome == DefinitionOutcome::compiled) {
        givenEntry_ = &entry;
        givenAddress_ = definitionAddress;
        givenWords_ = words;
    }
    return outcome;
}

DefinitionOutcome SessionDefinitionCompiler::compileOrWrite(const RegistryEntry& entry,
                                                            std::uint32_t definitionAddress,
                                                            std::vector<std::uint16_t>& words) {
    words.clear();
    if (helper_) {
        if (helperJob_ && helperJob_->entry == &entry) {
            // The wait polls stopRequested_; when it gives up, the helper is told to stop and the
            // definition counts as stopped.
            if (!helperTask_.wait(stopRequested_)) {
                helperStop_.store(true, std::memory_order_relaxed);
                return DefinitionOutcome::stopped;
            }
            // The helper holds the instrument: only the addresses in its words follow the definition's.
            if (helperResult_ == DefinitionOutcome::compiled) {
                (void)helper_->writeCompiledInstrument(words, definitionAddress);
                return DefinitionOutcome::compiled;
            }
            // Anything else the session finds out for itself: the helper imports no legacy instrument and
            // is stopped only with the session.
            helperJob_.reset();
        } else if (const auto found = positions_.find(&entry); found != positions_.end()) {
            // A request for an entry the helper does not hold moves the helper along the order.
            keepHelperAhead(found->second);
        }
    }

    // The placement measures an instrument where it might go and then compiles it where it goes: the
    // second time only the addresses differ, so the compiled instrument is written again.
    if (&entry == compiledEntry_) {
        (void)session_.writeCompiledInstrument(words, definitionAddress);
        return DefinitionOutcome::compiled;
    }
    // Cleared before compiling, so a failed load cannot leave a stale instrument that a later
    // request would rewrite.
    compiledEntry_ = nullptr;
    const std::optional<Job> job = jobFor(entry);
    if (!job)
        return DefinitionOutcome::notLoaded;
    // The main session compiles at the real definition address, so no rewrite is needed
    // afterwards.
    const DefinitionOutcome outcome = compileIn(session_, *job, definitionAddress, words);
    if (outcome == DefinitionOutcome::compiled)
        compiledEntry_ = &entry;
    return outcome;
}

void SessionDefinitionCompiler::keepHelperAhead(std::size_t position) {
    // The helper's job is dropped only when it lies before the requested position and has
    // finished; a running job, or one at or after that position, is kept.
    if (helperJob_ && helperPosition_ < position && helperTask_.done())
        helperJob_.reset();
    // Asking for position 3 while nextPosition_ is 2 moves it to 4, so the helper next takes
    // position 4.
    nextPosition_ = std::max(nextPosition_, position + 1);
    if (helperJob_ || nextPosition_ >= order_.size())
        return;
    helperPosition_ = nextPosition_++;
    helperJob_ = jobFor(*order_[helperPosition_]);
    // The task captures its own copy of the job and compiles at address 0; writeCompiledInstrument
    // later puts in the real addresses.
    helperTask_.start([this, job = *helperJob_] {
        std::vector<std::uint16_t> words;
        helperResult_ = compileIn(*helper_, job, 0, words);
    });
}

} // namespace vtb
