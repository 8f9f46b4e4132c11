// The sample playback rules of the instrument compiler: the "Wave" element of a split (sample
// addresses from the pool's placement, loop points, pitch and storage width).

#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/SamplePoolView.h"
#include "kernel/ValueText.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

// An absolute word address as the low part stored in a block's Par field and the split's page.
struct PagedAddress {
    // Address bits below the page boundary, written to a block's Par field.
    std::int64_t low;
    // Address bits above the boundary, written as the page in MA2(Freq).
    std::int64_t page;
};

// SNDA splits at bit 18, SNDB at bit 22 and every other format at bit 24. For example, SNDB
// address 0x1400010 gives low 0x10 and page 5.
PagedAddress splitAddress(std::int64_t address, TargetFormat format) {
    switch (format) {
    case TargetFormat::SNDA:
        return {address & 0x3FFFF, address >> 18};
    case TargetFormat::SNDB:
        return {address & 0x3FFFFF, address >> 22};
    default:
        return {address & 0xFFFFFF, address >> 24};
    }
}

int asInt(std::int64_t value) {
    // Only the low 32 bits are kept, reinterpreted as int, so values above 0x7FFFFFFF come out
    // negative instead of being clamped.
    return static_cast<int>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

std::string channelSuffixOf(const RuleContext& context, const AttributeCall& call) {
    const std::string channel = context.splitValue(call, "Wave", "Channel");
    // A stereo split reads its main address and usage from the left channel's keys, and an empty
    // Channel counts as Mono.
    if (channel == "Stereo")
        return "Left";
    return channel.empty() ? "Mono" : channel;
}

// Where frame 0 of the split's sample would lie: the mapped address less the first frame the
// instruments use (the sample part stores from there).
std::int64_t sampleBase(const RuleContext& context, const AttributeCall& call, int index, bool right) {
    // The right channel always uses its own keys, whatever the Channel value is.
    const std::string suffix = right ? "Right" : channelSuffixOf(context, call);
    const std::int64_t address =
        context.pool->getSampleValue(index, right ? "mapping.AddressRight" : "mapping.Address" + suffix);
    const std::int64_t first = context.pool->getSampleValue(
        index, right ? "usageStats.FirstUsedSampleRight" : "usageStats.FirstUsedSample" + suffix);
    // A first used frame of 0 or less leaves the address unchanged. For example, address 5000 with
    // first frame 200 gives base 4800, so a start of 250 lands at 5050.
    return first > 0 ? address - first : address;
}

void checkLongSample(RuleContext& context, const AttributeCall& call) {
    const int index = context.sampleIndex(call);
    // Without a pool sample the flag is left as it was. With one, it is written for every format,
    // as 0 outside SNDA and SNDC.
    if (index < 0)
        return;
    int longSample = 0;
    if (context.state.format() == TargetFormat::SNDA || context.state.format() == TargetFormat::SNDC) {
        const std::string suffix = channelSuffixOf(context, call);
        const std::int64_t span = static_cast<std::int64_t>(context.pool->getSampleValue(
                                      index, "usageStats.LastUsedSample" + suffix)) -
                                  context.pool->getSampleValue(index, "usageStats.FirstUsedSample" + suffix);
        // For example, first frame 100 and last frame 0x40100 give a span of 0x40000, which
        // exceeds 0x3FFFF and sets the flag.
        longSample = span > 0x3FFFF ? 1 : 0;
    }
    context.state.write(context.splitSet(call), "SplitHeader", "Alg[9:9]", longSample);
}

std::string applySampleFile(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    if (call.attribute == "SampleName")
        set.sampleName = std::string(call.value);
    else
        set.samplePath = std::string(call.value);
    // The long-sample flag depends on the sample's span, so it is rechecked whenever the sample
    // changes.
    checkLongSample(context, call);
    // The oscillator level depends on the sample's bit scaling.
    (void)reapply(context, call, "OscAmp", "Amplitude");
    return {};
}

std::string applySampleFormat(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    if (call.attribute == "SampleRate")
        set.sampleRate = readInteger(call.value);
    else
        set.unityNote = readInteger(call.value);
    return {};
}

std::string applyChannel(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    set.channel = std::string(call.value);
    const int stereo = call.value == "Stereo" ? 1 : 0;
    // The stereo flag goes into the split's definition range, found by the call's global split
    // index, and also into the MB(Start) block.
    context.state.writeRange(*context.state.splitDefinitions[static_cast<std::size_t>(call.globalIndex)],
                             "Stereo", stereo);
    context.state.write(set, "MB(Start)", "Stereo", stereo);
    // The start and loop addresses are read from pool keys chosen by the channel, so they are
    // reapplied after the channel changes.
    checkLongSample(context, call);
    (void)reapply(context, call, "Wave", "SampleStart");
    (void)reapply(context, call, "Wave", "LoopStart");
    (void)reapply(context, call, "Wave", "LoopEnd");
    return {};
}

std::string applyBits(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    const int bits = readInteger(call.value);
    // 16, 24 and 32 bits are all stored as the wide form. Any width other than these and 8 writes
    // nothing.
    if (bits == 16 || bits == 24 || bits == 32) {
        context.state.write(set, "MA2(Freq)", "Bits", 0);
        context.state.write(set, "MA2(Freq)", "LowHigh", 0);
    } else if (bits == 8) {
        context.state.write(set, "MA2(Freq)", "Bits", 1);
        context.state.write(set, "MA2(Freq)", "LowHigh", 1);
        const int index = context.sampleIndex(call);
        if (index >= 0) {
            const std::string suffix = channelSuffixOf(context, call);
            // An 8-bit sample falls back to the wide form when the pool reports it is also used at
            // 16 bits; otherwise LowHigh takes the pool's high-byte choice.
            if (context.pool->getSampleValue(index, "usageStats.UsedIn16bits" + suffix) != 0)
                context.state.write(set, "MA2(Freq)", "Bits", 0);
            else
                context.state.write(set, "MA2(Freq)", "LowHigh",
                                    context.pool->getSampleValue(index, "mapping.HighByte" + suffix));
        }
    }
    return {};
}

std::string applyWaveDelay(RuleContext& context, const AttributeCall& call) {
    context.state.write(context.splitSet(call), "MB(Start)", "Delay",
                        wrapToInt(std::int64_t{readInteger(call.value)} * 48));
    return {};
}

std::string applySampleStart(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    const std::int64_t start = readInteger(call.value);
    const bool stereo = context.splitValue(call, "Wave", "Channel") == "Stereo";
    const int index = context.sampleIndex(call);
    // Without a pool sample the start is written as a raw address on page 0, and for the right
    // channel too when the split is stereo.
    if (index < 0) {
        context.state.write(set, "MB(Start)", "Par", asInt(start));
        context.state.write(set, "MA2(Freq)", "Page", 0);
        if (stereo) {
            context.state.write(set, "MB(Start)", "SampleStartRight", asInt(start));
            context.state.write(set, "MB(Start)", "PageRight", 0);
        }
        return {};
    }
    const std::int64_t base = sampleBase(context, call, index, false);
    // The start counts from frame 0 of the sample, so the base is added before the address is
    // split into its low part and page.
    const PagedAddress address = splitAddress(start + base, context.state.format());
    context.state.write(set, "MB(Start)", "Par", asInt(address.low));
    // SNDA takes its page from the base alone. For example, base 0x40010 and start 0x3FFF0 give
    // full address 0x80000 with low part 0, but page 1 instead of 2.
    context.state.write(set, "MA2(Freq)", "Page",
                        asInt(context.state.format() == TargetFormat::SNDA ? base >> 18 : address.page));
    // SNDA and SNDB write no right-channel start. The other formats split the right address at bit
    // 24 directly.
    if (stereo && context.state.format() != TargetFormat::SNDA &&
        context.state.format() != TargetFormat::SNDB) {
        const std::int64_t right = start + sampleBase(context, call, index, true);
        context.state.write(set, "MB(Start)", "SampleStartRight", asInt(right & 0xFFFFFF));
        context.state.write(set, "MB(Start)", "PageRight", asInt(right >> 24));
    }
    return {};
}

std::string applyLegatoStartOffset(RuleContext& context, const AttributeCall& call) {
    const int steps = readInteger(call.value) / 40;
    // Steps are counted in units of 40: 40 gives 0, 80 gives 1, 120 gives 2, and 160 or more gives
    // 3. Values below 40 give 0 steps, which writes -1.
    context.state.write(context.splitSet(call), "SplitHeader", "LegatoOffset", steps > 4 ? 3 : steps - 1);
    return {};
}

// Declared ahead so that applyLoopType can rerun the loop start with the type it is setting.
void applyLoopStartWith(RuleContext& context, const AttributeCall& call, std::string_view loopType);

std::string applyLoopType(RuleContext& context, const AttributeCall& call) {
    int mode = -1;
    int oneShot = 0;
    if (call.value == "Forward")
        mode = 0;
    else if (call.value == "Alternate")
        mode = 1;
    else if (call.value == "Flip")
        mode = 3;
    else if (call.value == "One shot") {
        // A one-shot sample plays as a forward loop with the OneShot flag set.
        mode = 0;
        oneShot = 1;
    }
    // Loop mode 2 is never written, and an unknown keyword changes nothing.
    if (mode < 0)
        return {};
    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "SplitHeader", "Alg[7:6]", mode);
    context.state.write(set, "MB(End|FxMix)", "OneShot", oneShot);
    // Only SNDF recomputes the loop start. It passes the keyword being applied instead of reading
    // LoopType back from the split.
    if (context.state.format() == TargetFormat::SNDF) {
        // The loop start of a one-shot sample depends on the loop type just set.
        const std::string loopStart = context.splitValue(call, "Wave", "LoopStart");
        // The call is copied and retargeted, so the loop start rule sees the split's stored
        // LoopStart. The stored value is skipped when it is empty.
        AttributeCall loop = call;
        loop.attribute = "LoopStart";
        loop.value = loopStart;
        if (!loopStart.empty())
            applyLoopStartWith(context, loop, call.value);
    }
    return {};
}

