#include "compiler/loading/LoadingSession.h"

#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"
#include "compiler/loading/PartEstimate.h"
#include "instrument/DocumentValues.h"
#include "instrument/InstrumentLoading.h"
#include "instrument/InstrumentTuning.h"
#include "instrument/LegacyImport.h"
#include "kernel/TargetFormat.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "compiler/loading/BackgroundTask.h"
#include "compiler/loading/InstrumentSummaryXml.h"
#include "compiler/loading/SampleEntryTurns.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

namespace vtb {
namespace {

std::string lowerHex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// The file `name` + `extension` in `directory` as a case-insensitive file system finds it.
std::string instrumentFile(const std::string& directory, const std::string& name,
                           std::string_view extension) {
    return findIgnoringCase(joinPath(directory, name + std::string(extension)));
}

} // namespace

bool isSoundPackage(std::string_view directory) {
    while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\'))
        directory.remove_suffix(1);
    return hasExtension(directory, ".spk");
}

std::string definitionSizeError(const std::string& file, std::uint64_t words) {
    if (words <= largestDefinitionWords)
        return {};
    return "Instrument '" + file + "' has a definition size greater than 64kwords (0x" + lowerHex(words * 2) +
           ") - Not allowed! Reduce layer or split";
}

std::string unreadableSampleError(const std::string& file, const UnusableSample& sample) {
    const std::string error =
        "'" + sample.file + "' - Sample file of instrument '" + file + "' cannot be read";
    return sample.reason.empty() ? error : error + ": " + sample.reason;
}

LoadingSession::LoadingSession() : pool(ownPool_), lengths_(ownLengths_) {
    linkParts();
}

LoadingSession::LoadingSession(LoadingSession& owner) : pool(owner.pool), lengths_(owner.lengths_) {
    linkParts();
    (void)compiler.setTargetFormat(owner.targetFormat());
    document.resetToDefault(true);
    entersSamples_ = false;
    importsLegacy_ = false;
}

void LoadingSession::beginCompilation(std::string_view targetKeyword) {
    if (!compiler.setTargetFormat(targetKeyword))
        (void)compiler.setTargetFormat("SNDD");
    pool.clear();
    record.clear();
    document.resetToDefault(true);
    lastLoadMessage_.clear();
    lastLoadWasLegacy_ = false;
    loadedDirectory_.clear();
}

std::string LoadingSession::targetFormat() const {
    return compilerLink_.targetFormat();
}

void LoadingSession::linkParts() {
    compiler.setDocument(&source_);
    compiler.setSamplePool(&poolView_);
    document.linkCompiler(&compilerLink_);
    document.linkSamplePool(&sampleLink_);
    document.linkAdaptation(&adaptation_);
    // Every instrument loaded here is compiled whole once it is loaded and adapted (compileInstrument).
    document.deferCompilerOnLoad(true);
}

bool LoadingSession::loadInstrumentFile(const std::string& name, const std::string& directory,
                                        const std::string& legacyDirectory, bool keepOwnFormat) {
    lastLoadMessage_.clear();
    lastLoadWasLegacy_ = false;
    unreadableSamples_.clear();
    // A load that fails reports no adaptation notes, not those of the instrument loaded before.
    adaptation_.forgetReport();
    if (isSoundPackage(directory)) {
        lastLoadMessage_ = "Sound packages are not supported by this version of the bank compiler";
        return false;
    }
    const std::string vti = instrumentFile(directory, name, ".VTI");
    // The compiler follows the document while it loads and looks its samples up from this directory.
    const std::string previousDirectory = loadedDirectory_;
    loadedDirectory_ = directoryHoldingFile(vti);
    if (loadInstrument(document, vti, keepOwnFormat ? ownTargetFormat : std::string_view(), lastLoadMessage_)) {
        enterSamples();
        return true;
    }
    // A missing file leaves the document (and where it came from) as it was.
    const bool vtiExists = isFile(vti);
    if (!vtiExists)
        loadedDirectory_ = previousDirectory;
    if (!importsLegacy_)
        return false;
    // An unreadable VTI file is the designer's to repair: the import is used but never written over it.
    const std::string savedFile = vtiExists ? std::string() : joinPath(directory, name + ".VTI");
    for (std::string_view extension : {".sbi", ".sai"}) {
        const std::string legacy = instrumentFile(directory, name, extension);
        if (!isFile(legacy))
            continue;
        lastLoadWasLegacy_ = true;
        std::vector<UnusableSample> unconverted;
        if (importLegacy(legacy, savedFile, legacyDirectory, unconverted)) {
            enterSamples();
            unreadableSamples_.insert(unreadableSamples_.end(), unconverted.begin(), unconverted.end());
            return true;
        }
    }
    return false;
}

bool LoadingSession::importLegacy(const std::string& legacyFile, const std::string& vtiFile,
                                  const std::string& extraDirectory,
                                  std::vector<UnusableSample>& unusableSamples) {
    const LegacyImportRequest request{legacyFile, false, extraDirectory, ""};
    LegacyImportReport report;
    const bool imported = importLegacyInstrument(document, compiler, adaptation_, request, report);
    lastLoadMessage_ = std::move(report.message);
    if (!imported)
        return false;
    unusableSamples = std::move(report.unusableSamples);
    loadedDirectory_ = directoryHoldingFile(legacyFile);
    document.selectSplit(0, 0);
    // Later compilations load this file instead of importing the legacy one again; not while a sample
    // could not be converted, so that the next compilation converts the repaired file or says why again
    // instead of finding only a missing WAV file.
    if (!vtiFile.empty() && unusableSamples.empty() && !document.saveInstrument(vtiFile, true))
        lastLoadMessage_ = fmt::format("'{}' - The imported instrument could not be saved", vtiFile);
    return true;
}

void LoadingSession::recordHostSampleDirectories(InstrumentSummary& summary) const {
    const std::string base = documentDirectory(document, loadedDirectory_);
    for (std::vector<InstrumentSummarySplit>& layer : summary.layers)
        for (InstrumentSummarySplit& split : layer)
            // A sound package names its samples inside the package; those stay as written.
            if (split.algorithm == "Sample" && split.samplePath.find('|') == std::string::npos)
                split.samplePath = parentDirectory(documentSampleFile(base, split.samplePath, split.sampleName));
}

void LoadingSession::registerSamples() {
    unreadableSamples_.clear();
    for (int layer = 0; layer < sampleView_.layerCount(); ++layer) {
        for (int split = 0; split < sampleView_.splitCount(layer); ++split) {
            if (sampleView_.splitAlgorithm(layer, split) != "Sample")
                continue;
            const std::string file = sampleView_.samplePath(layer, split);
            // The pool keeps no record of such a file, so nothing later would tell of it.
            if (!pool.addSample(file, SamplePool::splitUsage(sampleView_, layer, split)) &&
                std::none_of(unreadableSamples_.begin(), unreadableSamples_.end(),
                             [&file](const UnusableSample& sample) { return sample.file == file; }))
                unreadableSamples_.push_back({file, {}});
        }
    }
}

void LoadingSession::applyTuning(const TuningRecord& record) {
    vtb::applyTuning(document, record);
}

LoadingSession::StopPollScope::StopPollScope(LoadingSession& session, std::function<bool()> poll)
    : session_(session) {
    session_.compilerLink_.setStopPoll(std::move(poll));
}

LoadingSession::StopPollScope::~StopPollScope() {
    session_.compilerLink_.setStopPoll({});
}

int LoadingSession::compileInstrument(std::vector<std::uint16_t>* destination, std::uint32_t baseAddress) {
    document.compileNow();
    if (compileStopped()) {
        if (destination != nullptr)
            destination->clear();
        return 0;
    }
    if (destination != nullptr)
        return writeCompiledInstrument(*destination, baseAddress);
    compiler.setBaseAddress(baseAddress & 0xFFFF);
    return compiler.writeInstrument(true);
}

int LoadingSession::writeCompiledInstrument(std::vector<std::uint16_t>& destination, std::uint32_t baseAddress) {
    compiler.setBaseAddress(baseAddress & 0xFFFF);
    const int words = compiler.writeInstrument(false);
    const std::span<const std::int16_t> written = compiler.instrumentWords();
    const std::size_t count = std::min(written.size(), static_cast<std::size_t>(std::max(words, 0)));
    destination.assign(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(count));
    return words;
}

void LoadingSession::enterSamples() {
    if (!entersSamples_)
        return;
    if (turns_ == nullptr)
        registerSamples();
    else
        turns_->enterInTurn(turn_, [this] { registerSamples(); });
}

LoadingSession::EntryLoad LoadingSession::loadEntry(std::size_t turn, const std::string& name,
                                                    const std::string& directory) {
    turn_ = turn;
    EntryLoad load;
    load.loaded = loadInstrumentFile(name, directory, directory, false);
    if (load.loaded) {
        load.words = std::max(compileInstrument(nullptr, 0), 0);
        load.stopped = compileStopped();
    }
    return load;
}

void LoadingSession::recordEntry(RegistryEntry& entry, const EntryLoad& load, const EntryPlace& place,
                                 InstrumentRegistry& registry, const LoadingRequest& request) const {
    entry.loaded = load.loaded;
    if (!entry.loaded) {
        registry.loadErrors.push_back("'" + place.full + "' - Error while loading instrument .vti");
        // Why: the legacy file's import, or the VTI file that is there but cannot be used.
        const bool explained = lastLoadWasLegacy_ || isFile(instrumentFile(place.directory, entry.name, ".VTI"));
        if (explained && !lastLoadMessage_.empty())
            registry.loadErrors.push_back(lastLoadMessage_);
    } else {
        for (const UnusableSample& sample : unreadableSamples_)
            registry.loadErrors.push_back(unreadableSampleError(place.full, sample));
        if (std::string error = definitionSizeError(place.full, static_cast<std::uint64_t>(load.words));
            !error.empty())
            registry.loadErrors.push_back(std::move(error));
    }
    entry.size = load.words;
    estimateInstrumentPages(registry, entry, request.firstWord);

    if (request.diagnostics != nullptr)
        reportConversion(adaptation_.report(), *request.diagnostics, compilerLink_.targetFormat(), entry.name,
                         request.detailed, place.package);
    if (request.record != nullptr) {
        // An instrument that did not load has no layers to record: the document still holds the one
        // before it.
        InstrumentSummary summary = entry.loaded ? summariseInstrument(document.root()) : InstrumentSummary{};
        recordHostSampleDirectories(summary);
        request.record->setDocument(&summary);
        const RecordedEntry recordedEntry = makeRecordedEntry(entry);
        (void)request.record->addInstrument(&recordedEntry, place.package);
        request.record->setDocument(nullptr);
    }
}

// The session that loads the instrument entry after the owner's, on a thread of its own. Both share the
// owner's pool and enter their samples in turn. It leaves every load that fails to the owner (it imports
// no legacy instrument), and stops only when the owner does.
class LoadingSession::SecondSession {
  public:
    explicit SecondSession(LoadingSession& owner) : owner_(owner), session_(owner) {
        session_.setEntersSamples(true);
        for (LoadingSession* session : {&owner_, &session_}) {
            session->turns_ = &turns_;
            session->poolView_.setPoolLock(&turns_.poolLock());
        }
        stopPoll_.emplace(session_, [this] { return stop_.load(std::memory_order_relaxed); });
    }

