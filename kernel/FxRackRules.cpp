// The insert-effect rack of an SNDF instrument: the "FXRack" configuration, the effect parameters of
// its slots, and the rack words appended to the instrument.

#include "kernel/FxRackRules.h"

#include "kernel/EffectBlocks.h"
#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace vtb {

namespace {

// Effect types, their type codes in the rack and the index of their block in the compiler's list.
struct EffectType {
    std::string_view name;
    int code;
    int block; // -1: no block
};
// The codes are the values written into the rack's slot words. Each block index is the position of
// the effect's block in the array that createEffectBlocks returns, from 0 for BitCrusher to 8 for
// Wah; "Bypass" and "BusSend" have no block.
constexpr std::array<EffectType, 11> kEffectTypes{{
    {"Bypass", 0, -1},
    {"BusSend", 1, -1},
    {"ParametricEQ", 16, 5},
    {"Delay", 32, 2},
    {"Compressor", 48, 1},
    {"Modulation", 64, 4},
    {"Tremolo", 65, 7},
    {"Wah-wah", 66, 8},
    {"RotarySpeaker", 67, 6},
    {"Distortion", 80, 3},
    {"BitCrusher", 81, 0},
}};

// Matches names exactly, case included. An unknown name gives a null pointer, which fxTypeCode
// turns into -1 and fxBlock into no block.
const EffectType* findEffect(std::string_view name) {
    for (const EffectType& type : kEffectTypes)
        if (type.name == name)
            return &type;
    return nullptr;
}

// The four chain orders and the stage each block group takes input from (-1: the rack's input).
struct Configuration {
    std::string_view name;
    int dynamics; // BitCrusher, Compressor, Distortion
    int equalizer;
    int modulation; // Modulation, Wah
    int tremolo;
    int delay;
};
// A configuration's code in the rack is its position here plus 1. Each field is written as the
// "SourceIndex" of every block in that group.
constexpr std::array<Configuration, 4> kConfigurations{{
    {"Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay", -1, 0, 1, 2, 2},
    {"Dynamics/Nonlinear + EQ + Modulation/Wah/Tremolo + Delay", -1, 0, 1, 1, 2},
    {"EQ + Dynamics/Nonlinear + Modulation/Wah + Tremolo/Delay", 0, -1, 1, 2, 2},
    {"EQ + Dynamics/Nonlinear + Modulation/Wah/Tremolo + Delay", 0, -1, 1, 1, 2},
}};

// Scales a fraction to the 16-bit full scale with half-up rounding: 0.5 gives 16383.5, which is
// stored as 16384.
int unit(double value) {
    return roundHalfUp(32767.0 * value);
}
// Rates are stored as the square root of a tenth of the value, so 10 gives the full scale passed
// in, 2.5 gives half of it, and negatives give 0.
int rate(double value, double scale) {
    return roundHalfUp(std::sqrt(std::max(value, 0.0) / 10.0) * scale);
}
int clampUnit(double value) {
    return std::clamp(truncateToInt(value), 0, 32767);
}
// The compressor's attack scale (0.096 .. 120 ms), also used by the wah's decay.
int attackScale(double value) {
    // Maps 0.096..120 linearly onto 0..32767 with floor, so 60.048 gives 16383. Values outside the
    // range are held at its ends by clampUnit.
    return clampUnit(std::floor((value - 0.096) * 32767.0 / 119.904));
}

// The position of `value` in `keywords`, 0 for any other text.
template <std::size_t N>
int keyword(std::string_view value, const std::array<std::string_view, N>& keywords) {
    // The first keyword and unknown text both give 0, so a misspelt value reads as the first
    // choice.
    const auto it = std::find(keywords.begin(), keywords.end(), value);
    return it == keywords.end() ? 0 : static_cast<int>(it - keywords.begin());
}

// The parameter value of one effect attribute; no value for an attribute the effect does not list.
std::optional<int> effectValue(std::string_view effect, std::string_view attribute, std::string_view text,
                               std::string_view modulationType) {
    // A non-finite number becomes 0 before any scaling, so text that does not parse yields what an
    // input of 0 gives.
    const double value = finiteOrZero(readDouble(text));
    const auto is = [attribute](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), attribute) != names.end();
    };
    // "Enabled" is an integer switch for every effect but the rotary speaker, whose attributes
    // applyFxAttribute keeps at 0 without calling here.
    if (attribute == "Enabled" && effect != "RotarySpeaker")
        return readInteger(text);
    if (effect == "Compressor") {
        if (attribute == "SoftKnee")
            return readInteger(text);
        if (attribute == "AttackTime")
            return attackScale(value);
        // Release times from 15 to 6000 fill 0..32767.
        if (attribute == "ReleaseTime")
            return clampUnit(std::floor((value - 15.0) * 32767.0 / 5985.0));
        // A ratio of 4 gives floor(0.75 * 32768) = 24576, and a ratio of 1 gives 0.
        if (attribute == "Ratio")
            return truncateToInt(std::floor((1.0 - 1.0 / value) * 32768.0));
        // Thresholds are offset from 32767 in steps of 1/256, so -10 gives 30207.
        if (attribute == "Threshold")
            return truncateToInt(std::floor(256.0 * value + 32767.0));
        // Gain is truncated on a scale where 18 is full, so 9 gives 16383.
        if (attribute == "Gain")
            return truncateToInt(32767.0 * value / 18.0);
    } else if (effect == "Distortion") {
        if (attribute == "Type")
            return keyword(text, std::array<std::string_view, 6>{"Overdrive", "Distortion", "Fuzz", "Fuzz2",
                                                                 "Tube", "Asymmetrical"});
        if (is({"InputBrightness", "Drive", "OutputBrightness", "OutputLevel"}))
            return unit(value);
    } else if (effect == "BitCrusher") {
        if (attribute == "BitResolution")
            return text == "24" ? 0 : readInteger(text);
        if (attribute == "DownsamplingFactor")
            return readInteger(text);
        if (is({"OutputBrightness", "OutputLevel"}))
            return unit(value);
    } else if (effect == "Modulation") {
        if (attribute == "Type")
            return keyword(text, std::array<std::string_view, 6>{"Chorus", "Vibrato", "Flanger", "Phaser",
                                                                 "Rotary", "Ensemble"});
        if (attribute == "Waveform")
            return keyword(text, std::array<std::string_view, 3>{"Triangle", "Sine", "Async sine"});
        if (is({"Level", "PreLP", "PreHP", "Depth", "Feedback", "HighDamp", "Directivity"}))
            return unit(value);
        if (is({"Rate", "FastRate"}))
            return rate(value, 32767.0);
        if (attribute == "Delay") {
            // The delay is rounded on a scale where 21 is full. The flanger stores twice that
            // value, doubled in 64 bits so that the product cannot overflow before wrapToInt.
            const int delay = roundHalfUp(32767.0 * value / 21.0);
            return modulationType == "Flanger" ? wrapToInt(std::int64_t{delay} * 2) : delay;
        }
        if (attribute == "RotaryMode")
            return text == "Fast" ? 1 : 0;
        if (is({"AccelerationRate", "BrakeRate"}))
            return roundHalfUp(
                std::clamp((value * 6.0 * 4294967296.0 / 2304000000.0 - 4.0) * 256.0, 0.0, 32767.0));
        if (attribute == "MicAngle")
            return roundHalfUp(value / 45.0);
    } else if (effect == "Wah-wah") {
        if (attribute == "Mode")
            return keyword(text,
                           std::array<std::string_view, 4>{"Dyn up", "Dyn down", "Dyn up sharp", "LFO"});
        if (attribute == "FilterType")
            return keyword(text, std::array<std::string_view, 2>{"Low pass", "Band pass"});
        if (is({"Frequency", "Resonance", "DynSensitivity", "LFODepth"}))
            return unit(value);
        if (attribute == "DynDecay")
            return attackScale(value);
        if (attribute == "LFORate")
            return rate(value, 32768.0);
    } else if (effect == "Tremolo") {
        if (attribute == "Type")
            return keyword(text, std::array<std::string_view, 2>{"Mono", "Stereo"});
        if (attribute == "Waveform")
            return keyword(text, std::array<std::string_view, 4>{"Sine", "Triangle", "Sawtooth", "Square"});
        if (is({"Shape", "Depth"}))
            return unit(value);
        if (attribute == "Rate") {
            // The fourth root of the rate scaled by 128/48000 is mapped linearly and rounded half
            // up into 0..32767; an input of 0 gives a negative value, stored as 0.
            const double root = std::pow(std::max(128.0 * value / 48000.0, 0.0), 0.25);
            return clampUnit(std::floor(((root - 0.125) / 0.375 - 0.2734375) * 32767.0 / 0.6640625 + 0.5));
        }
    } else if (effect == "Delay") {
        if (attribute == "Type")
            return keyword(text, std::array<std::string_view, 2>{"Mono", "Stereo"});
        if (is({"Level", "PreLP", "PreHP", "Feedback", "HighDamp"}))
            return unit(value);
        if (attribute == "Time")
            return roundHalfUp(std::clamp((48.0 * value - 1000.0) * 32768.0 / 64535.0, 0.0, 32767.0));
    }
    return std::nullopt;
}

