/*
 * Builds a split's parameter area from a per-algorithm template table. Each template row makes one
 * block of its class through a per-class table of factory and copy functions, then applies the
 * row's settings that differ from the class defaults. Format- and algorithm-specific settings
 * follow, and then the ten numbered envelope, modulator, keyboard-table and pointer-table blocks
 * are appended. Blocks are found by name, so every parameter read and write goes through block(),
 * and every write marks the set dirty. restore copies a freshly built set of the same shape into
 * this one block by block, keeping each block's storage.
 */
#include "kernel/SplitParameterSet.h"

#include "kernel/EnvelopeBlocks.h"
#include "kernel/NameLookup.h"
#include "kernel/SignalBlocks.h"
#include "kernel/SplitBlocks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace vtb {

namespace {

using BlockClass = SplitParameterSet::BlockClass;

// A parameter name and the value a template gives it; an empty name marks an unused slot of a
// row's fixed array, and the constructor skips those slots.
struct Setting {
    std::string_view parameter;
    int value = 0;
};

// One block of a split template: its class, its name in the set, and the parameters that differ from
// the class defaults.
struct TemplateBlock {
    BlockClass type;
    std::string_view name;
    // Nine slots fit the largest row, the FM SplitHeader with nine settings; shorter rows leave
    // the remaining slots value-initialised, with empty names.
    std::array<Setting, 9> settings{};
};

using enum SplitParameterSet::BlockClass;

// Also serves Noise splits, for which the constructor then changes SplitHeader Alg and MB(Start)
// ParFrac; rows are added in this order, which becomes the blocks' order in the set.
constexpr std::array<TemplateBlock, 11> kSampleTemplate{{
    {SplitHeader,
     "SplitHeader",
     {{{"LegatoOffset", 2},
       {"MA1Nb", 2},
       {"MA2Nb", 6},
       {"MBNb", 5},
       {"MXNb", 7},
       {"MYNb", 4},
       {"FreqOff", 0}}}},
    {MA1, "MA1(Fc)", {{{"Filt", 2}, {"EgNb", 1}, {"LNb", 1}}}},
    {MA1, "MA1(Vol)", {{{"EG", 1}, {"LNb", 1}, {"Out", 1}}}},
    {MA2, "MA2(Freq)", {{{"Type", 0}, {"Bk", 1}}}},
    {MA2Xfer, "MA2(Loop)", {{{"Type", 1}}}},
    {MB, "MB(Start)", {}},
    {MB, "MB(End|FxMix)", {{{"Mix", 1}}}},
    {MYXfer, "MY(K)", {{{"Dummy", 1}}}},
    {MY, "MY(Q)", {{{"Filt", 3}}}},
    {MY, "MY(FiltIn)", {{{"Filt", 1}}}},
    {MYXfer, "MY(Mix)", {{{"Mix", 1}}}},
}};

// MY(UN) gets its Par after the rows are applied, because its value depends on the target format.
constexpr std::array<TemplateBlock, 14> kFMTemplate{{
    {SplitHeader,
     "SplitHeader",
     {{{"LegatoOffset", 2},
       {"Alg", 2048},
       {"MA1Nb", 0},
       {"MA2Nb", 3},
       {"MBNb", 5},
       {"MXNb", 7},
       {"MYNb", 5},
       {"FreqOff", 1},
       {"DoubleSlot", 1}}}},
    {MA1, "MA1(Amp0)", {{{"Filt", 0}, {"LNb", 1}}}},
    {MA1, "MA1(Amp1)", {{{"Filt", 0}, {"LNb", 1}, {"Out", 1}}}},
    {MA1, "MA1(Amp2)", {{{"Filt", 0}, {"LNb", 1}}}},
    {MA1, "MA1(Amp3)", {{{"Filt", 0}, {"LNb", 1}, {"Out", 1}}}},
    {MA2Xfer, "MA2(WFpg)", {{{"Type", 1}, {"FM", 1}}}},
    {MA2, "MA2(Freq0)", {{{"Type", 0}, {"FMt", 1}}}},
    {MA2, "MA2(Freq1)", {{{"Type", 0}, {"FMt", 1}}}},
    {MA2, "MA2(Freq2)", {{{"Type", 0}, {"FMt", 1}}}},
    {MA2, "MA2(Freq3)", {{{"Type", 0}, {"FMt", 1}}}},
    {MB, "MB(Phi0)", {{{"Dummy", 1}}}},
    {MB, "MB(End|FxMix)", {{{"Mix", 1}}}},
    {MYXfer, "MY(Mix)", {{{"Mix", 1}}}},
    {MYXfer, "MY(UN)", {}}, // Par depends on the format, set below
}};

// How a set makes a block of each class and copies one into another of the same class (the target
// keeps its storage); one row per BlockClass, in its order.
struct BlockOperations {
    std::unique_ptr<kernelObject> (*make)();
    void (*assign)(kernelObject& target, const kernelObject& source);
};

// Kbd is the only class built with an argument (Kbd::Mode::EightBit); every other class uses its
// default constructor.
template <typename Block> constexpr BlockOperations operationsOf() {
    return {[]() -> std::unique_ptr<kernelObject> {
                if constexpr (std::is_same_v<Block, vtb::Kbd>)
                    return std::make_unique<vtb::Kbd>(vtb::Kbd::Mode::EightBit);
                else
                    return std::make_unique<Block>();
            },
            [](kernelObject& target, const kernelObject& source) {
                // The static downcasts are unchecked, so target and source must both really be
                // Block; restore ensures this by choosing the row from the block's own recorded
                // class.
                static_cast<Block&>(target) = static_cast<const Block&>(source);
            }};
}

// The order must match the BlockClass enumerators because operationsOf(type) indexes by the enum
// value: BlockClass::MY is 5 and picks operationsOf<vtb::MY>().
constexpr std::array<BlockOperations, 11> kBlockOperations{
    operationsOf<vtb::SplitHeader>(), operationsOf<vtb::MA1>(),    operationsOf<vtb::MA2>(),
    operationsOf<vtb::MA2Xfer>(),     operationsOf<vtb::MB>(),     operationsOf<vtb::MY>(),
    operationsOf<vtb::MYXfer>(),      operationsOf<vtb::EG>(),     operationsOf<vtb::Mod>(),
    operationsOf<vtb::Kbd>(),         operationsOf<vtb::PtrTab>(),
};
// Catches a count mismatch with the enum, but not two rows in swapped order.
static_assert(kBlockOperations.size() == static_cast<std::size_t>(BlockClass::PtrTab) + 1);

const BlockOperations& operationsOf(BlockClass type) {
    return kBlockOperations[static_cast<std::size_t>(type)];
}

// The envelope, modulator and keyboard-table blocks and the pointer table, which every set has after its
// template's blocks.
constexpr std::array<std::pair<SplitParameterSet::BlockClass, std::string_view>, 10> kNumberedBlocks{{
    {EG, "EG(0)"},
    {EG, "EG(1)"},
    {EG, "EG(2)"},
    {Mod, "Mod(0)"},
    {Mod, "Mod(1)"},
    {Kbd, "Kbd(0)"},
    {Kbd, "Kbd(1)"},
    {Kbd, "Kbd(2)"},
    {Kbd, "Kbd(3)"},
    {PtrTab, "PtrTab"},
}};

} // namespace

