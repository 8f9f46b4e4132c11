/*
 * Builds the instrument report: one block per recorded instrument, giving its program and
 * variation, its layers and, for each layer, a row of sample or algorithm names above a row of key
 * and velocity ranges. While the layers are written, each split is also fed into one
 * SplitCoverage, which is reset for every instrument. Its three findings (uncovered notes,
 * velocity holes and velocity overlaps) are printed under the instrument. SplitCoverage keeps, for
 * every note, two 128-bit velocity sets stored as two 64-bit words, and the templates below search
 * those words for runs. The report ends with the directory list and per-kind totals.
 */
#include "report/InstrumentReport.h"

#include "bank/DirectoryList.h"
#include "compiler/record/CompilationRecord.h"
#include "platform/ReportFile.h"
#include "platform/TextNumbers.h"
#include "report/TextColumns.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace vtb {
namespace {

// Note 0 is never reported as missing, and neither is velocity 0.
constexpr int lowestNoteReported = 1;
constexpr int lastIndex = 127;

[[nodiscard]] int clampToMidi(int value) {
    return std::clamp(value, 0, lastIndex);
}

[[nodiscard]] std::string noteRange(int firstNote, int lastNote) {
    if (firstNote == lastNote) {
        return std::to_string(firstNote);
    }
    return std::to_string(firstNote) + "-" + std::to_string(lastNote);
}

// Unknown loop types, and splits that are not samples, get '-', the same mark as no loop.
[[nodiscard]] char loopMark(const RecordedSplit& split) {
    if (!split.isSample()) {
        return '-';
    }
    if (split.loopType == "Forward") {
        return 'f';
    }
    if (split.loopType == "Alternate") {
        return 'a';
    }
    if (split.loopType == "Flip") {
        return 'r';
    }
    return '-';
}

// startNote, the loop mark and endNote, then the velocity range unless it is the full one.
[[nodiscard]] std::string rangeCell(const RecordedSplit& split) {
    // Example: start "36", a forward loop, end "48", velocities 1 and 64 give "36f48 .>64".
    // Velocities 1..127, and also 0..127, print no velocity part at all.
    std::string cell = split.startNote + loopMark(split) + split.endNote;
    const int minVel = readInteger(split.minVel);
    const int maxVel = readInteger(split.maxVel);
    if (minVel <= 1 && maxVel >= 127) {
        return cell;
    }
    if (minVel == 1) {
        return cell + " .>" + split.maxVel;
    }
    if (maxVel == 127) {
        return cell + " " + split.minVel + ">.";
    }
    return cell + " " + split.minVel + ">" + split.maxVel;
}

struct LayerCounts {
    int layers = 0;
    int splits = 0;
};

// Writes one layer as two rows and adds its splits to coverage. An empty layer prints [EMPTY] and
// adds nothing to coverage.
void writeLayer(std::string& text, const RecordedLayer& layer, SplitCoverage& coverage) {
    if (layer.splitCount <= 0) {
        text += "\t\t[EMPTY]\n";
        return;
    }
    text += fmt::format("\t\t{:4} {}", layer.splitCount, layer.splitCount == 1 ? "split   " : "splits  ");

    std::string nameRow;
    std::string rangeRow;
    bool has8 = false;
    bool has16 = false;
    for (const auto& split : layer.splits) {
        // The right half of a stereo pair is neither printed nor counted as coverage.
        if (split->isStereoRight()) {
            continue;
        }
        const std::string nameCell = split->isSample() ? split->sample->name : "[ " + split->algorithm + " ]";
        const std::string range = rangeCell(*split);
        // Widths are counted in characters rather than bytes, so UTF-8 names measure as they
        // appear.
        const std::size_t width = std::max(characterCount(nameCell), characterCount(range));
        // The cut is the wider of the two cells plus one, and never less than 16.
        const std::size_t cut = std::max<std::size_t>(width, 15) + 1;
        const std::string padding(width + 1, ' ');
        nameRow += firstCharacters(nameCell + padding, cut);
        rangeRow += firstCharacters(range + padding, cut);
        if (split->isSample()) {
            (split->bits == "8" ? has8 : has16) = true;
        }
        coverage.addSplit(readInteger(split->startNote), readInteger(split->endNote),
                          readInteger(split->minVel), readInteger(split->maxVel));
    }
    text += nameRow + "\n";
    if (has8 || has16) {
        // Printed three digits wide with leading zeros: 8-bit only gives <008>, 16-bit only gives
        // <016>, and both give <816>. Any bits text other than "8" counts as 16-bit.
        const int mask = has8 && has16 ? 816 : (has8 ? 8 : 16);
        text += fmt::format("\t\t   <{:03}>   :   ", mask);
    } else {
        text += "\t\t    .      :   ";
    }
    text += rangeRow + "\n";
}

} // namespace

