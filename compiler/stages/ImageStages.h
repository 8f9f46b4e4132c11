#pragma once
// The stage operations of the memory image, its header and tables, the instrument part and the binary
// output, bound to the image of one compilation. Every operation takes the pipeline's context, as the
// driver's operations do.

#include "compiler/StageOperations.h"
#include "compiler/image/InstrumentPart.h"
#include "compiler/image/MemoryImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

// The image side of one compilation. The sample part reaches the image through it too (map regions in a
// parameters-only compilation, sample placement, the sample part header).
struct ImageSession {
    MemoryImage image;
    // Pages used by the instrument part, in the order first used (the page table).
    std::vector<std::uint32_t> pages;
    // Sample start computed for an SNDF bank on NAND flash (or the one given).
    std::uint32_t computedSampleStart = 0;
    // Lines of a numbered series for the log.
    std::vector<std::string> allocationLines;
    // The binary files written, in order.
    std::vector<std::string> binaryFiles;
    // Set when the header could not be staged; the output then fails with 17.
    bool headerWriteFailed = false;
};

struct SampleTotals {
    // Total sample data in bytes, number of samples, extra words the sample part reserves.
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    std::uint64_t extraWords = 0;
};

// What the image needs from the other subsystems; both are required.
struct ImageCollaborators {
    // The instrument compiler behind the instrument part, made for one build of the part.
    std::function<std::unique_ptr<DefinitionCompiler>(PipelineContext&)> definitionCompiler;
    // The sample data the sample part will place.
    std::function<SampleTotals(PipelineContext&)> sampleTotals;
};

class ImageStages {
  public:
    explicit ImageStages(ImageCollaborators collaborators) : collaborators_(std::move(collaborators)) {}

    [[nodiscard]] ImageSession& session() { return session_; }

    // Stage 3: the sample start and end addresses.
    void computeSampleAddresses(PipelineContext& context);
    // Stage 4: the image from the settings (0 success) and its free space.
    [[nodiscard]] int setUpImage(PipelineContext& context);
    [[nodiscard]] std::uint64_t imageFreeBytes(const PipelineContext& context) const;
    [[nodiscard]] std::uint64_t imageFreeSpace(const PipelineContext& context) const;
    // Stage 5.
    [[nodiscard]] bool reserveHeaderRoom(const PipelineContext& context, int tableLength);
    [[nodiscard]] std::uint32_t computedSampleStart(const PipelineContext& context) const;
    [[nodiscard]] static std::uint32_t instrumentPartSize(const PipelineContext& context);
    // Stage 8: the instrument part with the NAND parameter-page check.
    [[nodiscard]] StageResult buildInstrumentPart(PipelineContext& context);
    // Stage 9.
    void writeImageTables(PipelineContext& context);
    [[nodiscard]] StageResult writeBinaries(PipelineContext& context, const std::string& outputBase);
    [[nodiscard]] static std::vector<std::string> outputHints(const PipelineContext& context,
                                                              std::uint64_t mainFileWords);
    [[nodiscard]] bool appendAllocationListing(const PipelineContext& context, const std::string& logPath) const;
    void discardBinaries(const PipelineContext& context);

  private:
    ImageCollaborators collaborators_;
    ImageSession session_;
};

} // namespace vtb
