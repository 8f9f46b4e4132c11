/*
 * Answers questions to the host file system through stat, statvfs, unlink and pread, turning every
 * failure into an empty optional, a Missing kind or false rather than an exception. pathKind uses
 * stat, which follows symbolic links, and deleteFileIfPresent and readWholeFile build on it.
 * readBytesAt is the read loop that ReplacingFile::readAt also goes through.
 */
#include "platform/FileQueries.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vtb {

// An empty path is Missing without a system call; any stat failure, not only a missing entry, also
// gives Missing.
PathKind pathKind(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    if (S_ISREG(info.st_mode))
        return PathKind::File;
    if (S_ISDIR(info.st_mode))
        return PathKind::Directory;
    return PathKind::Other;
}

// Device and inode name the file itself, so a file renamed over this path can differ from the old
// one even with equal size and time.
std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// f_bavail counts blocks open to unprivileged writers in units of f_frsize: 1000 blocks of 4096
// bytes give 4096000 bytes.
std::optional<std::uint64_t> freeDiskSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

// Missing and directories count as success because no file remains there; Other kinds are unlinked
// too. ENOENT after unlink means the file vanished after the check, which still leaves no file.
bool deleteFileIfPresent(const std::string& path) {
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing || kind == PathKind::Directory)
        return true;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Only bad() is checked, because reaching the end of the file sets eof rather than bad; an empty
// file gives an empty string.
std::optional<std::string> readWholeFile(const std::string& path) {
    if (pathKind(path) != PathKind::File)
        return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (stream.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

// A short read goes on from where it stopped, zero means end of file, and an error sets `failed`
// and stops. `failed` is only ever set, never cleared, so the caller starts it at false.
std::size_t readBytesAt(int descriptor, std::uint64_t offset, std::uint8_t* bytes, std::size_t count,
                        bool& failed) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace vtb
