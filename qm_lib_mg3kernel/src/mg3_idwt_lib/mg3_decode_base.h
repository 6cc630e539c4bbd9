#pragma once

#include "mg3_color_transform.h"
#include "mg3_image_info.h"
#include "mg3_plane_token.h"
#include "mg3_subblock_cache.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG3InterruptAdapter;
class MG3PlaneStore;
class MG3ProgressAdapter;

// The block row of one subband held for the synthesis: rows y0..y1 and
// columns x0..x1 of the subband, one buffer per band (row stride x1 - x0 + 1).
struct MG3BlockRow {
    std::uint32_t x0 = 1, x1 = 0;
    std::uint32_t y0 = 1, y1 = 0; // empty: nothing held
    std::vector<std::vector<std::int32_t>> samples;

    bool holds(std::uint32_t row, std::uint32_t first, std::uint32_t last) const {
        return x0 == first && x1 == last && y0 <= row && row <= y1;
    }
};

// One block row per subband: the synthesis reads every subband row after
// row, so each block row is decoded once per column range.
class MG3BlockRowCache {
public:
    MG3BlockRowCache(unsigned subbandCount, std::uint16_t bands);

    MG3BlockRow& row(unsigned subband) { return rows_[subband]; }

private:
    std::vector<MG3BlockRow> rows_;
};

// Serves rows of subband samples: decodes the sub-blocks that hold them,
// adds the level shift to the lowest subband and runs the inverse colour
// transform over every decoded block row.
class DecodeBase {
public:
    // Decoded sub-blocks kept for later rectangles of the same image.
    static constexpr std::size_t kKeptSubblockBytes = std::size_t{16} << 20;

    // info and store must outlive the object; the adapters are not owned.
    DecodeBase(const MG3ImageInfo& info, MG3PlaneStore& store,
               MG3ProgressAdapter* progress = nullptr, MG3InterruptAdapter* interrupt = nullptr);
    DecodeBase(const DecodeBase&) = delete;
    DecodeBase& operator=(const DecodeBase&) = delete;
    ~DecodeBase();

    void setProgressAdapter(MG3ProgressAdapter* adapter) { progress_ = adapter; }
    void setInterruptAdapter(MG3InterruptAdapter* adapter) { interrupt_ = adapter; }

    // 0 when the image can be decoded; 2014 for transform types without a
    // routine, colour transforms on fewer than 3 bands, or a block geometry
    // that cannot be addressed.
    int check() const { return check_; }

    const MG3ImageInfo& info() const { return info_; }
    std::uint16_t bands() const { return bands_; }

    // rows[band] points at columns first..last of the subband's row, valid
    // until the next call for that subband. A subband beyond the image's
    // gives status 0 and null pointers; rows or columns outside it 2009.
    int getRows(const std::int32_t** rows, unsigned subband, std::uint32_t row, std::uint32_t first,
                std::uint32_t last);

    // Decodes a rectangle of a subband (inclusive, subband coordinates) into
    // rows[band] with row stride the rectangle's width; the interrupt adapter
    // is asked after every sub-block. Sub-blocks decoded before are taken
    // from those kept; those of a rectangle narrower than the subband are
    // kept for later rectangles.
    int decodeRect(std::int32_t* const* rows, unsigned subband, const MG3Rectangle& rect);

private:
    const MG3ImageInfo& info_;
    MG3PlaneStore& store_;
    MG3ProgressAdapter* progress_;
    MG3InterruptAdapter* interrupt_;
    std::uint16_t bands_;
    MG3ColorTransform colour_;
    std::int32_t dispatcherCode_ = 1;
    std::int32_t shift_ = 0; // added to subband 0
    int check_ = 0;
    std::unique_ptr<MG3BlockRowCache> cache_;
    MG3SubblockCache decoded_{kKeptSubblockBytes};
    std::vector<MG3PlaneTokenList> tokens_;
    std::vector<std::int32_t> block_; // a sub-block only partly inside a rectangle
};

} // namespace Quillmark
