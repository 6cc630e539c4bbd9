/*
 * Assembles generation-3 test files as bytes. Each image becomes a header packet, an optional geo
 * record packet and an optional plane-set packet, whose tokens come from the coefficient pyramid
 * built from the image's pixels. Composites write an overview image followed by one such image per
 * tile. Metadata blocks are serialized as big-endian records and are added before any image
 * packets. The overview takes image number 0 and tiles take 1 upwards, and writeBytesToFile puts
 * the finished bytes on disk.
 */
#include "mg3_file_writer.h"

#include "forward_colour.h"
#include "subblock_order.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace mg3test {

namespace {

// Writes each value big-endian at its own width: float and double as their bit patterns in 4 and 8
// bytes, and integers through the unsigned type of the same size, so negative values keep their
// two's-complement bytes.
template <typename T> void putValues(Bytes& out, const std::vector<T>& values) {
    for (const T v : values) {
        if constexpr (std::is_same_v<T, float>)
            putBigEndian(out, std::bit_cast<std::uint32_t>(v), 4);
        else if constexpr (std::is_same_v<T, double>)
            putBigEndian(out, std::bit_cast<std::uint64_t>(v), 8);
        else
            putBigEndian(out, static_cast<std::make_unsigned_t<T>>(v), sizeof(T));
    }
}

// Raw values carry their own count; every other alternative counts its vector elements.
std::uint32_t valueCount(const MetadataValues& values) {
    return std::visit(
        [](const auto& v) -> std::uint32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, RawMetadataValues>)
                return v.count;
            else
                return static_cast<std::uint32_t>(v.size());
        },
        values);
}

// Defaults for an unset sample range: 15 bits means signed 16-bit, -32768..32767; 8 bits gives
// 0..255; any other width gives 0..65535.
std::int32_t defaultMinimum(unsigned bits) {
    return bits == 15 ? -32768 : 0;
}

std::int32_t defaultMaximum(unsigned bits) {
    return bits == 8 ? 255 : bits == 15 ? 32767 : 65535;
}

} // namespace

// correctionMagnitude and correctionSeed keep their defaults of 0 and 1, so corrections come only
// from image.correction and are zero without it. The header's rectangle becomes the pyramid's
// window.
PyramidSpec pyramidSpecOf(const Mg3ImageFile& image) {
    PyramidSpec spec;
    spec.levels = image.levels;
    spec.blockSize = image.blockSize;
    spec.transformType = image.transformType;
    spec.sampleMin = image.sampleMin.value_or(defaultMinimum(image.bitsPerSample));
    spec.sampleMax = image.sampleMax.value_or(defaultMaximum(image.bitsPerSample));
    spec.bitsPerSample = image.bitsPerSample;
    spec.colourType = image.colourType;
    spec.correction = image.correction;
    spec.window = image.rectangle;
    return spec;
}

CoefficientPyramid imagePyramid(const Mg3ImageFile& image) {
    // With no pixels the image is taken as all zero, with one plane per band at the image's size.
    if (image.pixels.empty())
        return buildPyramid(std::vector<Plane>(image.bands, Plane(image.width, image.height)),
                            pyramidSpecOf(image));
    if (image.pixels.size() != image.bands)
        throw std::invalid_argument("one pixel plane per band is needed");
    for (const Plane& p : image.pixels)
        if (p.width != image.width || p.height != image.height)
            throw std::invalid_argument("pixel planes must be of the image's size");
    return buildPyramid(image.pixels, pyramidSpecOf(image));
}

namespace {

// Largest absent run one token header holds: 5 + 7 + 7 + 8 value bits in
// the short form, 5 + 7 x 7 in the long one.
std::uint64_t longestRunOf(const PlanesetOptions& options) {
    // Example: short headers cap longestRun at 2^27 - 1 = 134217727, whatever options.longestRun
    // asks for.
    const unsigned bits = options.longHeaders ? 54 : 27;
    return std::min(options.longestRun, (std::uint64_t{1} << bits) - 1);
}

// The tokens of the image and the number of token positions.
std::pair<std::vector<PlacedToken>, std::uint64_t> imageTokens(const Mg3ImageFile& image) {
    const PyramidSpec spec = pyramidSpecOf(image);
    bool shifted = false;
    // A shift on any band makes subband 0 nonzero even for an all-zero image.
    for (unsigned b = 0; b < image.bands; ++b)
        shifted |= levelShiftOf(spec.transformType, b, spec.sampleMin, spec.sampleMax) != 0;
    // All-zero samples, no level shift and no correction give all-zero coefficients, so no token
    // is present and the positions are counted without building the pyramid. The type check keeps
    // the error buildPyramid would raise. Example: 5 blocks over all subbands, 3 bands and 32
    // planes give 480 positions.
    if (image.pixels.empty() && !shifted && !image.correction) {
        // Zero coefficients everywhere: every token is absent.
        if (!knownTransformType(spec.transformType))
            throw std::invalid_argument("unknown transform type");
        std::uint64_t blocks = 0;
        for (const SubbandSize& s :
             subbandSizes(image.width, image.height, image.levels, image.blockSize))
            blocks += std::uint64_t{s.blocksWide} * s.blocksHigh;
        return {{}, blocks * image.bands * image.coding.planeCount};
    }
    const CoefficientPyramid pyramid = imagePyramid(image);
    return {planeTokens(pyramid, image.planeset.ordering, image.coding),
            tokenPositions(pyramid, image.coding)};
}

PacketHeaderLayout layoutOf(std::uint8_t type, std::uint32_t id, std::uint32_t imageNumber) {
    PacketHeaderLayout layout;
    layout.type = type;
    layout.id = id;
    layout.imageNumber = imageNumber;
    return layout;
}

} // namespace

