/*
 * Drives the sample part of one compilation through its stages, over a SamplePartSession, the
 * shared pool and the image session. Most operations first call ensureChecked, which sets the
 * target, NAND type and block size on the part and turns the pool into entries once. Later counts
 * and reports read those entries. readSampleMap fills the session's map list for a parameters-only
 * compilation. buildSamplePart then either places the samples from that map or places them into
 * the image itself, telling the record where each went.
 */
#include "compiler/stages/SamplePartStages.h"

#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "bank/Diagnostics.h"
#include "compiler/samplepart/MapPlacement.h"
#include "compiler/image/ImageHeader.h"
#include "report/SamplePathReport.h"
#include "sample/SamplePool.h"

#include <algorithm>

namespace vtb {
namespace {

// Copies the part's remarks, per-directory counts and entries into the plain report struct that
// writeSamplePathReport takes.
SamplePathReport samplePathReportOf(const SamplePart& part) {
    SamplePathReport report;
    report.remarks = part.remarks().texts();
    for (const SampleDirectoryCount& directory : part.directories())
        report.directories.push_back({directory.directory, directory.count});
    for (const SampleEntry& entry : part.entries())
        report.entries.push_back({entry.name, entry.dir, entry.code, entry.sameNameCount, entry.sameName});
    return report;
}

} // namespace

SampleTotals samplePartTotals(const SamplePartSession& session, const CompileSettings& settings) {
    const SamplePart& part = session.part;
    SampleTotals totals;
    // A negative total is clamped to zero before the unsigned conversion, so -5 bytes becomes 0.
    totals.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(part.totalBytes(), 0));
    totals.count = static_cast<std::uint64_t>(part.entryCount());
    // With no entries the waste estimate is skipped and extraWords keeps the value SampleTotals
    // gives it.
    if (part.entryCount() == 0)
        return totals;
    // Waste is estimated from the later of the two start addresses; startAddress 0x1000 with
    // sampleStartAddress 0x800 estimates from 0x1000.
    const std::uint64_t from = std::max<std::uint64_t>(settings.startAddress, settings.sampleStartAddress);
    std::uint64_t extra = static_cast<std::uint64_t>(std::max<std::int64_t>(part.estimateWaste(from), 0));
    // SNDF adds two words per entry: 10 entries add 20 words.
    if (part.sndf())
        extra += 2 * totals.count;
    totals.extraWords = extra;
    return totals;
}

void SamplePartStages::ensureChecked(const CompileSettings& settings) {
    if (session_.checked)
        return;
    SamplePart& part = session_.part;
    part.setTarget(settings.targetId);
    part.setNandType(settings.nandType);
    (void)part.checkBlockSize(settings.blockSize);
    // The last argument is true only for the SNDF target.
    pool_.checkSampleConsistency(part, false, settings.targetId == targetSNDF);
    // Set after the check, so every later call returns at once, even if the settings passed then
    // differ.
    session_.checked = true;
}

int SamplePartStages::countMissingSamples(const PipelineContext& context) {
    ensureChecked(context.settings);
    return static_cast<int>(session_.part.missing().count());
}

void SamplePartStages::writeMissingSamples(const PipelineContext&, const std::string& path) const {
    (void)session_.part.writeMissingReport(path);
}

StageResult SamplePartStages::readSampleMap(PipelineContext& context) {
    const CompileSettings& settings = context.settings;
    const MapReadResult read = session_.mapList.readMap(settings.mapFile, settings.targetId);
    // Every problem the reader reports becomes an issue, even when the read as a whole succeeded.
    for (const std::string& problem : read.problems)
        context.diagnostics.issues.add(problem);
    if (!read.ok())
        return static_cast<StageResult>(1);
    std::string problem;
    // On failure the call fills `problem`, which is reported prefixed with the map file's name;
    // the stage fails with 1.
    if (!reserveMapRegions(session_.mapList, image_.image, settings.targetId, settings.startAddress, problem)) {
        context.diagnostics.issues.add("Map file '" + settings.mapFile + "': " + problem);
        return static_cast<StageResult>(1);
    }
    return stageDone;
}

