/*
 * Binds each operation the driver calls to one of three stage objects: loading, memory image and
 * sample part. Most operations only forward their arguments. The constructor links the objects:
 * the image stages reach the loading's instrument compiler and the sample part's totals through
 * callbacks, and the sample part gets the loading session's pool and record together with the
 * image session. The only logic here is the handling of report failures and the NAND playback
 * check. That check turns its result into a diagnostic, a report file and one of three outcomes.
 */
#include "compiler/stages/CompilerStages.h"

#include "bank/Diagnostics.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/record/NandPlaybackCheck.h"
#include "report/LogWriters.h"
#include "report/ProgramReport.h"

namespace vtb {
namespace {

// A report that cannot be written leaves the soundbank good: the compilation goes on, and the log (as an
// information line) and the job's messages name the missing report.
void noteUnwrittenReports(PipelineContext& context, const std::vector<std::string>& paths) {
    // Each path that could not be written adds one line to the log and one to the job's messages;
    // an empty list adds nothing and leaves the outcome of the stage unchanged.
    for (const std::string& path : paths) {
        const std::string line = "The report " + path + " could not be written.";
        context.diagnostics.information.add(line);
        context.job.messages += line + "\n";
    }
}

} // namespace

// Members are built in the order they are declared: loading_, then image_, then samples_. The
// image callbacks capture this and only reach loading_ and samples_ when they are called, so
// samples_ need not exist yet while image_ is built. The samples_ initializer reads the sessions
// of loading_ and image_, which already exist by then.
CompilerStages::CompilerStages()
    : image_(ImageCollaborators{
          [this](PipelineContext& context) { return loading_.definitionCompiler(context); },
          [this](PipelineContext& context) {
              // The totals are read from the sample session when the image asks for them, not when
              // the object is built, so they reflect the sample part as it stands at that call.
              return samplePartTotals(samples_.session(), context.settings);
          }}),
      samples_(loading_.session().pool, image_.session(), &loading_.session().record) {}

// --- stage 0 ---------------------------------------------------------------------------------------------
bool CompilerStages::keyBootsFromNand(std::string_view key128) {
    // The vtb:: qualifier selects the namespace function; inside the class, an unqualified name
    // would find this member and call it again.
    return vtb::keyBootsFromNand(key128);
}

void CompilerStages::configureSubsystems(PipelineContext&, std::string_view targetKeyword) {
    // The context is not used; the loading only needs the target keyword.
    loading_.configure(targetKeyword);
}

// --- stage 3 ---------------------------------------------------------------------------------------------
void CompilerStages::flushSampleStatistics(PipelineContext&) {
    // The pool keeps no statistics apart from its records: nothing to flush.
}

StageResult CompilerStages::loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress) {
    return loading_.loadInstruments(context, firstInstrumentAddress);
}

void CompilerStages::writeProgramReport(PipelineContext& context, const std::string& reportBase) {
    // The report writer returns the paths it failed to write. A failure is only noted, so the
    // stage never fails because of a report.
    noteUnwrittenReports(context, vtb::writeProgramReport(context.bankMap, reportBase, context.bankPath));
}

void CompilerStages::writeLoadErrors(PipelineContext& context, const std::string& logPath) {
    // This is a static member of LoadingStages, so it uses no state of the loading session.
    LoadingStages::writeLoadErrors(context, logPath);
}

int CompilerStages::countMissingSamples(PipelineContext& context) {
    return samples_.countMissingSamples(context);
}

void CompilerStages::writeMissingSamples(PipelineContext& context, const std::string& path) {
    samples_.writeMissingSamples(context, path);
}

StageResult CompilerStages::readSampleMap(PipelineContext& context) {
    return samples_.readSampleMap(context);
}

void CompilerStages::writeReports(PipelineContext& context) {
    // The loading's reports follow the same rule: any path it could not write becomes a note and
    // does not fail the stage.
    noteUnwrittenReports(context, loading_.writeReports(context));
}

void CompilerStages::computeSampleAddresses(PipelineContext& context) {
    image_.computeSampleAddresses(context);
}

// --- stage 4 ---------------------------------------------------------------------------------------------
int CompilerStages::setUpImage(PipelineContext& context) {
    return image_.setUpImage(context);
}

std::uint64_t CompilerStages::sampleDataBytes(PipelineContext& context) {
    return samples_.sampleDataBytes(context);
}

std::uint64_t CompilerStages::imageFreeBytes(PipelineContext& context) {
    return image_.imageFreeBytes(context);
}

