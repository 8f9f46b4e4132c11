/*
 * Implements the compiler's public operations over one InstrumentState guarded by a recursive
 * mutex. Structural calls (reset, addLayer, addSplit) edit the state's layer list, split parameter
 * sets and split definitions directly. Attribute, routing, effect and assembly calls build a
 * RuleContext from the state, the document and the sample pool, then hand it to the free rule,
 * rack and assembly functions. Attribute calls run describeCall, then the matching rule, then
 * recordModification, which gathers the global split indices the host later collects with
 * takeModifiedSplits. The block accessors and instrumentWords take no lock.
 */
#include "kernel/InstrumentCompiler.h"

#include "kernel/FxRackRules.h"
#include "kernel/InstrumentAssembly.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <string>

namespace vtb {

namespace {

// Strips trailing ASCII digits to get an element's family: "Envelope2" gives "Envelope",
// "KbdTable" stays as it is, and an all-digit text becomes empty.
std::string_view withoutTrailingDigits(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9')
        --end;
    return text.substr(0, end);
}

} // namespace

InstrumentCompiler::InstrumentCompiler() {
    // Running reset here means a new compiler already holds the terminating split definition and
    // default blocks. The lock is recursive, so reset may also be called while a caller holds it.
    reset();
}

InstrumentCompiler::~InstrumentCompiler() = default;

void InstrumentCompiler::setDocument(const InstrumentSource* document) {
    const std::lock_guard lock(mutex_);
    document_ = document;
}

void InstrumentCompiler::setSamplePool(const SamplePoolView* pool) {
    const std::lock_guard lock(mutex_);
    pool_ = pool;
}

bool InstrumentCompiler::setTargetFormat(std::string_view keyword) {
    const std::lock_guard lock(mutex_);
    // The offset is set before the keyword is validated, so it follows even a rejected keyword:
    // "SNDF" gives 2, and an unknown "XYZ" gives 1 while the format stays unchanged.
    state_.pointerOffset = (keyword == "SNDF" || keyword == "SNDD") ? 2 : 1;
    const auto parsed = parseTargetFormat(keyword);
    if (!parsed)
        return false;
    state_.targetFormat = parsed;
    return true;
}

std::optional<TargetFormat> InstrumentCompiler::targetFormat() const {
    const std::lock_guard lock(mutex_);
    return state_.targetFormat;
}

int InstrumentCompiler::pointerOffset() const {
    const std::lock_guard lock(mutex_);
    return state_.pointerOffset;
}

void InstrumentCompiler::setBaseAddress(std::uint32_t address) {
    const std::lock_guard lock(mutex_);
    state_.baseAddress = address;
}

std::uint32_t InstrumentCompiler::baseAddress() const {
    const std::lock_guard lock(mutex_);
    return state_.baseAddress;
}

// ---------------------------------------------------------------------------------------------------
// Structure

void InstrumentCompiler::reset() {
    const std::lock_guard lock(mutex_);
    state_.layers.clear();
    // The current split parameter sets go to the store's keep; addSplit later draws sets from the
    // same store with take, by algorithm and format.
    state_.splitSetStore.keep(state_.splitSets);
    state_.splitDefinitions.clear();
    // The instrument-wide blocks start over too: nothing of the previous instrument may leak into the
    // next one whose document happens not to set it.
    state_.flags = InstrumentFlags();
    state_.fxRackPointer = FXRackPointer();
    state_.asvBlocks = {};
    // The tuning table restarts in sixteen-bit mode over keys 0..127, and tuningDirty marks it to
    // be written again.
    state_.tuningBlock = Kbd(Kbd::Mode::SixteenBit);
    state_.tuningBlock.setKeyRange(0, 127);
    state_.tuningDirty = true;
    // One definition with End = 1 exists even with no splits, and addSplit reuses it for the first
    // split. This keeps one split definition per split parameter set once any split exists.
    auto terminating = std::make_unique<SplitDefinition>();
    state_.write(*terminating, "End", 1);
    state_.splitDefinitions.push_back(std::move(terminating));
    state_.modifiedSplits.clear();
}

void InstrumentCompiler::addLayer(int index) {
    const std::lock_guard lock(mutex_);
    const int countBefore = static_cast<int>(state_.layers.size());
    // Out-of-range indices are clamped: with two layers, index 7 appends at 2 and index -1 inserts
    // at the front.
    const int position = std::clamp(index, 0, countBefore);
    auto layer = std::make_unique<LayerDefinition>();
    state_.write(*layer, "Kof", 0);
    state_.write(*layer, "SplitNb", 0);
    state_.layers.insert(state_.layers.begin() + position, std::move(layer));
    const int count = countBefore + 1;
    // SNDF keeps the layer count in the instrument flags; the other formats keep it in the front
    // layer's LayerNb, so three layers write 3 there.
    if (state_.format() == TargetFormat::SNDF) {
        state_.write(state_.flags, "LayerNb", count);
        return;
    }
    state_.write(*state_.layers.front(), "LayerNb", count);
    if (position == 0 && countBefore % 2 == 1)
        state_.write(*state_.layers[1], "LayerNb", 0);
}

void InstrumentCompiler::addSplit(int layer, int split, std::string_view algorithm, int startNote,
                                  int endNote) {
    const std::lock_guard lock(mutex_);
    // A call naming an unknown layer or a negative split does nothing, so SplitNb and the
    // definitions stay unchanged.
    if (layer < 0 || layer >= static_cast<int>(state_.layers.size()) || split < 0)
        return;
    const bool firstSplit = state_.splitSets.empty();
    // The split index is clamped to the total split count, not the layer's own count. With 5
    // splits in all and layer 1 starting at 3, split 10 becomes 5 and global 8, which is past the
    // end, so the new split is appended at global 5.
    split = std::min(split, static_cast<int>(state_.splitSets.size()));
    int global = state_.firstSplitOfLayer(layer) + split;
    const bool appending = global >= static_cast<int>(state_.splitSets.size());
    if (appending)
        global = static_cast<int>(state_.splitSets.size());

    state_.splitSets.insert(state_.splitSets.begin() + global,
                            state_.splitSetStore.take(algorithm, state_.format()));
    // The first split takes over the terminating definition made by reset instead of inserting one
    // beside it.
    if (!firstSplit)
        state_.splitDefinitions.insert(state_.splitDefinitions.begin() + global,
                                       std::make_unique<SplitDefinition>());
    SplitDefinition& definition = *state_.splitDefinitions[static_cast<std::size_t>(global)];
    state_.writeRange(definition, "StartNote", startNote);
    state_.writeRange(definition, "EndNote", endNote);
    // On append the old last definition drops End and the new last one gets End = 1. An insertion
    // in the middle leaves the last definition, and its End, as they were.
    if (appending) {
        if (state_.splitDefinitions.size() >= 2)
            state_.write(*state_.splitDefinitions[state_.splitDefinitions.size() - 2], "End", 0);
        state_.write(*state_.splitDefinitions.back(), "End", 1);
    }
    // The definition at global 0 carries the instrument's legato and repeat settings. Mn takes
    // NoLegato, and Rep is 1 only when KillSameNote reads as 0, so "1" writes Rep 0. The
    // definition pushed to index 1 has both cleared.
    if (global == 0) {
        SplitDefinition& first = *state_.splitDefinitions.front();
        state_.write(first, "Mn",
                     readInteger(ruleContext().documentValue(noIndex, noIndex, "", noIndex, "NoLegato")));
        state_.write(
            first, "Rep",
            readInteger(ruleContext().documentValue(noIndex, noIndex, "", noIndex, "KillSameNote")) == 0
                ? 1
                : 0);
        if (state_.splitDefinitions.size() > 1) {
            state_.write(*state_.splitDefinitions[1], "Mn", 0);
            state_.write(*state_.splitDefinitions[1], "Rep", 0);
        }
    }
    LayerDefinition& owner = *state_.layers[static_cast<std::size_t>(layer)];
    // The owning layer's SplitNb grows by one whether the split was inserted or appended.
    state_.write(owner, "SplitNb", owner.splitCount() + 1);
}

int InstrumentCompiler::splitCount(int layer) const {
    const std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= static_cast<int>(state_.layers.size()))
        return 0;
    return state_.layers[static_cast<std::size_t>(layer)]->splitCount();
}

