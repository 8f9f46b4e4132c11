#pragma once
// The pipeline operations of the memory image, its header and tables, the instrument part and the
// binary output, bound to the image of one compilation.

#include "compiler/image/InstrumentPart.h"
#include "compiler/image/MemoryImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

struct PipelineContext;
struct PipelineStages;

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
    // Set when the header could not be staged; the output then fails with 17.
    bool headerWriteFailed = false;
};

struct SampleTotals {
    // Total sample data in bytes, number of samples, extra words the sample part reserves.
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    std::uint64_t extraWords = 0;
};

// What the image needs from the other subsystems. An operation left empty leaves the stages that need it
// unset, so the driver reports them as unavailable.
struct ImageCollaborators {
    // The instrument compiler behind the instrument part, made for one build of the part.
    std::function<std::unique_ptr<DefinitionCompiler>(PipelineContext&)> definitionCompiler;
    // The sample data the sample part will place.
    std::function<SampleTotals(PipelineContext&)> sampleTotals;
};

// Sets the stage operations that belong to the image: the NAND boot test of a key (stage 0), the sample
// start and end addresses (stage 3), the image set-up and its free space (stages 4, 7), the header room,
// the computed sample start and the instrument part size (stage 5), the instrument part with the NAND
// parameter-page check (stage 8), the header and tables, the binary files, the output hints and the
// allocation listing (stage 9).
void addImageStages(PipelineStages& stages, const std::shared_ptr<ImageSession>& session,
                    const ImageCollaborators& collaborators);

} // namespace vtb
