// The rules of the instrument itself, its layers and its splits' own attributes: key-off and legato
// flags, auto-sample-variation groups, the tuning and keyboard tables, and the split ranges.

#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

// ---------------------------------------------------------------------------------------------------
// Instrument-level rules

std::string applyKeyOffEnvModulation(RuleContext& context, const AttributeCall& call) {
    // "Off" writes 0 and any other text writes what trailingNumber reads from it. All envelopes
    // are rerouted after the write, so the routing sees the new flag.
    context.state.write(context.state.flags, "KOffEG", call.value == "Off" ? 0 : trailingNumber(call.value));
    routeAllEnvelopes(context);
    return {};
}

std::string applyNoLegato(RuleContext& context, const AttributeCall& call) {
    // NoLegato lives as "Mn" on the first split definition only. front() needs at least one split
    // definition to exist.
    context.state.write(*context.state.splitDefinitions.front(), "Mn", readInteger(call.value));
    return {};
}

std::string applyLegatoMode(RuleContext& context, const AttributeCall& call) {
    // The "LegatoMode" flag holds both the mode and the smoothness. Synthesizer writes 0, and any
    // other mode writes the document's smoothness, so Acoustic with smoothness 3 writes 3.
    // readLegatoMode treats any nonzero value as Acoustic.
    context.state.write(context.state.flags, "LegatoMode",
                        call.value == "Synthesizer"
                            ? 0
                            : readInteger(context.documentValue(noIndex, noIndex, "", noIndex,
                                                                "AcousticLegatoTransitionSmoothness")));
    return {};
}

std::string applyLegatoSmoothness(RuleContext& context, const AttributeCall& call) {
    // This mirrors applyLegatoMode: a new smoothness lands only when the document's mode is not
    // Synthesizer. Either attribute may therefore arrive first and the flag ends the same.
    const bool synthesizer =
        context.documentValue(noIndex, noIndex, "", noIndex, "LegatoMode") == "Synthesizer";
    context.state.write(context.state.flags, "LegatoMode", synthesizer ? 0 : readInteger(call.value));
    return {};
}

std::string applyKillSameNote(RuleContext& context, const AttributeCall& call) {
    // The document's flag is stored inverted: 0 gives "Rep" 1 and any nonzero value gives "Rep" 0.
    // readKillSameNote inverts it back.
    const int repeat = readInteger(call.value) == 0 ? 1 : 0;
    // Full-header formats keep "Rep" on the first layer and write nothing when there is no layer.
    // Other formats keep it on the first split definition.
    if (isFullHeaderFormat(context.state.format())) {
        if (!context.state.layers.empty())
            context.state.write(*context.state.layers.front(), "Rep", repeat);
    } else {
        context.state.write(*context.state.splitDefinitions.front(), "Rep", repeat);
    }
    return {};
}

// The auto-sample-variation modes and the layers' key-off split selections by code; an unknown text
// gives code 0.
constexpr std::array<std::string_view, 3> kVariationModes{"Random", "Random no repeat", "Round robin"};
// A selection's code is its index here, so "Note on velocity" is 2.
constexpr std::array<std::string_view, 4> kKeyOffSplitSelections{
    "Note off velocity", "Note on envelope", "Note on velocity", "Note on envelope + velocity"};

// Linear search for the first matching text. An unknown text falls back to 0, so it reads the same
// as the first entry.
template <std::size_t N> int codeOf(const std::array<std::string_view, N>& texts, std::string_view text) {
    const auto it = std::find(texts.begin(), texts.end(), text);
    return it != texts.end() ? static_cast<int>(it - texts.begin()) : 0;
}
// The text of a code; empty for a code without one.
template <std::size_t N> std::string textOf(const std::array<std::string_view, N>& texts, int code) {
    // Codes below 0 or at N and above have no text. readTrigger relies on this for a "Kof" outside
    // 0..1.
    return code >= 0 && code < static_cast<int>(N) ? std::string(texts[static_cast<std::size_t>(code)])
                                                   : std::string();
}

