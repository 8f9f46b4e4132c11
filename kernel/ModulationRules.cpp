// Envelope and LFO rules of the instrument compiler, and the routings that decide which envelope,
// modulator and keyboard-table blocks a split carries and by which slot its other blocks refer to them.

#include "kernel/EnvelopeBlocks.h"
#include "kernel/LevelMath.h"
#include "kernel/RuleContext.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vtb {

namespace {

// "Level3", "FM_Operator2": a name and a number, built in one piece.
std::string indexed(std::string_view name, std::int64_t index) {
    // 24 characters hold any 64-bit integer in decimal, sign included, so to_chars cannot run out
    // of room.
    char digits[24];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), index).ptr;
    std::string text;
    text.reserve(name.size() + static_cast<std::size_t>(end - digits));
    text.append(name).append(digits, static_cast<std::size_t>(end - digits));
    return text;
}
// The name of envelope block `index` (0..2) as the split sets hold it.
std::string_view envelopeBlock(int index) {
    // Envelope index 0..2, matching document elements Envelope1..Envelope3.
    return SplitParameterSet::numberedBlockName(SplitParameterSet::BlockClass::EG, index);
}

// Sets `field` of segment `index` of the split's envelope block `block`, as writing the parameter
// field + index does; an envelope's segments are written for nearly every envelope attribute.
void writeSegment(RuleContext& context, SplitParameterSet& set, std::string_view block,
                  std::string_view field, std::int64_t index, int value) {
    // A block that is not an EG, or an index outside its segments, falls back to the generic write
    // of the parameter named field plus index, such as "Level3". The direct path sets the segment
    // without going through context.state.write, so it marks the set dirty itself.
    auto* envelope = dynamic_cast<EG*>(set.block(block));
    if (envelope == nullptr || index < 0 || index >= EG::kMaximumSegments) {
        context.state.write(set, block, indexed(field, index), value);
        return;
    }
    envelope->setSegmentValue(field, static_cast<int>(index), value);
    set.dirty = true;
}

// Number of used blocks of one kind below `index`: the slot by which other blocks refer to it.
template <std::size_t N> int slotOf(const std::array<bool, N>& used, int index) {
    // For example, with used {true, false, true}, index 2 gets slot 1 and index 0 gets slot 0.
    int slot = 0;
    for (int below = 0; below < index && below < static_cast<int>(N); ++below)
        if (used[static_cast<std::size_t>(below)])
            ++slot;
    return slot;
}

// ---------------------------------------------------------------------------------------------------
// Envelope attributes

double envelopeLevel(const RuleContext& context, const AttributeCall& call, std::int64_t segment) {
    // Document segments run from 0 to kMaximumSegments, one more than the chip holds, because
    // document segment 0 is the initial level. Out-of-range segments read as 0.
    if (segment < 0 || segment > EG::kMaximumSegments)
        return 0.0;
    // The segment whose level is being applied counts with its new value.
    if (call.attribute == "Level" && call.subIndex == segment)
        return readDouble(call.value);
    return readDouble(
        context.documentValue(call.layer, call.split, call.element, static_cast<int>(segment), "Level"));
}

void setSustainCode(RuleContext& context, const AttributeCall& call, std::int64_t sustain, int code) {
    // sustain is a chip segment index here. Callers pass the document sustain point minus 1.
    writeSegment(context, context.splitSet(call), envelopeBlock(call.elementNumber - 1), "Code", sustain,
                 code);
}

