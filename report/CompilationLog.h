#pragma once
// The issue log of a compilation: what went wrong or deserves attention, from the message lists of the
// bank map.

#include "platform/Version.h"

#include <optional>
#include <string>
#include <vector>

namespace vtb {

struct Diagnostics;

inline const std::string logVersionLine = std::string("{version ") + versionText + " }\n";

// "\t\t\t\t\t[now ; begin at begin]\n", without the begin part when `begin` is empty.
[[nodiscard]] std::string logHeading(const std::string& now, const std::string& begin);

// Appends every line followed by "\n".
void appendLines(std::string& text, const std::vector<std::string>& lines);
// Appends the conversion details of the target adaptation with their heading, when there are any.
void appendConversionDetails(std::string& text, const Diagnostics& diagnostics);

// The text of the issue log, or nothing when there is nothing to report (no information lines, issues,
// format-compatibility issues or non-compatibility reports). The issue and information lists hold each
// distinct text once: a text repeated in many places of a bank is printed once, and the headings count
// the texts printed.
[[nodiscard]] std::optional<std::string> composeLog(const Diagnostics& diagnostics, const std::string& now,
                                                    const std::string& begin);

// Writes the issue log to `path` (replacing an earlier file) stamped with the current local time.
// Leaves the file untouched when there is nothing to report. False only when writing failed.
[[nodiscard]] bool writeLog(const Diagnostics& diagnostics, const std::string& path, const std::string& begin);

} // namespace vtb
