/*
 * Builds two text reports from a CompilationRecord and writes each to a file named after the
 * output base. The size report walks bySize() and pads names to a shared width. The table walks
 * byProgram(), separates fields with tabs and skips instruments whose samples take no bytes. Both
 * add up the instruments and bytes they list and end with the same closing line.
 */
#include "report/SizeReports.h"

#include "compiler/record/CompilationRecord.h"
#include "platform/ReportFile.h"
#include "report/TextColumns.h"

#include <fmt/format.h>

#include <cstdint>

namespace vtb {
namespace {

// " 3\t    4000\t96.0\n" after the name: samples used, bytes and volume headroom.
[[nodiscard]] std::string sizeFigures(const RecordedInstrument& instrument, const char* separator) {
    // An instrument at full volume has a headroom of -0.0, which would print with its sign.
    const double headroom = instrument.volumeHeadroom == 0.0 ? 0.0 : instrument.volumeHeadroom;
    // Fields are right-aligned: samples used in 3 columns and bytes in 8. The headroom has one
    // decimal, so 96.04 prints as 96.0.
    return fmt::format("{}{:3}\t{:8}\t{:1.1f}\n", separator, instrument.samplesUsed, instrument.size,
                       headroom);
}

[[nodiscard]] std::string closingLine(int instruments, std::int64_t bytes) {
    // Only a count above one gets the plural and the warning about duplicate data; zero and one
    // both read "instrument".
    if (instruments > 1) {
        return fmt::format("\n{} instruments - {} bytes for samples (may have duplicate sample data counted "
                           "between instruments)\n",
                           instruments, bytes);
    }
    return fmt::format("\n{} instrument - {} bytes for samples\n", instruments, bytes);
}

} // namespace

std::string composeSizeReport(const CompilationRecord& record, const std::string& base) {
    std::string text = "Input File: " + base + "\n\n";
    text += "Instruments sorted by size of all samples used in it.\n";
    text += "\n  Name       Nb sample    Size (byte)  VolumeHeadroom\n--------         ---       -----       "
            "------\n";

    // Each name longer than the width as it stands adds 5 columns, so names of 20 and 30
    // characters take it from 18 to 23 to 28. A name still longer than the final width is printed
    // whole by paddedTo, with no padding.
    std::size_t nameWidth = 18;
    for (const RecordedInstrument* instrument : record.bySize()) {
        if (characterCount(instrument->entry.displayName) > nameWidth) {
            nameWidth += 5;
        }
    }
    int instruments = 0;
    std::int64_t bytes = 0;
    for (const RecordedInstrument* instrument : record.bySize()) {
        text += paddedTo(instrument->entry.displayName, nameWidth) + sizeFigures(*instrument, " ");
        ++instruments;
        bytes += instrument->size;
    }
    return text + closingLine(instruments, bytes);
}

std::string composeSizeTable(const CompilationRecord& record, const std::string& base) {
    std::string text = "Input File: " + base + "\n\n";
    text += "Instruments sorted by Program change/bank (and keynote in case of drumset instrument).\n";
    text += "\nName\tNb sample\tSize (byte)\tVolumeHeadroom\n--------\t---\t-----\t-------\n";

    int instruments = 0;
    std::int64_t bytes = 0;
    for (const RecordedInstrument* instrument : record.byProgram()) {
        // An instrument that uses no sample bytes is left out of the table and its totals, though
        // the size report lists it.
        if (instrument->size == 0) {
            continue;
        }
        text += instrument->entry.displayName + sizeFigures(*instrument, "\t");
        ++instruments;
        bytes += instrument->size;
    }
    return text + closingLine(instruments, bytes);
}

bool writeSizeReport(const CompilationRecord& record, const std::string& base) {
    return writeReportFile(base + "_size.txt", composeSizeReport(record, base));
}

bool writeSizeTable(const CompilationRecord& record, const std::string& base) {
    return writeReportFile(base + "_size.tsv", composeSizeTable(record, base));
}

} // namespace vtb