    ~SecondSession() {
        stop_.store(true, std::memory_order_relaxed);
        turns_.abandon();
        (void)task_.wait({});
        owner_.turns_ = nullptr;
        owner_.poolView_.setPoolLock(nullptr);
    }
    SecondSession(const SecondSession&) = delete;
    SecondSession& operator=(const SecondSession&) = delete;

    [[nodiscard]] SampleEntryTurns& turns() { return turns_; }
    [[nodiscard]] const LoadingSession& session() const { return session_; }
    [[nodiscard]] bool holds(std::size_t turn) const { return turn_ && *turn_ == turn; }
    [[nodiscard]] bool free() const { return !turn_; }

    // Loads the instrument of `turn` meanwhile.
    void start(std::size_t turn, std::string name, std::string directory) {
        turn_ = turn;
        task_.start([this, turn, name = std::move(name), directory = std::move(directory)] {
            load_ = session_.loadEntry(turn, name, directory);
        });
    }
    // What the load gave, once it is done; nothing when `stopRequested` said to stop first.
    [[nodiscard]] std::optional<EntryLoad> result(const std::function<bool()>& stopRequested) {
        if (!task_.wait(stopRequested))
            return std::nullopt;
        return load_;
    }
    // The owner has taken what it needs from the session: it may load another instrument.
    void release() { turn_.reset(); }

