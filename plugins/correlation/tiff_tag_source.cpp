/*
 * Reads an image's placement from tags of the first TIFF image file directory, in one of two
 * forms. isPresent picks the form by the first matching tag and notes it in the CorrelationFile.
 * read and entryNames then go by that note, so isPresent must run first on the same file. The
 * private form reads stored records through the directory that tag 33535 points to and lists its
 * named bodies. The GeoTIFF form builds the placement from a tie point and pixel scale, or hands a
 * transformation matrix to the world-file code.
 */
#include "tiff_tag_source.h"

#include "correlation_file.h"
#include "display_percentages.h"
#include "model_transformation.h"
#include "stored_colour.h"
#include "stored_records.h"
#include "stream_bytes.h"
#include "tiff_directory.h"
#include "world_file_source.h"

#include <algorithm>
#include <cmath>

namespace correlation {

namespace {

constexpr size_t kPrivateEntrySize = 12;
constexpr uint64_t kPixelScaleValues = 3;
constexpr uint64_t kMatrixValues = 16;
constexpr uint64_t kTiePointValues = 6;
constexpr size_t kGeoKeySize = 4; // id, location, count, value
constexpr uint16_t kRasterTypeKey = 1025;
constexpr uint16_t kPixelIsPoint = 2;

// One 12-byte entry of the private directory; the two bytes after the type are skipped.
struct PrivateEntry {
    uint16_t type = 0;
    uint32_t items = 0;
    uint32_t offset = 0;
};

struct PrivateDirectory {
    Order order = Order::Little;
    std::vector<PrivateEntry> entries;
};

// The directory the last tag 33535 points to.
std::optional<PrivateDirectory> readPrivateDirectory(PxStream& stream) {
    const auto tiff = readFirstTiffDirectory(stream);
    if (!tiff)
        return std::nullopt;
    std::optional<uint64_t> at;
    for (const TiffEntry& entry : tiff->entries) {
        if (entry.tag == PrivateDirectoryTag)
            at = entry.value;
    }
    if (!at)
        return std::nullopt;
    uint8_t countBytes[2];
    if (!readAt(stream, *at, countBytes, sizeof countBytes))
        return std::nullopt;
    const Order order = tiff->order;
    const uint16_t count = loadU16(countBytes, order);
    // The count is read first so that all entries come in one read: a count of 3 asks for 36 bytes
    // starting two bytes past the offset, and a directory running past the file's end fails as a
    // whole.
    const auto bytes = readBytesAt(stream, *at + 2, uint64_t{count} * kPrivateEntrySize);
    if (!bytes)
        return std::nullopt;
    PrivateDirectory directory{order, {}};
    for (size_t i = 0; i < count; ++i) {
        // Type, item count and offset lie at bytes 0, 4 and 8 of the entry, in the file's byte
        // order.
        const uint8_t* e = bytes->data() + i * kPrivateEntrySize;
        directory.entries.push_back(
            {loadU16(e, order), loadU32(e + 4, order), loadU32(e + 8, order)});
    }
    return directory;
}

bool readPrivateRecord(CorrelationFile& file, CorrelationRecord& record) {
    PxStream& stream = *file.stream();
    const auto directory = readPrivateDirectory(stream);
    if (!directory)
        return false;
    // The wanted record decides which entries count: the unnamed long record for the image's own
    // placement, otherwise a named long body matching record.entryName. Colour blocks are read
    // either way, and the later of several wins.
    const bool unnamed = file.wantsUnnamedEntry(record);
    bool placed = false;
    std::optional<LongBody> colourBody;
    ColourBlock colour;
    for (const PrivateEntry& entry : directory->entries) {
        if (entry.type == ColourBlockType) {
            const auto bytes = readBytesAt(stream, entry.offset, kColourBlockSize);
            if (!bytes)
                return false;
            colour = decodeColourBlock(bytes->data());
        } else if (entry.type == UnnamedLongRecordType && unnamed) {
            const auto bytes = readBytesAt(stream, entry.offset, kUnnamedLongRecordSize);
            if (!bytes)
                return false;
            colourBody = decodeLongBody(bytes->data() + kRecordWordsSize);
            applyLongRecord(*colourBody, record);
            placed = true;
        } else if (entry.type == NamedLongBodyType && !unnamed) {
            // An empty result means no body has the name, which is not an error; a failed read is.
            const auto found =
                findNamedBody(stream, entry.offset, entry.items, kLongBodySize, record.entryName);
            if (!found)
                return false;
            if (!found->empty()) {
                colourBody = decodeLongBody(found->data());
                applyLongRecord(*colourBody, record);
            }
        }
    }
    // The image's own record must be there; a named one may be missing.
    if (unnamed && !placed)
        return false;
    // Colour is applied only when a long body was applied and the last colour block read has a
    // nonzero flag word; gamma and brightness are first turned into fade and contrast percentages.
    if (colourBody && colour.flagWord != 0) {
        const DisplayPercentages percentages =
            fitDisplayPercentages(colourBody->gamma, colourBody->brightness);
        record.fadePercent = percentages.fade;
        record.contrastPercent = percentages.contrast;
        applyStoredColour(*colourBody, colour, ColourLevels::AsStored, record);
    } else {
        record.colourFlag = 0;
    }
    return true;
}

bool privateRecordNames(CorrelationFile& file, CorrelationNameList& names) {
    PxStream& stream = *file.stream();
    const auto directory = readPrivateDirectory(stream);
    // A file without a usable private directory simply has no names, so the listing still
    // succeeds.
    if (!directory)
        return true;
    for (const PrivateEntry& entry : directory->entries) {
        if (entry.type != NamedLongBodyType)
            continue;
        // All bodies of an entry are fetched at once, so an item count running past the file's end
        // fails the whole listing. Names from several entries are appended in directory order.
        const auto bodies =
            readBytesAt(stream, entry.offset, uint64_t{entry.items} * kLongBodySize);
        if (!bodies)
            return false;
        for (size_t i = 0; i < entry.items; ++i)
            names.push_back(bodyName(bodies->data() + i * kLongBodySize, kLongBodySize));
    }
    return true;
}

// The doubles of a GeoTIFF tag, which must be of type DOUBLE; `least`
// values at least are read, all of them when `least` is 0.
std::optional<std::vector<double>> geoTiffValues(PxStream& stream, const TiffDirectory& tiff,
                                                 const TiffEntry& entry, uint64_t least) {
    // With `least` above zero, readTiffDoubles fails when the entry holds fewer, so a pixel scale
    // needs 3 doubles and a matrix 16.
    if (entry.type != TiffDouble)
        return std::nullopt;
    return readTiffDoubles(stream, tiff, entry, least > 0 ? least : entry.count);
}

// True when the key directory holds the raster type PixelIsPoint, stored in
// the directory itself (location 0). A directory that is missing, damaged or
// silent on the raster type means PixelIsArea, the default.
bool rasterIsPoint(PxStream& stream, const TiffDirectory& tiff, const TiffEntry& entry) {
    // At least the four-short header block is needed, which also keeps the block count below from
    // going under one.
    if (entry.type != TiffShort || entry.count < kGeoKeySize)
        return false;
    const auto values = readTiffShorts(stream, tiff, entry, entry.count);
    if (!values)
        return false;
    // The header is a key's size: version, revision, minor revision, count.
    const size_t keys = std::min<size_t>((*values)[3], values->size() / kGeoKeySize - 1);
    // The key count is capped by the blocks actually read: 12 shorts give three blocks, so at most
    // 2 keys, whatever the header claims.
    for (size_t k = 1; k <= keys; ++k) {
        const uint16_t* key = values->data() + k * kGeoKeySize;
        if (key[0] == kRasterTypeKey)
            return key[1] == 0 && key[3] == kPixelIsPoint;
    }
    return false;
}

bool readGeoTiff(CorrelationFile& file, CorrelationRecord& record) {
    PxStream& stream = *file.stream();
    const auto tiff = readFirstTiffDirectory(stream);
    if (!tiff)
        return false;
    std::optional<std::vector<double>> scale;
    std::vector<double> tiePoints;
    std::optional<std::vector<double>> matrix;
    bool pixelIsPoint = false;
    // A failed scale, tie point or matrix read fails the whole read, but a damaged key directory
    // only falls back to PixelIsArea.
    for (const TiffEntry& entry : tiff->entries) {
        if (entry.tag == ModelPixelScaleTag) {
            scale = geoTiffValues(stream, *tiff, entry, kPixelScaleValues);
            if (!scale)
                return false;
        } else if (entry.tag == ModelTiepointTag) {
            auto values = geoTiffValues(stream, *tiff, entry, 0);
            if (!values)
                return false;
            tiePoints = std::move(*values);
        } else if (entry.tag == ModelMatrixTag || entry.tag == ModelTransformationTag) {
            matrix = geoTiffValues(stream, *tiff, entry, kMatrixValues);
            if (!matrix)
                return false;
        } else if (entry.tag == GeoKeyDirectoryTag) {
            pixelIsPoint = rasterIsPoint(stream, *tiff, entry);
        }
    }
    // Raster positions count from the upper-left corner; a PixelIsPoint
    // position names a pixel's centre, half a pixel further in.
    const double inward = pixelIsPoint ? 0.5 : 0.0;
    // A matrix places the image only without a tie point.
    if (tiePoints.size() < kTiePointValues && matrix) {
        // The shift passed is 0.5 for PixelIsArea and 0 for PixelIsPoint.
        const auto terms = rotationWithScalingTerms(*matrix, 0.5 - inward);
        return terms && placeByTerms(*terms, record);
    }
    // Integer division: 0 to 5 values (also no tie point and no matrix) give 0, 6 to 11 count as
    // one tie point, and 12 or more as several.
    if (tiePoints.size() / kTiePointValues != 1)
        return false; // none, or more than one tie point
    const double i = tiePoints[0] + inward, j = tiePoints[1] + inward;
    const double x = tiePoints[3], y = tiePoints[4];
    const double sx = scale ? (*scale)[0] : 1.0;
    const double sy = scale ? (*scale)[1] : 1.0;
    // Example, PixelIsArea, tie point (10, 20, 0, 1000, 5000, 0), scale (2, 3), height 100:
    // originX = 1000 − 20 = 980 and originY = 5000 + 60 − 300 = 4760, the bottom edge, since rows
    // grow downward while ground y grows upward.
    const double values[] = {1 / sx, 1 / sy, x - i * sx, y + j * sy - record.height * sy};
    // A zero scale gives an infinite inverse, and a NaN propagates; either rejects the placement
    // before the record is touched.
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    record.pixelsPerUnitX = values[0];
    record.pixelsPerUnitY = values[1];
    record.scaleX = 1.0;
    record.scaleY = 1.0;
    record.originX = values[2];
    record.originY = values[3];
    record.groundUnits = GroundUnitsNotStated;
    return true;
}

} // namespace

bool TiffTagSource::isPresent(CorrelationFile& file) const {
    const auto tiff = file.stream() ? readFirstTiffDirectory(*file.stream()) : std::nullopt;
    if (!tiff)
        return false;
    for (const TiffEntry& entry : tiff->entries) {
        if (entry.tag == PrivateDirectoryTag) {
            file.notePrivateDirectory();
            return true;
        }
        if (entry.tag == ModelPixelScaleTag || entry.tag == ModelMatrixTag ||
            entry.tag == ModelTiepointTag || entry.tag == ModelTransformationTag) {
            file.noteGeoTiffTags();
            return true;
        }
    }
    return false;
}

bool TiffTagSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    if (!file.stream())
        return false;
    // The form was noted by isPresent; when neither was noted, the read fails.
    if (file.geoTiffTagsFound())
        return readGeoTiff(file, record);
    return file.privateDirectoryFound() && readPrivateRecord(file, record);
}

bool TiffTagSource::entryNames(CorrelationFile& file, CorrelationNameList& names) const {
    names.clear();
    // GeoTIFF tags carry no named records, so the list stays empty and the call succeeds.
    if (file.geoTiffTagsFound() || !file.stream())
        return true;
    return privateRecordNames(file, names);
}

} // namespace correlation
