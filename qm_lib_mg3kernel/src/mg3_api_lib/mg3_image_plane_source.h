#pragma once

#include "mg3_image_info.h"

#include <memory>

namespace Quillmark {

class ByteStream;
class MG3DatabaseImageReader;
class MG3PlanesetPacket;
class MG3PlaneStore;
class MG3SubblockDirectory;

// Opens the plane-set packet of one image, scans its token headers into a
// sub-block directory and makes plane stores over it. Every stream it reads
// is a duplicate of the container's, so that decoding never moves the
// position the container reads packets at: a stream that cannot be
// duplicated gives 2004.
class MG3ImagePlaneSource {
public:
    // The reader must be open and outlive the source.
    explicit MG3ImagePlaneSource(MG3DatabaseImageReader& reader);
    MG3ImagePlaneSource(const MG3ImagePlaneSource&) = delete;
    MG3ImagePlaneSource& operator=(const MG3ImagePlaneSource&) = delete;
    ~MG3ImagePlaneSource();

    // Once. 2010 opened twice or no plane-set packet for the image, 2004 no
    // stream to read it from, the database's and the scan's statuses.
    int open();
    bool isOpen() const { return directory_ != nullptr; }
    // Whether open found the image's plane-set packet (whatever its scan
    // then gave).
    bool foundPlaneset() const { return foundPlaneset_; }

    MG3DatabaseImageReader& imageReader() const { return *reader_; }
    // Valid once opened: the image's info with the plane-set packet's format.
    const MG3ImageInfo& imageInfo() const { return *info_; }

    // A store over the scanned directory reading through a stream of its
    // own; null before open or when no stream can be had. The store must
    // not outlive the source.
    std::unique_ptr<MG3PlaneStore> makePlaneStore();

private:
    std::unique_ptr<ByteStream> duplicateStream() const;

    MG3DatabaseImageReader* reader_;
    MG3PlanesetPacket* packet_ = nullptr;
    std::unique_ptr<MG3ImageInfo> info_;
    std::unique_ptr<MG3SubblockDirectory> directory_;
    bool opened_ = false;
    bool foundPlaneset_ = false;
};

} // namespace Quillmark