// Code for the variant's alternative, found by its index in the table; raw values give their own
// type.
std::uint32_t metadataTypeCode(const MetadataValues& values) {
    static constexpr std::uint32_t codes[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
    if (const auto* raw = std::get_if<RawMetadataValues>(&values))
        return raw->type;
    return codes[values.index()];
}

MetadataEntry MetadataBlock::endOfMetadata() {
    return {"IMAGE::EOM", std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{}};
}

// Record layout: a 4-byte leading word, the key bytes and a NUL, a 4-byte type code, a 4-byte
// count (countField overrides the real count), a 4-byte number of dimensions, each dimension in 4
// bytes, then the values. Without explicit dimensions, a single dimension equal to the count is
// written.
Bytes metadataRecordBytes(const MetadataEntry& entry) {
    Bytes out;
    putBigEndian(out, entry.leadingWord, 4);
    out.insert(out.end(), entry.key.begin(), entry.key.end());
    out.push_back(0);
    const std::uint32_t count = valueCount(entry.values);
    putBigEndian(out, metadataTypeCode(entry.values), 4);
    putBigEndian(out, entry.countField.value_or(count), 4);
    const std::vector<std::uint32_t> dimensions =
        entry.dimensions.value_or(std::vector<std::uint32_t>{count});
    putBigEndian(out, dimensions.size(), 4);
    for (const std::uint32_t d : dimensions)
        putBigEndian(out, d, 4);
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, RawMetadataValues>) {
                out.insert(out.end(), v.bytes.begin(), v.bytes.end());
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                // Each string is written with its own terminating NUL.
                for (const std::string& text : v) {
                    out.insert(out.end(), text.begin(), text.end());
                    out.push_back(0);
                }
            } else {
                putValues(out, v);
            }
        },
        entry.values);
    return out;
}

