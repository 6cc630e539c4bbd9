/*
 * Implements the in-memory stream: read copies bytes from the vector and logs each [start, end)
 * range, write stores bytes up to the write limit and grows the vector as needed, and seek follows
 * file rules. bytesReadIn sums how far the logged reads overlap a range, so tests can count which
 * bytes were fetched and how often.
 */
#include "test_byte_stream.h"

#include <algorithm>
#include <cstring>

namespace mg3test {

std::size_t TestByteStream::read(void* buffer, std::size_t count) {
    // A seek may leave the position past the end, so the bytes available are clamped to 0 there
    // instead of wrapping.
    const std::uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::uint64_t got = std::min<std::uint64_t>(count, available);
    if (got > 0)
        std::memcpy(buffer, bytes_.data() + position_, got);
    // Even a read that returns nothing is logged, as an empty range, so readCalls counts calls and
    // not bytes.
    reads_.emplace_back(position_, position_ + got);
    position_ += got;
    // Any short read sets end-of-stream, and only a seek clears it.
    endOfStream_ = got < count;
    return got;
}

std::size_t TestByteStream::write(const void* buffer, std::size_t count) {
    // Once written_ reaches the limit, writes store nothing. With a limit of 10 and 8 bytes
    // written, a 5-byte write stores 2 and returns 2.
    const std::uint64_t room = writeLimit_ > written_ ? writeLimit_ - written_ : 0;
    const std::uint64_t put = std::min<std::uint64_t>(count, room);
    // Writing past the end grows the vector, and resize zero-fills any gap left by a seek beyond
    // the end.
    if (position_ + put > bytes_.size())
        bytes_.resize(position_ + put);
    if (put > 0)
        std::memcpy(bytes_.data() + position_, buffer, put);
    position_ += put;
    written_ += put;
    return put;
}

std::int32_t TestByteStream::seek(std::int64_t offset, std::int32_t origin) {
    std::int64_t base = 0;
    // Origin 1 counts from the start, 2 from the current position and 3 from the end. Any other
    // origin fails with 1 and leaves the position as it was.
    if (origin == 2)
        base = static_cast<std::int64_t>(position_);
    else if (origin == 3)
        base = static_cast<std::int64_t>(bytes_.size());
    else if (origin != 1)
        return 1;
    // Like a file, the position may lie beyond the end, never before 0.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0)
        return 1;
    position_ = static_cast<std::uint64_t>(base + offset);
    endOfStream_ = false;
    return 0;
}

// Each logged read adds its overlap with [start, end), so bytes read twice count twice. Reads
// [0,10) and [5,15) against [8,12) give 2 + 4 = 6.
std::uint64_t TestByteStream::bytesReadIn(std::uint64_t start, std::uint64_t end) const {
    std::uint64_t total = 0;
    for (const auto& [from, to] : reads_) {
        const std::uint64_t lo = std::max(from, start);
        const std::uint64_t hi = std::min(to, end);
        if (hi > lo)
            total += hi - lo;
    }
    return total;
}

} // namespace mg3test
