#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Quillmark {

class ByteStream;

// One pixel of a georeference record: count samples of sampleKind. Only kinds
// 5 (unsigned 8-bit) and 7 (unsigned 16-bit) carry values; any other kind
// keeps its count and kind alone.
class MG3PixelArray {
public:
    static constexpr std::uint8_t kBytes = 5;
    static constexpr std::uint8_t kWords = 7;

    // Stored form: 16-bit count, kind byte, then the samples (big-endian).
    // 2001 for a short read.
    int read(ByteStream& stream);

    // Kind 5 (bytes) or kind 7 (words) with these samples; false, leaving the
    // array as it was, for more than 65535 samples.
    bool set(std::span<const std::uint8_t> samples);
    bool set(std::span<const std::uint16_t> samples);

    std::uint16_t count() const { return count_; }
    std::uint8_t sampleKind() const { return sampleKind_; }
    bool hasValues() const { return sampleKind_ == kBytes || sampleKind_ == kWords; }
    // Sample i of a kind-5 or kind-7 array respectively; 0 when there is none.
    std::uint8_t byteAt(std::size_t i) const;
    std::uint16_t wordAt(std::size_t i) const;

    bool operator==(const MG3PixelArray&) const = default;

private:
    std::uint16_t count_ = 0;
    std::uint8_t sampleKind_ = 0;
    std::vector<std::uint16_t> samples_;
};

// Where an image lies on the ground and which pixels mark missing data and
// background: the blob of key (3, 0, image number).
struct MG3GeoRecord {
    bool hasTransform = false;
    double xOrigin = 0; // upper-left pixel
    double yOrigin = 0;
    double xEnd = 0; // far (lower-right) corner
    double yEnd = 0;
    double xResolution = 0; // ground units per pixel
    double yResolution = 0;
    bool hasNoDataPixel = false;
    std::optional<MG3PixelArray> noDataPixel;
    bool hasBackgroundPixel = false;
    std::optional<MG3PixelArray> backgroundPixel;
    bool hasTag = false;
    std::uint32_t tag = 0;

    // What a tile without a stored record counts as in a composite:
    // (0, 0) to (0, 0) at resolution 1.
    static MG3GeoRecord unstoredTile();

    // Origin (x0, y0), far corner (x1, y1), resolutions xStep and yStep.
    void setTransform(double x0, double y0, double x1, double y1, double xStep, double yStep);

    // Replaces this record with the one stored in stream: 2001 for a short
    // read, 2005 for flag bits 4 to 7 or a transform value that is not
    // finite. After a failure the record holds what was read before it.
    int read(ByteStream& stream);

    bool operator==(const MG3GeoRecord&) const = default;
};

// Widens accumulated to take in tile's extent (y runs downwards from the
// origin); false, leaving accumulated as it was, when the resolutions differ.
bool unionExtent(MG3GeoRecord& accumulated, const MG3GeoRecord& tile);

} // namespace Quillmark
