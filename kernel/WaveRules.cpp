// The sample playback rules of the instrument compiler: the "Wave" element of a split (sample
// addresses from the pool's placement, loop points, pitch and storage width).

#include "kernel/InstrumentCompiler.h"
#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/SamplePoolView.h"
#include "kernel/ValueText.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace vtb {

namespace {

constexpr int kNone = InstrumentSource::kNone;

// An absolute word address as the low part stored in a block's Par field and the split's page.
struct PagedAddress {
    std::int64_t low;
    std::int64_t page;
};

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
    return static_cast<int>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

} // namespace

int InstrumentCompiler::sampleIndexOf(const AttributeCall& call) const {
    if (pool_ == nullptr)
        return -1;
    std::string file = splitValue(call, "Wave", "SamplePath");
    if (!file.empty() && file.back() != '\\')
        file += '\\';
    file += splitValue(call, "Wave", "SampleName");
    return pool_->findSample(file);
}

std::string InstrumentCompiler::channelSuffixOf(const AttributeCall& call) const {
    const std::string channel = splitValue(call, "Wave", "Channel");
    if (channel == "Stereo")
        return "Left";
    return channel.empty() ? "Mono" : channel;
}

// Where frame 0 of the split's sample would lie: the mapped address less the first frame the
// instruments use (the sample part stores from there).
std::int64_t InstrumentCompiler::sampleBase(const AttributeCall& call, int index, bool right) const {
    const std::string suffix = right ? "Right" : channelSuffixOf(call);
    const std::int64_t address =
        pool_->getSampleValue(index, right ? "mapping.AddressRight" : "mapping.Address" + suffix);
    const std::int64_t first = pool_->getSampleValue(index, right ? "usageStats.FirstUsedSampleRight"
                                                                  : "usageStats.FirstUsedSample" + suffix);
    return first > 0 ? address - first : address;
}

void InstrumentCompiler::checkLongSample(const AttributeCall& call) {
    const int index = sampleIndexOf(call);
    if (index < 0)
        return;
    int longSample = 0;
    if (format() == TargetFormat::SNDA || format() == TargetFormat::SNDC) {
        const std::string suffix = channelSuffixOf(call);
        const std::int64_t span =
            static_cast<std::int64_t>(pool_->getSampleValue(index, "usageStats.LastUsedSample" + suffix)) -
            pool_->getSampleValue(index, "usageStats.FirstUsedSample" + suffix);
        longSample = span > 0x3FFFF ? 1 : 0;
    }
    splitSetOf(call).setBlockParameter("SplitHeader", "Alg[9:9]", longSample);
}

std::string InstrumentCompiler::reapply(const AttributeCall& call, std::string_view element,
                                        std::string_view attribute) {
    const std::string value = splitValue(call, element, attribute);
    if (value.empty())
        return {};
    AttributeCall again = call;
    again.element = element;
    again.elementFamily = element;
    again.attribute = attribute;
    again.value = value;
    for (const RuleRow& row : rules())
        if (row.scope == RuleScope::Split && row.element == element && row.attribute == attribute)
            return (this->*row.rule)(again);
    return {};
}

std::string InstrumentCompiler::applySampleFile(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    if (call.attribute == "SampleName")
        set.sampleName = std::string(call.value);
    else
        set.samplePath = std::string(call.value);
    checkLongSample(call);
    // The oscillator level depends on the sample's bit scaling.
    (void)reapply(call, "OscAmp", "Amplitude");
    return {};
}

std::string InstrumentCompiler::applySampleFormat(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    if (call.attribute == "SampleRate")
        set.sampleRate = readInteger(call.value);
    else
        set.unityNote = readInteger(call.value);
    return {};
}

std::string InstrumentCompiler::applyChannel(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    set.channel = std::string(call.value);
    const int stereo = call.value == "Stereo" ? 1 : 0;
    splitDefinitions_[static_cast<std::size_t>(call.globalIndex)]->setRangeParameter("Stereo", stereo);
    set.setBlockParameter("MB(Start)", "Stereo", stereo);
    checkLongSample(call);
    (void)reapply(call, "Wave", "SampleStart");
    (void)reapply(call, "Wave", "LoopStart");
    (void)reapply(call, "Wave", "LoopEnd");
    return {};
}

std::string InstrumentCompiler::applyBits(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    const int bits = readInteger(call.value);
    if (bits == 16 || bits == 24 || bits == 32) {
        set.setBlockParameter("MA2(Freq)", "Bits", 0);
        set.setBlockParameter("MA2(Freq)", "LowHigh", 0);
    } else if (bits == 8) {
        set.setBlockParameter("MA2(Freq)", "Bits", 1);
        set.setBlockParameter("MA2(Freq)", "LowHigh", 1);
        const int index = sampleIndexOf(call);
        if (index >= 0) {
            const std::string suffix = channelSuffixOf(call);
            if (pool_->getSampleValue(index, "usageStats.UsedIn16bits" + suffix) != 0)
                set.setBlockParameter("MA2(Freq)", "Bits", 0);
            else
                set.setBlockParameter("MA2(Freq)", "LowHigh",
                                      pool_->getSampleValue(index, "mapping.HighByte" + suffix));
        }
    }
    return {};
}

