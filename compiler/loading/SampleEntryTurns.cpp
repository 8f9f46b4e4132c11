/*
 * Orders concurrent sample entry by turn numbers under one mutex and condition variable. Each
 * caller waits for nextTurn_ to equal its turn, enters under the exclusive pool lock, then
 * advances the turn and wakes every waiter. pass advances without entering, and abandon releases
 * every waiter.
 */
#include "compiler/loading/SampleEntryTurns.h"

namespace vtb {

void SampleEntryTurns::enterInTurn(std::size_t turn, const std::function<void()>& enter) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || nextTurn_ == turn; });
        if (abandoned_)
            return;
    }
    {
        const std::unique_lock pool(poolLock_);
        enter();
    }
    {
        const std::lock_guard lock(mutex_);
        nextTurn_ = turn + 1;
    }
    changed_.notify_all();
}

void SampleEntryTurns::pass(std::size_t turn) {
    {
        const std::lock_guard lock(mutex_);
        // A turn already over or not yet reached is left unchanged.
        if (nextTurn_ != turn)
            return;
        nextTurn_ = turn + 1;
    }
    changed_.notify_all();
}

void SampleEntryTurns::abandon() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

} // namespace vtb
