#pragma once
// The sample-path report appended to the log: the remarks of the sample part, where the sample files
// come from, and the samples that share a file name across directories.

#include <optional>
#include <string>
#include <vector>

namespace vtb {

// One entry of the sample part as the report needs it.
struct SamplePathEntry {
    std::string name;
    // Directory; a sound-package sample carries "|" and the path inside the package.
    std::string dir;
    // Sample format code: 4 marks a stereo source, 8 its right channel, 1 a placed entry.
    int code = 0;
    // Number of entries with this file name and code; sameName is set when it is above 1.
    int sameNameCount = 0;
    bool sameName = false;
};

struct SampleDirectoryUse {
    std::string directory;
    // Number of sample entries taken from the directory.
    int samples = 0;
};

struct SamplePathReport {
    std::vector<std::string> remarks;
    std::vector<SampleDirectoryUse> directories;
    // In the order of the sample part.
    std::vector<SamplePathEntry> entries;
};

// The text to append, or nothing when there are no remarks and the paths are not to be listed (not asked
// for, or a single directory). `fileHasText` tells whether the file appended to already holds text.
[[nodiscard]] std::optional<std::string> composeSamplePathReport(const SamplePathReport& report,
                                                                 bool withPaths, bool fileHasText);

// Appends the report to `path` (creating it when absent). False when the file could not be written.
bool writeSamplePathReport(const SamplePathReport& report, const std::string& path, bool withPaths);

} // namespace vtb
