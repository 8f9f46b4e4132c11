#pragma once
// What the instrument compiler builds: the target, the instrument-wide blocks, the layers and splits
// with their blocks, and the words of the last written instrument. The rules change it through a
// RuleContext; the compiler's façade owns it and holds the lock.

#include "kernel/EnvelopeBlocks.h"
#include "kernel/SplitBlocks.h"
#include "kernel/SplitParameterSet.h"
#include "kernel/SplitSetStore.h"
#include "kernel/TargetFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

struct InstrumentState {
    InstrumentState();

    // Until a format is set the structure is built as for SNDD, the format every unknown target
    // compiles as; writing needs a format.
    [[nodiscard]] TargetFormat format() const { return targetFormat.value_or(TargetFormat::SNDD); }

    [[nodiscard]] int firstSplitOfLayer(int layer) const;
    // The layer of a global split index, or -1.
    [[nodiscard]] int layerOfSplit(int globalIndex) const;
    // Global index of (layer, split), or -1 when there is no such split.
    [[nodiscard]] int globalSplitIndex(int layer, int split) const;
    // group 1..3
    [[nodiscard]] ASV* asvBlock(int group);
    [[nodiscard]] SplitParameterSet& splitSet(int globalIndex) {
        return *splitSets[static_cast<std::size_t>(globalIndex)];
    }
    [[nodiscard]] SplitDefinition& splitDefinition(int globalIndex) {
        return *splitDefinitions[static_cast<std::size_t>(globalIndex)];
    }
    [[nodiscard]] LayerDefinition& layer(int index) { return *layers[static_cast<std::size_t>(index)]; }

    // The compiler's writes of its own parameter names. A name the block does not hold is stored
    // as before (it takes no words) and noted in unplacedWrites, as is a block no split set has;
    // both stay empty unless the compiler misnames a block or parameter. A block that only other
    // algorithms' splits have is skipped silently, as it always was.
    void write(kernelObject& block, std::string_view parameter, int value);
    void write(SplitParameterSet& set, std::string_view block, std::string_view parameter, int value);
    void writeRange(SplitDefinition& definition, std::string_view parameter, int value);

    std::optional<TargetFormat> targetFormat;
    int pointerOffset = 1;
    std::uint32_t baseAddress = 0;
    InstrumentFlags flags;
    FXRackPointer fxRackPointer;
    Kbd tuningBlock{Kbd::Mode::SixteenBit};
    bool tuningDirty = true;
    std::array<ASV, 3> asvBlocks;
    // The insert-effect blocks, one per effect type, kept across instruments.
    std::array<std::unique_ptr<kernelObject>, 9> effectBlocks;
    int fxConfiguration = 0;
    std::vector<std::unique_ptr<LayerDefinition>> layers;
    std::vector<std::unique_ptr<SplitDefinition>> splitDefinitions;
    std::vector<std::unique_ptr<SplitParameterSet>> splitSets;
    // The sets of cleared instruments, for the splits of the next ones.
    SplitSetStore splitSetStore;
    std::vector<std::int16_t> headerWords;
    int totalWords = 0;
    std::set<int> modifiedSplits;
    // "Parameter" or "Block.Parameter" of every write a block had no such parameter for.
    std::set<std::string> unplacedWrites;
};

} // namespace vtb
