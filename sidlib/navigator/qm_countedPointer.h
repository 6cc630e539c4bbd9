#pragma once

#include "qm_osWrappers.h"

#include <cstdint>

namespace Quillmark {

// A reference-counted pointer to a heap object with a virtual destructor.
// Holders of one object may live on different threads (the count changes
// with interlocked operations); one holder is used by one thread at a time.
// The last holder to release deletes the object and its count. An object is
// adopted by one holder only; others share it by copying that holder.
template <typename T> class CountedPointer {
public:
    CountedPointer() = default;
    // Adopts object (null: empty), as reset() does.
    explicit CountedPointer(T* object) { reset(object); }
    CountedPointer(const CountedPointer& other) { *this = other; }
    // Shares the object of a holder of a derived class.
    template <typename U> CountedPointer(const CountedPointer<U>& other) { share(other); }
    CountedPointer& operator=(const CountedPointer& other) {
        share(other);
        return *this;
    }
    template <typename U> CountedPointer& operator=(const CountedPointer<U>& other) {
        share(other);
        return *this;
    }
    ~CountedPointer() { release(); }

    // Releases the held object and adopts object with a count of 1; nothing
    // happens when object is the one already held. When no count can be
    // allocated the object is deleted and the allocation failure passed on.
    void reset(T* object) {
        if (object == object_)
            return;
        ReferenceCount* count = nullptr;
        if (object) {
            try {
                count = new ReferenceCount(1);
            } catch (...) {
                delete object;
                throw;
            }
        }
        release();
        object_ = object;
        count_ = count;
    }

    // Drops this holder's share and empties it; answers the remaining count
    // (0 when it deleted the object or held nothing).
    int32_t release() {
        if (!object_)
            return 0;
        const int32_t remaining = interlockedDecrement(count_);
        if (remaining == 0) {
            delete object_;
            delete count_;
        }
        object_ = nullptr;
        count_ = nullptr;
        return remaining;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    bool isNull() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    // Holders sharing the object, 0 when empty.
    int32_t useCount() const { return count_ ? count_->load() : 0; }

private:
    template <typename> friend class CountedPointer;

    template <typename U> void share(const CountedPointer<U>& other) {
        T* object = other.object_;
        if (object == object_)
            return;
        if (object)
            interlockedIncrement(other.count_);
        release();
        object_ = object;
        count_ = other.count_;
    }

    T* object_ = nullptr;
    ReferenceCount* count_ = nullptr;
};

} // namespace Quillmark