std::optional<int> equalizerBandValue(std::string_view attribute, std::string_view text) {
    const double value = finiteOrZero(readDouble(text));
    if (attribute == "Type")
        return keyword(text, std::array<std::string_view, 8>{"Off", "LowPass1", "LowPass2", "LowShelf",
                                                             "Peak", "HighShelf", "HighPass1", "HighPass2"});
    if (attribute == "Frequency")
        return readInteger(text);
    // Q is stored in steps of 1/1024, so 0.7 gives 716.8, which rounds to 717.
    if (attribute == "Q")
        return roundHalfUp(1024.0 * value);
    // The gain in steps of 1/256 is offset by 16384, so 0 gives 16384 and -6 gives 14848; the sum
    // is formed in 64 bits before wrapToInt.
    if (attribute == "Gain")
        return wrapToInt(std::int64_t{roundHalfUp(256.0 * value)} + 16384);
    return std::nullopt;
}

// Effect attributes are stored under their document names, which are the effect's field names. An
// attribute the effect has no field for is kept on the block all the same (it takes no words), so
// that reading it back gives what the document said.
void storeEffectAttribute(kernelObject& block, std::string_view attribute, int value) {
    // The result of setParameter is dropped.
    static_cast<void>(block.setParameter(attribute, value));
}

} // namespace

