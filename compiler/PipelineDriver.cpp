#include "compiler/PipelineDriver.h"

#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/MessageFormat.h"
#include "bank/SoundBank.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/PipelineStages.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"
#include "platform/TimeText.h"
#include "report/CompilationLog.h"

#include <string>
#include <vector>

namespace vtb {
namespace {

constexpr std::uint32_t headerWords = 0xE8;

[[nodiscard]] std::string attributeText(pugi::xml_node node, const char* name) {
    return node.attribute(name).value();
}

[[nodiscard]] bool isActive(pugi::xml_node entry) {
    return readInteger(attributeText(entry, "Active")) >= 1;
}

[[nodiscard]] std::vector<pugi::xml_node> childElements(pugi::xml_node list) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : list.children()) {
        if (child.type() == pugi::node_element) {
            children.push_back(child);
        }
    }
    return children;
}

// One compilation: the driver's objects live exactly as long as this run.
class PipelineRun {
  public:
    PipelineRun(CompileJob& job, const PipelineStages& stages)
        : job_(job), stages_(stages),
          context_{
              job,      settings_,    registry_,
              bankMap_, directories_, partDirectories_,
              tunings_, {},           {},
              {},       true,         [&job] { return job.abortRequested.load(std::memory_order_relaxed); }} {}

    [[nodiscard]] bool run() {
        if (!settingsStage() || !readEntries() || !checkIssuesAfterEntries() || !instrumentStage() ||
            !imageStage() || !headerStage() || !sampleStage() || !sampleCheckStage() ||
            !instrumentPartStage() || !outputStage()) {
            return false;
        }
        sizeStage();
        return true;
    }

  private:
    [[nodiscard]] bool drumsetMode() const { return job_.drumsetMode != 0; }
    [[nodiscard]] SoundBank& bank() const { return *job_.soundBank; }
    [[nodiscard]] const std::string& base() const { return context_.base; }

    void setStage(int stage) { job_.stage.store(stage, std::memory_order_relaxed); }
    void setProgress(double progress) { job_.progress.store(progress, std::memory_order_relaxed); }

    void flushStatistics() {
        if (stages_.flushSampleStatistics) {
            stages_.flushSampleStatistics(context_);
        }
    }

    [[nodiscard]] bool stop() {
        flushStatistics();
        return false;
    }

    // Stops because the operation that this point needs is not part of this build.
    // The reason goes into the issue log too, where a user of the library can read it.
    [[nodiscard]] bool stopUnavailable(const char* operation) {
        const std::string reason = std::string("Stopped at stage ") + std::to_string(job_.stage.load()) +
                                   ": " + operation + " is not available in this build; nothing generated.";
        bankMap_.addIssue(reason);
        writeIssueLog();
        job_.messages += reason + "\n";
        return stop();
    }

    [[nodiscard]] std::string logText() const {
        return readWholeFile(base() + ".log").value_or(std::string());
    }

    // The issue log with the sample-path report after it.
    void writeIssueLog() {
        const std::string logPath = base() + ".log";
        if (!writeLog(bankMap_, logPath, context_.beginTime)) {
            job_.messages += "The log file " + logPath + " could not be written.\n";
        }
        if (stages_.appendSamplePathReport) {
            stages_.appendSamplePathReport(context_, logPath);
        }
    }

    // Writes the issue log and stops with `heading` followed by the log's text.
    [[nodiscard]] bool stopWithIssueLog(const std::string& heading) {
        writeIssueLog();
        job_.messages += heading + "\n\n" + logText();
        return stop();
    }

