// Envelope and LFO rules of the instrument compiler, and the routings that decide which envelope,
// modulator and keyboard-table blocks a split carries and by which slot its other blocks refer to them.

#include "kernel/InstrumentCompiler.h"
#include "kernel/InstrumentSource.h"
#include "kernel/LevelMath.h"
#include "kernel/ValueText.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vtb {

namespace {

constexpr int kNone = InstrumentSource::kNone;

std::string indexed(std::string_view name, std::int64_t index) {
    return std::string(name) + std::to_string(index);
}
std::string blockOf(std::string_view kind, int index) {
    return std::string(kind) + "(" + std::to_string(index) + ")";
}

// Number of used blocks of one kind below `index`: the slot by which other blocks refer to it.
template <std::size_t N> int slotOf(const std::array<bool, N>& used, int index) {
    int slot = 0;
    for (int below = 0; below < index && below < static_cast<int>(N); ++below)
        if (used[static_cast<std::size_t>(below)])
            ++slot;
    return slot;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Envelope segments

int InstrumentCompiler::envelopeSegmentCount(int layer, int split, int n) const {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global < 0 || n < 1 || n > 3)
        return 0;
    return splitSets_[static_cast<std::size_t>(global)]->segmentCount(n - 1) + 1;
}

void InstrumentCompiler::insertEnvelopeSegment(int layer, int split, int n, int d) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global < 0 || n < 1 || n > 3)
        return;
    splitSets_[static_cast<std::size_t>(global)]->insertSegment(n - 1, d - 1);
    modifiedSplits_.insert(global);
}

void InstrumentCompiler::removeEnvelopeSegment(int layer, int split, int n, int d) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global < 0 || n < 1 || n > 3)
        return;
    splitSets_[static_cast<std::size_t>(global)]->removeSegment(n - 1, d - 1);
    modifiedSplits_.insert(global);
}

void InstrumentCompiler::matchEnvelopeSegments(int layer, int split) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global < 0)
        return;
    SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(global)];
    for (int envelope = 0; envelope < 3; ++envelope) {
        const std::int64_t documentCount =
            readInteger(documentValue(layer, split, indexed("Envelope", envelope + 1), kNone, "SegmentNb"));
        const int wanted =
            static_cast<int>(std::clamp<std::int64_t>(documentCount - 1, 0, EG::kMaximumSegments));
        while (set.segmentCount(envelope) < wanted)
            set.insertSegment(envelope, set.segmentCount(envelope));
        while (set.segmentCount(envelope) > wanted)
            set.removeSegment(envelope, set.segmentCount(envelope) - 1);
    }
}

// ---------------------------------------------------------------------------------------------------
// Envelope attributes

double InstrumentCompiler::envelopeLevel(const AttributeCall& call, std::int64_t segment) const {
    if (segment < 0 || segment > EG::kMaximumSegments)
        return 0.0;
    // The segment whose level is being applied counts with its new value.
    if (call.attribute == "Level" && call.subIndex == segment)
        return readDouble(call.value);
    return readDouble(
        documentValue(call.layer, call.split, call.element, static_cast<int>(segment), "Level"));
}

void InstrumentCompiler::setSustainCode(const AttributeCall& call, std::int64_t sustain, int code) {
    splitSetOf(call).setBlockParameter(blockOf("EG", call.elementNumber - 1), indexed("Code", sustain), code);
}

