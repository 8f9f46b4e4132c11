#pragma once
// The issue log of a compilation: what went wrong or deserves attention, from the message lists of the
// bank map.

#include <optional>
#include <string>

namespace vtb {

class BankMap;

inline constexpr const char* logVersionLine = "{version 4.13 }\n";

// "\t\t\t\t\t[now ; begin at begin]\n", without the begin part when `begin` is empty.
[[nodiscard]] std::string logHeading(const std::string& now, const std::string& begin);

// The text of the issue log, or nothing when there is nothing to report (no information lines, issues,
// format-compatibility issues or non-compatibility reports).
[[nodiscard]] std::optional<std::string> composeLog(const BankMap& bankMap, const std::string& now,
                                                    const std::string& begin);

// Writes the issue log to `path` (replacing an earlier file) stamped with the current local time.
// Leaves the file untouched when there is nothing to report. False only when writing failed.
[[nodiscard]] bool writeLog(const BankMap& bankMap, const std::string& path, const std::string& begin);

} // namespace vtb