    // --- stage 0 -------------------------------------------------------------------------------------
    [[nodiscard]] bool settingsStage() {
        setStage(0);
        job_.abortRequested.store(false, std::memory_order_relaxed);
        setProgress(0.0);
        context_.beginTime = localTimeText();
        context_.bankPath = bank().file();
        context_.base = outputBase(context_.bankPath);
        job_.messages += (drumsetMode() ? "Assembling " : "Compiling ") + context_.bankPath + "...\n";

        if (!readCompileSettings(bank(), base(), settings_, job_.messages, bankMap_,
                                 stages_.nandBootKeyTest)) {
            return stop();
        }
        bankMap_.configure(settings_.targetId, settings_.key32 != 0);
        registry_.targetId = settings_.targetId;
        registry_.flags = static_cast<std::uint16_t>(registry_.flags + settings_.flags);
        if (stages_.configureSubsystems) {
            stages_.configureSubsystems(context_, targetKeyword(settings_.targetId));
        }
        return true;
    }

    // --- stages 1 and 2 ------------------------------------------------------------------------------
    [[nodiscard]] bool deleteEarlierOutputs() {
        std::vector<std::string> files = {base() + ".bin", base() + ".log", base() + "_Midi.txt",
                                          base() + "_Midi.tsv"};
        const std::string targetMemory = bank().property("TargetMemory");
        if (targetMemory == "NAND 2k") {
            files.push_back(base() + "_NDF2k.tsv");
        } else if (targetMemory == "NAND 4k") {
            files.push_back(base() + "_NDF4k.tsv");
        }
        if (settings_.compileMode != compileParameters) {
            files.push_back(base() + ".map");
        }
        std::string failures;
        for (const std::string& file : files) {
            if (!deleteFileIfPresent(file)) {
                failures += file + " can not be deleted. May be in used!\n";
            }
        }
        if (!failures.empty()) {
            job_.messages += failures;
            return false;
        }
        return true;
    }

    // Checks that an instrument entry names a file the loader can read; records an issue otherwise.
    void checkInstrumentFile(const std::string& name, const std::string& path) {
        if (equalsIgnoringCase(fileExtension(path), ".spk")) {
            bankMap_.addIssue("Sound packages are not supported by this version of the bank compiler");
            return;
        }
        for (const char* extension : {".vti", ".sbi", ".sai"}) {
            if (isFile(findIgnoringCase(joinPath(path, name + extension)))) {
                return;
            }
        }
        bankMap_.addIssue("None instrument file " + name + " (.vti/.sbi/.sai) does exist in " + path);
    }

    [[nodiscard]] static TuningRecord instrumentTuning(pugi::xml_node entry) {
        TuningRecord tuning;
        tuning.volume = readDouble(attributeText(entry, "Volume"));
        tuning.coarseTune = readDouble(attributeText(entry, "CoarseTune"));
        tuning.fineTune = readDouble(attributeText(entry, "FineTune"));
        tuning.pan = readDouble(attributeText(entry, "Pan"));
        tuning.decay = readDouble(attributeText(entry, "Decay"));
        tuning.fx = readDouble(attributeText(entry, "Fx"));
        return tuning;
    }

