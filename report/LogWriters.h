#pragma once
// The logs a compilation leaves next to the bank besides the issue log: the success log, the NAND
// report file and the load-error log. Each compose function gives the text (nothing when the file is
// not to be written); each write function replaces the file with it, stamped with the local time.

#include <optional>
#include <string>
#include <vector>

namespace vtb {

struct Diagnostics;

// "Soundbank build OK." with the time stamp, the version line and the conversion details of the
// target adaptation.
[[nodiscard]] std::string composeBuildOk(const Diagnostics& diagnostics, const std::string& now,
                                         const std::string& begin);
bool writeBuildOk(const Diagnostics& diagnostics, const std::string& path, const std::string& begin);

// The NAND lines of the compilation under the log heading; nothing when there are none. `result` is the
// result of the NAND playback check: 2 reports issues, any other value information.
[[nodiscard]] std::optional<std::string> composeNandReport(const Diagnostics& diagnostics, const std::string& now,
                                                           const std::string& begin, int result);
bool writeNandReport(const Diagnostics& diagnostics, const std::string& path, const std::string& begin, int result);

// The load problems of the instrument registry; nothing when there are none.
[[nodiscard]] std::optional<std::string> composeLoadErrors(const std::vector<std::string>& loadErrors);
bool writeLoadErrors(const std::vector<std::string>& loadErrors, const std::string& path);

} // namespace vtb
