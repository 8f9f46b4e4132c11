/*
 * Rebinds the sample splits of an instrument document to files on the host after the document is
 * read from a directory other than the one stored in its "Path". resolveSamples first strips the
 * components that the stored directory and the new directory share at their ends, which leaves an
 * old head and a new head. For each "Sample" split it then tidies "SamplePath" with collapsePath
 * and looks the file up under that path. A relocated path, with the old head swapped for the new
 * one, replaces it when that file exists, and the extra directory is the last place tried. Every
 * path that changes is written back, and the result tells whether any sample was left unfound.
 */
#include "instrument/SampleLocations.h"

#include "instrument/DocumentValues.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vtb {
namespace {

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Splits off the last component of a directory path; drive colons separate as well.
bool splitLastComponent(std::string_view path, std::string_view& rest, std::string_view& last) {
    // Drive colons count as separators, so "C:" splits into "C" and an empty last component, which
    // ends the tail matching in resolveSamples.
    const std::size_t separator = path.find_last_of("\\/:");
    if (separator == std::string_view::npos)
        return false;
    rest = path.substr(0, separator);
    last = path.substr(separator + 1);
    return true;
}

// Position just after the first occurrence of `needle` in `text` ignoring case, or npos.
std::size_t afterFirstOccurrenceIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return std::string_view::npos;
    // An empty needle matches at position 0, so an empty old head leaves the whole path as the
    // tail.
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, needle.size()), needle))
            return at + needle.size();
    return std::string_view::npos;
}

// The host file for a directory and a file name as the document holds them: relative directories are
// taken against the document's directory, names matched ignoring case as the document's home system
// would.
std::string hostFile(const std::string& documentDirectory, std::string_view directory,
                     std::string_view name) {
    return findIgnoringCase(joinPath(resolveDocumentPath(documentDirectory, directory), name));
}

} // namespace

std::string collapsePath(std::string_view path) {
    // One backslash anywhere makes every separator in the result a backslash, so a path with mixed
    // separators comes out uniform.
    const char separator = path.find('\\') != std::string_view::npos ? '\\' : '/';
    // Leading separators are counted here and rebuilt later as a run of the same length, so
    // "//a\b" gives "\\a\b".
    std::size_t leading = 0;
    while (leading < path.size() && isPathSeparator(path[leading]))
        ++leading;
    std::vector<std::string_view> kept;
    std::size_t start = leading;
    // The "<=" lets the last segment be read even when it is empty. Empty segments from doubled or
    // trailing separators are then dropped below.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        const std::string_view segment = path.substr(start, end - start);
        // A ".." folds only onto a real segment, so "/../b" stays "/../b" and "a/../../b" gives
        // "../b".
        if (segment == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else
                kept.push_back(segment);
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string result(leading, separator);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += separator;
        result += kept[i];
    }
    return result;
}

bool resolveSamples(InstrumentDocument& document, const std::string& file, int firstLayer,
                    const std::string& extraDirectory) {
    const std::string newDirectory = directoryHoldingFile(file);
    std::string oldDirectory = document.getValue(noIndex, noIndex, "",
                                                 noIndex, "Path");
    // With no stored "Path" the document counts as never moved, and no heads are computed.
    if (oldDirectory.empty())
        oldDirectory = newDirectory;

    // The heads of the old and new directories below their common tail ("C:\Lib\Piano" moved to
    // "/banks/Lib/Piano" gives "C:" and "/banks").
    bool relocated = false;
    std::string oldHead;
    std::string newHead;
    if (oldDirectory != newDirectory) {
        document.setValue(noIndex, noIndex, "", noIndex,
                          "Path", newDirectory);
        std::string_view oldRest = oldDirectory;
        std::string_view newRest = newDirectory;
        std::string_view oldStripped;
        std::string_view newStripped;
        std::string_view oldLast;
        std::string_view newLast;
        // Components are compared from the end, ignoring case. The loop stops at the first
        // mismatch or when either side has no separator left, which leaves the unmatched prefixes
        // in oldRest and newRest.
        while (splitLastComponent(oldRest, oldStripped, oldLast) &&
               splitLastComponent(newRest, newStripped, newLast) && equalsIgnoringCase(oldLast, newLast)) {
            oldRest = oldStripped;
            newRest = newStripped;
        }
        oldHead = oldRest;
        newHead = newRest;
        relocated = true;
    }

    bool allFound = true;
    // A negative first layer is taken as 0.
    for (int layer = std::max(firstLayer, 0); layer < document.layerCount(); ++layer) {
        for (int split = 0; split < document.splitCount(layer); ++split) {
            if (document.getValue(layer, split, "", noIndex, "Algorithm") != "Sample")
                continue;
            const std::string sample =
                document.getValue(layer, split, "Wave", noIndex, "SampleName");
            std::string path =
                document.getValue(layer, split, "Wave", noIndex, "SamplePath");
            const auto storePath = [&](const std::string& value) {
                document.setValue(layer, split, "Wave", noIndex, "SamplePath", value);
            };

            // A lone separator is kept as a root; any longer path loses one trailing separator.
            if (path.size() > 1 && isPathSeparator(path.back())) {
                path.pop_back();
                storePath(path);
            }
            const std::string collapsed = collapsePath(path);
            // The collapsed path is written back only when collapsing changed it.
            if (!equalsIgnoringCase(collapsed, path)) {
                path = collapsed;
                storePath(path);
            }
            // An empty path means the sample lies beside the document. The new directory is used
            // for the lookup but is not stored.
            if (path.empty())
                path = newDirectory;
            std::string full = hostFile(newDirectory, path, sample);

            if (relocated) {
                // Example: the path "C:\Lib\Piano\Soft" with heads "C:" and "/banks" leaves the
                // tail "\Lib\Piano\Soft", which is appended to "/banks". The old head is searched
                // for anywhere in the path; when it is absent, the candidate is the new head
                // alone.
                const std::size_t after = afterFirstOccurrenceIgnoringCase(path, oldHead);
                const std::string tail = after == std::string::npos ? std::string() : path.substr(after);
                const std::string candidate = newHead + toHostSeparators(tail);
                const std::string candidateFile = hostFile(newDirectory, candidate, sample);
                // Whenever the relocated path names a file, it wins over the written path and is
                // stored.
                if (isFile(candidateFile)) {
                    storePath(candidate);
                    full = candidateFile;
                }
            }
            if (isFile(full))
                continue;
            // The extra directory is resolved like a split path. It is tried only when neither the
            // written path nor the relocated path holds the file.
            if (!extraDirectory.empty() && isDirectory(extraDirectory) &&
                isFile(hostFile(newDirectory, extraDirectory, sample))) {
                storePath(extraDirectory);
                continue;
            }
            // Missing samples are reported by the sample pool.
            allFound = false;
        }
    }
    return allFound;
}

} // namespace vtb
