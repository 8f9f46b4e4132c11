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

// Rounds to the nearest integer with halves going up, through roundHalfUp; the conversions below
// use it for every field value they compute.
int floorHalfUp(double value) {
    return roundHalfUp(value);
}

// A linear amplitude in 0.375 dB steps below 255; a level above full scale stays at full scale.
int level375(double linear) {
    // Works from the level in dB. For example, 0.5 gives -6.02 dB, which is -16.05 steps and so
    // 238.95, rounded to 239. A silent input reads as -96 dB from linToDb and gives -1, held at 0.
    // An input of 2 (+6 dB) gives 271, capped at 255.
    return std::min(255, floorHalfUp(std::max(0.0, linToDb(linear) / 0.375 + 255.0)));
}
// A dB value in 0.75 dB steps below 127, at most 127.
int send075(double decibels) {
    // For example, -6 dB is -8 steps and gives 119. Anything below -95.25 dB is held at 0, and any
    // positive dB is capped at 127.
    return std::min(127, floorHalfUp(std::max(0.0, decibels / 0.75 + 127.0)));
}
// The gain of one channel for a pan in -1..1. It is called with -pan for the left channel and pan
// for the right. The side panned towards keeps full gain, and the other side falls linearly: pan
// 0.5 gives left 0.5 and right 1.
double panGain(double pan) {
    return pan < 0.0 ? pan + 1.0 : 1.0;
}
// Reverses panGain from the two channel gains. For example, left 0.5 and right 1 give 1 - 0.5 =
// 0.5. When left is the louder one, the result comes out zero or negative.
double panOf(double left, double right) {
    return left >= right ? right / left - 1.0 : 1.0 - left / right;
}
// The inverse of level375: 255 is 0 dB and 1.0, and 239 is -6 dB and about 0.501.
double mixLevelToLinear(int level) {
    return dbToLin((level - 255) * 0.375);
}

// Builds the number from the text's trailing number, plus 4 for a "Convex" curve, plus 32. The
// VelCurve rule splits it into DynSlope (code >> 2) and DynCurve (code & 3). For example,
// "Convex2" is 38, which gives slope 9 and curve 2, and "Concave2" is 34, which gives slope 8 and
// curve 2. readTargetVelocity tells the two apart by that slope of 8.
int curveCode(std::string_view text) {
    return wrapToInt(std::int64_t{trailingNumber(text)} + (text.starts_with("Convex") ? 4 : 0) + 32);
}

// The block a level element's attribute modulates, and the prefix of its velocity attribute names.
struct VelocityTarget {
    // The name of the split's parameter block that the velocity fields are written to.
    const char* block;
    // Stripped from the attribute name to leave the velocity attribute name, so "FreqVelSlope"
    // becomes "VelSlope".
    std::string_view prefix;
    bool decibelScale; // Y values in dB (amplitudes) or as linear factors (filter)
};

// OscAmp and Amplifier map to their amplitude blocks in dB. Any other element is treated as the
// filter: attributes starting with "Reso" go to MY(Q), and all others go to MA1(Fc). The "Freq"
// prefix is kept only when the attribute starts with it, so the filter's KbdTable and LFO2Amount
// also land on MA1(Fc).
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
    // For example, 0.25 has a square root of 0.5 and gives 127.5, rounded to 128. Negative input
    // counts as 0, and anything above 1 is capped at 255.
    return std::min(255, floorHalfUp(std::sqrt(std::max(linear, 0.0)) * 255.0));
}
double squareRootLevelValue(int level) {
    // The inverse of squareRootLevel, with its rounding showing: 128 gives 16384 / 65025, about
    // 0.252, not 0.25.
    return static_cast<double>(level) * level / 65025.0;
}

