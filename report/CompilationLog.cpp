/*
 * Builds the text of the compilation issue log from a Diagnostics object and writes it as a report
 * file. composeLog starts with the heading and version line, then adds one section for each
 * non-empty message list in a fixed order (information, consistency errors, non-compatibility
 * reports, format notes), and finally any conversion details. writeLog stamps the log with the
 * current local time and writes a file only when composeLog produced text.
 */
#include "report/CompilationLog.h"

#include "bank/Diagnostics.h"
#include "platform/ReportFile.h"
#include "platform/TimeText.h"

#include <fmt/format.h>

#include <vector>

namespace vtb {
namespace {

// The count is followed by a dashed rule line, so callers put this at the end of a heading.
[[nodiscard]] std::string foundInInstruments(int instruments) {
    return fmt::format("found in {} {}\n------\n", instruments, instruments == 1 ? "instrument" : "instruments");
}

} // namespace

void appendLines(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        text += line;
        text += "\n";
    }
}

void appendConversionDetails(std::string& text, const Diagnostics& diagnostics) {
    if (diagnostics.conversionDetails.empty()) {
        return;
    }
    // The instrument count comes from a field of its own, not from the number of detail lines.
    const int instruments = diagnostics.conversionDetailInstruments;
    text += "\n\nDetailed information for instrument format conversion ";
    text += foundInInstruments(instruments);
    appendLines(text, diagnostics.conversionDetails.texts());
}

// For now "1 Jan 2026 5:07:09pm" and begin "x", gives five tabs and then "[1 Jan 2026 5:07:09pm ;
// begin at x]".
std::string logHeading(const std::string& now, const std::string& begin) {
    if (begin.empty()) {
        return "\t\t\t\t\t[" + now + "]\n";
    }
    return "\t\t\t\t\t[" + now + " ; begin at " + begin + "]\n";
}

std::optional<std::string> composeLog(const Diagnostics& diagnostics, const std::string& now,
                                      const std::string& begin) {
    const int informationCount = diagnostics.information.count();
    const int issueCount = diagnostics.issues.count();
    const int nonCompatibilityCount = diagnostics.compatibilityIssues.count();
    const int formatIssueCount = diagnostics.formatNotes.count();
    // Conversion details are not part of this test, so conversion details alone never produce a
    // log.
    if (informationCount == 0 && issueCount == 0 && nonCompatibilityCount == 0 && formatIssueCount == 0) {
        return std::nullopt;
    }

    // Every section below starts with its own blank lines, so the heading needs no trailing
    // separator.
    std::string text = logHeading(now, begin) + logVersionLine;
    if (informationCount != 0) {
        text += fmt::format("\n{} information {} about soundbank\n------\n", informationCount,
                            informationCount == 1 ? "message" : "messages");
        appendLines(text, diagnostics.information.texts());
    }
    if (issueCount != 0) {
        text += fmt::format("\n{} {} during consistency check process\n------\n", issueCount,
                            issueCount == 1 ? "error" : "errors");
        appendLines(text, diagnostics.issues.texts());
    }
    if (nonCompatibilityCount != 0) {
        text += fmt::format("\n\n{} {} for instrument use\n------\n", nonCompatibilityCount,
                            nonCompatibilityCount > 1 ? "\"non-compatibility issues\" report"
                                                      : "\"non-compatibility issue\" reports");
        appendLines(text, diagnostics.compatibilityIssues.texts());
    }
    if (formatIssueCount != 0) {
        text += fmt::format("\n\n{} \"format compatibility\" {} ", formatIssueCount,
                            formatIssueCount == 1 ? "issue" : "issues");
        text += foundInInstruments(diagnostics.formatNoteInstruments);
        appendLines(text, diagnostics.formatNotes.texts());
    }
    // The conversion details always come last, after any other section.
    appendConversionDetails(text, diagnostics);
    return text;
}

bool writeLog(const Diagnostics& diagnostics, const std::string& path, const std::string& begin) {
    const std::optional<std::string> text = composeLog(diagnostics, localTimeText(), begin);
    // Having nothing to write counts as success, and an existing file at path is left as it was.
    if (!text) {
        return true;
    }
    return writeReportFile(path, *text);
}

} // namespace vtb
