// The rules of the instrument itself, its layers and its splits' own attributes: key-off and legato
// flags, auto-sample-variation groups, the tuning and keyboard tables, and the split ranges.

#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

// ---------------------------------------------------------------------------------------------------
// Instrument-level rules

std::string applyKeyOffEnvModulation(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.state.flags, "KOffEG", call.value == "Off" ? 0 : trailingNumber(call.value));
    routeAllEnvelopes(context);
    return {};
}

std::string applyNoLegato(RuleContext& context, const AttributeCall& call) {
    context.state.write(*context.state.splitDefinitions.front(), "Mn", readInteger(call.value));
    return {};
}

std::string applyLegatoMode(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.state.flags, "LegatoMode",
                        call.value == "Synthesizer"
                            ? 0
                            : readInteger(context.documentValue(noIndex, noIndex, "", noIndex,
                                                                "AcousticLegatoTransitionSmoothness")));
    return {};
}

std::string applyLegatoSmoothness(RuleContext& context, const AttributeCall& call) {
    const bool synthesizer =
        context.documentValue(noIndex, noIndex, "", noIndex, "LegatoMode") == "Synthesizer";
    context.state.write(context.state.flags, "LegatoMode", synthesizer ? 0 : readInteger(call.value));
    return {};
}

std::string applyKillSameNote(RuleContext& context, const AttributeCall& call) {
    const int repeat = readInteger(call.value) == 0 ? 1 : 0;
    if (isFullHeaderFormat(context.state.format())) {
        if (!context.state.layers.empty())
            context.state.write(*context.state.layers.front(), "Rep", repeat);
    } else {
        context.state.write(*context.state.splitDefinitions.front(), "Rep", repeat);
    }
    return {};
}

std::string applyAutoSampleVariationMode(RuleContext& context, const AttributeCall& call) {
    // The groups are the children 0..2 of "AutoSampleVariation", or named by their own element
    // ("AutoSampleVarGroup2").
    const std::int64_t number = call.elementFamily == "AutoSampleVarGroup" ? std::int64_t{call.elementNumber}
                                                                           : std::int64_t{call.subIndex} + 1;
    ASV* group = number >= 1 && number <= 3 ? context.state.asvBlock(static_cast<int>(number)) : nullptr;
    if (group == nullptr)
        return {};
    int mode = 0;
    if (call.value == "Random no repeat")
        mode = 1;
    else if (call.value == "Round robin")
        mode = 2;
    // The attribute is the group's field ("Mode") under its document name; any other attribute of the
    // element is kept on the block as the document names it and takes no words.
    static_cast<void>(group->setParameter(call.attribute, mode));
    return {};
}

std::string applyTuningTable(RuleContext& context, const AttributeCall& call) {
    if (call.attribute == "CurrentSegment")
        return {};
    context.state.tuningDirty = true;
    const int points =
        readInteger(context.documentValue(noIndex, noIndex, "TuningTable", noIndex, "SegmentNb"));
    bool detuned = false;
    for (int point = 0; point < points && !detuned; ++point)
        detuned = readDouble(context.documentValue(noIndex, noIndex, "TuningTable", point, "Value")) != 0.0;
    context.state.write(context.state.flags, "Tun", detuned ? 1 : 0);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Layer-level rules

std::string applyTrigger(RuleContext& context, const AttributeCall& call) {
    LayerDefinition& layer = *context.state.layers[static_cast<std::size_t>(call.layer)];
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
        return {};
    }
    bool anyKeyOff = false;
    for (int index = 0; index < static_cast<int>(context.state.layers.size()) && !anyKeyOff; ++index) {
        const std::string trigger = index == call.layer
                                        ? std::string(call.value)
                                        : context.documentValue(index, noIndex, "", noIndex, "Trigger");
        anyKeyOff = trigger == "Note off";
    }
    context.state.write(context.state.flags, "KOff", anyKeyOff ? 1 : 0);
    routeAllEnvelopes(context);
    return {};
}

std::string applyKeyOffIgnored(RuleContext& context, const AttributeCall& call) {
    if (context.documentValue(call.layer, noIndex, "", noIndex, "Trigger") == "Note on")
        context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofVol",
                            readInteger(call.value));
    return {};
}

