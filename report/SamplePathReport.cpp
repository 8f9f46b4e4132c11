/*
 * Builds the text appended to the log from a SamplePathReport: the remarks, then how many samples
 * come from each directory, then a warning that groups samples sharing a name across directories.
 * Paths are listed only when asked for and when more than one directory is in use.
 * writeSamplePathReport checks whether the file already holds text, to decide on the blank lines
 * that lead the appended text.
 */
#include "report/SamplePathReport.h"

#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/ReportFile.h"

#include <fmt/format.h>

namespace vtb {
namespace {

// Bits of SamplePathEntry::code.
constexpr int placedBit = 1;
constexpr int stereoSourceBit = 4;
constexpr int rightChannelBit = 8;

void appendSameNameWarning(std::string& text, const std::vector<SamplePathEntry>& entries) {
    // Entries already listed under an earlier name; the report works on its own flags so that the
    // warning comes out whole each time the report is written.
    std::vector<bool> pending;
    // A local copy of the flags, cleared as entries are listed, so the report never changes the
    // entries.
    pending.reserve(entries.size());
    for (const SamplePathEntry& entry : entries) {
        pending.push_back(entry.sameName);
    }

    bool headingWritten = false;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!pending[index]) {
            continue;
        }
        const SamplePathEntry& entry = entries[index];
        if (!headingWritten) {
            text += "\nWarning! => Same name for samples from different directories:\n";
            headingWritten = true;
        }
        const char* channel = "";
        // The right bit wins, so a right channel of a stereo source is marked "[right]" and only
        // its left channel "[left]".
        if ((entry.code & rightChannelBit) != 0) {
            channel = "[right]";
        } else if ((entry.code & stereoSourceBit) != 0) {
            channel = "[left]";
        }
        text += "\t" + entry.name + fmt::format("{} comes from {} directories\n", channel, entry.sameNameCount);
        // The scan starts at `index` itself, so the entry's own directory is listed first. Entries
        // match on the name, ignoring case, and on the code with the placed bit masked: codes 5
        // and 4 group together, 12 and 4 do not. Each entry listed is cleared and gets no heading
        // of its own.
        for (std::size_t later = index; later < entries.size(); ++later) {
            const SamplePathEntry& other = entries[later];
            if (pending[later] && equalsIgnoringCase(other.name, entry.name) &&
                (other.code & ~placedBit) == (entry.code & ~placedBit)) {
                pending[later] = false;
                // Only the part before "|" is shown, so a package sample lists its directory
                // without the path inside the package.
                text += "\t\t" + other.dir.substr(0, other.dir.find('|')) + "\n";
            }
        }
    }
}

} // namespace

std::optional<std::string> composeSamplePathReport(const SamplePathReport& report, bool withPaths,
                                                   bool fileHasText) {
    // A single directory is never listed, even when paths are asked for.
    const bool listPaths = withPaths && report.directories.size() > 1;
    if (report.remarks.empty() && !listPaths) {
        return std::nullopt;
    }

    // The three newlines set the appended text off from text already in the file.
    std::string text = fileHasText ? "\n\n\n" : "";
    if (!report.remarks.empty()) {
        text += "Remark:\n------\n";
        for (const std::string& remark : report.remarks) {
            text += remark + "\n";
        }
    }
    if (listPaths) {
        text += fmt::format("\nInformation: {} different paths for sample files:\n----------\n",
                            report.directories.size());
        for (const SampleDirectoryUse& use : report.directories) {
            text += use.samples == 1 ? std::string("  one sample comes from '")
                                     : fmt::format(" {:4} samples come from '", use.samples);
            text += use.directory + "'\n";
        }
    }
    appendSameNameWarning(text, report.entries);
    return text;
}

bool writeSamplePathReport(const SamplePathReport& report, const std::string& path, bool withPaths) {
    const std::optional<std::uint64_t> size = fileSize(path);
    // A file without a size (for instance an absent one) counts as empty, so no leading blank
    // lines are added.
    const std::optional<std::string> text = composeSamplePathReport(report, withPaths, size && *size > 0);
    return !text || appendReportFile(path, *text);
}

} // namespace vtb
