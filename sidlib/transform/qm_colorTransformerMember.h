#pragma once

#include "qm_colorTransformer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Quillmark {

// A pair that converts whole rows of pixels without tables (same bytes as
// its pixel routine): convertRow (source row, samples from pixel to pixel,
// destination row, samples from pixel to pixel, pixels), after
// prepareRows once per transform.
template <typename Pair>
concept RowConvertingPair = requires(Pair& pair, const typename Pair::SourceSample* source,
                                     uint8_t* destination) {
    pair.prepareRows();
    pair.convertRow(source, ptrdiff_t{}, destination, ptrdiff_t{}, int64_t{});
};

// One conversion for one source sample type: the pair type does the
// per-pixel work, inlined into the walk over rows and pixels, or converts
// whole rows where it can.
template <typename Pair> class ColorTransformerMember final : public ColorTransformer {
    using Sample = typename Pair::SourceSample;

public:
    void transform() override {
        prepare();
        if constexpr (RowConvertingPair<Pair>) {
            if (!sourceTable_.hasEntries() && !destinationTable_.hasEntries()) {
                pair_.prepareRows();
                walkRows();
                return;
            }
        }
        walkPixels();
    }

    // transform() pixel by pixel through the pair's pixel routine, whatever
    // else the pair offers: the reference its row routine is held to.
    void transformEachPixel() {
        prepare();
        walkPixels();
    }

private:
    void prepare() {
        checkBuffersAndTables();
        pair_.setUp(destinationSetUpLayout(), sourceSetUpLayout());
        checkSourceAlignment();
        pair_.applyWindowAndLevel(settings_);
    }

    void walkPixels() {
        if (sourceTable_.hasEntries())
            walkWithDestination(
                [this](const uint8_t* row, int64_t column) { return tableEntry(row, column); });
        else
            walkWithDestination([step = source_.pixelStep()](const uint8_t* row, int64_t column) {
                return reinterpret_cast<const Sample*>(row) + column * step;
            });
    }

    // The rectangle converted: the overlap of both sizes.
    int64_t rows() const {
        return std::min(source_.dimensions.height(), destination_.dimensions.height());
    }
    int64_t columns() const {
        return std::min(source_.dimensions.width(), destination_.dimensions.width());
    }

    void walkRows() {
        const int64_t height = rows(), width = columns();
        const ptrdiff_t sourceStep = source_.pixelStep();
        const ptrdiff_t destinationStep = destination_.pixelStep();
        for (int64_t r = 0; r < height; ++r)
            pair_.convertRow(reinterpret_cast<const Sample*>(source_.row(r)), sourceStep,
                             destination_.row(r), destinationStep, width);
    }

    void checkSourceAlignment() const {
        if (sourceTable_.hasEntries())
            return;
        const bool aligned = reinterpret_cast<uintptr_t>(source_.buffer) % alignof(Sample) == 0 &&
                             source_.rowStride % int64_t(alignof(Sample)) == 0;
        if (!aligned)
            throwCatalogueText(Message::bufferPropertiesMismatch);
    }

    // The table entry that source pixel (row, column) indexes; indices
    // beyond the table give its last entry.
    const Sample* tableEntry(const uint8_t* row, int64_t column) const {
        const int32_t bytes = source_.layout.bytesPerSample();
        const uint8_t* pixel = row + column * source_.pixelStep() * bytes;
        uint32_t index = 0;
        if (bytes == 1) {
            index = *pixel;
        } else if (bytes == 2) {
            uint16_t value;
            std::memcpy(&value, pixel, sizeof value);
            index = value;
        } else {
            std::memcpy(&index, pixel, sizeof index);
        }
        const auto last = uint32_t(sourceTable_.entryCount() - 1);
        return reinterpret_cast<const Sample*>(sourceTable_.entry(int32_t(std::min(index, last))));
    }

    template <typename SourcePixel> void walkWithDestination(SourcePixel sourcePixel) {
        if (destinationTable_.hasEntries()) {
            walk(sourcePixel, [this](const Sample* s, uint8_t* d, std::array<uint8_t, 4>& colour) {
                pair_.convert(s, colour.data());
                const int32_t index = destinationTable_.nearestEntry(colour.data());
                d[0] = uint8_t(std::clamp(index, 0, 255));
            });
        } else {
            walk(sourcePixel, [this](const Sample* s, uint8_t* d, std::array<uint8_t, 4>&) {
                pair_.convert(s, d);
            });
        }
    }

    template <typename SourcePixel, typename ConvertPixel>
    void walk(SourcePixel sourcePixel, ConvertPixel convertPixel) {
        const int64_t height = rows(), width = columns();
        const ptrdiff_t destinationStep = destination_.pixelStep();
        for (int64_t r = 0; r < height; ++r) {
            std::array<uint8_t, 4> colour{};
            const uint8_t* sourceRow = source_.row(r);
            uint8_t* destinationRow = destination_.row(r);
            for (int64_t i = 0; i < width; ++i)
                convertPixel(sourcePixel(sourceRow, i), destinationRow + i * destinationStep,
                             colour);
        }
    }

    Pair pair_;
};

} // namespace Quillmark