std::string applyKeyOffVolModulation(RuleContext& context, const AttributeCall& call) {
    if (context.documentValue(call.layer, noIndex, "", noIndex, "Trigger") == "Note off")
        context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofVol",
                            readInteger(call.value) == 0 ? 1 : 0);
    return {};
}

std::string applyKeyOffSplitSelection(RuleContext& context, const AttributeCall& call) {
    // An unknown text selects by key-off velocity, the first choice.
    int selection = 0;
    if (call.value == "Note on envelope")
        selection = 1;
    else if (call.value == "Note on velocity")
        selection = 2;
    else if (call.value == "Note on envelope + velocity")
        selection = 3;
    context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "KofSplit", selection);
    return {};
}

std::string applyAutoSampleVarGroup(RuleContext& context, const AttributeCall& call) {
    context.state.write(*context.state.layers[static_cast<std::size_t>(call.layer)], "ASVGroup",
                        readInteger(call.value));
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
    for (int group = 1; group <= 3; ++group)
        context.state.write(*context.state.asvBlock(group), "GroupLayerNb",
                            members[static_cast<std::size_t>(group - 1)]);
    context.state.write(context.state.flags, "ASV", anyGroup ? 1 : 0);
    return {};
}

std::string applyKeyboardTable(RuleContext& context, const AttributeCall& call) {
    if (call.attribute == "CurrentSegment" || call.elementNumber < 1 || call.elementNumber > 4)
        return {};
    const int table = call.elementNumber - 1;
    const int first = context.state.firstSplitOfLayer(call.layer);
    const int count = context.state.layers[static_cast<std::size_t>(call.layer)]->getParameter("SplitNb");
    for (int index = first; index < first + count && index < static_cast<int>(context.state.splitSets.size());
         ++index) {
        context.state.splitSets[static_cast<std::size_t>(index)]
            ->keyboardTableDirty[static_cast<std::size_t>(table)] = true;
        context.state.splitSets[static_cast<std::size_t>(index)]->dirty = true;
    }
    if (call.attribute != "Value")
        return {};
    const double given = readDouble(call.value);
    return correctedValue(std::floor(127.0 * given + 0.5) / 127.0, given);
}

// ---------------------------------------------------------------------------------------------------
// Split-level rules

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

std::string applyStartNote(RuleContext& context, const AttributeCall& call) {
    const int note = readInteger(call.value);
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "StartNote", wrapToInt(std::int64_t{note} - 1));
    setKeyboardTableKeys(*context.state.splitSets[static_cast<std::size_t>(call.globalIndex)], true, note);
    return {};
}

std::string applyEndNote(RuleContext& context, const AttributeCall& call) {
    const int note = readInteger(call.value);
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "EndNote", note);
    setKeyboardTableKeys(*context.state.splitSets[static_cast<std::size_t>(call.globalIndex)], false, note);
    return {};
}

std::string applyMinVel(RuleContext& context, const AttributeCall& call) {
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "MinVel", wrapToInt(std::int64_t{readInteger(call.value)} - 1));
    return {};
}

std::string applyMaxVel(RuleContext& context, const AttributeCall& call) {
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "MaxVel", readInteger(call.value));
    return {};
}

std::string applyRealTimeGroup(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = *context.state.splitSets[static_cast<std::size_t>(call.globalIndex)];
    const bool sampleAlgorithm = set.getBlockParameter("SplitHeader", "Alg") < 2048;
    if (call.value != "Off" && call.value != "0") {
        const int group = readInteger(call.value);
        context.state.write(set, "SplitHeader", "RealTimeGroup", group);
        if (sampleAlgorithm) {
            context.state.write(set, "MA1(Vol)", "Vct", 1);
            context.state.write(set, "MA1(Vol)", "VctNb", wrapToInt(std::int64_t{group} - 1));
        }
    } else {
        context.state.write(set, "SplitHeader", "RealTimeGroup", 0);
        if (sampleAlgorithm) {
            context.state.write(set, "MA1(Vol)", "Vct", 0);
            context.state.write(set, "MA1(Vol)", "VctNb", 0);
        }
    }
    return {};
}

} // namespace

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

} // namespace vtb
