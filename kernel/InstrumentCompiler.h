#pragma once
// Translates one instrument document into the instrument's words: a header of flag, layer and split
// definition words, then one parameter area per split. The structure (layers, splits and their block
// templates) is built first, then every attribute of the document is replayed through
// applyAttribute, and writeInstrument lays out and assembles the words.
//
// Every public operation holds the compiler's lock; the blocks themselves are not locked, so the
// block accessors are for the thread that drives the compiler.

#include "kernel/EnvelopeBlocks.h"
#include "kernel/SplitBlocks.h"
#include "kernel/SplitParameterSet.h"
#include "kernel/TargetFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class InstrumentSource;

class InstrumentCompiler {
  public:
    InstrumentCompiler();
    ~InstrumentCompiler();
    InstrumentCompiler(const InstrumentCompiler&) = delete;
    InstrumentCompiler& operator=(const InstrumentCompiler&) = delete;

    // The document whose attributes the rules read besides the one being applied; may be null (every
    // attribute then reads as empty). Not owned.
    void setDocument(const InstrumentSource* document);

    // Accepts "SNDF", "SNDD", "SNDC", "SNDE", "SNDB", "SNDA" only; false keeps the old format. The
    // pointer offset follows the given keyword either way (2 for "SNDF" and "SNDD", else 1).
    [[nodiscard]] bool setTargetFormat(std::string_view keyword);
    [[nodiscard]] std::optional<TargetFormat> targetFormat() const;
    [[nodiscard]] int pointerOffset() const;

    // Word address of the instrument in the image, set before writing.
    void setBaseAddress(std::uint32_t address);
    [[nodiscard]] std::uint32_t baseAddress() const;

    // Clears the instrument: no layers, no splits, one terminating split definition.
    void reset();
    void addLayer(int index);
    void addSplit(int layer, int split, std::string_view algorithm, int startNote, int endNote);
    [[nodiscard]] int splitCount(int layer) const;
    [[nodiscard]] int layerCount() const;
    [[nodiscard]] int totalSplitCount() const;

    // Translates one attribute; returns the value the chip realises when it differs from `value`, else
    // an empty text. `element` is the attribute's element inside the layer or split ("Wave",
    // "Envelope2", "KbdTable1"), empty for the root, layer or split itself; layer < 0 addresses the
    // instrument, split < 0 the layer; subIndex is the index of a repeated child element, or -3.
    std::string applyAttribute(std::string_view element, int layer, int split, int subIndex,
                               std::string_view attribute, std::string_view value);

    // Assembles the instrument header at the start of the word buffer; returns its size in words.
    int writeInstrumentHeader();
    // Assembles the whole instrument (with sizeOnly, only its size is exact: split areas are not
    // written); returns the total words.
    int writeInstrument(bool sizeOnly);
    // Copies the words of the last written instrument (at most destination.size()); returns the count.
    int copyInstrument(std::span<std::int16_t> destination) const;
    [[nodiscard]] int totalWords() const;

    // Global indices of the splits whose words changed since the host last took them.
    [[nodiscard]] std::set<int> modifiedSplits() const;
    std::set<int> takeModifiedSplits();

    // Lays out one split's parameter area at word `address` (writing it when destination is given) and
    // returns its size rounded up to `alignment` words.
    int layoutSplit(SplitParameterSet& set, int layer, int split, std::int16_t* destination,
                    std::uint32_t address, TargetFormat format, int alignment);

    // Block access for the driving thread (legacy import, tests).
    [[nodiscard]] InstrumentFlags& flags() { return flags_; }
    [[nodiscard]] FXRackPointer& fxRackPointer() { return fxRackPointer_; }
    [[nodiscard]] Kbd& tuningBlock() { return tuningBlock_; }
    // group 1..3
    [[nodiscard]] ASV* asvBlock(int group);
    [[nodiscard]] LayerDefinition* layerDefinition(int layer);
    [[nodiscard]] SplitDefinition* splitDefinition(int globalIndex);
    [[nodiscard]] SplitParameterSet* splitSet(int globalIndex);
    // Global index of (layer, split), or -1 when there is no such split.
    [[nodiscard]] int globalSplitIndex(int layer, int split) const;
    [[nodiscard]] std::span<const std::int16_t> instrumentWords() const;

    // The compiler's lock, for an editing host that needs several operations to be one.
    [[nodiscard]] std::recursive_mutex& mutex() const { return mutex_; }

    struct AttributeCall;

  private:
    using Rule = std::string (InstrumentCompiler::*)(const AttributeCall&);
    struct RuleRow;
    static const std::vector<RuleRow>& rules();

    [[nodiscard]] TargetFormat format() const;
    [[nodiscard]] std::string documentValue(int layer, int split, std::string_view element, int subIndex,
                                            std::string_view attribute) const;
    [[nodiscard]] int layerOfSplit(int globalIndex) const;
    [[nodiscard]] int firstSplitOfLayer(int layer) const;
    void refreshAllSplits();
    void recordModification(const AttributeCall& call);
    int writeHeaderUnlocked();
    // layoutSplit appending the area to `destination` (when given).
    int layoutSplitInto(SplitParameterSet& set, int layer, int split, std::vector<std::int16_t>* destination,
                        std::uint32_t address, TargetFormat format, int alignment);
    void rebuildKeyboardTable(SplitParameterSet& set, int layer, int split, int table);
    void rebuildTuningTable();

    // Instrument-level rules.
    std::string applyKeyOffEnvModulation(const AttributeCall& call);
    std::string applyNoLegato(const AttributeCall& call);
    std::string applyLegatoMode(const AttributeCall& call);
    std::string applyLegatoSmoothness(const AttributeCall& call);
    std::string applyKillSameNote(const AttributeCall& call);
    std::string applyAutoSampleVariationMode(const AttributeCall& call);
    std::string applyTuningTable(const AttributeCall& call);
    // Layer-level rules.
    std::string applyTrigger(const AttributeCall& call);
    std::string applyKeyOffIgnored(const AttributeCall& call);
    std::string applyKeyOffVolModulation(const AttributeCall& call);
    std::string applyKeyOffSplitSelection(const AttributeCall& call);
    std::string applyAutoSampleVarGroup(const AttributeCall& call);
    std::string applyKeyboardTable(const AttributeCall& call);
    // Split-level rules.
    std::string applyStartNote(const AttributeCall& call);
    std::string applyEndNote(const AttributeCall& call);
    std::string applyMinVel(const AttributeCall& call);
    std::string applyMaxVel(const AttributeCall& call);
    std::string applyRealTimeGroup(const AttributeCall& call);

    mutable std::recursive_mutex mutex_;
    const InstrumentSource* document_ = nullptr;
    std::optional<TargetFormat> targetFormat_;
    int pointerOffset_ = 1;
    std::uint32_t baseAddress_ = 0;
    InstrumentFlags flags_;
    FXRackPointer fxRackPointer_;
    Kbd tuningBlock_{Kbd::Mode::SixteenBit};
    bool tuningDirty_ = false;
    std::array<ASV, 3> asvBlocks_;
    std::vector<std::unique_ptr<LayerDefinition>> layers_;
    std::vector<std::unique_ptr<SplitDefinition>> splitDefinitions_;
    std::vector<std::unique_ptr<SplitParameterSet>> splitSets_;
    std::vector<std::int16_t> headerWords_;
    int totalWords_ = 0;
    std::set<int> modifiedSplits_;
};

} // namespace vtb