int InstrumentCompiler::layerCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(state_.layers.size());
}

int InstrumentCompiler::totalSplitCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(state_.splitSets.size());
}

int InstrumentCompiler::globalSplitIndex(int layer, int split) const {
    const std::lock_guard lock(mutex_);
    return state_.globalSplitIndex(layer, split);
}

// This accessor and the next three take no lock and return null for an index out of range.
ASV* InstrumentCompiler::asvBlock(int group) {
    return state_.asvBlock(group);
}

LayerDefinition* InstrumentCompiler::layerDefinition(int layer) {
    return layer >= 0 && layer < static_cast<int>(state_.layers.size())
               ? state_.layers[static_cast<std::size_t>(layer)].get()
               : nullptr;
}

SplitDefinition* InstrumentCompiler::splitDefinition(int globalIndex) {
    return globalIndex >= 0 && globalIndex < static_cast<int>(state_.splitDefinitions.size())
               ? state_.splitDefinitions[static_cast<std::size_t>(globalIndex)].get()
               : nullptr;
}

SplitParameterSet* InstrumentCompiler::splitSet(int globalIndex) {
    return globalIndex >= 0 && globalIndex < static_cast<int>(state_.splitSets.size())
               ? state_.splitSets[static_cast<std::size_t>(globalIndex)].get()
               : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Attribute dispatch

std::optional<RuleScope> InstrumentCompiler::describeCall(AttributeCall& call) const {
    // Fills in the family and trailingNumber's reading of the element, then picks the scope. A
    // negative layer means the instrument whatever the split is. A layer is range-checked only for
    // layer scope; for split scope, globalSplitIndex returning -1 rejects a missing layer or
    // split.
    call.elementFamily = withoutTrailingDigits(call.element);
    call.elementNumber = trailingNumber(call.element);
    if (call.layer < 0)
        return RuleScope::Instrument;
    if (call.split < 0) {
        if (call.layer >= static_cast<int>(state_.layers.size()))
            return std::nullopt;
        return RuleScope::Layer;
    }
    call.globalIndex = state_.globalSplitIndex(call.layer, call.split);
    if (call.globalIndex < 0)
        return std::nullopt;
    return RuleScope::Split;
}

std::string InstrumentCompiler::applyAttribute(std::string_view element, int layer, int split, int subIndex,
                                               std::string_view attribute, std::string_view value) {
    const std::lock_guard lock(mutex_);
    AttributeCall call{.element = element,
                       .layer = layer,
                       .split = split,
                       .subIndex = subIndex,
                       .attribute = attribute,
                       .value = value};
    const std::optional<RuleScope> scope = describeCall(call);
    if (!scope)
        return {};
    const RuleRow* match = findRule(*scope, call.elementFamily, attribute);
    RuleContext context = ruleContext();
    // With no matching rule the correction is empty, yet the call is still recorded as a
    // modification.
    std::string corrected = match != nullptr ? match->rule(context, call) : std::string();
    recordModification(call);
    return corrected;
}

bool InstrumentCompiler::followsInstrumentAttribute(std::string_view element, std::string_view attribute) const {
    // Takes no lock and strips digits as describeCall does, so "Envelope2" and "Envelope" find the
    // same instrument rule.
    return findRule(RuleScope::Instrument, withoutTrailingDigits(element), attribute) != nullptr;
}

std::string InstrumentCompiler::readAttribute(int layer, int split, std::string_view element, int subIndex,
                                              std::string_view attribute) {
    const std::lock_guard lock(mutex_);
    AttributeCall call{
        .element = element, .layer = layer, .split = split, .subIndex = subIndex, .attribute = attribute};
    const std::optional<RuleScope> scope = describeCall(call);
    if (!scope)
        return {};
    const ReverseRow* match = findReverseRule(*scope, call.elementFamily, attribute);
    if (match == nullptr)
        return {};
    // A reverse row without a read function always answers with its fixed text.
    if (match->read == nullptr)
        return match->fixedText;
    return match->read(ruleContext(), call);
}

std::vector<LayerTablePoint> InstrumentCompiler::readLayerTable(int layer, int number) {
    const std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= static_cast<int>(state_.layers.size()))
        return {};
    // The vtb:: qualifier is needed because unqualified lookup inside a member function would find
    // this member of the same name.
    return vtb::readLayerTable(ruleContext(), layer, number);
}

