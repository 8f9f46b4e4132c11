#include "kernel/InstrumentCompiler.h"

#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/SamplePoolView.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vtb {

namespace {

using Scope = InstrumentCompiler::RuleScope;

constexpr int kNone = InstrumentSource::kNone;

std::string_view withoutTrailingDigits(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9')
        --end;
    return text.substr(0, end);
}

// Linear interpolation over the points of a table element, one point advanced per key, the way the
// chip's tables are defined (ascending keys, a point at 0 and one at 127).
struct TablePoint {
    int key = 0;
    double value = 0.0;
};

template <typename Store>
void interpolateTable(const std::vector<TablePoint>& points, int firstKey, int lastKey, double scale,
                      Store store) {
    if (points.size() < 2)
        return;
    std::size_t next = 1;
    while (next + 1 < points.size() && points[next].key < firstKey)
        ++next;
    TablePoint a = points[next - 1];
    TablePoint b = points[next];
    for (int key = firstKey; key <= lastKey; ++key) {
        if (b.key < key && next + 1 < points.size()) {
            a = b;
            b = points[++next];
        }
        const double t = b.key == a.key ? 0.0 : static_cast<double>(key - a.key) / (b.key - a.key);
        store(key, roundHalfUp(((1.0 - t) * a.value + t * b.value) * scale));
    }
}

} // namespace

const std::vector<InstrumentCompiler::RuleRow>& InstrumentCompiler::rules() {
    static const std::vector<RuleRow> table = buildRules();
    return table;
}

