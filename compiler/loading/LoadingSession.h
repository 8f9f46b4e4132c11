#pragma once
// The instrument side of a compilation: the one instrument document, instrument compiler and sample pool
// that every instrument of the bank passes through in turn, and the loading of all registered
// instruments with their sizes and page estimates.

#include "compiler/loading/DocumentAdapters.h"
#include "compiler/record/CompilationRecord.h"
#include "instrument/InstrumentDocument.h"
#include "instrument/LegacyImport.h"
#include "instrument/TargetAdaptation.h"
#include "kernel/InstrumentCompiler.h"
#include "sample/SamplePool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

struct Diagnostics;
class DirectoryList;
class SampleEntryTurns;
class InstrumentRegistry;
struct TuningRecord;

// What one run of loadInstruments reports to and asks of its caller.
struct LoadingRequest {
    // Word address of the first definition of the instrument part.
    std::uint64_t firstWord = 0;
    // Receives the notes of the adaptation to the target (may be null).
    Diagnostics* diagnostics = nullptr;
    // Records every instrument entry (may be null).
    CompilationRecord* record = nullptr;
    // Detailed adaptation notes.
    bool detailed = false;
    // The job's progress value after each instrument entry.
    std::function<void(double)> progress;
    // Polled after each instrument entry and between the splits of its instrument; true stops the
    // loading with -1, leaving an instrument it cut short unloaded.
    std::function<bool()> stopRequested;
    // While one instrument loads, a second session loads the next on another thread (when the machine
    // has a second core); false loads every instrument in the session itself. The results are the same.
    bool secondSession = true;
};

class LoadingSession {
  private:
    // The pool and sample lengths of a session that has its own; declared first, as `pool` and
    // `lengths_` may refer to them.
    SamplePool ownPool_;
    MeasuredLengths ownLengths_;

  public:
    LoadingSession();
    // A session that loads and compiles instruments beside `owner`, for the same target, with owner's
    // pool and measured sample lengths. Its loads enter no samples unless told to (setEntersSamples),
    // and it imports no legacy instrument (such a load fails, and is owner's to do).
    explicit LoadingSession(LoadingSession& owner);
    LoadingSession(const LoadingSession&) = delete;
    LoadingSession& operator=(const LoadingSession&) = delete;

    // Starts a compilation for the chip keyword: the compiler takes the target ("SNDD" when the keyword
    // is none of the chip formats), and the document, pool and record are emptied.
    void beginCompilation(std::string_view targetKeyword);
    // The compiler's target keyword, empty while none is set.
    [[nodiscard]] std::string targetFormat() const;

    // Finds the instrument `name` in `directory` (".vti", else the legacy ".sbi" and ".sai"), loads and
    // adapts it and enters its samples in the pool (see setEntersSamples). A legacy file is imported (its samples also looked
    // for in `legacyDirectory`) and saved as name + ".VTI" beside it. False when nothing could be loaded:
    // a sound-package directory, no file, an unreadable file or a legacy file that cannot be imported.
    // `lastLoadMessage` then says why. The compiler is given the loaded instrument by compileInstrument,
    // not by the load itself, so read compiled values only after that.
    [[nodiscard]] bool loadInstrumentFile(const std::string& name, const std::string& directory,
                                          const std::string& legacyDirectory, bool keepOwnFormat);
    [[nodiscard]] const std::string& lastLoadMessage() const { return lastLoadMessage_; }
    // What the adaptation of the instrument last loaded changed or found.
    [[nodiscard]] const ConversionReport& conversionReport() const { return adaptation_.report(); }
    // Whether the last load went to a legacy instrument file (the VTI file was missing or unreadable);
    // when it failed, `lastLoadMessage` says why the legacy file could not be imported.
    [[nodiscard]] bool lastLoadWasLegacy() const { return lastLoadWasLegacy_; }

    // Whether loads enter their samples in the pool (they do unless turned off). Once the samples are
    // placed every load only reads the pool, and another session may read it at the same time.
    void setEntersSamples(bool enters) { entersSamples_ = enters; }
    [[nodiscard]] bool entersSamples() const { return entersSamples_; }

    // Enters the sample of every "Sample" split of the loaded instrument in the pool with its usage. A
    // file that exists but that no sample reader accepts is not entered; it is listed in
    // `unreadableSamples` instead.
    void registerSamples();
    // Sample files of the instrument last loaded that could not be read: those no reader accepts, and
    // the ".smp" files of a legacy import that could not be converted (with why).
    [[nodiscard]] const std::vector<UnusableSample>& unreadableSamples() const { return unreadableSamples_; }

    // Applies a tuning record to the loaded instrument.
    void applyTuning(const TuningRecord& record);

    // For its lifetime, `poll` (may be empty) is asked between the splits of every instrument the session
    // loads or compiles: true cuts that instrument's compilation short, and `compileStopped` then tells
    // that the instrument is unusable.
    class StopPollScope {
      public:
        StopPollScope(LoadingSession& session, std::function<bool()> poll);
        ~StopPollScope();
        StopPollScope(const StopPollScope&) = delete;
        StopPollScope& operator=(const StopPollScope&) = delete;