    void readDrumsetEntry(pugi::xml_node entry) {
        Drumset& drumset = *job_.drumset;
        const std::string name = attributeText(entry, "Name");
        const std::string path = bank().expandEntryPath(attributeText(entry, "Path"));
        const std::string file = findIgnoringCase(joinPath(path, name + ".vtd"));
        if (!drumset.load(file)) {
            bankMap_.addIssue("Drumset file " + name + ".vtd {" + path + "} failed to open ! ");
            return;
        }

        TuningRecord drumsetTuning;
        drumsetTuning.volume = readDouble(attributeText(entry, "Volume"));
        const int directoryIndex = directories_.add(path);
        bankMap_.assignDrumset(name, readInteger(attributeText(entry, "Program")),
                               readInteger(attributeText(entry, "Variation")), -1, -1);

        const std::vector<pugi::xml_node> instruments = childElements(drumset.list("InstrumentList"));
        int inactive = 0;
        for (pugi::xml_node instrument : instruments) {
            if (!isActive(instrument)) {
                ++inactive;
                continue;
            }
            TuningRecord tuning = instrumentTuning(instrument);
            tuning += drumsetTuning;
            const std::string instrumentName = attributeText(instrument, "Name");
            const std::string instrumentPath = drumset.expandEntryPath(attributeText(instrument, "Path"));
            const int instrumentDirectory = directories_.add(instrumentPath);
            const std::string displayName =
                entryDisplayName(attributeText(instrument, "Comment"), instrumentName);
            checkInstrumentFile(instrumentName, instrumentPath);
            const int tuningIndex = tunings_.add(tuning);
            RegistryEntry& registered =
                registry_.registerInstrument(instrumentName, displayName, instrumentDirectory, tuningIndex);
            const int group = drumset.groupIndex(attributeText(instrument, "Group"));
            // An absent key means "the key after the previous instrument".
            const std::string keyText = attributeText(instrument, "Key");
            const int key = keyText.empty() ? -1 : readInteger(keyText);
            bankMap_.addDrumInstrument(registered, key, group);
        }
        if (!instruments.empty() && inactive == static_cast<int>(instruments.size())) {
            bankMap_.addIssue("Drumset file " + name + ".vtd {" + path +
                              "} has got NO active instrument at all! ");
        }
        bankMap_.closeDrumset();
        registry_.registerDrumset(bankMap_, entryDisplayName(attributeText(entry, "Comment"), name),
                                  directoryIndex);
    }

    void readInstrumentEntry(pugi::xml_node entry) {
        TuningRecord tuning;
        tuning.volume = readDouble(attributeText(entry, "Volume"));
        const std::string name = attributeText(entry, "Name");
        const std::string path = bank().expandEntryPath(attributeText(entry, "Path"));
        const std::string displayName = entryDisplayName(attributeText(entry, "Comment"), name);
        const int directoryIndex = directories_.add(path);
        checkInstrumentFile(name, path);
        const int tuningIndex = tunings_.add(tuning);
        RegistryEntry& registered =
            registry_.registerInstrument(name, displayName, directoryIndex, tuningIndex);
        bankMap_.assignInstrument(readInteger(attributeText(entry, "Program")),
                                  readInteger(attributeText(entry, "Variation")), registered);
    }

    [[nodiscard]] bool readEntries() {
        setStage(1);
        if (!deleteEarlierOutputs()) {
            return stop();
        }
        job_.messages += "Analyzing instruments...\n";
        const std::vector<pugi::xml_node> drumsets = childElements(bank().list("DrumsetList"));
        for (std::size_t index = 0; index < drumsets.size(); ++index) {
            if (isActive(drumsets[index])) {
                readDrumsetEntry(drumsets[index]);
            }
            setProgress((static_cast<double>(index) / static_cast<double>(drumsets.size()) + 0) / 5.0);
        }

        setStage(2);
        const std::vector<pugi::xml_node> instruments = childElements(bank().list("InstrumentList"));
        for (std::size_t index = 0; index < instruments.size(); ++index) {
            if (isActive(instruments[index])) {
                readInstrumentEntry(instruments[index]);
            }
            setProgress((static_cast<double>(index) / static_cast<double>(instruments.size()) + 1) / 5.0);
        }
        return true;
    }

    [[nodiscard]] bool checkIssuesAfterEntries() {
        if (bankMap_.issueCount() != 0) {
            return stopWithIssueLog("Error encountered!\n");
        }
        if (registry_.count() == 0) {
            if (bankMap_.informationCount() != 0) {
                writeIssueLog();
            }
            job_.messages += drumsetMode() ? "No instrument in the drumset. Finish!"
                                           : "No instrument in the soundbank; nothing generated. Finish!";
            return stop();
        }
        return true;
    }

    // --- stage 3 -------------------------------------------------------------------------------------
    void writeReportsWhenOn() {
        if (context_.reportsOn && stages_.writeReports) {
            stages_.writeReports(context_);
        }
    }