std::string applyEnvelope(RuleContext& context, const AttributeCall& call) {
    const int number = call.elementNumber;
    // Only Envelope1..Envelope3 exist; other element numbers are ignored.
    if (number < 1 || number > 3)
        return {};
    const std::string_view block = envelopeBlock(number - 1);
    SplitParameterSet& set = context.splitSet(call);
    const double given = readDouble(call.value);
    const int segment = call.subIndex;

    if (call.attribute == "Level") {
        // Document segment 0 is the initial amplitude, on a 127 scale. Later segments go to chip
        // segment n - 1 on a 63 scale: 0.5 gives 31.5, rounded to 32, which represents 0.508.
        if (segment == 0) {
            const int amplitude = roundHalfUp(127.0 * given);
            context.state.write(set, block, "InitAmplitude", amplitude);
            return correctedValue(amplitude / 127.0, given);
        }
        if (segment < 1)
            return {};
        const int level = roundHalfUp(63.0 * given);
        writeSegment(context, set, block, "Level", segment - 1, level);
        // A sustain segment right before the last one holds (code 4) when both levels are equal.
        const std::int64_t sustain = readInteger(
            context.documentValue(call.layer, call.split, call.element, noIndex, "SustainPoint"));
        const std::int64_t documentCount =
            readInteger(context.documentValue(call.layer, call.split, call.element, noIndex, "SegmentNb"));
        // Whether the envelope loops; read only for the segments it can concern.
        const auto loops = [&] {
            const std::string loopStart =
                context.documentValue(call.layer, call.split, call.element, noIndex, "LoopStart");
            return readInteger(loopStart) >= 0;
        };
        // A level change can flip the hold test. This applies only when the changed segment is the
        // sustain point or the last segment, the sustain point is the second-to-last segment, and
        // there is no loop. For example, with SegmentNb 4 and SustainPoint 2, setting segment 3
        // equal to segment 2 writes code 4 on chip segment 1. loops() runs last because of
        // short-circuiting.
        if ((segment == sustain || segment == documentCount - 1) && sustain + 1 == documentCount - 1 &&
            sustain >= 1 && !loops())
            setSustainCode(
                context, call, sustain - 1,
                envelopeLevel(context, call, sustain) != envelopeLevel(context, call, documentCount - 1) ? 2
                                                                                                         : 4);
        return correctedValue(level / 63.0, given);
    }
    if (call.attribute == "Rate") {
        // Document segment 0 has no rate; readEnvelope reports it as "1".
        if (segment < 1)
            return {};
        const int rate = roundHalfUp(100.0 * given);
        writeSegment(context, set, block, "Rate", segment - 1, rate);
        return correctedValue(rate / 100.0, given);
    }
    if (call.attribute == "VelScaling") {
        // For example, 0.5 gives 15.5, rounded to 16, which represents 0.516.
        const int scaling = roundHalfUp(31.0 * given);
        context.state.write(set, block, "DynEG", scaling);
        return correctedValue(scaling / 31.0, given);
    }
    if (call.attribute == "KbdTable") {
        // The slot is chosen by routeKeyboardTables, which counts envelope tables only for
        // envelopes in use.
        context.state.write(set, block, "Kbd", readInteger(call.value) != 0 ? 1 : 0);
        routeKeyboardTables(context, call.globalIndex);
    }
    return {};
}

