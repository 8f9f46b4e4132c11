// The level, filter and velocity-modulation rules of the instrument compiler: the "OscAmp", "Filter",
// "Amplifier" and "Mixer" elements of a split.

#include "kernel/InstrumentCompiler.h"
#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/SamplePoolView.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

constexpr int kNone = InstrumentSource::kNone;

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

} // namespace

bool InstrumentCompiler::legacyVelocity() const {
    return format() != TargetFormat::SNDF ||
           readInteger(documentValue(kNone, kNone, "", kNone, "LegacyVelocity")) != 0;
}

std::string InstrumentCompiler::applyVelocity(const AttributeCall& call) {
    const VelocityTarget target = targetOf(call.elementFamily, call.attribute);
    const std::string_view name = call.attribute.substr(target.prefix.size());
    const std::string prefix(target.prefix);
    SplitParameterSet& set = splitSetOf(call);
    const auto setTarget = [&](std::string_view parameter, int value) {
        set.setBlockParameter(target.block, parameter, value);
    };

    if (name == "VelOffset") {
        if (!legacyVelocity())
            return {};
        const int offset = readInteger(call.value);
        const double slope = readDouble(splitValue(call, call.element, prefix + "VelSlope"));
        const int dynamic = (offset != 128 || slope < 0.0) ? 1 : 0;
        setTarget("Dyn", dynamic);
        setTarget("DynOffset", dynamic * dynOffset(offset, slope));
        return {};
    }
    if (name == "VelSlope") {
        if (!legacyVelocity())
            return {};
        const double slope = readDouble(call.value);
        const int offset = readInteger(splitValue(call, call.element, prefix + "VelOffset"));
        setTarget("Dyn", (offset != 128 || slope < 0.0) ? 1 : 0);
        setTarget("DynSlope", floorHalfUp(4.0 * slope));
        return {};
    }
    if (name == "MinVelModX" || name == "MaxVelModX") {
        setTarget(name == "MinVelModX" ? "MinDynModX" : "MaxDynModX", truncateToInt(readDouble(call.value)));
        return {};
    }
    if (name == "MinVelModY" || name == "MaxVelModY") {
        if (legacyVelocity())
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
        if (legacyVelocity())
            return {};
        const int code = curveCode(call.value);
        setTarget("DynOffset", 8);
        setTarget("DynSlope", code >> 2);
        setTarget("DynCurve", code & 3);
    }
    return {};
}

std::string InstrumentCompiler::applyOscAmpAmplitude(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amplitude = std::min(127, floorHalfUp(dbToLin(given) * 127.0));
    int scaling = 0;
    if (splitValue(call, "", "Algorithm") == "Sample") {
        const int index = sampleIndexOf(call);
        if (index >= 0)
            scaling = std::clamp(pool_->getSampleValue(index, "mapping.BitScaling"), 0, 31);
    }
    splitSetOf(call).setBlockParameter("MY(FiltIn)", "Amplitude", amplitude >> scaling);
    return correctedValue(linToDb(amplitude / 127.0), given);
}

std::string InstrumentCompiler::applyTargetKeyboardTable(const AttributeCall& call) {
    splitSetOf(call).setBlockParameter(targetOf(call.elementFamily, call.attribute).block, "Kbd",
                                       readInteger(call.value) != 0 ? 1 : 0);
    routeKeyboardTablesOf(call.globalIndex);
    return {};
}

std::string InstrumentCompiler::applyTargetLfoAmount(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amount = std::clamp(floorHalfUp(127.0 * given), -128, 127);
    const char* block = targetOf(call.elementFamily, call.attribute).block;
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter(block, "LFO", given != 0.0 ? 1 : 0);
    set.setBlockParameter(block, "LFOAmount", amount);
    routeModulatorsOf(call.globalIndex);
    return correctedValue(amount / 127.0, given);
}

namespace {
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
} // namespace

std::string InstrumentCompiler::applyFilterType(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    const std::string_view type = call.value;
    if (type == "No filter") {
        set.setBlockParameter("SplitHeader", "Alg[1:0]", 0);
    } else {
        // The slope applies to any filter; the type being set is the one in force.
        const int slope = slopeCode(splitValue(call, "Filter", "FilterSlope"));
        if (slope >= 0)
            set.setBlockParameter("SplitHeader", "Alg[1:0]", slope);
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
            set.setBlockParameter("SplitHeader", "Alg[3:2]", kind);
    }
    int stages = 0;
    if (type.find("x2") != std::string_view::npos)
        stages = 1;
    else if (type.find("x3") != std::string_view::npos)
        stages = 2;
    set.setBlockParameter("SplitHeader", "Alg[5:4]", stages);
    return {};
}

std::string InstrumentCompiler::applyFilterSlope(const AttributeCall& call) {
    if (splitValue(call, "Filter", "FilterType") == "No filter")
        return {};
    const int slope = slopeCode(call.value);
    if (slope >= 0)
        splitSetOf(call).setBlockParameter("SplitHeader", "Alg[1:0]", slope);
    return {};
}

std::string InstrumentCompiler::applySoftClipping(const AttributeCall& call) {
    splitSetOf(call).setBlockParameter("SplitHeader", "Alg[8:8]", readInteger(call.value));
    return {};
}

std::string InstrumentCompiler::applyFilterFrequency(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(given);
    splitSetOf(call).setBlockParameter("MA1(Fc)", "Amplitude", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string InstrumentCompiler::applyFilterEnvelopeAmount(const AttributeCall& call) {
    splitSetOf(call).setBlockParameter("MA1(Fc)", "EG", readInteger(call.value));
    routeEnvelopesOf(call.globalIndex);
    return {};
}

std::string InstrumentCompiler::applyFilterOffset(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(given);
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("MA1(Fc)", "Off", given != 0.0 ? 1 : 0);
    set.setBlockParameter("MA1(Fc)", "Offset", level);
    return correctedValue(squareRootLevelValue(level), given);
}

std::string InstrumentCompiler::applyResonance(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amplitude = std::clamp(floorHalfUp((1.0 - given) * 127.0), 0, 127);
    splitSetOf(call).setBlockParameter("MY(Q)", "Amplitude", amplitude);
    return correctedValue(1.0 - amplitude / 127.0, given);
}

std::string InstrumentCompiler::applyAmplifierVolume(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int level = squareRootLevel(dbToLin(given));
    splitSetOf(call).setBlockParameter("MA1(Vol)", "Amplitude", level);
    return correctedValue(linToDb(squareRootLevelValue(level)), given);
}

std::string InstrumentCompiler::applyMixerLevels(const AttributeCall& call) {
    const bool volume = call.attribute == "Volume";
    const double given = readDouble(call.value);
    const double decibels = volume ? given : readDouble(splitValue(call, "Mixer", "Volume"));
    const double pan = volume ? readDouble(splitValue(call, "Mixer", "Pan")) : given;
    const double gain = dbToLin(decibels);
    const int left = level375(panGain(-pan) * gain);
    const int right = level375(panGain(pan) * gain);
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("MY(Mix)", "MixLeft", left);
    set.setBlockParameter("MY(Mix)", "MixRight", right);
    if (volume)
        return correctedValue((std::max(left, right) - 255) * 0.375, given);
    return correctedValue(panOf(mixLevelToLinear(left), mixLevelToLinear(right)), given);
}

std::string InstrumentCompiler::applyFxSend(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int send = send075(given);
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("MB(End|FxMix)", "FxMixLeft", send);
    set.setBlockParameter("MB(End|FxMix)", "FxMixRight", send);
    return correctedValue((send - 127) * 0.75, given);
}

} // namespace vtb
