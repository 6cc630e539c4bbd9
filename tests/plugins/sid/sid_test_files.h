#pragma once

#include "mg3_file_writer.h"
#include "mrsid_file_image.h"
#include "qm_mrsidImage.h"
#include "temp_folder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sidtest {

// A generation-3 image of width x height pixels whose sample of band b at
// (x, y) is patternSample(x, y, b), with `levels` levels. Without pixels
// (pixels = false) only its headers are written: enough to open.
mg3test::Mg3ImageFile patternImage(uint32_t width, uint32_t height, unsigned bands, unsigned levels,
                                   bool pixels = true);
uint8_t patternSample(uint64_t x, uint64_t y, unsigned band);

// Writes the image into the folder under name; answers the path.
std::string writeImage(const TempFolder& folder, const std::string& name,
                       const mg3test::Mg3ImageFile& image);

// The text of a world file of the given lines.
std::string lines(const std::vector<std::string>& values);

// The rectangle (x, y, width, height) of the image at the level decoded
// directly through a navigator of its own, in the tiles' layout: rows of
// width pixels packed one after another.
std::vector<uint8_t> directRegion(Quillmark::MrSIDImage& image, int32_t level, int32_t x, int32_t y,
                                  int32_t width, int32_t height);

// Tile `index` of an image of width x height pixels at the current level
// (its pixels in `region`, as directRegion gives the whole level): 0xFF
// beyond the image and in the fourth sample of four.
std::vector<uint8_t> expectedTile(const std::vector<uint8_t>& region, int32_t width, int32_t height,
                                  int index, int pixelBytes);

// A region decode: its rectangle at the level and the scene's row stride.
struct DecodedRegion {
    int32_t x, y, width, height;
    uint64_t stride;
};

// A MrSID file image whose region decoders note every decode, around the
// image's own decoders.
class CountingFileImage final : public Quillmark::MrSIDFileImage {
public:
    CountingFileImage(const std::string& path, std::vector<DecodedRegion>& decodes);
    std::unique_ptr<Quillmark::RegionDecoder> createRegionDecoder() override;

private:
    std::vector<DecodedRegion>& decodes_;
};

} // namespace sidtest
