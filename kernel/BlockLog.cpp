/*
 * Keeps one process-wide sink, as a function-local static guarded by a mutex. Installing and
 * writing both take the lock, so a write never sees a half-replaced sink.
 */
#include "kernel/BlockLog.h"

#include <mutex>
#include <utility>

namespace vtb {

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
BlockLogSink& currentSink() {
    static BlockLogSink sink;
    return sink;
}
} // namespace

void setBlockLogSink(BlockLogSink sink) {
    const std::lock_guard guard(sinkMutex());
    currentSink() = std::move(sink);
}

void writeBlockLog(std::string_view line) {
    const std::lock_guard guard(sinkMutex());
    // An empty sink, the default, drops the line.
    if (currentSink())
        currentSink()(line);
}

} // namespace vtb
