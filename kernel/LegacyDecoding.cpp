#include "kernel/LegacyDecoding.h"

#include "kernel/EnvelopeBlocks.h"
#include "kernel/InstrumentCompiler.h"
#include "kernel/SplitBlocks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace vtb {
namespace {

// The canonical algorithm codes of the split header, highest code of each algorithm.
constexpr int lastSampleCode = 1025;
constexpr int lastNoiseCode = 2047;
constexpr int lastFmCode = 3071;

// The breakpoints a keyboard table describes itself with.
constexpr int tableBreakpoints = 6;
constexpr std::size_t tableBlocks = legacyTablesPerSplit;
// More definitions than this can never all be placed: reading stops there.
constexpr std::size_t mostPlacedDefinitions =
    static_cast<std::size_t>(maximumLegacyLayers) * maximumLegacySplitsPerLayer;

// An FM waveform page outside these is not held by the current chips; such a split gets a sine wave.
constexpr std::array<int, 4> keptWaveformPages{0x2C, 0x2E, 0x0C, 0x0E};
constexpr int sineWaveform = 0x216000;

// The blocks after the envelopes and modulators, in the order the legacy words hold them. "MY(K)" is
// left out of the sample blocks when the header counts three mixer blocks.
constexpr std::array<std::string_view, 10> sampleBlocks{
    "MA1(Fc)",       "MA1(Vol)", "MA2(Freq)", "MA2(Loop)",  "MB(Start)",
    "MB(End|FxMix)", "MY(K)",    "MY(Q)",     "MY(FiltIn)", "MY(Mix)"};
constexpr std::array<std::string_view, 12> fmBlocks{"MA1(Amp0)",  "MA1(Amp1)",  "MA1(Amp2)",     "MA1(Amp3)",
                                                    "MA2(WFpg)",  "MA2(Freq0)", "MA2(Freq1)",    "MA2(Freq2)",
                                                    "MA2(Freq3)", "MB(Phi0)",   "MB(End|FxMix)", "MY(Mix)"};
constexpr int threeMixerBlocks = 3;

struct Definition {
    int index = 0;
    int startNote = 0;
    int endNote = 0;
    int pointer = 0;
    int minVelocity = 0;
    int maxVelocity = 0;
};

// Reads words one block after another; what lies past the end reads as zeros.
class WordReader {
  public:
    WordReader(std::span<const std::int16_t> words, TargetFormat format) : words_(words), format_(format) {}

    void seek(std::size_t position) { position_ = position; }
    [[nodiscard]] std::size_t position() const { return position_; }
    [[nodiscard]] bool atEnd() const { return position_ >= words_.size(); }

    void load(kernelObject& block) {
        const bool inside = position_ < words_.size();
        const int available =
            inside ? static_cast<int>(std::min<std::size_t>(words_.size() - position_, 0x7FFFFFFF)) : 0;
        const int used = block.loadWords(inside ? words_.data() + position_ : nullptr, available, format_);
        position_ += static_cast<std::size_t>(std::max(used, 1));
    }

