/*
 * An in-memory image with shared, copy-on-write pixels. A PxImgRep either holds an open file
 * descriptor with its format, not yet decoded, or a PxBuffer of pixels; decode reads the file into
 * a buffer once and then drops the descriptor. Filters handed out share that buffer, so makeUnique
 * copies it before paste writes whenever anyone else holds it. PxImg is a reference-counted handle
 * that takes the static msLock for every call, in the same way as PxFileDesc.
 */
#include "px_img.h"

#include "bit_rows.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "pxf_window.h"

#include <algorithm>
#include <cstring>

CsCriticalSection PxImg::msLock;

PxImgRep::PxImgRep() = default;
PxImgRep::~PxImgRep() = default;

// Only the format is read here. A file without pixels has its descriptor released, so hasData
// reports 0.
void PxImgRep::openLazily(const char* path) {
    file_ = PxFileDesc(path, nullptr, 0);
    const Pxf filter = file_.getFilter(pxSizeFull);
    if (filter)
        format_ = filter.format();
    else
        file_.release();
}

// The format is taken from the buffer that was read, not from the filter's header, so the two
// always agree.
bool PxImgRep::fill(const Pxf& filter) {
    if (filter.isNull())
        return false;
    auto buffer = readIntoBuffer(*filter.rep());
    if (!buffer)
        return false;
    format_ = buffer->format;
    pixels_ = std::move(buffer);
    return true;
}

// Once decoded, the image no longer needs the file: the descriptor is released whether or not the
// read succeeded, so a failed decode leaves no data.
bool PxImgRep::decode() {
    if (pixels_)
        return true;
    if (file_.isNull())
        return false;
    const bool ok = fill(file_.getFilter(pxSizeFull));
    file_.release();
    return ok;
}

int PxImgRep::hasData() const {
    return pixels_ || !file_.isNull();
}

PxSize PxImgRep::size() const {
    return hasData() ? format_.size : PxSize{};
}

PxPixTyp PxImgRep::pixelType() const {
    return hasData() ? format_.pixelType : PxPixTyp{};
}

CsSpace PxImgRep::colorSpace() const {
    return csSpaceOf(hasData() ? format_.colorSpaceId : 0);
}

int PxImgRep::writeTo(PxFileDesc& descriptor, CsLock& lock) {
    if (!decode() || descriptor.isNull())
        return 0;
    return descriptor.rep()->write(Pxf(newBufferFilter(pixels_)), 0, lock);
}

int PxImgRep::makeUnique() {
    if (!decode())
        return 0;
    // A use count above 1 means a filter or another image shares the buffer, so writing into it
    // would change their pixels too.
    if (pixels_.use_count() > 1) {
        auto copy = pxNoThrow([&] { return std::make_shared<PxBuffer>(*pixels_); }, nullptr);
        if (!copy)
            return 0;
        pixels_ = std::move(copy);
    }
    return 1;
}

Pxf PxImgRep::getFilter(PxSize size, PxOffset offset, int, int, int) {
    if (!decode())
        return Pxf();
    auto whole = newBufferFilter(pixels_);
    if (pxIsWholeSize(size) && offset == pxOffsetOrigin)
        return Pxf(whole);
    // With a whole size and an offset, the rest of the image from that offset is returned: offset
    // (30,10) in a 100x50 image gives 70x40, and an offset past an edge gives 0 in that dimension.
    if (pxIsWholeSize(size))
        size = {std::max(0, format_.size.width - offset.x),
                std::max(0, format_.size.height - offset.y)};
    return Pxf(newWindowFilter(whole, offset, size, pxPixelNull));
}

int PxImgRep::paste(const Pxf& filter, PxOffset offset, int, int, int, const PxPixel&, CsLock&) {
    if (filter.isNull() || !decode())
        return 0;
    return pxNoThrow([&] { return pasteRows(*filter.rep(), offset); }, 0);
}

