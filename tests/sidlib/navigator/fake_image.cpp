/*
 * Builds the fake image and, when no metadata is given, a handle over a null database, so
 * getMetadata always has one to dereference.
 */
#include "fake_image.h"

namespace Quillmark::test {

FakeImage::FakeImage(const ImageShape& shape, std::unique_ptr<MetadataHandle> metadata)
    : shape_(shape),
      metadata_(metadata ? std::move(metadata) : std::make_unique<MetadataHandle>(nullptr)) {}

} // namespace Quillmark::test
