#pragma once
// One task at a time on a thread of its own, for work that runs beside the compiling thread (the next
// instrument, compiled in a second session). The thread starts with the first task and ends with the
// object.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vtb {

class BackgroundTask {
  public:
    BackgroundTask() = default;
    // Waits for a running task to end; one not yet started is dropped.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs `task` on the thread. The previous task must be done (see wait).
    void start(std::function<void()> task);
    // Waits until the task started last is done, asking `stop` (may be empty) every few milliseconds
    // meanwhile; false when `stop` said so first (the task may still be running). Everything the task
    // did is visible to the caller once this returns true.
    [[nodiscard]] bool wait(const std::function<bool()>& stop);
    // Whether the task started last is done (true when none was started).
    [[nodiscard]] bool done();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool pending_ = false;
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace vtb
