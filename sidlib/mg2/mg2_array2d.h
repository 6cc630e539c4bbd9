#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

// A stack of float planes of equal size, one per band. The planes are
// allocated together as one contiguous block (band b starts b x width x
// height samples after band 0), on first need.
class Array2D {
public:
    explicit Array2D(int32_t bands = 0);
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;
    virtual ~Array2D();

    int32_t bandCount() const { return bandCount_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t rowStride() const { return rowStride_; }
    // Samples from one plane's start to the next.
    int64_t planeStride() const { return int64_t(rowStride_) * height_; }

    // Null while not allocated.
    float* plane(int32_t band) const { return planes_[std::size_t(band)]; }
    bool hasPlanes() const { return storage_ != nullptr; }
    bool ownsPlane(int32_t band) const { return owned_[std::size_t(band)] != 0; }

    // Allocates the planes when they are missing, zero-filled unless the
    // caller writes every sample itself.
    void allocatePlanes(bool zeroFilled = true);
    void releasePlanes();

protected:
    // Changes the size; the planes must not be allocated yet.
    void setSize(int32_t width, int32_t height);

private:
    std::vector<float*> planes_;
    std::vector<int32_t> owned_;
    int32_t bandCount_ = 0;
    int32_t rowStride_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<float[]> storage_;
};

} // namespace Quillmark