std::string InstrumentCompiler::applyEnvelope(const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 3)
        return {};
    const std::string block = blockOf("EG", number - 1);
    SplitParameterSet& set = splitSetOf(call);
    const double given = readDouble(call.value);
    const int segment = call.subIndex;

    if (call.attribute == "Level") {
        if (segment == 0) {
            const int amplitude = roundHalfUp(127.0 * given);
            set.setBlockParameter(block, "InitAmplitude", amplitude);
            return correctedValue(amplitude / 127.0, given);
        }
        if (segment < 1)
            return {};
        const int level = roundHalfUp(63.0 * given);
        set.setBlockParameter(block, indexed("Level", segment - 1), level);
        // A sustain segment right before the last one holds (code 4) when both levels are equal.
        const std::int64_t sustain =
            readInteger(documentValue(call.layer, call.split, call.element, kNone, "SustainPoint"));
        const std::int64_t documentCount =
            readInteger(documentValue(call.layer, call.split, call.element, kNone, "SegmentNb"));
        const std::int64_t loopStart =
            readInteger(documentValue(call.layer, call.split, call.element, kNone, "LoopStart"));
        if ((segment == sustain || segment == documentCount - 1) && sustain + 1 == documentCount - 1 &&
            loopStart < 0 && sustain >= 1)
            setSustainCode(call, sustain - 1,
                           envelopeLevel(call, sustain) != envelopeLevel(call, documentCount - 1) ? 2 : 4);
        return correctedValue(level / 63.0, given);
    }
    if (call.attribute == "Rate") {
        if (segment < 1)
            return {};
        const int rate = roundHalfUp(100.0 * given);
        set.setBlockParameter(block, indexed("Rate", segment - 1), rate);
        return correctedValue(rate / 100.0, given);
    }
    if (call.attribute == "VelScaling") {
        const int scaling = roundHalfUp(31.0 * given);
        set.setBlockParameter(block, "DynEG", scaling);
        return correctedValue(scaling / 31.0, given);
    }
    if (call.attribute == "KbdTable") {
        set.setBlockParameter(block, "Kbd", readInteger(call.value) != 0 ? 1 : 0);
        routeKeyboardTablesOf(call.globalIndex);
    }
    return {};
}

std::string InstrumentCompiler::applyEnvelopeCodes(const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 3)
        return {};
    const std::int64_t documentCount =
        readInteger(documentValue(call.layer, call.split, call.element, kNone, "SegmentNb"));
    const std::string block = blockOf("EG", number - 1);
    SplitParameterSet& set = splitSetOf(call);

    if (call.attribute == "SustainPoint") {
        const std::int64_t last = documentCount - 2;
        if (last < 0)
            return {};
        const std::int64_t sustain = (std::int64_t{readInteger(call.value)} - 1);
        const std::int64_t loop =
            (std::int64_t{
                 readInteger(documentValue(call.layer, call.split, call.element, kNone, "LoopStart"))} -
             1);
        for (int segment = 0; segment <= last && segment < EG::kMaximumSegments; ++segment) {
            int code = segment == last ? 3 : 0;
            if (segment == sustain) {
                if (loop >= 0)
                    code = 1;
                else if (sustain + 1 == last &&
                         envelopeLevel(call, sustain + 1) == envelopeLevel(call, last + 1))
                    code = 4;
                else
                    code = 2;
            }
            set.setBlockParameter(block, indexed("Code", segment), code);
        }
        return {};
    }

    // LoopStart: the sustain segment loops back (code 1) or holds.
    const std::int64_t sustainPoint =
        readInteger(documentValue(call.layer, call.split, call.element, kNone, "SustainPoint"));
    const std::int64_t sustain = sustainPoint - 1;
    const std::int64_t loop = (std::int64_t{readInteger(call.value)} - 1);
    if (sustain < 0 || sustain >= EG::kMaximumSegments)
        return {};
    if (loop < 0) {
        const bool holds = sustainPoint == documentCount - 2 &&
                           envelopeLevel(call, sustainPoint) == envelopeLevel(call, documentCount - 1);
        set.setBlockParameter(block, indexed("Code", sustain), holds ? 4 : 2);
        set.setBlockParameter(block, indexed("JumpBack", sustain), 0);
    } else {
        set.setBlockParameter(block, indexed("Code", sustain), 1);
        set.setBlockParameter(block, indexed("JumpBack", sustain), wrapToInt(sustain - loop + 1));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// LFO attributes

std::string InstrumentCompiler::applyLfo(const AttributeCall& call) {
    const int number = call.elementNumber;
    if (number < 1 || number > 2)
        return {};
    const std::string block = blockOf("Mod", number - 1);
    SplitParameterSet& set = splitSetOf(call);
    const double given = readDouble(call.value);

    if (call.attribute == "Waveform") {
        static constexpr std::array<std::string_view, 6> kWaves{"Sine",   "Saw up", "Saw down",
                                                                "Square", "Random", "Positive sine"};
        const auto it = std::find(kWaves.begin(), kWaves.end(), call.value);
        if (it != kWaves.end())
            set.setBlockParameter(block, "Wave", static_cast<int>(it - kWaves.begin()));
        return {};
    }
    if (call.attribute == "Frequency") {
        const int speed = roundHalfUp(given / 0.1975);
        set.setBlockParameter(block, "LFOSpeed", speed);
        return correctedValue(speed * 0.1975, given);
    }
    if (call.attribute == "Delay") {
        const int delay = roundHalfUp(given / 39.48);
        set.setBlockParameter(block, "LFODelay", delay);
        return correctedValue(delay * 39.48, given);
    }
    if (call.attribute == "Attack") {
        const int attack = given == 0.0 ? 0 : roundHalfUp(1280.0 / given);
        set.setBlockParameter(block, "LFOAttack", attack);
        return correctedValue(attack == 0 ? 0 : 1280 / attack, given);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Routing

void InstrumentCompiler::routeEnvelopes(int layer, int split) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global >= 0)
        routeEnvelopesOf(global);
}

void InstrumentCompiler::routeModulators(int layer, int split) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global >= 0)
        routeModulatorsOf(global);
}