namespace {

// Velocities `low`..`high` (within 0..127).
template <typename Set>
Set velocityRange(int low, int high) {
    // Example: 60..70 sets bits 60..63 of word 0 (a mask of width 4) and bits 0..6 of word 1
    // (width 7). A full word is handled separately because shifting a 64-bit value by 64 is
    // undefined.
    Set set;
    for (int word = 0; word < 2; ++word) {
        const int first = std::max(low, word * 64);
        const int last = std::min(high, word * 64 + 63);
        if (first > last)
            continue;
        const int width = last - first + 1;
        const std::uint64_t bits = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        set.words[static_cast<std::size_t>(word)] = bits << (first - word * 64);
    }
    return set;
}

// The first velocity from `from` on whose bit is `value`, or 128 when there is none.
template <typename Set>
int firstFrom(const Set& set, int from, bool value) {
    // A from of 128 starts past both words, so the loop does not run and 128 comes back.
    for (int word = from / 64; word < 2; ++word) {
        std::uint64_t bits = set.words[static_cast<std::size_t>(word)];
        if (!value)
            bits = ~bits;
        // In the starting word, bits below from are masked off so the search begins at from
        // itself.
        if (word == from / 64)
            bits &= ~std::uint64_t{0} << (from % 64);
        if (bits != 0)
            return word * 64 + std::countr_zero(bits);
    }
    return 128;
}

// Calls `run(first, last)` for every run of set velocities within `low`..`high`, lowest first.
template <typename Set, typename Run>
void forEachRun(const Set& set, int low, int high, Run run) {
    // Example: bits 3..5 and 9 set, low 0, high 10 give run(3,5) and then run(9,9); the search
    // from 10 finds nothing and returns 128, which ends the loop. A run that reaches past high is
    // cut at high.
    for (int velocity = firstFrom(set, low, true); velocity <= high;) {
        const int end = std::min(firstFrom(set, velocity, false), high + 1);
        run(velocity, end - 1);
        velocity = end > high ? high + 1 : firstFrom(set, end, true);
    }
}

} // namespace

void SplitCoverage::reset() {
    for (NoteCoverage& note : notes_) {
        note.covered = {};
        note.overlapped = {};
        note.splits = 0;
        // lowest starts at the top and highest at the bottom, so the first split's bounds replace
        // both.
        note.lowest = lastIndex;
        note.highest = 0;
    }
}

void SplitCoverage::addSplit(int startNote, int endNote, int minVel, int maxVel) {
    if (startNote > endNote) {
        std::swap(startNote, endNote);
    }
    if (minVel > maxVel) {
        std::swap(minVel, maxVel);
    }
    startNote = clampToMidi(startNote);
    endNote = clampToMidi(endNote);
    minVel = clampToMidi(minVel);
    maxVel = clampToMidi(maxVel);
    // The velocity mask is built once and then applied to every note of the key range.
    const VelocitySet range = velocityRange<VelocitySet>(minVel, maxVel);
    for (int noteIndex = startNote; noteIndex <= endNote; ++noteIndex) {
        NoteCoverage& note = notes_[static_cast<std::size_t>(noteIndex)];
        ++note.splits;
        note.lowest = std::min(note.lowest, minVel);
        note.highest = std::max(note.highest, maxVel);
        for (std::size_t word = 0; word < 2; ++word) {
            // Overlap is taken from the coverage as it was before this split, so a velocity is
            // marked only when a second split covers it.
            note.overlapped.words[word] |= note.covered.words[word] & range.words[word];
            note.covered.words[word] |= range.words[word];
        }
    }
}

