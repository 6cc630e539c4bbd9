/*
 * A re-entrant mutex built from a std::mutex, a condition variable, an owning thread id and a
 * recursion depth, all held in one heap State that close() discards. lock() and unlock() change
 * owner and depth only while holding the guard. Once closed, lock() and unlock() throw, and
 * close() does nothing.
 */
#include "qm_mutex.h"

#include "qm_exception.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quillmark {

struct Mutex::State {
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    uint32_t depth = 0;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}

Mutex::~Mutex() {
    try {
        close();
    } catch (const Exception&) {
        // Destroyed while another thread owns it: that thread's unlock would
        // touch freed state, so the state is kept.
        (void)state_.release();
    }
}

int32_t Mutex::lock() {
    if (!state_)
        throw Exception("Could not lock mutex");
    std::unique_lock hold(state_->guard);
    const auto self = std::this_thread::get_id();
    // Waits until the mutex is free or the caller already owns it; the owner's own re-entry passes
    // at once and only deepens the count.
    state_->released.wait(hold, [&] { return state_->depth == 0 || state_->owner == self; });
    state_->owner = self;
    ++state_->depth;
    return 0;
}

void Mutex::unlock() {
    if (!state_)
        throw Exception("Could not unlock mutex");
    std::unique_lock hold(state_->guard);
    if (state_->depth == 0 || state_->owner != std::this_thread::get_id())
        throw Exception("Could not unlock mutex");
    if (--state_->depth == 0) {
        state_->owner = {};
        // The guard is released before notifying, so the woken waiter can take it at once; one
        // waiter suffices, since only one can become owner.
        hold.unlock();
        state_->released.notify_one();
    }
}

void Mutex::close() {
    if (!state_)
        return;
    {
        std::lock_guard hold(state_->guard);
        if (state_->depth != 0 && state_->owner != std::this_thread::get_id())
            throw Exception("Could not close mutex");
    }
    state_.reset();
}

} // namespace Quillmark