std::string applyLoopStart(RuleContext& context, const AttributeCall& call) {
    applyLoopStartWith(context, call, context.splitValue(call, "Wave", "LoopType"));
    return {};
}

void applyLoopStartWith(RuleContext& context, const AttributeCall& call, std::string_view loopType) {
    SplitParameterSet& set = context.splitSet(call);
    const double value = readDouble(call.value);
    const int index = context.sampleIndex(call);
    if (index < 0) {
        // Without a sample the loop start rounds to the nearest whole, so the fraction can be
        // negative. For example, 10.75 gives whole 11 and fraction -256.
        const double whole = std::floor(value + 0.5);
        context.state.write(set, "MA2(Loop)", "Par", asInt(wholeToAddress(whole)));
        context.state.write(set, "MA2(Loop)", "ParFrac", roundHalfUp((value - whole) * 1024.0));
        context.state.write(set, "MA2(Freq)", "Page", 0);
        return;
    }
    std::int64_t loop = 0;
    int fraction = 0;
    if (loopType == "One shot") {
        // A one-shot sample loops on the two words in front of its data.
        loop = static_cast<std::int64_t>(
                   context.pool->getSampleValue(index, "mapping.Address" + channelSuffixOf(context, call))) -
               2;
    } else {
        // With a sample the whole part is floored, not rounded, so the fraction is not negative.
        // For example, 10.75 gives 10 and 768.
        const double whole = std::floor(value);
        loop = wholeToAddress(whole) + sampleBase(context, call, index, false);
        fraction = roundHalfUp((value - whole) * 1024.0);
    }
    const PagedAddress address = splitAddress(loop, context.state.format());
    context.state.write(set, "MA2(Loop)", "ParFrac", fraction);
    context.state.write(set, "MA2(Loop)", "Par", asInt(address.low));
    context.state.write(set, "MA2(Freq)", "Page", asInt(address.page));
}