std::vector<InstrumentCompiler::RuleRow> InstrumentCompiler::buildRules() {
    using C = InstrumentCompiler;
    std::vector<RuleRow> table{
        // {scope, element, attribute, rule}
        {Scope::Instrument, "", "KeyOffEnvModulation", &C::applyKeyOffEnvModulation},
        {Scope::Instrument, "", "NoLegato", &C::applyNoLegato},
        {Scope::Instrument, "", "LegatoMode", &C::applyLegatoMode},
        {Scope::Instrument, "", "AcousticLegatoTransitionSmoothness", &C::applyLegatoSmoothness},
        {Scope::Instrument, "", "KillSameNote", &C::applyKillSameNote},
        {Scope::Instrument, "AutoSampleVariation", "", &C::applyAutoSampleVariationMode},
        {Scope::Instrument, "AutoSampleVarGroup", "", &C::applyAutoSampleVariationMode},
        {Scope::Instrument, "TuningTable", "", &C::applyTuningTable},
        {Scope::Layer, "", "Trigger", &C::applyTrigger},
        {Scope::Layer, "", "KeyOffIgnored", &C::applyKeyOffIgnored},
        {Scope::Layer, "", "KeyOffVolModulation", &C::applyKeyOffVolModulation},
        {Scope::Layer, "", "KeyOffSplitSelection", &C::applyKeyOffSplitSelection},
        {Scope::Layer, "", "AutoSampleVarGroup", &C::applyAutoSampleVarGroup},
        {Scope::Layer, "KbdTable", "", &C::applyKeyboardTable},
        {Scope::Split, "", "StartNote", &C::applyStartNote},
        {Scope::Split, "", "EndNote", &C::applyEndNote},
        {Scope::Split, "", "MinVel", &C::applyMinVel},
        {Scope::Split, "", "MaxVel", &C::applyMaxVel},
        {Scope::Split, "", "RealTimeGroup", &C::applyRealTimeGroup},
        // Envelopes and LFOs.
        {Scope::Split, "Envelope", "Level", &C::applyEnvelope},
        {Scope::Split, "Envelope", "Rate", &C::applyEnvelope},
        {Scope::Split, "Envelope", "VelScaling", &C::applyEnvelope},
        {Scope::Split, "Envelope", "KbdTable", &C::applyEnvelope},
        {Scope::Split, "Envelope", "SustainPoint", &C::applyEnvelopeCodes},
        {Scope::Split, "Envelope", "LoopStart", &C::applyEnvelopeCodes},
        {Scope::Split, "LFO", "Waveform", &C::applyLfo},
        {Scope::Split, "LFO", "Frequency", &C::applyLfo},
        {Scope::Split, "LFO", "Delay", &C::applyLfo},
        {Scope::Split, "LFO", "Attack", &C::applyLfo},
        // FM operators.
        {Scope::Split, "FM_Waveform", "Waveform", &C::applyFmWaveform},
        {Scope::Split, "FM_Operator", "", &C::applyFmOperator},
        // Levels, filter and mixer.
        {Scope::Split, "OscAmp", "Amplitude", &C::applyOscAmpAmplitude},
        {Scope::Split, "OscAmp", "KbdTable", &C::applyTargetKeyboardTable},
        {Scope::Split, "Filter", "FilterType", &C::applyFilterType},
        {Scope::Split, "Filter", "FilterSlope", &C::applyFilterSlope},
        {Scope::Split, "Filter", "SoftClipping", &C::applySoftClipping},
        {Scope::Split, "Filter", "Frequency", &C::applyFilterFrequency},
        {Scope::Split, "Filter", "KbdTable", &C::applyTargetKeyboardTable},
        {Scope::Split, "Filter", "Env2Amount", &C::applyFilterEnvelopeAmount},
        {Scope::Split, "Filter", "LFO2Amount", &C::applyTargetLfoAmount},
        {Scope::Split, "Filter", "FreqOffset", &C::applyFilterOffset},
        {Scope::Split, "Filter", "Resonance", &C::applyResonance},
        {Scope::Split, "Amplifier", "Volume", &C::applyAmplifierVolume},
        {Scope::Split, "Amplifier", "KbdTable", &C::applyTargetKeyboardTable},
        {Scope::Split, "Amplifier", "LFO2Amount", &C::applyTargetLfoAmount},
        {Scope::Split, "Mixer", "Volume", &C::applyMixerLevels},
        {Scope::Split, "Mixer", "Pan", &C::applyMixerLevels},
        {Scope::Split, "Mixer", "FxSend", &C::applyFxSend},
        // Sample playback.
        {Scope::Split, "Wave", "SampleName", &C::applySampleFile},
        {Scope::Split, "Wave", "SamplePath", &C::applySampleFile},
        {Scope::Split, "Wave", "SampleRate", &C::applySampleFormat},
        {Scope::Split, "Wave", "UnityNote", &C::applySampleFormat},
        {Scope::Split, "Wave", "Channel", &C::applyChannel},
        {Scope::Split, "Wave", "Bits", &C::applyBits},
        {Scope::Split, "Wave", "Delay", &C::applyWaveDelay},
        {Scope::Split, "Wave", "SampleStart", &C::applySampleStart},
        {Scope::Split, "Wave", "LegatoStartOffset", &C::applyLegatoStartOffset},
        {Scope::Split, "Wave", "LoopType", &C::applyLoopType},
        {Scope::Split, "Wave", "LoopStart", &C::applyLoopStart},
        {Scope::Split, "Wave", "LoopEnd", &C::applyLoopEnd},
        {Scope::Split, "Wave", "LoopTuning", &C::applyLoopTuning},
        {Scope::Split, "Wave", "CoarseTune", &C::applyPitch},
        {Scope::Split, "Wave", "FineTune", &C::applyPitch},
        {Scope::Split, "Wave", "KbdType", &C::applyWaveKeyboardType},
        {Scope::Split, "Wave", "Env3Amount", &C::applyPitchEnvelopeAmount},
        {Scope::Split, "Wave", "LFO1Amount", &C::applyPitchLfoAmount},
    };
    // The velocity attributes of the three modulated level targets share one rule.
    static constexpr std::array<std::string_view, 7> kVelocityAttributes{
        "VelOffset", "VelSlope", "MinVelModX", "MaxVelModX", "MinVelModY", "MaxVelModY", "VelCurve"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVelocityTargets{
        {{"OscAmp", ""}, {"Amplifier", ""}, {"Filter", "Freq"}, {"Filter", "Reso"}}};
    for (const auto& [element, prefix] : kVelocityTargets)
        for (const std::string_view attribute : kVelocityAttributes)
            table.push_back({Scope::Split, std::string(element), std::string(prefix) + std::string(attribute),
                             &C::applyVelocity});
    return table;
}

InstrumentCompiler::InstrumentCompiler() {
    createEffectBlocks();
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
    pointerOffset_ = (keyword == "SNDF" || keyword == "SNDD") ? 2 : 1;
    const auto parsed = parseTargetFormat(keyword);
    if (!parsed)
        return false;
    targetFormat_ = parsed;
    return true;
}

std::optional<TargetFormat> InstrumentCompiler::targetFormat() const {
    const std::lock_guard lock(mutex_);
    return targetFormat_;
}

int InstrumentCompiler::pointerOffset() const {
    const std::lock_guard lock(mutex_);
    return pointerOffset_;
}

void InstrumentCompiler::setBaseAddress(std::uint32_t address) {
    const std::lock_guard lock(mutex_);
    baseAddress_ = address;
}

std::uint32_t InstrumentCompiler::baseAddress() const {
    const std::lock_guard lock(mutex_);
    return baseAddress_;
}

// Until a format is set the structure is built as for SNDD, the format every unknown target compiles
// as; writing needs a format (see writeInstrument).
TargetFormat InstrumentCompiler::format() const {
    return targetFormat_.value_or(TargetFormat::SNDD);
}

std::string InstrumentCompiler::documentValue(int layer, int split, std::string_view element, int subIndex,
                                              std::string_view attribute) const {
    return document_ != nullptr ? document_->getValue(layer, split, element, subIndex, attribute)
                                : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Structure

void InstrumentCompiler::reset() {
    const std::lock_guard lock(mutex_);
    layers_.clear();
    splitSets_.clear();
    splitDefinitions_.clear();
    // The instrument-wide blocks start over too: nothing of the previous instrument may leak into the
    // next one whose document happens not to set it.
    flags_ = InstrumentFlags();
    fxRackPointer_ = FXRackPointer();
    asvBlocks_ = {};
    tuningBlock_ = Kbd(Kbd::Mode::SixteenBit);
    tuningBlock_.setKeyRange(0, 127);
    tuningDirty_ = true;
    auto terminating = std::make_unique<SplitDefinition>();
    terminating->setParameter("End", 1);
    splitDefinitions_.push_back(std::move(terminating));
    modifiedSplits_.clear();
}

void InstrumentCompiler::addLayer(int index) {
    const std::lock_guard lock(mutex_);
    const int countBefore = static_cast<int>(layers_.size());
    const int position = std::clamp(index, 0, countBefore);
    auto layer = std::make_unique<LayerDefinition>();
    layer->setParameter("Kof", 0);
    layer->setParameter("SplitNb", 0);
    layers_.insert(layers_.begin() + position, std::move(layer));
    const int count = countBefore + 1;
    if (format() == TargetFormat::SNDF) {
        flags_.setParameter("LayerNb", count);
        return;
    }
    layers_.front()->setParameter("LayerNb", count);
    if (position == 0 && countBefore % 2 == 1)
        layers_[1]->setParameter("LayerNb", 0);
}

void InstrumentCompiler::addSplit(int layer, int split, std::string_view algorithm, int startNote,
                                  int endNote) {
    const std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || split < 0)
        return;
    const bool firstSplit = splitSets_.empty();
    split = std::min(split, static_cast<int>(splitSets_.size()));
    int global = firstSplitOfLayer(layer) + split;
    const bool appending = global >= static_cast<int>(splitSets_.size());
    if (appending)
        global = static_cast<int>(splitSets_.size());

    splitSets_.insert(splitSets_.begin() + global, std::make_unique<SplitParameterSet>(algorithm, format()));
    if (!firstSplit)
        splitDefinitions_.insert(splitDefinitions_.begin() + global, std::make_unique<SplitDefinition>());
    SplitDefinition& definition = *splitDefinitions_[static_cast<std::size_t>(global)];
    definition.setRangeParameter("StartNote", startNote);
    definition.setRangeParameter("EndNote", endNote);
    if (appending) {
        if (splitDefinitions_.size() >= 2)
            splitDefinitions_[splitDefinitions_.size() - 2]->setParameter("End", 0);
        splitDefinitions_.back()->setParameter("End", 1);
    }
    if (global == 0) {
        SplitDefinition& first = *splitDefinitions_.front();
        first.setParameter("Mn", readInteger(documentValue(kNone, kNone, "", kNone, "NoLegato")));
        first.setParameter("Rep",
                           readInteger(documentValue(kNone, kNone, "", kNone, "KillSameNote")) == 0 ? 1 : 0);
        if (splitDefinitions_.size() > 1) {
            splitDefinitions_[1]->setParameter("Mn", 0);
            splitDefinitions_[1]->setParameter("Rep", 0);
        }
    }
    LayerDefinition& owner = *layers_[static_cast<std::size_t>(layer)];
    owner.setParameter("SplitNb", owner.getParameter("SplitNb") + 1);
}

int InstrumentCompiler::splitCount(int layer) const {
    const std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= static_cast<int>(layers_.size()))
        return 0;
    return layers_[static_cast<std::size_t>(layer)]->getParameter("SplitNb");
}

