/*
 * Combines two one-bit sources row by row. BitwiseFilter reads a's rows straight into the output,
 * then reads the overlapping rows of b and merges their bits in. It uses the operation storedBitOp
 * worked out once from both photometrics.
 */
#include "pxf_bitwise.h"

#include "px_no_throw.h"

#include <algorithm>
#include <vector>

namespace {

class BitwiseFilter final : public PxfRep {
public:
    BitwiseFilter(std::shared_ptr<PxfRep> a, std::shared_ptr<PxfRep> b, Pxf::BitOp op)
        : PxfRep(a->format()), a_(std::move(a)), b_(std::move(b)),
          op_(storedBitOp(op, b_->format().photometric, format_.photometric)) {}

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        return pxNoThrow([&] { return combinedRows(y, count, out); }, false);
    }

private:
    bool combinedRows(int32_t y, int32_t count, uint8_t* out) {
        if (!a_->readRows(y, count, out))
            return false;
        const PxFormat& fb = b_->format();
        // Example: b is 10 rows high and the request is y=8, count=5, which gives rows=2. Rows
        // below b's height and columns past the narrower width keep a's bits.
        const int32_t rows = std::clamp(fb.size.height - y, 0, count);
        const auto width = uint64_t(std::min(format_.size.width, fb.size.width));
        if (rows == 0 || width == 0)
            return true;
        rows_.resize(uint64_t(rows) * fb.rowBytes());
        if (!b_->readRows(y, rows, rows_.data()))
            return false;
        for (int32_t r = 0; r < rows; ++r)
            combineBits(op_.combine, op_.invertSource, rows_.data() + uint64_t(r) * fb.rowBytes(),
                        0, out + uint64_t(r) * format_.rowBytes(), 0, width);
        return true;
    }

    std::shared_ptr<PxfRep> a_, b_;
    StoredBitOp op_;
    std::vector<uint8_t> rows_;
};

} // namespace

StoredBitOp storedBitOp(Pxf::BitOp op, int sourcePhotometric, int targetPhotometric) {
    const BitCombine onBits = op == Pxf::BitOpOr ? BitCombine::Or : BitCombine::And;
    // Black is a clear bit here: OR of the black pixels is AND of the stored
    // bits, and the other way round.
    const BitCombine dual = onBits == BitCombine::Or ? BitCombine::And : BitCombine::Or;
    // Example: OR into a black-is-zero target uses AND on the stored bits. The source is inverted
    // first whenever its photometric differs from the target's.
    return {targetPhotometric == kPhotometricBlackIsZero ? dual : onBits,
            sourcePhotometric != targetPhotometric};
}

Pxf newPxfBitwise(const Pxf& a, const Pxf& b, Pxf::BitOp op) {
    if (a.isNull() || b.isNull() || a.format().pixelType.code() != 1 ||
        b.format().pixelType.code() != 1 || (op != Pxf::BitOpOr && op != Pxf::BitOpAnd))
        return Pxf();
    // Both pixel types and the op are checked here, so BitwiseFilter assumes two one-bit sources.
    return Pxf(std::make_shared<BitwiseFilter>(a.rep(), b.rep(), op));
}