std::string applyLoopEnd(RuleContext& context, const AttributeCall& call) {
    SplitParameterSet& set = context.splitSet(call);
    const double value = readDouble(call.value);
    // The loop end always rounds to the nearest whole, with or without a sample. For example, 99.5
    // gives whole 100 and fraction -512.
    const double whole = std::floor(value + 0.5);
    // The fraction is written before the sample check, so both paths set it.
    context.state.write(set, "MB(End|FxMix)", "ParFrac", roundHalfUp((value - whole) * 1024.0));
    const int index = context.sampleIndex(call);
    if (index < 0) {
        context.state.write(set, "MB(End|FxMix)", "Par", asInt(wholeToAddress(whole)));
        context.state.write(set, "MA2(Freq)", "Page", 0);
        return {};
    }
    const PagedAddress address =
        splitAddress(wholeToAddress(whole) + sampleBase(context, call, index, false), context.state.format());
    context.state.write(set, "MB(End|FxMix)", "Par", asInt(address.low));
    context.state.write(set, "MA2(Freq)", "Page", asInt(address.page));
    return {};
}

std::string applyLoopTuning(RuleContext& context, const AttributeCall& call) {
    const double semitones = readDouble(call.value);
    // The pitch ratio is scaled by -2^23 and truncated. For example, 0 semitones gives -8388608,
    // which shifts to -2048 and keeps low byte 0; 12 and -12 semitones also give 0.
    const auto scaled = wholeToAddress(std::trunc(std::pow(2.0, semitones / 12.0) * -8388608.0));
    const std::int64_t shifted = scaled >> 12; // arithmetic: rounds toward minus infinity
    context.state.write(context.splitSet(call), "MB(End|FxMix)", "LoopTuning",
                        static_cast<int>(shifted & 0xFF));
    return {};
}

