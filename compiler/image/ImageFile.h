#pragma once
// The file that holds the words of the memory image, each at its final position (byte offset 2 × (word
// address − first address)), made under a temporary name beside the soundbank it becomes. Writes are
// handed to a background thread through a bounded queue, so that reading and converting the next chunk
// of samples overlaps with the kernel copying the last one into the page cache; memory stays bounded by
// the queue. Words never written read as 0 (holes of a sparse file).

#include "platform/ByteBuffer.h"
#include "platform/ReplacingFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtb {

class ImageFile {
  public:
    // The file is made as "<finalPath>.part-XXXXXX".
    explicit ImageFile(std::string finalPath);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Creates the temporary file; false when it cannot be made.
    [[nodiscard]] bool open();

    // Queues `count` bytes for `offset`. False when an earlier write failed (the bytes are dropped); a
    // failure of this write shows in a later call or in flush().
    [[nodiscard]] bool write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
    // The same for the whole of `bytes`, without copying them: `bytes` is exchanged for a buffer the
    // writer is done with, of unspecified content and size, which the caller may fill again.
    [[nodiscard]] bool write(std::uint64_t offset, ByteBuffer& bytes);
    // Reads what the file holds at `offset` once every queued write is done; bytes beyond its end read 0.
    [[nodiscard]] bool read(std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
    // Waits until every queued write is done; false when one of them failed.
    [[nodiscard]] bool flush();
    // Flushes and cuts (or extends with zeros) the file to `length` bytes.
    [[nodiscard]] bool resize(std::uint64_t length);
    // Flushes, closes the file and renames it over its final name.
    [[nodiscard]] bool commit();
    // Removes the temporary file.
    void discard();

    [[nodiscard]] const std::string& finalPath() const { return file_.path(); }
    [[nodiscard]] bool isOpen() const { return open_; }

  private:
    struct Write {
        std::uint64_t offset = 0;
        ByteBuffer bytes;
    };

    void writeLoop();
    // Starts the writer when needed and waits until `count` more bytes may be queued; false (with the
    // lock held) when an earlier write failed.
    [[nodiscard]] bool waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t count);
    // Waits (with the lock held) until `ready` holds, the writer working meanwhile.
    template <typename Ready>
    void waitForWriter(std::unique_lock<std::mutex>& lock, Ready ready);
    // Queues a write (with the lock held) and wakes the writer once enough is queued.
    void queue(Write job);
    // Whether the writer has work to start on: it waits for a batch of bytes rather than waking for
    // every chunk, unless the caller waits for it.
    [[nodiscard]] bool writerHasWork() const {
        return stopping_ || (!queue_.empty() && (queuedBytes_ >= wakeBytes || callerWaiting_));
    }
    // A buffer for the next job: one the writer is done with, or a new one.
    [[nodiscard]] ByteBuffer spareBuffer();
    void stopWriter();

    // Bytes queued at most before write() waits for the writer.
    static constexpr std::size_t queueLimitBytes = std::size_t{4} << 20;
    // Bytes queued before the writer is woken.
    static constexpr std::size_t wakeBytes = std::size_t{1} << 20;

    ReplacingFile file_;
    bool open_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Write> queue_;
    std::vector<ByteBuffer> spareBuffers_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    // The writer waits for work; the caller waits for the writer (for room, or for every write to end).
    bool writerIdle_ = false;
    bool callerWaiting_ = false;
    std::thread writer_;
};

} // namespace vtb
