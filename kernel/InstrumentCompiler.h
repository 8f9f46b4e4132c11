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
    // instrument, split < 0 the layer; subIndex is the index of a repeated child element, or -3.
    std::string applyAttribute(std::string_view element, int layer, int split, int subIndex,
                               std::string_view attribute, std::string_view value);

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
    // band (0..3) of a "ParametricEQ" band attribute, else -3.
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

    // One applyAttribute call as the rules see it.
    struct AttributeCall {
        std::string_view element;
        std::string_view elementFamily; // element without its number
        int elementNumber = 0;
        int layer = -3;
        int split = -3;
        int subIndex = -3;
        std::string_view attribute;
        std::string_view value;
        int globalIndex = -1; // split attributes: the split's global index
    };
    enum class RuleScope { Instrument, Layer, Split };

  private:
    using Rule = std::string (InstrumentCompiler::*)(const AttributeCall&);
    // One translation rule: the attributes of `element` (without its number; empty for the root, layer
    // or split itself) at one level. An empty attribute matches every attribute of the element.
    struct RuleRow {
        RuleScope scope;
        std::string element;
        std::string attribute;
        Rule rule;
    };
    static const std::vector<RuleRow>& rules();
    static std::vector<RuleRow> buildRules();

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
    [[nodiscard]] SplitParameterSet& splitSetOf(const AttributeCall& call);
    [[nodiscard]] std::string splitValue(const AttributeCall& call, std::string_view element,
                                         std::string_view attribute) const;
    std::string applyStartNote(const AttributeCall& call);
    std::string applyEndNote(const AttributeCall& call);
    std::string applyMinVel(const AttributeCall& call);
    std::string applyMaxVel(const AttributeCall& call);
    std::string applyRealTimeGroup(const AttributeCall& call);
    // Envelopes, LFOs and routing (ModulationRules.cpp).
    void routeEnvelopesOf(int globalIndex);
    void routeModulatorsOf(int globalIndex);
    void routeKeyboardTablesOf(int globalIndex);
    [[nodiscard]] double envelopeLevel(const AttributeCall& call, std::int64_t segment) const;
    void setSustainCode(const AttributeCall& call, std::int64_t sustain, int code);
    std::string applyEnvelope(const AttributeCall& call);
    std::string applyEnvelopeCodes(const AttributeCall& call);
    std::string applyLfo(const AttributeCall& call);
    // Insert-effect rack (FxRackRules.cpp).
    void createEffectBlocks();
    // Writes the rack at word `position` of the instrument; returns its size.
    int writeFxRack(int position);
    // FM operators (FmRules.cpp).
    std::string applyFmWaveform(const AttributeCall& call);
    std::string applyFmOperator(const AttributeCall& call);
    // Levels, filter and velocity modulation (LevelRules.cpp).
    [[nodiscard]] bool legacyVelocity() const;
    std::string applyVelocity(const AttributeCall& call);
    std::string applyOscAmpAmplitude(const AttributeCall& call);
    std::string applyTargetKeyboardTable(const AttributeCall& call);
    std::string applyFilterType(const AttributeCall& call);
    std::string applyFilterSlope(const AttributeCall& call);
    std::string applySoftClipping(const AttributeCall& call);
    std::string applyFilterFrequency(const AttributeCall& call);
    std::string applyFilterEnvelopeAmount(const AttributeCall& call);
    std::string applyTargetLfoAmount(const AttributeCall& call);
    std::string applyFilterOffset(const AttributeCall& call);
    std::string applyResonance(const AttributeCall& call);
    std::string applyAmplifierVolume(const AttributeCall& call);
    std::string applyMixerLevels(const AttributeCall& call);
    std::string applyFxSend(const AttributeCall& call);
    // Sample playback (WaveRules.cpp).
    [[nodiscard]] int sampleIndexOf(const AttributeCall& call) const;
    [[nodiscard]] std::string channelSuffixOf(const AttributeCall& call) const;
    [[nodiscard]] std::int64_t sampleBase(const AttributeCall& call, int index, bool right) const;
    void checkLongSample(const AttributeCall& call);
    // Runs the rule of another attribute of the split with its value in the document (when it has one).
    std::string reapply(const AttributeCall& call, std::string_view element, std::string_view attribute);
    std::string applySampleFile(const AttributeCall& call);
    std::string applySampleFormat(const AttributeCall& call);
    std::string applyChannel(const AttributeCall& call);
    std::string applyBits(const AttributeCall& call);
    std::string applyWaveDelay(const AttributeCall& call);
    std::string applySampleStart(const AttributeCall& call);
    std::string applyLegatoStartOffset(const AttributeCall& call);
    std::string applyLoopType(const AttributeCall& call);
    std::string applyLoopStart(const AttributeCall& call);
    void applyLoopStartWith(const AttributeCall& call, std::string_view loopType);
    std::string applyLoopEnd(const AttributeCall& call);
    std::string applyLoopTuning(const AttributeCall& call);
    std::string applyPitch(const AttributeCall& call);
    std::string applyWaveKeyboardType(const AttributeCall& call);
    std::string applyPitchEnvelopeAmount(const AttributeCall& call);
    std::string applyPitchLfoAmount(const AttributeCall& call);

    mutable std::recursive_mutex mutex_;
    const InstrumentSource* document_ = nullptr;
    const SamplePoolView* pool_ = nullptr;
    std::optional<TargetFormat> targetFormat_;
    int pointerOffset_ = 1;
    std::uint32_t baseAddress_ = 0;
    InstrumentFlags flags_;
    FXRackPointer fxRackPointer_;
    Kbd tuningBlock_{Kbd::Mode::SixteenBit};
    bool tuningDirty_ = true;
    std::array<ASV, 3> asvBlocks_;
    std::array<std::unique_ptr<kernelObject>, 9> effectBlocks_;
    int fxConfiguration_ = 0;
    std::vector<std::unique_ptr<LayerDefinition>> layers_;
    std::vector<std::unique_ptr<SplitDefinition>> splitDefinitions_;
    std::vector<std::unique_ptr<SplitParameterSet>> splitSets_;
    std::vector<std::int16_t> headerWords_;
    int totalWords_ = 0;
    std::set<int> modifiedSplits_;
};

} // namespace vtb
