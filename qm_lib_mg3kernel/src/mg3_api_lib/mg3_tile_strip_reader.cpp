/*
 * MG3RowBuffer is a fixed-capacity first-in, first-out store of rows that moves its rows to the
 * front when an append would run past the end. MG3TileStripReader drives one tile decoder in the
 * order setDecoder, begin, nextStrip while hasMoreStrips, then end. When the scene level lies
 * beyond the tile's coarsest level, begin scales the part up by 2^surplus and decodes at the
 * coarsest level. nextStrip then keeps every 2^surplus-th row and column.
 */
#include "mg3_tile_strip_reader.h"

#include "mg3_decoder.h"
#include "mg3_status.h"

#include <algorithm>
#include <cstring>

namespace Quillmark {

namespace {

// Levels beyond a tile's coarsest one that a decimation can bridge: 2^k
// must fit the 32-bit coordinates.
constexpr std::int32_t kLargestSurplus = 30;

} // namespace

MG3RowBuffer::MG3RowBuffer(std::size_t rowBytes, std::int64_t capacityRows)
    : rowBytes_(rowBytes), capacity_(std::max<std::int64_t>(capacityRows, 0)) {}

// A negative count fails and a zero count succeeds without copying anything.
bool MG3RowBuffer::append(const std::uint8_t* rows, std::int32_t count) {
    if (count <= 0)
        return count == 0;
    if (held_ + count > capacity_)
        return false;
    if (storage_.empty())
        storage_.resize(static_cast<std::size_t>(capacity_) * rowBytes_);
    // Held rows move to offset 0 only when the new rows would run past capacity. For example, with
    // capacity 8, first_ 5, held_ 2 and count 3, the sum is 10 > 8, so the two held rows move to
    // rows 0 and 1 and the new rows go to rows 2 to 4.
    if (first_ + held_ + count > capacity_) {
        std::memmove(storage_.data(), storage_.data() + first_ * rowBytes_, held_ * rowBytes_);
        first_ = 0;
    }
    std::memcpy(storage_.data() + std::size_t(first_ + held_) * rowBytes_, rows,
                std::size_t(count) * rowBytes_);
    held_ += count;
    return true;
}

const std::uint8_t* MG3RowBuffer::take(std::int32_t count) {
    // Only records the count; first_ stays put until dropTaken, so repeated calls return the same
    // rows.
    taken_ = std::clamp<std::int64_t>(count, 0, held_);
    return storage_.data() + std::size_t(first_) * rowBytes_;
}

void MG3RowBuffer::dropTaken() {
    first_ += taken_;
    held_ -= taken_;
    taken_ = 0;
    // Starting again at the front once the buffer is empty spares a later memmove.
    if (held_ == 0)
        first_ = 0;
}

void MG3RowBuffer::release() {
    first_ = held_ = taken_ = 0;
    // Swapping with an empty vector frees the capacity, which clear would keep; the next append
    // allocates again.
    std::vector<std::uint8_t>().swap(storage_);
}

void MG3TileStripReader::setDecoder(MG3Decoder* decoder, std::int32_t tileLevels) {
    decoder_ = decoder;
    tileLevels_ = std::max(tileLevels, 0);
}

int MG3TileStripReader::begin(const MG3Rectangle& part, std::int32_t level,
                              std::int32_t stripHeight, std::size_t pixelBytes) {
    if (decoder_ == nullptr)
        return MG3Status::wrongState;
    // For example, level 5 over a tile with 3 levels gives surplus 2: the decode runs at level 3,
    // and 1 of every 4 rows and columns is kept.
    surplus_ = level > tileLevels_ ? level - tileLevels_ : 0;
    // Surpluses above 30 are refused, because shifting the coordinates would overflow 32 bits.
    if (surplus_ > kLargestSurplus || part.x1 < part.x0 || part.y1 < part.y0 || part.x0 < 0 ||
        part.y0 < 0)
        return MG3Status::notFound;
    if (!decoder_->setStripHeight(stripHeight))
        return MG3Status::wrongState;
    // Output pixel i is pixel i x 2^k of the coarsest level.
    const MG3Rectangle decoded{part.x0 << surplus_, part.y0 << surplus_, part.x1 << surplus_,
                               part.y1 << surplus_};
    if (const int status = decoder_->setScene(decoded, level - surplus_); status != MG3Status::ok)
        return status;
    // A failed begin is ended too.
    begun_ = true;
    pixelBytes_ = pixelBytes;
    outputWidth_ = part.x1 - part.x0 + 1;
    inputWidth_ = decoded.x1 - decoded.x0 + 1;
    inputRows_ = std::int64_t{decoded.y1} - decoded.y0 + 1;
    rowsRead_ = 0;
    return decoder_->beginDecode();
}

bool MG3TileStripReader::hasMoreStrips() const {
    return begun_ && rowsRead_ < inputRows_;
}

int MG3TileStripReader::nextStrip(const std::uint8_t*& rows, std::int32_t& count) {
    rows = nullptr;
    count = 0;
    if (!hasMoreStrips() || !decoder_->hasMoreStrips())
        return MG3Status::unexpected;
    MG3Rectangle strip;
    const std::uint8_t* samples = nullptr;
    std::size_t byteCount = 0;
    if (const int status = decoder_->decodeNextStrip(strip, samples, byteCount);
        status != MG3Status::ok)
        return status;
    const std::int64_t width = std::int64_t{strip.x1} - strip.x0 + 1;
    const std::int64_t height = std::int64_t{strip.y1} - strip.y0 + 1;
    const std::size_t inputRowBytes = static_cast<std::size_t>(inputWidth_) * pixelBytes_;
    // A strip must span the full decoded width, fit within the rows still owed, and bring at least
    // height rows of bytes; any other strip is refused.
    if (samples == nullptr || width != inputWidth_ || height <= 0 ||
        height > inputRows_ - rowsRead_ || byteCount / inputRowBytes < std::size_t(height))
        return MG3Status::unexpected;
    // Without decimation the decoder's own buffer is handed out, so it is valid only until the
    // decoder's next strip.
    if (surplus_ == 0) {
        rows = samples;
        count = static_cast<std::int32_t>(height);
        rowsRead_ += height;
        return MG3Status::ok;
    }
    const std::int64_t step = std::int64_t{1} << surplus_;
    const std::size_t outputRowBytes = static_cast<std::size_t>(outputWidth_) * pixelBytes_;
    // Rows r of the decode with r = 0 (mod 2^k) in this strip.
    const std::int64_t firstKept = (rowsRead_ + step - 1) / step * step;
    const std::int64_t kept =
        firstKept < rowsRead_ + height ? (rowsRead_ + height - 1 - firstKept) / step + 1 : 0;
    // Grows but never shrinks during a decode.
    if (output_.size() < std::size_t(kept) * outputRowBytes)
        output_.resize(std::size_t(kept) * outputRowBytes);
    for (std::int64_t n = 0; n < kept; ++n) {
        const std::uint8_t* in =
            samples + std::size_t(firstKept + n * step - rowsRead_) * inputRowBytes;
        std::uint8_t* out = output_.data() + std::size_t(n) * outputRowBytes;
        for (std::int32_t x = 0; x < outputWidth_; ++x)
            std::memcpy(out + std::size_t(x) * pixelBytes_,
                        in + (std::size_t(x) << surplus_) * pixelBytes_, pixelBytes_);
    }
    // Every delivered row counts as read, kept or not, so the multiple-of-step test stays aligned
    // to the decode's first row.
    rowsRead_ += height;
    rows = output_.data();
    count = static_cast<std::int32_t>(kept);
    return MG3Status::ok;
}

int MG3TileStripReader::end() {
    if (!begun_)
        return MG3Status::ok;
    begun_ = false;
    // Frees the decimation buffer.
    std::vector<std::uint8_t>().swap(output_);
    return decoder_->endDecode();
}

} // namespace Quillmark