    [[nodiscard]] bool stopForMissingSamples(const char* heading) {
        const std::string missingFile = base() + "_Missing.txt";
        bankMap_.addIssue("Some samples are not available! (Look at file " + missingFile + ").");
        if (!stages_.writeMissingSamples) {
            return stopUnavailable("the missing-sample report");
        }
        stages_.writeMissingSamples(context_, missingFile);
        writeIssueLog();
        job_.messages += std::string(heading) + "\n\n" + logText();
        if (context_.reportsOn && !stages_.writeReports) {
            return stopUnavailable("the instrument and sample reports");
        }
        writeReportsWhenOn();
        return stop();
    }

    [[nodiscard]] bool instrumentStage() {
        setStage(3);
        job_.messages += "Reading instrument definition ...\n";
        flushStatistics();
        if (!stages_.loadInstruments) {
            return stopUnavailable("instrument loading");
        }
        const auto firstInstrumentAddress = static_cast<std::uint32_t>(
            settings_.startAddress + headerWords + static_cast<std::uint32_t>(bankMap_.tableLength(true)));
        const int loaded = stages_.loadInstruments(context_, firstInstrumentAddress);
        if (loaded == -1) {
            return stop();
        }
        if (settings_.compilesParameters()) {
            if (!stages_.writeProgramReport) {
                return stopUnavailable("the program assignment report");
            }
            stages_.writeProgramReport(context_, base() + "_Midi");
        }
        if (registry_.loadErrorCount() != 0) {
            if (!stages_.writeLoadErrors) {
                return stopUnavailable("the load-error log");
            }
            stages_.writeLoadErrors(context_, base() + ".log");
            job_.messages += "Error encountered!\n\n" + logText();
            return stop();
        }
        if (loaded != 0) {
            job_.messages +=
                formatMessage("Instrument loading failed (code %X).\n", static_cast<unsigned>(loaded));
            return stop();
        }
        if (!stages_.countMissingSamples) {
            return stopUnavailable("the sample consistency check");
        }
        if (stages_.countMissingSamples(context_) > 0) {
            return stopForMissingSamples("Missing samples!\n");
        }
        if (!deleteFileIfPresent(base() + "_Missing.txt")) {
            job_.messages += base() + "_Missing.txt can not be deleted. May be in used!\n";
        }
        if (settings_.compileMode == compileParameters) {
            if (!stages_.readSampleMap) {
                return stopUnavailable("reading the sample map");
            }
            if (stages_.readSampleMap(context_) != 0) {
                job_.messages += "The sample map " + settings_.mapFile + " could not be read.\n";
                return stop();
            }
        }
        if (context_.reportsOn && !stages_.writeReports) {
            return stopUnavailable("the instrument and sample reports");
        }
        writeReportsWhenOn();
        if (!stages_.computeSampleAddresses) {
            return stopUnavailable("the sample address computation");
        }
        stages_.computeSampleAddresses(context_);
        return true;
    }