// True for every format other than SNDF. For SNDF it is true only when the document-level
// "LegacyVelocity" value reads nonzero. The offset and slope rules act only in legacy mode, while
// the Y and curve rules act only outside it. The X rules act in both.
bool legacyVelocity(const RuleContext& context) {
    return context.state.format() != TargetFormat::SNDF ||
           readInteger(context.documentValue(noIndex, noIndex, "", noIndex, "LegacyVelocity")) != 0;
}

// Handles all seven velocity attributes of every level target. Each attribute writes its own
// fields and recomputes the shared Dyn switch, reading its partner value from the document.
std::string applyVelocity(RuleContext& context, const AttributeCall& call) {
    const VelocityTarget target = targetOf(call.elementFamily, call.attribute);
    // Safe to cut: targetOf returns a non-empty prefix only when the attribute starts with it.
    const std::string_view name = call.attribute.substr(target.prefix.size());
    const std::string prefix(target.prefix);
    SplitParameterSet& set = context.splitSet(call);
    const auto setTarget = [&](std::string_view parameter, int value) {
        context.state.write(set, target.block, parameter, value);
    };

    // An offset of 128 with a non-negative slope means no velocity modulation. In that case Dyn
    // and DynOffset are both written as 0. For example, offset 64 with slope -0.5 gives Dyn 1 and
    // DynOffset 64/16 - 8 = -4.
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
    // The slope is stored in quarter steps. For example, -0.5 gives DynSlope -2, which
    // readTargetVelocity reads back as -2 * 0.25. This rule does not rewrite DynOffset, whose
    // value depends on the sign of the slope.
    if (name == "VelSlope") {
        if (!legacyVelocity(context))
            return {};
        const double slope = readDouble(call.value);
        const int offset = readInteger(context.splitValue(call, call.element, prefix + "VelOffset"));
        setTarget("Dyn", (offset != 128 || slope < 0.0) ? 1 : 0);
        setTarget("DynSlope", floorHalfUp(4.0 * slope));
        return {};
    }
    // The X values are truncated toward zero, with no scaling.
    if (name == "MinVelModX" || name == "MaxVelModX") {
        setTarget(name == "MinVelModX" ? "MinDynModX" : "MaxDynModX", truncateToInt(readDouble(call.value)));
        return {};
    }
    // Stores the level on the square-root scale, converting dB to linear first for the amplitude
    // targets. Dyn is switched off only when both Y levels are 255. The other level is read from
    // the block as it stands. For example, -6 dB becomes 0.501, then 181, which represents 0.504
    // or -5.95 dB, and that value goes to correctedValue.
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
    // The curve rule always sets DynOffset to 8. It takes DynSlope and DynCurve from curveCode.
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

// Scales the linear amplitude to 127, capped at 127. For the Sample algorithm, the amplitude is
// shifted right by the sample's BitScaling (held to 0..31). For example, 0 dB gives 127, which
// becomes 31 with BitScaling 2. The value reported through correctedValue ignores the shift.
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

// Sets only the Kbd switch. The table's slot is chosen by routeKeyboardTables, because slots
// depend on which tables the whole split uses.
std::string applyTargetKeyboardTable(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.splitSet(call), targetOf(call.elementFamily, call.attribute).block, "Kbd",
                        readInteger(call.value) != 0 ? 1 : 0);
    routeKeyboardTables(context, call.globalIndex);
    return {};
}

// For example, 0.5 gives 63.5, rounded to 64, which represents 0.504. The LFO switch follows
// whether the given value is nonzero. routeModulators then decides whether the split needs its
// second modulator block.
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

// "No filter" clears the slope bits, and the readers take that as no filter. The kind codes follow
// the order of readFilterType's kTypes: low pass 0, high pass 1, band pass 2, notch 3. Unknown
// type or slope texts leave their bits unchanged.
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
    // The stage count is written for every type, "No filter" included. A type without "x2" or "x3"
    // gets 0.
    int stages = 0;
    if (type.find("x2") != std::string_view::npos)
        stages = 1;
    else if (type.find("x3") != std::string_view::npos)
        stages = 2;
    context.state.write(set, "SplitHeader", "Alg[5:4]", stages);
    return {};
}

