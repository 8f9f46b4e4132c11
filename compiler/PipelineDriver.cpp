/*
 * Runs one compilation of the job's sound bank as stages 0 to 10, storing the stage number and
 * progress in the job for other threads to read and adding each stage message to the job's
 * messages. PipelineRun owns every object of a run and gives them to the stage operations through
 * one PipelineContext. Each stage method either returns true to let the next stage run, or records
 * why it stopped and returns false through stop(). runPipeline checks the job, runs a PipelineRun
 * and turns any exception into a message and a false result, so a failed compilation always ends
 * with a message.
 */
#include "compiler/PipelineDriver.h"

#include "bank/BankEntries.h"
#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/OutputFiles.h"
#include "compiler/StageOperations.h"
#include "compiler/image/MidiMappingTable.h"
#include "compiler/stages/CompilerStages.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/TimeText.h"
#include "report/CompilationLog.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Room kept after startAddress before the Midi mapping table; stage 3 adds it to find the first
// instrument address, and stage 5 checks the header and table against it.
constexpr std::uint32_t headerWords = 0xE8;

// One compilation: the driver's objects live exactly as long as this run. The driver keeps the order of
// the stages, their checkpoints and the ways a compilation stops; the work is done by the operations.
class PipelineRun {
  public:
    // context_ holds references to this run's members. Its abort test reads the job's flag with a
    // relaxed load, so the operations can poll for an abort while they work.
    PipelineRun(CompileJob& job, StageOperations& stages)
        : job_(job),
          stages_(stages), context_{job,
                                    settings_,
                                    registry_,
                                    bankMap_,
                                    diagnostics_,
                                    directories_,
                                    partDirectories_,
                                    tunings_,
                                    {},
                                    {},
                                    {},
                                    true,
                                    [&job] { return job.abortRequested.load(std::memory_order_relaxed); }} {}

    // The stages run in order, and the first one that returns false ends the run. sizeStage runs
    // only after every earlier stage has succeeded, because it records the sizes of the compiled
    // entries in the bank.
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
    [[nodiscard]] const OutputFiles& outputs() const { return outputs_; }

    // Released so that a reader of the stage also reads the progress value stored before it.
    void setStage(int stage) { job_.stage.store(stage, std::memory_order_release); }
    // Relaxed: setStage's release store is what makes an earlier progress value visible.
    void setProgress(double progress) { job_.progress.store(progress, std::memory_order_relaxed); }

    // Every way a stage stops goes through here, so the sample statistics are flushed on each
    // failed run as well as at the end of a good one.
    [[nodiscard]] bool stop() {
        stages_.flushSampleStatistics(context_);
        return false;
    }

    // An unreadable or missing log gives empty text, so the heading is still shown.
    [[nodiscard]] std::string logText() const {
        return readWholeFile(outputs().log()).value_or(std::string());
    }

    // The issue log with the sample-path report after it.
    void writeIssueLog() {
        const std::string logPath = outputs().log();
        // The sample-path report is appended only after the log itself was written. A failure adds
        // a message but does not stop the run by itself.
        if (!writeLog(diagnostics_, logPath, context_.beginTime) ||
            !stages_.appendSamplePathReport(context_, logPath)) {
            job_.messages += "The log file " + logPath + " could not be written.\n";
        }
    }

    // Writes the issue log and stops with `heading` followed by the log's text.
    [[nodiscard]] bool stopWithIssueLog(const std::string& heading) {
        writeIssueLog();
        // The heading, a blank line, then the whole log, so the caller sees every issue without
        // opening the file.
        job_.messages += heading + "\n\n" + logText();
        return stop();
    }

