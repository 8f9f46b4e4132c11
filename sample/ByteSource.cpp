/*
 * Implements the byte sources and the bridge that lets libsndfile read from any of them.
 * FileByteSource opens only regular files and serves small reads from one cached block, which it
 * reloads whenever a request falls outside it. MemoryByteSource copies from a view.
 * SoundFileReader gives libsndfile a Cursor, a source plus a position, through the virtual I/O
 * callbacks, which turn its seeks and reads into readAt calls.
 */
#include "sample/ByteSource.h"

#include "platform/FileQueries.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vtb {

FileByteSource::FileByteSource(const std::string& path) {
    // Only regular files: reading a pipe or a device could block or never end. Opening does not wait
    // for a writer, and what was opened is checked, not what the name named a moment before.
    if (path.empty())
        return;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
    // The size is taken once, at open; reads at or past it return 0 even if the file has grown
    // since.
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::size_t FileByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (descriptor_ < 0 || offset >= size_ || count == 0)
        return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    bool failed = false;
    // Requests of a block or more bypass the cache and leave it untouched.
    if (count >= blockBytes)
        return readBytesAt(descriptor_, offset, bytes, count, failed);
    // A small read is served from the cache only when it fits whole inside the filled part;
    // otherwise the block is reloaded starting at offset. A read at 12 for 8 bytes followed by one
    // at 20 for 8 costs one file read.
    if (offset < blockOffset_ || offset + count > blockOffset_ + blockFill_) {
        if (!block_)
            block_ = std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes);
        blockFill_ = readBytesAt(descriptor_, offset, block_.get(), blockBytes, failed);
        blockOffset_ = offset;
    }
    const auto inBlock = static_cast<std::size_t>(blockOffset_ + blockFill_ - offset);
    // Near the end of the file the block holds fewer bytes, so the copy may be short, or 0 if the
    // reload read nothing.
    const std::size_t available = std::min(count, inBlock);
    std::memcpy(bytes, block_.get() + (offset - blockOffset_), available);
    return available;
}

// The bytes come from a view the source does not own, so they must outlive it.
std::size_t MemoryByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset >= bytes_.size() || count == 0)
        return 0;
    const std::size_t available = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, available);
    return available;
}

namespace {

bool startsWith(ByteSource& source, std::initializer_list<const char*> magic, std::initializer_list<const char*> kind) {
    char head[12] = {};
    // A source shorter than 12 bytes never matches; bytes 0-3 hold the container tag and bytes
    // 8-11 the form kind.
    if (source.readAt(0, head, sizeof head) != sizeof head)
        return false;
    bool magicFound = false;
    for (const char* tag : magic)
        magicFound = magicFound || std::memcmp(head, tag, 4) == 0;
    bool kindFound = false;
    for (const char* tag : kind)
        kindFound = kindFound || std::memcmp(head + 8, tag, 4) == 0;
    return magicFound && kindFound;
}

} // namespace

bool startsLikeWav(ByteSource& source) { return startsWith(source, {"RIFF", "RF64"}, {"WAVE"}); }

bool startsLikeAiff(ByteSource& source) { return startsWith(source, {"FORM"}, {"AIFF", "AIFC"}); }

namespace {

using Cursor = SoundFileReader::Cursor;

sf_count_t virtualLength(void* userData) {
    return static_cast<sf_count_t>(static_cast<Cursor*>(userData)->source->size());
}

sf_count_t virtualSeek(sf_count_t offset, int whence, void* userData) {
    auto* cursor = static_cast<Cursor*>(userData);
    const auto length = static_cast<std::int64_t>(cursor->source->size());
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = cursor->position; break;
    case SEEK_END: base = length; break;
    default: return -1;
    }
    // Offsets come from file headers: refuse sums that leave the representable range.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        (offset < 0 && base + offset < 0))
        return -1;
    // A position past the end is accepted; later reads there return 0 through readAt.
    cursor->position = base + offset;
    return cursor->position;
}

sf_count_t virtualRead(void* buffer, sf_count_t count, void* userData) {
    auto* cursor = static_cast<Cursor*>(userData);
    // Only positive counts are read, and the position advances by the bytes actually copied.
    if (count <= 0 || cursor->position < 0)
        return 0;
    const std::size_t copied = cursor->source->readAt(static_cast<std::uint64_t>(cursor->position), buffer,
                                                      static_cast<std::size_t>(count));
    cursor->position += static_cast<std::int64_t>(copied);
    return static_cast<sf_count_t>(copied);
}

sf_count_t virtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t virtualTell(void* userData) { return static_cast<Cursor*>(userData)->position; }

} // namespace

SoundFileReader::SoundFileReader(ByteSource& source) : info_(std::make_unique<SF_INFO>()) {
    cursor_.source = &source;
    // libsndfile expects a zeroed SF_INFO when opening for reading, and fills in channels, rate
    // and format itself.
    std::memset(info_.get(), 0, sizeof(SF_INFO));
    SF_VIRTUAL_IO io{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};
    // The handle keeps the address of cursor_, which is why the reader cannot be copied. When
    // opening fails, handle_ stays null and valid() is false.
    handle_ = sf_open_virtual(&io, SFM_READ, info_.get(), &cursor_);
}

SoundFileReader::~SoundFileReader() {
    if (handle_ != nullptr)
        sf_close(handle_);
}

} // namespace vtb
