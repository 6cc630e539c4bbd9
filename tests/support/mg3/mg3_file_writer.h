#pragma once

// Whole generation-3 MrSID files for tests, written from the format's byte
// layouts: file header, header packet, classical metadata block,
// georeference record and plane-set packet, for single images and for
// composites whose tiles are placed by their georeference records.
//
// A single image:
//   mg3test::Mg3ImageFile image;
//   image.width = 64;  image.height = 48;  image.bands = 3;
//   image.levels = 2;  image.transformType = 10;          // RGB through YIQ
//   image.pixels = mg3test::planesFromInterleaved(rgb, 64, 48, 3);
//   image.geoRecord = mg3test::GeoRecordDescription{};
//   image.geoRecord->transform = mg3test::placedTransform(5000, 9000, 2.5, 2.5, 64, 48);
//   image.geoRecord->noData = mg3test::pixelOf({0, 0, 0}, 8);
//   image.metadata = mg3test::MetadataBlock{};
//   image.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.5}});
//   mg3test::Bytes file = mg3test::writeImageFile(image);   // or writeImageFile(image, path)
//
// Other layouts (packets in another order, two blobs of one key, embedded
// tiles) come from the pieces: an Mg3StreamBuilder with appendImagePackets,
// appendMetadataPacket and appendRangePacket.
//
// A composite: image 0 describes the whole mosaic and is itself an entry of
// the tile list (zero pixels unless given); tiles 1..N are placed at pixel
// offsets from the mosaic's upper-left corner, each given a georeference
// record from the placement:
//   mg3test::Mg3CompositeFile mosaic;
//   mosaic.originX = 0;  mosaic.originY = 199;  mosaic.resolutionX = mosaic.resolutionY = 1;
//   mosaic.tiles.push_back({tileImage, 0, 0});
//   mosaic.tiles.push_back({otherTile, 100, 0});
//   mg3test::Bytes file = mg3test::writeCompositeFile(mosaic);
//
// Without pixels an image is all zeros: for transform types without a level
// shift (all but 19 and 20) its plane-set packet holds only absent tokens and
// is made without any wavelet work, so headers of any size are cheap; with
// writePlaneset false there is no plane-set packet at all (enough to open).
// Invalid descriptions throw std::invalid_argument; fields that only a
// damaged file holds (unknown colour types, level offsets above the level
// count, odd resolutions, unknown metadata types) are written as given.

#include "coefficient_pyramid.h"
#include "mg3_geo_record_builder.h"
#include "mg3_stream_builder.h"
#include "planeset_writer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mg3test {

// ---- classical metadata block ---------------------------------------------

// Values of one record, by stored type: 1 u8, 2 u16, 3 u32, 5 text, 6 float,
// 7 double, 8 s8, 9 s16, 10 s32.
struct RawMetadataValues {
    std::uint32_t type = 4;  // any code; written as it stands
    std::uint32_t count = 0; // the count field
    Bytes bytes;             // written after the dimensions as they stand
};
using MetadataValues =
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>,
                 std::vector<std::string>, std::vector<float>, std::vector<double>,
                 std::vector<std::int8_t>, std::vector<std::int16_t>, std::vector<std::int32_t>,
                 RawMetadataValues>;

// The stored type code of the values (RawMetadataValues: its own code).
std::uint32_t metadataTypeCode(const MetadataValues& values);

struct MetadataEntry {
    MetadataEntry() = default;
    MetadataEntry(std::string name, MetadataValues stored,
                  std::optional<std::vector<std::uint32_t>> sizes = {})
        : key(std::move(name)), values(std::move(stored)), dimensions(std::move(sizes)) {}

    std::string key;
    MetadataValues values;
    // Dimension sizes; default one dimension of the value count. An empty
    // vector writes no dimensions; more than ten may be written on purpose.
    std::optional<std::vector<std::uint32_t>> dimensions;
    std::uint32_t leadingWord = 0;           // the unused 32-bit field before the key
    std::optional<std::uint32_t> countField; // stored instead of the value count
};

struct MetadataBlock {
    std::uint16_t version = 1;
    std::uint16_t secondField = 0;
    std::vector<MetadataEntry> entries;
    // Written after the entries; nullopt leaves the block without an end.
    // Default "IMAGE::EOM", type 3, count 0, no dimensions.
    std::optional<MetadataEntry> end = endOfMetadata();

    static MetadataEntry endOfMetadata();
};

// One record's bytes: leading word, key and zero byte, type, count,
// dimension count, dimensions, values (texts each with its zero byte).
Bytes metadataRecordBytes(const MetadataEntry& entry);
// The block: version, second field, records, end record.
Bytes metadataBlockBytes(const MetadataBlock& block);

// ---- georeference helpers -------------------------------------------------

// The transform of an image whose upper-left pixel is at (originX, originY),
// x growing right and y falling downwards by the resolutions: the far corner
// is (originX + (width - 1) resX, originY - (height - 1) resY).
GeoTransform placedTransform(double originX, double originY, double resolutionX, double resolutionY,
                             std::uint32_t width, std::uint32_t height);

// A no-data or background pixel: kind 5 (bytes) for 8-bit images, else 7.
GeoPixel pixelOf(const std::vector<std::uint16_t>& samples, unsigned bitsPerSample);

// ---- pixels ---------------------------------------------------------------