    // --- stage 4 -------------------------------------------------------------------------------------
    [[nodiscard]] bool imageStage() {
        setStage(4);
        if (!stages_.setUpImage) {
            return stopUnavailable("the memory image");
        }
        if (stages_.setUpImage(context_) != 0) {
            job_.messages += "The memory image could not be set up.\n";
            return stop();
        }
        const std::uint64_t imageBytes =
            settings_.endAddress > settings_.startAddress
                ? static_cast<std::uint64_t>(settings_.endAddress - settings_.startAddress) * 4
                : 0;
        const std::optional<std::uint64_t> freeBytes = freeDiskSpace(parentDirectory(context_.bankPath));
        // A volume whose free space cannot be asked is not refused.
        if (freeBytes && *freeBytes < imageBytes) {
            job_.messages += "Issue detected!\n\nNot enough free space on drive to do soundbank generation!";
            return stop();
        }
        if (!settings_.compilesSamples()) {
            return true;
        }
        if (!stages_.sampleDataBytes || !stages_.imageFreeBytes || !stages_.oversizeSampleCount ||
            !stages_.writeOversizeReport) {
            return stopUnavailable("the sample space checks");
        }
        const std::uint64_t sampleBytes = stages_.sampleDataBytes(context_);
        const std::uint64_t imageFree = stages_.imageFreeBytes(context_);
        if (imageFree < sampleBytes) {
            bankMap_.addIssue(
                formatMessage("Mistake: Not enough memory space to only fit the 0x%X bytes length of "
                              "sample data in the specified 0x%X bytes free space!",
                              static_cast<unsigned>(sampleBytes), static_cast<unsigned>(imageFree)));
        }
        if (bankMap_.issueCount() != 0) {
            return stopWithIssueLog("Issue detected!");
        }
        const std::string oversizeFile = base() + "_excd.txt";
        if (stages_.oversizeSampleCount(context_) > 0) {
            bankMap_.addIssue(
                formatMessage("Warning: Some sample data has a size more than 0x%08X. Be aware! (look at ",
                              static_cast<unsigned>(settings_.blockSize)) +
                oversizeFile + " file)");
            stages_.writeOversizeReport(context_, oversizeFile);
        } else if (!deleteFileIfPresent(oversizeFile)) {
            job_.messages += oversizeFile + " can not be deleted. May be in used!\n";
        }
        return true;
    }

    // --- stage 5 -------------------------------------------------------------------------------------
    [[nodiscard]] bool headerStage() {
        setStage(5);
        if (settings_.compilesParameters()) {
            if (!stages_.reserveHeaderRoom) {
                return stopUnavailable("the header reservation");
            }
            const int tableLength = bankMap_.tableLength(true);
            if (!stages_.reserveHeaderRoom(context_, tableLength)) {
                bankMap_.addIssue(
                    formatMessage("FATAL ERROR - not enough space at 0x%X to put header (0xE8) and Midi "
                                  "Mapping Table (0x%X)- ABORT",
                                  settings_.startAddress, static_cast<unsigned>(tableLength)));
                return stopWithIssueLog("Issue detected!");
            }
            if (settings_.targetId == targetSNDF && settings_.nandType != nandNone) {
                if (!stages_.computedSampleStart || !stages_.instrumentPartSize) {
                    return stopUnavailable("the NAND flash layout check");
                }
                const std::uint32_t sampleStart = stages_.computedSampleStart(context_);
                const std::uint32_t partSize = stages_.instrumentPartSize(context_);
                if (settings_.startAddress < sampleStart &&
                    sampleStart < settings_.startAddress + headerWords +
                                      static_cast<std::uint32_t>(tableLength) + partSize) {
                    bankMap_.addIssue(
                        formatMessage("FATAL ERROR - not enough space after header&arrays of soundbank, "
                                      "before samples address (0x%X) to put all instruments definition "
                                      "part (0x%X)- ABORT",
                                      sampleStart, partSize));
                    return stopWithIssueLog("Issue detected!");
                }
            }
        }
        job_.messages += "Preparing sample part ...\n";
        return true;
    }

    // --- stage 6 -------------------------------------------------------------------------------------
    [[nodiscard]] bool sampleStage() {
        setStage(6);
        if (!stages_.buildSamplePart) {
            return stopUnavailable("the sample part");
        }
        const int result = stages_.buildSamplePart(context_);
        if (result == -1) {
            return stop();
        }
        if (result != 0) {
            job_.messages +=
                formatMessage("Sample placement failed (code %X).\n", static_cast<unsigned>(result));
            return stop();
        }
        return true;
    }

