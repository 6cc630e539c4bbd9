/*
 * Keeps maximum_ in step with the widths: an insert can only raise it, and a remove rescans only
 * when the removed width had reached it.
 */
#include "item_widths.h"

#include <algorithm>

namespace raster {

void ItemWidths::insert(int index, std::uint32_t width) {
    // An out-of-range index is clamped: -3 inserts at the front, and 10 on a list of 4 appends.
    const auto at = std::clamp(index, 0, size());
    widths_.insert(widths_.begin() + at, width);
    maximum_ = std::max(maximum_, static_cast<int>(width));
}

void ItemWidths::remove(int index) {
    if (index < 0 || index >= size()) {
        return;
    }
    const int removed = static_cast<int>(widths_[static_cast<size_t>(index)]);
    widths_.erase(widths_.begin() + index);
    if (removed >= maximum_) {
        maximum_ = widths_.empty()
                       ? 0
                       : static_cast<int>(*std::max_element(widths_.begin(), widths_.end()));
    }
}

void ItemWidths::clear() {
    widths_.clear();
    maximum_ = 0;
}

} // namespace raster