std::string InstrumentCompiler::readFxAttribute(int slot, std::string_view element, int subIndex,
                                                std::string_view attribute) const {
    const std::lock_guard lock(mutex_);
    return vtb::readFxAttribute(slot, element, subIndex, attribute);
}

void InstrumentCompiler::recordModification(const AttributeCall& call) {
    if (call.layer < 0)
        return;
    if (call.split < 0) {
        // At layer scope only keyboard-table elements change split words, and they mark every
        // split of the layer. Layer 1 with first split 3 and two splits marks 3 and 4.
        if (call.elementFamily != "KbdTable")
            return;
        const int first = state_.firstSplitOfLayer(call.layer);
        const int count = state_.layers[static_cast<std::size_t>(call.layer)]->splitCount();
        for (int index = first; index < first + count; ++index)
            state_.modifiedSplits.insert(index);
        return;
    }
    // At split scope, attributes of child elements always count, but attributes of the split
    // itself count only for these four names.
    if (call.element.empty() && call.attribute != "StartNote" && call.attribute != "EndNote" &&
        call.attribute != "RealTimeGroup" && call.attribute != "Selected")
        return;
    // A document is replayed split after split: most attributes belong to the split recorded last.
    std::set<int>& modified = state_.modifiedSplits;
    // Returning early when the highest recorded index already equals this one avoids repeated set
    // inserts while a split's attributes are replayed. Any other index is inserted, and the set
    // drops duplicates.
    if (!modified.empty() && *modified.rbegin() == call.globalIndex)
        return;
    modified.insert(call.globalIndex);
}

