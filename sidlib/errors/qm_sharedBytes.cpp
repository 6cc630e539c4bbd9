/*
 * Holders of one new[] byte array share a heap atomic count. Copying adds a share, and reset,
 * release and the destructor drop one. Whichever drop takes the count to zero frees both the array
 * and the count.
 */
#include "qm_sharedBytes.h"

#include "qm_exception.h"

namespace Quillmark {

SharedBytes::SharedBytes(uint8_t* array) {
    reset(array);
}

SharedBytes::SharedBytes(const SharedBytes& other) {
    *this = other;
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other) {
    // Also covers two empty holders; without it, releasing first could free the very array about
    // to be shared.
    if (array_ == other.array_)
        return *this;
    release();
    if (other.array_) {
        array_ = other.array_;
        count_ = other.count_;
        interlockedIncrement(count_);
    }
    return *this;
}

SharedBytes::~SharedBytes() {
    release();
}

void SharedBytes::reset(uint8_t* array) {
    if (array == array_)
        return;
    release();
    if (!array)
        return;
    try {
        // If the count cannot be allocated, the adopted array is deleted rather than leaked and
        // the holder stays empty.
        count_ = new ReferenceCount(1);
    } catch (...) {
        delete[] array;
        throw;
    }
    array_ = array;
}

int32_t SharedBytes::release() {
    if (!array_)
        return 0;
    // The decrement is atomic, so only one holder sees zero and frees the array.
    const int32_t remaining = interlockedDecrement(count_);
    if (remaining == 0) {
        delete[] array_;
        delete count_;
    }
    array_ = nullptr;
    count_ = nullptr;
    return remaining;
}

uint8_t* SharedBytes::at(size_t offset) const {
    if (!array_)
        throw NullPointerException();
    return array_ + offset;
}

} // namespace Quillmark