  private:
    std::span<const std::int16_t> words_;
    TargetFormat format_;
    std::size_t position_ = 0;
};

// The split definitions from word 0 to the one marked as the last, at most mostPlacedDefinitions of them;
// `cutShort` tells that more followed.
std::vector<Definition> readDefinitions(WordReader& reader, int& firstRep, bool& cutShort) {
    std::vector<Definition> definitions;
    // Words that end without a last definition end the list with them; no words hold no split.
    while (!reader.atEnd()) {
        if (definitions.size() == mostPlacedDefinitions) {
            cutShort = true;
            break;
        }
        SplitDefinition definition;
        reader.load(definition);
        if (definitions.empty())
            firstRep = definition.getParameter("Rep");
        definitions.push_back({static_cast<int>(definitions.size()), definition.getParameter("StartNote"),
                               definition.getParameter("EndNote"),
                               definition.getParameter("Pointer") & 0xFFFF, definition.getParameter("MinVel"),
                               definition.getParameter("MaxVel")});
        if (definition.getParameter("End") != 0)
            break;
    }
    return definitions;
}

// The layers the definitions fall into: each goes into the first layer where it keeps the splits in
// ascending, non-overlapping key order (a shared boundary key is accepted), else into a new layer.
// A definition that would need a layer beyond the most an instrument can have is counted in `leftOut`.
std::vector<std::vector<Definition>> placeInLayers(const std::vector<Definition>& definitions, int& leftOut) {
    std::vector<std::vector<Definition>> layers(1);
    for (const Definition& definition : definitions) {
        bool placed = false;
        for (std::vector<Definition>& layer : layers) {
            if (static_cast<int>(layer.size()) == maximumLegacySplitsPerLayer)
                continue;
            const auto following =
                std::find_if(layer.begin(), layer.end(), [&definition](const Definition& split) {
                    return split.endNote > definition.endNote;
                });
            const bool fitsBefore = following == layer.end() || definition.endNote <= following->startNote;
            const bool fitsAfter =
                following == layer.begin() || definition.startNote >= std::prev(following)->endNote;
            if (fitsBefore && fitsAfter) {
                layer.insert(following, definition);
                placed = true;
                break;
            }
        }
        if (placed)
            continue;
        if (static_cast<int>(layers.size()) < maximumLegacyLayers)
            layers.push_back({definition});
        else
            ++leftOut;
    }
    return layers;
}

std::string_view algorithmOf(int code) {
    if (code <= lastSampleCode)
        return "Sample";
    if (code <= lastNoiseCode)
        return "Noise";
    if (code <= lastFmCode)
        return "FM";
    return {};
}

void setParameter(SplitParameterSet& set, std::string_view block, std::string_view parameter, int value) {
    (void)set.setBlockParameter(block, parameter, value);
}

// The blocks that follow the header: the tables, envelopes and modulators the header points to, then
// the signal blocks of the split's algorithm.
void loadBlocks(WordReader& reader, SplitParameterSet& set, const SplitHeader& header, bool fm, int firstKey,
                int lastKey) {
    for (int index = 0; index < header.keyboardPointerCount(); ++index) {
        auto* table = dynamic_cast<Kbd*>(set.block("Kbd(" + std::to_string(index) + ")"));
        if (table == nullptr)
            continue;
        // The table's words cover the split's keys only.
        table->setKeyRange(firstKey, lastKey);
        reader.load(*table);
    }
    for (int index = 0; index < header.envelopePointerCount(); ++index)
        if (kernelObject* envelope = set.block("EG(" + std::to_string(index) + ")"))
            reader.load(*envelope);
    for (int index = 0; index < header.modulatorPointerCount(); ++index)
        if (kernelObject* modulator = set.block("Mod(" + std::to_string(index) + ")"))
            reader.load(*modulator);

    const bool withoutK = header.getParameter("MYNb") == threeMixerBlocks;
    const std::span<const std::string_view> names =
        fm ? std::span<const std::string_view>(fmBlocks) : std::span<const std::string_view>(sampleBlocks);
    for (std::string_view name : names) {
        if (!fm && withoutK && name == "MY(K)")
            continue;
        if (kernelObject* block = set.block(name))
            reader.load(*block);
    }
}

// `compilerFormat` is the format the compiler builds the split for; `ownMixerBlocks` the MYNb its header
// had before the legacy header was loaded over it.
void adjustSplit(SplitParameterSet& set, std::string_view algorithm, TargetFormat format,
                 std::optional<TargetFormat> compilerFormat, int ownMixerBlocks, LegacyFindings& findings) {
    if (set.getBlockParameter("MB(End|FxMix)", "FxMixLeft") !=
        set.getBlockParameter("MB(End|FxMix)", "FxMixRight"))
        findings.differentFxSends = true;
    if (algorithm == "FM") {
        const int page = ((set.getBlockParameter("MA2(WFpg)", "Par") >> 8) >> 3) & 0x3F;
        if (std::find(keptWaveformPages.begin(), keptWaveformPages.end(), page) == keptWaveformPages.end()) {
            setParameter(set, "MA2(WFpg)", "Par", sineWaveform);
            findings.fmWaveformReplaced = true;
        }
        return;
    }
    // SNDB addresses its samples with 32-bit transfers, SNDA with 16-bit ones.
    const int wide = format == TargetFormat::SNDB ? 1 : 0;
    for (std::string_view block : {"MA2(Loop)", "MB(Start)", "MB(End|FxMix)"})
        setParameter(set, block, "32bit", wide);
    // The mixer-block count follows the compiler's format (four stages on the newer chips, three on the
    // older ones), whatever the legacy header said.
    if (!compilerFormat)
        return;
    const bool fourStages = *compilerFormat == TargetFormat::SNDF || *compilerFormat == TargetFormat::SNDD ||
                            *compilerFormat == TargetFormat::SNDE;
    if ((fourStages && ownMixerBlocks == 4) || (!fourStages && ownMixerBlocks == threeMixerBlocks))
        setParameter(set, "SplitHeader", "MYNb", ownMixerBlocks);
}

// The first entry of each split number, as a search from the start finds it.
template <typename Entry>
std::unordered_map<int, const Entry*> firstOfEachSplit(std::span<const Entry> entries) {
    std::unordered_map<int, const Entry*> first;
    for (const Entry& entry : entries)
        first.emplace(entry.splitNumber, &entry);
    return first;
}

template <typename Entry>
const Entry* entryOfSplit(const std::unordered_map<int, const Entry*>& entries, int definition) {
    const auto found = entries.find(definition);
    return found == entries.end() ? nullptr : found->second;
}

void bindSample(SplitParameterSet& set, const LegacySampleEntry* sample, LegacyFindings& findings) {
    if (sample == nullptr)
        return;
    set.sampleName = sample->fileName;
    // A ".smp" sample has been converted into a WAV file beside it, which the split now plays.
    constexpr std::string_view smp = ".smp";
    if (set.sampleName.size() >= smp.size() &&
        std::equal(smp.begin(), smp.end(), set.sampleName.end() - static_cast<std::ptrdiff_t>(smp.size()),
                   [](char a, char b) {
                       return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
                   })) {
        set.sampleName.replace(set.sampleName.size() - 3, 3, "wav");
        findings.smpConverted = true;
    }
    set.samplePath = sample->directory;
    set.channel = sample->channel;
    set.sampleRate = sample->sampleRate;
    set.unityNote = sample->unityNote;
}

void storeBreakpoints(SplitParameterSet& set, const std::string& block,
                      const std::vector<LegacyKeyPoint>& points) {
    for (int index = 0; index < tableBreakpoints; ++index) {
        const bool held = index < static_cast<int>(points.size());
        const auto at = static_cast<std::size_t>(index);
        setParameter(set, block, "KLIS-Key" + std::to_string(index), held ? points[at].key : -1);
        setParameter(set, block, "KLIS-Value" + std::to_string(index), held ? points[at].value : 0);
    }
}

// The split's tables from its group in the file; the tables the file does not give are flat zero over
// the split's keys, so that every layer table the document rebuilds runs through the keys in order.
void storeTables(SplitParameterSet& set, const LegacyTableGroup* group, int firstKey, int lastKey,
                 const KeyboardTableClip& clip) {
    const std::size_t given = group == nullptr ? 0 : group->tables.size();
    for (std::size_t number = 0; number < tableBlocks; ++number) {
        const std::string block = "Kbd(" + std::to_string(number) + ")";
        if (set.block(block) == nullptr)
            continue;
        storeBreakpoints(set, block,
                         number < given ? clip(group->tables[number], firstKey, lastKey)
                                        : std::vector<LegacyKeyPoint>{{firstKey, 0}, {lastKey, 0}});
    }
}

} // namespace