std::string applyPitch(RuleContext& context, const AttributeCall& call) {
    // One rule serves both tunes: the given value stands for its own attribute, and the other tune
    // is read from the split.
    const bool coarseGiven = call.attribute == "CoarseTune";
    const double given = readDouble(call.value);
    const std::string keyboard = context.splitValue(call, "Wave", "KbdType");
    const double sampleRate = finiteOrZero(readDouble(context.splitValue(call, "Wave", "SampleRate")));
    const double coarseTune =
        finiteOrZero(coarseGiven ? given : readDouble(context.splitValue(call, "Wave", "CoarseTune")));
    const double fineTune =
        finiteOrZero(coarseGiven ? readDouble(context.splitValue(call, "Wave", "FineTune")) : given);
    const int unityNote = readInteger(context.splitValue(call, "Wave", "UnityNote"));

    // The offset is 64 semitones plus 76 cents, the same as 65 semitones less 24 cents, which
    // readPitch undoes. For example, coarse 2, fine 30 and unity note 60 give 6 and 106, which the
    // carry turns into 7 and 6.
    double coarse = coarseTune + 60 - unityNote + 4;
    double fine = fineTune + 76;
    // The interval from 44100 Hz to the sample rate is added, split by splitInterval. For example,
    // 88200 Hz adds 12 semitones.
    if (sampleRate > 0 && sampleRate != 44100) {
        const double octaves = 12.0 * (std::log(sampleRate) - std::log(44100.0)) / std::log(2.0);
        const SemitonesAndCents shift = splitInterval(octaves);
        coarse += shift.semitones;
        fine += shift.cents;
    }
    // Whole hundreds of cents carry into the coarse tune; a fine part below zero borrows from it rather
    // than leaving a value the detune field cannot hold.
    const double carry = std::floor(fine / 100.0);
    // For example, fine -30 gives carry -1, which leaves 70 cents and lowers coarse by one.
    fine -= 100.0 * carry;
    coarse += carry;
    // The detone field holds -63 to 63. The part cut off is kept so that CoarseTune can report
    // what was realised.
    const double clampedCoarse = std::clamp(coarse, -63.0, 63.0);
    const double overflow = coarse - clampedCoarse;

    SplitParameterSet& set = context.splitSet(call);
    context.state.write(set, "MA2(Freq)", "Detone", truncateToInt(clampedCoarse));
    context.state.write(set, "MA2(Freq)", "Detune", detuneOfCents(fine));

    // The phase step uses the tunes as given, without the unity note, against the chip's output
    // rate, with 512 as unity. For example, on SNDF with no tuning, 44100 Hz gives 470.
    const double base = context.state.format() == TargetFormat::SNDF ? 48000.0 : 37500.0;
    const double exactPhi =
        std::floor(std::pow(2.0, (fineTune / 100.0 + coarseTune) / 12.0) * (sampleRate / base) * 512.0 + 0.5);
    // Whether the step had to be clamped decides which corrected value is reported below.
    const double phi = std::clamp(exactPhi, 1.0, 16383.0);
    const bool phiClamped = phi != exactPhi;
    context.state.write(set, "MA2(Freq)", "Phi", truncateToInt(phi));

    if (equalsIgnoringCase(keyboard, "Standard")) {
        // With standard tracking only CoarseTune is ever corrected. For example, given 70 with
        // unity note 60 gives 74, clamped with overflow 11, so "59" is reported.
        if (coarseGiven && overflow != 0)
            return correctedValue(coarseTune - overflow, given);
        return {};
    }
    if ((equalsIgnoringCase(keyboard, "Fixed") || equalsIgnoringCase(keyboard, "Kbd table 1")) &&
        sampleRate > 0) {
        // For fixed or table tracking, the interval that the written phase step really plays is
        // measured back from it.
        const double interval = 12.0 * std::log(phi / 512.0 * base / sampleRate) / std::log(2.0);
        // The interval is rounded to cents before flooring, so 4.9999 reads as note 5, not 4.
        const double note = std::floor(std::floor(interval * 100.0 + 0.5) / 100.0);
        // FineTune reports the realised cents when the step was clamped or the note equals the
        // coarse tune. CoarseTune reports the note only when the step was clamped.
        if (!coarseGiven && (phiClamped || note == coarseTune))
            return correctedValue(std::floor((interval - note) * 100.0 + 0.5), given);
        if (coarseGiven && phiClamped)
            return correctedValue(note, given);
    }
    return {};
}