int InstrumentCompiler::layerCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(layers_.size());
}

int InstrumentCompiler::totalSplitCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(splitSets_.size());
}

int InstrumentCompiler::firstSplitOfLayer(int layer) const {
    int first = 0;
    for (int index = 0; index < layer && index < static_cast<int>(layers_.size()); ++index)
        first += layers_[static_cast<std::size_t>(index)]->getParameter("SplitNb");
    return first;
}

int InstrumentCompiler::globalSplitIndex(int layer, int split) const {
    const std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || split < 0 ||
        split >= layers_[static_cast<std::size_t>(layer)]->getParameter("SplitNb"))
        return -1;
    const int global = firstSplitOfLayer(layer) + split;
    return global < static_cast<int>(splitSets_.size()) ? global : -1;
}

int InstrumentCompiler::layerOfSplit(int globalIndex) const {
    int first = 0;
    for (int layer = 0; layer < static_cast<int>(layers_.size()); ++layer) {
        const int count = layers_[static_cast<std::size_t>(layer)]->getParameter("SplitNb");
        if (globalIndex < first + count)
            return layer;
        first += count;
    }
    return -1;
}

ASV* InstrumentCompiler::asvBlock(int group) {
    return group >= 1 && group <= 3 ? &asvBlocks_[static_cast<std::size_t>(group - 1)] : nullptr;
}

LayerDefinition* InstrumentCompiler::layerDefinition(int layer) {
    return layer >= 0 && layer < static_cast<int>(layers_.size())
               ? layers_[static_cast<std::size_t>(layer)].get()
               : nullptr;
}

SplitDefinition* InstrumentCompiler::splitDefinition(int globalIndex) {
    return globalIndex >= 0 && globalIndex < static_cast<int>(splitDefinitions_.size())
               ? splitDefinitions_[static_cast<std::size_t>(globalIndex)].get()
               : nullptr;
}