// Exact, case-sensitive comparison: "fm" or "sample" gives Common.
SplitParameterSet::Template SplitParameterSet::templateOf(std::string_view algorithm) {
    if (algorithm == "Sample")
        return Template::Sample;
    if (algorithm == "Noise")
        return Template::Noise;
    return algorithm == "FM" ? Template::FM : Template::Common;
}

SplitParameterSet::SplitParameterSet(std::string_view algorithm, TargetFormat format)
    : template_(templateOf(algorithm)), format_(format) {
    // Stays empty for Common, so such a set holds only the numbered blocks.
    std::span<const TemplateBlock> rows;
    const bool isFM = template_ == Template::FM;
    const bool isNoise = template_ == Template::Noise;
    if (template_ == Template::Sample || isNoise)
        rows = kSampleTemplate;
    else if (isFM)
        rows = kFMTemplate;

    // Settings are applied after addBlock so that block(row.name) finds the new block;
    // setTemplateParameter asserts that each name exists.
    for (const TemplateBlock& row : rows) {
        addBlock(row.type, row.name);
        for (const Setting& setting : row.settings)
            if (!setting.parameter.empty())
                setTemplateParameter(row.name, setting.parameter, setting.value);
    }

    // FM is excluded here because its own MYNb (5) is kept in every format; for Sample and Noise
    // the template's 4 becomes 3 in SNDB, SNDA and SNDC.
    if (!rows.empty() && !isFM) {
        // The formats with a three-stage mixer address one MY block fewer.
        if (format == TargetFormat::SNDB || format == TargetFormat::SNDA || format == TargetFormat::SNDC)
            setTemplateParameter("SplitHeader", "MYNb", 3);
        if (isNoise) {
            setTemplateParameter("SplitHeader", "Alg", 1026);
            setTemplateParameter("MB(Start)", "ParFrac", 16);
        }
    }
    // 128 for SNDC and SNDA and 1 otherwise; unlike the MYNb case above, SNDB takes 1.
    if (isFM)
        setTemplateParameter("MY(UN)", "Par",
                             (format == TargetFormat::SNDC || format == TargetFormat::SNDA) ? 128 : 1);

    // Appended after the template rows, so a numbered block's index depends on the template: EG(0)
    // is block 11 in a Sample set, 14 in FM and 0 in Common.
    for (const auto& [type, name] : kNumberedBlocks)
        addBlock(type, name);
    dirty = true;
}