// Both attributes set the segment codes: 0 for pass-through, 1 for a loop, 2 for a plain sustain,
// 3 for the last segment and 4 for a hold. The codes depend on SegmentNb, SustainPoint, LoopStart
// and the levels together, so each attribute reads the others from the document.
std::string applyEnvelopeCodes(RuleContext& context, const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 3)
        return {};
    const std::int64_t documentCount =
        readInteger(context.documentValue(call.layer, call.split, call.element, noIndex, "SegmentNb"));
    const std::string_view block = envelopeBlock(number - 1);
    SplitParameterSet& set = context.splitSet(call);

    if (call.attribute == "SustainPoint") {
        const std::int64_t last = documentCount - 2;
        // With fewer than two document segments there is no chip segment to code.
        if (last < 0)
            return {};
        const std::int64_t sustain = (std::int64_t{readInteger(call.value)} - 1);
        const std::int64_t loop = (std::int64_t{readInteger(context.documentValue(
                                       call.layer, call.split, call.element, noIndex, "LoopStart"))} -
                                   1);
        // Rewrites the codes of every chip segment up to the last. For example, SegmentNb 4,
        // SustainPoint 2 and no loop, with equal levels on segments 2 and 3, gives codes 0, 4, 3.
        for (int segment = 0; segment <= last && segment < EG::kMaximumSegments; ++segment) {
            int code = segment == last ? 3 : 0;
            if (segment == sustain) {
                if (loop >= 0)
                    code = 1;
                else if (sustain + 1 == last &&
                         envelopeLevel(context, call, sustain + 1) == envelopeLevel(context, call, last + 1))
                    code = 4;
                else
                    code = 2;
            }
            writeSegment(context, set, block, "Code", segment, code);
        }
        return {};
    }

    // LoopStart: the sustain segment loops back (code 1) or holds.
    const std::int64_t sustainPoint =
        readInteger(context.documentValue(call.layer, call.split, call.element, noIndex, "SustainPoint"));
    const std::int64_t sustain = sustainPoint - 1;
    const std::int64_t loop = (std::int64_t{readInteger(call.value)} - 1);
    // A sustain point outside the chip segments writes nothing.
    if (sustain < 0 || sustain >= EG::kMaximumSegments)
        return {};
    if (loop < 0) {
        const bool holds =
            sustainPoint == documentCount - 2 &&
            envelopeLevel(context, call, sustainPoint) == envelopeLevel(context, call, documentCount - 1);
        writeSegment(context, set, block, "Code", sustain, holds ? 4 : 2);
        writeSegment(context, set, block, "JumpBack", sustain, 0);
    } else {
        writeSegment(context, set, block, "Code", sustain, 1);
        // The jump counts back from the segment after the sustain segment. For example,
        // SustainPoint 3 (chip 2) with LoopStart 2 gives JumpBack 2, and readEnvelope turns that
        // back into 2 + 2 - 2 = 2.
        writeSegment(context, set, block, "JumpBack", sustain, wrapToInt(sustain - loop + 1));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// LFO attributes

// The LFO waveforms by their code in Mod's Wave.
constexpr std::array<std::string_view, 6> kWaves{"Sine",   "Saw up", "Saw down",
                                                 "Square", "Random", "Positive sine"};

// LFO1 and LFO2 map to modulator blocks 0 and 1. Frequency is stored in steps of 0.1975, so 5
// becomes 25, or 4.9375. Delay is stored in steps of 39.48. Attack is stored as the reciprocal
// 1280 / value, so 100 becomes 13 and reads back as about 98.46, while 0 stays 0.
std::string applyLfo(RuleContext& context, const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 2)
        return {};
    const std::string_view block =
        SplitParameterSet::numberedBlockName(SplitParameterSet::BlockClass::Mod, number - 1);
    SplitParameterSet& set = context.splitSet(call);
    const double given = readDouble(call.value);

    if (call.attribute == "Waveform") {
        const auto it = std::find(kWaves.begin(), kWaves.end(), call.value);
        // A waveform text not in kWaves leaves Wave unchanged.
        if (it != kWaves.end())
            context.state.write(set, block, "Wave", static_cast<int>(it - kWaves.begin()));
        return {};
    }
    if (call.attribute == "Frequency") {
        const int speed = roundHalfUp(given / 0.1975);
        context.state.write(set, block, "LFOSpeed", speed);
        return correctedValue(speed * 0.1975, given);
    }
    if (call.attribute == "Delay") {
        const int delay = roundHalfUp(given / 39.48);
        context.state.write(set, block, "LFODelay", delay);
        return correctedValue(delay * 39.48, given);
    }
    if (call.attribute == "Attack") {
        const int attack = given == 0.0 ? 0 : roundHalfUp(1280.0 / given);
        context.state.write(set, block, "LFOAttack", attack);
        return correctedValue(attack == 0 ? 0 : 1280 / attack, given);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Reading back

// The split's block of the call's element number (1-based) of a numbered kind, or null.
const kernelObject* numberedBlock(const RuleContext& context, const AttributeCall& call,
                                  SplitParameterSet::BlockClass kind) {
    // Element number n selects numbered block n - 1. An empty name, for a number with no block,
    // gives null.
    const std::string_view name = SplitParameterSet::numberedBlockName(kind, call.elementNumber - 1);
    return name.empty() ? nullptr : context.splitSet(call).block(name);
}

// The first chip segment that holds (code 1, 2 or 4), or -1.
int sustainSegment(const EG& envelope) {
    for (int segment = 0; segment < envelope.segmentCount(); ++segment) {
        const int code = envelope.segment(segment).getParameter("Code");
        if (code == 1 || code == 2 || code == 4)
            return segment;
    }
    return -1;
}

std::string readEnvelope(const RuleContext& context, const AttributeCall& call) {
    const auto* envelope =
        dynamic_cast<const EG*>(numberedBlock(context, call, SplitParameterSet::BlockClass::EG));
    if (envelope == nullptr)
        return {};
    const int segment = call.subIndex; // document segment: chip segment segment - 1
    // Document segment n reads chip segment n - 1. Segments beyond the envelope read as empty
    // text.
    const bool chipSegment = segment >= 1 && segment <= envelope->segmentCount();
    const std::string_view attribute = call.attribute;
    if (attribute == "Level") {
        if (segment == 0)
            return formatReadBackDouble(envelope->getParameter("InitAmplitude") / 127.0);
        return chipSegment
                   ? formatReadBackDouble(envelope->getParameter(indexed("Level", segment - 1)) / 63.0)
                   : std::string();
    }
    if (attribute == "Rate") {
        if (segment <= 0)
            return "1";
        return chipSegment
                   ? formatReadBackDouble(envelope->getParameter(indexed("Rate", segment - 1)) / 100.0)
                   : std::string();
    }
    if (attribute == "SustainPoint") {
        const int sustain = sustainSegment(*envelope);
        // Converts the chip index back to a document sustain point, or -1 when no segment holds.
        return std::to_string(sustain >= 0 ? sustain + 1 : -1);
    }
    if (attribute == "LoopStart") {
        // Only a looping sustain segment (code 1) has a loop start: JumpBack segments before the next one.
        const int sustain = sustainSegment(*envelope);
        if (sustain < 0 || envelope->segment(sustain).getParameter("Code") != 1)
            return "-1";
        return std::to_string(sustain + 2 - envelope->segment(sustain).getParameter("JumpBack"));
    }
    if (attribute == "VelScaling")
        return formatReadBackDouble(envelope->getParameter("DynEG") / 31.0);
    if (attribute == "KbdTable")
        return keyboardTableText(*envelope);
    return {};
}

std::string readLfo(const RuleContext& context, const AttributeCall& call) {
    const kernelObject* modulator = numberedBlock(context, call, SplitParameterSet::BlockClass::Mod);
    if (modulator == nullptr)
        return {};
    if (call.attribute == "Waveform") {
        const int wave = modulator->getParameter("Wave");
        // A Wave code outside kWaves reads as empty text.
        return wave >= 0 && wave < static_cast<int>(kWaves.size())
                   ? std::string(kWaves[static_cast<std::size_t>(wave)])
                   : std::string();
    }
    if (call.attribute == "Frequency")
        return formatReadBackDouble(modulator->getParameter("LFOSpeed") * 0.1975);
    if (call.attribute == "Delay")
        return formatReadBackDouble(modulator->getParameter("LFODelay") * 39.48);
    if (call.attribute == "Attack") {
        const int attack = modulator->getParameter("LFOAttack");
        return formatReadBackDouble(attack == 0 ? 0.0 : 1280.0 / attack);
    }
    return {};
}

} // namespace

// SustainPoint and LoopStart have their own rule because each rewrites the codes of several
// segments.
std::vector<RuleRow> modulationRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, rule}
        {Split, "Envelope", "Level", applyEnvelope},
        {Split, "Envelope", "Rate", applyEnvelope},
        {Split, "Envelope", "VelScaling", applyEnvelope},
        {Split, "Envelope", "KbdTable", applyEnvelope},
        {Split, "Envelope", "SustainPoint", applyEnvelopeCodes},
        {Split, "Envelope", "LoopStart", applyEnvelopeCodes},
        {Split, "LFO", "Waveform", applyLfo},
        {Split, "LFO", "Frequency", applyLfo},
        {Split, "LFO", "Delay", applyLfo},
        {Split, "LFO", "Attack", applyLfo},
    };
}

