/*
 * Splits, joins and normalises path texts that may mix "\" and "/", always composing with "/", and
 * finds existing entries whose names differ only in ASCII case. findIgnoringCase walks a path
 * segment by segment and calls matchInDirectory for each segment missing as written. That lookup
 * goes through one process-wide DirectoryListings cache guarded by a mutex, which reads a
 * directory with readdir and keeps its folded-name map while the directory's modification time is
 * unchanged. Folding touches only A..Z, so every other byte, including those of multibyte
 * characters, must match exactly.
 */
#include "platform/Paths.h"


#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtb {
namespace {

// Both separators count on reading because documents may hold Windows paths.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Only A..Z are lowered; every other byte is returned unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Scans from the end for either separator: "a\b/c" gives 3, and a path without one gives npos.
std::size_t lastSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (isSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

// Any entry counts, a directory included; a stat failure of any kind counts as absent.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A directory's entries by their case-folded names (the first entry in directory order for each).
struct DirectoryListing {
    // The directory's modification time when it was listed; the listing is used only while the
    // time stat reports equals this one.
    timespec modified{};
    // Folded name to the name on disk. try_emplace keeps the first entry in directory order when
    // two names fold alike, such as "A.wav" and "a.wav".
    std::unordered_map<std::string, std::string> byFoldedName;
};

// Listings of directories that have not changed lately. Adding, removing or renaming an entry sets the
// directory's modification time, so a listing stays right while that time is the one it was read at. A
// listing read within two seconds of that time is not kept: a change in the same time-stamp tick would not
// show.
class DirectoryListings {
  public:
    // An empty directory means ".". The directory is stat-ed before the lock to learn its time. A
    // missing or outdated listing is read again under the lock; one that is not yet settled
    // answers this call only and is not kept. A failed stat or opendir gives "".
    std::string match(const std::string& directory, std::string_view name) {
        const std::string path = directory.empty() ? "." : directory;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return {};
        const std::string folded = foldedCase(name);
        std::lock_guard lock(mutex_);
        auto known = listings_.find(path);
        if (known == listings_.end() || known->second.modified.tv_sec != status.st_mtim.tv_sec ||
            known->second.modified.tv_nsec != status.st_mtim.tv_nsec) {
            std::optional<DirectoryListing> listing = read(path, status.st_mtim);
            if (!listing)
                return {};
            if (!settled(status.st_mtim))
                return lookUp(*listing, folded);
            // At 64 listings the whole cache is dropped rather than one entry evicted, which
            // bounds its size.
            if (listings_.size() >= maxListings)
                listings_.clear();
            known = listings_.insert_or_assign(path, std::move(*listing)).first;
        }
        return lookUp(known->second, folded);
    }

  private:
    static constexpr std::size_t maxListings = 64;

    static std::optional<DirectoryListing> read(const std::string& path, timespec modified) {
        DIR* handle = ::opendir(path.c_str());
        if (handle == nullptr)
            return std::nullopt;
        DirectoryListing listing;
        listing.modified = modified;
        while (const dirent* entry = ::readdir(handle))
            listing.byFoldedName.try_emplace(foldedCase(entry->d_name), entry->d_name);
        ::closedir(handle);
        return listing;
    }

    // Compares whole seconds: modified at second 100, a check at 101 gives 1 and the listing is
    // not kept; at 102 it is.
    static bool settled(timespec modified) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec - modified.tv_sec >= 2;
    }

    // Gives the name as it is on disk, or "" when no entry folds to `folded`.
    static std::string lookUp(const DirectoryListing& listing, const std::string& folded) {
        const auto found = listing.byFoldedName.find(folded);
        return found == listing.byFoldedName.end() ? std::string() : found->second;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, DirectoryListing> listings_;
};

// The entry of `directory` whose name equals `name` ignoring case, or "" when none does.
std::string matchInDirectory(const std::string& directory, std::string_view name) {
    // A function-local static is built once on first call, with thread-safe initialisation, and is
    // shared by every caller for the rest of the program.
    static DirectoryListings listings;
    return listings.match(directory, name);
}

// Empty segments are dropped, so "a//b\c/" gives "a", "b", "c" and a leading separator is lost;
// callers check the path's first character for the root. The views point into `path`, which must
// outlive them.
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

// The sizes are compared first; folding never changes a length, so texts of different lengths
// never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Characters are compared as char values, so the order of bytes above 127 follows whether char is
// signed on the platform.
bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

std::string foldedCase(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), lowerAscii);
    return folded;
}

// Only separators change; a drive prefix such as "C:" is left as it is.
std::string toHostSeparators(std::string_view documentPath) {
    std::string result(documentPath);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// "a/b/c" gives "a/b", "/x" gives "/", "x" gives "", and "a\b" gives "a".
std::string parentDirectory(std::string_view path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string_view::npos)
        return {};
    if (separator == 0)
        return "/";
    return toHostSeparators(path.substr(0, separator));
}

// The name is not converted; a path ending in a separator, such as "dir/", gives "".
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

// The dot is sought only in the file name, so "dir.x/file" has no extension and ".profile" has
// none either.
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

// The old extension is cut by its length from the end of the path: "a/b.txt" with ".vtb" gives
// "a/b.vtb", while "a/b" gives "a/b.vtb".
std::string withExtension(std::string_view path, std::string_view extensionWithDot) {
    const std::string extension = fileExtension(path);
    std::string result(path.substr(0, path.size() - extension.size()));
    result += extensionWithDot;
    return result;
}

// Leading separators of `name` are dropped, so "d" joined with "/x" gives "d/x", not a root path.
// back() is reached only when `directory` is not empty.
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

// "a/./b/../../../c" keeps a, then b, pops b, pops a, keeps "..", then c, giving "../c". A leading
// separator is put back, so "/../x" stays "/../x". "" gives "" and "a/.." gives ".".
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

// Any ASCII letter followed by ':' counts as a drive, so "C:x" is absolute too.
bool isAbsoluteDocumentPath(std::string_view documentPath) {
    if (!documentPath.empty() && isSeparator(documentPath.front()))
        return true;
    return documentPath.size() >= 2 && documentPath[1] == ':' &&
           ((documentPath[0] >= 'A' && documentPath[0] <= 'Z') || (documentPath[0] >= 'a' && documentPath[0] <= 'z'));
}

// An absolute entry, a drive path included, ignores the document's directory: "C:\x" becomes
// "C:/x".
std::string resolveDocumentPath(std::string_view documentDirectory, std::string_view entryPath) {
    if (isAbsoluteDocumentPath(entryPath) || documentDirectory.empty())
        return normalisePath(entryPath);
    return normalisePath(joinPath(documentDirectory, entryPath));
}

// An existing or empty path returns without listing any directory. Otherwise the path is rebuilt
// from "/" or "" one segment at a time, each tried exactly first and then ignoring case; the first
// segment that matches nothing returns the original, unconverted `path`.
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

// "dir/bank.vtb" gives "dir/bank"; a bank path without a directory gives just "bank".
std::string outputBase(std::string_view bankPath) {
    return joinPath(parentDirectory(bankPath), fileNameWithoutExtension(bankPath));
}

// A path starting with "/" is already absolute. When the working directory cannot be read, the
// path stays relative but is normalised. An empty path gives "".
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