void InstrumentCompiler::routeKeyboardTables(int layer, int split) {
    const std::lock_guard lock(mutex_);
    const int global = globalSplitIndex(layer, split);
    if (global >= 0)
        routeKeyboardTablesOf(global);
}

void InstrumentCompiler::routeEnvelopesOf(int globalIndex) {
    SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(globalIndex)];
    const int layer = layerOfSplit(globalIndex);
    const int split = globalIndex - firstSplitOfLayer(layer);
    const std::string algorithm = documentValue(layer, split, "", kNone, "Algorithm");
    std::array<bool, 3> used{};

    if (algorithm == "Sample" || algorithm == "Noise") {
        const bool keyOffRouting = flags_.getParameter("KOff") == 1 &&
                                   layers_[static_cast<std::size_t>(layer)]->getParameter("Kof") == 0;
        const int keyOffEnvelope = flags_.getParameter("KOffEG");
        used[0] = true;
        used[1] = set.getBlockParameter("MA1(Fc)", "EG") == 1 || (keyOffRouting && keyOffEnvelope >= 2);
        used[2] = set.getBlockParameter("MA2(Freq)", "EG") == 1 || (keyOffRouting && keyOffEnvelope == 3);
        set.setBlockParameter("MA2(Freq)", "EgNb", 1 + (used[1] ? 1 : 0));
    } else if (algorithm == "FM") {
        std::array<std::int64_t, 4> envelope{};
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex) {
            const std::string element = indexed("FM_Operator", operatorIndex + 1);
            envelope[static_cast<std::size_t>(operatorIndex)] =
                (std::int64_t{readInteger(documentValue(layer, split, element, kNone, "Envelope"))} - 1);
            const int chosen = envelope[static_cast<std::size_t>(operatorIndex)];
            if (chosen >= 0 && chosen < 3)
                used[static_cast<std::size_t>(chosen)] = true;
            if (readInteger(documentValue(layer, split, element, kNone, "Env3Amount")) != 0)
                used[2] = true;
        }
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex) {
            const int chosen = envelope[static_cast<std::size_t>(operatorIndex)];
            if (chosen >= 0 && chosen < 3)
                set.setBlockParameter("MA1(Amp" + std::to_string(operatorIndex) + ")", "EgNb",
                                      slotOf(used, chosen));
        }
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex)
            set.setBlockParameter("MA2(Freq" + std::to_string(operatorIndex) + ")", "EgNb", slotOf(used, 2));
    } else {
        return;
    }
    if (used != set.envelopeUsed) {
        set.envelopeUsed = used;
        set.dirty = true;
    }
    modifiedSplits_.insert(globalIndex);
}

