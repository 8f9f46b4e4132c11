/*
 * Builds the text of the success log, the NAND report and the load-error log, and writes each one
 * to its file. Each compose function takes the time stamp as a parameter, so its text depends only
 * on its arguments. Each write function passes localTimeText() where one is needed and gives the
 * text to writeReportFile. When a compose function returns nothing, the matching write function
 * touches no file and returns true.
 */
#include "report/LogWriters.h"

#include "bank/Diagnostics.h"
#include "platform/ReportFile.h"
#include "platform/TimeText.h"
#include "report/CompilationLog.h"

#include <fmt/format.h>

namespace vtb {
std::string composeBuildOk(const Diagnostics& diagnostics, const std::string& now, const std::string& begin) {
    std::string text = "Soundbank build OK. \t\t\t[" + now;
    // The " ; begin at" part is added only when a begin time is given, so an empty `begin` leaves
    // just the current time inside the brackets.
    if (!begin.empty()) {
        text += " ; begin at " + begin;
    }
    text += "]\n";
    text += logVersionLine;
    // The conversion details follow the version line, after the bracketed heading.
    appendConversionDetails(text, diagnostics);
    return text;
}

bool writeBuildOk(const Diagnostics& diagnostics, const std::string& path, const std::string& begin) {
    return writeReportFile(path, composeBuildOk(diagnostics, localTimeText(), begin));
}

std::optional<std::string> composeNandReport(const Diagnostics& diagnostics, const std::string& now,
                                             const std::string& begin, int result) {
    const int lineCount = diagnostics.nandLines.count();
    if (lineCount == 0) {
        return std::nullopt;
    }
    std::string text = logHeading(now, begin) + logVersionLine;
    // Only result 2 labels the lines as issues, and then the count appears only when there is more
    // than one: 3 lines give "3 Issues about soundbank". Any other result labels the lines as
    // information, whatever their count.
    if (result != 2) {
        text += "\nInformation about soundbank\n------\n";
    } else if (lineCount > 1) {
        text += fmt::format("\n{} Issues about soundbank\n------\n", lineCount);
    } else {
        text += "\nIssue about soundbank\n------\n";
    }
    appendLines(text, diagnostics.nandLines.texts());
    return text;
}

bool writeNandReport(const Diagnostics& diagnostics, const std::string& path, const std::string& begin, int result) {
    const std::optional<std::string> text = composeNandReport(diagnostics, localTimeText(), begin, result);
    // With no NAND lines the file is left untouched and the call still counts as success;
    // otherwise the result of the write decides.
    return !text || writeReportFile(path, *text);
}

std::optional<std::string> composeLoadErrors(const std::vector<std::string>& loadErrors) {
    if (loadErrors.empty()) {
        return std::nullopt;
    }
    // One error takes the singular heading and several take the plural, each with an underline as
    // long as its heading.
    std::string text = loadErrors.size() == 1
                           ? "Instrument parsing - thing to modify\n------------------------------------\n"
                           : "Instrument parsing - things to modify\n-------------------------------------\n";
    appendLines(text, loadErrors);
    return text;
}

bool writeLoadErrors(const std::vector<std::string>& loadErrors, const std::string& path) {
    const std::optional<std::string> text = composeLoadErrors(loadErrors);
    return !text || writeReportFile(path, *text);
}

} // namespace vtb
