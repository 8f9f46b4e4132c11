#include "platform/Paths.h"


#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace vtb {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t lastSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (isSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `name` ignoring case, or "" when none does.
std::string matchInDirectory(const std::string& directory, std::string_view name) {
    DIR* handle = ::opendir(directory.empty() ? "." : directory.c_str());
    if (handle == nullptr)
        return {};
    std::string match;
    while (const dirent* entry = ::readdir(handle)) {
        if (equalsIgnoringCase(entry->d_name, name)) {
            match = entry->d_name;
            break;
        }
    }
    ::closedir(handle);
    return match;
}

std::vector<std::string_view> splitSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            if (i > start)
                segments.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string foldedCase(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), lowerAscii);
    return folded;
}

std::string toHostSeparators(std::string_view documentPath) {
    std::string result(documentPath);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string parentDirectory(std::string_view path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string_view::npos)
        return {};
    if (separator == 0)
        return "/";
    return toHostSeparators(path.substr(0, separator));
}

std::string fileName(std::string_view path) {
    const std::size_t separator = lastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string fileNameWithoutExtension(std::string_view path) {
    const std::string name = fileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::string fileExtension(std::string_view path) {
    const std::string name = fileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot);
}

bool hasExtension(std::string_view path, std::string_view extensionWithDot) {
    return equalsIgnoringCase(fileExtension(path), extensionWithDot);
}

std::string withExtension(std::string_view path, std::string_view extensionWithDot) {
    const std::string extension = fileExtension(path);
    std::string result(path.substr(0, path.size() - extension.size()));
    result += extensionWithDot;
    return result;
}

std::string joinPath(std::string_view directory, std::string_view name) {
    if (directory.empty())
        return std::string(name);
    std::string result = toHostSeparators(directory);
    if (result.back() != '/')
        result += '/';
    std::size_t skip = 0;
    while (skip < name.size() && isSeparator(name[skip]))
        ++skip;
    result += toHostSeparators(name.substr(skip));
    return result;
}

std::string normalisePath(std::string_view path) {
    std::vector<std::string_view> kept;
    for (std::string_view segment : splitSegments(path)) {
        if (segment == ".")
            continue;
        if (segment == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string result = (!path.empty() && isSeparator(path.front())) ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += '/';
        result += kept[i];
    }
    if (result.empty() && !path.empty())
        result.push_back('.');
    return result;
}

bool isAbsoluteDocumentPath(std::string_view documentPath) {
    if (!documentPath.empty() && isSeparator(documentPath.front()))
        return true;
    return documentPath.size() >= 2 && documentPath[1] == ':' &&
           ((documentPath[0] >= 'A' && documentPath[0] <= 'Z') || (documentPath[0] >= 'a' && documentPath[0] <= 'z'));
}

std::string resolveDocumentPath(std::string_view documentDirectory, std::string_view entryPath) {
    if (isAbsoluteDocumentPath(entryPath) || documentDirectory.empty())
        return normalisePath(entryPath);
    return normalisePath(joinPath(documentDirectory, entryPath));
}

std::string findIgnoringCase(std::string_view path) {
    const std::string hostPath = toHostSeparators(path);
    if (hostPath.empty() || exists(hostPath))
        return hostPath.empty() ? std::string(path) : hostPath;

    std::string found = hostPath.front() == '/' ? "/" : "";
    for (std::string_view segment : splitSegments(hostPath)) {
        std::string candidate = joinPath(found, segment);
        if (!exists(candidate)) {
            const std::string match = matchInDirectory(found, segment);
            if (match.empty())
                return std::string(path);
            candidate = joinPath(found, match);
        }
        found = std::move(candidate);
    }
    return found;
}

std::string outputBase(std::string_view bankPath) {
    return joinPath(parentDirectory(bankPath), fileNameWithoutExtension(bankPath));
}

std::string absoluteHostPath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return normalisePath(path);
    }
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    if (error) {
        return normalisePath(path);
    }
    return normalisePath(joinPath(workingDirectory.string(), path));
}

} // namespace vtb
