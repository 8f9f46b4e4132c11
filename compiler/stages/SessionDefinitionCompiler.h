#pragma once
// The instrument part's definition compiler over the loading session: each entry's instrument is loaded
// again, tuned and compiled where the part places it. The part asks for the instruments in registry
// order, so while the session compiles one, a second session on another thread compiles the next one
// the part will ask for; both only read the placed sample pool.

#include "compiler/image/InstrumentPart.h"
#include "compiler/loading/BackgroundTask.h"
#include "compiler/loading/LoadingSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtb {

class DirectoryList;
class InstrumentRegistry;
class TuningList;
struct TuningRecord;

class SessionDefinitionCompiler final : public DefinitionCompiler {
  public:
    // `stopRequested` is polled only on the calling thread. With `helper` false every instrument is
    // compiled by the session itself.
    SessionDefinitionCompiler(LoadingSession& session, const InstrumentRegistry& registry,
                              const DirectoryList& directories, const TuningList& tunings,
                              std::function<bool()> stopRequested, bool helper = true);
    ~SessionDefinitionCompiler() override;
    SessionDefinitionCompiler(const SessionDefinitionCompiler&) = delete;
    SessionDefinitionCompiler& operator=(const SessionDefinitionCompiler&) = delete;

    DefinitionOutcome compileDefinition(const RegistryEntry& entry, std::uint32_t definitionAddress,
                                        std::vector<std::uint16_t>& words) override;

  private:
    DefinitionOutcome compileOrWrite(const RegistryEntry& entry, std::uint32_t definitionAddress,
                                     std::vector<std::uint16_t>& words);

    // What compiling one entry's instrument needs, copied for the helper's thread.
    struct Job {
        const RegistryEntry* entry = nullptr;
        std::string name;
        std::string directory;
        const TuningRecord* tuning = nullptr;
    };

    [[nodiscard]] std::optional<Job> jobFor(const RegistryEntry& entry) const;
    // Loads, tunes and compiles the job's instrument in `session` as a definition at `address`.
    static DefinitionOutcome compileIn(LoadingSession& session, const Job& job, std::uint32_t address,
                                       std::vector<std::uint16_t>& words);

    // The part asks for the instrument at `position` of the order: the helper is done with one before it
    // and, when free, takes the next one after every instrument asked for so far.
    void keepHelperAhead(std::size_t position);

    LoadingSession& session_;
    const DirectoryList& directories_;
    const TuningList& tunings_;
    std::function<bool()> stopRequested_;
    const LoadingSession::StopPollScope stopPoll_;
    // Whether the session entered the samples of its loads before; so again afterwards.
    const bool sessionEnteredSamples_;
    // The entry whose instrument the session's compiler holds, compiled with its tuning.
    const RegistryEntry* compiledEntry_ = nullptr;
    // The definition last given out and where it was compiled for: the part asks for an instrument where
    // it might go and then where it goes, most often the same address, which gives the same words.
    const RegistryEntry* givenEntry_ = nullptr;
    std::uint32_t givenAddress_ = 0;
    std::vector<std::uint16_t> givenWords_;

    // The instruments the part will ask for, in its order, and the position of each.
    std::vector<const RegistryEntry*> order_;
    std::unordered_map<const RegistryEntry*, std::size_t> positions_;
    // One past the furthest position asked for or handed to the helper.
    std::size_t nextPosition_ = 0;

    // The second session and its instrument (being compiled, or compiled and held), with where it stands
    // and how its compilation ended. The helper's compilation stops only when the session's does.
    std::unique_ptr<LoadingSession> helper_;
    std::optional<LoadingSession::StopPollScope> helperStopPoll_;
    std::atomic<bool> helperStop_{false};
    std::optional<Job> helperJob_;
    std::size_t helperPosition_ = 0;
    DefinitionOutcome helperResult_ = DefinitionOutcome::notLoaded;
    // Declared last: it ends (and waits for its task) before the helper's session goes.
    BackgroundTask helperTask_;
};

} // namespace vtb
