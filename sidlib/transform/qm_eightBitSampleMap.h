#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace Quillmark {

// What an 8-bit member does to each sample of a conversion that maps every
// band on its own (the default conversion): a fixed function of the 8-bit
// value, kept as a 256-entry table made from the pair's own scaleSample.
// Rows are then copied (the identity: no window or level) or looked up,
// with the same bytes as the pixel-by-pixel walk.
class EightBitSampleMap {
public:
    // Fills the table from pair.scaleSample unless the pair's ranges and
    // scale are those it was last made from.
    template <typename Pair> void update(const Pair& pair) {
        const Key key{pair.sourceMinimum, pair.sourceMaximum, pair.destinationMinimum,
                      pair.destinationMaximum, pair.scale};
        if (made_ && key == key_)
            return;
        identity_ = true;
        for (int v = 0; v < 256; ++v) {
            table_[size_t(v)] = pair.scaleSample(double(v));
            identity_ = identity_ && table_[size_t(v)] == v;
        }
        key_ = key;
        made_ = true;
    }

    // Converts `columns` pixels of `bands` bands: destination band k of
    // each pixel at destinationBands[k], from source band sourceBands[k].
    // Steps count samples from one pixel to the next.
    void convertRow(const uint8_t* source, ptrdiff_t sourceStep, const ptrdiff_t* sourceBands,
                    uint8_t* destination, ptrdiff_t destinationStep,
                    const ptrdiff_t* destinationBands, size_t bands, int64_t columns) const {
        if (identity_ &&
            sameWholePixels(sourceStep, sourceBands, destinationStep, destinationBands, bands)) {
            std::memcpy(destination, source, size_t(columns) * bands);
            return;
        }
        switch (bands) {
        case 1:
            return mapBands<1>(source, sourceStep, sourceBands, destination, destinationStep,
                               destinationBands, columns);
        case 2:
            return mapBands<2>(source, sourceStep, sourceBands, destination, destinationStep,
                               destinationBands, columns);
        case 3:
            return mapBands<3>(source, sourceStep, sourceBands, destination, destinationStep,
                               destinationBands, columns);
        case 4:
            return mapBands<4>(source, sourceStep, sourceBands, destination, destinationStep,
                               destinationBands, columns);
        default:
            return;
        }
    }

private:
    using Key = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, float>;

    // Whether both sides hold exactly the converted bands in the same
    // places, so that whole rows of pixels are the same bytes.
    static bool sameWholePixels(ptrdiff_t sourceStep, const ptrdiff_t* sourceBands,
                                ptrdiff_t destinationStep, const ptrdiff_t* destinationBands,
                                size_t bands) {
        if (sourceStep != destinationStep || sourceStep != ptrdiff_t(bands))
            return false;
        unsigned covered = 0;
        for (size_t k = 0; k < bands; ++k) {
            if (sourceBands[k] != destinationBands[k] || sourceBands[k] < 0 ||
                sourceBands[k] >= ptrdiff_t(bands))
                return false;
            covered |= 1u << sourceBands[k];
        }
        return covered == (1u << bands) - 1;
    }

    template <size_t Bands>
    void mapBands(const uint8_t* source, ptrdiff_t sourceStep, const ptrdiff_t* sourceBands,
                  uint8_t* destination, ptrdiff_t destinationStep,
                  const ptrdiff_t* destinationBands, int64_t columns) const {
        std::array<ptrdiff_t, Bands> from, to;
        for (size_t k = 0; k < Bands; ++k) {
            from[k] = sourceBands[k];
            to[k] = destinationBands[k];
        }
        if (identity_) {
            for (int64_t i = 0; i < columns; ++i)
                for (size_t k = 0; k < Bands; ++k)
                    destination[i * destinationStep + to[k]] = source[i * sourceStep + from[k]];
            return;
        }
        for (int64_t i = 0; i < columns; ++i)
            for (size_t k = 0; k < Bands; ++k)
                destination[i * destinationStep + to[k]] = table_[source[i * sourceStep + from[k]]];
    }

    std::array<uint8_t, 256> table_{};
    bool identity_ = false;
    bool made_ = false;
    Key key_{};
};

} // namespace Quillmark
