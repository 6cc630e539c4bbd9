/*
 * Provides pull-style row filters: one hands out rows copied from a shared in-memory buffer, and
 * one exposes a rectangle of another filter, padding every pixel outside that filter with a
 * background pixel. A consumer calls readRows on the outer filter. The window filter then calls
 * readRows on its source in bands and copies the overlapping columns into each output row.
 * readIntoBuffer drains any filter into a new buffer in bands of kPxTileSide rows. The window read
 * and readIntoBuffer both run under pxNoThrow, so an exception comes back as false or null.
 */
#include "pxf_window.h"

#include "bit_rows.h"
#include "px_attributes.h"
#include "px_no_throw.h"

#include <algorithm>
#include <cstring>

namespace {

// Its format is the buffer's, so row y starts y times rowBytes into the bytes; for example, with
// rowBytes 300, y 4 and count 2, bytes 1200 to 1799 are copied.
class BufferFilter final : public PxfRep {
public:
    explicit BufferFilter(std::shared_ptr<const PxBuffer> buffer)
        : PxfRep(buffer->format), buffer_(std::move(buffer)) {}

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        const uint64_t rowBytes = format_.rowBytes();
        std::memcpy(out, buffer_->bytes.data() + uint64_t(y) * rowBytes,
                    uint64_t(count) * rowBytes);
        return true;
    }

private:
    std::shared_ptr<const PxBuffer> buffer_;
};

// Its format is the source's with only the size replaced, so rowBytes and every fill below follow
// the window's width while the pixel layout stays the source's.
class WindowFilter final : public PxfRep {
public:
    WindowFilter(std::shared_ptr<PxfRep> source, PxOffset offset, PxSize size, PxPixel background)
        : PxfRep(source->format()), source_(std::move(source)), offset_(offset),
          background_(background) {
        format_.size = size;
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        // Any exception from readWindow, such as a failed resize of rows_, becomes a false result.
        return pxNoThrow([&] { return readWindow(y, count, out); }, false);
    }

private:
    // The source's rows of the window are read as many at a time as fit a
    // band buffer.
    bool readWindow(int32_t y, int32_t count, uint8_t* out) {
        const PxFormat& in = source_->format();
        const uint64_t rowBytes = format_.rowBytes();
        const int64_t width = format_.size.width;
        // Columns of the window that lie inside the source.
        const int64_t x0 = std::max<int64_t>(0, -int64_t(offset_.x));
        // For example, a source width of 100, offset.x of -10 and window width of 50 give x0 = 10
        // and x1 = 50, so window columns 10 to 49 come from source columns 0 to 39; an offset.x of
        // 80 gives x0 = 0 and x1 = 20.
        const int64_t x1 = std::min<int64_t>(width, int64_t(in.size.width) - offset_.x);
        // Rows of this call that lie inside the source.
        const int64_t top = int64_t(offset_.y) + y;
        const int64_t r0 = std::clamp<int64_t>(-top, 0, count);
        // Clamping r1 at r0 keeps r1 >= r0. For example, offset.y -5, y 0, count 10 and source
        // height 100 give top = -5, r0 = 5 and r1 = 10; no overlap makes r1 == r0 and so inside
        // false.
        const int64_t r1 = std::clamp<int64_t>(int64_t(in.size.height) - top, r0, count);
        const bool inside = r1 > r0 && x1 > x0;
        // piece is how many source rows one band read takes; with overlap, 0 means not even one
        // source row fits, so the call fails instead of looping.
        const int32_t piece = inside ? pxBandRows(in.rowBytes(), int32_t(r1 - r0)) : 0;
        if (inside && piece == 0)
            return false;
        for (int64_t r = 0; r < count; ++r) {
            uint8_t* row = out + uint64_t(r) * rowBytes;
            // Zeroing first means no byte is left stale where the fills and the copy do not reach.
            std::memset(row, 0, rowBytes);
            if (!inside || r < r0 || r >= r1) {
                // Rows above or below the source, or every row when nothing overlaps, are
                // background across the whole width.
                fillWithBackground(format_, row, 0, width, background_);
                continue;
            }
            const int64_t at = (r - r0) % piece;
            // A new band starts each time at returns to 0; with piece 128, r0 0 and r1 300, reads
            // happen at r = 0 (128 rows), r = 128 (128 rows) and r = 256 (44 rows), starting at
            // source row top + r. The first overlapping row always starts a band, so rows_ from an
            // earlier call is never reused.
            if (at == 0) {
                const auto n = int32_t(std::min<int64_t>(piece, r1 - r));
                rows_.resize(uint64_t(n) * in.rowBytes());
                if (!source_->readRows(int32_t(top + r), n, rows_.data()))
                    return false;
            }
            // These paint the left and right margins whose columns fall outside the source; an
            // empty margin passes a count of 0.
            fillWithBackground(format_, row, 0, x0, background_);
            fillWithBackground(format_, row, x1, width - x1, background_);
            const uint8_t* src = rows_.data() + uint64_t(at) * in.rowBytes();
            const int64_t srcX = offset_.x + x0;
            // Pixel type code 1 is handled as packed bits here and in fillWithBackground, so
            // copyBits copies at bit offsets that need not start on a byte.
            if (format_.pixelType.code() == 1) {
                copyBits(src, uint64_t(srcX), row, uint64_t(x0), uint64_t(x1 - x0));
            } else {
                const int s = format_.samples();
                // Each pixel takes samples() bytes, so both offsets scale by s.
                std::memcpy(row + x0 * s, src + srcX * s, uint64_t(x1 - x0) * s);
            }
        }
        return true;
    }