void InstrumentCompiler::routeModulatorsOf(int globalIndex) {
    SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(globalIndex)];
    const int layer = layerOfSplit(globalIndex);
    const int split = globalIndex - firstSplitOfLayer(layer);
    const std::string algorithm = documentValue(layer, split, "", kNone, "Algorithm");
    bool levelLfo = false;
    if (algorithm == "Sample" || algorithm == "Noise") {
        levelLfo =
            set.getBlockParameter("MA1(Vol)", "LFO") != 0 || set.getBlockParameter("MA1(Fc)", "LFO") != 0;
    } else if (algorithm == "FM") {
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex)
            levelLfo = levelLfo ||
                       set.getBlockParameter("MA1(Amp" + std::to_string(operatorIndex) + ")", "LFO") != 0;
    } else {
        return;
    }
    set.setModulatorUsed(0, true);
    set.setModulatorUsed(1, levelLfo);
    modifiedSplits_.insert(globalIndex);
}

void InstrumentCompiler::routeKeyboardTablesOf(int globalIndex) {
    SplitParameterSet& set = *splitSets_[static_cast<std::size_t>(globalIndex)];
    const int layer = layerOfSplit(globalIndex);
    const int split = globalIndex - firstSplitOfLayer(layer);
    const std::string algorithm = documentValue(layer, split, "", kNone, "Algorithm");

    struct Client {
        std::string element;
        std::string block;
    };
    std::vector<Client> clients;
    bool pitch = false;
    if (algorithm == "Sample" || algorithm == "Noise") {
        clients = {{"OscAmp", "MY(FiltIn)"}, {"Filter", "MA1(Fc)"}, {"Amplifier", "MA1(Vol)"}};
        pitch =
            algorithm == "Sample" && documentValue(layer, split, "Wave", kNone, "KbdType") == "Kbd table 1";
    } else if (algorithm == "FM") {
        for (int operatorIndex = 0; operatorIndex < 4; ++operatorIndex) {
            const std::string element = indexed("FM_Operator", operatorIndex + 1);
            clients.push_back({element, "MA1(Amp" + std::to_string(operatorIndex) + ")"});
            pitch = pitch || documentValue(layer, split, element, kNone, "KbdType") == "Kbd table 1";
        }
    } else {
        return;
    }

    // Each client's table index (-1: none); envelopes only count when they are used.
    std::vector<std::pair<std::string, std::int64_t>> tables;
    for (const Client& client : clients)
        tables.emplace_back(
            client.block,
            (std::int64_t{readInteger(documentValue(layer, split, client.element, kNone, "KbdTable"))} - 1));
    for (int envelope = 0; envelope < 3; ++envelope) {
        const std::int64_t table =
            set.envelopeUsed[static_cast<std::size_t>(envelope)]
                ? std::int64_t{readInteger(
                      documentValue(layer, split, indexed("Envelope", envelope + 1), kNone, "KbdTable"))} -
                      1
                : -1;
        tables.emplace_back(blockOf("EG", envelope), table);
    }

    std::array<bool, 4> used{};
    used[0] = pitch;
    for (const auto& [block, table] : tables)
        if (table >= 0 && table < 4)
            used[static_cast<std::size_t>(table)] = true;
    for (const auto& [block, table] : tables)
        if (table >= 0 && table < 4)
            set.setBlockParameter(block, "KbdNb", slotOf(used, table));
    if (used != set.keyboardTableUsed) {
        set.keyboardTableUsed = used;
        set.dirty = true;
    }
    modifiedSplits_.insert(globalIndex);
}

} // namespace vtb
