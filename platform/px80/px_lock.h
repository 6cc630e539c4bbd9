#pragma once

#include <mutex>

// A re-entrant lock; each handle class of the library holds one as its
// static msLock.
class CsCriticalSection {
public:
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Enters the section on creation. Calls that receive it may leave the
// section early and clear `held`; the destructor leaves only when `held` is
// still set.
struct CsLock {
    explicit CsLock(CsCriticalSection& s) : section(&s) { section->enter(); }
    ~CsLock() {
        if (held)
            section->leave();
    }
    CsLock(const CsLock&) = delete;
    CsLock& operator=(const CsLock&) = delete;

    // Leaves the section now; the destructor then does nothing.
    void leave() {
        if (held)
            section->leave();
        held = false;
    }

    CsCriticalSection* section;
    bool held = true;
};
