/*
 * Runs the memory-image stages: computing the sample start and end addresses, setting up the
 * image, reserving room for the header and table, building the instrument part, writing the header
 * and MIDI table, and writing or discarding the binaries. State passes between stages through
 * session_. The sample start computed in stage 3 feeds the NAND page check in stage 8. The pages
 * from stage 8 feed the table written in stage 9. A failed header write in writeImageTables makes
 * writeBinaries fail. The file list from writeBinaries is what discardBinaries deletes. So the
 * stages must run in that order.
 */
#include "compiler/stages/ImageStages.h"

#include "bank/BankMap.h"
#include "bank/Diagnostics.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/image/BinaryWriter.h"
#include "compiler/image/ImageAddresses.h"
#include "compiler/image/ImageHeader.h"
#include "compiler/image/MidiMappingTable.h"
#include "compiler/image/SampleEncryption.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"

#include <algorithm>

namespace vtb {

// Keeps the code that writeBinaries returns after a failed header equal to outputAccessIssue.
static_assert(stageOutputAccessIssue == outputAccessIssue);

namespace {

std::uint32_t instrumentPartWords(const PipelineContext& context) {
    // The named length applies when instrument names are compiled; both lengths come from the
    // registry.
    return context.settings.instrumentNames() ? context.registry.namedPartLength
                                              : context.registry.partLength;
}

std::uint32_t clampAddress(std::uint64_t address) {
    // Saturates rather than wraps: 0x100000005 becomes 0xFFFFFFFF, not 5.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(address, 0xFFFFFFFF));
}

bool nandSndf(const CompileSettings& settings) {
    return settings.targetId == targetSNDF && settings.nandType != nandNone;
}

} // namespace

void ImageStages::computeSampleAddresses(PipelineContext& context) {
    CompileSettings& settings = context.settings;
    const SampleTotals totals = collaborators_.sampleTotals(context);
    const std::uint32_t instrumentWords = instrumentPartWords(context);
    // The given start is used by default; the two branches below only replace it when none was
    // given, which is shown by a start of 0.
    session_.computedSampleStart = settings.sampleStartAddress;
    // For an SNDF bank on NAND flash, the start is derived from the bank start, the table length,
    // the instrument words and the total sample bytes.
    if (nandSndf(settings) && settings.compilesParameters() && settings.sampleStartAddress == 0) {
        session_.computedSampleStart = clampAddress(nandSampleStartAddress(
            settings.startAddress, static_cast<std::uint64_t>(context.mappingTable().length()),
            instrumentWords, totals.bytes));
        // The settings take the computed start only when samples are compiled as well; otherwise
        // it is kept only in the session, for the stage 8 page check.
        if (settings.compilesSamples())
            settings.sampleStartAddress = session_.computedSampleStart;
    } else if (settings.compilesParameters() && settings.compilesSamples() &&
               settings.sampleStartAddress == 0) {
        // No sample start given: the sample part follows the instrument part, whose length the loading
        // estimated (page moves included). A header on a block boundary is reserved only where the block
        // also has room for the boundary words it replaces: a smaller instrument part leaves that room.
        const bool onBoundary = settings.blockSize != 0 && settings.startAddress % settings.blockSize == 0;
        // On a boundary, the instrument part takes at least boundaryReservedWords. Otherwise it
        // takes exactly its estimated length.
        const std::uint64_t partRoom =
            onBoundary ? std::max<std::uint64_t>(instrumentWords, boundaryReservedWords) : instrumentWords;
        session_.computedSampleStart =
            clampAddress(static_cast<std::uint64_t>(settings.startAddress) + headerWords +
                         static_cast<std::uint64_t>(context.mappingTable().length()) + partRoom);
        settings.sampleStartAddress = session_.computedSampleStart;
    }
    // A given end address is kept as it is. Only an end of 0 is computed from the input gathered
    // below.
    if (settings.endAddress != 0)
        return;
    EndAddressInput input;
    input.targetId = settings.targetId;
    input.nandFlash = settings.nandType != nandNone;
    input.samplesCompiled = settings.compilesSamples();
    input.parametersCompiled = settings.compilesParameters();
    input.startAddress = settings.startAddress;
    input.sampleStartAddress = settings.sampleStartAddress;
    input.sampleBytes = totals.bytes;
    input.sampleCount = totals.count;
    input.extraSampleWords = totals.extraWords;
    input.instrumentWords = instrumentWords;
    // Data of a map read in a parameters-only compilation: where it ends and how long it is.
    for (const ImageBlock& block : session_.image.blocks()) {
        // Only file-backed blocks count. mapDataEnd is the largest end among them, for example
        // 0x500 for blocks ending at 0x300 and 0x500. The length adds twice each block's length.
        if (block.type != BlockType::FileBacked)
            continue;
        input.mapDataEnd = std::max(input.mapDataEnd, block.end());
        input.mapDataLength += block.length * 2;
    }
    settings.endAddress = clampAddress(computeEndAddress(input));
}

int ImageStages::setUpImage(PipelineContext& context) {
    const CompileSettings& settings = context.settings;
    // The image is written straight into a temporary file beside the soundbank it becomes.
    if (!context.base.empty())
        session_.image.setSoundbankPath(singleOutputPath(outputBaseFor(context.base, settings.compileMode)));
    const bool ok = session_.image.setUp(fileNameWithoutExtension(context.bankPath), settings.startAddress,
                                         settings.endAddress, settings.blockSize, settings.targetId,
                                         settings.sampleStartAddress);
    // Failure becomes 1, matching the int result that the driver checks against 0.
    return ok ? 0 : 1;
}

std::uint64_t ImageStages::imageFreeBytes(const PipelineContext&) const {
    return session_.image.freeSpaceBytes();
}

std::uint64_t ImageStages::imageFreeSpace(const PipelineContext&) const {
    return session_.image.freeSpaceWords();
}

bool ImageStages::reserveHeaderRoom(const PipelineContext&, int tableLength) {
    // A negative table length is rejected before the image is touched. Otherwise the header words
    // plus the table words are reserved.
    return tableLength >= 0 &&
           session_.image.reserveHeaderRoom(headerWords + static_cast<std::uint64_t>(tableLength));
}

std::uint32_t ImageStages::computedSampleStart(const PipelineContext&) const {
    return session_.computedSampleStart;
}

std::uint32_t ImageStages::instrumentPartSize(const PipelineContext& context) {
    return instrumentPartWords(context);
}

StageResult ImageStages::buildInstrumentPart(PipelineContext& context) {
    const std::unique_ptr<DefinitionCompiler> compiler = collaborators_.definitionCompiler(context);
    if (!compiler) {
        // Without a compiler, nothing is built and no pages are recorded. The error goes to the
        // load errors and the result reports the instruments as not mapped.
        context.registry.loadErrors.push_back("! The instrument compiler could not be prepared!");
        return static_cast<StageResult>(instrumentsNotMapped);
    }
    InstrumentPartRequest request;
    // The part starts right after the header and the MIDI table. This is the same layout that
    // computeSampleAddresses assumed for its estimate.
    request.firstAddress = static_cast<std::uint64_t>(context.settings.startAddress) + headerWords +
                           static_cast<std::uint64_t>(context.mappingTable().length());
    request.abortRequested = context.stopRequested;
    request.progress = [&context](double value) {
        // A relaxed atomic store is enough because only the latest value is read, with no ordering
        // against other data.
        context.job.progress.store(value, std::memory_order_relaxed);
    };
    const InstrumentPartResult result =
        vtb::buildInstrumentPart(session_.image, context.registry, *compiler, request);
    // The pages are kept whatever the result code, and writeImageTables builds the table from
    // them.
    session_.pages = result.pages;
    // The NAND check runs only after a successful build for an SNDF bank on NAND flash. Any other
    // case returns the build code itself.
    if (result.code != 0 || !nandSndf(context.settings))
        return static_cast<StageResult>(result.code);
    const NandPageCheck check =
        checkNandParameterPages(result.pages, context.settings.startAddress, session_.computedSampleStart);
    if (check.result != 0)
        context.registry.loadErrors.push_back(check.message);
    return static_cast<StageResult>(check.result);
}

void ImageStages::writeImageTables(PipelineContext& context) {
    const CompileSettings& settings = context.settings;
    const std::uint32_t tableAddress = settings.startAddress + static_cast<std::uint32_t>(headerWords);
    // The table is built from the pages recorded in stage 8. It sits right after the header, at
    // the same address the instrument part's layout skipped.
    MidiMappingTable::Words table = context.mappingTable().build(session_.pages, tableAddress);
    // A mismatch becomes an issue, but the header and table are still written.
    if (table.mismatch)
        context.diagnostics.issues.add(std::move(*table.mismatch));
    HeaderFields fields;
    fields.startAddress = settings.startAddress;
    fields.usedEnd = clampAddress(session_.image.usedEnd());
    fields.blockSize = settings.blockSize;
    fields.bankPath = context.bankPath;
    fields.flags = settings.flags;
    fields.targetId = settings.targetId;
    fields.samplesCompiled = settings.compilesSamples();
    std::string copyright;
    if (context.job.soundBank != nullptr) {
        fields.bankVersion = context.job.soundBank->property("BankVersion");
        copyright = context.job.soundBank->property("Copyright");
    }
    // The failure is stored rather than returned; writeBinaries reads it and stops before writing
    // any output.
    session_.headerWriteFailed = !writeHeaderAndTable(session_.image, fields, copyright, table.words);
}

StageResult ImageStages::writeBinaries(PipelineContext& context, const std::string& outputBase) {
    if (session_.headerWriteFailed)
        return stageOutputAccessIssue;
    OutputRequest request;
    request.outputBase = outputBase;
    request.abortRequested = context.stopRequested;
    request.progress = [&context](double value) {
        context.job.progress.store(value, std::memory_order_relaxed);
    };
    OutputResult result = writeOutput(session_.image, request);
    // The listing lines and file names are kept whatever the result code, so the listing can be
    // appended and a failed output can be removed.
    session_.allocationLines = std::move(result.allocationLines);
    session_.binaryFiles = std::move(result.files);
    return static_cast<StageResult>(result.code);
}

std::vector<std::string> ImageStages::outputHints(const PipelineContext& context,
                                                  std::uint64_t mainFileWords) {
    std::vector<std::string> hints;
    // Hints apply only to SNDF banks; other targets always get an empty list.
    if (context.settings.targetId != targetSNDF)
        return hints;
    if (context.settings.relocatable())
        hints.push_back(relocationHint(mainFileWords));
    if (context.settings.nandType != nandNone)
        if (std::optional<std::string> warning = nandFillWarning(mainFileWords))
            hints.push_back(std::move(*warning));
    return hints;
}

bool ImageStages::appendAllocationListing(const PipelineContext&, const std::string& logPath) const {
    return vtb::appendAllocationListing(logPath, session_.allocationLines);
}

void ImageStages::discardBinaries(const PipelineContext&) {
    // A file that cannot be deleted is ignored. The list is cleared afterwards, so a second call
    // deletes nothing.
    for (const std::string& file : session_.binaryFiles)
        (void)deleteFileIfPresent(file);
    session_.binaryFiles.clear();
}

} // namespace vtb