    // --- stage 7 -------------------------------------------------------------------------------------
    [[nodiscard]] bool sampleCheckStage() {
        setStage(7);
        if (!stages_.countMissingSamples || !stages_.unplacedSampleCount || !stages_.nandPlaybackCheck) {
            return stopUnavailable("the sample checks");
        }
        if (settings_.compilesSamples() && stages_.countMissingSamples(context_) > 0) {
            return stopForMissingSamples("Missing samples!");
        }
        const int unplaced = stages_.unplacedSampleCount(context_);
        if (unplaced > 0) {
            if (!stages_.writeNotMapped || !stages_.writePartialMap || !stages_.imageFreeSpace) {
                return stopUnavailable("the unplaced-sample reports");
            }
            const std::string notMapped = base() + "_NotMapped.txt";
            if (settings_.compileMode == compileParameters) {
                bankMap_.addIssue(
                    formatMessage(
                        "Some of the samples (%d) could not be found in the map file\n  (check file ",
                        unplaced) +
                    notMapped + ")");
            } else {
                bankMap_.addIssue(
                    formatMessage("Not enough free space (0x%x left) - some samples (%d) are not mapped!\n  "
                                  "(check file ",
                                  static_cast<unsigned>(stages_.imageFreeSpace(context_)), unplaced) +
                    notMapped + ")");
            }
            stages_.writeNotMapped(context_, notMapped);
            writeIssueLog();
            if (settings_.compileMode != compileParameters) {
                stages_.writePartialMap(context_, base() + "_PartialMap.txt");
                (void)deleteFileIfPresent(base() + ".map");
            }
            job_.messages += "Issue detected!\n\n" + logText();
            return stop();
        }
        (void)deleteFileIfPresent(base() + "_NotMapped.txt");
        (void)deleteFileIfPresent(base() + "_PartialMap.txt");
        const std::string nandReport = settings_.nandType == nand2k   ? base() + "_NDF2k.tsv"
                                       : settings_.nandType == nand4k ? base() + "_NDF4k.tsv"
                                                                      : std::string();
        const int nandResult = stages_.nandPlaybackCheck(context_, nandReport);
        if (nandResult == nandCheckUnavailable) {
            return stopUnavailable("the NAND flash playback check");
        }
        if (nandResult == 2) {
            bankMap_.addIssue("NandFlash playback issue! Please check at " + nandReport + " report file.");
            return stopWithIssueLog("Issue detected!");
        }
        if (nandResult == 1) {
            bankMap_.addInformation(
                "Warning about sample with different usages by instruments. Look at _NDF.tsv report file.");
        }
        if (settings_.compilesSamples()) {
            if (!stages_.writeSampleMap) {
                return stopUnavailable("the sample map writer");
            }
            stages_.writeSampleMap(context_, base() + ".map");
        }
        return true;
    }

    // --- stage 8 -------------------------------------------------------------------------------------
    [[nodiscard]] bool instrumentPartStage() {
        setStage(8);
        if (!settings_.compilesParameters()) {
            return true;
        }
        job_.messages += "Preparing instrument part ...\n";
        if (!stages_.buildInstrumentPart) {
            return stopUnavailable("the instrument part");
        }
        const int result = stages_.buildInstrumentPart(context_);
        if (result == -1) {
            return stop();
        }
        if (result != 0) {
            for (const std::string& error : registry_.loadErrors) {
                bankMap_.addIssue("\t" + error);
            }
            bankMap_.addIssue(formatMessage("FATAL ERROR (code %X) - error during instrument compilation!",
                                            static_cast<unsigned>(result)));
            return stopWithIssueLog("Instrument compilation error!");
        }
        writeReportsWhenOn();
        return true;
    }

