#pragma once
// Report files: 8-bit text in which every line feed is written as carriage return + line feed.

#include <string>
#include <string_view>

namespace vtb {

// Every "\n" not already preceded by "\r" becomes "\r\n".
[[nodiscard]] std::string toCrLf(std::string_view text);

// Report files are complete or absent: each is written beside its name and renamed over it only when
// complete, so that a write that fails (a full disk) never leaves a file cut short.

// Deletes the file and writes `text` anew. False when the file cannot be written completely; it is then
// absent.
[[nodiscard]] bool writeReportFile(const std::string& path, std::string_view text);
// Appends `text` to the file, creating it when absent. False when it cannot be appended completely; the
// file is then as it was.
[[nodiscard]] bool appendReportFile(const std::string& path, std::string_view text);

} // namespace vtb