std::uint64_t SamplePartStages::sampleDataBytes(const PipelineContext& context) {
    ensureChecked(context.settings);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(session_.part.totalBytes(), 0));
}

int SamplePartStages::oversizeSampleCount(const PipelineContext& context) {
    ensureChecked(context.settings);
    // Runs the block-size check again on each call rather than caching its count.
    return session_.part.checkBlockSize(context.settings.blockSize);
}

void SamplePartStages::writeOversizeReport(const PipelineContext&, const std::string& path) const {
    (void)session_.part.writeLargeReport(path);
}

StageResult SamplePartStages::buildSamplePart(PipelineContext& context) {
    ensureChecked(context.settings);
    // A compilation that does not compile samples is parameters-only and reuses the map read
    // earlier.
    if (!context.settings.compilesSamples())
        return placeFromMap(context);
    return placeSamples(context);
}

StageResult SamplePartStages::placeSamples(PipelineContext& context) {
    const CompileSettings& settings = context.settings;
    // Only SNDF with a non-empty key tries the key; an empty key skips encryption setup, and a
    // rejected key fails the stage.
    if (settings.targetId == targetSNDF && !settings.key128.empty() &&
        !session_.encryption.setKey(settings.key128)) {
        context.job.messages += "The sample encryption key could not be used.\n";
        return static_cast<StageResult>(1);
    }
    const bool samplesOnly = settings.compileMode == compileSamples;
    // In samples-only mode the header room is reserved before placement, so samples cannot take
    // it.
    if (samplesOnly && !image_.image.reserveSampleHeaderRoom(samplePartHeaderWords)) {
        context.job.messages += "No room for the sample part header at the start of the sample part.\n";
        return static_cast<StageResult>(1);
    }
    SamplePlacer placer(session_.part, pool_, image_.image);
    placer.setRecord(record_);
    placer.setMapList(&session_.mapList);
    placer.setEncryption(&session_.encryption);
    placer.setStopRequested(context.stopRequested);
    CompileJob& job = context.job;
    placer.setProgress([&job](double progress) { job.progress = progress; });
    const int result = placer.placeSamples(settings.sampleStartAddress);
    // A staging write failure passes its own code through with a message; any other non-zero
    // result passes through silently.
    if (result == samplePlacementWriteFailed) {
        context.job.messages += "The sample data could not be written to the staging files.\n";
        return static_cast<StageResult>(result);
    }
    if (result != 0)
        return static_cast<StageResult>(result);
    // The header is written only after placement succeeded, using the same start address and block
    // size.
    if (samplesOnly &&
        !writeSamplePartHeader(image_.image, settings.sampleStartAddress, settings.blockSize)) {
        context.job.messages += "The sample part header could not be written.\n";
        return static_cast<StageResult>(1);
    }
    return stageDone;
}

StageResult SamplePartStages::placeFromMap(PipelineContext& context) {
    MapPlacementRequest request;
    request.record = record_;
    request.targetId = context.settings.targetId;
    request.stopRequested = context.stopRequested;
    CompileJob& job = context.job;
    request.progress = [&job](double progress) { job.progress = progress; };
    // A negative placement result aborts the stage; zero or positive counts as done.
    return vtb::placeFromMap(session_.part, pool_, session_.mapList, request) < 0 ? stageAborted : stageDone;
}

int SamplePartStages::unplacedSampleCount(const PipelineContext&) const {
    return session_.part.unplacedCount();
}

void SamplePartStages::writeNotMapped(const PipelineContext&, const std::string& path) const {
    (void)session_.part.writeNotMappedReport(path);
}

void SamplePartStages::writeSampleMap(PipelineContext& context, const std::string& path) const {
    // A map that cannot be written is reported as an issue and does not fail the stage.
    if (!session_.mapList.writeMap(path, context.settings.targetId))
        context.diagnostics.issues.add("The sample map " + path + " could not be written.");
}

bool SamplePartStages::appendSamplePathReport(const PipelineContext&, const std::string& logPath) const {
    // Before the check there are no entries to report, so nothing is appended and success is
    // returned.
    if (!session_.checked)
        return true;
    return writeSamplePathReport(samplePathReportOf(session_.part), logPath, true);
}

} // namespace vtb
