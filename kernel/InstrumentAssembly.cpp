// Lays out and assembles an instrument's words: the header (flags, rack pointer, tuning table,
// auto-sample-variation groups, layer and split definitions), then each split's parameter area with
// the table pointers that the layout itself decides, then the effect rack.

#include "kernel/InstrumentAssembly.h"

#include "kernel/EnvelopeBlocks.h"
#include "kernel/FxRackRules.h"
#include "kernel/LevelMath.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

namespace {

// Linear interpolation over the points of a table element, one point advanced per key, the way the
// chip's tables are defined (ascending keys, a point at 0 and one at 127).
struct TablePoint {
    int key = 0;
    double value = 0.0;
};

// Needs at least two points. The starting segment is the first one whose end key is not below
// firstKey, and keys past the last point extend the last segment with t above 1. With points (0,
// 0) and (127, 1) and scale 127, key 64 gives t = 64/127 and stores 64.
template <typename Store>
void interpolateTable(const std::vector<TablePoint>& points, int firstKey, int lastKey, double scale,
                      Store store) {
    if (points.size() < 2)
        return;
    std::size_t next = 1;
    while (next + 1 < points.size() && points[next].key < firstKey)
        ++next;
    TablePoint a = points[next - 1];
    TablePoint b = points[next];
    for (int key = firstKey; key <= lastKey; ++key) {
        // Each key moves the segment at most one point forward.
        if (b.key < key && next + 1 < points.size()) {
            a = b;
            b = points[++next];
        }
        // Two points at the same key give t = 0, which takes the earlier point's value instead of
        // dividing by zero.
        const double t = b.key == a.key ? 0.0 : static_cast<double>(key - a.key) / (b.key - a.key);
        store(key, roundHalfUp(((1.0 - t) * a.value + t * b.value) * scale));
    }
}

// Does nothing unless the table is marked. It reads up to 128 points of the layer's table and
// fills only the keys in the split's note range, clamped to 0..127.
void rebuildKeyboardTable(RuleContext& context, SplitParameterSet& set, int layer, int split, int table) {
    auto& mark = set.keyboardTableDirty[static_cast<std::size_t>(table)];
    if (!mark)
        return;
    static constexpr std::array<std::string_view, 4> kElements{"KbdTable1", "KbdTable2", "KbdTable3",
                                                               "KbdTable4"};
    const std::string_view element = kElements[static_cast<std::size_t>(table)];
    const int pointCount = readInteger(context.documentValue(layer, noIndex, element, noIndex, "SegmentNb"));
    std::vector<TablePoint> points;
    for (int index = 0; index < pointCount && index < 128; ++index)
        points.push_back({readInteger(context.documentValue(layer, noIndex, element, index, "Key")),
                          readDouble(context.documentValue(layer, noIndex, element, index, "Value"))});
    const int startNote =
        std::clamp(readInteger(context.documentValue(layer, split, "", noIndex, "StartNote")), 0, 127);
    const int endNote =
        std::clamp(readInteger(context.documentValue(layer, split, "", noIndex, "EndNote")), 0, 127);
    // A split without the table's block takes none of its values.
    if (auto* keyboard = dynamic_cast<Kbd*>(
            set.block(SplitParameterSet::numberedBlockName(SplitParameterSet::BlockClass::Kbd, table)))) {
        interpolateTable(points, startNote, endNote, 127.0, [&](int key, int value) {
            keyboard->setKeyValue(key, value);
            // Any written key marks the split for a new layout, since its words have changed.
            set.dirty = true;
        });
    }
    // The mark is cleared even when the split has no block for the table, so the table is not
    // rebuilt again.
    mark = false;
}

void rebuildTuningTable(RuleContext& context) {
    if (!context.state.tuningDirty)
        return;
    const int pointCount =
        readInteger(context.documentValue(noIndex, noIndex, "TuningTable", noIndex, "SegmentNb"));
    std::vector<TablePoint> points;
    for (int index = 0; index < pointCount && index < 128; ++index)
        points.push_back(
            {readInteger(context.documentValue(noIndex, noIndex, "TuningTable", index, "Key")),
             readDouble(context.documentValue(noIndex, noIndex, "TuningTable", index, "Value"))});
    // The tuning table covers all 128 keys on a scale of 32767.
    interpolateTable(points, 0, 127, 32767.0,
                     [&](int key, int value) { context.state.tuningBlock.setKeyValue(key, value); });
    context.state.tuningDirty = false;
}

} // namespace

