/*
 * Manages one backing allocation for all band planes: allocatePlanes sizes it as planeStride times
 * the band count and points each plane into it, and releasePlanes frees it and clears every
 * pointer.
 */
#include "mg2_array2d.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <new>

namespace Quillmark {

// A negative band count is treated as zero bands.
Array2D::Array2D(int32_t bands)
    : planes_(std::size_t(bands < 0 ? 0 : bands), nullptr),
      owned_(std::size_t(bands < 0 ? 0 : bands), 0), bandCount_(bands < 0 ? 0 : bands) {}

Array2D::~Array2D() = default;

void Array2D::setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    rowStride_ = width;
}

void Array2D::allocatePlanes(bool zeroFilled) {
    // Calling this again while the planes are allocated does nothing.
    if (storage_ || bandCount_ == 0)
        return;
    const int64_t plane = planeStride();
    const int64_t total = plane * bandCount_;
    // Refuses negative sizes and totals above 2^40 samples; for 4 bands of 1000 by 1000 the total
    // is 4,000,000.
    if (plane < 0 || total > int64_t(1) << 40)
        throw Exception(lookupMessage(Message::memoryAllocation));
    try {
        storage_.reset(zeroFilled ? new float[std::size_t(total)]()
                                  : new float[std::size_t(total)]);
    } catch (const std::bad_alloc&) {
        throw Exception(lookupMessage(Message::memoryAllocation));
    }
    for (int32_t b = 0; b < bandCount_; ++b) {
        planes_[std::size_t(b)] = storage_.get() + b * plane;
        owned_[std::size_t(b)] = 1;
    }
}

void Array2D::releasePlanes() {
    storage_.reset();
    for (int32_t b = 0; b < bandCount_; ++b) {
        planes_[std::size_t(b)] = nullptr;
        owned_[std::size_t(b)] = 0;
    }
}

} // namespace Quillmark