LegacyFindings decodeLegacyWords(InstrumentCompiler& compiler, TargetFormat format,
                                 std::span<const std::int16_t> words,
                                 std::span<const LegacySampleEntry> samples,
                                 std::span<const LegacyTableGroup> tables, const KeyboardTableClip& clip) {
    const std::lock_guard lock(compiler.mutex());
    LegacyFindings findings;
    WordReader reader(words, format);
    int firstRep = 0;
    bool cutShort = false;
    const std::vector<Definition> definitions = readDefinitions(reader, firstRep, cutShort);
    const std::vector<std::vector<Definition>> layers =
        placeInLayers(definitions, findings.definitionsLeftOut);
    if (cutShort)
        ++findings.definitionsLeftOut;
    if (findings.definitionsLeftOut > 0)
        return findings;
    const auto samplesBySplit = firstOfEachSplit(samples);
    const auto tablesBySplit = firstOfEachSplit(tables);

    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        if (layer >= compiler.layerCount())
            compiler.addLayer(layer);
        int split = 0;
        for (const Definition& definition : layers[static_cast<std::size_t>(layer)]) {
            SplitHeader header;
            reader.seek(static_cast<std::size_t>(definition.pointer));
            reader.load(header);
            const std::string_view algorithm = algorithmOf(header.getParameter("Alg"));
            if (algorithm.empty())
                continue;
            compiler.addSplit(layer, split, algorithm, definition.startNote, definition.endNote);
            const int global = compiler.globalSplitIndex(layer, split);
            SplitParameterSet& set = *compiler.splitSet(global);
            // The velocities the chip played the split at; a new split's range would leave it silent.
            SplitDefinition& added = *compiler.splitDefinition(global);
            (void)added.setRangeParameter("MinVel", definition.minVelocity);
            (void)added.setRangeParameter("MaxVel", definition.maxVelocity);
            ++split;

            // The definition's StartNote is the key below the split's range.
            const int firstKey = std::clamp(definition.startNote + 1, 0, 127);
            const int lastKey = std::clamp(definition.endNote, 0, 127);
            const int ownMixerBlocks = set.getBlockParameter("SplitHeader", "MYNb");
            reader.seek(static_cast<std::size_t>(definition.pointer));
            reader.load(*set.block("SplitHeader"));
            loadBlocks(reader, set, header, algorithm == "FM", firstKey, lastKey);
            adjustSplit(set, algorithm, format, compiler.targetFormat(), ownMixerBlocks, findings);
            if (algorithm == "Sample")
                bindSample(set, entryOfSplit(samplesBySplit, definition.index), findings);
            storeTables(set, entryOfSplit(tablesBySplit, definition.index), firstKey, lastKey, clip);
            set.dirty = true;
        }
    }

    const int total = compiler.totalSplitCount();
    (void)compiler.splitDefinition(std::max(total - 1, 0))->setParameter("End", 1);
    if (LayerDefinition* first = compiler.layerDefinition(0))
        (void)first->setParameter("Rep", firstRep);
    return findings;
}

} // namespace vtb