// CurrentSegment always reads "0".
std::vector<ReverseRow> modulationReverseRules() {
    using enum RuleScope;
    return {
        // {scope, element, attribute, read}, or a fixed text
        {Split, "Envelope", "Level", readEnvelope},
        {Split, "Envelope", "Rate", readEnvelope},
        {Split, "Envelope", "VelScaling", readEnvelope},
        {Split, "Envelope", "KbdTable", readEnvelope},
        {Split, "Envelope", "SustainPoint", readEnvelope},
        {Split, "Envelope", "LoopStart", readEnvelope},
        fixedReverseRow(Split, "Envelope", "CurrentSegment", "0"),
        {Split, "LFO", "Waveform", readLfo},
        {Split, "LFO", "Frequency", readLfo},
        {Split, "LFO", "Delay", readLfo},
        {Split, "LFO", "Attack", readLfo},
    };
}

// ---------------------------------------------------------------------------------------------------
// Routing

namespace {

// The split a routing works on: its parameter set, its layer and its algorithm.
struct RoutedSplit {
    // globalIndex is expected to be an index of splitSets. The layer and the split's position
    // within it are derived from it, and the document's Algorithm is read once for the routing.
    RoutedSplit(RuleContext& context, int globalIndex)
        : set(*context.state.splitSets[static_cast<std::size_t>(globalIndex)]),
          layer(context.state.layerOfSplit(globalIndex)),
          split(globalIndex - context.state.firstSplitOfLayer(layer)),
          algorithm(context.documentValue(layer, split, "", noIndex, "Algorithm")) {}

