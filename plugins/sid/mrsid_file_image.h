#pragma once

#include "delegating_image.h"
#include "qm_fileSpecification.h"
#include "qm_stream.h"
#include "sdw_world_file.h"

#include <memory>

namespace Quillmark {

namespace detail {
// Holds the file's stream; a base class ahead of the image, so that the
// inner image, which reads from it, is always destroyed first.
struct OwnedImageStream {
    explicit OwnedImageStream(Stream* stream) : ownedStream(stream) {}
    std::unique_ptr<Stream> ownedStream;
};
} // namespace detail

// A MrSID file opened by its path. After the header an optional world file
// beside the image ("name.SDW", else "name.sdw") overrides the
// georeference stored in the image.
class MrSIDFileImage : private detail::OwnedImageStream, public DelegatingImage {
public:
    // Opens the file (a large-file stream above 0x7fffffff bytes) and reads
    // it; throws as DelegatingImage::createInnerImage does.
    MrSIDFileImage(const FileSpecification& file, int32_t decodeOption);
    ~MrSIDFileImage() override;

    const FileSpecification& getFileSpecification() const { return fileSpecification_; }
    // What the world file beside the image gave (nothing without one).
    const SdwWorldFile& worldFile() const { return worldFile_; }

private:
    void open();
    void readWorldFile();

    FileSpecification fileSpecification_;
    SdwWorldFile worldFile_;
};

} // namespace Quillmark
