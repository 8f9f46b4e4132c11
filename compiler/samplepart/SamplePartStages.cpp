/*
 * Binds the sample part's pipeline stages to one shared SamplePartSession and the sample pool, as
 * lambdas that capture both. Every stage that reads entries first calls ensureChecked, so the pool
 * becomes entries once, at whichever of those stages runs first. The build stage does one of two
 * things: it runs the full placement through SamplePlacer, or, for a parameters-only compilation,
 * it hands the session to the placeFromMap collaborator. The sample-path report is written only
 * once the check has run.
 */
#include "compiler/samplepart/SamplePartStages.h"

#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/PipelineStages.h"
#include "compiler/image/ImageHeader.h"
#include "report/SamplePathReport.h"
#include "sample/SamplePool.h"

#include <algorithm>

namespace vtb {

// These asserts make the sample part's target ids equal the compiler's, so settings.targetId and
// settings.nandType go to the sample part unconverted.
static_assert(sample_part_target::sndf == targetSNDF && sample_part_target::sndd == targetSNDD &&
              sample_part_target::snde == targetSNDE && sample_part_target::sndb == targetSNDB &&
              sample_part_target::snda == targetSNDA);
static_assert(samplePartNandNone == nandNone && samplePartNand2k == nand2k && samplePartNand4k == nand4k);

namespace {

// The consistency check runs once per compilation, at the first operation that needs the entries.
void ensureChecked(SamplePartSession& session, SamplePool& pool, const CompileSettings& settings) {
    // Without this guard a second stage would re-run the check over entries already built from the
    // pool.
    if (session.checked)
        return;
    SamplePart& part = session.part;
    part.setTarget(settings.targetId);
    part.setNandType(settings.nandType);
    (void)part.checkBlockSize(settings.blockSize);
    pool.checkSampleConsistency(part, false, settings.targetId == targetSNDF);
    session.checked = true;
}

SamplePathReport samplePathReportOf(const SamplePart& part) {
    SamplePathReport report;
    report.remarks = part.remarks().texts();
    for (const SampleDirectoryCount& directory : part.directories())
        report.directories.push_back({directory.directory, directory.count});
    for (const SampleEntry& entry : part.entries())
        report.entries.push_back({entry.name, entry.dir, entry.code, entry.sameNameCount, entry.sameName});
    return report;
}

int placeSamples(PipelineContext& context, SamplePartSession& session, SamplePool& pool, ImageSession& image,
                 const SamplePartCollaborators& collaborators) {
    const CompileSettings& settings = context.settings;
    // A key is set only for SNDF with a non-empty key. A rejected key stops the stage before any
    // sample data is written.
    if (settings.targetId == targetSNDF && !settings.key128.empty() &&
        !session.encryption.setKey(settings.key128)) {
        context.job.messages += "The sample encryption key could not be used.\n";
        return 1;
    }
    const bool samplesOnly = settings.compileMode == compileSamples;
    // In samples-only mode the header words are reserved before placement, so no entry can take
    // them. The header itself is written only after placement succeeds.
    if (samplesOnly && !image.image.reserveSampleHeaderRoom(samplePartHeaderWords)) {
        context.job.messages += "No room for the sample part header at the start of the sample part.\n";
        return 1;
    }
    SamplePlacer placer(session.part, pool, image.image);
    if (collaborators.record)
        placer.setRecord(collaborators.record(context));
    placer.setMapList(&session.mapList);
    placer.setEncryption(&session.encryption);
    placer.setStopRequested(context.stopRequested);
    CompileJob& job = context.job;
    // The lambda holds a reference to the job, which outlives the placer because the placer is
    // local to this call.
    placer.setProgress([&job](double progress) { job.progress = progress; });
    const int result = placer.placeSamples(settings.sampleStartAddress);
    // Only a write failure gets a message. Any other nonzero result, such as -1 from a stop
    // request, is returned as it is.
    if (result == samplePlacementWriteFailed) {
        context.job.messages += "The sample data could not be written to the staging files.\n";
        return result;
    }
    if (result != 0)
        return result;
    if (samplesOnly && !writeSamplePartHeader(image.image, settings.sampleStartAddress, settings.blockSize)) {
        context.job.messages += "The sample part header could not be written.\n";
        return 1;
    }
    return 0;
}

} // namespace

SampleTotals samplePartTotals(const SamplePartSession& session, const CompileSettings& settings) {
    const SamplePart& part = session.part;
    SampleTotals totals;
    // A negative total is clamped to zero rather than wrapping when cast to unsigned.
    totals.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(part.totalBytes(), 0));
    totals.count = static_cast<std::uint64_t>(part.entryCount());
    if (part.entryCount() == 0)
        return totals;
    // Block waste is estimated from the later of the two start addresses, so the image start and
    // the sample start both count.
    const std::uint64_t from = std::max<std::uint64_t>(settings.startAddress, settings.sampleStartAddress);
    std::uint64_t extra = static_cast<std::uint64_t>(std::max<std::int64_t>(part.estimateWaste(from), 0));
    // SNDF adds two words per entry for the prefix: 10 entries add 20 extra words.
    if (part.sndf())
        extra += 2 * totals.count;
    totals.extraWords = extra;
    return totals;
}

