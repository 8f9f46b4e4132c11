#pragma once
// Stand-ins for the library's entry points: a compilation that records its path and, when asked,
// holds until the test releases it, so the window can be watched while the library is busy.

#include "frontend/CompilerEntryPoints.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace fake {

struct Library {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false; // compile waits until released
    bool released = false;
    bool releaseOnAbort = false; // an abort lets a held compile return, as the library would
    bool result = true;
    int active = 0;
    int maxActive = 0;
    std::vector<std::string> paths;
    std::atomic<double> progress{0.0};
    std::atomic<int> aborts{0};

    void reset() {
        const std::lock_guard lock(mutex);
        hold = false;
        released = false;
        releaseOnAbort = false;
        result = true;
        active = 0;
        maxActive = 0;
        paths.clear();
        progress = 0.0;
        aborts = 0;
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    // Waits until `count` compilations have started; false after a few seconds.
    bool waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return paths.size() >= count; });
    }
    std::vector<std::string> calls() {
        const std::lock_guard lock(mutex);
        return paths;
    }
    int busy() {
        const std::lock_guard lock(mutex);
        return active;
    }
};

inline Library& library() {
    static Library instance;
    return instance;
}

inline bool compile(const char* path) {
    Library& fake = library();
    std::unique_lock lock(fake.mutex);
    fake.paths.emplace_back(path);
    fake.maxActive = std::max(fake.maxActive, ++fake.active);
    fake.changed.notify_all();
    if (fake.hold)
        fake.changed.wait(lock, [&] { return fake.released; });
    --fake.active;
    return fake.result;
}
inline double getProgress() {
    return library().progress.load();
}
inline int getStage() {
    return 3;
}
inline int getFinalStageNb() {
    return 10;
}
inline void abortCompilation() {
    Library& fake = library();
    ++fake.aborts;
    bool releaseNow = false;
    {
        const std::lock_guard lock(fake.mutex);
        releaseNow = fake.releaseOnAbort;
    }
    if (releaseNow)
        fake.release();
}

inline vtb::frontend::CompilerEntryPoints entryPoints() {
    vtb::frontend::CompilerEntryPoints entries;
    entries.compile = &compile;
    entries.getProgress = &getProgress;
    entries.getStage = &getStage;
    entries.getFinalStageNb = &getFinalStageNb;
    entries.abortCompilation = &abortCompilation;
    return entries;
}

} // namespace fake
