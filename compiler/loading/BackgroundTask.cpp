/*
 * Runs queued tasks on one worker thread, created by the first start. start stores the task and
 * sets pending_ under mutex_. run moves it out, clears pending_, and holds running_ while the task
 * runs. wait and done treat the task as finished when neither flag is set. The destructor sets
 * quit_ and joins.
 */
#include "compiler/loading/BackgroundTask.h"

#include <chrono>
#include <utility>

namespace vtb {
namespace {

// How often a waiting caller asks whether to stop.
constexpr std::chrono::milliseconds stopPollInterval{10};

} // namespace

BackgroundTask::~BackgroundTask() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundTask::start(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        task_ = std::move(task);
        pending_ = true;
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

bool BackgroundTask::wait(const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    const auto finished = [this] { return !pending_ && !running_; };
    // A timeout with the task unfinished lets stop be asked every stopPollInterval.
    while (!changed_.wait_for(lock, stopPollInterval, finished)) {
        if (!stop)
            continue;
        // stop runs unlocked, so a slow stop never keeps the worker from marking the task
        // finished.
        lock.unlock();
        const bool stopping = stop();
        lock.lock();
        if (stopping)
            return false;
    }
    return true;
}

bool BackgroundTask::done() {
    const std::lock_guard lock(mutex_);
    return !pending_ && !running_;
}

void BackgroundTask::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || pending_; });
        // A task not yet started when the object ends is dropped.
        if (quit_)
            return;
        std::function<void()> task = std::move(task_);
        pending_ = false;
        running_ = true;
        // The task runs unlocked, so start, wait and done stay responsive meanwhile.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace vtb