std::string applyWaveKeyboardType(RuleContext& context, const AttributeCall& call) {
    const int type = keyboardTypeCode(call.value);
    if (type >= 0)
        context.state.write(context.splitSet(call), "MA2(Freq)", "KbdType", type);
    // Routing runs even for an unknown keyword, which leaves KbdType unchanged.
    routeKeyboardTables(context, call.globalIndex);
    return {};
}

std::string applyPitchEnvelopeAmount(RuleContext& context, const AttributeCall& call) {
    const int amount = readInteger(call.value);
    SplitParameterSet& set = context.splitSet(call);
    // EG is set by any nonzero amount. The reader multiplies EG by EGAmount, so a disabled
    // envelope reads as 0.
    context.state.write(set, "MA2(Freq)", "EG", amount != 0 ? 1 : 0);
    context.state.write(set, "MA2(Freq)", "EGAmount", amount);
    routeEnvelopes(context, call.globalIndex);
    return {};
}

std::string applyPitchLfoAmount(RuleContext& context, const AttributeCall& call) {
    const double given = readDouble(call.value);
    // The amount is quantised by pitchLfoAmount, and the semitones it stands for are returned when
    // they differ from the given value.
    const int amount = pitchLfoAmount(given);
    context.state.write(context.splitSet(call), "MA2(Freq)", "LFOAmount", amount);
    return correctedValue(pitchLfoSemitones(amount), given);
}

// ---------------------------------------------------------------------------------------------------
// Reading back

std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

int parameterOf(const RuleContext& context, const AttributeCall& call, std::string_view block,
                std::string_view parameter) {
    return context.splitSet(call).getBlockParameter(block, parameter);
}

