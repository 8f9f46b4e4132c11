#include "platform/ReportFile.h"

#include "platform/FileQueries.h"
#include "platform/ReplacingFile.h"

#include <optional>

namespace vtb {
namespace {

// Writes `before` and then `text` with CR LF line ends into a file beside `path`, and renames it to
// `path` when both are complete.
bool replaceFile(const std::string& path, std::string_view before, std::string_view text) {
    ReplacingFile file(path);
    const std::string bytes = toCrLf(text);
    return file.open() && file.write(before.data(), before.size()) &&
           file.write(bytes.data(), bytes.size()) && file.commit();
}

} // namespace

std::string toCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

bool writeReportFile(const std::string& path, std::string_view text) {
    return deleteFileIfPresent(path) && replaceFile(path, {}, text);
}

bool appendReportFile(const std::string& path, std::string_view text) {
    // The file is written again with the text after it: appending in place would leave it cut short
    // when the disk fills.
    std::optional<std::string> existing = std::string();
    if (pathKind(path) != PathKind::Missing)
        existing = readWholeFile(path);
    return existing && replaceFile(path, *existing, text);
}

} // namespace vtb
