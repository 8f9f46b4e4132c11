#pragma once
// Translates one instrument document into the instrument's words: a header of flag, layer and split
// definition words, then one parameter area per split. The structure (layers, splits and their block
// templates) is built first, then every attribute of the document is replayed through
// applyAttribute, and writeInstrument lays out and assembles the words.
//
// This class is the public face: it owns the InstrumentState and the lock, and hands a RuleContext to
// the rule groups (RuleContext.h), the effect rack (FxRackRules.h) and the layout (InstrumentLayout.h).
//
// Every public operation holds the compiler's lock; the blocks themselves are not locked, so the
// block accessors are for the thread that drives the compiler.

#include "kernel/InstrumentState.h"
#include "kernel/RuleContext.h"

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
class SamplePoolView;

class InstrumentCompiler {
  public:
    InstrumentCompiler();
    ~InstrumentCompiler();
    InstrumentCompiler(const InstrumentCompiler&) = delete;
    InstrumentCompiler& operator=(const InstrumentCompiler&) = delete;

    // The document whose attributes the rules read besides the one being applied; may be null (every
    // attribute then reads as empty). Not owned.
    void setDocument(const InstrumentSource* document);
    // The sample pool whose placement the wave rules read; may be null (no sample is then in the
    // pool). Not owned.
    void setSamplePool(const SamplePoolView* pool);

    // Accepts "SNDF", "SNDD", "SNDC", "SNDE", "SNDB", "SNDA" only; false keeps the old format. The
    // pointer offset follows the given keyword either way (2 for "SNDF" and "SNDD", else 1).
    [[nodiscard]] bool setTargetFormat(std::string_view keyword);
    [[nodiscard]] std::optional<TargetFormat> targetFormat() const;
    [[nodiscard]] int pointerOffset() const;

    // Word address of the instrument in the image, set before writing.
    void setBaseAddress(std::uint32_t address);
    [[nodiscard]] std::uint32_t baseAddress() const;

    // Clears the instrument: no layers, no splits, one terminating split definition; the instrument
    // flags, the rack pointer, the auto-sample-variation groups and the tuning table return to their
    // defaults (the nine effect blocks keep their parameters).
    void reset();
    void addLayer(int index);
    void addSplit(int layer, int split, std::string_view algorithm, int startNote, int endNote);
    [[nodiscard]] int splitCount(int layer) const;
    [[nodiscard]] int layerCount() const;
    [[nodiscard]] int totalSplitCount() const;

    // Translates one attribute; returns the value the chip realises when it differs from `value`, else
    // an empty text. `element` is the attribute's element inside the layer or split ("Wave",
    // "Envelope2", "KbdTable1"), empty for the root, layer or split itself; layer < 0 addresses the
    // instrument, split < 0 the layer; subIndex is the index of a repeated child element, or noIndex.
    std::string applyAttribute(std::string_view element, int layer, int split, int subIndex,
                               std::string_view attribute, std::string_view value);
    // Whether applyAttribute has a rule for an attribute of the instrument (layer < 0): without one the
    // call changes nothing and corrects nothing.
    [[nodiscard]] bool followsInstrumentAttribute(std::string_view element, std::string_view attribute) const;

    // The reverse of applyAttribute, for rebuilding the document of an instrument whose words were
    // loaded into the blocks: the text of one attribute as the blocks hold it, empty when the attribute
    // gets no value. The arguments address the attribute as for applyAttribute.
    [[nodiscard]] std::string readAttribute(int layer, int split, std::string_view element, int subIndex,
                                            std::string_view attribute);
    // Every point of keyboard table `number` (1..4) of `layer`, as readAttribute reads the "Key" and
    // "Value" of "KbdTable"number's points one by one, but in one walk of the layer's splits; empty when
    // there is no such layer or table.
    [[nodiscard]] std::vector<LayerTablePoint> readLayerTable(int layer, int number);
    // An attribute of the insert-effect rack read back (slot < 0 for the "FXRack" element itself):
    // instruments rebuilt from words have no rack.
    [[nodiscard]] std::string readFxAttribute(int slot, std::string_view element, int subIndex,
                                              std::string_view attribute) const;