int fxTypeCode(std::string_view name) {
    const EffectType* type = findEffect(name);
    return type != nullptr ? type->code : -1;
}

kernelObject* fxBlock(InstrumentState& state, std::string_view name) {
    const EffectType* type = findEffect(name);
    // Indexes effectBlocks by the table's block index, which matches only while effectBlocks holds
    // the blocks in createEffectBlocks order.
    return type != nullptr && type->block >= 0
               ? state.effectBlocks[static_cast<std::size_t>(type->block)].get()
               : nullptr;
}

std::array<std::unique_ptr<kernelObject>, 9> createEffectBlocks() {
    // The order here must match the block indices in kEffectTypes, since fxBlock indexes
    // effectBlocks by them.
    return {std::make_unique<BitCrusher>(), std::make_unique<Compressor>(), std::make_unique<Delay>(),
            std::make_unique<Distortion>(), std::make_unique<Modulation>(), std::make_unique<ParametricEQ>(),
            std::make_unique<Rotary>(),     std::make_unique<Tremolo>(),    std::make_unique<Wah>()};
}

void applyFxAttribute(RuleContext& context, int slot, std::string_view element, int subIndex,
                      std::string_view attribute, std::string_view value) {
    // On the rack element itself only "Configuration" has an effect.
    if (slot < 0) {
        if (attribute != "Configuration")
            return;
        if (value == "Off") {
            context.state.write(context.state.flags, "FX", 0);
            context.state.fxConfiguration = 0;
            return;
        }
        // An unknown chain order enables the rack with code 0 and leaves the routing as it is.
        context.state.fxConfiguration = 0;
        // A match sets the configuration code and rewrites the routing of every block that has a
        // group, which is all but the rotary speaker. All eight names in the list have blocks, so
        // fxBlock's result is never null here.
        for (std::size_t index = 0; index < kConfigurations.size(); ++index) {
            const Configuration& configuration = kConfigurations[index];
            if (configuration.name != value)
                continue;
            context.state.fxConfiguration = static_cast<int>(index) + 1;
            const std::array<std::pair<std::string_view, int>, 8> sources{{
                {"BitCrusher", configuration.dynamics},
                {"Compressor", configuration.dynamics},
                {"Distortion", configuration.dynamics},
                {"ParametricEQ", configuration.equalizer},
                {"Modulation", configuration.modulation},
                {"Wah-wah", configuration.modulation},
                {"Tremolo", configuration.tremolo},
                {"Delay", configuration.delay},
            }};
            for (const auto& [effect, source] : sources)
                context.state.write(*fxBlock(context.state, effect), "SourceIndex", source);
        }
        // Any value other than "Off" turns the rack on, whether or not it matched.
        context.state.write(context.state.flags, "FX", 1);
        return;
    }
    // Routing comes only from the configuration, so a document's "SourceIndex" is ignored, as are
    // attributes of the "Select" element.
    if (attribute == "SourceIndex" || element == "Select")
        return;
    kernelObject* block = fxBlock(context.state, element);
    if (block == nullptr)
        return; // "Bypass", "BusSend" and unknown types carry no parameters
    if (element == "RotarySpeaker") {
        // Every attribute of the rotary speaker is kept at 0 under its document name; only "Enabled"
        // has a field.
        static_cast<void>(block->setParameter(attribute, 0));
        return;
    }
    if (element == "ParametricEQ" && subIndex >= 0) {
        if (subIndex > 3)
            return;
        // A band attribute takes the band number, counted from 1, as a suffix: subIndex 1 with
        // "Gain" is stored as "Gain2". Bands past the fourth are dropped.
        const std::string name = std::string(attribute) + std::to_string(subIndex + 1);
        storeEffectAttribute(*block, name, equalizerBandValue(attribute, value).value_or(0));
        return;
    }
    std::string modulationType;
    if (element == "Modulation") {
        // The flanger's delay scale depends on the slot's modulation type, taken from the
        // document. When that is empty, a stored "Type" of 2 counts as "Flanger", because 2 is the
        // position of "Flanger" in the type keywords.
        modulationType =
            context.document != nullptr ? context.document->fxValue(slot, "Type") : std::string();
        if (modulationType.empty() && block->getParameter("Type") == 2)
            modulationType = "Flanger";
    }
    // Attributes that the effect does not list are stored as 0 under their own name.
    storeEffectAttribute(*block, attribute,
                         effectValue(element, attribute, value, modulationType).value_or(0));
}