// The group an "AutoSampleVariation" attribute addresses: the children 0..2 of "AutoSampleVariation", or
// the group named by its own element ("AutoSampleVarGroup2"); null for any other.
ASV* variationGroup(InstrumentState& state, const AttributeCall& call) {
    // An AutoSampleVarGroup element names its group by number. The AutoSampleVariation children
    // count from 0, so subIndex 0 is group 1. The sum is taken in 64 bits so subIndex + 1 cannot
    // overflow int.
    const std::int64_t number = call.elementFamily == "AutoSampleVarGroup" ? std::int64_t{call.elementNumber}
                                                                           : std::int64_t{call.subIndex} + 1;
    // Only groups 1..3 exist; anything else, such as subIndex 3 or element number 0, gives null.
    return number >= 1 && number <= 3 ? state.asvBlock(static_cast<int>(number)) : nullptr;
}

// Both AutoSampleVariation and AutoSampleVarGroup elements reach this rule, and variationGroup
// tells them apart.
std::string applyAutoSampleVariationMode(RuleContext& context, const AttributeCall& call) {
    ASV* group = variationGroup(context.state, call);
    if (group == nullptr)
        return {};
    // "Random no repeat" gives 1; an unknown mode gives 0, as "Random" does.
    const int mode = codeOf(kVariationModes, call.value);
    // The attribute is the group's field ("Mode") under its document name; any other attribute of the
    // element is kept on the block as the document names it and takes no words.
    static_cast<void>(group->setParameter(call.attribute, mode));
    return {};
}

std::string applyTuningTable(RuleContext& context, const AttributeCall& call) {
    // "CurrentSegment" returns before the dirty mark, so changing it leaves the tuning untouched.
    if (call.attribute == "CurrentSegment")
        return {};
    // The table is marked dirty for any other attribute, before the detune scan.
    context.state.tuningDirty = true;
    // The whole table is rescanned from the document rather than from call.value, so "Tun"
    // reflects every point, not just the changed one.
    const int points =
        readInteger(context.documentValue(noIndex, noIndex, "TuningTable", noIndex, "SegmentNb"));
    bool detuned = false;
    // The loop stops at the first nonzero point. Values 0, 0, 0.5 stop at point 2 with "Tun" 1;
    // all zeros, or no points, give 0.
    for (int point = 0; point < points && !detuned; ++point)
        detuned = readDouble(context.documentValue(noIndex, noIndex, "TuningTable", point, "Value")) != 0.0;
    context.state.write(context.state.flags, "Tun", detuned ? 1 : 0);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Layer-level rules

std::string applyTrigger(RuleContext& context, const AttributeCall& call) {
    // call.layer must be a valid layer index; it is not range-checked.
    LayerDefinition& layer = *context.state.layers[static_cast<std::size_t>(call.layer)];
    // "Note on" takes "KofVol" from KeyOffIgnored as it stands. "Note off" takes the inverse of
    // KeyOffVolModulation, so modulation 0 gives 1.
    if (call.value == "Note on") {
        context.state.write(layer, "Kof", 0);
        context.state.write(
            layer, "KofVol",
            readInteger(context.documentValue(call.layer, noIndex, "", noIndex, "KeyOffIgnored")));
    } else if (call.value == "Note off") {
        context.state.write(layer, "Kof", 1);
        context.state.write(
            layer, "KofVol",
            readInteger(context.documentValue(call.layer, noIndex, "", noIndex, "KeyOffVolModulation")) == 0
                ? 1
                : 0);
    } else {
        // Any other trigger text writes nothing and leaves the key-off flag and the routing as
        // they were.
        return {};
    }
    // "KOff" is 1 when any layer triggers on "Note off". The calling layer uses the incoming value
    // instead of the document's text, and the scan stops at the first key-off layer.
    bool anyKeyOff = false;
    for (int index = 0; index < static_cast<int>(context.state.layers.size()) && !anyKeyOff; ++index) {
        const std::string trigger = index == call.layer
                                        ? std::string(call.value)
                                        : context.documentValue(index, noIndex, "", noIndex, "Trigger");
        anyKeyOff = trigger == "Note off";
    }
    // The old flag is kept to choose between a full and a one-layer reroute.
    const int keyOffBefore = context.state.flags.getParameter("KOff");
    context.state.write(context.state.flags, "KOff", anyKeyOff ? 1 : 0);
    // A split's envelopes follow the instrument's key-off flag and its own layer's trigger: unless the
    // flag changed, only this layer's splits see a change.
    if (context.state.flags.getParameter("KOff") != keyOffBefore)
        routeAllEnvelopes(context);
    else
        routeLayerEnvelopes(context, call.layer);
    return {};
}

// "KofVol" belongs to KeyOffIgnored only while the layer triggers on "Note on"; otherwise
// KeyOffVolModulation owns it. The same split shows in readKeyOffIgnored.
std::string applyKeyOffIgnored(RuleContext& context, const AttributeCall& call) {
    if (context.documentValue(call.layer, noIndex, "", noIndex, "Trigger") == "Note on")
        context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofVol",
                            readInteger(call.value));
    return {};
}