void SplitParameterSet::restore(const SplitParameterSet& fresh) {
    // The precondition is only asserted; blocks are paired by index, so both sets must hold the
    // same classes in the same order.
    assert(fresh.template_ == template_ && fresh.format_ == format_ && fresh.classes_ == classes_);
    for (std::size_t index = 0; index < blocks_.size(); ++index)
        operationsOf(classes_[index]).assign(*blocks_[index], *fresh.blocks_[index]);
    // The set's remaining members are copied one by one; a member added to the class must be added
    // here too, or restore keeps its old value.
    keyboardTableUsed = fresh.keyboardTableUsed;
    envelopeUsed = fresh.envelopeUsed;
    modulatorUsed = fresh.modulatorUsed;
    dirty = fresh.dirty;
    keyboardTableDirty = fresh.keyboardTableDirty;
    cachedSize = fresh.cachedSize;
    sampleName = fresh.sampleName;
    samplePath = fresh.samplePath;
    channel = fresh.channel;
    sampleRate = fresh.sampleRate;
    unityNote = fresh.unityNote;
}

SplitParameterSet::~SplitParameterSet() = default;

// Counts down `index` only on entries of the requested class: for (Kbd, 2), Kbd(0) takes it to 1,
// Kbd(1) to 0, and Kbd(2) matches. A negative or too-large index never reaches 0, so the result is
// an empty view.
std::string_view SplitParameterSet::numberedBlockName(BlockClass type, int index) {
    for (const auto& [blockType, name] : kNumberedBlocks)
        if (blockType == type && index-- == 0)
            return name;
    return {};
}

// Checks both templates and the numbered list whatever the algorithm; Noise splits need no list of
// their own because they use the Sample rows.
bool SplitParameterSet::isBlockNameOfAnySet(std::string_view name) {
    const auto inTemplate = [name](std::span<const TemplateBlock> rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [name](const TemplateBlock& row) { return row.name == name; });
    };
    return inTemplate(kSampleTemplate) || inTemplate(kFMTemplate) ||
           std::any_of(kNumberedBlocks.begin(), kNumberedBlocks.end(),
                       [name](const auto& block) { return block.second == name; });
}

