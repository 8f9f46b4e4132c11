/*
 * Holds the compiled instrument's layers, split definitions, split parameter sets and effect
 * blocks, and converts between per-layer and global split indices. Splits are numbered across
 * layers in layer order, so a layer's first global index is the sum of the split counts before it.
 * Every write goes through write or writeRange, which record a parameter no block accepts in
 * unplacedWrites instead of failing.
 */
#include "kernel/InstrumentState.h"

#include "kernel/FxRackRules.h"

namespace vtb {

InstrumentState::InstrumentState() : effectBlocks(createEffectBlocks()) {}

// Split counts 2, 3 and 1 put layer 2 at global index 5. A layer past the end gives the total
// split count.
int InstrumentState::firstSplitOfLayer(int layer) const {
    int first = 0;
    for (int index = 0; index < layer && index < static_cast<int>(layers.size()); ++index)
        first += layers[static_cast<std::size_t>(index)]->splitCount();
    return first;
}

// With counts 2, 3 and 1, global index 4 is in layer 1. An index at or past the total gives -1.
int InstrumentState::layerOfSplit(int globalIndex) const {
    int first = 0;
    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        const int count = layers[static_cast<std::size_t>(layer)]->splitCount();
        if (globalIndex < first + count)
            return layer;
        first += count;
    }
    return -1;
}

int InstrumentState::globalSplitIndex(int layer, int split) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size()) || split < 0 ||
        split >= layers[static_cast<std::size_t>(layer)]->splitCount())
        return -1;
    const int global = firstSplitOfLayer(layer) + split;
    // A global index is also refused when no split set exists for it yet.
    return global < static_cast<int>(splitSets.size()) ? global : -1;
}

ASV* InstrumentState::asvBlock(int group) {
    return group >= 1 && group <= 3 ? &asvBlocks[static_cast<std::size_t>(group - 1)] : nullptr;
}

void InstrumentState::write(kernelObject& block, std::string_view parameter, int value) {
    if (!block.setParameter(parameter, value))
        unplacedWrites.insert(std::string(parameter));
}

void InstrumentState::write(SplitParameterSet& set, std::string_view block, std::string_view parameter,
                            int value) {
    if (set.setBlockParameter(block, parameter, value))
        return;
    // A rule of an element the split's algorithm does not carry finds no block: nothing to set.
    if (set.block(block) == nullptr && SplitParameterSet::isBlockNameOfAnySet(block))
        return;
    // The write is recorded as "block.parameter", so a refusal stays apart from one on another
    // block.
    unplacedWrites.insert(std::string(block) + "." + std::string(parameter));
}

void InstrumentState::writeRange(SplitDefinition& definition, std::string_view parameter, int value) {
    if (!definition.setRangeParameter(parameter, value))
        unplacedWrites.insert(std::string(parameter));
}

} // namespace vtb