std::set<int> InstrumentCompiler::modifiedSplits() const {
    const std::lock_guard lock(mutex_);
    return state_.modifiedSplits;
}

std::set<int> InstrumentCompiler::takeModifiedSplits() {
    const std::lock_guard lock(mutex_);
    std::set<int> taken;
    // The swap hands the set over and leaves the state's set empty, so each change is reported
    // once.
    taken.swap(state_.modifiedSplits);
    return taken;
}

// ---------------------------------------------------------------------------------------------------
// Envelope segments

int InstrumentCompiler::envelopeSegmentCount(int layer, int split, int n) const {
    const std::lock_guard lock(mutex_);
    const int global = state_.globalSplitIndex(layer, split);
    // n must be 1..3 and maps to envelopes 0..2. The count is given in document terms, so 2 chip
    // segments report 3.
    if (global < 0 || n < 1 || n > 3)
        return 0;
    return state_.splitSets[static_cast<std::size_t>(global)]->segmentCount(n - 1) + 1;
}

void InstrumentCompiler::editEnvelope(int layer, int split, int n, int d,
                                      void (SplitParameterSet::*edit)(int envelope, int index)) {
    const std::lock_guard lock(mutex_);
    const int global = state_.globalSplitIndex(layer, split);
    if (global < 0 || n < 1 || n > 3)
        return;
    (state_.splitSets[static_cast<std::size_t>(global)].get()->*edit)(n - 1, d - 1);
    state_.modifiedSplits.insert(global);
}

void InstrumentCompiler::insertEnvelopeSegment(int layer, int split, int n, int d) {
    editEnvelope(layer, split, n, d, &SplitParameterSet::insertSegment);
}

void InstrumentCompiler::removeEnvelopeSegment(int layer, int split, int n, int d) {
    editEnvelope(layer, split, n, d, &SplitParameterSet::removeSegment);
}

void InstrumentCompiler::matchEnvelopeSegments(int layer, int split) {
    const std::lock_guard lock(mutex_);
    const int global = state_.globalSplitIndex(layer, split);
    if (global < 0)
        return;
    SplitParameterSet& set = *state_.splitSets[static_cast<std::size_t>(global)];
    for (int envelope = 0; envelope < 3; ++envelope) {
        const std::int64_t documentCount = readInteger(ruleContext().documentValue(
            layer, split, "Envelope" + std::to_string(envelope + 1), noIndex, "SegmentNb"));
        // The document's SegmentNb minus one is clamped to 0..EG::kMaximumSegments: "4" asks for 3
        // chip segments, and 0 or 1 asks for none.
        const int wanted =
            static_cast<int>(std::clamp<std::int64_t>(documentCount - 1, 0, EG::kMaximumSegments));
        // Segments are added at the end and removed from the end, so the leading segments keep
        // their parameters.
        while (set.segmentCount(envelope) < wanted)
            set.insertSegment(envelope, set.segmentCount(envelope));
        while (set.segmentCount(envelope) > wanted)
            set.removeSegment(envelope, set.segmentCount(envelope) - 1);
    }
}

