/*
 * Numbers the blocks of every subband with one running number and maps numbers back to subband,
 * row and column. build computes each subband's height, blocks across, full block rows and tail
 * offset, then for more than zero levels fills a sorted table of row runs. It checks that the runs
 * tile 0 to total - 1 exactly. runningNumber computes a block's number from this data, and locate
 * inverts it with a binary search over the runs. Only an index that build returned successfully is
 * meant to be queried.
 */
#include "mg3_subblock_index.h"

#include "mg3_plane_status.h"

#include <algorithm>

namespace Quillmark {

namespace {

// Rows of every subband together; beyond this the table is refused.
constexpr std::uint64_t kMaxRowRuns = std::uint64_t{1} << 22;

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

} // namespace

int MG3SubblockIndex::build(std::uint16_t blockSize, std::uint8_t levels, std::uint32_t height,
                            std::uint32_t width, std::unique_ptr<MG3SubblockIndex>& index) {
    // The output is cleared first, so any failure leaves it empty.
    index.reset();
    if (blockSize == 0 || levels > 63)
        return MG3Status::unsupportedValue;
    std::unique_ptr<MG3SubblockIndex> made(new MG3SubblockIndex);
    MG3SubblockIndex& x = *made;
    const unsigned L = levels;
    const std::uint64_t B = blockSize;
    // Subband 0 plus four per level. Example: 2 levels give 9 subbands.
    const unsigned count = 4 * L + 1;
    x.blockSize_ = blockSize;
    x.levels_ = L;
    x.height_.assign(count, 0);
    x.across_.assign(count, 0);
    x.fullRows_.assign(count, 0);
    x.tail_.assign(count, 0);
    x.group_.assign(L + 1, 0);

    std::vector<std::uint64_t> blocksHigh(count, 0);
    std::uint64_t w = width;
    std::uint64_t h = height;
    if (L == 0) {
        x.height_[0] = h;
        x.across_[0] = ceilDiv(w, B);
        x.fullRows_[0] = h / B;
    }
    // From the finest level down, subbands 4k - 3 and 4k - 2 take the low-pass height ceil(h / 2)
    // and 4k - 1 and 4k take h / 2; 4k - 3 and 4k - 1 take the low-pass width. Example: h = 9
    // gives 5 and 4. The low halves then feed the next coarser level.
    for (unsigned k = L; k >= 1; --k) {
        const std::uint64_t hl = ceilDiv(h, 2), hh = h / 2, wl = ceilDiv(w, 2), wh = w / 2;
        x.height_[4 * k - 3] = x.height_[4 * k - 2] = hl;
        x.height_[4 * k - 1] = x.height_[4 * k] = hh;
        x.across_[4 * k - 3] = x.across_[4 * k - 1] = ceilDiv(wl, B);
        x.across_[4 * k - 2] = x.across_[4 * k] = ceilDiv(wh, B);
        x.fullRows_[4 * k - 3] = x.fullRows_[4 * k - 2] = hl / B;
        x.fullRows_[4 * k - 1] = x.fullRows_[4 * k] = hh / B;
        // group_[k] is the number of blocks in one block row across all four subbands of level k.
        x.group_[k] =
            x.across_[4 * k - 3] + x.across_[4 * k - 2] + x.across_[4 * k - 1] + x.across_[4 * k];
        w = wl;
        h = hl;
    }
    // Subband 0 has subband 1's shape and is counted in group 1's row width.
    if (L > 0) {
        x.height_[0] = x.height_[1];
        x.across_[0] = x.across_[1];
        x.fullRows_[0] = x.fullRows_[1];
        x.group_[1] += x.across_[0];
    }
    // tail_[s] counts blocks across in earlier subbands whose last block row is partial; those
    // rows are numbered after all full rows. Example: B = 4, heights 5, 4, 6, across 2, 3, 1 gives
    // tail_ 0, 2, 2.
    std::uint64_t tail = 0;
    for (unsigned s = 0; s < count; ++s) {
        blocksHigh[s] = ceilDiv(x.height_[s], B);
        x.fullCount_ += x.fullRows_[s] * x.across_[s];
        x.total_ += blocksHigh[s] * x.across_[s];
        x.tail_[s] = tail;
        if (x.height_[s] % B != 0)
            tail += x.across_[s];
    }
    // A run table over the cap, or one that does not tile exactly, rejects the whole index.
    if (L > 0 && !x.buildRowRuns(blocksHigh))
        return MG3Status::unsupportedValue;
    index = std::move(made);
    return MG3Status::ok;
}

std::uint64_t MG3SubblockIndex::runningNumber(unsigned s, std::uint64_t r, std::uint64_t c) const {
    if (levels_ == 0)
        return r * across_[0] + c;
    // Rows at or past the full rows are partial last rows, numbered after fullCount_ in subband
    // order.
    if (r >= fullRows_[s])
        return fullCount_ + tail_[s] + c;
    return fullRowNumber(s, r, c);
}

// i is the subband's level group, with subband 0 counted in group 1, and d is its place in the
// group (0 for subband 0). Example: s = 6 gives i = 2, d = 2. The result adds r whole rows of
// group i, the earlier subbands of this row, and the full rows of the other levels reached by line
// n.
std::uint64_t MG3SubblockIndex::fullRowNumber(unsigned s, std::uint64_t r, std::uint64_t c) const {
    const std::uint64_t B = blockSize_;
    const unsigned i = s == 0 ? 1 : (s + 3) / 4;
    const unsigned d = s - 4 * (i - 1);
    // n is the last subband line covered by block row r; for the high-pass-in-y subbands it moves
    // one line further while that stays below the height of the low-pass subband two places back.
    std::uint64_t n = (r + 1) * B - 1;
    std::uint64_t result = group_[i] * r + c;
    if (i == 1 && d > 0)
        result += across_[0];
    if (d > 1)
        result += across_[4 * i - 3];
    if (d > 2)
        result += across_[4 * i - 2];
    if (d > 3)
        result += across_[4 * i - 1];
    if (d > 2 && n + 1 < height_[s - 2])
        n += 1;
    std::uint64_t m = n;
    // Towards finer levels the line maps to min(2m + 3, low-pass height). If it lands exactly on a
    // block boundary and is below that height, or the high-pass height is smaller, that row's two
    // high-pass-in-y subbands are taken back out.
    for (unsigned k = i + 1; k <= levels_; ++k) {
        m = std::min(2 * m + 3, height_[4 * k - 3]);
        result += (m / B) * group_[k];
        if (m % B == 0 && (m < height_[4 * k - 3] || height_[4 * k - 1] < height_[4 * k - 3]))
            result -= across_[4 * k - 1] + across_[4 * k];
    }
    m = n;
    // Towards coarser levels the line maps to (m - 3) / 2 while m is at least 3. A line that lands
    // on a block boundary drops that row's two high-pass-in-y subbands.
    for (unsigned k = i - 1; k >= 1 && m >= 3; --k) {
        m = (m - 3) / 2;
        result += ((m + 1) / B) * group_[k];
        if ((m + 1) % B == 0)
            result -= across_[4 * k] + across_[4 * k - 1];
    }
    return result;
}

// One run per block row of each non-empty subband, starting at that row's column-0 number.
bool MG3SubblockIndex::buildRowRuns(const std::vector<std::uint64_t>& blocksHigh) {
    std::uint64_t rows = 0;
    for (unsigned s = 0; s < blocksHigh.size(); ++s)
        if (across_[s] != 0)
            rows += blocksHigh[s];
    if (rows > kMaxRowRuns)
        return false;
    runs_.reserve(rows);
    for (unsigned s = 0; s < blocksHigh.size(); ++s)
        if (across_[s] != 0)
            for (std::uint64_t r = 0; r < blocksHigh[s]; ++r)
                runs_.push_back({runningNumber(s, r, 0), static_cast<std::uint32_t>(r),
                                 static_cast<std::uint8_t>(s)});
    // Sorting by start and checking the tiling confirms that runningNumber gives every block a
    // distinct number. Example: runs at 0 with 3 across and 3 with 2 across end at 5, which must
    // equal total_.
    std::sort(runs_.begin(), runs_.end(),
              [](const RowRun& a, const RowRun& b) { return a.start < b.start; });
    // The rows must tile 0 .. total - 1 without gap or overlap.
    std::uint64_t next = 0;
    for (const RowRun& run : runs_) {
        if (run.start != next)
            return false;
        next += across_[run.subband];
    }
    return next == total_;
}

bool MG3SubblockIndex::locate(std::uint64_t number, unsigned& subband, std::uint32_t& row,
                              std::uint32_t& column) const {
    // Numbers past the last block are refused.
    if (number >= total_)
        return false;
    if (levels_ == 0) {
        subband = 0;
        row = static_cast<std::uint32_t>(number / across_[0]);
        column = static_cast<std::uint32_t>(number % across_[0]);
        return true;
    }
    // The tiling check puts a run at 0, so for number < total_ the run before upper_bound always
    // exists and holds number; the column is the offset into it.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), number,
                                  [](std::uint64_t n, const RowRun& run) { return n < run.start; });
    const RowRun& run = *(after - 1);
    subband = run.subband;
    row = run.row;
    column = static_cast<std::uint32_t>(number - run.start);
    return true;
}

} // namespace Quillmark