// Pixel types must match exactly, and nothing is converted. Example: a 50x50 filter at (-10,80) in
// a 100x100 image fills columns 0 to 39 of rows 80 to 99, starting at source column 10.
int PxImgRep::pasteRows(PxfRep& filter, PxOffset offset) {
    const PxFormat& in = filter.format();
    if (in.pixelType != format_.pixelType)
        return 0;
    // The part of the filter that lands inside the image.
    const int64_t x0 = std::max<int64_t>(0, offset.x), y0 = std::max<int64_t>(0, offset.y);
    const int64_t x1 = std::min<int64_t>(format_.size.width, int64_t(offset.x) + in.size.width);
    const int64_t y1 = std::min<int64_t>(format_.size.height, int64_t(offset.y) + in.size.height);
    if (x1 <= x0 || y1 <= y0)
        return 1;
    // The filter may read from these very pixels: write into our own copy.
    if (!makeUnique())
        return 0;
    const uint64_t inRowBytes = in.rowBytes(), rowBytes = format_.rowBytes();
    const bool bits = format_.pixelType.code() == 1;
    // One-bit data stored with the opposite bit for white is inverted as it is copied.
    const bool invert = bits && in.photometric != format_.photometric;
    const int s = format_.samples();
    const int32_t bandRows = pxBandRows(inRowBytes, kPxTileSide);
    if (bandRows == 0)
        return 0;
    std::vector<uint8_t> band;
    for (int64_t y = y0; y < y1; y += bandRows) {
        const int64_t rows = std::min<int64_t>(bandRows, y1 - y);
        band.resize(uint64_t(rows) * inRowBytes);
        // Rows are requested in the filter's own coordinates, so image row y is filter row y -
        // offset.y.
        if (!filter.readRows(int32_t(y - offset.y), int32_t(rows), band.data()))
            return 0;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* src = band.data() + uint64_t(r) * inRowBytes;
            uint8_t* dst = pixels_->bytes.data() + uint64_t(y + r) * rowBytes;
            const int64_t srcX = x0 - offset.x;
            if (bits)
                combineBits(BitCombine::Copy, invert, src, uint64_t(srcX), dst, uint64_t(x0),
                            uint64_t(x1 - x0));
            else
                std::memcpy(dst + x0 * s, src + srcX * s, uint64_t(x1 - x0) * s);
        }
    }
    return 1;
}

// A whole size keeps the file lazy; any other size reads that top-left part at once and keeps it
// as the pixels.
PxImgRep* pxImgRepConstructor7(const char* path, PxSize size, CsLock&) {
    auto* rep = new PxImgRep;
    rep->openLazily(path);
    if (!pxIsWholeSize(size) && rep->hasData())
        rep->fill(rep->getFilter(size, pxOffsetOrigin, 0, -1, 0));
    return rep;
}

// Unlike the path constructor, a filter is always read at once, either whole or its top-left
// window.
PxImgRep* pxImgRepConstructor3(const Pxf& filter, PxSize size, CsLock&) {
    auto* rep = new PxImgRep;
    if (filter.isNull())
        return rep;
    if (pxIsWholeSize(size))
        rep->fill(filter);
    else
        rep->fill(Pxf(newWindowFilter(filter.rep(), pxOffsetOrigin, size, pxPixelNull)));
    return rep;
}

PxImg::PxImg(const char* path, PxSize size) {
    CsLock lock(msLock);
    rep_ = pxImgRepConstructor7(path, size, lock);
}

PxImg::PxImg(const Pxf& filter, PxSize size) {
    CsLock lock(msLock);
    rep_ = pxImgRepConstructor3(filter, size, lock);
}

PxImg::PxImg(const PxImg& other) {
    CsLock lock(msLock);
    rep_ = other.rep_;
    if (rep_)
        rep_->refCount()->fetch_add(1);
}

PxImg& PxImg::operator=(const PxImg& other) {
    if (this != &other) {
        PxImg copy(other);
        CsLock lock(msLock);
        std::swap(rep_, copy.rep_);
    }
    return *this;
}

PxImg::~PxImg() {
    release();
}

void PxImg::release() {
    CsLock lock(msLock);
    if (rep_ && rep_->refCount()->fetch_sub(1) == 1)
        delete rep_;
    rep_ = nullptr;
}

int PxImg::hasData() const {
    CsLock lock(msLock);
    return rep_ ? rep_->hasData() : 0;
}

PxSize PxImg::size() const {
    CsLock lock(msLock);
    return rep_ ? rep_->size() : PxSize{};
}

PxPixTyp PxImg::pixelType() const {
    CsLock lock(msLock);
    return rep_ ? rep_->pixelType() : PxPixTyp{};
}

CsSpace PxImg::colorSpace() const {
    CsLock lock(msLock);
    return rep_ ? rep_->colorSpace() : CsSpace();
}

int PxImg::writeTo(PxFileDesc& descriptor) {
    CsLock lock(msLock);
    return rep_ ? rep_->writeTo(descriptor, lock) : 0;
}

int PxImg::makeUnique() {
    CsLock lock(msLock);
    return rep_ ? rep_->makeUnique() : 0;
}

Pxf PxImg::getFilter(PxSize size, PxOffset offset) const {
    CsLock lock(msLock);
    return rep_ ? rep_->getFilter(size, offset, 0, -1, 0) : Pxf();
}

int PxImg::paste(const Pxf& filter, PxOffset offset, const PxPixel& background) {
    CsLock lock(msLock);
    return rep_ ? rep_->paste(filter, offset, -1, 0, 0, background, lock) : 0;
}

// An image that has data keeps its size and pixel type and only has the filter pasted at the
// origin; an image without data is rebuilt to take the filter's own size and type.
int PxImg::assign(const Pxf& filter) {
    if (hasData())
        return paste(filter, pxOffsetOrigin, pxPixelNull);
    PxImg rebuilt(filter, pxSizeAny);
    *this = rebuilt;
    return hasData();
}