    // --- stage 0 -------------------------------------------------------------------------------------
    [[nodiscard]] bool settingsStage() {
        setStage(0);
        // The flag is not cleared here: the job starts with it clear, and a request made while the bank
        // loaded must still be heard.
        setProgress(0.0);
        // The base and outputs_ are set here, before anything asks for an output name; until then
        // outputs_ holds an empty base and every name would be a bare suffix.
        context_.beginTime = localTimeText();
        context_.bankPath = bank().file();
        context_.base = outputBase(context_.bankPath);
        outputs_ = OutputFiles(context_.base);
        job_.messages += (drumsetMode() ? "Assembling " : "Compiling ") + context_.bankPath + "...\n";
        // Conversion messages of the bank become information entries, so they reach the log
        // without stopping the compilation.
        for (const std::string& message : bank().conversionMessages()) {
            diagnostics_.information.add(message);
        }

        // Settings reading asks the stage operations whether a key boots from NAND, so the reader
        // needs no direct access to them.
        const NandBootKeyTest keyTest = [this](std::string_view key) {
            return stages_.keyBootsFromNand(key);
        };
        std::string settingsMessages;
        const bool settingsRead =
            readCompileSettings(bank(), context_.base, settings_, settingsMessages, diagnostics_, keyTest);
        job_.messages += settingsMessages;
        if (!settingsRead) {
            return stop();
        }
        registry_.targetId = settings_.targetId;
        // Settings flags are added to the registry's own flags. The cast keeps the sum within 16
        // bits, so it wraps past 0xFFFF.
        registry_.flags = static_cast<std::uint16_t>(registry_.flags + settings_.flags);
        // Called only after the settings are read, because the subsystems are set up for the
        // target they name.
        stages_.configureSubsystems(context_, targetKeyword(settings_.targetId));
        return true;
    }

