#pragma once

#include "cs_space.h"
#include "px_file_desc.h"
#include "px_lock.h"
#include "px_types.h"
#include "pxf.h"

#include <atomic>
#include <memory>

struct PxBuffer;

// An image in memory. Its pixels are shared with the filters made from it
// and copied before a change while shared, so a filter keeps showing the
// pixels it was made from. An image made from a path opens the file and
// decodes it only when the pixels are first needed.
class PxImgRep {
public:
    PxImgRep();
    ~PxImgRep();
    PxImgRep(const PxImgRep&) = delete;
    PxImgRep& operator=(const PxImgRep&) = delete;

    std::atomic<int>* refCount() { return &count_; }

    int hasData() const;
    PxSize size() const;
    PxPixTyp pixelType() const;
    CsSpace colorSpace() const;
    // Writes the whole image to a descriptor opened for writing.
    int writeTo(PxFileDesc& descriptor, CsLock& lock);
    // Gives the image its own copy of the pixels; 0 when they cannot be had.
    int makeUnique();
    // `size` pixels from `offset` on; what lies outside the image is the
    // background (zero). A zero size is legal and gives an empty filter.
    Pxf getFilter(PxSize size, PxOffset offset, int, int, int);
    // Writes the filter's pixels at offset, clipped to the image. One-bit
    // data of the other photometric is inverted. 0 when the pixel types
    // differ or the pixels cannot be read.
    int paste(const Pxf& filter, PxOffset offset, int, int, int, const PxPixel& background,
              CsLock& lock);

    // Used by the constructor functions.
    void openLazily(const char* path);
    bool fill(const Pxf& filter);

private:
    bool decode();
    int pasteRows(PxfRep& filter, PxOffset offset);

    std::atomic<int> count_{1};
    PxFileDesc file_; // until decoded
    PxFormat format_;
    std::shared_ptr<PxBuffer> pixels_;
};

// From a path, decoded when first needed; size pxSizeAny.
PxImgRep* pxImgRepConstructor7(const char* path, PxSize size, CsLock& lock);
// From a filter's pixels; size pxSizeAny.
PxImgRep* pxImgRepConstructor3(const Pxf& filter, PxSize size, CsLock& lock);

// Handle to a PxImgRep; every operation runs under msLock.
class PxImg {
public:
    PxImg() = default;
    explicit PxImg(PxImgRep* rep) : rep_(rep) {}
    PxImg(const char* path, PxSize size);
    PxImg(const Pxf& filter, PxSize size);
    PxImg(const PxImg& other);
    PxImg& operator=(const PxImg& other);
    ~PxImg();

    void release();
    bool isNull() const { return rep_ == nullptr; }

    int hasData() const;
    PxSize size() const;
    PxPixTyp pixelType() const;
    CsSpace colorSpace() const;
    int writeTo(PxFileDesc& descriptor);
    int makeUnique();
    Pxf getFilter(PxSize size, PxOffset offset) const;
    int paste(const Pxf& filter, PxOffset offset, const PxPixel& background);
    // Pastes at the origin when the image has data, else becomes the
    // filter's image.
    int assign(const Pxf& filter);

    static CsCriticalSection msLock;

private:
    PxImgRep* rep_ = nullptr;
};
