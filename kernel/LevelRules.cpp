// The level, filter and velocity-modulation rules of the instrument compiler: the "OscAmp", "Filter",
// "Amplifier" and "Mixer" elements of a split.

#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/SamplePoolView.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace vtb {

namespace {

int floorHalfUp(double value) {
    return roundHalfUp(value);
}

// A linear amplitude in 0.375 dB steps below 255; a level above full scale stays at full scale.
int level375(double linear) {
    return std::min(255, floorHalfUp(std::max(0.0, linToDb(linear) / 0.375 + 255.0)));
}
// A dB value in 0.75 dB steps below 127, at most 127.
int send075(double decibels) {
    return std::min(127, floorHalfUp(std::max(0.0, decibels / 0.75 + 127.0)));
}
double panGain(double pan) {
    return pan < 0.0 ? pan + 1.0 : 1.0;
}
double panOf(double left, double right) {
    return left >= right ? right / left - 1.0 : 1.0 - left / right;
}
double mixLevelToLinear(int level) {
    return dbToLin((level - 255) * 0.375);
}

int curveCode(std::string_view text) {
    return wrapToInt(std::int64_t{trailingNumber(text)} + (text.starts_with("Convex") ? 4 : 0) + 32);
}

// The block a level element's attribute modulates, and the prefix of its velocity attribute names.
struct VelocityTarget {
    const char* block;
    std::string_view prefix;
    bool decibelScale; // Y values in dB (amplitudes) or as linear factors (filter)
};

VelocityTarget targetOf(std::string_view element, std::string_view attribute) {
    if (element == "OscAmp")
        return {"MY(FiltIn)", "", true};
    if (element == "Amplifier")
        return {"MA1(Vol)", "", true};
    if (attribute.starts_with("Reso"))
        return {"MY(Q)", "Reso", false};
    return {"MA1(Fc)", attribute.starts_with("Freq") ? "Freq" : "", false};
}

// An 8-bit field value from a value on the square-root scale (at most 255).
int squareRootLevel(double linear) {
    return std::min(255, floorHalfUp(std::sqrt(std::max(linear, 0.0)) * 255.0));
}
double squareRootLevelValue(int level) {
    return static_cast<double>(level) * level / 65025.0;
}

bool legacyVelocity(const RuleContext& context) {
    return context.state.format() != TargetFormat::SNDF ||
           readInteger(context.documentValue(noIndex, noIndex, "", noIndex, "LegacyVelocity")) != 0;
}

std::string applyVelocity(RuleContext& context, const AttributeCall& call) {
    const VelocityTarget target = targetOf(call.elementFamily, call.attribute);
    const std::string_view name = call.attribute.substr(target.prefix.size());
    const std::string prefix(target.prefix);
    SplitParameterSet& set = context.splitSet(call);
    const auto setTarget = [&](std::string_view parameter, int value) {
        context.state.write(set, target.block, parameter, value);
    };

    if (name == "VelOffset") {
        if (!legacyVelocity(context))
            return {};
        const int offset = readInteger(call.value);
        const double slope = readDouble(context.splitValue(call, call.element, prefix + "VelSlope"));
        const int dynamic = (offset != 128 || slope < 0.0) ? 1 : 0;
        setTarget("Dyn", dynamic);
        setTarget("DynOffset", dynamic * dynOffset(offset, slope));
        return {};
    }
    if (name == "VelSlope") {
        if (!legacyVelocity(context))
            return {};
        const double slope = readDouble(call.value);
        const int offset = readInteger(context.splitValue(call, call.element, prefix + "VelOffset"));
        setTarget("Dyn", (offset != 128 || slope < 0.0) ? 1 : 0);
        setTarget("DynSlope", floorHalfUp(4.0 * slope));
        return {};
    }
    if (name == "MinVelModX" || name == "MaxVelModX") {
        setTarget(name == "MinVelModX" ? "MinDynModX" : "MaxDynModX", truncateToInt(readDouble(call.value)));
        return {};
    }
    if (name == "MinVelModY" || name == "MaxVelModY") {
        if (legacyVelocity(context))
            return {};
        const double given = readDouble(call.value);
        const int level = squareRootLevel(target.decibelScale ? dbToLin(given) : given);
        const bool minimum = name == "MinVelModY";
        setTarget(minimum ? "MinDynModY" : "MaxDynModY", level);
        const int other = set.getBlockParameter(target.block, minimum ? "MaxDynModY" : "MinDynModY");
        setTarget("Dyn", (level == 255 && other == 255) ? 0 : 1);
        const double represented =
            target.decibelScale ? linToDb(squareRootLevelValue(level)) : squareRootLevelValue(level);
        return correctedValue(represented, given);
    }
    if (name == "VelCurve") {
        if (legacyVelocity(context))
            return {};
        const int code = curveCode(call.value);
        setTarget("DynOffset", 8);
        setTarget("DynSlope", code >> 2);
        setTarget("DynCurve", code & 3);
    }
    return {};
}

std::string applyOscAmpAmplitude(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amplitude = std::min(127, floorHalfUp(dbToLin(given) * 127.0));
    int scaling = 0;
    if (context.splitValue(call, "", "Algorithm") == "Sample") {
        const int index = context.sampleIndex(call);
        if (index >= 0)
            scaling = std::clamp(context.pool->getSampleValue(index, "mapping.BitScaling"), 0, 31);
    }
    context.state.write(context.splitSet(call), "MY(FiltIn)", "Amplitude", amplitude >> scaling);
    return correctedValue(linToDb(amplitude / 127.0), given);
}

std::string applyTargetKeyboardTable(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.splitSet(call), targetOf(call.elementFamily, call.attribute).block, "Kbd",
                        readInteger(call.value) != 0 ? 1 : 0);
    routeKeyboardTables(context, call.globalIndex);
    return {};
}

