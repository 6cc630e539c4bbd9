#pragma once

#include <cstdint>
#include <memory>

namespace Quillmark {

// A re-entrant mutex whose failures throw Exception with a plain text:
// "Could not lock mutex" after close, "Could not unlock mutex" when the
// calling thread does not own it, "Could not close mutex" while another
// thread owns it. Created unowned; open until close().
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits without time-out; answers 0 (the wait succeeded).
    int32_t lock();
    void unlock();
    // Closes the mutex; a second call does nothing.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Quillmark
