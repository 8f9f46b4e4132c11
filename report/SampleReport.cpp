/*
 * Builds base + "_smp.txt" from a CompilationRecord. Each sample record is listed with the splits
 * that use it: width and channel mark, sample start, loop points and loop kind, then the bytes the
 * sample spans. The report ends with the total, the directory list and the counts per loop kind.
 * SampleExtent gathers the span of the uses printed for one record, and LoopKinds tallies uses
 * across the whole report.
 */
#include "report/SampleReport.h"

#include "compiler/record/CompilationRecord.h"
#include "platform/ReportFile.h"
#include "platform/TextNumbers.h"
#include "report/TextColumns.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vtb {
namespace {

constexpr std::size_t instrumentNameWidth = 20;
// A loop this short (LoopEnd - LoopStart) plays as a one-shot.
constexpr int oneShotLoopLength = 8;

struct LoopKinds {
    int forward = 0;
    int flip = 0;
    int alternate = 0;
    int oneShot = 0;
    int others = 0;
};

// Figures of one sample record over the uses the report prints.
struct SampleExtent {
    bool anyPrinted = false;
    bool lastPrinted = false;
    std::int64_t low = 0;
    std::int64_t high = 0;
    int bytesPerFrame = 0;

    // The first call sets low and high outright; later calls only widen them. bytesPerFrame keeps
    // the largest factor of the uses.
    void add(std::int64_t start, std::int64_t end, int factor) {
        low = anyPrinted ? std::min(low, start) : start;
        high = anyPrinted ? std::max(high, end) : end;
        bytesPerFrame = std::max(bytesPerFrame, factor);
        anyPrinted = true;
    }
    // Uses spanning frames 100 to 1099 with one stereo 16-bit use give (1099 - 100 + 1) * 4 = 4000
    // bytes.
    [[nodiscard]] std::int64_t bytes() const { return anyPrinted ? (high - low + 1) * bytesPerFrame : 0; }
};

// " <08" or " <16" and the channel mark of a use; the bytes one frame of the use occupies.
[[nodiscard]] int appendWidthAndChannel(std::string& text, const RecordedSample& sample,
                                        const RecordedSplit& split) {
    // A frame takes 1 byte for 8 bits and 2 otherwise. Only a stereo split on a stereo record that
    // kept its own address is marked S and doubled. Other stereo splits are marked D, mono-source
    // left splits L, and any channel other than Mono or Left R.
    const bool eightBit = split.bits == "8";
    int factor = eightBit ? 1 : 2;
    text += eightBit ? " <08" : " <16";
    if (split.channel == "Mono") {
        text += ">\t";
    } else if (split.channel == "Left") {
        if (split.stereo && sample.stereo && !sample.mismatch) {
            text += " S>\t";
            factor *= 2;
        } else {
            text += split.stereo ? " D>\t" : " L>\t";
        }
    } else {
        text += " R>\t";
    }
    return factor;
}

void appendLoopKind(std::string& text, const RecordedSplit& split, int loopStart, int loopEnd,
                    LoopKinds& kinds) {
    // A loop of 8 frames or less is a one-shot whatever its type: loop start 100 and loop end 108
    // count as One Shot.
    if (loopEnd - loopStart <= oneShotLoopLength || split.loopType == "One shot") {
        text += "\t[One Shot]";
        ++kinds.oneShot;
        return;
    }
    text += "\t[" + split.loopType + "]";
    if (split.loopType == "Forward") {
        ++kinds.forward;
    } else if (split.loopType == "Flip") {
        ++kinds.flip;
    } else if (split.loopType == "Alternate") {
        ++kinds.alternate;
    } else {
        ++kinds.others;
    }
}

// A loop start such as "100.5" gets the "." mark on its line.
[[nodiscard]] bool hasFraction(const std::string& number) {
    const double value = readDouble(number);
    return value != std::floor(value);
}

} // namespace

