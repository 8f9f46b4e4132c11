#pragma once
// Questions to the host file system, answered without throwing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vtb {

enum class PathKind { Missing, File, Directory, Other };

[[nodiscard]] PathKind pathKind(const std::string& path);
[[nodiscard]] inline bool isFile(const std::string& path) { return pathKind(path) == PathKind::File; }
[[nodiscard]] inline bool isDirectory(const std::string& path) { return pathKind(path) == PathKind::Directory; }

[[nodiscard]] std::optional<std::uint64_t> fileSize(const std::string& path);

// What tells one version of a regular file from another: its identity, size and modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// Nothing when `path` is not a regular file.
[[nodiscard]] std::optional<FileStamp> fileStamp(const std::string& path);
// Bytes free for an unprivileged writer on the volume that holds `path`.
[[nodiscard]] std::optional<std::uint64_t> freeDiskSpace(const std::string& path);

// Deletes `path` when it is a file (a directory is left alone). True when no file remains there.
[[nodiscard]] bool deleteFileIfPresent(const std::string& path);

// The whole file as bytes, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path);

// Reads up to `count` bytes at `offset` of an open file descriptor, going on after interrupted reads;
// fewer come back at the end of the file. `failed` is set on a read error.
std::size_t readBytesAt(int descriptor, std::uint64_t offset, std::uint8_t* bytes, std::size_t count,
                        bool& failed);

} // namespace vtb
