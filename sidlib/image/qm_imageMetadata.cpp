/*
 * Converts metadata values into image properties: saturated numbers, bits per sample, palettes and
 * single pixels. Two sample writers differ in strictness. readSample takes each value through its
 * typed getter, while convertSample goes through double and saturates. lookupTableFromRecord uses
 * the strict one for INPUT_LUT grids and pixelFromRecord uses the saturating one. flatRecordValue
 * lets a record's rows be read as one flat run.
 */
#include "qm_imageMetadata.h"

#include "qm_exception.h"
#include "qm_pixelLayout.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace Quillmark {

namespace {

// value truncated toward zero and saturated to [low, high]; NaN gives 0.
double saturatingTrunc(double value, double low, double high) {
    if (std::isnan(value))
        return 0;
    // Truncation comes before clamping, so 255.9 gives 255 and -0.5 gives 0 for the uint8 range.
    return std::clamp(std::trunc(value), low, high);
}

template <typename Sample> void putSample(uint8_t* at, Sample sample) {
    std::memcpy(at, &sample, sizeof sample);
}

// A metadata value as one sample of the type, read with the type's getter.
void readSample(uint8_t* at, const MetadataValue& value, int32_t sampleType) {
    switch (sampleType) {
    case SampleType::uint8:
        return putSample(at, value.asUInt8());
    case SampleType::uint16:
        return putSample(at, value.asUInt16());
    default:
        // Float samples accept any numeric value, narrowed by saturatingFloat.
        return putSample(at, saturatingFloat(value.asDouble()));
    }
}

// A metadata value converted to one sample of the type.
void convertSample(uint8_t* at, const MetadataValue& value, int32_t sampleType) {
    const double number = value.asDouble();
    switch (sampleType) {
    case SampleType::uint8:
        // For example 300.7 gives 255 and -4 gives 0.
        return putSample(at, uint8_t(saturatingTrunc(number, 0, UINT8_MAX)));
    case SampleType::uint16:
        return putSample(at, uint16_t(saturatingTrunc(number, 0, UINT16_MAX)));
    default:
        return putSample(at, saturatingFloat(number));
    }
}

bool isImageSampleType(int32_t sampleType) {
    return sampleType == SampleType::uint8 || sampleType == SampleType::uint16 ||
           sampleType == SampleType::float32;
}

// Every one of the first rows holds at least width values.
bool holdsGrid(const MetadataRecord& record, int64_t width, int64_t rows) {
    if (int64_t(record.rowCount()) < rows)
        return false;
    for (int64_t row = 0; row < rows; ++row)
        if (int64_t(record.values(size_t(row)).size()) < width)
            return false;
    return true;
}

} // namespace

int32_t saturatingInt32(double value) {
    // For example 3e9 gives INT32_MAX and -2.9 gives -2.
    return int32_t(saturatingTrunc(value, INT32_MIN, INT32_MAX));
}

float saturatingFloat(double value) {
    // NaN passes through as float NaN; infinities clamp to plus or minus FLT_MAX.
    if (std::isnan(value))
        return float(value);
    return float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

int32_t significantBitsOfWindow(double window) {
    const auto largest = double(uint64_t(1) << 32);
    // Window 256 leaves 255, whose bit width is 8; window 2 leaves 1, giving 1 bit.
    const auto below = int64_t(saturatingTrunc(window, 0, largest)) - 1;
    return below <= 0 ? 0 : int32_t(std::bit_width(uint64_t(below)));
}

int32_t imageSampleBits(int32_t sampleType, std::optional<int32_t> declaredBits,
                        std::optional<double> window) {
    if (declaredBits && sampleType != SampleType::float32)
        return *declaredBits >= 2 ? *declaredBits : 8;
    if (window)
        return significantBitsOfWindow(*window);
    return 8;
}

const MetadataValue* flatRecordValue(const MetadataRecord& record, int64_t k) {
    const int64_t width = record.dimensions().width();
    if (width <= 0 || k < 0)
        return nullptr;
    // For width 3, k = 7 is row 2, column 1.
    const MetadataRecord::Row& row = record.values(size_t(k / width));
    const auto column = size_t(k % width);
    return column < row.size() ? &row[column] : nullptr;
}

ColorLookupTable lookupTableFromRecord(const MetadataRecord& record, const ColorSpace& colorSpace,
                                       int32_t sampleType) {
    const int64_t width = record.dimensions().width();
    const int32_t entries = record.dimensions().height();
    // Constructing the table with an unsupported type throws its "Illegal sample type." exception,
    // so that comes before any grid check.
    if (!isImageSampleType(sampleType)) // the table refuses it
        return ColorLookupTable(colorSpace, 0, sampleType, nullptr);
    // With every one of the first entries rows holding width values, each flat index below width
    // times entries is present, so the dereference below never meets null.
    if (!holdsGrid(record, width, entries))
        throw DataFormatException();
    const int64_t bands = std::max(0, colorSpace.bandCount());
    // Bands beyond the record's width stay zero. For RGB with width 3 and 256 entries, sample 1 of
    // entry 5 is flat value 261, row 87, column 0.
    const int64_t samples = std::min(width, bands);
    const int64_t sampleBytes = bytesPerSampleOf(sampleType);
    std::vector<uint8_t> bytes(size_t(entries * bands * sampleBytes));
    for (int64_t e = 0; e < entries; ++e)
        for (int64_t s = 0; s < samples; ++s)
            readSample(&bytes[size_t((e * bands + s) * sampleBytes)],
                       *flatRecordValue(record, s * entries + e), sampleType);
    return ColorLookupTable(colorSpace, entries, sampleType,
                            bytes.empty() ? nullptr : bytes.data());
}

std::vector<uint8_t> pixelFromRecord(const MetadataRecord& record, int32_t bands,
                                     int32_t sampleType) {
    const MetadataRecord::Row& values = record.values(0);
    if (!isImageSampleType(sampleType) || bands < 0 || values.size() < size_t(bands))
        return {};
    const int32_t sampleBytes = bytesPerSampleOf(sampleType);
    // For uint16 and 3 bands this is 6 bytes, band i at byte 2i.
    std::vector<uint8_t> pixel(size_t(bands) * size_t(sampleBytes));
    for (int32_t i = 0; i < bands; ++i)
        convertSample(&pixel[size_t(i) * size_t(sampleBytes)], values[size_t(i)], sampleType);
    return pixel;
}

} // namespace Quillmark