int CompilerStages::oversizeSampleCount(PipelineContext& context) {
    return samples_.oversizeSampleCount(context);
}

void CompilerStages::writeOversizeReport(PipelineContext& context, const std::string& path) {
    samples_.writeOversizeReport(context, path);
}

// --- stage 5 ---------------------------------------------------------------------------------------------
bool CompilerStages::reserveHeaderRoom(PipelineContext& context, int tableLength) {
    return image_.reserveHeaderRoom(context, tableLength);
}

std::uint32_t CompilerStages::computedSampleStart(PipelineContext& context) {
    return image_.computedSampleStart(context);
}

std::uint32_t CompilerStages::instrumentPartSize(PipelineContext& context) {
    return ImageStages::instrumentPartSize(context);
}

// --- stage 6 ---------------------------------------------------------------------------------------------
StageResult CompilerStages::buildSamplePart(PipelineContext& context) {
    return samples_.buildSamplePart(context);
}

// --- stage 7 ---------------------------------------------------------------------------------------------
int CompilerStages::unplacedSampleCount(PipelineContext& context) {
    return samples_.unplacedSampleCount(context);
}

NandCheckResult CompilerStages::nandPlaybackCheck(PipelineContext& context, const std::string& reportPath) {
    // The check fills this text. It is only used when the result is not clean.
    std::string report;
    const NandPlayback result = checkNandPlayback(loading_.session().record, context.settings.targetId,
                                                  context.settings.nandType, context.directories, &report);
    // A clean result adds no diagnostic line and writes no report file.
    if (result == NandPlayback::clean)
        return NandCheckResult::clean;
    // Only a broken page rule counts as an issue; any other result that is not clean is treated as
    // a warning.
    const bool broken = result == NandPlayback::pageRuleBroken;
    // The text is added to the diagnostics before the file is written, so it survives even if the
    // file cannot be written.
    context.diagnostics.nandLines.add(report);
    // The severity given to the report is 2 for a broken page rule and 1 for a warning. A failed
    // write adds only a message and does not change the result returned below.
    if (!writeNandReport(context.diagnostics, reportPath, context.beginTime, broken ? 2 : 1))
        context.job.messages += "The NAND flash report " + reportPath + " could not be written.\n";
    return broken ? NandCheckResult::issue : NandCheckResult::warning;
}

std::uint64_t CompilerStages::imageFreeSpace(PipelineContext& context) {
    return image_.imageFreeSpace(context);
}

void CompilerStages::writeNotMapped(PipelineContext& context, const std::string& path) {
    samples_.writeNotMapped(context, path);
}

void CompilerStages::writePartialMap(PipelineContext& context, const std::string& path) {
    // The partial map uses the same sample map writer as the full map; only the path passed in by
    // the driver differs.
    samples_.writeSampleMap(context, path);
}

void CompilerStages::writeSampleMap(PipelineContext& context, const std::string& path) {
    samples_.writeSampleMap(context, path);
}

// --- stage 8 ---------------------------------------------------------------------------------------------
StageResult CompilerStages::buildInstrumentPart(PipelineContext& context) {
    return image_.buildInstrumentPart(context);
}

// --- stage 9 ---------------------------------------------------------------------------------------------
void CompilerStages::writeImageTables(PipelineContext& context) {
    image_.writeImageTables(context);
}

StageResult CompilerStages::writeBinaries(PipelineContext& context, const std::string& outputBase) {
    return image_.writeBinaries(context, outputBase);
}

std::vector<std::string> CompilerStages::outputHints(PipelineContext& context, std::uint64_t mainFileWords) {
    // This is a static member: the hints depend only on the settings and the word count passed in.
    return ImageStages::outputHints(context, mainFileWords);
}

bool CompilerStages::writeBuildOk(PipelineContext& context, const std::string& logPath) {
    return vtb::writeBuildOk(context.diagnostics, logPath, context.beginTime);
}

bool CompilerStages::appendAllocationListing(PipelineContext& context, const std::string& logPath) {
    return image_.appendAllocationListing(context, logPath);
}

bool CompilerStages::appendSamplePathReport(PipelineContext& context, const std::string& logPath) {
    return samples_.appendSamplePathReport(context, logPath);
}

void CompilerStages::discardBinaries(PipelineContext& context) {
    image_.discardBinaries(context);
}

// --- stage 10 --------------------------------------------------------------------------------------------
std::optional<int> CompilerStages::compiledSize(PipelineContext&, int program, int variation) {
    // The context is not used; the loading session answers from its own state.
    return loading_.compiledSize(program, variation);
}

} // namespace vtb