// The three vectors grow together, so position i in each describes the same block.
void SplitParameterSet::addBlock(BlockClass type, std::string_view name) {
    blocks_.push_back(operationsOf(type).make());
    classes_.push_back(type);
    names_.push_back(name);
}

// The position found in names_ is the index of the block in blocks_; an unknown name gives null.
kernelObject* SplitParameterSet::block(std::string_view name) {
    const auto it =
        findByName(names_.begin(), names_.end(), name, [](std::string_view held) { return held; });
    return it == names_.end() ? nullptr : blocks_[static_cast<std::size_t>(it - names_.begin())].get();
}

const kernelObject* SplitParameterSet::block(std::string_view name) const {
    // Shares the non-const lookup by casting away const.
    return const_cast<SplitParameterSet*>(this)->block(name);
}

bool SplitParameterSet::setBlockParameter(std::string_view blockName, std::string_view parameter, int value) {
    kernelObject* target = block(blockName);
    if (target == nullptr)
        return false;
    // The set is marked dirty even when the block does not hold the parameter, so a rejected write
    // still forces a new layout.
    const bool held = target->setParameter(parameter, value);
    dirty = true;
    return held;
}

void SplitParameterSet::setTemplateParameter(std::string_view blockName, std::string_view parameter,
                                             int value) {
    // With assertions disabled, a failed template write passes silently.
    [[maybe_unused]] const bool held = setBlockParameter(blockName, parameter, value);
    assert(held && "a split template names a block or parameter it does not have");
}

int SplitParameterSet::getBlockParameter(std::string_view blockName, std::string_view parameter) const {
    const kernelObject* target = block(blockName);
    return target != nullptr ? target->getParameter(parameter) : 0;
}

void SplitParameterSet::setModulatorUsed(int index, bool used) {
    // Only Mod(0) and Mod(1) exist; any other index is ignored and leaves dirty unchanged.
    if (index < 0 || index > 1)
        return;
    modulatorUsed[static_cast<std::size_t>(index)] = used;
    setTemplateParameter("Mod(" + std::to_string(index) + ")", "Busy", used ? 1 : 0);
    dirty = true;
}

namespace {
// Null when the set has no such block or when that block is not an EG.
vtb::EG* envelopeBlock(SplitParameterSet& set, int envelope) {
    return dynamic_cast<vtb::EG*>(set.block("EG(" + std::to_string(envelope) + ")"));
}
} // namespace

int SplitParameterSet::segmentCount(int envelope) const {
    const auto* block = dynamic_cast<const vtb::EG*>(this->block("EG(" + std::to_string(envelope) + ")"));
    return block != nullptr ? block->segmentCount() : 0;
}

void SplitParameterSet::insertSegment(int envelope, int index) {
    // The index is passed on to EG::insertSegment unchecked; dirty changes only if the envelope
    // exists.
    if (vtb::EG* block = envelopeBlock(*this, envelope)) {
        block->insertSegment(index);
        dirty = true;
    }
}

void SplitParameterSet::removeSegment(int envelope, int index) {
    vtb::EG* block = envelopeBlock(*this, envelope);
    // With a missing envelope or an out-of-range index, nothing changes and dirty stays as it was.
    if (block == nullptr || index < 0 || index >= block->segmentCount())
        return;
    // Computed before removal, because the count drops. With 4 segments, removing index 3 leaves 3
    // and sets Code2 to 3; removing the only segment leaves none, and no Code is set.
    const bool wasLast = index == block->segmentCount() - 1;
    block->removeSegment(index);
    if (wasLast && block->segmentCount() > 0)
        setTemplateParameter("EG(" + std::to_string(envelope) + ")",
                             "Code" + std::to_string(block->segmentCount() - 1), 3);
    dirty = true;
}

} // namespace vtb