    // --- stage 9 -------------------------------------------------------------------------------------
    [[nodiscard]] bool outputStage() {
        setStage(9);
        job_.messages += drumsetMode() ? "Generating drumset ...\n" : "Generating soundbank ...\n";
        setProgress(1.0);
        if (!stages_.writeBinaries || !stages_.writeBuildOk || !stages_.appendAllocationListing ||
            !stages_.appendSamplePathReport ||
            (settings_.compilesParameters() && !stages_.writeImageTables)) {
            return stopUnavailable("the binary output");
        }
        if (settings_.compilesParameters()) {
            stages_.writeImageTables(context_);
        }
        const std::string outputBaseName = settings_.compileMode == compileSamples ? base() + "_PCM" : base();
        const int written = stages_.writeBinaries(context_, outputBaseName);
        if (written == 17) {
            job_.messages += "Soundbank result file " + outputBaseName + ".bin: access issue detected!";
            return stop();
        }
        if (written == -1) {
            return stop();
        }
        if (written != 0) {
            job_.messages +=
                formatMessage("Writing the soundbank failed (code %X).\n", static_cast<unsigned>(written));
            return stop();
        }
        if (settings_.targetId == targetSNDF && (settings_.relocatable() || settings_.nandType != nandNone)) {
            if (!stages_.outputHints) {
                return stopUnavailable("the relocation and NAND fill hints");
            }
            const std::uint64_t words = fileSize(outputBaseName + ".bin").value_or(0) / 2;
            for (const std::string& hint : stages_.outputHints(context_, words)) {
                bankMap_.addInformation(hint);
                job_.messages += hint + "\n";
            }
        }
        const std::string logPath = base() + ".log";
        // An issue that does not stop the compilation (an oversize sample) is reported in the log too.
        if (bankMap_.informativeNoteCount + bankMap_.workNoteCount != 0 || bankMap_.informationCount() != 0 ||
            bankMap_.issueCount() != 0) {
            if (!writeLog(bankMap_, logPath, context_.beginTime)) {
                job_.messages += "The log file " + logPath + " could not be written.\n";
            }
        } else {
            stages_.writeBuildOk(context_, logPath);
        }
        stages_.appendAllocationListing(context_, logPath);
        stages_.appendSamplePathReport(context_, logPath);
        return true;
    }

    // --- stage 10 ------------------------------------------------------------------------------------
    void sizeStage() {
        setStage(10);
        setProgress(1.0);
        if (stages_.compiledSize) {
            for (const char* listName : {"InstrumentList", "DrumsetList"}) {
                const int count = bank().entryCount(listName);
                for (int index = 0; index < count; ++index) {
                    if (bank().entryAttribute(listName, index, "Size") == "N/A") {
                        continue;
                    }
                    const std::optional<int> size = stages_.compiledSize(
                        context_, readInteger(bank().entryAttribute(listName, index, "Program")),
                        readInteger(bank().entryAttribute(listName, index, "Variation")));
                    if (size) {
                        bank().setEntryAttribute(listName, index, "Size", std::to_string(*size));
                    }
                }
            }
        } else {
            job_.messages +=
                "The compiled sizes are not available in this build; the bank's sizes are unchanged.\n";
        }
        job_.messages += drumsetMode() ? "Assembling done." : "Compilation done.";
        if (bankMap_.workNoteCount != 0) {
            job_.messages += "\n\n See file '" + base() + ".log', there are some instruments to work on.";
        }
        flushStatistics();
    }

    CompileJob& job_;
    const PipelineStages& stages_;
    CompileSettings settings_;
    // Destroyed in reverse order of declaration at the end of the run, on every path.
    DirectoryList directories_;
    DirectoryList partDirectories_;
    InstrumentRegistry registry_;
    BankMap bankMap_;
    TuningList tunings_;
    PipelineContext context_;
};

} // namespace

bool runPipeline(CompileJob& job, bool withHostProgress, const PipelineStages& stages) {
    // Without a host window the job's own abort flag is polled; a host window is not supported here.
    (void)withHostProgress;
    if (job.soundBank == nullptr || job.drumset == nullptr) {
        job.messages += "No bank document to compile.\n";
        return false;
    }
    try {
        PipelineRun run(job, stages);
        return run.run();
    } catch (const std::exception& error) {
        job.messages += std::string("Compilation stopped by an internal error: ") + error.what() + "\n";
    } catch (...) {
        job.messages += "Compilation stopped by an internal error.\n";
    }
    return false;
}

bool runPipeline(CompileJob& job, bool withHostProgress) {
    const PipelineStages stages = defaultPipelineStages();
    return runPipeline(job, withHostProgress, stages);
}

} // namespace vtb
