/*
 * A palette stores its entries in one zero-initialised byte vector, an entry being band count
 * times bytes-per-sample bytes. Entry e starts at e times entryBytes(). The layout is fixed at
 * construction and is always pixel-interleaved. The constructor accepts only the three sample
 * types that nearestOf is instantiated for, so nearestEntry needs no other cases.
 */
#include "qm_colorLookupTable.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <cstring>
#include <limits>

namespace Quillmark {

namespace {

constexpr MessageCode illegalSampleType = 0x1000187;
constexpr MessageCode invalidIndex = 0x1000159;
constexpr MessageCode invalidProperties = 0x100018b;

bool hasNearestSearch(int32_t sampleType) {
    return sampleType == SampleType::uint8 || sampleType == SampleType::uint16 ||
           sampleType == SampleType::float32;
}

// Samples are copied out with memcpy because the byte vector gives no alignment for uint16 or
// float reads.
template <typename Sample>
int32_t nearestOf(const uint8_t* entries, int32_t entryCount, size_t bands, const void* pixel) {
    const auto* wanted = static_cast<const Sample*>(pixel);
    const size_t entryBytes = bands * sizeof(Sample);
    // Starting at infinity lets entry 0 always take the lead; the strict less-than below keeps the
    // first of equal distances.
    double best = std::numeric_limits<double>::infinity();
    int32_t bestIndex = -1;
    for (int32_t e = 0; e < entryCount; ++e) {
        double sum = 0.0;
        for (size_t b = 0; b < bands; ++b) {
            Sample sample;
            std::memcpy(&sample, entries + size_t(e) * entryBytes + b * sizeof(Sample),
                        sizeof sample);
            const double difference = double(wanted[b]) - double(sample);
            sum += difference * difference;
        }
        if (sum < best) {
            best = sum;
            bestIndex = e;
        }
    }
    return bestIndex;
}

} // namespace

ColorLookupTable::ColorLookupTable(const ColorSpace& colorSpace, int32_t entryCount,
                                   int32_t sampleType, const void* samples)
    : layout_(PixelLayout::pixelInterleaved, colorSpace, sampleType), entryCount_(entryCount) {
    if (!hasNearestSearch(sampleType))
        throw Exception(lookupMessage(illegalSampleType));
    if (entryCount < 0)
        throw InvalidArgumentException(lookupMessage(invalidIndex));
    // With zero bands or zero entries the vector stays empty, so hasEntries() is false even when
    // the entry count is positive.
    samples_.assign(size_t(entryCount) * entryBytes(), 0);
    // Exactly entryCount times entryBytes bytes are read from samples; the caller must supply that
    // many.
    if (samples && !samples_.empty())
        std::memcpy(samples_.data(), samples, samples_.size());
}

size_t ColorLookupTable::entryBytes() const {
    return size_t(layout_.bandCount()) * size_t(layout_.bytesPerSample());
}

const uint8_t* ColorLookupTable::entry(int32_t index) const {
    if (!hasEntries() || index < 0 || index >= entryCount_)
        return nullptr;
    return samples_.data() + size_t(index) * entryBytes();
}

void ColorLookupTable::setEntry(int32_t index, const PixelValue& pixel) {
    if (index < 0 || index >= entryCount_)
        throw InvalidArgumentException(lookupMessage(invalidIndex));
    // Only the first entryBytes bytes of the pixel are copied; extra sample bytes are ignored.
    if (pixel.sampleBytes() < entryBytes())
        throw InvalidArgumentException(lookupMessage(invalidProperties));
    if (entryBytes() > 0)
        std::memcpy(samples_.data() + size_t(index) * entryBytes(), pixel.samples(), entryBytes());
}

int32_t ColorLookupTable::nearestEntry(const void* pixel) const {
    if (!hasEntries())
        return -1;
    const auto bands = size_t(layout_.colorSpace().bandCount());
    switch (layout_.sampleType()) {
    case SampleType::uint8:
        return nearestOf<uint8_t>(samples_.data(), entryCount_, bands, pixel);
    case SampleType::uint16:
        return nearestOf<uint16_t>(samples_.data(), entryCount_, bands, pixel);
    // Only float remains here: the constructor refuses other types, and a default table has no
    // entries and has already returned -1.
    default:
        return nearestOf<float>(samples_.data(), entryCount_, bands, pixel);
    }
}

} // namespace Quillmark
