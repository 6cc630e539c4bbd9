/*
 * Carries out the file descriptor. A PxFileDescRep holds either a reading source, or for TIFF
 * writing a TiffOutput; writing to any other named format gets its source from the file services.
 * PxFileDesc is a handle that shares one rep through an atomic count and takes the static msLock
 * for every operation, including construction, copying and release, so reps are built, used and
 * deleted one call at a time. write hands the held lock down so the output may leave it.
 */
#include "px_file_desc.h"

#include "image_open.h"
#include "plugin_source.h"
#include "px_no_throw.h"
#include "pxf_window.h"
#include "tiff_output.h"

#include <cstring>

CsCriticalSection PxFileDesc::msLock;

// When nothing gets opened, both source_ and output_ stay null and isValid is 0. That happens for
// a null or empty path, or a nonzero mode with a null format name.
PxFileDescRep::PxFileDescRep(const char* path, const char* formatName, int mode) {
    if (!path || !*path)
        return;
    // A file that cannot be opened, for lack of memory too, leaves the
    // descriptor not valid.
    pxNoThrow(
        [&] {
            // Any nonzero mode counts as writing, and a non-TIFF name always goes to the file
            // services with mode 1.
            if (mode == 0) {
                source_ = openImageFile(path, formatName);
            } else if (formatName && std::strcmp(formatName, "TIFF") == 0) {
                output_ = std::make_unique<TiffOutput>(path);
            } else if (formatName) {
                source_ = openPluginSource(path, formatName, 1);
            }
            return 0;
        },
        0);
}

PxFileDescRep::~PxFileDescRep() = default;

int PxFileDescRep::isValid() const {
    return source_ != nullptr || (output_ && output_->valid());
}

PxSize PxFileDescRep::size() const {
    return source_ ? source_->format().size : PxSize{};
}

PxPixTyp PxFileDescRep::pixelType() const {
    return source_ ? source_->format().pixelType : PxPixTyp{};
}

CsSpace PxFileDescRep::colorSpace() const {
    return csSpaceOf(source_ ? source_->format().colorSpaceId : 0);
}

// A TIFF output takes precedence, so a writing descriptor reports "TIFF" even before anything is
// written.
const char* PxFileDescRep::formatName() const {
    if (output_)
        return "TIFF";
    return source_ ? source_->formatName() : "";
}

const char* PxFileDescRep::encodingName() const {
    if (output_)
        return output_->encodingName();
    return source_ ? source_->encodingName() : "";
}

int PxFileDescRep::setEncoding(const char* name) {
    return output_ ? output_->setEncoding(name) : 0;
}

// A whole size shares the source itself; any other size becomes a window of that size at the
// origin of the source.
Pxf PxFileDescRep::getFilter(PxSize size) const {
    if (!source_ || !source_->hasPixels())
        return Pxf();
    if (pxIsWholeSize(size))
        return Pxf(source_);
    return Pxf(newWindowFilter(source_, pxOffsetOrigin, size, pxPixelNull));
}

// The flags are not used here; the lock goes to the output so it can leave it during its final
// flush.
int PxFileDescRep::write(const Pxf& filter, int, CsLock& lock) {
    return output_ ? output_->write(filter, lock) : 0;
}

// A null value is refused before the output or source sees the id.
int PxFileDescRep::getAttribute(int id, void* value) {
    if (!value)
        return 0;
    if (output_)
        return output_->getAttribute(id, value);
    return source_ ? source_->getAttribute(id, value) : 0;
}

int PxFileDescRep::setAttribute(int id, const void* value) {
    if (!value)
        return 0;
    if (output_)
        return output_->setAttribute(id, value);
    return source_ ? source_->setAttribute(id, value) : 0;
}

// The rep starts with a count of 1, which the handle that receives it adopts.
PxFileDescRep* pxFileDescConstructor2(const char* path, const char* formatName, int mode) {
    return new PxFileDescRep(path, formatName, mode);
}

PxFileDesc::PxFileDesc(const char* path, const char* formatName, int mode) {
    CsLock lock(msLock);
    rep_ = pxFileDescConstructor2(path, formatName, mode);
}

PxFileDesc::PxFileDesc(const PxFileDesc& other) {
    CsLock lock(msLock);
    rep_ = other.rep_;
    if (rep_)
        rep_->refCount()->fetch_add(1);
}

// The copy is made before msLock is taken, since its constructor takes the lock too. After the
// swap, copy holds the old rep and releases it when the block ends, after this lock has gone.
PxFileDesc& PxFileDesc::operator=(const PxFileDesc& other) {
    if (this != &other) {
        PxFileDesc copy(other);
        CsLock lock(msLock);
        std::swap(rep_, copy.rep_);
    }
    return *this;
}

PxFileDesc::~PxFileDesc() {
    release();
}

// Only the handle that drops the last reference deletes the rep; this handle is set to null either
// way.
void PxFileDesc::release() {
    CsLock lock(msLock);
    if (rep_ && rep_->refCount()->fetch_sub(1) == 1)
        delete rep_;
    rep_ = nullptr;
}

int PxFileDesc::isValid() const {
    CsLock lock(msLock);
    return rep_ ? rep_->isValid() : 0;
}

PxSize PxFileDesc::size() const {
    CsLock lock(msLock);
    return rep_ ? rep_->size() : PxSize{};
}

PxPixTyp PxFileDesc::pixelType() const {
    CsLock lock(msLock);
    return rep_ ? rep_->pixelType() : PxPixTyp{};
}

CsSpace PxFileDesc::colorSpace() const {
    CsLock lock(msLock);
    return rep_ ? rep_->colorSpace() : CsSpace();
}

const char* PxFileDesc::formatName() const {
    CsLock lock(msLock);
    return rep_ ? rep_->formatName() : "";
}

const char* PxFileDesc::encodingName() const {
    CsLock lock(msLock);
    return rep_ ? rep_->encodingName() : "";
}

int PxFileDesc::setEncoding(const char* name) {
    CsLock lock(msLock);
    return rep_ ? rep_->setEncoding(name) : 0;
}

Pxf PxFileDesc::getFilter(PxSize size) const {
    CsLock lock(msLock);
    return rep_ ? rep_->getFilter(size) : Pxf();
}

int PxFileDesc::write(const Pxf& filter, int flags) {
    CsLock lock(msLock);
    return rep_ ? rep_->write(filter, flags, lock) : 0;
}

int PxFileDesc::getAttribute(int id, void* value) const {
    CsLock lock(msLock);
    return rep_ ? rep_->getAttribute(id, value) : 0;
}

int PxFileDesc::setAttribute(int id, const void* value) {
    CsLock lock(msLock);
    return rep_ ? rep_->setAttribute(id, value) : 0;
}