// This applies only under a "Note off" trigger and stores the inverse, so modulation 1 gives
// "KofVol" 0.
std::string applyKeyOffVolModulation(RuleContext& context, const AttributeCall& call) {
    if (context.documentValue(call.layer, noIndex, "", noIndex, "Trigger") == "Note off")
        context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofVol",
                            readInteger(call.value) == 0 ? 1 : 0);
    return {};
}

std::string applyKeyOffSplitSelection(RuleContext& context, const AttributeCall& call) {
    // An unknown text selects by key-off velocity, the first choice.
    context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofSplit",
                        codeOf(kKeyOffSplitSelections, call.value));
    return {};
}

// The layer's own group is written first. Then every group's member count is rebuilt from all
// layers, so a layer that leaves a group lowers that group's count.
std::string applyAutoSampleVarGroup(RuleContext& context, const AttributeCall& call) {
    context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "ASVGroup",
                        readInteger(call.value));
    // Layers in groups 1, 1, 0 and 2 give counts 2, 1 and 0 and "ASV" 1. A nonzero group outside
    // 1..3 sets "ASV" but counts in no group.
    std::array<int, 3> members{};
    bool anyGroup = false;
    for (int index = 0; index < static_cast<int>(context.state.layers.size()); ++index) {
        const int group =
            index == call.layer
                ? readInteger(call.value)
                : readInteger(context.documentValue(index, noIndex, "", noIndex, "AutoSampleVarGroup"));
        if (group != 0)
            anyGroup = true;
        if (group >= 1 && group <= 3)
            ++members[static_cast<std::size_t>(group - 1)];
    }
    // All three blocks are rewritten each time, so an emptied group drops back to 0.
    for (int group = 1; group <= 3; ++group)
        context.state.write(*context.state.asvBlock(group), "GroupLayerNb",
                            members[static_cast<std::size_t>(group - 1)]);
    context.state.write(context.state.flags, "ASV", anyGroup ? 1 : 0);
    return {};
}

// Only KbdTable1..4 exist, mapping to tables 0..3. "CurrentSegment" changes nothing compiled.
std::string applyKeyboardTable(RuleContext& context, const AttributeCall& call) {
    if (call.attribute == "CurrentSegment" || call.elementNumber < 1 || call.elementNumber > 4)
        return {};
    const int table = call.elementNumber - 1;
    const int first = context.state.firstSplitOfLayer(call.layer);
    const int count = context.state.layers[static_cast<std::size_t>(call.layer)]->splitCount();
    // Each split of the layer is marked dirty for this table. The bound on splitSets keeps the
    // index inside the sets that exist.
    for (int index = first; index < first + count && index < static_cast<int>(context.state.splitSets.size());
         ++index) {
        context.state.splitSets[static_cast<std::size_t>(index)]
            ->keyboardTableDirty[static_cast<std::size_t>(table)] = true;
        context.state.splitSets[static_cast<std::size_t>(index)]->dirty = true;
    }
    // "Key" and other attributes only mark the tables dirty.
    if (call.attribute != "Value")
        return {};
    // A value is rounded to the nearest step of 1/127, and correctedValue gets the rounded and the
    // given value. For 0.5, floor(63.5 + 0.5) is 64, giving 64/127, about 0.50394.
    const double given = readDouble(call.value);
    return correctedValue(std::floor(127.0 * given + 0.5) / 127.0, given);
}