std::string InstrumentCompiler::applyWaveDelay(const AttributeCall& call) {
    splitSetOf(call).setBlockParameter("MB(Start)", "Delay",
                                       wrapToInt(std::int64_t{readInteger(call.value)} * 48));
    return {};
}

std::string InstrumentCompiler::applySampleStart(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    const std::int64_t start = readInteger(call.value);
    const bool stereo = splitValue(call, "Wave", "Channel") == "Stereo";
    const int index = sampleIndexOf(call);
    if (index < 0) {
        set.setBlockParameter("MB(Start)", "Par", asInt(start));
        set.setBlockParameter("MA2(Freq)", "Page", 0);
        if (stereo) {
            set.setBlockParameter("MB(Start)", "SampleStartRight", asInt(start));
            set.setBlockParameter("MB(Start)", "PageRight", 0);
        }
        return {};
    }
    const std::int64_t base = sampleBase(call, index, false);
    const PagedAddress address = splitAddress(start + base, format());
    set.setBlockParameter("MB(Start)", "Par", asInt(address.low));
    set.setBlockParameter("MA2(Freq)", "Page",
                          asInt(format() == TargetFormat::SNDA ? base >> 18 : address.page));
    if (stereo && format() != TargetFormat::SNDA && format() != TargetFormat::SNDB) {
        const std::int64_t right = start + sampleBase(call, index, true);
        set.setBlockParameter("MB(Start)", "SampleStartRight", asInt(right & 0xFFFFFF));
        set.setBlockParameter("MB(Start)", "PageRight", asInt(right >> 24));
    }
    return {};
}

std::string InstrumentCompiler::applyLegatoStartOffset(const AttributeCall& call) {
    const int steps = readInteger(call.value) / 40;
    splitSetOf(call).setBlockParameter("SplitHeader", "LegatoOffset", steps > 4 ? 3 : steps - 1);
    return {};
}

std::string InstrumentCompiler::applyLoopType(const AttributeCall& call) {
    int mode = -1;
    int oneShot = 0;
    if (call.value == "Forward")
        mode = 0;
    else if (call.value == "Alternate")
        mode = 1;
    else if (call.value == "Flip")
        mode = 3;
    else if (call.value == "One shot") {
        mode = 0;
        oneShot = 1;
    }
    if (mode < 0)
        return {};
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("SplitHeader", "Alg[7:6]", mode);
    set.setBlockParameter("MB(End|FxMix)", "OneShot", oneShot);
    if (format() == TargetFormat::SNDF) {
        // The loop start of a one-shot sample depends on the loop type just set.
        const std::string loopStart = splitValue(call, "Wave", "LoopStart");
        AttributeCall loop = call;
        loop.attribute = "LoopStart";
        loop.value = loopStart;
        if (!loopStart.empty())
            applyLoopStartWith(loop, call.value);
    }
    return {};
}

std::string InstrumentCompiler::applyLoopStart(const AttributeCall& call) {
    applyLoopStartWith(call, splitValue(call, "Wave", "LoopType"));
    return {};
}

void InstrumentCompiler::applyLoopStartWith(const AttributeCall& call, std::string_view loopType) {
    SplitParameterSet& set = splitSetOf(call);
    const double value = readDouble(call.value);
    const int index = sampleIndexOf(call);
    if (index < 0) {
        const double whole = std::floor(value + 0.5);
        set.setBlockParameter("MA2(Loop)", "Par", asInt(wholeToAddress(whole)));
        set.setBlockParameter("MA2(Loop)", "ParFrac", roundHalfUp((value - whole) * 1024.0));
        set.setBlockParameter("MA2(Freq)", "Page", 0);
        return;
    }
    std::int64_t loop = 0;
    int fraction = 0;
    if (loopType == "One shot") {
        // A one-shot sample loops on the two words in front of its data.
        loop = static_cast<std::int64_t>(
                   pool_->getSampleValue(index, "mapping.Address" + channelSuffixOf(call))) -
               2;
    } else {
        const double whole = std::floor(value);
        loop = wholeToAddress(whole) + sampleBase(call, index, false);
        fraction = roundHalfUp((value - whole) * 1024.0);
    }
    const PagedAddress address = splitAddress(loop, format());
    set.setBlockParameter("MA2(Loop)", "ParFrac", fraction);
    set.setBlockParameter("MA2(Loop)", "Par", asInt(address.low));
    set.setBlockParameter("MA2(Freq)", "Page", asInt(address.page));
}

std::string InstrumentCompiler::applyLoopEnd(const AttributeCall& call) {
    SplitParameterSet& set = splitSetOf(call);
    const double value = readDouble(call.value);
    const double whole = std::floor(value + 0.5);
    set.setBlockParameter("MB(End|FxMix)", "ParFrac", roundHalfUp((value - whole) * 1024.0));
    const int index = sampleIndexOf(call);
    if (index < 0) {
        set.setBlockParameter("MB(End|FxMix)", "Par", asInt(wholeToAddress(whole)));
        set.setBlockParameter("MA2(Freq)", "Page", 0);
        return {};
    }
    const PagedAddress address =
        splitAddress(wholeToAddress(whole) + sampleBase(call, index, false), format());
    set.setBlockParameter("MB(End|FxMix)", "Par", asInt(address.low));
    set.setBlockParameter("MA2(Freq)", "Page", asInt(address.page));
    return {};
}

