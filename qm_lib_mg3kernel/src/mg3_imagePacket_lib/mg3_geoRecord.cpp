/*
 * Reads a georeference record. A flag byte selects which parts follow, in this order: a transform
 * of six doubles, a 32-bit tag, a no-data pixel array and a background pixel array. Each pixel
 * array is a count, a kind byte and big-endian samples, widened to 16-bit values in memory.
 * unionExtent merges the extents of tiles that share both resolutions.
 */
#include "mg3_geoRecord.h"

#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace Quillmark {

namespace {

constexpr std::uint8_t kTransformFlag = 1;
constexpr std::uint8_t kTagFlag = 2;
constexpr std::uint8_t kNoDataFlag = 4;
constexpr std::uint8_t kBackgroundFlag = 8;
constexpr std::uint8_t kKnownFlags = 15;

bool readDouble(MG3StreamIO& io, double& value) {
    std::uint64_t bits = 0;
    if (!io.readUInt64(bits))
        return false;
    value = std::bit_cast<double>(bits);
    return true;
}

int readPixelArray(ByteStream& stream, std::optional<MG3PixelArray>& array) {
    // Emplaced before reading, so after a failure the optional holds the partly read array.
    array.emplace();
    return array->read(stream);
}

} // namespace

int MG3PixelArray::read(ByteStream& stream) {
    *this = MG3PixelArray();
    MG3StreamIO io(stream);
    if (!io.readUInt16(count_) || !io.readUInt8(sampleKind_))
        return MG3Status::readFailure;
    // Other kinds carry no sample bytes, so such an array takes just its three header bytes.
    if (!hasValues())
        return MG3Status::ok;
    // Kind 7 takes two bytes per sample. For count 2 and bytes 01 02 03 04, the samples are 0x0102
    // and 0x0304.
    const unsigned width = sampleKind_ == kWords ? 2 : 1;
    // At most 65535 samples of two bytes: the buffer stays small.
    std::vector<std::uint8_t> bytes(std::size_t{count_} * width);
    if (!io.readBytes(bytes.data(), bytes.size()))
        return MG3Status::readFailure;
    samples_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i)
        samples_[i] = width == 2 ? static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1])
                                 : bytes[i];
    return MG3Status::ok;
}

bool MG3PixelArray::set(std::span<const std::uint8_t> samples) {
    // count_ is 16 bits, so larger spans are refused before anything changes.
    if (samples.size() > std::numeric_limits<std::uint16_t>::max())
        return false;
    count_ = static_cast<std::uint16_t>(samples.size());
    sampleKind_ = kBytes;
    samples_.assign(samples.begin(), samples.end());
    return true;
}

bool MG3PixelArray::set(std::span<const std::uint16_t> samples) {
    if (samples.size() > std::numeric_limits<std::uint16_t>::max())
        return false;
    count_ = static_cast<std::uint16_t>(samples.size());
    sampleKind_ = kWords;
    samples_.assign(samples.begin(), samples.end());
    return true;
}

std::uint8_t MG3PixelArray::byteAt(std::size_t i) const {
    // A kind-7 array read through byteAt yields 0, as does an index past the end.
    return sampleKind_ == kBytes && i < samples_.size() ? static_cast<std::uint8_t>(samples_[i])
                                                        : 0;
}

std::uint16_t MG3PixelArray::wordAt(std::size_t i) const {
    return sampleKind_ == kWords && i < samples_.size() ? samples_[i] : 0;
}

MG3GeoRecord MG3GeoRecord::unstoredTile() {
    MG3GeoRecord record;
    // Zero extent with unit resolutions.
    record.setTransform(0, 0, 0, 0, 1.0, 1.0);
    return record;
}

void MG3GeoRecord::setTransform(double x0, double y0, double x1, double y1, double xStep,
                                double yStep) {
    xOrigin = x0;
    yOrigin = y0;
    xEnd = x1;
    yEnd = y1;
    xResolution = xStep;
    yResolution = yStep;
    hasTransform = true;
}

int MG3GeoRecord::read(ByteStream& stream) {
    *this = MG3GeoRecord();
    MG3StreamIO io(stream);
    std::uint8_t flags = 0;
    if (!io.readUInt8(flags))
        return MG3Status::readFailure;
    // The flags are stored before the range check. For example, flags 0x13 (19) returns
    // unsupportedRecord with hasTransform and hasTag already true but no values read.
    hasTransform = (flags & kTransformFlag) != 0;
    hasTag = (flags & kTagFlag) != 0;
    hasNoDataPixel = (flags & kNoDataFlag) != 0;
    hasBackgroundPixel = (flags & kBackgroundFlag) != 0;
    if (flags > kKnownFlags)
        return MG3Status::unsupportedRecord;
    if (hasTransform) {
        // The stream order is x origin, y origin, x end, y end, x resolution, y resolution.
        for (double* value : {&xOrigin, &yOrigin, &xEnd, &yEnd, &xResolution, &yResolution})
            if (!readDouble(io, *value))
                return MG3Status::readFailure;
        // All six values are read before any is checked, so a non-finite value still consumes the
        // whole transform.
        for (double value : {xOrigin, yOrigin, xEnd, yEnd, xResolution, yResolution})
            if (!std::isfinite(value))
                return MG3Status::unsupportedRecord;
    }
    if (hasTag && !io.readUInt32(tag))
        return MG3Status::readFailure;
    if (hasNoDataPixel)
        if (const int status = readPixelArray(stream, noDataPixel); status != 0)
            return status;
    if (hasBackgroundPixel)
        return readPixelArray(stream, backgroundPixel);
    return MG3Status::ok;
}

bool unionExtent(MG3GeoRecord& accumulated, const MG3GeoRecord& tile) {
    // The resolutions must be exactly equal doubles.
    if (tile.xResolution != accumulated.xResolution || tile.yResolution != accumulated.yResolution)
        return false;
    // minmax takes both corners of both extents, whatever their order. For example, accumulated x
    // 0..10, y 10..0 and tile x 10..20, y 5..-5 give x 0..20, yOrigin 10, yEnd -5.
    const auto [xLeast, xGreatest] =
        std::minmax({accumulated.xOrigin, accumulated.xEnd, tile.xOrigin, tile.xEnd});
    const auto [yLeast, yGreatest] =
        std::minmax({accumulated.yOrigin, accumulated.yEnd, tile.yOrigin, tile.yEnd});
    accumulated.xOrigin = xLeast;
    accumulated.xEnd = xGreatest;
    accumulated.yOrigin = yGreatest;
    accumulated.yEnd = yLeast;
    return true;
}

} // namespace Quillmark
