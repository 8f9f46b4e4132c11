#include "report/LogWriters.h"

#include "bank/BankMap.h"
#include "bank/MessageFormat.h"
#include "platform/ReportFile.h"
#include "platform/TimeText.h"
#include "report/CompilationLog.h"

namespace vtb {
std::string composeBuildOk(const BankMap& bankMap, const std::string& now, const std::string& begin) {
    std::string text = "Soundbank build OK. \t\t\t[" + now;
    if (!begin.empty()) {
        text += " ; begin at " + begin;
    }
    text += "]\n";
    text += logVersionLine;
    appendConversionDetails(text, bankMap);
    return text;
}

bool writeBuildOk(const BankMap& bankMap, const std::string& path, const std::string& begin) {
    return writeReportFile(path, composeBuildOk(bankMap, localTimeText(), begin));
}

std::optional<std::string> composeNandReport(const BankMap& bankMap, const std::string& now,
                                             const std::string& begin, int result) {
    const int lineCount = bankMap.nandLineCount();
    if (lineCount == 0) {
        return std::nullopt;
    }
    std::string text = logHeading(now, begin) + logVersionLine;
    if (result != 2) {
        text += "\nInformation about soundbank\n------\n";
    } else if (lineCount > 1) {
        text += formatMessage("\n%d Issues about soundbank\n------\n", lineCount);
    } else {
        text += "\nIssue about soundbank\n------\n";
    }
    appendLines(text, bankMap.nandLines);
    return text;
}

bool writeNandReport(const BankMap& bankMap, const std::string& path, const std::string& begin, int result) {
    const std::optional<std::string> text = composeNandReport(bankMap, localTimeText(), begin, result);
    return !text || writeReportFile(path, *text);
}

std::optional<std::string> composeLoadErrors(const std::vector<std::string>& loadErrors) {
    if (loadErrors.empty()) {
        return std::nullopt;
    }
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