std::string readFxAttribute(int slot, std::string_view, int, std::string_view attribute) {
    // Only the rack's "Configuration" reads back, as "Off"; every other attribute is empty.
    return slot < 0 && attribute == "Configuration" ? "Off" : std::string();
}

int writeFxRack(RuleContext& context, int position) {
    const std::vector<std::string> slots =
        context.document != nullptr ? context.document->fxSlotTypes() : std::vector<std::string>();
    // At most 255 slots are kept, since the count sits in the high byte of the first word. For
    // example, 3 slots in configuration 2 give 3 * 256 + 2 = 770.
    const int count = static_cast<int>(std::min<std::size_t>(slots.size(), 255));
    std::vector<std::int16_t>& words = context.state.headerWords;
    // Grows the word vector with zeros as needed and stores only the low 16 bits, so -1 for an
    // unknown type becomes 0xFFFF.
    const auto put = [&words](std::size_t at, int value) {
        if (words.size() <= at)
            words.resize(at + 1, 0);
        words[at] = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    };
    const auto start = static_cast<std::size_t>(position);
    put(start, count * 256 + context.state.fxConfiguration);
    // Parameter data starts after the count word and two words per slot, and each slot's block
    // follows the previous one.
    std::size_t next = start + 1 + 2 * static_cast<std::size_t>(count);
    for (int slot = 0; slot < count; ++slot) {
        const std::string& type = slots[static_cast<std::size_t>(slot)];
        put(start + 1 + 2 * static_cast<std::size_t>(slot), fxTypeCode(type));
        // The second slot word addresses the slot's data. A slot without a block points at where
        // the next data would start but adds no words.
        put(start + 2 + 2 * static_cast<std::size_t>(slot),
            static_cast<int>((context.state.baseAddress + next) & 0xFFFF));
        if (kernelObject* block = fxBlock(context.state, type)) {
            // The call with a null buffer only measures the block, so the vector can be grown
            // before the real write.
            const int size = block->writeWords(nullptr, TargetFormat::SNDF);
            words.resize(std::max(words.size(), next + static_cast<std::size_t>(size)), 0);
            block->writeWords(words.data() + next, TargetFormat::SNDF);
            next += static_cast<std::size_t>(size);
        }
    }
    // Drops anything past the rack's last word. The returned size counts from position, with the
    // count word included.
    words.resize(next);
    return static_cast<int>(next - start);
}

} // namespace vtb
