#include "report/CompilationLog.h"

#include "bank/BankMap.h"
#include "bank/MessageFormat.h"
#include "platform/ReportFile.h"
#include "platform/TimeText.h"

#include <vector>

namespace vtb {
namespace {

[[nodiscard]] int countOf(const std::vector<std::string>& lines) {
    return static_cast<int>(lines.size());
}

} // namespace

void appendLines(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        text += line;
        text += "\n";
    }
}

void appendConversionDetails(std::string& text, const BankMap& bankMap) {
    if (bankMap.conversionDetails.empty()) {
        return;
    }
    const int instruments = bankMap.conversionDetailsInstrumentCount;
    text += "\n\nDetailed information for instrument format conversion ";
    text += formatMessage(instruments == 1 ? "found in %d instrument\n------\n"
                                           : "found in %d instruments\n------\n",
                          instruments);
    appendLines(text, bankMap.conversionDetails);
}

std::string logHeading(const std::string& now, const std::string& begin) {
    if (begin.empty()) {
        return "\t\t\t\t\t[" + now + "]\n";
    }
    return "\t\t\t\t\t[" + now + " ; begin at " + begin + "]\n";
}

std::optional<std::string> composeLog(const BankMap& bankMap, const std::string& now,
                                      const std::string& begin) {
    const int informationCount = countOf(bankMap.informationLines);
    const int issueCount = countOf(bankMap.issues);
    const int nonCompatibilityCount = countOf(bankMap.nonCompatibilityReports);
    const int formatIssueCount = countOf(bankMap.formatCompatibilityIssues);
    if (informationCount == 0 && issueCount == 0 && nonCompatibilityCount == 0 && formatIssueCount == 0) {
        return std::nullopt;
    }

    std::string text = logHeading(now, begin) + logVersionLine;
    if (informationCount != 0) {
        text += formatMessage(informationCount == 1 ? "\n%d information message about soundbank\n------\n"
                                                    : "\n%d information messages about soundbank\n------\n",
                              informationCount);
        appendLines(text, bankMap.informationLines);
    }
    if (issueCount != 0) {
        text += formatMessage(issueCount == 1 ? "\n%d error during consistency check process\n------\n"
                                              : "\n%d errors during consistency check process\n------\n",
                              issueCount);
        appendLines(text, bankMap.issues);
    }
    if (nonCompatibilityCount != 0) {
        text += formatMessage(nonCompatibilityCount > 1
                                  ? "\n\n%d \"non-compatibility issues\" report for instrument use\n------\n"
                                  : "\n\n%d \"non-compatibility issue\" reports for instrument use\n------\n",
                              nonCompatibilityCount);
        appendLines(text, bankMap.nonCompatibilityReports);
    }
    if (formatIssueCount != 0) {
        const int instruments = bankMap.formatCompatibilityInstrumentCount;
        text += formatMessage(formatIssueCount == 1 ? "\n\n%d \"format compatibility\" issue "
                                                    : "\n\n%d \"format compatibility\" issues ",
                              formatIssueCount);
        text += formatMessage(instruments == 1 ? "found in %d instrument\n------\n"
                                               : "found in %d instruments\n------\n",
                              instruments);
        appendLines(text, bankMap.formatCompatibilityIssues);
    }
    appendConversionDetails(text, bankMap);
    return text;
}

bool writeLog(const BankMap& bankMap, const std::string& path, const std::string& begin) {
    const std::optional<std::string> text = composeLog(bankMap, localTimeText(), begin);
    if (!text) {
        return true;
    }
    return writeReportFile(path, *text);
}

} // namespace vtb