std::string applyTargetLfoAmount(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amount = std::clamp(floorHalfUp(127.0 * given), -128, 127);
    const char* block = targetOf(call.elementFamily, call.attribute).block;
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, block, "LFO", given != 0.0 ? 1 : 0);
    context.state.write(set, block, "LFOAmount", amount);
    routeModulators(context, call.globalIndex);
    return correctedValue(amount / 127.0, given);
}

// "6 dB", "12 dB", "24 dB" -> the slope bits; -1 for any other text.
int slopeCode(std::string_view slope) {
    if (slope == "6 dB")
        return 1;
    if (slope == "12 dB")
        return 2;
    if (slope == "24 dB")
        return 3;
    return -1;
}

std::string applyFilterType(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    const std::string_view type = call.value;
    if (type == "No filter") {
        context.state.write(set, "SplitHeader", "Alg[1:0]", 0);
    } else {
        // The slope applies to any filter; the type being set is the one in force.
        const int slope = slopeCode(context.splitValue(call, "Filter", "FilterSlope"));
        if (slope >= 0)
            context.state.write(set, "SplitHeader", "Alg[1:0]", slope);
        int kind = -1;
        if (type.starts_with("Low pass"))
            kind = 0;
        else if (type.starts_with("Band pass"))
            kind = 2;
        else if (type.starts_with("High pass"))
            kind = 1;
        else if (type.starts_with("Notch"))
            kind = 3;
        if (kind >= 0)
            context.state.write(set, "SplitHeader", "Alg[3:2]", kind);
    }
    int stages = 0;
    if (type.find("x2") != std::string_view::npos)
        stages = 1;
    else if (type.find("x3") != std::string_view::npos)
        stages = 2;
    context.state.write(set, "SplitHeader", "Alg[5:4]", stages);
    return {};
}

std::string applyFilterSlope(RuleContext& context, const AttributeCall& call) {
    if (context.splitValue(call, "Filter", "FilterType") == "No filter")
        return {};
    const int slope = slopeCode(call.value);
    if (slope >= 0)
        context.state.write(context.splitSet(call), "SplitHeader", "Alg[1:0]", slope);
    return {};
}

std::string applySoftClipping(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.splitSet(call), "SplitHeader", "Alg[8:8]", readInteger(call.value));
    return {};
}