void InstrumentCompiler::route(int layer, int split, void (*routing)(RuleContext&, int)) {
    const std::lock_guard lock(mutex_);
    const int global = state_.globalSplitIndex(layer, split);
    RuleContext context = ruleContext();
    // The context is built either way, but the routing runs only for an existing split.
    if (global >= 0)
        routing(context, global);
}

void InstrumentCompiler::routeEnvelopes(int layer, int split) {
    route(layer, split, vtb::routeEnvelopes);
}

void InstrumentCompiler::routeModulators(int layer, int split) {
    route(layer, split, vtb::routeModulators);
}

void InstrumentCompiler::routeKeyboardTables(int layer, int split) {
    route(layer, split, vtb::routeKeyboardTables);
}

int InstrumentCompiler::copyInstrument(std::span<std::int16_t> destination) const {
    const std::lock_guard lock(mutex_);
    // Bounded by the recorded total, the buffer's real size and the destination. A total of 300
    // with 256 buffered words and room for 1000 copies 256.
    const int count = std::min({state_.totalWords, static_cast<int>(state_.headerWords.size()),
                                static_cast<int>(destination.size())});
    std::copy_n(state_.headerWords.begin(), count, destination.begin());
    return count;
}

int InstrumentCompiler::totalWords() const {
    const std::lock_guard lock(mutex_);
    return state_.totalWords;
}

std::span<const std::int16_t> InstrumentCompiler::instrumentWords() const {
    // Unlocked. The max with 0 keeps a negative totalWords from converting to a huge size_t, and
    // the min keeps the view inside the buffer.
    return std::span<const std::int16_t>(state_.headerWords)
        .first(std::min(static_cast<std::size_t>(std::max(state_.totalWords, 0)), state_.headerWords.size()));
}

void InstrumentCompiler::applyFxAttribute(int slot, std::string_view element, int subIndex,
                                          std::string_view attribute, std::string_view value) {
    const std::lock_guard lock(mutex_);
    RuleContext context = ruleContext();
    vtb::applyFxAttribute(context, slot, element, subIndex, attribute, value);
}

int InstrumentCompiler::fxTypeCode(std::string_view name) {
    return vtb::fxTypeCode(name);
}

kernelObject* InstrumentCompiler::fxBlock(std::string_view name) {
    // Unlocked, like the other block accessors; the block is looked up in the state by effect type
    // name.
    return vtb::fxBlock(state_, name);
}

int InstrumentCompiler::layoutSplit(SplitParameterSet& set, int layer, int split, std::int16_t* destination,
                                    std::uint32_t address, TargetFormat format, int alignment) {
    const std::lock_guard lock(mutex_);
    RuleContext context = ruleContext();
    // A null destination gives a size-only layout. Otherwise the area is built in a local vector
    // and copied, so destination must have room for every word the layout appended.
    if (destination == nullptr)
        return vtb::layoutSplit(context, set, layer, split, nullptr, address, format, alignment);
    std::vector<std::int16_t> area;
    const int size = vtb::layoutSplit(context, set, layer, split, &area, address, format, alignment);
    std::copy(area.begin(), area.end(), destination);
    return size;
}

int InstrumentCompiler::writeInstrumentHeader() {
    const std::lock_guard lock(mutex_);
    RuleContext context = ruleContext();
    return vtb::writeInstrumentHeader(context);
}

int InstrumentCompiler::writeInstrument(bool sizeOnly) {
    const std::lock_guard lock(mutex_);
    RuleContext context = ruleContext();
    // Takes the lock once for the whole assembly, so no other public operation can change the
    // state while the words are laid out.
    return vtb::writeInstrument(context, sizeOnly);
}

std::set<std::string> InstrumentCompiler::unplacedWrites() const {
    const std::lock_guard lock(mutex_);
    return state_.unplacedWrites;
}

} // namespace vtb
