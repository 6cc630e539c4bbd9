#pragma once

#include "mg3_color_transform.h"
#include "mg3_image_info.h"
#include "mg3_plane_token.h"
#include "mg3_subblock_cache.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG3InterruptAdapter;
class MG3PlaneStore;
class MG3ProgressAdapter;
struct MG3SubblockGeometry;

// Rows y0..y1 and columns x0..x1 of one subband held for the synthesis, one
// buffer per band (row stride x1 - x0 + 1): a whole block row, or for blocks
// taller than a window a window of one. A window is kWindowRows rows, fewer
// for images of many bands: kWindowBandRows rows of one band in all.
struct MG3BlockRow {
    static constexpr std::uint32_t kWindowRows = 64;
    static constexpr std::uint32_t kWindowBandRows = 256;

    static std::uint32_t windowRows(std::uint16_t bands) {
        return std::clamp<std::uint32_t>(kWindowBandRows / std::max<std::uint32_t>(bands, 1), 1,
                                         kWindowRows);
    }

    std::uint32_t x0 = 1, x1 = 0;
    std::uint32_t y0 = 1, y1 = 0; // empty: nothing held
    std::vector<std::vector<std::int32_t>> samples;

    bool holds(std::uint32_t row, std::uint32_t first, std::uint32_t last) const {
        return x0 == first && x1 == last && y0 <= row && row <= y1;
    }
};

// The coded sub-blocks of one block row taller than a window, while the
// windows move down through it: each is decoded once, and held whole (it is
// the one the kept sub-blocks share). Sub-blocks without coded planes take
// no room.
struct MG3CodedBlockRow {
    struct Part {
        std::uint32_t x0 = 0, width = 0;  // the block's subband columns
        std::uint32_t y0 = 0, height = 0; // and rows
        MG3DecodedSubblock samples;
    };

    std::uint32_t blockRow = ~std::uint32_t{0}; // none
    std::uint32_t first = 1, last = 0;
    std::vector<Part> parts; // by column
};

// One block row per subband: the synthesis reads every subband row after
// row, so each block row is decoded once per column range.
class MG3BlockRowCache {
public:
    MG3BlockRowCache(unsigned subbandCount, std::uint16_t bands);

    MG3BlockRow& row(unsigned subband) { return rows_[subband]; }
    MG3CodedBlockRow& coded(unsigned subband) { return coded_[subband]; }
    const MG3CodedBlockRow& coded(unsigned subband) const { return coded_[subband]; }

private:
    std::vector<MG3BlockRow> rows_;
    std::vector<MG3CodedBlockRow> coded_;
};

// Serves rows of subband samples: decodes the sub-blocks that hold them,
// adds the level shift to the lowest subband and runs the inverse colour
// transform over every decoded block row (or window of one). Only the rows
// a strip needs are held, whatever the block size; a coded sub-block is
// decoded whole, and refused with 2012 before anything is allocated when
// that, with the sub-blocks held for the other subbands' block rows, would
// take more than the memory budget (MG3MemoryBudget).
class DecodeBase {
public:
    // Decoded sub-blocks of up to kSmallSubblockBytes kept for later
    // rectangles of the same image; larger ones within a quarter of the
    // memory budget.
    static constexpr std::size_t kKeptSubblockBytes = std::size_t{16} << 20;
    static constexpr std::size_t kSmallSubblockBytes = kKeptSubblockBytes / 8;
    static constexpr unsigned kLargeSubblockShare = 4;

    // What decoding one sub-block of g takes: its samples, in which the
    // decoder works, and one band's flags with their border.
    static std::uint64_t workingBytes(const MG3SubblockGeometry& g, std::uint16_t bands);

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
    // gives status 0 and null pointers; rows or columns outside it 2009; a
    // coded sub-block beyond the working budget 2012.
    int getRows(const std::int32_t** rows, unsigned subband, std::uint32_t row, std::uint32_t first,
                std::uint32_t last);

    // Decodes a rectangle of a subband (inclusive, subband coordinates) into
    // rows[band] with row stride the rectangle's width; the interrupt adapter
    // is asked after every sub-block. Sub-blocks decoded before are taken
    // from those kept; those of a rectangle narrower than the subband are
    // kept for later rectangles.
    int decodeRect(std::int32_t* const* rows, unsigned subband, const MG3Rectangle& rect);

private:
    // The samples of sub-block index of subband, all bands, row stride its
    // width, or null without coded planes. keep: the sub-block may be kept
    // for later rectangles.
    int decodedSubblock(unsigned subband, std::uint32_t index, const MG3SubblockGeometry& g,
                        bool keep, MG3DecodedSubblock& samples);
    // Rows y0..y1 of a block row taller than a window, columns first..last,
    // from its coded sub-blocks (decoded once per block row) and zeros.
    int windowRows(std::int32_t* const* rows, unsigned subband, std::uint32_t first,
                   std::uint32_t last, std::uint32_t y0, std::uint32_t y1);
    int holdCodedBlockRow(MG3CodedBlockRow& held, unsigned subband, std::uint32_t blockRow,
                          std::uint32_t first, std::uint32_t last);
    // Bytes of the sub-blocks the block rows taller than a window hold.
    std::uint64_t heldBlockRowBytes() const;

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
    MG3SubblockCache small_{8};
    MG3SubblockCache large_{1};
    std::vector<MG3PlaneTokenList> tokens_;
};

} // namespace Quillmark
