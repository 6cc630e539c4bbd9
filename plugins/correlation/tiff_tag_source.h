#pragma once

#include "correlation_source.h"

// "Image File" of TIFF images, from the first image file directory: either
// the private tag 33535, whose value is the offset of a directory of stored
// records (u16 count, then 12-byte entries: u16 record type, u16 unused,
// u32 item count, u32 offset; in the file's byte order, the record bodies
// themselves little-endian), or the GeoTIFF tags ModelPixelScale (33550),
// ModelTiepoint (33922) and ModelTransformation (33920), with the raster
// type key of the GeoKeyDirectory (34735), which tells whether the tie point
// names a pixel's corner (PixelIsArea) or its centre (PixelIsPoint).
namespace correlation {

enum TiffGeoreferenceTag : uint16_t {
    PrivateDirectoryTag = 33535,
    ModelPixelScaleTag = 33550,
    ModelTransformationTag = 33920,
    ModelTiepointTag = 33922,
    GeoKeyDirectoryTag = 34735,
};

class TiffTagSource final : public CorrelationSource {
public:
    // The first of those tags in the directory decides which form is read
    // (the tags are sorted, so the private directory wins) and is noted in
    // the file.
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
    // The names of the private directory's named long bodies; none for
    // GeoTIFF tags.
    bool entryNames(CorrelationFile& file, CorrelationNameList& names) const override;
};

} // namespace correlation
