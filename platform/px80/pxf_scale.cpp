#include "pxf.h"

#include "bit_picker.h"
#include "px_attributes.h"
#include "px_no_throw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Output pixels of one axis: max(1, floor(n / f + 0.5)); 0 when it does
// not fit a 32-bit size.
int32_t scaledLength(int32_t n, double f) {
    const double length = std::floor(double(n) / f + 0.5);
    if (!(length < double(std::numeric_limits<int32_t>::max())))
        return 0;
    return std::max<int32_t>(1, int32_t(length));
}

// Source range [first, end) of output pixel d along one axis: nearest
// gives one pixel, floor((d + 0.5) * f); average gives
// [floor(d f), floor((d + 1) f)), at least one pixel.
struct AxisRange {
    int32_t first, end;
};

AxisRange sourceRange(int32_t d, int32_t inLength, double f, bool average) {
    const int32_t last = inLength - 1;
    if (!average) {
        const auto s = int32_t(std::min<double>(last, std::floor((d + 0.5) * f)));
        return {s, s + 1};
    }
    const auto a = int32_t(std::min<double>(last, std::floor(d * f)));
    const auto b = int32_t(std::min<double>(inLength, std::floor((d + 1) * f)));
    return {a, std::max(a + 1, b)};
}

// The ranges of every output pixel of a row (a row's worth of entries; the
// ranges of rows are worked out as they are read, whatever the height).
struct AxisMap {
    std::vector<int32_t> first, end;
};

AxisMap mapAxis(int32_t outLength, int32_t inLength, double f, bool average) {
    AxisMap map;
    map.first.resize(size_t(outLength));
    map.end.resize(size_t(outLength));
    for (int32_t d = 0; d < outLength; ++d) {
        const AxisRange range = sourceRange(d, inLength, f, average);
        map.first[d] = range.first;
        map.end[d] = range.end;
    }
    return map;
}

// Output pixel x of a row of n-byte pixels is the source pixel at byte
// offsets[x]: a plain loop of fixed-size copies, which the compiler widens.
template <int N>
void pickPixels(const uint8_t* src, const std::vector<size_t>& offsets, uint8_t* dst) {
    const size_t width = offsets.size();
    const size_t* at = offsets.data();
    for (size_t x = 0; x < width; ++x)
        for (int c = 0; c < N; ++c)
            dst[x * N + c] = src[at[x] + c];
}

template <>
void pickPixels<4>(const uint8_t* src, const std::vector<size_t>& offsets, uint8_t* dst) {
    const size_t width = offsets.size();
    const size_t* at = offsets.data();
    for (size_t x = 0; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, src + at[x], 4);
        std::memcpy(dst + x * 4, &pixel, 4);
    }
}

