#pragma once

#include "qm_pixelLayout.h"
#include "qm_pixelValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

// A palette: entry count entries of one pixel each (band count x bytes per
// sample bytes, pixel-interleaved, in colour-space order) with a
// nearest-colour search.
class ColorLookupTable {
public:
    // Default layout, no entries.
    ColorLookupTable() = default;
    // Entries copied from samples, or zero when samples is null. Throws
    // Exception "Illegal sample type." unless the sample type is unsigned
    // 8-bit, unsigned 16-bit or float, and InvalidArgumentException for a
    // negative entry count.
    ColorLookupTable(const ColorSpace& colorSpace, int32_t entryCount, int32_t sampleType,
                     const void* samples);
    ColorLookupTable(const ColorLookupTable&) = default;
    ColorLookupTable& operator=(const ColorLookupTable&) = default;
    virtual ~ColorLookupTable() = default;

    const PixelLayout& layout() const { return layout_; }
    int32_t entryCount() const { return entryCount_; }
    bool hasEntries() const { return !samples_.empty(); }
    size_t entryBytes() const;
    // The samples of one entry, or null for an index outside the table.
    const uint8_t* entry(int32_t index) const;

    // Copies one entry's worth of the pixel's samples into entry index.
    // Throws InvalidArgumentException for an index outside the table or a
    // pixel with fewer sample bytes than an entry.
    void setEntry(int32_t index, const PixelValue& pixel);

    // The index of the entry nearest to pixel (one pixel of the table's
    // sample type, in colour-space order) by the sum of squared sample
    // differences; the first of equal distances wins. -1 without entries.
    int32_t nearestEntry(const void* pixel) const;

private:
    PixelLayout layout_;
    int32_t entryCount_ = 0;
    std::vector<uint8_t> samples_;
};

} // namespace Quillmark