std::shared_ptr<SamplePartSession> addSamplePartStages(PipelineStages& stages, SamplePool& pool,
                                                       const std::shared_ptr<ImageSession>& image,
                                                       const SamplePartCollaborators& collaborators) {
    auto session = std::make_shared<SamplePartSession>();
    // The pool is captured as a raw pointer, so it must outlive the stages. The session is kept
    // alive by the lambdas and by the returned pointer.
    SamplePool* samplePool = &pool;

    stages.countMissingSamples = [session, samplePool](PipelineContext& context) {
        ensureChecked(*session, *samplePool, context.settings);
        return session->part.missing().size();
    };
    // This stage does not run the check itself, so it reports only what the check found earlier.
    stages.writeMissingSamples = [session](PipelineContext&, const std::string& path) {
        (void)session->part.writeMissingReport(path);
    };

    stages.sampleDataBytes = [session, samplePool](PipelineContext& context) {
        ensureChecked(*session, *samplePool, context.settings);
        return static_cast<std::uint64_t>(std::max<std::int64_t>(session->part.totalBytes(), 0));
    };
    stages.oversizeSampleCount = [session, samplePool](PipelineContext& context) {
        ensureChecked(*session, *samplePool, context.settings);
        return session->part.checkBlockSize(context.settings.blockSize);
    };
    stages.writeOversizeReport = [session](PipelineContext&, const std::string& path) {
        (void)session->part.writeLargeReport(path);
    };

    stages.buildSamplePart = [session, samplePool, image, collaborators](PipelineContext& context) {
        ensureChecked(*session, *samplePool, context.settings);
        // When samples are compiled, the full placement runs. Otherwise this is a parameters-only
        // compilation, which needs the map collaborator.
        if (context.settings.compilesSamples())
            return placeSamples(context, *session, *samplePool, *image, collaborators);
        if (!collaborators.placeFromMap) {
            context.job.messages += "Placing the samples from a sample map is not available in this build.\n";
            return 1;
        }
        return collaborators.placeFromMap(context, *session);
    };

    stages.unplacedSampleCount = [session](PipelineContext&) { return session->part.unplacedCount(); };
    stages.writeNotMapped = [session](PipelineContext&, const std::string& path) {
        (void)session->part.writeNotMappedReport(path);
    };
    // Without a collaborator the stage stays empty, so the pipeline can tell the partial map is
    // unavailable.
    if (collaborators.writePartialMap) {
        const auto writePartialMap = collaborators.writePartialMap;
        stages.writePartialMap = [session, writePartialMap](PipelineContext& context,
                                                            const std::string& path) {
            writePartialMap(context, *session, path);
        };
    }

    // Only the flag is copied, so the lambda does not hold the whole collaborator set.
    const bool listPaths = collaborators.listSamplePaths;
    stages.appendSamplePathReport = [session, listPaths](PipelineContext&, const std::string& logPath) {
        // Before the check the part holds no entries, so the report is skipped rather than written
        // empty.
        if (!session->checked)
            return;
        (void)writeSamplePathReport(samplePathReportOf(session->part), logPath, listPaths);
    };
    return session;
}

} // namespace vtb