class ScaleFilter final : public PxfRep {
public:
    ScaleFilter(std::shared_ptr<PxfRep> source, PxSize out, double fx, double fy, bool average)
        : PxfRep(source->format()), source_(std::move(source)) {
        format_.size = out;
        const PxFormat& in = source_->format();
        xs_ = mapAxis(out.width, in.size.width, fx, average);
        fy_ = fy;
        average_ = average;
        const int n = format_.samples();
        if (!average && format_.pixelType.code() == 1) {
            bits_.emplace(xs_.first);
        } else if (!average) {
            wholeRow_ = out.width == in.size.width;
            offsets_.resize(size_t(out.width));
            for (int32_t x = 0; x < out.width; ++x) {
                offsets_[size_t(x)] = size_t(xs_.first[x]) * size_t(n);
                wholeRow_ = wholeRow_ && xs_.first[x] == x;
            }
        }
        if (!source_->holdsRows())
            row_.resize(in.rowBytes());
        if (average)
            sums_.resize(size_t(out.width) * n);
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        return pxNoThrow([&] { return scaledRows(y, count, out); }, false);
    }

private:
    bool scaledRows(int32_t y, int32_t count, uint8_t* out) {
        const uint64_t rowBytes = format_.rowBytes();
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* dst = out + uint64_t(i) * rowBytes;
            if (!(average_ ? averageRow(y + i, dst) : nearestRow(y + i, dst)))
                return false;
        }
        return true;
    }

    // Source row y, where the source holds it or else copied into row_;
    // null when it cannot be read.
    const uint8_t* sourceRow(int32_t y) {
        if (row_.empty())
            return source_->rowInMemory(y);
        if (y != loaded_) {
            loaded_ = -1;
            if (!source_->readRows(y, 1, row_.data()))
                return nullptr;
            loaded_ = y;
        }
        return row_.data();
    }

    AxisRange sourceRows(int32_t y) const {
        return sourceRange(y, source_->format().size.height, fy_, average_);
    }

    bool nearestRow(int32_t y, uint8_t* dst) {
        const uint8_t* src = sourceRow(sourceRows(y).first);
        if (!src)
            return false;
        if (bits_) {
            bits_->pick(src, dst);
            return true;
        }
        if (wholeRow_) {
            std::memcpy(dst, src, format_.rowBytes());
            return true;
        }
        switch (format_.samples()) {
        case 1:
            pickPixels<1>(src, offsets_, dst);
            break;
        case 3:
            pickPixels<3>(src, offsets_, dst);
            break;
        case 4:
            pickPixels<4>(src, offsets_, dst);
            break;
        default:
            return false;
        }
        return true;
    }

    bool averageRow(int32_t y, uint8_t* dst) {
        const int n = format_.samples();
        const int32_t width = format_.size.width;
        std::fill(sums_.begin(), sums_.end(), 0);
        const AxisRange ys = sourceRows(y);
        for (int32_t sy = ys.first; sy < ys.end; ++sy) {
            const uint8_t* src = sourceRow(sy);
            if (!src)
                return false;
            for (int32_t x = 0; x < width; ++x)
                for (int32_t sx = xs_.first[x]; sx < xs_.end[x]; ++sx)
                    for (int c = 0; c < n; ++c)
                        sums_[size_t(x) * n + c] += src[size_t(sx) * n + c];
        }
        const uint64_t rows = uint64_t(ys.end - ys.first);
        for (int32_t x = 0; x < width; ++x) {
            const uint64_t area = rows * uint64_t(xs_.end[x] - xs_.first[x]);
            for (int c = 0; c < n; ++c)
                dst[size_t(x) * n + c] = uint8_t((sums_[size_t(x) * n + c] + area / 2) / area);
        }
        return true;
    }

    std::shared_ptr<PxfRep> source_;
    AxisMap xs_;
    double fy_ = 1;
    bool average_ = false;
    std::optional<BitPicker> bits_; // one-bit rows, nearest pixel
    std::vector<size_t> offsets_;   // byte offset of each output pixel's source pixel
    bool wholeRow_ = false;         // every source pixel, in order
    std::vector<uint8_t> row_;      // a copy of a source row; empty when the source holds rows
    std::vector<uint64_t> sums_;
    int32_t loaded_ = -1;
};

} // namespace

Pxf newPxfScale(const Pxf& source, double xFactor, double yFactor, Pxf::Quality quality) {
    if (source.isNull() || !(xFactor > 0) || !(yFactor > 0) || !std::isfinite(xFactor) ||
        !std::isfinite(yFactor) ||
        (quality != Pxf::QualityNearest && quality != Pxf::QualityAverage))
        return Pxf();
    const PxFormat& in = source.format();
    if (!in.plausible())
        return Pxf();
    const double fx = 1.0 / xFactor, fy = 1.0 / yFactor;
    const PxSize out{scaledLength(in.size.width, fx), scaledLength(in.size.height, fy)};
    if (out.width == 0 || out.height == 0)
        return Pxf();
    PxFormat outFormat = in;
    outFormat.size = out;
    if (!pxBudgetedBytes(outFormat.rowBytes() + in.rowBytes(), kPxTileSide))
        return Pxf();
    // A multiresolution source may serve a coarser level that still covers
    // the output; the factors then apply to that level.
    std::shared_ptr<PxfRep> from = source.rep();
    const double wanted = std::ceil(double(in.size.width) / fx);
    if (wanted < in.size.width)
        if (auto level = from->atWidth(int32_t(wanted)))
            from = level;
    const PxFormat& used = from->format();
    const double ux = fx * used.size.width / in.size.width;
    const double uy = fy * used.size.height / in.size.height;
    // Averages mean something only for grey and colour values.
    const bool average =
        quality == Pxf::QualityAverage && in.pixelType.code() != 1 && in.colorSpaceId != 2;
    return Pxf(pxNewFilter<ScaleFilter>(from, out, ux, uy, average));
}