SplitParameterSet* InstrumentCompiler::splitSet(int globalIndex) {
    return globalIndex >= 0 && globalIndex < static_cast<int>(splitSets_.size())
               ? splitSets_[static_cast<std::size_t>(globalIndex)].get()
               : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Attribute dispatch

std::string InstrumentCompiler::applyAttribute(std::string_view element, int layer, int split, int subIndex,
                                               std::string_view attribute, std::string_view value) {
    const std::lock_guard lock(mutex_);
    AttributeCall call;
    call.element = element;
    call.elementFamily = withoutTrailingDigits(element);
    call.elementNumber = trailingNumber(element);
    call.layer = layer;
    call.split = split;
    call.subIndex = subIndex;
    call.attribute = attribute;
    call.value = value;

    Scope scope = Scope::Split;
    if (layer < 0) {
        scope = Scope::Instrument;
    } else if (split < 0) {
        scope = Scope::Layer;
        if (layer >= static_cast<int>(layers_.size()))
            return {};
    } else {
        call.globalIndex = globalSplitIndex(layer, split);
        if (call.globalIndex < 0)
            return {};
    }

    const RuleRow* match = nullptr;
    for (const RuleRow& row : rules()) {
        if (row.scope != scope || row.element != call.elementFamily)
            continue;
        if (row.attribute == attribute) {
            match = &row;
            break;
        }
        if (row.attribute.empty() && match == nullptr)
            match = &row;
    }
    std::string corrected = match != nullptr ? (this->*match->rule)(call) : std::string();
    recordModification(call);
    return corrected;
}

void InstrumentCompiler::recordModification(const AttributeCall& call) {
    if (call.layer < 0)
        return;
    if (call.split < 0) {
        if (call.elementFamily != "KbdTable")
            return;
        const int first = firstSplitOfLayer(call.layer);
        const int count = layers_[static_cast<std::size_t>(call.layer)]->getParameter("SplitNb");
        for (int index = first; index < first + count; ++index)
            modifiedSplits_.insert(index);
        return;
    }
    if (call.element.empty() && call.attribute != "StartNote" && call.attribute != "EndNote" &&
        call.attribute != "RealTimeGroup" && call.attribute != "Selected")
        return;
    modifiedSplits_.insert(call.globalIndex);
}

// A changed key-off setting changes which envelopes every split carries.
void InstrumentCompiler::refreshAllSplits() {
    for (int index = 0; index < static_cast<int>(splitSets_.size()); ++index)
        routeEnvelopesOf(index);
}

std::set<int> InstrumentCompiler::modifiedSplits() const {
    const std::lock_guard lock(mutex_);
    return modifiedSplits_;
}

std::set<int> InstrumentCompiler::takeModifiedSplits() {
    const std::lock_guard lock(mutex_);
    std::set<int> taken;
    taken.swap(modifiedSplits_);
    return taken;
}

// ---------------------------------------------------------------------------------------------------
// Instrument-level rules

std::string InstrumentCompiler::applyKeyOffEnvModulation(const AttributeCall& call) {
    flags_.setParameter("KOffEG", call.value == "Off" ? 0 : trailingNumber(call.value));
    refreshAllSplits();
    return {};
}

std::string InstrumentCompiler::applyNoLegato(const AttributeCall& call) {
    splitDefinitions_.front()->setParameter("Mn", readInteger(call.value));
    return {};
}

std::string InstrumentCompiler::applyLegatoMode(const AttributeCall& call) {
    flags_.setParameter("LegatoMode", call.value == "Synthesizer"
                                          ? 0
                                          : readInteger(documentValue(kNone, kNone, "", kNone,
                                                                      "AcousticLegatoTransitionSmoothness")));
    return {};
}

std::string InstrumentCompiler::applyLegatoSmoothness(const AttributeCall& call) {
    const bool synthesizer = documentValue(kNone, kNone, "", kNone, "LegatoMode") == "Synthesizer";
    flags_.setParameter("LegatoMode", synthesizer ? 0 : readInteger(call.value));
    return {};
}

std::string InstrumentCompiler::applyKillSameNote(const AttributeCall& call) {
    const int repeat = readInteger(call.value) == 0 ? 1 : 0;
    if (isFullHeaderFormat(format())) {
        if (!layers_.empty())
            layers_.front()->setParameter("Rep", repeat);
    } else {
        splitDefinitions_.front()->setParameter("Rep", repeat);
    }
    return {};
}

std::string InstrumentCompiler::applyAutoSampleVariationMode(const AttributeCall& call) {
    // The groups are the children 0..2 of "AutoSampleVariation", or named by their own element
    // ("AutoSampleVarGroup2").
    const std::int64_t number = call.elementFamily == "AutoSampleVarGroup" ? std::int64_t{call.elementNumber}
                                                                           : std::int64_t{call.subIndex} + 1;
    ASV* group = number >= 1 && number <= 3 ? asvBlock(static_cast<int>(number)) : nullptr;
    if (group == nullptr)
        return {};
    int mode = 0;
    if (call.value == "Random no repeat")
        mode = 1;
    else if (call.value == "Round robin")
        mode = 2;
    group->setParameter(call.attribute, mode);
    return {};
}

std::string InstrumentCompiler::applyTuningTable(const AttributeCall& call) {
    if (call.attribute == "CurrentSegment")
        return {};
    tuningDirty_ = true;
    const int points = readInteger(documentValue(kNone, kNone, "TuningTable", kNone, "SegmentNb"));
    bool detuned = false;
    for (int point = 0; point < points && !detuned; ++point)
        detuned = readDouble(documentValue(kNone, kNone, "TuningTable", point, "Value")) != 0.0;
    flags_.setParameter("Tun", detuned ? 1 : 0);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Layer-level rules

std::string InstrumentCompiler::applyTrigger(const AttributeCall& call) {
    LayerDefinition& layer = *layers_[static_cast<std::size_t>(call.layer)];
    if (call.value == "Note on") {
        layer.setParameter("Kof", 0);
        layer.setParameter("KofVol",
                           readInteger(documentValue(call.layer, kNone, "", kNone, "KeyOffIgnored")));
    } else if (call.value == "Note off") {
        layer.setParameter("Kof", 1);
        layer.setParameter(
            "KofVol",
            readInteger(documentValue(call.layer, kNone, "", kNone, "KeyOffVolModulation")) == 0 ? 1 : 0);
    } else {
        return {};
    }
    bool anyKeyOff = false;
    for (int index = 0; index < static_cast<int>(layers_.size()) && !anyKeyOff; ++index) {
        const std::string trigger =
            index == call.layer ? std::string(call.value) : documentValue(index, kNone, "", kNone, "Trigger");
        anyKeyOff = trigger == "Note off";
    }
    flags_.setParameter("KOff", anyKeyOff ? 1 : 0);
    refreshAllSplits();
    return {};
}

std::string InstrumentCompiler::applyKeyOffIgnored(const AttributeCall& call) {
    if (documentValue(call.layer, kNone, "", kNone, "Trigger") == "Note on")
        layers_[static_cast<std::size_t>(call.layer)]->setParameter("KofVol", readInteger(call.value));
    return {};
}

std::string InstrumentCompiler::applyKeyOffVolModulation(const AttributeCall& call) {
    if (documentValue(call.layer, kNone, "", kNone, "Trigger") == "Note off")
        layers_[static_cast<std::size_t>(call.layer)]->setParameter("KofVol",
                                                                    readInteger(call.value) == 0 ? 1 : 0);
    return {};
}

std::string InstrumentCompiler::applyKeyOffSplitSelection(const AttributeCall& call) {
    // An unknown text selects by key-off velocity, the first choice.
    int selection = 0;
    if (call.value == "Note on envelope")
        selection = 1;
    else if (call.value == "Note on velocity")
        selection = 2;
    else if (call.value == "Note on envelope + velocity")
        selection = 3;
    layers_[static_cast<std::size_t>(call.layer)]->setParameter("KofSplit", selection);
    return {};
}

std::string InstrumentCompiler::applyAutoSampleVarGroup(const AttributeCall& call) {
    layers_[static_cast<std::size_t>(call.layer)]->setParameter("ASVGroup", readInteger(call.value));
    std::array<int, 3> members{};
    bool anyGroup = false;
    for (int index = 0; index < static_cast<int>(layers_.size()); ++index) {
        const int group = index == call.layer
                              ? readInteger(call.value)
                              : readInteger(documentValue(index, kNone, "", kNone, "AutoSampleVarGroup"));
        if (group != 0)
            anyGroup = true;
        if (group >= 1 && group <= 3)
            ++members[static_cast<std::size_t>(group - 1)];
    }
    for (int group = 1; group <= 3; ++group)
        asvBlock(group)->setParameter("GroupLayerNb", members[static_cast<std::size_t>(group - 1)]);
    flags_.setParameter("ASV", anyGroup ? 1 : 0);
    return {};
}

std::string InstrumentCompiler::applyKeyboardTable(const AttributeCall& call) {
    if (call.attribute == "CurrentSegment" || call.elementNumber < 1 || call.elementNumber > 4)
        return {};
    const int table = call.elementNumber - 1;
    const int first = firstSplitOfLayer(call.layer);
    const int count = layers_[static_cast<std::size_t>(call.layer)]->getParameter("SplitNb");
    for (int index = first; index < first + count && index < static_cast<int>(splitSets_.size()); ++index) {
        splitSets_[static_cast<std::size_t>(index)]->keyboardTableDirty[static_cast<std::size_t>(table)] =
            true;
        splitSets_[static_cast<std::size_t>(index)]->dirty = true;
    }
    if (call.attribute != "Value")
        return {};
    const double given = readDouble(call.value);
    return correctedValue(std::floor(127.0 * given + 0.5) / 127.0, given);
}

// ---------------------------------------------------------------------------------------------------
// Split-level rules

namespace {
void setKeyboardTableKeys(SplitParameterSet& set, bool firstKey, int key) {
    for (int table = 0; table < 4; ++table) {
        auto* keyboard = dynamic_cast<Kbd*>(set.block("Kbd(" + std::to_string(table) + ")"));
        if (keyboard == nullptr)
            continue;
        if (firstKey)
            keyboard->setFirstKey(key);
        else
            keyboard->setLastKey(key);
        set.keyboardTableDirty[static_cast<std::size_t>(table)] = true;
    }
    set.dirty = true;
}
} // namespace

SplitParameterSet& InstrumentCompiler::splitSetOf(const AttributeCall& call) {
    return *splitSets_[static_cast<std::size_t>(call.globalIndex)];
}

std::string InstrumentCompiler::splitValue(const AttributeCall& call, std::string_view element,
                                           std::string_view attribute) const {
    return documentValue(call.layer, call.split, element, kNone, attribute);
}

std::string InstrumentCompiler::applyStartNote(const AttributeCall& call) {
    const int note = readInteger(call.value);
    splitDefinitions_[static_cast<std::size_t>(call.globalIndex)]->setRangeParameter(
        "StartNote", wrapToInt(std::int64_t{note} - 1));
    setKeyboardTableKeys(*splitSets_[static_cast<std::size_t>(call.globalIndex)], true, note);
    return {};
}

std::string InstrumentCompiler::applyEndNote(const AttributeCall& call) {
    const int note = readInteger(call.value);
    splitDefinitions_[static_cast<std::size_t>(call.globalIndex)]->setRangeParameter("EndNote", note);
    setKeyboardTableKeys(*splitSets_[static_cast<std::size_t>(call.globalIndex)], false, note);
    return {};
}

std::string InstrumentCompiler::applyMinVel(const AttributeCall& call) {
    splitDefinitions_[static_cast<std::size_t>(call.globalIndex)]->setRangeParameter(
        "MinVel", wrapToInt(std::int64_t{readInteger(call.value)} - 1));
    return {};
}

std::string InstrumentCompiler::applyMaxVel(const AttributeCall& call) {
    splitDefinitions_[static_cast<std::size_t>(call.globalIndex)]->setRangeParameter("MaxVel",
                                                                                     readInteger(call.value));
    return {};
}

std::string InstrumentCompiler::applyRealTimeGroup(const AttributeCall& call) {
    SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(call.globalIndex)];
    const bool sampleAlgorithm = set.getBlockParameter("SplitHeader", "Alg") < 2048;
    if (call.value != "Off" && call.value != "0") {
        const int group = readInteger(call.value);
        set.setBlockParameter("SplitHeader", "RealTimeGroup", group);
        if (sampleAlgorithm) {
            set.setBlockParameter("MA1(Vol)", "Vct", 1);
            set.setBlockParameter("MA1(Vol)", "VctNb", wrapToInt(std::int64_t{group} - 1));
        }
    } else {
        set.setBlockParameter("SplitHeader", "RealTimeGroup", 0);
        if (sampleAlgorithm) {
            set.setBlockParameter("MA1(Vol)", "Vct", 0);
            set.setBlockParameter("MA1(Vol)", "VctNb", 0);
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Keyboard and tuning tables

void InstrumentCompiler::rebuildKeyboardTable(SplitParameterSet& set, int layer, int split, int table) {
    auto& mark = set.keyboardTableDirty[static_cast<std::size_t>(table)];
    if (!mark)
        return;
    const std::string element = "KbdTable" + std::to_string(table + 1);
    const int pointCount = readInteger(documentValue(layer, kNone, element, kNone, "SegmentNb"));
    std::vector<TablePoint> points;
    for (int index = 0; index < pointCount && index < 128; ++index)
        points.push_back({readInteger(documentValue(layer, kNone, element, index, "Key")),
                          readDouble(documentValue(layer, kNone, element, index, "Value"))});
    const int startNote =
        std::clamp(readInteger(documentValue(layer, split, "", kNone, "StartNote")), 0, 127);
    const int endNote = std::clamp(readInteger(documentValue(layer, split, "", kNone, "EndNote")), 0, 127);
    const std::string blockName = "Kbd(" + std::to_string(table) + ")";
    interpolateTable(points, startNote, endNote, 127.0, [&](int key, int value) {
        set.setBlockParameter(blockName, std::to_string(key), value);
    });
    mark = false;
}

void InstrumentCompiler::rebuildTuningTable() {
    if (!tuningDirty_)
        return;
    const int pointCount = readInteger(documentValue(kNone, kNone, "TuningTable", kNone, "SegmentNb"));
    std::vector<TablePoint> points;
    for (int index = 0; index < pointCount && index < 128; ++index)
        points.push_back({readInteger(documentValue(kNone, kNone, "TuningTable", index, "Key")),
                          readDouble(documentValue(kNone, kNone, "TuningTable", index, "Value"))});
    interpolateTable(points, 0, 127, 32767.0,
                     [&](int key, int value) { tuningBlock_.setParameter(std::to_string(key), value); });
    tuningDirty_ = false;
}

// ---------------------------------------------------------------------------------------------------
// Layout

int InstrumentCompiler::layoutSplit(SplitParameterSet& set, int layer, int split, std::int16_t* destination,
                                    std::uint32_t address, TargetFormat format, int alignment) {
    const std::lock_guard lock(mutex_);
    if (destination == nullptr)
        return layoutSplitInto(set, layer, split, nullptr, address, format, alignment);
    std::vector<std::int16_t> area;
    const int size = layoutSplitInto(set, layer, split, &area, address, format, alignment);
    std::copy(area.begin(), area.end(), destination);
    return size;
}

int InstrumentCompiler::layoutSplitInto(SplitParameterSet& set, int layer, int split,
                                        std::vector<std::int16_t>* destination, std::uint32_t address,
                                        TargetFormat format, int alignment) {
    alignment = std::max(alignment, 1);
    const auto aligned = [alignment](int words) { return alignment * ((words + alignment - 1) / alignment); };
    if (destination == nullptr && !set.dirty)
        return aligned(set.cachedSize);

    if (destination != nullptr)
        for (int table = 0; table < 4; ++table)
            rebuildKeyboardTable(set, layer, split, table);

    const auto usedCount = [](const auto& flags) {
        return static_cast<int>(std::count(flags.begin(), flags.end(), true));
    };
    const int envelopes = usedCount(set.envelopeUsed);
    const int modulators = usedCount(set.modulatorUsed);
    const int keyboardTables = usedCount(set.keyboardTableUsed);
    kernelObject* header = set.block("SplitHeader");
    if (header != nullptr) {
        header->setParameter("EGNb", 4 - envelopes);
        header->setParameter("ModNb", 2 - modulators);
        header->setParameter("KbdNb", 4 - keyboardTables);
    }

    // Offsets of the mixer blocks are counted from the split's algorithm word.
    const int algorithmWord = isFullHeaderFormat(format) ? 2 : 1;
    std::array<std::uint32_t, 3> envelopeAddress{};
    std::array<std::uint32_t, 2> modulatorAddress{};
    std::array<std::uint32_t, 4> keyboardAddress{};
    int mixOffset1 = 0;
    int mixOffset2 = 0;
    std::uint32_t ptrTabAddress = 0;
    std::vector<bool> skipped(static_cast<std::size_t>(set.blockCount()), false);

    int offset = 0;
    for (int index = 0; index < set.blockCount(); ++index) {
        const std::string& name = set.blockName(index);
        const std::uint32_t here = address + static_cast<std::uint32_t>(offset);
        const auto tableNumber = [&name]() {
            const auto open = name.find('(');
            return open != std::string::npos && open + 1 < name.size() ? name[open + 1] - '0' : -1;
        };
        bool used = true;
        if (name.starts_with("EG")) {
            const int number = tableNumber();
            used = number >= 0 && number < 3 && set.envelopeUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 3)
                envelopeAddress[static_cast<std::size_t>(number)] = here;
        } else if (name.starts_with("Mod")) {
            const int number = tableNumber();
            used = number >= 0 && number < 2 && set.modulatorUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 2)
                modulatorAddress[static_cast<std::size_t>(number)] = here;
        } else if (name.starts_with("Kbd")) {
            const int number = tableNumber();
            used = number >= 0 && number < 4 && set.keyboardTableUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 4)
                keyboardAddress[static_cast<std::size_t>(number)] = here;
        } else if (name == "MY(Mix)") {
            mixOffset1 = offset - algorithmWord;
        } else if (name == "MB(End|FxMix)") {
            mixOffset2 = offset - algorithmWord;
        } else if (name == "PtrTab") {
            ptrTabAddress = here;
        }
        if (!used) {
            skipped[static_cast<std::size_t>(index)] = true;
            continue;
        }
        offset += set.blockAt(index).writeWords(nullptr, format);
    }

    if (kernelObject* table = set.block("PtrTab")) {
        const bool sampleAlgorithm = set.getBlockParameter("SplitHeader", "Alg") < 2048;
        table->setParameter("Mix1L", mixOffset1 & 0xFFFF);
        table->setParameter("Mix1H", sampleAlgorithm ? 1027 : 1024);
        table->setParameter("Mix2L", mixOffset2 & 0xFFFF);
        table->setParameter("Mix2H", 513);
        for (int index = 0; index < 2; ++index)
            table->setParameter("Mod" + std::to_string(index),
                                set.modulatorUsed[static_cast<std::size_t>(index)]
                                    ? index + keyboardTables + envelopes + 1
                                    : 0);
    }
    if (header != nullptr) {
        header->setParameter("PtrTab", static_cast<int>(ptrTabAddress & 0xFFFF));
        const auto setPointers = [header](std::string_view prefix, const auto& usedFlags,
                                          const auto& addresses) {
            int slot = 0;
            for (std::size_t number = 0; number < usedFlags.size(); ++number)
                if (usedFlags[number])
                    header->setParameter(std::string(prefix) + std::to_string(slot++),
                                         static_cast<int>(addresses[number] & 0xFFFF));
        };
        setPointers("EG", set.envelopeUsed, envelopeAddress);
        setPointers("Mod", set.modulatorUsed, modulatorAddress);
        setPointers("Kbd", set.keyboardTableUsed, keyboardAddress);
    }

    if (destination != nullptr) {
        // The area is appended to the destination, its size known from the walk above.
        const std::size_t start = destination->size();
        destination->resize(start + static_cast<std::size_t>(offset), 0);
        std::int16_t* cursor = destination->data() + start;
        for (int index = 0; index < set.blockCount(); ++index)
            if (!skipped[static_cast<std::size_t>(index)])
                cursor += set.blockAt(index).writeWords(cursor, format);
    }

    set.cachedSize = offset;
    set.dirty = false;
    return aligned(offset);
}

int InstrumentCompiler::writeInstrumentHeader() {
    const std::lock_guard lock(mutex_);
    return writeHeaderUnlocked();
}

int InstrumentCompiler::writeHeaderUnlocked() {
    const TargetFormat target = format();
    const bool sndf = target == TargetFormat::SNDF;
    std::vector<std::int16_t>& words = headerWords_;
    words.clear();
    const auto append = [&words, target](kernelObject& block) {
        const int count = block.writeWords(nullptr, target);
        const std::size_t at = words.size();
        words.resize(at + static_cast<std::size_t>(count));
        block.writeWords(words.data() + at, target);
    };

    append(flags_);
    if (sndf && flags_.getParameter("FX") != 0)
        append(fxRackPointer_);
    if (sndf && flags_.getParameter("Tun") != 0) {
        rebuildTuningTable();
        append(tuningBlock_);
    }
    if (sndf && flags_.getParameter("ASV") != 0)
        for (ASV& group : asvBlocks_)
            append(group);
    for (auto& layer : layers_)
        append(*layer);

    const int headerSize = static_cast<int>(words.size() + 3 * splitDefinitions_.size());
    int position = headerSize;
    for (int index = 0; index < static_cast<int>(splitSets_.size()); ++index) {
        const int layer = layerOfSplit(index);
        const int split = index - firstSplitOfLayer(layer);
        splitDefinitions_[static_cast<std::size_t>(index)]->setParameter(
            "Pointer", static_cast<int>(
                           (baseAddress_ + static_cast<std::uint32_t>(position + pointerOffset_)) & 0xFFFF));
        position += layoutSplitInto(*splitSets_[static_cast<std::size_t>(index)], layer, split, nullptr,
                                    baseAddress_ + static_cast<std::uint32_t>(position), target, 1);
    }

    if (splitSets_.empty() && !isFullHeaderFormat(target)) {
        // An instrument without splits: a single definition no note can reach.
        words.assign({std::int16_t{0x7F7F}, static_cast<std::int16_t>(0xFF7F)});
        return 2;
    }
    for (auto& definition : splitDefinitions_)
        append(*definition);
    return static_cast<int>(words.size());
}

int InstrumentCompiler::writeInstrument(bool sizeOnly) {
    const std::lock_guard lock(mutex_);
    if (!targetFormat_) {
        headerWords_.clear();
        totalWords_ = 0;
        return 0;
    }
    const TargetFormat target = *targetFormat_;
    int position = writeHeaderUnlocked();
    for (int index = 0; index < static_cast<int>(splitSets_.size()); ++index) {
        SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(index)];
        const int layer = layerOfSplit(index);
        const int split = index - firstSplitOfLayer(layer);
        if (sizeOnly) {
            const std::uint32_t address =
                (baseAddress_ + static_cast<std::uint32_t>(position & 0xFFFF)) & 0xFFFF;
            position += layoutSplitInto(set, layer, split, nullptr, address, target, 1);
            continue;
        }
        headerWords_.resize(static_cast<std::size_t>(position), 0);
        position += layoutSplitInto(set, layer, split, &headerWords_,
                                    baseAddress_ + static_cast<std::uint32_t>(position), target, 1);
    }
    fxRackPointer_.setParameter(
        "Pointer", static_cast<int>((baseAddress_ + static_cast<std::uint32_t>(position)) & 0xFFFF));
    if (target == TargetFormat::SNDF && flags_.getParameter("FX") != 0 && headerWords_.size() > 1) {
        fxRackPointer_.writeWords(headerWords_.data() + 1, target);
        position += writeFxRack(position);
    }
    totalWords_ = position;
    return position;
}

int InstrumentCompiler::copyInstrument(std::span<std::int16_t> destination) const {
    const std::lock_guard lock(mutex_);
    const int count =
        std::min({totalWords_, static_cast<int>(headerWords_.size()), static_cast<int>(destination.size())});
    std::copy_n(headerWords_.begin(), count, destination.begin());
    return count;
}

int InstrumentCompiler::totalWords() const {
    const std::lock_guard lock(mutex_);
    return totalWords_;
}

std::span<const std::int16_t> InstrumentCompiler::instrumentWords() const {
    return std::span<const std::int16_t>(headerWords_)
        .first(std::min(static_cast<std::size_t>(std::max(totalWords_, 0)), headerWords_.size()));
}

} // namespace vtb