std::string SplitCoverage::missingSplits() const {
    std::string runs;
    int noteIndex = lowestNoteReported;
    while (noteIndex <= lastIndex) {
        if (notes_[static_cast<std::size_t>(noteIndex)].splits != 0) {
            ++noteIndex;
            continue;
        }
        const int first = noteIndex;
        // Extends the run across consecutive uncovered notes, giving for example " 1-20 100".
        while (noteIndex + 1 <= lastIndex && notes_[static_cast<std::size_t>(noteIndex + 1)].splits == 0) {
            ++noteIndex;
        }
        runs += ' ';
        runs += noteRange(first, noteIndex);
        ++noteIndex;
    }
    return runs.empty() ? std::string() : "Missing split definition for note:" + runs;
}

// A gap merges into the last one recorded only when it lies on the next note with the same
// velocities. When a note records several gaps, the next note's first gap is compared only with
// the last of them, so such notes stay separate.
void SplitCoverage::recordGap(std::vector<Gap>& gaps, int note, int low, int high) {
    if (!gaps.empty()) {
        Gap& previous = gaps.back();
        if (previous.lastNote == note - 1 && previous.low == low && previous.high == high) {
            previous.lastNote = note;
            return;
        }
    }
    gaps.push_back(Gap{note, note, low, high});
}

std::string SplitCoverage::describeGaps(const char* heading, const std::vector<Gap>& gaps) {
    if (gaps.empty()) {
        return {};
    }
    std::string text = heading;
    const Gap* previous = nullptr;
    for (const Gap& gap : gaps) {
        // Gaps next to each other on the same notes share one note label, for example "
        // 60-62[1:20],[100:127]"; a single velocity prints without ":high".
        const bool sameNotes =
            previous != nullptr && previous->firstNote == gap.firstNote && previous->lastNote == gap.lastNote;
        if (sameNotes) {
            text += ',';
        } else {
            text += ' ';
            text += noteRange(gap.firstNote, gap.lastNote);
        }
        text += '[';
        text += std::to_string(gap.low);
        if (gap.low != gap.high) {
            text += ':';
            text += std::to_string(gap.high);
        }
        text += ']';
        previous = &gap;
    }
    return text;
}

std::string SplitCoverage::missingVelocities() const {
    std::vector<Gap> gaps;
    for (int noteIndex = lowestNoteReported; noteIndex <= lastIndex; ++noteIndex) {
        const NoteCoverage& note = notes_[static_cast<std::size_t>(noteIndex)];
        if (note.splits == 0) {
            continue;
        }
        // Holes between the lowest and highest covered velocity, then the ranges below and above.
        VelocitySet holes;
        for (std::size_t word = 0; word < 2; ++word)
            holes.words[word] = ~note.covered.words[word];
        // lowest and highest are themselves covered, so the runs of uncovered velocities between
        // them are inner holes only.
        forEachRun(holes, note.lowest, note.highest,
                   [&](int low, int high) { recordGap(gaps, noteIndex, low, high); });
        // The range below starts at 1, so a note whose lowest velocity is 0 or 1 reports nothing
        // below.
        if (note.lowest > 1) {
            recordGap(gaps, noteIndex, 1, note.lowest - 1);
        }
        if (note.highest < lastIndex) {
            recordGap(gaps, noteIndex, note.highest + 1, lastIndex);
        }
    }
    return describeGaps("Missing velocity split definition for note:", gaps);
}

std::string SplitCoverage::overlappingVelocities() const {
    std::vector<Gap> overlaps;
    for (int noteIndex = lowestNoteReported; noteIndex <= lastIndex; ++noteIndex) {
        const NoteCoverage& note = notes_[static_cast<std::size_t>(noteIndex)];
        // Notes without splits have empty overlap sets and add nothing here.
        forEachRun(note.overlapped, 0, lastIndex,
                   [&](int low, int high) { recordGap(overlaps, noteIndex, low, high); });
    }
    return describeGaps("Overlapping velocity split definition for note:", overlaps);
}

