#pragma once

#include "cs_space.h"
#include "px_lock.h"
#include "px_size.h"
#include "px_types.h"
#include "pxf.h"

#include <atomic>
#include <memory>
#include <string>

class ImageSource;
class TiffOutput;

// Write mode, set: pointer to a pw::FileCommit (platform/files) that lives
// until write() returns. The target is then replaced as one step of that
// commit, together with the files the caller put in it (an image and its
// world file), rather than on its own. Null: on its own again.
constexpr int pxOutputCommit = 16960;

// One opened image file. Made by pxFileDescConstructor2; reference-counted.
//
// Read mode (0): the format is found by content when no format name is
// given ("TIFF", "JFIF", "PNG", "BMP" natively, else the loaded file
// services), or taken from the name. Write mode (1): "TIFF" makes a TIFF
// output that creates nothing but a temporary file in the target's folder
// until write() succeeds; any other name goes to the file service that
// claims it, over the existing file opened read-write.
class PxFileDescRep {
public:
    PxFileDescRep(const char* path, const char* formatName, int mode);
    ~PxFileDescRep();
    PxFileDescRep(const PxFileDescRep&) = delete;
    PxFileDescRep& operator=(const PxFileDescRep&) = delete;

    std::atomic<int>* refCount() { return &count_; }

    int isValid() const;
    PxSize size() const;
    PxPixTyp pixelType() const;
    CsSpace colorSpace() const;
    // Never null: "" when unknown.
    const char* formatName() const;
    const char* encodingName() const;
    // Write mode: "UNCOMPRESSED", "MACPAINT PACKBITS" or "CCITT G4 2D"; 1
    // when accepted.
    int setEncoding(const char* name);
    // The file's pixels; a size other than pxSizeFull/pxSizeAny takes that
    // much from the top-left corner. Null without pixels.
    Pxf getFilter(PxSize size) const;
    // Write mode: writes the filter's pixels and replaces the target when
    // complete. May leave the lock before the final flush.
    int write(const Pxf& filter, int flags, CsLock& lock);
    // 1 when answered. Ids the library does not answer for this file go to
    // the file service's reader unchanged.
    int getAttribute(int id, void* value);
    int setAttribute(int id, const void* value);

private:
    std::atomic<int> count_{1};
    std::shared_ptr<ImageSource> source_;
    std::unique_ptr<TiffOutput> output_;
};

PxFileDescRep* pxFileDescConstructor2(const char* path, const char* formatName, int mode);

// Handle to a PxFileDescRep; every operation runs under msLock.
class PxFileDesc {
public:
    PxFileDesc() = default;
    // Adopts the reference the constructor function made.
    explicit PxFileDesc(PxFileDescRep* rep) : rep_(rep) {}
    PxFileDesc(const char* path, const char* formatName, int mode);
    PxFileDesc(const PxFileDesc& other);
    PxFileDesc& operator=(const PxFileDesc& other);
    ~PxFileDesc();

    // Drops this handle's reference; the handle becomes null.
    void release();
    bool isNull() const { return rep_ == nullptr; }

    int isValid() const;
    PxSize size() const;
    PxPixTyp pixelType() const;
    CsSpace colorSpace() const;
    // Valid while the descriptor lives; "" for a null handle.
    const char* formatName() const;
    const char* encodingName() const;
    int setEncoding(const char* name);
    Pxf getFilter(PxSize size) const;
    int write(const Pxf& filter, int flags);
    int getAttribute(int id, void* value) const;
    int setAttribute(int id, const void* value);

    PxFileDescRep* rep() const { return rep_; }

    static CsCriticalSection msLock;

private:
    PxFileDescRep* rep_ = nullptr;
};