// Skipped while the type is "No filter", so the slope bits stay 0 and keep meaning no filter.
std::string applyFilterSlope(RuleContext& context, const AttributeCall& call) {
    if (context.splitValue(call, "Filter", "FilterType") == "No filter")
        return {};
    const int slope = slopeCode(call.value);
    if (slope >= 0)
        context.state.write(context.splitSet(call), "SplitHeader", "Alg[1:0]", slope);
    return {};
}

std::string applySoftClipping(RuleContext& context, const AttributeCall& call) {
    // The value is written as read, with no range check.
    context.state.write(context.splitSet(call), "SplitHeader", "Alg[8:8]", readInteger(call.value));
    return {};
}

std::string applyFilterFrequency(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    // Uses the square-root scale, so 0.25 is stored as 128 and reads back as about 0.252.
    const int level = squareRootLevel(given);
    context.state.write(context.splitSet(call), "MA1(Fc)", "Amplitude", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string applyFilterEnvelopeAmount(RuleContext& context, const AttributeCall& call) {
    // routeEnvelopes counts envelope 2 as used when this EG field is 1, so the routing is rerun
    // after it changes.
    context.state.write(context.splitSet(call), "MA1(Fc)", "EG", readInteger(call.value));
    routeEnvelopes(context, call.globalIndex);
    return {};
}

std::string applyFilterOffset(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(given);
    SplitParameterSet& set = context.splitSet(call);
    // Off marks that the offset is in force. readFilterOffset returns "0" whenever Off is clear,
    // whatever Offset holds.
    context.state.write(set, "MA1(Fc)", "Off", given != 0.0 ? 1 : 0);
    context.state.write(set, "MA1(Fc)", "Offset", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string applyResonance(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    // The field is stored inverted. Resonance 0 gives 127 and 1 gives 0. For example, 0.3 gives
    // 88.9, rounded to 89, which represents 0.299.
    const int amplitude = std::clamp(floorHalfUp((1.0 - given) * 127.0), 0, 127);
    context.state.write(context.splitSet(call), "MY(Q)", "Amplitude", amplitude);
    return correctedValue(1.0 - amplitude / 127.0, given);
}

std::string applyAmplifierVolume(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    // For example, -6 dB is 0.501, which gives 181. That reads back as 0.504, about -5.95 dB.
    const int level = squareRootLevel(dbToLin(given));
    context.state.write(context.splitSet(call), "MA1(Vol)", "Amplitude", level);
    return correctedValue(linToDb(squareRootLevelValue(level)), given);
}

// Volume and pan each recompute both channel levels, reading the other value from the document.
// For example, -6 dB at pan 0.5 gives left level375(0.25) = 223 and right 239. That reads back as
// volume -6 and pan 1 - 0.251/0.501, about 0.499.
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

// Writes the same send to both effect inputs. For example, -6 dB gives 119, which reads back as
// (119 - 127) * 0.75 = -6.
std::string applyFxSend(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int send = send075(given);
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "MB(End|FxMix)", "FxMixLeft", send);
    context.state.write(set, "MB(End|FxMix)", "FxMixRight", send);
    return correctedValue((send - 127) * 0.75, given);
}

// The velocity attributes of the level targets, and the elements and prefixes that carry them.
// ("VelModAutoX" is an editor setting without a rule.)
constexpr std::array<std::string_view, 7> kVelocityAttributes{
    "VelOffset", "VelSlope", "MinVelModX", "MaxVelModX", "MinVelModY", "MaxVelModY", "VelCurve"};
// Filter appears twice, once for the cutoff ("Freq") and once for the resonance ("Reso"), so four
// targets carry velocity attributes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVelocityTargets{
    {{"OscAmp", ""}, {"Amplifier", ""}, {"Filter", "Freq"}, {"Filter", "Reso"}}};

// ---------------------------------------------------------------------------------------------------
// Reading back

// A 4-bit two's-complement field.
int signed4(int field) {
    // For example, 15 reads as -1 and 8 as -8, while 0..7 are unchanged.
    return field >= 8 ? field - 16 : field;
}

std::string decimal(int value) {
    return std::to_string(value);
}

// Null when the split set has no block of that name; callers check for it.
const kernelObject* blockOf(const RuleContext& context, const AttributeCall& call, std::string_view name) {
    return context.splitSet(call).block(name);
}
int parameterOf(const RuleContext& context, const AttributeCall& call, std::string_view block,
                std::string_view parameter) {
    return context.splitSet(call).getBlockParameter(block, parameter);
}

// A missing target block reads as empty text.
std::string readVelocity(const RuleContext& context, const AttributeCall& call) {
    const VelocityTarget target = targetOf(call.elementFamily, call.attribute);
    const kernelObject* block = blockOf(context, call, target.block);
    if (block == nullptr)
        return {};
    return readTargetVelocity(context, target.block, *block, target.decibelScale,
                              call.attribute.substr(target.prefix.size()));
}

std::string readOscAmpAmplitude(const RuleContext& context, const AttributeCall& call) {
    const SplitParameterSet& set = context.splitSet(call);
    int scaling = 0;
    // Only when the algorithm word is below 1026 is the amplitude shifted back left by the
    // remembered sample's BitScaling. The shift is done in 64 bits so that 31 bits cannot
    // overflow. The low bits lost on writing stay lost: 31 becomes 124, about -0.21 dB.
    if (set.getBlockParameter("SplitHeader", "Alg") < 1026) {
        const int index = context.rememberedSampleIndex(set);
        if (index >= 0)
            scaling = std::clamp(context.pool->getSampleValue(index, "mapping.BitScaling"), 0, 31);
    }
    const std::int64_t amplitude = std::int64_t{set.getBlockParameter("MY(FiltIn)", "Amplitude")} << scaling;
    return formatReadBackDouble(linToDb(static_cast<double>(amplitude) / 127.0));
}

std::string readTargetKeyboardTable(const RuleContext& context, const AttributeCall& call) {
    const kernelObject* block = blockOf(context, call, targetOf(call.elementFamily, call.attribute).block);
    return block != nullptr ? keyboardTableText(*block) : std::string();
}

std::string readLevelLfoAmount(const RuleContext& context, const AttributeCall& call) {
    const kernelObject* block = blockOf(context, call, targetOf(call.elementFamily, call.attribute).block);
    return block != nullptr ? readTargetLfoAmount(context, *block) : std::string();
}

// The filter type and its stage count from the algorithm word: no slope bits means no filter.
std::string readFilterType(const RuleContext& context, const AttributeCall& call) {
    // Indexed by the 2-bit kind field, in the order of the codes written by applyFilterType.
    static constexpr std::array<std::string_view, 4> kTypes{"Low pass", "High pass", "Band pass", "Notch"};
    if (parameterOf(context, call, "SplitHeader", "Alg[1:0]") == 0)
        return "No filter";
    std::string type(kTypes[static_cast<std::size_t>(parameterOf(context, call, "SplitHeader", "Alg[3:2]"))]);
    const int stages = parameterOf(context, call, "SplitHeader", "Alg[5:4]");
    if (stages == 1)
        type += " x2";
    else if (stages == 2)
        type += " x3";
    return type;
}

std::string readFilterSlope(const RuleContext& context, const AttributeCall& call) {
    // Slope code 0 (no filter) reads as the default slope.
    static constexpr std::array<std::string_view, 4> kSlopes{"12 dB", "6 dB", "12 dB", "24 dB"};
    return std::string(
        kSlopes[static_cast<std::size_t>(parameterOf(context, call, "SplitHeader", "Alg[1:0]"))]);
}

std::string readSoftClipping(const RuleContext& context, const AttributeCall& call) {
    return decimal(parameterOf(context, call, "SplitHeader", "Alg[8:8]"));
}

std::string readFilterFrequency(const RuleContext& context, const AttributeCall& call) {
    return formatReadBackDouble(squareRootLevelValue(parameterOf(context, call, "MA1(Fc)", "Amplitude")));
}

std::string readFilterEnvelopeAmount(const RuleContext& context, const AttributeCall& call) {
    return decimal(parameterOf(context, call, "MA1(Fc)", "EG"));
}

std::string readFilterOffset(const RuleContext& context, const AttributeCall& call) {
    // Off clear means no offset, whatever Offset holds.
    if (parameterOf(context, call, "MA1(Fc)", "Off") == 0)
        return "0";
    return formatReadBackDouble(squareRootLevelValue(parameterOf(context, call, "MA1(Fc)", "Offset")));
}

std::string readResonance(const RuleContext& context, const AttributeCall& call) {
    return formatReadBackDouble(1.0 - parameterOf(context, call, "MY(Q)", "Amplitude") / 127.0);
}

std::string readAmplifierVolume(const RuleContext& context, const AttributeCall& call) {
    return formatReadBackDouble(
        linToDb(squareRootLevelValue(parameterOf(context, call, "MA1(Vol)", "Amplitude"))));
}

std::string readMixerVolume(const RuleContext& context, const AttributeCall& call) {
    // panGain keeps the panned-to side at full gain, so the louder channel carries the volume
    // alone.
    const int louder = std::max(parameterOf(context, call, "MY(Mix)", "MixLeft"),
                                parameterOf(context, call, "MY(Mix)", "MixRight"));
    return formatReadBackDouble((louder - 255) * 0.375);
}

std::string readMixerPan(const RuleContext& context, const AttributeCall& call) {
    return formatReadBackDouble(panOf(mixLevelToLinear(parameterOf(context, call, "MY(Mix)", "MixLeft")),
                                      mixLevelToLinear(parameterOf(context, call, "MY(Mix)", "MixRight"))));
}

std::string readFxSend(const RuleContext& context, const AttributeCall& call) {
    // Only the left send is read; applyFxSend writes the same value to both inputs.
    return formatReadBackDouble((parameterOf(context, call, "MB(End|FxMix)", "FxMixLeft") - 127) * 0.75);
}

} // namespace

// Reverses the velocity rules from the block's fields. An unmodulated block reads as offset 128
// and slope 0. The offset undoes dynOffset: a DynOffset of -4 with a falling slope gives -4 + 8 =
// 4, then 64. Any offset below 16 is lost. The curve reads as "Straight" outside SNDF or when
// DynCurve is 0; otherwise DynSlope 8 gives "Concave" and any other slope gives "Convex".
std::string readTargetVelocity(const RuleContext& context, std::string_view block, const kernelObject& target,
                               bool decibelScale, std::string_view name) {
    // The MY targets carry their velocity word only with dynamics or a keyboard table.
    const bool modulated = block.starts_with("MY")
                               ? target.getParameter("DynSlope") != 0 &&
                                     (target.getParameter("Dyn") != 0 || target.getParameter("Kbd") != 0)
                               : target.getParameter("Dyn") != 0;
    const double slope = signed4(target.getParameter("DynSlope")) * 0.25;
    if (name == "VelOffset") {
        if (!modulated)
            return "128";
        const int offset = signed4(target.getParameter("DynOffset")) + (slope < 0.0 ? 8 : 0);
        return formatReadBackDouble(16.0 * offset);
    }
    if (name == "VelSlope")
        return formatReadBackDouble(modulated ? slope : 0.0);
    if (name == "MinVelModX" || name == "MaxVelModX")
        return decimal(target.getParameter(name == "MinVelModX" ? "MinDynModX" : "MaxDynModX"));
    if (name == "MinVelModY" || name == "MaxVelModY") {
        const double factor =
            squareRootLevelValue(target.getParameter(name == "MinVelModY" ? "MinDynModY" : "MaxDynModY"));
        return formatReadBackDouble(decibelScale ? linToDb(factor) : factor);
    }
    if (name == "VelCurve") {
        const int curve = target.getParameter("DynCurve");
        if (context.state.format() != TargetFormat::SNDF || curve == 0)
            return "Straight";
        return (target.getParameter("DynSlope") == 8 ? "Concave" : "Convex") + decimal(curve);
    }
    return {};
}

// For the SNDA and SNDB formats, a set Dummy field also reads as "0". Otherwise the amount is the
// LFO switch times LFOAmount, over 127.
std::string readTargetLfoAmount(const RuleContext& context, const kernelObject& target) {
    // The depth has a place only while the block carries its offset word.
    const bool lfoOrOffset = target.getParameter("LFO") != 0 || target.getParameter("Off") != 0;
    const TargetFormat format = context.state.format();
    const bool dummy =
        (format == TargetFormat::SNDB || format == TargetFormat::SNDA) && target.getParameter("Dummy") != 0;
    if (!lfoOrOffset || dummy)
        return "0";
    return formatReadBackDouble(target.getParameter("LFO") * target.getParameter("LFOAmount") / 127.0);
}

// The forward table: each row binds an element attribute of a split to its rule. The loop adds 4
// targets times 7 attributes, 28 rows in all, such as ("Filter", "FreqVelSlope").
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
    for (const auto& [element, prefix] : kVelocityTargets)
        for (const std::string_view attribute : kVelocityAttributes)
            table.push_back(
                {Split, std::string(element), std::string(prefix) + std::string(attribute), applyVelocity});
    return table;
}