std::string composeInstrumentReport(const CompilationRecord& record, const std::string& base,
                                    const DirectoryList& instrumentDirectories) {
    std::string text = "Input File: " + base + "\n\n";
    text +=
        "\n shows [Start Note of Split][Forward Loop, Alternate, ...][End Note of Split] [Velocity range]\n";
    text += "  and (ProgChg, Variation), layers number, {directory} of instruments read in .vtl\n";
    text += "\nInstru :\t\tSplit(Samples)\n------\t\t\t-----\n";

    // The width grows by 5 for each name longer than the width reached so far, not to the longest
    // name: names of 33 and 34 characters give 35.
    std::size_t nameWidth = 30;
    for (const auto& instrument : record.instruments()) {
        if (characterCount(instrument->entry.displayName) > nameWidth) {
            nameWidth += 5;
        }
    }

    const int directoryCount = instrumentDirectories.size();
    LayerCounts instrumentTotals;
    LayerCounts drumTotals;
    int previousDirectory = -1;
    SplitCoverage coverage;
    for (const auto& instrument : record.instruments()) {
        const RecordedEntry& entry = instrument->entry;
        text += paddedTo(entry.displayName, nameWidth) + " :";
        text += instrument->variation != 0
                    ? fmt::format(" ( {}, {} ", instrument->program, instrument->variation)
                    : fmt::format(" ( {} ", instrument->program);
        text += entry.drum ? fmt::format(" Note {} )", instrument->key) : std::string(" )");
        if (instrument->layerCount > 1) {
            text += fmt::format(" - {} layers", instrument->layerCount);
        }
        if (!entry.secondName.empty()) {
            text += " [" + entry.secondName + "]";
        }
        // Directories are numbered from 1 in the list at the end of the report.
        if (entry.directoryIndex != previousDirectory && directoryCount > 1) {
            text += fmt::format(" - {{{:2} }}\n", entry.directoryIndex + 1);
        } else {
            text += "\n";
        }
        previousDirectory = entry.directoryIndex;

        coverage.reset();
        // A key of 0 marks a melodic instrument; any other key counts towards the drum totals.
        LayerCounts& totals = instrument->key == 0 ? instrumentTotals : drumTotals;
        for (const RecordedLayer& layer : instrument->layers) {
            writeLayer(text, layer, coverage);
            totals.splits += layer.splitCount;
        }
        totals.layers += instrument->layerCount;
        // An instrument without layers prints no findings, not even a missing split for every
        // note.
        if (instrument->layerCount > 0) {
            for (const std::string& finding :
                 {coverage.missingSplits(), coverage.missingVelocities(), coverage.overlappingVelocities()}) {
                if (!finding.empty()) {
                    text += "    !!! " + finding + "\n";
                }
            }
        }
    }

    appendDirectoryListing(text, instrumentDirectories, "\t{{{:2} }} - ");

    const int instruments = record.instrumentCount();
    // With no melodic instruments the line of instrument totals is left out, leaving only blank
    // lines.
    if (instruments == 0) {
        text += "\n\n";
    } else {
        text += fmt::format("\n\n\t{:4} {}\t{:4} splits among {:4} layers\n", instruments,
                            instruments == 1 ? "instrument" : "instruments", instrumentTotals.splits,
                            instrumentTotals.layers);
    }
    if (record.drumCount() > 0) {
        text += fmt::format("\t{:4} DrumIns\t\t{:4} splits among {:4} layers\n", record.drumCount(),
                            drumTotals.splits, drumTotals.layers);
    }
    // The totals line adds the melodic and drum counts together and is omitted when both are zero.
    const int total = instruments + record.drumCount();
    if (total > 0) {
        text += fmt::format("\nTotal: {} {} {} splits {} layers", total, total == 1 ? "instrument" : "instruments",
                            instrumentTotals.splits + drumTotals.splits, instrumentTotals.layers + drumTotals.layers);
    }
    return text;
}

bool writeInstrumentReport(const CompilationRecord& record, const std::string& base,
                           const DirectoryList& instrumentDirectories) {
    return writeReportFile(base + "_ins.txt", composeInstrumentReport(record, base, instrumentDirectories));
}

} // namespace vtb
