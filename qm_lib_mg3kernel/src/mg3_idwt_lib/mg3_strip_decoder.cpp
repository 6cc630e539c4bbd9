/*
 * Turns the synthesized rows of a rectangle into strips of one sample type, interleaved by pixel.
 * The constructor builds the MG3LineSynthesis. allocateRows then sizes the per-band rows, and
 * prepare checks the configuration, sizes output_ and produces the first rows. Each nextStrip call
 * produces rows in pairs, clamps and stores them, and returns the strip from the start of output_;
 * rows produced past a strip's end are moved to the front for the next strip. The calls must come
 * in the order allocateRows, prepare, then nextStrip for strips that follow one another without
 * gaps.
 */
#include "mg3_strip_decoder.h"

#include "mg3_color_transform.h"
#include "mg3_decode_base.h"
#include "mg3_line_synthesis.h"
#include "mg3_status.h"
#include "mg3_types.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

struct TypeRange {
    std::int64_t minimum, maximum;
    unsigned bytes;
};

// The output types the strips are stored in; false for others.
bool outputType(std::int32_t dataType, TypeRange& range) {
    switch (dataType) {
    case 5:
        range = {0, 255, 1};
        return true;
    case 7:
        range = {0, 65535, 2};
        return true;
    case 8:
        range = {-32768, 32767, 2};
        return true;
    case 9:
        range = {0, std::numeric_limits<std::int32_t>::max(), 4};
        return true;
    case 10:
        range = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                 4};
        return true;
    default:
        return false;
    }
}

// The sample range met with the type's; the maximum wins when they leave
// nothing between them.
void sampleLimits(const MG3StripDecoder::Configuration& config, const TypeRange& type,
                  std::int32_t& minimum, std::int32_t& maximum) {
    // Both limits are clamped into the type's range. The minimum may still end up above the
    // maximum, and store resolves that case.
    minimum = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(config.sampleMin, type.minimum, type.maximum));
    maximum = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(config.sampleMax, type.minimum, type.maximum));
}

// Writes row `row` of every band into out, interleaved by pixel: band b of pixel i goes to index i
// x bands + b.
template <typename T>
void store(std::uint8_t* out, const std::vector<std::vector<std::int32_t>>& rows, std::size_t row,
           std::size_t width, std::int32_t minimum, std::int32_t maximum) {
    const std::size_t bands = rows.size();
    T* samples = reinterpret_cast<T*>(out);
    for (std::size_t b = 0; b < bands; ++b) {
        const std::int32_t* in = rows[b].data() + row * width;
        T* o = samples + b;
        for (std::size_t i = 0; i < width; ++i, o += bands) {
            // When minimum >= maximum, every sample becomes maximum. For example, with limits 10
            // and 5, a value of 7 becomes 5, because max(10, 7) >= 5.
            const std::int32_t v = in[i];
            *o = static_cast<T>(std::max(minimum, v) >= maximum ? maximum
                                : v < minimum                   ? minimum
                                                                : v);
        }
    }
}

} // namespace

// width_ is 0 for an empty rectangle, which the synthesis then rejects. A bad_alloc from the stage
// buffers leaves synthesis_ null, so prepare returns wrongState.
MG3StripDecoder::MG3StripDecoder(const MG3Rectangle& rect, unsigned levels, std::uint32_t height,
                                 std::uint32_t width, std::uint16_t bands, unsigned adjustedLevel,
                                 std::uint32_t wrapFlag, DecodeBase& base, int& status)
    : base_(base), rect_(rect), bands_(bands),
      width_(rect.x1 >= rect.x0 ? static_cast<std::size_t>(std::int64_t{rect.x1} - rect.x0 + 1)
                                : 0) {
    try {
        synthesis_ = std::make_unique<MG3LineSynthesis>(base, levels, width, height, bands, rect,
                                                        adjustedLevel, false);
    } catch (const std::bad_alloc&) {
        status = MG3Status::noMemory; // row buffers of a damaged image's width
        return;
    }
    status = synthesis_->status();
    // wrapFlag is reported only when the synthesis itself reports ok, so the synthesis's own
    // status takes precedence.
    if (status == MG3Status::ok && wrapFlag != 0)
        status = MG3Status::unsupportedValue; // no strips for wrapping images
}

MG3StripDecoder::~MG3StripDecoder() = default;

int MG3StripDecoder::checkConfiguration() const {
    TypeRange type{};
    if (!outputType(config_.dataType, type))
        return MG3Status::unsupportedValue;
    if (config_.inputBands != bands_ || config_.outputBands != bands_ || config_.byteSwap)
        return MG3Status::unsupportedValue;
    if (config_.cmyk && (bands_ < 4 || (config_.dataType != 5 && config_.dataType != 7)))
        return MG3Status::unsupportedValue;
    return MG3Status::ok;
}

int MG3StripDecoder::allocateRows() {
    try {
        // Two rows per band are enough because produce is never asked for more than two rows at
        // once: prepare asks for y0..y0|1, and later calls ask for pairs. The synthesis writes row
        // r of a call at offset r x width_.
        rows_.assign(bands_, std::vector<std::int32_t>(2 * width_));
    } catch (const std::bad_alloc&) {
        rows_.clear();
        return MG3Status::noMemory;
    }
    return MG3Status::ok;
}

