/*
 * Builds the RGB or RGBA conversion filter. newPxfConvert returns the source itself when it
 * already has the wanted space and type, and refuses other targets. Otherwise it wraps the source
 * in RgbFilter, which reads source rows in pieces into one buffer and expands each pixel.
 */
#include "cs_space.h"
#include "px_no_throw.h"
#include "pxf.h"

#include <cstring>
#include <vector>

namespace {

// Any source to RGB (type 3) or RGB plus alpha (type 4).
class RgbFilter final : public PxfRep {
public:
    RgbFilter(std::shared_ptr<PxfRep> source, int type, const PxPixel& background)
        : PxfRep(source->format()), source_(std::move(source)), background_(background) {
        const PxFormat& in = source_->format();
        format_.pixelType = type;
        format_.colorSpaceId = 4;
        format_.palette.clear();
        format_.transparencyIndex = -1;
        format_.extraSampleKind = in.pixelType.code() == 4 ? in.extraSampleKind : 2;
        // Sized once for a full piece; convertedRows never reads more rows at a time.
        rows_.resize(in.rowBytes() * uint64_t(pieceRows()));
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        return pxNoThrow([&] { return convertedRows(y, count, out); }, false);
    }

private:
    // Source rows read at a time: up to 128, as many as fit a band buffer.
    int32_t pieceRows() const { return pxBandRows(source_->format().rowBytes(), 128); }

    bool convertedRows(int32_t y, int32_t count, uint8_t* out) {
        const PxFormat& in = source_->format();
        const int32_t piece = pieceRows();
        // Example: piece 128, count 300 reads 128, 128 and 44 rows, each batch converted before
        // the next overwrites the buffer.
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min<int32_t>(piece, count - done);
            if (!source_->readRows(y + done, n, rows_.data()))
                return false;
            for (int32_t r = 0; r < n; ++r)
                convertRow(in, rows_.data() + uint64_t(r) * in.rowBytes(),
                           out + uint64_t(done + r) * format_.rowBytes());
            done += n;
        }
        return true;
    }

    void convertRow(const PxFormat& in, const uint8_t* src, uint8_t* dst) const {
        const int outSamples = format_.samples();
        const int inType = in.pixelType.code();
        for (int32_t x = 0; x < in.size.width; ++x) {
            uint8_t px[4] = {0, 0, 0, 255};
            if (inType == 1) {
                const bool bit = src[x / 8] & (0x80 >> (x % 8));
                // The stored bit and the photometric decide white: with photometric 1 a set bit is
                // white, otherwise a clear bit is.
                const bool white = bit == (in.photometric == 1);
                px[0] = px[1] = px[2] = white ? 255 : 0;
            } else if (inType == 2 && in.colorSpaceId == 2) {
                const uint8_t index = src[x];
                // The palette holds 3 bytes per entry, and newPxfConvert requires 768 bytes, so
                // any 8-bit index is in range.
                std::memcpy(px, &in.palette[size_t(index) * 3], 3);
                if (index == in.transparencyIndex) {
                    px[3] = 0;
                    // Three-band output has no alpha, so the transparent entry shows the
                    // background colour instead.
                    if (outSamples == 3)
                        std::memcpy(px, background_.sample, 3);
                }
            } else if (inType == 2) {
                px[0] = px[1] = px[2] = src[x];
            } else {
                // Multi-band sources copy their bands. RGB into RGBA keeps alpha 255 from px's
                // initial value, and RGBA into RGB drops the alpha when only three bytes go out.
                std::memcpy(px, src + int64_t(x) * inType, size_t(inType));
            }
            std::memcpy(dst + int64_t(x) * outSamples, px, size_t(outSamples));
        }
    }

    std::shared_ptr<PxfRep> source_;
    PxPixel background_;
    std::vector<uint8_t> rows_;
};

} // namespace

Pxf newPxfConvert(const Pxf& source, const CsSpace& space, PxPixTyp type,
                  const PxPixel& background) {
    if (source.isNull() || !source.format().plausible())
        return Pxf();
    const PxFormat& in = source.format();
    if (space.id() == in.colorSpaceId && type == in.pixelType)
        return source;
    if (space.id() != 4 || (type.code() != 3 && type.code() != 4))
        return Pxf();
    // Refused when not even one source row fits a band buffer, since the filter could then never
    // read.
    if ((in.colorSpaceId == 2 && in.palette.size() < 256 * 3) || pxBandRows(in.rowBytes(), 1) == 0)
        return Pxf();
    return Pxf(pxNewFilter<RgbFilter>(source.rep(), type.code(), background));
}
