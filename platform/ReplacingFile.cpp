/*
 * Implements ReplacingFile over a POSIX descriptor. open makes a uniquely named temporary file
 * with mkstemp, reads and writes go through pread and pwrite at explicit offsets, and commit
 * closes the file and renames it over the final path. discard removes whatever is open and
 * uncommitted; open calls it first, so opening again starts a fresh temporary file. write advances
 * appendOffset_, while writeAt leaves it alone.
 */
#include "platform/ReplacingFile.h"

#include "platform/FileQueries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vtb {

bool ReplacingFile::open() {
    discard();
    std::string pattern = finalPath_ + ".part-XXXXXX";
    // mkstemp replaces the Xs in place, so `pattern` holds the real name afterwards; it creates
    // the file with mode 0600, which fchmod widens, unaffected by the umask.
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0)
        return false;
    temporaryPath_ = pattern;
    appendOffset_ = 0;
    if (::fchmod(descriptor_, 0644) != 0) {
        discard();
        return false;
    }
    return true;
}

// The offset advances only when every byte was written; after a failure it stays put even though
// some bytes may have reached the file.
bool ReplacingFile::write(const void* bytes, std::size_t count) {
    if (!writeAt(appendOffset_, bytes, count))
        return false;
    appendOffset_ += count;
    return true;
}

bool ReplacingFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    const auto* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    // Partial writes continue from where they stopped. A zero return is taken as failure so the
    // loop cannot spin, and without a descriptor pwrite fails with EBADF.
    while (done < count) {
        const ssize_t written =
            ::pwrite(descriptor_, data + done, count - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t ReplacingFile::readAt(std::uint64_t offset, void* bytes, std::size_t count, bool& failed) {
    if (descriptor_ < 0) {
        failed = true;
        return 0;
    }
    return readBytesAt(descriptor_, offset, static_cast<std::uint8_t*>(bytes), count, failed);
}

bool ReplacingFile::resize(std::uint64_t length) {
    return descriptor_ >= 0 && ::ftruncate(descriptor_, static_cast<off_t>(length)) == 0;
}

// The descriptor is reset even when close fails, so it is never closed twice. temporaryPath_ is
// kept on failure so that discard or the destructor removes the temporary file.
bool ReplacingFile::commit() {
    const bool closed = descriptor_ >= 0 && ::close(descriptor_) == 0;
    descriptor_ = -1;
    if (!closed || std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0)
        return false;
    temporaryPath_.clear();
    return true;
}

// Calling it again does nothing more: the descriptor is then -1 and the path empty. unlink errors
// are ignored.
void ReplacingFile::discard() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporaryPath_.empty())
        ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

} // namespace vtb