std::string readSampleText(const RuleContext& context, const AttributeCall& call) {
    const SplitParameterSet& set = context.splitSet(call);
    if (call.attribute == "SampleName")
        return set.sampleName;
    if (call.attribute == "SamplePath")
        return set.samplePath;
    // Channel is the only other attribute routed to this reader.
    return set.channel;
}

std::string readSampleFormat(const RuleContext& context, const AttributeCall& call) {
    const SplitParameterSet& set = context.splitSet(call);
    return decimal(call.attribute == "SampleRate" ? set.sampleRate : set.unityNote);
}

std::string readBits(const RuleContext& context, const AttributeCall& call) {
    // Only 16 and 8 come back, because 24 and 32 bits were stored as Bits 0.
    switch (parameterOf(context, call, "MA2(Freq)", "Bits")) {
    case 0:
        return "16";
    case 1:
        return "8";
    default:
        return {};
    }
}

std::string readSampleStart(const RuleContext& context, const AttributeCall& call) {
    return decimal(parameterOf(context, call, "MB(Start)", "Par"));
}

std::string readLegatoStartOffset(const RuleContext& context, const AttributeCall& call) {
    // Adding one and multiplying by 40 inverts the write for 40 to 160. A stored 3 reads 160, also
    // for a written 200 or more.
    return decimal((std::int64_t{parameterOf(context, call, "SplitHeader", "LegatoOffset")} + 1) * 40);
}

std::string readLoopType(const RuleContext& context, const AttributeCall& call) {
    // Loop mode 2 has no keyword; a one-shot loop is not told apart from a forward one in the words.
    static constexpr std::array<std::string_view, 4> kLoopTypes{"Forward", "Alternate", "", "Flip"};
    return std::string(
        kLoopTypes[static_cast<std::size_t>(parameterOf(context, call, "SplitHeader", "Alg[7:6]"))]);
}

std::string readLoopStart(const RuleContext& context, const AttributeCall& call) {
    // For example, Par 10 with ParFrac 768 reads 10.75.
    return formatReadBackDouble(parameterOf(context, call, "MA2(Loop)", "Par") +
                                parameterOf(context, call, "MA2(Loop)", "ParFrac") / 1024.0);
}

std::string readLoopEnd(const RuleContext& context, const AttributeCall& call) {
    return decimal(parameterOf(context, call, "MB(End|FxMix)", "Par"));
}

std::string readWaveKeyboardType(const RuleContext& context, const AttributeCall& call) {
    // A code without a keyword reads as its decimal, so 1 gives "1".
    return keyboardTypeText(parameterOf(context, call, "MA2(Freq)", "KbdType"));
}

std::string readPitchEnvelopeAmount(const RuleContext& context, const AttributeCall& call) {
    return decimal(std::int64_t{parameterOf(context, call, "MA2(Freq)", "EG")} *
                   parameterOf(context, call, "MA2(Freq)", "EGAmount"));
}

std::string readPitchLfoAmount(const RuleContext& context, const AttributeCall& call) {
    return formatReadBackDouble(pitchLfoSemitones(parameterOf(context, call, "MA2(Freq)", "LFOAmount")));
}