int layoutSplit(RuleContext& context, SplitParameterSet& set, int layer, int split,
                std::vector<std::int16_t>* destination, std::uint32_t address, TargetFormat format,
                int alignment) {
    // Sizes are rounded up to a multiple of the alignment, so with 4, 61 words give 64; a
    // nonpositive alignment counts as 1.
    alignment = std::max(alignment, 1);
    const auto aligned = [alignment](int words) { return alignment * ((words + alignment - 1) / alignment); };
    // A measuring call on an unchanged split returns the size from the last layout without walking
    // the blocks.
    if (destination == nullptr && !set.dirty)
        return aligned(set.cachedSize);

    // Keyboard tables are rebuilt only on a real write, so measuring passes read the table
    // contents as last written.
    if (destination != nullptr)
        for (int table = 0; table < 4; ++table)
            rebuildKeyboardTable(context, set, layer, split, table);

    const auto usedCount = [](const auto& flags) {
        return static_cast<int>(std::count(flags.begin(), flags.end(), true));
    };
    const int envelopes = usedCount(set.envelopeUsed);
    const int modulators = usedCount(set.modulatorUsed);
    const int keyboardTables = usedCount(set.keyboardTableUsed);
    kernelObject* header = set.block("SplitHeader");
    if (header != nullptr) {
        // The header stores each table kind as a fixed total (4, 2 and 4) less its used count.
        context.state.write(*header, "EGNb", 4 - envelopes);
        context.state.write(*header, "ModNb", 2 - modulators);
        context.state.write(*header, "KbdNb", 4 - keyboardTables);
    }

    // Offsets of the mixer blocks are counted from the split's algorithm word.
    const int algorithmWord = isFullHeaderFormat(format) ? 2 : 1;
    std::array<std::uint32_t, 3> envelopeAddress{};
    std::array<std::uint32_t, 2> modulatorAddress{};
    std::array<std::uint32_t, 4> keyboardAddress{};
    int mixOffset1 = 0;
    int mixOffset2 = 0;
    std::uint32_t ptrTabAddress = 0;
    std::vector<bool> skipped(static_cast<std::size_t>(set.blockCount()), false);

    int offset = 0;
    for (int index = 0; index < set.blockCount(); ++index) {
        const std::string_view name = set.blockName(index);
        const std::uint32_t here = address + static_cast<std::uint32_t>(offset);
        // The table number is the digit right after the first '(' of the block name, or -1 when
        // there is none.
        const auto tableNumber = [&name]() {
            const auto open = name.find('(');
            return open != std::string_view::npos && open + 1 < name.size() ? name[open + 1] - '0' : -1;
        };
        bool used = true;
        // Table blocks record their address whether or not they are used. An unused one takes no
        // words, so the next block gets the same address.
        if (name.starts_with("EG")) {
            const int number = tableNumber();
            used = number >= 0 && number < 3 && set.envelopeUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 3)
                envelopeAddress[static_cast<std::size_t>(number)] = here;
        } else if (name.starts_with("Mod")) {
            const int number = tableNumber();
            used = number >= 0 && number < 2 && set.modulatorUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 2)
                modulatorAddress[static_cast<std::size_t>(number)] = here;
        } else if (name.starts_with("Kbd")) {
            const int number = tableNumber();
            used = number >= 0 && number < 4 && set.keyboardTableUsed[static_cast<std::size_t>(number)];
            if (number >= 0 && number < 4)
                keyboardAddress[static_cast<std::size_t>(number)] = here;
        } else if (name == "MY(Mix)") {
            mixOffset1 = offset - algorithmWord;
        } else if (name == "MB(End|FxMix)") {
            mixOffset2 = offset - algorithmWord;
        } else if (name == "PtrTab") {
            ptrTabAddress = here;
        }
        // Skipped blocks are remembered so that the writing pass below leaves out exactly the
        // blocks that the walk did not count.
        if (!used) {
            skipped[static_cast<std::size_t>(index)] = true;
            continue;
        }
        offset += set.blockAt(index).writeWords(nullptr, format);
    }

    if (kernelObject* table = set.block("PtrTab")) {
        const bool sampleAlgorithm = set.getBlockParameter("SplitHeader", "Alg") < 2048;
        context.state.write(*table, "Mix1L", mixOffset1 & 0xFFFF);
        context.state.write(*table, "Mix1H", sampleAlgorithm ? 1027 : 1024);
        context.state.write(*table, "Mix2L", mixOffset2 & 0xFFFF);
        context.state.write(*table, "Mix2H", 513);
        // Each used modulator's entry counts past the used keyboard tables and envelopes. With two
        // envelopes, one keyboard table and modulator 0 used, "Mod0" is 0 + 1 + 2 + 1 = 4; an
        // unused modulator gets 0.
        for (int index = 0; index < 2; ++index)
            context.state.write(*table, "Mod" + std::to_string(index),
                                set.modulatorUsed[static_cast<std::size_t>(index)]
                                    ? index + keyboardTables + envelopes + 1
                                    : 0);
    }
    if (header != nullptr) {
        context.state.write(*header, "PtrTab", static_cast<int>(ptrTabAddress & 0xFFFF));
        // Pointers are packed into consecutive header slots: if only envelopes 0 and 2 are used,
        // "EG0" gets the first address and "EG1" the third. Slots past the used count are left as
        // they were.
        const auto setPointers = [&context, header](std::string_view prefix, const auto& usedFlags,
                                                    const auto& addresses) {
            int slot = 0;
            for (std::size_t number = 0; number < usedFlags.size(); ++number)
                if (usedFlags[number])
                    context.state.write(*header, std::string(prefix) + std::to_string(slot++),
                                        static_cast<int>(addresses[number] & 0xFFFF));
        };
        setPointers("EG", set.envelopeUsed, envelopeAddress);
        setPointers("Mod", set.modulatorUsed, modulatorAddress);
        setPointers("Kbd", set.keyboardTableUsed, keyboardAddress);
    }

    // All pointers were written into the blocks before this pass, so the written words carry the
    // addresses found by the walk.
    if (destination != nullptr) {
        // The area is appended to the destination, its size known from the walk above.
        const std::size_t start = destination->size();
        destination->resize(start + static_cast<std::size_t>(offset), 0);
        std::int16_t* cursor = destination->data() + start;
        for (int index = 0; index < set.blockCount(); ++index)
            if (!skipped[static_cast<std::size_t>(index)])
                cursor += set.blockAt(index).writeWords(cursor, format);
    }

    // The cached size is the unaligned count, which is aligned again on each cached return.
    set.cachedSize = offset;
    set.dirty = false;
    return aligned(offset);
}