    // --- stages 1 and 2 ------------------------------------------------------------------------------
    [[nodiscard]] bool deleteEarlierOutputs() {
        std::string failures;
        // Every file is tried, and failures are collected rather than ending at the first, so one
        // message names every locked output.
        for (const std::string& file : outputs().earlierOutputs(bank().property("TargetMemory"), settings_)) {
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
        // A sound package ends the check with an issue at once; the three instrument extensions
        // are not searched for it.
        if (equalsIgnoringCase(fileExtension(path), ".spk")) {
            diagnostics_.issues.add("Sound packages are not supported by this version of the bank compiler");
            return;
        }
        // Any one of the three files, found without regard to case, is enough; the search ends at
        // the first one found.
        for (const char* extension : {".vti", ".sbi", ".sai"}) {
            if (isFile(findIgnoringCase(joinPath(path, name + extension)))) {
                return;
            }
        }
        diagnostics_.issues.add("None instrument file " + name + " (.vti/.sbi/.sai) does exist in " + path);
    }

    void readDrumsetEntry(const DocumentEntry& entry) {
        Drumset& drumset = *job_.drumset;
        const std::string file = findIgnoringCase(joinPath(entry.path, entry.name + ".vtd"));
        // A drumset that fails to load is skipped before assignDrumset, so no drumset is opened in
        // the map without being closed.
        if (!drumset.load(file)) {
            diagnostics_.issues.add("Drumset file " + entry.name + ".vtd {" + entry.path +
                                    "} failed to open ! ");
            return;
        }

        // Only the volume of the drumset entry is kept, and it is added to each instrument's own
        // tuning.
        TuningRecord drumsetTuning;
        drumsetTuning.volume = entry.tuning.volume;
        const int directoryIndex = directories_.add(entry.path);
        bankMap_.assignDrumset(entry.name, entry.program, entry.variation, entry.startKey, entry.endKey);

        const std::vector<DocumentEntry> instruments = documentEntries(drumset, "InstrumentList");
        int inactive = 0;
        for (const DocumentEntry& instrument : instruments) {
            // Inactive instruments are counted rather than read, so a drumset with none active can
            // be reported below.
            if (!instrument.active) {
                ++inactive;
                continue;
            }
            TuningRecord tuning = instrument.tuning;
            tuning += drumsetTuning;
            const int instrumentDirectory = directories_.add(instrument.path);
            checkInstrumentFile(instrument.name, instrument.path);
            const int tuningIndex = tunings_.add(tuning);
            RegistryEntry& registered = registry_.registerInstrument(instrument.name, instrument.displayName,
                                                                     instrumentDirectory, tuningIndex);
            bankMap_.addDrumInstrument(registered, instrument.key, drumset.groupIndex(instrument.group));
        }
        // An empty instrument list gives no issue; only a non-empty list whose entries are all
        // inactive does.
        if (!instruments.empty() && inactive == static_cast<int>(instruments.size())) {
            diagnostics_.issues.add("Drumset file " + entry.name + ".vtd {" + entry.path +
                                    "} has got NO active instrument at all! ");
        }
        // The drumset is closed after all its instruments are added, and only then registered with
        // the map it has built.
        bankMap_.closeDrumset();
        registry_.registerDrumset(bankMap_, entry.displayName, directoryIndex);
    }

    void readInstrumentEntry(const DocumentEntry& entry) {
        // As with drumsets, only the entry's volume goes into the tuning; the other tuning fields
        // stay at their defaults.
        TuningRecord tuning;
        tuning.volume = entry.tuning.volume;
        const int directoryIndex = directories_.add(entry.path);
        checkInstrumentFile(entry.name, entry.path);
        const int tuningIndex = tunings_.add(tuning);
        RegistryEntry& registered =
            registry_.registerInstrument(entry.name, entry.displayName, directoryIndex, tuningIndex);
        bankMap_.assignInstrument(entry.program, entry.variation, registered);
    }

    [[nodiscard]] bool readEntries() {
        setStage(1);
        // Earlier outputs must go first, so that no file left from an earlier run could be taken
        // for the result of this one.
        if (!deleteEarlierOutputs()) {
            return stop();
        }
        job_.messages += "Analyzing instruments...\n";
        const std::vector<DocumentEntry> drumsets = documentEntries(bank(), "DrumsetList");
        for (std::size_t index = 0; index < drumsets.size(); ++index) {
            if (drumsets[index].active) {
                readDrumsetEntry(drumsets[index]);
            }
            // Stage 1 fills progress from 0 to 0.2: with 3 drumsets, index 2 gives (2/3)/5 ≈
            // 0.133. An empty list runs no iteration, so there is no division by zero.
            setProgress((static_cast<double>(index) / static_cast<double>(drumsets.size()) + 0) / 5.0);
        }

        setStage(2);
        const std::vector<DocumentEntry> instruments = documentEntries(bank(), "InstrumentList");
        for (std::size_t index = 0; index < instruments.size(); ++index) {
            if (instruments[index].active) {
                readInstrumentEntry(instruments[index]);
            }
            // Stage 2 fills 0.2 to 0.4: with 4 instruments, index 3 gives (0.75 + 1)/5 = 0.35.
            setProgress((static_cast<double>(index) / static_cast<double>(instruments.size()) + 1) / 5.0);
        }
        return true;
    }

    [[nodiscard]] bool checkIssuesAfterEntries() {
        // Any issue from reading the entries, such as a missing instrument file or a drumset that
        // failed to open, stops before any instrument is loaded.
        if (diagnostics_.issues.count() != 0) {
            return stopWithIssueLog("Error encountered!\n");
        }
        // With nothing registered there is nothing to compile. The log is written only when there
        // is information to keep.
        if (registry_.count() == 0) {
            if (diagnostics_.information.count() != 0) {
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
        if (context_.reportsOn) {
            stages_.writeReports(context_);
        }
    }

    [[nodiscard]] bool stopForMissingSamples(const char* heading) {
        const std::string missingFile = outputs().missingSamples();
        diagnostics_.issues.add("Some samples are not available! (Look at file " + missingFile + ").");
        stages_.writeMissingSamples(context_, missingFile);
        writeIssueLog();
        job_.messages += std::string(heading) + "\n\n" + logText();
        writeReportsWhenOn();
        return stop();
    }

    [[nodiscard]] bool instrumentStage() {
        setStage(3);
        job_.messages += "Reading instrument definition ...\n";
        stages_.flushSampleStatistics(context_);
        // The first instrument follows the header room and the mapping table: a start of 0x100
        // with a table of 0x40 gives 0x100 + 0xE8 + 0x40 = 0x228.
        const auto firstInstrumentAddress =
            static_cast<std::uint32_t>(settings_.startAddress + headerWords +
                                       static_cast<std::uint32_t>(context_.mappingTable().length()));
        const StageResult loaded = stages_.loadInstruments(context_, firstInstrumentAddress);
        // An abort stops at once, with no report or message.
        if (loaded == stageAborted) {
            return stop();
        }
        // The program report is written before the load errors are checked, so it exists even when
        // loading failed.
        if (settings_.compilesParameters()) {
            stages_.writeProgramReport(context_, outputs().programReportBase());
        }
        // Load errors come before other load results, so that the log names them instead of giving
        // only a result code.
        if (registry_.loadErrorCount() != 0) {
            stages_.writeLoadErrors(context_, outputs().log());
            job_.messages += "Error encountered!\n\n" + logText();
            return stop();
        }
        if (loaded != stageDone) {
            job_.messages +=
                fmt::format("Instrument loading failed (code {:X}).\n", static_cast<unsigned>(loaded));
            return stop();
        }
        if (stages_.countMissingSamples(context_) > 0) {
            return stopForMissingSamples("Missing samples!\n");
        }
        // With no missing samples, an old missing-samples report is removed; if it cannot be
        // removed, a message is added but the compilation goes on.
        if (!deleteFileIfPresent(outputs().missingSamples())) {
            job_.messages += outputs().missingSamples() + " can not be deleted. May be in used!\n";
        }
        // A parameters-only compilation places no samples of its own and reads the sample map of
        // an earlier one, which must be read before the sample addresses are computed.
        if (settings_.compileMode == compileParameters) {
            if (stages_.readSampleMap(context_) != stageDone) {
                return stopWithIssueLog("Issue detected!");
            }
        }
        writeReportsWhenOn();
        stages_.computeSampleAddresses(context_);
        return true;
    }

    // --- stage 4 -------------------------------------------------------------------------------------
    [[nodiscard]] bool imageStage() {
        setStage(4);
        // Any nonzero result from setUpImage stops the compilation.
        if (stages_.setUpImage(context_) != 0) {
            job_.messages += "The memory image could not be set up.\n";
            return stop();
        }
        // The space needed is the address span times four: start 0x1000 and end 0x2000 need 0x4000
        // bytes. An end not past the start needs nothing.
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
        // Without samples to compile, the sample-space and oversize checks do not apply.
        if (!settings_.compilesSamples()) {
            return true;
        }
        const std::uint64_t sampleBytes = stages_.sampleDataBytes(context_);
        const std::uint64_t imageFree = stages_.imageFreeBytes(context_);
        if (imageFree < sampleBytes) {
            diagnostics_.issues.add(
                fmt::format("Mistake: Not enough memory space to only fit the 0x{:X} bytes length of "
                            "sample data in the specified 0x{:X} bytes free space!",
                            static_cast<unsigned>(sampleBytes), static_cast<unsigned>(imageFree)));
        }
        // This stops on the lack of image space found above, and on any other issue recorded so
        // far.
        if (diagnostics_.issues.count() != 0) {
            return stopWithIssueLog("Issue detected!");
        }
        const std::string oversizeFile = outputs().oversizeSamples();
        // An oversize sample is recorded as an issue but does not stop the compilation; it ends up
        // in the final log. Without one, an old oversize report is removed.
        if (stages_.oversizeSampleCount(context_) > 0) {
            diagnostics_.issues.add(
                fmt::format("Warning: Some sample data has a size more than 0x{:08X}. Be aware! (look at ",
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
        // Header room is checked only when parameters are compiled; a samples-only image has no
        // header or table.
        if (settings_.compilesParameters()) {
            const int tableLength = context_.mappingTable().length();
            if (!stages_.reserveHeaderRoom(context_, tableLength)) {
                diagnostics_.issues.add(
                    fmt::format("FATAL ERROR - not enough space at 0x{:X} to put header (0xE8) and Midi "
                                "Mapping Table (0x{:X})- ABORT",
                                settings_.startAddress, static_cast<unsigned>(tableLength)));
                return stopWithIssueLog("Issue detected!");
            }
            if (settings_.targetId == targetSNDF && settings_.nandType != nandNone) {
                const std::uint32_t sampleStart = stages_.computedSampleStart(context_);
                const std::uint32_t partSize = stages_.instrumentPartSize(context_);
                // On SNDF with NAND, samples must not start inside the header, table and
                // instrument part. With start 0, table 0x40 and part 0x200 the area ends at 0x328:
                // a sample start of 0x300 fails, while 0x400 and 0 pass.
                if (settings_.startAddress < sampleStart &&
                    sampleStart < settings_.startAddress + headerWords +
                                      static_cast<std::uint32_t>(tableLength) + partSize) {
                    diagnostics_.issues.add(
                        fmt::format("FATAL ERROR - not enough space after header&arrays of soundbank, "
                                    "before samples address (0x{:X}) to put all instruments definition "
                                    "part (0x{:X})- ABORT",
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
        const StageResult result = stages_.buildSamplePart(context_);
        // An abort stops without a message; any other result that is not done is shown as a
        // hexadecimal code.
        if (result == stageAborted) {
            return stop();
        }
        if (result != stageDone) {
            job_.messages +=
                fmt::format("Sample placement failed (code {:X}).\n", static_cast<unsigned>(result));
            return stop();
        }
        return true;
    }

    // --- stage 7 -------------------------------------------------------------------------------------
    [[nodiscard]] bool stopForUnplacedSamples(int unplaced) {
        const std::string notMapped = outputs().notMapped();
        // In a parameters-only compilation, unplaced samples are ones the map did not name;
        // otherwise they are ones the image had no room for.
        if (settings_.compileMode == compileParameters) {
            diagnostics_.issues.add(
                fmt::format("Some of the samples ({}) could not be found in the map file\n  (check file ",
                            unplaced) +
                notMapped + ")");
        } else {
            diagnostics_.issues.add(
                fmt::format("Not enough free space (0x{:x} left) - some samples ({}) are not mapped!\n  "
                            "(check file ",
                            static_cast<unsigned>(stages_.imageFreeSpace(context_)), unplaced) +
                notMapped + ")");
        }
        stages_.writeNotMapped(context_, notMapped);
        // When the samples were placed in this run, the placed part is written as a partial map
        // and the full map is removed, so that only the partial one is left.
        if (settings_.compileMode != compileParameters) {
            stages_.writePartialMap(context_, outputs().partialMap());
            (void)deleteFileIfPresent(outputs().sampleMap());
        }
        writeIssueLog();
        job_.messages += "Issue detected!\n\n" + logText();
        return stop();
    }

    [[nodiscard]] bool sampleCheckStage() {
        setStage(7);
        // Checked again only when samples are compiled, because sample placement may have found
        // samples missing.
        if (settings_.compilesSamples() && stages_.countMissingSamples(context_) > 0) {
            return stopForMissingSamples("Missing samples!");
        }
        const int unplaced = stages_.unplacedSampleCount(context_);
        if (unplaced > 0) {
            return stopForUnplacedSamples(unplaced);
        }
        (void)deleteFileIfPresent(outputs().notMapped());
        (void)deleteFileIfPresent(outputs().partialMap());
        // Without NAND, the name is empty, and it is passed on as it is.
        const std::string nandReport = outputs().nandReport(settings_.nandType);
        switch (stages_.nandPlaybackCheck(context_, nandReport)) {
        case NandCheckResult::issue:
            diagnostics_.issues.add("NandFlash playback issue! Please check at " + nandReport +
                                    " report file.");
            return stopWithIssueLog("Issue detected!");
        // A warning goes to the information list, so it is logged but does not stop the
        // compilation.
        case NandCheckResult::warning:
            diagnostics_.information.add(
                "Warning about sample with different usages by instruments. Look at _NDF.tsv report file.");
            break;
        case NandCheckResult::clean:
            break;
        }
        // The sample map is written only when samples are compiled, and only once all of them are
        // placed.
        if (settings_.compilesSamples()) {
            stages_.writeSampleMap(context_, outputs().sampleMap());
        }
        return true;
    }

    // --- stage 8 -------------------------------------------------------------------------------------
    [[nodiscard]] bool instrumentPartStage() {
        setStage(8);
        // A samples-only compilation has no instrument part to build.
        if (!settings_.compilesParameters()) {
            return true;
        }
        job_.messages += "Preparing instrument part ...\n";
        const StageResult result = stages_.buildInstrumentPart(context_);
        if (result == stageAborted) {
            return stop();
        }
        if (result != stageDone) {
            // The registry's load errors are copied into the log, indented, ahead of the fatal
            // line.
            for (const std::string& error : registry_.loadErrors) {
                diagnostics_.issues.add("\t" + error);
            }
            diagnostics_.issues.add(
                fmt::format("FATAL ERROR (code {:X}) - error during instrument compilation!",
                            static_cast<unsigned>(result)));
            return stopWithIssueLog("Instrument compilation error!");
        }
        writeReportsWhenOn();
        return true;
    }

    // --- stage 9 -------------------------------------------------------------------------------------
    [[nodiscard]] bool outputStage() {
        // The value is set before the stage, so that whoever reads the new stage reads its value too and
        // never a value left by the stage before.
        setProgress(1.0);
        setStage(9);
        job_.messages += drumsetMode() ? "Generating drumset ...\n" : "Generating soundbank ...\n";
        if (settings_.compilesParameters()) {
            // Image tables are written only when parameters are compiled, before the binaries that
            // contain them.
            stages_.writeImageTables(context_);
        }
        // A samples-only compilation writes its image as "_PCM".
        const std::string binaryBase = outputs().binaryBase(settings_);
        const StageResult written = stages_.writeBinaries(context_, binaryBase);
        // An access issue is checked first so that it gets its own message naming the file.
        if (written == stageOutputAccessIssue) {
            job_.messages += "Soundbank result file " + binaryBase + ".bin: access issue detected!";
            return stop();
        }
        if (written == stageAborted) {
            return stop();
        }
        if (written != stageDone) {
            job_.messages +=
                fmt::format("Writing the soundbank failed (code {:X}).\n", static_cast<unsigned>(written));
            return stop();
        }
        // Hints are given only for SNDF with a relocatable or NAND image. The size is passed in
        // words: a 0x20000-byte file gives 0x10000, and a file that cannot be measured gives 0.
        if (settings_.targetId == targetSNDF && (settings_.relocatable() || settings_.nandType != nandNone)) {
            const std::uint64_t words = fileSize(binaryBase + ".bin").value_or(0) / 2;
            for (const std::string& hint : stages_.outputHints(context_, words)) {
                diagnostics_.information.add(hint);
                job_.messages += hint + "\n";
            }
        }
        return writeFinalLog();
    }

    // The log of a built soundbank. The log is what tells of the notes, warnings and unwritten reports
    // of a compilation that succeeds, so one that cannot be written fails the compilation and takes the
    // soundbank just written with it.
    [[nodiscard]] bool writeFinalLog() {
        const std::string logPath = outputs().log();
        bool written = true;
        // An issue that does not stop the compilation (an oversize sample) is reported in the log too.
        if (diagnostics_.formatNoteCount + diagnostics_.compatibilityIssueCount != 0 ||
            diagnostics_.information.count() != 0 || diagnostics_.issues.count() != 0) {
            written = writeLog(diagnostics_, logPath, context_.beginTime);
        } else {
            written = stages_.writeBuildOk(context_, logPath);
        }
        // The allocation listing and the sample-path report are appended only while every earlier
        // write has succeeded, so one failure skips the rest.
        written = written && stages_.appendAllocationListing(context_, logPath) &&
                  stages_.appendSamplePathReport(context_, logPath);
        if (!written) {
            job_.messages += "The log file " + logPath + " could not be written.\n";
            stages_.discardBinaries(context_);
            return stop();
        }
        // Warnings count issues together with compatibility issues, and notes count information
        // together with format notes.
        job_.logCounts.warnings = diagnostics_.issues.count() + diagnostics_.compatibilityIssueCount;
        job_.logCounts.notes = diagnostics_.information.count() + diagnostics_.formatNoteCount;
        return true;
    }

    // --- stage 10 ------------------------------------------------------------------------------------
    void sizeStage() {
        setStage(10);
        // Progress is set to 1.0 again here, though stage 9 already stored that value.
        setProgress(1.0);
        // Each program and variation of the bank gets its size from the operations.
        updateEntrySizes(bank(), [this](int program, int variation) {
            return stages_.compiledSize(context_, program, variation);
        });
        job_.messages += drumsetMode() ? "Assembling done." : "Compilation done.";
        if (diagnostics_.compatibilityIssueCount != 0) {
            job_.messages +=
                "\n\n See file '" + outputs().log() + "', there are some instruments to work on.";
        }
        // The statistics are flushed at the end of a good run, as stop() does for a failed one.
        stages_.flushSampleStatistics(context_);
    }

    CompileJob& job_;
    StageOperations& stages_;
    CompileSettings settings_;
    // Given an empty base here; the real one is set in stage 0.
    OutputFiles outputs_{std::string()};
    // Destroyed in reverse order of declaration at the end of the run, on every path.
    Diagnostics diagnostics_;
    DirectoryList directories_;
    DirectoryList partDirectories_;
    InstrumentRegistry registry_;
    // Declared after diagnostics_, which it is built with, so that diagnostics_ is constructed
    // first.
    BankMap bankMap_{diagnostics_};
    TuningList tunings_;
    // Declared last, because it refers to every member before it.
    PipelineContext context_;
};

} // namespace

bool runPipeline(CompileJob& job, bool withHostProgress, StageOperations& stages) {
    // Without a host window the job's own abort flag is polled; a host window is not supported here.
    (void)withHostProgress;
    // Both documents are needed even though only one mode is used: drumset entries are loaded into
    // job.drumset whatever the mode.
    if (job.soundBank == nullptr || job.drumset == nullptr) {
        job.messages += "No bank document to compile.\n";
        return false;
    }
    // The run is built inside the try, so an exception from construction is turned into a message
    // as well.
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

// Runs with the default CompilerStages; the other overload lets the caller pass any
// StageOperations.
bool runPipeline(CompileJob& job, bool withHostProgress) {
    CompilerStages stages;
    return runPipeline(job, withHostProgress, stages);
}

} // namespace vtb
