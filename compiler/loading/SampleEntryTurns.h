#pragma once
// Turns in which sessions that load instruments side by side enter their samples in the pool they share:
// one session at a time and in the order of the instruments, so that the pool holds the samples in the
// order a single session would have entered them. Reading the pool and entering samples exclude each
// other through the pool lock.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace vtb {

class SampleEntryTurns {
  public:
    // Runs `enter` once every turn before `turn` is over, holding the pool lock alone; `turn` is then
    // over. After abandon, `enter` is not run.
    void enterInTurn(std::size_t turn, const std::function<void()>& enter);
    // Ends `turn` when it is not over yet (its instrument entered nothing). Every earlier turn must be
    // over.
    void pass(std::size_t turn);
    // Ends every wait for a turn, now and later, without entering anything (the loading stops).
    void abandon();
    // Held shared by a session while it reads the pool.
    [[nodiscard]] std::shared_mutex& poolLock() { return poolLock_; }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextTurn_ = 0;
    bool abandoned_ = false;
    std::shared_mutex poolLock_;
};

} // namespace vtb