// Mirrors levelRules, with read functions in place of rules. It adds fixed rows that always read
// "0": the mixer's AutoFx and each target's VelModAutoX.
std::vector<ReverseRow> levelReverseRules() {
    using enum RuleScope;
    std::vector<ReverseRow> table{
        // {scope, element, attribute, read}, or a fixed text
        {Split, "OscAmp", "Amplitude", readOscAmpAmplitude},
        {Split, "OscAmp", "KbdTable", readTargetKeyboardTable},
        {Split, "Filter", "FilterType", readFilterType},
        {Split, "Filter", "FilterSlope", readFilterSlope},
        {Split, "Filter", "SoftClipping", readSoftClipping},
        {Split, "Filter", "Frequency", readFilterFrequency},
        {Split, "Filter", "KbdTable", readTargetKeyboardTable},
        {Split, "Filter", "Env2Amount", readFilterEnvelopeAmount},
        {Split, "Filter", "LFO2Amount", readLevelLfoAmount},
        {Split, "Filter", "FreqOffset", readFilterOffset},
        {Split, "Filter", "Resonance", readResonance},
        {Split, "Amplifier", "Volume", readAmplifierVolume},
        {Split, "Amplifier", "KbdTable", readTargetKeyboardTable},
        {Split, "Amplifier", "LFO2Amount", readLevelLfoAmount},
        {Split, "Mixer", "Volume", readMixerVolume},
        {Split, "Mixer", "Pan", readMixerPan},
        fixedReverseRow(Split, "Mixer", "AutoFx", "0"),
        {Split, "Mixer", "FxSend", readFxSend},
    };
    for (const auto& [element, prefix] : kVelocityTargets) {
        for (const std::string_view attribute : kVelocityAttributes)
            table.push_back(
                {Split, std::string(element), std::string(prefix) + std::string(attribute), readVelocity});
        table.push_back(
            fixedReverseRow(Split, std::string(element), std::string(prefix) + "VelModAutoX", "0"));
    }
    return table;
}

} // namespace vtb