    SplitParameterSet& set;
    const int layer;
    const int split;
    const std::string algorithm;
};

} // namespace

// Decides which of the three envelope blocks the split carries and writes the slot each referring
// block uses. Only the Sample, Noise and FM algorithms are routed. envelopeUsed changes, and the
// set is marked dirty, only on a real change. The split is always recorded as modified.
void routeEnvelopes(RuleContext& context, int globalIndex) {
    const RoutedSplit routed(context, globalIndex);
    SplitParameterSet& set = routed.set;
    std::array<bool, 3> used{};

    if (routed.algorithm == "Sample" || routed.algorithm == "Noise") {
        // Key-off routing takes effect when the global KOff flag is 1 and the split's layer has
        // Kof 0. KOffEG then also pulls in envelope 2 (2 or 3) and envelope 3 (3).
        const bool keyOffRouting =
            context.state.flags.getParameter("KOff") == 1 &&
            context.state.layers[static_cast<std::size_t>(routed.layer)]->getParameter("Kof") == 0;
        const int keyOffEnvelope = context.state.flags.getParameter("KOffEG");
        used[0] = true;
        used[1] = set.getBlockParameter("MA1(Fc)", "EG") == 1 || (keyOffRouting && keyOffEnvelope >= 2);
        used[2] = set.getBlockParameter("MA2(Freq)", "EG") == 1 || (keyOffRouting && keyOffEnvelope == 3);
        // Envelope 1 is always used, so envelope 3's slot is 1 plus whether envelope 2 is used: 1
        // without it, 2 with it.
        context.state.write(set, "MA2(Freq)", "EgNb", 1 + (used[1] ? 1 : 0));
    } else if (routed.algorithm == "FM") {
        std::array<std::int64_t, 4> envelope{};
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex) {
            const std::string element = indexed("FM_Operator", operatorIndex + 1);
            // The document's Envelope is 1-based; a value outside 1..3 selects no envelope.
            envelope[static_cast<std::size_t>(operatorIndex)] =
                (std::int64_t{
                     readInteger(context.documentValue(routed.layer, routed.split, element, noIndex, "Envelope"))} -
                 1);
            const int chosen = envelope[static_cast<std::size_t>(operatorIndex)];
            if (chosen >= 0 && chosen < 3)
                used[static_cast<std::size_t>(chosen)] = true;
            // A nonzero Env3Amount on any operator needs envelope 3 for pitch.
            if (readInteger(context.documentValue(routed.layer, routed.split, element, noIndex, "Env3Amount")) != 0)
                used[2] = true;
        }
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex) {
            const int chosen = envelope[static_cast<std::size_t>(operatorIndex)];
            if (chosen >= 0 && chosen < 3)
                context.state.write(set, "MA1(Amp" + std::to_string(operatorIndex) + ")", "EgNb",
                                    slotOf(used, chosen));
        }
        // Every operator's pitch block refers to envelope 3's slot, even when envelope 3 is
        // unused. With used {true, false, true}, that slot is 1.
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex)
            context.state.write(set, "MA2(Freq" + std::to_string(operatorIndex) + ")", "EgNb",
                                slotOf(used, 2));
    } else {
        return;
    }
    if (used != set.envelopeUsed) {
        set.envelopeUsed = used;
        set.dirty = true;
    }
    context.state.modifiedSplits.insert(globalIndex);
}

// Modulator 0 is always used. Modulator 1 is used when any level block of the algorithm has its
// LFO switch on. Other algorithms are left unchanged.
void routeModulators(RuleContext& context, int globalIndex) {
    const RoutedSplit routed(context, globalIndex);
    SplitParameterSet& set = routed.set;
    bool levelLfo = false;
    if (routed.algorithm == "Sample" || routed.algorithm == "Noise") {
        levelLfo =
            set.getBlockParameter("MA1(Vol)", "LFO") != 0 || set.getBlockParameter("MA1(Fc)", "LFO") != 0;
    } else if (routed.algorithm == "FM") {
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex)
            levelLfo = levelLfo ||
                       set.getBlockParameter("MA1(Amp" + std::to_string(operatorIndex) + ")", "LFO") != 0;
    } else {
        return;
    }
    set.setModulatorUsed(0, true);
    set.setModulatorUsed(1, levelLfo);
    context.state.modifiedSplits.insert(globalIndex);
}