Bytes metadataBlockBytes(const MetadataBlock& block) {
    Bytes out;
    // Two 2-byte fields come first, then each entry's record in order, and the end record last
    // when it is set.
    putBigEndian(out, block.version, 2);
    putBigEndian(out, block.secondField, 2);
    for (const MetadataEntry& entry : block.entries) {
        const Bytes record = metadataRecordBytes(entry);
        out.insert(out.end(), record.begin(), record.end());
    }
    if (block.end) {
        const Bytes record = metadataRecordBytes(*block.end);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

GeoTransform placedTransform(double originX, double originY, double resolutionX, double resolutionY,
                             std::uint32_t width, std::uint32_t height) {
    // The transform spans from the first pixel's origin to the last pixel's: x grows and y shrinks
    // by the resolution per pixel. Example: origin (100, 200), resolution (2, 2) and 3 x 4 pixels
    // give x from 100 to 104 and y from 200 to 194.
    return {originX,
            originY,
            originX + (double(width) - 1) * resolutionX,
            originY - (double(height) - 1) * resolutionY,
            resolutionX,
            resolutionY};
}

GeoPixel pixelOf(const std::vector<std::uint16_t>& samples, unsigned bitsPerSample) {
    GeoPixel pixel;
    pixel.count = static_cast<std::uint16_t>(samples.size());
    pixel.kind = bitsPerSample == 8 ? 5 : 7;
    pixel.samples = samples;
    return pixel;
}

std::uint32_t presentedWidth(const Mg3ImageFile& image) {
    // The rectangle is inclusive on both ends, so x0 = 10 and x1 = 19 present 10 columns.
    return image.rectangle
               ? static_cast<std::uint32_t>(image.rectangle->x1 - image.rectangle->x0 + 1)
               : image.width;
}

std::uint32_t presentedHeight(const Mg3ImageFile& image) {
    return image.rectangle
               ? static_cast<std::uint32_t>(image.rectangle->y1 - image.rectangle->y0 + 1)
               : image.height;
}

ImageDescription imageHeader(const Mg3ImageFile& image) {
    // Rejects values that do not fit the header's fields: 16-bit bands and block size, 8-bit
    // levels and plane count.
    if (image.width == 0 || image.height == 0)
        throw std::invalid_argument("an image needs a width and a height");
    if (image.bands == 0 || image.bands > 0xFFFF)
        throw std::invalid_argument("an image needs 1 to 65535 bands");
    if (image.bitsPerSample != 8 && image.bitsPerSample != 15 && image.bitsPerSample != 16)
        throw std::invalid_argument("bits per sample must be 8, 15 or 16");
    if (image.levels > 0xFF || image.blockSize == 0 || image.blockSize > 0xFFFF)
        throw std::invalid_argument("level count or block size out of range");
    if (image.coding.planeCount > 0xFF)
        throw std::invalid_argument("plane count out of range");
    const PyramidSpec spec = pyramidSpecOf(image);
    ImageDescription d;
    // Flag 2 is always set, together with the plane-set options' token prefix flags and, when a
    // rectangle is given, the rectangle flag.
    d.flags = 2 | tokenPrefixFlags(image.planeset) |
              (image.rectangle ? ImageDescription::kRectangleFlag : 0);
    d.width = image.width;
    d.height = image.height;
    d.levels = static_cast<std::uint8_t>(image.levels);
    d.bands = static_cast<std::uint16_t>(image.bands);
    d.planeCount = static_cast<std::uint8_t>(image.coding.planeCount);
    d.blockSize = static_cast<std::uint16_t>(image.blockSize);
    d.bitsPerSample = static_cast<std::uint8_t>(image.bitsPerSample);
    d.sampleMin = static_cast<std::uint32_t>(spec.sampleMin);
    d.sampleMax = static_cast<std::uint32_t>(spec.sampleMax);
    // A negative colour type picks a default by band count: 1 grey, 3 RGB, 4 CMYK, anything else
    // multispectral.
    int colour = image.colourType;
    if (colour < 0)
        colour = image.bands == 1   ? kColourGrey
                 : image.bands == 3 ? kColourRgb
                 : image.bands == 4 ? kColourCmyk
                                    : kColourMultispectral;
    d.colourType = static_cast<std::uint8_t>(colour);
    d.auxiliaryByte = image.auxiliaryByte;
    d.transformType = static_cast<std::uint8_t>(image.transformType);
    d.wrapFlag = image.wrapFlag;
    d.codingMode = image.codingMode;
    d.classByte = image.classByte;
    d.rectangle = image.rectangle;
    // editHeader runs last, so its changes override every field filled above, the checked ones
    // included.
    if (image.editHeader)
        image.editHeader(d);
    return d;
}

void appendImagePackets(Mg3StreamBuilder& stream, const Mg3ImageFile& image,
                        std::uint32_t imageNumber) {
    stream.packet(layoutOf(1, 0, imageNumber), headerPacketBody(imageHeader(image)));
    if (image.geoRecord)
        stream.packet(geoRecordLayout(imageNumber),
                      lengthBlobBody(geoRecordBytes(*image.geoRecord)));
    // Without a plane-set, only the header packet and the geo record are written.
    if (!image.writePlaneset)
        return;
    PlanesetOptions options = image.planeset;
    // The run limit is capped to what one token header can hold before tokens are placed.
    options.longestRun = longestRunOf(options);
    const auto [tokens, positions] = imageTokens(image);
    PacketHeaderLayout layout = planesetHeaderLayout(options);
    layout.imageNumber = imageNumber;
    // The body depends on the size of the encoded packet header, so the layout is encoded once
    // with a zero argument to measure it.
    const std::size_t headerSize = encodePacketHeader(layout, 0).size();
    stream.packet(layout, planesetPacketBody(options, headerSize, tokens, positions));
}

void appendMetadataPacket(Mg3StreamBuilder& stream, const MetadataBlock& block) {
    stream.packet(layoutOf(2, 1, 0), lengthBlobBody(metadataBlockBytes(block)));
}

void appendRangePacket(Mg3StreamBuilder& stream, std::uint32_t imageNumber, const Bytes& body) {
    stream.packet(layoutOf(7, 0, imageNumber), body);
}

Bytes writeImageFile(const Mg3ImageFile& image) {
    Mg3StreamBuilder stream;
    if (image.metadata)
        appendMetadataPacket(stream, *image.metadata);
    appendImagePackets(stream, image, 0);
    return stream.bytes();
}

GeoTransform tileTransform(const Mg3CompositeFile& mosaic, const Mg3CompositeTile& tile) {
    // A tile's column and row are pixel offsets, scaled by the resolution to place its origin.
    return placedTransform(mosaic.originX + double(tile.column) * mosaic.resolutionX,
                           mosaic.originY - double(tile.row) * mosaic.resolutionY,
                           mosaic.resolutionX, mosaic.resolutionY, presentedWidth(tile.image),
                           presentedHeight(tile.image));
}

Bytes writeCompositeFile(const Mg3CompositeFile& mosaic) {
    if (mosaic.tiles.empty() && !mosaic.overview)
        throw std::invalid_argument("a composite needs tiles or an overview");
    // The tiles' bounding box, the mosaic's origin included.
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Starting the box at 0 keeps the origin inside it even when every tile lies to its right or
    // below. Example: tiles 4 pixels wide at columns 5 and 10 give x0 = 0 and x1 = 14.
    for (const Mg3CompositeTile& tile : mosaic.tiles) {
        x0 = std::min(x0, tile.column);
        y0 = std::min(y0, tile.row);
        x1 = std::max(x1, tile.column + std::int64_t{presentedWidth(tile.image)});
        y1 = std::max(y1, tile.row + std::int64_t{presentedHeight(tile.image)});
    }
    constexpr std::int64_t kMost = std::numeric_limits<std::uint32_t>::max();
    Mg3ImageFile overview;
    if (mosaic.overview) {
        overview = *mosaic.overview;
    } else {
        // Without an overview, the first tile lends its format, and the overview gets a plane-set
        // only when the tiles do.
        const Mg3ImageFile& first = mosaic.tiles.front().image;
        overview.bands = first.bands;
        overview.bitsPerSample = first.bitsPerSample;
        overview.colourType = first.colourType;
        overview.sampleMin = first.sampleMin;
        overview.sampleMax = first.sampleMax;
        overview.levels = first.levels;
        overview.blockSize = first.blockSize;
        overview.transformType = first.transformType;
        overview.writePlaneset = mosaic.tilePlanesets;
    }
    // A zero width or height is filled from the bounding box, which must then fit a 32-bit header
    // field.
    if (overview.width == 0 || overview.height == 0) {
        if (x1 - x0 > kMost || y1 - y0 > kMost)
            throw std::invalid_argument("the tiles' bounding box is too large for a header");
        if (overview.width == 0)
            overview.width = static_cast<std::uint32_t>(x1 - x0);
        if (overview.height == 0)
            overview.height = static_cast<std::uint32_t>(y1 - y0);
    }
    if (mosaic.overviewGeoRecord) {
        if (!overview.geoRecord)
            overview.geoRecord = GeoRecordDescription{};
        // The overview's transform starts at the box's top-left corner in mosaic coordinates.
        if (!overview.geoRecord->transform)
            overview.geoRecord->transform = placedTransform(
                mosaic.originX + double(x0) * mosaic.resolutionX,
                mosaic.originY - double(y0) * mosaic.resolutionY, mosaic.resolutionX,
                mosaic.resolutionY, overview.width, overview.height);
    }

    Mg3StreamBuilder stream;
    if (mosaic.metadata)
        appendMetadataPacket(stream, *mosaic.metadata);
    appendImagePackets(stream, overview, 0);
    std::uint32_t imageNumber = 0;
    for (const Mg3CompositeTile& tile : mosaic.tiles) {
        Mg3ImageFile image = tile.image;
        // With tilePlanesets off, each tile gets only its header and geo record. Every tile gets a
        // transform from its column and row unless it already brings one.
        if (!mosaic.tilePlanesets)
            image.writePlaneset = false;
        if (!image.geoRecord)
            image.geoRecord = GeoRecordDescription{};
        if (!image.geoRecord->transform)
            image.geoRecord->transform = tileTransform(mosaic, tile);
        // Tiles are numbered from 1 upwards in order, after the overview's image number 0.
        appendImagePackets(stream, image, ++imageNumber);
    }
    return stream.bytes();
}

// Writes to path plus ".partial" and renames that file onto path only after a successful flush. If
// the write or the rename fails, the temporary file is removed and std::runtime_error is thrown.
void writeBytesToFile(const std::string& path, const Bytes& bytes) {
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + path + ": " + error.message());
    }
}

void writeImageFile(const Mg3ImageFile& image, const std::string& path) {
    writeBytesToFile(path, writeImageFile(image));
}

void writeCompositeFile(const Mg3CompositeFile& mosaic, const std::string& path) {
    writeBytesToFile(path, writeCompositeFile(mosaic));
}

} // namespace mg3test