int writeInstrumentHeader(RuleContext& context) {
    const TargetFormat target = context.state.format();
    const bool sndf = target == TargetFormat::SNDF;
    std::vector<std::int16_t>& words = context.state.headerWords;
    // The header is rebuilt from empty on every call. Each block is measured with a null buffer,
    // then written in place.
    words.clear();
    const auto append = [&words, target](kernelObject& block) {
        const int count = block.writeWords(nullptr, target);
        const std::size_t at = words.size();
        words.resize(at + static_cast<std::size_t>(count));
        block.writeWords(words.data() + at, target);
    };

    append(context.state.flags);
    // The rack pointer, tuning table and auto-sample-variation groups exist only in SNDF, and only
    // when their flag is set; the layer blocks follow in every format.
    if (sndf && context.state.flags.getParameter("FX") != 0)
        append(context.state.fxRackPointer);
    if (sndf && context.state.flags.getParameter("Tun") != 0) {
        rebuildTuningTable(context);
        append(context.state.tuningBlock);
    }
    if (sndf && context.state.flags.getParameter("ASV") != 0)
        for (ASV& group : context.state.asvBlocks)
            append(group);
    for (auto& layer : context.state.layers)
        append(*layer);

    // Each split definition is counted as three words, so the split pointers can be set before the
    // definitions are appended. For example, 11 header words and 3 definitions put the first split
    // at word 20.
    const int headerSize = static_cast<int>(words.size() + 3 * context.state.splitDefinitions.size());
    int position = headerSize;
    for (int index = 0; index < static_cast<int>(context.state.splitSets.size()); ++index) {
        const int layer = context.state.layerOfSplit(index);
        const int split = index - context.state.firstSplitOfLayer(layer);
        // The pointer is the split's 16-bit address offset by pointerOffset. Measuring each split
        // in turn gives the next split's position, and the measuring call also sets that split's
        // table pointers for its address.
        context.state.write(
            *context.state.splitDefinitions[static_cast<std::size_t>(index)], "Pointer",
            static_cast<int>((context.state.baseAddress +
                              static_cast<std::uint32_t>(position + context.state.pointerOffset)) &
                             0xFFFF));
        position +=
            layoutSplit(context, *context.state.splitSets[static_cast<std::size_t>(index)], layer, split,
                        nullptr, context.state.baseAddress + static_cast<std::uint32_t>(position), target, 1);
    }

    if (context.state.splitSets.empty() && !isFullHeaderFormat(target)) {
        // An instrument without splits: a single definition no note can reach.
        words.assign({std::int16_t{0x7F7F}, static_cast<std::int16_t>(0xFF7F)});
        return 2;
    }
    // Definitions are appended last, after their pointers are set, so their words carry the final
    // addresses.
    for (auto& definition : context.state.splitDefinitions)
        append(*definition);
    return static_cast<int>(words.size());
}

