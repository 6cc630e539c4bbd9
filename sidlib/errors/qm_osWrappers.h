#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Quillmark {

// A re-entrant lock: the thread that holds it may enter it again.
using CriticalSection = std::recursive_mutex;

// The section is ready to use once constructed; kept for the callers that
// initialise and delete their sections explicitly.
inline CriticalSection* initCriticalSection(CriticalSection* section) {
    return section;
}
inline void deleteCriticalSection(CriticalSection*) {}
inline void enterCriticalSection(CriticalSection* section) {
    section->lock();
}
inline void leaveCriticalSection(CriticalSection* section) {
    section->unlock();
}

// A reference count shared by all holders of one object.
using ReferenceCount = std::atomic<int32_t>;

// Both answer the new value.
inline int32_t interlockedIncrement(ReferenceCount* count) {
    return ++*count;
}
inline int32_t interlockedDecrement(ReferenceCount* count) {
    return --*count;
}

} // namespace Quillmark
