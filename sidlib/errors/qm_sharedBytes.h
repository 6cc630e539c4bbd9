#pragma once

#include "qm_osWrappers.h"

#include <cstddef>
#include <cstdint>

namespace Quillmark {

// A reference-counted byte array allocated with new[]. Holders of one array
// may live on different threads; one holder is used by one thread at a
// time. The last holder to release frees the array and its count.
class SharedBytes {
public:
    // Adopts array (null: empty), as reset() does.
    explicit SharedBytes(uint8_t* array = nullptr);
    SharedBytes(const SharedBytes& other);
    SharedBytes& operator=(const SharedBytes& other);
    ~SharedBytes();

    // Releases the held array and adopts array with a count of 1; nothing
    // happens when array is the one already held.
    void reset(uint8_t* array);
    // Drops this holder's share and empties it; answers the remaining count
    // (0 when it freed the array or held nothing).
    int32_t release();
    bool isNull() const { return array_ == nullptr; }
    // Address of the byte at offset; NullPointerException when empty.
    uint8_t* at(size_t offset) const;

private:
    uint8_t* array_ = nullptr;
    ReferenceCount* count_ = nullptr;
};

} // namespace Quillmark