// ---------------------------------------------------------------------------------------------------
// Split-level rules

void setKeyboardTableKeys(SplitParameterSet& set, bool firstKey, int key) {
    // There are four tables, Kbd(0) to Kbd(3). A split without one is skipped, and each table
    // found gets the key and its own dirty mark.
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

std::string applyStartNote(RuleContext& context, const AttributeCall& call) {
    // "StartNote" is stored one below the note, so note 60 is stored as 59, and readRangeStart
    // adds the 1 back. The keyboard tables get the note itself. The subtraction is done in 64 bits
    // before wrapToInt.
    const int note = readInteger(call.value);
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "StartNote", wrapToInt(std::int64_t{note} - 1));
    setKeyboardTableKeys(*context.state.splitSets[static_cast<std::size_t>(call.globalIndex)], true, note);
    return {};
}

std::string applyEndNote(RuleContext& context, const AttributeCall& call) {
    // "EndNote" is stored as given; only the range start is offset.
    const int note = readInteger(call.value);
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "EndNote", note);
    setKeyboardTableKeys(*context.state.splitSets[static_cast<std::size_t>(call.globalIndex)], false, note);
    return {};
}

std::string applyMinVel(RuleContext& context, const AttributeCall& call) {
    // As for "StartNote", velocity 1 is stored as 0.
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "MinVel", wrapToInt(std::int64_t{readInteger(call.value)} - 1));
    return {};
}

std::string applyMaxVel(RuleContext& context, const AttributeCall& call) {
    // Stored unchanged, like "EndNote".
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "MaxVel", readInteger(call.value));
    return {};
}