// Band planes from band-interleaved samples (width x height x bands values).
template <typename T>
std::vector<Plane> planesFromInterleaved(const std::vector<T>& samples, std::uint32_t width,
                                         std::uint32_t height, unsigned bands) {
    std::vector<Plane> planes(bands, Plane(width, height));
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        for (unsigned b = 0; b < bands; ++b)
            planes[b].samples[i] = static_cast<std::int32_t>(samples.at(i * bands + b));
    return planes;
}

// ---- one image --------------------------------------------------------------

// Colour types of the header packet.
enum Mg3ColourType : int {
    kColourGrey = 1,
    kColourMultispectral = 5,
    kColourYiq = 8,
    kColourYiqk = 9,
    kColourRgb = 10,
    kColourCmyk = 11,
    kColourRgbk = 12,
};

struct Mg3ImageFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bands = 1;
    unsigned bitsPerSample = 8; // 8 (unsigned), 15 (signed 16-bit) or 16 (unsigned)
    int colourType = -1;        // -1: grey for 1 band, RGB for 3, CMYK for 4, else multispectral
    // Sample range; default the whole range of the sample type.
    std::optional<std::int32_t> sampleMin, sampleMax;
    unsigned levels = 0;
    unsigned blockSize = 64;
    int transformType = 1; // 1, 4, 7, 10, 13, 16, 19 or 20 (see forward_colour.h)
    std::uint32_t wrapFlag = 0;
    std::uint8_t codingMode = 0;
    std::uint8_t classByte = 1;
    std::uint8_t auxiliaryByte = 0;
    // Rectangle (inclusive, in pixels of the image levelOffset levels down)
    // and level offset: the image presents that part of that level. Its
    // plane-set packet codes only what a decoder reads for it.
    std::optional<ImageDescription::Rectangle> rectangle;

    // One plane per band of width x height samples; empty: all zeros.
    std::vector<Plane> pixels;
    bool writePlaneset = true;
    PlanesetOptions planeset;     // ordering, kind, token prefixes
    PlaneCoding coding;           // lossless by default
    PyramidCorrection correction; // approximation corrections (none by default)

    std::optional<GeoRecordDescription> geoRecord; // blob (3, 0, image number)
    std::optional<MetadataBlock> metadata;         // blob (1, 0, 0); single images only

    // Last say over the header packet's fields (bits per sample, flags, ...).
    std::function<void(ImageDescription&)> editHeader;
};

// What the writer codes: the pyramid's spec (its window the image's
// rectangle) and the pyramid of the pixels (or of zeros). expectedLevel
// (coefficient_pyramid.h) of the pyramid and image.coding gives what a
// decoder must produce.
PyramidSpec pyramidSpecOf(const Mg3ImageFile& image);
CoefficientPyramid imagePyramid(const Mg3ImageFile& image);

// The size the image presents: its rectangle's when it has one.
std::uint32_t presentedWidth(const Mg3ImageFile& image);
std::uint32_t presentedHeight(const Mg3ImageFile& image);

// The header packet's description of the image.
ImageDescription imageHeader(const Mg3ImageFile& image);

// The packets of one image under image number n, appended to a stream:
// header packet (1, 0, 0, n), georeference record (2, 3, 0, n) when given,
// plane-set packet (4, 0, 0, n) when written. The metadata block is not
// written here.
void appendImagePackets(Mg3StreamBuilder& stream, const Mg3ImageFile& image,
                        std::uint32_t imageNumber);

// The packet (2, 1, 0, 0) holding a metadata block.
void appendMetadataPacket(Mg3StreamBuilder& stream, const MetadataBlock& block);

// A range packet (7, 0, 0, n) whose body is an embedded image's bytes: a
// composite tile of the embedded kind.
void appendRangePacket(Mg3StreamBuilder& stream, std::uint32_t imageNumber, const Bytes& body);

// File header "msid" 3.0.26.113, the metadata packet when given, then image
// 0's packets.
Bytes writeImageFile(const Mg3ImageFile& image);

// ---- composites -------------------------------------------------------------

struct Mg3CompositeTile {
    Mg3ImageFile image;      // its transform is set from the placement unless it has one
    std::int64_t column = 0; // pixel offset of its upper-left corner in the mosaic
    std::int64_t row = 0;
};

struct Mg3CompositeFile {
    double originX = 0;
    double originY = 0;
    double resolutionX = 1;
    double resolutionY = 1;
    std::vector<Mg3CompositeTile> tiles; // image numbers 1, 2, ... in this order

    // Image 0, the mosaic. Not set: zero pixels over the tiles' bounding box
    // (which includes the mosaic's origin), with the first tile's bands,
    // sample type and range, colour and transform types, levels and block
    // size. Set: written as given, but a width or height of 0 takes the
    // bounding box's.
    std::optional<Mg3ImageFile> overview;
    bool overviewGeoRecord = true; // image 0 records the mosaic's extent
    bool tilePlanesets = true;     // false: no plane-set packets (opening only)
    std::optional<MetadataBlock> metadata;
};

// The georeference transform of a tile at its placement in the mosaic.
GeoTransform tileTransform(const Mg3CompositeFile& mosaic, const Mg3CompositeTile& tile);

Bytes writeCompositeFile(const Mg3CompositeFile& mosaic);

// ---- files ------------------------------------------------------------------

// Writes bytes to path (replaced when present); throws std::runtime_error.
void writeBytesToFile(const std::string& path, const Bytes& bytes);
void writeImageFile(const Mg3ImageFile& image, const std::string& path);
void writeCompositeFile(const Mg3CompositeFile& mosaic, const std::string& path);

} // namespace mg3test