int MG3StripDecoder::prepare() {
    if (!synthesis_)
        return MG3Status::wrongState;
    if (const int status = synthesis_->status(); status != MG3Status::ok)
        return status;
    if (const int status = checkConfiguration(); status != MG3Status::ok)
        return status;
    // stripHeight_ must be positive, and allocateRows must have run so that rows_ holds one vector
    // per band.
    if (stripHeight_ <= 0 || rows_.size() != bands_)
        return MG3Status::notFound;
    TypeRange type{};
    outputType(config_.dataType, type);
    rowBytes_ = std::size_t{bands_} * width_ * type.bytes;
    // Leaves room for a full strip plus the rows produced past its end. Pairs end on odd rows, so
    // at most one row beyond a strip's end is produced, and it is carried to the next strip.
    capacity_ = static_cast<std::size_t>(stripHeight_) + 3;
    // Checked so that rowBytes_ x capacity_ cannot wrap size_t.
    if (rowBytes_ > std::numeric_limits<std::size_t>::max() / capacity_)
        return MG3Status::noMemory;
    try {
        output_.assign(rowBytes_ * capacity_, 0);
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    // Produces y0 alone when it is odd, or y0 and y0 + 1 when it is even, so every later pair
    // starts at an even row. For example, y0 = 4 gives 4..5 and then 6..7, while y0 = 5 gives 5
    // and then 6..7. These rows wait at the start of output_ as carry with offset 0.
    const std::int32_t last = std::min(rect_.y0 | 1, rect_.y1);
    if (const int status = produce(rect_.y0, last, 0); status != MG3Status::ok)
        return status;
    firstBuffered_ = rect_.y0;
    lastProduced_ = last;
    carryOffset_ = 0;
    carryBytes_ = static_cast<std::size_t>(last - rect_.y0 + 1) * rowBytes_;
    prepared_ = true;
    return MG3Status::ok;
}

// Each strip must start right after the previous one (firstBuffered_), span the rectangle's
// columns, and be at most stripHeight_ rows high. samples points into output_ and stays valid
// until the next call moves the carry over it.
int MG3StripDecoder::nextStrip(const MG3Rectangle& strip, const std::uint8_t*& samples) {
    samples = nullptr;
    if (!prepared_)
        return MG3Status::wrongState;
    if (strip.y0 != firstBuffered_ || strip.y1 < strip.y0 || strip.y1 > rect_.y1 ||
        strip.y1 - strip.y0 + 1 > stripHeight_ || strip.x0 != rect_.x0 || strip.x1 != rect_.x1)
        return MG3Status::notFound;
    // Moves the rows produced past the last strip to the front. After prepare or a failed call,
    // those rows are already at the front with offset 0.
    if (carryOffset_ != 0 && carryBytes_ != 0)
        std::memmove(output_.data(), output_.data() + carryOffset_, carryBytes_);
    std::size_t held = carryBytes_ / rowBytes_;
    while (lastProduced_ < strip.y1) {
        const auto first = static_cast<std::int32_t>(lastProduced_ + 1);
        const std::int32_t last = std::min<std::int32_t>(first + 1, rect_.y1);
        // On failure, the rows produced so far stay at the front as carry and lastProduced_ marks
        // them, so a retry of the same strip continues after them.
        if (const int status = produce(first, last, held); status != MG3Status::ok) {
            carryOffset_ = 0;
            carryBytes_ = held * rowBytes_;
            return status;
        }
        held += static_cast<std::size_t>(last - first + 1);
        lastProduced_ = last;
    }
    const std::size_t stripRows = static_cast<std::size_t>(strip.y1 - strip.y0 + 1);
    // For example, strip 6..8 with pairs produced up to row 9 leaves row 9 as carry at an offset
    // of 3 rows.
    carryOffset_ = stripRows * rowBytes_;
    carryBytes_ = static_cast<std::size_t>(lastProduced_ - strip.y1) * rowBytes_;
    firstBuffered_ = strip.y1 + 1;
    samples = output_.data();
    return MG3Status::ok;
}

int MG3StripDecoder::produce(std::int32_t first, std::int32_t last, std::size_t rowOffset) {
    try {
        // Any bad_alloc while decoding or synthesizing is returned as noMemory.
        return produceRows(first, last, rowOffset);
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
}

// The synthesis writes rows first..last into rows_ at stride width_, and CMYK reconstruction runs
// over those rows when configured. Each row is then clamped and stored as row rowOffset + r of
// output_.
int MG3StripDecoder::produceRows(std::int32_t first, std::int32_t last, std::size_t rowOffset) {
    std::vector<std::int32_t*> planes(bands_);
    for (std::uint16_t b = 0; b < bands_; ++b)
        planes[b] = rows_[b].data();
    if (const int status = synthesis_->produceRows(first, last, planes.data(), width_);
        status != MG3Status::ok)
        return status;
    TypeRange type{};
    if (!outputType(config_.dataType, type))
        return MG3Status::unsupportedValue;
    std::int32_t minimum = 0, maximum = 0;
    sampleLimits(config_, type, minimum, maximum);
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    if (config_.cmyk)
        reconstructCmyk(planes.data(), width_, count, static_cast<std::ptrdiff_t>(width_), minimum,
                        maximum, config_.cmykTransform16);
    for (std::size_t r = 0; r < count; ++r) {
        std::uint8_t* out = output_.data() + (rowOffset + r) * rowBytes_;
        switch (type.bytes) {
        case 1:
            store<std::uint8_t>(out, rows_, r, width_, minimum, maximum);
            break;
        case 2:
            store<std::uint16_t>(out, rows_, r, width_, minimum, maximum);
            break;
        default:
            store<std::uint32_t>(out, rows_, r, width_, minimum, maximum);
            break;
        }
    }
    return MG3Status::ok;
}

// Frees the synthesis and both buffers. Afterwards nextStrip returns wrongState, and so does
// prepare, because synthesis_ is null.
int MG3StripDecoder::release() {
    synthesis_.reset();
    rows_ = {};
    output_ = {};
    prepared_ = false;
    return MG3Status::ok;
}

} // namespace Quillmark