std::string applyRealTimeGroup(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = *context.state.splitSets[static_cast<std::size_t>(call.globalIndex)];
    // Here an "Alg" below 2048 counts as carrying the "MA1(Vol)" fields that hold the group.
    const bool sampleAlgorithm = set.getBlockParameter("SplitHeader", "Alg") < 2048;
    // Both "Off" and "0" clear the group.
    if (call.value != "Off" && call.value != "0") {
        // Group 3 gives "RealTimeGroup" 3, "Vct" 1 and "VctNb" 2. readRealTimeGroup adds the 1
        // back.
        const int group = readInteger(call.value);
        context.state.write(set, "SplitHeader", "RealTimeGroup", group);
        if (sampleAlgorithm) {
            context.state.write(set, "MA1(Vol)", "Vct", 1);
            context.state.write(set, "MA1(Vol)", "VctNb", wrapToInt(std::int64_t{group} - 1));
        }
    } else {
        // The clear zeroes the header's group and, on the same algorithms, the "MA1(Vol)" fields.
        context.state.write(set, "SplitHeader", "RealTimeGroup", 0);
        if (sampleAlgorithm) {
            context.state.write(set, "MA1(Vol)", "Vct", 0);
            context.state.write(set, "MA1(Vol)", "VctNb", 0);
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Reading back: instrument level

std::string decimal(int value) {
    return std::to_string(value);
}

std::string readTargetFormat(const RuleContext& context, const AttributeCall&) {
    return std::string(targetFormatName(context.state.format()));
}

std::string readKeyOffEnvModulation(const RuleContext& context, const AttributeCall&) {
    return decimal(context.state.flags.getParameter("KOffEG"));
}

std::string readNoLegato(const RuleContext& context, const AttributeCall&) {
    return decimal(context.state.splitDefinitions.front()->getParameter("Mn"));
}

std::string readLegatoMode(const RuleContext& context, const AttributeCall&) {
    // Any nonzero flag is Acoustic, because the flag doubles as the smoothness.
    return context.state.flags.getParameter("LegatoMode") != 0 ? "Acoustic" : "Synthesizer";
}

std::string readLegatoSmoothness(const RuleContext& context, const AttributeCall&) {
    // The flag is 0 under Synthesizer, and max raises that to 1, so the smoothness never reads
    // below 1.
    return decimal(std::max(1, context.state.flags.getParameter("LegatoMode")));
}

std::string readKillSameNote(const RuleContext& context, const AttributeCall&) {
    const InstrumentState& state = context.state;
    // The holder is picked as in applyKillSameNote. A full-header format with no layers reads "0".
    const kernelObject* holder = state.splitDefinitions.front().get();
    if (isFullHeaderFormat(state.format()))
        holder = state.layers.empty() ? nullptr : state.layers.front().get();
    // "Rep" 0 reads back as "1", undoing the inversion on write.
    return holder != nullptr && holder->getParameter("Rep") == 0 ? "1" : "0";
}

std::string readTuningKey(const RuleContext&, const AttributeCall& call) {
    // Point 0 reads key 0 and any other point reads 127, whatever the table holds.
    return call.subIndex == 0 ? "0" : "127";
}

std::string readAutoSampleVariationMode(const RuleContext& context, const AttributeCall& call) {
    const ASV* group = variationGroup(context.state, call);
    // A missing group or a mode code without a text reads empty.
    return group != nullptr ? textOf(kVariationModes, group->getParameter("Mode")) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Reading back: layer level

const LayerDefinition& layerOf(const RuleContext& context, const AttributeCall& call) {
    return context.state.layer(call.layer);
}

std::string readTrigger(const RuleContext& context, const AttributeCall& call) {
    static constexpr std::array<std::string_view, 2> kTriggers{"Note on", "Note off"};
    // "Kof" 0 reads "Note on", 1 reads "Note off", and any other value reads empty.
    return textOf(kTriggers, layerOf(context, call).getParameter("Kof"));
}

std::string readKeyOffVolModulation(const RuleContext& context, const AttributeCall& call) {
    const LayerDefinition& layer = layerOf(context, call);
    // A layer not triggering on "Note off" reads "1" whatever "KofVol" holds.
    if (layer.getParameter("Kof") != 1)
        return "1";
    return layer.getParameter("KofVol") == 0 ? "1" : "0";
}

std::string readKeyOffIgnored(const RuleContext& context, const AttributeCall& call) {
    const LayerDefinition& layer = layerOf(context, call);
    // The stored value shows only under a "Note on" trigger.
    return layer.getParameter("Kof") == 0 ? decimal(layer.getParameter("KofVol")) : "0";
}

std::string readKeyOffSplitSelection(const RuleContext& context, const AttributeCall& call) {
    return textOf(kKeyOffSplitSelections, layerOf(context, call).getParameter("KofSplit"));
}

std::string readAutoSampleVarGroup(const RuleContext& context, const AttributeCall& call) {
    const int group = layerOf(context, call).getParameter("ASVGroup");
    // Group 0 reads "Off", the text applyAutoSampleVarGroup reads from a layer with no group.
    return group == 0 ? "Off" : decimal(group);
}

// Calls visit(table) with table `number` (1..4) of each split of the layer that has one, in split order,
// while visit returns true: a layer table holds the breakpoints of these tables one split after the other.
template <typename Visit>
void forEachSplitTable(const InstrumentState& state, int layer, int number, Visit visit) {
    // Table numbers count from 1 but block names from 0, so table 1 is "Kbd(0)".
    const std::string block = "Kbd(" + std::to_string(number - 1) + ")";
    const int first = state.firstSplitOfLayer(layer);
    const int count = state.layers[static_cast<std::size_t>(layer)]->splitCount();
    // This uses the same split span and splitSets bound as applyKeyboardTable.
    for (int index = first; index < first + count && index < static_cast<int>(state.splitSets.size());
         ++index)
        if (const auto* table =
                dynamic_cast<const Kbd*>(state.splitSets[static_cast<std::size_t>(index)]->block(block)))
            if (!visit(*table))
                return;
}

std::string tablePointText(const Kbd& table, int point, std::string_view attribute) {
    // Keys are read raw.
    if (attribute == "Key")
        return decimal(table.getParameter("KLIS-Key" + std::to_string(point)));
    // Values are divided by 127, the inverse of the rounding in applyKeyboardTable, so a stored 64
    // reads about 0.50394.
    return formatReadBackDouble(table.getParameter("KLIS-Value" + std::to_string(point)) / 127.0);
}

std::string readKeyboardTablePoint(const RuleContext& context, const AttributeCall& call) {
    if (call.elementNumber < 1 || call.elementNumber > 4 || call.subIndex < 0)
        return {};
    std::string text;
    // subIndex counts points across the whole layer. Each table's breakpoint count is subtracted
    // until the point falls inside a table: with tables of 3 and 4 points, subIndex 5 becomes
    // point 2 of the second table. An index past the last point leaves the text empty.
    int point = call.subIndex;
    forEachSplitTable(context.state, call.layer, call.elementNumber, [&](const Kbd& table) {
        if (point >= table.countBreakpoints()) {
            point -= table.countBreakpoints();
            return true;
        }
        text = tablePointText(table, point, call.attribute);
        return false;
    });
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Reading back: split level

const SplitDefinition& definitionOf(const RuleContext& context, const AttributeCall& call) {
    return context.state.splitDefinition(call.globalIndex);
}

std::string readAlgorithm(const RuleContext& context, const AttributeCall& call) {
    const int algorithm = context.splitSet(call).getBlockParameter("SplitHeader", "Alg");
    // Below 1026 reads "Sample", below 2048 "Noise" and below 3072 "FM". Anything higher reads
    // "0".
    if (algorithm < 1026)
        return "Sample";
    if (algorithm < 2048)
        return "Noise";
    if (algorithm < 3072)
        return "FM";
    return "0";
}

// "StartNote" and "MinVel" hold the value below the range.
std::string readRangeStart(const RuleContext& context, const AttributeCall& call) {
    // The +1 undoes the -1 of applyStartNote and applyMinVel.
    return decimal(definitionOf(context, call).getParameter(call.attribute) + 1);
}

std::string readRangeEnd(const RuleContext& context, const AttributeCall& call) {
    return decimal(definitionOf(context, call).getParameter(call.attribute));
}

std::string readRealTimeGroup(const RuleContext& context, const AttributeCall& call) {
    const SplitParameterSet& set = context.splitSet(call);
    // The group is recovered from "MA1(Vol)", so it reads "0" when "Vct" is 0 or "Alg" is 2048 or
    // more.
    if (set.getBlockParameter("SplitHeader", "Alg") < 2048 && set.getBlockParameter("MA1(Vol)", "Vct") != 0)
        return decimal(set.getBlockParameter("MA1(Vol)", "VctNb") + 1);
    return "0";
}

} // namespace

// Each row binds a scope, an element and an attribute to its rule. Elements named here, such as
// "TuningTable" and "KbdTable", are given with an empty attribute and their rules sort the
// attributes themselves.
std::vector<RuleRow> instrumentRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, rule}
        {Instrument, "", "KeyOffEnvModulation", applyKeyOffEnvModulation},
        {Instrument, "", "NoLegato", applyNoLegato},
        {Instrument, "", "LegatoMode", applyLegatoMode},
        {Instrument, "", "AcousticLegatoTransitionSmoothness", applyLegatoSmoothness},
        {Instrument, "", "KillSameNote", applyKillSameNote},
        {Instrument, "AutoSampleVariation", "", applyAutoSampleVariationMode},
        {Instrument, "AutoSampleVarGroup", "", applyAutoSampleVariationMode},
        {Instrument, "TuningTable", "", applyTuningTable},
        {Layer, "", "Trigger", applyTrigger},
        {Layer, "", "KeyOffIgnored", applyKeyOffIgnored},
        {Layer, "", "KeyOffVolModulation", applyKeyOffVolModulation},
        {Layer, "", "KeyOffSplitSelection", applyKeyOffSplitSelection},
        {Layer, "", "AutoSampleVarGroup", applyAutoSampleVarGroup},
        {Layer, "KbdTable", "", applyKeyboardTable},
        {Split, "", "StartNote", applyStartNote},
        {Split, "", "EndNote", applyEndNote},
        {Split, "", "MinVel", applyMinVel},
        {Split, "", "MaxVel", applyMaxVel},
        {Split, "", "RealTimeGroup", applyRealTimeGroup},
    };
}

// Numbers outside 1..4 give no points. Otherwise the points of all the layer's split tables come
// back in split order, the same order readKeyboardTablePoint indexes.
std::vector<LayerTablePoint> readLayerTable(const RuleContext& context, int layer, int number) {
    std::vector<LayerTablePoint> points;
    if (number < 1 || number > 4)
        return points;
    forEachSplitTable(context.state, layer, number, [&points](const Kbd& table) {
        for (int point = 0; point < table.countBreakpoints(); ++point)
            points.push_back({tablePointText(table, point, "Key"), tablePointText(table, point, "Value")});
        return true;
    });
    return points;
}

// A fixed row reads the same constant text whatever the state holds. The other rows compute the
// text from the state.
std::vector<ReverseRow> instrumentReverseRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, read}, or a fixed text
        fixedReverseRow(Instrument, "", "Version", "2.03"),
        fixedReverseRow(Instrument, "", "EditorVersion", "4.13"),
        {Instrument, "", "TargetFormat", readTargetFormat},
        fixedReverseRow(Instrument, "", "TargetSampleRate", "48000"),
        {Instrument, "", "KeyOffEnvModulation", readKeyOffEnvModulation},
        {Instrument, "", "NoLegato", readNoLegato},
        {Instrument, "", "LegatoMode", readLegatoMode},
        {Instrument, "", "AcousticLegatoTransitionSmoothness", readLegatoSmoothness},
        {Instrument, "", "KillSameNote", readKillSameNote},
        fixedReverseRow(Instrument, "", "CurrentLayer", "0"),
        fixedReverseRow(Instrument, "", "CurrentSplit", "0"),
        fixedReverseRow(Instrument, "", "Size", "N/A"),
        fixedReverseRow(Instrument, "", "LegacyVelocity", "1"),
        fixedReverseRow(Instrument, "TuningTable", "CurrentSegment", "0"),
        {Instrument, "TuningTable", "Key", readTuningKey},
        fixedReverseRow(Instrument, "TuningTable", "Value", "0"),
        {Instrument, "AutoSampleVariation", "Mode", readAutoSampleVariationMode},
        {Instrument, "AutoSampleVarGroup", "Mode", readAutoSampleVariationMode},
        {Layer, "", "Trigger", readTrigger},
        fixedReverseRow(Layer, "", "Listen", "1"),
        {Layer, "", "KeyOffVolModulation", readKeyOffVolModulation},
        {Layer, "", "KeyOffIgnored", readKeyOffIgnored},
        {Layer, "", "KeyOffSplitSelection", readKeyOffSplitSelection},
        {Layer, "", "AutoSampleVarGroup", readAutoSampleVarGroup},
        fixedReverseRow(Layer, "KbdTable", "CurrentSegment", "0"),
        {Layer, "KbdTable", "Key", readKeyboardTablePoint},
        {Layer, "KbdTable", "Value", readKeyboardTablePoint},
        {Split, "", "Algorithm", readAlgorithm},
        fixedReverseRow(Split, "", "Selected", "0"),
        {Split, "", "StartNote", readRangeStart},
        {Split, "", "MinVel", readRangeStart},
        {Split, "", "EndNote", readRangeEnd},
        {Split, "", "MaxVel", readRangeEnd},
        {Split, "", "RealTimeGroup", readRealTimeGroup},
    };
}

} // namespace vtb
