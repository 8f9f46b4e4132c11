#pragma once
// Report files: 8-bit text in which every line feed is written as carriage return + line feed.

#include <string>
#include <string_view>

namespace vtb {

// Every "\n" not already preceded by "\r" becomes "\r\n".
[[nodiscard]] std::string toCrLf(std::string_view text);

// Deletes the file and writes `text` anew. False when the file cannot be written completely.
[[nodiscard]] bool writeReportFile(const std::string& path, std::string_view text);
// Appends `text` to the file, creating it when absent.
[[nodiscard]] bool appendReportFile(const std::string& path, std::string_view text);

} // namespace vtb
