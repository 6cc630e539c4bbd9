#pragma once

#include "px_format.h"
#include "px_types.h"

#include <cstdint>
#include <memory>
#include <utility>

// A pixel source: an image, a file, or a filter over other sources. Rows
// are pulled in order of need; every implementation serves rows in any
// order and is fastest when they come top to bottom.
class PxfRep {
public:
    explicit PxfRep(PxFormat format) : format_(std::move(format)) {}
    virtual ~PxfRep();
    PxfRep(const PxfRep&) = delete;
    PxfRep& operator=(const PxfRep&) = delete;

    const PxFormat& format() const { return format_; }
    // Fills `count` rows from row y on into out, format().rowBytes() each,
    // one after another. Rows must lie inside the image. False when the
    // pixels cannot be read.
    virtual bool readRows(int32_t y, int32_t count, uint8_t* out) = 0;
    // True when this source keeps its rows in memory in format()'s layout,
    // so that rowInMemory hands them out without a copy.
    virtual bool holdsRows() const { return false; }
    // Row y inside the image, valid until the next call on this source;
    // the bits past the width of a one-bit row may be anything. Null when
    // the row cannot be read, or when the source does not hold its rows.
    virtual const uint8_t* rowInMemory(int32_t y);
    // A source at least `width` pixels wide but as small as the source can
    // give cheaply (a coarser level of a multiresolution file), or null
    // when this source has only its full size.
    virtual std::shared_ptr<PxfRep> atWidth(int32_t width);

protected:
    PxFormat format_;
};

// A new filter, or null when there is no memory for it.
template <class Filter, class... Args>
std::shared_ptr<PxfRep> pxNewFilter(Args&&... args) noexcept {
    try {
        return std::make_shared<Filter>(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

// Handle to a filter; copies share the same source. A null handle stands
// for "no image".
class Pxf {
public:
    enum Quality { QualityNearest = 1, QualityAverage = 2 };
    enum BitOp { BitOpOr = 4, BitOpAnd = 8 };

    Pxf() = default;
    explicit Pxf(std::shared_ptr<PxfRep> rep) : rep_(std::move(rep)) {}

    bool isNull() const { return !rep_; }
    explicit operator bool() const { return rep_ != nullptr; }
    // Size, pixel type and the rest; only for a non-null handle.
    const PxFormat& format() const { return rep_->format(); }
    const std::shared_ptr<PxfRep>& rep() const { return rep_; }

private:
    std::shared_ptr<PxfRep> rep_;
};

// Scales by xFactor, yFactor (output = input x factor). Quality 1 takes the
// nearest pixel, src = floor((dst + 0.5) / factor); quality 2 averages the
// covered area for grey and RGB data and samples the others. The output is
// max(1, floor(w x factor + 0.5)) wide (height alike). Factors above 1 or
// not positive give a null filter.
Pxf newPxfScale(const Pxf& source, double xFactor, double yFactor, Pxf::Quality quality);

// Converts to the colour space and pixel type: csRgb with type 3 or 4 is
// served from every source (palette entries, grey and bitonal values
// expanded; alpha 0 at a palette's transparency index, 255 elsewhere). Other
// targets serve only a source already in them. Outside those: null.
Pxf newPxfConvert(const Pxf& source, const class CsSpace& space, PxPixTyp type,
                  const PxPixel& background);

// Bitwise combination of two one-bit sources by the colour of their pixels,
// whatever their photometric: 4 OR, 8 AND of the black ("on") pixels (see
// pxf_bitwise.h). The result has a's size and photometric; where b is
// smaller, a's bits pass unchanged. Null unless both are one-bit and op is
// 4 or 8.
Pxf newPxfBitwise(const Pxf& a, const Pxf& b, Pxf::BitOp op);