std::string InstrumentCompiler::applyLoopTuning(const AttributeCall& call) {
    const double semitones = readDouble(call.value);
    const auto scaled = wholeToAddress(std::trunc(std::pow(2.0, semitones / 12.0) * -8388608.0));
    const std::int64_t shifted = scaled >> 12; // arithmetic: rounds toward minus infinity
    splitSetOf(call).setBlockParameter("MB(End|FxMix)", "LoopTuning", static_cast<int>(shifted & 0xFF));
    return {};
}

std::string InstrumentCompiler::applyPitch(const AttributeCall& call) {
    const bool coarseGiven = call.attribute == "CoarseTune";
    const double given = readDouble(call.value);
    const std::string keyboard = splitValue(call, "Wave", "KbdType");
    const double sampleRate = finiteOrZero(readDouble(splitValue(call, "Wave", "SampleRate")));
    const double coarseTune =
        finiteOrZero(coarseGiven ? given : readDouble(splitValue(call, "Wave", "CoarseTune")));
    const double fineTune =
        finiteOrZero(coarseGiven ? readDouble(splitValue(call, "Wave", "FineTune")) : given);
    const int unityNote = readInteger(splitValue(call, "Wave", "UnityNote"));

    double coarse = coarseTune + 60 - unityNote + 4;
    double fine = fineTune + 76;
    if (sampleRate > 0 && sampleRate != 44100) {
        const double octaves = 12.0 * (std::log(sampleRate) - std::log(44100.0)) / std::log(2.0);
        coarse += std::floor(octaves);
        fine += std::floor((octaves - std::floor(octaves)) * 100.0 + 0.5);
    }
    // Whole hundreds of cents carry into the coarse tune; a fine part below zero borrows from it rather
    // than leaving a value the detune field cannot hold.
    const double carry = std::floor(fine / 100.0);
    fine -= 100.0 * carry;
    coarse += carry;
    const double clampedCoarse = std::clamp(coarse, -63.0, 63.0);
    const double overflow = coarse - clampedCoarse;

    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("MA2(Freq)", "Detone", truncateToInt(clampedCoarse));
    set.setBlockParameter("MA2(Freq)", "Detune", roundHalfUp(fine * 1.27));

    const double base = format() == TargetFormat::SNDF ? 48000.0 : 37500.0;
    const double exactPhi =
        std::floor(std::pow(2.0, (fineTune / 100.0 + coarseTune) / 12.0) * (sampleRate / base) * 512.0 + 0.5);
    const double phi = std::clamp(exactPhi, 1.0, 16383.0);
    const bool phiClamped = phi != exactPhi;
    set.setBlockParameter("MA2(Freq)", "Phi", truncateToInt(phi));

    if (equalsIgnoringCase(keyboard, "Standard")) {
        if (coarseGiven && overflow != 0)
            return correctedValue(coarseTune - overflow, given);
        return {};
    }
    if ((equalsIgnoringCase(keyboard, "Fixed") || equalsIgnoringCase(keyboard, "Kbd table 1")) &&
        sampleRate > 0) {
        const double interval = 12.0 * std::log(phi / 512.0 * base / sampleRate) / std::log(2.0);
        const double note = std::floor(std::floor(interval * 100.0 + 0.5) / 100.0);
        if (!coarseGiven && (phiClamped || note == coarseTune))
            return correctedValue(std::floor((interval - note) * 100.0 + 0.5), given);
        if (coarseGiven && phiClamped)
            return correctedValue(note, given);
    }
    return {};
}

std::string InstrumentCompiler::applyWaveKeyboardType(const AttributeCall& call) {
    const int type = keyboardTypeCode(call.value);
    if (type >= 0)
        splitSetOf(call).setBlockParameter("MA2(Freq)", "KbdType", type);
    routeKeyboardTablesOf(call.globalIndex);
    return {};
}

std::string InstrumentCompiler::applyPitchEnvelopeAmount(const AttributeCall& call) {
    const int amount = readInteger(call.value);
    SplitParameterSet& set = splitSetOf(call);
    set.setBlockParameter("MA2(Freq)", "EG", amount != 0 ? 1 : 0);
    set.setBlockParameter("MA2(Freq)", "EGAmount", amount);
    routeEnvelopesOf(call.globalIndex);
    return {};
}

std::string InstrumentCompiler::applyPitchLfoAmount(const AttributeCall& call) {
    const double given = readDouble(call.value);
    const int amount = pitchLfoAmount(given);
    splitSetOf(call).setBlockParameter("MA2(Freq)", "LFOAmount", amount);
    return correctedValue(pitchLfoSemitones(amount), given);
}

} // namespace vtb