    // Envelope segments, for the loader and an editing host: n is the envelope element's number (1..3),
    // d a document segment index (the chip segment is d - 1).
    [[nodiscard]] int envelopeSegmentCount(int layer, int split, int n) const;
    void insertEnvelopeSegment(int layer, int split, int n, int d);
    void removeEnvelopeSegment(int layer, int split, int n, int d);
    // Makes the chip segment counts of the split's three envelopes match the document's
    // ("SegmentNb" - 1 of "Envelope1".."Envelope3"), adding default segments or removing the last ones.
    void matchEnvelopeSegments(int layer, int split);

    // The routings that decide which envelopes, modulators and keyboard tables a split carries.
    void routeEnvelopes(int layer, int split);
    void routeModulators(int layer, int split);
    void routeKeyboardTables(int layer, int split);

    // Translates one attribute of the insert-effect rack: slot < 0 for the "FXRack" element itself, else
    // the slot whose effect element `element` (the effect type) carries the attribute; subIndex is the
    // band (0..3) of a "ParametricEQ" band attribute, else noIndex.
    void applyFxAttribute(int slot, std::string_view element, int subIndex, std::string_view attribute,
                          std::string_view value);
    // The rack's type code of an effect type (-1 for an unknown type) and its block (none for "Bypass",
    // "BusSend" and unknown types). The blocks are kept per effect type across instruments.
    [[nodiscard]] static int fxTypeCode(std::string_view name);
    [[nodiscard]] kernelObject* fxBlock(std::string_view name);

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
    [[nodiscard]] InstrumentFlags& flags() { return state_.flags; }
    [[nodiscard]] FXRackPointer& fxRackPointer() { return state_.fxRackPointer; }
    [[nodiscard]] Kbd& tuningBlock() { return state_.tuningBlock; }
    // group 1..3
    [[nodiscard]] ASV* asvBlock(int group);
    [[nodiscard]] LayerDefinition* layerDefinition(int layer);
    [[nodiscard]] SplitDefinition* splitDefinition(int globalIndex);
    [[nodiscard]] SplitParameterSet* splitSet(int globalIndex);
    // Global index of (layer, split), or -1 when there is no such split.
    [[nodiscard]] int globalSplitIndex(int layer, int split) const;
    [[nodiscard]] std::span<const std::int16_t> instrumentWords() const;

    // "Parameter" or "Block.Parameter" of every write of the compiler that named a parameter its block
    // does not hold; empty unless a rule misnames a parameter.
    [[nodiscard]] std::set<std::string> unplacedWrites() const;

    // The compiler's lock, for an editing host that needs several operations to be one.
    [[nodiscard]] std::recursive_mutex& mutex() const { return mutex_; }

  private:
    [[nodiscard]] RuleContext ruleContext() { return RuleContext{state_, document_, pool_}; }
    // Completes the call's element family, number and global split index; its scope, or none when the
    // layer or split does not exist.
    [[nodiscard]] std::optional<RuleScope> describeCall(AttributeCall& call) const;
    void recordModification(const AttributeCall& call);
    // Inserts or removes chip segment d - 1 of envelope n - 1 of (layer, split) when both exist.
    void editEnvelope(int layer, int split, int n, int d, void (SplitParameterSet::*edit)(int envelope, int index));
    // Runs one of the routings on (layer, split) when that split exists.
    void route(int layer, int split, void (*routing)(RuleContext&, int));

    mutable std::recursive_mutex mutex_;
    const InstrumentSource* document_ = nullptr;
    const SamplePoolView* pool_ = nullptr;
    InstrumentState state_;
};

} // namespace vtb