std::string composeSampleReport(const CompilationRecord& record, const std::string& base) {
    std::string text = "Input File: " + base + "\n\n";
    text += "\n   Length: shows length of sample file\n";
    text += "     .   : shows not integer loop\n\n\n\n\n    <16> : indicate 16bits sample used\n";
    text += "\n\n\nSample :\t\tInstrument\t\t\t\t\tLength\n------\n";

    // The width starts at 30 and grows by 5 for each name wider than the width reached so far:
    // names of 33 and then 40 characters give 35 and then 40.
    std::size_t nameWidth = 30;
    for (const auto& sample : record.samples()) {
        if (characterCount(sample->name) > nameWidth) {
            nameWidth += 5;
        }
    }

    const bool numberedDirectories = record.sampleDirectories().size() > 1;
    std::int64_t totalBytes = 0;
    int printedUses = 0;
    LoopKinds kinds;
    const RecordedSample* previous = nullptr;
    for (const auto& samplePointer : record.samples()) {
        const RecordedSample& sample = *samplePointer;
        // The records of one file that differ only in channel share the heading of the first.
        if (previous == nullptr || previous->dirIndex != sample.dirIndex || previous->name != sample.name) {
            text += paddedTo(sample.name, nameWidth);
            if (numberedDirectories) {
                // Directories are numbered from 1 in the list at the end of the report.
                text += fmt::format("  {{ {:2} }}", sample.dirIndex + 1);
            }
            // The number of splits is printed only when the sample is used by more than 4 of them.
            text += sample.useCount > 4 ? fmt::format(" - used by {} splits\n", sample.useCount) : "\n";
        }
        previous = &sample;

        // The right half of a stereo file is printed with its left half.
        const bool rightOfStereo = sample.channel == "Right" && sample.stereo;
        SampleExtent extent;
        for (std::size_t index = 0; index < sample.users.size(); ++index) {
            const RecordedSampleUser& user = sample.users[index];
            const RecordedSplit& split = *user.split;
            // On the right-half record of a stereo file, uses from the right half of a stereo
            // split are skipped, since they were printed with the left record. lastPrinted tells
            // whether the last use was printed.
            extent.lastPrinted = !(rightOfStereo && split.isStereoRight());
            if (!extent.lastPrinted) {
                continue;
            }
            ++printedUses;
            const int factor = appendWidthAndChannel(text, sample, split);
            text += paddedTo(user.instrument->entry.displayName, instrumentNameWidth) + ":";
            const int sampleStart = readInteger(split.sampleStart);
            const int loopStart = readInteger(split.loopStart);
            const int loopEnd = readInteger(split.loopEnd);
            text += split.loopType == "One shot"
                        ? fmt::format(" {:5}   x   {:5}", sampleStart, loopEnd)
                        : fmt::format(" {:5} {:5} {:5}", sampleStart, loopStart, loopEnd);
            text += hasFraction(split.loopStart) ? "   ." : "    ";
            appendLoopKind(text, split, loopStart, loopEnd, kinds);
            // Every use but the last ends its own line; the last one is ended by the byte count,
            // or further down for right halves and mismatched records.
            if (sample.mismatch || index + 1 < sample.users.size()) {
                text += "\n";
            }
            // A use spans from the lower of sample start and loop start up to the loop end.
            extent.add(std::min(sampleStart, loopStart), loopEnd, factor);
        }

        // A record that took the address of another channel is not counted: its file is counted with
        // the record of that channel.
        if (sample.mismatch) {
            continue;
        }
        if (rightOfStereo) {
            // A right-half record adds no bytes: the S factor of the left record already counts
            // both channels.
            text += extent.lastPrinted ? "\n" : "";
        } else {
            text += fmt::format("\t{:7}\n", extent.bytes());
            totalBytes += extent.bytes();
        }
    }

    text += fmt::format("\n\n\t\tTotal length of samples used: {} {}\n", totalBytes,
                        totalBytes == 0 || totalBytes == 1 ? "byte" : "bytes");
    appendDirectoryListing(text, record.sampleDirectories(), "\t{{ {:2} }} - ");
    // The sample count comes from the record, while the split count is the number of use lines
    // printed.
    text += fmt::format("\n\nTotal: {} sample files onto {} splits\n", record.sampleCount(), printedUses);
    const std::pair<int, const char*> kindLines[] = {{kinds.forward, "Forward"},
                                                     {kinds.flip, "Flip"},
                                                     {kinds.alternate, "Alternate"},
                                                     {kinds.oneShot, "One Shot"},
                                                     {kinds.others, "others"}};
    // Only loop kinds with at least one use get a line.
    for (const auto& [count, kind] : kindLines) {
        if (count != 0) {
            text += fmt::format("\t {:4} {}\n", count, kind);
        }
    }
    return text;
}

bool writeSampleReport(const CompilationRecord& record, const std::string& base) {
    return writeReportFile(base + "_smp.txt", composeSampleReport(record, base));
}

} // namespace vtb
