#pragma once

#include "correlation_source.h"

// "Image File" of TIFF images, from the first image file directory: either
// the private tag 33535, whose value is the offset of a directory of stored
// records (u16 count, then 12-byte entries: u16 record type, u16 unused,
// u32 item count, u32 offset; in the file's byte order, the record bodies
// themselves little-endian), or the GeoTIFF tags ModelPixelScale (33550),
// ModelTiepoint (33922) and the transformation matrix (ModelTransformation
// 34264, or the older matrix tag 33920; the later in the directory wins),
// with the raster type key of the GeoKeyDirectory (34735), which tells
// whether raster positions name a pixel's corner (PixelIsArea) or its
// centre (PixelIsPoint). One tie point places the image, with the pixel
// scale or one unit a pixel; without a tie point, a matrix that is a
// rotation with scaling places it as a world file of the same terms would.
namespace correlation {

enum TiffGeoreferenceTag : uint16_t {
    PrivateDirectoryTag = 33535,
    ModelPixelScaleTag = 33550,
    ModelMatrixTag = 33920,
    ModelTiepointTag = 33922,
    ModelTransformationTag = 34264,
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