  private:
    LoadingSession& owner_;
    LoadingSession session_;
    SampleEntryTurns turns_;
    std::atomic<bool> stop_{false};
    std::optional<StopPollScope> stopPoll_;
    std::optional<std::size_t> turn_;
    EntryLoad load_;
    // Declared last: it ends (waiting for its task) before what the task uses.
    BackgroundTask task_;
};

int LoadingSession::loadInstruments(InstrumentRegistry& registry, const DirectoryList& directories,
                                    const LoadingRequest& request) {
    const StopPollScope stopPoll(*this, request.stopRequested);
    const int entryCount = registry.count();
    const bool sndf = registry.targetId == targetSNDF;
    const auto placeOf = [&](const RegistryEntry& entry) {
        const bool knownDirectory = entry.directoryIndex >= 0 && entry.directoryIndex < directories.size();
        EntryPlace place;
        place.directory = knownDirectory ? directories.text(entry.directoryIndex) : std::string();
        place.full = joinPath(place.directory, entry.name);
        place.package = isSoundPackage(place.directory);
        return place;
    };
    // The instrument entries in order: the turns in which their samples are entered.
    std::vector<int> instrumentEntries;
    for (int index = 0; index < entryCount; ++index)
        if (!registry.entry(index).isDrumset())
            instrumentEntries.push_back(index);
    std::optional<SecondSession> second;
    if (request.secondSession && instrumentEntries.size() >= 2 && std::thread::hardware_concurrency() >= 2 &&
        &pool == &ownPool_ && entersSamples_ && turns_ == nullptr)
        second.emplace(*this);

    int instrumentsDone = 0;
    std::size_t turn = 0;
    for (int index = 0; index < entryCount; ++index) {
        RegistryEntry& entry = registry.entry(index);
        const EntryPlace place = placeOf(entry);
        if (entry.isDrumset()) {
            estimateDrumsetPages(registry, entry, request.firstWord, place.full, sndf);
            continue;
        }

        const std::size_t entryTurn = turn++;
        const bool secondsTurn = second && second->holds(entryTurn);
        const LoadingSession* loader = this;
        EntryLoad load;
        if (secondsTurn) {
            const std::optional<EntryLoad> loaded = second->result(request.stopRequested);
            if (!loaded)
                return -1;
            load = *loaded;
            if (load.loaded)
                loader = &second->session();
            else
                load = loadEntry(entryTurn, entry.name, place.directory);
        } else {
            if (second && second->free() && entryTurn + 1 < instrumentEntries.size()) {
                const RegistryEntry& next = registry.entry(instrumentEntries[entryTurn + 1]);
                second->start(entryTurn + 1, next.name, placeOf(next).directory);
            }
            load = loadEntry(entryTurn, entry.name, place.directory);
        }
        if (second)
            second->turns().pass(entryTurn);
        // Cut short inside the instrument: the entry stays as an abort before it would have left it.
        if (load.stopped)
            return -1;
        loader->recordEntry(entry, load, place, registry, request);
        // Whether it loaded the instrument or left it to this session, it may go on to the next.
        if (secondsTurn)
            second->release();

        ++instrumentsDone;
        if (request.progress)
            request.progress((static_cast<double>(instrumentsDone) / entryCount + 2.0) / 5.0);
        if (request.stopRequested && request.stopRequested())
            return -1;
    }
    return registry.loadErrorCount();
}

} // namespace vtb