int writeInstrument(RuleContext& context, bool sizeOnly) {
    // Without a target format nothing is laid out: the words are cleared and the size is 0.
    if (!context.state.targetFormat) {
        context.state.headerWords.clear();
        context.state.totalWords = 0;
        return 0;
    }
    const TargetFormat target = *context.state.targetFormat;
    int position = writeInstrumentHeader(context);
    for (int index = 0; index < static_cast<int>(context.state.splitSets.size()); ++index) {
        SplitParameterSet& set = *context.state.splitSets[static_cast<std::size_t>(index)];
        const int layer = context.state.layerOfSplit(index);
        const int split = index - context.state.firstSplitOfLayer(layer);
        // A measuring pass only advances the position, and its addresses wrap at 16 bits like the
        // pointers do.
        if (sizeOnly) {
            const std::uint32_t address =
                (context.state.baseAddress + static_cast<std::uint32_t>(position & 0xFFFF)) & 0xFFFF;
            position += layoutSplit(context, set, layer, split, nullptr, address, target, 1);
            continue;
        }
        // The words are padded or cut to the split's position first, so each area is appended
        // exactly where the header's pointer says.
        context.state.headerWords.resize(static_cast<std::size_t>(position), 0);
        position += layoutSplit(context, set, layer, split, &context.state.headerWords,
                                context.state.baseAddress + static_cast<std::uint32_t>(position), target, 1);
    }
    // The rack pointer is set to the word after the last split, which is where writeFxRack places
    // the rack.
    context.state.write(
        context.state.fxRackPointer, "Pointer",
        static_cast<int>((context.state.baseAddress + static_cast<std::uint32_t>(position)) & 0xFFFF));
    if (target == TargetFormat::SNDF && context.state.flags.getParameter("FX") != 0 &&
        context.state.headerWords.size() > 1) {
        // The rack pointer's words are rewritten at word 1, after the flags, now that the rack
        // position is known; the size check keeps that write inside the vector.
        context.state.fxRackPointer.writeWords(context.state.headerWords.data() + 1, target);
        position += writeFxRack(context, position);
    }
    // The total includes the rack's words whenever a rack was written.
    context.state.totalWords = position;
    return position;
}

} // namespace vtb