    std::shared_ptr<PxfRep> source_;
    PxOffset offset_;
    PxPixel background_;
    // Scratch space for one band of source rows in the source's row layout, kept between calls to
    // avoid reallocating.
    std::vector<uint8_t> rows_;
};

} // namespace

std::shared_ptr<PxfRep> newBufferFilter(std::shared_ptr<const PxBuffer> buffer) {
    return pxNewFilter<BufferFilter>(std::move(buffer));
}

std::shared_ptr<PxfRep> newWindowFilter(std::shared_ptr<PxfRep> source, PxOffset offset,
                                        PxSize size, const PxPixel& background) {
    // Only negative sizes are refused; a zero width or height still builds a filter.
    if (size.width < 0 || size.height < 0)
        return nullptr;
    return pxNewFilter<WindowFilter>(std::move(source), offset, size, background);
}

void fillWithBackground(const PxFormat& format, uint8_t* row, int64_t x, int64_t count,
                        const PxPixel& background) {
    // A count of zero or less does nothing, which lets callers pass empty margins.
    if (count <= 0)
        return;
    if (format.pixelType.code() == 1) {
        // For one-bit rows only the low bit of the first background sample is used.
        fillBits(row, uint64_t(x), uint64_t(count), background.sample[0] & 1);
        return;
    }
    const int s = format.samples();
    for (int64_t i = x; i < x + count; ++i)
        std::memcpy(row + i * s, background.sample, size_t(s));
}

std::shared_ptr<PxBuffer> readIntoBuffer(PxfRep& source) {
    return pxNoThrow(
        [&]() -> std::shared_ptr<PxBuffer> {
            const PxFormat& format = source.format();
            const uint64_t rowBytes = format.rowBytes();
            // A negative height is treated as no rows.
            const auto height = uint64_t(std::max(0, format.size.height));
            const uint64_t total = pxBudgetedBytes(rowBytes, height);
            // A zero total with a nonzero row size and height is taken as over the budget; an
            // image with no rows, or with zero-byte rows, still gets an empty buffer.
            if (total == 0 && rowBytes != 0 && height != 0)
                return nullptr;
            auto buffer = std::make_shared<PxBuffer>();
            buffer->format = format;
            // Taken whole but filled band by band: pages the source never
            // fills (a damaged file stops early) are never touched.
            buffer->bytes.reserve(total);
            for (uint64_t y = 0; y < height; y += kPxTileSide) {
                const auto n = int32_t(std::min<uint64_t>(kPxTileSide, height - y));
                // Growing the size before each read keeps the destination range inside the vector;
                // a failed read drops the partly filled buffer.
                buffer->bytes.resize((y + uint64_t(n)) * rowBytes);
                if (!source.readRows(int32_t(y), n, buffer->bytes.data() + y * rowBytes))
                    return nullptr;
            }
            return buffer;
        },
        nullptr);
}