// Collects the 0-based table index of each client block: the amplitude or filter blocks, then the
// envelopes in use. The tables named become used, and each block gets its table's slot among the
// used tables as KbdNb. For example, with no pitch table, OscAmp on table 2 and Filter on table 4
// give used {false, true, false, true} and KbdNb 0 and 1.
void routeKeyboardTables(RuleContext& context, int globalIndex) {
    const RoutedSplit routed(context, globalIndex);
    SplitParameterSet& set = routed.set;

    struct Client {
        std::string_view element;
        std::string_view block;
    };
    static constexpr std::array<Client, 3> kSampleClients{
        {{"OscAmp", "MY(FiltIn)"}, {"Filter", "MA1(Fc)"}, {"Amplifier", "MA1(Vol)"}}};
    static constexpr std::array<Client, 4> kOperatorClients{{{"FM_Operator1", "MA1(Amp0)"},
                                                             {"FM_Operator2", "MA1(Amp1)"},
                                                             {"FM_Operator3", "MA1(Amp2)"},
                                                             {"FM_Operator4", "MA1(Amp3)"}}};
    static constexpr std::array<std::string_view, 3> kEnvelopeElements{"Envelope1", "Envelope2", "Envelope3"};
    std::span<const Client> clients;
    bool pitch = false;
    if (routed.algorithm == "Sample" || routed.algorithm == "Noise") {
        clients = kSampleClients;
        // Pitch tracking from "Kbd table 1" takes table 0, so the pitch table keeps slot 0.
        pitch = routed.algorithm == "Sample" &&
                context.documentValue(routed.layer, routed.split, "Wave", noIndex, "KbdType") == "Kbd table 1";
    } else if (routed.algorithm == "FM") {
        clients = kOperatorClients;
        for (const Client& client : kOperatorClients)
            pitch = pitch || context.documentValue(routed.layer, routed.split, client.element, noIndex,
                                                   "KbdType") == "Kbd table 1";
    } else {
        return;
    }

    // Each client's table index (-1: none); envelopes only count when they are used.
    struct ClientTable {
        std::string_view block;
        std::int64_t table = -1;
    };
    // Sized for the larger client list (four operators) plus three envelopes. Sample and Noise
    // splits fill six entries.
    std::array<ClientTable, kOperatorClients.size() + kEnvelopeElements.size()> tables{};
    std::size_t tableCount = 0;
    const auto tableOf = [&](const Client& client) {
        return std::int64_t{readInteger(
                   context.documentValue(routed.layer, routed.split, client.element, noIndex, "KbdTable"))} -
               1;
    };
    for (const Client& client : clients)
        tables[tableCount++] = {client.block, tableOf(client)};
    for (std::size_t envelope = 0; envelope < kEnvelopeElements.size(); ++envelope) {
        const Client client{kEnvelopeElements[envelope], envelopeBlock(static_cast<int>(envelope))};
        // Relies on envelopeUsed as routeEnvelopes last left it.
        tables[tableCount++] = {client.block, set.envelopeUsed[envelope] ? tableOf(client) : -1};
    }

    std::array<bool, 4> used{};
    used[0] = pitch;
    const std::span<const ClientTable> routedTables(tables.data(), tableCount);
    for (const auto& [block, table] : routedTables)
        if (table >= 0 && table < 4)
            used[static_cast<std::size_t>(table)] = true;
    for (const auto& [block, table] : routedTables)
        if (table >= 0 && table < 4)
            context.state.write(set, block, "KbdNb", slotOf(used, static_cast<int>(table)));
    if (used != set.keyboardTableUsed) {
        set.keyboardTableUsed = used;
        set.dirty = true;
    }
    context.state.modifiedSplits.insert(globalIndex);
}

void routeAllEnvelopes(RuleContext& context) {
    // Routes every split in order of its global index.
    for (int index = 0; index < static_cast<int>(context.state.splitSets.size()); ++index)
        routeEnvelopes(context, index);
}

void routeLayerEnvelopes(RuleContext& context, int layer) {
    if (layer < 0 || layer >= static_cast<int>(context.state.layers.size()))
        return;
    const int first = context.state.firstSplitOfLayer(layer);
    // The end is clamped to the split sets that exist; a layer out of range routes nothing.
    const int end = std::min(first + context.state.layers[static_cast<std::size_t>(layer)]->splitCount(),
                             static_cast<int>(context.state.splitSets.size()));
    for (int index = first; index < end; ++index)
        routeEnvelopes(context, index);
}

} // namespace vtb