      private:
        LoadingSession& session_;
    };
    // Whether the poll cut the last compilation of the loaded instrument short (after a load that failed,
    // it may tell of an earlier instrument).
    [[nodiscard]] bool compileStopped() const { return compilerLink_.cutShort(); }

    // Compiles the loaded instrument as a definition at `baseAddress` (its low 16 bits are what the
    // definition's pointers hold). Without a destination it only measures; with one the words are
    // stored there. Returns the size in words (0 when the stop poll cut the compilation short).
    int compileInstrument(std::vector<std::uint16_t>* destination, std::uint32_t baseAddress);
    // Writes the instrument that compileInstrument compiled last again at another `baseAddress`, without
    // translating its document again: only the addresses in its words follow the new base. Valid while
    // neither the document nor the sample placement changed since. Returns the size in words.
    int writeCompiledInstrument(std::vector<std::uint16_t>& destination, std::uint32_t baseAddress);

    // Loads every instrument entry of the registry in order (sizes, page estimates, load errors,
    // report records) and estimates the drumset entries after their members. -1 when stopped by the
    // request, else the number of load errors of the registry. While it loads one instrument, a second
    // session on another thread loads the next; the two enter their samples in the pool in the order of
    // the entries, and everything else is taken from them in that order.
    int loadInstruments(InstrumentRegistry& registry, const DirectoryList& directories,
                        const LoadingRequest& request);

    InstrumentDocument document;
    InstrumentCompiler compiler;
    // The session's own pool, or the owner's.
    SamplePool& pool;
    // The record of the compiled instruments, filled while loading.
    CompilationRecord record;

    // The directory of the instrument file last loaded (empty before the first).
    [[nodiscard]] const std::string& loadedDirectory() const { return loadedDirectory_; }

  private:
    // What loading one instrument entry gave.
    struct EntryLoad {
        bool loaded = false;
        int words = 0;
        // The stop poll cut the instrument's compilation short.
        bool stopped = false;
    };
    // Where an entry's instrument is looked for and how the reports name it.
    struct EntryPlace {
        std::string directory;
        std::string full;
        bool package = false;
    };
    class SecondSession;

    // Links the document, compiler, pool and adaptation of the session with each other.
    void linkParts();
    // Loads the instrument `name` from `directory` and compiles it to measure it; its samples are entered
    // in the pool in `turn` when the session shares the pool's turns.
    EntryLoad loadEntry(std::size_t turn, const std::string& name, const std::string& directory);
    // Enters the samples of the instrument just loaded, in the session's turn when it has turns.
    void enterSamples();
    // The load errors, size, page estimate, adaptation notes and record of an entry this session loaded.
    void recordEntry(RegistryEntry& entry, const EntryLoad& load, const EntryPlace& place,
                     InstrumentRegistry& registry, const LoadingRequest& request) const;
    // Imports `legacyFile` into the document and saves it as `vtiFile` (unless that is empty, or a sample
    // could not be converted: `unusableSamples` then lists it); false when the import fails.
    [[nodiscard]] bool importLegacy(const std::string& legacyFile, const std::string& vtiFile,
                                    const std::string& extraDirectory,
                                    std::vector<UnusableSample>& unusableSamples);
    // The directories the record keeps for the splits' samples: the host directories the files are
    // found in, as the sample part names them, rather than the texts the document holds.
    void recordHostSampleDirectories(InstrumentSummary& summary) const;
    std::string loadedDirectory_;
    DocumentSource source_{document};
    DocumentSampleView sampleView_{document, loadedDirectory_};
    PoolSampleView poolView_{pool, document, loadedDirectory_};
    PoolSampleLink sampleLink_{pool, loadedDirectory_};
    CompilerLink compilerLink_{compiler};
    MeasuredLengths& lengths_;
    PoolLoopLink loopLink_{pool, lengths_, document, loadedDirectory_};
    TargetAdaptation adaptation_{&loopLink_};
    std::string lastLoadMessage_;
    bool lastLoadWasLegacy_ = false;
    bool entersSamples_ = true;
    bool importsLegacy_ = true;
    // The turns of the sessions that share the pool while loading, and this session's current turn.
    SampleEntryTurns* turns_ = nullptr;
    std::size_t turn_ = 0;
    std::vector<UnusableSample> unreadableSamples_;
};

// Whether a directory is a sound package (its path ends with ".spk", ignoring case).
[[nodiscard]] bool isSoundPackage(std::string_view directory);

// The load error of a sample file of instrument `file` (directory and name) that cannot be read, with
// the reason when there is one.
[[nodiscard]] std::string unreadableSampleError(const std::string& file, const UnusableSample& sample);

// The load error of an instrument definition larger than the chip can address, or empty when `words`
// is within the limit. `file` names the instrument (directory and name).
[[nodiscard]] std::string definitionSizeError(const std::string& file, std::uint64_t words);

} // namespace vtb