std::string applyFilterFrequency(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(given);
    context.state.write(context.splitSet(call), "MA1(Fc)", "Amplitude", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string applyFilterEnvelopeAmount(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.splitSet(call), "MA1(Fc)", "EG", readInteger(call.value));
    routeEnvelopes(context, call.globalIndex);
    return {};
}

std::string applyFilterOffset(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(given);
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "MA1(Fc)", "Off", given != 0.0 ? 1 : 0);
    context.state.write(set, "MA1(Fc)", "Offset", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string applyResonance(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amplitude = std::clamp(floorHalfUp((1.0 - given) * 127.0), 0, 127);
    context.state.write(context.splitSet(call), "MY(Q)", "Amplitude", amplitude);
    return correctedValue(1.0 - amplitude / 127.0, given);
}

std::string applyAmplifierVolume(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(dbToLin(given));
    context.state.write(context.splitSet(call), "MA1(Vol)", "Amplitude", level);
    return correctedValue(linToDb(squareRootLevelValue(level)), given);
}

std::string applyMixerLevels(RuleContext& context, const AttributeCall& call) {
    const bool volume = call.attribute == "Volume";
    const double given = readDouble(call.value);
    const double decibels = volume ? given : readDouble(context.splitValue(call, "Mixer", "Volume"));
    const double pan = volume ? readDouble(context.splitValue(call, "Mixer", "Pan")) : given;
    const double gain = dbToLin(decibels);
    const int left = level375(panGain(-pan) * gain);
    const int right = level375(panGain(pan) * gain);
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "MY(Mix)", "MixLeft", left);
    context.state.write(set, "MY(Mix)", "MixRight", right);
    if (volume)
        return correctedValue((std::max(left, right) - 255) * 0.375, given);
    return correctedValue(panOf(mixLevelToLinear(left), mixLevelToLinear(right)), given);
}

std::string applyFxSend(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int send = send075(given);
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "MB(End|FxMix)", "FxMixLeft", send);
    context.state.write(set, "MB(End|FxMix)", "FxMixRight", send);
    return correctedValue((send - 127) * 0.75, given);
}

} // namespace

std::vector<RuleRow> levelRules() {
    using enum RuleScope;
    std::vector<RuleRow> table{
        // {scope, element, attribute, rule}
        {Split, "OscAmp", "Amplitude", applyOscAmpAmplitude},
        {Split, "OscAmp", "KbdTable", applyTargetKeyboardTable},
        {Split, "Filter", "FilterType", applyFilterType},
        {Split, "Filter", "FilterSlope", applyFilterSlope},
        {Split, "Filter", "SoftClipping", applySoftClipping},
        {Split, "Filter", "Frequency", applyFilterFrequency},
        {Split, "Filter", "KbdTable", applyTargetKeyboardTable},
        {Split, "Filter", "Env2Amount", applyFilterEnvelopeAmount},
        {Split, "Filter", "LFO2Amount", applyTargetLfoAmount},
        {Split, "Filter", "FreqOffset", applyFilterOffset},
        {Split, "Filter", "Resonance", applyResonance},
        {Split, "Amplifier", "Volume", applyAmplifierVolume},
        {Split, "Amplifier", "KbdTable", applyTargetKeyboardTable},
        {Split, "Amplifier", "LFO2Amount", applyTargetLfoAmount},
        {Split, "Mixer", "Volume", applyMixerLevels},
        {Split, "Mixer", "Pan", applyMixerLevels},
        {Split, "Mixer", "FxSend", applyFxSend},
    };
    // The velocity attributes of the three modulated level targets share one rule.
    static constexpr std::array<std::string_view, 7> kVelocityAttributes{
        "VelOffset", "VelSlope", "MinVelModX", "MaxVelModX", "MinVelModY", "MaxVelModY", "VelCurve"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVelocityTargets{
        {{"OscAmp", ""}, {"Amplifier", ""}, {"Filter", "Freq"}, {"Filter", "Reso"}}};
    for (const auto& [element, prefix] : kVelocityTargets)
        for (const std::string_view attribute : kVelocityAttributes)
            table.push_back(
                {Split, std::string(element), std::string(prefix) + std::string(attribute), applyVelocity});
    return table;
}

} // namespace vtb
