// The FM operator rules of the instrument compiler: the shared waveform ("FM_Waveform") and the four
// operators' pitch ("MA2(Freq0)".."MA2(Freq3)") and level ("MA1(Amp0)".."MA1(Amp3)") blocks.

#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/ValueText.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lower;
}

// Picks the table code from keywords in the lowered text. "sine" wins over "triangle", so
// "Triangle sine" still gives 44, and "rectified" adds 2, so "Rectified triangle" gives 14.
std::string applyFmWaveform(RuleContext& context, const AttributeCall& call) {
    const std::string text = lowerCase(call.value);
    int table = 44; // sine
    if (text.find("sine") == std::string::npos && text.find("triangle") != std::string::npos)
        table = 12;
    if (text.find("rectified") != std::string::npos)
        table += 2;
    // The code lands in bits 11 to 16 of "Par", where readFmWaveform looks for it: for 44, (8 * 44
    // + 8192) * 256 = 2187264, and 2187264 >> 11 = 1068, whose low six bits are 44.
    context.state.write(context.splitSet(call), "MA2(WFpg)", "Par", (8 * table + 8192) * 256);
    return {};
}

// Element numbers 1 to 4 address the blocks numbered 0 to 3, and any other number is ignored.
// Returns a corrected document value where the stored parameter cannot reproduce the given one,
// else an empty string.
std::string applyFmOperator(RuleContext& context, const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 4)
        return {};
    const std::string pitch = "MA2(Freq" + std::to_string(number - 1) + ")";
    const std::string level = "MA1(Amp" + std::to_string(number - 1) + ")";
    SplitParameterSet& set = context.splitSet(call);
    const std::string_view attribute = call.attribute;
    const double given = readDouble(call.value);
    const auto operatorValue = [&](std::string_view name) {
        return context.documentValue(call.layer, call.split, call.element, noIndex, name);
    };

    // Coarse and fine tuning share one pitch block. Either attribute reads its partner from the
    // document and rewrites both, which keeps the block consistent whichever attribute arrives
    // last.
    if (attribute == "CoarseTune" || attribute == "FineTune") {
        const bool coarseGiven = attribute == "CoarseTune";
        const double coarse = finiteOrZero(coarseGiven ? given : readDouble(operatorValue("CoarseTune")));
        const double fine = finiteOrZero(coarseGiven ? readDouble(operatorValue("FineTune")) : given);
        context.state.write(set, pitch, "Detone", truncateToInt(coarse));
        context.state.write(set, pitch, "Detune", detuneOfCents(fine));
        // Phi is the frequency ratio in units of 1/512, rounded half up: coarse 12 with fine 0
        // gives 2 * 512 = 1024, and coarse 0 gives 512.
        const double exactPhi = std::floor(std::pow(2.0, (fine / 100.0 + coarse) / 12.0) * 512.0 + 0.5);
        const double phi = std::clamp(exactPhi, 1.0, 16383.0);
        const bool clamped = phi != exactPhi;
        context.state.write(set, pitch, "Phi", truncateToInt(phi));
        // Only the "Fixed" and "Kbd table 1" keyboard types check for a correction; for the others
        // the tuning is kept as given.
        const std::string keyboard = operatorValue("KbdType");
        if (!equalsIgnoringCase(keyboard, "Fixed") && !equalsIgnoringCase(keyboard, "Kbd table 1"))
            return {};
        // The interval is recomputed from the possibly clamped Phi and rounded to whole cents
        // before its semitone is taken. For coarse 72 the exact Phi of 32768 is clamped to 16383,
        // the interval is about 59.999 and rounds to 60.00, and 60 is returned as the corrected
        // coarse tune.
        const double interval = 12.0 * std::log(phi / 512.0) / std::log(2.0);
        const double note = std::floor(std::floor(100.0 * interval + 0.5) / 100.0);
        // The fine tune is corrected when Phi was clamped or when the rounded interval stays in
        // the given semitone. In that case the cents left above that semitone are returned.
        if (!coarseGiven && (clamped || note == coarse))
            return correctedValue(std::floor(100.0 * (interval - note) + 0.5), given);
        if (coarseGiven && clamped)
            return correctedValue(note, given);
        return {};
    }
    if (attribute == "KbdType") {
        // A negative code marks an unrecognised type, which leaves the stored type alone; the
        // keyboard tables are re-routed either way.
        const int type = keyboardTypeCode(call.value);
        if (type >= 0)
            context.state.write(set, pitch, "KbdType", type);
        routeKeyboardTables(context, call.globalIndex);
        return {};
    }
    if (attribute == "Env3Amount") {
        const int amount = readInteger(call.value);
        // Any nonzero amount, negative ones included, turns the pitch envelope on.
        context.state.write(set, pitch, "EG", amount != 0 ? 1 : 0);
        context.state.write(set, pitch, "EGAmount", amount);
        routeEnvelopes(context, call.globalIndex);
        return {};
    }
    if (attribute == "LFO1Amount") {
        const int amount = pitchLfoAmount(given);
        context.state.write(set, pitch, "LFOAmount", amount);
        return correctedValue(pitchLfoSemitones(amount), given);
    }
    if (attribute == "Amplitude") {
        // Truncated rather than rounded; a level above full scale stays at full scale.
        const int amplitude = std::clamp(truncateToInt(std::sqrt(dbToLin(given)) * 255.0), 0, 255);
        context.state.write(set, level, "Amplitude", amplitude);
        // The corrected level is the dB of the stored value squared over 255 squared (65025). This
        // tells the document the level that the eight-bit value actually gives, and 255 reads back
        // as full scale.
        return correctedValue(linToDb(static_cast<double>(amplitude) * amplitude / 65025.0), given);
    }
    if (attribute == "KbdTable") {
        context.state.write(set, level, "Kbd", readInteger(call.value) != 0 ? 1 : 0);
        routeKeyboardTables(context, call.globalIndex);
        return {};
    }
    if (attribute == "Envelope") {
        context.state.write(set, level, "EG", call.value != "Off" ? 1 : 0);
        routeEnvelopes(context, call.globalIndex);
        return {};
    }
    if (attribute == "LFO2Amount") {
        // The amount is rounded half up on a scale of 127 and kept in -128..127. For example, 0.5
        // gives 63.5, which is stored as 64, and 64 / 127 ≈ 0.504 is returned as the corrected
        // value.
        const int amount = std::clamp(roundHalfUp(127.0 * given), -128, 127);
        // The switch follows the given value rather than the rounded amount, so a tiny nonzero
        // amount that rounds to 0 still turns the LFO on.
        context.state.write(set, level, "LFO", given != 0.0 ? 1 : 0);
        context.state.write(set, level, "LFOAmount", amount);
        routeModulators(context, call.globalIndex);
        return correctedValue(amount / 127.0, given);
    }
    // Operators have the linear velocity scheme in every format, switched on by any slope.
    if (attribute == "VelOffset") {
        const int offset = readInteger(call.value);
        const double slope = readDouble(operatorValue("VelSlope"));
        // An offset of 128 with a zero slope is the only pair that leaves the velocity scheme off;
        // while it is off, the offset passed to dynOffset is 0.
        const int dynamic = (offset != 128 || slope != 0.0) ? 1 : 0;
        context.state.write(set, level, "Dyn", dynamic);
        context.state.write(set, level, "DynOffset", dynOffset(dynamic * offset, slope));
        return {};
    }
    // A slope change re-evaluates the switch against the document's offset but leaves "DynOffset"
    // as last written. The slope is stored in quarters, so 1.5 gives 6.
    if (attribute == "VelSlope") {
        const int offset = readInteger(operatorValue("VelOffset"));
        context.state.write(set, level, "Dyn", (offset != 128 || given != 0.0) ? 1 : 0);
        context.state.write(set, level, "DynSlope", roundHalfUp(4.0 * given));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Reading back

// The chip's waveform tables by the code in the waveform address.
struct FmWaveform {
    std::string_view name;
    int code;
};
constexpr std::array<FmWaveform, 4> kFmWaveforms{
    {{"Triangle", 12}, {"Rectified triangle", 14}, {"Sine", 44}, {"Rectified sine", 46}}};

std::string readFmWaveform(const RuleContext& context, const AttributeCall& call) {
    // Takes the six bits 11 to 16 of the waveform address, the field that applyFmWaveform writes.
    const int code = (context.splitSet(call).getBlockParameter("MA2(WFpg)", "Par") >> 11) & 63;
    for (const FmWaveform& waveform : kFmWaveforms)
        if (waveform.code == code)
            return std::string(waveform.name);
    return "Sine"; // the chip plays an unknown table as the sine
}

std::string readFmOperator(const RuleContext& context, const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 4)
        return {};
    const SplitParameterSet& set = context.splitSet(call);
    const kernelObject* pitch = set.block("MA2(Freq" + std::to_string(number - 1) + ")");
    const kernelObject* level = set.block("MA1(Amp" + std::to_string(number - 1) + ")");
    // Without either block of the operator nothing can be read back, so every attribute gives an
    // empty string.
    if (pitch == nullptr || level == nullptr)
        return {};
    const std::string_view attribute = call.attribute;

    if (attribute == "CoarseTune" || attribute == "FineTune") {
        const int keyboard = pitch->getParameter("KbdType");
        SemitonesAndCents tuning{};
        // Keyboard type 0 keeps the semitones and cents as stored, while types 2 and 3 derive them
        // from Phi. A nonpositive Phi or any other type gives an empty string.
        if (keyboard == 0) {
            tuning = {pitch->getParameter("Detone"), centsOfDetune(pitch->getParameter("Detune"))};
        } else if (keyboard == 2 || keyboard == 3) {
            const int phi = pitch->getParameter("Phi");
            if (phi <= 0)
                return {};
            tuning = splitInterval(12.0 * std::log(phi / 512.0) / std::log(2.0));
        } else {
            return {};
        }
        return std::to_string(attribute == "CoarseTune" ? tuning.semitones : tuning.cents);
    }
    if (attribute == "KbdType")
        return keyboardTypeText(pitch->getParameter("KbdType"));
    if (attribute == "Env3Amount")
        return std::to_string(std::int64_t{pitch->getParameter("EG")} * pitch->getParameter("EGAmount"));
    if (attribute == "LFO1Amount")
        return formatReadBackDouble(pitchLfoSemitones(pitch->getParameter("LFOAmount")));
    if (attribute == "Amplitude") {
        const double amplitude = level->getParameter("Amplitude") / 255.0;
        return formatReadBackDouble(linToDb(amplitude * amplitude));
    }
    if (attribute == "KbdTable")
        return keyboardTableText(*level);
    if (attribute == "Envelope")
        return level->getParameter("EG") != 0 ? std::to_string(level->getParameter("EgNb") + 1) : "Off";
    if (attribute == "LFO2Amount")
        return readTargetLfoAmount(context, *level);
    if (attribute == "VelOffset" || attribute == "VelSlope")
        return readTargetVelocity(context, "MA1(Amp)", *level, true, attribute);
    return {};
}

} // namespace

// Each row binds a split-scope element and an attribute name (or an empty one) to its rule.
// fmReverseRules lists the same pairs with their readers.
std::vector<RuleRow> fmRules() {
    return {
        // {scope, element, attribute, rule}
        {RuleScope::Split, "FM_Waveform", "Waveform", applyFmWaveform},
        {RuleScope::Split, "FM_Operator", "", applyFmOperator},
    };
}

std::vector<ReverseRow> fmReverseRules() {
    return {
        // {scope, element, attribute, read}
        {RuleScope::Split, "FM_Waveform", "Waveform", readFmWaveform},
        {RuleScope::Split, "FM_Operator", "", readFmOperator},
    };
}

} // namespace vtb
