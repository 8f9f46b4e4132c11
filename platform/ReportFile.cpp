#include "platform/ReportFile.h"

#include "platform/FileQueries.h"

#include <cstdio>

namespace vtb {
namespace {

bool writeBytes(const std::string& path, std::string_view text, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr)
        return false;
    const std::string bytes = toCrLf(text);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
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
    if (!deleteFileIfPresent(path))
        return false;
    return writeBytes(path, text, "wb");
}

bool appendReportFile(const std::string& path, std::string_view text) { return writeBytes(path, text, "ab"); }

} // namespace vtb