// The inverse of the pitch rule: the relative tuning undoes the unity-note and sample-rate offsets; an
// absolute phase step is the interval itself at the sample rate.
std::string readPitch(const RuleContext& context, const AttributeCall& call) {
    const SplitParameterSet& set = context.splitSet(call);
    const int keyboard = set.getBlockParameter("MA2(Freq)", "KbdType");
    const double sampleRate = set.sampleRate;
    SemitonesAndCents tuning{};
    if (keyboard == 0) {
        // For example, Detone 7, unity note 60 and a detune reading 6 cents give coarse 2 and fine
        // 30, matching the pitch rule's example.
        std::int64_t coarse = std::int64_t{set.getBlockParameter("MA2(Freq)", "Detone")} - 65 + set.unityNote;
        std::int64_t fine = std::int64_t{centsOfDetune(set.getBlockParameter("MA2(Freq)", "Detune"))} + 24;
        if (sampleRate > 0 && sampleRate != 44100) {
            // The sample-rate shift is undone by adding the interval from the sample rate back to
            // 44100 Hz.
            const SemitonesAndCents shift =
                splitInterval(12.0 * (std::log(44100.0) - std::log(sampleRate)) / std::log(2.0));
            coarse += shift.semitones;
            fine += shift.cents;
        }
        // Only an excess of 100 or more carries; a negative fine part is left as it is.
        if (fine >= 100) {
            coarse += fine / 100;
            fine %= 100;
        }
        tuning = {wrapToInt(coarse), wrapToInt(fine)};
    } else if (keyboard == 2 || keyboard == 3) {
        const int phi = set.getBlockParameter("MA2(Freq)", "Phi");
        // Without a sample rate or a phase step there is no interval to read.
        if (sampleRate <= 0 || phi <= 0)
            return {};
        const double base = context.state.format() == TargetFormat::SNDF ? 48000.0 : 37500.0;
        // The tuning is the interval that the phase step plays at the sample rate, relative to the
        // chip's output rate.
        tuning = splitInterval(12.0 * std::log(base / sampleRate * phi / 512.0) / std::log(2.0));
    } else {
        // Key-tracking code 1, or any unknown code, reads as an empty text.
        return {};
    }
    return decimal(call.attribute == "CoarseTune" ? tuning.semitones : tuning.cents);
}

} // namespace

// SampleName and SamplePath share one rule, as do SampleRate and UnityNote, and CoarseTune and
// FineTune.
std::vector<RuleRow> waveRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, rule}
        {Split, "Wave", "SampleName", applySampleFile},
        {Split, "Wave", "SamplePath", applySampleFile},
        {Split, "Wave", "SampleRate", applySampleFormat},
        {Split, "Wave", "UnityNote", applySampleFormat},
        {Split, "Wave", "Channel", applyChannel},
        {Split, "Wave", "Bits", applyBits},
        {Split, "Wave", "Delay", applyWaveDelay},
        {Split, "Wave", "SampleStart", applySampleStart},
        {Split, "Wave", "LegatoStartOffset", applyLegatoStartOffset},
        {Split, "Wave", "LoopType", applyLoopType},
        {Split, "Wave", "LoopStart", applyLoopStart},
        {Split, "Wave", "LoopEnd", applyLoopEnd},
        {Split, "Wave", "LoopTuning", applyLoopTuning},
        {Split, "Wave", "CoarseTune", applyPitch},
        {Split, "Wave", "FineTune", applyPitch},
        {Split, "Wave", "KbdType", applyWaveKeyboardType},
        {Split, "Wave", "Env3Amount", applyPitchEnvelopeAmount},
        {Split, "Wave", "LFO1Amount", applyPitchLfoAmount},
    };
}

// Delay and LoopTuning are not read from the blocks and always come back as "0".
std::vector<ReverseRow> waveReverseRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, read}, or a fixed text
        {Split, "Wave", "SampleName", readSampleText},
        {Split, "Wave", "SamplePath", readSampleText},
        {Split, "Wave", "Channel", readSampleText},
        {Split, "Wave", "SampleRate", readSampleFormat},
        {Split, "Wave", "UnityNote", readSampleFormat},
        {Split, "Wave", "Bits", readBits},
        fixedReverseRow(Split, "Wave", "Delay", "0"),
        {Split, "Wave", "SampleStart", readSampleStart},
        {Split, "Wave", "LegatoStartOffset", readLegatoStartOffset},
        {Split, "Wave", "LoopType", readLoopType},
        {Split, "Wave", "LoopStart", readLoopStart},
        {Split, "Wave", "LoopEnd", readLoopEnd},
        fixedReverseRow(Split, "Wave", "LoopTuning", "0"),
        {Split, "Wave", "CoarseTune", readPitch},
        {Split, "Wave", "FineTune", readPitch},
        {Split, "Wave", "KbdType", readWaveKeyboardType},
        {Split, "Wave", "Env3Amount", readPitchEnvelopeAmount},
        {Split, "Wave", "LFO1Amount", readPitchLfoAmount},
    };
}

} // namespace vtb
