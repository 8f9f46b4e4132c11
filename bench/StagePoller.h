// Polls a compilation's stage from a thread of its own while the compilation runs, and adds the time
// between two polls, and the largest resident size seen, to the stage seen. The benchmarks use it to place
// time and memory in a stage.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vtb::bench {

// What the compiler does in a stage, in a few words.
inline const char* stageName(int stage) {
    static const char* const names[] = {
        "settings",    "cleanup, drumsets", "instrument entries", "instrument loading", "image, space",
        "header room", "sample placement",  "sample checks, map", "instrument part",    "binary output, log",
        "sizes"};
    if (stage >= 0 && stage <= 10)
        return names[stage];
    return "outside the compile";
}

// The resident size of this process, in MiB.
inline double currentResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class StagePoller {
  public:
    struct StageRecord {
        double seconds = 0.0;
        double largestResidentMiB = 0.0;
    };

    StagePoller(std::function<int()> stage, std::chrono::milliseconds period)
        : stage_(std::move(stage)), period_(period) {}
    ~StagePoller() { stop(); }
    StagePoller(const StagePoller&) = delete;
    StagePoller& operator=(const StagePoller&) = delete;

    void start() {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

    [[nodiscard]] std::map<int, StageRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void run() {
        auto last = Clock::now();
        while (running_) {
            std::this_thread::sleep_for(period_);
            const int stage = stage_();
            const double resident = currentResidentMiB();
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            StageRecord& record = records_[stage];
            record.seconds += std::chrono::duration<double>(now - last).count();
            record.largestResidentMiB = std::max(record.largestResidentMiB, resident);
            last = now;
        }
    }

    std::function<int()> stage_;
    std::chrono::milliseconds period_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<int, StageRecord> records_;
};

} // namespace vtb::bench
