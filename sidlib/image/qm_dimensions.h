#pragma once

#include "qm_typedStreamIO.h"

#include <cstdint>

namespace Quillmark {

// A width and height in pixels, never negative. Serialised as width then
// height, each a 32-bit value in the caller's byte order.
class Dimensions : public StreamWritable, public StreamReadable {
public:
    Dimensions() = default;
    // Throws GeometryException when width or height is negative.
    Dimensions(int32_t width, int32_t height);
    Dimensions(const Dimensions&) = default;
    Dimensions& operator=(const Dimensions&) = default;
    virtual ~Dimensions() = default;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    void write(std::ostream& out, int32_t byteOrder) const override;
    // Throws IOException on a short read and GeometryException on a stored
    // negative size; the object is unchanged then.
    void read(std::istream& in, int32_t byteOrder) override;

    bool operator==(const Dimensions& other) const {
        return width_ == other.width_ && height_ == other.height_;
    }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

} // namespace Quillmark
