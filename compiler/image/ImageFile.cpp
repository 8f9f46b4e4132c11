/*
 * Runs the write queue behind the image file. Callers queue byte jobs under the mutex, and a
 * single background thread, started on the first write, takes the jobs in order and writes each at
 * its offset. Buffers the writer has finished with are kept for reuse. Flush, read, resize and
 * commit all wait until the queue is empty and no write is running. After the first failed write,
 * later jobs are skipped and every result reports false. Commit and discard stop the thread;
 * discard also drops the queued jobs and removes the file.
 */
#include "compiler/image/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vtb {

ImageFile::ImageFile(std::string finalPath) : file_(std::move(finalPath)) {}

ImageFile::~ImageFile() {
    // Stops the writer thread before the members it uses are destroyed.
    discard();
}

bool ImageFile::open() {
    // Opening again drops any earlier temporary file and clears the failure flag.
    discard();
    open_ = file_.open();
    return open_;
}

bool ImageFile::waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t count) {
    // The writer starts lazily on the first write after an open or a stop. stopping_ is reset so
    // that the new thread does not exit at once.
    if (!writer_.joinable()) {
        stopping_ = false;
        writer_ = std::thread([this] { writeLoop(); });
    }
    // An empty queue always admits the job, so a single write larger than 4 MiB goes through
    // instead of waiting forever.
    waitForWriter(lock, [&] { return failed_ || queuedBytes_ == 0 || queuedBytes_ + count <= queueLimitBytes; });
    return !failed_;
}

template <typename Ready>
void ImageFile::waitForWriter(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready())
        return;
    // The writer, which otherwise waits for a batch, starts on what is queued.
    callerWaiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, ready);
    // This is reset once ready holds, so the writer goes back to waiting for a full 1 MiB batch.
    callerWaiting_ = false;
}

void ImageFile::queue(Write job) {
    queuedBytes_ += job.bytes.size();
    queue_.push_back(std::move(job));
    // Only an idle writer needs waking, and only once a batch or a waiting caller gives it work.
    if (writerIdle_ && writerHasWork())
        changed_.notify_all();
}

ByteBuffer ImageFile::spareBuffer() {
    // Returns an empty buffer when none is spare; the caller's assign sizes it.
    if (spareBuffers_.empty())
        return {};
    ByteBuffer buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    return buffer;
}

bool ImageFile::write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (!open_)
        return false;
    if (count == 0)
        return true;
    std::unique_lock lock(mutex_);
    if (!waitForRoom(lock, count))
        return false;
    Write job{offset, spareBuffer()};
    job.bytes.assign(bytes, bytes + count);
    queue(std::move(job));
    return true;
}

bool ImageFile::write(std::uint64_t offset, ByteBuffer& bytes) {
    if (!open_)
        return false;
    const std::size_t count = bytes.size();
    if (count == 0)
        return true;
    std::unique_lock lock(mutex_);
    if (!waitForRoom(lock, count))
        return false;
    Write job{offset, std::move(bytes)};
    // The caller's buffer moves into the job, and the caller gets back a spare one that may still
    // hold old bytes.
    bytes = spareBuffer();
    queue(std::move(job));
    return true;
}

void ImageFile::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerIdle_ = true;
        changed_.wait(lock, [&] { return writerHasWork(); });
        writerIdle_ = false;
        // Once woken, the writer empties the queue.
        while (!queue_.empty()) {
            Write job = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            // After a failure the remaining jobs are drained without being written, so callers
            // waiting for an empty queue still wake.
            const bool skip = failed_;
            // The lock is released during the file write so that callers can keep queuing up to
            // the limit.
            lock.unlock();
            const bool ok = skip || file_.writeAt(job.offset, job.bytes.data(), job.bytes.size());
            lock.lock();
            writing_ = false;
            failed_ = failed_ || !ok;
            queuedBytes_ -= job.bytes.size();
            // Kept at its size: whoever fills it next sizes it without clearing it first.
            spareBuffers_.push_back(std::move(job.bytes));
            if (callerWaiting_)
                changed_.notify_all();
        }
        // Stopping is checked only after the queue is empty, so jobs already queued are written
        // before the thread exits.
        if (stopping_)
            return;
    }
}

bool ImageFile::flush() {
    if (!open_)
        return false;
    std::unique_lock lock(mutex_);
    // writing_ is needed because a job being written has already left the queue.
    waitForWriter(lock, [&] { return queue_.empty() && !writing_; });
    return !failed_;
}

void ImageFile::stopWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

bool ImageFile::read(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    // The buffer is zero-filled first, so a failed flush or a short read leaves zeros.
    std::fill(bytes, bytes + count, std::uint8_t{0});
    if (!flush())
        return false;
    bool failed = false;
    (void)file_.readAt(offset, bytes, count, failed);
    return !failed;
}

bool ImageFile::resize(std::uint64_t length) {
    return flush() && file_.resize(length);
}

bool ImageFile::commit() {
    const bool written = flush();
    stopWriter();
    // The flush result is taken before the thread stops. A failed flush or rename removes the
    // temporary file.
    if (!written || !file_.commit()) {
        discard();
        return false;
    }
    // open_ is cleared so that later writes are refused.
    open_ = false;
    return true;
}

void ImageFile::discard() {
    {
        // Writes still queued for a file that goes away are dropped.
        std::lock_guard lock(mutex_);
        // Takes the dropped bytes off queuedBytes_, so a reopened file starts from zero.
        for (const Write& job : queue_)
            queuedBytes_ -= job.bytes.size();
        queue_.clear();
    }
    stopWriter();
    file_.discard();
    open_ = false;
    std::lock_guard lock(mutex_);
    // The flag is cleared only after the thread has stopped, so no late write can set it again.
    failed_ = false;
}

} // namespace vtb
